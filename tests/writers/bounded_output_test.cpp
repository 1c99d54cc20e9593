// quintaro on files of a few bytes whose output would be gigabytes, and on
// a full device: a message and status 1 at once, in little memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/midi_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace {

// A chord of `size` notes struck at once and held `ticks` (at most 2^28 - 1,
// the longest delta), in running status: under 70 bytes for hundreds of
// thousands of bars.
bytes held_chord(int size, uint32_t ticks)
{
    bytes events = note_on(0, 0, 40, 90);
    for (int k = 1; k < size; ++k)
        events = events + vlq(0) + bytes{static_cast<uint8_t>(40 + 5 * k), 90};
    for (int k = 0; k < size; ++k)  // note-ons of velocity 0 end them
        events = events + vlq(k == 0 ? ticks : 0) + bytes{static_cast<uint8_t>(40 + 5 * k), 0};
    return midi_file_of(0, 96, {events + end_of_track()});
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct timed_run {
    program_result run;
    double seconds;
};

timed_run quintaro(const scratch_directory& dir, std::vector<std::string> args)
{
    program_request request;
    request.program = QUINTARO_PROGRAM;
    request.args = std::move(args);
    request.directory = dir.path();
    request.seconds = 60;  // a deadline for a program that runs on; the checks below ask far less
    const auto start = std::chrono::steady_clock::now();
    timed_run out{run_program(request), 0};
    out.seconds = seconds_since(start);
    return out;
}

// A refusal or a failed write costs little work, whatever the sanitizers
// add; a run that writes on for hundreds of MB takes seconds.
constexpr double at_once = 1.0;

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Show that a file of a few bytes holding notes for 2^28 ticks (700,000
// bars; its MusicXML was 355 MB and 2 GB) gets no MusicXML at all: a
// message naming the budget, status 1, at once and in little memory, and no
// output file left behind.
TEST(bounded_quintaro, refuses_musicxml_of_notes_held_for_days)
{
    const std::string message = "MusicXML of 1 part x more than 262144 measures; too large to write (at most 262144 "
                                "measures in all parts)";
    struct row {
        const char* name;
        bytes file;
    };
    const row rows[] = {{"one note", held_chord(1, (1u << 28) - 1)}, {"six notes", held_chord(6, (1u << 28) - 1)}};
    for (const row& r : rows) {
        ASSERT_LT(r.file.size(), size_t{70}) << r.name;
        for (bool to_file : {false, true}) {
            scratch_directory dir;
            write_bytes(dir / "song.mid", r.file);
            std::vector<std::string> args = {"--format", "musicxml", "song.mid"};
            if (to_file)
                args.insert(args.begin(), {"-o", "song.musicxml"});
            const timed_run t = quintaro(dir, args);
            EXPECT_EQ(t.run.status, 1) << r.name;
            EXPECT_EQ(t.run.errors, "quintaro: song.mid: " + message + "\n") << r.name;
            EXPECT_EQ(t.run.output_size, size_t{0}) << r.name;
            EXPECT_FALSE(exists(dir / "song.musicxml")) << r.name;
            EXPECT_LT(t.seconds, at_once) << r.name;
            if (!under_address_sanitizer) {
                EXPECT_LT(t.run.peak_kilobytes, 100 * 1024) << r.name;
            }
        }
    }
}

// A chord of six held 2^26 ticks: 174,763 bars, within the measure budget,
// whose MusicXML (about 500 MB) passes the byte budget.
bytes chord_of_many_bars() { return held_chord(6, 1u << 26); }

// Show that every format stops at the first write a full device refuses
// and names the cause, where the MusicXML writer used to write on for
// seconds into nothing.
TEST(bounded_quintaro, stops_at_once_on_a_full_device)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    const std::vector<std::vector<std::string>> formats = {
        {"--format", "text"}, {"--format", "json"}, {"--format", "musicxml"}, {"--format", "musicxml", "--crlf"}};
    for (const auto& format : formats) {
        scratch_directory dir;
        write_bytes(dir / "song.mid", chord_of_many_bars());
        std::vector<std::string> args = format;
        args.insert(args.end(), {"-o", "/dev/full", "song.mid"});
        const timed_run t = quintaro(dir, args);
        const std::string shown = format[1] + (format.size() > 2 ? " " + format[2] : "");
        EXPECT_EQ(t.run.status, 1) << shown;
        EXPECT_EQ(t.run.errors, "quintaro: song.mid: cannot write /dev/full: No space left on device\n") << shown;
        EXPECT_LT(t.seconds, at_once) << shown;
    }
}

// Show that MusicXML past 256 MiB stops within it with a message and status
// 1, where it used to write all of its 500 MB.
TEST(bounded_quintaro, stops_musicxml_at_its_byte_budget)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", chord_of_many_bars());
    const timed_run t = quintaro(dir, {"--format", "musicxml", "song.mid"});
    EXPECT_EQ(t.run.status, 1);
    EXPECT_EQ(t.run.errors, "quintaro: song.mid: MusicXML larger than 256 MiB; too large to write\n");
    EXPECT_LE(t.run.output_size, size_t{256} << 20);
    EXPECT_GT(t.run.output_size, size_t{255} << 20);
    EXPECT_FALSE(t.run.timed_out);
}

}  // namespace
