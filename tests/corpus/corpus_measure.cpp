/*
 * Checks one arranged track against its score and adds the findings to a running tally. A first
 * pass matches the arranged notes with the score's, then walks the columns in order, checking bar,
 * string, pitch, hand movement and chord name. A second pass judges from the score and the
 * instrument whether an octave move was needed. The column walk carries state, the hand's fret and
 * the time it got there, so each result depends on the columns before it. Faults are counted in
 * full, but only the first few are described.
 */
#include "tests/corpus/corpus_measure.h"

#include <algorithm>
#include <cstdlib>

#include "tests/corpus/reference_bars.h"
#include "tests/corpus/reference_chords.h"

namespace {

// Seconds at a tick by the score's tempo map, worked out here rather than
// taken from the arranger: 120 beats a minute until the first tempo, a
// tempo of 0 passed over; under SMPTE time, frames of ticks (29: 29.97).
class reference_clock {
public:
    // Builds a list of segments, each with its start tick, the seconds at that tick and the
    // seconds per tick after it. The tempos are taken in the order given, so they must be sorted
    // by tick.
    explicit reference_clock(const score& s)
    {
        if (s.division < 0) {
            // The high byte holds the frame rate negated, the low byte the ticks per frame: 0xE728
            // gives 25 frames of 40 ticks, or 0.001 s a tick. With no ticks per frame the list
            // stays empty and the clock is untimed.
            const int frames = -static_cast<int8_t>(static_cast<uint16_t>(s.division) >> 8);
            const int ticks = static_cast<uint16_t>(s.division) & 0xFF;
            if (frames > 0 && ticks > 0)
                segments_.push_back({0, 0, 1.0 / ((frames == 29 ? 29.97 : frames) * ticks)});
            return;
        }
        if (s.division == 0)
            return;
        // This segment at tick 0 is what lets seconds() find a segment for every tick, even before
        // the first tempo.
        segments_.push_back({0, 0, 0.5 / s.division});
        for (const score_tempo& t : s.tempos) {
            if (t.microseconds_per_quarter == 0)
                continue;
            const segment& last = segments_.back();
            // The time up to the change runs at the old rate. With 480 ticks a quarter and a
            // change to 1,000,000 microseconds at tick 960, the new segment starts at 1.0 s, and
            // tick 1440 falls at 2.0 s.
            const double at = last.seconds + static_cast<double>(t.tick - last.tick) * last.per_tick;
            const double per_tick = t.microseconds_per_quarter / 1e6 / s.division;
            // A tempo on the tick where the last segment starts replaces its rate, so the last of
            // several on one tick wins, and one at tick 0 replaces the default.
            if (t.tick == last.tick)
                segments_.back().per_tick = per_tick;
            else
                segments_.push_back({t.tick, at, per_tick});
        }
    }

    // Must be true before seconds() is called, which steps back from the segment it finds and
    // needs at least one in the list.
    bool timed() const { return !segments_.empty(); }

    double seconds(uint64_t tick) const
    {
        // Finds the first segment that starts after the tick; the one before it covers the tick. A
        // tick on a boundary belongs to the segment starting there.
        auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                      [](uint64_t t, const segment& s) { return t < s.tick; });
        const segment& s = *(after - 1);
        return s.seconds + static_cast<double>(tick - s.tick) * s.per_tick;
    }

private:
    struct segment {
        uint64_t tick;
        double seconds;
        double per_tick;
    };
    std::vector<segment> segments_;
};

}  // namespace

// A new counter needs its own line here, or it is lost from the sums. The description lists take
// entries only until they are full, so which ones survive depends on the order of adding.
void tally::add(const tally& o)
{
    tracks += o.tracks;
    columns += o.columns;
    pitched += o.pitched;
    left_out += o.left_out;
    played += o.played;
    folded += o.folded;
    merged += o.merged;
    dropped += o.dropped;
    for (size_t i = 0; i < dropped_by.size(); ++i)
        dropped_by[i] += o.dropped_by[i];
    unaccounted += o.unaccounted;
    collisions += o.collisions;
    frets_outside += o.frets_outside;
    wrong_pitch += o.wrong_pitch;
    wrong_bar += o.wrong_bar;
    chord_columns += o.chord_columns;
    wide_chords += o.wide_chords;
    over_span += o.over_span;
    long_shifts += o.long_shifts;
    arranger_long_shifts += o.arranger_long_shifts;
    impossible_shifts += o.impossible_shifts;
    named += o.named;
    names_agree += o.names_agree;
    fitting_tracks += o.fitting_tracks;
    fitting_moved += o.fitting_moved;
    guitar_tracks += o.guitar_tracks;
    guitar_moved += o.guitar_moved;
    moved_tracks += o.moved_tracks;
    for (const std::string& m : o.register_moves)
        if (register_moves.size() < kept_problems)
            register_moves.push_back(m);
    for (const std::string& p : o.problems)
        if (problems.size() < kept_problems)
            problems.push_back(p);
    for (const std::string& d : o.disagreements)
        if (disagreements.size() < kept_problems)
            disagreements.push_back(d);
}

namespace {

// Measures a single track and keeps references to all it is given, so it must not outlive the call
// that made it.
class track_measure {
public:
    track_measure(const score& s, const arranged_track& t, const arrange_settings& settings, const std::string& where,
                  tally& into)
        : s_(s), t_(t), settings_(settings), where_(where), into_(into),
          spelling_(s, t.index, settings.channels, settings.transpose)
    {
    }

    void run()
    {
        // Has to come before accounting(), which indexes the score's tracks without a check.
        // Without a source track, each arranged note counts as unaccounted.
        if (t_.index >= s_.tracks.size()) {
            problem("no such track in the score");
            into_.unaccounted += t_.notes.size();
            return;
        }
        accounting();
        if (!t_.notes.empty())
            ++into_.tracks;
        into_.pitched += t_.notes.size();
        into_.columns += t_.columns.size();
        into_.arranger_long_shifts += t_.long_shifts;
        reference_bars bars(s_);
        int hand = -1;  // lowest fretted fret of the last column with one
        uint64_t previous_tick = 0;
        for (size_t c = 0; c < t_.columns.size(); ++c) {
            const arranged_column& column = t_.columns[c];
            // A column out of order is skipped without moving previous_tick or the hand, so the
            // next one is compared with the last column in order.
            if (c > 0 && column.tick < previous_tick) {
                problem("column " + std::to_string(c) + " comes before the one ahead of it");
                ++into_.wrong_bar;
                continue;
            }
            previous_tick = column.tick;
            column_checks(c, column, bars, hand);
        }
    }

private:
    // Every note of the track on an arranged channel once, nothing else,
    // and the counts as the notes say.
    void accounting()
    {
        const std::vector<score_note>& source = s_.tracks[t_.index].notes;
        std::vector<uint8_t> seen(source.size(), 0);
        uint64_t expected = 0, left_out = 0;
        for (const score_note& n : source) {
            if ((settings_.channels >> n.channel) & 1u)
                ++expected;
            else
                ++left_out;
        }
        into_.left_out += left_out;
        uint64_t faults = 0;
        for (const arranged_note& n : t_.notes) {
            // The bounds test comes first because the later terms index by n.source. Every bad
            // note is counted, but only the first is described.
            if (n.source >= source.size() || seen[n.source] || !((settings_.channels >> source[n.source].channel) & 1u) ||
                source[n.source].pitch != n.pitch) {
                if (faults++ == 0)
                    problem("note of source " + std::to_string(n.source) + " is twice, unknown or not the file's");
                continue;
            }
            seen[n.source] = 1;
        }
        // What remains are distinct notes on arranged channels, so found cannot exceed expected.
        // With 10 expected and 10 arranged, one of them a duplicate, found is 9 and faults goes
        // from 1 to 2: one note twice, one missing.
        const uint64_t found = t_.notes.size() - faults;
        if (found < expected) {
            problem(std::to_string(expected - found) + " notes of the track are missing");
            faults += expected - found;
        }
        if (t_.counts.left_out != left_out) {
            problem("the counts say " + std::to_string(t_.counts.left_out) + " notes left out, not " +
                    std::to_string(left_out));
            // The counts are unsigned, so the smaller is taken from the larger to keep the
            // difference from wrapping.
            faults += t_.counts.left_out > left_out ? t_.counts.left_out - left_out : left_out - t_.counts.left_out;
        }
        // Columns must tile the notes, in order.
        uint64_t next = 0;
        for (const arranged_column& column : t_.columns) {
            // Each column must start where the last one ended and hold at least one note. The sum
            // is widened to 64 bits so that it cannot wrap past the size test.
            if (column.first != next || column.count == 0 || column.first + uint64_t{column.count} > t_.notes.size()) {
                problem("columns do not tile the notes at note " + std::to_string(next));
                // All notes from the break on count as faults: with 10 notes, a gap after the
                // fourth adds 6. Setting next to the end keeps the check after the loop from
                // counting them again.
                faults += t_.notes.size() > next ? t_.notes.size() - next : 0;
                next = t_.notes.size();
                break;
            }
            next += column.count;
        }
        if (next != t_.notes.size()) {
            problem("notes after the last column");
            faults += t_.notes.size() - next;
        }
        uint64_t played = 0, folded = 0, merged = 0, dropped = 0;
        for (const arranged_note& n : t_.notes) {
            switch (n.fate) {
            case note_fate::played: ++played; break;
            case note_fate::folded: ++folded; break;
            case note_fate::merged: ++merged; break;
            case note_fate::dropped:
                ++dropped;
                // A reason beyond the array is counted in its last slot instead of being written
                // past the end.
                ++into_.dropped_by[std::min<size_t>(static_cast<size_t>(n.reason), into_.dropped_by.size() - 1)];
                break;
            default: ++faults; problem("a note of no known fate"); break;
            }
        }
        const fate_counts& k = t_.counts;
        // A mismatch adds one fault however large it is. The tally takes the figures counted from
        // the notes, not the track's own.
        if (k.played != played || k.folded != folded || k.merged != merged || k.dropped != dropped) {
            problem("the track's counts differ from its notes' fates");
            ++faults;
        }
        into_.played += played;
        into_.folded += folded;
        into_.merged += merged;
        into_.dropped += dropped;
        into_.unaccounted += faults;
    }

    void column_checks(size_t c, const arranged_column& column, reference_bars& bars, int& hand)
    {
        if (column.first + uint64_t{column.count} > t_.notes.size())
            return;  // counted by accounting()
        const arranged_note* notes = t_.notes.data() + column.first;
        const guitar& g = settings_.instrument;
        // The shift common to the whole track; a note's fold adds its own octaves. With transpose
        // 2 and octave shift -1 the move is -10, so key 64 folded up once should sound 66.
        const int move = settings_.transpose + 12 * t_.octave_shift;
        const std::vector<score_note>& source = s_.tracks[t_.index].notes;

        // Tick and bar.
        uint64_t first_onset = UINT64_MAX;
        // If no note has a valid source, first_onset stays at its maximum and the column is
        // reported below.
        for (uint32_t i = 0; i < column.count; ++i)
            if (notes[i].source < source.size())
                first_onset = std::min(first_onset, source[notes[i].source].onset);
        const uint64_t bar = bars.bar_at(column.tick);
        if (first_onset != column.tick || bar != column.bar) {
            ++into_.wrong_bar;
            problem("column at tick " + std::to_string(column.tick) + " (first onset " + std::to_string(first_onset) +
                    ") says bar " + std::to_string(column.bar + 1) + ", the meters say bar " + std::to_string(bar + 1));
        }

        // Strings, frets and pitches.
        uint32_t strings = 0;
        std::vector<int> on_strings;
        // high stays at -1 when the column has no fretted note, which the later tests use to leave
        // the hand out.
        int low = 1000, high = -1;
        for (uint32_t i = 0; i < column.count; ++i) {
            const arranged_note& n = notes[i];
            const bool on = n.fate == note_fate::played || n.fate == note_fate::folded;
            if (!on) {
                if (n.string != 0) {
                    ++into_.wrong_pitch;
                    problem(describe(column, n) + ": on a string, but " +
                            (n.fate == note_fate::merged ? "merged" : "dropped"));
                }
                continue;
            }
            // Skipping the note here keeps a bad string number out of the shift and the pitch
            // lookup below, and the note out of the chord and the hand position.
            if (n.string < 1 || n.string > string_count(g) || n.fret > top_fret(g)) {
                ++into_.frets_outside;
                problem(describe(column, n) + ": outside the neck");
                continue;
            }
            if ((strings >> n.string) & 1u) {
                ++into_.collisions;
                problem(describe(column, n) + ": its string holds another note of the column");
            }
            strings |= 1u << n.string;
            const int claimed = n.pitch + move + 12 * n.fold;
            // Three things must agree: the pitch at that string and fret, the file's key after all
            // moves, and the fate, which is folded exactly when fold is not 0.
            if (sounding_pitch(g, n.string, n.fret) != n.sounding || claimed != n.sounding ||
                (n.fate == note_fate::folded) != (n.fold != 0)) {
                ++into_.wrong_pitch;
                problem(describe(column, n) + ": does not sound " + std::to_string(claimed));
            }
            on_strings.push_back(n.sounding);
            // Open strings need no finger, so they count neither towards the width of a chord nor
            // towards the hand's place.
            if (n.fret > 0) {
                low = std::min<int>(low, n.fret);
                high = std::max<int>(high, n.fret);
            }
        }
        // Needs a second loop, as a merged note may stand before the note that sounds its pitch,
        // and on_strings must be complete.
        for (uint32_t i = 0; i < column.count; ++i) {
            const arranged_note& n = notes[i];
            if (n.fate == note_fate::merged &&
                std::find(on_strings.begin(), on_strings.end(), n.sounding) == on_strings.end()) {
                ++into_.wrong_pitch;
                problem(describe(column, n) + ": merged with no note of its pitch on a string");
            }
        }

        if (on_strings.size() >= 2) {
            ++into_.chord_columns;
            // The width counts both end frets: frets 3 to 6 are 4 wide, frets 3 to 7 are 5.
            if (high >= 0 && high - low + 1 > g.stretch)
                ++into_.wide_chords;
            if (high >= 0 && high - low + 1 > settings_.span)
                ++into_.over_span;
        }
        // Columns with open strings only leave the hand and its time as they were, so a move
        // across them is measured from the last fretted column.
        if (high >= 0) {
            const int moved = std::abs(low - hand);
            if (hand >= 0 && moved > 5)
                ++into_.long_shifts;
            if (hand >= 0 && clock_.timed()) {
                const double seconds = clock_.seconds(column.tick) - hand_seconds_;
                // At 120 beats a minute a sixteenth lasts 0.125 s, so a 7-fret move in that time
                // is not counted; a triplet sixteenth, about 0.083 s, is. A move of 5 or 6 frets
                // needs less than 0.06 s.
                if ((moved >= 7 && seconds < 0.12) || (moved >= 5 && seconds < 0.06))
                    ++into_.impossible_shifts;
            }
            hand = low;
            hand_seconds_ = clock_.timed() ? clock_.seconds(column.tick) : 0;
        }

        // The chord's name, against the reference namer.
        if (on_strings.size() >= 2) {
            const std::string ours = reference_chord_name(on_strings, spelling_.flats_at(column.tick));
            std::string theirs;
            // An index past the name list becomes a text of its own, so it shows up as a
            // disagreement instead of being read out of bounds.
            if (column.chord >= 0 && static_cast<size_t>(column.chord) < t_.chord_names.size())
                theirs = t_.chord_names[static_cast<size_t>(column.chord)];
            else if (column.chord >= 0)
                theirs = "(bad index " + std::to_string(column.chord) + ")";
            // Columns that neither side names are left out, so they do not raise the share of
            // agreement.
            if (!ours.empty() || !theirs.empty()) {
                ++into_.named;
                if (ours == theirs) {
                    ++into_.names_agree;
                } else {
                    std::sort(on_strings.begin(), on_strings.end());
                    std::string pitches;
                    for (int p : on_strings)
                        pitches += (pitches.empty() ? "" : " ") + std::to_string(p);
                    disagreement("column " + std::to_string(c) + " at tick " + std::to_string(column.tick) + " (" +
                                 pitches + ") is named \"" + theirs + "\", the reference says \"" + ours + "\"");
                }
            }
        } else if (column.chord >= 0) {
            // No name is expected here, so the column counts as named but never as agreeing.
            ++into_.named;
            disagreement("column " + std::to_string(c) + " at tick " + std::to_string(column.tick) +
                         " is named with fewer than two notes on strings");
        }
    }

    std::string describe(const arranged_column& column, const arranged_note& n) const
    {
        return "note " + std::to_string(n.source) + " (key " + std::to_string(n.pitch) + ") at tick " +
               std::to_string(column.tick) + " on string " + std::to_string(n.string) + " fret " +
               std::to_string(n.fret);
    }

    void problem(const std::string& what) { keep(into_.problems, what); }
    void disagreement(const std::string& what) { keep(into_.disagreements, what); }
    // The list stops growing at its limit, while the callers' counters go on. Tracks are numbered
    // from 1 in the text.
    void keep(std::vector<std::string>& list, const std::string& what)
    {
        if (list.size() < kept_problems)
            list.push_back(where_ + ": track " + std::to_string(t_.index + 1) + ": " + what);
    }

    const score& s_;
    const arranged_track& t_;
    const arrange_settings& settings_;
    const std::string& where_;
    tally& into_;
    // Built from s_, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    reference_clock clock_{s_};
    double hand_seconds_ = 0;  // onset of the column the hand stands at
    reference_spelling spelling_;  // the accidentals of the reference's names
};

}  // namespace

namespace {

// Whether the track's notes on the arranged channels, transposed but not
// moved, lie on the neck but for at most 1 %, and whether its first program
// on an arranged channel is a guitar's; worked out from the score and the
// guitar alone, not from the arranger's register.
void measure_register(const score& s, const arranged_track& t, const arrange_settings& settings,
                      const std::string& where, tally& into)
{
    // Returns silently, since run() has already reported the bad index.
    if (t.index >= s.tracks.size())
        return;
    const score_track& track = s.tracks[t.index];
    const int transpose = std::clamp(settings.transpose, -127, 127);
    const int top = top_fret(settings.instrument);
    uint64_t notes = 0, off = 0;
    for (const score_note& n : track.notes) {
        if (!((settings.channels >> (n.channel & 15u)) & 1u))
            continue;
        ++notes;
        const int pitch = n.pitch + transpose;
        bool on = false;
        // A note is on the neck if any one string reaches it: a string open at 64 with 24 frets
        // covers 64 to 88. Other notes of the same column are not considered.
        for (int string = 1; string <= string_count(settings.instrument) && !on; ++string) {
            const int open = sounding_pitch(settings.instrument, string, 0);
            on = pitch >= open && pitch <= open + top;
        }
        off += !on;
    }
    // Without this, a track with no arranged notes would pass the 1 % test below and count as
    // fitting.
    if (notes == 0)
        return;
    bool guitar_program = false;
    // Only the first program on an arranged channel decides, hence the break; later changes are
    // ignored. Programs count from 0 here.
    for (const score_program_change& p : track.programs)
        if ((settings.channels >> (p.channel & 15u)) & 1u) {
            guitar_program = p.program >= 24 && p.program <= 31;
            break;
        }
    // Whole-number form of the 1 % limit: 1 note off in 100 fits, 1 in 99 does not.
    const bool fits = off * 100 <= notes;
    const bool moved = t.octave_shift != 0;
    into.fitting_tracks += fits;
    into.fitting_moved += fits && moved;
    into.guitar_tracks += guitar_program;
    into.guitar_moved += guitar_program && moved;
    into.moved_tracks += moved;
    if (moved && (fits || guitar_program) && into.register_moves.size() < kept_problems)
        into.register_moves.push_back(where + " track " + std::to_string(t.index + 1) + ": moved " +
                                      std::to_string(t.octave_shift) + " octaves, " + std::to_string(off) + " of " +
                                      std::to_string(notes) + " notes off the neck where they sound" +
                                      (guitar_program ? ", a guitar program" : ""));
}

}  // namespace

// Only adds to the tally, so one tally can collect several tracks in turn.
void measure_track(const score& s, const arranged_track& t, const arrange_settings& settings, const std::string& where,
                   tally& into)
{
    track_measure(s, t, settings, where, into).run();
    measure_register(s, t, settings, where, into);
}
