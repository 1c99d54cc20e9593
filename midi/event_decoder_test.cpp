#include "midi/event_decoder.h"

#include <algorithm>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "driver/run.h"
#include "tablature/note_store.h"
#include "tests/support/conversion_harness.h"
#include "tests/support/recording_front_end.h"

using testing::HasSubstr;

namespace {

// A track of `events` read in process with the given settings; the store
// keeps what was read.
conversion_result read_track(const bytes& events, tab_options_record options = {})
{
    options.print_tab = 0;
    return convert_bytes(header_chunk(0, 1, 96) + track_chunk(events), options);
}

std::vector<note_entry> stored_notes()
{
    std::vector<note_entry> notes;
    if (track_list != nullptr)
        for_each_note(*track_list, [&](const note_entry& n) { notes.push_back(n); });
    return notes;
}

midi_file file_of(const bytes& data)
{
    midi_file file;
    file.bytes = data;
    return file;
}

TEST(read_var, reads_quantities_and_wraps_at_32_bits)
{
    struct {
        const char* spelled;
        int32_t value;
    } cases[] = {
        {"00", 0},
        {"7F", 127},
        {"81 80 00", 16384},
        {"FF FF FF 7F", 268435455},
        // Five and more bytes keep shifting; the accumulator wraps.
        {"8F FF FF FF 7F", static_cast<int32_t>(0xFFFFFFFFu)},
        {"81 80 80 80 80 00", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spelled);
        midi_file file = file_of(spell(c.spelled));
        reset_run_state();
        track_bytes_left = static_cast<int32_t>(file.bytes.size());
        EXPECT_EQ(read_var(file), c.value);
        EXPECT_EQ(track_bytes_left, 0);
    }
}

TEST(read_var, stops_at_the_end_of_the_chunk_and_of_the_file)
{
    midi_file file = file_of(spell("81 81 81"));
    reset_run_state();
    track_bytes_left = 2;
    // The chunk ends after two bytes: read_byte gives 0, which ends the number.
    EXPECT_EQ(read_var(file), (1 << 14) + (1 << 7));
    EXPECT_EQ(end_of_input, 0);

    midi_file cut = file_of(spell("81"));
    track_bytes_left = 10;
    tab_options.debug = 1;
    std::string trace = capture_output([&] { EXPECT_EQ(read_var(cut), 1); });
    tab_options.debug = 0;
    EXPECT_EQ(end_of_input, 1);
    EXPECT_EQ(trace, "Read Var: Invalid variable length value.\n");
}

TEST(push_back, returns_the_value_read_byte_gave)
{
    // A 0 given by an exhausted chunk goes back and is read again as data.
    midi_file file = file_of(spell("42"));
    reset_run_state();
    int16_t zero = read_byte(file);
    push_back_byte(file, zero);
    EXPECT_EQ(track_bytes_left, 1);
    EXPECT_EQ(read_byte(file), 0);
    EXPECT_EQ(track_bytes_left, 0);

    // At end of file nothing goes back, but the count grows all the same.
    midi_file empty = file_of({});
    track_bytes_left = 5;
    int16_t eof = read_byte(empty);
    EXPECT_EQ(eof, -1);
    push_back_byte(empty, eof);
    EXPECT_EQ(track_bytes_left, 6);
    EXPECT_EQ(read_byte(empty), -1);
}

TEST(read_event, running_status_stores_two_notes_on_the_status_channel)
{
    read_track(spell("00 93 3C 40  30 3E 40  00 FF 2F 00"));
    std::vector<note_entry> notes = stored_notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].pitch, 60);
    EXPECT_EQ(notes[1].pitch, 62);
    EXPECT_EQ(notes[1].channel, 3);
    EXPECT_EQ(notes[1].dt, 48);
}

TEST(read_event, deltas_of_unstored_events_count_towards_the_next_note)
{
    // note-on, note-off, note-on with velocity 0, control change, note-on
    read_track(spell("05 90 3C 40  10 80 3C 00  20 90 3C 00  30 B0 07 10  40 90 40 40  00 FF 2F 00"));
    std::vector<note_entry> notes = stored_notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].dt, 5);
    EXPECT_EQ(notes[0].special, 'C');
    EXPECT_EQ(notes[1].dt, 0x10 + 0x20 + 0x30 + 0x40);
    EXPECT_EQ(notes[1].special, ' ');
}

TEST(read_event, markers_need_a_note_and_the_last_one_wins)
{
    struct {
        const char* events;
        char marker;
    } cases[] = {
        {"00 A0 3C 10", 'A'}, {"00 B0 07 10", 'C'}, {"00 C0 05", 'P'}, {"00 D0 40", 'V'},
        {"00 E0 00 40", 'W'}, {"00 B0 07 10 00 B0 0A 10", 'C'}, {"00 B0 07 10 00 E0 00 40", 'W'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        read_track(spell(std::string("00 C0 01 00 90 3C 40 ") + c.events + " 00 FF 2F 00"));
        std::vector<note_entry> notes = stored_notes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].special, c.marker);
    }
}

TEST(read_event, meta_and_system_statuses_become_the_running_status)
{
    // After FF 2F 00 with bytes left, a data byte is the type of another meta event.
    conversion_result r = read_track(spell("00 FF 2F 00  00 03 04 \"Lead\"  00 FF 2F 00"), {.debug = 1});
    EXPECT_THAT(r.output, HasSubstr("MIDI: Track name 'Lead'.\r\n"));
    // After F7 the following bytes are the next delta time: no data is read.
    r = read_track(spell("00 F7 00 90 3C 40 00 FF 2F 00"));
    EXPECT_EQ(stored_notes().size(), 1u);
}

TEST(read_event, system_exclusive_skips_its_length_in_16_bits)
{
    struct {
        const char* events;
        const char* trace;
    } cases[] = {
        {"00 F0 05 7E 7F 09 01 F7", nullptr},
        {"00 F0 02 7E 7F", "SYSTEM EXCULSIVE: ended with 7f!\r\n"},
        // A count of zero reads nothing and has no closing 0xF7.
        {"00 F0 00", "SYSTEM EXCULSIVE: ended with 0!\r\n"},
        // 0x0100_0002 in 16 bits is 2.
        {"00 F0 88 80 80 02 01 F7", nullptr},
        // 0xFFFF in 16 bits is -1: nothing is skipped.
        {"00 F0 83 FF 7F 00 90 3C 40", "SYSTEM EXCULSIVE: ended with 0!\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        conversion_result r = read_track(spell(std::string(c.events) + " 00 FF 2F 00"), {.debug = 1});
        EXPECT_TRUE(r.errors.empty());
        if (c.trace != nullptr)
            EXPECT_THAT(r.output, HasSubstr(c.trace));
        else
            EXPECT_THAT(r.output, testing::Not(HasSubstr("SYSTEM EXCULSIVE")));
    }
}

TEST(read_event, traces_every_channel_event)
{
    conversion_result r = read_track(spell("00 92 3C 40  00 82 3C 10  00 A2 3C 20  00 B2 07 7F  00 C2 19  00 D2 40  00 E2 00 40  00 FF 2F 00"),
                                     {.debug = 1});
    EXPECT_THAT(r.output, HasSubstr("MIDI: NOTE On: chan 2: n=60,v=64,dt=0.\r\nCH = 2.\r\nDone reading note.\n"));
    EXPECT_THAT(r.output, HasSubstr("MIDI: NOTE Off: chan 2: 60,16.\r\nDone reading note.\n"));
    EXPECT_THAT(r.output, HasSubstr("After touch.\r\n"));
    EXPECT_THAT(r.output, HasSubstr("MIDI: Control change: c=2, 7,7f.\r\n"));
    EXPECT_THAT(r.output, HasSubstr("MIDI: Program change: 2,25.\r\n"));
    EXPECT_THAT(r.output, HasSubstr("MIDI: pressure: 2,64.\r\n"));
    EXPECT_THAT(r.output, HasSubstr("MIDI: Pitch wheel: 2,8192.\r\n"));
}

TEST(read_event, a_missing_status_is_reported_unless_overridden)
{
    conversion_result r = read_track(spell("00 3C 40 00 FF 2F 00"));
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors[0], "Unknown note type '0'.");

    // With -o the event is skipped and the data byte starts the next delta.
    r = read_track(spell("00 3C 40 00 90 3C 40 00 FF 2F 00"), {.override_errors = 1});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.result, 1);
}

TEST(read_event, a_delta_that_closes_the_chunk_ends_the_track)
{
    // Under F1..FE, or no status with -o, the chunk's last byte is a delta:
    // the track ends there instead of reading the pushed-back 0 for ever.
    struct {
        const char* events;
        tab_options_record options;
    } cases[] = {
        {"00 F1 00", {}},
        {"00 FE 05", {}},
        {"05", {.override_errors = 1}},
        {"00 90 3C 40 00 F8 7F", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        conversion_result r = read_track(spell(c.events), c.options);
        EXPECT_EQ(r.result, 1);
        EXPECT_TRUE(r.errors.empty());
    }
}

TEST(read_event, a_note_cut_by_the_end_of_the_chunk_completes_with_zeros)
{
    // The chunk says 3 bytes: the velocity reads as 0, so nothing is stored.
    conversion_result r = convert_bytes(header_chunk(0, 1, 96) + spell("\"MTrk\" 00 00 00 03 00 90 3C 40"), {.print_tab = 0});
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(stored_notes().empty());
}

TEST(read_event, the_end_of_the_file_inside_an_event_stores_nothing)
{
    // velocity -1 at end of file
    conversion_result r = convert_bytes(header_chunk(0, 1, 96) + spell("\"MTrk\" 00 00 00 20 00 90 3C"), {.print_tab = 0});
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_TRUE(stored_notes().empty());
}

// A long stream of every kind of event, with and without running status,
// deltas of one to five bytes and data bytes above 0x7F.
bytes mixed_events(uint32_t seed, int count)
{
    uint32_t state = seed;
    auto next = [&](uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    static constexpr uint32_t deltas[] = {0, 0, 0, 5, 96, 200, 16383, 16384, 2097152, 0x0FFFFFFF};
    bytes events = spell("00 90 3C 40");
    size_t data_bytes = 2;  // of the running status
    for (int i = 0; i < count; ++i) {
        bytes d = vlq(deltas[next(std::size(deltas))]);
        // Longer deltas wrap the accumulator.
        if (next(8) == 0)
            d = next(2) ? spell("8F FF FF FF 7F") : spell("81 80 80 80 80 00");
        const int kind = static_cast<int>(next(20));
        const int channel = static_cast<int>(next(16));
        const uint8_t a = static_cast<uint8_t>(next(next(4) == 0 ? 256 : 128));
        const uint8_t b = static_cast<uint8_t>(next(3) == 0 ? 0 : next(128));
        if (kind < 6) {
            events = events + d + bytes{static_cast<uint8_t>(0x90 | channel), a, b};
            data_bytes = 2;
        } else if (kind < 10) {
            // Under running status the first data byte must not look like a status.
            events = events + d + bytes{static_cast<uint8_t>(a & 0x7F)};
            if (data_bytes == 2)
                events.push_back(b);
        } else if (kind < 12) {
            events = events + d + bytes{static_cast<uint8_t>(0x80 | channel), a, b};
            data_bytes = 2;
        } else if (kind < 16) {
            const uint8_t status = static_cast<uint8_t>((0xA0 + 0x10 * next(5)) | channel);
            events = events + d + bytes{status, a};
            data_bytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            if (data_bytes == 2)
                events.push_back(b);
        } else {
            static const bytes others[] = {spell("F0 03 7E 7F F7"), spell("FF 03 04 \"Lead\""), spell("F8"),
                                           spell("FF 58 04 03 02 18 08")};
            events = events + d + others[kind - 16];
            // Meta and system statuses become the running status: restore one.
            events = events + spell("00 90 3C 00");
            data_bytes = 2;
        }
    }
    return events;
}

std::vector<std::tuple<int32_t, int, int, char>> notes_of_store()
{
    std::vector<std::tuple<int32_t, int, int, char>> notes;
    for (const note_entry& n : stored_notes())
        notes.emplace_back(n.dt, n.pitch, n.channel, n.special);
    return notes;
}

TEST(read_event, reads_long_streams_as_it_reads_them_byte_by_byte)
{
    // The trace turns the in-place decoding of channel events off, so a run
    // with it is the byte-by-byte reference. Chunks that end at every length
    // near the end of the stream, before the bytes that follow them or beyond
    // the end of the file, meet both edges inside events; with -o a stream
    // that starts without a status leaves a byte pushed back.
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const tab_options_record options = {.print_tab = 0, .override_errors = static_cast<int16_t>(seed % 2)};
        const bytes events = (seed % 2 ? spell("00 3C 40") : bytes{}) + mixed_events(seed, 600);
        for (size_t cut = events.size() - 200; cut <= events.size() + 8; ++cut) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", chunk of " << cut << " of " << events.size());
            const bytes file = header_chunk(0, 1, 96) + spell("\"MTrk\"") + u32(static_cast<uint32_t>(cut)) + events;
            conversion_result quick = convert_bytes(file, options);
            const auto quick_notes = notes_of_store();
            const int16_t quick_range[2] = {lowest_note, highest_note};
            const int32_t quick_left = track_bytes_left;
            tab_options_record traced_options = options;
            traced_options.debug = 1;
            conversion_result traced = convert_bytes(file, traced_options);
            EXPECT_GT(quick_notes.size(), 100u);
            EXPECT_EQ(quick_notes, notes_of_store());
            EXPECT_EQ(quick_range[0], lowest_note);
            EXPECT_EQ(quick_range[1], highest_note);
            EXPECT_EQ(quick_left, track_bytes_left);
            EXPECT_EQ(quick.errors, traced.errors);
            EXPECT_EQ(quick.result, traced.result);
        }
    }
}

TEST(read_event, a_marker_after_a_lost_track_record_reaches_no_note)
{
    // tab goes on after "Memory Exhausted!": the second chunk's notes join
    // the first track, but its first event, a control change, comes before
    // any note of the chunk and marks nothing, however it is decoded.
    const bytes song = midi_file_of(1, 96, {note_on(0, 0, 60, 9) + end_of_track(),
                                            spell("00 B0 07 10") + note_on(10, 0, 62, 9) + note_on(10, 0, 64, 9) +
                                                end_of_track()});
    for (int16_t debug : {0, 1}) {
        SCOPED_TRACE(debug);
        store_allocations_left = 2;  // the first record and its block
        conversion_result r = convert_bytes(song, {.debug = debug, .print_tab = 0});
        store_allocations_left = -1;
        EXPECT_EQ(r.errors, std::vector<std::string>{"Memory Exhausted!"});
        std::vector<note_entry> notes = stored_notes();
        ASSERT_EQ(notes.size(), 3u);
        EXPECT_EQ(notes[0].special, ' ');
        EXPECT_EQ(notes[1].dt, 10);
    }
}

TEST(read_event, one_call_reads_one_event)
{
    // Two notes and a control change under running status; each call takes
    // exactly the bytes of its event, even with the whole chunk in reach.
    midi_file file = file_of(spell("81 00 93 3C 40  30 3E 40  00 B3 07 10  00 FF 2F 00"));
    tab_options = {};
    reset_engine_state();
    start_track();
    track_bytes_left = static_cast<int32_t>(file.bytes.size());
    ASSERT_EQ(read_event(file), 1);
    EXPECT_EQ(file.position, 5u);
    EXPECT_EQ(track_bytes_left, 11);
    EXPECT_EQ(running_status, 0x93);
    EXPECT_EQ(total_track_time, 128);
    EXPECT_EQ(pending_ticks, 0);
    ASSERT_EQ(read_event(file), 1);
    EXPECT_EQ(file.position, 8u);
    EXPECT_EQ(total_track_time, 176);
    ASSERT_EQ(read_event(file), 1);
    EXPECT_EQ(file.position, 12u);
    EXPECT_EQ(running_status, 0xB3);
    std::vector<note_entry> notes = stored_notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].dt, 48);
    EXPECT_EQ(notes[1].special, 'C');
    free_tracks();
}

}
