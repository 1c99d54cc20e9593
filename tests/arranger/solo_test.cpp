// One guitar part from several tracks (--solo): golden outputs of small
// two-hand songs through the real quintaro, its refusals, and properties
// of the solo arrangement over generated two-track scores.
//
// QUINTARO_UPDATE_GOLDEN=1 rewrites the expected files from this build's
// runs instead; read every changed file before committing it.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>

#include "arranger/arrange.h"
#include "arranger/fingering.h"
#include "arranger/solo.h"
#include "tabtext/playable_text.h"
#include "tabtext/text_check.h"
#include "tests/arranger/songs.h"
#include "tests/support/json_reader.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr uint64_t quarter = 96, half = 192, whole = 384;

// One MTrk's events: an optional name, then the notes (note-offs before
// note-ons at one tick).
bytes track_events(const std::string& name, const std::vector<timed_note>& notes)
{
    struct event {
        uint64_t tick;
        int order;
        timed_note note;
    };
    std::vector<event> events;
    for (const timed_note& n : notes) {
        events.push_back({n.onset + n.length, 0, n});
        events.push_back({n.onset, 1, n});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const event& a, const event& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
    bytes out = name.empty() ? bytes{} : meta_text(0, 0x03, name);
    uint64_t now = 0;
    for (const event& e : events) {
        const uint32_t delta = static_cast<uint32_t>(e.tick - now);
        out = out + (e.order == 0 ? note_off(delta, e.note.channel, e.note.key)
                                  : note_on(delta, e.note.channel, e.note.key, 90));
        now = e.tick;
    }
    return out + end_of_track();
}

// A format-1 file: a first track of 4/4 alone, then a right hand and a
// left hand, so that the hands are tracks 2 and 3.
bytes two_hands(const std::vector<timed_note>& right, const std::vector<timed_note>& left)
{
    return midi_file_of(1, 96, {time_signature(0, 4, 2) + end_of_track(), track_events("Right hand", right),
                                track_events("Left hand", left)});
}

// E4 G4 A4 B4 | C5 B4 A4 G4 over C3 G2 | A2 E2 in halves.
bytes melody_over_moving_bass()
{
    return two_hands(melody(0, quarter, {64, 67, 69, 71, 72, 71, 69, 67}), melody(0, half, {48, 43, 45, 40}));
}

// G4 held through a bar over a C chord of five notes on every beat.
bytes chord_under_held_melody()
{
    std::vector<timed_note> left;
    for (uint64_t beat = 0; beat < 4; ++beat)
        left = left + chord(beat * quarter, quarter, {48, 52, 55, 60, 64});
    return two_hands({{0, whole, 67}}, left);
}

// G#2 A#2 B2 C3 over a held F2: G#2 and F2 are both string 6's alone.
bytes melody_and_bass_on_one_string()
{
    return two_hands(melody(0, quarter, {44, 46, 47, 48}), {{0, whole, 41}});
}

struct golden_case {
    const char* name;
    std::function<bytes()> song;
    std::vector<std::string> args;
    const char* extension = ".txt";
    std::vector<std::string> must_show = {};
};

void PrintTo(const golden_case& c, std::ostream* out) { *out << c.name; }

program_result run_quintaro(const scratch_directory& dir, std::vector<std::string> args)
{
    program_request request;
    request.program = QUINTARO_PROGRAM;
    request.args = std::move(args);
    request.directory = dir.path();
    request.seconds = 60;
    return run_program(request);
}

class solo_golden : public testing::TestWithParam<golden_case> {};

// Show that a solo of two hands prints one staff whose header names both
// tracks, reports every note's voice, and proves itself under --check.
TEST_P(solo_golden, prints_exactly_the_expected_bytes)
{
    const golden_case& c = GetParam();
    scratch_directory dir;
    write_bytes(dir / "song.mid", c.song());
    std::vector<std::string> args = c.args;
    args.push_back("song.mid");
    const program_result run = run_quintaro(dir, args);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    for (const std::string& piece : c.must_show)
        EXPECT_NE(run.output.find(piece), std::string::npos) << "the output does not show: " << piece << "\n" << run.output;
    const std::string expected = std::string(QUINTARO_SOURCE_DIR) + "/tests/arranger/expected/" + c.name + c.extension;
    if (std::getenv("QUINTARO_UPDATE_GOLDEN") != nullptr)
        write_text(expected, run.output);
    else
        EXPECT_EQ(run.output, read_text(expected));
}

INSTANTIATE_TEST_SUITE_P(
    songs, solo_golden,
    testing::Values(
        golden_case{"solo_melody_over_bass", melody_over_moving_bass, {"--solo", "2,3", "--check"}, ".txt",
                    {"Solo: tracks 2, 3 as one guitar (the melody from track 2)",
                     "Voices: track 2: 8 melody; track 3: 4 bass"}},
        golden_case{"solo_chord_under_held_melody", chord_under_held_melody, {"--solo", "all", "--check", "--marks"},
                    ".txt", {"Solo: tracks 2, 3", "5 notes thinned", "5 merged into octaves"}},
        golden_case{"solo_same_string", melody_and_bass_on_one_string, {"--solo", "2,3", "--check", "--marks"}, ".txt",
                    {"Voices: track 2: 4 melody; track 3: 1 bass"}},
        golden_case{"solo_melody_over_bass_json", melody_over_moving_bass, {"--solo", "2,3", "--format", "json"},
                    ".json", {"\"solo\": [2, 3]", "\"track\": 3, \"voice\": \"bass\""}}),
    [](const testing::TestParamInfo<golden_case>& info) { return std::string(info.param.name); });

// Show that the other outputs of a solo take the one part: MusicXML writes
// one part of the notes the solo keeps (with CR LF under --crlf), --suggest
// ranks guitars for it, and --tuning auto arranges it for the one chosen.
TEST(solo_outputs, musicxml_suggest_and_the_chosen_guitar_take_the_one_part)
{
    scratch_directory dir;
    write_bytes(dir / "song.mid", chord_under_held_melody());
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> must_show;
        std::vector<std::string> must_not_show;
    } runs[] = {
        {{"--solo", "2,3", "--format", "musicxml"},
         {"<part-name>Tracks 2, 3 as one guitar</part-name>", "<score-part id=\"P1\">"},
         {"<score-part id=\"P2\">", "\r\n"}},
        {{"--solo", "2,3", "--format", "musicxml", "--crlf"}, {"<part-name>Tracks 2, 3 as one guitar</part-name>\r\n"}, {}},
        {{"--solo", "all", "--suggest"}, {"#  Tuning", "\n1  "}, {"no guitar to rank"}},
        {{"--solo", "2,3", "--tuning", "auto", "--check"}, {"Solo: tracks 2, 3 as one guitar", "Voices: "}, {}},
    };
    for (const auto& r : runs) {
        std::vector<std::string> args = r.args;
        args.push_back("song.mid");
        const program_result run = run_quintaro(dir, args);
        EXPECT_EQ(run.status, 0) << args[2] << ": " << run.errors;
        for (const std::string& piece : r.must_show)
            EXPECT_NE(run.output.find(piece), std::string::npos) << piece << "\n" << run.output.substr(0, 2000);
        for (const std::string& piece : r.must_not_show)
            EXPECT_EQ(run.output.find(piece), std::string::npos) << piece;
    }
}

struct refusal_case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;
};

void PrintTo(const refusal_case& c, std::ostream* out) { *out << c.name; }

class solo_refusal : public testing::TestWithParam<refusal_case> {};

// Show that every wrong --solo is refused with a message that names it.
TEST_P(solo_refusal, names_the_fault)
{
    const refusal_case& c = GetParam();
    scratch_directory dir;
    write_bytes(dir / "song.mid", melody_over_moving_bass());
    write_bytes(dir / "empty.mid", midi_file_of(1, 96, {end_of_track(), end_of_track()}));
    const program_result run = run_quintaro(dir, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_EQ(run.output, "");
}

INSTANTIATE_TEST_SUITE_P(
    options, solo_refusal,
    testing::Values(
        refusal_case{"zero", {"--solo", "0", "song.mid"}, 2, "--solo: '0' is outside 1-65535"},
        refusal_case{"word", {"--solo", "melody", "song.mid"}, 2, "--solo takes all or track numbers such as 2,3, not 'melody'"},
        refusal_case{"empty_item", {"--solo", "2,,3", "song.mid"}, 2, "not '2,,3'"},
        refusal_case{"twice", {"--solo", "2,3-4,2", "song.mid"}, 2, "--solo names track 2 twice"},
        refusal_case{"backwards", {"--solo", "3-2", "song.mid"}, 2, "range '3-2' runs backwards"},
        refusal_case{"with_tracks", {"--tracks", "2", "--solo", "2,3", "song.mid"}, 2, "--solo and --tracks both choose tracks"},
        refusal_case{"classic", {"--fingering", "classic", "--solo", "2,3", "song.mid"}, 2, "--solo"},
        refusal_case{"past_the_file", {"--solo", "2,5", "song.mid"}, 1, "song.mid: no track 5 (the file has 3)"},
        refusal_case{"all_of_nothing", {"--solo", "all", "empty.mid"}, 1, "--solo all: no track holds notes to arrange"}),
    [](const testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

// ---- properties over generated two-track scores ---------------------------

// A right hand of single notes and double stops high, a left hand of bass
// notes, fifths and chords low, on a grid of eighths with random lengths:
// crossings, unisons and columns of seven keys all come up.
score generated_two_hands(std::mt19937& random)
{
    score s;
    s.division = 96;
    s.tracks.resize(3);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (uint64_t tick = 0; tick < 16 * whole; tick += 48) {
        if (pick(0, 3) != 0) {
            const int top = pick(55, 88);
            const uint32_t length = static_cast<uint32_t>(48 * pick(1, 6));
            s.tracks[1].notes.push_back({tick + static_cast<uint64_t>(pick(0, 2)), length, static_cast<uint8_t>(top), 90, 0});
            if (pick(0, 3) == 0)
                s.tracks[1].notes.push_back({tick, length, static_cast<uint8_t>(top - pick(3, 9)), 90, 0});
        }
        if (tick % 96 == 0 && pick(0, 4) != 0) {
            const int bass = pick(28, 55);
            const int count = pick(1, 5);
            for (int k = 0; k < count; ++k)
                s.tracks[2].notes.push_back(
                    {tick, static_cast<uint32_t>(96 * pick(1, 4)), static_cast<uint8_t>(bass + k * pick(3, 7)), 90, 1});
        }
    }
    for (score_track& t : s.tracks)
        std::stable_sort(t.notes.begin(), t.notes.end(),
                         [](const score_note& a, const score_note& b) { return a.onset < b.onset; });
    return s;
}

// Every note arranged and accounted for once; every fret sounds its note;
// no string twice in a column; at most four fretted notes a column; the
// melody never dropped; only inner notes thinned, and thinned notes
// dropped; and the text of the part proves itself against the file.
TEST(solo_property, every_generated_part_is_playable_and_complete)
{
    std::mt19937 random(26);
    arrange_settings settings;
    std::string error;
    ASSERT_TRUE(parse_tuning("standard", settings.instrument, error));
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const score s = generated_two_hands(random);
        const std::vector<size_t> tracks = round % 2 ? std::vector<size_t>{1, 2} : solo_tracks_all(s, settings);
        ASSERT_EQ(tracks, (std::vector<size_t>{1, 2}));
        const solo_part part = make_solo(s, tracks, settings);
        const arranged_track t = arrange_solo(part, settings);
        ASSERT_EQ(part.origin.size(), s.tracks[1].notes.size() + s.tracks[2].notes.size());
        ASSERT_EQ(t.notes.size(), part.origin.size());

        std::map<std::pair<uint32_t, uint32_t>, int> seen;
        for (const arranged_column& c : t.columns) {
            uint32_t strings = 0;
            int fretted = 0;
            for (uint32_t k = 0; k < c.count; ++k) {
                const arranged_note& n = t.notes[c.first + k];
                ASSERT_LT(n.source, part.origin.size());
                const note_origin& o = part.origin[n.source];
                ++seen[{o.track, o.source}];
                EXPECT_EQ(s.tracks[o.track].notes[o.source].pitch, n.pitch);
                EXPECT_GE(s.tracks[o.track].notes[o.source].onset, c.tick);
                if (o.voice == solo_voice::melody) {
                    EXPECT_NE(n.fate, note_fate::dropped) << "a melody note at tick " << c.tick;
                }
                if (o.thinned) {
                    EXPECT_NE(o.voice, solo_voice::melody);
                    EXPECT_TRUE(n.fate == note_fate::merged || n.reason == drop_reason::too_many_pitches);
                }
                if (n.fate == note_fate::played || n.fate == note_fate::folded) {
                    EXPECT_EQ(sounding_pitch(settings.instrument, n.string, n.fret), n.sounding);
                    EXPECT_EQ(n.sounding, n.pitch + 12 * (t.octave_shift + n.fold));
                    EXPECT_EQ(strings >> n.string & 1u, 0u) << "string " << int{n.string} << " twice at tick " << c.tick;
                    strings |= 1u << n.string;
                    fretted += n.fret > 0;
                }
            }
            EXPECT_LE(fretted, 4) << "at tick " << c.tick;
        }
        for (size_t track : tracks)
            for (uint32_t i = 0; i < s.tracks[track].notes.size(); ++i)
                EXPECT_EQ((seen[{static_cast<uint32_t>(track), i}]), 1) << "track " << track << " note " << i;

        playable_request request;
        request.arrange = settings;
        request.solo = tracks;
        std::string text;
        ASSERT_EQ(write_playable_text(s, request, [&](std::string_view piece) { text.append(piece); return true; }), "");
        const text_check_result check = check_playable_text(text, s, request);
        EXPECT_TRUE(check.ok) << check.mismatch;
        // The check reads the tracks from the header when the request does not name them.
        playable_request plain = request;
        plain.solo.clear();
        EXPECT_TRUE(check_playable_text(text, s, plain).ok);
    }
}

// Hand shifts no hand makes in time, as the corpus report counts them:
// between the lowest fretted notes of successive columns with any, 7
// frets or more in under 0.12 s or 5 or more in under 0.06 s.
int impossible_shifts(const score& merged, const arranged_track& t)
{
    const std::vector<double> onsets = column_onsets(merged, t.columns);
    int count = 0, hand = -1;
    double then = 0;
    for (size_t c = 0; c < t.columns.size(); ++c) {
        int low = -1;
        for (uint32_t k = 0; k < t.columns[c].count; ++k) {
            const arranged_note& n = t.notes[t.columns[c].first + k];
            if (n.string != 0 && n.fret > 0 && (low < 0 || n.fret < low))
                low = n.fret;
        }
        if (low < 0)
            continue;
        const int frets = std::abs(low - hand);
        const double seconds = onsets[c] - then;
        count += hand >= 0 && ((frets >= 7 && seconds < 0.12) || (frets >= 5 && seconds < 0.06));
        hand = low;
        then = onsets[c];
    }
    return count;
}

// A score of 120 beats a minute: track 1 the melody, track 2 the bass,
// and bars of an ordinary tune before them so that the register leaves
// the part where it is.
score melody_and_bass(std::vector<score_note> melody, std::vector<score_note> bass, int division = 96,
                      uint32_t microseconds_per_quarter = 500000)
{
    score s;
    s.division = division;
    s.tempos = {{0, microseconds_per_quarter}};
    s.tracks.resize(3);
    for (uint64_t beat = 0; beat < 16; ++beat) {
        const uint64_t at = beat * static_cast<uint64_t>(division);
        s.tracks[1].notes.push_back({at, static_cast<uint32_t>(division), static_cast<uint8_t>(67 + beat % 5), 90, 0});
        if (beat % 2 == 0)
            s.tracks[2].notes.push_back({at, 2u * static_cast<uint32_t>(division), static_cast<uint8_t>(43 + beat % 3), 90, 1});
    }
    const uint64_t start = 16 * static_cast<uint64_t>(division);
    for (score_note& n : melody)
        s.tracks[1].notes.push_back({n.onset + start, n.duration, n.pitch, 90, 0});
    for (score_note& n : bass)
        s.tracks[2].notes.push_back({n.onset + start, n.duration, n.pitch, 90, 1});
    return s;
}

// C5 D5 E5 F5 G5 A5 B5 C6 D6 E6, a 16th each, and C5 C4 over the bass.
std::vector<score_note> run_off_the_neck()
{
    std::vector<score_note> run;
    uint64_t at = 0;
    for (uint8_t key : {72, 74, 76, 77, 79, 81, 83, 84, 86, 88}) {
        run.push_back({at, 22, key, 0, 0});
        at += 24;
    }
    run.push_back({at, 94, 72, 0, 0});  // and a C chord at the eighth fret
    run.push_back({at, 94, 60, 0, 0});
    return run;
}

// The melody is never given up, even where the only way to keep it is to
// give up the bass that starts its column, or to move it an octave; the
// part still accounts for every note and proves itself under --check.
TEST(solo_melody, is_kept_where_the_bass_or_the_hand_stands_in_its_way)
{
    const struct {
        const char* name;
        score song;
    } cases[] = {
        // A high C6 bass, then 3 ticks later (one column) an F9 melody the
        // neck reaches only 4 octaves down, under the bass: the fold that
        // crosses is refused, and the column's first onset holds the bass
        // alone.
        {"folded under a bass that starts its column", melody_and_bass({{3, 96, 125, 0, 0}}, {{0, 96, 84, 0, 1}})},
        // High up the neck (G5 D5 B4 at frets 15 and 16), then B2 at fret 7
        // under a D5 struck late in its column, and a 64th later G5, which
        // only fret 15 or higher sounds: a shift of 8 frets in 0.02 s that
        // a melody alone cannot give up; an octave down it is fret 8.
        {"a leap up the neck faster than a hand",
         melody_and_bass({{6, 184, 79, 0, 0}, {3, 187, 74, 0, 0}, {0, 190, 71, 0, 0}, {192, 96, 71, 0, 0},
                          {195, 96, 74, 0, 0}, {198, 96, 79, 0, 0}, {294, 89, 79, 0, 0}, {291, 92, 74, 0, 0},
                          {288, 95, 71, 0, 0}},
                         {{0, 163, 43, 0, 0}, {0, 47, 71, 0, 0}, {0, 47, 59, 0, 0}, {48, 47, 62, 0, 0}, {96, 47, 71, 0, 0},
                          {96, 47, 59, 0, 0}, {144, 47, 59, 0, 0}, {184, 163, 47, 0, 0}, {192, 47, 59, 0, 0},
                          {192, 47, 71, 0, 0}, {240, 47, 74, 0, 0}, {288, 47, 71, 0, 0}},
                         192, 333333)},
        // A run up C5 to E6 in 16ths at 300 beats a minute, then a C chord
        // at the eighth fret: D6 and E6 lie over the neck and fold down to
        // frets 10 and 0, 10 frets from C6 at fret 20 in 0.05 s; the run
        // that leads there moves down an octave instead, note by quick
        // note.
        {"a run off the top of the neck",
         melody_and_bass(run_off_the_neck(), {{240, 94, 48, 0, 0}, {240, 94, 36, 0, 0}}, 96, 200000)},
    };
    arrange_settings settings;
    std::string error;
    ASSERT_TRUE(parse_tuning("standard", settings.instrument, error));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const solo_part part = make_solo(c.song, {1, 2}, settings);
        const arranged_track t = arrange_solo(part, settings);
        ASSERT_EQ(t.notes.size(), part.origin.size());
        for (const arranged_note& n : t.notes) {
            if (part.origin[n.source].voice == solo_voice::melody) {
                EXPECT_NE(n.fate, note_fate::dropped) << "key " << int{n.pitch};
            }
            if (n.fate != note_fate::dropped) {
                EXPECT_EQ(n.sounding, n.pitch + 12 * (t.octave_shift + n.fold)) << "key " << int{n.pitch};
            }
            if (n.fate == note_fate::played || n.fate == note_fate::folded) {
                EXPECT_EQ(n.fate == note_fate::played, n.fold == 0) << "key " << int{n.pitch};
            }
        }
        EXPECT_EQ(impossible_shifts(part.merged, t), 0);
        // What MusicXML and the choice of guitar arrange: the same columns
        // (here every column keeps a note), the melody in them.
        const arranged_track kept = arrange_track(solo_kept_score(part), 0, settings);
        EXPECT_EQ(kept.columns.size(), t.columns.size());
        EXPECT_EQ(kept.counts.dropped_by[static_cast<size_t>(drop_reason::out_of_range)], 0u);
        EXPECT_EQ(impossible_shifts(part.merged, kept), 0);
        const std::vector<solo_voice> voices = solo_kept_voices(part);
        ASSERT_EQ(voices.size(), solo_kept_score(part).tracks[0].notes.size());
        for (const arranged_note& n : kept.notes)
            if (n.pitch == 125 || n.pitch == 79) {
                EXPECT_EQ(voices[n.source], solo_voice::melody);
            }

        playable_request request;
        request.arrange = settings;
        request.solo = {1, 2};
        std::string text;
        ASSERT_EQ(write_playable_text(c.song, request, [&](std::string_view piece) { text.append(piece); return true; }), "");
        const text_check_result check = check_playable_text(text, c.song, request);
        EXPECT_TRUE(check.ok) << check.mismatch;
    }
}

// The check refuses a solo text whose header or voices disagree with the
// file, and a solo of tracks other than the request's.
TEST(solo_check, refuses_a_text_that_misstates_the_solo)
{
    std::mt19937 random(7);
    const score s = generated_two_hands(random);
    playable_request request;
    std::string error;
    ASSERT_TRUE(parse_tuning("standard", request.arrange.instrument, error));
    request.solo = {1, 2};
    std::string text;
    write_playable_text(s, request, [&](std::string_view piece) { text.append(piece); return true; });
    ASSERT_TRUE(check_playable_text(text, s, request).ok);

    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        const size_t at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? changed : changed.replace(at, from.size(), to);
    };
    const struct {
        std::string text;
        std::string mismatch;
    } cases[] = {
        {replaced("Voices: track 2: ", "Voices: track 2: 1"), "the solo's voices"},
        {replaced("Solo: tracks 2, 3 as one guitar (the melody from track 2)",
                  "Solo: tracks 3, 2 as one guitar (the melody from track 3)"),
         "the track line"},
    };
    for (const auto& c : cases) {
        const text_check_result r = check_playable_text(c.text, s, request);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.mismatch.find(c.mismatch), std::string::npos) << r.mismatch;
    }
    // Named by its header alone, a solo of a track the file lacks.
    playable_request plain = request;
    plain.solo.clear();
    const text_check_result past = check_playable_text(
        replaced("Solo: tracks 2, 3 as one guitar (the melody from track 2)",
                 "Solo: tracks 2, 9 as one guitar (the melody from track 2)"),
        s, plain);
    EXPECT_FALSE(past.ok);
    EXPECT_NE(past.mismatch.find("the solo names track 9, the file has 3"), std::string::npos) << past.mismatch;
    // A solo of one hand is no proof of a request for every track, though
    // it is one of that hand when the request asks for it.
    request.solo = {1};
    std::string one_hand;
    write_playable_text(s, request, [&](std::string_view piece) { one_hand.append(piece); return true; });
    ASSERT_TRUE(check_playable_text(one_hand, s, request).ok);
    const text_check_result short_of_all = check_playable_text(one_hand, s, plain);
    EXPECT_FALSE(short_of_all.ok);
    EXPECT_NE(short_of_all.mismatch.find("the solo leaves out track 3, which has notes"), std::string::npos)
        << short_of_all.mismatch;
}

}  // namespace
