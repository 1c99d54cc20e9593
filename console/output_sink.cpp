/*
 * Passes text to a file descriptor, turning CR LF into LF unless the sink keeps its bytes as they
 * are. A stream from open_sink_stream and direct calls to sink_put_bytes both end in sink_write,
 * which filters a block and hands it to write_all. A pair may be split between two blocks, so the
 * sink carries a trailing CR from one call to the next, and sink_close must come last to write one
 * still held. On Windows a relay thread makes these calls, elsewhere the C library does.
 */
#include "console/output_sink.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "core/out_stream.h"

namespace {

bool sink_put(output_sink& sink, const char* data, size_t size)
{
    if (size == 0)
        return true;
    if (!write_all(sink.fd, data, size)) {
        sink.error = errno;
        return false;
    }
    sink.written += size;
    return true;
}

ssize_t sink_write(void* cookie, const char* data, size_t size)
{
    output_sink& sink = *static_cast<output_sink*>(cookie);
    if (sink.discard)
        return static_cast<ssize_t>(size);
    // Output after a failed write would leave a gap in the result, so the first error is repeated;
    // errno is set anew because other calls may have changed it since.
    if (sink.error != 0) {
        errno = sink.error;
        return -1;
    }
    if (sink.keep_crlf)
        return sink_put(sink, data, size) ? static_cast<ssize_t>(size) : -1;

    // One byte more than the input, for a CR held from the last call: after "x\r", the block "a"
    // yields the two bytes "\ra".
    sink.scratch.resize(size + 1);
    char* out = sink.scratch.data();
    size_t n = 0;
    size_t i = 0;
    if (sink.held_cr && size > 0) {
        if (data[0] != '\n')
            out[n++] = '\r';
        sink.held_cr = false;
    }
    while (i < size) {
        const void* cr = std::memchr(data + i, '\r', size - i);
        size_t stop = cr == nullptr ? size : static_cast<size_t>(static_cast<const char*>(cr) - data);
        std::memcpy(out + n, data + i, stop - i);
        n += stop - i;
        if (stop == size)
            break;
        // A CR is dropped only when an LF follows; a lone CR is text.
        if (stop + 1 == size)
            sink.held_cr = true;
        else if (data[stop + 1] != '\n')
            out[n++] = '\r';
        // Steps over the CR alone, so the LF opens the next run: "a\r\nb" is copied as "a" and
        // then "\nb".
        i = stop + 1;
    }
    // Returns the bytes taken in, not the n written: for "a\r\n" that is 3, though 2 go out, since
    // a smaller count would look like a short write.
    return sink_put(sink, out, n) ? static_cast<ssize_t>(size) : -1;
}

int sink_close(void* cookie)
{
    output_sink& sink = *static_cast<output_sink*>(cookie);
    sink.scratch = std::vector<char>();
    if (sink.held_cr) {
        sink.held_cr = false;
        if (!sink.discard && sink.error == 0 && !sink_put(sink, "\r", 1))
            return EOF;
    }
    return sink.error == 0 || sink.discard ? 0 : EOF;
}

}

bool sink_put_bytes(output_sink& sink, const char* data, size_t size)
{
    return sink_write(&sink, data, size) >= 0;
}

bool sink_end_bytes(output_sink& sink)
{
    return sink_close(&sink) == 0;
}

bool write_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

#ifdef _WIN32

FILE* open_sink_stream(output_sink& sink, output_buffer role)
{
    int ends[2];
    if (_pipe(ends, 1 << 16, _O_BINARY | _O_NOINHERIT) != 0)
        return nullptr;
    FILE* stream = _fdopen(ends[1], "wb");
    if (stream == nullptr) {
        _close(ends[0]);
        _close(ends[1]);
        return nullptr;
    }
    if (!give_output_buffer(stream, role)) {
        // This closes ends[1] too, which the stream has owned since _fdopen.
        fclose(stream);
        _close(ends[0]);
        errno = ENOMEM;
        return nullptr;
    }
    const int from = ends[0];
    sink.relay = std::thread([&sink, from] {
        std::vector<char> block(size_t{1} << 16);
        for (;;) {
            const int n = _read(from, block.data(), static_cast<unsigned>(block.size()));
            if (n <= 0 || sink_write(&sink, block.data(), static_cast<size_t>(n)) < 0)
                break;
        }
        // Closed before the end, the pipe fails the stream's next write.
        _close(from);
        sink_close(&sink);
    });
    return stream;
}

void finish_sink(output_sink& sink)
{
    // The relay ends at the pipe's end or a failed write, so waiting here with the stream still
    // open could last for ever.
    if (sink.relay.joinable())
        sink.relay.join();
}

#else

FILE* open_sink_stream(output_sink& sink, output_buffer role)
{
    cookie_io_functions_t functions{};
    functions.write = sink_write;
    functions.close = sink_close;
    FILE* stream = fopencookie(&sink, "w", functions);
    if (stream == nullptr)
        return nullptr;
    if (!give_output_buffer(stream, role)) {
        fclose(stream);
        errno = ENOMEM;
        return nullptr;
    }
    return stream;
}

void finish_sink(output_sink&) {}

#endif
