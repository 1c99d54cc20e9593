// Where the hand plays: held notes keep their strings, and a column the
// hand cannot reach in its time folds by an octave. Goldens of small songs through the real quintaro, compared byte
// for byte with tests/arranger/expected/NAME.txt, and properties of the
// arranger over generated files.
//
// QUINTARO_UPDATE_GOLDEN=1 rewrites the expected files from this build's
// runs instead; read every changed file before committing it.
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "arranger/arrange.h"
#include "arranger/fingering.h"
#include "arranger/fingering_board.h"
#include "arranger/fingering_voicings.h"
#include "bench/midi_generator.h"
#include "tests/arranger/songs.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace {

struct position_case {
    const char* name;  // of the test, the MIDI file and the expected file
    bytes song;
    std::vector<std::string> args;            // before the file's name
    std::vector<std::string> must_show = {};  // pieces of the output it must hold
};

void PrintTo(const position_case& c, std::ostream* out) { *out << c.name; }

std::string expected_path(const position_case& c)
{
    return std::string(QUINTARO_SOURCE_DIR) + "/tests/arranger/expected/" + c.name + ".txt";
}

class position : public testing::TestWithParam<position_case> {};

// Show that quintaro prints each small song's tab exactly as expected.
TEST_P(position, prints_exactly_the_expected_bytes)
{
    const position_case& c = GetParam();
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

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    for (const std::string& piece : c.must_show)
        EXPECT_NE(run.output.find(piece), std::string::npos) << "the output does not show: " << piece << "\n" << run.output;
    if (std::getenv("QUINTARO_UPDATE_GOLDEN") != nullptr) {
        write_text(expected_path(c), run.output);
        return;
    }
    EXPECT_EQ(run.output, read_text(expected_path(c)));
}

// Division 96: a quarter note is 96 ticks (0.5 s at the default 120 bpm).
constexpr uint64_t whole = 384, quarter = 96;

// The minor pentatonic two octaves up from `root` and back down.
std::vector<int> pentatonic(int root)
{
    std::vector<int> up;
    for (int octave = 0; octave < 2; ++octave)
        for (int step : {0, 3, 5, 7, 10})
            up.push_back(root + 12 * octave + step);
    up.push_back(root + 24);
    up.push_back(root + 27);
    std::vector<int> line = up;
    line.insert(line.end(), up.rbegin() + 1, up.rend());
    return line;
}

// Quarter notes, each lasting 6 ticks into the next.
std::vector<timed_note> legato_line(const std::vector<int>& keys)
{
    std::vector<timed_note> notes;
    for (size_t i = 0; i < keys.size(); ++i)
        notes.push_back({i * quarter, i + 1 < keys.size() ? quarter + 6 : quarter, keys[i]});
    return notes;
}

// Quarter notes on channel 1, the notes of `bent` (a single note or a
// chord) bent up a whole tone over their first half: G4, then `bent`,
// then D4.
bytes bent_between(const std::vector<int>& bent)
{
    bytes e = note_on(0, 0, 67, 100) + note_off(96, 0, 67);
    for (int key : bent)
        e = e + note_on(0, 0, key, 100);
    e = e + pitch_wheel(24, 0, 12288) + pitch_wheel(24, 0, 16383);
    for (size_t i = 0; i < bent.size(); ++i)
        e = e + note_off(i == 0 ? 48 : 0, 0, bent[i]);
    e = e + pitch_wheel(0, 0, 8192) + note_on(0, 0, 62, 100) + note_off(96, 0, 62);
    return midi_file_of(0, 96, {e + end_of_track()});
}

std::vector<position_case> cases()
{
    return {
        // D3 on the open fourth string rings through the bar while E3 F3
        // come in over it: they take the fifth string (frets 7 and 8)
        // rather than frets 2 and 3 of the fourth, which would stop the D.
        {"position_held_note_keeps_string",
         song_of(chord(0, whole, {50}) + melody(quarter, quarter, {52, 53, 55})),
         {"--octave", "sounding"},
         {"D|-0-------|", "A|---7-8---|"}},
        // The same notes each let go as the next comes in: nothing is
        // held, and the run stays low on the fourth string.
        {"position_released_note_frees_string", song_of(melody(0, quarter, {50, 52, 53, 55})), {"--octave", "sounding"},
         {"D|-0-2-3---|"}},
        // A broken C chord (C3 E3 G3 C4) whose notes ring on to the bar's
        // end under a melody D4 E4 F4 G4: in the open shape D4 could only
        // go on the B string and stop the C4 there, so the chord rings at
        // frets 8-7-5-5 on the four low strings and the melody takes the
        // two high ones.
        {"position_ringing_arpeggio",
         song_of(std::vector<timed_note>{{0, whole, 48}, {quarter / 2, whole - quarter / 2, 52},
                                         {quarter, whole - quarter, 55}, {3 * quarter / 2, whole - 3 * quarter / 2, 60}} +
                 melody(2 * quarter, quarter / 2, {62, 64, 65, 67})),
         {"--octave", "sounding"},
         {"E|-8---------------|", "B|---------3-------|"}},
        // G2 (only at fret 3 of the sixth string) and C5 (fret 8 and up)
        // taking turns every 0.04 s: no hand jumps five frets that fast, so
        // each C5 is folded to C4, which the hand reaches where it is.
        {"position_alternation_folded", song_of(melody(0, 8, {43, 72, 43, 72, 43, 72, 43, 72})),
         {"--octave", "sounding", "--marks"},
         {"4 folded (4 by 1 octave)"}},
        // C#6 (only at fret 21 of the first string), then C#3 C#4 D5,
        // whose voicings all put the hand at fret 9 or lower, 0.04 s apart:
        // the chord has no octave on the neck (D6 is over it, C#2 under
        // it), so the C#6 before it folds down to C#5 at fret 9 instead,
        // and so does the C#6 after.
        {"position_alternation_folds_the_earlier",
         song_of(melody(0, 8, {85}) + chord(8, 8, {49, 61, 74}) + melody(16, 8, {85}) + chord(24, 8, {49, 61, 74})),
         {"--octave", "sounding", "--marks"},
         {"2 folded (2 by 1 octave)"}},
        // G2 (fret 3 only), A4, G5 every 0.04 s. Each step alone can be
        // made (A4 at fret 5 after G2, G5 at 15 after A4 at 14), but no way
        // through all three: from fret 5, where the hand must take the A4,
        // the G5 is ten frets off. The G5 folds to G4 at fret 3.
        {"position_run_around_a_bass_folded", song_of(melody(0, 8, {43, 69, 79, 43, 69, 79})),
         {"--octave", "sounding", "--marks"},
         {"2 folded (2 by 1 octave)"}},
        // C#3 C#4 D5 (hand at fret 9) and C#3 D#4 D#5 E5 taking turns
        // every 0.04 s. The second cannot sound whole in four frets, and
        // the most of it that can (D#4 D#5 E5 at frets 17-20) is eight
        // frets off, with no octave of either chord on the neck: it is
        // played as C#3 and E5, its bottom and top, at frets 9 and 12,
        // the inner D#4 and D#5 dropped and shown.
        {"position_strum_thinned_where_the_hand_is",
         song_of(chord(0, 8, {49, 61, 74}) + chord(8, 8, {49, 63, 75, 76}) + chord(16, 8, {49, 61, 74}) +
                 chord(24, 8, {49, 63, 75, 76})),
         {"--octave", "sounding", "--marks"},
         {"e|-10-12-10-12-|", "E|-9--9--9--9--|", "4 dropped (4 outside the span)"}},
        // The same chords, the high one twice, entered after a quarter
        // (time for the jump) but left for the low one 0.04 s later: read
        // backwards the exit is the impossible shift, so both high chords
        // are thinned to the hand the low one needs.
        {"position_strum_thinned_before_a_fast_exit",
         song_of(chord(0, 48, {49, 61, 74}) + chord(48, 8, {49, 63, 75, 76}) + chord(56, 8, {49, 63, 75, 76}) +
                 chord(64, 8, {49, 61, 74})),
         {"--octave", "sounding", "--marks"},
         {"e|-10-12--12-10-|", "4 dropped (4 outside the span)"}},
        // E4 bent a tone: the open e string, where it costs least, cannot
        // be bent, so it is fretted at the B string's 5th fret.
        {"position_bent_note_fretted", bent_between({64}), {"--octave", "sounding"}, {"e|-3-------|", "B|---5b7-3-|"}},
        // A bent double stop B3 + E4, both on open strings at rest, goes to
        // frets 4 and 5 of the G and B strings.
        {"position_bent_chord_fretted", bent_between({59, 64}), {"--octave", "sounding"}, {"G|---4b6-"}},
        // A3 B3 A3 G3 A3 on a steel-string guitar, each struck as the one
        // before lets go: played on the G string as hammer-ons and
        // pull-offs, not A3 on the G string and B3 on the open B.
        {"position_legato_on_one_string", song_of(legato_line({57, 59, 57, 55, 57}), {}, 96, 25),
         {"--octave", "sounding"},
         {"G|-2h4p2p0-|h2-|"}},
        // A minor pentatonic up and down in sixteenths on an overdriven
        // guitar, from A2 at the 5th fret of the low E: the hand stays in
        // its box at frets 5-8, as the lick is played, instead of dropping
        // to frets 1-3 for every other note.
        {"position_pentatonic_in_fifth_position", song_of(melody(0, quarter / 4, pentatonic(45)), {}, 96, 29), {},
         {"E|-5-8-----", "e|---------------------5-8-5-------|"}},
        // E minor pentatonic from E3, up to G5 and back, on a distorted
        // guitar: the run needs the 12th position for its top, and stays
        // there whole rather than starting low on open strings and running
        // up the e string to fret 15.
        {"position_fast_run_kept_at_twelfth", song_of(melody(0, quarter / 4, pentatonic(52)), {}, 96, 30), {},
         {"E|-12-15-", "e|-------------------------------12-15-12----------|"}},
        // The same line with no program is no guitar's legato: the open B
        // stays the cheaper.
        {"position_legato_only_on_guitars", song_of(legato_line({57, 59, 57, 55, 57})), {"--octave", "sounding"},
         {"B|---0-----|---|"}},
    };
}

INSTANTIATE_TEST_SUITE_P(quintaro, position, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<position_case>& info) { return info.param.name; });

// Over generated files: every printed fret sounds its note, no string
// sounds twice in a column, every arranged note is there once, and every
// shift the hand cannot make in its time is one that no voicing of the
// two columns, nor an octave of the later one, avoids.
TEST(Position, OverGeneratedFilesEveryNoteIsSoundAndNoAvoidableShiftIsImpossible)
{
    uint64_t fast_columns = 0;
    for (uint64_t seed = 1; seed <= 80; ++seed) {
        generator_options options;
        options.seed = seed;
        options.small = seed % 2 == 0;
        options.tracks = 1 + static_cast<uint32_t>(seed % 4);
        options.notes_per_track = static_cast<uint32_t>(80 + (seed * 37) % 600);
        const generated_midi file = generate_midi(options);
        const score_reading r = read_score(file.bytes.data(), file.bytes.size());
        ASSERT_NE(r.grade, score_grade::invalid) << "seed " << seed;
        const arrange_settings settings;
        const fretboard nk = board_of(settings.instrument);
        for (size_t track = 0; track < r.value.tracks.size(); ++track) {
            const std::string at = "seed " + std::to_string(seed) + ", track " + std::to_string(track);
            const arranged_track t = arrange_track(r.value, track, settings);
            std::vector<int> seen(r.value.tracks[track].notes.size(), 0);
            for (const arranged_note& n : t.notes) {
                ASSERT_LT(n.source, seen.size()) << at;
                ++seen[n.source];
            }
            for (size_t i = 0; i < seen.size(); ++i)
                EXPECT_EQ(seen[i], 1) << at << ": note " << i;
            // Each column's hand (lowest fretted fret, 0: none) and its
            // onset, by the score's own tempo map.
            const std::vector<double> onsets = column_onsets(r.value, t.columns);
            ASSERT_EQ(onsets.size(), t.columns.size()) << at;
            int last_hand = 0;
            size_t last = 0;
            for (size_t k = 0; k < t.columns.size(); ++k) {
                const arranged_column& c = t.columns[k];
                unsigned strings = 0;
                int hand = 0;
                std::vector<int> pitches;
                for (uint32_t i = c.first; i < c.first + c.count; ++i) {
                    const arranged_note& n = t.notes[i];
                    if (n.string == 0)
                        continue;
                    EXPECT_EQ(sounding_pitch(settings.instrument, n.string, n.fret), n.sounding)
                        << at << ", tick " << c.tick;
                    EXPECT_EQ((strings >> n.string) & 1u, 0u) << at << ", tick " << c.tick << ": string twice";
                    strings |= 1u << n.string;
                    pitches.push_back(n.sounding);
                    if (n.fret > 0)
                        hand = hand == 0 ? n.fret : std::min(hand, static_cast<int>(n.fret));
                }
                if (hand == 0)
                    continue;
                if (last_hand != 0 && onsets[k] - onsets[last] < 0.12)
                    ++fast_columns;
                const int moved = std::abs(hand - last_hand);
                if (last_hand != 0 && last + 1 == k && impossible_in_time(moved, onsets[k] - onsets[last])) {
                    // Neither another voicing of these pitches nor the
                    // same column an octave either way reaches from here.
                    std::sort(pitches.begin(), pitches.end());
                    for (const int octaves : {0, -1, 1}) {
                        std::vector<uint8_t> shifted;
                        bool on_neck = true;
                        for (int p : pitches) {
                            const int q = p + 12 * octaves;
                            on_neck = on_neck && q >= 0 && q <= 127 && nk.count[static_cast<size_t>(q)] != 0;
                            shifted.push_back(static_cast<uint8_t>(std::clamp(q, 0, 127)));
                        }
                        if (!on_neck)
                            continue;
                        voicing_workspace work;
                        voicing_candidate found[max_candidates];
                        const int n = best_voicings(nk, shifted.data(), static_cast<int>(shifted.size()),
                                                    settings.span, work, found);
                        for (int v = 0; v < n; ++v)
                            EXPECT_TRUE(found[v].hand != 0 &&
                                        impossible_in_time(std::abs(found[v].hand - last_hand),
                                                           onsets[k] - onsets[last]))
                                << at << ", tick " << c.tick << ": hand " << last_hand << " to " << hand
                                << " where the column at " << 12 * octaves << " has a voicing at "
                                << int{found[v].hand};
                    }
                }
                last_hand = hand;
                last = k;
            }
        }
    }
    // Without fast columns the last property proves nothing.
    EXPECT_GT(fast_columns, 100u);
}

}  // namespace
