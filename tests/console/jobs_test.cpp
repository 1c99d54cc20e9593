// End-to-end tests of quintaro on several threads: the bytes of every
// format whatever --jobs says, a folder of files converted side by side
// with the output rules intact, and --format jsonl.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "bench/midi_generator.h"
#include "tests/console/console_fixture.h"

namespace {

// The examples shipped with the program and a few generated files of
// several long tracks, by their names in `dir`.
std::vector<std::string> songs_in(const scratch_directory& dir)
{
    std::vector<std::string> names;
    for (const char* example : {"blues.mid", "chords.mid", "scale.mid"}) {
        write_bytes(dir / example, read_bytes(std::string(QUINTARO_SOURCE_DIR) + "/examples/" + example));
        names.push_back(example);
    }
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        generator_options options;
        options.tracks = static_cast<uint32_t>(3 + seed * 2);
        // Small files have their tracks arranged on one thread; the last
        // is large enough (over 100,000 notes) for its tracks to be spread.
        options.notes_per_track = seed == 3 ? 12000 : 3000;
        options.seed = seed;
        const std::string name = "generated-" + std::to_string(seed) + ".mid";
        write_bytes(dir / name, generate_midi(options).bytes);
        names.push_back(name);
    }
    return names;
}

// Show that the text, JSON and MusicXML of a file are the same bytes with
// one thread, two and sixteen, with every option that changes how tracks
// are arranged or written.
TEST(jobs, give_the_same_bytes_whatever_their_number)
{
    scratch_directory dir;
    const std::vector<std::string> songs = songs_in(dir);
    const std::vector<std::vector<std::string>> variants = {
        {},
        {"--format", "json"},
        {"--format", "musicxml"},
        {"--format", "musicxml", "--crlf"},
        {"--crlf", "--marks", "--chord-diagrams"},
        {"--check"},
        {"--fingering", "classic", "--format", "json"},
        {"--tracks", "2,4-5", "--format", "json"},  // the generated files only: the examples have fewer tracks
    };
    for (const std::string& song : songs) {
        for (const auto& variant : variants) {
            if (!variant.empty() && variant.front() == "--tracks" && song.rfind("generated", 0) != 0)
                continue;
            std::string shown = song;
            for (const std::string& word : variant)
                shown += " " + word;
            std::vector<std::string> args = variant;
            args.insert(args.end(), {"--jobs", "1", song});
            const program_result one = run_quintaro(dir.path(), args);
            // A status other than 0 (a mismatch of --check) must come alike.
            ASSERT_FALSE(one.output.empty()) << shown << "\n" << one.errors;
            for (const char* jobs : {"2", "16"}) {
                args[args.size() - 2] = jobs;
                const program_result many = run_quintaro(dir.path(), args);
                EXPECT_EQ(many.status, one.status) << shown << " --jobs " << jobs;
                EXPECT_TRUE(many.output == one.output) << shown << " --jobs " << jobs;
                EXPECT_EQ(many.errors, one.errors) << shown << " --jobs " << jobs;
            }
        }
    }
}

// A file over the size whose track chunks are read side by side, cheap to
// arrange: its bulk a long system exclusive event. Tracks of notes, tempos
// and meters around it, so that a track read out of its place would show.
bytes large_song()
{
    bytes guitar = meta_text(0, 0x03, "Guitar") + meta(0, 0x51, {0x07, 0xA1, 0x20});
    for (int i = 0; i < 200; ++i)
        guitar = guitar + note_on(i == 0 ? 0 : 48, 0, 52 + i % 17, 80) + note_off(48, 0, 52 + i % 17);
    bytes bass = meta(0, 0x51, {0x05, 0x00, 0x00}) + time_signature(0, 3, 2);
    for (int i = 0; i < 100; ++i)
        bass = bass + note_on(0, 1, 40 + i % 12, 90) + note_off(192, 1, 40 + i % 12);
    const uint32_t bulk = 5u << 20;
    bytes sysex = bytes{0x00, 0xF0} + vlq(bulk);
    sysex.resize(sysex.size() + bulk, 0x11);
    return header_chunk(1, 4, 96) + track_chunk(guitar + end_of_track()) + track_chunk(sysex + end_of_track()) +
           track_chunk(bass + end_of_track()) + track_chunk(guitar + bass + end_of_track());
}

// Show that a large file, whose tracks are read side by side when there
// are threads, gives the same text, JSON and MusicXML and the same message
// as one read a chunk at a time, whole, damaged inside a track, or cut
// short.
TEST(jobs, read_a_large_file_alike_whatever_their_number)
{
    scratch_directory dir;
    const bytes whole = large_song();
    ASSERT_GT(whole.size(), size_t{4} << 20);
    bytes damaged = whole;
    // The first track's first note-on made a data byte with no status
    // before it: the header, the chunk's, the name and the tempo come first.
    ASSERT_EQ(damaged[14 + 8 + 10 + 7 + 1], 0x90);
    damaged[14 + 8 + 10 + 7 + 1] = 0x40;
    const bytes cut(whole.begin(), whole.end() - 700);
    write_bytes(dir / "whole.mid", whole);
    write_bytes(dir / "damaged.mid", damaged);
    write_bytes(dir / "cut.mid", cut);
    for (const char* song : {"whole.mid", "damaged.mid", "cut.mid"}) {
        for (const std::vector<std::string>& variant : std::vector<std::vector<std::string>>{{}, {"--format", "json"}, {"--format", "musicxml"}}) {
            std::vector<std::string> args = variant;
            args.insert(args.end(), {"--jobs", "1", song});
            const program_result one = run_quintaro(dir.path(), args);
            ASSERT_FALSE(one.output.empty()) << song << "\n" << one.errors;
            for (const char* jobs : {"2", "16"}) {
                args[args.size() - 2] = jobs;
                const program_result many = run_quintaro(dir.path(), args);
                EXPECT_EQ(many.status, one.status) << song << " --jobs " << jobs;
                EXPECT_TRUE(many.output == one.output) << song << " --jobs " << jobs;
                EXPECT_EQ(many.errors, one.errors) << song << " --jobs " << jobs;
            }
        }
    }
}

// Show that a folder of files converted side by side writes every result
// a run of one thread writes, byte for byte, says which files failed in
// the order they were given, and leaves no temporary behind; a broken file
// costs only its own result.
TEST(jobs, convert_a_folder_side_by_side_and_name_the_files_that_failed)
{
    scratch_directory dir;
    std::vector<std::string> inputs = songs_in(dir);
    write_bytes(dir / "damaged.mid", damaged_song());
    write_bytes(dir / "not-midi.mid", bytes{'h', 'e', 'l', 'l', 'o'});
    inputs.insert(inputs.begin() + 2, "damaged.mid");
    inputs.push_back("not-midi.mid");
    inputs.push_back("missing.mid");

    std::vector<std::string> first_names;
    std::vector<std::string> first_errors;
    for (const char* jobs : {"1", "4", "16"}) {
        const std::string out = std::string("out-") + jobs;
        std::vector<std::string> args = {"--jobs", jobs, "-d", out};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const program_result run = run_quintaro(dir.path(), args);
        EXPECT_EQ(run.status, 1) << jobs;
        const std::vector<std::string> errors = lines_of(run.errors);
        ASSERT_EQ(errors.size(), 3u) << jobs << "\n" << run.errors;
        EXPECT_EQ(errors[0].rfind("quintaro: damaged.mid: ", 0), 0u) << errors[0];
        EXPECT_EQ(errors[1], "quintaro: not-midi.mid: not a MIDI file: it does not begin with a header chunk (MThd)") << jobs;
        EXPECT_EQ(errors[2], "quintaro: missing.mid: No such file or directory") << jobs;
        const std::vector<std::string> names = folder_names(dir / out);
        EXPECT_EQ(names.size(), 6u) << jobs;
        for (const std::string& name : names) {
            EXPECT_NE(name[0], '.') << "a temporary was left: " << name;
            const std::string song = name.substr(0, name.size() - 4) + ".mid";
            EXPECT_TRUE(read_text(dir / (out + "/" + name)) == run_quintaro(dir.path(), {"--jobs", "1", song}).output) << name;
        }
        if (first_names.empty()) {
            first_names = names;
            first_errors = errors;
        }
        EXPECT_EQ(names, first_names) << jobs;
        EXPECT_EQ(errors, first_errors) << jobs;
    }
}

// Show that side by side the output rules hold as they do one file at a
// time: of two inputs that would give one result the first keeps it, an
// existing result is replaced only with --force, and the second run over
// the same folder refuses every file.
TEST(jobs, keep_the_output_rules_side_by_side)
{
    for (const char* jobs : {"1", "8"}) {
        scratch_directory dir;
        mkdir((dir / "a").c_str(), 0755);
        mkdir((dir / "b").c_str(), 0755);
        write_bytes(dir / "a/song.mid", simple_song());
        write_bytes(dir / "b/song.mid", two_track_song());
        write_bytes(dir / "other.mid", two_track_song());
        const std::vector<std::string> args = {"--jobs", jobs, "-d", "out", "a/song.mid", "b/song.mid", "other.mid"};
        const program_result run = run_quintaro(dir.path(), args);
        EXPECT_EQ(run.status, 1) << jobs;
        EXPECT_EQ(run.errors, "quintaro: b/song.mid: out/song.txt is already the result of a/song.mid\n") << jobs;
        EXPECT_EQ(read_text(dir / "out/song.txt"), run_quintaro(dir.path(), {"a/song.mid"}).output) << jobs;
        EXPECT_EQ(folder_names(dir / "out"), (std::vector<std::string>{"other.txt", "song.txt"})) << jobs;

        const program_result again = run_quintaro(dir.path(), {"--jobs", jobs, "-d", "out", "other.mid", "a/song.mid"});
        EXPECT_EQ(again.status, 1) << jobs;
        EXPECT_EQ(again.errors,
                  "quintaro: other.mid: out/other.txt exists; use --force to replace it\n"
                  "quintaro: a/song.mid: out/song.txt exists; use --force to replace it\n")
            << jobs;
        write_bytes(dir / "out/other.txt", bytes{'o', 'l', 'd'});
        EXPECT_EQ(run_quintaro(dir.path(), {"--jobs", jobs, "-f", "-d", "out", "other.mid"}).status, 0) << jobs;
        EXPECT_EQ(read_text(dir / "out/other.txt"), run_quintaro(dir.path(), {"other.mid"}).output) << jobs;
    }
}

// Show that --format jsonl writes one line per input in the order given,
// each the --format json document of that file on one line, and a failed
// file as a line with its error and status, whatever the number of jobs.
TEST(jobs, jsonl_writes_a_line_per_file_in_order)
{
    scratch_directory dir;
    std::vector<std::string> inputs = songs_in(dir);
    write_bytes(dir / "not-midi.mid", bytes{'h', 'i', '\n'});
    inputs.insert(inputs.begin() + 1, "not-midi.mid");
    std::vector<std::string> documents;
    for (const std::string& song : inputs) {
        std::string line;
        for (char c : run_quintaro(dir.path(), {"--format", "json", song}).output)
            if (c != '\n')
                line += c;
        documents.push_back(line);
    }
    const std::string not_midi = "not a MIDI file: it does not begin with a header chunk (MThd)";
    documents[1] = R"({"file": "not-midi.mid", "error": ")" + not_midi + R"(", "status": 1})";

    std::string first;
    for (const char* jobs : {"1", "3", "16"}) {
        std::vector<std::string> args = {"--jobs", jobs, "--format", "jsonl"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const program_result run = run_quintaro(dir.path(), args);
        EXPECT_EQ(run.status, 1) << jobs;
        EXPECT_EQ(run.errors, "quintaro: not-midi.mid: " + not_midi + "\n") << jobs;
        const std::vector<std::string> lines = lines_of(run.output);
        ASSERT_EQ(lines.size(), documents.size()) << jobs;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i] == documents[i]) << jobs << ": line " << i + 1 << " is not " << inputs[i] << "'s document";
        if (first.empty())
            first = run.output;
        EXPECT_TRUE(run.output == first) << jobs;
    }

    // To a file with -o, which is put in place whole; --crlf ends its lines.
    const program_result to_file =
        run_quintaro(dir.path(), {"--format", "jsonl", "--crlf", "-o", "all.jsonl", inputs[0], inputs[2]});
    EXPECT_EQ(to_file.status, 0) << to_file.errors;
    const std::string text = read_text(dir / "all.jsonl");
    EXPECT_TRUE(text == documents[0] + "\r\n" + documents[2] + "\r\n");
}

// Show that --jobs takes a count from 1 and that jsonl, one stream of
// lines, refuses an output folder.
TEST(jobs, refuse_what_they_cannot_do)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", simple_song());
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--jobs", "0", "song.mid"}, "--jobs takes a number of threads from 1 to 1024, not '0'"},
        {{"-j", "many", "song.mid"}, "--jobs takes a number of threads from 1 to 1024, not 'many'"},
        {{"--format", "jsonl", "-d", "out", "song.mid"},
         "--format jsonl writes one stream of lines; it cannot be used with --output-dir"},
    };
    for (const auto& c : cases) {
        const program_result run = run_quintaro(dir.path(), c.args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(lines_of(run.errors).front(), "quintaro: " + c.message);
    }
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"song.mid"});
}

}  // namespace
