// The range of the music and the suggested transposition.
#pragma once

#include <string>

// "C0" for 0 ... "G10" for 127; numbers beyond follow the same rule.
std::string note_name(int note);

void print_analysis();
