#include <algorithm>
#include <array>

#include "arranger/columns.h"
#include "arranger/octave_rescue.h"
#include "harmony/chord_name.h"

namespace {

// Names by the column's pitch classes and its bass's, so that each shape
// is named once however often it sounds (a chord's name depends on
// nothing else).
class chord_namer {
public:
    explicit chord_namer(std::vector<std::string>& names) : names_(names), known_(4096 * 12, unnamed) {}

    // `pitches`: the column's sounding pitches on strings, ascending.
    int32_t name_of(const std::vector<int>& pitches)
    {
        uint32_t classes = 0;
        for (int p : pitches)
            classes |= 1u << (p % 12);
        if ((classes & (classes - 1)) == 0)
            return -1;
        int32_t& known = known_[classes * 12 + static_cast<uint32_t>(pitches.front() % 12)];
        if (known == unnamed) {
            const std::string name = chord_name(pitches);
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

}  // namespace

fingering finger_prepared(const prepared_track& prepared, const arrange_settings& settings)
{
    const guitar& g = settings.instrument;
    if (settings.method == fingering_method::classic)
        return finger_track_classic(prepared.pitches, prepared.starts, g);
    return finger_track(prepared.pitches, prepared.starts, g, settings.span);
}

arranged_track finish_track(prepared_track& prepared, const fingering& placed, const bar_grid& bars,
                            const arrange_settings& settings)
{
    arranged_track t = std::move(prepared.track);
    const guitar& g = settings.instrument;
    const int move = prepared.transpose + 12 * t.octave_shift;
    chord_namer namer(t.chord_names);
    const octave_rescue rescue(settings, move);
    bar_cursor bar(bars);
    std::vector<int> on_strings;
    on_strings.reserve(guitar_string_count);
    std::array<uint8_t, 128> slot{};        // pitch -> its index in the column's pitches
    std::array<placement, 128> settled{};   // index -> placement, checked

    // The fingering's placement of pitch j, or why it is dropped: a
    // placement the guitar cannot sound, or on a string already taken,
    // is refused rather than trusted.
    uint32_t strings_taken = 0;
    const auto settle = [&](uint32_t j) {
        placement p = j < placed.places.size() ? placed.places[j] : placement{0, 0, drop_reason::outside_span};
        const bool on_guitar = p.string >= 1 && p.string <= guitar_string_count;
        const bool taken = on_guitar && ((strings_taken >> p.string) & 1u);
        if (on_guitar && !taken && p.fret <= top_fret(g) &&
            sounding_pitch(g, p.string, p.fret) == prepared.pitches[j].sounding)
            strings_taken |= 1u << p.string;
        else
            p = {0, 0, taken ? drop_reason::collision : refusal(p)};
        return p;
    };
    const auto apply = [&](arranged_note& n, const placement& p) {
        if (p.string == 0) {
            n.fate = note_fate::dropped;
            n.reason = p.reason;
            n.fold = 0;
            n.sounding = static_cast<uint8_t>(std::clamp(n.pitch + move, 0, 127));
        } else if (n.fate != note_fate::merged) {
            n.string = p.string;
            n.fret = p.fret;
        }
    };

    // Each note is counted once its column is settled, while it is at hand.
    fate_counts& counts = t.counts;
    std::array<uint64_t, 4> by_fate{};
    size_t counted = 0;
    const auto count = [&](const arranged_note* notes, uint32_t size) {
        for (uint32_t i = 0; i < size; ++i) {
            const arranged_note& n = notes[i];
            ++by_fate[static_cast<size_t>(n.fate) & 3u];
            if (n.fate == note_fate::folded)
                ++counts.folded_by[std::min<size_t>(static_cast<size_t>(n.fold < 0 ? -n.fold : n.fold), 10)];
            else if (n.fate == note_fate::merged)
                counts.merged_octaves += n.fold != 0;
            else if (n.fate == note_fate::dropped)
                ++counts.dropped_by[std::min<size_t>(static_cast<size_t>(n.reason), counts.dropped_by.size() - 1)];
        }
        counted += size;
    };

    for (size_t c = 0; c < t.columns.size(); ++c) {
        arranged_column& column = t.columns[c];
        const uint32_t from = prepared.starts[c], to = prepared.starts[c + 1];
        arranged_note* notes = t.notes.data() + column.first;
        column.bar = bar.bar_of(column.tick);
        strings_taken = 0;
        if (column.count == 1) {  // most columns: a note alone needs no order and no name
            if (notes[0].fate != note_fate::dropped)
                apply(notes[0], settle(from));
            count(notes, 1);
            continue;
        }
        for (uint32_t j = from; j < to; ++j) {
            slot[prepared.pitches[j].sounding] = static_cast<uint8_t>(j - from);
            settled[j - from] = settle(j);
        }
        for (uint32_t i = 0; i < column.count; ++i)
            if (notes[i].fate != note_fate::dropped)
                apply(notes[i], settled[slot[notes[i].sounding]]);
        rescue.column(notes, column.count);
        order_column(notes, column.count);
        on_strings.clear();
        for (uint32_t i = 0; i < column.count && notes[i].string != 0; ++i) {
            // Ascending, by insertion: at most six.
            const int pitch = notes[i].sounding;
            on_strings.push_back(pitch);
            size_t j = on_strings.size() - 1;
            for (; j > 0 && on_strings[j - 1] > pitch; --j)
                on_strings[j] = on_strings[j - 1];
            on_strings[j] = pitch;
        }
        if (on_strings.size() >= 2)
            column.chord = namer.name_of(on_strings);
        count(notes, column.count);
    }
    // Columns that do not cover the notes exactly (a prepared track made
    // by hand): every note counted again, as it stands.
    if (counted != t.notes.size()) {
        const std::array<uint64_t, 11> no_folds{};
        const std::array<uint64_t, 5> no_drops{};
        by_fate = {};
        counts.folded_by = no_folds;
        counts.dropped_by = no_drops;
        counts.merged_octaves = 0;
        count(t.notes.data(), static_cast<uint32_t>(t.notes.size()));
    }
    counts.played = by_fate[static_cast<size_t>(note_fate::played)];
    counts.folded = by_fate[static_cast<size_t>(note_fate::folded)];
    counts.merged = by_fate[static_cast<size_t>(note_fate::merged)];
    counts.dropped = by_fate[static_cast<size_t>(note_fate::dropped)];
    t.cost = placed.figures.cost;
    t.hand_movement = placed.figures.hand_movement;
    t.long_shifts = placed.figures.long_shifts;
    t.hard_stretches = placed.figures.hard_stretches;
    return t;
}
