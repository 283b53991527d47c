#pragma once

#include <array>
#include <cstdint>

// The noise generators of a voice group's 32 channel lanes, each one juce::Random's generator.
class NoiseLanes
{
public:
    static constexpr int numLanes = 32;
    static constexpr int maxRun = 64;
    using Values = std::array<std::array<float, numLanes>, maxRun>;

    void setSeed(int lane, std::int64_t seed) noexcept { seeds[(std::size_t) lane] = seed; }
    std::int64_t getSeed(int lane) const noexcept { return seeds[(std::size_t) lane]; }

    void nextFloats(std::uint32_t lanes, int numSamples, Values& values) noexcept
    {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            if (((lanes >> lane) & 1u) == 0)
                continue;
            auto& seed = seeds[(std::size_t) lane];
            for (int k = 0; k < numSamples; ++k)
            {
                seed = (std::int64_t) ((((std::uint64_t) seed) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
                const auto bits = (std::uint32_t) (int) (seed >> 16);
                const float value = static_cast<float>(bits) / 4294967296.0f;
                values[(std::size_t) k][(std::size_t) lane] = value < 1.0f ? value : 1.0f - 1.1920929e-7f;
            }
        }
    }

private:
    std::array<std::int64_t, numLanes> seeds{};
};
