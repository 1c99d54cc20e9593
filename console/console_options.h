// The command line of quintaro: GNU-style options into a plain
// `console_options` value, or the reason there is nothing to convert
// (help, version, a usage error with its message).
//
// The caller owns everything returned; nothing here touches the classic
// engine's settings, so the parse can be checked on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct console_options {
    std::vector<std::string> inputs;  // as given; "-" is standard input
    std::string output;               // -o; empty: standard output
    std::string output_dir;           // -d; empty: none
    bool force = false;
    bool crlf = false;

    int tuning = 0;                   // 0 standard, 1 drop D, 2 open G, 3 D modal
    int transpose = 0;
    bool transpose_given = false;
    bool fit = false;
    int width = 26;
    bool width_given = false;
    bool channel_line = false;
    bool event_line = false;
    bool chord_line = false;
    bool chord_diagrams = false;
    bool analysis = false;
    bool raw = false;
    bool override_errors = false;
    bool debug = false;

    bool list = false;
    std::vector<int> tracks;          // 1-based, ascending, no repeats; empty: every track
    uint16_t channel_mask = 0xFFFF;   // bit c: channel c + 1 is read; the drums rule already applied
    bool drums = false;
};

enum class command_line_verdict { run, help, version, usage_error };

struct command_line {
    command_line_verdict verdict = command_line_verdict::usage_error;
    console_options options;
    std::string message;  // the usage error, without the program's name
};

command_line parse_command_line(int argc, const char* const* argv);

// The text of --help and of --version, each ending in a line end.
std::string help_text();
std::string version_text();

// A list such as "2,4-5" into ascending numbers without repeats, each from
// 1 to `highest`; false with `error` set for a malformed list.
bool parse_number_list(const std::string& text, int highest, std::vector<int>& numbers, std::string& error);
