// The MusicXML writer read back with pugixml: the structure a notation
// program needs (parts, measures, chords, ties, meters, the tab staff),
// escaping and encoding of names, and the small translations beneath.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "arranger/bars.h"
#include "musicxml/measures.h"
#include "musicxml/musicxml.h"
#include "musicxml/musicxml_parts.h"
#include "musicxml/notation.h"
#include "musicxml/note_values.h"
#include "tests/support/midi_builder.h"

namespace {

// A fixture that reads as less than complete is reported with the reader's message, but its value
// still goes back to the test: gtest's ASSERT macros return without a value, so they cannot be
// used in a function that returns one.
score read(const bytes& file)
{
    const score_reading r = read_score(file.data(), file.size());
    EXPECT_EQ(r.grade, score_grade::complete) << r.message;
    return r.value;
}

// What one write produced. When the writer reports an error the text is not parsed and doc stays
// empty; pugixml then hands out null nodes, whose values read as empty strings, so a test that
// queries such a document fails on its expectations and does not crash.
struct written_doc {
    std::string text;
    std::string error;
    pugi::xml_document doc;
    pugi::xml_node root() const { return doc.child("score-partwise"); }
};

// Returns void because ASSERT needs it. A failed ASSERT leaves only this function, which is why
// the tests wrap the write helpers in ASSERT_NO_FATAL_FAILURE: without it they would go on with a
// document that did not parse.
void parse(written_doc& out)
{
    const pugi::xml_parse_result parsed = out.doc.load_buffer(out.text.data(), out.text.size());
    ASSERT_TRUE(parsed) << parsed.description() << " at " << parsed.offset << "\n" << out.text.substr(0, 2000);
}

// Writes tracks arranged by hand, without the arranger. The sink is called once for each piece of
// text, so the pieces are gathered in order and parsed only when the whole document is there.
void write_parts(const score& s, const musicxml_input& input, written_doc& out)
{
    out.error = write_musicxml_parts(s, input, [&](std::string_view t) { out.text.append(t); });
    if (out.error.empty())
        parse(out);
}

// The same for the whole path from a score and a request, where the strings and frets are chosen
// by the arranger; a test that uses it can only expect what holds for any choice it makes.
void write_whole(const score& s, const playable_request& request, written_doc& out)
{
    out.error = write_musicxml(s, request, [&](std::string_view t) { out.text.append(t); });
    if (out.error.empty())
        parse(out);
}

// A score of one track whose notes are given, and a hand-made arrangement
// of it: each note on the string and fret given, one column per onset.
struct hand_note {
    // In ticks, like the duration; 96 make a quarter unless score_of is given another division.
    uint64_t onset;
    uint32_t duration;
    // A MIDI note number. It is not checked against the string and fret beside it, so a test that
    // cares must give three values that agree: 48 is string 5 (open at 45) at fret 3.
    int pitch;
    // 1 is the high E string and 6 the low one, the way MusicXML numbers strings; the lines of the
    // tab staff are numbered the other way round.
    int string;
    int fret;
};

// The notes keep the order they are given in, because arrangement_of refers to them by position:
// both must be called with the same list. No tempo, key or meter is set here; a test adds what it
// needs to the score that comes back.
score score_of(const std::vector<hand_note>& notes, const std::string& name = "Guitar", int division = 96)
{
    score s;
    s.division = division;
    score_track t;
    t.name = name;
    // All at velocity 90 on channel 0, which is among the arranged channels of the mask 0xFDFF the
    // tests pass.
    for (const hand_note& n : notes)
        t.notes.push_back({n.onset, n.duration, static_cast<uint8_t>(n.pitch), 90, 0});
    s.tracks.push_back(t);
    return s;
}

// The list must be in onset order, with the notes of a chord side by side. A chord name, if given,
// is put on every column.
arranged_track arrangement_of(const std::vector<hand_note>& notes, const std::string& chord = "")
{
    arranged_track t;
    for (uint32_t i = 0; i < notes.size(); ++i) {
        const hand_note& n = notes[i];
        // Only the last column is compared, so a note joins it when the onsets are equal and
        // otherwise opens a new one that begins at this note's index. Five notes at tick 0 make
        // one column of five; the same onset coming back later in the list would make a second
        // column.
        if (t.columns.empty() || t.columns.back().tick != n.onset)
            t.columns.push_back({n.onset, 0, i, 0, chord.empty() ? -1 : 0});
        // A column is pushed with a count of zero and counted up here, so its first note and the
        // ones that join it go the same way.
        ++t.columns.back().count;
        // The leading index ties the arranged note to the score note at the same position, from
        // which its onset and length can be looked up. The pitch is given twice, unchanged, since
        // nothing here is moved to another octave.
        t.notes.push_back({i, static_cast<uint8_t>(n.pitch), static_cast<uint8_t>(n.pitch), 0, note_fate::played,
                           drop_reason::none, static_cast<uint8_t>(n.string), static_cast<uint8_t>(n.fret)});
    }
    // The columns above hold index 0 when there is a chord and -1 when there is none, so this
    // single entry serves them all.
    if (!chord.empty())
        t.chord_names.push_back(chord);
    return t;
}

// A run is its start tick, the number of its first bar counted from 0, the bar length in ticks,
// and the meter. {576, 2, 288, 6, 8} starts at tick 576 with the third bar, after two bars of 288.
bar_grid grid_of(std::vector<bar_grid::run> runs) { return bar_grid{std::move(runs)}; }
// At 96 ticks a quarter a 4/4 bar is 384 ticks. A run holds until the next one starts, so this
// single run bars a piece of any length.
const bar_grid four_four = grid_of({{0, 0, 384, 4, 4}});

// Rests and the further notes of a chord are note elements too, so they are in the list, in
// document order.
std::vector<pugi::xml_node> notes_of(const pugi::xml_node& measure)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n : measure.children("note"))
        out.push_back(n);
    return out;
}

TEST(musicxml, an_open_c_chord_is_one_chord_on_a_six_line_tab_staff)
{
    const std::vector<hand_note> c = {{0, 384, 48, 5, 3}, {0, 384, 52, 4, 2}, {0, 384, 55, 3, 0}, {0, 384, 60, 2, 1},
                                      {0, 384, 64, 1, 0}};
    // The braces fill the struct by position: tracks, grid, guitar, channel mask, file name, a
    // default budget and no voices. A member put in between would shift those after it; the last
    // one, instruments, keeps its default.
    musicxml_input input{{arrangement_of(c, "C")}, four_four, guitar{}, 0xFDFF, "c.mid", {}, {}};
    written_doc out;
    ASSERT_NO_FATAL_FAILURE(write_parts(score_of(c), input, out));
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(std::string(out.root().attribute("version").value()), "3.1");
    EXPECT_EQ(std::string(out.root().child("part-list").child("score-part").child_value("part-name")), "Guitar");

    const pugi::xml_node measure = out.root().child("part").child("measure");
    const pugi::xml_node attributes = measure.child("attributes");
    // The score's own division, so the durations in the document are plain ticks and can be
    // compared with the ones given above.
    EXPECT_EQ(std::string(attributes.child_value("divisions")), "96");
    EXPECT_EQ(std::string(attributes.child("clef").child_value("sign")), "TAB");
    const pugi::xml_node details = attributes.child("staff-details");
    EXPECT_EQ(std::string(details.child_value("staff-lines")), "6");
    std::string tuning;
    for (pugi::xml_node t : details.children("staff-tuning"))
        tuning += std::string(t.attribute("line").value()) + t.child_value("tuning-step") + t.child_value("tuning-octave") + " ";
    EXPECT_EQ(tuning, "1E2 2A2 3D3 4G3 5B3 6E4 ");
    // With no capo the element is absent, not written as 0.
    EXPECT_FALSE(details.child("capo"));

    EXPECT_EQ(std::string(measure.child("harmony").child("root").child_value("root-step")), "C");
    EXPECT_EQ(std::string(measure.child("harmony").child_value("kind")), "major");

    const std::vector<pugi::xml_node> notes = notes_of(measure);
    ASSERT_EQ(notes.size(), 5u);
    std::string seen;
    for (const pugi::xml_node& n : notes) {
        const pugi::xml_node technical = n.child("notations").child("technical");
        // A plus marks a note with the chord element, which MusicXML puts on each note of a chord
        // except the first: it sounds with the note before it and takes no time of its own. One
        // plus too few would turn the chord into a run of notes that overfills the bar.
        seen += std::string(n.child("chord") ? "+" : "") + n.child("pitch").child_value("step") +
                n.child("pitch").child_value("octave") + ":" + technical.child_value("string") + "/" +
                technical.child_value("fret") + "/" + n.child_value("type") + " ";
    }
    EXPECT_EQ(seen, "C3:5/3/whole +E3:4/2/whole +G3:3/0/whole +C4:2/1/whole +E4:1/0/whole ");
}

TEST(musicxml, a_note_over_a_bar_line_is_tied_across_it)
{
    // A dotted half's worth from the last beat of bar 1: a quarter, tied to
    // a half in bar 2, then the rest of bar 2 (after a dotted half on the
    // downbeat, so that bar 1 is no pickup).
    const std::vector<hand_note> n = {{0, 288, 60, 2, 1}, {288, 288, 64, 1, 0}};
    // The second note sounds from 288 to 576 and the bar line is at 384, so it has to be cut into
    // 96 ticks and 192.
    musicxml_input input{{arrangement_of(n)}, four_four, guitar{}, 0xFDFF, "", {}, {}};
    written_doc out;
    ASSERT_NO_FATAL_FAILURE(write_parts(score_of(n), input, out));
    std::vector<pugi::xml_node> measures;
    for (pugi::xml_node m : out.root().child("part").children("measure"))
        measures.push_back(m);
    ASSERT_EQ(measures.size(), 2u);
    const std::vector<pugi::xml_node> first = notes_of(measures[0]), second = notes_of(measures[1]);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_FALSE(first[0].child("tie"));
    EXPECT_EQ(std::string(first[0].child_value("type")), "half");
    EXPECT_TRUE(first[0].child("dot"));
    EXPECT_EQ(std::string(first[1].child_value("duration")), "96");
    // The tie element carries the sound and the tied notation the drawn curve; a reader may look
    // at only one of them, so both are checked.
    EXPECT_EQ(std::string(first[1].child("tie").attribute("type").value()), "start");
    EXPECT_EQ(std::string(first[1].child("notations").child("tied").attribute("type").value()), "start");
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(std::string(second[0].child_value("duration")), "192");
    EXPECT_EQ(std::string(second[0].child("tie").attribute("type").value()), "stop");
    // The last piece of the note has a stop and no start. A second tie element here would join it
    // to the rest that follows.
    EXPECT_FALSE(second[0].child("tie").next_sibling("tie"));
    // The piece after the bar line names its string again, since each note on a tab staff needs
    // its own place.
    EXPECT_EQ(std::string(second[0].child("notations").child("technical").child_value("string")), "1");
    EXPECT_TRUE(second[1].child("rest"));
    EXPECT_EQ(std::string(second[1].child_value("duration")), "192");
}

// The voice-1 ticks of a measure: its notes (not the chord's others),
// rests and forwards.
long long voice_one_ticks(const pugi::xml_node& measure)
{
    long long ticks = 0;
    for (pugi::xml_node c : measure.children()) {
        const std::string name = c.name();
        // A backup takes the position back so that a second voice can be written over the same
        // time; counting past it would add the same ticks twice.
        if (name == "backup")
            break;
        if ((name == "note" && !c.child("chord")) || name == "forward")
            ticks += std::stoll(c.child_value("duration"));
    }
    return ticks;
}

TEST(musicxml, an_upbeat_is_a_pickup_measure_and_a_bar_that_starts_late_is_not)
{
    // The first note of each case lasts up to the bar line at 384, so the ticks before its onset
    // are silent in the guitar.
    struct upbeat_case {
        const char* what;
        uint64_t first;          // the first note's onset; a whole bar follows at 384
        bar_grid grid;
        bool drum_on_the_downbeat;
        long long pickup;        // ticks of measure 0, or 0 for none
    };
    // The cases show when a first bar becomes a pickup. Starting at 192 it is, with 192 ticks
    // left; starting at 96 it would hold 288, more than half the bar, and stays a full measure.
    // The onset at 216 is 24 ticks after beat 3, so the pickup begins at 192, the eighth before
    // it, and holds 24 ticks of rest and 168 of note.
    const upbeat_case cases[] = {
        {"a quarter before the bar line", 288, four_four, false, 96},
        {"an eighth before it", 336, four_four, false, 48},
        {"a 16th late on beat 3: from the eighth before", 216, four_four, false, 192},
        {"half the bar", 192, four_four, false, 192},
        {"a quarter's rest, then three beats: a bar", 96, four_four, false, 0},
        {"drums on the downbeat, the guitar on beat 4", 288, four_four, true, 0},
        {"a first bar that a meter cuts short", 288, grid_of({{0, 0, 384, 4, 4}, {384, 1, 288, 3, 4}}), false, 0},
    };
    for (const upbeat_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<hand_note> n = {{c.first, static_cast<uint32_t>(384 - c.first), 64, 1, 0},
                                          {384, 384, 67, 1, 3}, {768, 192, 65, 1, 1}};
        score sc = score_of(n);
        // The drums go into the score but not into the tracks of the input, so the writer has to
        // look beyond its own parts to learn that the downbeat sounds. They are on channel 9,
        // whose bit is clear in 0xFDFF.
        if (c.drum_on_the_downbeat) {
            score_track drums;
            drums.notes.push_back({0, 48, 36, 100, 9});
            sc.tracks.push_back(drums);
        }
        musicxml_input input{{arrangement_of(n)}, c.grid, guitar{}, 0xFDFF, "", {}, {}};
        written_doc out;
        ASSERT_NO_FATAL_FAILURE(write_parts(sc, input, out));
        std::vector<pugi::xml_node> measures;
        for (pugi::xml_node m : out.root().child("part").children("measure"))
            measures.push_back(m);
        // The last note ends at tick 960, which takes three measures on either grid: three of 384,
        // or one of 384 and two of 288.
        ASSERT_GE(measures.size(), 3u);
        const pugi::xml_node first = measures[0];
        // A missing attribute reads as an empty string, so a plain first measure must not carry
        // implicit at all. The pickup is numbered 0 to leave number 1 to the first full bar.
        EXPECT_EQ(std::string(first.attribute("implicit").value()), c.pickup > 0 ? "yes" : "");
        EXPECT_EQ(std::string(first.attribute("number").value()), c.pickup > 0 ? "0" : "1");
        EXPECT_EQ(std::string(measures[1].attribute("number").value()), c.pickup > 0 ? "1" : "2");
        EXPECT_EQ(voice_one_ticks(first), c.pickup > 0 ? c.pickup : 384);
        // The pickup's silence is drawn: a whole-bar rest would read as a
        // full bar.
        for (pugi::xml_node note : first.children("note"))
            EXPECT_FALSE(note.child("rest").attribute("measure")) << "a whole-bar rest in the first measure";
        // Every later measure is a full one of its meter.
        const uint64_t second_bar = c.grid.runs.size() > 1 ? c.grid.runs[1].length : 384;
        for (size_t m = 1; m + 1 < measures.size(); ++m)
            EXPECT_EQ(voice_one_ticks(measures[m]), static_cast<long long>(second_bar)) << "measure " << m;
        // The upbeat's note is written whole, not after a rest or tied.
        const pugi::xml_node upbeat = first.child("note");
        // Holds only when the pickup is as long as the note, as for onset 288 with 96 ticks. The
        // onset at 216 has a pickup of 192 for a note of 168 and rightly starts with a rest; a
        // case without a pickup has 0 here and is passed over.
        if (c.pickup == static_cast<long long>(384 - c.first)) {
            EXPECT_FALSE(upbeat.child("rest")) << "the pickup starts with a rest";
        }
        EXPECT_FALSE(upbeat.child("tie"));
    }
}

TEST(musicxml, a_meter_a_tick_after_the_bar_line_starts_on_it)
{
    // A converter that plays every note a tick late writes its meter change
    // a tick late too: a bar of 4/4, then 6/8 from tick 385. Read as it
    // is, bar 2 is one tick long and each note after it a tick past the
    // grid. A meter a quarter after the bar line is meant and stays, the
    // bar it cuts short a short measure.
    struct case_ {
        const char* what;
        uint64_t late;                     // ticks the 6/8 starts after the bar line at 384
        std::vector<long long> lengths;    // of the measures
    };
    const case_ cases[] = {
        {"a tick late", 1, {384, 288, 288}},
        {"a quarter late", 96, {384, 96, 288, 288}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.what);
        // The second run starts here while the bar line of the first is at 384; the distance
        // between the two is what the cases vary.
        const uint64_t meter = 384 + c.late;
        // The first note is a tick late as well and ends on the bar line, so it must come out as a
        // plain whole note.
        std::vector<hand_note> n = {{1, 383, 60, 2, 1}};
        // Eight notes 72 ticks apart, each released a tick before the next, are eight dotted
        // eighths: 576 ticks, two bars of 6/8 at 288 each. They start with the meter, so they sit
        // on the beat only if notes and bar line are moved together.
        for (uint64_t k = 0; k < 8; ++k)
            n.push_back({meter + k * 72, 71, 62 + static_cast<int>(k % 3), 2, 3});
        musicxml_input input{{arrangement_of(n)}, grid_of({{0, 0, 384, 4, 4}, {meter, 1, 288, 6, 8}}), guitar{}, 0xFDFF,
                             "", {}, {}};
        written_doc out;
        ASSERT_NO_FATAL_FAILURE(write_parts(score_of(n), input, out));
        std::vector<long long> lengths;
        for (pugi::xml_node m : out.root().child("part").children("measure")) {
            lengths.push_back(voice_one_ticks(m));
            for (pugi::xml_node note : m.children("note")) {
                const std::string type = note.child_value("type");
                // A stray tick would show up as a value shorter than an eighth or as a tie. The
                // empty type is let through because an element without a type child, as a rest may
                // be, reads as an empty string.
                EXPECT_TRUE(type == "" || type == "whole" || type == "quarter" || type == "eighth")
                    << "a " << type << " in measure " << m.attribute("number").value();
                EXPECT_FALSE(note.child("tie")) << "a tie in measure " << m.attribute("number").value();
            }
        }
        EXPECT_EQ(lengths, c.lengths);
    }

    // A file whose meter comes a tick in has a first bar of one tick.
    std::vector<hand_note> n;
    for (uint64_t k = 0; k < 8; ++k)
        n.push_back({1 + k * 96, 95, 60 + static_cast<int>(k % 4), 2, 1});
    // The 4/4 run covers tick 0 alone. With the 3/4 moved back to 0 nothing of it is left, so no
    // measure of one tick is written and no 4/4 is shown. The eight quarters last 768 ticks, which
    // takes three bars of 288.
    musicxml_input input{{arrangement_of(n)}, grid_of({{0, 0, 384, 4, 4}, {1, 1, 288, 3, 4}}), guitar{}, 0xFDFF, "", {}, {}};
    written_doc out;
    ASSERT_NO_FATAL_FAILURE(write_parts(score_of(n), input, out));
    std::vector<long long> lengths;
    std::string meters;
    for (pugi::xml_node m : out.root().child("part").children("measure")) {
        lengths.push_back(voice_one_ticks(m));
        // A measure has a time element only where the meter is shown, so the text collects each
        // signature once.
        if (const pugi::xml_node time = m.child("attributes").child("time"))
            meters += std::string(time.child_value("beats")) + "/" + time.child_value("beat-type") + " ";
    }
    EXPECT_EQ(lengths, (std::vector<long long>{288, 288, 288}));
    EXPECT_EQ(meters, "3/4 ");
}

TEST(musicxml, a_solo_parts_melody_is_voice_1_stems_up_and_its_bass_voice_2_stems_down)
{
    // A melody of quarters over a bass that sounds only with each chord:
    // no note is held, so without voices it is all one voice; with the
    // part's voices the bass is voice 2, whatever its length.
    const std::vector<hand_note> n = {{0, 96, 40, 6, 0}, {0, 96, 64, 1, 0}, {96, 96, 67, 1, 3},
                                      {192, 96, 45, 5, 0}, {192, 96, 69, 1, 5}, {288, 96, 71, 1, 7}};
    // One entry for each note of the score track, in the same order: the notes at index 0 and 3,
    // on strings 6 and 5, are the bass.
    const std::vector<uint8_t> voices = {2, 1, 1, 2, 1, 1};
    for (const bool solo : {false, true}) {
        SCOPED_TRACE(solo ? "with the solo's voices" : "without");
        musicxml_input input{{arrangement_of(n)}, four_four, guitar{}, 0xFDFF, "", {}, {}};
        if (solo)
            input.voices = {voices};
        written_doc out;
        ASSERT_NO_FATAL_FAILURE(write_parts(score_of(n), input, out));
        std::string seen;
        for (pugi::xml_node note : out.root().child("part").child("measure").children("note")) {
            // Rests may fill the gaps of either voice; what is compared here is only which voice
            // and stem each sounding note has.
            if (note.child("rest"))
                continue;
            const pugi::xml_node technical = note.child("notations").child("technical");
            seen += std::string(note.child_value("voice")) + ":" + technical.child_value("string") + "/" +
                    technical.child_value("fret") + ":" + note.child_value("stem") + " ";
        }
        // With two voices all of voice 1 is written before voice 2, so both bass notes come last
        // although the first of them sounds on beat 1. With one voice the notes stay in order of
        // time and have no stem element, hence nothing after the last colon.
        EXPECT_EQ(seen, solo ? "1:1/0:up 1:1/3:up 1:1/5:up 1:1/7:up 2:6/0:down 2:5/0:down "
                             : "1:6/0: 1:1/0: 1:1/3: 1:5/0: 1:1/5: 1:1/7: ");
    }
}

TEST(musicxml, a_meter_change_shows_a_time_signature_where_it_starts)
{
    // Two bars of 3/4, then 6/8; a bar-long note in each of three bars.
    const std::vector<hand_note> n = {{0, 288, 60, 2, 1}, {288, 288, 62, 2, 3}, {576, 288, 64, 1, 0}};
    // Bars of 3/4 and of 6/8 are both 288 ticks long at this division. A writer that compared only
    // lengths would miss the change, so the test depends on the beats and the beat type being
    // looked at.
    musicxml_input input{{arrangement_of(n)}, grid_of({{0, 0, 288, 3, 4}, {576, 2, 288, 6, 8}}), guitar{}, 0xFDFF, "", {}, {}};
    written_doc out;
    ASSERT_NO_FATAL_FAILURE(write_parts(score_of(n), input, out));
    std::vector<std::string> times;
    for (pugi::xml_node m : out.root().child("part").children("measure")) {
        const pugi::xml_node time = m.child("attributes").child("time");
        times.push_back(time ? std::string(time.child_value("beats")) + "/" + time.child_value("beat-type") : "-");
        long long ticks = 0;
        // The bar has a single voice here, so its notes can be added up without looking for a
        // backup; the further notes of a chord take no time.
        for (pugi::xml_node note : m.children("note"))
            if (!note.child("chord"))
                ticks += note.child("duration").text().as_llong();
        EXPECT_EQ(ticks, 288) << "measure " << m.attribute("number").value();
    }
    EXPECT_EQ(times, (std::vector<std::string>{"3/4", "-", "6/8"}));
}

TEST(musicxml, a_capo_is_in_the_staff_details_and_the_frets_count_from_it)
{
    // The real arranger over a MIDI fixture: A3 with a capo at 2 sits at
    // fret 0 of the G string or higher up, counted from the capo.
    const score s = read(midi_file_of(0, 96, {note_on(0, 0, 57, 90) + note_off(96, 0, 57) + end_of_track()}));
    playable_request request;
    // The open G string is 55, so with the capo at 2 it sounds 57, the note of the fixture, at
    // fret 0.
    request.arrange.instrument.capo = 2;
    written_doc out;
    ASSERT_NO_FATAL_FAILURE(write_whole(s, request, out));
    ASSERT_EQ(out.error, "");
    const pugi::xml_node measure = out.root().child("part").child("measure");
    EXPECT_EQ(std::string(measure.child("attributes").child("staff-details").child_value("capo")), "2");
    const pugi::xml_node technical = measure.child("note").child("notations").child("technical");
    const int string = technical.child("string").text().as_int();
    const int fret = technical.child("fret").text().as_int();
    // The string is left to the arranger. Turning its string and fret back into a pitch, with the
    // capo counted in, must give 57 again wherever it put the note.
    EXPECT_EQ(sounding_pitch(request.arrange.instrument, string, fret), 57);
    // The written pitch is the one that sounds; the capo changes the frets and not the note name.
    EXPECT_EQ(std::string(measure.child("note").child("pitch").child_value("step")), "A");
}

TEST(musicxml, names_are_escaped_and_encoded_as_utf8)
{
    // & < > " as they are, a Latin-1 e acute (0xE9), UTF-8 u umlaut, a stray control byte.
    const std::string name = std::string("A & <B> \"C\" ") + '\xE9' + " \xC3\xBC" + '\x01';
    const std::vector<hand_note> n = {{0, 96, 64, 1, 0}};
    // The file name is empty, but the title is expected to be the track's name, which comes first
    // when there is one.
    musicxml_input input{{arrangement_of(n)}, four_four, guitar{}, 0xFDFF, "", {}, {}};
    written_doc out;
    ASSERT_NO_FATAL_FAILURE(write_parts(score_of(n, name), input, out));
    // A lone 0xE9 is not valid UTF-8, so it is read as Latin-1 and becomes C3 A9, while C3 BC is
    // valid already and must not be encoded twice. The byte 0x01 is dropped: XML 1.0 does not
    // allow it, even as a character reference.
    const std::string expected = "A & <B> \"C\" \xC3\xA9 \xC3\xBC ";
    EXPECT_EQ(std::string(out.root().child("work").child_value("work-title")), expected);
    EXPECT_EQ(std::string(out.root().child("part-list").child("score-part").child_value("part-name")), expected);
    // The parser turns the entities back into characters, so the escaping itself can only be seen
    // in the raw text.
    EXPECT_NE(out.text.find("A &amp; &lt;B&gt;"), std::string::npos);
}

TEST(musicxml, key_tempo_and_program_come_from_the_file)
{
    // The key's first byte is signed: 0xFD is -3, three flats, and the 1 after it means minor. The
    // tempos are microseconds a quarter: 0x0927C0 is 600000, so 100 a minute, and 0x07A120 is
    // 500000, so 120. The second comes after the first note has ended, at tick 96, inside the
    // first measure.
    const bytes events = meta_text(0, 0x03, "Lead") + meta(0, 0x59, {0xFD, 0x01}) + meta(0, 0x51, {0x09, 0x27, 0xC0}) +
                         bytes{0x00, 0xC0, 25} + note_on(0, 0, 58, 90) + note_off(96, 0, 58) +
                         meta(0, 0x51, {0x07, 0xA1, 0x20}) + note_on(0, 0, 63, 90) + note_off(96, 0, 63) + end_of_track();
    const score s = read(midi_file_of(0, 96, {events}));
    written_doc out;
    ASSERT_NO_FATAL_FAILURE(write_whole(s, playable_request{}, out));
    const pugi::xml_node part = out.root().child("part-list").child("score-part");
    EXPECT_EQ(std::string(part.child("score-instrument").child_value("instrument-name")), "Acoustic Guitar (steel)");
    // MIDI programs count from 0 in the file and from 1 in MusicXML, so program 25 is written as
    // 26.
    EXPECT_EQ(std::string(part.child("midi-instrument").child_value("midi-program")), "26");
    const pugi::xml_node measure = out.root().child("part").child("measure");
    const pugi::xml_node key = measure.child("attributes").child("key");
    EXPECT_EQ(std::string(key.child_value("fifths")), "-3");
    EXPECT_EQ(std::string(key.child_value("mode")), "minor");
    std::vector<std::string> tempos;
    for (pugi::xml_node d : measure.children("direction"))
        tempos.push_back(d.child("sound").attribute("tempo").value());
    // Both tempos are found in measure 1, which shows that a change in the middle of a bar stays
    // in its measure.
    EXPECT_EQ(tempos, (std::vector<std::string>{"100", "120"}));
    // B flat, spelled with flats in a key of flats.
    EXPECT_EQ(std::string(measure.child("note").child("pitch").child_value("step")), "B");
    EXPECT_EQ(std::string(measure.child("note").child("pitch").child_value("alter")), "-1");
}

// What a measure's notes and rests of voice 1 last, chords counted once.
uint64_t voice_length(const pugi::xml_node& measure)
{
    uint64_t total = 0;
    for (pugi::xml_node n : measure.children())
        if ((std::string(n.name()) == "note" && !n.child("chord")) || std::string(n.name()) == "forward")
            total += std::stoull(n.child_value("duration"));
    return total;
}

// One line a measure: each note or rest as its type, dots and a 3 for a
// triplet, ~ where it is tied on; rests in brackets.
std::string rhythm_text(const pugi::xml_node& part)
{
    std::string out;
    for (pugi::xml_node m : part.children("measure")) {
        for (pugi::xml_node n : m.children("note")) {
            if (n.child("chord"))
                continue;
            // A rest that fills the measure is shown as bar, whatever type it has, since its
            // measure attribute is what tells a reader to draw it.
            std::string v = n.child("rest").attribute("measure") ? "bar" : n.child_value("type");
            for (pugi::xml_node d = n.child("dot"); d; d = d.next_sibling("dot"))
                v += ".";
            if (n.child("time-modification"))
                v += "3";
            // A note in the middle of a chain has both a stop and a start. Only the start is
            // marked, so the mark stands after each piece that goes on and not after the last.
            for (pugi::xml_node t : n.children("tie"))
                if (std::string(t.attribute("type").value()) == "start")
                    v += "~";
            out += (n.child("rest") ? "(" + v + ")" : v) + " ";
        }
        out += "| ";
    }
    return out;
}

TEST(musicxml, a_played_track_reads_as_the_values_meant)
{
    // Show that a performance a few ticks off the beat (96 a quarter) is
    // written as plain 16ths, eighths and triplets, each measure adding up,
    // where the raw ticks gave 64ths and ties.
    struct case_ {
        const char* name;
        std::vector<hand_note> played;
        std::string written;
    };
    // In the first case a 16th is 24 ticks, so the onsets 2, 25, 47, 73, 119 and 190 are meant as
    // 0, 24, 48, 72, 120 and 192. Each note then lasts until the next: 24, 24, 24, 48, 72 and 192
    // ticks, together 384. The played lengths, such as 22 for the first 16th, do not leave small
    // rests.
    const std::vector<case_> cases = {
        {"sixteenths and an eighth",
         {{2, 22, 64, 1, 0}, {25, 22, 65, 1, 1}, {47, 25, 67, 1, 3}, {73, 44, 69, 1, 5}, {119, 70, 71, 1, 7},
          {190, 190, 72, 1, 8}},
         "16th 16th 16th eighth eighth. half | "},
        {"triplets and a rest",
         {{1, 30, 64, 1, 0}, {33, 30, 65, 1, 1}, {63, 31, 67, 1, 3}, {98, 60, 69, 1, 5}, {162, 20, 71, 1, 7}},
         "eighth3 eighth3 eighth3 quarter3 eighth3 (half) | "},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        musicxml_input input{{arrangement_of(c.played)}, four_four, guitar{}, 0xFDFF, "p.mid", {}, {}};
        written_doc out;
        ASSERT_NO_FATAL_FAILURE(write_parts(score_of(c.played), input, out));
        ASSERT_EQ(out.error, "");
        const pugi::xml_node part = out.root().child("part");
        // In the triplet case 1, 33, 63, 98 and 162 are meant as 0, 32, 64, 96 and 160. The last
        // note is let go at 182 but drawn up to 192, and the silence from there to the bar line is
        // long enough to stay a rest.
        EXPECT_EQ(rhythm_text(part), c.written);
        size_t notes = 0;
        for (pugi::xml_node m : part.children("measure")) {
            EXPECT_EQ(voice_length(m), 384u) << "measure " << m.attribute("number").value();
            // A note cut into tied pieces would be counted once for each piece and a lost one not
            // at all, so equal counts rule out both.
            for (pugi::xml_node n : m.children("note"))
                notes += n.child("pitch") ? 1 : 0;
        }
        EXPECT_EQ(notes, c.played.size()) << "every note written once";
    }
}

TEST(musicxml, a_bass_held_under_a_melody_is_a_second_voice)
{
    // A bass held a whole bar under four quarters: the melody in voice 1,
    // the bass a whole note in voice 2 after a backup, each voice filling
    // the bar; before, one voice cut the bass to the first quarter.
    const std::vector<hand_note> notes = {{0, 384, 40, 6, 0}, {0, 96, 64, 1, 0}, {96, 96, 65, 1, 1},
                                          {192, 96, 67, 1, 3}, {288, 96, 69, 1, 5}};
    // No voices are passed, so the writer has to find the second voice from the bass that is still
    // held when the melody moves on.
    musicxml_input input{{arrangement_of(notes)}, four_four, guitar{}, 0xFDFF, "v.mid", {}, {}};
    written_doc out;
    ASSERT_NO_FATAL_FAILURE(write_parts(score_of(notes), input, out));
    ASSERT_EQ(out.error, "");
    const pugi::xml_node measure = out.root().child("part").child("measure");
    std::string seen;
    uint64_t voice_1 = 0, voice_2 = 0;
    for (pugi::xml_node e : measure.children()) {
        const std::string name = e.name();
        if (name == "backup")
            seen += "backup ";
        if (name != "note")
            continue;
        const std::string voice = e.child_value("voice");
        seen += voice + ":" + (e.child("rest") ? "rest" : std::string(e.child_value("type"))) + " ";
        // The conditional picks the total to add to; any voice that is not 1 goes into the second.
        if (!e.child("chord"))
            (voice == "1" ? voice_1 : voice_2) += std::stoull(e.child_value("duration"));
    }
    EXPECT_EQ(seen, "1:quarter 1:quarter 1:quarter 1:quarter backup 2:whole ");
    EXPECT_EQ(voice_1, 384u);
    EXPECT_EQ(voice_2, 384u);
    // The way back is the whole bar, not the length of one note, so that voice 2 starts on the
    // downbeat.
    EXPECT_EQ(std::string(measure.child("backup").child_value("duration")), "384");
}

TEST(musicxml, a_triplet_carries_its_time_modification_and_bracket)
{
    // Three notes of 32 ticks fill one quarter of 96. An eighth is 48, and 48 times 2 over 3 is
    // 32: the duration is the real length, while the type stays eighth and the 3 and 2 explain the
    // difference.
    const std::vector<hand_note> played = {{0, 32, 64, 1, 0}, {32, 32, 65, 1, 1}, {64, 32, 67, 1, 3}, {96, 288, 69, 1, 5}};
    musicxml_input input{{arrangement_of(played)}, four_four, guitar{}, 0xFDFF, "t.mid", {}, {}};
    written_doc out;
    ASSERT_NO_FATAL_FAILURE(write_parts(score_of(played), input, out));
    const std::vector<pugi::xml_node> notes = notes_of(out.root().child("part").child("measure"));
    ASSERT_EQ(notes.size(), 4u);
    std::vector<std::string> brackets;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(notes[i].child("time-modification").child_value("actual-notes")), "3");
        EXPECT_EQ(std::string(notes[i].child("time-modification").child_value("normal-notes")), "2");
        EXPECT_EQ(std::string(notes[i].child_value("duration")), "32");
        brackets.push_back(notes[i].child("notations").child("tuplet").attribute("type").value());
    }
    // The bracket is opened on the first note and closed on the third. The middle one has no
    // tuplet element, so its type reads as empty.
    EXPECT_EQ(brackets, (std::vector<std::string>{"start", "", "stop"}));
    EXPECT_FALSE(notes[3].child("time-modification")) << "the dotted half after the triplet is plain";
    EXPECT_EQ(std::string(notes[3].child_value("type")), "half");
}

TEST(musicxml, a_tempo_mark_is_printed_only_where_the_phrase_changes)
{
    // Show that a tempo bent by a percent or two every beat prints one
    // mark at the start and keeps every change as playback tempo, while a
    // new tempo held for bars prints a second mark.
    const auto marks_of = [](const std::vector<score_tempo>& tempos, std::vector<std::string>& printed, size_t& sounds) {
        std::vector<hand_note> notes;
        // Sixty-four quarters are 16 bars, with a note on each beat where a tempo may change.
        for (uint64_t b = 0; b < 64; ++b)
            notes.push_back({b * 96, 96, 64, 1, 0});
        score s = score_of(notes);
        s.tempos = tempos;
        musicxml_input input{{arrangement_of(notes)}, four_four, guitar{}, 0xFDFF, "m.mid", {}, {}};
        written_doc out;
        ASSERT_NO_FATAL_FAILURE(write_parts(s, input, out));
        for (pugi::xml_node m : out.root().child("part").children("measure"))
            for (pugi::xml_node d : m.children("direction")) {
                // A direction can hold a printed mark, a playback tempo or both, so the two are
                // looked for separately.
                if (d.child("direction-type"))
                    printed.push_back(m.attribute("number").value() + std::string(":") +
                                      d.child("direction-type").child("metronome").child_value("per-minute"));
                sounds += d.child("sound") ? 1 : 0;
            }
    };
    std::vector<score_tempo> wobbly;
    // 500000 microseconds are 120 a minute and 490000 about 122.4.
    for (uint64_t b = 0; b < 64; ++b)
        wobbly.push_back({b * 96, static_cast<uint32_t>(b % 2 == 0 ? 500000 : 490000)});
    std::vector<std::string> printed;
    size_t sounds = 0;
    ASSERT_NO_FATAL_FAILURE(marks_of(wobbly, printed, sounds));
    // The mark is neither of the two tempos but what their average gives: 495000 microseconds are
    // 121.2 a minute, printed as 121.
    EXPECT_EQ(printed, (std::vector<std::string>{"1:121"}));
    EXPECT_EQ(sounds, 64u);

    // 120, then from bar 9 on 96 a minute (625000 us), with the same wobble.
    std::vector<score_tempo> slower = wobbly;
    // Bar 9 starts at tick 3072. Both values divide by 4 without a remainder, so they become
    // exactly 625000 and 612500, whose average of 618750 is the 97 expected below.
    for (score_tempo& t : slower)
        if (t.tick >= 8 * 384)
            t.microseconds_per_quarter = t.microseconds_per_quarter / 4 * 5;
    printed.clear();
    sounds = 0;
    ASSERT_NO_FATAL_FAILURE(marks_of(slower, printed, sounds));
    EXPECT_EQ(printed, (std::vector<std::string>{"1:121", "9:97"}));
}

TEST(musicxml, techniques_are_written_as_notations)
{
    // A hammer-on from fret 5 to 7 and a pull-off back on string 3, a
    // slide up on string 2, a bend of two semitones let down to one, a
    // pre-bend, and vibrato: each named on the note that has it, the
    // connections started on the note before on the same string.
    const std::vector<hand_note> notes = {{0, 48, 55 + 5, 3, 5}, {48, 48, 55 + 7, 3, 7}, {96, 48, 55 + 5, 3, 5},
                                          {144, 48, 59 + 3, 2, 3}, {192, 48, 59 + 5, 2, 5}, {240, 48, 64 + 7, 1, 7},
                                          {288, 96, 64 + 8, 1, 8}};
    arranged_track t = arrangement_of(notes);
    // A technique is set on the note it leads to: note 1 is the one hammered, and the writer has
    // to go back to note 0 for the start of the connection. The second argument adds vibrato.
    t.notes[1].technique = make_technique(technique_kind::hammer_on, false);
    t.notes[2].technique = make_technique(technique_kind::pull_off, false);
    t.notes[4].technique = make_technique(technique_kind::slide_up, false);
    t.notes[5].technique = make_technique(technique_kind::bend_release, false);
    t.notes[6].technique = make_technique(technique_kind::pre_bend, true);
    // Each bend names its note by index, then how far it goes up and where it is let down to: note
    // 5 rises two semitones and comes back to one, note 6 is bent by one before it is struck.
    t.bends = {{5, 2, 1}, {6, 1, 0}};
    musicxml_input input{{t}, four_four, guitar{}, 0xFDFF, "t.mid", {}, {}};
    written_doc out;
    ASSERT_NO_FATAL_FAILURE(write_parts(score_of(notes), input, out));
    ASSERT_EQ(out.error, "");
    std::vector<std::string> seen;
    for (pugi::xml_node n : out.root().child("part").child("measure").children("note")) {
        std::string text;
        for (pugi::xml_node x : n.child("notations").children()) {
            if (std::string(x.name()) == "technical") {
                for (pugi::xml_node y : x.children()) {
                    const std::string name = y.name();
                    // String and fret are on each note of the tab staff and would only hide the
                    // techniques in the text compared.
                    if (name == "string" || name == "fret")
                        continue;
                    text += name + (y.attribute("type") ? std::string("-") + y.attribute("type").value() : "");
                    if (name == "bend")
                        text += std::string(y.child_value("bend-alter")) + (y.child("pre-bend") ? "pre" : "") +
                                (y.child("release") ? "release" : "");
                    text += " ";
                }
            } else {
                text += std::string(x.name()) + (x.attribute("type") ? std::string("-") + x.attribute("type").value() : "") + " ";
                for (pugi::xml_node y : x.children())
                    text += std::string(y.name()) + "-" + y.attribute("type").value() + " ";
            }
        }
        seen.push_back(text);
    }
    // Note 1 ends the hammer-on and starts the pull-off, so it has two marks. The release is
    // written as -1 because the second bend counts from the first: from two semitones down to one.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "hammer-on-start ",
                        "hammer-on-stop pull-off-start ",
                        "pull-off-stop ",
                        "slide-start ",
                        "slide-stop ",
                        "bend2 bend-1release ",
                        "ornaments wavy-line-start wavy-line-stop bend1pre ",
                    }));
}

TEST(musicxml, an_smpte_file_counts_a_second_as_a_quarter_note)
{
    // 25 frames a second, 40 ticks a frame: 1000 ticks a second.
    score s = read(midi_file_of(0, 0xE728, {note_on(0, 0, 64, 90) + note_off(1000, 0, 64) + end_of_track()}));
    written_doc out;
    ASSERT_NO_FATAL_FAILURE(write_whole(s, playable_request{}, out));
    ASSERT_EQ(out.error, "");
    const pugi::xml_node measure = out.root().child("part").child("measure");
    EXPECT_EQ(std::string(measure.child("attributes").child_value("divisions")), "1000");
    EXPECT_EQ(std::string(measure.child("attributes").child("time").child_value("beats")), "4");
    // At 60 a minute a quarter lasts one second, so playback keeps the real time of a file that
    // has no beats of its own.
    EXPECT_EQ(std::string(measure.child("direction").child("sound").attribute("tempo").value()), "60");
    EXPECT_EQ(std::string(measure.child("note").child_value("type")), "quarter");
}

TEST(musicxml, what_cannot_be_written_is_an_error)
{
    written_doc none;
    // The writer is called directly, not through write_whole, as an error is what is wanted and
    // there is nothing to parse.
    none.error = write_musicxml(read(midi_file_of(0, 96, {end_of_track()})), playable_request{},
                                [&](std::string_view t) { none.text.append(t); });
    EXPECT_EQ(none.error, "no track has notes to write");
    EXPECT_EQ(none.text, "");

    // Two notes 2^31 ticks apart: millions of empty bars.
    const std::vector<hand_note> far = {{0, 96, 64, 1, 0}, {uint64_t{1} << 31, 96, 64, 1, 0}};
    musicxml_input input{{arrangement_of(far)}, four_four, guitar{}, 0xFDFF, "", {}, {}};
    written_doc out;
    // 2^31 ticks are about 5.6 million bars of 384, far past the limit of 262144. The text must
    // stay empty as well, since the refusal has to come before the first byte reaches the sink.
    out.error = write_musicxml_parts(score_of(far), input, [&](std::string_view t) { out.text.append(t); });
    EXPECT_EQ(out.error, "MusicXML of 1 part x more than 262144 measures; too large to write (at most 262144 "
                         "measures in all parts)");
    EXPECT_EQ(out.text, "");
}

TEST(musicxml_notation, lengths_become_drawable_values)
{
    // The values that are a whole number of ticks at this division, the smallest last. At 96 that
    // is the 128th with 3 ticks; a 256th would be 1.5.
    const std::vector<note_value> at96 = drawable_values(96);
    struct row {
        uint64_t length;
        std::string pieces;  // ticks:type+dots ...; * marks a leftover
    };
    const row rows[] = {
        {96, "96:quarter"},   {144, "144:quarter."},   {168, "168:quarter.."}, {384, "384:whole"},
        {480, "384:whole 96:quarter"}, {3, "3:128th"}, {64, "48:eighth 12:32nd 3:128th *1"},
        {1, "*1"},
    };
    for (const row& r : rows) {
        // The largest value that fits is taken again and again. For 64 ticks that is 48, then 12
        // and 3 from the 16 that remain, and the 1 tick left is below the smallest value and is
        // handed back.
        const exact_cut cut = cut_exactly(r.length, at96);
        std::string seen;
        for (const note_value& v : cut.pieces)
            seen += (seen.empty() ? "" : " ") + std::to_string(v.ticks) + ":" + v.type + std::string(static_cast<size_t>(v.dots), '.');
        if (cut.leftover > 0)
            seen += (seen.empty() ? "*" : " *") + std::to_string(cut.leftover);
        EXPECT_EQ(seen, r.pieces) << r.length << " ticks";
    }
    // At 480 a tick a quarter, the 256th (7.5 ticks) is not a whole number of ticks.
    EXPECT_EQ(std::string(drawable_values(480).back().type), "128th");
}

TEST(musicxml_notation, chord_names_become_root_kind_and_bass)
{
    struct row {
        const char* name;
        const char* parts;  // root alter kind [degrees] [/bass alter]
    };
    // A slash starts a bass note only when a note letter follows, so C6/9/E has an added ninth and
    // E in the bass. A flat right after the root letter belongs to the root: Ab11 is A flat with
    // an 11th. An ending that is not known still gives the root, with the kind other.
    const row rows[] = {
        {"C", "C0 major"},           {"F#m7b5", "F1 half-diminished"}, {"G/B", "G0 major /B0"},
        {"Bbmaj7", "B-1 major-seventh"}, {"D5", "D0 power"},          {"Cadd9", "C0 major +9/0"},
        {"C6/9/E", "C0 major-sixth +9/0 /E0"}, {"A7b9", "A0 dominant +9/-1"}, {"Ebm(maj7)", "E-1 major-minor"},
        {"Cfoo", "C0 other"},
        {"Gb7b5/Bb", "G-1 dominant +5/-1 /B-1"}, {"F7sus2", "F0 suspended-second +7/-1"},
        {"Bbadd11/D", "B-1 major +11/0 /D0"}, {"Ab11", "A-1 dominant-11th +3/0"}, {"Cm11", "C0 minor-11th"},
        {"Eb13", "E-1 dominant +13/0"}, {"Dbmaj7#11", "D-1 major-seventh +11/1"},
    };
    for (const row& r : rows) {
        // A new object for each row, so degrees or a bass from the name before cannot be carried
        // over.
        harmony_parts p;
        ASSERT_TRUE(parse_chord_name(r.name, p)) << r.name;
        std::string seen = std::string(1, p.root_step) + std::to_string(p.root_alter) + " " + p.kind;
        for (const harmony_degree& d : p.degrees)
            seen += " +" + std::to_string(d.value) + "/" + std::to_string(d.alter);
        if (p.has_bass)
            seen += " /" + std::string(1, p.bass_step) + std::to_string(p.bass_alter);
        EXPECT_EQ(seen, r.parts) << r.name;
    }
    harmony_parts p;
    // A name is refused when it does not begin with a root: one is empty, and x is not a note
    // letter.
    EXPECT_FALSE(parse_chord_name("", p));
    EXPECT_FALSE(parse_chord_name("x7", p));
    EXPECT_FALSE(parse_chord_name("N.C.", p));  // the no-chord mark is not a chord
}

TEST(musicxml_notation, measures_follow_the_grid_and_fill_what_has_no_meter)
{
    // 3/4 for a bar and a half (the meter at 432 cuts the second bar), then no usable meter.
    const bar_grid grid = grid_of({{0, 0, 288, 3, 4}, {432, 2, 0, 0, 0}});
    // The arguments after the grid are the division, the tick to reach and the most measures
    // wanted. The second run has a bar length of 0, so from 432 on bars of four quarters, 384
    // ticks, are used: 432 to 816 and 816 to 1200, the last one covering tick 900.
    const std::vector<measure> m = lay_out_measures(grid, 96, 900, 100);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[1].start, 288u);
    EXPECT_EQ(m[1].length, 144u);
    EXPECT_EQ(m[2].start, 432u);
    EXPECT_EQ(m[2].length, 384u);
    EXPECT_EQ(m[2].numerator, 4);
    // The end of a bar that is cut short is where the next run starts, not 576 where a full 3/4
    // bar would end.
    EXPECT_EQ(measure_end_at(grid, 96, 300), 432u);
    EXPECT_EQ(measure_end_at(grid, 96, 820), 1200u);
    // With a limit of 10 the layout stops after 11 measures: one too many is enough for a caller
    // to see that the limit is passed, and an end at 2^40 ticks costs neither time nor memory.
    EXPECT_EQ(lay_out_measures(grid, 96, uint64_t{1} << 40, 10).size(), 11u);
}

}  // namespace
