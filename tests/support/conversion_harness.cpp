/*
 * Points the global out_stream at a memory buffer, runs one conversion on a temporary file, and
 * collects the bytes and the recorded errors. The capture state is shared by the whole process, so
 * begin_capture and finish_capture must come in pairs and cannot nest.
 */
#include "tests/support/conversion_harness.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "driver/run.h"
#include "tests/support/recording_front_end.h"

namespace {
// open_memstream keeps the addresses of the buffer and size variables and updates them on flush
// and close, so both must outlive begin_capture.
char* capture_buffer = nullptr;
size_t capture_size = 0;
FILE* capture_stream = nullptr;
}

void begin_capture()
{
    capture_buffer = nullptr;
    capture_size = 0;
    capture_stream = open_memstream(&capture_buffer, &capture_size);
    out_stream = capture_stream;
}

std::string finish_capture()
{
    // close_output() of a run may have closed the memory stream already;
    // its buffer stays valid until freed.
    if (out_stream == capture_stream && capture_stream != nullptr) {
        // Closing flushes the stream and settles the final buffer and size, so it has to come
        // before they are read.
        fclose(capture_stream);
        out_stream = nullptr;
    }
    std::string text(capture_buffer != nullptr ? capture_buffer : "", capture_size);
    free(capture_buffer);
    capture_stream = nullptr;
    capture_buffer = nullptr;
    capture_size = 0;
    return text;
}

std::string capture_output_of(void (*action)())
{
    return capture_output(action);
}

conversion_result convert_bytes(const bytes& file, const tab_options_record& options)
{
    std::string path = write_temp_file(file);
    tab_options = options;
    midi_file_name = path;
    reported_errors.clear();
    conversion_result result;
    begin_capture();
    result.result = convert_file();
    result.output = finish_capture();
    result.errors = reported_errors;
    unlink(path.c_str());
    return result;
}
