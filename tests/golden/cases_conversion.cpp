// Conversions that complete: the worked examples, the track layout, the
// extra lines, chords, the analysis and the debug trace.
#include "tests/golden/golden.h"

namespace {

// Builds the runs in which a conversion completes, each pairing switches with MIDI bytes made in
// memory. The helpers join delta times, status bytes and data into tracks, and conversion_cases()
// places them, or tracks written inline, into golden_case entries. Entries are filled by position,
// so the status stays at its default of 1 unless a later member must be given. Most files have 96
// ticks to the beat, which makes a 4/4 bar 384 ticks and a 3/4 bar 288.
bytes control_change(uint32_t delta, int channel, int controller, int value)
{
    return vlq(delta) + bytes{static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller), static_cast<uint8_t>(value)};
}

// Ten columns, every extra line: a C chord, a marked note, a note below the
// range, a bar that falls into the last column, a note out of reach.
bytes ten_column_example()
{
    // Added up, the deltas put the chord at tick 0, notes 65, 66 and 67 at 96, 192 and 288, and
    // note 40 at 384, the start of the second 4/4 bar. The control change has delta 0, so it
    // shares tick 96 with note 65 and delays nothing after it. Channels count from 0, so 9 is MIDI
    // channel 10.
    return midi_file_of(1, 96, {
        note_on(0, 0, 60, 100) + note_on(0, 0, 64, 100) + note_on(0, 0, 67, 100) +
        note_on(96, 0, 65, 100) + control_change(0, 0, 7, 100) +
        note_on(96, 0, 66, 100) + note_on(96, 0, 67, 100) +
        note_on(96, 9, 40, 100) + note_on(128, 9, 69, 100) + note_on(128, 9, 70, 100) + note_on(128, 9, 71, 100) +
        note_on(96, 0, 98, 100) + end_of_track()});
}

// Track 2 in 3/4 with a name and an instrument; the third note opens the third bar.
bytes three_four_example()
{
    // A 3/4 bar is 3 * 96 = 288 ticks, and the last note falls at 96 + 96 + 384 = 576 = 2 * 288,
    // so changing a delta before it moves it off the bar line. The 2 in the time signature is a
    // power of two and means a denominator of 4.
    return midi_file_of(1, 96, {
        meta_text(0, 0x03, "Tempo track") + end_of_track(),
        meta_text(0, 0x03, "Lead") + meta_text(0, 0x04, "Guitar") + time_signature(0, 3, 2) +
        note_on(0, 0, 64, 90) + note_on(96, 0, 67, 90) + note_off(96, 0, 67) + note_on(384, 0, 69, 90) +
        end_of_track()});
}

// A C chord and a G chord, each held for a beat.
bytes two_chords()
{
    return midi_file_of(0, 96, {
        note_on(0, 0, 60, 80) + note_on(0, 0, 64, 80) + note_on(0, 0, 67, 80) +
        note_on(96, 0, 55, 80) + note_on(0, 0, 59, 80) + note_on(0, 0, 62, 80) + note_on(0, 0, 67, 80) +
        end_of_track()});
}

bytes notes(std::initializer_list<int> pitches)
{
    bytes events;
    // The first note is at tick 0 and each later one 48 ticks on, half a beat, so eight notes fill
    // a 4/4 bar and the ninth, at 8 * 48 = 384, opens the next.
    uint32_t delta = 0;
    for (int p : pitches) {
        events = events + note_on(delta, 0, p, 100);
        delta = 48;
    }
    return midi_file_of(0, 96, {events + end_of_track()});
}

// One track of every kind of event, for the debug trace.
bytes every_event_kind()
{
    // The bytes 30 3C 40 carry no status and rely on the 93 of the note_on just before them, so no
    // other event may come between the two. From there the deltas 48, six times 16 and 144 add up
    // to 288, a whole 6/8 bar (6 * 96 * 4 / 8), so note 47 opens the second bar.
    return midi_file_of(1, 96, {
        meta(0, 0x00, {0x00, 0x07}) + meta_text(0, 0x01, "Text\tevent") + meta_text(0, 0x02, "(c) 1995") +
        meta_text(0, 0x03, "Bass\x01") + meta_text(0, 0x04, "Fretless") + meta_text(0, 0x05, "la") +
        meta_text(0, 0x06, "Verse") + meta_text(0, 0x07, "Cue") + meta_text(0, 0x0A, "Misc") +
        meta(0, 0x20, {0x05}) + meta(0, 0x21, {0x00}) + meta(0, 0x51, {0x07, 0xA1, 0x20}) +
        meta(0, 0x54, {0, 0, 0, 0, 0}) + time_signature(0, 6, 3) + meta(0, 0x59, {0xFF, 0x00}) +
        meta(0, 0x74, {1, 2}) + meta(0, 0x7F, {0x43, 0x10}) +
        spell("00 F0 05 7E 7F 09 01 F7   00 F0 02 7E 7F   00 F7") +
        note_on(0, 3, 45, 64) + spell("30 3C 40   ; running status") + spell("10 A3 3C 20") +
        spell("10 C3 19   10 D3 40   10 E3 00 40   10 83 3C 00   10 93 3C 00") +
        note_on(144, 3, 47, 70) + end_of_track()});
}

}

std::vector<golden_case> conversion_cases()
{
    std::vector<golden_case> cases;
    cases.push_back({"ten_columns_every_line", "Show that ten columns with channel, special and chord lines render as the worked example.",
                     {"-c", "10", "-l", "-s", "-h", "song.mid"}, ten_column_example()});
    cases.push_back({"three_four_debug", "Show that a 3/4 track traces its layout and bars in debug mode.",
                     {"-d", "song.mid"}, three_four_example()});
    cases.push_back({"chord_block", "Show that the chord line names C and G and the chord block draws both.",
                     {"-h", "song.mid"}, two_chords()});
    cases.push_back({"default_switches", "Show that the default output is banner, summary, headers and tab lines.",
                     {"song.mid"}, three_four_example()});
    cases.push_back({"raw_track", "Show that -r leaves out the summary and the track headers.",
                     {"-r", "song.mid"}, three_four_example()});
    cases.push_back({"every_event_kind_debug", "Show that every event and meta kind has its trace line, in reading order.",
                     {"-d", "-s", "-l", "song.mid"}, every_event_kind()});
    cases.push_back({"force_fit", "Show that -f folds notes below and above the neck back onto it.",
                     {"-f", "song.mid"}, notes({30, 51, 98, 104, 127})});
    cases.push_back({"no_force_fit", "Show that without -f those notes are marked as out of range.",
                     {"song.mid"}, notes({30, 51, 98, 104, 127})});
    cases.push_back({"wide_line", "Show that -c 60 sizes the tab line to sixty columns.",
                     {"-c", "60", "song.mid"}, notes({52, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84, 86,
                                                      52, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84, 86,
                                                      52, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84, 86})});
    // The status 1 is the default, but it has to be written out because the input comes after it
    // in golden_case. The input is two empty lines.
    cases.push_back({"wait_return", "Show that -w pauses for RETURN after each tab line, reading one line of input each time.",
                     {"-w", "-c", "10", "song.mid"}, notes({52, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76}), 1, "\n\n"});
    cases.push_back({"tuning_transpose", "Show that drop D and a transpose of 3 move the frets.",
                     {"-g", "1", "-t", "3", "song.mid"}, notes({50, 52, 55, 57, 62, 67})});
    // The analysis report.
    cases.push_back({"analysis_low", "Show that a lowest note of 40 suggests a transpose of 12.",
                     {"-p", "-a", "song.mid"}, notes({40, 64, 72})});
    // The suggestion is what brings the lowest note to 52: here 40 + 12 is already 52.
    cases.push_back({"analysis_equal", "Show that a transpose of 12 brings the same file to equality.",
                     {"-p", "-a", "-t", "12", "song.mid"}, notes({40, 64, 72})});
    // 40 + 5 = 45, which is 7 short of 52.
    cases.push_back({"analysis_transpose_5", "Show that with a transpose of 5 the suggestion is 7.",
                     {"-p", "-a", "-t", "5", "song.mid"}, notes({40, 64, 72})});
    cases.push_back({"analysis_drop_d", "Show that drop D with a lowest note of 50 needs no transpose.",
                     {"-p", "-a", "-g", "1", "song.mid"}, notes({50, 62})});
    cases.push_back({"analysis_high", "Show that a lowest note of 64 suggests -12.",
                     {"-p", "-a", "song.mid"}, notes({64, 76})});
    cases.push_back({"analysis_single_note", "Show that a single note 60 is both lowest and highest, C5.",
                     {"-a", "song.mid"}, notes({60})});
    cases.push_back({"analysis_no_notes", "Show that a file without notes names 255 and 0.",
                     {"-p", "-a", "song.mid"}, midi_file_of(0, 96, {end_of_track()})});
    // FF is above 127, the limit for a MIDI data byte. 255 = 21 * 12 + 3, and three semitones
    // above C is D#, hence D#21.
    cases.push_back({"analysis_note_255", "Show that a note number of 255 is named D#21.",
                     {"-p", "-a", "song.mid"}, midi_file_of(0, 96, {spell("00 90 FF 40 00 FF 2F 00")})});
    // The file summary and the tracks.
    cases.push_back({"zero_tracks", "Show that a header of 0 tracks gives the banner, the summary and an empty line.",
                     {"song.mid"}, header_chunk(1, 0, 96)});
    cases.push_back({"empty_tracks_counted", "Show that tracks without notes are counted and print nothing.",
                     {"-h", "song.mid"}, midi_file_of(2, 96, {end_of_track(), bytes{}, note_on(0, 0, 60, 1) + end_of_track()})});
    // 3/4 and 6/8 both give bars of 288 ticks here, so the second notes of tracks 2 and 4 open a
    // new bar under the inherited signature. Under 4/4, tick 288 would still lie inside the first
    // bar.
    cases.push_back({"inherited_time_signature", "Show that tracks without a time signature inherit the previous track's.",
                     {"song.mid"}, midi_file_of(1, 96, {time_signature(0, 3, 2) + end_of_track(), note_on(0, 0, 60, 9) + note_on(288, 0, 62, 9) + end_of_track(),
                                                      time_signature(0, 6, 3) + note_on(0, 0, 64, 9) + end_of_track(), note_on(0, 0, 65, 9) + note_on(288, 0, 67, 9) + end_of_track()})});
    cases.push_back({"header_texts", "Show that the name, copyright, text and instrument head a track, blanked and trimmed.",
                     {"song.mid"}, midi_file_of(1, 96, {meta_text(0, 0x02, "A\tB") + meta_text(0, 0x03, "Bass\t\r\n") + meta_text(0, 0x01, "caf\xe9") +
                                                      meta_text(0, 0x04, std::string(120, 'x')) + note_on(0, 0, 60, 9) + end_of_track()})});
    // The length 5 covers the first note (00 90 3C 40) and the delta 60 of the second, so the
    // chunk ends just before that note's status byte.
    cases.push_back({"chunk_shorter_than_events", "Show that an event crossing the end of its chunk is completed with zeros.",
                     {"-d", "song.mid"}, header_chunk(0, 1, 96) + spell("\"MTrk\" 00 00 00 05  00 90 3C 40 60 90 3E 40 00 FF 2F 00")});
    // The chunk announces 64 bytes and 7 follow: the file stops after pitch 3E, where the velocity
    // is due.
    cases.push_back({"file_ends_quietly", "Show that a file ending inside an event's data ends the reading quietly.",
                     {"song.mid"}, header_chunk(0, 1, 96) + spell("\"MTrk\" 00 00 00 40  00 90 3C 40 60 90 3E")});
    cases.push_back({"override_skips_unknown", "Show that -o skips a missing status and an unknown meta type.",
                     {"-o", "-d", "song.mid"}, midi_file_of(0, 96, {spell("00 3C 40") + meta(0, 0x60, {0x00}) + note_on(0, 0, 60, 9) + end_of_track()})});
    cases.push_back({"override_other_chunk", "Show that with -o a chunk of another name is decoded as a track.",
                     {"-o", "song.mid"}, header_chunk(0, 1, 96) + spell("\"XTrk\" 00 00 00 08") + note_on(0, 0, 64, 9) + end_of_track()});
    // -r matters here: with -o alone this format is refused at the summary, which -r leaves out.
    cases.push_back({"override_format_3_raw", "Show that with -o and -r a format 3 file is written in full.",
                     {"-o", "-r", "song.mid"}, midi_file_of(3, 96, {note_on(0, 0, 60, 9) + end_of_track()})});
    // -6360 is E7 28 in two's complement: -25 in the high byte for 25 frames a second, and 40
    // ticks a frame in the low one. Such ticks measure time, not beats, so they give no bar
    // length.
    cases.push_back({"smpte_division", "Show that a negative division gives no bar lines.",
                     {"-d", "song.mid"}, midi_file_of(0, -6360, {note_on(0, 0, 60, 9) + note_on(384, 0, 62, 9) + note_on(384, 0, 64, 9) + end_of_track()})});
    // The bar length works out as 0 ticks, so stepping from bar to bar would make no progress. In
    // 4/4, note 62 at tick 384 would open the second bar.
    cases.push_back({"zero_bar_length", "Show that a time signature of 0/4 gives no bar lines and the track still ends.",
                     {"song.mid"}, midi_file_of(0, 96, {time_signature(0, 0, 2) + note_on(0, 0, 60, 9) + note_on(384, 0, 62, 9) + end_of_track()})});
    cases.push_back({"huge_denominator", "Show that a time-signature power of 15 or more stores 0 and gives no bar lines.",
                     {"song.mid"}, midi_file_of(0, 96, {time_signature(0, 4, 200) + note_on(0, 0, 60, 9) + note_on(384, 0, 62, 9) + end_of_track()})});
    // Twelve notes at eight to the bar put the bar line before the ninth, 74, at tick 384.
    cases.push_back({"bar_split_over_lines", "Show that a bar that takes the last column of a line is split: \"|  \" then \"  |\".",
                     {"-c", "10", "song.mid"}, notes({60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79})});
    return cases;
}
