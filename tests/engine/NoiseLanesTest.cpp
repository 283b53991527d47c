#include "engine/NoiseLanes.h"
#include "support/InstructionSetCases.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int numLanes = NoiseLanes::numLanes;
constexpr std::uint32_t allLanes = 0xFFFFFFFFU;

struct Draws
{
    std::uint32_t lanes;
    int numSamples;
};

// A table row: how the lanes are seeded, then the runs drawn one after another.
struct Case
{
    std::string name;
    std::vector<std::int64_t> (*seeds)();
    std::vector<Draws> runs;
};

// The seed whose next draw makes the given integer (the multiplier is odd, so it has an inverse
// modulo 2^64, found by Newton's iteration, each round doubling the correct bits).
std::int64_t seedDrawing(std::uint32_t integer)
{
    constexpr std::uint64_t multiplier = 0x5DEECE66DULL;
    std::uint64_t inverse = multiplier;
    for (int round = 0; round < 6; ++round)
        inverse *= 2 - multiplier * inverse;
    const std::uint64_t next = (std::uint64_t) integer << 16;
    return (std::int64_t) (((next - 11) * inverse) & ((1ULL << 48) - 1));
}

// Every lane from the system's own way of seeding: full 64-bit seeds, negative ones and those with
// bits above 48 among them.
std::vector<std::int64_t> drawnSeeds()
{
    juce::Random random(0x7A3C5E);
    std::vector<std::int64_t> seeds;
    for (int lane = 0; lane < numLanes; ++lane)
        seeds.push_back(random.nextInt64());
    return seeds;
}

// The edges of a seed and of a draw: the extreme 64-bit seeds, seeds that differ only above bit 48,
// and seeds whose first draw is 0, the largest float below 1, or one that rounds to 1.
std::vector<std::int64_t> edgeSeeds()
{
    std::vector<std::int64_t> seeds{0,
                                    1,
                                    -1,
                                    std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::int64_t>::max(),
                                    (std::int64_t) 1 << 48,
                                    ((std::int64_t) 1 << 48) - 1,
                                    ((std::int64_t) 0x1234 << 48) | 42,
                                    -((std::int64_t) 1 << 48) + 42,
                                    seedDrawing(0),
                                    seedDrawing(0xFFFFFF7FU),
                                    seedDrawing(0xFFFFFF80U),
                                    seedDrawing(0xFFFFFFFFU),
                                    seedDrawing(0x80000000U)};
    const auto drawn = drawnSeeds();
    seeds.insert(seeds.end(), drawn.begin() + (long) seeds.size(), drawn.end());
    return seeds;
}

// Many runs of random masks and lengths from a fixed generator: whole vectors and their holes on
// every set, lone lanes, and the lengths between.
std::vector<Draws> randomRuns()
{
    juce::Random random(91);
    std::vector<Draws> runs;
    for (int r = 0; r < 120; ++r)
    {
        const auto bits = (std::uint32_t) random.nextInt();
        // A third of the masks whole, a third random, a third sparse.
        const std::uint32_t lanes = r % 3 == 0 ? allLanes : r % 3 == 1 ? bits : bits & (std::uint32_t) random.nextInt();
        runs.push_back({lanes, 1 + random.nextInt(NoiseLanes::maxRun)});
    }
    return runs;
}

const Case cases[] = {
    {"all lanes", drawnSeeds, {{allLanes, 64}, {allLanes, 64}, {allLanes, 1}}},
    {"one lane", drawnSeeds, {{1U << 5, 1}, {1U << 5, 7}, {1U << 5, 8}, {1U << 5, 63}, {1U << 5, 64}}},
    {"one voice", drawnSeeds, {{1U | 1U << 16, 64}, {1U | 1U << 16, 13}, {1U << 3 | 1U << 19, 64}}},
    {"masks with holes", drawnSeeds,
     {{0xFFFF7FFFU, 64}, {0x0F0F0F0FU, 63}, {0x0000FFFFU, 8}, {0xFFFF0000U, 7}, {0x55555555U, 64}, {0x80000001U, 1}}},
    {"run lengths", drawnSeeds,
     {{allLanes, 1}, {allLanes, 7}, {allLanes, 8}, {allLanes, 63}, {allLanes, 64}, {allLanes, 0}, {0x00FF00FFU, 0}}},
    {"mixed runs", drawnSeeds,
     {{allLanes, 3}, {0x000F000FU, 64}, {allLanes, 17}, {1U << 31, 2}, {0xFFFF00FFU, 33}, {allLanes, 9}}},
    {"edge seeds", edgeSeeds, {{allLanes, 1}, {0xAAAAAAAAU, 1}, {0x55555555U, 64}, {allLanes, 64}}},
    {"edge seeds alone", edgeSeeds, {{0x00003FFFU, 1}, {0x00003FFFU, 5}}},
    {"random masks and lengths", drawnSeeds, randomRuns()},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::uint32_t bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

using NoiseLanesDraws = OnInstructionSet<std::tuple<Case, InstructionSet>>;

// Every lane against a juce::Random of the same seed, bit for bit, after every run: the drawn
// values, the seed it then holds, and the lanes and rows the run must leave as they were.
TEST_P(NoiseLanesDraws, EqualJuceRandomBitForBit)
{
    const Case& c = std::get<0>(GetParam());
    const auto seeds = c.seeds();
    NoiseLanes lanes;
    std::vector<juce::Random> expected;
    for (int lane = 0; lane < numLanes; ++lane)
    {
        lanes.setSeed(lane, seeds[(size_t) lane]);
        expected.emplace_back(seeds[(size_t) lane]);
    }

    constexpr float untouched = -2.0f;
    alignas(64) NoiseLanes::Values values;
    for (size_t r = 0; r < c.runs.size(); ++r)
    {
        const Draws run = c.runs[r];
        for (auto& row : values)
            row.fill(untouched);

        lanes.nextFloats(run.lanes, run.numSamples, values);

        for (int lane = 0; lane < numLanes; ++lane)
        {
            const bool drawn = ((run.lanes >> lane) & 1U) != 0;
            for (int k = 0; k < NoiseLanes::maxRun; ++k)
            {
                const float want = drawn && k < run.numSamples ? expected[(size_t) lane].nextFloat() : untouched;
                const float got = values[(size_t) k][(size_t) lane];
                ASSERT_EQ(bitsOf(got), bitsOf(want)) << "run " << r << ", lane " << lane << ", sample " << k
                                                     << ": " << got << " for " << want;
            }
            ASSERT_EQ(lanes.getSeed(lane), expected[(size_t) lane].getSeed()) << "run " << r << ", lane " << lane;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryInstructionSet, NoiseLanesDraws,
                         ::testing::Combine(::testing::ValuesIn(cases), ::testing::ValuesIn(everyInstructionSet)),
                         InstructionSetTestName());
} // namespace
