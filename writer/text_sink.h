// Where a writer puts its bytes, piece by piece, so that a large output is
// never held whole; and the sink that holds a writer to its byte budget.
// The sink belongs to the caller: a writer keeps no copy past its return.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// The sink returns whether to go on: after a false the writer writes
// nothing more and stops its work (a failed write makes the rest
// worthless, and arranging the remaining tracks would only waste the
// time). A callable that returns nothing always goes on.
class text_sink {
public:
    text_sink() = default;

    template <typename F>
        requires(!std::same_as<std::remove_cvref_t<F>, text_sink> && std::invocable<F&, std::string_view>)
    text_sink(F f)  // NOLINT(google-explicit-constructor): a lambda is a sink
    {
        if constexpr (std::same_as<std::invoke_result_t<F&, std::string_view>, bool>)
            f_ = std::move(f);
        else
            f_ = [g = std::move(f)](std::string_view piece) mutable {
                g(piece);
                return true;
            };
    }

    bool operator()(std::string_view piece) const { return f_(piece); }

private:
    std::function<bool(std::string_view)> f_;
};

// A sink that lets at most `limit` bytes through to another: the piece that
// would pass the limit is refused whole, and so is everything after a
// refusal of either. It holds `out` by reference: `out` must outlive it.
class bounded_sink {
public:
    bounded_sink(const text_sink& out, uint64_t limit) : out_(out), limit_(limit) {}

    bool operator()(std::string_view piece)
    {
        if (over_ || stopped_)
            return false;
        if (piece.size() > limit_ - written_) {
            over_ = true;
            return false;
        }
        written_ += piece.size();
        if (!out_(piece))
            stopped_ = true;
        return !stopped_;
    }

    // "" when every byte went through; else why the document stops short,
    // `what` naming it ("MusicXML"). A refusal of the sink behind says only
    // that: its owner knows the cause.
    std::string outcome(std::string_view what) const
    {
        if (over_)
            return std::string(what) + " larger than " + size_text(limit_) + "; too large to write";
        if (stopped_)
            return "the output stopped";
        return "";
    }

    uint64_t written() const { return written_; }

    // 1073741824 as "1 GiB", 3145728 as "3 MiB", else bytes.
    static std::string size_text(uint64_t bytes)
    {
        if (bytes >= (uint64_t{1} << 30) && bytes % (uint64_t{1} << 30) == 0)
            return std::to_string(bytes >> 30) + " GiB";
        if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0)
            return std::to_string(bytes >> 20) + " MiB";
        return std::to_string(bytes) + " bytes";
    }

private:
    const text_sink& out_;
    const uint64_t limit_;
    uint64_t written_ = 0;
    bool over_ = false;
    bool stopped_ = false;
};
