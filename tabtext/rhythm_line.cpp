#include "tabtext/rhythm_line.h"

#include <algorithm>

#include "rhythm/column_rhythm.h"

namespace {

// The letter of a value lasting `ticks` at `quarter` a quarter with `dots`
// dots, or 0 when none does.
char letter_of(uint64_t ticks, uint64_t quarter, int& dots)
{
    static constexpr char letters[] = {'w', 'h', 'q', 'e', 's', 't', 'x'};
    for (int k = 0; k < 7; ++k) {
        // value k lasts 4 quarters / 2^k; dotted 1.5x, double-dotted 1.75x
        for (int d = 0; d <= 2; ++d) {
            const uint64_t scaled = 4 * quarter * ((uint64_t{2} << d) - 1);
            const uint64_t divisor = uint64_t{1} << (k + d);
            if (scaled % divisor == 0 && scaled / divisor == ticks) {
                dots = d;
                return letters[k];
            }
        }
    }
    return 0;
}

// The longest value (whole down to 64th, with up to two dots) no longer
// than `ticks`; a 64th when all are longer.
char longest_within(uint64_t ticks, uint64_t quarter, int& dots)
{
    static constexpr char letters[] = {'w', 'h', 'q', 'e', 's', 't', 'x'};
    uint64_t best = 0;
    char letter = 'x';
    dots = 0;
    for (int k = 0; k < 7; ++k) {
        for (int d = 0; d <= 2; ++d) {
            const uint64_t scaled = 4 * quarter * ((uint64_t{2} << d) - 1);
            const uint64_t divisor = uint64_t{1} << (k + d);
            const uint64_t value = scaled / divisor;
            if (scaled % divisor == 0 && value <= ticks && value > best) {
                best = value;
                letter = letters[k];
                dots = d;
            }
        }
    }
    return letter;
}

}  // namespace

std::vector<std::string> rhythm_tokens(const score& s, const arranged_track& t, const bar_grid& grid)
{
    std::vector<std::string> out(t.columns.size());
    if (t.index >= s.tracks.size())
        return out;
    const uint64_t quarter = notation_quarter(s);
    const track_rhythm both = notated_rhythm(s, t, grid);
    // A column's value is its first voice's; one whose notes are all held
    // (the second voice) shows how long they are held.
    for (const voice_rhythm* voice : {&both.first, &both.second}) {
        const voice_rhythm& r = *voice;
        size_t u = 0;
        for (const chord_span& c : r.chords) {
            if (!out[c.column].empty())
                continue;
            while (u < r.tuplets.size() && r.tuplets[u].start + r.tuplets[u].length <= c.start)
                ++u;
            const bool in_tuplet = u < r.tuplets.size() && r.tuplets[u].start <= c.start;
            // What the note draws up to the first line it is cut at: the bar's
            // end, and a triplet beat's edges.
            uint64_t cut = std::min(c.end, bar_end_at(grid, quarter, c.start));
            if (in_tuplet)
                cut = std::min(cut, r.tuplets[u].start + r.tuplets[u].length);
            else if (u < r.tuplets.size())
                cut = std::min(cut, std::max(c.start + 1, r.tuplets[u].start));
            const uint64_t length = cut - c.start;
            const bool whole_beat = in_tuplet && c.start == r.tuplets[u].start && cut == c.start + r.tuplets[u].length;
            const bool triplet = in_tuplet && !whole_beat && length % 2 == 0;
            int dots = 0;
            char letter = letter_of(triplet ? length * 3 / 2 : length, quarter, dots);
            std::string token;
            if (letter == 0) {
                // No single value: the longest that fits, tied on.
                letter = longest_within(triplet ? length * 3 / 2 : length, quarter, dots);
                token = std::string(1, letter) + std::string(static_cast<size_t>(dots), '.') + (triplet ? "3" : "") + "~";
            } else {
                token = std::string(1, letter) + std::string(static_cast<size_t>(dots), '.') + (triplet ? "3" : "");
                if (cut < c.end)
                    token += '~';
            }
            out[c.column] = std::move(token);
        }
    }
    return out;
}

bool is_rhythm_token(std::string_view token)
{
    if (token.empty() || std::string_view("whqestx").find(token[0]) == std::string_view::npos)
        return false;
    size_t i = 1;
    while (i < token.size() && token[i] == '.' && i <= 2)
        ++i;
    if (i < token.size() && token[i] == '3')
        ++i;
    if (i < token.size() && token[i] == '~')
        ++i;
    return i == token.size();
}
