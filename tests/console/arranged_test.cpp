// End-to-end tests of quintaro's arranger modes on the real binary: the
// playable text and its check, JSON read back, MusicXML, --suggest, and the
// automatic choice of tuning and capo.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <sstream>

#include "arranger/suggest.h"
#include "bench/midi_generator.h"
#include "score/score.h"
#include "tests/console/console_fixture.h"
#include "tests/support/json_reader.h"

namespace {

// Three tracks in 4/4: a melody, chords on channel 2, drums on channel 10.
bytes band_song()
{
    // The program change is spelled by hand: a delta of 0, then status 0xC0 (the first channel)
    // and program 24. Eight quarter notes of 96 ticks follow, two bars of 4/4.
    bytes melody = meta_text(0, 3, "Melody") + vlq(0) + bytes{0xC0, 24};
    for (int k : {64, 67, 69, 71, 72, 71, 69, 67})
        melody = melody + note_on(0, 0, k, 90) + note_off(96, 0, k);
    bytes chords = meta_text(0, 3, "Chords");
    for (const std::vector<int>& chord : {std::vector<int>{48, 52, 55, 60}, {45, 52, 57, 60}, {43, 50, 55, 59}}) {
        for (int k : chord)
            chords = chords + note_on(0, 1, k, 80);
        // Only the first note-off carries the 384 ticks of the bar; the others follow at delta 0,
        // so the whole chord ends together and the next one starts at that tick.
        for (size_t i = 0; i < chord.size(); ++i)
            chords = chords + note_off(i == 0 ? 384 : 0, 1, chord[i]);
    }
    // Channels count from 0 in the bytes, so 9 here is channel 10 on the command line and in the
    // JSON. The two notes are what the selection test counts as left out.
    bytes drums = meta_text(0, 3, "Kit") + note_on(0, 9, 36, 100) + note_off(96, 9, 36) + note_on(0, 9, 38, 100) +
                  note_off(96, 9, 38);
    return midi_file_of(1, 96, {time_signature(0, 4, 2) + melody + end_of_track(), chords + end_of_track(),
                                drums + end_of_track()});
}

// Runs quintaro with JSON output and parses it. The format goes in front so that callers can end
// their arguments with the file's name. A failed run is reported but does not stop the test, as a
// function that returns a value cannot use ASSERT.
json_value json_run(const std::string& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), {"--format", "json"});
    const program_result run = run_quintaro(dir, args);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    return json_reader::read(run.output);
}

// Reads the bytes in the test's own process, so that a ranking computed here can be held against
// what the program prints for the same file. Only the value is kept: a message about damage would
// go unnoticed.
score score_of(const bytes& file)
{
    return read_score(file.data(), file.size()).value;
}

// Runs of blanks count as one separator, so the padding of a table's columns does not matter; a
// cell that holds blanks itself comes out as several words.
std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Show that the options reach the arranger: the document's guitar and
// settings are those of the command line.
TEST(arranged_json, settings_from_the_command_line)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", band_song());
    const json_value plain = json_run(dir.path(), {"song.mid"});
    EXPECT_EQ(plain["file"].string(), "song.mid");
    EXPECT_EQ(plain["guitar"]["tuning"].string(), "standard");
    EXPECT_EQ(plain["guitar"]["capo"].integer(), 0);
    EXPECT_EQ(plain["guitar"]["frets"].integer(), 21);
    EXPECT_EQ(plain["settings"]["fingering"].string(), "playable");
    EXPECT_EQ(plain["settings"]["octave"].string(), "auto");
    // The default strum is a 64th note given in ticks: 96 / 16 = 6 at this song's division.
    EXPECT_EQ(plain["settings"]["strum"].integer(), 6);
    EXPECT_EQ(plain["settings"]["span"].integer(), 4);
    EXPECT_TRUE(plain["settings"]["fold"].flag);
    EXPECT_EQ(plain["tracks"].size(), 3u);

    // The values checked in both runs differ from those of the plain run, so an option that was
    // read but not passed on would show. The -3 is an argument of its own and must be taken as the
    // value of -t, not as an option.
    const json_value set = json_run(dir.path(), {"-g", "dadgad", "--capo", "2", "--frets", "24", "--octave", "written",
                                                 "--strum", "10", "--span", "6", "--no-fold", "-t", "-3", "song.mid"});
    // The expected pitches come from the program's own tuning parser, so this test shows that the
    // choice reaches the document, not that the pitches of the tuning are right.
    guitar dadgad;
    std::string error;
    ASSERT_TRUE(parse_tuning("dadgad", dadgad, error)) << error;
    EXPECT_EQ(set["guitar"]["tuning"].string(), dadgad.tuning);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(set["guitar"]["open"][k].integer(), dadgad.open[k]);
    EXPECT_EQ(set["guitar"]["capo"].integer(), 2);
    EXPECT_EQ(set["guitar"]["frets"].integer(), 24);
    EXPECT_EQ(set["settings"]["octave"].string(), "written");
    EXPECT_EQ(set["settings"]["strum"].integer(), 10);
    EXPECT_EQ(set["settings"]["span"].integer(), 6);
    EXPECT_FALSE(set["settings"]["fold"].flag);
    EXPECT_EQ(set["settings"]["transpose"].integer(), -3);

    // A tuning spelled as notes fills open[] in the order written, the lowest string first: C2 is
    // 36 at index 0 and G4 is 67 at index 5.
    const json_value notes = json_run(dir.path(), {"-g", "C2 G2 D3 A3 E4 G4", "song.mid"});
    EXPECT_EQ(notes["guitar"]["open"][0].integer(), 36);
    EXPECT_EQ(notes["guitar"]["open"][5].integer(), 67);

    // The classic fingering takes the guitar from the same options: drop D puts the lowest string
    // at D2, which is 38.
    const json_value classic = json_run(dir.path(), {"--fingering", "classic", "-g", "drop-d", "song.mid"});
    EXPECT_EQ(classic["settings"]["fingering"].string(), "classic");
    EXPECT_EQ(classic["guitar"]["open"][0].integer(), 38);
}

// Show --tracks, --channels and --drums in the document: only the tracks
// chosen, only the notes of the channels chosen, the drums left out unless
// asked for.
TEST(arranged_json, selection_of_tracks_and_channels)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", band_song());
    const json_value two = json_run(dir.path(), {"--tracks", "2", "song.mid"});
    ASSERT_EQ(two["tracks"].size(), 1u);
    // The number is the track's place in the file, counted from 1, and not its place in the
    // document, where it is the only entry.
    EXPECT_EQ(two["tracks"][0]["number"].integer(), 2);
    EXPECT_EQ(two["tracks"][0]["name"].string(), "Chords");

    const auto notes_in = [](const json_value& track) {
        size_t n = 0;
        for (const json_value& column : track["columns"].items)
            n += column["notes"].size();
        return n;
    };
    const json_value plain = json_run(dir.path(), {"song.mid"});
    // A track without arranged notes stays in the document, so the drums keep index 2; their two
    // notes appear only in the left_out count.
    EXPECT_EQ(notes_in(plain["tracks"][2]), 0u);
    EXPECT_EQ(plain["tracks"][2]["counts"]["left_out"].integer(), 2);
    EXPECT_EQ(plain["tracks"][2]["instrument"].string(), "Drums");
    const json_value drums = json_run(dir.path(), {"--drums", "song.mid"});
    EXPECT_EQ(notes_in(drums["tracks"][2]), 2u);
    // Naming channel 10 outright brings the drums in without --drums.
    EXPECT_EQ(json_run(dir.path(), {"--channels", "1,10", "song.mid"})["tracks"][2]["counts"]["left_out"].integer(), 0);

    // This run also covers the spelling with an equals sign. The melody's track is left empty, and
    // the chords give 3 x 4 = 12 notes.
    const json_value channel_2 = json_run(dir.path(), {"--channels=2", "song.mid"});
    EXPECT_EQ(notes_in(channel_2["tracks"][0]), 0u);
    EXPECT_EQ(notes_in(channel_2["tracks"][1]), 12u);
    for (const json_value& column : channel_2["tracks"][1]["columns"].items)
        for (const json_value& n : column["notes"].items)
            EXPECT_EQ(n["channel"].integer(), 2);
}

// Show that --tuning auto and --capo auto take the best of the ranking
// within what is fixed, and that the text is then that of the guitar chosen
// given outright.
TEST(arranged_choice, auto_tuning_and_capo)
{
    scratch_directory dir;
    const bytes file = band_song();
    write_bytes(dir / "song.mid", file);
    const score s = score_of(file);
    arrange_settings base;
    // The ranking is made with default settings over all three tracks, as the program does when
    // given only the file, so its first entry is what the automatic choice must arrive at.
    const std::vector<suggestion> ranked = rank_guitars(s, {0, 1, 2}, base);
    ASSERT_FALSE(ranked.empty());
    const auto octave_word = [](octave_choice c) { return c == octave_choice::written ? "written" : "sounding"; };

    const suggestion& best = ranked.front();
    const json_value both = json_run(dir.path(), {"-g", "auto", "--capo", "auto", "song.mid"});
    EXPECT_EQ(both["guitar"]["tuning"].string(), best.instrument.tuning);
    EXPECT_EQ(both["guitar"]["capo"].integer(), best.instrument.capo);
    EXPECT_EQ(both["settings"]["octave"].string(), octave_word(best.octave));

    // The octave is given outright as well, so that the second run has nothing left to choose;
    // equal output then shows that an automatic choice prints no differently from the same guitar
    // typed by hand.
    const std::vector<std::string> chosen = {"-g", best.instrument.tuning, "--capo", std::to_string(best.instrument.capo),
                                             "--octave", octave_word(best.octave), "song.mid"};
    const program_result auto_text = run_quintaro(dir.path(), {"-g", "auto", "--capo", "auto", "song.mid"});
    const program_result given_text = run_quintaro(dir.path(), chosen);
    ASSERT_EQ(auto_text.status, 0) << auto_text.errors;
    EXPECT_EQ(auto_text.output, given_text.output);

    // A fixed capo: the best tuning with that capo.
    const auto best_where = [&](auto keep) {
        // The ranking runs from best to worst, so the first entry that fits the condition is the
        // best one under it.
        for (const suggestion& c : ranked)
            if (keep(c))
                return c;
        // The lambda has to return something even when nothing fits. The front entry exists, as
        // the ranking was checked not to be empty, and the failure is already recorded.
        ADD_FAILURE() << "no such guitar in the ranking";
        return ranked.front();
    };
    const suggestion with_capo_3 = best_where([](const suggestion& c) { return c.instrument.capo == 3; });
    const json_value tuning_only = json_run(dir.path(), {"-g", "auto", "--capo", "3", "song.mid"});
    EXPECT_EQ(tuning_only["guitar"]["tuning"].string(), with_capo_3.instrument.tuning);
    EXPECT_EQ(tuning_only["guitar"]["capo"].integer(), 3);

    // A fixed tuning and octave: the best capo for them.
    guitar dadgad;
    std::string error;
    ASSERT_TRUE(parse_tuning("dadgad", dadgad, error));
    // The tuning is matched by its open pitches and the octave is matched too, because the run
    // below fixes both; without the octave, a better entry at written pitch could be picked and
    // its capo expected wrongly.
    const suggestion in_dadgad = best_where([&](const suggestion& c) {
        return c.instrument.open == dadgad.open && c.octave == octave_choice::sounding;
    });
    const json_value capo_only = json_run(dir.path(), {"-g", "dadgad", "--capo", "auto", "--octave", "sounding", "song.mid"});
    EXPECT_EQ(capo_only["guitar"]["open"][0].integer(), dadgad.open[0]);
    EXPECT_EQ(capo_only["guitar"]["capo"].integer(), in_dadgad.instrument.capo);
    EXPECT_EQ(capo_only["settings"]["octave"].string(), "sounding");
}

// Show the table of --suggest: a head and the best three of the ranking, in
// its order, each with its tuning, capo and octave; one table per file.
TEST(arranged_choice, suggest_prints_the_best_three)
{
    scratch_directory dir;
    const bytes file = band_song();
    write_bytes(dir / "song.mid", file);
    const std::vector<suggestion> ranked = rank_guitars(score_of(file), {0, 1, 2}, arrange_settings{});
    // Stops here on a short ranking, since the loop below indexes its first three entries.
    ASSERT_GE(ranked.size(), 3u);
    const program_result run = run_quintaro(dir.path(), {"--suggest", "song.mid"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<std::string> lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 4u) << run.output;
    // The heading "At pitch" splits in two, so the ten columns give eleven words.
    EXPECT_EQ(words_of(lines[0]), (std::vector<std::string>{"#", "Tuning", "Capo", "Octave", "At", "pitch", "Folded",
                                                            "Dropped", "Stretches", "Movement", "Cost"}));
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<std::string> words = words_of(lines[i + 1]);
        // Ten is the least a row can have: the rank, a tuning of one word and eight more cells.
        // The cells after the tuning are counted from the end, because a tuning's text may be
        // several words: in a row of ten the capo is word 2, in a row of twelve word 4.
        ASSERT_GE(words.size(), 10u) << lines[i + 1];
        EXPECT_EQ(words[0], std::to_string(i + 1));
        EXPECT_EQ(words[words.size() - 8], std::to_string(ranked[i].instrument.capo)) << lines[i + 1];
        EXPECT_EQ(words[words.size() - 7], ranked[i].octave == octave_choice::written ? "written" : "sounding");
        EXPECT_EQ(words[words.size() - 6], std::to_string(ranked[i].at_pitch));
        // The tuning must start in the same column as its heading, which shows that this column is
        // aligned to the left.
        EXPECT_EQ(lines[i + 1].find(ranked[i].instrument.tuning), lines[0].find("Tuning")) << lines[i + 1];
    }
    // Numbers to the right: every row ends where the head ends.
    for (const std::string& line : lines)
        EXPECT_EQ(line.size(), lines[0].size()) << line;

    const program_result two = run_quintaro(dir.path(), {"--suggest", "song.mid", "song.mid"});
    // With two files each table gets a line with the file's name and an empty line stands between
    // them; a single file, as in the first run, gets neither. The same file twice must give the
    // same table twice.
    EXPECT_EQ(two.output, "==> song.mid <==\n" + run.output + "\n==> song.mid <==\n" + run.output);
    EXPECT_EQ(run_quintaro(dir.path(), {"--suggest", "--tracks", "2", "song.mid"}).status, 0);
}

// Show that what --tuning auto and --capo auto leave free is chosen by the
// ranking's figures whatever is fixed beside them: a capo fixed above 7
// (the ranking's highest) once left the tuning standard and the octave
// per track without a word, and a tuning of one's own once took the capo
// of the lowest cost, which dropping notes lowers (blues.mid at capo 7
// written: three dropped and 28 folded where capo 0 plays all 174 at
// pitch).
TEST(arranged_choice, what_is_left_free_is_ranked)
{
    scratch_directory dir;
    // A#2: an open D2 string at capo 8 (drop-d, the first tuning with
    // one), below standard's neck there.
    write_bytes(dir / "low.mid", midi_file_of(0, 96, {note_on(0, 0, 46, 90) + note_off(96, 0, 46) + end_of_track()}));
    // C#2 and F#4 on C#2 A2 D3 G3 B3 E4: every capo above 0 loses the C#2
    // off the neck, and capo 2, where F#4 is open, costs least for it.
    write_bytes(dir / "two.mid", midi_file_of(0, 96, {note_on(0, 0, 37, 90) + note_off(96, 0, 37) + note_on(0, 0, 66, 90) +
                                                      note_off(96, 0, 66) + end_of_track()}));
    const std::string blues = std::string(QUINTARO_SOURCE_DIR) + "/examples/blues.mid";
    const std::string own = "C#2 A2 D3 G3 B3 E4";
    struct free_case {
        std::vector<std::string> args;
        std::string tuning;  // "" for any
        int capo;            // -1 for any
        const char* octave;
        int64_t played;  // at pitch, all of the file's notes
    };
    const free_case cases[] = {
        {{"-g", "auto", "--capo", "8", "low.mid"}, "drop-d", 8, "sounding", 1},
        {{"-g", own, "--capo", "auto", "--no-fold", "two.mid"}, own, 0, "sounding", 2},
        // The overdriven rhythm part plays in position, where the lower octave
        // costs less.
        {{"-g", own, "--capo", "auto", blues}, own, -1, "written", 174},
    };
    for (const free_case& c : cases) {
        std::string what;
        for (const std::string& a : c.args)
            what += a + " ";
        const json_value doc = json_run(dir.path(), c.args);
        if (!c.tuning.empty()) {
            EXPECT_EQ(doc["guitar"]["tuning"].string(), c.tuning) << what;
        }
        if (c.capo >= 0) {
            EXPECT_EQ(doc["guitar"]["capo"].integer(), c.capo) << what;
        }
        EXPECT_EQ(doc["settings"]["octave"].string(), c.octave) << what;
        int64_t played = 0, dropped = 0;
        for (const json_value& track : doc["tracks"].items) {
            played += track["counts"]["played"].integer();
            dropped += track["counts"]["dropped"].integer();
        }
        EXPECT_EQ(played, c.played) << what;
        EXPECT_EQ(dropped, 0) << what;
    }
}

// Show that choosing a guitar arranges no track that has nothing to
// arrange: a file of 65,535 tracks (the most a header can announce), one
// with notes and the rest empty or drums alone, once took close to a
// minute for each of these runs, some fifty times what writing its JSON
// takes. Now each takes about what that writing takes, so each run is
// given three times the time of the plain run and half a minute more,
// which scales with the machine, its load and a sanitizer's slowness. The
// table is that of the one track alone, and so is the guitar chosen.
TEST(arranged_choice, empty_tracks_are_not_arranged)
{
    scratch_directory dir;
    bytes tune;
    for (int k : {38, 45, 50, 57, 62, 66, 69})
        tune = tune + note_on(0, 0, k, 90) + note_off(96, 0, k);
    const bytes notes = track_chunk(tune + end_of_track());
    const bytes empty = track_chunk(end_of_track());
    const bytes drums = track_chunk(note_on(0, 9, 36, 100) + note_off(96, 9, 36) + end_of_track());
    constexpr int track_count = 65535;
    bytes many = header_chunk(1, track_count, 96);
    for (int i = 0; i < track_count; ++i) {
        const bytes& track = i == track_count / 2 ? notes : i % 100 == 0 ? drums : empty;
        many.insert(many.end(), track.begin(), track.end());
    }
    write_bytes(dir / "many.mid", many);
    write_bytes(dir / "one.mid", header_chunk(1, 1, 96) + notes);

    const auto run = [&](std::vector<std::string> args, const char* file, int seconds) {
        program_request request;
        request.program = QUINTARO_PROGRAM;
        args.push_back(file);
        request.args = args;
        request.directory = dir.path();
        request.seconds = seconds;
        return run_program(request);
    };
    const auto started = std::chrono::steady_clock::now();
    const program_result plain_run = run({"--format", "json"}, "many.mid", 600);
    ASSERT_EQ(plain_run.status, 0) << plain_run.errors;
    const auto plain = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    const int limit = 3 * static_cast<int>(plain.count()) + 30;

    const std::vector<std::vector<std::string>> runs = {
        {"--suggest"},
        {"--tuning", "auto", "--format", "json"},
        {"--capo", "auto", "--format", "json"},
        // A tuning the ranking does not know: the capo alone is chosen by cost.
        {"--tuning", "C#2 A2 D3 G3 B3 E4", "--capo", "auto", "--format", "json"},
    };
    for (const std::vector<std::string>& args : runs) {
        std::string what;
        for (const std::string& a : args)
            what += a + " ";
        const program_result alone = run(args, "one.mid", 60);
        const program_result among_many = run(args, "many.mid", limit);
        ASSERT_FALSE(among_many.timed_out) << what << "took more than " << limit << " s";
        ASSERT_EQ(among_many.status, 0) << what << among_many.errors;
        if (args[0] == "--suggest") {
            EXPECT_EQ(among_many.output, alone.output);
        } else {
            const json_value a = json_reader::read(alone.output), m = json_reader::read(among_many.output);
            EXPECT_EQ(m["guitar"]["tuning"].string(), a["guitar"]["tuning"].string()) << what;
            EXPECT_EQ(m["guitar"]["capo"].integer(), a["guitar"]["capo"].integer()) << what;
            EXPECT_EQ(m["settings"]["octave"].string(), a["settings"]["octave"].string()) << what;
        }
    }
}

// Show that --check passes on good files (the text read back proves every
// note), with several guitars and widths, and leaves the text as without it.
TEST(arranged_text, check_passes_on_good_files)
{
    scratch_directory dir;
    write_bytes(dir / "band.mid", band_song());
    std::vector<std::string> names = {"band.mid"};
    // The seed fixes each generated file, so a failure can be repeated from the number in the
    // file's name.
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        generator_options options;
        options.small = true;
        options.seed = seed;
        options.tracks = 2;
        options.notes_per_track = 60;
        const std::string name = "gen-" + std::to_string(seed) + ".mid";
        write_bytes(dir / name, generate_midi(options).bytes);
        names.push_back(name);
    }
    // The settings vary what the check has to read back: another tuning with a capo and a marks
    // line, narrow systems with CRLF line ends and notes left unfolded, and drums under a smaller
    // span.
    const std::vector<std::vector<std::string>> settings = {
        {}, {"-g", "dadgad", "--capo", "2", "--marks"}, {"--no-fold", "-w", "30", "--crlf"}, {"--drums", "--span", "3"}};
    for (const std::vector<std::string>& extra : settings) {
        std::vector<std::string> args = extra;
        // Each round of settings writes the same names into the same two folders as the round
        // before, and the comparison below reads them before the next round starts.
        args.insert(args.end(), {"-f", "-d", "plain"});
        args.insert(args.end(), names.begin(), names.end());
        const program_result plain = run_quintaro(dir.path(), args);
        // The list is built again from the settings, since the file names and the folder of the
        // first run were appended to it.
        args = extra;
        args.insert(args.end(), {"--check", "-f", "-d", "checked"});
        args.insert(args.end(), names.begin(), names.end());
        const program_result checked = run_quintaro(dir.path(), args);
        EXPECT_EQ(plain.status, 0) << plain.errors;
        EXPECT_EQ(checked.status, 0) << checked.errors;
        EXPECT_EQ(checked.errors, "");
        for (const std::string& name : names) {
            // Cuts the four characters of ".mid" to get the name of the output file.
            const std::string txt = name.substr(0, name.size() - 4) + ".txt";
            EXPECT_EQ(read_text(dir / ("checked/" + txt)), read_text(dir / ("plain/" + txt))) << txt;
        }
    }
}

// Show where each format goes: NAME.txt, NAME.json or NAME.musicxml under
// --output-dir, the same bytes as on standard output; --suggest as .txt.
TEST(arranged_output, extension_follows_the_format)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", band_song());
    // Each format's name serves as its folder too, so every run starts with a folder of its own
    // and the listing must show exactly one file.
    for (const auto& [format, extension] : std::vector<std::pair<std::string, std::string>>{
             {"text", ".txt"}, {"json", ".json"}, {"musicxml", ".musicxml"}}) {
        const program_result run = run_quintaro(dir.path(), {"--format", format, "-d", format, "song.mid"});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(folder_names(dir / format), std::vector<std::string>{"song" + extension});
        // The second run has no folder and prints to standard output, which must hold the same
        // text as the file.
        EXPECT_EQ(read_text(dir / (format + "/song" + extension)),
                  run_quintaro(dir.path(), {"--format", format, "song.mid"}).output);
    }
    const program_result musicxml = run_quintaro(dir.path(), {"--format", "musicxml", "song.mid"});
    EXPECT_NE(musicxml.output.find("<score-partwise"), std::string::npos);
    EXPECT_EQ(run_quintaro(dir.path(), {"--suggest", "-d", "ranked", "song.mid"}).status, 0);
    EXPECT_EQ(folder_names(dir / "ranked"), std::vector<std::string>{"song.txt"});
}

// Show a damaged file: what could be read goes to standard output and the
// damage is the file's error; an output file is not made.
TEST(arranged_output, damaged_file_writes_what_was_read)
{
    scratch_directory dir;
    write_bytes(dir / "bad.mid", damaged_song());
    // The expected message is taken from the reader itself, so a change of its wording does not
    // break this test. The bytes are temporaries, but they live until the whole expression ends,
    // after the message has been copied.
    const std::string message = read_score(damaged_song().data(), damaged_song().size()).message;
    for (const char* format : {"text", "json"}) {
        const program_result run = run_quintaro(dir.path(), {"--format", format, "bad.mid"});
        EXPECT_EQ(run.status, 1) << format;
        EXPECT_EQ(run.errors, "quintaro: bad.mid: " + message + "\n") << format;
        EXPECT_FALSE(run.output.empty()) << format;
        if (std::string(format) == "json") {
            const json_value doc = json_reader::read(run.output);
            ASSERT_EQ(doc["tracks"].size(), 1u);
            // One note comes before the damage. Whether it is played at pitch or folded is not the
            // point here, so the sum of both is checked.
            EXPECT_EQ(doc["tracks"][0]["counts"]["played"].integer() + doc["tracks"][0]["counts"]["folded"].integer(), 1);
        }
        // With an output file named, the folder must still hold only the input afterwards: neither
        // "out" nor a partly written file under another name may stay behind.
        const program_result into = run_quintaro(dir.path(), {"--format", format, "-o", "out", "bad.mid"});
        EXPECT_EQ(into.status, 1);
        EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"bad.mid"});
    }
}

// Show that a name with bytes that are not UTF-8 and a quote reaches the
// JSON escaped and valid.
TEST(arranged_json, odd_track_names)
{
    scratch_directory dir;
    // The lone byte EF is followed by a plain "s", so it cannot be UTF-8; C3 A9 is a valid pair.
    // The quote and the backslash need escaping in JSON.
    const std::string name = "Ta\xEFs \"solo\" \\ \xC3\xA9";
    write_bytes(dir / "odd.mid", midi_file_of(0, 96, {meta_text(0, 3, name) + note_on(0, 0, 64, 90) + note_off(96, 0, 64) +
                                                      end_of_track()}));
    const json_value doc = json_run(dir.path(), {"odd.mid"});
    // The byte EF is taken as the character U+00EF and becomes C3 AF, while the pair that was
    // valid stays as it was. The reader has undone the escapes, so the quotes and the backslash
    // compare as plain characters.
    EXPECT_EQ(doc["tracks"][0]["name"].string(), "Ta\xC3\xAFs \"solo\" \\ \xC3\xA9");
}

}
