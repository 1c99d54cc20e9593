// Lengths and counts that lie: every length field at the values where 16-
// and 32-bit arithmetic turns, variable-length quantities longer than four
// bytes, announced track counts, divisions and time signatures no song has.
#include <gtest/gtest.h>

#include "tests/hostile/hostile_case.h"

namespace {

// Read as signed 16 bits these are 0, 1, 32767, -32768, -1, 0 and -1; read as signed 32 bits only
// the last two are negative. The rows below use both readings, so a new value needs its expected
// result worked out for each table.
const uint32_t turning_lengths[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x80000000u, 0xFFFFFFFFu};

// Gives lower-case digits without a prefix, since the result becomes part of a test name, where
// GoogleTest takes only letters, digits and underscores.
std::string hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "%x", value);
    return text;
}

// These are 20 bytes: 8 for the text and 4 for each of the other three events. The expected byte
// counts and headers in track_length_rows depend on this size and on the first four bytes, 00 FF
// 03 04.
bytes lead_events()
{
    return meta_text(0, 0x03, "Lead") + note_on(0, 0, 64, 90) + note_on(96, 0, 67, 90) + end_of_track();
}
// 16 bytes long, which also enters the counts in track_length_rows. The text has type 04 and not
// 03 because meta_rows requires that no "Name: " appears anywhere in the output, and a text of
// type 03 prints one.
bytes bass_events() { return meta_text(0, 0x04, "Bass") + note_on(0, 1, 45, 90) + end_of_track(); }
bytes two_tracks() { return midi_file_of(1, 96, {lead_events(), bass_events()}); }
bytes one_track() { return midi_file_of(0, 96, {lead_events()}); }

// Overwrites four bytes in a copy of the file, so its size and everything else stay as they were.
// The field must lie wholly inside the file: `offset` is not checked.
bytes with_u32_at(bytes file, size_t offset, uint32_t value)
{
    const bytes field = u32(value);
    std::copy(field.begin(), field.end(), file.begin() + static_cast<long>(offset));
    return file;
}

// 32-bit values as the five-byte quantities a 32-bit accumulator reads back.
bytes long_vlq(uint32_t value)
{
    // The result has five bytes even for small values: 1 becomes 80 80 80 80 01 and 0xFFFFFFFF
    // becomes 8F FF FF FF 7F. The first byte carries only the top four bits of the value.
    bytes out;
    for (int shift = 28; shift > 0; shift -= 7)
        out.push_back(static_cast<uint8_t>(0x80 | ((value >> shift) & 0x7F)));
    out.push_back(static_cast<uint8_t>(value & 0x7F));
    return out;
}

// Exactly 8 bytes follow `first` in its chunk, a note and the end of the track, so an event that
// takes too much swallows the note and leaves track 1 empty. The second track is intact and shows
// whether the reading finds the next chunk again.
bytes with_first_event(const bytes& first)
{
    return midi_file_of(1, 96, {first + note_on(0, 0, 64, 90) + end_of_track(), bass_events()});
}

// Fills only what the rows have in common; arguments, expected texts, reference and time limit
// keep the defaults of hostile_case until the caller sets them. `name` becomes the test's name, so
// it must be unique across all tables.
hostile_case row(std::string name, std::string shows, bytes midi, int status = 1, std::string message = "")
{
    hostile_case c;
    c.name = std::move(name);
    c.shows = std::move(shows);
    c.midi = std::move(midi);
    c.status = status;
    c.message = std::move(message);
    return c;
}

std::vector<hostile_case> header_length_rows()
{
    std::vector<hostile_case> rows;
    // Offset 4 is just behind the four letters that open the header chunk. The expected output is
    // not spelled out: check_case converts the undamaged song as well and compares the two.
    for (uint32_t length : turning_lengths) {
        hostile_case c = row("header_length_" + hex(length),
                             "Show that the header chunk's length field is never read: the file converts as with 6.",
                             with_u32_at(two_tracks(), 4, length));
        c.same_output_as_reference = true;
        c.reference = two_tracks();
        rows.push_back(c);
    }
    return rows;
}

std::vector<hostile_case> track_length_rows()
{
    // The first track's length field is at byte 18; its data are 20 bytes.
    const std::string next_header_in_data = "Unknown track header '00 ff 03 04'.  Not MIDI!";
    // The expected header is the start of the first track's own data: delta 00, then FF 03 04 of
    // the text event. It shows up whenever the reader takes no byte of the track and looks for the
    // next chunk at once.
    std::vector<hostile_case> rows;
    rows.push_back(row("track_length_0", "Show that after a track of length 0 its data are taken for the next track header.",
                       with_u32_at(two_tracks(), 18, 0), 255, next_header_in_data));
    rows.push_back(row("track_length_1", "Show that a track of one byte ends in its delta and then meets the status 0.",
                       with_u32_at(two_tracks(), 18, 1), 255, "Unknown note type '0'."));
    // Past its end the track runs on into the second chunk: 'M' is a delta,
    // 'T' (0x54, SMPTE) a meta type under the running status, and the second
    // track's events follow until the file ends 44 bytes into the track.
    for (uint32_t length : {0x7FFFu, 0x8000u, 0xFFFFu})
        rows.push_back(row("track_length_" + hex(length), "Show that a track longer than the file reads to its end and stops there.",
                           with_u32_at(two_tracks(), 18, length), 255,
                           "Premature end of track: " + std::to_string(length - 44) + " bytes to go."));
    // The file ends after the track's 20 bytes, and 32767 - 20 = 32747.
    rows.push_back(row("single_track_length_7fff", "Show that the bytes to go are counted from the track's own length.",
                       with_u32_at(one_track(), 18, 0x7FFF), 255, "Premature end of track: 32747 bytes to go."));
    for (uint32_t length : {0x80000000u, 0xFFFFFFFFu})
        rows.push_back(row("track_length_" + hex(length), "Show that a length of 2^31 or more is negative: no event is read.",
                           with_u32_at(two_tracks(), 18, length), 255, next_header_in_data));
    // With a single announced track no further header is looked for, so the same negative length
    // that is an error in two_tracks ends here as a normal conversion with one empty track.
    hostile_case negative_last = row("single_track_length_80000000", "Show that a last track of negative length is empty.",
                                     with_u32_at(one_track(), 18, 0x80000000u));
    negative_last.present = {"Empty Tracks: 1\r\n"};
    negative_last.absent = {"Track 1:"};
    rows.push_back(negative_last);
    return rows;
}

std::vector<hostile_case> system_exclusive_rows()
{
    std::vector<hostile_case> rows;
    // For 0x8000, 0xFFFF and 0xFFFFFFFF the 16-bit count is negative and for 0x80000000 it is 0,
    // so nothing is skipped and the note right after the length must still be read.
    for (uint32_t length : turning_lengths) {
        // Only as many data bytes as a count of 0 or 1 would read follow.
        bytes event = spell("00 F0") + long_vlq(length) + (length == 1 ? bytes{0x55} : bytes{});
        hostile_case c = row("system_exclusive_" + hex(length),
                             "Show that the count of a system-exclusive message is its length's low 16 bits, signed.",
                             with_first_event(event));
        // A count of 32767 exceeds the 8 bytes left in the chunk, so the note and the end of the
        // track are taken as message data.
        if (length == 0x7FFF) {
            c.shows = "Show that a system-exclusive message longer than its chunk ends the track, and the next is read whole.";
            c.present = {"Empty Tracks: 1\r\n", "Track 2:"};
            c.absent = {"Track 1:"};
        } else {
            c.present = {"Empty Tracks: 0\r\n", "Track 1:", "Track 2:"};
        }
        rows.push_back(c);
    }
    return rows;
}

std::vector<hostile_case> meta_rows()
{
    std::vector<hostile_case> rows;
    for (uint32_t length : turning_lengths) {
        // For 0x7FFF the text runs on into the note behind it. The note's delta is 00, which
        // serves as the NUL that ends the printed text after "Lead".
        const bytes data = length == 1 ? bytes{'X'} : length == 0x7FFF ? bytes{'L', 'e', 'a', 'd'} : bytes{};
        hostile_case c = row("meta_text_" + hex(length), "Show that a text's count is its length's low 16 bits, signed.",
                             with_first_event(spell("00 FF 03") + long_vlq(length) + data));
        c.args = {"-d", "song.mid"};
        if (length == 1) {
            c.present = {"Name: X.\r\n"};
        } else if (length == 0x7FFF) {
            c.shows = "Show that a text longer than its chunk takes the rest of the track and ends at its first NUL.";
            c.present = {"MIDI: Track name 'Lead'.\r\n", "Empty Tracks: 1\r\n", "Track 2:"};
            c.absent = {"Track 1:"};
        } else {
            c.present = {"MIDI: Track name ''.\r\n", "Track 1:"};
            c.absent = {"Name: "};
        }
        rows.push_back(c);
    }
    // The length 81 FF 7F is 16384 + 127 * 128 + 127 = 32767, again far more than the 8 bytes that
    // remain.
    hostile_case skipped = row("sequencer_data_beyond_chunk", "Show that skipped meta data longer than the chunk end the track there.",
                               with_first_event(spell("00 FF 7F 81 FF 7F")));
    skipped.present = {"Empty Tracks: 1\r\n", "Track 2:"};
    rows.push_back(skipped);
    // The tempo takes three bytes whatever its length says: those of the note.
    hostile_case tempo = row("tempo_length_0", "Show that a tempo of length 0 still takes its three bytes.",
                             with_first_event(spell("00 FF 51 00")));
    // The three bytes are 00 90 40, the delta, status and key of the note, so track 1 has no note
    // left.
    tempo.present = {"Empty Tracks: 1\r\n"};
    rows.push_back(tempo);
    // The time signature takes the note's bytes: 0 over 2^144, which is 0.
    hostile_case signature = row("time_signature_over_the_note", "Show that a time signature 0/0 read from other bytes is carried to the next track.",
                                 with_first_event(spell("00 FF 58 81 FF 7F")));
    // The numerator is the note's delta 00 and the power its status byte 0x90, which is 144.
    signature.present = {"Track 2:", "Time Signature: 0/0.\r\n"};
    rows.push_back(signature);
    return rows;
}

std::vector<hostile_case> quantity_rows()
{
    struct quantity {
        const char* name;
        bytes encoded;
        int32_t value;
    };
    // In five_bytes each byte adds a 1 in its own group: 2^28 + 2^21 + 2^14 + 2^7 + 1 = 270549121.
    // In bits_past_32 the only set bit ends at 2^39 and is lost. The parentheses in bytes(99,
    // 0x80) matter: they give 99 copies, while braces would give two bytes.
    const quantity quantities[] = {
        {"five_bytes", spell("81 81 81 81 01"), 270549121},
        {"five_bytes_all_ones", spell("8F FF FF FF 7F"), -1},
        {"ten_bytes", spell("FF FF FF FF FF FF FF FF FF 7F"), -1},
        {"hundred_bytes", bytes(99, 0x80) + bytes{0x00}, 0},
        {"bits_past_32", spell("90 80 80 80 80 00"), 0},
    };
    std::vector<hostile_case> rows;
    // The note before it has delta 0, so the total track time is the decoded quantity alone,
    // printed as a signed number.
    for (const quantity& q : quantities) {
        hostile_case c = row(std::string("delta_") + q.name, "Show that a delta time of any length wraps at 32 bits.",
                             midi_file_of(0, 96, {note_on(0, 0, 64, 90) + q.encoded + spell("FF 2F 00")}));
        c.args = {"-d", "-p", "song.mid"};
        c.present = {"Total track time: " + std::to_string(q.value) + ".\r\n"};
        rows.push_back(c);
    }
    // Three bytes of ones make 2097151. The expected total is 128 times that, 268435328: one more
    // shift by seven bits that adds nothing.
    hostile_case to_chunk_end = row("delta_to_chunk_end", "Show that a delta time cut by the chunk's end ends there.",
                                    midi_file_of(0, 96, {note_on(0, 0, 64, 90) + spell("FF FF FF")}));
    to_chunk_end.args = {"-d", "-p", "song.mid"};
    to_chunk_end.present = {"Total track time: 268435328.\r\n"};
    rows.push_back(to_chunk_end);
    // Here the chunk announces 100 bytes but the file holds only 6 of them, the note's 4 and two
    // of the delta, which leaves 94 to go.
    hostile_case to_file_end = row("delta_to_file_end", "Show that a delta time cut by the file's end is a premature end.",
                                   header_chunk(0, 1, 96) + spell("\"MTrk\" u32:100") + note_on(0, 0, 64, 90) + spell("FF FF"),
                                   255, "Premature end of track: 94 bytes to go.");
    to_file_end.args = {"-d", "song.mid"};
    to_file_end.present = {"Read Var: Invalid variable length value.\n"};
    rows.push_back(to_file_end);
    hostile_case long_length = row("meta_length_five_bytes", "Show that a meta length of five bytes is read whole.",
                                   with_first_event(spell("00 FF 01 80 80 80 80 05 \"hello\"")));
    long_length.args = {"-d", "song.mid"};
    long_length.present = {"MIDI: Text Event 'hello'.\r\n", "Track 1:"};
    rows.push_back(long_length);
    return rows;
}

std::vector<hostile_case> track_count_rows()
{
    std::vector<hostile_case> rows;
    // As signed 16-bit numbers these counts are 32767, -32768 and -1. The negative ones must not
    // be taken for "no tracks": the reader still goes on to the missing second header.
    for (int count : {0x7FFF, 0x8000, 0xFFFF}) {
        hostile_case c = row("announced_" + hex(static_cast<uint32_t>(count)),
                             "Show that more announced tracks than chunks stop at the first missing header, before any output.",
                             header_chunk(1, count, 96) + track_chunk(lead_events()), 255, "Can't read MIDI track header, status=0.");
        c.absent = {"QUINTARO"};
        rows.push_back(c);
    }
    // The last byte of the end-of-track event is missing: the reading ends quietly.
    bytes cut_track = lead_events();
    cut_track.pop_back();
    // The chunk announces 100 bytes and holds 19. Since its last event is cut, the reading stops
    // without an error, and only the writing can notice that track 2 is missing.
    const bytes quiet_end = spell("\"MTrk\" u32:100") + cut_track;
    for (int count : {0x7FFF, 0xFFFF}) {
        hostile_case c = row("announced_" + hex(static_cast<uint32_t>(count)) + "_file_ends_in_a_track",
                             "Show that the writing names the first missing track and stops.",
                             header_chunk(1, count, 96) + quiet_end, 255, "Can't find track 2 !");
        // The count is printed as signed 16 bits, so 0xFFFF must appear as -1.
        c.present = {"Tracks:       " + std::to_string(static_cast<int16_t>(count)) + "\r\n", "Track 1:"};
        rows.push_back(c);
    }
    hostile_case no_tab = row("announced_ffff_without_tablature", "Show that without tablature the missing tracks are never looked for.",
                              header_chunk(1, 0xFFFF, 96) + quiet_end);
    // The file is the one that fails above with "Can't find track 2 !"; only the arguments differ.
    // The lowest note is the lead's 64, printed as E5.
    no_tab.args = {"-p", "-a", "song.mid"};
    no_tab.present = {"Lowest note:  E5.\r\n"};
    rows.push_back(no_tab);
    // 200,000 track chunks and a last one cut short: before the writing meets
    // the missing track, it has looked up every one of them in turn.
    bytes many = header_chunk(1, 0xFFFF, 96);
    const bytes empty_track = track_chunk(end_of_track());
    for (int t = 0; t < 200000; ++t)
        many.insert(many.end(), empty_track.begin(), empty_track.end());
    many = many + spell("\"MTrk\" u32:100 00 FF 2F");
    // The 200,000 chunks and the cut one make 200,001 tracks, so 200002 is the first one missing.
    // An announced 0xFFFF therefore must not end the reading after 65,535 chunks. The empty tracks
    // come to 200001 - 3 * 65536 = 3393.
    hostile_case many_tracks = row("announced_ffff_with_200000_tracks",
                                   "Show that a file of 200,000 tracks is written in time that grows with the tracks, not with their square.",
                                   many, 255, "Can't find track 200002 !");
    many_tracks.present = {"Empty Tracks: 3393\r\n"};  // 200,001 empty tracks, counted in 16 bits
    rows.push_back(many_tracks);
    // Each track ends in an event that announces 32767 more bytes: a system-
    // exclusive message, a text, skipped sequencer data.
    bytes long_ends = header_chunk(1, 0xFFFF, 96);
    const bytes long_end_tracks = track_chunk(spell("00 F0 81 FF 7F")) + track_chunk(spell("00 FF 01 81 FF 7F")) +
                                  track_chunk(spell("00 FF 7F 81 FF 7F"));
    for (int t = 0; t < 130000; ++t)
        long_ends.insert(long_ends.end(), long_end_tracks.begin(), long_end_tracks.end());
    long_ends = long_ends + spell("\"MTrk\" u32:100 00 FF 2F");
    // 130,000 rounds of three tracks and the cut one make 390,001, so the missing track is 390002.
    // The run fails by its time limit if the cost follows the announced lengths.
    hostile_case long_end_rows = row("tracks_ending_in_long_events",
                                     "Show that 390,000 tracks that each end in an event announcing 32767 bytes take time by their bytes, not by what they announce.",
                                     long_ends, 255, "Can't find track 390002 !");
    long_end_rows.args = {"song.mid"};
    long_end_rows.seconds = 6;  // without the stop at the chunk's end the run takes some 20 times as long
    rows.push_back(long_end_rows);
    hostile_case none = row("announced_0", "Show that a header of 0 tracks reads none of the chunks that follow.",
                            header_chunk(1, 0, 96) + track_chunk(lead_events()));
    none.present = {"Tracks:       0\r\n", "Empty Tracks: 0\r\n"};
    none.absent = {"Track 1:"};
    rows.push_back(none);
    return rows;
}

std::vector<hostile_case> division_rows()
{
    // At division 96 a 4/4 bar has 4 * 96 = 384 ticks, so each note starts a bar of its own.
    const bytes three_bars = note_on(0, 0, 64, 90) + note_on(384, 0, 67, 90) + note_on(384, 0, 69, 90) + end_of_track();
    std::vector<hostile_case> rows;
    // As signed 16-bit numbers these are 0, -1, -32768 and -6360, the form in which the -d output
    // must show them.
    for (int division : {0, 0xFFFF, 0x8000, 0xE728}) {
        hostile_case c = row("division_" + hex(static_cast<uint32_t>(division)),
                             "Show that a zero or negative division gives no bar lines.", midi_file_of(0, division, {three_bars}));
        c.args = {"-d", "song.mid"};
        c.present = {"MIDI: division " + std::to_string(static_cast<int16_t>(division)) + ".\r\n"};
        c.absent = {"| |"};
        rows.push_back(c);
    }
    // The counterpart to the rows above: it proves that these notes do produce "| |", without
    // which its absence there would mean nothing.
    hostile_case ordinary = row("division_96", "Show that the same notes at division 96 have their bar lines.",
                                midi_file_of(0, 96, {three_bars}));
    ordinary.present = {"| |"};
    rows.push_back(ordinary);
    return rows;
}

std::vector<hostile_case> all_rows()
{
    std::vector<hostile_case> rows;
    // A new table must be added to this list to be run. Its function needs the same signature as
    // the others, because the braces deduce a single pointer type.
    for (auto make : {header_length_rows, track_length_rows, system_exclusive_rows, meta_rows, quantity_rows,
                      track_count_rows, division_rows})
        for (hostile_case& c : make())
            rows.push_back(std::move(c));
    return rows;
}

class lying_lengths : public testing::TestWithParam<hostile_case> {};

TEST_P(lying_lengths, end_as_the_reading_rules_say)
{
    check_case(GetParam());
}

// The rows are built and copied when the tests are registered, before the first one runs,
// including the files with hundreds of thousands of tracks.
INSTANTIATE_TEST_SUITE_P(hostile, lying_lengths, testing::ValuesIn(all_rows()),
                         [](const testing::TestParamInfo<hostile_case>& info) { return info.param.name; });

// Show that every denominator byte gives its power of two while it fits 16
// bits and 0 (no bar lines) from 2^15 on, with the output ending normally.
TEST(time_signature, denominators_two_to_the_0_to_255)
{
    // One folder serves all 256 runs; each pass overwrites song.mid before it starts the program.
    scratch_directory dir;
    for (int power = 0; power <= 255; ++power) {
        SCOPED_TRACE("2^" + std::to_string(power));
        write_bytes(dir / "song.mid", midi_file_of(0, 96, {time_signature(0, 4, power) + note_on(0, 0, 64, 90) +
                                                           note_on(1536, 0, 67, 90) + end_of_track()}));
        const program_result run = run_limited(dir.path(), {"song.mid"});
        expect_sound_end(run);
        EXPECT_EQ(run.status, 1);
        // 2^14 = 16384 is the last power that fits signed 16 bits. The test for 15 also keeps the
        // shift from being evaluated with powers an int cannot take.
        const int denominator = power >= 15 ? 0 : 1 << power;
        EXPECT_NE(run.output.find("Time Signature: 4/" + std::to_string(denominator) + ".\r\n"), std::string::npos);
        // 1536 ticks are 4 bars of 4/4; bars of 4/2^p have 4 * 96 * 4 / 2^p ticks.
        const uint32_t bar = denominator == 0 ? 0 : 1536u / static_cast<uint32_t>(denominator);
        // A bar can be 0 ticks long although the denominator is not 0: for 2^10 it is 1536 / 1024
        // = 1 tick, but for 2^11 the division 1536 / 2048 gives 0. Powers 11 to 14 therefore print
        // their denominator and still have no bar lines.
        if (bar == 0) {
            EXPECT_EQ(run.output.find("| |"), std::string::npos);
        } else {
            EXPECT_NE(run.output.find("| |"), std::string::npos);
        }
    }
}

}
