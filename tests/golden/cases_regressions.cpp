// Faults found by fuzzing and hostile input, one section per issue: the
// smallest input that showed each, and the exact bytes tabcli now prints.
#include "tests/golden/golden.h"

namespace {

golden_case regression(std::string name, std::string shows, std::vector<std::string> args, bytes midi, int status)
{
    golden_case c;
    c.name = std::move(name);
    c.shows = std::move(shows);
    c.args = std::move(args);
    c.midi = std::move(midi);
    c.status = status;
    return c;
}

bytes one_note() { return midi_file_of(0, 96, {note_on(0, 0, 64, 90) + end_of_track()}); }

}

std::vector<golden_case> regression_cases()
{
    std::vector<golden_case> cases;

    // Robustness: fuzzing, hostile input and resource bounds.
    cases.push_back(regression("output_to_full_disk",
                               "Show that output lost to a full disk ends in an error, not in the status of a completed conversion.",
                               {"-n", "/dev/full", "song.mid"}, one_note(), 255));
    cases.push_back(regression("output_to_full_disk_with_trace",
                               "Show that the error comes after the whole run, whatever the run wrote.",
                               {"-d", "-h", "-a", "-n", "/dev/full", "song.mid"}, one_note(), 255));
    cases.push_back(regression("version_to_full_disk",
                               "Show that a version line lost to a full disk ends in an error too.",
                               {"-n", "/dev/full", "-v"}, one_note(), 255));
    cases.push_back(regression("endless_device",
                               "Show that an endless device is read only as far as its header, which is not MIDI.",
                               {"/dev/zero"}, one_note(), 255));
    cases.push_back(regression("endless_device_override",
                               "Show that with -o the endless device is a file of 0 tracks, converted at once.",
                               {"-o", "/dev/zero"}, one_note(), 1));
    return cases;
}
