#include "tablature/fretboard.h"

#include <gtest/gtest.h>

#include "core/settings.h"

namespace {

tab_column fresh_column()
{
    tab_column column{};
    for (int16_t& fret : column.frets)
        fret = -1;
    column.info_label = empty_column;
    column.channel = -1;
    column.special = ' ';
    return column;
}

class Fretboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        tab_options = tab_options_record{};
        build_open_strings();
        hand_fret = 0;
    }
    void TearDown() override
    {
        tab_options = tab_options_record{};
        build_open_strings();
    }
    void use(int tuning, int transpose, bool force_fit)
    {
        tab_options.tuning = static_cast<int16_t>(tuning);
        tab_options.transpose = static_cast<int16_t>(transpose);
        tab_options.force_fit = force_fit ? 1 : 0;
        build_open_strings();
    }
};

// Where a note lands, as a plain description: the string (1 to 6) and fret,
// or the mark the column gets instead.
struct landing {
    int string = 0;  // 0: not placed
    int fret = -1;
    int label = empty_column;
    bool operator==(const landing&) const = default;
};

std::ostream& operator<<(std::ostream& out, const landing& l)
{
    return out << "{string " << l.string << ", fret " << l.fret << ", label " << l.label << "}";
}

landing place_alone(int pitch)
{
    tab_column column = fresh_column();
    place_note(column, pitch, ' ', 0);
    landing result;
    result.label = column.info_label;
    for (int s = 0; s < 6; ++s)
        if (column.frets[s] != -1) {
            result.string = s + 1;
            result.fret = column.frets[s];
        }
    return result;
}

// The rule as a distance from the hand, written independently of the
// ring-by-ring search that the engine does.
landing reference_landing(int pitch, int hand, bool force_fit)
{
    const int low = open_strings[5];
    const int high = open_strings[0];
    if (force_fit) {
        while (pitch < low)
            pitch += 12;
        while (pitch > high + 15)
            pitch -= 12;
    } else if (pitch < low) {
        return {0, -1, below_range_column};
    }
    for (int s = 0; s < 6; ++s)
        if (open_strings[s] == pitch)
            return {s + 1, 0, note_column};
    int best_distance = 20;
    landing best{0, -1, off_fretboard_column};
    for (int s = 0; s < 6; ++s) {
        const int fret = pitch - open_strings[s];
        if (fret < 0 || fret > 21)
            continue;
        const int distance = fret < hand ? hand - fret : fret - hand + 1;
        if (distance < best_distance) {
            best_distance = distance;
            best = {s + 1, fret, note_column};
        }
    }
    return best;
}

TEST_F(Fretboard, PlacesNotesAsTheWorkedCasesSay)
{
    struct placement_case {
        int pitch;
        int hand;
        int tuning;
        int transpose;
        bool force_fit;
        landing expected;
        int hand_after;
    };
    const placement_case cases[] = {
        {52, 0, 0, 0, false, {6, 0, note_column}, 0},
        {76, 0, 0, 0, false, {1, 0, note_column}, 0},
        {67, 7, 0, 0, false, {3, 0, note_column}, 0},  // an open string wins however far the hand is
        {60, 0, 0, 0, false, {5, 3, note_column}, 3},
        {51, 0, 0, 0, false, {0, -1, below_range_column}, 0},
        {51, 0, 0, 0, true, {4, 1, note_column}, 1},
        {95, 0, 0, 0, false, {0, -1, off_fretboard_column}, 0},
        {95, 5, 0, 0, false, {1, 19, note_column}, 19},
        {98, 0, 0, 0, false, {0, -1, off_fretboard_column}, 0},
        {98, 0, 0, 0, true, {1, 10, note_column}, 10},
        {104, 9, 0, 0, true, {2, 9, note_column}, 9},
        {60, 0, 0, 2, false, {4, 0, note_column}, 0},
        {50, 0, 1, 0, false, {6, 0, note_column}, 0},   // drop D reaches two below E
        {0, 0, 0, 0, true, {5, 3, note_column}, 3},      // folded up five octaves to 60
        {127, 0, 0, 0, true, {1, 15, note_column}, 15},  // folded down three octaves to 91
        {64, 3, 0, 0, false, {4, 2, note_column}, 2},    // one below the hand beats string 5 fret 7
        {66, 3, 0, 0, false, {4, 4, note_column}, 4},    // one above the hand (d 2) beats fret 9
        {63, 2, 0, 0, false, {4, 1, note_column}, 1},
    };
    for (const placement_case& c : cases) {
        use(c.tuning, c.transpose, c.force_fit);
        hand_fret = static_cast<int16_t>(c.hand);
        EXPECT_EQ(place_alone(c.pitch), c.expected) << "pitch " << c.pitch << " hand " << c.hand;
        EXPECT_EQ(hand_fret, c.hand_after) << "pitch " << c.pitch;
    }
}

TEST_F(Fretboard, EveryPitchUnderEveryTuningFollowsTheDistanceRule)
{
    for (int tuning = 0; tuning < 4; ++tuning)
        for (int transpose : {-40, -12, 0, 2, 5, 40})
            for (bool force_fit : {false, true}) {
                use(tuning, transpose, force_fit);
                for (int hand = 0; hand <= 21; ++hand)
                    for (int pitch = 0; pitch <= 127; ++pitch) {
                        hand_fret = static_cast<int16_t>(hand);
                        landing expected = reference_landing(pitch, hand, force_fit);
                        landing got = place_alone(pitch);
                        ASSERT_EQ(got, expected) << "tuning " << tuning << " transpose " << transpose
                                                 << " force " << force_fit << " hand " << hand << " pitch " << pitch;
                        ASSERT_EQ(hand_fret, got.string != 0 ? got.fret : hand);
                    }
            }
}

// Tunings that differ in one string or a few, one after the other, each
// place by their own open strings and not by those of the one before.
TEST_F(Fretboard, EachTuningPlacesByItsOwnOpenStrings)
{
    for (int tuning : {0, 1, 0, 2, 0, 3, 1, 2, 3, 1, 3, 2})
        for (bool force_fit : {false, true}) {
            use(tuning, 0, force_fit);
            for (int hand = 0; hand <= 21; ++hand)
                for (int pitch = 0; pitch <= 127; ++pitch) {
                    hand_fret = static_cast<int16_t>(hand);
                    ASSERT_EQ(place_alone(pitch), reference_landing(pitch, hand, force_fit))
                        << "tuning " << tuning << " force " << force_fit << " hand " << hand << " pitch " << pitch;
                }
        }
}

// Options files of tab can carry any 16-bit transpose; the open strings then
// lie anywhere in -32768..32767, and may even wrap past each other.
TEST_F(Fretboard, ExtremeOpenStringsNeverOverflow)
{
    for (int transpose : {-32768, -32700, -32692, -200, 200, 32700, 32767})
        for (bool force_fit : {false, true}) {
            use(0, transpose, force_fit);
            for (int pitch = 0; pitch <= 255; ++pitch) {
                hand_fret = 10;
                landing got = place_alone(pitch);
                ASSERT_EQ(got, reference_landing(pitch, 10, force_fit)) << "transpose " << transpose << " pitch " << pitch;
                ASSERT_GE(hand_fret, 0);
                ASSERT_LE(hand_fret, 21);
            }
        }
}

TEST_F(Fretboard, LaterNotesOfAColumnReplaceAndMark)
{
    tab_column column = fresh_column();
    place_note(column, 60, 'C', 3);
    place_note(column, 61, ' ', 4);  // string 5 again, fret 4 now
    EXPECT_EQ(column.frets[4], 4);
    EXPECT_EQ(column.info_label, note_column);
    EXPECT_EQ(column.channel, 4);
    EXPECT_EQ(column.special, ' ');

    place_note(column, 40, 'W', 5);  // below the range: the mark, nothing else
    EXPECT_EQ(column.info_label, below_range_column);
    EXPECT_EQ(column.special, 'W');
    EXPECT_EQ(column.channel, 4);
    place_note(column, 65, ' ', 6);  // found by the search: the mark stays
    EXPECT_EQ(column.info_label, below_range_column);
    EXPECT_EQ(column.channel, 6);
    place_note(column, 57, 'P', 7);  // an open string: a note column again
    EXPECT_EQ(column.info_label, note_column);
    EXPECT_EQ(column.frets[4], 0);
    EXPECT_EQ(column.special, 'P');

    place_note(column, 120, 'A', 8);
    EXPECT_EQ(column.info_label, off_fretboard_column);
    EXPECT_EQ(column.channel, 7);
}

TEST_F(Fretboard, LabelsTouchOnlyTheLabelAndMarker)
{
    tab_column column = fresh_column();
    hand_fret = 7;
    for (int label : {bar_column, track_start_column, track_end_column}) {
        place_note(column, label, 'V', -1);
        EXPECT_EQ(column.info_label, label);
        EXPECT_EQ(column.special, 'V');
        EXPECT_EQ(column.channel, -1);
        EXPECT_EQ(column.frets[0], -1);
        EXPECT_EQ(hand_fret, 7);
    }
}

}
