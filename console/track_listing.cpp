/*
 * Builds all rows as strings first, since a column's width is known only once its cells have been
 * measured, then pads and joins them. Track numbers and note counts are aligned right and the
 * words left, with two spaces between columns; the range comes last and needs no padding.
 */
#include "console/track_listing.h"

#include <algorithm>

#include "score/score.h"
#include "harmony/note_names.h"

namespace {

struct listing_row {
    std::string number, name, instrument, channels, notes, range;
};

// "1-4,6,10": runs of neighbouring channels as ranges.
std::string channel_text(uint16_t channels)
{
    std::string text;
    for (int c = 0; c < 16;) {
        if (!(channels & (1u << c))) {
            ++c;
            continue;
        }
        int end = c;
        while (end + 1 < 16 && (channels & (1u << (end + 1))))
            ++end;
        if (!text.empty())
            text += ',';
        text += std::to_string(c + 1);
        // A run of two is written with a comma and a dash is kept for longer ones: bits 0, 1 and 4
        // to 6 give "ch 1,2,5-7".
        if (end > c)
            text += (end == c + 1 ? "," : "-") + std::to_string(end + 1);
        c = end + 1;
    }
    return text.empty() ? "-" : "ch " + text;
}

std::string instrument_text(const score_track& track)
{
    const char* name = track_instrument(track);
    return name != nullptr ? name : "-";
}

listing_row row_of(int number, const score_track& track)
{
    listing_row row;
    row.number = std::to_string(number);
    row.name = track.name.empty() ? "-" : track.name;
    row.instrument = instrument_text(track);
    row.channels = channel_text(track.channels);
    row.notes = std::to_string(track.notes.size());
    // Without notes minmax_element would return end iterators, which must not be dereferenced.
    if (track.notes.empty()) {
        row.range = "-";
    } else {
        auto [low, high] = std::minmax_element(track.notes.begin(), track.notes.end(),
            [](const score_note& a, const score_note& b) { return a.pitch < b.pitch; });
        row.range = note_name(low->pitch) + "-" + note_name(high->pitch);
    }
    return row;
}

void pad(std::string& text, size_t width, bool right)
{
    // Keeps the unsigned subtractions below from wrapping.
    if (text.size() >= width)
        return;
    if (right)
        text.insert(0, width - text.size(), ' ');
    else
        text.append(width - text.size(), ' ');
}

}

std::string track_listing(const score& value, const std::vector<int>& tracks, const char* line_end)
{
    std::vector<listing_row> rows;
    for (size_t t = 0; t < value.tracks.size(); ++t) {
        int number = static_cast<int>(t + 1);
        // The binary search needs `tracks` in ascending order; a number past the score's last
        // track matches nothing.
        if (tracks.empty() || std::binary_search(tracks.begin(), tracks.end(), number))
            rows.push_back(row_of(number, value.tracks[t]));
    }
    size_t widths[6] = {3, 0, 0, 0, 0, 0};
    for (const listing_row& r : rows) {
        const std::string* cells[6] = {&r.number, &r.name, &r.instrument, &r.channels, &r.notes, &r.range};
        for (int i = 0; i < 6; ++i)
            widths[i] = std::max(widths[i], cells[i]->size());
    }
    std::string text;
    for (listing_row& r : rows) {
        pad(r.number, widths[0], true);
        pad(r.name, widths[1], false);
        pad(r.instrument, widths[2], false);
        pad(r.channels, widths[3], false);
        pad(r.notes, widths[4], true);
        // The count is already padded here, so at width 3 the singular is recognised as "  1".
        // Both units are six characters long, which keeps the ranges aligned, and a count has at
        // least one digit, so the width less 1 cannot wrap.
        const char* unit = r.notes == std::string(widths[4] - 1, ' ') + "1" ? " note " : " notes";
        text += r.number + "  " + r.name + "  " + r.instrument + "  " + r.channels + "  " + r.notes + unit + "  " + r.range + line_end;
    }
    return text;
}
