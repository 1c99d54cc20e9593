// The whole conversion run as tab makes it: report_error returns and the run
// goes on or stops after it as the core decides, the output goes to the
// temporary file with a separator before each track, and runs follow each
// other in one process. The first bytes choose the settings and where the
// note store runs out of memory (fuzz_support.h).
//
// A later run must see nothing of an earlier one: the target runs the file,
// then runs it with other settings, then runs it again as the first time,
// and the first and the last run must write the same bytes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/settings.h"
#include "driver/run.h"
#include "fuzz/fuzz_support.h"
#include "tablature/note_store.h"

const bool desktop_build = true;

namespace {

size_t errors_reported = 0;

struct run_outcome {
    int16_t result;
    size_t errors;
    std::string text;
    bool operator==(const run_outcome&) const = default;
};

run_outcome run_once(const run_settings& settings)
{
    tab_options = settings.options;
    store_allocations_left = settings.allocations_left;
    errors_reported = 0;
    run_outcome outcome;
    outcome.result = convert_file();
    if (out_stream != nullptr)
        abort();  // every way out of a run of tab closes its output
    store_allocations_left = -1;
    outcome.errors = errors_reported;
    outcome.text = read_whole_file(temp_tab_file);
    return outcome;
}

}

void report_error(const char*)
{
    ++errors_reported;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (freopen("/dev/null", "r", stdin) == nullptr)
        abort();
    midi_file_name = private_directory() + "/song.mid";
    temp_tab_file = private_directory() + "/zarvoxx.tmp";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < settings_prefix_size)
        return 0;
    run_settings settings = settings_from(data, true);
    write_whole_file(midi_file_name, data + settings_prefix_size, size - settings_prefix_size);

    // The bars are counted on a store that keeps every note, as the run in
    // between does.
    run_settings reading = settings;
    reading.options.print_tab = 0;
    reading.options.debug = 0;
    reading.allocations_left = -1;
    run_once(reading);
    if (bar_columns_in_store() > bar_column_budget)
        settings.options.print_tab = 0;

    const run_outcome first = run_once(settings);
    if (!settings.options.debug)
        check_line_ends(first.text);

    // Other settings in between: every switch turned, another tuning and
    // transpose, a store that never runs out.
    run_settings other = settings;
    tab_options_record& o = other.options;
    o.analyze ^= 1;
    o.show_chords ^= 1;
    o.show_channel ^= 1;
    o.show_special ^= 1;
    o.force_fit ^= 1;
    o.raw_track ^= 1;
    o.tuning = static_cast<int16_t>((o.tuning + 1) & 3);
    o.transpose = static_cast<int16_t>(o.transpose > 0 ? -o.transpose : 7);
    other.allocations_left = -1;
    run_once(other);

    const run_outcome again = run_once(settings);
    if (!(again == first)) {
        fprintf(stderr, "the same run wrote other bytes after a run with other settings\n");
        abort();
    }
    return 0;
}
