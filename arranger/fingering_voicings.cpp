#include "arranger/fingering_voicings.h"

#include <algorithm>
#include <climits>

voicing_workspace::voicing_workspace()
{
    best_cost.fill(INT32_MAX);
    best_strings.fill(0);
    touched.fill(0);
}

namespace {

struct voicing_search {
    const fretboard& nk;
    const uint8_t* pitches;
    int m;
    int span;
    voicing_workspace* work;  // null: stop at the first voicing found
    style_prices prices{};
    bool power = false;       // the pitches are a power chord
    unsigned bent = 0;        // bit i: pitch i is bent
    bool found = false;

    // `low` 0 while nothing is fretted.
    void visit(int i, unsigned used, int low, int high, int fretted, uint64_t code)
    {
        if (i == m) {
            found = true;
            if (work == nullptr)
                return;
            voicing_shape shape{fretted, low, high, used, m};
            if (power) {
                uint8_t strings[max_string_count] = {};
                for (int j = 0; j < m; ++j)
                    strings[j] = static_cast<uint8_t>((code >> (4 * j)) & 15u);
                shape.power_off_shape = !on_power_shape(strings, m, nk.strings);
            }
            int cost = voicing_cost(shape, prices);
            for (unsigned b = bent; b != 0; b &= b - 1) {
                const int j = __builtin_ctz(b);
                const int string = static_cast<int>((code >> (4 * j)) & 15u);
                if (pitches[j] == nk.open[static_cast<size_t>(string)])
                    cost += fingering_weights::open_bend;
            }
            auto hand = static_cast<size_t>(low);
            if (work->best_cost[hand] == INT32_MAX)
                work->touched[static_cast<size_t>(work->touched_count++)] = static_cast<uint8_t>(hand);
            if (cost < work->best_cost[hand]) {
                work->best_cost[hand] = cost;
                work->best_strings[hand] = code;
            }
            return;
        }
        uint8_t pitch = pitches[i];
        int positions = nk.count[pitch];
        for (int k = 0; k < positions; ++k) {
            board_position at = nk.at[pitch][static_cast<size_t>(k)];
            unsigned bit = 1u << at.string_index;
            if (used & bit)
                continue;
            int f = at.fret;
            int next_low = low, next_high = high, next_fretted = fretted;
            if (f > 0) {
                if (fretted == 0) {
                    next_low = next_high = f;
                } else {
                    next_low = std::min(low, f);
                    next_high = std::max(high, f);
                    if (next_high - next_low + 1 > span)
                        continue;
                }
                ++next_fretted;
            }
            visit(i + 1, used | bit, next_low, next_high, next_fretted,
                  code | static_cast<uint64_t>(at.string_index) << (4 * i));
            if (found && work == nullptr)
                return;
        }
    }
};

}  // namespace

int best_voicings(const fretboard& nk, const uint8_t* pitches, int m, int span, voicing_workspace& work,
                  voicing_candidate* out, const style_prices& prices, unsigned bent)
{
    work.touched_count = 0;
    if (m == 1) {
        // A single note: each position is a voicing of its own, dearer the
        // higher it lies; equal frets (two strings tuned alike) keep the
        // higher string.
        uint8_t pitch = pitches[0];
        int count = 0;
        for (int k = 0; k < nk.count[pitch]; ++k) {
            board_position at = nk.at[pitch][static_cast<size_t>(k)];
            int cost = at.fret == 0 ? prices.open_note + (bent != 0 ? fingering_weights::open_bend : 0)
                                    : fingering_weights::fretted_note + fingering_weights::height_per_fret * at.fret;
            // In position a fretted note may be played from any hand
            // whose box holds it, and pays nothing for its height.
            const bool boxed = prices.open_note > 0 && at.fret > 0;
            const int from = boxed ? std::max(1, at.fret - box_reach) : at.fret;
            if (boxed)
                cost = fingering_weights::fretted_note;
            for (int hand = from; hand <= at.fret; ++hand) {
                voicing_candidate candidate{at.string_index, static_cast<uint8_t>(hand), cost};
                int j = count;
                while (j > 0 && out[j - 1].hand > candidate.hand)
                    --j;
                if (j > 0 && out[j - 1].hand == candidate.hand) {
                    if (candidate.cost < out[j - 1].cost)
                        out[j - 1] = candidate;
                    continue;
                }
                if (count == max_candidates)
                    continue;
                for (int n = count; n > j; --n)
                    out[n] = out[n - 1];
                out[j] = candidate;
                ++count;
            }
        }
        return count;
    }
    voicing_search search{nk, pitches, m, span, &work, prices, is_power_chord(pitches, m), bent};
    search.visit(0, 0, 0, 0, 0, 0);
    int count = 0;
    for (int t = 0; t < work.touched_count; ++t) {
        auto hand = static_cast<size_t>(work.touched[static_cast<size_t>(t)]);
        voicing_candidate candidate{work.best_strings[hand], static_cast<uint8_t>(hand), work.best_cost[hand]};
        work.best_cost[hand] = INT32_MAX;
        // Insertion into the sorted list, dropping the dearest past the limit.
        auto before = [](const voicing_candidate& a, const voicing_candidate& b) {
            return a.cost != b.cost ? a.cost < b.cost : a.hand < b.hand;
        };
        int at = count;
        while (at > 0 && before(candidate, out[at - 1]))
            --at;
        if (at >= max_candidates)
            continue;
        int last = count < max_candidates ? count : max_candidates - 1;
        for (int j = last; j > at; --j)
            out[j] = out[j - 1];
        out[at] = candidate;
        if (count < max_candidates)
            ++count;
    }
    work.touched_count = 0;
    return count;
}

bool has_voicing(const fretboard& nk, const uint8_t* pitches, int m, int span)
{
    voicing_search search{nk, pitches, m, span, nullptr};
    search.visit(0, 0, 0, 0, 0, 0);
    return search.found;
}

namespace {

// Branch and bound over the pitches in order of priority, taking each
// before leaving it out: the first set of a size that is reached is the
// one that keeps the more important pitches, and only a larger set
// replaces it. A subset of a playable set is playable, so a branch whose
// set cannot sound is closed.
struct kept_search {
    const fretboard& nk;
    const uint8_t* pitches;
    const uint16_t* order;
    int n;
    int span;
    int target;
    int budget = 4096;
    uint8_t current[max_string_count] = {};
    uint16_t current_index[max_string_count] = {};
    int size = 0;
    uint16_t best[max_string_count] = {};
    int best_size = 0;

    // Sets that keep pitches order[0 .. at) as chosen so far: each pitch
    // from `at` on is taken in turn (and the ones before it left out); the
    // depth is at most the strings.
    void visit(int at)
    {
        if (size > best_size) {
            best_size = size;
            std::copy(current_index, current_index + size, best);
        }
        if (size == target)
            return;
        for (int i = at; i < n; ++i) {
            if (size + (n - i) <= best_size || --budget < 0)
                return;
            uint16_t index = order[i];
            current[size] = pitches[index];
            current_index[size] = index;
            if (has_voicing(nk, current, size + 1, span)) {
                ++size;
                visit(i + 1);
                --size;
            }
            if (best_size == target)
                return;
        }
    }
};

}  // namespace

int choose_kept(const fretboard& nk, const uint8_t* pitches, int n, int span, voicing_workspace& work, uint8_t* keep)
{
    std::fill(keep, keep + n, uint8_t{0});
    if (n <= 0)
        return 0;
    auto& order = work.order;
    order.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
    // Highest first, then the lowest, then the rest from the top down; equal
    // pitches (not expected) in input order.
    std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) { return pitches[a] > pitches[b]; });
    if (n > 2)
        std::rotate(order.begin() + 1, order.end() - 1, order.end());
    kept_search search{nk, pitches, order.data(), n, span, std::min(n, nk.strings)};
    search.visit(0);
    for (int i = 0; i < search.best_size; ++i)
        keep[search.best[i]] = 1;
    return search.best_size;
}
