#include "arranger/column_fates.h"

#include <algorithm>
#include <array>

#include "arranger/fingering_board.h"
#include "arranger/octave_rescue.h"
#include "harmony/chord_name.h"
#include "harmony/key.h"

namespace {

// Names by the column's pitch classes, its bass's and the accidentals, so
// that each shape is named once however often it sounds (a chord's name
// depends on nothing else).
class chord_namer {
public:
    // The table of known shapes is made at the first chord: a track of
    // single notes (or none) never pays for it.
    explicit chord_namer(std::vector<std::string>& names) : names_(names) {}

    // `pitches`: the column's sounding pitches on strings, ascending.
    int32_t name_of(const std::vector<int>& pitches, accidentals spelling)
    {
        uint32_t classes = 0;
        for (int p : pitches)
            classes |= 1u << (p % 12);
        if ((classes & (classes - 1)) == 0)
            return -1;
        if (known_.empty())
            known_.assign(4096 * 12 * 2, unnamed);
        const uint32_t flats = spelling == accidentals::flats ? 1 : 0;
        int32_t& known = known_[(classes * 12 + static_cast<uint32_t>(pitches.front() % 12)) * 2 + flats];
        if (known == unnamed) {
            const std::string name = chord_name(pitches, spelling);
            if (name.empty()) {
                known = -1;
            } else {
                const auto at = std::find(names_.begin(), names_.end(), name);
                known = static_cast<int32_t>(at - names_.begin());
                if (at == names_.end())
                    names_.push_back(name);
            }
        }
        return known;
    }

private:
    static constexpr int32_t unnamed = -2;
    std::vector<std::string>& names_;
    std::vector<int32_t> known_;
};

int group_of(const arranged_note& n)
{
    return n.string != 0 ? 0 : n.fate == note_fate::merged ? 1 : 2;
}

// On strings first (string 1 first), then merged, then dropped; each by source.
bool column_order(const arranged_note& a, const arranged_note& b)
{
    const int ga = group_of(a), gb = group_of(b);
    if (ga != gb)
        return ga < gb;
    if (a.string != b.string)
        return a.string < b.string;
    return a.source < b.source;
}

// Sorts a column's few notes as std::sort would (column_order is a total
// order: no two notes share a source), without its set-up.
void order_column(arranged_note* notes, uint32_t count)
{
    if (count > 16) {
        std::sort(notes, notes + count, column_order);
        return;
    }
    for (uint32_t i = 1; i < count; ++i) {
        const arranged_note n = notes[i];
        uint32_t j = i;
        for (; j > 0 && column_order(n, notes[j - 1]); --j)
            notes[j] = notes[j - 1];
        notes[j] = n;
    }
}

// Why a pitch the fingering did not place (or placed where the guitar
// cannot sound it, or on a string already taken) is dropped.
drop_reason refusal(const placement& p)
{
    return p.reason != drop_reason::none ? p.reason : drop_reason::outside_span;
}

// The fingering's placement of pitch j, or why it is dropped: a placement
// the guitar cannot sound, or on a string already taken in the column
// (`strings_taken`, bit s for string s), is refused rather than trusted.
placement settle(const fingering& placed, const prepared_track& prepared, uint32_t j, const guitar& g,
                 uint32_t& strings_taken)
{
    placement p = j < placed.places.size() ? placed.places[j] : placement{0, 0, drop_reason::outside_span};
    const bool on_guitar = p.string >= 1 && p.string <= string_count(g);
    const bool taken = on_guitar && ((strings_taken >> p.string) & 1u);
    if (on_guitar && !taken && fret_on_string(g, p.string, p.fret) &&
        sounding_pitch(g, p.string, p.fret) == prepared.pitches[j].sounding)
        strings_taken |= 1u << p.string;
    else
        p = {0, 0, taken ? drop_reason::collision : refusal(p)};
    return p;
}

// Writes a settled placement into a note; a merged note keeps the pitch it
// merged into, a dropped one sounds where the track's move put it.
void apply(arranged_note& n, const placement& p, int move)
{
    if (p.string == 0) {
        n.fate = note_fate::dropped;
        n.reason = p.reason;
        n.fold = 0;
        n.sounding = static_cast<uint8_t>(std::clamp(n.pitch + move, 0, 127));
    } else if (n.fate != note_fate::merged) {
        n.string = p.string;
        n.fret = p.fret;
    }
}

// The fates of the track's notes, counted as each column is settled while
// its notes are at hand.
class fate_tally {
public:
    explicit fate_tally(fate_counts& counts) : counts_(counts) {}

    void add(const arranged_note* notes, uint32_t size)
    {
        for (uint32_t i = 0; i < size; ++i) {
            const arranged_note& n = notes[i];
            ++by_fate_[static_cast<size_t>(n.fate) & 3u];
            if (n.fate == note_fate::folded)
                ++counts_.folded_by[std::min<size_t>(static_cast<size_t>(n.fold < 0 ? -n.fold : n.fold), 10)];
            else if (n.fate == note_fate::merged)
                counts_.merged_octaves += n.fold != 0;
            else if (n.fate == note_fate::dropped)
                ++counts_.dropped_by[std::min<size_t>(static_cast<size_t>(n.reason), counts_.dropped_by.size() - 1)];
        }
        counted_ += size;
    }

    // Columns that do not cover the notes exactly (a prepared track made
    // by hand): every note counted again, as it stands.
    void recount_unless_all(const std::vector<arranged_note>& notes)
    {
        if (counted_ == notes.size())
            return;
        by_fate_ = {};
        counts_.folded_by = {};
        counts_.dropped_by = {};
        counts_.merged_octaves = 0;
        add(notes.data(), static_cast<uint32_t>(notes.size()));
    }

    void finish()
    {
        counts_.played = by_fate_[static_cast<size_t>(note_fate::played)];
        counts_.folded = by_fate_[static_cast<size_t>(note_fate::folded)];
        counts_.merged = by_fate_[static_cast<size_t>(note_fate::merged)];
        counts_.dropped = by_fate_[static_cast<size_t>(note_fate::dropped)];
    }

private:
    fate_counts& counts_;
    std::array<uint64_t, 4> by_fate_{};
    size_t counted_ = 0;
};

// The sounding pitches on strings of an ordered column (on strings first),
// ascending, by insertion: at most six.
void pitches_on_strings(const arranged_note* notes, uint32_t count, std::vector<int>& on_strings)
{
    on_strings.clear();
    for (uint32_t i = 0; i < count && notes[i].string != 0; ++i) {
        const int pitch = notes[i].sounding;
        on_strings.push_back(pitch);
        size_t j = on_strings.size() - 1;
        for (; j > 0 && on_strings[j - 1] > pitch; --j)
            on_strings[j] = on_strings[j - 1];
        on_strings[j] = pitch;
    }
}

}  // namespace

fingering finger_prepared(const prepared_track& prepared, const arrange_settings& settings)
{
    const guitar& g = settings.instrument;
    if (settings.method == fingering_method::classic)
        return finger_track_classic(prepared.pitches, prepared.starts, g);
    return finger_track(prepared.pitches, prepared.starts, g, settings.span, prepared.onsets,
                        style_prices_of(settings.style, prepared.program));
}

arranged_track finish_track(prepared_track& prepared, const fingering& placed, const bar_grid& bars,
                            const arrange_settings& settings)
{
    arranged_track t = std::move(prepared.track);
    const guitar& g = settings.instrument;
    const int move = prepared.transpose + 12 * t.octave_shift;
    const octave_rescue rescue(settings, move);
    bar_cursor bar(bars);
    fate_tally tally(t.counts);
    std::array<uint8_t, 128> slot{};        // pitch -> its index in the column's pitches
    std::array<placement, 128> settled{};   // index -> placement, checked

    for (size_t c = 0; c < t.columns.size(); ++c) {
        arranged_column& column = t.columns[c];
        const uint32_t from = prepared.starts[c], to = prepared.starts[c + 1];
        arranged_note* notes = t.notes.data() + column.first;
        column.bar = bar.bar_of(column.tick);
        uint32_t strings_taken = 0;
        if (column.count == 1) {  // most columns: a note alone needs no order and no name
            if (notes[0].fate != note_fate::dropped)
                apply(notes[0], settle(placed, prepared, from, g, strings_taken), move);
            tally.add(notes, 1);
            continue;
        }
        // Placements, then the notes (unisons share their pitch's), then
        // what the octaves can save, then the order.
        for (uint32_t j = from; j < to; ++j) {
            slot[prepared.pitches[j].sounding] = static_cast<uint8_t>(j - from);
            settled[j - from] = settle(placed, prepared, j, g, strings_taken);
        }
        for (uint32_t i = 0; i < column.count; ++i)
            if (notes[i].fate != note_fate::dropped)
                apply(notes[i], settled[slot[notes[i].sounding]], move);
        rescue.column(notes, column.count);
        order_column(notes, column.count);
        tally.add(notes, column.count);
    }
    tally.recount_unless_all(t.notes);
    tally.finish();
    t.cost = placed.figures.cost;
    t.hand_movement = placed.figures.hand_movement;
    t.long_shifts = placed.figures.long_shifts;
    t.hard_stretches = placed.figures.hard_stretches;
    return t;
}

std::vector<spelling_change> chord_spellings(const score& s, size_t track, const arrange_settings& settings)
{
    const int transpose = std::clamp(settings.transpose, -127, 127);
    std::array<double, 12> heard{};
    if (track < s.tracks.size()) {
        // A note held to the end of the file (4294967295 ticks) would
        // outweigh the rest of the piece.
        const uint64_t longest = s.division > 0 ? uint64_t{4} * static_cast<uint64_t>(s.division) : 480;
        for (const score_note& n : s.tracks[track].notes) {
            if (((settings.channels >> n.channel) & 1u) == 0)
                continue;
            const int pitch_class = ((n.pitch + transpose) % 12 + 12) % 12;
            heard[static_cast<size_t>(pitch_class)] +=
                static_cast<double>(std::clamp<uint64_t>(n.duration, 1, longest));
        }
    }
    const accidentals estimated = accidentals_of(fifths_of(estimate_key(heard)));
    std::vector<spelling_change> changes{{0, estimated}};
    if (transpose % 12 != 0)
        return changes;
    for (const score_key& k : s.keys) {
        const accidentals spelling = k.fifths == 0 ? estimated : accidentals_of(k.fifths);
        // Of signatures at one tick the last counts; a change that brings
        // back the spelling before it is no change.
        if (changes.back().tick == k.tick)
            changes.back().spelling = spelling;
        else if (changes.back().spelling != spelling)
            changes.push_back({k.tick, spelling});
        if (changes.size() >= 2 && changes[changes.size() - 2].spelling == changes.back().spelling)
            changes.pop_back();
    }
    return changes;
}

void name_chords(arranged_track& t, const score& s, const arrange_settings& settings)
{
    const std::vector<spelling_change> spellings = chord_spellings(s, t.index, settings);
    chord_namer namer(t.chord_names);
    std::vector<int> on_strings;
    on_strings.reserve(static_cast<size_t>(string_count(settings.instrument)));
    size_t next = 0;
    for (arranged_column& column : t.columns) {
        while (next + 1 < spellings.size() && spellings[next + 1].tick <= column.tick)
            ++next;
        column.chord = -1;
        if (column.count < 2 || size_t{column.first} + column.count > t.notes.size())
            continue;
        pitches_on_strings(t.notes.data() + column.first, column.count, on_strings);
        if (on_strings.size() >= 2)
            column.chord = namer.name_of(on_strings, spellings[next].spelling);
    }
}
