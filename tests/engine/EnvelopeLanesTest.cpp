#include "engine/EnvelopeLanes.h"

#include "reference/ReferenceSawEnvelope.h"
#include "support/InstructionSetCases.h"
#include "support/LaneRuns.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>

// Sixteen lanes played at random against sixteen scalar envelopes: the same notes, releases,
// parameter changes, clears and preparations, then runs over masks with holes. Every level of
// every run, and every stage and level between them, must be the same bits.
namespace
{
using laneRuns::numLanes;
using laneRuns::takes;
// The frozen plain envelope every lane is held to.
using Scalar = reference::Envelope;
using Stage = Scalar::Stage;

int numberOf(Envelope::Stage stage) { return static_cast<int>(stage); }
int numberOf(Stage stage) { return static_cast<int>(stage); }

struct PlayCase
{
    std::string name;
    double sampleRate;
    unsigned seed;
    double eventChance; // per lane and run
    int runs = 700;
};

void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

// What the play went through, so that a case shows it reached the states it is meant to test.
struct Seen
{
    bool noteOnInDecay = false, noteOnInRelease = false, noteOffWhileIdle = false, changeMidStage = false;
    bool everyStageAtOnce = false, heldRun = false;
};

class EnvelopeLanesMatch : public OnInstructionSet<std::tuple<PlayCase, InstructionSet>>
{
protected:
    EnvelopeLanes lanes;
    std::array<Scalar, numLanes> scalar;
    std::mt19937 random;
    Seen seen;
    // Each lane's last attack, decay, sustain and release.
    std::array<std::array<float, 4>, numLanes> lastValues{};

    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; }

    template <typename T, std::size_t n>
    T pick(const std::array<T, n>& pool)
    {
        return pool[std::uniform_int_distribution<std::size_t>(0, n - 1)(random)];
    }

    // Times as counts of samples at the case's rate, from none and negative to longer than a run
    // sequence, and the values that are no time at all.
    float time(double sampleRate)
    {
        constexpr float inf = std::numeric_limits<float>::infinity();
        const float samples = pick(std::array<float, 10>{0.0f, -3.0f, 1.0f, 2.0f, 7.0f, 40.0f, 300.0f, 300.0f, 3000.0f, 30000.0f});
        if (chance(0.03))
            return pick(std::array<float, 4>{std::nanf(""), -0.0f, inf, -inf});
        return static_cast<float>(samples / sampleRate);
    }

    float sustain()
    {
        if (chance(0.3))
            return std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
        return pick(std::array<float, 8>{0.0f, 1.0f, std::nanf(""), 0.5f, 0.7f, -0.2f, 1.5f, 1.0e-7f});
    }

    void expectSameState(int lane, const std::string& where)
    {
        const auto& env = scalar[(std::size_t) lane];
        EXPECT_EQ(numberOf(lanes.getStage(lane)), numberOf(env.getStage())) << where << ", lane " << lane;
        EXPECT_EQ(lanes.isIdle(lane), env.isIdle()) << where << ", lane " << lane;
        laneRuns::expectSame(lanes.getLevel(lane), env.getLevel(), where + ", lane " + std::to_string(lane));
    }

    void playEvent(int lane, double sampleRate)
    {
        auto& env = scalar[(std::size_t) lane];
        const double which = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        if (which < 0.4)
        {
            // Often only one value changes, or none, so the cached coefficients are tested too.
            auto values = lastValues[(std::size_t) lane];
            const int changed = std::uniform_int_distribution<int>(0, 5)(random);
            if (changed == 4)
                values = {time(sampleRate), time(sampleRate), sustain(), time(sampleRate)};
            else if (changed < 4)
                values[(std::size_t) changed] = changed == 2 ? sustain() : time(sampleRate);
            lastValues[(std::size_t) lane] = values;
            if (env.getStage() != Stage::Idle)
                seen.changeMidStage = true;
            env.setParameters(values[0], values[1], values[2], values[3]);
            lanes.setParameters(lane, values[0], values[1], values[2], values[3]);
        }
        else if (which < 0.7)
        {
            seen.noteOnInDecay |= env.getStage() == Stage::Decay;
            seen.noteOnInRelease |= env.getStage() == Stage::Release;
            env.noteOn();
            lanes.noteOn(lane);
        }
        else if (which < 0.96)
        {
            seen.noteOffWhileIdle |= env.isIdle();
            env.noteOff();
            lanes.noteOff(lane);
        }
        else
        {
            env = Scalar();
            env.prepare(sampleRate);
            lanes.clear(lane);
        }
    }

    void noteWhatTheRunSees(const laneRuns::Run& run)
    {
        std::set<Stage> stages;
        bool held = run.lanes != 0;
        for (int lane = 0; lane < numLanes; ++lane)
        {
            auto env = scalar[(std::size_t) lane];
            stages.insert(env.getStage());
            if (takes(run.lanes, lane))
            {
                const float before = env.getLevel();
                const auto stage = env.getStage();
                const bool moves = stage == Stage::Attack || stage == Stage::Decay || stage == Stage::Release
                                   || env.nextSample() != before;
                held = held && !moves;
            }
        }
        seen.everyStageAtOnce |= stages.size() == 5;
        seen.heldRun |= held;
    }
};

TEST_P(EnvelopeLanesMatch, EveryLaneStepsAsItsScalarEnvelope)
{
    const auto& c = std::get<0>(GetParam());
    random.seed(c.seed);
    double rate = c.sampleRate;
    lanes.prepare(rate);
    for (auto& env : scalar)
        env.prepare(rate);

    alignas(64) EnvelopeLanes::Levels levels;
    std::array<float, EnvelopeLanes::maxRun> expected;
    for (int r = 0; r < c.runs && !HasFailure(); ++r)
    {
        const std::string where = "run " + std::to_string(r);
        if (chance(0.005))
        {
            // A new rate, or the same again: either way every lane recomputes at its next change.
            rate = chance(0.5) ? c.sampleRate : pick(std::array<double, 4>{1.0, 44100.0, 96000.0, 0.5});
            lanes.prepare(rate);
            for (auto& env : scalar)
                env.prepare(rate);
        }
        for (int lane = 0; lane < numLanes; ++lane)
            if (chance(c.eventChance))
            {
                playEvent(lane, rate);
                expectSameState(lane, where + ", after an event");
            }

        const auto run = laneRuns::nextRun(random, r);
        noteWhatTheRunSees(run);
        laneRuns::markUnwritten(levels);
        lanes.render(run.lanes, run.numSamples, levels);
        for (int lane = 0; lane < numLanes; ++lane)
        {
            if (takes(run.lanes, lane))
                for (int k = 0; k < run.numSamples; ++k)
                    expected[(std::size_t) k] = scalar[(std::size_t) lane].nextSample();
            laneRuns::expectLane(levels, run, lane, expected.data(), where);
            expectSameState(lane, where);
        }
    }

    if (c.eventChance > 0.01)
    {
        EXPECT_TRUE(seen.noteOnInDecay) << "no note started during a decay";
        EXPECT_TRUE(seen.noteOnInRelease) << "no note started during a release";
        EXPECT_TRUE(seen.noteOffWhileIdle) << "no note released while idle";
        EXPECT_TRUE(seen.changeMidStage) << "no parameters changed during a stage";
        EXPECT_TRUE(seen.everyStageAtOnce) << "the lanes were never in all five stages at once";
    }
    else
        EXPECT_TRUE(seen.heldRun) << "no run had all its lanes held";
}

const PlayCase playCases[] = {
    {"1 Hz", 1.0, 11, 0.08},
    {"44k", 44100.0, 12, 0.08},
    {"48k", 48000.0, 13, 0.08},
    {"96k", 96000.0, 14, 0.08},
    {"192k", 192000.0, 15, 0.08},
    {"44k busy", 44100.0, 16, 0.4},
    // Few events: lanes settle on their sustain for whole runs, where a lane only copies its level.
    {"44k long holds", 44100.0, 17, 0.002, 3000},
    {"192k long holds", 192000.0, 18, 0.002, 3000},
};

INSTANTIATE_TEST_SUITE_P(Play, EnvelopeLanesMatch,
                         ::testing::Combine(::testing::ValuesIn(playCases), ::testing::ValuesIn(everyInstructionSet)),
                         InstructionSetTestName{});

// A cleared lane is a prepared envelope that was never used, whatever it went through: it waits
// for its first parameters, and a note without them stays at 0 in its attack, as a plain envelope's does.
TEST(EnvelopeLanes, AClearedLaneIsAFreshPreparedEnvelope)
{
    EnvelopeLanes lanes;
    lanes.prepare(48000.0);
    lanes.setParameters(3, 0.01f, 0.1f, 0.5f, 0.2f);
    lanes.noteOn(3);
    alignas(64) EnvelopeLanes::Levels levels;
    lanes.render(1u << 3, 64, levels);
    ASSERT_GT(lanes.getLevel(3), 0.0f);

    lanes.clear(3);
    EXPECT_TRUE(lanes.isIdle(3));
    EXPECT_EQ(lanes.getLevel(3), 0.0f);

    Scalar fresh;
    fresh.prepare(48000.0);
    fresh.noteOn();
    lanes.noteOn(3);
    std::array<float, 64> expected;
    const auto renderFresh = [&] {
        for (auto& level : expected)
            level = fresh.nextSample();
    };
    renderFresh();
    lanes.render(1u << 3, 64, levels);
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ(levels[(std::size_t) k][3], expected[(std::size_t) k]) << k;

    // The same parameters as before the clear are computed anew, not taken as cached.
    lanes.clear(3);
    fresh = Scalar();
    fresh.prepare(48000.0);
    fresh.setParameters(0.01f, 0.1f, 0.5f, 0.2f);
    lanes.setParameters(3, 0.01f, 0.1f, 0.5f, 0.2f);
    fresh.noteOn();
    lanes.noteOn(3);
    renderFresh();
    lanes.render(1u << 3, 64, levels);
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ(levels[(std::size_t) k][3], expected[(std::size_t) k]) << k;
}
} // namespace
