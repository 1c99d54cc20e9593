/*
 * Supplies the bytes of a file from memory or from a stream, one block at a time, behind the same
 * position and pushed_back fields. Block reads serve the file as such, whereas read_var and
 * push_back_byte work within the current track and keep track_bytes_left and end_of_input in step.
 */
#include "midi/midi_input.h"

#include <cstring>

#include "core/out_stream.h"
#include "core/platform_file.h"
#include "core/settings.h"

void file_memory_release::operator()(const uint8_t* data) const
{
    // Releasing needs the length taken, not the file's size.
    release_pages(const_cast<uint8_t*>(data), length);
}

void stream_close::operator()(FILE* stream) const
{
    fclose(stream);
}

int file_refill(midi_file& file)
{
    // Only the block being read is kept, so that an endless device or a long
    // pipe costs no more memory than a short one.
    constexpr size_t block_size = 1 << 16;
    file.bytes.resize(block_size);
    const size_t got = fread(file.bytes.data(), 1, block_size, file.stream.get());
    // Shrinking to what arrived keeps size() from counting stale bytes after a short read.
    file.bytes.resize(got);
    file.position = 0;
    if (got == 0) {
        // With the stream gone, later reads report the end without trying it again.
        file.stream.reset();
        return -1;
    }
    file.position = 1;
    return file.bytes[0];
}

size_t file_read_block(midi_file& file, uint8_t* out, size_t size)
{
    size_t got = 0;
    if (size > 0 && file.pushed_back >= 0) {
        out[got++] = static_cast<uint8_t>(file.pushed_back);
        file.pushed_back = -1;
    }
    while (got < size) {
        size_t available = file.size() - file.position;
        if (available == 0) {
            int value = file.stream ? file_refill(file) : -1;
            if (value < 0)
                break;
            // file_refill has already consumed this byte, so it must be stored before the rest of
            // the block is copied.
            out[got++] = static_cast<uint8_t>(value);
            continue;
        }
        size_t take = size - got < available ? size - got : available;
        std::memcpy(out + got, file.data() + file.position, take);
        file.position += take;
        got += take;
    }
    return got;
}

void push_back_byte(midi_file& file, int16_t value)
{
    if (value >= 0)
        file.pushed_back = value;
    // The count grows even when nothing went back (end of file); wrap as
    // 32-bit arithmetic does rather than overflow.
    track_bytes_left = static_cast<int32_t>(static_cast<uint32_t>(track_bytes_left) + 1u);
}

int32_t read_var(midi_file& file)
{
    uint32_t value = 0;
    for (;;) {
        if (end_of_input)
            return static_cast<int32_t>(value);
        int16_t c = read_byte(file);
        if (c == -1) {
            if (tab_options.debug)
                out_printf("Read Var: Invalid variable length value.\n");
            end_of_input = 1;
            return static_cast<int32_t>(value);
        }
        // Seven bits a byte, highest first: 81 00 gives 1, then 1 * 128 + 0 = 128.
        value = (value << 7) + static_cast<uint32_t>(c & 0x7F);
        if (c <= 0x7F)
            return static_cast<int32_t>(value);
    }
}
