/*
 * Checks that LfoPitchRatios, built on an LfoBus holding a block of LFO values, hands out one
 * array of ratios exp2(depth * value / 12) per depth. Asking again for a depth within the block
 * returns the same array, and newBlock recomputes from the current values. It returns null when it
 * can hold no further array, when the block is longer than maxBlockSize, or when the bus has no
 * values.
 */
#include "engine/LfoPitchRatios.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A block of LFO values on a bus, with the shared ratios of it.
struct SharedRatios
{
    explicit SharedRatios(int numSamples) : values((size_t) numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            values[(size_t) i] = std::sin(0.05f * (float) i);
        bus = {values.data(), numSamples};
    }

    std::vector<float> values;
    LfoBus bus;
    LfoPitchRatios ratios{bus};
};

// Compares bit patterns, so the shared array must equal what a voice computing exp2 itself would
// get, not merely come close.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(LfoPitchRatios, OneArrayPerDepthComputedAsEachVoiceWouldAndRenewedEveryBlock)
{
    SharedRatios shared(512);
    const float depth = 0.8f;
    const float* first = shared.ratios.ratiosFor(depth);
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(sameBits(first[i], std::exp2(depth * shared.values[(size_t) i] / 12.0f))) << i;

    EXPECT_EQ(shared.ratios.ratiosFor(depth), first);

    // One unit in the last place away is another depth with ratios of its own.
    const float nextDepth = std::nextafter(depth, 1.0f);
    const float* next = shared.ratios.ratiosFor(nextDepth);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, first);
    EXPECT_TRUE(sameBits(next[100], std::exp2(nextDepth * shared.values[100] / 12.0f)));

    shared.values.assign(512, 0.5f);
    shared.ratios.newBlock();
    const float* renewed = shared.ratios.ratiosFor(depth);
    ASSERT_NE(renewed, nullptr);
    EXPECT_TRUE(sameBits(renewed[7], std::exp2(depth * 0.5f / 12.0f)));
}

TEST(LfoPitchRatios, NothingSharedWhenFullForTheBlockTooLongOrWithoutValues)
{
    SharedRatios shared(256);
    int held = 0;
    // Asks for depths 0.1 apart until null comes back, counting how many arrays one block can
    // hold.
    for (float depth = 0.1f; shared.ratios.ratiosFor(depth) != nullptr; depth += 0.1f)
        ++held;
    EXPECT_GE(held, 2);
    shared.ratios.newBlock();
    EXPECT_NE(shared.ratios.ratiosFor(5.0f), nullptr) << "a new block frees every array";

    SharedRatios tooLong(LfoPitchRatios::maxBlockSize + 1);
    EXPECT_EQ(tooLong.ratios.ratiosFor(0.5f), nullptr);

    LfoBus none;
    LfoPitchRatios empty(none);
    EXPECT_EQ(empty.ratiosFor(0.5f), nullptr);
}

TEST(LfoPitchRatios, RatioIsExactlyOneAtAnIgnoredDepth)
{
    EXPECT_EQ(LfoPitchRatios::ratio(0.0001f, 1.0f), 1.0f);
    // A depth of 12 with an LFO value of 1 is one octave, so the ratio is exactly 2.
    EXPECT_EQ(LfoPitchRatios::ratio(12.0f, 1.0f), 2.0f);
}
} // namespace
