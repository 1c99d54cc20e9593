// The range of the music and the suggested transposition.
#pragma once

#include <string>

// The name of a MIDI note as the classic programs write it: pitch class
// and octave number, "C0" for 0 ... "G10" for 127 (60 is "C5", one octave
// above scientific pitch; the arranger's note_name says "C4"); numbers
// beyond follow the same rule, a negative one is named as 0.
std::string classic_note_name(int note);

// Writes the report of the run's range to out_stream: the lowest and the
// highest note stored (every note handed to the store, placed or not), and
// the transposition in frets that would bring the lowest note onto the
// lowest open string of the current tuning and transposition, or that none
// is needed.
void print_analysis();
