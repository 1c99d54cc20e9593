// The arranger's behaviour through the real quintaro, on small songs whose
// right answer is known: every case's standard output is compared byte for
// byte with tests/arranger/expected/NAME.txt (or .json). Each case also
// names a few things its output must show, so that an expected file
// rewritten from a wrong run cannot pass unseen.
//
// QUINTARO_UPDATE_GOLDEN=1 rewrites the expected files from this build's
// runs instead; read every changed file before committing it.
#include <cstdlib>
#include <gtest/gtest.h>

#include "tests/arranger/songs.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace {

struct behaviour_case {
    const char* name;                    // of the test, the MIDI file and the expected file
    bytes song;
    std::vector<std::string> args;       // before the file's name
    const char* extension = ".txt";
    std::vector<std::string> must_show = {};  // pieces of the output it must hold
    int status = 0;
};

void PrintTo(const behaviour_case& c, std::ostream* out) { *out << c.name; }

bool updating() { return std::getenv("QUINTARO_UPDATE_GOLDEN") != nullptr; }

std::string expected_path(const behaviour_case& c)
{
    return std::string(QUINTARO_SOURCE_DIR) + "/tests/arranger/expected/" + c.name + c.extension;
}

class behaviour : public testing::TestWithParam<behaviour_case> {};

TEST_P(behaviour, prints_exactly_the_expected_bytes)
{
    const behaviour_case& c = GetParam();
    scratch_directory dir;
    const std::string file = std::string(c.name) + ".mid";
    write_bytes(dir / file, c.song);
    program_request request;
    request.program = QUINTARO_PROGRAM;
    request.args = c.args;
    request.args.push_back(file);
    request.directory = dir.path();
    request.seconds = 60;
    const program_result run = run_program(request);

    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, "");
    for (const std::string& piece : c.must_show)
        EXPECT_NE(run.output.find(piece), std::string::npos) << "the output does not show: " << piece << "\n" << run.output;
    if (updating()) {
        write_text(expected_path(c), run.output);
        return;
    }
    EXPECT_EQ(run.output, read_text(expected_path(c)));
}

// Division 96: a quarter note is 96 ticks, a bar of 4/4 384.
constexpr uint64_t whole = 384, quarter = 96;

const std::vector<int> open_c = {48, 52, 55, 60, 64};  // C3 E3 G3 C4 E4

bytes collision_song() { return song_of(chord(0, whole, {67, 69}) + chord(whole, whole, {71, 72})); }

// E5 G5 A5 C6 from `onset`: high on the neck, off it an octave up.
std::vector<timed_note> high_melody(uint64_t onset) { return melody(onset, quarter, {76, 79, 81, 84}); }

// `song` (a format-0 file as song_of makes it) with a key signature at its
// start: `fifths` flats (negative) or sharps, major or minor.
bytes with_key(bytes song, int fifths, bool minor)
{
    const bytes key = meta(0, 0x59, {static_cast<uint8_t>(static_cast<int8_t>(fifths)), static_cast<uint8_t>(minor)});
    constexpr size_t length_at = 14 + 4;  // the header chunk, then "MTrk"
    uint32_t length = 0;
    for (size_t i = 0; i < 4; ++i)
        length = (length << 8) | song[length_at + i];
    length += static_cast<uint32_t>(key.size());
    for (size_t i = 0; i < 4; ++i)
        song[length_at + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    song.insert(song.begin() + length_at + 4, key.begin(), key.end());
    return song;
}

// Bb Eb/Bb F7 Gm, Bb7/Ab Eb Fm7 Bb: a piece in B flat.
std::vector<timed_note> b_flat_changes()
{
    return chord(0, 2 * quarter, {46, 50, 53, 58}) + chord(2 * quarter, 2 * quarter, {46, 51, 55, 58}) +
           chord(whole, 2 * quarter, {41, 48, 51, 57}) + chord(whole + 2 * quarter, 2 * quarter, {43, 50, 55, 58}) +
           chord(2 * whole, 2 * quarter, {44, 50, 53, 58}) + chord(2 * whole + 2 * quarter, 2 * quarter, {51, 55, 58, 63}) +
           chord(3 * whole, 2 * quarter, {41, 48, 51, 56}) + chord(3 * whole + 2 * quarter, 2 * quarter, {46, 53, 58, 62});
}

// A performed piano part: each bar its bass with the chord, then the
// chord broken (its outer upper voices, two alone, the upper voices
// again): C, then G, then C over E.
std::vector<timed_note> broken_chords()
{
    std::vector<timed_note> notes;
    auto bar = [&](uint64_t at, int bass, const std::vector<int>& upper) {
        notes = notes + chord(at, quarter, {bass, upper[0], upper[1], upper[2]}) +
                chord(at + quarter, quarter, {upper[0], upper[2]}) + melody(at + 2 * quarter, quarter / 2, {upper[0], upper[1]}) +
                chord(at + 3 * quarter, quarter, upper);
    };
    bar(0, 48, {55, 60, 64});
    bar(whole, 43, {55, 59, 62});
    bar(2 * whole, 52, {55, 60, 64});
    return notes;
}

// C5, F5, G5 (with its octave), C5: a riff of power chords.
std::vector<timed_note> power_riff()
{
    return chord(0, 2 * quarter, {48, 55}) + chord(2 * quarter, 2 * quarter, {41, 48}) +
           chord(whole, 2 * quarter, {43, 50, 55}) + chord(whole + 2 * quarter, 2 * quarter, {48, 55});
}

std::vector<behaviour_case> cases()
{
    return {
        // x32010, named C.
        {"open_c", song_of(chord(0, whole, open_c)), {}, ".txt", {" C"}},
        {"open_c_json", song_of(chord(0, whole, open_c)), {"--format", "json"}, ".json", {"\"C\""}},

        // G4 with A4, then B4 with C5 (kept where they sound by the
        // automatic octave, which they fit): the classic placement puts both of each pair
        // on one string (the later note takes it, the other is dropped as a
        // collision), in its text (where 67 and 71 are open strings) as in
        // its data; the playable one uses two strings.
        {"collision", collision_song(), {}},
        {"collision_classic_text", collision_song(), {"--fingering", "classic"}},
        {"collision_classic_json", collision_song(), {"--fingering", "classic", "--format", "json"}, ".json",
         {"\"collision\""}},

        // The C chord strummed at division 480 (the strum is a 64th note,
        // 30 ticks): onsets 5 ticks apart make one column; two notes 40
        // ticks apart make two.
        {"strum",
         song_of({{0, 1920, 48}, {5, 1915, 52}, {10, 1910, 55}, {15, 1905, 60}, {20, 1900, 64},
                  {1920, 40, 67}, {1960, 1880, 64}},
                 {}, 480),
         {}},

        // A bar of 4/4, then two of 3/4: bar lines after 4 quarters, then
        // after every 3.
        {"meter_change", song_of(melody(0, quarter, {52, 55, 57, 59, 60, 59, 57, 55, 53, 52}), {{0, 4, 2}, {whole, 3, 2}}),
         {}},

        // D2 on the open sixth string of drop D, with the open fifth and
        // fourth strings: 0 0 0 at the bottom.
        {"drop_d", song_of(chord(0, whole, {38, 45, 50}) + melody(whole, quarter, {50, 53, 55, 57})),
         {"--tuning", "drop-d"}},

        // B major as the open A shape behind a capo at 2: x02220.
        {"capo_2", song_of(chord(0, whole, {47, 54, 59, 63, 66})), {"--capo", "2"}, ".txt", {" B"}},

        // C2 lies below the neck: it folds up an octave to C3 (a C chord
        // with E3 and G3); without folding it is out of range and E3 and G3
        // still play. The track stays at its sounding pitch.
        {"fold", song_of(chord(0, whole, {36, 52, 55}) + high_melody(whole)), {"--octave", "sounding"}, ".txt",
         {" C", "1 folded (1 by 1 octave)"}},
        {"no_fold", song_of(chord(0, whole, {36, 52, 55}) + high_melody(whole)), {"--octave", "sounding", "--no-fold"},
         ".txt", {"6 played, 1 dropped (1 out of range)"}},

        // Seven pitches for six strings: one has no string, never E2 (the
        // bass) nor A4 (the melody); it is A2, which A4 plays for, two
        // octaves up.
        {"seven_pitches", song_of(chord(0, whole, {40, 45, 50, 55, 59, 64, 69})), {}, ".txt",
         {"1 merged into octaves"}},

        // Register. On a nylon guitar (program 24) a C chord an octave
        // above open position and a run up to E6, past the neck's top C#6:
        // the file sounds as the guitar plays, so it stays there and E6
        // folds down, though an octave down would read in open position
        // with every note at pitch.
        {"register_guitar_kept",
         song_of(chord(0, whole, {60, 64, 67, 72, 76}) + melody(whole, quarter, {79, 84, 88, 84}), {}, 96, 24),
         {},
         ".txt",
         {"Octave: auto: sounding", "1 folded (1 by 1 octave)"}},
        // An acoustic bass (program 32) from E1 to A2, half of it under the
        // neck, sounds an octave up as a bass line on a guitar is played;
        // the report says the whole track moved.
        {"register_bass_up", song_of(melody(0, quarter, {28, 33, 35, 38, 40, 43, 45, 40}), {}, 96, 32), {}, ".txt",
         {"Octave: auto: an octave up", "Moved: the whole track, 8 notes, an octave up"}},
        // A piano part (program 0) above the neck: an octave down puts
        // every note on it (two would too, but one is the nearest move that
        // saves them), in the text as in JSON.
        {"register_piano_moved", song_of(chord(0, whole, {88, 91, 96}) + melody(whole, quarter, {96, 93, 91, 88}), {}, 96, 0),
         {},
         ".txt",
         {"Octave: auto: an octave down", "Moved: the whole track, 7 notes, an octave down"}},
        {"register_piano_moved_json",
         song_of(chord(0, whole, {88, 91, 96}) + melody(whole, quarter, {96, 93, 91, 88}), {}, 96, 0),
         {"--format", "json"},
         ".json",
         {"\"octave_shift\": -1, \"moved\": 7"}},
        // D2 is below the neck. Under A2 its fold up an octave alone would
        // sound D3 over the A, the bass over the melody: the column goes up
        // as a whole instead (D3 A3). Under A3 D2 folds alone (D3 A3 A2).
        {"register_fold_keeps_bass_below", song_of(chord(0, whole, {38, 45}) + chord(whole, whole, {38, 45, 57})),
         {"--octave", "sounding", "--marks"}, ".txt",
         {"2 played, 3 folded (3 by 1 octave)"}},
        // D6 is over the neck (C#6 is its top). Over G#5 its fold down an
        // octave alone would sound D5 under the G#, the melody under the
        // bass: the column goes down as a whole instead (G#4 D5).
        {"register_fold_keeps_melody_above", song_of(chord(0, whole, {80, 86})), {"--octave", "sounding", "--marks"},
         ".txt", {"2 folded (2 by 1 octave)"}},
        // On six E2 strings of 12 frets (E2 to E3) A2 has nowhere to go up:
        // the fold of D2 over it is refused, D2 dropped as out of range.
        {"register_fold_refused", song_of(chord(0, whole, {38, 45})),
         {"--octave", "sounding", "--marks", "--tuning", "E2 E2 E2 E2 E2 E2", "--frets", "12"}, ".txt",
         {"1 played, 1 dropped (1 out of range)"}},

        // Time. One run of ten notes at frets 11 to 17, with E4 among them
        // (fret 14 of string 4, or the open first string): five notes a beat
        // at 120 bpm (24 ticks of 120 a quarter, 0.1 s) the E4 is fretted at 14
        // and the hand stays at frets 11 to 17, where taking the open string
        // would leave no time to come back from fret 11 to 17; as quarter
        // notes at 120 bpm (0.5 s) there is time, and the open string and
        // the shifts it allows stand.
        {"time_fast_run_in_position",
         song_of(melody(0, 24, {76, 65, 78, 80, 51, 72, 72, 64, 81, 78}), {}, 120),
         {"--octave", "sounding"},
         ".txt",
         {"-13-13-------", "--14-------"}},
        {"time_slow_run_may_shift", song_of(melody(0, quarter, {76, 65, 78, 80, 51, 72, 72, 64, 81, 78})),
         {"--octave", "sounding"}, ".txt", {"-13-13---", "-0-|-17-14-|"}},

        // Styles. On a distorted guitar (program 30) C5 (C3 G3) is the
        // movable shape A3 D5, not A3 with the open G; F5 (F2 C3) E1 A3;
        // G5 with its octave (G2 D3 G3) the three-string shape E3 A5 D5
        // rather than E3 with the open D and G. On a clean guitar (program
        // 27) the C5 keeps its shape, the mild price outweighing the open
        // G's discount and the skipped string's, and the G5 keeps its open
        // strings.
        {"style_power_distorted", song_of(power_riff(), {}, 96, 30), {}, ".txt",
         {"D|-5----|-5--5-|", "A|-3--3-|-5--3-|"}},
        {"style_power_clean", song_of(power_riff(), {}, 96, 27), {}, ".txt", {"G|------|-0----|", "D|-5----|-0--5-|"}},
        // A run around frets 2 to 7 that the open style plays with the open
        // E and B strings; --style position frets them (B5, G4) where the
        // hand is.
        {"style_run_position", song_of(melody(0, quarter, {71, 69, 66, 64, 66, 68, 71, 66, 64, 59, 64, 71})),
         {"--octave", "sounding", "--style", "position"}, ".txt", {"B|-----7-5-|-7-----7-|-5---5---|"}},

        // A fold, and the seven pitches' octave merge, shown under the tab.
        {"marks",
         song_of(chord(0, whole, {36, 52, 55}) + chord(whole, whole, {40, 45, 50, 55, 59, 64, 69}) +
                 high_melody(2 * whole)),
         {"--marks"}},

        // B2 D3 G3 B3: G over its third.
        {"inversion", song_of(chord(0, whole, {47, 50, 55, 59})), {}, ".txt", {"G/B"}},

        // Harmony. The changes of a piece in B flat are named with flats,
        // slash basses too, in the tab, its diagrams, JSON and MusicXML:
        // from its key signature, or, without one, from the key its notes
        // suggest. With a key of sharps the same sounds take sharps.
        {"harmony_b_flat", with_key(song_of(b_flat_changes()), -2, false), {"--chord-diagrams"}, ".txt",
         {"Eb/Bb", "Bb7/Ab", "Fm7", "  Bb7/Ab "}},
        {"harmony_b_flat_estimated", song_of(b_flat_changes()), {}, ".txt", {"Bb7/Ab", "Eb/Bb"}},
        {"harmony_b_flat_json", with_key(song_of(b_flat_changes()), -2, false), {"--format", "json"}, ".json",
         {"\"Bb7/Ab\""}},
        {"harmony_b_flat_musicxml", with_key(song_of(b_flat_changes()), -2, false), {"--format", "musicxml"},
         ".musicxml", {"<root-step>B</root-step>", "<root-alter>-1</root-alter>", "<bass-step>A</bass-step>"}},
        {"harmony_sharp_key", with_key(song_of(b_flat_changes()), 3, false), {}, ".txt", {"A#7/G#", "D#/A#"}},
        // C, then C F# A# E (x3435x: a 7b5, once left unnamed so that C
        // seemed to hold over it), then E A# D G# (010100).
        {"harmony_7b5", song_of(chord(0, whole, {48, 52, 55, 60}) + chord(whole, whole, {48, 54, 58, 64}) +
                                chord(2 * whole, whole, {40, 46, 50, 56})),
         {}, ".txt", {"C7b5", "E7b5"}},
        // C, then C F# B (no chord): the mark ends C's reach, and C comes
        // back named; a single note after it leaves C in force.
        {"harmony_no_chord", song_of(chord(0, whole, {48, 52, 55, 60}) + chord(whole, 2 * quarter, {48, 54, 59}) +
                                     chord(whole + 2 * quarter, 2 * quarter, {48, 52, 55, 60}) +
                                     melody(2 * whole, whole, {67})),
         {}, ".txt", {"N.C."}},
        {"harmony_no_chord_musicxml",
         song_of(chord(0, whole, {48, 52, 55, 60}) + chord(whole, 2 * quarter, {48, 54, 59}) +
                 chord(whole + 2 * quarter, 2 * quarter, {48, 52, 55, 60}) + melody(2 * whole, whole, {67})),
         {"--format", "musicxml"}, ".musicxml", {"<kind text=\"N.C.\">none</kind>"}},
        // Three bars of a broken-chord accompaniment: one name a bar.
        {"harmony_arpeggio", song_of(broken_chords()), {}, ".txt", {"   C  ", "G", "C/E"}},

        // A riff on D2 with D5 chords and the open D, G, B and E strings
        // together: drop D plays it at pitch. Drop C at capo 2 sounds the
        // same and is not listed.
        {"suggest_drop_d",
         song_of(melody(0, quarter, {38, 38, 50, 38, 38, 53, 38, 55}) + chord(2 * whole, whole, {38, 45, 50}) +
                 chord(3 * whole, whole, {40, 47, 52}) + chord(4 * whole, whole, {50, 55, 59, 64})),
         {"--suggest"}, ".txt", {"drop-d"}},
    };
}

INSTANTIATE_TEST_SUITE_P(quintaro, behaviour, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<behaviour_case>& info) { return info.param.name; });

}  // namespace
