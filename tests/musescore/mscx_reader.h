// What MuseScore made of an imported score: its .mscx file read back as
// parts, measures and notes, with every position as an exact fraction of a
// whole note.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct fraction {
    int64_t n = 0;
    int64_t d = 1;
};
fraction operator+(fraction a, fraction b);
fraction operator*(fraction a, fraction b);
bool operator==(fraction a, fraction b);
bool operator<(fraction a, fraction b);
fraction parse_fraction(const std::string& text);  // "3/8"; throws when it is none
std::string to_string(fraction f);

struct mscx_measure {
    fraction start;
    fraction length;
    int numerator;     // of the time signature in force
    int denominator;
};

struct mscx_note {
    size_t measure;    // 0-based
    fraction onset;    // from the start of the score
    int pitch;
    int string;        // 0 is the top line (the highest string)
    int fret;
    bool tied_back;    // the continuation of a note tied to it
};

struct mscx_part {
    std::string name;
    std::vector<mscx_measure> measures;
    std::vector<mscx_note> notes;     // in the order of the file
    std::vector<std::string> chords;  // the chord symbols' names, root as a tpc number and the name ("14 m7")
    std::vector<int> open_strings;    // the tuning, lowest string first
};

struct mscx_score {
    std::string version;              // MuseScore's programVersion, "3.2.3"
    std::vector<mscx_part> parts;
};

// Throws std::runtime_error when the file is not what MuseScore 3 writes.
mscx_score read_mscx(const std::string& path);

// Our own MusicXML read back the same way, for what a MuseScore version
// does not import: per part, the notes that start a sound (no tie stop),
// with `measure`, `onset` (whole notes), `pitch`, `string` (1 is the
// highest, as MusicXML counts) and `fret`.
std::vector<std::vector<mscx_note>> read_musicxml_notes(const std::string& path);
