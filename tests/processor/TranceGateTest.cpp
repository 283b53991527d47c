/*
 * Tests TranceGate by running blocks of constant input through its process call; with an input of
 * 1 the output samples are the gate's gain. Most cases run at a 1 Hz sample rate and 3.75 BPM, so
 * each step is a whole number of samples and smoothing settles within one sample. This lets whole
 * blocks be compared exactly with openSteps, which expands a pattern string into gains for each
 * sample. A gate is prepared once and keeps its step count and smoothed gain between process
 * calls, so tests that call run repeatedly on one gate depend on the order of those calls.
 */
#include "processor/TranceGate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();
constexpr float notANumberF = std::numeric_limits<float>::quiet_NaN();
constexpr float infiniteF = std::numeric_limits<float>::infinity();

// The patterns as the musician sees them, in the order of the "gatePattern" choices.
const char* const patternSteps[] { "..X...X...X...X.", "XX.XX.XXXX.XX.XX", "X.XX.XX.X.XX.XX.",
                                   "XXX.XXX.XX..X.X.", "X.X.X.X.X.X.X.X.", "XXXX....XXXX..X." };
// Offbeat and halfTime index patternSteps; sixteenths indexes the rate choices 1/8, 1/16 and 1/32.
constexpr int offbeat = 0, halfTime = 5, sixteenths = 1;

struct Settings
{
    // Raw float parameter values as process takes them; the defaults are gate on, the offbeat
    // pattern at 1/16, full depth and the shortest smoothing.
    float on = 1.0f, pattern = offbeat, rate = sixteenths, depth = 1.0f, smooth = 0.0f;
};

// At a working rate of 1 Hz even the shortest smoothing settles within one sample, and 3.75 BPM
// moves 1/16 beat a sample: a 1/32 step lasts 2 samples, a 1/16 step 4 and a 1/8 step 8.
constexpr double exactRate = 1.0, exactBpm = 3.75;

struct Gate
{
    explicit Gate(double fs) { gate.prepare(fs); }

    // Every sample starts at input, so with the default of 1 the output is the gain; the null
    // right channel makes the run mono.
    std::vector<float> run(int n, const Settings& s, double bpm, double ppq = 0.0, bool playing = true,
                           float input = 1.0f)
    {
        std::vector<float> block(static_cast<size_t>(n), input);
        gate.process(block.data(), nullptr, n, s.on, s.pattern, s.rate, s.depth, s.smooth, bpm, ppq, playing);
        return block;
    }

    TranceGate gate;
};

// The step is firstStep plus whole steps elapsed, wrapped to the 16-step pattern; for example,
// with 4 samples per step and firstStep 2, sample 5 reads step 3.
std::vector<float> openSteps(int pattern, int samplesPerStep, int numSamples, int firstStep = 0)
{
    std::vector<float> gains;
    for (int i = 0; i < numSamples; ++i)
        gains.push_back(patternSteps[pattern][(firstStep + i / samplesPerStep) % 16] == 'X' ? 1.0f : 0.0f);
    return gains;
}
} // namespace

TEST(TranceGate, EachPatternOpensItsStepsAtEachRate)
{
    const int samplesPerStep[] { 8, 4, 2 }; // "1/8", "1/16", "1/32"
    for (int pattern = 0; pattern < 6; ++pattern)
        for (int rate = 0; rate < 3; ++rate)
        {
            SCOPED_TRACE(testing::Message() << "pattern " << pattern << " rate " << rate);
            Settings s;
            s.pattern = static_cast<float>(pattern);
            s.rate = static_cast<float>(rate);
            // 32 steps, so the pattern runs twice and the wrap from step 15 back to 0 is checked.
            const int n = 32 * samplesPerStep[rate]; // two passes
            Gate gate(exactRate);
            EXPECT_EQ(gate.run(n, s, exactBpm), openSteps(pattern, samplesPerStep[rate], n));
        }
}

TEST(TranceGate, SixteenthStepsLastAnEighthSecondAt120Bpm)
{
    Settings s;
    s.pattern = 4; // Staccato: open on even steps
    Gate gate(44100.0);
    // At 120 BPM a beat is 22050 samples and a 1/16 step is 5512.5 samples; two four-beat bars are
    // 176400 samples.
    const auto out = gate.run(2 * 88200, s, 120.0); // two bars
    for (int step = 0; step < 32; ++step)
    {
        // Middle of each step, about 2756 samples in, long after the shortest smoothing has
        // settled.
        const auto middle = static_cast<size_t>(step * 5512.5 + 2756.0);
        EXPECT_NEAR(out[middle], step % 2 == 0 ? 1.0f : 0.0f, 1e-4f) << "step " << step;
    }
}

TEST(TranceGate, DepthSetsTheClosedGain)
{
    // The closed gain is 1 - depth held to [0,1]: depth 0.9 gives 0.1 and 2 gives 0, while -1 and
    // NaN give 1 and +inf gives 0.
    const struct { float depth, closedGain; } cases[] {
        { 0.0f, 1.0f }, { 0.5f, 0.5f }, { 0.9f, 0.1f }, { 1.0f, 0.0f }, { 2.0f, 0.0f },
        { -1.0f, 1.0f }, { notANumberF, 1.0f }, { infiniteF, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.depth);
        Settings s;
        s.depth = c.depth;
        Gate gate(exactRate);
        const auto out = gate.run(12, s, exactBpm); // steps 0 and 1 closed, step 2 open
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(out[static_cast<size_t>(i)], c.closedGain, 1e-6f);
        // Open steps reach exactly 1 at any depth.
        EXPECT_EQ(out[8], 1.0f);
    }
}

TEST(TranceGate, SmoothingTimeFollowsGateSmooth)
{
    // The time constant is 0.5 ms + 25 ms·smooth², with smooth held to [0,1] and NaN read as 0;
    // for example, 0.5 gives 0.5 + 6.25 = 6.75 ms.
    const struct { float smooth; double seconds; } cases[] {
        { 0.25f, 0.0020625 }, { 0.5f, 0.00675 }, { 1.0f, 0.0255 },       { 0.0f, 0.0005 },
        { -1.0f, 0.0005 },    { 5.0f, 0.0255 },  { notANumberF, 0.0005 }, { infiniteF, 0.0255 },
    };
    constexpr double fs = 48000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.smooth);
        Settings s;
        s.smooth = c.smooth;
        Gate gate(fs);
        const auto out = gate.run(2, s, 120.0); // a closed step from a fully open gain
        const double perSample = std::exp(-1.0 / (fs * c.seconds));
        // The gain starts fully open and step 0 of offbeat is closed at full depth, so each sample
        // multiplies the gain by the factor once.
        EXPECT_NEAR(out[0], perSample, 1e-6);
        EXPECT_NEAR(out[1], perSample * perSample, 1e-6);
    }
}

TEST(TranceGate, NegativePositionsWrapToTheEndOfThePattern)
{
    // Half-time: XXXX....XXXX..X.
    const struct { double ppq; int step; } cases[] {
        { -0.25, 15 }, { -0.5, 14 }, { -0.75, 13 }, { -1.0, 12 }, { -4.25, 15 }, { -1000.5, 14 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ppq);
        Settings s;
        s.pattern = halfTime;
        Gate gate(exactRate);
        EXPECT_EQ(gate.run(12, s, exactBpm, c.ppq), openSteps(halfTime, 4, 12, c.step));
    }
}

TEST(TranceGate, WithoutHostPositionItRunsItsOwnAndJumpsWhenPlayStarts)
{
    Settings s;
    s.pattern = 1;
    Gate blocks(44100.0), once(44100.0);
    // Stopped, each block's ppq is ignored and the gate's own count carries across blocks, so the
    // split run equals one run.
    auto out = blocks.run(30000, s, 138.0, 17.3, false);
    const auto second = blocks.run(50000, s, 138.0, 2.9, false);
    out.insert(out.end(), second.begin(), second.end());
    EXPECT_EQ(out, once.run(80000, s, 138.0, 0.0, false));

    Gate gate(exactRate);
    gate.run(8, s, exactBpm, 0.0, false);                                        // runs on to step 2
    EXPECT_EQ(gate.run(4, s, exactBpm, 0.0, false), std::vector<float>(4, 0.0f)); // step 2 of 3-3-2 is closed
    EXPECT_EQ(gate.run(4, s, exactBpm, 0.0, true), std::vector<float>(4, 1.0f));  // the host says step 0
}

TEST(TranceGate, SwitchedOffItGlidesOpenThenLeavesSamplesUntouched)
{
    Settings closing;
    closing.smooth = 1.0f;
    Gate gate(44100.0);
    // smooth 1 gives a 25.5 ms time constant, and 5000 samples are about 4.4 of them, so on closed
    // step 0 the gain falls below 2%.
    EXPECT_LT(gate.run(5000, closing, 120.0).back(), 0.02f); // held on closed step 0

    Settings off = closing;
    off.on = 0.0f;
    float previous = 0.0f;
    int blocks = 0;
    // Switched off, the gain must never fall while it glides open; the loop counts blocks until
    // one passes the input unchanged.
    for (;; ++blocks)
    {
        ASSERT_LT(blocks, 100) << "the gain never settled open";
        const auto out = gate.run(256, off, 120.0, 0.0, false, 0.37f);
        // Exact equality with the input means the gain is fully open.
        if (out == std::vector<float>(256, 0.37f))
            break;
        for (float v : out)
        {
            EXPECT_GE(v, previous);
            previous = v;
        }
    }
    EXPECT_GT(blocks, 10); // a few 25.5 ms time constants, not a jump
    // Once open, later blocks stay untouched.
    EXPECT_EQ(gate.run(256, off, 120.0, 0.0, false, 0.37f), std::vector<float>(256, 0.37f));

    Gate fresh(44100.0);
    // A fresh gate switched off passes even negative input untouched from its first sample, so its
    // starting gain is fully open.
    EXPECT_EQ(fresh.run(64, off, 120.0, 0.0, true, -0.5f), std::vector<float>(64, -0.5f));
}

TEST(TranceGate, SwitchedOffItKeepsCounting)
{
    Settings on, off;
    off.on = 0.0f;
    Gate gate(exactRate);
    gate.run(8, off, exactBpm, 0.0, false);                                          // steps 0 and 1
    // Two steps counted while off, so switching on resumes at step 2, the offbeat's first open
    // step.
    EXPECT_EQ(gate.run(8, on, exactBpm, 0.0, false), openSteps(offbeat, 4, 8, 2));
}

TEST(TranceGate, StereoChannelsGetTheSameGainAsMono)
{
    Settings s;
    s.pattern = 3;
    s.smooth = 0.25f;
    std::vector<float> left(20000, 0.8f), right(20000, -0.4f), mono(20000, 0.8f);
    TranceGate stereoGate, monoGate;
    stereoGate.prepare(48000.0);
    monoGate.prepare(48000.0);
    // The right input is -0.5 times the left, so applying one gain to both must keep that ratio in
    // every sample.
    stereoGate.process(left.data(), right.data(), 20000, s.on, s.pattern, s.rate, s.depth, s.smooth, 140.0, 1.5, true);
    monoGate.process(mono.data(), nullptr, 20000, s.on, s.pattern, s.rate, s.depth, s.smooth, 140.0, 1.5, true);
    EXPECT_EQ(left, mono);
    for (size_t i = 0; i < right.size(); ++i)
        ASSERT_FLOAT_EQ(right[i], -0.5f * left[i]);
}

TEST(TranceGate, ChoiceValuesAreRoundedAndHeldToTheirLists)
{
    // Choices round to the nearest index and are held to the list: pattern 2.6 gives 3 and 4.49
    // gives 4, rate 1.51 gives 2, NaN gives 0 and +inf gives the last entry.
    const struct { float pattern, rate; int expectedPattern, expectedRate; } cases[] {
        { 2.6f, 0.4f, 3, 0 },         { -3.0f, 1.0f, 0, 1 },        { 1e30f, 7.0f, 5, 2 },
        { notANumberF, notANumberF, 0, 0 }, { infiniteF, -infiniteF, 5, 0 }, { 4.49f, 1.51f, 4, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pattern << ", " << c.rate);
        Settings raw, exact;
        raw.pattern = c.pattern;
        raw.rate = c.rate;
        exact.pattern = static_cast<float>(c.expectedPattern);
        exact.rate = static_cast<float>(c.expectedRate);
        Gate a(exactRate), b(exactRate);
        EXPECT_EQ(a.run(128, raw, exactBpm), b.run(128, exact, exactBpm));
    }

    Settings unknownOn;
    unknownOn.on = notANumberF;
    Gate gate(exactRate);
    // A NaN on value leaves the gate off at gain 1; had it been on, the first offbeat steps would
    // be closed.
    EXPECT_EQ(gate.run(8, unknownOn, exactBpm), std::vector<float>(8, 1.0f));
}

TEST(TranceGate, NonFiniteTransportNeverLeavesItStuck)
{
    // Each row starts the pattern at beat 0 (or keeps it at tempo 1 BPM) and must still run on after.
    const struct { double bpm, ppq; bool playing; } cases[] {
        { exactBpm, notANumber, true }, { exactBpm, infinite, true }, { exactBpm, -infinite, true },
        { exactBpm, 1e300, true },      { exactBpm, -1e300, true },   { exactBpm, -1e-20, true },
        { infinite, 0.0, false },       { notANumber, 0.0, false },   { -infinite, 0.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM at " << c.ppq);
        Gate gate(exactRate);
        // Every row must start at step 0, which offbeat keeps closed.
        const auto first = gate.run(4, Settings {}, c.bpm, c.ppq, c.playing);
        EXPECT_EQ(first, std::vector<float>(4, 0.0f)); // step 0 of Offbeat, closed
        // Running on by itself, any beat of Offbeat holds one open step.
        const auto later = gate.run(16, Settings {}, exactBpm, 0.0, false);
        // 16 samples are four steps, one beat, which holds exactly one open offbeat step wherever
        // the count stands.
        EXPECT_EQ(std::count(later.begin(), later.end(), 1.0f), 4);
        EXPECT_EQ(std::count(later.begin(), later.end(), 0.0f), 12);
        // Playing at ppq 0.5 realigns the gate to the host at step 2.
        EXPECT_EQ(gate.run(8, Settings {}, exactBpm, 0.5, true), openSteps(offbeat, 4, 8, 2));
    }

    // A NaN tempo takes the lowest, 1 BPM: a 1/16 step then lasts 15 seconds.
    Gate slow(exactRate);
    // At 1 BPM and 1 Hz, samples 0 to 14 are step 0 and 15 to 29 are step 1, both closed; step 2
    // opens at 30, and the two samples at that edge are not checked.
    const auto out = slow.run(40, Settings {}, notANumber);
    for (size_t i = 0; i < 29; ++i)
        EXPECT_EQ(out[i], 0.0f) << "sample " << i;
    for (size_t i = 31; i < out.size(); ++i)
        EXPECT_EQ(out[i], 1.0f) << "sample " << i;
}
