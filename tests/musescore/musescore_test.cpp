// Show that MuseScore 3 opens quintaro's MusicXML as the same tablature:
// every note of the arrangement (`--format json`) at its tick and in its
// bar, with its pitch, and the bars with the file's time signatures; over
// the bundled examples and generated files, with both fingerings and with
// another tuning and a capo.
//
// Strings and frets: a probe file finds out first whether the installed
// MuseScore keeps a tablature file's strings and frets. Where it does,
// every note's string and fret must be the arrangement's. MuseScore 3.2
// (Debian's) does not: it reads a note's fret but not its string and then
// frets every note of a tab staff itself, at its lowest fret (the reason is
// in docs/musicxml.md). There its tab must sound every note, the probe must
// come back at exactly those lowest frets, and the strings and frets are
// compared note for note as our MusicXML gives them.
//
// MuseScore is a real program from a Debian package (musescore3); where it
// is missing every case says so and is skipped, which CTest reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench/midi_generator.h"
#include "tests/support/json_reader.h"
#include "tests/musescore/mscx_reader.h"
#include "tests/support/midi_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace {

std::string find_mscore()
{
    if (const char* given = std::getenv("MSCORE_PROGRAM"); given != nullptr && *given != '\0')
        return given;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / "mscore3";
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return "";
}

std::string mscore_program;

// Lets MuseScore import `in` and write what it made of it to `out`, as a
// user would convert a file; "" when it did, what went wrong otherwise.
std::string import_with_mscore(const std::string& in, const std::string& out, const std::string& home)
{
    program_request request;
    request.program = mscore_program;
    request.args = {"-o", out, in};
    request.environment = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + home, "HOME=" + home};
    request.seconds = 60;
    const program_result run = run_program(request);
    if (run.status != 0)
        return "mscore3 " + in + " ended with status " + std::to_string(run.status) + ": " + run.errors;
    if (!std::filesystem::exists(out))
        return "mscore3 wrote no " + out + ": " + run.errors;
    return "";
}

// A tablature staff in standard tuning, laid out as quintaro writes one,
// with four quarter notes none of which is at its lowest fret. Whether
// MuseScore keeps these strings and frets decides how closely the round
// trip can compare its tab with the arrangement.
struct probe_note {
    const char* step;
    int octave;
    int pitch;
    int string;         // as the file writes it: 1 is the highest
    int fret;
    int lowest_string;  // where MuseScore puts the note by itself: the highest
    int lowest_fret;    // string whose open note is not above it (0 is the top)
};
constexpr probe_note probe_notes[] = {
    {"E", 4, 64, 2, 5, 0, 0},
    {"B", 3, 59, 3, 4, 1, 0},
    {"A", 3, 57, 4, 7, 2, 2},
    {"C", 4, 60, 3, 5, 1, 1},
};

std::string probe_musicxml()
{
    std::string notes;
    for (const probe_note& n : probe_notes)
        notes += std::string("<note><pitch><step>") + n.step + "</step><octave>" + std::to_string(n.octave) +
                 "</octave></pitch><duration>1</duration><voice>1</voice><type>quarter</type>"
                 "<notations><technical><string>" + std::to_string(n.string) + "</string><fret>" +
                 std::to_string(n.fret) + "</fret></technical></notations></note>\n";
    std::string tuning;
    const char* open[] = {"E2", "A2", "D3", "G3", "B3", "E4"};
    for (int line = 1; line <= 6; ++line)
        tuning += "<staff-tuning line=\"" + std::to_string(line) + "\"><tuning-step>" + open[line - 1][0] +
                  "</tuning-step><tuning-octave>" + open[line - 1][1] + "</tuning-octave></staff-tuning>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
           "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
           "<score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>Probe</part-name>"
           "</score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions>"
           "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>TAB</sign><line>5</line></clef>"
           "<staff-details><staff-lines>6</staff-lines>\n" +
           tuning + "</staff-details></attributes>\n" + notes + "</measure></part></score-partwise>\n";
}

struct importer_behaviour {
    std::string failure;         // why the probe could not be imported; "" when it was
    std::string version;         // MuseScore's, "3.2.3"
    bool keeps = false;          // every note on the file's string and fret
    bool refrets = false;        // every note on MuseScore's own lowest fret
    std::string seen;            // the strings and frets MuseScore gave, "0/0 1/0 ..."
};

// What the installed MuseScore does with a file's strings and frets, found
// once by importing the probe.
const importer_behaviour& probe_importer()
{
    static const importer_behaviour found = [] {
        importer_behaviour b;
        const scratch_directory scratch;
        const std::string in = scratch / "probe.musicxml", out = scratch / "probe.mscx";
        write_text(in, probe_musicxml());
        b.failure = import_with_mscore(in, out, scratch.path());
        if (!b.failure.empty())
            return b;
        const mscx_score score = read_mscx(out);
        b.version = score.version;
        const std::vector<mscx_note> notes = score.parts.empty() ? std::vector<mscx_note>{} : score.parts[0].notes;
        const size_t count = std::size(probe_notes);
        b.keeps = b.refrets = notes.size() == count;
        for (size_t i = 0; i < notes.size(); ++i) {
            b.seen += (i > 0 ? " " : "") + std::to_string(notes[i].string) + "/" + std::to_string(notes[i].fret);
            if (i >= count)
                continue;
            const probe_note& n = probe_notes[i];
            b.keeps = b.keeps && notes[i].string == n.string - 1 && notes[i].fret == n.fret;
            b.refrets = b.refrets && notes[i].string == n.lowest_string && notes[i].fret == n.lowest_fret;
        }
        return b;
    }();
    return found;
}

struct export_case {
    std::string label;
    std::string midi;                // a path, or "" for a generated file
    uint64_t seed = 0;               // of the generated file
    std::vector<std::string> args;   // quintaro's guitar options
    // A played file: its onsets move to the values meant, so notes are
    // compared by pitch, string and fret, and MuseScore's measures with
    // those of our MusicXML, not with the raw ticks of the JSON.
    bool played = false;
    bool pickup = false;  // the file opens with an upbeat
};

// One note as both sides can state it.
struct placed_note {
    int64_t tick;
    size_t bar;   // 1-based
    int pitch;
    int string;   // 1 is the highest
    int fret;
    bool operator==(const placed_note&) const = default;
    auto key() const { return std::tie(tick, string, pitch, fret, bar); }
};

void PrintTo(const placed_note& n, std::ostream* out);

std::string describe(const placed_note& n)
{
    return "tick " + std::to_string(n.tick) + " bar " + std::to_string(n.bar) + " pitch " + std::to_string(n.pitch) +
           " string " + std::to_string(n.string) + " fret " + std::to_string(n.fret);
}

void PrintTo(const placed_note& n, std::ostream* out) { *out << describe(n); }

int64_t ticks_of(fraction at, int64_t division)
{
    const fraction t = at * fraction{4 * division, 1};
    if (t.d != 1)
        throw std::runtime_error("a position of " + to_string(at) + " is no whole tick");
    return t.n;
}

bool written(const json_value& note)
{
    const std::string& fate = note["fate"].text;
    return !note["string"].is_null() && (fate == "played" || fate == "folded");
}

// Without MuseScore there is nothing to import with: every case says so
// and is skipped.
void skip_without_mscore()
{
    if (mscore_program.empty())
        GTEST_SKIP() << "mscore3 is not installed (Debian package musescore3; scripts/deps --tests installs it), "
                        "so MuseScore cannot check the MusicXML export";
}

class musescore_round_trip : public ::testing::Test {
protected:
    void SetUp() override { skip_without_mscore(); }

    // Runs quintaro with `args` and the file, returning what it wrote to `out`.
    void run_quintaro(const std::vector<std::string>& args, const std::string& midi, const std::string& out)
    {
        program_request request;
        request.program = QUINTARO_PROGRAM;
        request.args = args;
        request.args.insert(request.args.end(), {"-f", "-o", out, midi});
        request.seconds = 60;
        const program_result run = run_program(request);
        ASSERT_EQ(run.status, 0) << "quintaro " << testing::PrintToString(request.args) << ": " << run.errors;
    }

    void run_mscore(const std::string& in, const std::string& out)
    {
        const std::string failure = import_with_mscore(in, out, scratch_.path());
        ASSERT_EQ(failure, "");
    }

    void check(const export_case& c)
    {
        SCOPED_TRACE(c.label);
        std::string midi = c.midi;
        if (midi.empty()) {
            generator_options o;
            o.tracks = 3;
            o.notes_per_track = 90;
            o.seed = c.seed;
            o.division = c.seed % 2 == 0 ? 480 : 96;
            // The generator changes meters at any tick; MuseScore rounds a
            // measure that a meter cuts short up to a 64th note, so those
            // come from the meter fixture instead.
            o.time_signatures = false;
            midi = scratch_ / (c.label + ".mid");
            write_bytes(midi, generate_midi(o).bytes);
        }
        const std::string json_path = scratch_ / (c.label + ".json");
        const std::string xml_path = scratch_ / (c.label + ".musicxml");
        const std::string mscx_path = scratch_ / (c.label + ".mscx");
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--format", "json"});
        ASSERT_NO_FATAL_FAILURE(run_quintaro(args, midi, json_path));
        args[1] = "musicxml";
        ASSERT_NO_FATAL_FAILURE(run_quintaro(args, midi, xml_path));
        ASSERT_NO_FATAL_FAILURE(run_mscore(xml_path, mscx_path));
        size_t written_measures = 0;  // of the first part
        if (c.played) {
            const std::string xml = read_text(xml_path);
            const size_t part_end = xml.find("</part>");
            for (size_t at = xml.find("<measure "); at < part_end; at = xml.find("<measure ", at + 1))
                ++written_measures;
        }
        const std::string xml = read_text(xml_path);
        const json_value json = json_reader::read(read_text(json_path));
        const mscx_score imported = read_mscx(mscx_path);
        // A pickup measure: MuseScore counts time from its start, which is
        // a full bar less its length after the file's tick 0.
        int64_t pickup = 0;
        const bool implicit = xml.find("<measure implicit=\"yes\" number=\"0\">") != std::string::npos;
        EXPECT_EQ(implicit, c.pickup) << "a pickup measure where the file has " << (c.pickup ? "an" : "no") << " upbeat";
        if (implicit && !imported.parts.empty() && !imported.parts[0].measures.empty()) {
            const mscx_measure& first = imported.parts[0].measures[0];
            const int64_t division = json["division"].integer();
            pickup = 4 * division * first.numerator / first.denominator - ticks_of(first.length, division);
            EXPECT_GT(pickup, 0) << "the pickup is shorter than its bar";
        }
        compare(json, imported, read_musicxml_notes(xml_path), written_measures, pickup);
    }

    static void compare(const json_value& json, const mscx_score& imported,
                        const std::vector<std::vector<mscx_note>>& ours, size_t written_measures = 0, int64_t pickup = 0)
    {
        const bool played = written_measures > 0;
        const std::vector<mscx_part>& parts = imported.parts;
        // Where MuseScore keeps a file's strings and frets they must be the
        // arrangement's; where it re-frets every note (3.2, see
        // docs/musicxml.md) its tab must still sound every note, and our
        // strings and frets are read from the MusicXML itself.
        const importer_behaviour& importer = probe_importer();
        ASSERT_EQ(importer.failure, "");
        const bool strict = importer.keeps;
        ASSERT_EQ(ours.size(), parts.size());
        const int64_t division = json["division"].integer();
        std::vector<const json_value*> tracks;
        for (const json_value& t : json["tracks"].items)
            if (!t["columns"].items.empty())
                tracks.push_back(&t);
        ASSERT_EQ(parts.size(), tracks.size()) << "one part per track with notes";

        int64_t end = 0;  // where the last chord of any part ends
        for (size_t p = 0; p < parts.size(); ++p) {
            const json_value& track = *tracks[p];
            const mscx_part& part = parts[p];
            SCOPED_TRACE("part " + std::to_string(p + 1) + " '" + part.name + "'");
            ASSERT_FALSE(part.measures.empty());
            EXPECT_EQ(part.name, track["name"].text.empty() ? "Track " + std::to_string(track["number"].integer())
                                                            : track["name"].text);
            std::vector<int> open;
            for (const json_value& o : json["guitar"]["open"].items)
                open.push_back(static_cast<int>(o.integer()));
            EXPECT_EQ(part.open_strings, open);

            std::vector<placed_note> expected, seen, exported;
            const std::vector<json_value>& columns = track["columns"].items;
            int64_t* last_end = nullptr;
            std::vector<int64_t> ends(columns.size(), 0);
            for (size_t c = 0; c < columns.size(); ++c) {
                const json_value& col = columns[c];
                const int64_t tick = col["tick"].integer();
                bool any = false;
                int64_t chord_end = INT64_MAX;
                for (const json_value& n : col["notes"].items) {
                    if (!written(n))
                        continue;
                    any = true;
                    expected.push_back({tick, static_cast<size_t>(col["bar"].integer()),
                                        static_cast<int>(n["sounding"].integer()), static_cast<int>(n["string"].integer()),
                                        static_cast<int>(n["fret"].integer())});
                    const int64_t duration = n["duration"].integer();
                    const int64_t note_end =
                        duration > 0 ? n["onset"].integer() + duration : pickup + measure_end(part, tick - pickup, division);
                    chord_end = std::min(chord_end, note_end);
                }
                if (!any)
                    continue;
                if (last_end != nullptr)
                    *last_end = std::min(*last_end, tick);
                ends[c] = chord_end;
                last_end = &ends[c];
            }
            for (int64_t e : ends)
                end = std::max(end, e);

            for (const mscx_note& n : ours[p])
                if (!n.tied_back)
                    exported.push_back({pickup + ticks_of(n.onset, division), n.measure + 1, n.pitch, n.string, n.fret});
            // MuseScore's tab must sound every note. Where it keeps our
            // strings and frets they count from the capo, as ours do; 3.2
            // reads no capo and frets from the nut.
            const int capo = static_cast<int>(json["guitar"]["capo"].integer());
            for (const mscx_note& n : part.notes) {
                ASSERT_TRUE(n.string >= 0 && n.string < static_cast<int>(part.open_strings.size()) && n.fret >= 0)
                    << "a note without string or fret in MuseScore's tab";
                const int open_pitch = part.open_strings[part.open_strings.size() - 1 - static_cast<size_t>(n.string)];
                if (!n.tied_back)
                    seen.push_back({pickup + ticks_of(n.onset, division), n.measure + 1, n.pitch, strict ? n.string + 1 : 0,
                                    strict ? n.fret : 0});
                if (strict)
                    EXPECT_EQ(open_pitch + capo + n.fret, n.pitch) << "MuseScore's tab sounds another note";
                else
                    EXPECT_EQ(open_pitch + n.fret, n.pitch) << "MuseScore's tab sounds another note";
            }
            if (played)
                for (std::vector<placed_note>* v : {&expected, &seen, &exported})
                    for (placed_note& n : *v)
                        n.tick = 0, n.bar = 0;
            const auto order = [](const placed_note& a, const placed_note& b) { return a.key() < b.key(); };
            std::sort(expected.begin(), expected.end(), order);
            std::sort(seen.begin(), seen.end(), order);
            std::sort(exported.begin(), exported.end(), order);
            ASSERT_EQ(exported.size(), expected.size()) << "notes of the MusicXML against the arrangement's";
            for (size_t i = 0; i < exported.size(); ++i)
                ASSERT_EQ(exported[i], expected[i]) << "MusicXML: " << describe(exported[i]) << "\narranged: " << describe(expected[i]);
            if (!strict) {
                for (placed_note& n : expected)
                    n.string = n.fret = 0;
                std::sort(expected.begin(), expected.end(), order);
            }
            ASSERT_EQ(seen.size(), expected.size()) << "notes MuseScore read against the arrangement's";
            for (size_t i = 0; i < seen.size(); ++i)
                ASSERT_EQ(seen[i], expected[i]) << "MuseScore: " << describe(seen[i]) << "\narranged: " << describe(expected[i]);

            check_measures(json, part, division, pickup);
        }

        // Every part has as many measures as the bars the notes cover (of
        // a played file: as our MusicXML has).
        for (const mscx_part& part : parts) {
            if (played) {
                EXPECT_EQ(part.measures.size(), written_measures) << "measures of part '" << part.name << "'";
                continue;
            }
            size_t needed = 0;
            for (size_t m = 0; m < part.measures.size(); ++m)
                if (pickup + ticks_of(part.measures[m].start, division) < end)
                    needed = m + 1;
            EXPECT_EQ(part.measures.size(), std::max<size_t>(needed, 1)) << "measures of part '" << part.name << "'";
        }
    }

    static int64_t measure_end(const mscx_part& part, int64_t tick, int64_t division)
    {
        for (const mscx_measure& m : part.measures) {
            const int64_t end = ticks_of(m.start + m.length, division);
            if (tick < end)
                return end;
        }
        return tick + 1;
    }

    // Each measure shows the meter in force at its start and is as long as
    // that meter says, unless the next meter starts before it is full.
    static void check_measures(const json_value& json, const mscx_part& part, int64_t division, int64_t pickup)
    {
        const std::vector<json_value>& meters = json["meters"].items;
        for (size_t m = 0; m < part.measures.size(); ++m) {
            const mscx_measure& me = part.measures[m];
            // A pickup ends at the first bar line, and its start counts
            // from there.
            const int64_t start = m == 0 ? 0 : pickup + ticks_of(me.start, division);
            int numerator = 4, denominator = 4;
            int64_t next_meter = INT64_MAX;
            for (const json_value& meter : meters) {
                const int64_t tick = meter["tick"].integer();
                if (tick <= start && !meter["denominator"].is_null()) {
                    numerator = static_cast<int>(meter["numerator"].integer());
                    denominator = static_cast<int>(meter["denominator"].integer());
                } else if (tick > start) {
                    next_meter = std::min(next_meter, tick);
                }
            }
            SCOPED_TRACE("measure " + std::to_string(m + 1) + " at tick " + std::to_string(start));
            EXPECT_EQ(me.numerator, numerator);
            EXPECT_EQ(me.denominator, denominator);
            const int64_t length = ticks_of(me.length, division);
            const int64_t nominal = 4 * division * numerator / denominator;
            if (m == 0 && pickup > 0) {
                EXPECT_EQ(pickup + length, nominal) << "the pickup ends at the first bar line";
            } else if (length != nominal) {
                EXPECT_EQ(start + length, next_meter) << "a short measure ends where a meter starts";
            }
        }
    }

    scratch_directory scratch_;
};

std::string example(const char* name) { return std::string(QUINTARO_SOURCE_DIR) + "/examples/" + name; }

// MuseScore either keeps a tablature file's strings and frets or, as 3.2
// does, reads each note's fret but not its string and then frets every note
// itself at its lowest fret; anything else means it misread the staff.
TEST(musescore_import, keeps_the_files_strings_and_frets_or_refrets_every_note)
{
    skip_without_mscore();
    if (::testing::Test::IsSkipped())
        return;
    const importer_behaviour& b = probe_importer();
    ASSERT_EQ(b.failure, "");
    EXPECT_TRUE(b.keeps || b.refrets) << "MuseScore " << b.version << " put the probe's notes at " << b.seen
                                      << " (string/fret, 0 the top string)";
    int major = 0, minor = 0;
    std::sscanf(b.version.c_str(), "%d.%d", &major, &minor);
    if (major == 3 && minor == 2) {
        EXPECT_TRUE(b.refrets) << "MuseScore " << b.version << " put the probe's notes at " << b.seen;
    }
    if (!b.keeps) {
        std::printf("MuseScore %s re-frets imported tablature: the round trip checks that its tab sounds every "
                    "note and takes the strings and frets from the MusicXML\n", b.version.c_str());
    }
}

// Each file and setting is a case of its own, so that the imports run side
// by side.
class musescore_example : public musescore_round_trip,
                          public ::testing::WithParamInterface<std::tuple<const char*, const char*>> {};

TEST_P(musescore_example, with_both_fingerings)
{
    const auto [name, fingering] = GetParam();
    check({std::string(name) + "-" + fingering, example(name), 0, {"--fingering", fingering}});
}

INSTANTIATE_TEST_SUITE_P(examples, musescore_example,
                         ::testing::Combine(::testing::Values("blues.mid", "chords.mid", "scale.mid"),
                                            ::testing::Values("playable", "classic")));

TEST_F(musescore_round_trip, another_tuning_and_a_capo)
{
    check({"blues-drop-d-capo-2", example("blues.mid"), 0, {"--tuning", "drop-d", "--capo", "2"}});
    check({"chords-open-g-capo-5", example("chords.mid"), 0, {"--tuning", "open-g", "--capo", "5"}});
}

// 3/4, then 6/8, a 2/4 that starts three eighths into a 6/8 bar (cutting
// that bar short), 4/4; a key of two flats, a tempo change, a note tied
// over a bar line and a zero-length last note.
bytes meter_fixture()
{
    bytes events = meta_text(0, 0x03, "Meters") + time_signature(0, 3, 2) + meta(0, 0x59, {0xFE, 0x00}) +
                   meta(0, 0x51, {0x07, 0xA1, 0x20});
    for (int i = 0; i < 6; ++i)  // two bars of 3/4
        events = events + note_on(0, 0, 58 + i, 90) + note_off(96, 0, 58 + i);
    events = events + time_signature(0, 6, 3);
    events = events + note_on(0, 0, 62, 90) + note_off(144, 0, 62);  // three eighths
    events = events + time_signature(0, 2, 2) + meta(0, 0x51, {0x09, 0x27, 0xC0});
    events = events + note_on(0, 0, 65, 90) + note_off(288, 0, 65);  // over the bar line
    events = events + time_signature(0, 4, 2) + note_on(96, 0, 67, 90) + note_on(0, 0, 70, 90) +
             note_off(384, 0, 67) + note_off(0, 0, 70) + note_on(0, 0, 72, 90) + note_off(0, 0, 72);
    return midi_file_of(0, 96, {events + end_of_track()});
}

TEST_F(musescore_round_trip, meter_changes_keys_and_ties)
{
    const std::string midi = scratch_ / "meters.mid";
    write_bytes(midi, meter_fixture());
    check({"meters-playable", midi, 0, {}});
    check({"meters-classic", midi, 0, {"--fingering", "classic"}});
}

// Show that a song that opens with an upbeat (a quarter, then whole bars
// of 3/4) is a pickup measure that MuseScore reads as one: every note at
// its tick counted from the pickup, the pickup a bar short of its upbeat,
// and as many measures as the bars the notes cover.
TEST_F(musescore_round_trip, an_upbeat_is_a_pickup_measure)
{
    bytes events = meta_text(0, 0x03, "Upbeat") + meta(0, 0x58, {3, 2, 24, 8});
    uint32_t at = 0;
    const auto note = [&](uint32_t onset, uint32_t length, int pitch) {
        events = events + note_on(onset - at, 0, pitch, 90) + note_off(length, 0, pitch);
        at = onset + length;
    };
    note(192, 96, 55);  // beat 3 of the first bar
    for (uint32_t k = 0; k < 9; ++k)
        note(288 + k * 96, k % 3 == 2 ? 96 : 72, 57 + static_cast<int>(k % 5) * 2);
    note(1152, 288, 64);
    const std::string midi = scratch_ / "upbeat.mid";
    write_bytes(midi, midi_file_of(0, 96, {events + end_of_track()}));
    export_case c{"upbeat", midi, 0, {}};
    c.pickup = true;
    check(c);
}

// Show that the three tracks of the blues as one guitar (--solo), the
// melody in voice 1 and the bass and inner notes in voice 2, come into
// MuseScore with every note at its tick, pitch, string and fret, and that
// both voices are there.
TEST_F(musescore_round_trip, a_solo_part_in_two_voices)
{
    check({"solo", example("blues.mid"), 0, {"--solo", "all"}});
    const std::string xml = read_text(scratch_ / "solo.musicxml");
    EXPECT_NE(xml.find("<voice>2</voice>"), std::string::npos);
    EXPECT_NE(xml.find("<stem>down</stem>"), std::string::npos);
}

// Show that a played file, a few ticks off the beat under a wobbling
// tempo, with a bend, a release and vibrato, comes into MuseScore with
// every pitch at its string and fret and as many measures as we wrote.
bytes played_fixture()
{
    bytes events = meta_text(0, 0x03, "Played") + bytes{0x00, 0xC0, 29} + bend_range(0, 0, 2);
    const int jitter[] = {3, -4, 6, -2, 0, 5, -6, 2};
    uint32_t at = 0;  // ticks written so far
    for (int i = 0; i < 32; ++i) {
        const uint32_t meant = static_cast<uint32_t>(i) * 48;  // eighths at 96 a quarter
        const uint32_t onset = meant + static_cast<uint32_t>(10 + jitter[i % 8]);
        const uint32_t length = 28 + static_cast<uint32_t>(i % 3) * 4;  // never past the next onset
        if (i % 4 == 0)
            events = events + meta(onset - at, 0x51, {0x07, static_cast<uint8_t>(0xA1 + i % 3), 0x20}), at = onset;
        events = events + note_on(onset - at, 0, 52 + (i * 5) % 17, 90);
        if (i == 9)  // bent up a whole tone, then let down
            events = events + pitch_wheel(12, 0, 16383) + pitch_wheel(12, 0, 8192), at = onset + 24;
        else if (i == 17)
            events = events + controller(0, 0, 1, 90), at = onset;
        else
            at = onset;
        events = events + note_off(onset + length - at, 0, 52 + (i * 5) % 17);
        if (i == 17)
            events = events + controller(0, 0, 1, 0);
        at = onset + length;
    }
    return midi_file_of(0, 96, {events + end_of_track()});
}

TEST_F(musescore_round_trip, a_played_file_with_techniques)
{
    const std::string midi = scratch_ / "played.mid";
    write_bytes(midi, played_fixture());
    export_case c{"played", midi, 0, {}};
    c.played = true;
    check(c);
}

class musescore_generated : public musescore_round_trip, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(musescore_generated, file)
{
    const uint64_t seed = GetParam();
    check({"generated-" + std::to_string(seed), "", seed, {"--fingering", seed % 3 == 0 ? "classic" : "playable"}});
}

INSTANTIATE_TEST_SUITE_P(seeds, musescore_generated, ::testing::Range<uint64_t>(1, 9));

}  // namespace

int main(int argc, char** argv)
{
    mscore_program = find_mscore();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
