/*
 * Helpers for checking written tablature: they cut a line into words by staff position, count the
 * fold marks a column's notes can account for, turn ticks into bars and quote text for messages.
 * fold_matcher refills its vectors on every match, so nothing carries over between columns but
 * their storage. forward_bars remembers the run it has reached, so a new pass over the ticks
 * should begin with restart.
 */
#include "tabtext/text_check_parts.h"

#include <algorithm>
#include <limits>

namespace text_check_parts {

std::string quoted(std::string_view text)
{
    constexpr size_t longest = 48;
    std::string shown = ascii_text(text.substr(0, longest));
    return "'" + shown + (text.size() > longest ? "...'" : "'");
}

bool tokens_of(std::string_view line, size_t label_width, std::vector<token>& out)
{
    out.clear();
    for (size_t i = 0; i < label_width && i < line.size(); ++i)
        if (line[i] != ' ')
            return false;
    for (size_t i = label_width; i < line.size();) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < line.size() && line[end] != ' ')
            ++end;
        // Positions count from the end of the labels, and the words are views into the line, so
        // they last no longer than its text.
        out.push_back({i - label_width, line.substr(i, end - i)});
        i = end;
    }
    return true;
}

// The nodes are the source, then the mark kinds, then the notes, then the sink. Index 0 of folds
// is a move of -marks_max_octaves.
uint64_t fold_matcher::match(const column_marks& marks, const std::vector<std::pair<int, uint32_t>>& notes,
                            const std::array<int, max_string_count>& printed, size_t printed_count)
{
    kinds_.clear();
    for (size_t k = 0; k < marks.folds.size(); ++k)
        if (marks.folds[k])
            kinds_.push_back(static_cast<int>(k) - marks_max_octaves);
    const size_t left = kinds_.size(), right = notes.size();
    size_ = left + right + 2;
    const size_t source = 0, sink = size_ - 1;
    capacity_.assign(size_ * size_, 0);
    for (size_t l = 0; l < left; ++l) {
        cap(source, 1 + l) = marks.folds[static_cast<size_t>(kinds_[l] + marks_max_octaves)];
        for (size_t r = 0; r < right; ++r) {
            int lands = notes[r].first + 12 * kinds_[l];
            // Practically unbounded, as the marks and note counts at either end set the limit. A
            // note at 52 fits a mark of +1 if 64 is printed.
            if (std::find(printed.begin(), printed.begin() + static_cast<long>(printed_count), lands) !=
                printed.begin() + static_cast<long>(printed_count))
                cap(1 + l, 1 + left + r) = std::numeric_limits<int64_t>::max() / 4;
        }
    }
    for (size_t r = 0; r < right; ++r)
        cap(1 + left + r, sink) = notes[r].second;
    uint64_t flow = 0;
    while (int64_t pushed = augment(source, sink))
        flow += static_cast<uint64_t>(pushed);
    return flow;
}

// Breadth-first search, where from_ is both the visited flag and the way back. The source is its
// own parent so that it is not entered again.
int64_t fold_matcher::augment(size_t source, size_t sink)
{
    constexpr size_t unseen = std::numeric_limits<size_t>::max();
    from_.assign(size_, unseen);
    queue_.assign(1, source);
    from_[source] = source;
    for (size_t head = 0; head < queue_.size() && from_[sink] == unseen; ++head)
        for (size_t next = 0; next < size_; ++next)
            if (from_[next] == unseen && cap(queue_[head], next) > 0) {
                from_[next] = queue_[head];
                queue_.push_back(next);
            }
    if (from_[sink] == unseen)
        return 0;
    int64_t pushed = std::numeric_limits<int64_t>::max();
    for (size_t v = sink; v != source; v = from_[v])
        pushed = std::min(pushed, cap(from_[v], v));
    for (size_t v = sink; v != source; v = from_[v]) {
        cap(from_[v], v) -= pushed;
        // The reverse capacity lets a later path reassign a note already matched.
        cap(v, from_[v]) += pushed;
    }
    return pushed;
}

uint64_t forward_bars::bar_of(uint64_t tick)
{
    const std::vector<bar_grid::run>& runs = grid_.runs;
    if (runs.empty() || tick < runs[run_].start_tick)
        return ::bar_of(grid_, tick);
    while (run_ + 1 < runs.size() && runs[run_ + 1].start_tick <= tick)
        ++run_;
    // Within a run, the bar is the one bar_of finds from the run's start;
    // asked of bar_of at the run's own start, it stays exact.
    const bar_grid::run& run = runs[run_];
    if (run.length == 0)
        return ::bar_of(grid_, tick);
    // With a run from tick 1920 of length 1440 and first bar 4, tick 5000 gives 3080 / 1440 = 2,
    // so bar 6.
    const uint64_t bars = (tick - run.start_tick) / run.length;
    return run.first_bar > std::numeric_limits<uint64_t>::max() - bars ? ::bar_of(grid_, tick) : run.first_bar + bars;
}

}  // namespace text_check_parts
