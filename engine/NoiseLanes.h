#pragma once

#include "engine/VoiceLanes.h"

#include <array>
#include <cstdint>

// The noise generators of the 32 voice-channel lanes (lane v a voice's left channel, 16 + v its
// right one), each lane one generator that draws exactly what a juce::Random holding the same seed
// draws with nextFloat(): a 48-bit linear congruential generator, seed = seed * 0x5DEECE66D + 11
// mod 2^48, whose bits 16..47 are the integer a float in [0, 1) is made from. The generators are
// the lanes of 64-bit vectors, or, where few lanes draw, one lane's run is spread over a vector's
// lanes; either way each draw's seed is jumped to straight from the seed before the run. Built
// like the other vector kernels, on the active instruction set.
class NoiseLanes
{
public:
    static constexpr int numLanes = 32;
    static constexpr int maxRun = VoiceLanes::maxRun;
    // Value k of lane j at [k][j]; declare it alignas(64).
    using Values = std::array<std::array<float, numLanes>, maxRun>;

    // As juce::Random's setSeed and getSeed on the lane's generator: the seed given is held as it
    // is until the lane's first draw, which keeps only its 48 bits. Every lane starts at seed 0.
    void setSeed(int lane, std::int64_t seed) noexcept;
    std::int64_t getSeed(int lane) const noexcept;

    // For every lane whose bit is set in `lanes`: numSamples (0..maxRun) values, value k at
    // values[k][lane], each the k-th of numSamples calls of nextFloat() on a juce::Random holding
    // that lane's seed, and the lane then holds the seed that juce::Random would hold. Lanes not in
    // the mask are neither advanced nor written.
    void nextFloats(std::uint32_t lanes, int numSamples, Values& values) noexcept;

    // One kernel per instruction set, each compiled for its own target.
    template <class Arch>
    void nextFloatsWith(std::uint32_t lanes, int numSamples, Values& values) noexcept;

private:
    // The seeds of the even lanes (lane 2i at [i]) and of the odd ones (lane 2i + 1 at [i]): a
    // vector of each holds the generators of consecutive lanes whose floats one vector takes.
    static constexpr int half = numLanes / 2;
    alignas(64) std::array<std::uint64_t, half> evenSeeds{}, oddSeeds{};

    template <class Arch>
    void drawTogether(int firstLane, std::uint32_t group, int numSamples, Values& values) noexcept;
    template <class Arch>
    void drawAlone(int lane, int numSamples, Values& values) noexcept;
};
