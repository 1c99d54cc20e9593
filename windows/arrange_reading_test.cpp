// The Arrange menu's reading of a file far larger than its events, in a
// program of its own so that the process's peak memory is this test's.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "windows/application.h"
#include "windows/tab.h"
#include "windows/test_support/playable_expectation.h"
#include "windows/test_support/tab_fixture.h"
#include "tests/support/run_program.h"

namespace {

long peak_kilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class arrange_reading_test : public tab_fixture {};

// Show that under Playable fingering, Open of a song padded to 900 MB after
// its tracks shows the song's playable view, and the program's memory grows
// by less than 100 MB: the score is read a chunk at a time, and nothing
// after the header's count of tracks.
TEST_F(arrange_reading_test, a_padded_file_costs_what_its_events_cost)
{
    choose_command(main_window, cmd_playable_fingering);
    const bytes song = three_track_song();
    const std::string path = write_midi("padded.mid", song);
    // Sparse: the zeros cost no disk.
    ASSERT_EQ(truncate(path.c_str(), 900'000'000), 0);
    const long before = peak_kilobytes();
    open_midi(path);
    EXPECT_EQ(view_text(), expected_text(song, path, {}));
    // The sanitizer's shadow memory would swamp the figure.
    if (!under_address_sanitizer) {
        EXPECT_LT(peak_kilobytes() - before, 100 * 1024) << "kilobytes more at the peak";
    }
}

}
