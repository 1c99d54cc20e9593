// The command line of quintaro: GNU-style options into a plain
// `console_options` value, or the reason there is nothing to convert
// (help, version, a usage error with its message).
//
// Each option's names, value, range and fingering are a row of
// console/option_table.h, which the parse follows step by step.
//
// The caller owns everything returned; nothing here touches the classic
// engine's settings, so the parse can be checked on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arranger/arrangement.h"

enum class console_fingering { playable, classic };
enum class console_format { text, json, musicxml, jsonl };

struct console_options {
    std::vector<std::string> inputs;  // as given; "-" is standard input
    std::string output;               // -o; empty: standard output
    std::string output_dir;           // -d; empty: none
    bool force = false;
    bool crlf = false;

    console_fingering fingering = console_fingering::playable;
    console_format format = console_format::text;

    int tuning = 0;                   // classic: 0 standard, 1 drop D, 2 open G, 3 D modal
    int transpose = 0;                // semitones (classic: frets, the same)
    bool transpose_given = false;
    bool fit = false;
    int width = 26;                   // classic: notes a tab line; playable: characters a line (default 80)
    bool width_given = false;
    bool channel_line = false;
    bool event_line = false;
    bool chord_line = false;
    bool chord_diagrams = false;
    bool analysis = false;
    bool raw = false;
    bool override_errors = false;
    bool debug = false;

    // The playable fingering (and the arranger behind JSON and MusicXML).
    guitar instrument;                // tuning by name or notes, frets, capo
    bool instrument_auto = false;     // --instrument auto: each track on the instrument of its program
    bool tuning_auto = false;         // -g auto: the best of the ranking
    bool capo_auto = false;           // --capo auto: likewise
    octave_choice octave = octave_choice::automatic;
    fingering_style style = fingering_style::automatic;
    bool techniques = true;  // --techniques on|off
    int64_t strum = -1;               // ticks; -1: a 64th note
    int span = 4;
    bool fold = true;
    bool marks = false;
    bool rhythm = false;
    bool check = false;
    bool suggest = false;

    bool list = false;
    unsigned jobs = 0;                // --jobs; 0: the processors the process may use
    std::vector<int> tracks;          // 1-based, ascending, no repeats; empty: every track
    std::string solo;                 // --solo as given ("all", "2,3"); empty: every track a part of its own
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
