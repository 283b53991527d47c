#include "engine/VectorMath.h"
#include "support/InstructionSetCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
using VectorMath = OnInstructionSet<InstructionSet>;

// Every count up to a few vectors of the widest set, so whole vectors, a partial last one and no
// value at all are met; the values past the count must stay as they were.
template <typename Function, typename Expected>
void checkEveryCount(Function function, Expected expected, float lowest, float highest, float relativeTolerance)
{
    constexpr float untouched = -7.0f;
    for (int count = 0; count <= 37; ++count)
    {
        std::vector<float> in((size_t) count), out((size_t) count + 16, untouched);
        for (int k = 0; k < count; ++k)
            in[(size_t) k] = lowest + (highest - lowest) * (float) k / 37.0f;

        function(in.data(), out.data(), count);

        for (int k = 0; k < count; ++k)
        {
            const float want = expected(in[(size_t) k]);
            EXPECT_NEAR(out[(size_t) k], want, relativeTolerance * std::max(1.0f, std::abs(want)))
                << "count " << count << ", value " << in[(size_t) k];
        }
        for (size_t k = (size_t) count; k < out.size(); ++k)
            EXPECT_EQ(out[k], untouched) << "count " << count << " wrote past its end";
    }
}

TEST_P(VectorMath, SinesOfCyclesFollowTheLibrary)
{
    checkEveryCount(::VectorMath::sineOfCycles,
                    [](float x) { return std::sin(2.0f * 3.14159265f * x); }, 0.0f, 0.9999f, 2.0e-6f);
}

// The filter's angles run from 10 Hz up to 0.45 of the rate, where the tan is largest.
TEST_P(VectorMath, TangentsFollowTheLibrary)
{
    checkEveryCount(::VectorMath::tangents, [](float x) { return std::tan(x); }, 1.0e-4f, 0.45f * 3.14159265f,
                    1.0e-6f);
}

// A value's result is its own, whatever stands beside it in the array: voices side by side in lanes
// must each sound as they would alone, one of them broken by a value that is not finite included.
TEST_P(VectorMath, AValuesResultDoesNotDependOnItsNeighbours)
{
    constexpr int count = 32;
    const float neighbours[] = {0.0f, 0.3f, 7.5f, 1.0e30f, std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()};
    for (const auto function : {::VectorMath::sineOfCycles, ::VectorMath::tangents})
        for (int k = 0; k < count; ++k)
        {
            // Phases and angles of every kind the voices give, the quarter and half turns between.
            const float value = 0.05f * (float) k;
            float alone[count] = {}, single[count];
            alone[k] = value;
            function(alone, single, count);
            for (const float neighbour : neighbours)
            {
                float in[count], out[count];
                std::fill(std::begin(in), std::end(in), neighbour);
                in[k] = value;
                function(in, out, count);
                EXPECT_EQ(out[k], single[k]) << "value " << value << " beside " << neighbour;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(EveryInstructionSet, VectorMath, ::testing::ValuesIn(everyInstructionSet),
                         InstructionSetTestName());
} // namespace
