/*
 * Turns a Songwrite XML song into a human_tab, writes that tab as a MIDI file, and scores an
 * arrangement against the tabber's strings and frets. Reading goes bars first, then part by part;
 * the helpers report bad input by throwing a failure, which read_songwrite turns into an error
 * text and an empty tab. The writer gathers timed events for each track, and put_track sorts them
 * and encodes the gaps between them. The comparison pairs notes by onset and pitch, and counts on
 * part.notes being in onset order, as read_part leaves them.
 */
#include "tests/corpus/human_tab.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <pugixml.hpp>
#include <tuple>

#include "harmony/note_names.h"

namespace {

// Songwrite counts time in quarter notes; 480 ticks a quarter keep its
// thirds and sixteenths whole.
constexpr int songwrite_division = 480;
// No song is longer: a time past it is a damaged number, not music.
constexpr double most_beats = 1e6;
// No guitar has more frets.
constexpr int most_frets = 36;

// Thrown by the reading helpers and caught in read_songwrite, so that a bad value deep in a part
// ends the whole reading without each helper passing an error back.
struct failure {
    std::string what;
};

// A decimal number of the format, whole: "4.0", "0.5", "-1", never "4.0x",
// "nan" or an empty string.
bool number_of(const char* text, double& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    // strtod leaves `end` at the first character it could not use: at the x of "3.5x", or at
    // `text` itself when there is no number at all. It also accepts "nan" and "inf", and returns
    // infinity for a value too large, so the result must be tested for being finite as well.
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

// `where` names the bar, part or note for the message, which tells a missing attribute from one
// with bad text.
double number(const pugi::xml_node& node, const char* name, const std::string& where)
{
    double value = 0;
    const pugi::xml_attribute a = node.attribute(name);
    if (!a || !number_of(a.value(), value))
        throw failure{where + ": " + name + " is " + (a ? "\"" + std::string(a.value()) + "\"" : "missing") +
                      ", not a number"};
    return value;
}

// The range is tested while the value is still a double, since converting one that does not fit an
// int is undefined. "2.5" fails the floor test; "4.0" passes as 4.
int whole(const pugi::xml_node& node, const char* name, int low, int high, const std::string& where)
{
    const double value = number(node, name, where);
    if (value != std::floor(value) || value < low || value > high)
        throw failure{where + ": " + name + " " + node.attribute(name).value() + " is not a whole number in " +
                      std::to_string(low) + ".." + std::to_string(high)};
    return static_cast<int>(value);
}

// Ticks of a time in quarter notes, which must lie in 0..most_beats.
uint64_t ticks_of(double beats, const std::string& where, const char* name)
{
    if (beats < 0 || beats > most_beats)
        throw failure{where + ": " + name + " " + std::to_string(beats) + " is outside 0.." +
                      std::to_string(static_cast<int>(most_beats)) + " quarter notes"};
    // Rounds rather than truncates, because the format writes thirds as decimals: 0.333333 * 480
    // is 159.99984, which must become 160 and not 159. The range test above has to come first: it
    // keeps negative values out of the unsigned result, and the largest result, 480000000, also
    // fits the 32 bits of a duration.
    return static_cast<uint64_t>(std::llround(beats * songwrite_division));
}

// The bars give the meters and tempos, each bar starting where the one
// before ends. A bar's length is its rhythm's, "n/d" with d a power of two.
void read_bars(const pugi::xml_node& song, human_tab& tab)
{
    uint64_t at = 0;
    int bar_number = 0;
    for (const pugi::xml_node& bar : song.child("bars").children("bar")) {
        const std::string where = "bar " + std::to_string(++bar_number);
        const std::string rhythm = bar.attribute("rythm").as_string("4/4");
        int numerator = 0, denominator = 0;
        char slash = 0, extra = 0;
        // The last %c is there to fail: three conversions mean nothing follows the denominator,
        // while "3/4x" gives four and is refused. A power of two has a single bit set, so d & (d -
        // 1) is zero for it.
        if (std::sscanf(rhythm.c_str(), "%d%c%d%c", &numerator, &slash, &denominator, &extra) != 3 || slash != '/' ||
            numerator < 1 || numerator > 255 || denominator < 1 || denominator > 64 ||
            (denominator & (denominator - 1)) != 0)
            throw failure{where + ": rhythm \"" + rhythm + "\" is not n/d with d a power of two up to 64"};
        // Zero stands for a bar without a tempo, which leaves the earlier tempo in force.
        const int tempo = bar.attribute("tempo") ? whole(bar, "tempo", 1, 1000, where) : 0;
        uint8_t power = 0;
        // The meter keeps the exponent, as MIDI does: a denominator of 8 gives 3.
        while ((1 << power) < denominator)
            ++power;
        // A meter is recorded only where it changes, and so is a tempo below; bars that repeat the
        // last one add nothing.
        if (tab.meters.empty() || tab.meters.back().numerator != numerator || tab.meters.back().denominator_power != power)
            tab.meters.push_back({at, static_cast<uint8_t>(numerator), power});
        const uint32_t per_quarter = tempo > 0 ? static_cast<uint32_t>(60000000 / tempo) : 0;
        if (per_quarter > 0 && (tab.tempos.empty() || tab.tempos.back().microseconds_per_quarter != per_quarter))
            tab.tempos.push_back({at, per_quarter});
        // Multiplying before dividing keeps this exact: 4 * 480 is 1920, which each power of two
        // up to 64 divides. A 3/4 bar is 3 * 1920 / 4 = 1440 ticks.
        at += static_cast<uint64_t>(numerator) * 4 * songwrite_division / static_cast<uint64_t>(denominator);
    }
}

// A part on six strings, or nothing when its view has no strings or
// another number of them.
bool read_part(const pugi::xml_node& partition, int index, human_part& part)
{
    const std::string where = "part " + std::to_string(index);
    std::vector<int> strings;  // as listed: the format's string numbers index this
    for (const pugi::xml_node& view : partition.children("view"))
        for (const pugi::xml_node& s : view.child("strings").children("string"))
            strings.push_back(whole(s, "pitch", 0, 127, where + ", string " + std::to_string(strings.size())));
    // Returns before `part` is touched and before any note is read, so the notes of a part that is
    // no tablature are not checked and cannot make the song fail.
    if (strings.size() != guitar_string_count)
        return false;
    // Our string 1 is the highest: rank the listed strings by pitch.
    std::vector<size_t> order(strings.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // `order` holds listed positions from highest pitch to lowest. The stable sort keeps strings
    // of equal pitch as listed, so the numbering is the same on each run.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return strings[a] > strings[b]; });
    std::vector<uint8_t> ours(strings.size());
    for (size_t rank = 0; rank < order.size(); ++rank) {
        // `ours` maps a listed position to our string number, while `open` runs from the lowest
        // string up. With 64 59 55 50 45 38 listed, position 5 has rank 5, so it becomes string 6
        // and its pitch 38 goes to open[0].
        ours[order[rank]] = static_cast<uint8_t>(rank + 1);
        part.instrument.open[guitar_string_count - 1 - rank] = static_cast<uint8_t>(strings[order[rank]]);
    }
    part.instrument.tuning.clear();
    for (size_t k = 0; k < guitar_string_count; ++k)
        part.instrument.tuning += (part.instrument.tuning.empty() ? "" : " ") + note_name(part.instrument.open[k]);
    // The spelled-out tuning gives way to "standard" when the open pitches equal those of a
    // default guitar.
    if (part.instrument.open == guitar{}.open)
        part.instrument.tuning = "standard";
    part.instrument.capo = partition.attribute("capo") ? whole(partition, "capo", 0, 12, where) : 0;
    part.program = static_cast<uint8_t>(partition.attribute("instrument") ? whole(partition, "instrument", 0, 127, where)
                                                                          : 24);
    part.name = partition.child_value("header");

    int number_in_part = 0;
    for (const pugi::xml_node& n : partition.child("notes").children("note")) {
        const std::string at = where + ", note " + std::to_string(++number_in_part);
        human_note note;
        note.pitch = static_cast<uint8_t>(whole(n, "pitch", 0, 127, at));
        note.onset = ticks_of(number(n, "time", at), at, "time");
        // A length that rounds to zero, such as 0.001 quarters, becomes one tick, so that the
        // note's end comes after its start in the MIDI file.
        note.duration = static_cast<uint32_t>(std::max<uint64_t>(1, ticks_of(number(n, "duration", at), at, "duration")));
        // The range check is what makes it valid to index `ours` and `strings` with this number
        // below.
        const int s = whole(n, "string", 0, static_cast<int>(strings.size()) - 1, at);
        note.string = ours[static_cast<size_t>(s)];
        // Frets count from the capo but the limit counts from the nut. Pitch 88 on a string of 64
        // with a capo at 2 is fret 22 here, and asks for a guitar of 24 frets.
        const int fret = note.pitch - strings[static_cast<size_t>(s)] - part.instrument.capo;
        if (fret < 0 || fret + part.instrument.capo > most_frets)
            throw failure{at + ": " + note_name(note.pitch) + " on a string of " + note_name(strings[static_cast<size_t>(s)]) +
                          (part.instrument.capo ? " with a capo at " + std::to_string(part.instrument.capo) : "") +
                          " is no fret 0.." + std::to_string(most_frets - part.instrument.capo)};
        note.fret = static_cast<uint8_t>(fret);
        // A tabber's guitar has at least the frets the tab uses: a solo at
        // fret 24 is no reason to give up the song, nor a fault of ours.
        part.instrument.frets = std::max(part.instrument.frets, fret + part.instrument.capo);
        part.notes.push_back(note);
    }
    // compare_with_tabber groups neighbours of equal onset, so it needs this order. Unisons stay
    // in the order they were listed.
    std::stable_sort(part.notes.begin(), part.notes.end(), [](const human_note& a, const human_note& b) {
        return std::tie(a.onset, a.pitch) < std::tie(b.onset, b.pitch);
    });
    return true;
}

// Appends a MIDI variable-length number: seven bits a byte, highest group first, with the top bit
// set on all bytes but the last. 480 is 3 * 128 + 96, so it becomes 83 60 in hex. Zero still gives
// one byte, and ten groups are enough for 64 bits.
void put_vlq(std::vector<uint8_t>& out, uint64_t value)
{
    uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value > 0 && n < 10);
    while (n > 1)
        out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

// Highest byte first, as MIDI stores its numbers.
void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// A track's events at their ticks; at one tick, in the order of `rank`
// (a note's end before another's start, so that a repeated note is two).
struct timed_event {
    uint64_t tick;
    int rank;
    // Breaks ties left by tick and rank: the count of events already added, so they keep the order
    // they were added in.
    size_t order;
    // The event's bytes without the time before it, which put_track works out.
    std::vector<uint8_t> data;
};

// Takes the events in any order and appends one whole track chunk to `file`. The body is built
// apart because its length is written ahead of it.
void put_track(std::vector<uint8_t>& file, std::vector<timed_event> events)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const timed_event& a, const timed_event& b) { return std::tie(a.tick, a.rank, a.order) < std::tie(b.tick, b.rank, b.order); });
    std::vector<uint8_t> body;
    uint64_t at = 0;
    for (const timed_event& e : events) {
        // MIDI stores the ticks since the previous event; the sort above keeps this difference
        // from going below zero.
        put_vlq(body, e.tick - at);
        at = e.tick;
        body.insert(body.end(), e.data.begin(), e.data.end());
    }
    // Each MIDI track must close with an end-of-track event, here with no time before it.
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    put_u32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
}

// Written as pitch, then string/fret: "B3 3/4" is B3 on string 3 at fret 4.
std::string fingering(const human_note& n) { return note_name(n.pitch) + " " + std::to_string(n.string) + "/" + std::to_string(n.fret); }

}  // namespace

human_reading read_songwrite(std::string_view xml)
{
    human_reading r;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        r.error = std::string("not XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset);
        return r;
    }
    const pugi::xml_node song = doc.child("song");
    if (!song) {
        r.error = "no <song> element: not a Songwrite song";
        return r;
    }
    try {
        r.tab.division = songwrite_division;
        r.tab.title = song.child_value("title");
        read_bars(song, r.tab);
        int index = 0;
        for (const pugi::xml_node& partition : song.children("partition")) {
            human_part part;
            // The index counts every partition, including those left out, so "part 2" in an error
            // is the second in the file.
            if (read_part(partition, ++index, part)) {
                // A six-string part without notes is dropped and not counted as left out, since it
                // has nothing to compare.
                if (!part.notes.empty())
                    r.tab.parts.push_back(std::move(part));
            } else if (partition.child("notes").child("note")) {
                ++r.tab.parts_left_out;
            }
        }
    } catch (const failure& f) {
        // Bars and earlier parts may already be stored when a failure comes; clearing them keeps a
        // caller from using half a song.
        r.tab = {};
        r.error = f.what;
        return r;
    }
    r.ok = true;
    return r;
}

std::vector<uint8_t> human_tab_midi(const human_tab& tab)
{
    // The header chunk: its tag, a length of 6, and format 1; the track count and division follow
    // as two bytes each. The count includes the tempo track.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    const size_t tracks = 1 + tab.parts.size();
    file.push_back(static_cast<uint8_t>(tracks >> 8));
    file.push_back(static_cast<uint8_t>(tracks));
    file.push_back(static_cast<uint8_t>(tab.division >> 8));
    file.push_back(static_cast<uint8_t>(tab.division));

    std::vector<timed_event> map;
    // FF 58 is a time signature. The closing 24 and 8 are MIDI clocks to a metronome click and
    // thirty-second notes to a quarter.
    for (const human_tab::meter& m : tab.meters)
        map.push_back({m.tick, 0, map.size(), {0xFF, 0x58, 0x04, m.numerator, m.denominator_power, 24, 8}});
    // FF 51 holds the microseconds in three bytes, highest first: 500000 is 07 A1 20.
    for (const human_tab::tempo& t : tab.tempos)
        map.push_back({t.tick, 0, map.size(),
                       {0xFF, 0x51, 0x03, static_cast<uint8_t>(t.microseconds_per_quarter >> 16),
                        static_cast<uint8_t>(t.microseconds_per_quarter >> 8),
                        static_cast<uint8_t>(t.microseconds_per_quarter)}});
    put_track(file, std::move(map));

    for (size_t p = 0; p < tab.parts.size(); ++p) {
        const human_part& part = tab.parts[p];
        // Channels are counted from 0 here, and 9 is General MIDI's drum channel, so it is
        // skipped: the tenth part gets 10 and the fifteenth 15. The sixteenth starts again at 0
        // and shares the first part's channel.
        const size_t k = p % 15;
        const auto channel = static_cast<uint8_t>(k < 9 ? k : k + 1);
        std::vector<timed_event> events;
        std::vector<uint8_t> name = {0xFF, 0x03};
        put_vlq(name, part.name.size());
        name.insert(name.end(), part.name.begin(), part.name.end());
        // Rank 0 puts the name and program ahead of a note that starts at tick 0, so that it
        // already sounds with the right program.
        events.push_back({0, 0, 0, name});
        events.push_back({0, 0, 1, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(part.program & 0x7F)}});
        for (const human_note& n : part.notes) {
            // Note starts at one tick keep the part's order through events.size(), which is how
            // the MIDI track's notes come out in the same order as part.notes.
            events.push_back({n.onset, 2, events.size(), {static_cast<uint8_t>(0x90 | channel), n.pitch, 80}});
            events.push_back({n.onset + n.duration, 1, events.size(), {static_cast<uint8_t>(0x80 | channel), n.pitch, 0}});
        }
        put_track(file, std::move(events));
    }
    return file;
}

void agreement::add(const agreement& o)
{
    notes += o.notes;
    exact += o.exact;
    same_position += o.same_position;
    unmatched += o.unmatched;
    columns += o.columns;
    single_columns += o.single_columns;
    // Differences already held come first; those of `o` only fill the places left up to
    // kept_differences.
    for (const std::string& d : o.differences)
        if (differences.size() < kept_differences)
            differences.push_back(d);
}

agreement compare_with_tabber(const human_part& part, const score_track& track, const arranged_track& arranged,
                              int division)
{
    // What the arrangement plays at each onset and pitch, at that pitch.
    std::map<std::pair<uint64_t, uint8_t>, std::vector<human_note>> ours;
    for (const arranged_note& n : arranged.notes) {
        // Leaves out notes that point at no score note, have no string, or sound at another pitch
        // than the score's. A folded note therefore counts only if it still sounds at its written
        // pitch.
        if (n.source >= track.notes.size() || n.string == 0 || n.sounding != n.pitch)
            continue;
        if (n.fate != note_fate::played && n.fate != note_fate::folded)
            continue;
        const score_note& s = track.notes[n.source];
        // Two notes of one pitch at one onset share a key, hence a list for each. The duration is
        // left at 0 because the comparison does not use it.
        ours[{s.onset, n.pitch}].push_back({s.onset, 0, n.pitch, n.string, n.fret});
    }

    agreement a;
    // Each round takes one column, the notes from `first` up to `end` that share an onset.
    for (size_t first = 0; first < part.notes.size();) {
        size_t end = first;
        while (end < part.notes.size() && part.notes[end].onset == part.notes[first].onset)
            ++end;
        ++a.columns;
        a.single_columns += end - first == 1;
        std::string theirs_text, ours_text;
        bool differs = false;
        for (size_t i = first; i < end; ++i) {
            const human_note& h = part.notes[i];
            ++a.notes;
            theirs_text += (theirs_text.empty() ? "" : ", ") + fingering(h);
            auto found = ours.find({h.onset, h.pitch});
            if (found == ours.end() || found->second.empty()) {
                ++a.unmatched;
                differs = true;
                ours_text += (ours_text.empty() ? "" : ", ") + note_name(h.pitch) + " not at its pitch";
                continue;
            }
            // A unison on two strings pairs each tabbed note with its own
            // string first, so that the order of the two cannot cost both.
            std::vector<human_note>& candidates = found->second;
            auto pick = std::find_if(candidates.begin(), candidates.end(),
                                     [&](const human_note& o) { return o.string == h.string && o.fret == h.fret; });
            // With no exact match the first one left is taken; the list is known to hold one, as
            // the empty case has been dealt with above.
            if (pick == candidates.end())
                pick = candidates.begin();
            // Copied before the erase, which invalidates `pick`. Erasing lets an arranged note
            // answer for one tabbed note at most.
            const human_note mine = *pick;
            candidates.erase(pick);
            ours_text += (ours_text.empty() ? "" : ", ") + fingering(mine);
            if (mine.string == h.string && mine.fret == h.fret)
                ++a.exact;
            else
                differs = true;
            // Exact notes count here too. Fret 10 for the tabber's 7 is 3 away and counts; an open
            // string for fret 4 does not.
            if (std::abs(int{mine.fret} - int{h.fret}) <= 3)
                ++a.same_position;
        }
        if (differs && a.differences.size() < kept_differences) {
            char beat[32];
            // Beats are quarter notes counted from 1, whatever the meter: onset 480 at division
            // 480 is beat 2.00. `division` must be the one the part's onsets are counted in.
            std::snprintf(beat, sizeof beat, "%.2f", static_cast<double>(part.notes[first].onset) / division + 1);
            a.differences.push_back("beat " + std::string(beat) + ": tabber " + theirs_text + "; we " + ours_text);
        }
        first = end;
    }
    return a;
}

// At least nine columns in ten must be single notes, tested in whole numbers: 9 of 10 gives 90 >=
// 90 and passes, 8 of 9 gives 80 >= 81 and fails. A part without columns is no lead.
bool is_lead_part(const agreement& a) { return a.columns > 0 && a.single_columns * 10 >= a.columns * 9; }
