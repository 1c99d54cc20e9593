/*
 * Tabulates what a guitar can sound, then answers octave questions from that table. make_neck
 * marks the pitches of each string first and derives the folds from those marks, so its two passes
 * must keep their order. choose_octave_shift weighs shifts of a whole track against the finished
 * table.
 */
#include "arranger/neck.h"

#include <algorithm>

neck_map make_neck(const guitar& g)
{
    neck_map neck;
    const int top = top_fret(g);
    for (int string = 1; string <= guitar_string_count; ++string) {
        // A capo beyond the last fret leaves nothing reachable, so every fold ends up unreachable.
        if (top < 0)
            break;
        const int low = sounding_pitch(g, string, 0);
        for (int p = std::max(low, 0); p <= std::min(low + top, 127); ++p) {
            const auto fret = static_cast<uint8_t>(p - low);
            // Strings overlap: in standard tuning pitch 45 is fret 5 on string 6, then fret 0 on
            // string 5, and 0 stays. The reachable test is needed because lowest_fret starts at
            // zero, which no fret undercuts.
            if (!neck.reachable[static_cast<size_t>(p)] || fret < neck.lowest_fret[static_cast<size_t>(p)])
                neck.lowest_fret[static_cast<size_t>(p)] = fret;
            neck.reachable[static_cast<size_t>(p)] = true;
        }
    }
    neck.any = std::find(neck.reachable.begin(), neck.reachable.end(), true) != neck.reachable.end();
    for (int u = neck_low; u <= neck_high; ++u) {
        int8_t best = neck_map::unreachable;
        // 40 octaves up or down reach every MIDI pitch from any start here.
        for (int k = 0; k <= 40 && neck.any; ++k) {
            if (neck.on_neck(u + 12 * k)) {
                best = static_cast<int8_t>(k);
                break;
            }
            if (neck.on_neck(u - 12 * k)) {
                best = static_cast<int8_t>(-k);
                break;
            }
        }
        neck.fold[static_cast<size_t>(u - neck_low)] = best;
    }
    return neck;
}

int clamped_transpose(int transpose) { return std::clamp(transpose, -transpose_limit, transpose_limit); }

int choose_octave_shift(octave_choice choice, const std::array<uint64_t, 256>& keys, int transpose,
                        const neck_map& neck)
{
    if (choice == octave_choice::sounding)
        return 0;
    if (choice == octave_choice::written)
        return -1;
    static constexpr int order[] = {0, -1, 1, -2, 2};
    int best = 0;
    uint64_t best_count = 0;
    uint64_t best_height = UINT64_MAX;
    for (int k : order) {
        uint64_t count = 0;
        uint64_t height = 0;
        for (int key = 0; key < 256; ++key) {
            const int pitch = key + transpose + 12 * k;
            if (neck.on_neck(pitch)) {
                count += keys[static_cast<size_t>(key)];
                height += keys[static_cast<size_t>(key)] * neck.lowest_fret[static_cast<size_t>(pitch)];
            }
        }
        // Strict comparisons leave full ties to the earlier shift, and with no note on the neck
        // the result stays 0. One note on key 76, standard tuning, no transposition: fret 12
        // unshifted, fret 0 at -1, so -1 wins.
        if (count > best_count || (count == best_count && count > 0 && height < best_height)) {
            best = k;
            best_count = count;
            best_height = height;
        }
    }
    return best;
}
