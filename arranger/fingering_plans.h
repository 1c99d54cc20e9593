// The voicings of each column of a track as the fingering's search takes
// them: single notes from a table, chords met before from a cache, the
// rest searched for (fingering_voicings), with the pitches that cannot
// sound marked dropped. Internal to the fingering.
#pragma once

#include <cstdint>
#include <vector>

#include "arranger/fingering.h"
#include "arranger/fingering_board.h"
#include "arranger/fingering_voicings.h"

// A column's voicings: the all-open one, if any, apart, and the fretted
// ones in their order (cheapest first; a single note's by hand position).
struct column_plan {
    bool open = false;
    int32_t open_cost = 0;
    uint64_t open_strings = 0;
    uint8_t fretted = 0;
    voicing_candidate candidates[max_candidates];
};

class column_voicings {
public:
    // `pitches` and `starts` as finger_track takes them, `starts` well
    // formed; all of them must outlive this.
    column_voicings(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& starts,
                    const fretboard& nk, int span, const style_prices& prices, std::vector<placement>& places);

    // Column k's; marks in `places` the pitches that cannot sound. Most
    // columns are a single note, looked up here; the others go out of line.
    const column_plan& operator[](size_t k)
    {
        const uint32_t begin = starts_[k], end = starts_[k + 1];
        if (end - begin != 1)
            return chord(begin, end);
        const uint8_t p = pitches_[begin].sounding;
        if (nk_.count[p] != 0)
            return pitches_[begin].bends != 0 ? bent_single(p) : single_[p];
        places_[begin] = {0, 0, drop_reason::out_of_range};
        return silent_;
    }

private:
    // The voicings of pitch sets met before: chords repeat, and a
    // direct-mapped table of the last set seen in each slot saves most of
    // their searches.
    static constexpr int cache_bits = 10;
    struct cache_entry {
        uint64_t key = 0;  // the set's size, then its pitches, a byte each; 0: empty
        uint8_t keep = 0;  // bit i: the set's i-th pitch sounds
        column_plan plan;
    };

    const column_plan& chord(uint32_t begin, uint32_t end);
    const column_plan& bent_single(uint8_t pitch);  // a bent note's: its open string dear
    int voice(unsigned bent = 0);

    const std::vector<pitch_to_place>& pitches_;
    const std::vector<uint32_t>& starts_;
    const fretboard& nk_;
    const int span_;
    const style_prices prices_;
    std::vector<placement>& places_;
    voicing_workspace work_;
    std::vector<cache_entry> cache_;
    std::vector<uint8_t> sounding_;  // the column's pitches that have a position
    std::vector<uint32_t> where_;    // their index in `pitches`
    std::vector<uint8_t> keep_;
    voicing_candidate candidates_[max_candidates];
    column_plan other_;
    std::vector<column_plan> single_;  // the voicings of every single note
    std::vector<column_plan> bent_single_;  // of every bent single note, made when first asked for
    column_plan silent_;
};
