// The MIDI file as the reader sees it, and the byte and number readers of
// the current track.
//
// A regular file of at most `whole_file_limit` bytes is read whole into
// memory when it is opened; anything else (a pipe, a device, a larger
// file) is read a block at a time as the reader goes, so that only what
// the chunks ask for is read, and memory follows that rather than the
// file's size. Both ways are equally fast: the limit only bounds what the
// whole reading can cost. `read_byte` and the one-byte push-back
// behave as on a stream with ungetc: a pushed-back value is delivered again
// by the next read, and nothing goes back at end of file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/run_state.h"

// Gives back the memory a regular file was read into (fresh pages of the
// file's size, from allocate_pages, so that a large file costs no zeroing).
struct file_memory_release {
    size_t size = 0;    // bytes of the file read into it
    size_t length = 0;  // bytes of memory taken for them
    void operator()(const uint8_t* data) const;
};
using file_memory = std::unique_ptr<const uint8_t, file_memory_release>;

// Every song there is fits well within it.
constexpr uint64_t whole_file_limit = uint64_t{16} << 20;

struct stream_close {
    void operator()(FILE* stream) const;
};

struct midi_file {
    std::vector<uint8_t> bytes;  // of a stream, the block read last
    file_memory whole;           // a regular file's bytes, read whole, or null
    std::unique_ptr<FILE, stream_close> stream;  // where the next block comes from, or null
    size_t position = 0;
    int16_t pushed_back = -1;  // a byte waiting to be read again, or -1

    const uint8_t* data() const { return whole ? whole.get() : bytes.data(); }
    size_t size() const { return whole ? whole.get_deleter().size : bytes.size(); }
};

// Reads the stream's next block in place of the last; returns its first
// byte, or -1 (and lets the stream go) at its end.
int file_refill(midi_file& file);

// Next byte of the file itself (ignoring the track's byte count); -1 at end.
inline int file_get(midi_file& file)
{
    if (file.pushed_back >= 0) {
        int value = file.pushed_back;
        file.pushed_back = -1;
        return value;
    }
    if (file.position < file.size())
        return file.data()[file.position++];
    return file.stream ? file_refill(file) : -1;
}

// Reads up to `size` bytes as one block; returns how many were read.
size_t file_read_block(midi_file& file, uint8_t* out, size_t size);

// Next byte of the current track: 0 without reading once the track's bytes
// are used up, -1 (and `end_of_input` set) at end of file, else 0 to 255.
inline int16_t read_byte(midi_file& file)
{
    if (track_bytes_left == 0)
        return 0;
    int value = file_get(file);
    if (value < 0) {
        end_of_input = 1;
        return -1;
    }
    --track_bytes_left;
    return static_cast<int16_t>(value);
}

// Returns the value `read_byte` gave to the input (nothing goes back at end
// of file) and counts the byte as outstanding again.
void push_back_byte(midi_file& file, int16_t value);

// Variable-length quantity; the accumulator wraps at 32 bits.
int32_t read_var(midi_file& file);
