#include "engine/GlideLanes.h"

#include "engine/OnePole.h"

#include "support/InstructionSetCases.h"
#include "support/LaneRuns.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>

// Sixteen lanes played at random against sixteen plain one-pole loops: the same jumps, targets and
// coefficients, then runs over masks with holes. Every value of every run must be the same bits.
namespace
{
using laneRuns::numLanes;
using laneRuns::takes;

struct PlayCase
{
    std::string name;
    float coefficient;
    unsigned seed;
};

void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

// A lone value gliding, as a voice glides its velocity or an LFO depth.
struct PlainGlide
{
    float value = 0.0f, target = 0.0f;

    void render(float coef, float* out, int numSamples)
    {
        for (int k = 0; k < numSamples; ++k)
            out[k] = value = OnePole::step(value, target, coef);
    }
};

class GlideLanesMatch : public OnInstructionSet<std::tuple<PlayCase, InstructionSet>>
{
protected:
    std::mt19937 random;

    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; }

    // Velocities and LFO depths, values a step apart, and the values a fault could leave.
    float value()
    {
        constexpr float inf = std::numeric_limits<float>::infinity();
        if (chance(0.5))
            return std::uniform_real_distribution<float>(0.0f, 2.0f)(random);
        const std::array<float, 10> pool{0.0f, 1.0f, 2.0f, 0.5f, 1.0e-40f, -1.0f, 0.70000005f, 0.7f, std::nanf(""), inf};
        return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
    }
};

TEST_P(GlideLanesMatch, EveryLaneGlidesAsAPlainOnePole)
{
    const auto& c = std::get<0>(GetParam());
    random.seed(c.seed);
    GlideLanes lanes;
    std::array<PlainGlide, numLanes> plain;
    float coef = c.coefficient;
    lanes.setCoefficient(coef);

    alignas(64) GlideLanes::Values values;
    std::array<float, GlideLanes::maxRun> expected;
    for (int r = 0; r < 800 && !HasFailure(); ++r)
    {
        const std::string where = "run " + std::to_string(r);
        if (chance(0.005))
        {
            coef = chance(0.5) ? c.coefficient : OnePole::coefficient(0.01f, 48000.0f);
            lanes.setCoefficient(coef);
        }
        for (int lane = 0; lane < numLanes; ++lane)
        {
            auto& glide = plain[(std::size_t) lane];
            if (chance(0.06))
            {
                glide.value = value();
                lanes.set(lane, glide.value);
            }
            if (chance(0.1))
            {
                // Now and then onto the value itself, where the lane holds.
                glide.target = chance(0.2) ? glide.value : value();
                lanes.setTarget(lane, glide.target);
            }
        }

        const auto run = laneRuns::nextRun(random, r);
        laneRuns::markUnwritten(values);
        lanes.render(run.lanes, run.numSamples, values);
        for (int lane = 0; lane < numLanes; ++lane)
        {
            auto& glide = plain[(std::size_t) lane];
            const auto at = where + ", lane " + std::to_string(lane);
            if (takes(run.lanes, lane))
                glide.render(coef, expected.data(), run.numSamples);
            laneRuns::expectLane(values, run, lane, expected.data(), where);
            laneRuns::expectSame(lanes.getValue(lane), glide.value, at + ", value");
            laneRuns::expectSame(lanes.getTarget(lane), glide.target, at + ", target");
            EXPECT_EQ(lanes.isHeld(lane), OnePole::step(glide.value, glide.target, coef) == glide.value) << at;
        }
    }
}

// The voice's two glides at each rate (3 ms for the velocity, 10 ms for the LFO depths; at 1 Hz a
// step goes the whole way), and the two ends of the range.
const PlayCase playCases[] = {
    {"velocity 1 Hz", OnePole::coefficient(0.003f, 1.0f), 31},
    {"velocity 44k", OnePole::coefficient(0.003f, 44100.0f), 32},
    {"depth 48k", OnePole::coefficient(0.01f, 48000.0f), 33},
    {"depth 96k", OnePole::coefficient(0.01f, 96000.0f), 34},
    {"depth 192k", OnePole::coefficient(0.01f, 192000.0f), 35},
    {"coefficient 0", 0.0f, 36},
    {"coefficient 1", 1.0f, 37},
};

INSTANTIATE_TEST_SUITE_P(Play, GlideLanesMatch,
                         ::testing::Combine(::testing::ValuesIn(playCases), ::testing::ValuesIn(everyInstructionSet)),
                         InstructionSetTestName{});
} // namespace
