#include "midi/event_decoder.h"

#include <cstdint>

#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/settings.h"
#include "midi/meta_events.h"
#include "tablature/note_store.h"

namespace {

int32_t add_wrapping(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Statuses whose events carry no data byte at all.
bool reads_no_data(int16_t status)
{
    if (status >= 0xF1 && status <= 0xFE)
        return true;
    return status < 0x80 && tab_options.override_errors;
}

void skip_system_exclusive(midi_file& file)
{
    int16_t count = static_cast<int16_t>(read_var(file));
    // With no data byte there is no closing 0xF7 either.
    int16_t last = 0;
    for (int16_t i = 0; i < count; ++i) {
        // Past the end of the chunk every read gives 0: a count of 32767 at the
        // end of each of a million short tracks need not make 3 * 10^10 of them.
        if (track_bytes_left == 0) {
            last = 0;
            break;
        }
        last = read_byte(file);
    }
    if (last != 0xF7 && tab_options.debug)
        out_printf("SYSTEM EXCULSIVE: ended with %x!%s", last, line_end);
}

// The longest event decoded in place: a delta time of four bytes, a status
// byte and two data bytes.
constexpr size_t longest_channel_event = 7;

// How many bytes of the chunk lie ahead in memory, when the next events may
// be decoded in place: no pushed-back byte waits, the trace is off and every
// channel is read.
size_t bytes_in_place(const midi_file& file)
{
    if (file.pushed_back >= 0 || tab_options.debug || track_bytes_left <= 0 || channels_read != 0xFFFF)
        return 0;
    const size_t in_file = file.size() - file.position;
    const size_t in_chunk = static_cast<size_t>(track_bytes_left);
    return in_chunk < in_file ? in_chunk : in_file;
}

// Decodes in place, as the byte-by-byte reading below would, the channel
// events from the file's position (one of them when `one_event`) while each
// ends at least a byte before `reach` bytes are used, so that the chunk keeps
// a byte for the driver's next call, and while the track's block has room
// for a note. Stops before anything else: a longer delta, a system, meta or
// status-less event. Returns how many events it decoded.
template <bool one_event>
size_t decode_in_place(midi_file& file, size_t reach)
{
    note_appender notes;
    if (reach <= longest_channel_event || !begin_appending(notes))
        return 0;
    const uint8_t* const start = file.data() + file.position;
    const uint8_t* const last_start = start + (reach - longest_channel_event);

    // Everything the loop changes is in locals, written back at its end.
    const uint8_t* p = start;
    uint32_t pending = static_cast<uint32_t>(pending_ticks);
    uint32_t total = static_cast<uint32_t>(total_track_time);
    int running = running_status;
    note_entry* const entries = notes.entries;
    uint32_t count = notes.count;
    const uint32_t capacity = notes.capacity;
    size_t decoded = 0;

    while (p < last_start && count < capacity) {
        const uint8_t* q = p;
        uint32_t dt = 0;
        int length = 0;
        uint8_t c;
        do {
            c = *q++;
            dt = (dt << 7) + (c & 0x7Fu);
        } while (c > 0x7F && ++length < 4);
        if (c > 0x7F)
            break;
        // Status bytes and running status alternate without a pattern a
        // branch could learn; so do sounding and silent notes below.
        const bool new_status = *q > 0x7F;
        const int status = new_status ? *q : running;
        q += new_status;
        if (status < 0x80 || status >= 0xF0)
            break;

        pending += dt;
        total += dt;
        running = status;
        const int kind = status & 0xF0;
        if (kind <= 0x90) {
            // A note-off, or a note-on of velocity 0, stores nothing: the
            // entry after the last is filled either way, and only a sounding
            // note counts it.
            const bool sounding = kind == 0x90 && q[1] > 0;
            entries[count] = note_entry{static_cast<int32_t>(pending), q[0], static_cast<uint8_t>(status & 0x0F), ' '};
            count += sounding;
            pending &= static_cast<uint32_t>(sounding) - 1u;
            q += 2;
        } else {
            // A block is made for a note, so it is never empty here and the
            // last note is its last entry.
            static constexpr char markers[] = {'A', 'C', 'P', 'V', 'W'};
            entries[count - 1].special = markers[(kind - 0xA0) >> 4];
            q += (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        }
        p = q;
        ++decoded;
        if (one_event)
            break;
    }

    notes.count = count;
    end_appending(notes);
    const size_t used = static_cast<size_t>(p - start);
    file.position += used;
    track_bytes_left -= static_cast<int32_t>(used);
    pending_ticks = static_cast<int32_t>(pending);
    total_track_time = static_cast<int32_t>(total);
    running_status = static_cast<int16_t>(running);
    return decoded;
}

}

void read_channel_events(midi_file& file)
{
    decode_in_place<false>(file, bytes_in_place(file));
}

int16_t read_event(midi_file& file)
{
    if (decode_in_place<true>(file, bytes_in_place(file)) == 1)
        return 1;

    int32_t dt = read_var(file);
    pending_ticks = add_wrapping(pending_ticks, dt);
    if (end_of_input)
        return 0;
    total_track_time = add_wrapping(total_track_time, dt);

    bool chunk_used_up = track_bytes_left == 0;
    int16_t first = read_byte(file);
    if (first > 0x7F) {
        running_status = first;
    } else {
        // A delta time that closes the chunk under a status without data
        // bytes is no event: pushing the 0 back would have it read as the
        // next delta, again and again.
        if (chunk_used_up && reads_no_data(running_status))
            return 0;
        push_back_byte(file, first);
    }

    const int16_t status = running_status;
    const int channel = status & 0x0F;
    const bool debug = tab_options.debug != 0;

    switch (status & 0xF0) {
    case 0x80: {
        int16_t key = read_byte(file);
        int16_t velocity = read_byte(file);
        if (debug)
            out_printf("MIDI: NOTE Off: chan %d: %d,%d.%s", channel, key, velocity, line_end);
        break;
    }
    case 0x90: {
        int16_t key = read_byte(file);
        int16_t velocity = read_byte(file);
        if (debug)
            out_printf("MIDI: NOTE On: chan %d: n=%d,v=%d,dt=%ld.%s", channel, key, velocity,
                       static_cast<long>(pending_ticks), line_end);
        // A note of a channel left out stores nothing, and its time goes
        // on to the next note stored.
        if (velocity > 0 && channel_is_read(channel)) {
            store_note(pending_ticks, key, channel);
            pending_ticks = 0;
        }
        break;
    }
    case 0xA0:
        read_byte(file);
        read_byte(file);
        if (channel_is_read(channel))
            mark_last_note('A');
        if (debug)
            out_printf("After touch.%s", line_end);
        break;
    case 0xB0: {
        int16_t controller = read_byte(file);
        int16_t value = read_byte(file);
        if (channel_is_read(channel))
            mark_last_note('C');
        if (debug)
            out_printf("MIDI: Control change: c=%d, %x,%x.%s", channel, controller, value, line_end);
        break;
    }
    case 0xC0: {
        int16_t program = read_byte(file);
        if (channel_is_read(channel))
            mark_last_note('P');
        if (debug)
            out_printf("MIDI: Program change: %d,%d.%s", channel, program, line_end);
        break;
    }
    case 0xD0: {
        int16_t value = read_byte(file);
        if (channel_is_read(channel))
            mark_last_note('V');
        if (debug)
            out_printf("MIDI: pressure: %d,%d.%s", channel, value, line_end);
        break;
    }
    case 0xE0: {
        int16_t low = read_byte(file);
        int16_t high = read_byte(file);
        if (channel_is_read(channel))
            mark_last_note('W');
        if (debug)
            out_printf("MIDI: Pitch wheel: %d,%ld.%s", channel, static_cast<long>(int32_t{high} * 128 + low), line_end);
        break;
    }
    case 0xF0:
        if (status == 0xF0)
            skip_system_exclusive(file);
        else if (status == 0xFF)
            return read_meta_event(file);
        break;
    default:
        if (!tab_options.override_errors) {
            report_error(format_error_text("Unknown note type '%x'.", status));
            return 0;
        }
        break;
    }
    if (debug)
        out_printf("Done reading note.\n");
    return 1;
}
