// The small translations MusicXML needs: pitches as steps, chord names as
// root, kind and bass, and the file's bytes as UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct spelled_pitch {
    char step;    // 'A' to 'G'
    int alter;    // -1, 0 or +1
    int octave;   // MIDI 60 is C4
};

// Sharps, or flats where the key signature has flats (fifths < 0).
spelled_pitch spell_pitch(int midi, int fifths);

struct harmony_degree {
    int value;          // 9, 7, ...
    int alter;          // -1, 0, +1 against the major scale's degree
    const char* type;   // "add", "alter" or "subtract"
};

struct harmony_parts {
    char root_step = 'C';
    int root_alter = 0;
    std::string kind;             // a MusicXML kind value: "major", "minor-seventh", ...
    std::string kind_text;        // how the name writes it: "m7", "" for a plain major chord
    std::vector<harmony_degree> degrees;  // what the kind alone does not say ("add9": degree 9 added)
    bool has_bass = false;
    char bass_step = 'C';
    int bass_alter = 0;
};

// "F#m7b5" -> F sharp, half-diminished; "G/B" -> G major over B; "C6/9/E"
// -> C major sixth with an added ninth over E. False for a
// name that does not start with a note letter; a quality this does not know
// gives the kind "other" with the name's own text.
bool parse_chord_name(std::string_view name, harmony_parts& out);

// The bytes as UTF-8 that XML 1.0 accepts: valid UTF-8 is kept, any other
// byte is read as Latin-1, and characters XML cannot hold (controls other
// than tab, line feed and carriage return) become spaces.
std::string xml_text(std::string_view bytes);
