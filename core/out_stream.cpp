#include "core/out_stream.h"

#include <cstdarg>

const char line_end[] = "\r\n";

FILE* out_stream = nullptr;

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
    if (out_stream == nullptr)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(out_stream, format, args);
    va_end(args);
}

void out_write(const char* data, size_t size)
{
    if (out_stream != nullptr && size > 0)
        fwrite_unlocked(data, 1, size, out_stream);
}

bool give_output_buffer(FILE* stream, output_buffer role)
{
    static char buffers[3][output_buffer_size];
    char* buffer = buffers[static_cast<int>(role)];
    return setvbuf(stream, buffer, _IOFBF, output_buffer_size) == 0;
}
