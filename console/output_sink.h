// A C stream over a file descriptor that the classic engine can write its
// text to, ending lines with LF (each CR LF pair loses its CR) or leaving
// the bytes as they are.
//
// The caller owns the `output_sink` and its descriptor; the stream from
// `open_sink_stream` only borrows them and must be closed (fclose, or the
// engine's close_output) before the sink goes away. Closing the stream never
// closes the descriptor. The first failed write is kept in `error`, so the
// front end can name the cause (a full disk) after the engine gave up.
//
// On Windows, whose C library has no streams of the program's own, the
// stream writes into a pipe and a thread of the sink's relays the bytes to
// the descriptor; `finish_sink` waits for it after the stream is closed.
// A failed write there ends the relay, and the stream's next write fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>
#ifdef _WIN32
#include <thread>
#endif

#include "core/out_stream.h"

struct output_sink {
    int fd = -1;
    bool keep_crlf = false;
    std::atomic<bool> discard{false};  // accept and drop everything (a result that will not be kept)
    int error = 0;             // errno of the first failed write; later writes are refused
    uint64_t written = 0;      // bytes that reached the descriptor
    bool held_cr = false;      // the last write ended in CR: whether it is kept depends on the next byte
    std::vector<char> scratch; // the bytes of one write with their CRs taken out
#ifdef _WIN32
    std::thread relay;         // from the stream's pipe to `fd`
#endif
};

// A fully buffered stream with the 1 MiB buffer `role` of the engine
// (see core/out_stream.h); null with errno set when it cannot be made.
FILE* open_sink_stream(output_sink& sink, output_buffer role);
// After the stream is closed: every byte has reached the descriptor (or
// failed to) and `error` and `written` are final. Nothing to wait for on
// POSIX, where the stream writes to the descriptor itself.
void finish_sink(output_sink& sink);

// The same filter without a stream, and so without the engine's buffers:
// for the arranger's results, several of which are written at once. The
// bytes go through `sink` as `open_sink_stream`'s stream would pass them;
// false once a write has failed (`error` says why).
bool sink_put_bytes(output_sink& sink, const char* data, size_t size);
// After the last bytes: a CR held back is written; false when any write
// failed.
bool sink_end_bytes(output_sink& sink);

// Writes every byte to `fd`, retrying short writes and interruptions.
bool write_all(int fd, const char* data, size_t size);
