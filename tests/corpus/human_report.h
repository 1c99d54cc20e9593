// The corpus report's comparison with tablature written by people: every
// six-string part of every song under the human folders, turned into MIDI,
// arranged with the playable method in the part's own tuning and capo, and
// held against the tabber's strings and frets.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/corpus/human_tab.h"

struct human_track_result {
    std::string set;   // the first folder of the song's name: its source
    std::string song;  // the song's file name as the report shows it
    std::string part;  // the part's name and number in the song
    agreement a;
};

struct human_song_result {
    std::string song;
    std::string error;  // the song could not be read or measured
    size_t parts_left_out = 0;
    std::vector<human_track_result> tracks;
};

// Whether a file's name is one of a human tab the reader reads.
bool is_human_tab_name(const std::string& file_name);

// `name`: the song's name as the report shows it, its first folder the set.
human_song_result measure_human_song(const std::string& path, const std::string& name);

// Prints the agreement figures against their targets; true when each passes.
bool print_human_report(const std::vector<human_song_result>& songs, size_t show);
