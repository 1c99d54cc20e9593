#include "midi/event_decoder.h"

#include "core/front_end.h"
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
    for (int16_t i = 0; i < count; ++i)
        last = read_byte(file);
    if (last != 0xF7 && tab_options.debug)
        out_printf("SYSTEM EXCULSIVE: ended with %x!%s", last, line_end);
}

// The longest event `decode_channel_event` takes: a delta time of four
// bytes, a status byte and two data bytes.
constexpr size_t longest_channel_event = 7;

// Decodes the next event straight from the file's bytes when it is a channel
// event that ends before both the chunk and the file, so that no byte read
// can meet either end, no push-back is needed and the chunk keeps at least a
// byte for the driver's next call; the result is what the byte-by-byte
// reading below gives for it. Anything else (a pushed-back byte, the trace,
// a longer delta, a system, meta or status-less event) is left untouched and
// false returned.
bool decode_channel_event(midi_file& file)
{
    if (file.pushed_back >= 0 || tab_options.debug || track_bytes_left <= static_cast<int32_t>(longest_channel_event))
        return false;
    if (file.size() - file.position <= longest_channel_event)
        return false;
    const uint8_t* const start = file.data() + file.position;
    const uint8_t* p = start;

    uint32_t dt = 0;
    for (int i = 0;; ++i) {
        if (i == 4)
            return false;
        const uint8_t c = *p++;
        dt = (dt << 7) + (c & 0x7Fu);
        if (c <= 0x7F)
            break;
    }
    int status = running_status;
    if (*p > 0x7F)
        status = *p++;
    if (status < 0x80 || status >= 0xF0)
        return false;
    const int channel = status & 0x0F;

    pending_ticks = add_wrapping(pending_ticks, static_cast<int32_t>(dt));
    total_track_time = add_wrapping(total_track_time, static_cast<int32_t>(dt));
    running_status = static_cast<int16_t>(status);
    switch (status & 0xF0) {
    case 0x80:
        p += 2;
        break;
    case 0x90:
        if (p[1] > 0) {
            store_note(pending_ticks, p[0], channel);
            pending_ticks = 0;
        }
        p += 2;
        break;
    case 0xA0:
        p += 2;
        mark_last_note('A');
        break;
    case 0xB0:
        p += 2;
        mark_last_note('C');
        break;
    case 0xC0:
        p += 1;
        mark_last_note('P');
        break;
    case 0xD0:
        p += 1;
        mark_last_note('V');
        break;
    default:
        p += 2;
        mark_last_note('W');
        break;
    }
    const size_t used = static_cast<size_t>(p - start);
    file.position += used;
    track_bytes_left -= static_cast<int32_t>(used);
    return true;
}

}

int16_t read_event(midi_file& file)
{
    if (decode_channel_event(file))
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
        if (velocity > 0) {
            store_note(pending_ticks, key, channel);
            pending_ticks = 0;
        }
        break;
    }
    case 0xA0:
        read_byte(file);
        read_byte(file);
        mark_last_note('A');
        if (debug)
            out_printf("After touch.%s", line_end);
        break;
    case 0xB0: {
        int16_t controller = read_byte(file);
        int16_t value = read_byte(file);
        mark_last_note('C');
        if (debug)
            out_printf("MIDI: Control change: c=%d, %x,%x.%s", channel, controller, value, line_end);
        break;
    }
    case 0xC0: {
        int16_t program = read_byte(file);
        mark_last_note('P');
        if (debug)
            out_printf("MIDI: Program change: %d,%d.%s", channel, program, line_end);
        break;
    }
    case 0xD0: {
        int16_t value = read_byte(file);
        mark_last_note('V');
        if (debug)
            out_printf("MIDI: pressure: %d,%d.%s", channel, value, line_end);
        break;
    }
    case 0xE0: {
        int16_t low = read_byte(file);
        int16_t high = read_byte(file);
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
