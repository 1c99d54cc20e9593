#include "tests/corpus/reference_chords.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

struct shape {
    const char* suffix;
    std::vector<int> above_root;  // semitones of the other tones above the root
};

// Most common first: the order settles a set that reads as two chords
// neither of whose roots is the bass. The shells without a fifth come
// last and carry the full chord's name.
const std::vector<shape>& shapes()
{
    static const std::vector<shape> table = {
        {"", {4, 7}},          {"m", {3, 7}},          {"5", {7}},              {"sus4", {5, 7}},
        {"sus2", {2, 7}},      {"dim", {3, 6}},        {"aug", {4, 8}},         {"7", {4, 7, 10}},
        {"m7", {3, 7, 10}},    {"maj7", {4, 7, 11}},   {"m7b5", {3, 6, 10}},    {"dim7", {3, 6, 9}},
        {"6", {4, 7, 9}},      {"m6", {3, 7, 9}},      {"add9", {2, 4, 7}},     {"m(add9)", {2, 3, 7}},
        {"7sus4", {5, 7, 10}}, {"9", {2, 4, 7, 10}},   {"m9", {2, 3, 7, 10}},   {"maj9", {2, 4, 7, 11}},
        {"m(maj7)", {3, 7, 11}}, {"7#5", {4, 8, 10}},  {"7b9", {1, 4, 7, 10}},  {"7#9", {3, 4, 7, 10}},
        {"6/9", {2, 4, 7, 9}},
        {"7", {4, 10}},        {"m7", {3, 10}},        {"maj7", {4, 11}},       {"9", {2, 4, 10}},
        {"m9", {2, 3, 10}},    {"maj9", {2, 4, 11}},
    };
    return table;
}

const std::array<const char*, 12> spelled = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

int pitch_class(int pitch) { return ((pitch % 12) + 12) % 12; }

// The shape's pitch classes on `root`, as twelve flags.
std::array<bool, 12> tones_of(const shape& s, int root)
{
    std::array<bool, 12> tones{};
    tones[static_cast<size_t>(root)] = true;
    for (int interval : s.above_root)
        tones[static_cast<size_t>((root + interval) % 12)] = true;
    return tones;
}

}  // namespace

std::string reference_chord_name(const std::vector<int>& sounding)
{
    if (sounding.empty())
        return "";
    std::array<bool, 12> present{};
    for (int p : sounding)
        present[static_cast<size_t>(pitch_class(p))] = true;
    const int bass = pitch_class(*std::min_element(sounding.begin(), sounding.end()));

    // Every (shape, root) that sounds exactly the set; keep the best.
    int best_shape = -1, best_root = -1;
    const std::vector<shape>& table = shapes();
    for (size_t k = 0; k < table.size(); ++k) {
        for (int root = 0; root < 12; ++root) {
            if (!present[static_cast<size_t>(root)] || tones_of(table[k], root) != present)
                continue;
            const bool better = best_shape < 0 || (root == bass && best_root != bass);
            if (better) {
                best_shape = static_cast<int>(k);
                best_root = root;
            }
        }
    }
    if (best_shape < 0)
        return "";
    std::string name = std::string(spelled[static_cast<size_t>(best_root)]) + table[static_cast<size_t>(best_shape)].suffix;
    if (bass != best_root)
        name += std::string("/") + spelled[static_cast<size_t>(bass)];
    return name;
}
