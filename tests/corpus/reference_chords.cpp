#include "tests/corpus/reference_chords.h"

#include <algorithm>
#include <cmath>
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
        {"6/9", {2, 4, 7, 9}},   {"7b5", {4, 6, 10}},    {"7sus2", {2, 7, 10}},   {"add11", {4, 5, 7}},
        {"11", {2, 5, 7, 10}},   {"m11", {2, 3, 5, 7, 10}}, {"13", {4, 7, 9, 10}}, {"maj7#11", {4, 6, 7, 11}},
        {"7", {4, 10}},        {"m7", {3, 10}},        {"maj7", {4, 11}},       {"9", {2, 4, 10}},
        {"m9", {2, 3, 10}},    {"maj9", {2, 4, 11}},   {"13", {4, 9, 10}},
    };
    return table;
}

const std::array<const char*, 12> sharp_names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const std::array<const char*, 12> flat_names = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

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

std::string reference_chord_name(const std::vector<int>& sounding, bool flats)
{
    const std::array<const char*, 12>& spelled = flats ? flat_names : sharp_names;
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
            // Over neither root, a later reading of the same shape (7b5 a
            // tritone up) wins when the bass lies fewer semitones above it.
            const bool same_shape_closer = best_shape == static_cast<int>(k) && best_root != bass && root != bass &&
                                           pitch_class(bass - root) < pitch_class(bass - best_root);
            const bool better = best_shape < 0 || (root == bass && best_root != bass) || same_shape_closer;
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

namespace {

// Krumhansl and Kessler's ratings of each degree in a major and a minor key.
const std::array<double, 12> major_ratings = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
const std::array<double, 12> minor_ratings = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

// Whether the key whose pitch-class durations are `heard` (the best
// correlation of the 24 keys; the first from C, major first, on a tie;
// C major for silence) has flats in its signature.
bool estimate_has_flats(std::array<double, 12> heard)
{
    double top = 0;
    for (double h : heard)
        top = std::max(top, h);
    if (top <= 0)
        return false;
    double average = 0;
    for (double& h : heard) {
        h /= top;
        average += h / 12;
    }
    double best = 0;
    int best_tonic = 0;
    bool best_minor = false;
    for (int tonic = 0; tonic < 12; ++tonic) {
        for (int minor = 0; minor < 2; ++minor) {
            const std::array<double, 12>& r = minor ? minor_ratings : major_ratings;
            double r_average = 0;
            for (double x : r)
                r_average += x / 12;
            double xy = 0, xx = 0, yy = 0;
            for (int pc = 0; pc < 12; ++pc) {
                const double x = heard[static_cast<size_t>(pc)] - average;
                const double y = r[static_cast<size_t>(pitch_class(pc - tonic))] - r_average;
                xy += x * y;
                xx += x * x;
                yy += y * y;
            }
            const double fit = xx > 0 ? xy / std::sqrt(xx * yy) : 0;
            if (fit > best) {
                best = fit;
                best_tonic = tonic;
                best_minor = minor == 1;
            }
        }
    }
    // The flat major keys: F Bb Eb Ab Db; a minor key takes its relative major's.
    const int major = pitch_class(best_tonic + (best_minor ? 3 : 0));
    return major == 5 || major == 10 || major == 3 || major == 8 || major == 1;
}

}  // namespace

reference_spelling::reference_spelling(const score& s, size_t track, uint16_t channels, int transpose)
{
    transpose = std::max(-127, std::min(127, transpose));
    std::array<double, 12> heard{};
    if (track < s.tracks.size()) {
        const double longest = s.division > 0 ? 4.0 * s.division : 480.0;
        for (const score_note& n : s.tracks[track].notes)
            if ((channels >> n.channel) & 1u)
                heard[static_cast<size_t>(pitch_class(n.pitch + transpose))] +=
                    std::max(1.0, std::min(longest, static_cast<double>(n.duration)));
    }
    estimated_flats_ = estimate_has_flats(heard);
    if (transpose % 12 == 0)
        keys_ = s.keys;
}

bool reference_spelling::flats_at(uint64_t tick) const
{
    // The last signature at or before `tick`.
    const auto after = std::upper_bound(keys_.begin(), keys_.end(), tick,
                                        [](uint64_t t, const score_key& k) { return t < k.tick; });
    if (after == keys_.begin() || (after - 1)->fifths == 0)
        return estimated_flats_;
    return (after - 1)->fifths < 0;
}
