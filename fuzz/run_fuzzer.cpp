// The whole conversion run as tabcli makes it, on any bytes as the MIDI file.
//
// The first bytes choose the settings (fuzz_support.h), and whether the
// file is a regular one (read whole by the reader) or a pipe (read a block at a
// time). tabcli ends the process at its first error; here report_error
// throws instead, and the target closes the output the way exit() would have.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/settings.h"
#include "driver/run.h"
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

// A pipe holding the bytes, its write end closed, named by its read end;
// false when the bytes do not fit into a pipe.
bool pipe_of(const uint8_t* data, size_t size, int& read_end)
{
    int ends[2];
    if (pipe(ends) != 0)
        abort();
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const bool whole = size == 0 || write(ends[1], data, size) == static_cast<ssize_t>(size);
    close(ends[1]);
    if (!whole) {
        close(ends[0]);
        return false;
    }
    read_end = ends[0];
    midi_file_name = "/dev/fd/" + std::to_string(read_end);
    return true;
}

// One run on the bytes, from the file or from a pipe.
bool run_on(const uint8_t* data, size_t size, bool through_pipe, const tab_options_record& options)
{
    int read_end = -1;
    midi_file_name = private_directory() + "/song.mid";
    if (through_pipe && !pipe_of(data, size, read_end))
        return false;
    run_once(options);
    if (read_end >= 0)
        close(read_end);
    return true;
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
    private_directory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < settings_prefix_size)
        return 0;
    const tab_options_record options = settings_from(data, false).options;
    const bool through_pipe = (data[5] & 1) != 0;
    const uint8_t* midi = data + settings_prefix_size;
    const size_t midi_size = size - settings_prefix_size;
    write_whole_file(private_directory() + "/song.mid", midi, midi_size);

    // Read first without writing anything, to see what the writing would cost.
    tab_options_record reading = options;
    reading.print_tab = 0;
    reading.debug = 0;
    if (!run_on(midi, midi_size, through_pipe, reading))
        return 0;
    take_capture();
    const bool affordable = bar_columns_in_store() <= bar_column_budget;

    tab_options_record full = options;
    if (!affordable)
        full.print_tab = 0;
    run_on(midi, midi_size, through_pipe, full);
    const std::string output = take_capture();
    if (!full.debug)
        check_line_ends(output);
    return 0;
}
