// The classic program's placement, as data. What it reproduces, note by
// note in the order given:
//   - a pitch below the open pitch of string 6 cannot be placed;
//   - a pitch that an open string sounds takes the first such string from
//     string 1 down, and the hand goes back to fret 0;
//   - any other pitch takes the string whose fret lies closest to the hand,
//     where fret f counts as hand - f below the hand and f - hand + 1 from
//     the hand up (so the hand's fret and the one below tie, and one above
//     ties with two below); the higher string wins a tie, nothing farther
//     than 19 is in reach, and the hand moves to that fret;
//   - the strings the column already uses play no part in the choice: a
//     later note that lands on a taken string takes it over.
// The guitar's open pitches with the capo stand for the classic program's
// open strings and frets run from the capo to the top of the neck. The
// hand starts at fret 0 once per track (the classic program also starts it
// over on every printed line, which depends on the line's width, not on
// the music). A note that could not be placed is dropped as out of range;
// a note whose string a later note took over is dropped as a collision.
#include "arranger/fingering.h"

#include <array>

#include "arranger/fingering_board.h"

namespace {

constexpr int classic_reach = 19;

}  // namespace

fingering finger_track_classic(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& given_starts,
                               const guitar& g)
{
    std::vector<uint32_t> repaired;
    if (!starts_well_formed(given_starts, pitches.size()))
        repaired = ordered_starts(given_starts, pitches.size());
    const std::vector<uint32_t>& starts = repaired.empty() ? given_starts : repaired;

    fingering result;
    result.places.assign(pitches.size(), placement{});
    const fretboard nk = board_of(g);
    const int lowest = nk.open[static_cast<size_t>(nk.strings - 1)];
    int hand = 0;
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        column_range column = column_at(starts, k, pitches.size());
        std::array<int64_t, max_string_count> holder;
        holder.fill(-1);
        for (uint32_t i = column.begin; i < column.end; ++i) {
            const int p = pitches[i].sounding;
            int string = -1, fret = 0;
            if (p >= lowest && nk.top >= 0) {
                for (int s = 0; s < nk.strings && string < 0; ++s)
                    if (nk.open[static_cast<size_t>(s)] == p)
                        string = s;
                if (string < 0) {
                    int best = classic_reach + 1;
                    for (int s = 0; s < nk.strings; ++s) {
                        int f = p - nk.open[static_cast<size_t>(s)];
                        if (f < 0 || f > nk.top)
                            continue;
                        int distance = f < hand ? hand - f : f - hand + 1;
                        if (distance < best) {
                            best = distance;
                            fret = f;
                            string = s;
                        }
                    }
                }
            }
            if (string < 0) {
                result.places[i] = {0, 0, drop_reason::out_of_range};
                continue;
            }
            hand = fret;
            auto& taken = holder[static_cast<size_t>(string)];
            if (taken >= 0)
                result.places[static_cast<size_t>(taken)] = {0, 0, drop_reason::collision};
            taken = i;
            result.places[i] = {static_cast<uint8_t>(string + 1), static_cast<uint8_t>(fret), drop_reason::none};
        }
    }
    drop_uncovered(result.places, starts);
    result.figures = measure_fingering(result.places, starts);
    return result;
}
