// What a run may take of the machine: output that cannot be written ends
// the run at once, the standard descriptors a caller closed are never
// taken by the run's own files, and memory follows what the chunks ask for
// rather than the file's size.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/hostile/hostile.h"

namespace {

// Ticks per bar of 1/4 at division 1: one. Each tick of a note's delta is
// then a bar column of its own.
bytes one_tick_bars(const bytes& delta)
{
    return midi_file_of(0, 1, {time_signature(0, 1, 2) + note_on(0, 0, 64, 90) + delta + spell("90 43 5A") + end_of_track()});
}

void expect_stopped_at_write(const program_result& run)
{
    expect_sound_end(run);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(reported_message(run), "Can't write MIDI output.");
}

bool have_full_device()
{
    return access("/dev/full", W_OK) == 0;
}

// Show that a 46-byte file asking for 2^32 - 1 bar columns (some 80 GB of
// text) on an output that takes nothing stops at the first failed write,
// where it used to format for minutes.
TEST(failed_writes, end_a_run_of_billions_of_bar_lines_at_once)
{
    if (!have_full_device())
        GTEST_SKIP() << "no /dev/full";
    scratch_directory dir;
    write_bytes(dir / "song.mid", one_tick_bars(spell("8F FF FF FF 7F")));
    expect_stopped_at_write(run_limited(dir.path(), {"-n", "/dev/full", "song.mid"}, 10));
}

// Show that the trace, which grows with the file, stops at a failed write
// too: the reading never gets to the end of the track it would report.
TEST(failed_writes, end_the_trace_before_the_reading_ends)
{
    if (!have_full_device())
        GTEST_SKIP() << "no /dev/full";
    // Built in place: the test's own memory is part of what the runner
    // measures of the child.
    bytes events;
    for (int i = 0; i < 50000; ++i) {
        const bytes note = note_on(1, 0, 40 + i % 40, 90);
        events.insert(events.end(), note.begin(), note.end());
    }
    // The chunk announces 100 bytes more than the file has.
    const bytes song = header_chunk(0, 1, 96) + spell("\"MTrk\"") + u32(static_cast<uint32_t>(events.size() + 100)) + events;
    scratch_directory dir;
    write_bytes(dir / "song.mid", song);
    const program_result traced = run_limited(dir.path(), {"-d", "-n", "/dev/full", "song.mid"});
    expect_stopped_at_write(traced);
    const program_result written = run_limited(dir.path(), {"-d", "-n", "trace.txt", "song.mid"});
    expect_sound_end(written);
    EXPECT_EQ(reported_message(written), "Premature end of track: 100 bytes to go.");
    struct stat trace;
    ASSERT_EQ(stat((dir / "trace.txt").c_str(), &trace), 0);
    EXPECT_GT(trace.st_size, 2 << 20) << "the trace must pass the output's buffer of 1 MiB";
}

// Show that tabcli writes whatever a small file asks for: about 19 bytes
// for each tick of delta time at a bar of one tick (the limits the README
// gives).
TEST(large_output, of_a_small_file_is_written_whole)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", one_tick_bars(vlq(0xFFFFF)));
    const program_result run = run_limited(dir.path(), {"song.mid"});
    expect_sound_end(run);
    EXPECT_EQ(run.status, 1);
    EXPECT_GT(run.output_size, 19u * 0xFFFFF);
    EXPECT_LT(run.output_size, 20u * 0xFFFFF);
}

bytes small_song() { return midi_file_of(0, 96, {note_on(0, 0, 64, 90) + note_on(96, 0, 67, 90) + end_of_track()}); }

program_result run_without(const std::string& directory, const std::vector<std::string>& args, std::vector<int> closed)
{
    program_request request;
    request.program = TABCLI_PROGRAM;
    request.args = args;
    request.directory = directory;
    request.seconds = 30;
    request.closed = std::move(closed);
    return run_program(request);
}

// Show that with standard output closed the -n file receives neither the
// error nor the usage text, and that what is meant for the closed output
// still fails there (status 255) instead of going nowhere unnoticed.
TEST(closed_standard_descriptors, are_never_taken_by_the_output_file)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", small_song());
    const struct {
        const char* shows;
        std::vector<int> closed;
        std::vector<std::string> args;
        int status;
        bool output_is_tablature;
    } cases[] = {
        {"the error of a missing file", {1}, {"-n", "out.txt", "missing.mid"}, 255, false},
        {"the usage text", {1}, {"-n", "out.txt"}, 255, false},
        {"the error with every standard descriptor closed", {0, 1, 2}, {"-n", "out.txt", "missing.mid"}, 255, false},
        {"a conversion with every standard descriptor closed", {0, 1, 2}, {"-n", "out.txt", "song.mid"}, 1, true},
        {"a conversion to the closed standard output", {1}, {"song.mid"}, 255, false},
    };
    const std::string tablature = run_limited(dir.path(), {"song.mid"}).output;
    ASSERT_NE(tablature.find("Track 1:"), std::string::npos);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shows);
        unlink((dir / "out.txt").c_str());
        const program_result run = run_without(dir.path(), c.args, c.closed);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, "");
        struct stat info;
        if (stat((dir / "out.txt").c_str(), &info) == 0)
            EXPECT_EQ(read_text(dir / "out.txt"), c.output_is_tablature ? tablature : "");
        else
            EXPECT_FALSE(c.output_is_tablature) << "no out.txt";
    }
}

// The runner's peak counts the test process's own pages the child had
// before it started the program, so memory is measured against a run of
// a small song started from the same state.
program_result run_unlimited(const std::string& directory, const std::vector<std::string>& args)
{
    program_request request;
    request.program = TABCLI_PROGRAM;
    request.args = args;
    request.directory = directory;
    request.seconds = 60;
    return run_program(request);
}

// Show that a song padded into a sparse file of 3 GiB is read as far as its
// chunks go, in the memory of the song: the whole file was read into 3 GiB.
TEST(memory, follows_the_chunks_not_the_size_of_a_padded_file)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", small_song());
    const program_result small = run_unlimited(dir.path(), {"song.mid"});
    ASSERT_EQ(truncate((dir / "song.mid").c_str(), off_t{3} << 30), 0);
    const program_result padded = run_unlimited(dir.path(), {"song.mid"});
    expect_sound_end(padded);
    EXPECT_EQ(padded.status, 1);
    EXPECT_EQ(padded.output, small.output);
    EXPECT_LT(padded.peak_kilobytes - small.peak_kilobytes, 16L << 10);
}

// Show that 8 MiB of empty track chunks (a million tracks) take some 80 MB,
// where each track's record held room for eight texts and the run took
// 880 MB before it failed at the end of the file anyway.
TEST(memory, of_empty_tracks_holds_no_room_for_texts)
{
    bytes file = header_chunk(1, 0xFFFF, 96);
    const bytes empty_chunk = spell("\"MTrk\" u32:0");
    file.reserve(file.size() + empty_chunk.size() * (1 << 20));
    for (int t = 0; t < (1 << 20); ++t)
        file.insert(file.end(), empty_chunk.begin(), empty_chunk.end());
    scratch_directory dir;
    write_bytes(dir / "small.mid", small_song());
    write_bytes(dir / "song.mid", file);
    const program_result small = run_unlimited(dir.path(), {"small.mid"});
    const program_result run = run_unlimited(dir.path(), {"song.mid"});
    expect_sound_end(run);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(reported_message(run), "Can't read MIDI track header, status=0.");
    EXPECT_LT(run.peak_kilobytes - small.peak_kilobytes, 112L << 10);
}

}
