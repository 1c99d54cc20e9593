#include "arranger/register.h"

#include <cstdlib>

namespace {

uint64_t notes_on_neck(const std::array<uint64_t, 256>& keys, int move, const neck_map& neck)
{
    uint64_t count = 0;
    for (int key = 0; key < 256; ++key)
        if (neck.on_neck(key + move))
            count += keys[static_cast<size_t>(key)];
    return count;
}

// More than 1 % of `total`, in integers: a track of 99 notes or fewer
// moves for one note.
bool more_than_a_hundredth(uint64_t part, uint64_t total) { return part > total / 100; }

}  // namespace

register_family track_register_family(const score_track& track, uint16_t channels)
{
    for (const score_program_change& change : track.programs) {
        if (!((channels >> (change.channel & 15u)) & 1u))
            continue;
        if (change.program >= 24 && change.program <= 31)
            return register_family::guitar;
        if (change.program >= 32 && change.program <= 39)
            return register_family::bass;
        return register_family::other;
    }
    return register_family::other;
}

int choose_register(octave_choice choice, register_family family, const std::array<uint64_t, 256>& keys,
                    int transpose, const neck_map& neck)
{
    if (choice == octave_choice::sounding)
        return 0;
    if (choice == octave_choice::written)
        return -1;
    if (family == register_family::guitar)
        return 0;
    uint64_t total = 0;
    for (uint64_t n : keys)
        total += n;
    if (total == 0)
        return 0;  // nothing to move: an empty bass track is not "moved"
    const uint64_t at_pitch = notes_on_neck(keys, transpose, neck);
    if (!more_than_a_hundredth(total - at_pitch, total))
        return 0;
    // A bass line that reaches under the neck goes up as a whole, as long
    // as that costs no note, rather than fold its low notes one by one.
    const bool bass_up = family == register_family::bass && notes_on_neck(keys, transpose + 12, neck) >= at_pitch;
    const int home = bass_up ? 1 : 0;
    const uint64_t at_home = bass_up ? notes_on_neck(keys, transpose + 12, neck) : at_pitch;
    int best = home;
    uint64_t best_count = at_home;
    for (int distance = 1; distance <= 4; ++distance)
        for (int k : {home - distance, home + distance}) {
            if (std::abs(k) > 2)
                continue;
            const uint64_t count = notes_on_neck(keys, transpose + 12 * k, neck);
            if (count > best_count) {
                best = k;
                best_count = count;
            }
        }
    return more_than_a_hundredth(best_count - at_home, total) ? best : home;
}

register_family family_on(const guitar& g, register_family family)
{
    const bool bass = g.instrument.compare(0, 4, "bass") == 0;
    return bass && family == register_family::bass ? register_family::guitar : family;
}
