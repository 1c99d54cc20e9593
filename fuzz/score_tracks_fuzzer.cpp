// The score read a track chunk at a time against the reader of the whole
// bytes: for any bytes, the chunks laid out, each track read on its own in
// an order drawn from the bytes, and the tracks joined must give the same
// reading in every value and message.
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "score/score.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    score_layout layout = lay_out_score(data, size);
    const size_t count = layout.chunks.size();
    std::vector<size_t> order(count);
    for (size_t k = 0; k < count; ++k)
        order[k] = k;
    // A track's reading that leaned on the one before it in the file would
    // show once the tracks come in another order.
    uint64_t state = size * 0x9E3779B97F4A7C15ull;
    for (size_t k = count; k > 1; --k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::swap(order[k - 1], order[(state >> 33) % k]);
    }
    std::vector<score_track_reading> tracks(count);
    for (size_t k : order)
        tracks[k] = read_score_track(data, size, layout, k);
    if (!(join_score(std::move(layout), std::move(tracks)) == read_score(data, size)))
        std::abort();
    return 0;
}
