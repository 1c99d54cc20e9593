// The JSON writer: the document read back with a strict reader, field by
// field on arrangements made by hand, the escaping of names, the pieces it
// streams, and the schema's invariants over the arranger's own output.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "arranger/arrangement.h"
#include "bench/midi_generator.h"
#include "json/playable_json.h"
#include "tests/support/json_reader.h"
#include "tests/support/midi_builder.h"

namespace {

// The channel counts from 0 here, as in the score; the document counts from 1, so the 0 passed
// below comes back as 1.
score_note note(uint64_t onset, uint32_t duration, uint8_t pitch, uint8_t velocity, uint8_t channel)
{
    return score_note{onset, duration, pitch, velocity, channel};
}

// Two tracks; the second holds a chord of four notes at tick 0 and one note
// in the second bar of 3/4.
score small_score()
{
    // The two tracks let a test ask for the second alone and see that positions and numbers stay
    // right. The velocities run from 80 to 84, so each note can be told from its neighbours, even
    // the two of pitch 52.
    score s;
    s.format = 1;
    s.division = 96;
    // The second tempo gives a whole number, 60,000,000 / 400,000 = 150 beats a minute, so the
    // test can compare the bpm exactly.
    s.tempos = {{0, 500000}, {288, 400000}};
    // The denominator is kept as a power of two: 2 stands for 4, which is what the document shows.
    // A bar is then 3 x 96 = 288 ticks, so the note at tick 300 falls in the second bar.
    s.meters = {{0, 3, 2}};
    s.tracks.resize(2);
    s.tracks[0].name = "Tempo";
    s.tracks[1].name = "Guitar";
    s.tracks[1].programs = {{0, 0, 25}};
    s.tracks[1].channels = 1;
    s.tracks[1].notes = {note(0, 96, 48, 80, 0), note(0, 96, 52, 81, 0), note(1, 96, 52, 82, 0),
                         note(2, 96, 100, 83, 0), note(300, 48, 20, 84, 0)};
    return s;
}

// Builds one note of an arrangement. `source` is the note's index in its score track. A merged or
// dropped note is given string 0 and fret 0, and the document is expected to show null for both.
// `fold` counts octaves and `reason` matters for dropped notes, hence the defaults.
arranged_note placed(uint32_t source, uint8_t pitch, uint8_t sounding, note_fate fate, uint8_t string, uint8_t fret,
                     int8_t fold = 0, drop_reason reason = drop_reason::none)
{
    // The braces zero every field first, so one not set below has no stray value.
    arranged_note n{};
    n.source = source;
    n.pitch = pitch;
    n.sounding = sounding;
    n.fold = fold;
    n.fate = fate;
    n.reason = reason;
    n.string = string;
    n.fret = fret;
    return n;
}

// The second track of small_score, arranged by hand: C3 and E3 played,
// the second E3 merged, the high note dropped, the low one folded up.
arranged_track hand_arrangement()
{
    arranged_track t;
    t.index = 1;
    t.octave_shift = -1;
    // The notes stand in column order, since each column names a run of them. On a standard guitar
    // the positions fit the sounding pitches: string 5 fret 3 is 45 + 3 = 48, string 4 fret 2 is
    // 50 + 2 = 52, and the folded note is 20 + 2 x 12 = 44, which is string 6 fret 4. The octave
    // shift plays no part in these hand-made numbers; the test expects them back as given.
    t.notes = {placed(0, 48, 48, note_fate::played, 5, 3), placed(1, 52, 52, note_fate::played, 4, 2),
               placed(2, 52, 52, note_fate::merged, 0, 0),
               placed(3, 100, 100, note_fate::dropped, 0, 0, 0, drop_reason::outside_span),
               placed(4, 20, 44, note_fate::folded, 6, 4, 2)};
    // Each column holds its tick, its bar from 0, the index of its first note, its number of notes
    // and an index into chord_names, -1 for no chord. So the first takes notes 0 to 3 and is named
    // C5, and the second takes note 4 alone and has no name.
    t.columns = {{0, 0, 0, 4, 0}, {300, 1, 4, 1, -1}};
    t.chord_names = {"C5"};
    t.counts.played = 2;
    t.counts.merged = 1;
    t.counts.dropped = 1;
    t.counts.folded = 1;
    // folded_by is indexed by the number of octaves and dropped_by by the reason's enum value.
    // Both must agree with the totals above and with the notes, since nothing here adds them up.
    t.counts.folded_by[2] = 1;
    t.counts.dropped_by[static_cast<size_t>(drop_reason::outside_span)] = 1;
    // 12.5 has an exact binary form, so the test can compare it with == after the trip through
    // text.
    t.cost = 12.5;
    t.hand_movement = 3;
    t.long_shifts = 0;
    t.hard_stretches = 1;
    return t;
}

// Joins the pieces into one string for the tests that look at the whole document. The writer's
// returned reason is not kept: a document that stopped short shows up as text the strict reader
// refuses.
std::string json_of(const score& s, const playable_request& r, const track_arranger& arrange)
{
    std::string text;
    write_playable_json(s, r, arrange, [&text](std::string_view piece) { text.append(piece); });
    return text;
}

// Show every field of the document on a small arrangement: the head, the
// guitar, the settings, and a track's counts, figures, columns and notes.
TEST(playable_json, writes_every_field)
{
    const score s = small_score();
    playable_request r;
    r.file_name = "song.mid";
    // One flag for each track by its index: the first is left out, the second wanted.
    r.tracks = {false, true};
    r.arrange.instrument.capo = 2;
    r.arrange.span = 5;
    r.arrange.fold = false;
    r.arrange.transpose = -3;
    r.arrange.octave = octave_choice::written;
    std::vector<size_t> asked;
    // The callback notes each index it is asked for, so the test also shows that a track nobody
    // requested is never arranged.
    const json_value doc = json_reader::read(json_of(s, r, [&](size_t i) {
        asked.push_back(i);
        return hand_arrangement();
    }));
    EXPECT_EQ(asked, std::vector<size_t>{1});

    EXPECT_EQ(doc["file"].string(), "song.mid");
    EXPECT_EQ(doc["format"].integer(), 1);
    EXPECT_EQ(doc["division"].integer(), 96);
    ASSERT_EQ(doc["tempos"].size(), 2u);
    EXPECT_EQ(doc["tempos"][1]["tick"].integer(), 288);
    EXPECT_EQ(doc["tempos"][1]["microseconds_per_quarter"].integer(), 400000);
    EXPECT_EQ(doc["tempos"][1]["bpm"].number, 150);
    ASSERT_EQ(doc["meters"].size(), 1u);
    EXPECT_EQ(doc["meters"][0]["numerator"].integer(), 3);
    EXPECT_EQ(doc["meters"][0]["denominator"].integer(), 4);

    const json_value& g = doc["guitar"];
    EXPECT_EQ(g["tuning"].string(), "standard");
    ASSERT_EQ(g["open"].size(), 6u);
    // `open` runs from the lowest string to the highest, the reverse of string numbers: open[0] is
    // string 6 and open[5] is string 1. The pitches are those without the capo, so 40 stays 40
    // with a capo at 2.
    EXPECT_EQ(g["open"][0].integer(), 40);
    EXPECT_EQ(g["open"][5].integer(), 64);
    EXPECT_EQ(g["capo"].integer(), 2);
    EXPECT_EQ(g["frets"].integer(), 21);

    const json_value& settings = doc["settings"];
    EXPECT_EQ(settings["fingering"].string(), "playable");
    EXPECT_EQ(settings["octave"].string(), "written");
    EXPECT_EQ(settings["transpose"].integer(), -3);
    EXPECT_EQ(settings["strum"].integer(), 6);  // a 64th note of 96 ticks a quarter
    EXPECT_EQ(settings["span"].integer(), 5);
    EXPECT_FALSE(settings["fold"].flag);
    EXPECT_EQ(settings["channels"].size(), 15u);  // all but 10

    ASSERT_EQ(doc["tracks"].size(), 1u);
    const json_value& t = doc["tracks"][0];
    // Tracks are numbered from 1 by their place in the score, not in the list: the only track
    // listed here is still number 2.
    EXPECT_EQ(t["number"].integer(), 2);
    EXPECT_EQ(t["name"].string(), "Guitar");
    EXPECT_EQ(t["instrument"].string(), general_midi_name(25));
    EXPECT_EQ(t["octave_shift"].integer(), -1);
    EXPECT_EQ(t["counts"]["played"].integer(), 2);
    EXPECT_EQ(t["counts"]["folded"].integer(), 1);
    EXPECT_EQ(t["counts"]["merged"].integer(), 1);
    EXPECT_EQ(t["counts"]["dropped"].integer(), 1);
    EXPECT_EQ(t["counts"]["folded_by"][2].integer(), 1);
    EXPECT_EQ(t["counts"]["dropped_by"]["outside_span"].integer(), 1);
    // A reason that dropped nothing is still written, with a count of 0, so a reader can rely on
    // the key.
    EXPECT_EQ(t["counts"]["dropped_by"]["collision"].integer(), 0);
    EXPECT_EQ(t["figures"]["cost"].number, 12.5);
    EXPECT_EQ(t["figures"]["hand_movement"].integer(), 3);
    EXPECT_EQ(t["figures"]["hard_stretches"].integer(), 1);

    ASSERT_EQ(t["columns"].size(), 2u);
    const json_value& chord = t["columns"][0];
    EXPECT_EQ(chord["tick"].integer(), 0);
    EXPECT_EQ(chord["bar"].integer(), 1);
    EXPECT_EQ(chord["chord"].string(), "C5");
    ASSERT_EQ(chord["notes"].size(), 4u);
    const json_value& e3 = chord["notes"][1];
    EXPECT_EQ(e3["pitch"].integer(), 52);
    EXPECT_EQ(e3["string"].integer(), 4);
    EXPECT_EQ(e3["fret"].integer(), 2);
    EXPECT_EQ(e3["fate"].string(), "played");
    // `octaves` is expected on a folded note and `reason` on a dropped one; a played note has
    // neither key, not a null.
    EXPECT_FALSE(e3.has("octaves"));
    EXPECT_FALSE(e3.has("reason"));
    EXPECT_EQ(e3["source"].integer(), 1);
    EXPECT_EQ(e3["onset"].integer(), 0);
    EXPECT_EQ(e3["duration"].integer(), 96);
    EXPECT_EQ(e3["velocity"].integer(), 81);
    EXPECT_EQ(e3["channel"].integer(), 1);
    const json_value& merged = chord["notes"][2];
    EXPECT_EQ(merged["fate"].string(), "merged");
    EXPECT_TRUE(merged["string"].is_null());
    EXPECT_TRUE(merged["fret"].is_null());
    EXPECT_EQ(merged["onset"].integer(), 1);
    const json_value& dropped = chord["notes"][3];
    EXPECT_EQ(dropped["fate"].string(), "dropped");
    EXPECT_EQ(dropped["reason"].string(), "outside_span");
    EXPECT_TRUE(dropped["string"].is_null());

    const json_value& second = t["columns"][1];
    EXPECT_EQ(second["bar"].integer(), 2);
    EXPECT_TRUE(second["chord"].is_null());
    const json_value& folded = second["notes"][0];
    EXPECT_EQ(folded["fate"].string(), "folded");
    // The note's own fold only: the track's octave_shift of -1 is reported apart and not added in.
    EXPECT_EQ(folded["octaves"].integer(), 2);
    EXPECT_EQ(folded["sounding"].integer(), 44);
    EXPECT_EQ(folded["string"].integer(), 6);
}

// Show the document of a score with nothing in it: no tracks, no tempos,
// still valid JSON; and an empty track gives an empty list of columns.
TEST(playable_json, empty_parts_are_empty_lists)
{
    score s;
    // As two bytes this is 0xE8 0x08: -24 for 24 frames a second and 8 ticks a frame, since -24 x
    // 256 + 8 = -6136. Ticks then measure time, not quarters, so the strum is written as 0.
    s.division = -6136;  // SMPTE: no 64th note to take
    playable_request r;
    const json_value none = json_reader::read(json_of(s, r, [](size_t) { return arranged_track{}; }));
    EXPECT_EQ(none["tracks"].size(), 0u);
    EXPECT_EQ(none["tempos"].size(), 0u);
    EXPECT_EQ(none["settings"]["strum"].integer(), 0);

    // The request names no tracks, and that means all of them, so the new track appears without
    // being asked for. It has no program and no name, and both come out as null, not as an empty
    // string.
    s.tracks.resize(1);
    const json_value one = json_reader::read(json_of(s, r, [](size_t) { return arranged_track{}; }));
    ASSERT_EQ(one["tracks"].size(), 1u);
    EXPECT_EQ(one["tracks"][0]["columns"].size(), 0u);
    EXPECT_TRUE(one["tracks"][0]["instrument"].is_null());
    EXPECT_TRUE(one["tracks"][0]["name"].is_null());
}

struct escape_case {
    const char* shows;
    std::string raw;
    std::string json;  // what the writer gives, quotes included
};

// GoogleTest finds this by argument lookup and prints the case's label where it would otherwise
// dump the struct's raw bytes.
void PrintTo(const escape_case& c, std::ostream* out) { *out << c.shows; }

class json_escaping : public testing::TestWithParam<escape_case> {};

// Show that any bytes become a valid JSON string, and how.
TEST_P(json_escaping, gives_valid_utf8)
{
    const escape_case& c = GetParam();
    // The exact comparison pins the form of each escape; reading the result back checks separately
    // that it is JSON at all.
    const std::string written = json_string(c.raw);
    EXPECT_EQ(written, c.json);
    EXPECT_NO_THROW(json_reader::read(written)) << written;
}

// A byte outside a valid sequence is converted alone: 0x80 to 0xBF become C2 and the same byte,
// 0xC0 to 0xFF become C3 and the byte less 0x40. So the overlong C0 AF gives C3 80 C2 AF, and a
// bad sequence of four bytes gives eight. Strings with a zero byte need their length spelled out,
// or they would end at the zero.
INSTANTIATE_TEST_SUITE_P(cases, json_escaping, testing::Values(
    escape_case{"plain", "Lead guitar", "\"Lead guitar\""},
    escape_case{"quote and backslash", "say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
    escape_case{"control characters", std::string("a\nb\tc\x01\x1f\x7f", 8), "\"a\\nb\\tc\\u0001\\u001f\\u007f\""},
    escape_case{"a zero byte", std::string("a\0b", 3), "\"a\\u0000b\""},
    escape_case{"valid UTF-8 kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8\""},
    escape_case{"Latin-1 byte", "caf\xE9", "\"caf\xC3\xA9\""},
    escape_case{"overlong form", "\xC0\xAF", "\"\xC3\x80\xC2\xAF\""},
    escape_case{"surrogate", "\xED\xA0\x80", "\"\xC3\xAD\xC2\xA0\xC2\x80\""},
    escape_case{"cut short", "\xE2\x82", "\"\xC3\xA2\xC2\x82\""},
    escape_case{"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"\xC3\xB4\xC2\x90\xC2\x80\xC2\x80\""},
    escape_case{"a stray continuation", "\x80", "\"\xC2\x80\""}));

// Show that every string of 1 to 3 bytes over a set of tricky bytes reads
// back as JSON, and that plain ASCII survives unchanged.
TEST(json_escaping, any_short_byte_string)
{
    // The set holds the edges of the UTF-8 rules: the first and last continuation bytes (80, BF),
    // the lead bytes at the limits (C2, DF, E0, ED, EF, F0, F4), bytes that never occur (F5, FF),
    // and 90 and A0, where the allowed second byte changes after E0, ED, F0 and F4. Twenty bytes
    // in three places make 8000 strings.
    const unsigned char tricky[] = {0x00, 0x0A, 0x1F, '"', '\\', 'A', 0x7F, 0x80, 0xBF, 0xC2, 0xDF,
                                    0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x90};
    for (unsigned char a : tricky)
        for (unsigned char b : tricky)
            for (unsigned char c : tricky) {
                // The list of characters keeps zero bytes, which a C string would stop at.
                const std::string raw{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                const std::string written = json_string(raw);
                ASSERT_NO_THROW(json_reader::read(written)) << written;
                // Only ASCII must come back byte for byte. A higher byte may have been read as
                // Latin-1 and so return as two.
                if (a < 0x80 && b < 0x80 && c < 0x80) {
                    ASSERT_EQ(json_reader::read(written).string(), raw);
                }
            }
}

// Show that a name with odd bytes reaches the document escaped, and that
// the head's names are escaped too.
TEST(playable_json, names_are_escaped)
{
    score s = small_score();
    // 0xEF would open a sequence of three bytes, but the "s" after it cannot continue one, so it
    // is read as Latin-1 and comes back as C3 AF.
    s.tracks[1].name = std::string("Ta\xEFs \"solo\"\t\x01", 13);
    playable_request r;
    r.file_name = "dir\\new\nfile.mid";
    const json_value doc = json_reader::read(json_of(s, r, [](size_t) { return hand_arrangement(); }));
    EXPECT_EQ(doc["file"].string(), "dir\\new\nfile.mid");
    EXPECT_EQ(doc["tracks"][1]["name"].string(), "Ta\xC3\xAFs \"solo\"\t\x01");
}

// Show that a large document comes in pieces of about 64 KiB that make the
// whole, and that CR LF line ends change nothing but the line ends.
TEST(playable_json, streams_in_pieces)
{
    score s;
    s.division = 480;
    s.tracks.resize(1);
    arranged_track big;
    // Every note gets a column of its own. At 480 ticks a quarter a 4/4 bar is 1920 ticks, or 192
    // columns 10 ticks apart, hence the bar i / 192.
    for (uint32_t i = 0; i < 50000; ++i) {
        s.tracks[0].notes.push_back(note(i * 10, 10, 60, 90, 0));
        big.notes.push_back(placed(i, 60, 60, note_fate::played, 2, 1));
        big.columns.push_back({uint64_t{i} * 10, i / 192, i, 1, -1});
    }
    playable_request r;
    std::vector<size_t> sizes;
    std::string text;
    // The callback returns a copy, so `big` is still whole for the second run with other line
    // ends.
    write_playable_json(s, r, [&](size_t) { return big; }, [&](std::string_view piece) {
        sizes.push_back(piece.size());
        text.append(piece);
    });
    ASSERT_GT(sizes.size(), 10u);
    // The limit is 81,920 bytes, 16 KiB above the nominal 64 KiB, since a piece may run over a
    // little before it is sent.
    for (size_t n : sizes)
        EXPECT_LE(n, size_t{80} << 10);
    const json_value doc = json_reader::read(text);
    ASSERT_EQ(doc["tracks"][0]["columns"].size(), 50000u);
    // 49999 / 192 is 260 counted from 0, so the last column is in bar 261.
    EXPECT_EQ(doc["tracks"][0]["columns"][49999]["bar"].integer(), 49999 / 192 + 1);

    r.text.line_end = "\r\n";
    const std::string crlf = json_of(s, r, [&](size_t) { return big; });
    std::string back;
    // Every line feed must follow a carriage return, and taking the carriage returns out must give
    // the first text again. This works because control characters inside strings are escaped, so a
    // raw CR or LF can only be a line end.
    for (size_t i = 0; i < crlf.size(); ++i) {
        if (crlf[i] == '\n') {
            ASSERT_EQ(crlf[i - 1], '\r');
        }
        if (crlf[i] != '\r')
            back += crlf[i];
    }
    EXPECT_EQ(back, text);
}

// --- over the arranger itself ------------------------------------------------

json_value arranged_json(const score& s, const playable_request& r)
{
    // Uses the overload without a callback, so the writer has the tracks arranged itself and the
    // tests below cover both together.
    std::string text;
    write_playable_json(s, r, [&text](std::string_view piece) { text.append(piece); });
    return json_reader::read(text);
}

// Show an open C chord (C3 E3 G3 C4 E4 together) as a guitarist plays it:
// x32010, named C, every note played at its pitch.
TEST(playable_json, open_c_chord)
{
    // Only the first note-off has a time step, 96 ticks; the others follow at 0, so all five notes
    // start and end together and form one column.
    const bytes file = midi_file_of(0, 96, {note_on(0, 0, 48, 90) + note_on(0, 0, 52, 90) + note_on(0, 0, 55, 90) +
                                            note_on(0, 0, 60, 90) + note_on(0, 0, 64, 90) + note_off(96, 0, 48) +
                                            note_off(0, 0, 52) + note_off(0, 0, 55) + note_off(0, 0, 60) +
                                            note_off(0, 0, 64) + end_of_track()});
    const score_reading reading = read_score(file.data(), file.size());
    ASSERT_EQ(reading.grade, score_grade::complete);
    playable_request r;
    r.arrange.octave = octave_choice::sounding;
    const json_value doc = arranged_json(reading.value, r);
    ASSERT_EQ(doc["tracks"].size(), 1u);
    const json_value& t = doc["tracks"][0];
    EXPECT_EQ(t["counts"]["played"].integer(), 5);
    ASSERT_EQ(t["columns"].size(), 1u);
    const json_value& column = t["columns"][0];
    EXPECT_EQ(column["chord"].string(), "C");
    EXPECT_EQ(column["bar"].integer(), 1);
    // Keyed by pitch, so the test does not depend on the order of the notes within the column.
    std::map<int64_t, std::pair<int64_t, int64_t>> by_pitch;  // pitch -> string, fret
    for (const json_value& n : column["notes"].items)
        by_pitch[n["pitch"].integer()] = {n["string"].integer(), n["fret"].integer()};
    // Each position is the open string plus the fret: 45 + 3 = 48, 50 + 2 = 52, 55 + 0, 59 + 1 =
    // 60, 64 + 0. String 6 is absent, the x of x32010.
    const std::map<int64_t, std::pair<int64_t, int64_t>> x32010 = {
        {48, {5, 3}}, {52, {4, 2}}, {55, {3, 0}}, {60, {2, 1}}, {64, {1, 0}}};
    EXPECT_EQ(by_pitch, x32010);
}

// Show the schema's invariants over generated files in several guitars:
// every note of an arranged channel appears once with its own onset,
// velocity and channel; a note on a string sounds there through the tuning
// and capo; no column uses a string twice; the counts add up.
TEST(playable_json, invariants_over_generated_files)
{
    struct guitar_case {
        const char* tuning;
        int capo;
        bool fold;
    };
    const guitar_case guitars[] = {{"standard", 0, true}, {"dadgad", 3, true}, {"drop-d", 0, false}};
    // The guitar repeats every 3 seeds and the transposition every 5, so the first 15 seeds
    // already try each guitar with each transposition from -2 to 2.
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        generator_options options;
        options.small = true;
        options.seed = seed;
        options.tracks = 3;
        options.notes_per_track = 80;
        const generated_midi file = generate_midi(options);
        const score_reading reading = read_score(file.bytes.data(), file.bytes.size());
        ASSERT_NE(reading.grade, score_grade::invalid);
        const score& s = reading.value;
        const guitar_case& gc = guitars[seed % 3];
        playable_request r;
        std::string error;
        ASSERT_TRUE(parse_tuning(gc.tuning, r.arrange.instrument, error)) << error;
        // Set after the tuning is parsed into the same instrument, so the capo stands whatever the
        // parser wrote there.
        r.arrange.instrument.capo = gc.capo;
        r.arrange.fold = gc.fold;
        // The cast comes before the subtraction: in the seed's unsigned type, 0 - 2 would wrap to
        // a huge number.
        r.arrange.transpose = static_cast<int>(seed % 5) - 2;
        const json_value doc = arranged_json(s, r);
        const guitar& g = r.arrange.instrument;
        ASSERT_EQ(doc["tracks"].size(), s.tracks.size());
        for (size_t ti = 0; ti < s.tracks.size(); ++ti) {
            const json_value& t = doc["tracks"][ti];
            const score_track& source = s.tracks[ti];
            const int64_t shift = t["octave_shift"].integer();
            // Counts rather than flags, so a note written twice is caught as well as one left out.
            std::vector<int> seen(source.notes.size(), 0);
            uint64_t fates[4] = {};
            for (const json_value& column : t["columns"].items) {
                std::set<int64_t> strings;
                for (const json_value& n : column["notes"].items) {
                    const int64_t k = n["source"].integer();
                    // These checks stop the test before a bad index reaches the two vectors; the
                    // sign is checked first because the cast would turn -1 into a huge size.
                    ASSERT_GE(k, 0);
                    ASSERT_LT(static_cast<size_t>(k), source.notes.size());
                    ++seen[static_cast<size_t>(k)];
                    const score_note& m = source.notes[static_cast<size_t>(k)];
                    EXPECT_EQ(n["pitch"].integer(), m.pitch);
                    EXPECT_EQ(n["onset"].integer(), static_cast<int64_t>(m.onset));
                    EXPECT_EQ(n["velocity"].integer(), m.velocity);
                    EXPECT_EQ(n["channel"].integer(), m.channel + 1);
                    const std::string& fate = n["fate"].string();
                    const bool on_string = fate == "played" || fate == "folded";
                    // Slots 0 to 3 are played, folded, merged and dropped. Any other word lands in
                    // the last slot and upsets the comparison with the dropped count.
                    fates[fate == "played" ? 0 : fate == "folded" ? 1 : fate == "merged" ? 2 : 3]++;
                    if (!on_string) {
                        EXPECT_TRUE(n["string"].is_null());
                        EXPECT_TRUE(n["fret"].is_null());
                        continue;
                    }
                    const int64_t string = n["string"].integer();
                    const int64_t fret = n["fret"].integer();
                    // The range must hold before the string number goes to sounding_pitch below.
                    ASSERT_GE(string, 1);
                    ASSERT_LE(string, 6);
                    EXPECT_GE(fret, 0);
                    EXPECT_LE(fret, top_fret(g));
                    EXPECT_TRUE(strings.insert(string).second) << "string " << string << " twice at tick "
                                                               << column["tick"].integer();
                    // The sounding pitch is checked from both ends: here from string, fret, tuning
                    // and capo, and below from the source note. For example, pitch 48 with
                    // transpose -2, a track shift of 1 and a fold of 1 must sound at 48 - 2 + 24 =
                    // 70.
                    EXPECT_EQ(n["sounding"].integer(), sounding_pitch(g, static_cast<int>(string), static_cast<int>(fret)));
                    // Read only for a folded note, since the others do not carry the key.
                    const int64_t octaves = fate == "folded" ? n["octaves"].integer() : 0;
                    EXPECT_EQ(n["sounding"].integer(), m.pitch + r.arrange.transpose + 12 * (shift + octaves));
                }
            }
            for (size_t k = 0; k < source.notes.size(); ++k) {
                // `channels` is a bit mask with bit 0 for the first channel. A note on a channel
                // whose bit is clear must not appear in the document at all, not even as dropped.
                const bool arranged = (r.arrange.channels >> source.notes[k].channel) & 1;
                EXPECT_EQ(seen[k], arranged ? 1 : 0) << "seed " << seed << " track " << ti << " note " << k;
            }
            // The track's own totals must match what was counted from its notes, so neither can
            // change without the other.
            EXPECT_EQ(t["counts"]["played"].integer(), static_cast<int64_t>(fates[0]));
            EXPECT_EQ(t["counts"]["folded"].integer(), static_cast<int64_t>(fates[1]));
            EXPECT_EQ(t["counts"]["merged"].integer(), static_cast<int64_t>(fates[2]));
            EXPECT_EQ(t["counts"]["dropped"].integer(), static_cast<int64_t>(fates[3]));
        }
    }
}

}
