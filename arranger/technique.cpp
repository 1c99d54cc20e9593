#include "arranger/technique.h"

#include <algorithm>

const note_bend* find_bend(const std::vector<note_bend>& bends, uint32_t note)
{
    auto at = std::lower_bound(bends.begin(), bends.end(), note,
                               [](const note_bend& b, uint32_t n) { return b.note < n; });
    return at != bends.end() && at->note == note ? &*at : nullptr;
}
