#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Test signals and measures for the effect units.
namespace TestSignals
{
// Uniform noise in -amplitude..amplitude, the same for the same seed.
inline std::vector<float> noise(int numSamples, int seed, float amplitude = 1.0f)
{
    juce::Random random(seed);
    std::vector<float> out((size_t) numSamples);
    for (auto& s : out)
        s = amplitude * (random.nextFloat() * 2.0f - 1.0f);
    return out;
}

inline std::vector<float> impulse(int numSamples)
{
    std::vector<float> out((size_t) numSamples, 0.0f);
    out[0] = 1.0f;
    return out;
}

inline bool allFinite(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float s) { return std::isfinite(s); });
}

// Largest magnitude from index `from` on.
inline float peakOf(const std::vector<float>& v, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < v.size(); ++i)
        peak = std::max(peak, std::abs(v[i]));
    return peak;
}
// Hands `left` (and `right` when not null) to process(left, right, count) in host-sized blocks.
template <typename Process>
void inBlocks(std::vector<float>& left, std::vector<float>* right, int blockSize, Process&& process)
{
    const int total = (int) left.size();
    for (int start = 0; start < total; start += blockSize)
        process(left.data() + start, right != nullptr ? right->data() + start : nullptr,
                std::min(blockSize, total - start));
}
} // namespace TestSignals
