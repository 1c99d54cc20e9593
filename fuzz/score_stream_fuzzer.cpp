// The score reader of a source against the reader of the whole bytes: for
// any bytes, given out in pieces of any sizes, as a pipe or as a file, the
// two readings must be the same in every value and message.
//
// The pieces are drawn from a stream seeded by the bytes themselves, so an
// input found once gives the same reads again; one pass hands out a byte at
// a time, one everything asked for, one a mix (and now and then a piece
// larger than the reader's window).
#include <cstdint>
#include <cstdlib>

#include "score/pieces_source.h"
#include "score/score.h"

namespace {

uint64_t mix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint64_t state = size;
    for (size_t i = 0; i < size; ++i)
        state = state * 0x100000001B3ull ^ data[i];
    const score_reading whole = read_score(data, size);
    for (int pass = 0; pass < 3; ++pass) {
        const bool seeks = (mix(state) & 1) != 0;
        pieces_source source(data, size, 0, [&state, pass]() -> size_t {
            if (pass == 0)
                return 1;
            if (pass == 1)
                return SIZE_MAX;
            const uint64_t r = mix(state);
            return r % 64 == 0 ? size_t{1} << (r >> 8) % 20 : (r >> 8) % 24;
        }, seeks);
        if (!(read_score_from(source) == whole))
            std::abort();
    }
    return 0;
}
