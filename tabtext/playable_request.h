// What a front end asks of the playable writers (text, JSON, MusicXML):
// the arranger's settings, the tracks, how the text is laid out and how
// much a writer may make of one file.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "arranger/arrangement.h"

struct text_settings {
    int width = 80;               // characters a tab line, at least 20
    bool marks = false;           // a line under the tab showing folds and drops
    bool chord_diagrams = false;  // a diagram of every chord named, after each track's tab
    std::string line_end = "\n";
};

// The most a writer makes of one file. A few bytes of MIDI can announce a
// note held for hours, so size follows the announced numbers, not the
// input: past a budget the writer stops and says so rather than fill a disk
// or a browser's memory. The defaults let every real song through.
struct output_budget {
    // The playable text and JSON grow with the notes (about 100 bytes a
    // note in JSON); 1 GiB is the bound tab also puts on the classic text.
    uint64_t text_bytes = uint64_t{1} << 30;
    // Notation programs read a MusicXML document whole into a tree several
    // times its size before they draw a bar, so a document past 256 MiB is
    // one nothing opens.
    uint64_t musicxml_bytes = uint64_t{1} << 28;
    // Parts x measures of a MusicXML document: every measure of every part
    // is written even when it holds only a rest or a tie (some 500 bytes),
    // so one note held 2^28 ticks is 700,000 measures. 2^18 leaves a score
    // of 64 parts x 4096 measures room, far past any real one.
    uint64_t musicxml_measures = uint64_t{1} << 18;
};

struct playable_request {
    arrange_settings arrange;
    text_settings text;
    std::vector<bool> tracks;     // empty: every track; otherwise tracks[i] says whether track i (0-based) is written
    std::string file_name;        // as the header shows it
    output_budget budget;
};

// Where a writer puts its bytes, piece by piece; large outputs never need
// to be held whole. The sink returns whether to go on: after a false the
// writer writes nothing more and stops its work (a failed write makes the
// rest worthless). A callable that returns nothing always goes on.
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
// refusal of either.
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

inline bool track_requested(const playable_request& r, size_t track)
{
    return r.tracks.empty() || (track < r.tracks.size() && r.tracks[track]);
}
