#include "console/console_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "arranger/guitar.h"
#include "driver/run.h"

namespace {

struct tuning_name {
    const char* name;
    int number;
};

constexpr tuning_name classic_tunings[] = {
    {"standard", 0}, {"drop-d", 1}, {"open-g", 2}, {"d-modal", 3},
};

// The classic engine's tunings by number, as the arranger names them.
constexpr const char* tuning_names_of_classic[] = {"standard", "drop-d", "open-g", "d-modal"};

bool parse_classic_tuning(const std::string& text, int& tuning)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const tuning_name& t : classic_tunings) {
        if (lower == t.name || lower == std::to_string(t.number)) {
            tuning = t.number;
            return true;
        }
    }
    return false;
}

// Whole-word integers only: "30x" or "" must not pass for a number.
bool parse_int(const std::string& text, int& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && first != last;
}

std::string trimmed_what(const CLI::Error& error)
{
    std::string text = error.what();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

}

bool parse_number_list(const std::string& text, int highest, std::vector<int>& numbers, std::string& error)
{
    numbers.clear();
    std::vector<bool> chosen(static_cast<size_t>(highest) + 1, false);
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) {
            error = "empty item in '" + text + "'";
            return false;
        }
        size_t dash = item.find('-', 1);
        std::string low_text = item.substr(0, dash);
        std::string high_text = dash == std::string::npos ? low_text : item.substr(dash + 1);
        int low = 0, high = 0;
        if (!parse_int(low_text, low) || !parse_int(high_text, high) || low_text[0] == '+' || high_text[0] == '+') {
            error = "'" + item + "' is not a number or a range such as 2-5";
            return false;
        }
        if (low < 1 || high > highest || low > highest || high < 1) {
            error = "'" + item + "' is outside 1-" + std::to_string(highest);
            return false;
        }
        if (low > high) {
            error = "range '" + item + "' runs backwards";
            return false;
        }
        for (int n = low; n <= high; ++n)
            chosen[static_cast<size_t>(n)] = true;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    for (int n = 1; n <= highest; ++n)
        if (chosen[static_cast<size_t>(n)])
            numbers.push_back(n);
    return true;
}

std::string version_text()
{
    return std::string("quintaro ") + quintaro_version + "\n";
}

std::string help_text()
{
    return
        "Usage: quintaro [OPTION]... FILE...\n"
        "Write guitar tablature for each Standard MIDI FILE (- is standard input).\n"
        "\n"
        "Output:\n"
        "  -o, --output=FILE       write the one input's result to FILE (default and -:\n"
        "                          standard output)\n"
        "  -d, --output-dir=DIR    write each result to DIR/NAME.txt (.json, .musicxml;\n"
        "                          DIR is made if missing)\n"
        "  -f, --force             replace output files that exist\n"
        "      --format=FORMAT     text (default), json or musicxml\n"
        "      --crlf              end lines with CR LF instead of LF\n"
        "  -l, --list              one line per track instead of tablature\n"
        "\n"
        "Guitar:\n"
        "      --fingering=NAME    playable (default): arranged for a real guitar;\n"
        "                          classic: the classic converter's text\n"
        "  -g, --tuning=TUNING     a name (standard, drop-d, open-g, d-modal, dadgad,\n"
        "                          ...), six notes (\"D2 A2 D3 G3 B3 E4\") or auto;\n"
        "                          classic: standard, drop-d, open-g, d-modal or 0-3\n"
        "      --capo=N            capo at fret N, 0 to 12, or auto (default 0)\n"
        "      --frets=N           frets of the neck, 12 to 30 (default 21)\n"
        "      --octave=CHOICE     auto (default), sounding or written (an octave up)\n"
        "  -t, --transpose=N       move every note by N semitones, -40 to 40\n"
        "      --strum=TICKS       onsets this close share a column (default: a 64th)\n"
        "      --span=N            frets one hand covers, 2 to 8 (default 4)\n"
        "      --no-fold           show notes off the neck as out of range instead of\n"
        "                          moving them by octaves\n"
        "      --suggest           rank tunings, capos and octaves; the best three\n"
        "      --check             read the text back and prove it (exit status 3)\n"
        "\n"
        "Tablature:\n"
        "  -w, --width=N           characters a line, 20 or more (default 80);\n"
        "                          classic: notes a line, 10 or more (default 26)\n"
        "      --marks             show folded and dropped notes under the tab\n"
        "      --chord-line        classic: chord names under the tab line (playable\n"
        "                          always names chords above the staff)\n"
        "      --chord-diagrams    draw every chord named, after the tablature\n"
        "\n"
        "Classic only (with --fingering classic):\n"
        "      --fit               fold notes off the fretboard by octaves\n"
        "      --channel-line      show each note's channel under the tab line\n"
        "      --event-line        show special events (A C P V W) under the tab line\n"
        "  -a, --analysis          report the range and a suggested transposition\n"
        "      --raw               tracks only: no file summary, no track headers\n"
        "      --override-errors   go on past wrong chunk names, type 3 files and\n"
        "                          unknown events\n"
        "      --debug             trace every chunk, event and placed note\n"
        "\n"
        "Selection:\n"
        "      --tracks=LIST       only these tracks, as in 2,4-5 (default: all)\n"
        "      --channels=LIST     only these MIDI channels, 1-16 (default: all)\n"
        "      --drums             keep channel 10, which is left out unless named\n"
        "\n"
        "  -h, --help              show this help and exit\n"
        "  -V, --version           show the version and exit\n"
        "\n"
        "Several FILEs go to standard output one after another, each headed by\n"
        "its name, unless --output-dir is given. An existing output file is only\n"
        "replaced with --force, and never when it is an input.\n"
        "\n"
        "Exit status: 0 when every FILE was converted, 1 when any failed,\n"
        "2 for a wrong command line, 3 when --check found a mismatch.\n";
}

namespace {

// The flags of the classic engine's text, which the arranger has no use for.
struct classic_flag {
    const char* name;
    bool console_options::*value;
};

constexpr classic_flag classic_flags[] = {
    {"--fit", &console_options::fit},
    {"--channel-line", &console_options::channel_line},
    {"--event-line", &console_options::event_line},
    {"--analysis", &console_options::analysis},
    {"--raw", &console_options::raw},
    {"--override-errors", &console_options::override_errors},
    {"--debug", &console_options::debug},
};

// The options of the arranger, which the classic engine has no use for.
constexpr const char* playable_options[] = {
    "--frets", "--octave", "--capo", "--strum", "--span", "--no-fold", "--marks", "--check", "--suggest",
};

// Whether "-g,--tuning" names "--tuning".
bool names_option(std::string_view names, std::string_view name)
{
    for (size_t start = 0;;) {
        const size_t comma = names.find(',', start);
        if (names.substr(start, comma - start) == name)
            return true;
        if (comma == std::string_view::npos)
            return false;
        start = comma + 1;
    }
}

command_line usage_error(command_line& result, std::string message)
{
    result.verdict = command_line_verdict::usage_error;
    result.message = std::move(message);
    return result;
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}

command_line parse_command_line(int argc, const char* const* argv)
{
    command_line result;
    console_options& o = result.options;
    CLI::App app{"quintaro"};
    app.set_help_flag();
    app.allow_windows_style_options(false);
    // Unknown options are left over and named by the parse below, in the
    // words GNU programs use.
    app.allow_extras(true);

    bool help = false, version = false, no_fold = false;
    std::string tuning_text, format_text = "text", fingering_text = "playable";
    std::string transpose_text, width_text, tracks_text, channels_text;
    std::string frets_text, octave_text, capo_text, strum_text, span_text;
    // A later value replaces an earlier one, as with getopt programs.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    const std::pair<const char*, bool*> flags[] = {
        {"-h,--help", &help}, {"-V,--version", &version}, {"-f,--force", &o.force}, {"--crlf", &o.crlf},
        {"--fit", &o.fit}, {"--channel-line", &o.channel_line}, {"--event-line", &o.event_line},
        {"--chord-line", &o.chord_line}, {"--chord-diagrams", &o.chord_diagrams}, {"-a,--analysis", &o.analysis},
        {"--raw", &o.raw}, {"--override-errors", &o.override_errors}, {"--debug", &o.debug}, {"-l,--list", &o.list},
        {"--drums", &o.drums}, {"--no-fold", &no_fold}, {"--marks", &o.marks}, {"--check", &o.check},
        {"--suggest", &o.suggest},
    };
    for (const auto& [names, value] : flags)
        app.add_flag(names, *value);
    // Values are taken as text and checked below, with messages of our own.
    const std::pair<const char*, std::string*> valued[] = {
        {"-o,--output", &o.output}, {"-d,--output-dir", &o.output_dir}, {"--format", &format_text},
        {"-g,--tuning", &tuning_text}, {"-t,--transpose", &transpose_text}, {"-w,--width", &width_text},
        {"--fingering", &fingering_text}, {"--tracks", &tracks_text}, {"--channels", &channels_text},
        {"--frets", &frets_text}, {"--octave", &octave_text}, {"--capo", &capo_text}, {"--strum", &strum_text},
        {"--span", &span_text},
    };
    for (const auto& [names, value] : valued)
        app.add_option(names, *value);
    app.add_option("FILE", o.inputs);

    // The parser reads "--width=" as "--width" with its value still to come
    // and takes the next word, so "-f --output= song.mid other.mid" would
    // write over song.mid. Split into the option and an empty word, it is
    // an empty value, which no option accepts.
    std::vector<std::string> words{argc > 0 ? argv[0] : "quintaro"};
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (options_ended || word == "--" || word.rfind("--", 0) != 0 || word.find('=') == std::string::npos) {
            options_ended = options_ended || word == "--";
            words.push_back(word);
            continue;
        }
        const std::string name = word.substr(0, word.find('='));
        const std::string value = word.substr(name.size() + 1);
        for (const auto& [names, flag] : flags)
            if (names_option(names, name))
                return usage_error(result, "option '" + name + "' doesn't allow an argument");
        if (value.empty() && std::any_of(std::begin(valued), std::end(valued),
                                         [&name](const auto& v) { return names_option(v.first, name); })) {
            words.push_back(name);
            words.push_back(std::string());
        } else {
            words.push_back(word);
        }
    }
    std::vector<const char*> word_pointers;
    for (const std::string& word : words)
        word_pointers.push_back(word.c_str());

    auto usage = [&result](std::string message) { return usage_error(result, std::move(message)); };

    try {
        app.parse(static_cast<int>(word_pointers.size()), word_pointers.data());
    } catch (const CLI::ArgumentMismatch& error) {
        std::string text = trimmed_what(error);
        size_t colon = text.find(':');
        if (text.find("required") != std::string::npos && text.find("missing") != std::string::npos && colon != std::string::npos)
            return usage("option '" + text.substr(0, colon) + "' needs a value");
        return usage(text);
    } catch (const CLI::ParseError& error) {
        return usage(trimmed_what(error));
    }
    // The parser leaves the "--" that ends the options among the extras.
    for (const std::string& extra : app.remaining())
        if (extra != "--")
            return usage("unrecognized option '" + extra + "'");
    for (const auto& [names, value] : valued) {
        const std::string long_name = std::string(names).substr(std::string(names).find("--"));
        if (app.count(long_name) > 0 && value->empty())
            return usage("option '" + long_name + "' has an empty value");
    }
    if (help) {
        result.verdict = command_line_verdict::help;
        return result;
    }
    if (version) {
        result.verdict = command_line_verdict::version;
        return result;
    }

    if (format_text == "text")
        o.format = console_format::text;
    else if (format_text == "json")
        o.format = console_format::json;
    else if (format_text == "musicxml")
        o.format = console_format::musicxml;
    else
        return usage("unknown format '" + format_text + "' (text, json or musicxml)");
    if (fingering_text == "playable")
        o.fingering = console_fingering::playable;
    else if (fingering_text == "classic")
        o.fingering = console_fingering::classic;
    else
        return usage("unknown fingering '" + fingering_text + "' (playable or classic)");
    const bool classic = o.fingering == console_fingering::classic;
    const bool classic_text = classic && o.format == console_format::text;

    for (const classic_flag& flag : classic_flags) {
        if (!(o.*flag.value))
            continue;
        if (!classic)
            return usage(std::string(flag.name) + " needs --fingering classic");
        if (!classic_text)
            return usage(std::string(flag.name) + " works with --format text only");
    }
    if (classic) {
        for (const char* name : playable_options)
            if (app.count(name) > 0)
                return usage(std::string(name) + " needs --fingering playable");
    }

    if (classic) {
        if (app.count("--tuning") > 0 && !parse_classic_tuning(tuning_text, o.tuning)) {
            std::string error;
            guitar probe;
            if (lowered(tuning_text) == "auto" || parse_tuning(tuning_text, probe, error))
                return usage("tuning '" + tuning_text + "' needs --fingering playable (classic knows standard, drop-d, "
                             "open-g, d-modal or 0-3)");
            return usage("unknown tuning '" + tuning_text + "' (standard, drop-d, open-g, d-modal or 0-3)");
        }
        // JSON and MusicXML of the classic placement go through the arranger.
        std::string ignored;
        parse_tuning(tuning_names_of_classic[o.tuning], o.instrument, ignored);
    } else if (app.count("--tuning") > 0) {
        int number = 0;
        std::string error;
        if (lowered(tuning_text) == "auto")
            o.tuning_auto = true;
        else if (parse_classic_tuning(tuning_text, number))
            parse_tuning(tuning_names_of_classic[number], o.instrument, error);
        else if (!parse_tuning(tuning_text, o.instrument, error))
            return usage("--tuning: " + error);
    }

    if (app.count("--transpose") > 0) {
        if (!parse_int(transpose_text, o.transpose) || o.transpose < -40 || o.transpose > 40)
            return usage("--transpose takes a whole number from -40 to 40, not '" + transpose_text + "'");
        o.transpose_given = true;
    }
    if (!classic_text)
        o.width = 80;
    if (app.count("--width") > 0) {
        const int least = classic_text ? 10 : 20;
        if (!parse_int(width_text, o.width) || o.width < least || o.width > 32767)
            return usage("--width takes a whole number from " + std::to_string(least) + " to 32767, not '" + width_text + "'");
        o.width_given = true;
    }

    if (app.count("--frets") > 0 && (!parse_int(frets_text, o.instrument.frets) || o.instrument.frets < 12 || o.instrument.frets > 30))
        return usage("--frets takes a whole number from 12 to 30, not '" + frets_text + "'");
    if (app.count("--capo") > 0) {
        if (lowered(capo_text) == "auto")
            o.capo_auto = true;
        else if (!parse_int(capo_text, o.instrument.capo) || o.instrument.capo < 0 || o.instrument.capo > 12)
            return usage("--capo takes a fret from 0 to 12 or auto, not '" + capo_text + "'");
        else if (o.instrument.frets - o.instrument.capo < 12)
            return usage("--capo " + std::to_string(o.instrument.capo) + " leaves " +
                         std::to_string(o.instrument.frets - o.instrument.capo) + " of " +
                         std::to_string(o.instrument.frets) + " frets; at least 12 must stay above the capo");
    }
    if (app.count("--octave") > 0) {
        if (octave_text == "auto")
            o.octave = octave_choice::automatic;
        else if (octave_text == "sounding")
            o.octave = octave_choice::sounding;
        else if (octave_text == "written")
            o.octave = octave_choice::written;
        else
            return usage("unknown octave '" + octave_text + "' (auto, sounding or written)");
    }
    if (app.count("--strum") > 0) {
        int ticks = 0;
        if (!parse_int(strum_text, ticks) || ticks < 0 || ticks > 1000000)
            return usage("--strum takes a number of ticks from 0 to 1000000, not '" + strum_text + "'");
        o.strum = ticks;
    }
    if (app.count("--span") > 0 && (!parse_int(span_text, o.span) || o.span < 2 || o.span > 8))
        return usage("--span takes a number of frets from 2 to 8, not '" + span_text + "'");
    o.fold = !no_fold;
    if (o.check && o.format != console_format::text)
        return usage("--check reads back text; it cannot be used with --format " + format_text);
    if (o.suggest && o.format != console_format::text)
        return usage("--suggest writes a table; it cannot be used with --format " + format_text);
    if (o.check && o.suggest)
        return usage("--check and --suggest cannot be used together");

    std::string list_error;
    if (app.count("--tracks") > 0 && !parse_number_list(tracks_text, 65535, o.tracks, list_error))
        return usage("--tracks: " + list_error);
    bool drums_named = false;
    if (app.count("--channels") > 0) {
        std::vector<int> channels;
        if (!parse_number_list(channels_text, 16, channels, list_error))
            return usage("--channels: " + list_error);
        o.channel_mask = 0;
        for (int c : channels)
            o.channel_mask = static_cast<uint16_t>(o.channel_mask | (1u << (c - 1)));
        drums_named = std::find(channels.begin(), channels.end(), 10) != channels.end();
    }
    // Channel 10 carries General MIDI drums, which have no place on a
    // fretboard; naming it in --channels asks for it as much as --drums.
    if (!o.drums && !drums_named)
        o.channel_mask = static_cast<uint16_t>(o.channel_mask & ~(1u << 9));

    if (o.inputs.empty())
        return usage("no input file (use - for standard input)");
    if (!o.output.empty() && !o.output_dir.empty())
        return usage("--output and --output-dir cannot be used together");
    if (!o.output.empty() && o.inputs.size() > 1)
        return usage("--output takes one input file; use --output-dir for several");
    if (!o.output_dir.empty() && std::find(o.inputs.begin(), o.inputs.end(), "-") != o.inputs.end())
        return usage("standard input has no name to write under --output-dir; use --output");
    result.verdict = command_line_verdict::run;
    return result;
}
