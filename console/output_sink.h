// A C stream over a file descriptor that the classic engine can write its
// text to, ending lines with LF (each CR LF pair loses its CR) or leaving
// the bytes as they are.
//
// The caller owns the `output_sink` and its descriptor; the stream from
// `open_sink_stream` only borrows them and must be closed (fclose, or the
// engine's close_output) before the sink goes away. Closing the stream never
// closes the descriptor. The first failed write is kept in `error`, so the
// front end can name the cause (a full disk) after the engine gave up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/out_stream.h"

struct output_sink {
    int fd = -1;
    bool keep_crlf = false;
    bool discard = false;      // accept and drop everything (a result that will not be kept)
    int error = 0;             // errno of the first failed write; later writes are refused
    uint64_t written = 0;      // bytes that reached the descriptor
    bool held_cr = false;      // the last write ended in CR: whether it is kept depends on the next byte
    std::vector<char> scratch; // the bytes of one write with their CRs taken out
};

// A fully buffered stream with the 1 MiB buffer `role` of the engine
// (see core/out_stream.h); null with errno set when it cannot be made.
FILE* open_sink_stream(output_sink& sink, output_buffer role);

// Writes every byte to `fd`, retrying short writes and interruptions.
bool write_all(int fd, const char* data, size_t size);
