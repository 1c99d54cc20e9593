#include "harmony/key.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr std::array<double, 12> major_profile{6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> minor_profile{6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

double mean(const std::array<double, 12>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return sum / 12;
}

// Pearson's correlation of `heard` with `profile` turned to `tonic`; 0
// when `heard` is flat (no class stands out, so no key does).
double correlation(const std::array<double, 12>& heard, double heard_mean, const std::array<double, 12>& profile,
                   int tonic)
{
    const double profile_mean = mean(profile);
    double cross = 0, heard_square = 0, profile_square = 0;
    for (int k = 0; k < 12; ++k) {
        const double h = heard[static_cast<size_t>(k)] - heard_mean;
        const double p = profile[static_cast<size_t>((k - tonic + 12) % 12)] - profile_mean;
        cross += h * p;
        heard_square += h * h;
        profile_square += p * p;
    }
    return heard_square > 0 ? cross / std::sqrt(heard_square * profile_square) : 0;
}

}  // namespace

musical_key estimate_key(const std::array<double, 12>& durations)
{
    std::array<double, 12> heard{};
    for (size_t k = 0; k < 12; ++k)
        heard[k] = std::isfinite(durations[k]) && durations[k] > 0 ? durations[k] : 0;
    // Scaled to the largest, so that durations near the limits of a
    // double neither overflow the squares nor vanish in them.
    double largest = 0;
    for (double h : heard)
        largest = h > largest ? h : largest;
    if (largest > 0)
        for (double& h : heard)
            h /= largest;
    const double heard_mean = mean(heard);
    musical_key best;
    double best_fit = 0;
    for (int tonic = 0; tonic < 12; ++tonic) {
        for (bool minor : {false, true}) {
            const double fit = correlation(heard, heard_mean, minor ? minor_profile : major_profile, tonic);
            if (fit > best_fit) {
                best_fit = fit;
                best = {tonic, minor};
            }
        }
    }
    return best;
}

int fifths_of(const musical_key& key)
{
    const int major_tonic = key.minor ? (key.tonic + 3) % 12 : ((key.tonic % 12) + 12) % 12;
    const int fifths = (major_tonic * 7) % 12;
    return fifths > 6 ? fifths - 12 : fifths;
}
