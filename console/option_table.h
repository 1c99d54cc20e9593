// The options of quintaro's command line, one row each: its names, the value
// it takes and the range of that value, which fingering it belongs to, and
// where its value goes. The parse (console_options.cpp) registers, reads,
// checks and refuses options by these rows alone, so a new option's checks
// are one row here (and a line of --help, which a test holds to the rows).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_options.h"

// The fingering an option has a meaning for; the other refuses it.
enum class option_fingering { both, playable, classic };

// What the word after an option must be.
enum class option_value {
    none,    // a flag: no value
    path,    // a file or folder name; any word but an empty one
    choice,  // one of `choices`, spelt exactly
    number,  // a whole number from `least` to `most`, or auto where `takes_auto`
    tuning,  // a tuning name or six notes, read as the fingering reads them
    instrument,  // a named instrument or auto
    list,    // numbers and ranges such as 2,4-5, each from 1 to `most`
};

// When the parse checks a row's value. The format and the fingering come
// first because the refusals and some ranges depend on them; the lists come
// after the arranger's combinations, which a command line with both faults
// has always been told of first.
enum class option_step { read, mode, value, selection };

struct option_choice {
    std::string_view word;
    int value;
};

// Why a command line is refused; none when it may go on.
using refusal = std::optional<std::string>;

struct option_row {
    std::string_view names = {};                 // as the parser takes them: "-g,--tuning"
    option_value value = option_value::none;
    option_fingering fingering = option_fingering::both;
    option_step step = option_step::read;

    // A flag's setting, and what the flag sets it to (--no-fold clears
    // `fold`); none for --help and --version, which answer instead of run.
    bool console_options::*flag = nullptr;
    bool flag_sets = true;

    std::string_view noun = {};                  // "format" (a choice), "a fret" (a number)
    std::span<const option_choice> choices = {};
    int least = 0;
    int most = 0;
    int least_classic_text = 0;                  // `least` when the classic engine writes text; 0: the same
    bool takes_auto = false;

    // A number's value depends on this option's, so it is checked straight
    // after it, whatever stands between them in the table.
    std::string_view after = {};

    std::string console_options::*text = nullptr;                      // a path
    void (*store)(console_options&, int) = nullptr;                    // a choice or a number
    void (*store_auto)(console_options&) = nullptr;                    // "auto"
    void (*store_list)(console_options&, const std::vector<int>&) = nullptr;
    // What the stored value must still satisfy against the rows before it.
    refusal (*also)(const console_options&) = nullptr;
};

// Every option, in the order of the checks: of several faults on one
// command line, the first row's is named.
std::span<const option_row> option_rows();

// The row with `name` ("--tuning" or "-g") among its names, or none.
const option_row* find_option(std::string_view name);

// "--tuning" of "-g,--tuning": the name the messages use.
std::string_view long_name(const option_row& row);

// Checks `text` against the row and stores its value in `options`. The
// format and fingering must already be settled there.
refusal check_option(const option_row& row, const std::string& text, console_options& options);

// The classic engine's tuning, by number, as the arranger's guitar for JSON
// and MusicXML of the classic placement.
void settle_classic_guitar(console_options& options);

// Whole-word integers only: "30x" or "" must not pass for a number.
bool parse_whole_number(const std::string& text, int& value);
