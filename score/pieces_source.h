// A source for the tests and the fuzzer of read_score_from: a file's bytes,
// then as many zero bytes as asked for without holding them, handed out in
// pieces of the sizes a callback chooses (a pipe gives what it has, a file
// what is asked), passed over by reading or by seeking, with a count of
// what the reader took.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "score/score.h"

class pieces_source : public score_source {
public:
    // `piece` gives the most the next read hands out (0 is taken as 1);
    // the bytes stay the caller's.
    pieces_source(const uint8_t* data, size_t size, uint64_t padding, std::function<size_t()> piece, bool seeks)
        : data_(data), size_(size), total_(size + padding), piece_(std::move(piece)), seeks_(seeks)
    {
    }

    size_t read(uint8_t* into, size_t size) override
    {
        const size_t count = static_cast<size_t>(std::min<uint64_t>({size, total_ - at_, std::max<size_t>(piece_(), 1)}));
        const size_t real = at_ < size_ ? static_cast<size_t>(std::min<uint64_t>(count, size_ - at_)) : 0;
        if (real > 0)
            std::memcpy(into, data_ + at_, real);
        std::memset(into + real, 0, count - real);
        at_ += count;
        read_ += count;
        return count;
    }

    uint64_t skip(uint64_t size) override
    {
        if (!seeks_)
            return score_source::skip(size);
        const uint64_t count = std::min(size, total_ - at_);
        at_ += count;
        return count;
    }

    uint64_t size_left() override { return seeks_ ? total_ - at_ : unknown_size; }

    uint64_t bytes_read() const { return read_; }
    uint64_t offset() const { return at_; }

private:
    const uint8_t* data_;
    const uint64_t size_;
    const uint64_t total_;
    std::function<size_t()> piece_;
    const bool seeks_;
    uint64_t at_ = 0;
    uint64_t read_ = 0;
};
