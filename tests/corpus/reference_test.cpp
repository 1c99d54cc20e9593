// The corpus tool's reference namer and bar reckoning: if these were wrong,
// the corpus report would blame the arranger for their faults.
#include <gtest/gtest.h>

#include "score/score.h"
#include "tests/corpus/reference_bars.h"
#include "tests/corpus/reference_chords.h"
#include "tests/support/midi_builder.h"

namespace {

struct naming_case {
    std::vector<int> pitches;
    const char* name;
};

TEST(reference_chord_name, names_shapes_inversions_and_ambiguous_sets)
{
    const naming_case cases[] = {
        {{48, 52, 55, 60, 64}, "C"},        // open C
        {{59, 62, 67}, "G/B"},              // first inversion
        {{57, 60, 64}, "Am"},
        {{43, 47, 50, 53}, "G7"},
        {{48, 52, 55, 59}, "Cmaj7"},
        {{45, 48, 52, 55}, "Am7"},          // A C E G over A
        {{48, 52, 55, 57}, "C6"},           // the same set over C
        {{52, 57, 60, 67}, "Am7/E"},        // over neither root: the simpler shape
        {{50, 55, 60}, "Gsus4/D"},          // C D G over D: sus4 before sus2
        {{48, 50, 55}, "Csus2"},            // over C: the bass's root wins
        {{54, 60, 63, 70}, "Cm7b5/F#"},
        {{40, 47}, "E5"},
        {{40, 44, 48}, "Eaug"}, {{44, 48, 52}, "G#aug"},  // symmetric: named from the bass
        {{48, 52, 58}, "C7"},               // a shell without its fifth
        {{48, 55, 62, 64}, "Cadd9"},
        {{60}, ""}, {{60, 72}, ""},         // one pitch class
        {{60, 64}, ""},                     // a third alone
        {{60, 61, 62}, ""},                 // a cluster
        {{}, ""},
    };
    for (const naming_case& c : cases)
        EXPECT_EQ(reference_chord_name(c.pitches), c.name) << testing::PrintToString(c.pitches);
}

TEST(reference_chord_name, follows_transposition)
{
    for (int shift = 0; shift < 12; ++shift) {
        const std::string c_major = reference_chord_name({48 + shift, 52 + shift, 55 + shift});
        const std::string d_minor7_over_c = reference_chord_name({48 + shift, 50 + shift, 53 + shift, 57 + shift});
        EXPECT_FALSE(c_major.empty());
        EXPECT_EQ(c_major.find('/'), std::string::npos);
        EXPECT_NE(d_minor7_over_c.find('/'), std::string::npos) << d_minor7_over_c;  // Dm7/C
    }
}

score score_of(const bytes& file)
{
    const score_reading r = read_score(file.data(), file.size());
    EXPECT_EQ(r.grade, score_grade::complete) << r.message;
    return r.value;
}

TEST(reference_chord_name, newer_shapes_and_flats)
{
    const struct {
        std::vector<int> pitches;
        bool flats;
        const char* name;
    } cases[] = {
        {{46, 50, 53, 58}, true, "Bb"},          {{44, 50, 53, 58}, true, "Bb7/Ab"},
        {{46, 50, 53, 58}, false, "A#"},         {{49, 53, 56}, true, "Db"},
        {{48, 54, 58, 64}, false, "C7b5"},       {{52, 54, 58, 60}, true, "C7b5/E"},
        {{58, 60, 64, 66}, true, "Gb7b5/Bb"},    // the same set, over the other root's third
        {{48, 50, 55, 58}, false, "C7sus2"},     {{48, 52, 53, 55}, false, "Cadd11"},
        {{43, 50, 53, 57, 60}, false, "G11"},    {{50, 55, 58, 60, 65}, true, "Bb6/9/D"},
        {{45, 52, 55, 59, 60, 62}, false, "Am11"}, {{43, 53, 59, 64}, false, "G13"},
        {{53, 57, 59, 60, 64}, true, "Fmaj7#11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reference_chord_name(c.pitches, c.flats), c.name) << testing::PrintToString(c.pitches);
}

// A key signature with flats or sharps decides; one of C, or none, leaves
// it to the notes (here a B flat scale dwelling on B flat and F), and so
// does a transposition that is not whole octaves.
TEST(reference_spelling, key_signature_or_the_notes)
{
    bytes b_flat_tune;
    for (int key : {58, 65, 58, 62, 60, 63, 57, 58, 65, 55, 58})
        b_flat_tune = b_flat_tune + note_on(0, 0, key, 90) + note_off(96, 0, key);
    auto key_signature = [](uint32_t delta, int fifths) {
        return meta(delta, 0x59, {static_cast<uint8_t>(static_cast<int8_t>(fifths)), 0});
    };
    const score plain = score_of(midi_file_of(0, 96, {b_flat_tune + end_of_track()}));
    EXPECT_TRUE(reference_spelling(plain, 0, 0xFFFF, 0).flats_at(0));
    EXPECT_FALSE(reference_spelling(plain, 0, 0xFFFF, 1).flats_at(0));  // up a semitone: B major
    EXPECT_FALSE(reference_spelling(plain, 0, 0, 0).flats_at(0));       // no channel arranged: nothing heard

    const score changing = score_of(midi_file_of(
        0, 96, {key_signature(0, 3) + key_signature(0, 0) + key_signature(480, 2) + key_signature(480, -1) +
                b_flat_tune + end_of_track()}));
    const reference_spelling s(changing, 0, 0xFFFF, 0);
    EXPECT_TRUE(s.flats_at(0));     // the later signature at tick 0, C, leaves it to the notes
    EXPECT_FALSE(s.flats_at(480));  // two sharps
    EXPECT_TRUE(s.flats_at(960));   // one flat
    EXPECT_FALSE(reference_spelling(changing, 0, 0xFFFF, 12).flats_at(480));
    EXPECT_TRUE(reference_spelling(changing, 0, 0xFFFF, 2).flats_at(480) ==
                reference_spelling(plain, 0, 0xFFFF, 2).flats_at(480));  // signatures ignored
}

TEST(reference_bars, meters_change_and_cut_a_bar_short)
{
    // Division 96: 4/4 is 384 ticks. 3/4 (288 ticks) from tick 768, then
    // 6/8 (288 ticks) from tick 900, inside the second bar of 3/4.
    const score s = score_of(midi_file_of(0, 96, {time_signature(0, 4, 2) + time_signature(768, 3, 2) +
                                                  time_signature(132, 6, 3) + end_of_track()}));
    reference_bars bars(s);
    EXPECT_EQ(bars.bar_at(0), 0u);
    EXPECT_EQ(bars.bar_at(383), 0u);
    EXPECT_EQ(bars.bar_at(384), 1u);
    EXPECT_EQ(bars.bar_at(768), 2u);
    EXPECT_EQ(bars.bar_at(899), 2u);     // 3/4's first bar, cut short
    EXPECT_EQ(bars.bar_at(900), 3u);     // 6/8 starts a bar at its tick
    EXPECT_EQ(bars.bar_at(1187), 3u);
    EXPECT_EQ(bars.bar_at(1188), 4u);
}

TEST(reference_bars, without_a_usable_length_a_meter_is_one_bar)
{
    // SMPTE division: no bar lines at all, whatever the meters say.
    const bytes smpte = header_chunk(0, 1, 0xE728) + track_chunk(time_signature(0, 3, 2) + note_on(0, 0, 60, 90) +
                                                                 time_signature(700, 2, 2) + note_on(4300, 0, 60, 0) +
                                                                 end_of_track());
    const score_reading r = read_score(smpte.data(), smpte.size());
    reference_bars bars(r.value);
    EXPECT_EQ(bars.bar_at(0), 0u);
    EXPECT_EQ(bars.bar_at(100000), 0u);

    // A meter of numerator 0 from tick 384: one endless bar after bar 0;
    // the last of two meters at one tick counts.
    const score s = score_of(midi_file_of(0, 96, {time_signature(384, 3, 2) + time_signature(0, 0, 2) + end_of_track()}));
    reference_bars endless(s);
    EXPECT_EQ(endless.bar_at(383), 0u);
    EXPECT_EQ(endless.bar_at(384), 1u);
    EXPECT_EQ(endless.bar_at(1000000), 1u);
}

}  // namespace
