// The columns of a score track as the check recomputes them, from the
// score alone: the notes on the arranged channels in onset order, a column
// starting at the first onset not yet placed and taking every note whose
// onset lies within the strum of it. One column at a time, so that the
// check holds no more of a track than the arranger does.
#pragma once

#include <cstdint>
#include <vector>

#include "score/score.h"

struct score_column {
    uint64_t tick = 0;
    std::vector<int> bases;  // per note: key + transpose + 12 x the octave shift (unfolded)
    std::vector<const score_note*> notes;  // the notes themselves, as `bases`
};

class score_column_reader {
public:
    score_column_reader(const score_track& track, uint16_t channels, uint64_t strum, int pitch_offset);

    // The next column; false when there are no more.
    bool next(score_column& column);

    uint64_t arranged() const { return arranged_; }  // notes on the arranged channels
    uint64_t left_out() const { return left_out_; }  // notes on the others

private:
    const score_track& track_;
    uint16_t channels_;
    uint64_t strum_;
    int pitch_offset_;
    std::vector<uint32_t> order_;  // the arranged notes in onset order, when the track is not already
    bool sorted_ = true;
    size_t next_ = 0;              // in the track's notes, or in order_
    uint64_t arranged_ = 0;
    uint64_t left_out_ = 0;

    bool arranged_channel(const score_note& n) const { return (channels_ >> (n.channel & 15u)) & 1u; }
    const score_note* peek();
};

// The transposition as the arranger applies it: within +-127 semitones.
int limited_transpose(int transpose);
