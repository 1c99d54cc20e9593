// The arranger's choices of tab (fingering, tuning, capo, octave), kept
// from one start to the next in the user's configuration folder:
// $XDG_CONFIG_HOME/quintaro/tab.conf, else $HOME/.config/quintaro/tab.conf;
// on Windows %APPDATA%\quintaro\tab.conf.
//
// The file is a few lines of key=value ("fingering=playable",
// "tuning=drop-d", "capo=2", "octave=auto", and "parts=one-guitar" and
// "instrument=bass" once those are chosen); blank lines and lines starting
// with '#' are skipped, and so are keys it does not know. A value that is
// not a valid one leaves its key at the default, so a damaged or foreign
// file never stops the program: it starts with what it can use.
#pragma once

#include <string>
#include <string_view>

#include "arranger/arrangement.h"

struct arranger_choice {
    fingering_method fingering = fingering_method::classic;  // what the view shows
    std::string instrument = "guitar";                       // a name of instrument_names()
    std::string tuning = "standard";                         // a name of tuning_names(instrument) or its note names
    int capo = 0;                                            // 0 to max_capo
    octave_choice octave = octave_choice::automatic;
    bool one_guitar = false;                                 // the All Tracks view as one guitar part (arranger/solo.h)
    bool operator==(const arranger_choice&) const = default;
};

constexpr int max_capo = 12;
// Larger files are not a configuration of ours: the defaults are used.
constexpr size_t max_config_size = 64 * 1024;

// The file's path; "" when no variable of the system's holds an absolute
// path.
std::string user_config_path();

arranger_choice parse_arranger_choice(std::string_view text);
std::string format_arranger_choice(const arranger_choice& choice);

// The defaults when the file is missing, unreadable or too large.
arranger_choice read_arranger_choice(const std::string& path);
// Writes the whole file under a temporary name beside it and renames it
// into place, creating the missing folders (mode 0700). False with a
// message (no final full stop) when that fails.
bool write_arranger_choice(const std::string& path, const arranger_choice& choice, std::string& error);

// "auto", "sounding", "written" and back; false for another word.
const char* octave_word(octave_choice octave);
bool parse_octave_word(std::string_view word, octave_choice& octave);
