// The score reader on small files spelled byte by byte: what it makes of
// notes, names, programs, tempos and meters, and how it grades damage.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "score/score.h"
#include "tests/support/midi_builder.h"

// Builds small MIDI files in memory, has read_score parse them, and compares the grade, the
// message and the score that come back. Input is spelled as hex text or joined from event helpers
// whose first argument is a delta time, while expected onsets are absolute ticks, so a case is
// checked by adding the deltas up. The tests share only constants and the small helper that passes
// a byte string on, so they can run in any order. A last test covers the table of program names
// without a file. Printing a note through int makes a failure show numbers and not raw characters.
void PrintTo(const score_note& n, std::ostream* out)
{
    *out << "{onset " << n.onset << ", duration " << n.duration << ", pitch " << int(n.pitch) << ", velocity "
         << int(n.velocity) << ", channel " << int(n.channel) << "}";
}

namespace {

// Callers pass temporaries and look at the result after those bytes are gone, so a reading must
// own its names and notes and never point into the file.
score_reading read(const bytes& file) { return read_score(file.data(), file.size()); }

using notes = std::vector<score_note>;

// A track of one note, 12 bytes long.
const bytes one_note = note_on(0, 0, 60, 100) + note_off(96, 0, 60) + end_of_track();

TEST(read_score, notes_get_onset_duration_velocity_and_channel)
{
    // Running status throughout, a velocity-0 note-off among 0x80 ones, a
    // chord whose notes keep the order they were struck in.
    const score_reading r = read(midi_file_of(0, 96, {spell(R"(
        v0   90 40 50     ; E4 struck first
        v0      3C 64     ; C4 under running status
        v96     3C 00     ; velocity 0 ends C4
        v0   80 40 40
        v48  C3 18        ; program 24 on channel 4
        v0   93 2D 70
        v100 FF 2F 00     ; A2 still sounding: it ends here
    )")}));
    ASSERT_EQ(r.grade, score_grade::complete) << r.message;
    EXPECT_EQ(r.message, "");
    // An ASSERT here, since a failure has to leave the test before the next line indexes the first
    // track.
    ASSERT_EQ(r.value.tracks.size(), 1u);
    const score_track& t = r.value.tracks[0];
    // C4 is released one event before E4 and still comes second: notes are listed as they were
    // struck, not as they ended. The A2 starts at 96 + 48 = 144 and gets its 100 ticks from the
    // delta of the end of track event.
    EXPECT_EQ(t.notes, (notes{{0, 96, 64, 80, 0}, {0, 96, 60, 100, 0}, {144, 100, 45, 112, 3}}));
    EXPECT_EQ(t.programs, (std::vector<score_program_change>{{144, 3, 24}}));
    // One bit for each channel used, counted from 0: status bytes 90 and 93 set bits 0 and 3.
    EXPECT_EQ(t.channels, 0b1001);
}

TEST(read_score, a_key_struck_again_ends_the_note_sounding_on_it)
{
    // Channels 1 and 2 both sound C4; only the same channel's strike ends a
    // note, and a note-off with nothing sounding ends nothing.
    const score_reading r = read(midi_file_of(0, 96,
        {note_on(0, 0, 60, 90) + note_on(10, 1, 60, 91) + note_on(20, 0, 60, 92) + note_off(30, 0, 60) +
         note_off(5, 0, 60) + note_off(5, 1, 60) + end_of_track()}));
    ASSERT_EQ(r.grade, score_grade::complete) << r.message;
    // The deltas add up to strikes at 0, 10 and 30 and releases at 60, 65 and 70. The strike at 30
    // closes the first note and opens another of 30 ticks; the release at 65 finds channel 0
    // silent; the one at 70 gives channel 1 its 70 - 10 = 60.
    EXPECT_EQ(r.value.tracks[0].notes, (notes{{0, 30, 60, 90, 0}, {10, 60, 60, 91, 1}, {30, 30, 60, 92, 0}}));
}

TEST(read_score, notes_still_sounding_end_with_their_track)
{
    struct {
        const char* name;
        bytes events;
        // Counted from the onset at tick 10, so it equals the delta between the strike and the
        // point where the track stops.
        uint32_t duration;
    } cases[] = {
        {"at the end of track event", note_on(10, 0, 60, 90) + end_of_track(50), 50},
        {"at the end of a chunk without one", note_on(10, 0, 60, 90) + spell("v30 B0 07 64"), 30},
        // What follows the end of the track in its chunk is not read.
        {"before what follows the end of track", note_on(10, 0, 60, 90) + end_of_track(5) + note_on(0, 0, 62, 90),
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second track strikes the same key on the same channel. A note left open by the first
        // would be closed there, and would show up as an extra or a wrong note.
        const score_reading r = read(midi_file_of(1, 96, {c.events, one_note}));
        ASSERT_EQ(r.grade, score_grade::complete) << r.message;
        EXPECT_EQ(r.value.tracks[0].notes, (notes{{10, c.duration, 60, 90, 0}}));
        // Nothing of it sounds on in the next track.
        EXPECT_EQ(r.value.tracks[1].notes, (notes{{0, 96, 60, 100, 0}}));
    }
}

TEST(read_score, the_name_is_the_first_track_name_with_control_characters_blanked)
{
    // Only meta type 0x03 names a track; 0x01 and 0x04 carry text too and must not be taken for
    // it.
    const score_reading r = read(midi_file_of(1, 96,
        {meta_text(0, 0x01, "a text, not a name") + meta_text(0, 0x03, "Lead\tGuitar\x7F\x01 caf\xE9") +
             meta_text(0, 0x03, "second name") + end_of_track(),
         meta_text(0, 0x04, "an instrument, not a name") + end_of_track()}));
    ASSERT_EQ(r.grade, score_grade::complete) << r.message;
    // Each control byte becomes one blank, so the length is unchanged: 0x7F, 0x01 and the real
    // space make the three blanks. 0xE9 is above the control range and passes through as a raw
    // byte, with no conversion of its encoding.
    EXPECT_EQ(r.value.tracks[0].name, "Lead Guitar   caf\xE9");
    EXPECT_EQ(r.value.tracks[1].name, "");
}

TEST(read_score, tempos_and_meters_of_all_tracks_come_in_tick_order)
{
    // Tempos are three bytes, high byte first, in microseconds per quarter note: 07 A1 20 is
    // 500000. A meter keeps its denominator as a power of two, so 6, 3 stands for 6/8.
    const score_reading r = read(midi_file_of(1, 480,
        {meta(0, 0x51, {0x07, 0xA1, 0x20}) + time_signature(0, 4, 2) + meta(960, 0x51, {0x06, 0x1A, 0x80}) +
             end_of_track(),
         // A tempo of two bytes says nothing and is left out.
         time_signature(0, 3, 2) + meta(0, 0x51, {0x07, 0xA1}) + meta(480, 0x51, {0x09, 0x27, 0xC0}) +
             time_signature(1440, 6, 3) + end_of_track()}));
    ASSERT_EQ(r.grade, score_grade::complete) << r.message;
    // The 600000 at tick 480 comes from the second track and lands between two tempos of the
    // first, so joining the lists track after track would not be enough. The malformed tempo costs
    // its own entry and leaves the grade complete.
    EXPECT_EQ(r.value.tempos, (std::vector<score_tempo>{{0, 500000}, {480, 600000}, {960, 400000}}));
    // Equal ticks keep the order of the tracks.
    EXPECT_EQ(r.value.meters, (std::vector<score_meter>{{0, 4, 2}, {0, 3, 2}, {1920, 6, 3}}));
}

TEST(read_score, key_signatures_of_all_tracks_come_in_tick_order)
{
    const score_reading r = read(midi_file_of(1, 96,
        {meta(0, 0x59, {0xFD, 0x01}) + meta(384, 0x59, {0x02, 0x00}) + end_of_track(),
         // A key of one byte says nothing and is left out.
         meta(0, 0x59, {0x01}) + meta(192, 0x59, {0x07, 0x00}) + end_of_track()}));
    ASSERT_EQ(r.grade, score_grade::complete) << r.message;
    // The first byte is signed: 0xFD is -3, three flats, and the second byte 1 makes it minor. The
    // key at 192 is the second track's and sorts between the two of the first.
    EXPECT_EQ(r.value.keys, (std::vector<score_key>{{0, -3, true}, {192, 7, false}, {384, 2, false}}));
}

TEST(read_score, a_note_longer_than_32_bits_of_ticks_is_kept_at_the_longest_duration)
{
    // Seventeen deltas of 0x0FFFFFFF hold the note on for more than 2^32 ticks.
    bytes rests;
    // Seventeen is the smallest count that works: sixteen such deltas make 4294967280, which still
    // fits in 32 bits. A delta needs an event after it, so a volume change that leaves the note
    // alone carries each one.
    for (int i = 0; i < 17; ++i)
        rests = rests + spell("v268435455 B0 07 64");
    const score_reading r = read(midi_file_of(0, 96, {note_on(0, 0, 60, 90) + rests + note_off(0, 0, 60)}));
    ASSERT_EQ(r.grade, score_grade::complete) << r.message;
    ASSERT_EQ(r.value.tracks[0].notes.size(), 1u);
    // The true length is 4563402735 ticks. Cut to 32 bits it would wrap to 268435439, a believable
    // but wrong duration, so the reader has to clamp.
    EXPECT_EQ(r.value.tracks[0].notes[0].duration, UINT32_MAX);
}

TEST(read_score, the_wheels_are_kept_as_changes_and_the_bend_range_by_channel)
{
    using kind = score_control_kind;
    auto c = [](uint64_t tick, kind k, int channel, int value) {
        // The casts are needed because braces reject a run-time int as narrowing when the target
        // is unsigned, and a scoped enum does not convert by itself.
        return score_control{tick, static_cast<uint64_t>(k), static_cast<uint64_t>(channel), static_cast<uint64_t>(value)};
    };
    // A repeated value is passed over; data entry counts only for parameter
    // 0 of its own channel, chosen in full (an NRPN or the null parameter
    // deselects it); a fine byte adds cents to the coarse one.
    const score_reading r = read(midi_file_of(0, 96, {spell(R"(
        v0  E0 00 50      ; wheel 10240 on channel 1
        v0     00 50      ; again, under running status: not kept
        v10 B0 01 40      ; modulation 64
        v0     01 40      ; again
        v0     65 00      ; parameter msb 0
        v0     64 00      ; lsb 0: the bend range
        v0     06 0C      ; 12 semitones
        v0     26 32      ; and 50 cents
        v0     63 00      ; NRPN: the range is no longer chosen
        v0     06 02      ; so this sets nothing
        v0  B1 06 05      ; channel 2 never chose the parameter
        v5  E1 7F 7F      ; wheel 16383 on channel 2
        v0  B0 65 00 v0 64 00 v0 26 63     ; a fine byte alone keeps the 12 semitones: 99 cents
        v0  B0 65 7F v0 64 7F v0 06 04     ; the null parameter
    )") + end_of_track()}));
    ASSERT_EQ(r.grade, score_grade::complete) << r.message;
    // The wheel sends its low seven bits first: 00 50 is 80 * 128 = 10240, and 7F 7F is 127 * 128
    // + 127 = 16383. The controllers that choose a parameter or enter its data are not listed as
    // controls.
    EXPECT_EQ(r.value.tracks[0].controls,
              (std::vector<score_control>{c(0, kind::pitch_wheel, 0, 10240), c(10, kind::modulation, 0, 64),
                                          c(15, kind::pitch_wheel, 1, 16383)}));
    // Ranges are in cents: 12 * 100, then + 50, then the fine byte replaced by 0x63, which is 99.
    // The coarse part must therefore be remembered by channel even after the parameter was
    // deselected. Two settings on the same tick are both kept, in file order.
    EXPECT_EQ(r.value.bend_ranges, (std::vector<score_bend_range>{{10, 1200, 0}, {10, 1250, 0}, {15, 1299, 0}}));
}

TEST(read_score, bend_ranges_of_all_tracks_come_by_channel_then_tick)
{
    // Channel 1 is set at tick 50 and channel 0 at 50 + 10 = 60, so the file's own order is the
    // reverse of the expected one. The second track's setting at 20 has to move ahead of the first
    // track's at 50.
    const score_reading r = read(midi_file_of(1, 96, {bend_range(50, 1, 12) + bend_range(10, 0, 3) + end_of_track(),
                                                     bend_range(20, 1, 5) + end_of_track()}));
    ASSERT_EQ(r.grade, score_grade::complete) << r.message;
    // Each setting is a coarse byte, then a fine one of 0 cents that repeats it.
    EXPECT_EQ(r.value.bend_ranges, (std::vector<score_bend_range>{{60, 300, 0}, {20, 500, 1}, {50, 1200, 1}}));
}

TEST(read_score, the_header_format_and_division_are_kept_as_given)
{
    // Nothing here is judged: even format 3 passes as complete. The division is read as a signed
    // 16-bit number, so 0xE728 becomes 59176 - 65536 = -6360, the negative form MIDI uses for
    // SMPTE time; callers must look at the sign before treating it as ticks per quarter.
    struct {
        int format;
        int division;
        int expected_division;
    } cases[] = {{0, 96, 96}, {1, 480, 480}, {2, 0x7FFF, 0x7FFF}, {3, 96, 96}, {1, 0xE728, -6360}};
    for (const auto& c : cases) {
        const score_reading r = read(midi_file_of(c.format, c.division, {one_note}));
        EXPECT_EQ(r.grade, score_grade::complete) << r.message;
        EXPECT_EQ(r.value.format, c.format);
        EXPECT_EQ(r.value.division, c.expected_division);
    }
}

TEST(read_score, other_chunks_are_skipped_and_system_events_keep_running_status)
{
    // The header announces two tracks while four chunks follow, so only MTrk chunks may count
    // towards it. The MIDI file standard lets system exclusive and meta events cancel running
    // status; this reader keeps it, and the bytes 3E 64 and 3C 00 depend on that.
    const bytes file = header_chunk(1, 2, 96) + spell(R"("XFIH" 00 00 00 03  01 02 03)") + track_chunk(spell(R"(
        v0  90 3C 64
        v0  F0 03 7E 7F F7     ; system exclusive
        v0     3E 64           ; running status goes on after it
        v0  F7 02 01 02        ; an escape
        v0  FF 01 01 "x"       ; and a meta event
        v10    3C 00
        v0     3E 00
        v0  FF 2F 00
    )")) + spell(R"("junk" 00 00 00 00)") + track_chunk(one_note);
    const score_reading r = read(file);
    ASSERT_EQ(r.grade, score_grade::complete) << r.message;
    ASSERT_EQ(r.value.tracks.size(), 2u);
    EXPECT_EQ(r.value.tracks[0].notes, (notes{{0, 10, 60, 100, 0}, {0, 10, 62, 100, 0}}));
    EXPECT_EQ(r.value.tracks[1].notes.size(), 1u);
}

TEST(read_score, damage_is_graded_incomplete_with_what_was_read_and_where)
{
    // Offsets in the messages count from the start of the file, from 0. The header chunk takes 14
    // bytes and a track's own header 8, so the first track's events begin at byte 22. With the 12
    // bytes of one_note there, the next chunk starts at 34 and its events at 42. An event cut
    // short is reported at its status byte, an overlong delta time at its first byte.
    const bytes two_tracks = header_chunk(1, 2, 96);
    struct {
        const char* name;
        bytes file;
        std::string message;
        // A damaged track still counts, with whatever was read from it. Damage inside a chunk
        // gives 2, because the chunk's length still leads to the next track; a short header chunk
        // gives 0, even with a whole track behind it.
        size_t tracks;
        size_t notes_of_first_track;
    } cases[] = {
        {"header cut short", spell(R"("MThd" 00 00 00 06 00 01)"),
         "the file ends at byte 10, inside the header chunk", 0, 0},
        {"header too short", spell(R"("MThd" u32:4 00 00 00 01 00 60)") + track_chunk(one_note),
         "the header chunk is 4 bytes long, 6 needed", 0, 0},
        {"header longer than the file", spell(R"("MThd" u32:100 00 00 00 01 00 60)"),
         "the header chunk announces 100 bytes; the file ends at byte 14", 0, 0},
        {"track chunk cut short", header_chunk(0, 1, 96) + spell("\"MTrk\" u32:12  00 90 3C 64 60"),
         "track 1 ends 7 bytes early (its chunk at byte 14 announces 12)", 1, 1},
        {"fewer tracks than announced", header_chunk(1, 3, 96) + track_chunk(one_note),
         "the header announces 3 tracks, the file ends after 1 (at byte 34)", 1, 1},
        {"cut inside a chunk header", header_chunk(1, 2, 96) + track_chunk(one_note) + spell("\"MTr\""),
         "the file ends at byte 37, inside the header of the chunk at byte 34", 1, 1},
        {"other chunk cut short", header_chunk(1, 1, 96) + spell("\"XFIH\" u32:100 01 02 03"),
         "chunk 'XFIH' at byte 14 ends 97 bytes early", 0, 0},
        {"unreadable chunk type", header_chunk(1, 1, 96) + spell("00 01 7F FF u32:100"),
         "chunk 0x00 0x01 0x7F 0xFF at byte 14 ends 100 bytes early", 0, 0},
        // Damage inside a chunk whose length is sound: the next track is read.
        {"data byte without a status", two_tracks + track_chunk(spell("00 3C 64")) + track_chunk(one_note),
         "track 1, byte 23: data byte 0x3C with no status before it", 2, 0},
        {"status byte among the data", two_tracks + track_chunk(spell("00 90 3C 90 00")) +
                                           track_chunk(one_note),
         "track 1, byte 25: status byte 0x90 where the data of a channel event belongs", 2, 0},
        {"status byte of no meaning", two_tracks + track_chunk(spell("00 90 3C 64  10 F4")) +
                                          track_chunk(one_note),
         "track 1, byte 27: status byte 0xF4 has no meaning in a MIDI file", 2, 1},
        {"delta time of five bytes", two_tracks + track_chunk(spell("00 90 3C 64  FF FF FF FF 7F 80 3C 00")) +
                                         track_chunk(one_note),
         "track 1, byte 26: the delta time is longer than four bytes", 2, 1},
        {"channel event cut by its chunk", two_tracks + track_chunk(spell("00 90 3C")) + track_chunk(one_note),
         "track 1, byte 23: the chunk ends inside a channel event", 2, 0},
        {"meta event longer than its chunk", two_tracks + track_chunk(spell("00 FF 03 20 \"ab\"")) +
                                                 track_chunk(one_note),
         "track 1, byte 23: the chunk ends inside a meta event of 32 bytes", 2, 0},
        {"system exclusive length cut", two_tracks + track_chunk(spell("00 F0 81")) + track_chunk(one_note),
         "track 1, byte 23: the chunk ends inside a system exclusive event", 2, 0},
        {"delta time without its event", two_tracks + track_chunk(spell("00 90 3C 64 60")) +
                                             track_chunk(one_note),
         "track 1, byte 26: the chunk ends after a delta time, without its event", 2, 1},
        {"damage in the second track", header_chunk(1, 2, 96) + track_chunk(one_note) + track_chunk(spell("00 3C")),
         "track 2, byte 43: data byte 0x3C with no status before it", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const score_reading r = read(c.file);
        EXPECT_EQ(r.grade, score_grade::incomplete);
        EXPECT_EQ(r.message, c.message);
        ASSERT_EQ(r.value.tracks.size(), c.tracks);
        // Cases without tracks have no first one to index; their note count is not looked at.
        if (c.tracks > 0) {
            EXPECT_EQ(r.value.tracks[0].notes.size(), c.notes_of_first_track);
        }
    }
}

TEST(read_score, a_note_cut_off_by_damage_ends_at_the_last_whole_event)
{
    // The delta time of 96 before the cut does not pass.
    const score_reading r = read(header_chunk(0, 1, 96) + spell("\"MTrk\" u32:12  00 90 3C 64  10 B0 07 64  60 80"));
    EXPECT_EQ(r.grade, score_grade::incomplete);
    // The controller 0x10 = 16 ticks after the strike is the last whole event. Had the cut event's
    // delta counted, the note would last 16 + 96 = 112.
    EXPECT_EQ(r.value.tracks[0].notes, (notes{{0, 16, 60, 100, 0}}));
}

TEST(read_score, only_the_first_damage_is_told)
{
    // Three things are wrong: a stray data byte in track 1, a meaningless status in track 2, and a
    // third track that is announced but absent. Reading goes on after the first, so later findings
    // must not overwrite its message.
    const score_reading r = read(header_chunk(1, 3, 96) + track_chunk(spell("00 3C")) + track_chunk(spell("00 F4")));
    EXPECT_EQ(r.grade, score_grade::incomplete);
    EXPECT_EQ(r.message, "track 1, byte 23: data byte 0x3C with no status before it");
    EXPECT_EQ(r.value.tracks.size(), 2u);
}

TEST(read_score, what_does_not_begin_with_a_header_chunk_is_invalid)
{
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes inside the strings; from a plain literal the text would
    // stop at the first one. The lower-case mthd is otherwise a full header, so the chunk type is
    // matched by case, and a RIFF wrapper is not opened to look for a MIDI file within.
    const std::string not_midi[] = {""s, "M"s, "MTh"s, "mthd\0\0\0\6\0\0\0\1\0\x60"s, "RIFF\x20\0\0\0RMIDdata"s,
                                    "MTrk\0\0\0\0"s, "Hello, this is a text file.\n"s};
    for (const std::string& text : not_midi) {
        SCOPED_TRACE(text);
        const score_reading r = read(bytes(text.begin(), text.end()));
        // Invalid is kept for input without the MThd mark. A file that has the mark but stops
        // inside the header is graded incomplete instead, as the damage cases show.
        EXPECT_EQ(r.grade, score_grade::invalid);
        EXPECT_EQ(r.message, "not a MIDI file: it does not begin with a header chunk (MThd)");
        EXPECT_TRUE(r.value.tracks.empty());
    }
    // The size claims enough bytes for a whole header, so the pointer has to be tested by itself
    // before anything is read through it.
    EXPECT_EQ(read_score(nullptr, 14).grade, score_grade::invalid);
}

TEST(general_midi_name, names_every_program_once_and_nothing_outside)
{
    // Most rows are the first program of a family of eight, where a name missing from the table
    // would shift everything after it. -1 and 128 lie just outside the valid range at either end.
    struct {
        int program;
        const char* name;
    } cases[] = {{0, "Acoustic Grand Piano"},    {7, "Clavi"},           {8, "Celesta"},
                 {24, "Acoustic Guitar (nylon)"}, {29, "Overdriven Guitar"}, {31, "Guitar harmonics"},
                 {32, "Acoustic Bass"},          {40, "Violin"},         {48, "String Ensemble 1"},
                 {56, "Trumpet"},                {64, "Soprano Sax"},    {72, "Piccolo"},
                 {80, "Lead 1 (square)"},        {88, "Pad 1 (new age)"}, {96, "FX 1 (rain)"},
                 {104, "Sitar"},                 {112, "Tinkle Bell"},   {120, "Guitar Fret Noise"},
                 {127, "Gunshot"},               {-1, ""},               {128, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(general_midi_name(c.program), c.name) << c.program;
    std::set<std::string> names;
    for (int program = 0; program < 128; ++program) {
        // Must stop the test on failure, as building a std::string from a null pointer on the next
        // line is undefined.
        ASSERT_NE(general_midi_name(program), nullptr);
        EXPECT_NE(std::string(general_midi_name(program)), "") << program;
        names.insert(general_midi_name(program));
    }
    // A set drops repeats, so 128 entries prove that no two programs share a name.
    EXPECT_EQ(names.size(), 128u);
}

}
