#include "arranger/columns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "arranger/fingering_board.h"
#include "arranger/fingering_voicings.h"
#include "arranger/register.h"
#include "arranger/technique.h"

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
    // Notes that go whatever the fingering does: six strings sound at most
    // six pitch classes, and a note of any other class can neither be
    // played nor merged into an octave of itself. (A column of no more
    // pitches than strings has no more classes.)
    int excess(int strings) const
    {
        if (size <= strings)
            return 0;
        uint32_t classes = 0;
        for (size_t word = 0; word < bits.size(); ++word)
            for (uint64_t b = bits[word]; b != 0; b &= b - 1)
                classes |= 1u << ((word * 64 + static_cast<size_t>(std::countr_zero(b))) % 12);
        int count = 0;
        for (; classes != 0; classes &= classes - 1)
            ++count;
        return std::max(0, count - strings);
    }
};

// Lists the column's distinct pitches, ascending, for the fingering.
void close_column(prepared_track& p, pitch_set& sounding, int strings)
{
    if (sounding.size == 1) {  // most columns
        const size_t word = sounding.bits[0] != 0 ? 0 : 1;
        p.pitches.push_back({static_cast<uint8_t>(word * 64 + static_cast<size_t>(std::countr_zero(sounding.bits[word])))});
    } else {
        for (size_t word = 0; word < sounding.bits.size(); ++word)
            for (uint64_t bits = sounding.bits[word]; bits != 0; bits &= bits - 1)
                p.pitches.push_back({static_cast<uint8_t>(word * 64 + static_cast<size_t>(std::countr_zero(bits)))});
        p.excess_pitches += static_cast<uint64_t>(sounding.excess(strings));
    }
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

// A fold by whole octaves must not carry the bass over the melody: a bass
// under the neck folded up above the column's top note (A1 under E2 heard
// as A2 over it), or a melody over the neck folded down below the column's
// bottom note. The whole column then moves by the most octaves any of its
// notes folds that way, its order kept, when every note it sounds is on
// the neck there (and none lands on another's own pitch, which would then
// sound as if that one played: A1 C2 A2 lifted, A1 takes A2's place);
// otherwise the folds that cross are refused and those notes dropped as out
// of range, which they are. Returns the notes dropped. The playable method
// only: the classic placement folds as it always has.
uint64_t keep_one_way(arranged_note* notes, size_t count, int move, const neck_map& neck, int up)
{
    // `up` is +1 for the bass folded over the top, -1 for the top folded
    // under the bass: every comparison below is made in that direction.
    int far = std::numeric_limits<int>::min();  // up x the unfolded pitch of the note farthest that way
    int far_sounding = 0;
    int most = 0;
    for (size_t i = 0; i < count; ++i) {
        const arranged_note& a = notes[i];
        if (a.fate == note_fate::dropped)
            continue;
        if (up * (a.pitch + move) > far) {
            far = up * (a.pitch + move);
            far_sounding = a.sounding;
        }
        most = std::max(most, up * a.fold);
    }
    const auto crosses = [&](const arranged_note& a) {
        return a.fate == note_fate::folded && up * a.fold > 0 && up * (a.pitch + move) < far &&
               up * a.sounding > up * far_sounding;
    };
    if (std::none_of(notes, notes + count, crosses))
        return 0;
    const int shift = up * most;
    bool movable = true;
    for (size_t i = 0; i < count && movable; ++i) {
        if (notes[i].fate == note_fate::dropped)
            continue;
        const int moved = notes[i].pitch + move + 12 * shift;
        movable = neck.on_neck(moved);
        for (size_t j = 0; j < count && movable; ++j)
            movable = notes[j].fate == note_fate::dropped || notes[j].pitch + move != moved;
    }
    uint64_t refused = 0;
    for (size_t i = 0; i < count; ++i) {
        arranged_note& a = notes[i];
        const int unfolded = a.pitch + move;
        if (movable && a.fate != note_fate::dropped) {
            a.fate = note_fate::folded;
            a.fold = static_cast<int8_t>(shift);
            a.sounding = static_cast<uint8_t>(unfolded + 12 * shift);
        } else if (!movable && crosses(a)) {
            a.fate = note_fate::dropped;
            a.reason = drop_reason::out_of_range;
            a.fold = 0;
            a.sounding = static_cast<uint8_t>(std::clamp(unfolded, 0, 127));
            ++refused;
        }
    }
    return refused;
}

uint64_t keep_bass_below_melody(arranged_note* notes, size_t count, int move, const neck_map& neck)
{
    // Most columns: a note alone, or notes none of which folded, cross
    // nothing.
    const auto folded = [](const arranged_note& a) { return a.fate == note_fate::folded; };
    if (count < 2 || std::none_of(notes, notes + count, folded))
        return 0;
    const uint64_t refused = keep_one_way(notes, count, move, neck, 1);
    return refused + keep_one_way(notes, count, move, neck, -1);
}

// The column's unisons merge into their first note; the others' sounding
// pitches go into `sounding`. Returns the most notes that may end at their
// pitch: those played there, and those a whole column moved off a pitch on
// the neck (the fingering may drop one, and the octave rescue put it back
// where the file has it).
uint64_t merge_unisons(arranged_note* notes, size_t count, pitch_set& sounding, int move, const neck_map& neck)
{
    uint64_t at_pitch = 0;
    for (size_t i = 0; i < count; ++i) {
        arranged_note& a = notes[i];
        if (a.fate == note_fate::dropped)
            continue;
        if (sounding.has(a.sounding)) {
            a.fate = note_fate::merged;
        } else {
            sounding.add(a.sounding);
            at_pitch += a.fate == note_fate::played || (a.fate == note_fate::folded && neck.on_neck(a.pitch + move));
        }
    }
    return at_pitch;
}

// A first look at a track: the notes on each key, the columns, whether the
// onsets come in order.
struct track_survey {
    std::array<uint64_t, 256> keys{};
    uint64_t arranged = 0;
    uint64_t columns = 0;
    uint64_t left_out = 0;
    bool sorted = true;
};

track_survey survey_track(const std::vector<score_note>& in, size_t limit, const arrange_settings& settings,
                          uint64_t strum)
{
    track_survey survey;
    uint64_t column_tick = 0, last_onset = 0;
    bool sorted = true;
    uint64_t arranged = 0, columns = 0;
    for (size_t i = 0; i < limit; ++i) {
        const score_note& n = in[i];
        if (!arranged_channel(settings, n))
            continue;
        ++survey.keys[n.pitch];
        sorted &= n.onset >= last_onset;
        if (arranged == 0 || n.onset - column_tick > strum) {
            ++columns;
            column_tick = n.onset;
        }
        last_onset = n.onset;
        ++arranged;
    }
    survey.sorted = sorted;
    survey.arranged = arranged;
    survey.columns = columns;
    survey.left_out = limit - arranged;
    survey.left_out += in.size() - limit;
    return survey;
}

// Each pitch's holds: the later columns it still sounds at, by the longest
// of the notes that sound it. A note that outlasts the next onset by no
// more than `overlap` ticks is a legato join, not a held note: MIDI from
// players and from tab editors lets a note ring a little into the next.
// `may_hold`: bit c set when some note of column c outlasts the next
// column's onset by more than `overlap`; only those columns are read.
void mark_holds(prepared_track& p, const std::vector<score_note>& in, uint64_t overlap,
                const std::vector<bool>& may_hold)
{
    const std::vector<arranged_column>& columns = p.track.columns;
    for (size_t c = 0; c + 1 < columns.size(); ++c) {
        if (!may_hold[c])
            continue;
        const arranged_column& column = columns[c];
        const uint64_t next = columns[c + 1].tick + overlap;
        for (uint32_t i = column.first; i < column.first + column.count; ++i) {
            const arranged_note& a = p.track.notes[i];
            if (a.fate == note_fate::dropped)
                continue;
            const uint64_t end = in[a.source].onset + in[a.source].duration;
            if (end <= next)
                continue;
            // The later columns it sounds at, at most 255: most held notes
            // reach a few, so those are counted one by one, and a note held
            // on (one whose note-off never came) by halves.
            size_t holds = 1;
            while (holds < 8 && c + 1 + holds < columns.size() && columns[c + 1 + holds].tick + overlap < end)
                ++holds;
            if (holds == 8) {
                const auto from = columns.begin() + static_cast<std::ptrdiff_t>(c + 1 + holds);
                const auto to = columns.begin() + static_cast<std::ptrdiff_t>(std::min(c + 1 + 255, columns.size()));
                holds += static_cast<size_t>(
                    std::partition_point(from, to, [&](const arranged_column& a) { return a.tick + overlap < end; }) -
                    from);
            }
            for (uint32_t j = p.starts[c]; j < p.starts[c + 1]; ++j)
                if (p.pitches[j].sounding == a.sounding)
                    p.pitches[j].holds = std::max(p.pitches[j].holds, static_cast<uint8_t>(holds));
        }
    }
}

// The hand positions some voicing of a column's `m` pitches puts the hand
// at (0: every note open, nothing to move), at most one a voicing. Empty
// when the pitches cannot sound together within the span.
struct hand_set {
    int count = 0;
    std::array<uint8_t, max_candidates> hands{};
    bool none() const { return count == 0; }
};
// The hands of the chords met before: fast chords repeat, and the search
// for their voicings is the dearest part of the fold for time.
struct hand_cache {
    static constexpr size_t slots = 1024;
    std::vector<uint64_t> keys = std::vector<uint64_t>(slots, 0);  // the set's size, then its pitches; 0: empty
    std::vector<hand_set> sets = std::vector<hand_set>(slots);
};

hand_set hands_of(const fretboard& nk, const uint8_t* pitches, int m, int span, voicing_workspace& work);

hand_set cached_hands_of(const fretboard& nk, const uint8_t* pitches, int m, int span, voicing_workspace& work,
                         hand_cache& cache)
{
    // The key holds the count and up to seven pitches a byte each.
    if (m == 1 || m > 7)
        return hands_of(nk, pitches, m, span, work);
    uint64_t key = static_cast<uint64_t>(m);
    for (int i = 0; i < m; ++i)
        key = key << 8 | pitches[i];
    const size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 54);
    if (cache.keys[slot] != key) {
        cache.keys[slot] = key;
        cache.sets[slot] = hands_of(nk, pitches, m, span, work);
    }
    return cache.sets[slot];
}

hand_set hands_of(const fretboard& nk, const uint8_t* pitches, int m, int span, voicing_workspace& work)
{
    hand_set set;
    if (m == 1) {
        for (int i = 0; i < nk.count[pitches[0]]; ++i)
            set.hands[static_cast<size_t>(set.count++)] = nk.at[pitches[0]][static_cast<size_t>(i)].fret;
        return set;
    }
    voicing_candidate candidates[max_candidates];
    set.count = best_voicings(nk, pitches, m, span, work, candidates);
    for (int c = 0; c < set.count; ++c)
        set.hands[static_cast<size_t>(c)] = candidates[c].hand;
    return set;
}

// The pitches an open string of `nk` sounds.
std::array<bool, 256> open_pitches_of(const fretboard& nk)
{
    std::array<bool, 256> open{};
    for (const int pitch : nk.open)
        if (nk.top >= 0 && pitch >= 0 && pitch <= 255)
            open[static_cast<size_t>(pitch)] = true;
    return open;
}

// The hands of `to` that some hand of `from` reaches in `seconds`.
hand_set reached_in_time(const hand_set& from, const hand_set& to, double seconds)
{
    hand_set reached;
    for (int j = 0; j < to.count; ++j) {
        const int b = to.hands[static_cast<size_t>(j)];
        for (int i = 0; i < from.count; ++i) {
            const int a = from.hands[static_cast<size_t>(i)];
            if (a == 0 || b == 0 || !impossible_in_time(a > b ? a - b : b - a, seconds)) {
                reached.hands[static_cast<size_t>(reached.count++)] = static_cast<uint8_t>(b);
                break;
            }
        }
    }
    return reached;
}

// A column that follows the last one a hand must fret so closely that no
// voicing of the one reaches any voicing of the other in the time between
// (a piano's bass and melody taking turns faster than a hand jumps between
// frets 3 and 12) moves by an octave as a whole, when that puts every one
// of its pitches on the neck and lets the hand make it: folded, as a
// guitarist would take it, rather than a shift no hand makes. Towards the
// column before first: down when it lies above it, else up. When neither
// octave of it will do, the column before moves instead, if it then
// still reaches the one before it. A column that may sound on open
// strings alone asks nothing of the hand and is passed over. Returns the
// notes moved.
uint64_t fold_for_time(prepared_track& p, const arrange_settings& settings, const neck_map& neck)
{
    const size_t columns = p.track.columns.size();
    if (columns < 2 || p.onsets.size() != columns)
        return 0;
    const int move = p.transpose + 12 * p.track.octave_shift;
    const fretboard nk = board_of(settings.instrument);
    const int span = std::clamp(settings.span, 1, fingering_max_fret + 1);
    voicing_workspace work;
    hand_cache cache;
    const std::array<bool, 256> open_pitch = open_pitches_of(nk);
    uint64_t moved_notes = 0;
    const auto pitches_of = [&](size_t k, uint8_t* out) {
        const uint32_t begin = p.starts[k], end = p.starts[k + 1];
        for (uint32_t i = begin; i < end; ++i)
            out[i - begin] = p.pitches[i].sounding;
        return static_cast<int>(end - begin);
    };
    const auto hands_at = [&](size_t k) {
        uint8_t pitches[max_string_count];
        const int m = pitches_of(k, pitches);
        return cached_hands_of(nk, pitches, m, span, work, cache);
    };
    // Column k moved by `octaves`, when all of it stays on the neck and
    // some of its hands are then reached from `reach` (when given) in
    // `seconds` and reach `also` (when given) in `also_seconds`: those
    // hands, else none.
    // The column moves as it would when lifted whole for its fold: no
    // moved pitch may land on another note's own, which would then read
    // as that one played.
    const auto fold = [&](size_t k, int octaves, const hand_set* reach, double seconds, const hand_set* also,
                          double also_seconds) {
        uint8_t moved[max_string_count];
        const int m = pitches_of(k, moved);
        const arranged_column& column = p.track.columns[k];
        for (int i = 0; i < m; ++i) {
            const int pitch = moved[i] + 12 * octaves;
            if (!neck.on_neck(pitch))
                return hand_set{};
            moved[i] = static_cast<uint8_t>(pitch);
            for (uint32_t j = column.first; j < column.first + column.count; ++j)
                if (p.track.notes[j].pitch + move == pitch)
                    return hand_set{};
        }
        hand_set there = cached_hands_of(nk, moved, m, span, work, cache);
        if (reach != nullptr)
            there = reached_in_time(*reach, there, seconds);
        if (also != nullptr && !there.none()) {
            // The hands of the column before that reach the one after it.
            hand_set onward;
            for (int i = 0; i < there.count; ++i) {
                hand_set one;
                one.hands[0] = there.hands[static_cast<size_t>(i)];
                one.count = 1;
                if (!reached_in_time(one, *also, also_seconds).none())
                    onward.hands[static_cast<size_t>(onward.count++)] = one.hands[0];
            }
            there = onward;
        }
        if (there.none())
            return hand_set{};
        for (int i = 0; i < m; ++i)
            p.pitches[p.starts[k] + static_cast<uint32_t>(i)].sounding = moved[i];
        for (uint32_t i = column.first; i < column.first + column.count; ++i) {
            arranged_note& a = p.track.notes[i];
            if (a.fate == note_fate::dropped)
                continue;
            a.sounding = static_cast<uint8_t>(a.sounding + 12 * octaves);
            a.fold = static_cast<int8_t>(a.fold + octaves);
            if (a.fate == note_fate::played)
                a.fate = note_fate::folded;
            else if (a.fate == note_fate::folded && a.fold == 0)
                a.fate = note_fate::played;
            ++moved_notes;
        }
        return there;
    };
    // The last column that must be fretted, the hands it can be played at
    // without an impossible shift since the hand last had time (`reach`;
    // once asked for), and the column before it with its own such hands,
    // when the hand had to hurry from there.
    size_t anchor = columns, prior = columns;
    hand_set reach, prior_reach;
    bool reach_known = false, prior_known = false;
    uint8_t own[max_string_count];
    const auto settle = [&](size_t k, const hand_set& hands, bool known) {
        prior = anchor;
        prior_reach = reach;
        prior_known = reach_known;
        anchor = k;
        reach = hands;
        reach_known = known;
    };
    for (size_t k = 0; k < columns; ++k) {
        const uint32_t size = p.starts[k + 1] - p.starts[k];
        if (size == 0 || size > static_cast<uint32_t>(nk.strings)) {
            anchor = prior = columns;
            reach_known = prior_known = false;
            continue;
        }
        if (size == 1 && open_pitch[p.pitches[p.starts[k]].sounding])
            continue;
        const int m = pitches_of(k, own);
        if (m > 1 && std::all_of(own, own + m, [&](uint8_t pitch) { return open_pitch[pitch]; }))
            continue;
        const double seconds = anchor < columns ? p.onsets[k] - p.onsets[anchor] : 1;
        if (!(seconds < 0.12)) {
            anchor = k;
            prior = columns;
            reach_known = prior_known = false;
            continue;
        }
        // While every hand of the column before is open to it, a note
        // within four semitones of a single note before it lies on one of
        // its strings within four frets of it.
        if (!reach_known && m == 1 && p.starts[anchor + 1] - p.starts[anchor] == 1 &&
            std::abs(own[0] - p.pitches[p.starts[anchor]].sounding) <= 4) {
            settle(k, {}, false);
            continue;
        }
        if (!reach_known)
            reach = hands_at(anchor);
        const hand_set hands = cached_hands_of(nk, own, m, span, work, cache);
        hand_set here = reached_in_time(reach, hands, seconds);
        if (!reach.none() && !hands.none() && here.none()) {
            // This column towards the one before first (down when it lies
            // above it), then the other way; then the one before, when it
            // still reaches its own predecessor.
            const bool above = own[0] > p.pitches[p.starts[anchor + 1] - 1].sounding;
            for (const int octaves : {above ? -1 : 1, above ? 1 : -1})
                if (here.none())
                    here = fold(k, octaves, &reach, seconds, nullptr, 0);
            if (here.none()) {
                const hand_set earlier = prior < columns ? (prior_known ? prior_reach : hands_at(prior)) : hand_set{};
                const double earlier_seconds = prior < columns ? p.onsets[anchor] - p.onsets[prior] : 1;
                hand_set anchor_hands;
                for (const int octaves : {above ? 1 : -1, above ? -1 : 1})
                    if (anchor_hands.none())
                        anchor_hands = fold(anchor, octaves, prior < columns ? &earlier : nullptr, earlier_seconds,
                                            &hands, seconds);
                if (!anchor_hands.none())
                    here = reached_in_time(anchor_hands, hands, seconds);
            }
        }
        // Nothing reaches it: the hand starts afresh from its own hands.
        settle(k, here.none() ? hands : here, true);
    }
    return moved_notes;
}

// A chord that no hand reaches in its time from the last column it must
// fret, even after the fold for time, is played as a smaller voicing
// where the hand is, as a guitarist thins a fast strum rather than jump:
// its lowest and highest pitches kept, as many inner ones as a reachable
// voicing holds (the higher ones first), the rest dropped as outside the
// span, or as too many where the column has more pitches than strings
// (finish_track's octave rescue may still merge or fold them). A
// column whose pitches cannot all sound is judged by what the fingering
// would keep of it. Returns the notes dropped.
uint64_t thin_once(prepared_track& p, const arrange_settings& settings, bool forward)
{
    const size_t columns = p.track.columns.size();
    const fretboard nk = board_of(settings.instrument);
    const int strings = nk.strings;
    const int span = std::clamp(settings.span, 1, fingering_max_fret + 1);
    // Wider columns are left to the fingering's own choice of what to keep:
    // the search below tries every set of their inner pitches.
    constexpr int widest = 12;
    voicing_workspace work;
    hand_cache cache;
    const std::array<bool, 256> open_pitch = open_pitches_of(nk);
    std::vector<uint8_t> dropped;  // one a pitch, once anything is: 1 outside the span, 2 too many
    // The hands the fingering can play column k's pitches `own` at: of the
    // set it would keep when they cannot all sound.
    const auto hands_of_column = [&](const uint8_t* own, int m) {
        if (m <= strings) {
            const hand_set all = cached_hands_of(nk, own, m, span, work, cache);
            if (!all.none())
                return all;
        }
        uint8_t keep[widest];
        choose_kept(nk, own, m, span, work, keep);
        uint8_t kept[widest];
        int n = 0;
        for (int i = 0; i < m; ++i)
            if (keep[i] && n < strings)
                kept[n++] = own[i];
        return cached_hands_of(nk, kept, n, span, work, cache);
    };
    // The last column the hand must fret, and its hands once asked for:
    // only a column that follows it closely asks, and most never do.
    size_t anchor = columns;
    hand_set reach;
    bool reach_known = false;
    uint8_t own[widest];
    const auto pitches_of = [&](size_t k, uint8_t* out) {
        for (uint32_t i = p.starts[k]; i < p.starts[k + 1]; ++i)
            out[i - p.starts[k]] = p.pitches[i].sounding;
        return static_cast<int>(p.starts[k + 1] - p.starts[k]);
    };
    for (size_t step = 0; step < columns; ++step) {
        const size_t k = forward ? step : columns - 1 - step;
        const uint32_t begin = p.starts[k], end = p.starts[k + 1];
        const int m = static_cast<int>(end - begin);
        if (m == 0)
            continue;
        if (m > widest) {
            anchor = columns;
            continue;
        }
        pitches_of(k, own);
        if (!std::all_of(own, own + m, [&](uint8_t pitch) { return nk.count[pitch] != 0; })) {
            anchor = columns;
            continue;
        }
        if (std::all_of(own, own + m, [&](uint8_t pitch) { return open_pitch[pitch]; }))
            continue;
        const double seconds = anchor < columns ? std::abs(p.onsets[k] - p.onsets[anchor]) : 1;
        if (m < 3 || !(seconds < 0.12)) {
            anchor = k;
            reach_known = false;
            continue;
        }
        if (!reach_known) {
            uint8_t before[widest];
            reach = hands_of_column(before, pitches_of(anchor, before));
        }
        const hand_set hands = hands_of_column(own, m);
        hand_set here = reached_in_time(reach, hands, seconds);
        if (!reach.none() && !hands.none() && here.none()) {
            // The inner pitches' sets, the most kept first, then the one
            // keeping the higher pitches (a larger mask).
            const int inner = m - 2;
            int chosen = -1;
            for (int size = std::min(inner, strings - 2); size >= 0 && chosen < 0; --size)
                for (int mask = (1 << inner) - 1; mask >= 0 && chosen < 0; --mask) {
                    if (std::popcount(static_cast<unsigned>(mask)) != size)
                        continue;
                    uint8_t subset[widest];
                    int n = 0;
                    subset[n++] = own[0];
                    for (int i = 0; i < inner; ++i)
                        if ((mask >> i) & 1)
                            subset[n++] = own[i + 1];
                    subset[n++] = own[m - 1];
                    const hand_set reached =
                        reached_in_time(reach, cached_hands_of(nk, subset, n, span, work, cache), seconds);
                    if (!reached.none()) {
                        chosen = mask;
                        here = reached;
                    }
                }
            if (chosen >= 0) {
                if (dropped.empty())
                    dropped.assign(p.pitches.size(), 0);
                // Those beyond the strings go as too many, the lowest
                // first, as the fingering's own choice would name them.
                int too_many = std::max(0, m - strings);
                for (int i = 0; i < inner; ++i)
                    if (!((chosen >> i) & 1))
                        dropped[begin + static_cast<uint32_t>(i) + 1] = too_many-- > 0 ? 2 : 1;
            }
        }
        anchor = k;
        reach = here.none() ? hands : here;
        reach_known = true;
    }
    if (dropped.empty())
        return 0;
    // The dropped pitches leave the fingering's input; their notes, and
    // the unisons merged into them, are dropped.
    const int move = p.transpose + 12 * p.track.octave_shift;
    uint64_t notes = 0;
    std::vector<pitch_to_place> kept;
    std::vector<uint32_t> starts;
    kept.reserve(p.pitches.size());
    starts.reserve(p.starts.size());
    starts.push_back(0);
    for (size_t k = 0; k < columns; ++k) {
        const arranged_column& column = p.track.columns[k];
        for (uint32_t j = p.starts[k]; j < p.starts[k + 1]; ++j) {
            if (!dropped[j]) {
                kept.push_back(p.pitches[j]);
                continue;
            }
            for (uint32_t i = column.first; i < column.first + column.count; ++i) {
                arranged_note& a = p.track.notes[i];
                if (a.fate == note_fate::dropped || a.sounding != p.pitches[j].sounding)
                    continue;
                a.fate = note_fate::dropped;
                a.reason = dropped[j] == 2 ? drop_reason::too_many_pitches : drop_reason::outside_span;
                a.fold = 0;
                a.sounding = static_cast<uint8_t>(std::clamp(a.pitch + move, 0, 127));
                ++notes;
            }
        }
        starts.push_back(static_cast<uint32_t>(kept.size()));
    }
    p.pitches = std::move(kept);
    p.starts = std::move(starts);
    return notes;
}

// A shift no hand makes is one whichever way it is read, and a chord
// reached in good time may still be left in too little (a run of high
// chords between low ones): the columns are thinned forwards, then
// backwards against the columns after them.
uint64_t thin_for_time(prepared_track& p, const arrange_settings& settings)
{
    const size_t columns = p.track.columns.size();
    if (columns < 2 || p.onsets.size() != columns)
        return 0;
    // Most tracks have no chord of three pitches close after or before
    // another column, and are spared the passes' set-up.
    bool close_chord = false;
    for (size_t k = 0; k < columns && !close_chord; ++k)
        close_chord = p.starts[k + 1] - p.starts[k] >= 3 &&
                      ((k > 0 && p.onsets[k] - p.onsets[k - 1] < 0.12) ||
                       (k + 1 < columns && p.onsets[k + 1] - p.onsets[k] < 0.12));
    if (!close_chord)
        return 0;
    return thin_once(p, settings, true) + thin_once(p, settings, false);
}

// Marks the single notes of a guitar program struck while the single note
// of the column before still sounds on their channel, within the hand's
// reach of it: the legato a guitarist plays on one string. A note that
// sounds on only into the next (a line played legato) is then no longer
// held, so that the next may take its string; one that rings on past it is
// left to the price of holding.
void mark_legato(prepared_track& p, const std::vector<score_note>& in, const std::vector<uint64_t>& ends, int span)
{
    const std::vector<arranged_column>& columns = p.track.columns;
    for (size_t c = 1; c < columns.size(); ++c) {
        if (p.starts[c + 1] - p.starts[c] != 1 || p.starts[c] - p.starts[c - 1] != 1)
            continue;
        pitch_to_place& from = p.pitches[p.starts[c - 1]];
        pitch_to_place& to = p.pitches[p.starts[c]];
        if (from.holds > 1 || to.sounding == from.sounding || std::abs(to.sounding - from.sounding) > span - 1)
            continue;
        const arranged_column& before = columns[c - 1];
        const arranged_column& column = columns[c];
        if (c - 1 < ends.size() && ends[c - 1] <= column.tick)
            continue;
        bool joined = false;
        for (uint32_t i = before.first; i < before.first + before.count && !joined; ++i) {
            const score_note& a = in[p.track.notes[i].source];
            if (p.track.notes[i].fate == note_fate::dropped || a.onset + a.duration <= column.tick)
                continue;
            for (uint32_t j = column.first; j < column.first + column.count && !joined; ++j)
                joined = p.track.notes[j].fate != note_fate::dropped && in[p.track.notes[j].source].channel == a.channel;
        }
        if (joined) {
            from.holds = 0;
            to.legato = 1;
        }
    }
}

// Marks the pitches whose notes the file bends, so that the fingering
// keeps them off open strings. Only a note at the pitch of an open string
// needs to be known, and only a track with a pitch wheel on an arranged
// channel has any: the rest cost this one pass over its controls.
void mark_bends(prepared_track& p, const score& s, size_t track, const arrange_settings& settings)
{
    const std::vector<score_control>& controls = s.tracks[track].controls;
    const bool wheel = std::any_of(controls.begin(), controls.end(), [&](const score_control& c) {
        return c.kind == static_cast<uint64_t>(score_control_kind::pitch_wheel) && ((settings.channels >> c.channel) & 1u);
    });
    if (!wheel)
        return;
    std::array<bool, 256> open{};
    for (int string = 1; string <= string_count(settings.instrument); ++string) {
        const int pitch = sounding_pitch(settings.instrument, string, 0);
        if (pitch >= 0 && pitch < 256)
            open[static_cast<size_t>(pitch)] = true;
    }
    const std::vector<score_note>& in = s.tracks[track].notes;
    const technique_reader reader(s, track);
    technique_cursor cursor;
    const std::vector<arranged_column>& columns = p.track.columns;
    // The notes of a chord share their channel's wheels: one reading each.
    struct last_reading {
        uint64_t onset = UINT64_MAX;
        uint32_t duration = 0;
        bool bent = false;
    };
    std::array<last_reading, 16> last{};
    for (size_t c = 0; c < columns.size(); ++c)
        for (uint32_t i = columns[c].first; i < columns[c].first + columns[c].count; ++i) {
            const arranged_note& a = p.track.notes[i];
            if (a.fate == note_fate::dropped || !open[a.sounding] || a.source >= in.size())
                continue;
            const score_note& n = in[a.source];
            last_reading& seen = last[n.channel & 15u];
            if (seen.onset != n.onset || seen.duration != n.duration)
                seen = {n.onset, n.duration, is_bend(reader.shape_of(n, &cursor).kind)};
            if (!seen.bent)
                continue;
            for (uint32_t j = p.starts[c]; j < p.starts[c + 1]; ++j)
                if (p.pitches[j].sounding == a.sounding)
                    p.pitches[j].bends = 1;
        }
}

}  // namespace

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
    p.program = arranged_program(s.tracks[track], settings.channels);

    const track_survey survey = survey_track(in, limit, settings, strum);
    const uint64_t arranged = survey.arranged;
    const bool sorted = survey.sorted;
    uint64_t columns = survey.columns;
    t.counts.left_out = survey.left_out;
    std::vector<uint32_t> order;
    if (!sorted) {
        order = onset_order(in, limit, settings);
        columns = 0;
        uint64_t column_tick = 0;
        for (size_t i = 0; i < order.size(); ++i)
            if (i == 0 || in[order[i]].onset - column_tick > strum) {
                ++columns;
                column_tick = in[order[i]].onset;
            }
    }
    t.octave_shift = choose_register(settings.octave, family_on(settings.instrument, track_register_family(s.tracks[track], settings.channels)),
                                     survey.keys, p.transpose, neck);
    const std::array<uint64_t, 256>& keys = survey.keys;

    t.notes.resize(arranged);
    t.columns.reserve(columns);
    p.starts.reserve(columns + 1);
    p.pitches.reserve(arranged);
    const int move = p.transpose + 12 * t.octave_shift;
    const bool keep_order = settings.method == fingering_method::playable;
    const std::array<arranged_note, 256> fates = fates_by_key(move, settings.fold, neck);
    for (size_t key = 0; key < keys.size(); ++key)
        p.out_of_range += fates[key].fate == note_fate::dropped ? keys[key] : 0;
    pitch_set sounding;
    size_t next = 0;
    uint64_t column_tick = 0;  // of the column being built, which starts at note `column_first`
    uint32_t column_first = 0;
    uint64_t at_pitch = 0;
    // Which columns have a note that may hold, as the next column starts.
    const uint64_t overlap = std::max<uint64_t>(strum, s.division > 0 ? static_cast<uint64_t>(s.division) / 4 : 0);
    std::vector<bool> may_hold;
    std::vector<uint64_t> ends;  // each column's latest end, but the last's
    if (keep_order) {
        may_hold.reserve(columns);
        ends.reserve(columns);
    }
    uint64_t column_end = 0;  // the latest end among the column's notes
    const auto close = [&](uint64_t end) {
        const size_t count = static_cast<size_t>(end - column_first);
        arranged_note* notes = t.notes.data() + column_first;
        if (keep_order)
            p.out_of_range += keep_bass_below_melody(notes, count, move, neck);
        at_pitch += merge_unisons(notes, count, sounding, move, neck);
        t.columns.push_back({column_tick, 0, column_first, static_cast<uint32_t>(count), -1});
        close_column(p, sounding, string_count(settings.instrument));
    };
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
        if (k == 0 || n.onset - column_tick > strum) {
            if (k != 0) {
                close(k);
                if (keep_order) {
                    may_hold.push_back(column_end > n.onset + overlap);
                    ends.push_back(column_end);
                }
            }
            column_tick = n.onset;
            column_first = static_cast<uint32_t>(k);
            column_end = 0;
        }
        column_end = std::max(column_end, n.onset + n.duration);
        arranged_note& a = t.notes[k];
        a = fates[n.pitch];
        a.source = static_cast<uint32_t>(i);
    }
    if (arranged != 0)
        close(arranged);
    p.at_pitch = at_pitch;
    p.onsets = column_onsets(s, t.columns);
    if (keep_order && settings.fold)
        fold_for_time(p, settings, neck);
    if (keep_order)
        thin_for_time(p, settings);
    if (keep_order && std::find(may_hold.begin(), may_hold.end(), true) != may_hold.end())
        mark_holds(p, in, overlap, may_hold);
    if (keep_order && p.program >= 24 && p.program <= 31)
        mark_legato(p, in, ends, settings.span);
    if (keep_order && settings.techniques)
        mark_bends(p, s, track, settings);
    return p;
}

track_bounds bound_track(const score& s, size_t track, const arrange_settings& settings, const neck_map& neck)
{
    track_bounds bounds;
    if (track >= s.tracks.size())
        return bounds;
    const std::vector<score_note>& in = s.tracks[track].notes;
    const size_t limit = std::min(in.size(), source_limit);
    const uint64_t strum = strum_ticks(settings, s.division);
    const track_survey survey = survey_track(in, limit, settings, strum);
    if (!survey.sorted) {
        const prepared_track p = prepare_track(s, track, settings, neck);
        return {p.out_of_range + p.excess_pitches, p.at_pitch};
    }
    const int transpose = clamped_transpose(settings.transpose);
    const int shift = choose_register(settings.octave, family_on(settings.instrument, track_register_family(s.tracks[track], settings.channels)),
                                      survey.keys, transpose, neck);
    const int move = transpose + 12 * shift;
    const bool keep_order = settings.method == fingering_method::playable;
    const std::array<arranged_note, 256> fates = fates_by_key(move, settings.fold, neck);
    // As prepare_track does, keeping one column at a time.
    std::vector<arranged_note> column;
    pitch_set sounding;
    uint64_t column_tick = 0;
    bool first = true;
    const auto close = [&] {
        if (keep_order)
            bounds.dropped_at_least += keep_bass_below_melody(column.data(), column.size(), move, neck);
        bounds.at_pitch_at_most += merge_unisons(column.data(), column.size(), sounding, move, neck);
        bounds.dropped_at_least += static_cast<uint64_t>(sounding.excess(string_count(settings.instrument)));
        sounding = {};
        column.clear();
    };
    for (size_t i = 0; i < limit; ++i) {
        const score_note& n = in[i];
        if (!arranged_channel(settings, n))
            continue;
        if (first || n.onset - column_tick > strum) {
            close();
            column_tick = n.onset;
            first = false;
        }
        const arranged_note& a = fates[n.pitch];
        bounds.dropped_at_least += a.fate == note_fate::dropped;
        column.push_back(a);
    }
    close();
    return bounds;
}
