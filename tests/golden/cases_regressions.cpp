// Regressions: one section per fault that was found in tabcli and fixed,
// opening with what went wrong. Each case is the smallest run that showed
// the fault, its sentence says what the run must now do, and its golden
// file holds the exact bytes tabcli prints since the fix.
#include "tests/golden/golden.h"

namespace {

golden_case regression(std::string name, std::string shows, std::vector<std::string> args, bytes midi, int status)
{
    return {.name = std::move(name), .shows = std::move(shows), .args = std::move(args), .midi = std::move(midi), .status = status};
}

bytes one_note() { return midi_file_of(0, 96, {note_on(0, 0, 64, 90) + end_of_track()}); }

}

std::vector<golden_case> regression_cases()
{
    std::vector<golden_case> cases;

    // Output lost to a full disk: `-n /dev/full` wrote nothing and still
    // ended with status 1, the status of a completed conversion; the
    // version line was lost the same way with status 0.
    cases.push_back(regression("output_to_full_disk",
                               "Show that output lost to a full disk ends in an error, not in the status of a completed conversion.",
                               {"-n", "/dev/full", "song.mid"}, one_note(), 255));
    cases.push_back(regression("output_to_full_disk_with_trace",
                               "Show that the error comes after the whole run, whatever the run wrote.",
                               {"-d", "-h", "-a", "-n", "/dev/full", "song.mid"}, one_note(), 255));
    cases.push_back(regression("version_to_full_disk",
                               "Show that a version line lost to a full disk ends in an error too.",
                               {"-n", "/dev/full", "-v"}, one_note(), 255));

    // An endless device as the MIDI file: /dev/zero was read whole into one
    // growing buffer until the allocation failed and the program aborted.
    cases.push_back(regression("endless_device",
                               "Show that an endless device is read only as far as its header, which is not MIDI.",
                               {"/dev/zero"}, one_note(), 255));
    cases.push_back(regression("endless_device_override",
                               "Show that with -o the endless device is a file of 0 tracks, converted at once.",
                               {"-o", "/dev/zero"}, one_note(), 1));
    return cases;
}
