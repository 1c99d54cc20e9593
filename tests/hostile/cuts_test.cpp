// Show that a valid file cut after any of its bytes ends in the output or the
// one message that the reading rules give for that place, never in a crash,
// a hang or unbounded memory.
#include <gtest/gtest.h>

#include "tests/hostile/hostile.h"

namespace {

struct outcome {
    int status;
    std::string message;  // empty after a completed conversion
};

size_t vlq_length(const bytes& event)
{
    size_t n = 0;
    while (n < event.size() && (event[n] & 0x80) != 0)
        ++n;
    return n + 1;
}

// What the reader must make of the first `cut` bytes of the song: a header or
// track header that is not whole cannot be read; a file ending in a delta time
// is a premature end with the rest of the chunk to go; a file ending at a
// missing status byte after a meta event, or at a missing meta type, meets
// the type -1; at the first status of a track, the status 0; a file ending
// anywhere else in an event ends the reading quietly, and the writing then
// misses the next track, if there is one.
outcome expected_after_cut(const std::vector<std::vector<bytes>>& tracks, size_t cut)
{
    if (cut < 14)
        return {255, "Can't read MIDI file header from 'song.mid'."};
    size_t position = 14;
    for (size_t k = 0; k < tracks.size(); ++k) {
        if (cut < position + 8)
            return {255, "Can't read MIDI track header, status=0."};
        const size_t data_start = position + 8;
        size_t end = data_start;
        for (const bytes& event : tracks[k])
            end += event.size();
        if (cut >= end) {
            position = end;
            continue;
        }
        const outcome quiet = k + 1 < tracks.size() ? outcome{255, "Can't find track " + std::to_string(k + 2) + " !"}
                                                    : outcome{1, ""};
        int running = 0;
        size_t start = data_start;
        for (const bytes& event : tracks[k]) {
            const size_t next = start + event.size();
            const size_t status_at = start + vlq_length(event);
            if (cut < next) {
                if (cut < status_at)
                    return {255, "Premature end of track: " + std::to_string(end - cut) + " bytes to go."};
                if (cut == status_at && running == 0xFF)
                    return {255, "Unknown system command 'ffffffff'."};
                if (cut == status_at && running == 0)
                    return {255, "Unknown note type '0'."};
                if (event[status_at - start] == 0xFF && cut == status_at + 1)
                    return {255, "Unknown system command 'ffffffff'."};
                return quiet;
            }
            if (event[status_at - start] >= 0x80)
                running = event[status_at - start];
            start = next;
        }
    }
    return {1, ""};
}

struct cut_switches {
    const char* name;
    std::vector<std::string> args;
};

class a_cut_file : public testing::TestWithParam<cut_switches> {};

TEST_P(a_cut_file, ends_as_the_reading_rules_say_at_every_byte)
{
    const std::vector<std::vector<bytes>> tracks = two_track_events();
    const bytes song = song_of(tracks);
    scratch_directory dir;
    std::vector<std::string> args = GetParam().args;
    args.push_back("song.mid");
    for (size_t cut = 0; cut <= song.size(); ++cut) {
        SCOPED_TRACE("the first " + std::to_string(cut) + " bytes of " + std::to_string(song.size()));
        write_bytes(dir / "song.mid", bytes(song.begin(), song.begin() + static_cast<long>(cut)));
        const program_result run = run_limited(dir.path(), args);
        expect_sound_end(run);
        const outcome expected = expected_after_cut(tracks, cut);
        EXPECT_EQ(run.status, expected.status);
        EXPECT_EQ(reported_message(run), expected.message);
        if (expected.status == 1) {
            EXPECT_TRUE(run.output.size() >= 2 && run.output.compare(run.output.size() - 2, 2, "\r\n") == 0);
        }
        if (cut < 22) {
            EXPECT_EQ(run.output.find("QUINTARO Version"), std::string::npos) << "nothing is written before the tracks are read";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(hostile, a_cut_file,
                         testing::Values(cut_switches{"plain", {}},
                                         cut_switches{"every_line_and_the_trace", {"-d", "-h", "-l", "-s", "-a"}}),
                         [](const testing::TestParamInfo<cut_switches>& info) { return info.param.name; });

}
