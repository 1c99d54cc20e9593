// End-to-end tests of how quintaro reads its inputs: a chunk at a time, so
// that an input costs what its events cost, whatever its size.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "tests/console/console_fixture.h"

namespace {

// A song of two notes, and what follows its end of track.
const bytes song_events = meta_text(0, 0x03, "Song") + note_on(0, 0, 60, 100) + note_off(96, 0, 60) +
                          note_on(0, 0, 64, 100) + note_off(96, 0, 64) + end_of_track();
constexpr off_t padded_size = 900'000'000;

// The bytes as a file of `size` bytes: zeros after them, in a sparse file
// that costs no disk.
void write_padded(const std::string& path, const bytes& data, off_t size)
{
    write_bytes(path, data);
    ASSERT_EQ(truncate(path.c_str(), size), 0);
}

struct reading_case {
    const char* shows;
    std::vector<std::string> args;
    std::string shell;  // a pipeline run by sh instead, whose last step is quintaro
    int status;
    std::string errors;
};

void PrintTo(const reading_case& c, std::ostream* out) { *out << c.shows; }

class huge_input : public testing::TestWithParam<reading_case> {};

// Show that an input far larger than its events, a device without end or a
// pipe of garbage is read or refused within bounded memory: the header is
// looked at first, nothing after the header's count of tracks is read, what
// follows a track's end is passed over, and a pipe read through for more
// than 1 GiB is refused.
TEST_P(huge_input, costs_what_its_events_cost)
{
    const reading_case& c = GetParam();
    scratch_directory dir;
    const bytes song = header_chunk(0, 1, 96) + track_chunk(song_events);
    write_padded(dir / "padded_after.mid", song, padded_size);
    // The last track's chunk announces all of the 900 MB.
    write_padded(dir / "padded_inside.mid",
                 header_chunk(0, 1, 96) + spell("\"MTrk\"") + u32(static_cast<uint32_t>(padded_size - 22)) + song_events,
                 padded_size);
    // A track of 4 GiB that ends at once, and no end of the bytes after it.
    write_bytes(dir / "endless_head.mid", header_chunk(0, 1, 96) + spell("\"MTrk\" u32:0xFFFFFFFF") + end_of_track());
    write_bytes(dir / "song.mid", song);
    // Large enough to be read whole when it is a MIDI file and threads are
    // there to read its tracks, which it is not.
    write_padded(dir / "zeros.mid", {}, 200'000'000);

    program_request request;
    request.directory = dir.path();
    request.seconds = 120;
    if (c.shell.empty()) {
        request.program = QUINTARO_PROGRAM;
        request.args = c.args;
    } else {
        request.program = "/bin/sh";
        request.args = {"-c", c.shell, QUINTARO_PROGRAM};  // the program is $0
    }
    const program_result run = run_program(request);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_EQ(run.errors, c.errors);
    // The sanitizer's shadow memory would swamp the figure.
    if (!under_address_sanitizer) {
        EXPECT_LT(run.peak_kilobytes, 100 * 1024) << "kilobytes resident at the most";
    }
}

const std::string not_midi = "not a MIDI file: it does not begin with a header chunk (MThd)\n";

INSTANTIATE_TEST_SUITE_P(cases, huge_input, testing::Values(
    reading_case{"/dev/zero", {"/dev/zero"}, "", 1, "quintaro: /dev/zero: " + not_midi},
    reading_case{"a large file that is no MIDI file", {"--jobs", "4", "zeros.mid"}, "", 1,
                 "quintaro: zeros.mid: " + not_midi},
    reading_case{"a pipe of garbage", {}, "head -c 300000000 /dev/zero | tr '\\0' x | \"$0\" --list -", 1,
                 "quintaro: -: " + not_midi},
    reading_case{"a file padded after its tracks", {"--list", "padded_after.mid"}, "", 0, ""},
    reading_case{"a file padded inside its last track", {"--format", "json", "padded_inside.mid"}, "", 0, ""},
    reading_case{"a pipe padded inside its last track", {}, "cat padded_inside.mid | \"$0\" --list -", 0, ""},
    reading_case{"an endless pipe after a valid header", {}, "cat endless_head.mid /dev/zero | \"$0\" --list -", 1,
                 "quintaro: -: larger than 1 GiB; too large to read\n"}));

// Show that a padded file gives the same text as the song it pads, by any
// way of reading it.
TEST(huge_input, gives_the_text_of_its_events)
{
    scratch_directory dir;
    const bytes song = header_chunk(0, 1, 96) + track_chunk(song_events);
    write_bytes(dir / "song.mid", song);
    write_padded(dir / "padded_after.mid", song, 200'000'000);
    const program_result plain = run_quintaro(dir.path(), {"song.mid"});
    ASSERT_EQ(plain.status, 0) << plain.errors;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"padded_after.mid"}, std::vector<std::string>{"-"}}) {
        program_request request;
        request.program = QUINTARO_PROGRAM;
        request.args = args;
        request.directory = dir.path();
        request.seconds = 120;
        if (args[0] == "-")
            request.input = std::string(song.begin(), song.end()) + std::string(50'000'000, '\0');
        const program_result padded = run_program(request);
        ASSERT_EQ(padded.status, 0) << padded.errors;
        std::string expected = plain.output;
        expected.replace(expected.find("song.mid"), 8, args[0]);
        EXPECT_EQ(padded.output, expected);
    }
}

}
