#include "arranger/columns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace {

bool arranged_channel(const arrange_settings& settings, const score_note& n)
{
    return (settings.channels >> (n.channel & 15u)) & 1u;
}

// A note value-initialised is played, for no reason, on no string.
static_assert(static_cast<int>(note_fate::played) == 0 && static_cast<int>(drop_reason::none) == 0);

// Sources are 32-bit: a track would need 64 GiB of score for more notes.
constexpr size_t source_limit = std::numeric_limits<uint32_t>::max();

// The arranged notes' indexes in onset order, when the track's notes are
// not already in it (a score built by hand; the reader keeps them sorted).
std::vector<uint32_t> onset_order(const std::vector<score_note>& in, size_t limit, const arrange_settings& settings)
{
    std::vector<uint32_t> order;
    for (size_t i = 0; i < limit; ++i)
        if (arranged_channel(settings, in[i]))
            order.push_back(static_cast<uint32_t>(i));
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return in[a].onset < in[b].onset; });
    return order;
}

// The distinct sounding pitches of the column being built.
struct pitch_set {
    std::array<uint64_t, 2> bits{};
    int size = 0;
    bool has(uint8_t p) const { return (bits[p >> 6] >> (p & 63)) & 1u; }
    void add(uint8_t p)
    {
        bits[p >> 6] |= uint64_t{1} << (p & 63);
        ++size;
    }
};

// Lists the column's distinct pitches, ascending, for the fingering.
void close_column(prepared_track& p, pitch_set& sounding)
{
    for (size_t word = 0; word < sounding.bits.size(); ++word)
        for (uint64_t bits = sounding.bits[word]; bits != 0; bits &= bits - 1)
            p.pitches.push_back({static_cast<uint8_t>(word * 64 + static_cast<size_t>(std::countr_zero(bits)))});
    p.excess_pitches += static_cast<uint64_t>(std::max(0, sounding.size - guitar_string_count));
    p.starts.push_back(static_cast<uint32_t>(p.pitches.size()));
    sounding = {};
}

// What becomes of a note on each key before the fingering: the same for
// every note of the track, so worked out once a key.
std::array<arranged_note, 256> fates_by_key(int move, bool fold, const neck_map& neck)
{
    std::array<arranged_note, 256> fates{};
    for (int key = 0; key < 256; ++key) {
        arranged_note& a = fates[static_cast<size_t>(key)];
        a.pitch = static_cast<uint8_t>(key);
        const int unfolded = key + move;
        const int8_t octaves = neck.fold_of(unfolded);
        if (octaves == 0) {
            a.sounding = static_cast<uint8_t>(unfolded);
        } else if (fold && octaves != neck_map::unreachable) {
            a.fate = note_fate::folded;
            a.fold = octaves;
            a.sounding = static_cast<uint8_t>(unfolded + 12 * octaves);
        } else {
            a.fate = note_fate::dropped;
            a.reason = drop_reason::out_of_range;
            a.sounding = static_cast<uint8_t>(std::clamp(unfolded, 0, 127));
        }
    }
    return fates;
}

}  // namespace

uint64_t strum_ticks(const arrange_settings& settings, int division)
{
    if (settings.strum >= 0)
        return static_cast<uint64_t>(settings.strum);
    return division > 0 ? static_cast<uint64_t>(division / 16) : 0;
}

prepared_track prepare_track(const score& s, size_t track, const arrange_settings& settings, const neck_map& neck)
{
    prepared_track p;
    arranged_track& t = p.track;
    t.index = track;
    p.starts.push_back(0);
    if (track >= s.tracks.size())
        return p;
    const std::vector<score_note>& in = s.tracks[track].notes;
    const size_t limit = std::min(in.size(), source_limit);
    const uint64_t strum = strum_ticks(settings, s.division);
    p.transpose = clamped_transpose(settings.transpose);

    // First pass: the notes on each key, the columns, whether the onsets
    // come in order.
    std::array<uint64_t, 256> keys{};
    uint64_t arranged = 0, columns = 0, column_tick = 0, last_onset = 0;
    bool sorted = true;
    for (size_t i = 0; i < limit; ++i) {
        const score_note& n = in[i];
        if (!arranged_channel(settings, n)) {
            ++t.counts.left_out;
            continue;
        }
        ++keys[n.pitch];
        sorted = sorted && (arranged == 0 || n.onset >= last_onset);
        if (arranged == 0 || n.onset - column_tick > strum) {
            ++columns;
            column_tick = n.onset;
        }
        last_onset = n.onset;
        ++arranged;
    }
    t.counts.left_out += in.size() - limit;
    std::vector<uint32_t> order;
    if (!sorted) {
        order = onset_order(in, limit, settings);
        columns = 0;
        for (size_t i = 0; i < order.size(); ++i)
            if (i == 0 || in[order[i]].onset - column_tick > strum) {
                ++columns;
                column_tick = in[order[i]].onset;
            }
    }
    t.octave_shift = choose_octave_shift(settings.octave, keys, p.transpose, neck);

    t.notes.resize(arranged);
    t.columns.reserve(columns);
    p.starts.reserve(columns + 1);
    p.pitches.reserve(arranged);
    const std::array<arranged_note, 256> fates =
        fates_by_key(p.transpose + 12 * t.octave_shift, settings.fold, neck);
    for (size_t key = 0; key < keys.size(); ++key)
        p.out_of_range += fates[key].fate == note_fate::dropped ? keys[key] : 0;
    pitch_set sounding;
    size_t next = 0;
    for (uint64_t k = 0; k < arranged; ++k) {
        size_t i;
        if (sorted) {
            while (!arranged_channel(settings, in[next]))
                ++next;
            i = next++;
        } else {
            i = order[k];
        }
        const score_note& n = in[i];
        if (t.columns.empty() || n.onset - t.columns.back().tick > strum) {
            if (!t.columns.empty())
                close_column(p, sounding);
            t.columns.push_back({n.onset, 0, static_cast<uint32_t>(k), 0, -1});
        }
        ++t.columns.back().count;
        arranged_note& a = t.notes[k];
        a = fates[n.pitch];
        a.source = static_cast<uint32_t>(i);
        if (a.fate == note_fate::dropped)
            continue;
        // A unison of an earlier note of the column: that one plays for both.
        if (sounding.has(a.sounding)) {
            a.fate = note_fate::merged;
        } else {
            sounding.add(a.sounding);
            p.at_pitch += a.fate == note_fate::played;
        }
    }
    if (!t.columns.empty())
        close_column(p, sounding);
    return p;
}
