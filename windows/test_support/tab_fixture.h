// A started tab on the headless window system, for the model's tests:
// a private folder for the temporary file, the configuration folder and
// the test's own files, the settings at their start values, and the
// helpers that play the user.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/midi_builder.h"
#include "windows/platform/headless/headless.h"

class tab_fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file of the test's folder.
    std::string path_of(const std::string& name) const;
    std::string write_file(const std::string& name, const std::string& content) const;
    std::string write_midi(const std::string& name, const bytes& content) const;
    static std::string read_file(const std::string& path);

    // File > Open Midifile with the dialog answered by `path`.
    void open_midi(const std::string& path);
    std::string view_text() const;
    // The Tracks popup: every item's text and command.
    std::vector<std::pair<std::string, uint32_t>> tracks_menu() const;
    // The texts of the message boxes shown since the last call.
    std::vector<std::string> take_message_texts();

    std::string folder;
    std::string old_directory;
};

// Two tracks with notes around an empty one; every track names itself.
bytes three_track_song();
