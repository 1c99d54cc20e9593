#include "console/console_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>

#include "console/option_table.h"
#include "driver/run.h"

namespace {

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
        if (!parse_whole_number(low_text, low) || !parse_whole_number(high_text, high) || low_text[0] == '+' || high_text[0] == '+') {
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

// Written by hand rather than from the option table: it groups the options
// for a reader and wraps each description where it reads best. A test holds
// it to the table, row for row.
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
        "      --format=FORMAT     text (default), json, musicxml or jsonl (a line of\n"
        "                          JSON for each FILE, on one output)\n"
        "      --crlf              end lines with CR LF instead of LF\n"
        "  -l, --list              one line per track instead of tablature\n"
        "\n"
        "Guitar:\n"
        "      --fingering=NAME    playable (default): arranged for a real guitar;\n"
        "                          classic: the classic converter's text\n"
        "      --instrument=NAME   guitar (default), guitar-7, guitar-8, bass, bass-5,\n"
        "                          bass-6, ukulele, baritone-ukulele, tenor-guitar,\n"
        "                          mandolin, mandola, banjo, tenor-banjo; or auto:\n"
        "                          bass programs on a bass, the rest on a guitar\n"
        "  -g, --tuning=TUNING     a name (standard, drop-d, open-g, d-modal, dadgad,\n"
        "                          ...: the instrument's own), one to ten notes, the\n"
        "                          lowest string first (\"D2 A2 D3 G3 B3 E4\") or auto;\n"
        "                          classic: standard, drop-d, open-g, d-modal or 0-3\n"
        "      --capo=N            capo at fret N, 0 to 12, or auto (default 0)\n"
        "      --frets=N           frets of the neck, 12 to 30 (default 21)\n"
        "      --octave=CHOICE     auto (default), sounding or written (an octave up)\n"
        "      --style=STYLE       auto (default: by program), open or position\n"
        "      --techniques=SET    bends, vibrato, hammer-ons, pull-offs and slides\n"
        "                          from the MIDI: on (default) or off\n"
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
        "      --rhythm            each column's note value on a line over the staff\n"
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
        "      --solo=TRACKS       these tracks as one guitar part, as in 2,3 (the\n"
        "                          melody from the first) or all\n"
        "\n"
        "  -j, --jobs=N            threads for tracks and files, 1 to 1024 (default:\n"
        "                          the processors this run may use)\n"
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

// The words of a command line, row by row of the option table, before any
// value is checked.
struct words_read {
    std::vector<std::string> values;  // a valued row's last value
    std::vector<bool> given;
    std::vector<std::string> inputs;

    // `name` is one of the table's; these are for the few options the steps
    // below name themselves.
    bool has(std::string_view name) const { return given.at(row_index(name)); }
    const std::string& value_of(std::string_view name) const { return values.at(row_index(name)); }

    static size_t row_index(std::string_view name)
    {
        const option_row* row = find_option(name);
        return row ? static_cast<size_t>(row - option_rows().data()) : option_rows().size();
    }
};

// The parser reads "--width=" as "--width" with its value still to come
// and takes the next word, so "-f --output= song.mid other.mid" would
// write over song.mid. Split into the option and an empty word, it is an
// empty value, which no option accepts.
refusal split_words(int argc, const char* const* argv, std::vector<std::string>& words)
{
    words.assign(1, argc > 0 ? argv[0] : "quintaro");
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (options_ended || word == "--" || word.rfind("--", 0) != 0 || word.find('=') == std::string::npos) {
            options_ended = options_ended || word == "--";
            words.push_back(word);
            continue;
        }
        const std::string name = word.substr(0, word.find('='));
        const option_row* row = find_option(name);
        if (row && row->value == option_value::none)
            return "option '" + name + "' doesn't allow an argument";
        if (row && word.size() == name.size() + 1) {
            words.push_back(name);
            words.push_back(std::string());
        } else {
            words.push_back(word);
        }
    }
    return {};
}

// Reading the words: each into its row, with the parser's own faults and
// unknown options told in the words GNU programs use.
refusal read_words(int argc, const char* const* argv, words_read& read)
{
    const std::span<const option_row> rows = option_rows();
    CLI::App app{"quintaro"};
    app.set_help_flag();
    app.allow_windows_style_options(false);
    // Unknown options are left over and named below.
    app.allow_extras(true);
    // A later value replaces an earlier one, as with getopt programs.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    read.values.assign(rows.size(), std::string());
    const std::unique_ptr<bool[]> flags(new bool[rows.size()]());
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].value == option_value::none)
            app.add_flag(std::string(rows[i].names), flags[i]);
        else
            app.add_option(std::string(rows[i].names), read.values[i]);
    }
    app.add_option("FILE", read.inputs);

    std::vector<std::string> words;
    if (refusal error = split_words(argc, argv, words))
        return error;
    std::vector<const char*> word_pointers;
    for (const std::string& word : words)
        word_pointers.push_back(word.c_str());
    try {
        app.parse(static_cast<int>(word_pointers.size()), word_pointers.data());
    } catch (const CLI::ArgumentMismatch& error) {
        std::string text = trimmed_what(error);
        size_t colon = text.find(':');
        if (text.find("required") != std::string::npos && text.find("missing") != std::string::npos && colon != std::string::npos)
            return "option '" + text.substr(0, colon) + "' needs a value";
        return text;
    } catch (const CLI::ParseError& error) {
        return trimmed_what(error);
    }
    // The parser leaves the "--" that ends the options among the extras.
    for (const std::string& extra : app.remaining())
        if (extra != "--")
            return "unrecognized option '" + extra + "'";

    read.given.assign(rows.size(), false);
    for (size_t i = 0; i < rows.size(); ++i)
        read.given[i] = app.count(std::string(long_name(rows[i]))) > 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].value != option_value::none && read.given[i] && read.values[i].empty())
            return "option '" + std::string(long_name(rows[i])) + "' has an empty value";
    return {};
}

// Checking each option against its row: the rows of one step in table
// order, each followed by any row that needs its value.
refusal check_rows(const words_read& read, option_step step, console_options& o)
{
    const std::span<const option_row> rows = option_rows();
    auto check = [&](size_t i) -> refusal {
        if (!read.given[i])
            return {};
        return check_option(rows[i], read.values[i], o);
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].step != step || !rows[i].after.empty())
            continue;
        if (refusal error = check(i))
            return error;
        for (size_t j = 0; j < rows.size(); ++j)
            if (rows[j].after == long_name(rows[i]))
                if (refusal error = check(j))
                    return error;
    }
    return {};
}

// An option of the other fingering would be silently ignored, so it is
// refused, the classic engine's flags first.
refusal refuse_other_fingering(const words_read& read, const console_options& o)
{
    const std::span<const option_row> rows = option_rows();
    const bool classic = o.fingering == console_fingering::classic;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].fingering != option_fingering::classic || !read.given[i])
            continue;
        if (!classic)
            return std::string(long_name(rows[i])) + " needs --fingering classic";
        if (o.format != console_format::text)
            return std::string(long_name(rows[i])) + " works with --format text only";
    }
    if (classic)
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].fingering == option_fingering::playable && read.given[i])
                return std::string(long_name(rows[i])) + " needs --fingering playable";
    return {};
}

// Checking the combinations: what the arranger's own flags cannot be given
// with.
refusal check_arranger_combinations(const words_read& read, const console_options& o)
{
    if (o.check && o.format != console_format::text)
        return "--check reads back text; it cannot be used with --format " + read.value_of("--format");
    if (o.suggest && o.format != console_format::text)
        return "--suggest writes a table; it cannot be used with --format " + read.value_of("--format");
    if (o.check && o.suggest)
        return "--check and --suggest cannot be used together";
    // Each track would be ranked on its own instrument's tunings, which one
    // table cannot show.
    if (o.suggest && o.instrument_auto)
        return "--suggest ranks one instrument's tunings: give --instrument a name, not auto";
    return {};
}

// Checking the combinations: the inputs against where the results go.
refusal check_files(const console_options& o)
{
    if (o.inputs.empty())
        return "no input file (use - for standard input)";
    if (!o.output.empty() && !o.output_dir.empty())
        return "--output and --output-dir cannot be used together";
    if (o.format == console_format::jsonl && !o.output_dir.empty())
        return "--format jsonl writes one stream of lines; it cannot be used with --output-dir";
    if (!o.output.empty() && o.inputs.size() > 1 && o.format != console_format::jsonl)
        return "--output takes one input file; use --output-dir for several";
    if (!o.output_dir.empty() && std::find(o.inputs.begin(), o.inputs.end(), "-") != o.inputs.end())
        return "standard input has no name to write under --output-dir; use --output";
    return {};
}

// Settling the defaults: what an option not given means, which for some
// depends on the fingering and the format.
void settle_defaults(const words_read& read, console_options& o)
{
    if (!o.width_given && !(o.fingering == console_fingering::classic && o.format == console_format::text))
        o.width = 80;
    if (o.fingering == console_fingering::classic)
        settle_classic_guitar(o);
    // Channel 10 carries General MIDI drums, which have no place on a
    // fretboard; naming it in --channels asks for it as much as --drums.
    if (!o.drums && !read.has("--channels"))
        o.channel_mask = static_cast<uint16_t>(o.channel_mask & ~(1u << 9));
}

// The flags and the names of files land in the options as they were read.
void store_read(const words_read& read, console_options& o)
{
    const std::span<const option_row> rows = option_rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].flag)
            o.*rows[i].flag = read.given[i] == rows[i].flag_sets;
        if (rows[i].value == option_value::path)
            o.*rows[i].text = read.values[i];
    }
    o.inputs = read.inputs;
}

// The whole parse after the words are read, step by step; the first
// refusal ends it.
refusal parse_words(const words_read& read, console_options& o)
{
    store_read(read, o);
    if (refusal error = check_rows(read, option_step::mode, o))
        return error;
    if (refusal error = refuse_other_fingering(read, o))
        return error;
    if (refusal error = check_rows(read, option_step::value, o))
        return error;
    if (refusal error = check_arranger_combinations(read, o))
        return error;
    if (refusal error = check_rows(read, option_step::selection, o))
        return error;
    settle_defaults(read, o);
    return check_files(o);
}

}

command_line parse_command_line(int argc, const char* const* argv)
{
    command_line result;
    words_read read;
    if (refusal error = read_words(argc, argv, read)) {
        result.message = std::move(*error);
        return result;
    }
    if (read.has("--help")) {
        result.verdict = command_line_verdict::help;
        return result;
    }
    if (read.has("--version")) {
        result.verdict = command_line_verdict::version;
        return result;
    }
    if (refusal error = parse_words(read, result.options)) {
        result.message = std::move(*error);
        return result;
    }
    result.verdict = command_line_verdict::run;
    return result;
}
