// The reader of human tabs and the agreement figure: if these were wrong,
// the corpus report would hold the arranger to strings the tabber never
// chose, or count agreement it does not have.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>

#include "score/score.h"
#include "tests/corpus/human_report.h"
#include "tests/corpus/human_tab.h"
#include "tests/support/midi_builder.h"

namespace {

// A song as Songwrite writes one: a 3/4 pickup bar at 60 then 4/4 at 120,
// a tab part in drop D with a capo at 2 (strings listed high to low, as the
// format lists them), a staff part that is no tablature, and a tab part
// whose notes come out of order.
const std::string song = R"(<?xml version="1.0" encoding="utf-8"?>
<song version="0.4">
  <title>Test</title>
  <bars>
    <bar rythm="3/4" tempo="60" syncope="0"/>
    <bar rythm="4/4" tempo="120" syncope="0"/>
    <bar rythm="4/4" tempo="120" syncope="0"/>
  </bars>
  <partition instrument="25" capo="2">
    <header>Guitar</header>
    <view type="tablature">
      <strings>
        <string pitch="64"/><string pitch="59"/><string pitch="55"/>
        <string pitch="50"/><string pitch="45"/><string pitch="38"/>
      </strings>
    </view>
    <notes>
      <note pitch="40" time="0.0" duration="1.0" string="5"/>
      <note pitch="66" time="0.0" duration="1.0" string="0"/>
      <note pitch="61" time="3.5" duration="0.25" string="1"/>
      <note pitch="57" time="1.0" duration="0.333333" string="2"/>
    </notes>
  </partition>
  <partition instrument="52">
    <header>Voice</header>
    <view type="staff"/>
    <notes><note pitch="72" time="0.0" duration="1.0"/></notes>
  </partition>
</song>
)";

TEST(read_songwrite, reads_strings_frets_tempos_and_meters_of_tab_parts_only)
{
    const human_reading r = read_songwrite(song);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.tab.title, "Test");
    ASSERT_EQ(r.tab.parts.size(), 1u);
    EXPECT_EQ(r.tab.parts_left_out, 1u);
    const human_part& p = r.tab.parts[0];
    EXPECT_EQ(p.name, "Guitar");
    EXPECT_EQ(p.program, 25);
    EXPECT_EQ(p.instrument.capo, 2);
    EXPECT_EQ(p.instrument.open, (std::array<uint8_t, max_string_count>{38, 45, 50, 55, 59, 64}));
    // Sorted by onset; the format's string 0 is our string 1; frets count from the capo.
    const struct {
        uint64_t onset;
        uint32_t duration;
        int pitch, string, fret;
    } expected[] = {
        {0, 480, 40, 6, 0}, {0, 480, 66, 1, 0}, {480, 160, 57, 3, 0}, {1680, 120, 61, 2, 0},
    };
    ASSERT_EQ(p.notes.size(), std::size(expected));
    for (size_t i = 0; i < p.notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.notes[i].onset, expected[i].onset);
        EXPECT_EQ(p.notes[i].duration, expected[i].duration);
        EXPECT_EQ(p.notes[i].pitch, expected[i].pitch);
        EXPECT_EQ(p.notes[i].string, expected[i].string);
        EXPECT_EQ(p.notes[i].fret, expected[i].fret);
    }
    ASSERT_EQ(r.tab.tempos.size(), 2u);
    EXPECT_EQ(r.tab.tempos[1].tick, 1440u);  // after the pickup bar of three quarters
    EXPECT_EQ(r.tab.tempos[1].microseconds_per_quarter, 500000u);
    ASSERT_EQ(r.tab.meters.size(), 2u);
    EXPECT_EQ(r.tab.meters[0].numerator, 3);
    EXPECT_EQ(r.tab.meters[1].tick, 1440u);
}

TEST(human_tab_midi, sounds_the_song_as_tabbed)
{
    const human_reading r = read_songwrite(song);
    ASSERT_TRUE(r.ok) << r.error;
    const std::vector<uint8_t> file = human_tab_midi(r.tab);
    const score_reading s = read_score(file.data(), file.size());
    ASSERT_EQ(s.grade, score_grade::complete) << s.message;
    ASSERT_EQ(s.value.tracks.size(), 2u);
    EXPECT_EQ(s.value.division, 480);
    const score_track& t = s.value.tracks[1];
    EXPECT_EQ(t.name, "Guitar");
    ASSERT_EQ(t.programs.size(), 1u);
    EXPECT_EQ(t.programs[0].program, 25);
    const std::vector<human_note>& tabbed = r.tab.parts[0].notes;
    ASSERT_EQ(t.notes.size(), tabbed.size());
    for (size_t i = 0; i < tabbed.size(); ++i) {
        EXPECT_EQ(t.notes[i].onset, tabbed[i].onset) << i;
        EXPECT_EQ(t.notes[i].pitch, tabbed[i].pitch) << i;
        EXPECT_EQ(t.notes[i].duration, tabbed[i].duration) << i;
    }
    ASSERT_EQ(s.value.tempos.size(), 2u);
    EXPECT_EQ(s.value.tempos[0].microseconds_per_quarter, 1000000u);
    EXPECT_EQ(s.value.tempos[1].tick, 1440u);
}

std::string with(const std::string& from, const std::string& to)
{
    std::string s = song;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

TEST(read_songwrite, gives_the_guitar_the_frets_its_tab_uses)
{
    const struct {
        const char* pitch;
        int frets;
    } cases[] = {{"66", 21}, {"88", 24}, {"100", 36}};  // with the capo at 2: frets 0, 22 and 34 from it
    for (const auto& c : cases) {
        const human_reading r = read_songwrite(with(R"(pitch="66")", std::string("pitch=\"") + c.pitch + "\""));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.tab.parts[0].instrument.frets, c.frets) << c.pitch;
    }
}

TEST(read_songwrite, refuses_a_damaged_song_with_its_reason)
{
    const struct {
        std::string xml;
        const char* reason;
    } cases[] = {
        {"<song><bars>", "not XML"},
        {"<partition/>", "no <song>"},
        {with(R"(pitch="66")", R"(pitch="200")"), "pitch 200"},
        {with(R"(time="3.5")", R"(time="3.5x")"), "time is \"3.5x\""},
        {with(R"(time="3.5")", R"(time="nan")"), "not a number"},
        {with(R"(time="3.5")", R"(time="-1")"), "outside 0.."},
        {with(R"(duration="0.25")", R"(duration="1e300")"), "outside 0.."},
        {with(R"(string="1")", R"(string="6")"), "string 6"},
        {with(R"(string="1")", R"()"), "string is missing"},
        {with(R"(pitch="40")", R"(pitch="37")"), "no fret"},     // below drop D's low D, with the capo
        {with(R"(pitch="66")", R"(pitch="101")"), "no fret 0..34"},  // past fret 36, capo included
        {with(R"(rythm="3/4")", R"(rythm="3/5")"), "rhythm"},
        {with(R"(tempo="60")", R"(tempo="0")"), "tempo 0"},
        {with(R"(capo="2")", R"(capo="2.5")"), "capo"},
    };
    for (const auto& c : cases) {
        const human_reading r = read_songwrite(c.xml);
        EXPECT_FALSE(r.ok) << c.reason;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        EXPECT_TRUE(r.tab.parts.empty());
    }
}

TEST(read_songwrite, survives_the_song_cut_short_anywhere)
{
    for (size_t size = 0; size < song.size(); ++size) {
        const human_reading r = read_songwrite(std::string_view(song).substr(0, size));
        EXPECT_TRUE(r.ok || !r.error.empty()) << size;
        if (r.ok)  // whatever reads, sounds
            (void)human_tab_midi(r.tab);
    }
}

// A hand-made pair: the tabber's part and an arrangement of it as the
// arranger would return one.
struct pair_case {
    human_part part;
    score_track track;
    arranged_track arranged;

    // A tabbed note, and what we did with it (string 0: not on a string).
    void add(uint64_t onset, int pitch, int their_string, int their_fret, int string, int fret,
             note_fate fate = note_fate::played, int sounding = -1)
    {
        part.notes.push_back({onset, 1, static_cast<uint8_t>(pitch), static_cast<uint8_t>(their_string),
                              static_cast<uint8_t>(their_fret)});
        arranged.notes.push_back({static_cast<uint32_t>(track.notes.size()), static_cast<uint8_t>(pitch),
                                  static_cast<uint8_t>(sounding < 0 ? pitch : sounding), 0, fate, drop_reason::none,
                                  static_cast<uint8_t>(string), static_cast<uint8_t>(fret)});
        track.notes.push_back({onset, 1, static_cast<uint8_t>(pitch), 80, 0});
    }
};

TEST(compare_with_tabber, counts_exact_and_same_position_and_says_where_they_differ)
{
    pair_case c;
    c.add(0, 59, 3, 4, 3, 4);        // B3 + D4 as tabbed
    c.add(0, 62, 2, 3, 2, 3);
    c.add(480, 59, 3, 4, 2, 0);      // the tabber's G4 B3, our G7 with the open B: 4 frets off each
    c.add(480, 62, 2, 3, 3, 7);
    c.add(960, 71, 1, 7, 2, 10);     // 3 frets off: the same box of four frets
    c.add(1440, 57, 3, 2, 0, 0, note_fate::dropped);
    c.add(1920, 60, 2, 1, 1, 8, note_fate::folded, 72);  // an octave up: not the tabber's note
    c.add(2400, 64, 1, 0, 1, 0);     // the open E as tabbed
    const agreement a = compare_with_tabber(c.part, c.track, c.arranged, 480);
    EXPECT_EQ(a.notes, 8u);
    EXPECT_EQ(a.exact, 3u);
    EXPECT_EQ(a.same_position, 4u);
    EXPECT_EQ(a.unmatched, 2u);
    EXPECT_EQ(a.columns, 6u);
    EXPECT_EQ(a.single_columns, 4u);
    ASSERT_EQ(a.differences.size(), 4u);
    EXPECT_EQ(a.differences[0], "beat 2.00: tabber B3 3/4, D4 2/3; we B3 2/0, D4 3/7");
    EXPECT_EQ(a.differences[2], "beat 4.00: tabber A3 3/2; we A3 not at its pitch");
    EXPECT_EQ(a.differences[3], "beat 5.00: tabber C4 2/1; we C4 not at its pitch");
}

TEST(compare_with_tabber, a_lead_part_is_nine_onsets_in_ten_single_notes)
{
    for (const auto& [single, chords, lead] : {std::tuple{9, 1, true}, {8, 1, false}, {0, 0, false}}) {
        pair_case c;
        uint64_t at = 0;
        for (int i = 0; i < single; ++i, at += 480)
            c.add(at, 64, 1, 0, 1, 0);
        for (int i = 0; i < chords; ++i, at += 480) {
            c.add(at, 59, 2, 0, 2, 0);
            c.add(at, 64, 1, 0, 1, 0);
        }
        EXPECT_EQ(is_lead_part(compare_with_tabber(c.part, c.track, c.arranged, 480)), lead) << single << " " << chords;
    }
}

TEST(compare_with_tabber, pairs_a_unison_string_by_string)
{
    // E4 on two strings at once, listed in the other order by the arrangement.
    pair_case c;
    c.add(0, 64, 1, 0, 2, 5);
    c.add(0, 64, 2, 5, 1, 0);
    const agreement a = compare_with_tabber(c.part, c.track, c.arranged, 480);
    EXPECT_EQ(a.exact, 2u);
    EXPECT_TRUE(a.differences.empty());
}

TEST(measure_human_song, arranges_each_part_in_its_own_tuning)
{
    // Show that a song file is read, sounded, arranged part by part in the
    // part's tuning and compared with the right track: D2 exists only as
    // drop D's open sixth string (in standard tuning it would fold up an
    // octave and agree with nothing), and the second part's E2 F2 are only
    // on standard tuning's sixth string.
    const std::string strings_of = "<string pitch=\"64\"/><string pitch=\"59\"/><string pitch=\"55\"/>"
                                   "<string pitch=\"50\"/><string pitch=\"45\"/>";
    const std::string xml = "<song><bars><bar rythm=\"4/4\" tempo=\"100\"/></bars>"
                            "<partition><header>drop D</header><view><strings>" + strings_of +
                            "<string pitch=\"38\"/></strings></view><notes>"
                            "<note pitch=\"38\" time=\"0\" duration=\"1\" string=\"5\"/>"
                            "<note pitch=\"40\" time=\"1\" duration=\"1\" string=\"5\"/></notes></partition>"
                            "<partition><view><strings>" + strings_of +
                            "<string pitch=\"40\"/></strings></view><notes>"
                            "<note pitch=\"40\" time=\"0\" duration=\"1\" string=\"5\"/>"
                            "<note pitch=\"41\" time=\"1\" duration=\"1\" string=\"5\"/></notes></partition>"
                            "</song>";
    const std::string path = write_temp_file(bytes(xml.begin(), xml.end()), ".sw.xml");
    const human_song_result r = measure_human_song(path, "set/song.sw.xml");
    std::remove(path.c_str());
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_EQ(r.tracks.size(), 2u);
    EXPECT_EQ(r.tracks[0].set, "set");
    EXPECT_EQ(r.tracks[0].part, "part 1 (drop D)");
    for (const human_track_result& t : r.tracks) {
        EXPECT_EQ(t.a.notes, 2u) << t.part;
        EXPECT_EQ(t.a.exact, 2u) << t.part << ": " << testing::PrintToString(t.a.differences);
    }
    EXPECT_NE(measure_human_song(path, "gone.sw.xml").error, "");  // removed: cannot be opened
}

}  // namespace
