#include "arranger/solo.h"

#include <algorithm>
#include <array>

#include "arranger/bars.h"
#include "arranger/column_fates.h"
#include "arranger/columns.h"
#include "arranger/neck.h"

namespace {

bool arranged_channel(const arrange_settings& settings, const score_note& n)
{
    return (settings.channels >> (n.channel & 15u)) & 1u;
}

// The merged notes' columns as the arranger and the text's check form
// them: a column starts at the first arranged note not yet placed and
// takes every arranged note whose onset lies within the strum of it.
// Calls `column(first, end)` over the indexes in `order` (arranged notes
// only, in onset order).
template <typename Column>
void for_each_column(const std::vector<score_note>& notes, const std::vector<uint32_t>& order, uint64_t strum,
                     Column column)
{
    size_t i = 0;
    while (i < order.size()) {
        const uint64_t tick = notes[order[i]].onset;
        size_t end = i + 1;
        while (end < order.size() && notes[order[end]].onset - tick <= strum)
            ++end;
        column(i, end);
        i = end;
    }
}

std::vector<uint32_t> arranged_order(const std::vector<score_note>& notes, const arrange_settings& settings)
{
    std::vector<uint32_t> order;
    for (size_t i = 0; i < notes.size(); ++i)
        if (arranged_channel(settings, notes[i]))
            order.push_back(static_cast<uint32_t>(i));
    return order;
}

// Voices and thinning of one column: `at` holds its merged notes' indexes.
void voice_column(const solo_part& part, std::vector<note_origin>& origin, const uint32_t* at, size_t count)
{
    const std::vector<score_note>& notes = part.merged.tracks[0].notes;
    const bool one_track = part.tracks.size() == 1;
    const uint32_t melody_track = part.tracks.empty() ? 0 : static_cast<uint32_t>(part.tracks[0]);
    int melody = -1, bass = 128;
    for (size_t k = 0; k < count; ++k) {
        const note_origin& o = origin[at[k]];
        const int key = notes[at[k]].pitch;
        if (o.track == melody_track)
            melody = std::max(melody, key);
        if (one_track || o.track != melody_track)
            bass = std::min(bass, key);
    }
    if (one_track && bass == melody)
        bass = 128;  // a column of one key is melody alone

    std::array<bool, 128> keep{};
    int kept = 0;
    const auto take = [&](int key) {
        if (key >= 0 && key < 128 && !keep[static_cast<size_t>(key)]) {
            keep[static_cast<size_t>(key)] = true;
            ++kept;
        }
    };
    // Nothing sounds above the melody: the fingering keeps a column's top
    // note, and it must be the melody's.
    const int ceiling = melody >= 0 ? melody : 127;
    take(melody);
    if (bass <= ceiling)
        take(bass);
    // The inner keys, nearest the melody first.
    std::array<bool, 128> inner{};
    for (size_t k = 0; k < count; ++k) {
        const int key = notes[at[k]].pitch;
        const note_origin& o = origin[at[k]];
        const bool is_melody = o.track == melody_track && key == melody;
        const bool is_bass = key == bass && (one_track || o.track != melody_track);
        origin[at[k]].voice = is_melody ? solo_voice::melody : is_bass ? solo_voice::bass : solo_voice::inner;
        if (!is_melody && !is_bass)
            inner[static_cast<size_t>(key)] = true;
    }
    for (int key = ceiling; key >= 0 && kept < solo_pitches; --key)
        if (inner[static_cast<size_t>(key)] && !keep[static_cast<size_t>(key)])
            take(key);
    for (size_t k = 0; k < count; ++k)
        origin[at[k]].thinned = !keep[notes[at[k]].pitch];
}

// Time enough for any shift of the hand.
constexpr double unhurried_seconds = 0.5;

// Hand shifts no hand makes in time (as the corpus report times them):
// 7 frets or more in under 0.12 s, 5 or more in under 0.06 s.
bool impossible_shift(int frets, double seconds)
{
    return (frets >= 7 && seconds < 0.12) || (frets >= 5 && seconds < 0.06);
}

// Moves a melody note on a string, not moved yet, to sound an octave
// `way` from where it sounds: by its key, counting the fold that brought
// it onto the neck (a note over the neck moved by its key alone would
// fold back to where it was). False when it cannot move.
bool move_octave(note_origin& o, const arranged_note& n, int8_t way)
{
    const int octave = n.fold + way;
    const int key = int{n.pitch} + 12 * octave;
    if (o.voice != solo_voice::melody || o.thinned || o.octave != 0 || n.string == 0 || octave == 0 || key < 0 ||
        key > 127)
        return false;
    o.octave = static_cast<int8_t>(octave);
    return true;
}

// Where the fingering dropped a melody note (a column too wide for the
// hand, which it thins by keeping the most notes), or had to shift the
// hand faster than a hand moves to reach a column, the column's lowest
// inner key is thinned, or its bass once no inner key is left, so that the
// next arrangement has room for the melody and the hand. False when
// nothing changed.
bool thin_for_melody(solo_part& part, const arranged_track& t)
{
    const std::vector<double> onsets = column_onsets(part.merged, t.columns);
    const bool timed = onsets.size() == t.columns.size();
    int hand = -1;
    double hand_seconds = 0;
    bool changed = false;
    for (size_t column = 0; column < t.columns.size(); ++column) {
        const arranged_column& c = t.columns[column];
        const arranged_note* in = t.notes.data() + c.first;
        bool lost = false;
        int low = -1;
        for (uint32_t k = 0; k < c.count; ++k) {
            lost = lost || (in[k].fate == note_fate::dropped && part.origin[in[k].source].voice == solo_voice::melody &&
                            !part.origin[in[k].source].thinned);
            if (in[k].string != 0 && in[k].fret > 0 && (low < 0 || in[k].fret < low))
                low = in[k].fret;
        }
        bool hurried = false;
        const int hand_before = hand;
        if (low >= 0) {
            hurried = timed && hand >= 0 && impossible_shift(std::abs(low - hand), onsets[column] - hand_seconds);
            lost = lost || hurried;
            hand = low;
            hand_seconds = timed ? onsets[column] : 0;
        }
        if (!lost)
            continue;
        // The key to give up: the lowest inner one, else the bass, even
        // the column's only key at its first onset (arrange_solo then
        // starts the kept notes there): a melody note is never given up
        // for the bass.
        for (solo_voice voice : {solo_voice::inner, solo_voice::bass}) {
            int key = 128;
            for (uint32_t k = 0; k < c.count; ++k) {
                const note_origin& o = part.origin[in[k].source];
                if (o.voice == voice && !o.thinned)
                    key = std::min(key, int{in[k].pitch});
            }
            if (key == 128)
                continue;
            for (uint32_t k = 0; k < c.count; ++k) {
                note_origin& o = part.origin[in[k].source];
                if (in[k].pitch == key && o.voice != solo_voice::melody)
                    o.thinned = true;
            }
            changed = true;
            hurried = false;
            break;
        }
        // A column of accompaniment alone (a bass under a held melody)
        // that no hand reaches in time is given up whole: a column that
        // keeps nothing leaves the others as the check forms them.
        bool melody = false;
        for (uint32_t k = 0; k < c.count; ++k)
            melody = melody || (part.origin[in[k].source].voice == solo_voice::melody && !part.origin[in[k].source].thinned);
        if (hurried && !melody) {
            for (uint32_t k = 0; k < c.count; ++k)
                part.origin[in[k].source].thinned = part.origin[in[k].source].voice != solo_voice::left_out;
            changed = true;
        } else if (hurried) {
            // Melody alone and still out of reach: its notes move an
            // octave towards the hand, once (a run up the neck is heard
            // an octave lower rather than reached by a leap no hand makes).
            const int8_t way = low > hand_before ? -1 : 1;
            bool moved = false;
            for (uint32_t k = 0; k < c.count; ++k)
                moved = move_octave(part.origin[in[k].source], in[k], way) || moved;
            // Moved already (a run climbing off the top of the neck folds
            // back down a long way): the run of melody alone that leads
            // to it, note after quick note, moves the other way instead.
            for (size_t back = column; !moved && back-- > 0;) {
                const arranged_column& b = t.columns[back];
                const arranged_note* notes = t.notes.data() + b.first;
                bool alone = b.count > 0 && (!timed || onsets[back + 1] - onsets[back] < unhurried_seconds);
                for (uint32_t k = 0; k < b.count && alone; ++k) {
                    const note_origin& o = part.origin[notes[k].source];
                    alone = (o.voice == solo_voice::melody || o.thinned) && o.octave == 0;
                }
                if (!alone)
                    break;
                for (uint32_t k = 0; k < b.count; ++k)
                    changed = move_octave(part.origin[notes[k].source], notes[k], static_cast<int8_t>(-way)) || changed;
            }
            changed = changed || moved;
        }
    }
    return changed;
}

// A note placed at another key than its own (a melody note the solo moved
// by an octave) given its own back: its fold then counts the octaves
// between its key and what it sounds, as a fold of the fingering's would.
void restore_key(arranged_note& n, uint8_t key, int move, fate_counts& counts)
{
    if (n.pitch == key)
        return;
    n.pitch = key;
    const int unfolded = int{key} + move;
    if (n.fate == note_fate::dropped) {
        n.sounding = static_cast<uint8_t>(std::clamp(unfolded, 0, 127));
        return;
    }
    const auto bucket = [](int fold) { return static_cast<size_t>(std::min(std::abs(fold), 10)); };
    const int fold = (int{n.sounding} - unfolded) / 12;
    if (n.fate == note_fate::merged) {
        counts.merged_octaves += (fold != 0) - (n.fold != 0);
    } else if (n.fate == note_fate::folded) {
        --counts.folded_by[bucket(n.fold)];
        if (fold == 0) {
            --counts.folded;
            ++counts.played;
            n.fate = note_fate::played;
        } else {
            ++counts.folded_by[bucket(fold)];
        }
    } else if (fold != 0) {
        --counts.played;
        ++counts.folded;
        ++counts.folded_by[bucket(fold)];
        n.fate = note_fate::folded;
    }
    n.fold = static_cast<int8_t>(fold);
}

}  // namespace

std::vector<size_t> solo_tracks_all(const score& s, const arrange_settings& settings)
{
    std::vector<size_t> tracks;
    size_t best = 0;
    double best_mean = -1;
    for (size_t t = 0; t < s.tracks.size(); ++t) {
        uint64_t sum = 0, count = 0;
        for (const score_note& n : s.tracks[t].notes)
            if (arranged_channel(settings, n)) {
                sum += n.pitch;
                ++count;
            }
        if (count == 0)
            continue;
        const double mean = static_cast<double>(sum) / static_cast<double>(count);
        if (mean > best_mean) {
            best_mean = mean;
            best = tracks.size();
        }
        tracks.push_back(t);
    }
    if (!tracks.empty())
        std::rotate(tracks.begin(), tracks.begin() + static_cast<std::ptrdiff_t>(best),
                    tracks.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    return tracks;
}

solo_part make_solo(const score& s, const std::vector<size_t>& tracks, const arrange_settings& settings)
{
    solo_part part;
    part.settings = settings;
    for (size_t t : tracks)
        if (t < s.tracks.size() && std::find(part.tracks.begin(), part.tracks.end(), t) == part.tracks.end())
            part.tracks.push_back(t);
    part.merged.format = s.format;
    part.merged.division = s.division;
    part.merged.tempos = s.tempos;
    part.merged.meters = s.meters;
    part.merged.keys = s.keys;
    part.merged.tracks.resize(1);
    score_track& merged = part.merged.tracks[0];
    merged.name = "Tracks " + solo_track_list(part.tracks) + " as one guitar";
    if (!part.tracks.empty())
        merged.programs = s.tracks[part.tracks[0]].programs;  // the melody's instrument chooses the style

    // Every note, with its origin, in onset order; equal onsets keep the
    // order of the tracks as named.
    std::vector<note_origin> origin;
    std::vector<score_note> notes;
    for (size_t t : part.tracks) {
        const score_track& from = s.tracks[t];
        merged.channels |= from.channels;
        for (size_t i = 0; i < from.notes.size(); ++i) {
            notes.push_back(from.notes[i]);
            origin.push_back({static_cast<uint32_t>(t), static_cast<uint32_t>(i),
                              arranged_channel(settings, from.notes[i]) ? solo_voice::inner : solo_voice::left_out, false, 0});
        }
    }
    std::vector<uint32_t> order(notes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return notes[a].onset < notes[b].onset; });
    merged.notes.reserve(notes.size());
    part.origin.reserve(notes.size());
    for (uint32_t i : order) {
        merged.notes.push_back(notes[i]);
        part.origin.push_back(origin[i]);
    }

    const std::vector<uint32_t> arranged = arranged_order(merged.notes, settings);
    for_each_column(merged.notes, arranged, strum_ticks(settings, s.division),
                    [&](size_t first, size_t end) { voice_column(part, part.origin, arranged.data() + first, end - first); });
    // Each round takes at most one key from a column, and a column keeps
    // at most solo_pitches; one more round moves its melody by an octave.
    for (int round = 0; round <= solo_pitches; ++round)
        if (!thin_for_melody(part, arrange_solo(part, settings)))
            break;
    return part;
}

score solo_kept_score(const solo_part& part)
{
    const arrange_settings& settings = part.settings;
    score kept = part.merged;
    if (kept.tracks.empty())
        return kept;
    const std::vector<score_note>& all = part.merged.tracks[0].notes;
    std::vector<score_note>& held = kept.tracks[0].notes;
    std::vector<uint32_t> kept_at(all.size(), UINT32_MAX);  // merged note -> kept note
    size_t to = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (!part.origin[i].thinned) {
            kept_at[i] = static_cast<uint32_t>(to);
            held[to] = all[i];
            held[to].pitch = static_cast<uint8_t>(all[i].pitch + 12 * part.origin[i].octave);
            ++to;
        }
    held.resize(to);
    // A column whose notes at its first onset were all thinned starts its
    // kept notes there (held to the same end), so that they form the
    // column the check forms from every note and never run into the next.
    const std::vector<uint32_t> arranged = arranged_order(all, settings);
    for_each_column(all, arranged, strum_ticks(settings, part.merged.division), [&](size_t first, size_t end) {
        const uint64_t start = all[arranged[first]].onset;
        for (size_t k = first; k < end; ++k)
            if (kept_at[arranged[k]] != UINT32_MAX) {
                score_note& n = held[kept_at[arranged[k]]];
                const uint64_t end = std::min<uint64_t>(n.onset + n.duration, start + UINT32_MAX);
                n.duration = static_cast<uint32_t>(end - start);
                n.onset = start;
                break;
            }
    });
    return kept;
}

std::vector<solo_voice> solo_kept_voices(const solo_part& part)
{
    std::vector<solo_voice> voices;
    for (const note_origin& o : part.origin)
        if (!o.thinned)
            voices.push_back(o.voice);
    return voices;
}

arranged_track arrange_solo(const solo_part& part, const arrange_settings& settings)
{
    const score kept = solo_kept_score(part);
    const std::vector<score_note>& all = part.merged.tracks[0].notes;
    std::vector<uint32_t> kept_index;  // kept note -> merged note
    for (size_t i = 0; i < all.size(); ++i)
        if (!part.origin[i].thinned)
            kept_index.push_back(static_cast<uint32_t>(i));
    const std::vector<uint32_t> arranged = arranged_order(all, settings);
    const uint64_t strum = strum_ticks(settings, part.merged.division);

    prepared_track prepared = prepare_track(kept, 0, settings, make_neck(settings.instrument));
    const fingering placed = finger_prepared(prepared, settings);
    const bar_grid grid = make_bar_grid(part.merged);
    arranged_track t = finish_track(prepared, placed, grid, settings);
    const int move = std::clamp(settings.transpose, -transpose_limit, transpose_limit) + 12 * t.octave_shift;
    for (arranged_note& n : t.notes)
        restore_key(n, all[kept_index[n.source]].pitch, move, t.counts);

    // Each column of the kept notes is one of the merged notes' columns
    // (every column keeps a note at its first onset, or none), in the same
    // order: its thinned notes join it, merged or dropped; a column that
    // keeps none is made of its thinned notes, dropped.
    std::vector<arranged_note> notes;
    notes.reserve(t.notes.size() + all.size() - kept_index.size());
    std::vector<arranged_column> columns;
    columns.reserve(t.columns.size());
    bar_cursor bars(grid);
    size_t c = 0;
    for_each_column(all, arranged, strum, [&](size_t first, size_t end) {
        const bool keeps = std::any_of(arranged.begin() + static_cast<std::ptrdiff_t>(first),
                                       arranged.begin() + static_cast<std::ptrdiff_t>(end),
                                       [&](uint32_t i) { return !part.origin[i].thinned; });
        if (keeps && c >= t.columns.size())
            return;
        arranged_column& column = columns.emplace_back();
        if (keeps) {
            column = t.columns[c++];
            const uint32_t from = column.first;
            column.first = static_cast<uint32_t>(notes.size());
            for (uint32_t k = 0; k < column.count; ++k) {
                arranged_note n = t.notes[from + k];
                n.source = kept_index[n.source];
                notes.push_back(n);
            }
        } else {
            column.tick = all[arranged[first]].onset;
            column.bar = bars.bar_of(column.tick);
            column.first = static_cast<uint32_t>(notes.size());
            column.count = 0;
        }
        std::array<bool, 128> on_strings{};
        for (size_t k = column.first; k < notes.size(); ++k)
            if (notes[k].string != 0)
                on_strings[notes[k].sounding] = true;
        for (size_t k = first; k < end; ++k) {
            const uint32_t i = arranged[k];
            if (!part.origin[i].thinned)
                continue;
            arranged_note n{};
            n.source = i;
            n.pitch = all[i].pitch;
            const int sounding = int{all[i].pitch} + move;
            n.sounding = static_cast<uint8_t>(std::clamp(sounding, 0, 127));
            n.fate = note_fate::dropped;
            n.reason = drop_reason::too_many_pitches;
            // A thinned note that a string already sounds, or an octave of
            // it, is merged into that string as the fingering's own
            // unisons and octave doublings are: the nearest octave, up on
            // a tie.
            for (int octaves = 0; octaves <= 10 && n.fate == note_fate::dropped; ++octaves)
                for (int way : {octaves, -octaves}) {
                    const int p = sounding + 12 * way;
                    if (p >= 0 && p <= 127 && on_strings[static_cast<size_t>(p)]) {
                        n.fate = note_fate::merged;
                        n.reason = drop_reason::none;
                        n.sounding = static_cast<uint8_t>(p);
                        n.fold = static_cast<int8_t>(way);
                        break;
                    }
                }
            notes.push_back(n);
            ++column.count;
            if (n.fate == note_fate::merged) {
                ++t.counts.merged;
                t.counts.merged_octaves += n.fold != 0;
            } else {
                ++t.counts.dropped;
                ++t.counts.dropped_by[static_cast<size_t>(drop_reason::too_many_pitches)];
            }
        }
        // On strings first, then merged, then dropped.
        std::stable_sort(notes.begin() + column.first, notes.end(), [](const arranged_note& a, const arranged_note& b) {
            const auto group = [](const arranged_note& n) { return n.string != 0 ? 0 : n.fate == note_fate::merged ? 1 : 2; };
            return group(a) < group(b);
        });
    });
    t.notes = std::move(notes);
    t.columns = std::move(columns);
    t.index = 0;
    name_chords(t, part.merged, settings);
    return t;
}

std::string solo_track_list(const std::vector<size_t>& tracks)
{
    std::string list;
    for (size_t t : tracks)
        list += (list.empty() ? "" : ", ") + std::to_string(t + 1);
    return list;
}

solo_voice_counts count_voices(const solo_part& part)
{
    solo_voice_counts c;
    for (const note_origin& o : part.origin) {
        if (o.voice == solo_voice::left_out)
            continue;
        c.melody += o.voice == solo_voice::melody;
        c.bass += o.voice == solo_voice::bass;
        c.inner += o.voice == solo_voice::inner;
        c.thinned += o.thinned;
    }
    return c;
}

const char* solo_voice_name(solo_voice v)
{
    switch (v) {
    case solo_voice::melody: return "melody";
    case solo_voice::bass: return "bass";
    case solo_voice::inner: return "inner";
    case solo_voice::left_out: break;
    }
    return "none";
}
