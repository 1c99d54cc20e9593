// The command line: switches, usage text, version line and their errors.
#include "tests/golden/golden.h"

namespace {

// Two notes a quarter apart: the second comes 96 ticks after the first at a division of 96.
bytes small_song() { return midi_file_of(0, 96, {note_on(0, 0, 60, 64) + note_on(96, 0, 64, 64) + end_of_track()}); }

// Every case built here converts the same small song, so what differs between their outputs comes
// from the arguments and the input. `status` is the expected exit status: in the cases below 0
// goes with the version line, 1 with a conversion carried out and 255 with usage text or a
// refusal.
golden_case line(std::string name, std::string shows, std::vector<std::string> args, int status, std::string input = "")
{
    return {.name = std::move(name), .shows = std::move(shows), .args = std::move(args), .midi = small_song(), .status = status,
            .input = std::move(input)};
}

}

std::vector<golden_case> conversion_cases();
std::vector<golden_case> error_cases();
std::vector<golden_case> regression_cases();

// Gathers the whole list: conversions, errors and regressions first, then the command line cases
// built here.
std::vector<golden_case> golden_cases()
{
    std::vector<golden_case> cases = conversion_cases();
    // The loop keeps the returned vector alive until it ends, so its elements can be moved out.
    for (golden_case& c : error_cases())
        cases.push_back(std::move(c));
    for (golden_case& c : regression_cases())
        cases.push_back(std::move(c));

    // The newline answers the pause after the usage text.
    cases.push_back(line("usage", "Show that tabcli alone prints the usage text with its pause and ends with 255.", {}, 255, "\n"));
    cases.push_back(line("usage_at_end_of_input", "Show that the pause ends at end of input too.", {}, 255));
    cases.push_back(line("version", "Show that -v prints the version line and ends with 0.", {"-v"}, 0));
    // No missing.mid is supplied, so an attempt to read it would show up as an error instead of
    // status 0.
    cases.push_back(line("version_ignores_file", "Show that -v with a file name does not read the file.", {"-v", "missing.mid"}, 0));
    // line has no parameter for an output file, so the expected name is set on the case
    // afterwards.
    golden_case version_to_file = line("version_to_file", "Show that -n before -v puts the version line into the file.", {"-n", "out.txt", "-v"}, 0);
    version_to_file.output_file = "out.txt";
    cases.push_back(version_to_file);
    golden_case output_file = line("output_file", "Show that -n receives the converted bytes unchanged and stdout stays empty.",
                                   {"-d", "-n", "out.txt", "-d", "song.mid"}, 1);
    output_file.output_file = "out.txt";
    cases.push_back(output_file);
    cases.push_back(line("upper_case_switch", "Show that -P acts like -p.", {"-P", "-A", "song.mid"}, 1));
    cases.push_back(line("long_switch_word", "Show that only the second character of a switch counts: -analyze is -a.", {"-p", "-analyze", "song.mid"}, 1));
    // This case and the next three reach the usage text, so they too get a newline for its pause;
    // the refused values further down get none.
    cases.push_back(line("unknown_switch", "Show that an unknown switch prints the usage text and ends with 255.", {"-x", "song.mid"}, 255, "\n"));
    cases.push_back(line("lone_dash", "Show that a lone dash is an unknown switch.", {"-", "song.mid"}, 255, "\n"));
    cases.push_back(line("value_missing", "Show that -t as the last word prints the usage text.", {"song.mid", "-t"}, 255, "\n"));
    cases.push_back(line("no_file_name", "Show that switches without a file name ask for one after the usage text.", {"-a"}, 255, "\n"));
    // Together with count_10 this pins the lower limit from both sides.
    cases.push_back(line("count_9", "Show that -c 9 is refused.", {"-c", "9", "song.mid"}, 255));
    cases.push_back(line("count_10", "Show that -c 10 is accepted.", {"-c", "10", "song.mid"}, 1));
    cases.push_back(line("count_not_a_number", "Show that -c abc reads as 0 and is refused.", {"-c", "abc", "song.mid"}, 255));
    // 65546 - 65536 = 10, the smallest count accepted; without the wrap the value would not be 10.
    cases.push_back(line("count_wraps_16_bits", "Show that -c 65546 is stored in 16 bits as 10 and accepted.", {"-d", "-c", "65546", "song.mid"}, 1));
    cases.push_back(line("transpose_41", "Show that -t 41 is refused.", {"-t", "41", "song.mid"}, 255));
    // Also shows that a word starting with a dash is taken as the value of -t, not as another
    // switch.
    cases.push_back(line("transpose_minus_40", "Show that -t -40 is accepted.", {"-t", "-40", "song.mid"}, 1));
    cases.push_back(line("transpose_trailing_letters", "Show that -t 5x reads as 5.", {"-d", "-t", "5x", "song.mid"}, 1));
    // The file name comes first so that it is already known when -g is refused.
    cases.push_back(line("tuning_4", "Show that a file name given before a bad -g is named in the report.", {"song.mid", "-g", "7"}, 255));
    cases.push_back(line("tuning_not_a_number", "Show that -g x reads as 0, standard tuning.", {"-g", "x", "song.mid"}, 1));
    // Status 1 can only come from song.mid here, as the first name has no file behind it.
    cases.push_back(line("last_file_counts", "Show that of two file names the last one is converted.", {"missing.mid", "song.mid"}, 1));
    // Switches act in the order given: -d must already be on when -c is read for the count to be
    // echoed. The next case swaps the two and expects no echo.
    cases.push_back(line("debug_echo_order", "Show that -d -c 12 makes the debug line and the count the first two lines.", {"-d", "-c", "12", "song.mid"}, 1));
    cases.push_back(line("echo_before_debug", "Show that -c before -d echoes nothing.", {"-c", "12", "-d", "song.mid"}, 1));
    cases.push_back(line("output_in_missing_directory", "Show that -n into a missing directory cannot be written.", {"-n", "missing/out.txt", "song.mid"}, 255));
    cases.push_back(line("output_is_input", "Show that -n naming the MIDI file itself is refused and the file survives.", {"-n", "song.mid", "song.mid"}, 255));
    // The two names differ as text, so comparing the strings alone would miss that writing the
    // output destroys the input.
    cases.push_back(line("output_is_input_other_spelling", "Show that the refusal sees through another spelling of the same file.", {"-n", "./song.mid", "song.mid"}, 255));
    return cases;
}
