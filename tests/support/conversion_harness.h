// Runs the conversion core in process on given bytes and settings, and
// gives back what it wrote and what it reported.
#pragma once

#include <string>
#include <vector>

#include "core/out_stream.h"
#include "core/settings.h"
#include "tests/support/midi_builder.h"

struct conversion_result {
    std::string output;               // every byte written to out_stream
    std::vector<std::string> errors;  // messages given to report_error
    int result = -1;                  // convert_file's value
};

// Default settings unless `options` is given.
conversion_result convert_bytes(const bytes& file, const tab_options_record& options = tab_options_record{});

// Captures what `action` writes to out_stream.
template <typename Action>
std::string capture_output(Action&& action);

std::string capture_output_of(void (*action)());

// Opens out_stream on a memory buffer; `finish_capture` closes it and
// returns the bytes written.
void begin_capture();
std::string finish_capture();

template <typename Action>
std::string capture_output(Action&& action)
{
    begin_capture();
    action();
    return finish_capture();
}
