#include "core/out_stream.h"

#include <cstdarg>
#include <string>

#include "core/platform_file.h"

const char line_end[] = "\r\n";

FILE* out_stream = nullptr;
uint64_t output_limit = 0;

namespace {

uint64_t written = 0;
bool stopped = false;

// Counts `size` bytes about to be written; false, with the output stopped,
// when they would take it past the limit.
bool within_limit(size_t size)
{
    if (output_limit != 0 && size > output_limit - written) {
        stopped = true;
        return false;
    }
    written += size;
    return true;
}

}

bool output_stopped()
{
    return stopped;
}

uint64_t output_written()
{
    return written;
}

void reset_output_progress()
{
    written = 0;
    stopped = false;
}

void close_output()
{
    if (out_stream != nullptr) {
        if (out_stream != stdout)
            fclose(out_stream);
        else
            fflush(out_stream);
    }
    out_stream = nullptr;
}

void out_printf(const char* format, ...)
{
    if (out_stream == nullptr || stopped)
        return;
    va_list args;
    va_start(args, format);
    if (output_limit == 0) {
        const int length = vfprintf(out_stream, format, args);
        if (length >= 0)
            written += static_cast<unsigned>(length);
        stopped = length < 0 || ferror_unlocked(out_stream);
    } else {
        // Formatted first, so that text that would pass the limit is not
        // written at all.
        char small[256];
        va_list again;
        va_copy(again, args);
        const int length = vsnprintf(small, sizeof small, format, args);
        if (length >= 0 && static_cast<size_t>(length) < sizeof small) {
            out_write(small, static_cast<size_t>(length));
        } else if (length >= 0) {
            std::string text(static_cast<size_t>(length), '\0');
            vsnprintf(text.data(), text.size() + 1, format, again);
            out_write(text.data(), text.size());
        } else {
            stopped = true;
        }
        va_end(again);
    }
    va_end(args);
}

void out_write(const char* data, size_t size)
{
    if (out_stream == nullptr || size == 0 || stopped || !within_limit(size))
        return;
    // A short count, or the error flag of a failed flush inside fwrite.
    if (fwrite_unlocked(data, 1, size, out_stream) != size || ferror_unlocked(out_stream))
        stopped = true;
}

bool give_output_buffer(FILE* stream, output_buffer role)
{
    static char buffers[3][output_buffer_size];
    char* buffer = buffers[static_cast<int>(role)];
    return setvbuf(stream, buffer, _IOFBF, output_buffer_size) == 0;
}
