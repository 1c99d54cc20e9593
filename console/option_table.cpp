/*
 * Turns the text of a command line option into a stored setting or a message that refuses it. A
 * table row carries the option's spellings, the kind of value, the limits and the functions that
 * store it; a caller looks the row up by name and passes it with the text to check_option, which
 * picks the checker for that kind. All results go into one shared console_options, and some checks
 * read what earlier ones stored there. So format and fingering have to be settled before numbers
 * and tunings, and --frets before --capo. An empty refusal means the value was accepted.
 */
#include "console/option_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "arranger/guitar.h"
#include "arranger/guitar_choice.h"
#include "console/solo_option.h"

namespace {

struct tuning_name {
    const char* name;
    int number;
};

// Each number is also an index into tuning_names_of_classic, so the two arrays have to stay in
// step: 2 is open-g in both.
constexpr tuning_name classic_tunings[] = {
    {"standard", 0}, {"drop-d", 1}, {"open-g", 2}, {"d-modal", 3},
};

// The classic engine's tunings by number, as the arranger names them.
constexpr const char* tuning_names_of_classic[] = {"standard", "drop-d", "open-g", "d-modal"};

std::string lowered(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // byte above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Takes a name in any case or its number, so "Drop-D" and "1" both give 1. The number is compared
// as text, so "01" is no match. When nothing matches, tuning keeps its old value.
bool parse_classic_tuning(const std::string& text, int& tuning)
{
    const std::string lower = lowered(text);
    for (const tuning_name& t : classic_tunings) {
        if (lower == t.name || lower == std::to_string(t.number)) {
            tuning = t.number;
            return true;
        }
    }
    return false;
}

// Gives the right answer only once both --format and --fingering are stored; check_number uses it
// to pick the lower limit.
bool is_classic_text(const console_options& o)
{
    return o.fingering == console_fingering::classic && o.format == console_format::text;
}

// The classic engine knows four tunings; a tuning only the arranger knows
// is told apart from a misspelt one, so the message can say which fingering
// would take it.
refusal check_tuning(const std::string& text, console_options& o)
{
    std::string error;
    if (o.fingering == console_fingering::classic) {
        if (parse_classic_tuning(text, o.tuning))
            return {};
        // Parsed into a throwaway guitar, because the text is only being classified for the
        // message and must not change o.instrument.
        guitar probe;
        if (lowered(text) == "auto" || parse_tuning(text, probe, error))
            return "tuning '" + text + "' needs --fingering playable (classic knows standard, drop-d, "
                   "open-g, d-modal or 0-3)";
        return "unknown tuning '" + text + "' (standard, drop-d, open-g, d-modal or 0-3)";
    }
    // Classic names and numbers are tried only on a plain guitar with the usual string count:
    // there "2" becomes "open-g" before parse_tuning sees it. For other instruments the text goes
    // to parse_tuning as typed, so a digit is not taken for a guitar tuning.
    int number = 0;
    if (lowered(text) == "auto")
        o.tuning_auto = true;
    else if (o.instrument.strings == guitar_string_count && (o.instrument.instrument.empty() || o.instrument.instrument == "guitar") &&
             parse_classic_tuning(text, number))
        parse_tuning(tuning_names_of_classic[number], o.instrument, error);
    else if (!parse_tuning(text, o.instrument, error))
        return "--tuning: " + error;
    return {};
}

// The instrument comes before the tuning, the frets and the span, which
// it gives defaults to and which may then change them.
refusal check_instrument(const std::string& text, console_options& o)
{
    std::string error;
    if (lowered(text) == "auto") {
        // Only the flag is set; o.instrument keeps the values it had, and the tuning row's check
        // reads this flag later.
        o.instrument_auto = true;
        return {};
    }
    // Filled apart from the options, so that a refused name leaves the current instrument as it
    // was.
    guitar chosen;
    if (!instrument_of(text, chosen, error))
        return "--instrument: " + error;
    // The assignment below replaces the whole guitar, so the capo has to be carried over first or
    // it would be lost.
    chosen.capo = o.instrument.capo;
    o.instrument = chosen;
    // The span is also held in the options themselves, where --span writes it, so the instrument's
    // default is copied there.
    o.span = chosen.span;
    return {};
}

// "text, json or musicxml"
std::string choice_words(std::span<const option_choice> choices)
{
    std::string words;
    for (size_t i = 0; i < choices.size(); ++i) {
        // The last word gets " or " and those between get a comma: four formats give "text, json,
        // musicxml or jsonl". A single choice stands without a separator.
        if (i > 0)
            words += i + 1 == choices.size() ? " or " : ", ";
        words += choices[i].word;
    }
    return words;
}

// The match is exact, unlike that of tunings and instruments: "JSON" is refused. Nothing is stored
// unless a word matches.
refusal check_choice(const option_row& row, const std::string& text, console_options& o)
{
    for (const option_choice& choice : row.choices) {
        if (text == choice.word) {
            row.store(o, choice.value);
            return {};
        }
    }
    return "unknown " + std::string(row.noun) + " '" + text + "' (" + choice_words(row.choices) + ")";
}

refusal check_number(const option_row& row, const std::string& text, console_options& o)
{
    // Returns before the range test and before the row's also, so --capo auto is not measured
    // against the frets.
    if (row.takes_auto && lowered(text) == "auto") {
        row.store_auto(o);
        return {};
    }
    // Zero in least_classic_text means that the row has no separate limit. For --width it is 10,
    // so a width of 15 passes for classic text and is refused for json, where the message names 20
    // as the least.
    const int least = row.least_classic_text != 0 && is_classic_text(o) ? row.least_classic_text : row.least;
    int number = 0;
    if (!parse_whole_number(text, number) || number < least || number > row.most)
        return std::string(long_name(row)) + " takes " + std::string(row.noun) + " from " + std::to_string(least) +
               " to " + std::to_string(row.most) + (row.takes_auto ? " or auto" : "") + ", not '" + text + "'";
    // The number is stored first because also reads it from the options; after a refusal by also,
    // the options therefore already hold the new number.
    row.store(o, number);
    return row.also ? row.also(o) : refusal{};
}

// Only the upper limit comes from the row. The numbers are gathered in a local list and reach the
// options only when the whole text parses.
refusal check_list(const option_row& row, const std::string& text, console_options& o)
{
    std::vector<int> numbers;
    std::string error;
    if (!parse_number_list(text, row.most, numbers, error))
        return std::string(long_name(row)) + ": " + error;
    row.store_list(o, numbers);
    return {};
}

// The words serve both for matching and, in this order, for the list in the refusal. The enum
// value travels as an int, and the row's store casts it back.
constexpr option_choice formats[] = {
    {"text", static_cast<int>(console_format::text)},
    {"json", static_cast<int>(console_format::json)},
    {"musicxml", static_cast<int>(console_format::musicxml)},
    {"jsonl", static_cast<int>(console_format::jsonl)},
};
constexpr option_choice fingerings[] = {
    {"playable", static_cast<int>(console_fingering::playable)},
    {"classic", static_cast<int>(console_fingering::classic)},
};
constexpr option_choice styles[] = {
    {"auto", static_cast<int>(fingering_style::automatic)},
    {"open", static_cast<int>(fingering_style::open)},
    {"position", static_cast<int>(fingering_style::position)},
};
// The row's store turns these into a bool with n != 0.
constexpr option_choice switches[] = {
    {"on", 1},
    {"off", 0},
};
constexpr option_choice octaves[] = {
    {"auto", static_cast<int>(octave_choice::automatic)},
    {"sounding", static_cast<int>(octave_choice::sounding)},
    {"written", static_cast<int>(octave_choice::written)},
};

using v = option_value;
using f = option_fingering;
using s = option_step;
using o_t = console_options;

// The valued options keep the order in which an empty value has always been
// named first, and the flags the order of their refusals.
constexpr option_row rows[] = {
    {.names = "-o,--output", .value = v::path, .text = &o_t::output},
    {.names = "-d,--output-dir", .value = v::path, .text = &o_t::output_dir},
    {.names = "--format", .value = v::choice, .step = s::mode, .noun = "format", .choices = formats,
     .store = [](o_t& o, int n) { o.format = static_cast<console_format>(n); }},
    {.names = "--instrument", .value = v::instrument, .fingering = f::playable, .step = s::value},
    {.names = "-g,--tuning", .value = v::tuning, .step = s::value,
     .also = [](const o_t& o) -> refusal {
         // Needs --instrument checked before --tuning, since it reads the flag that
         // check_instrument sets. A tuning of "standard" passes, because it agrees with what auto
         // gives.
         if (o.instrument_auto && (o.tuning_auto || o.instrument.tuning != "standard"))
             return std::string("--instrument auto gives each track its instrument's standard tuning: give --tuning with a "
                                "named instrument instead");
         return {};
     }},
    {.names = "-t,--transpose", .value = v::number, .step = s::value, .noun = "a whole number", .least = -40, .most = 40,
     .store = [](o_t& o, int n) { o.transpose = n; o.transpose_given = true; }},
    {.names = "-w,--width", .value = v::number, .step = s::value, .noun = "a whole number", .least = 20, .most = 32767,
     .least_classic_text = 10, .store = [](o_t& o, int n) { o.width = n; o.width_given = true; }},
    {.names = "--fingering", .value = v::choice, .step = s::mode, .noun = "fingering", .choices = fingerings,
     .store = [](o_t& o, int n) { o.fingering = static_cast<console_fingering>(n); }},
    {.names = "--tracks", .value = v::list, .step = s::selection, .most = 65535,
     .store_list = [](o_t& o, const std::vector<int>& tracks) { o.tracks = tracks; }},
    {.names = "--channels", .value = v::list, .step = s::selection, .most = 16,
     .store_list = [](o_t& o, const std::vector<int>& channels) {
         // Cleared first, so the list replaces the earlier mask instead of adding to it. Channel 1
         // is bit 0 and channel 16 is bit 15: the list 1,3 gives 0x0005. The shift relies on
         // numbers from 1 to 16.
         o.channel_mask = 0;
         for (int c : channels)
             o.channel_mask = static_cast<uint16_t>(o.channel_mask | (1u << (c - 1)));
     }},
    {.names = "--solo", .value = v::path, .fingering = f::playable, .step = s::selection, .text = &o_t::solo,
     .also = [](const o_t& o) -> refusal {
         // Sees a conflict only if --tracks has been stored by now.
         if (!o.tracks.empty())
             return "--solo and --tracks both choose tracks: give one of them";
         return solo_option_refusal(o.solo);
     }},
    {.names = "--frets", .value = v::number, .fingering = f::playable, .step = s::value, .noun = "a whole number",
     .least = 12, .most = 30, .store = [](o_t& o, int n) { o.instrument.frets = n; }},
    {.names = "--octave", .value = v::choice, .fingering = f::playable, .step = s::value, .noun = "octave",
     .choices = octaves, .store = [](o_t& o, int n) { o.octave = static_cast<octave_choice>(n); }},
    {.names = "--style", .value = v::choice, .fingering = f::playable, .step = s::value, .noun = "style",
     .choices = styles, .store = [](o_t& o, int n) { o.style = static_cast<fingering_style>(n); }},
    {.names = "--techniques", .value = v::choice, .fingering = f::playable, .step = s::value, .noun = "setting",
     .choices = switches, .store = [](o_t& o, int n) { o.techniques = n != 0; }},
    {.names = "--capo", .value = v::number, .fingering = f::playable, .step = s::value, .noun = "a fret", .least = 0,
     .most = 12, .takes_auto = true, .after = "--frets", .store = [](o_t& o, int n) { o.instrument.capo = n; },
     .store_auto = [](o_t& o) { o.capo_auto = true; },
     .also = [](const o_t& o) -> refusal {
         // The difference is right only when the frets are final, hence the row's after. With 20
         // frets, a capo at 5 leaves 15.
         const int left = o.instrument.frets - o.instrument.capo;
         if (left >= least_frets_above_capo)
             return {};
         return "--capo " + std::to_string(o.instrument.capo) + " leaves " + std::to_string(left) + " of " +
                std::to_string(o.instrument.frets) + " frets; at least " + std::to_string(least_frets_above_capo) +
                " must stay above the capo";
     }},
    {.names = "--strum", .value = v::number, .fingering = f::playable, .step = s::value, .noun = "a number of ticks",
     .least = 0, .most = 1000000, .store = [](o_t& o, int n) { o.strum = n; }},
    {.names = "-j,--jobs", .value = v::number, .step = s::value, .noun = "a number of threads", .least = 1,
     .most = 1024, .store = [](o_t& o, int n) { o.jobs = static_cast<unsigned>(n); }},
    {.names = "--span", .value = v::number, .fingering = f::playable, .step = s::value, .noun = "a number of frets",
     .least = 2, .most = 8, .store = [](o_t& o, int n) { o.span = n; }},

    {.names = "-h,--help"},
    {.names = "-V,--version"},
    {.names = "-f,--force", .flag = &o_t::force},
    {.names = "--crlf", .flag = &o_t::crlf},
    {.names = "--fit", .fingering = f::classic, .flag = &o_t::fit},
    {.names = "--channel-line", .fingering = f::classic, .flag = &o_t::channel_line},
    {.names = "--event-line", .fingering = f::classic, .flag = &o_t::event_line},
    {.names = "--chord-line", .flag = &o_t::chord_line},
    {.names = "--chord-diagrams", .flag = &o_t::chord_diagrams},
    {.names = "-a,--analysis", .fingering = f::classic, .flag = &o_t::analysis},
    {.names = "--raw", .fingering = f::classic, .flag = &o_t::raw},
    {.names = "--override-errors", .fingering = f::classic, .flag = &o_t::override_errors},
    {.names = "--debug", .fingering = f::classic, .flag = &o_t::debug},
    {.names = "-l,--list", .flag = &o_t::list},
    {.names = "--drums", .flag = &o_t::drums},
    {.names = "--no-fold", .fingering = f::playable, .flag = &o_t::fold, .flag_sets = false},
    {.names = "--marks", .fingering = f::playable, .flag = &o_t::marks},
    {.names = "--rhythm", .fingering = f::playable, .flag = &o_t::rhythm},
    {.names = "--check", .fingering = f::playable, .flag = &o_t::check},
    {.names = "--suggest", .fingering = f::playable, .flag = &o_t::suggest},
};

}

// The span views a constant table with static lifetime, so it and the row pointers from
// find_option stay valid for the whole run.
std::span<const option_row> option_rows()
{
    return rows;
}

// Compares whole spellings, short or long, so an abbreviation such as "--out" finds nothing and
// gives a null pointer.
const option_row* find_option(std::string_view name)
{
    for (const option_row& row : rows) {
        for (size_t start = 0;;) {
            const size_t comma = row.names.find(',', start);
            // For "-o,--output" the first pass compares "-o", then start moves to 3. With no
            // further comma the count is huge, and substr cuts it to the rest, "--output".
            if (row.names.substr(start, comma - start) == name)
                return &row;
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
    }
    return nullptr;
}

// Relies on every row having a long name and on it standing last in names; without "--" the substr
// would throw std::out_of_range.
std::string_view long_name(const option_row& row)
{
    return row.names.substr(row.names.find("--"));
}

// Only number, tuning and path rows have their also called; one added to a choice, list or
// instrument row would not run. A row without a value changes nothing here and is accepted.
refusal check_option(const option_row& row, const std::string& text, console_options& options)
{
    switch (row.value) {
    case option_value::choice:
        return check_choice(row, text, options);
    case option_value::number:
        return check_number(row, text, options);
    case option_value::tuning:
        if (refusal r = check_tuning(text, options))
            return r;
        return row.also ? row.also(options) : refusal{};
    case option_value::instrument:
        return check_instrument(text, options);
    case option_value::list:
        return check_list(row, text, options);
    case option_value::path:
        // Stored before also runs, because the check of --solo reads the path from the options.
        options.*row.text = text;
        return row.also ? row.also(options) : refusal{};
    case option_value::none:
        break;
    }
    return {};
}

// With classic fingering check_tuning sets only the number, so this brings options.instrument into
// line with it: 1 gives "drop-d". The number is used as an index without a check and must be 0 to
// 3, the range parse_classic_tuning stores. The error is dropped because the names come from the
// fixed table.
void settle_classic_guitar(console_options& options)
{
    std::string ignored;
    parse_tuning(tuning_names_of_classic[options.tuning], options.instrument, ignored);
}

// True only if the whole text is a number that fits an int: empty text, "+" alone, "12x" and an
// overflow are refused. Callers must test the result before using value, since "12x" still writes
// 12 there.
bool parse_whole_number(const std::string& text, int& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    // from_chars takes a minus sign but no plus, which is why the plus is stepped over above.
    auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && first != last;
}
