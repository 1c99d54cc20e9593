// The command line of tabcli: switches into `tab_options`, the MIDI file
// name into `midi_file_name`, `-n` into `out_stream`. Every error ends the
// program through `report_error`, so `parse_switches` returns only when
// every word was accepted.
#pragma once

#include <cstdint>

void parse_switches(int argc, char** argv);
void print_usage(const char* program_name);
void press_return_prompt();

// A switch's number: blanks and tabs, an optional sign, digits up to the
// first other character (none gives 0), kept in 16 bits.
int16_t switch_number(const char* word);
