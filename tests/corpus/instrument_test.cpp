// The instruments' section of the corpus report: which tracks the bass is
// given, and that the counts read the instrument's own strings. If these
// were wrong, the report would pass a bass or a ukulele on the guitar's
// six strings, or count a bass line the automatic instrument never took.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "arranger/arrange.h"
#include "arranger/guitar.h"
#include "score/score.h"
#include "tests/corpus/corpus_report.h"
#include "tests/corpus/corpus_run.h"
#include "tests/support/midi_builder.h"

namespace {

bytes program(int channel, int number)
{
    return vlq(0) + bytes{static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(number)};
}

// Quarter notes at 96 ticks a quarter, one after another.
bytes line(int channel, std::initializer_list<int> keys)
{
    bytes events;
    for (int key : keys)
        events = events + note_on(0, channel, key, 100) + note_off(96, channel, key);
    return events;
}

// All of `keys` at once, for a quarter.
bytes chord(int channel, std::initializer_list<int> keys)
{
    bytes events;
    for (int key : keys)
        events = events + note_on(0, channel, key, 100);
    bool first = true;
    for (int key : keys) {
        events = events + note_off(first ? 96 : 0, channel, key);
        first = false;
    }
    return events;
}

score read(const bytes& file)
{
    const score_reading reading = read_score(file.data(), file.size());
    EXPECT_EQ(reading.grade, score_grade::complete) << reading.message;
    return reading.value;
}

const instrument_tally& of(const file_result& r, const std::string& name)
{
    for (size_t i = 0; i < measured_instruments.size(); ++i)
        if (measured_instruments[i] == name)
            return r.instruments[i];
    ADD_FAILURE() << "no instrument " << name;
    return r.instruments[0];
}

// A bass line on program 34 (fingered bass) from E1 to G2, below the
// guitar's neck where it sounds; a melody whose first program is a
// guitar's though a bass program comes later; a track of no program.
const bytes bass_file = midi_file_of(1, 96,
    {program(0, 33) + line(0, {28, 33, 38, 43, 31}) + end_of_track(),
     program(1, 25) + line(1, {64, 67}) + program(1, 33) + line(1, {69}) + end_of_track(),
     line(2, {60}) + end_of_track()});

TEST(CorpusInstruments, TheBassPlaysTheTracksOfBassProgramsWhereTheySound)
{
    file_result r;
    measure_instruments(read(bass_file), "bass.mid", r);
    const instrument_tally& bass = of(r, "bass");
    EXPECT_EQ(bass.files, 1u);
    EXPECT_EQ(bass.arranged.tracks, 1u);  // the guitar's melody and the track of no program are not the bass's
    EXPECT_EQ(bass.arranged.pitched, 5u);
    EXPECT_EQ(bass.arranged.played, 5u);
    EXPECT_EQ(bass.arranged.moved_tracks, 0u);  // E1 is the bass's open string, not an octave up
    EXPECT_EQ(bass.arranged.unaccounted + bass.arranged.collisions + bass.arranged.frets_outside +
                  bass.arranged.wrong_pitch + bass.arranged.wrong_bar,
              0u)
        << (bass.arranged.problems.empty() ? "" : bass.arranged.problems[0]);
    EXPECT_EQ(bass.arranged.chord_columns, 0u);
    EXPECT_EQ(bass.check.files, 1u);
    EXPECT_EQ(bass.check.passed, 1u) << (bass.check.mismatches.empty() ? "" : bass.check.mismatches[0]);

    // A file with no bass program gives the bass nothing to play or check.
    file_result none;
    measure_instruments(read(midi_file_of(1, 96, {program(0, 25) + line(0, {64}) + end_of_track()})), "none.mid",
                        none);
    EXPECT_EQ(of(none, "bass").files, 0u);
    EXPECT_EQ(of(none, "bass").check.files, 0u);
    EXPECT_EQ(of(none, "ukulele").files, 1u);
}

// C major as a ukulele's first position holds it (G4 C4 E4 open, C5 at the
// third fret of the first string), then the same with E5 as a fifth pitch
// for its four strings, then a low B only the seven-string reaches at pitch.
const bytes ukulele_file = midi_file_of(1, 96,
    {chord(0, {60, 64, 67, 72}) + chord(0, {60, 64, 67, 72, 76}) + line(0, {35}) + end_of_track()});

TEST(CorpusInstruments, EveryTrackOnTheUkuleleAndTheSevenStringIsCountedOnTheirOwnStrings)
{
    file_result r;
    measure_instruments(read(ukulele_file), "chord.mid", r);
    const tally& ukulele = of(r, "ukulele").arranged;
    EXPECT_EQ(ukulele.tracks, 1u);
    EXPECT_EQ(ukulele.pitched, 10u);
    EXPECT_EQ(ukulele.chord_columns, 2u);
    // Four strings for five pitches: one note gets no string of its own,
    // and none shares a string.
    EXPECT_EQ(ukulele.played + ukulele.folded + ukulele.merged + ukulele.dropped, 10u);
    EXPECT_GE(ukulele.dropped + ukulele.merged, 1u);
    EXPECT_EQ(ukulele.unaccounted + ukulele.collisions + ukulele.frets_outside + ukulele.wrong_pitch, 0u)
        << (ukulele.problems.empty() ? "" : ukulele.problems[0]);
    EXPECT_EQ(of(r, "ukulele").check.passed, 1u);

    const tally& seven = of(r, "guitar-7").arranged;
    EXPECT_EQ(seven.pitched, 10u);
    EXPECT_EQ(seven.dropped, 0u);
    EXPECT_EQ(seven.moved_tracks, 0u);  // B1 is the seventh string open
    EXPECT_EQ(seven.unaccounted + seven.collisions + seven.frets_outside + seven.wrong_pitch, 0u)
        << (seven.problems.empty() ? "" : seven.problems[0]);
    EXPECT_EQ(of(r, "guitar-7").check.passed, 1u);
}

// The measure holds an arrangement to the instrument it was made on: a
// note moved to a fifth string is on the neck of a guitar but not of a
// ukulele, and two notes of a column on one string collide.
TEST(CorpusInstruments, TheMeasureFindsFaultsOverTheInstrumentsOwnStrings)
{
    const score s = read(midi_file_of(1, 96, {chord(0, {60, 64, 67, 72}) + end_of_track()}));
    arrange_settings settings;
    std::string error;
    ASSERT_TRUE(instrument_of("ukulele", settings.instrument, error)) << error;
    const arranged_track good = arrange_track(s, 0, settings);
    ASSERT_EQ(good.columns.size(), 1u);
    ASSERT_EQ(good.notes.size(), 4u);

    struct fault {
        const char* what;
        void (*spoil)(arranged_track&);
        uint64_t tally::*counter;
    };
    const fault faults[] = {
        {"a fifth string", [](arranged_track& t) { t.notes[0].string = 5; }, &tally::frets_outside},
        {"past the neck", [](arranged_track& t) { t.notes[0].fret = 16; }, &tally::frets_outside},
        {"two on a string", [](arranged_track& t) { t.notes[1].string = t.notes[0].string; }, &tally::collisions},
        {"another fret", [](arranged_track& t) { t.notes[0].fret += 1; }, &tally::wrong_pitch},
    };
    tally clean;
    measure_track(s, good, settings, "chord.mid", clean);
    EXPECT_EQ(clean.frets_outside + clean.collisions + clean.wrong_pitch, 0u)
        << (clean.problems.empty() ? "" : clean.problems[0]);
    for (const fault& f : faults) {
        arranged_track spoilt = good;
        f.spoil(spoilt);
        tally t;
        measure_track(s, spoilt, settings, "chord.mid", t);
        EXPECT_GE(t.*f.counter, 1u) << f.what;
    }
}

// The report fails on an instrument's target as on the guitar's, and a
// figure shown without a target (a ukulele's dropped notes) fails nothing.
TEST(CorpusInstruments, AnInstrumentsTargetDecidesTheReportsVerdict)
{
    struct verdict {
        const char* what;
        void (*set)(file_result&);
        bool passes;
    };
    const verdict cases[] = {
        {"nothing wrong", [](file_result&) {}, true},
        {"a bass note unaccounted for", [](file_result& r) { r.instruments[0].arranged.unaccounted = 1; }, false},
        {"bass dropping 1 %",
         [](file_result& r) {
             r.instruments[0].arranged.pitched = 100;
             r.instruments[0].arranged.dropped = 1;
         },
         false},
        {"an impossible shift on the bass", [](file_result& r) { r.instruments[0].arranged.impossible_shifts = 1; },
         false},
        {"a bass file failing the check", [](file_result& r) { r.instruments[0].check.files = 1; }, false},
        {"a ukulele collision", [](file_result& r) { r.instruments[1].arranged.collisions = 1; }, false},
        {"a seven-string fret not sounding its note",
         [](file_result& r) { r.instruments[2].arranged.wrong_pitch = 1; }, false},
        {"a ukulele dropping 10 %",
         [](file_result& r) {
             r.instruments[1].arranged.pitched = 10;
             r.instruments[1].arranged.dropped = 1;
         },
         true},
        {"an impossible shift on the seven-string",
         [](file_result& r) { r.instruments[2].arranged.impossible_shifts = 1; }, true},
    };
    for (const verdict& c : cases) {
        file_result r;
        c.set(r);
        EXPECT_EQ(print_report(r, {}, 0, 0), c.passes) << c.what;
    }
}

}  // namespace
