/*
 * Cuts a track's arranged notes into columns, one a call. The constructor counts notes and indexes
 * them only if their onsets are out of order; next() then gathers what peek() finds. The track is
 * held by reference, so it must outlive the reader unchanged.
 */
#include "tabtext/text_score_columns.h"

#include <algorithm>

int limited_transpose(int transpose) { return std::clamp(transpose, -127, 127); }

score_column_reader::score_column_reader(const score_track& track, uint16_t channels, uint64_t strum,
                                         int pitch_offset)
    : track_(track), channels_(channels), strum_(strum), pitch_offset_(pitch_offset)
{
    const std::vector<score_note>& notes = track.notes;
    uint64_t last = 0;
    for (const score_note& n : notes) {
        if (!arranged_channel(n)) {
            ++left_out_;
            continue;
        }
        sorted_ = sorted_ && (arranged_ == 0 || n.onset >= last);
        last = n.onset;
        ++arranged_;
    }
    // The reader keeps onsets in order; a score built by hand may not.
    if (!sorted_) {
        for (size_t i = 0; i < notes.size(); ++i)
            if (arranged_channel(notes[i]))
                order_.push_back(static_cast<uint32_t>(i));
        // Stable, so notes with equal onsets keep their track order, as they do without the index.
        std::stable_sort(order_.begin(), order_.end(),
                         [&](uint32_t a, uint32_t b) { return notes[a].onset < notes[b].onset; });
    }
}

const score_note* score_column_reader::peek()
{
    if (!sorted_)
        return next_ < order_.size() ? &track_.notes[order_[next_]] : nullptr;
    while (next_ < track_.notes.size() && !arranged_channel(track_.notes[next_]))
        ++next_;
    return next_ < track_.notes.size() ? &track_.notes[next_] : nullptr;
}

bool score_column_reader::next(score_column& column)
{
    // Cleared before the end is known: a false return leaves no notes but the old tick.
    column.bases.clear();
    column.notes.clear();
    const score_note* n = peek();
    if (!n)
        return false;
    column.tick = n->onset;
    // Measured from the column's first note, not the previous one: with strum 30, onsets 0, 20, 40
    // give columns {0, 20} and {40}. Ascending onsets keep the unsigned difference from wrapping.
    for (; n && n->onset - column.tick <= strum_; n = peek()) {
        column.bases.push_back(int{n->pitch} + pitch_offset_);
        column.notes.push_back(n);
        ++next_;
    }
    return true;
}
