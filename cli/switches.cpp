/*
 * Turns the command line into settings, the MIDI file name and the output stream. parse_switches
 * first collects the words that name MIDI files, then handles the words from left to right, so a
 * switch acts only on what follows it: -d traces later values, and -n redirects later output. Both
 * passes share takes_value and switch_char_of and so agree on which words are values. Errors go to
 * report_error, which in tabcli ends the program.
 */
#include "cli/switches.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/platform_file.h"
#include "core/settings.h"

namespace {

// A switch added here takes the next word as its value in both passes, and needs a case in
// parse_switches that uses it.
bool takes_value(char switch_char)
{
    return switch_char == 'n' || switch_char == 'c' || switch_char == 't' || switch_char == 'g';
}

char switch_char_of(const char* word)
{
    // Only the character after the dash counts, in either case, so "-N" is "-n" and "-c20" still
    // takes its number from the next word. A lone "-" gives '\0', which the parser answers with
    // the usage text.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
}

// The words that name MIDI files, found the way the parser will find them.
std::vector<std::string> file_name_words(int argc, char** argv)
{
    // For "-n out.txt song.mid" the list holds only song.mid, because out.txt is skipped as the
    // value of -n.
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-')
            names.emplace_back(argv[i]);
        else if (takes_value(switch_char_of(argv[i])))
            ++i;
    }
    return names;
}

void usage_and_stop(const char* program_name)
{
    print_usage(program_name);
    // The empty message prints nothing more, but the exit status is still that of an error.
    report_error("");
}

void open_output_file(const char* name, const std::vector<std::string>& midi_names)
{
    // Opening the output empties it: never let that be a file given as input.
    for (const std::string& midi : midi_names) {
        if (same_file(name, midi.c_str())) {
            report_error(format_error_text("Output file '%s' is the MIDI file to convert; it would be overwritten.", name));
            return;
        }
    }
    // "wb" truncates an existing file, so this has to come after the comparison with the input
    // names.
    FILE* file = fopen(name, "wb");
    if (file == nullptr) {
        report_error(format_error_text("Can't write output midi file to '%s'.", name));
        return;
    }
    // One buffer serves every -n file: an earlier one stays open but is
    // written to no more, so what it holds goes out first.
    if (out_stream != nullptr && out_stream != stdout)
        fflush(out_stream);
    give_output_buffer(file, output_buffer::output_file);
    out_stream = file;
}

}

int16_t switch_number(const char* word)
{
    const char* p = word;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Unsigned arithmetic makes a long number wrap instead of overflowing, and the cast below
    // keeps the low 16 bits: "70000" gives 70000 - 65536 = 4464, and "-5" gives 65531, which reads
    // as -5.
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10u + static_cast<uint32_t>(*p++ - '0');
    if (negative)
        value = 0u - value;
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

void press_return_prompt()
{
    fputs("\n Press return to continue: ", stdout);
    // The prompt has no line end, so it could stay in the buffer while getchar waits.
    fflush(stdout);
    getchar();
    fputs("\n", stdout);
}

// Writes to stdout even after -n has redirected the output, and stops halfway for the user, so a
// caller gets control back only after a key press or the end of input.
void print_usage(const char* program_name)
{
    printf("\nUsage: %s with flags:\n", program_name);
    fputs("     -p -a -d -f -o -s -l -h -r -v \n", stdout);
    fputs("     -n <file> -c <#> -t <#> -g <#> <MIDI file>\n", stdout);
    fputs("\nWhere:\n\n", stdout);
    fputs("-p        Suppress tab printing, used with a,d options\n", stdout);
    fputs("-w        Wait for RETURN before printing next line of TAB\n", stdout);
    fputs("-a        Suggest appropriate '-t' values by analyzing music\n", stdout);
    fputs("-d        Turn debug on\n", stdout);
    fputs("-f        Force fit notes onto the fretboard\n", stdout);
    fputs("-o        Override some errors detected\n", stdout);
    fputs("-s        Show special parameters line\n", stdout);
    fputs("-l        Show channel line\n", stdout);
    fputs("-h        Show chords line\n", stdout);
    fputs("-r        Show raw track only, no track header information\n", stdout);
    fputs("-v        Show program version information\n", stdout);
    fputs("-n <file> redirect output to <file>\n", stdout);
    fputs("-c <#>    Adjust <#> of TAB notes per line\n", stdout);
    fputs("-t <#>    Transpose notes by <#> frets\n", stdout);
    press_return_prompt();
    fputs("-g <#>    Alternate guitar tunings (low to high):\n", stdout);
    fputs("           0. E A D G B E (Standard)\n", stdout);
    fputs("           1. D A D G B E (Drop D)\n", stdout);
    fputs("           2. D G D G B D (Open G)\n", stdout);
    fputs("           3. D A D G A D (D Modal)\n", stdout);
    fflush(stdout);
}

#ifdef _WIN32
// Windows hands a program the full path of its .exe (from Explorer, a
// shortcut or another program) as often as the name typed; the usage text
// shows the command to type, as it does on other systems.
static std::string command_name(const char* argv0)
{
    std::string name = argv0;
    // "C:\tools\tabcli.exe" becomes "tabcli.exe" here and "tabcli" below. A name that is nothing
    // but ".exe" is kept, and an empty one falls back to "tabcli".
    if (size_t slash = name.find_last_of("\\/:"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".exe") == 0)
        name.resize(name.size() - 4);
    return name.empty() ? "tabcli" : name;
}
#endif

void parse_switches(int argc, char** argv)
{
#ifdef _WIN32
    // program_name points into this string, which therefore has to live until the function
    // returns.
    const std::string command = command_name(argc > 0 && argv[0] != nullptr ? argv[0] : "");
    const char* program_name = command.c_str();
#else
    const char* program_name = argc > 0 && argv[0] != nullptr ? argv[0] : "tabcli";
#endif
    if (argc < 2) {
        usage_and_stop(program_name);
        return;
    }
    // Collected before any switch is handled, because -n may come before the MIDI file it must not
    // overwrite.
    const std::vector<std::string> midi_names = file_name_words(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] != '-') {
            // With several file names the last one is converted, though -n is checked against all
            // of them.
            midi_file_name = word;
            tab_options.midi_file_given = 1;
            continue;
        }
        char switch_char = switch_char_of(word);
        const char* value = nullptr;
        if (takes_value(switch_char)) {
            if (i + 1 >= argc) {
                usage_and_stop(program_name);
                return;
            }
            // The next word is taken whatever it looks like, so "-t -5" transposes by -5 and is
            // not read as a switch.
            value = argv[++i];
        }
        switch (switch_char) {
        case 'p': tab_options.print_tab = 0; break;
        case 'w': tab_options.wait_return = 1; break;
        case 'a': tab_options.analyze = 1; break;
        case 'd':
            tab_options.debug = 1;
            out_printf("DEBUG: on.\n");
            break;
        case 'f': tab_options.force_fit = 1; break;
        case 'o': tab_options.override_errors = 1; break;
        case 's': tab_options.show_special = 1; break;
        case 'l': tab_options.show_channel = 1; break;
        case 'h': tab_options.show_chords = 1; break;
        case 'r': tab_options.raw_track = 1; break;
        case 'v': tab_options.show_version = 1; break;
        case 'n': open_output_file(value, midi_names); break;
        case 'c':
            tab_options.tab_line_count = switch_number(value);
            // Printed before the range check, so the trace also shows a number that is about to be
            // refused.
            if (tab_options.debug)
                out_printf("tab_line_count: %d\n", tab_options.tab_line_count);
            if (tab_options.tab_line_count < 10)
                report_error("Mininum TAB/line count must be >= 10.");
            break;
        case 't':
            tab_options.transpose = switch_number(value);
            if (tab_options.debug)
                out_printf("Transpose value: %d\n", tab_options.transpose);
            if (tab_options.transpose < -40 || tab_options.transpose > 40)
                report_error("Transpose value must be between -40 and 40.");
            break;
        case 'g':
            tab_options.tuning = switch_number(value);
            // These are the four tunings, 0 to 3, listed by print_usage; a new one needs both
            // places changed.
            if (tab_options.tuning < 0 || tab_options.tuning > 3)
                report_error(format_error_text("Unknown tuning '%d'.", tab_options.tuning));
            break;
        default:
            usage_and_stop(program_name);
            return;
        }
    }
    // -v works without a file, since main then prints the version and returns before any
    // conversion.
    if (!tab_options.midi_file_given && !tab_options.show_version) {
        print_usage(program_name);
        report_error("Need to provide a source MIDI filename.");
    }
}
