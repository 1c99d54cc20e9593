// The whole conversion run as tabcli makes it, on any bytes as the MIDI file.
//
// The first bytes choose the settings (fuzz_support.h). tabcli ends the
// process at its first error; here report_error throws instead, and the
// target closes the output the way exit() would have.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/front_end.h"
#include "core/run.h"
#include "core/settings.h"
#include "fuzz/fuzz_support.h"
#include "tablature/note_store.h"
#include "tablature/tab_line.h"

const bool desktop_build = false;

namespace {

struct run_stopped {};

FILE* capture = nullptr;
char* captured = nullptr;
size_t captured_size = 0;

// One run as tabcli makes it; true when it went to its end.
bool run_once(const tab_options_record& options)
{
    tab_options = options;
    bar_continued = 0;
    capture = open_memstream(&captured, &captured_size);
    out_stream = capture;
    bool completed = true;
    try {
        if (convert_file() != 1)
            abort();  // tabcli's run returns only after a completed conversion
    } catch (const run_stopped&) {
        completed = false;
    }
    // An error leaves the output open; exit() would have flushed and closed it.
    close_output();
    return completed;
}

std::string take_capture()
{
    std::string text(captured != nullptr ? captured : "", captured_size);
    free(captured);
    captured = nullptr;
    captured_size = 0;
    return text;
}

}

void report_error(const char*)
{
    throw run_stopped{};
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The pause for RETURN (-w) must not wait.
    if (freopen("/dev/null", "r", stdin) == nullptr)
        abort();
    midi_file_name = private_directory() + "/song.mid";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < settings_prefix_size)
        return 0;
    const tab_options_record options = settings_from(data, false).options;
    write_whole_file(midi_file_name, data + settings_prefix_size, size - settings_prefix_size);

    // Read first without writing anything, to see what the writing would cost.
    tab_options_record reading = options;
    reading.print_tab = 0;
    reading.debug = 0;
    run_once(reading);
    take_capture();
    const bool affordable = bar_columns_in_store() <= bar_column_budget;

    tab_options_record full = options;
    if (!affordable)
        full.print_tab = 0;
    run_once(full);
    const std::string output = take_capture();
    if (!full.debug)
        check_line_ends(output);
    return 0;
}
