#pragma once

#include "engine/VoiceLanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

// What the tests of the lane units of one value per voice share: runs of every length over lane
// masks with holes, and a run's values checked bit for bit against the scalar object each lane
// replaces, lanes outside the mask left unwritten.
namespace laneRuns
{
constexpr int numLanes = VoiceLanes::maxVoices;
constexpr int maxRun = VoiceLanes::maxRun;
constexpr std::uint32_t allLanes = (1u << numLanes) - 1u;

inline std::uint32_t bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The same bits, or both NaN: which NaN an operation on two NaNs gives depends on the order of its
// operands, which a compiler may swap in an addition or a multiplication.
inline bool same(float a, float b) { return bitsOf(a) == bitsOf(b) || (a != a && b != b); }

inline void expectSame(float got, float want, const std::string& where)
{
    EXPECT_TRUE(same(got, want)) << where << ": got " << got << " (bits " << std::hex << bitsOf(got) << "), want "
                                 << want << " (bits " << bitsOf(want) << ")" << std::dec;
}

inline bool takes(std::uint32_t lanes, int lane) { return ((lanes >> lane) & 1u) != 0; }

// A NaN with a payload of its own, which no computed value carries.
constexpr std::uint32_t unwrittenBits = 0x7fc0beefu;

inline void markUnwritten(VoiceLanes::PerVoiceRun& values)
{
    for (auto& row : values)
        for (auto& value : row)
            std::memcpy(&value, &unwrittenBits, sizeof value);
}

// A run of the sequence: first every length from 1 to maxRun in turn, then random lengths; masks
// of all lanes, one lane, none, and random ones with holes.
struct Run
{
    std::uint32_t lanes;
    int numSamples;
};

inline Run nextRun(std::mt19937& random, int index)
{
    const int length = index < maxRun ? index + 1 : std::uniform_int_distribution<int>(1, maxRun)(random);
    switch (std::uniform_int_distribution<int>(0, 9)(random))
    {
        case 0:
        case 1:
        case 2:
            return {allLanes, length};
        case 3:
            return {1u << std::uniform_int_distribution<int>(0, numLanes - 1)(random), length};
        case 4:
            return {0u, length};
        default:
            return {std::uniform_int_distribution<std::uint32_t>(0, allLanes)(random), length};
    }
}

// Lane `lane`'s values of a run against those of its scalar object: a lane the run takes holds
// them in its first numSamples rows, and nothing else of the lane is written.
inline void expectLane(const VoiceLanes::PerVoiceRun& values, const Run& run, int lane, const float* expected,
                       const std::string& where)
{
    for (int k = 0; k < maxRun; ++k)
    {
        const bool written = takes(run.lanes, lane) && k < run.numSamples;
        const float value = values[(std::size_t) k][(std::size_t) lane];
        const auto got = bitsOf(value);
        if (written ? got == unwrittenBits || !same(value, expected[k]) : got != unwrittenBits)
        {
            ADD_FAILURE() << where << ": lane " << lane << ", sample " << k << " of " << run.numSamples << ": got "
                          << value << " (bits " << std::hex << got << "), want "
                          << (written ? "" : "it unwritten ") << (written ? expected[k] : 0.0f) << std::dec;
            return;
        }
    }
}
} // namespace laneRuns
