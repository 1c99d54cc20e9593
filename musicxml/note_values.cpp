/*
 * Builds the table of note lengths that fit a file's tick resolution, then cuts lengths against it
 * greedily. Both cutting functions rely on the table being sorted longest first with no zero
 * entries, as drawable_values returns it.
 */
#include "musicxml/note_values.h"

#include <algorithm>

namespace {

// Value k of the table lasts 8 quarters / 2^k: breve, whole, half, ...
constexpr const char* type_names[] = {"breve", "whole", "half", "quarter", "eighth", "16th", "32nd", "64th", "128th", "256th"};

}  // namespace

std::vector<note_value> drawable_values(uint64_t quarter)
{
    std::vector<note_value> values;
    const uint64_t breve = 8 * std::max<uint64_t>(quarter, 1);
    for (int k = 0; k < static_cast<int>(std::size(type_names)); ++k) {
        for (int dots = 0; dots <= 2; ++dots) {
            // breve * (2^(dots+1) - 1) / 2^(k + dots)
            const uint64_t scaled = breve * ((uint64_t{2} << dots) - 1);
            const uint64_t divisor = uint64_t{1} << (k + dots);
            // At 480 ticks a dotted quarter is 3840 * 3 / 16 = 720 and is kept; a 256th would be
            // 7.5 and is skipped.
            if (scaled % divisor == 0)
                values.push_back({scaled / divisor, type_names[k], dots});
        }
    }
    // The loops add dots in growing length within each type, so their order is not yet longest
    // first.
    std::stable_sort(values.begin(), values.end(),
                     [](const note_value& a, const note_value& b) { return a.ticks > b.ticks; });
    return values;
}

exact_cut cut_exactly(uint64_t length, const std::vector<note_value>& values)
{
    exact_cut out;
    out.leftover = length;
    for (const note_value& v : values) {
        // A length many breves long takes as many breves as it needs.
        while (out.leftover >= v.ticks) {
            out.pieces.push_back(v);
            out.leftover -= v.ticks;
        }
        if (out.leftover == 0)
            break;
    }
    return out;
}

std::vector<note_value> cut_into_values(uint64_t length, const std::vector<note_value>& values)
{
    if (length == 0 || values.empty())
        return {};
    exact_cut cut = cut_exactly(length, values);
    if (cut.pieces.empty())
        return {{length, values.back().type, values.back().dots}};
    // At 480 ticks, 1210 becomes a half (960) and an eighth (240); the last 10 are added to the
    // eighth, which then lasts 250.
    cut.pieces.back().ticks += cut.leftover;
    return cut.pieces;
}
