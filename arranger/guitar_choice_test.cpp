// The choice of guitar within what the caller fixes: which tunings, capos
// and octaves are free, the names a fixed tuning keeps, and when nothing is
// chosen at all. The ranking it takes the first of is proved against a
// full fingering of every guitar in suggest_test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/guitar_choice.h"
#include "tests/support/midi_builder.h"

namespace {

score score_of(const bytes& file)
{
    score_reading r = read_score(file.data(), file.size());
    EXPECT_EQ(r.grade, score_grade::complete) << r.message;
    return std::move(r.value);
}

// One track of the given keys one after another, a quarter note each.
score tune(std::initializer_list<int> keys)
{
    bytes events;
    for (int k : keys)
        events = events + note_on(0, 0, k, 90) + note_off(96, 0, k);
    return score_of(midi_file_of(0, 96, {events + end_of_track()}));
}

guitar tuned(const std::string& name, int capo = 0, int frets = 21)
{
    guitar g;
    std::string error;
    EXPECT_TRUE(parse_tuning(name, g, error)) << name << ": " << error;
    g.capo = capo;
    g.frets = frets;
    return g;
}

const char* word(octave_choice o)
{
    return o == octave_choice::automatic ? "automatic" : o == octave_choice::sounding ? "sounding" : "written";
}

TEST(ChooseGuitar, WithinWhatIsFixed)
{
    // A#2 is an open D2 string at capo 8 (drop-d, the first such tuning)
    // and below the neck of standard there.
    const score low_a_sharp = tune({46});
    // F#4 is open on string 1 of standard at capo 2 (and string 2 at capo
    // 7, which the lower capo beats); fretted below.
    const score high_f_sharp = tune({66});
    // C#2 then F#4 on a tuning of the player's own: every capo above 0
    // loses the C#2 off the neck, and capo 2 costs least because of it.
    const score own_tuning_tune = tune({37, 66});
    const std::string own = "C#2 A2 D3 G3 B3 E4";

    struct choice_case {
        const char* what;
        const score& music;
        guitar given;
        octave_choice octave;
        bool tuning_auto, capo_auto, fold;
        std::string tuning;  // chosen: name, capo, octave
        int capo;
        octave_choice chosen_octave;
    };
    using o = octave_choice;
    const choice_case cases[] = {
        // Nothing free: nothing ranked, and the arranger keeps its octave
        // track by track.
        {"all fixed", low_a_sharp, tuned("dadgad", 3), o::automatic, false, false, true, "dadgad", 3, o::automatic},
        {"all fixed, written", low_a_sharp, tuned("standard", 8), o::written, false, false, true, "standard", 8,
         o::written},
        // A fixed capo beyond the ranking's capos still has its tuning
        // chosen, and the octave with it.
        {"capo 8 fixed", low_a_sharp, tuned("standard", 8), o::automatic, true, false, true, "drop-d", 8, o::sounding},
        {"capo 8 fixed, written", low_a_sharp, tuned("standard", 8), o::written, true, false, true, "standard", 8,
         o::written},
        // The capo alone, and only those that leave 12 frets above it.
        {"capo free", high_f_sharp, tuned("standard"), o::sounding, false, true, true, "standard", 2, o::sounding},
        {"capo free, 13 frets", high_f_sharp, tuned("standard", 0, 13), o::sounding, false, true, true, "standard", 1,
         o::sounding},
        {"capo free, 12 frets", high_f_sharp, tuned("standard", 0, 12), o::sounding, false, true, true, "standard", 0,
         o::sounding},
        // A fixed tuning keeps the name it was given by, though the ranking
        // knows its notes as d-modal.
        {"dadgad, capo free", high_f_sharp, tuned("dadgad"), o::sounding, false, true, true, "dadgad", 4, o::sounding},
        // The player's own tuning is ranked like the rest: the capo that
        // plays every note, not the cheapest that drops one.
        {"own tuning, capo free", own_tuning_tune, tuned(own), o::automatic, false, true, false, own, 0, o::sounding},
    };
    for (const choice_case& c : cases) {
        guitar_request wanted;
        wanted.settings.instrument = c.given;
        wanted.settings.octave = c.octave;
        wanted.settings.fold = c.fold;
        wanted.tuning_auto = c.tuning_auto;
        wanted.capo_auto = c.capo_auto;
        const guitar_choice chosen = choose_guitar(c.music, {0}, wanted);
        EXPECT_EQ(chosen.instrument.tuning, c.tuning) << c.what;
        EXPECT_EQ(chosen.instrument.open, tuned(c.tuning).open) << c.what;
        EXPECT_EQ(chosen.instrument.capo, c.capo) << c.what;
        EXPECT_EQ(chosen.instrument.frets, c.given.frets) << c.what;
        EXPECT_STREQ(word(chosen.octave), word(c.chosen_octave)) << c.what;
    }
}

// Nothing to arrange (no tracks, an empty one, one past the end): every
// guitar ties, and the first allowed is taken.
TEST(ChooseGuitar, NothingToArrangeTakesTheFirstAllowed)
{
    const score empty = score_of(midi_file_of(0, 96, {end_of_track()}));
    for (const std::vector<size_t>& tracks : {std::vector<size_t>{}, {0}, {0, 5}}) {
        guitar_request wanted;
        wanted.tuning_auto = wanted.capo_auto = true;
        const guitar_choice chosen = choose_guitar(empty, tracks, wanted);
        EXPECT_EQ(chosen.instrument, tuned("standard"));
        EXPECT_EQ(chosen.octave, octave_choice::sounding);
    }
}

}  // namespace
