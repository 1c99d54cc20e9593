#include "console/console_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>

#include "driver/run.h"

namespace {

struct tuning_name {
    const char* name;
    int number;
};

constexpr tuning_name tuning_names[] = {
    {"standard", 0}, {"drop-d", 1}, {"open-g", 2}, {"d-modal", 3},
};

bool parse_tuning(const std::string& text, int& tuning)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const tuning_name& t : tuning_names) {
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
        "  -d, --output-dir=DIR    write each result to DIR/NAME.txt (DIR is made if\n"
        "                          missing)\n"
        "  -f, --force             replace output files that exist\n"
        "      --format=FORMAT     output format: text (the only one so far)\n"
        "      --crlf              end lines with CR LF instead of LF\n"
        "  -l, --list              one line per track instead of tablature\n"
        "\n"
        "Tablature:\n"
        "  -g, --tuning=TUNING     standard (0, default), drop-d (1), open-g (2),\n"
        "                          d-modal (3)\n"
        "  -t, --transpose=N       move every note by N frets, -40 to 40 (default 0)\n"
        "      --fit               fold notes off the fretboard by octaves\n"
        "  -w, --width=N           notes per tab line, 10 or more (default 26)\n"
        "      --channel-line      show each note's channel under the tab line\n"
        "      --event-line        show special events (A C P V W) under the tab line\n"
        "      --chord-line        show chord names under the tab line\n"
        "      --chord-diagrams    draw every chord named, after the tablature\n"
        "  -a, --analysis          report the range and a suggested transposition\n"
        "      --raw               tracks only: no file summary, no track headers\n"
        "      --fingering=NAME    classic (the only one so far)\n"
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
        "2 for a wrong command line.\n";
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

    bool help = false, version = false;
    std::string tuning_text, format_text = "text", fingering_text = "classic";
    std::string transpose_text, width_text, tracks_text, channels_text;
    // A later value replaces an earlier one, as with getopt programs.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    const std::pair<const char*, bool*> flags[] = {
        {"-h,--help", &help}, {"-V,--version", &version}, {"-f,--force", &o.force}, {"--crlf", &o.crlf},
        {"--fit", &o.fit}, {"--channel-line", &o.channel_line}, {"--event-line", &o.event_line},
        {"--chord-line", &o.chord_line}, {"--chord-diagrams", &o.chord_diagrams}, {"-a,--analysis", &o.analysis},
        {"--raw", &o.raw}, {"--override-errors", &o.override_errors}, {"--debug", &o.debug}, {"-l,--list", &o.list},
        {"--drums", &o.drums},
    };
    for (const auto& [names, value] : flags)
        app.add_flag(names, *value);
    // Values are taken as text and checked below, with messages of our own.
    const std::pair<const char*, std::string*> valued[] = {
        {"-o,--output", &o.output}, {"-d,--output-dir", &o.output_dir}, {"--format", &format_text},
        {"-g,--tuning", &tuning_text}, {"-t,--transpose", &transpose_text}, {"-w,--width", &width_text},
        {"--fingering", &fingering_text}, {"--tracks", &tracks_text}, {"--channels", &channels_text},
    };
    for (const auto& [names, value] : valued)
        app.add_option(names, *value);
    app.add_option("FILE", o.inputs);

    auto usage = [&result](std::string message) {
        result.verdict = command_line_verdict::usage_error;
        result.message = std::move(message);
        return result;
    };

    try {
        app.parse(argc, argv);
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
    if (help) {
        result.verdict = command_line_verdict::help;
        return result;
    }
    if (version) {
        result.verdict = command_line_verdict::version;
        return result;
    }

    if (format_text != "text")
        return usage("unknown format '" + format_text + "' (the only one is text)");
    if (fingering_text != "classic")
        return usage("unknown fingering '" + fingering_text + "' (the only one is classic)");
    if (!tuning_text.empty() && !parse_tuning(tuning_text, o.tuning))
        return usage("unknown tuning '" + tuning_text + "' (standard, drop-d, open-g, d-modal or 0-3)");
    if (app.count("--transpose") > 0) {
        if (!parse_int(transpose_text, o.transpose) || o.transpose < -40 || o.transpose > 40)
            return usage("--transpose takes a whole number from -40 to 40, not '" + transpose_text + "'");
        o.transpose_given = true;
    }
    if (app.count("--width") > 0) {
        if (!parse_int(width_text, o.width) || o.width < 10 || o.width > 32767)
            return usage("--width takes a whole number from 10 to 32767, not '" + width_text + "'");
        o.width_given = true;
    }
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

    if ((app.count("--output") > 0 && o.output.empty()) || (app.count("--output-dir") > 0 && o.output_dir.empty()))
        return usage("an empty name for the output");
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
