#include "midi/chunk_reader.h"

#include <cstdio>
#include <cstring>

#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/platform_file.h"
#include "core/settings.h"

namespace {

// Reads a regular file of at most `whole_file_limit` bytes whole into
// memory, or opens anything else to be read a block at a time; false when
// it cannot be opened. A file that opens but cannot be read (a directory,
// say) reads as empty.
bool load_file(const std::string& name, midi_file& file)
{
    FILE* stream = fopen(name.c_str(), "rb");
    if (stream == nullptr)
        return false;
    const int64_t file_size = regular_file_size(stream);
    if (file_size > 0 && static_cast<uint64_t>(file_size) <= whole_file_limit) {
        // A regular file is read whole into memory of its own size: not
        // mapped, since a mapped file cut short by another program while it
        // is read would end the process (SIGBUS). Fresh pages cost no zeroing
        // of a buffer, and huge pages keep their faults few.
        const size_t size = static_cast<size_t>(file_size);
        if (void* memory = allocate_pages(size, 0); memory != nullptr) {
            uint8_t* bytes = static_cast<uint8_t*>(memory);
            const size_t got = read_unbuffered(stream, bytes, size);
            // A file that grew after it was opened is read as far as its size then.
            file.whole = file_memory(bytes, file_memory_release{got, size});
            fclose(stream);
            return true;
        }
    }
    // Read whole, an endless device or pipe would take all memory, and a
    // large file would cost its size even when its chunks ask for a few
    // bytes of it (a song padded to gigabytes, a sparse file).
    file.stream.reset(stream);
    return true;
}

int16_t be16(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1]));
}

}

int16_t read_header(std::unique_ptr<midi_file>& file, const std::string& name, uint8_t header[14])
{
    auto opened = std::make_unique<midi_file>();
    if (!load_file(name, *opened)) {
        report_error(format_error_text("Can't open MIDI file '%s'.%s", name.c_str(), line_end));
        return 0;
    }
    file = std::move(opened);
    if (file_read_block(*file, header, 14) != 14) {
        report_error(format_error_text("Can't read MIDI file header from '%s'.", name.c_str()));
        return 0;
    }
    if (std::memcmp(header, "MThd", 4) != 0 && !tab_options.override_errors) {
        report_error(format_error_text("Unknown header '%02x %02x %02x %02x'.  Not MIDI!", header[0], header[1],
                                       header[2], header[3]));
        return 0;
    }
    if ((header[8] != 0 || header[9] > 2) && !tab_options.override_errors) {
        report_error(format_error_text("Invalid MIDI type '%d'.%s", header[8] * 256 + header[9], line_end));
        return 0;
    }
    midi_format = be16(header + 8);
    track_count = be16(header + 10);
    division = be16(header + 12);
    return 1;
}

int16_t read_track_header(midi_file& file, uint8_t header[8])
{
    if (file_read_block(file, header, 8) != 8) {
        report_error(format_error_text("Can't read MIDI track header, status=%d.", 0));
        return 0;
    }
    if (std::memcmp(header, "MTrk", 4) != 0 && !tab_options.override_errors) {
        report_error(format_error_text("Unknown track header '%02x %02x %02x %02x'.  Not MIDI!", header[0],
                                       header[1], header[2], header[3]));
        return 0;
    }
    if (tab_options.debug)
        out_printf("Track size '%02x %02x %02x %02x'.%s", header[4], header[5], header[6], header[7], line_end);
    track_bytes_left = static_cast<int32_t>(static_cast<uint32_t>(header[4]) << 24 | header[5] << 16 |
                                            header[6] << 8 | header[7]);
    return 1;
}
