// The pieces the text check reads a playable text with: its lines, the
// words of a chord or marks line by staff position, the matching of fold
// marks to notes, and bars for ticks that only go forward. Internal to
// tabtext/ (text_check.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arranger/bars.h"
#include "tabtext/text_format.h"

namespace text_check_parts {

inline bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A piece of the text for a message: printable, and short.
std::string quoted(std::string_view text);

inline std::string string_name(size_t string) { return "string " + std::to_string(string); }

// The text line by line; the line end is the request's.
class line_reader {
public:
    line_reader(std::string_view text, std::string_view end) : text_(text), end_(end) {}

    bool at_end() const { return pos_ >= text_.size(); }
    size_t number() const { return number_; }  // of the line last taken, 1-based

    std::string_view peek() const
    {
        size_t at = text_.find(end_, pos_);
        return at == std::string_view::npos ? text_.substr(pos_) : text_.substr(pos_, at - pos_);
    }

    // The next line without its end; `terminated` says whether it had one.
    std::string_view take(bool& terminated)
    {
        size_t at = text_.find(end_, pos_);
        terminated = at != std::string_view::npos;
        std::string_view line = terminated ? text_.substr(pos_, at - pos_) : text_.substr(pos_);
        pos_ = terminated ? at + end_.size() : text_.size();
        ++number_;
        return line;
    }

private:
    std::string_view text_, end_;
    size_t pos_ = 0;
    size_t number_ = 0;
};

struct token {
    size_t at;  // position on the staff
    std::string_view text;
};

// A line of chord names or marks: the label's width of blanks, then words
// at staff positions. False when something other than blanks stands under
// the labels.
bool tokens_of(std::string_view line, size_t label_width, std::vector<token>& out);

// How many fold marks notes of the column can stand for: a mark of k
// octaves takes a note (one not at a printed pitch) whose pitch moved by k
// octaves is printed. A small maximum flow, since one note may fit several
// marks and one mark several notes.
class fold_matcher {
public:
    uint64_t match(const column_marks& marks, const std::vector<std::pair<int, uint32_t>>& notes,
                   const std::array<int, max_string_count>& printed, size_t printed_count);

private:
    std::vector<int> kinds_;
    std::vector<int64_t> capacity_;
    std::vector<size_t> from_;
    std::vector<size_t> queue_;
    size_t size_ = 0;

    int64_t& cap(size_t a, size_t b) { return capacity_[a * size_ + b]; }
    int64_t augment(size_t source, size_t sink);
};

// bar_of for ticks that never go back, as a track's columns come: each
// step is amortised constant time however many meters the file has.
class forward_bars {
public:
    explicit forward_bars(const bar_grid& grid) : grid_(grid) {}
    void restart() { run_ = 0; }
    uint64_t bar_of(uint64_t tick);

private:
    const bar_grid& grid_;
    size_t run_ = 0;
};

}  // namespace text_check_parts
