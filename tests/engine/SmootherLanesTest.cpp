#include "engine/SmootherLanes.h"

#include "support/InstructionSetCases.h"
#include "support/LaneRuns.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>

// Sixteen lanes played at random against sixteen framework smoothers: the same targets, jumps and
// resets, then runs over masks with holes. Every value of every run, and every current value,
// target and ramp state between them, must be the same bits.
namespace
{
using laneRuns::numLanes;
using laneRuns::takes;

struct PlayCase
{
    std::string name;
    double sampleRate;
    double rampSeconds;
    unsigned seed;
};

void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

// Values of each kind of ramp: for a multiplicative one, values far apart on either side of 1 (the
// cutoff's 20 Hz to 20 kHz and beyond) and of either sign, never 0, which such a ramp cannot reach.
template <typename SmoothingType>
std::array<float, 10> pool()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    if constexpr (std::is_same_v<SmoothingType, juce::ValueSmoothingTypes::Multiplicative>)
        return {20.0f, 20000.0f, 440.0f, 1.0f, 1.0e-30f, 1.0e30f, -3.0f, 0.5f, 19999.0f, 2.0e-6f};
    else
        return {0.0f, 1.0f, -1.0f, 0.5f, 1.0e-3f, 0.25f, 1.0e6f, -0.0f, std::nanf(""), inf};
}

template <typename SmoothingType>
class SmootherPlay
{
public:
    explicit SmootherPlay(const PlayCase& c) : play(c), random(c.seed) {}

    void run()
    {
        reset(play.sampleRate, play.rampSeconds);
        alignas(64) VoiceLanes::PerVoiceRun values;
        std::array<float, VoiceLanes::maxRun> expected;
        for (int r = 0; r < 800 && !::testing::Test::HasFailure(); ++r)
        {
            const std::string where = "run " + std::to_string(r);
            if (chance(0.005))
                reset(chance(0.5) ? play.sampleRate : 48000.0, pick(std::array<double, 3>{0.02, 0.0, 0.0005}));
            for (int lane = 0; lane < numLanes; ++lane)
                if (chance(0.1))
                {
                    playEvent(lane);
                    expectSameState(lane, where + ", after an event");
                }

            const auto run = laneRuns::nextRun(random, r);
            laneRuns::markUnwritten(values);
            lanes.render(run.lanes, run.numSamples, values);
            for (int lane = 0; lane < numLanes; ++lane)
            {
                if (takes(run.lanes, lane))
                    for (int k = 0; k < run.numSamples; ++k)
                        expected[(std::size_t) k] = scalar[(std::size_t) lane].getNextValue();
                laneRuns::expectLane(values, run, lane, expected.data(), where);
                expectSameState(lane, where);
            }
        }
        if (std::floor(play.rampSeconds * play.sampleRate) > 0.0)
        {
            EXPECT_TRUE(retargetedMidRamp) << "no ramp was given a new target before it ended";
        }
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; }

    template <typename T, std::size_t n>
    T pick(const std::array<T, n>& values)
    {
        return values[std::uniform_int_distribution<std::size_t>(0, n - 1)(random)];
    }

    void reset(double sampleRate, double rampSeconds)
    {
        lanes.reset(sampleRate, rampSeconds);
        for (auto& smoother : scalar)
            smoother.reset(sampleRate, rampSeconds);
    }

    void playEvent(int lane)
    {
        auto& smoother = scalar[(std::size_t) lane];
        // Now and then the same target again, which changes nothing.
        const float value = chance(0.15) ? smoother.getTargetValue() : pick(pool<SmoothingType>());
        if (chance(0.85))
        {
            retargetedMidRamp |= smoother.isSmoothing() && value != smoother.getTargetValue();
            smoother.setTargetValue(value);
            lanes.setTargetValue(lane, value);
        }
        else
        {
            smoother.setCurrentAndTargetValue(value);
            lanes.setCurrentAndTargetValue(lane, value);
        }
    }

    void expectSameState(int lane, const std::string& where)
    {
        const auto& smoother = scalar[(std::size_t) lane];
        const auto at = where + ", lane " + std::to_string(lane);
        laneRuns::expectSame(lanes.getCurrentValue(lane), smoother.getCurrentValue(), at + ", current value");
        laneRuns::expectSame(lanes.getTargetValue(lane), smoother.getTargetValue(), at + ", target");
        EXPECT_EQ(lanes.isSmoothing(lane), smoother.isSmoothing()) << where << ", lane " << lane;
    }

    const PlayCase& play;
    std::mt19937 random;
    SmootherLanes<SmoothingType> lanes;
    std::array<juce::SmoothedValue<float, SmoothingType>, numLanes> scalar;
    bool retargetedMidRamp = false;
};

class SmootherLanesMatch : public OnInstructionSet<std::tuple<PlayCase, InstructionSet>>
{
};

TEST_P(SmootherLanesMatch, LinearLanesRampAsTheFrameworksSmoothers)
{
    SmootherPlay<juce::ValueSmoothingTypes::Linear>(std::get<0>(GetParam())).run();
}

TEST_P(SmootherLanesMatch, MultiplicativeLanesRampAsTheFrameworksSmoothers)
{
    SmootherPlay<juce::ValueSmoothingTypes::Multiplicative>(std::get<0>(GetParam())).run();
}

// 20 ms at each rate, as the voice ramps; at 1 Hz that is no step at all, so every target is a
// jump. Ramps of a few steps end inside a run; one of a second runs over many.
const PlayCase playCases[] = {
    {"1 Hz", 1.0, 0.02, 21},
    {"44k", 44100.0, 0.02, 22},
    {"48k", 48000.0, 0.02, 23},
    {"96k", 96000.0, 0.02, 24},
    {"192k", 192000.0, 0.02, 25},
    {"44k ramps of 22 steps", 44100.0, 0.0005, 26},
    {"48k ramps of a second", 48000.0, 1.0, 27},
};

INSTANTIATE_TEST_SUITE_P(Play, SmootherLanesMatch,
                         ::testing::Combine(::testing::ValuesIn(playCases), ::testing::ValuesIn(everyInstructionSet)),
                         InstructionSetTestName{});

// Before any reset the lanes hold what a default framework smoother holds, and a target is a jump.
TEST(SmootherLanes, StartAtTheFrameworksDefaultValuesWithoutRamps)
{
    SmootherLanes<juce::ValueSmoothingTypes::Linear> linear;
    SmootherLanes<juce::ValueSmoothingTypes::Multiplicative> multiplicative;
    EXPECT_EQ(linear.getCurrentValue(0), juce::SmoothedValue<float>().getCurrentValue());
    EXPECT_EQ(multiplicative.getCurrentValue(0),
              (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>().getCurrentValue()));

    linear.setTargetValue(5, 3.0f);
    multiplicative.setTargetValue(5, 3.0f);
    EXPECT_FALSE(linear.isSmoothing(5));
    EXPECT_FALSE(multiplicative.isSmoothing(5));
    EXPECT_EQ(linear.getCurrentValue(5), 3.0f);
    EXPECT_EQ(multiplicative.getCurrentValue(5), 3.0f);
}
} // namespace
