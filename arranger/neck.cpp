/*
 * Marks the pitches the strings can sound, then derives from those marks the octave fold of every
 * unfolded pitch, so the first pass must finish before the second.
 */
#include "arranger/neck.h"

#include <algorithm>

neck_map make_neck(const guitar& g)
{
    neck_map neck;
    const int top = top_fret(g);
    for (int string = 1; string <= string_count(g); ++string) {
        if (top < 0)
            break;
        const int low = sounding_pitch(g, string, 0);
        // Clipping to 0..127 keeps p a valid index even when a string's open pitch lies below 0.
        for (int p = std::max(low, 0); p <= std::min(low + top, 127); ++p) {
            const auto fret = static_cast<uint8_t>(p - low);
            if (!fret_on_string(g, string, fret))
                continue;
            // The reachable test must come first: lowest_fret starts at 0, which no fret could
            // undercut.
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
            // Up is tried before down, so ties go up. With just 40..64 reachable, 70 misses at 82
            // and takes 58, giving -1.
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

// fold_of does not check its index, so an unbounded transposition could read outside the table.
int clamped_transpose(int transpose) { return std::clamp(transpose, -transpose_limit, transpose_limit); }
