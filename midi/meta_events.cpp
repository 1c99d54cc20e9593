/*
 * Consumes one meta event per call, starting at its type byte, and tells the caller whether the
 * track goes on. Texts pass through read_text into the slots of current_track, and a time
 * signature fills that track's two meter fields; the other types are consumed and, with the debug
 * option, traced. Every read goes through read_byte, which counts down the shared
 * track_bytes_left, so each branch has to consume the event's body for the next event to begin at
 * the right byte.
 */
#include "midi/meta_events.h"

#include <cstring>

#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/settings.h"
#include "core/text.h"
#include "tablature/note_store.h"

namespace {

constexpr int text_capacity = 99;

// Past the end of the chunk every read gives 0 and reads nothing: the
// skipping, and the reading of a text, stop there.
void skip_bytes(midi_file& file, int16_t count)
{
    // A count of zero or less consumes nothing.
    for (int16_t i = 0; i < count && track_bytes_left != 0; ++i)
        read_byte(file);
}

text_kind kind_of_text(int type)
{
    switch (type) {
    case 0x01: return text_kind::text;
    case 0x02: return text_kind::copyright;
    case 0x03: return text_kind::track_name;
    case 0x04: return text_kind::instrument;
    case 0x05: return text_kind::lyric;
    case 0x06: return text_kind::marker;
    case 0x07: return text_kind::cue_point;
    default: return text_kind::misc_text;
    }
}

const char* text_trace_format(int type)
{
    switch (type) {
    case 0x01: return "MIDI: Text Event '%s'.%s";
    case 0x02: return "MIDI: Copyright Notice '%s'.%s";
    case 0x03: return "MIDI: Track name '%s'.%s";
    case 0x04: return "MIDI: Instrument name '%s'.%s";
    case 0x05: return "MIDI: Lyric '%s'.%s";
    case 0x06: return "MIDI: Text Marker name '%s'.%s";
    case 0x07: return "MIDI: Cue Point name '%s'.%s";
    default: return "MIDI: Misc text '%s'.%s";
    }
}

void read_text(midi_file& file, int type)
{
    // One place more than text_capacity, for the closing NUL.
    char text[text_capacity + 1];
    int16_t count = static_cast<int16_t>(read_var(file));
    int kept = 0;
    // Text events and copyright notices are blanked while read; the other
    // texts keep their bytes, so a NUL among them ends the text.
    bool blank_while_reading = type == 0x01 || type == 0x02;
    // The zeros past the end of the chunk would end the text, or be blanked
    // and trimmed away.
    for (int16_t i = 0; i < count && track_bytes_left != 0; ++i) {
        int16_t value = read_byte(file);
        char c = static_cast<char>(value);
        if (blank_while_reading && static_cast<signed char>(c) < 0x20)
            c = ' ';
        // Bytes beyond the 99th are still read and then dropped, because the next event starts
        // after the announced length and not after the kept text.
        if (kept < text_capacity)
            text[kept++] = c;
    }
    text[kept] = '\0';
    // Trimming has to come before blanking: "Bass\t\r\n" is cut to "Bass", while the 0x01 of
    // "Bass\x01" survives the trim and then turns into a space, giving "Bass ".
    trim_trailing_space(text);
    blank_control_chars(text);
    // Without a current track the text is still consumed and traced, but stored nowhere.
    if (current_track != nullptr)
        set_track_text(*current_track, kind_of_text(type), text);
    if (tab_options.debug)
        out_printf(text_trace_format(type), text, line_end);
}

}

int16_t power_of_two(int n)
{
    if (n <= 0)
        return 1;
    // 2^15 and beyond do not fit a 16-bit signed value: 0 stands for a
    // denominator that cannot be, and gives a track without bar lines.
    if (n >= 15)
        return 0;
    // Here n is 1 to 14, so the largest result is 16384, within the signed 16 bits.
    return static_cast<int16_t>(1 << n);
}

int16_t read_meta_event(midi_file& file)
{
    const bool debug = tab_options.debug != 0;
    int16_t type = read_byte(file);

    // Types 0x08 to 0x0F have no slot of their own and end up as misc_text.
    if (type >= 0x01 && type <= 0x0F) {
        read_text(file, type);
        return 1;
    }
    switch (type) {
    // The length is read but not used: two bytes are taken as a big-endian number. FF FE gives 255
    // * 256 + 254 = 65534, which the narrowing turns into -2.
    case 0x00: {
        read_var(file);
        int16_t high = read_byte(file);
        int16_t low = read_byte(file);
        int16_t number = static_cast<int16_t>(high * 256 + low);
        if (debug)
            out_printf("MIDI: Sequence number '%ld'.%s", static_cast<long>(number), line_end);
        return 1;
    }
    case 0x20:
        skip_bytes(file, static_cast<int16_t>(read_var(file)));
        if (debug)
            out_printf("Channel Prefix found=0x20.%s", line_end);
        return 1;
    case 0x21:
        skip_bytes(file, static_cast<int16_t>(read_var(file)));
        if (debug)
            out_printf("Unknown 0x21.%s", line_end);
        return 1;
    case 0x2F:
        read_var(file);
        if (debug)
            out_printf("Track end=0x2f.%s", line_end);
        // The marker ends the track only when the chunk is used up; with bytes left, reading goes
        // on behind it.
        return track_bytes_left > 0 ? 1 : 0;
    case 0x51:
        read_var(file);
        skip_bytes(file, 3);
        if (debug)
            out_printf("Tempo change.%s", line_end);
        return 1;
    case 0x54:
        read_var(file);
        skip_bytes(file, 5);
        if (debug)
            out_printf("SMPTE%s", line_end);
        return 1;
    case 0x58: {
        read_var(file);
        int16_t numerator = read_byte(file);
        // The denominator arrives as an exponent of two: a power of 3 is stored as 8.
        int16_t power = read_byte(file);
        skip_bytes(file, 2);
        if (current_track != nullptr) {
            current_track->time_sig_numerator = numerator;
            current_track->time_sig_denominator = power_of_two(power);
        }
        if (debug)
            out_printf("Time Signature%s", line_end);
        return 1;
    }
    case 0x59: {
        int32_t length = read_var(file);
        int16_t sharps = read_byte(file);
        int16_t minor = read_byte(file);
        if (debug)
            out_printf("LEN=%x: SF=%x,MI=%x.%s", static_cast<unsigned>(length), sharps, minor, line_end);
        return 1;
    }
    case 0x74:
        skip_bytes(file, static_cast<int16_t>(read_var(file)));
        if (debug)
            out_printf("Sequencer specific.%s", line_end);
        return 1;
    case 0x7F:
        skip_bytes(file, static_cast<int16_t>(read_var(file)));
        if (debug)
            out_printf("Sequencer=0x7f.%s", line_end);
        return 1;
    default:
        // Without the override the body stays unread, since returning 0 stops the track anyway.
        if (!tab_options.override_errors) {
            report_error(format_error_text("Unknown system command '%x'.", type));
            return 0;
        }
        // Skipping by the announced length puts the reader at the next event even though the type
        // is unknown.
        skip_bytes(file, static_cast<int16_t>(read_var(file)));
        return 1;
    }
}
