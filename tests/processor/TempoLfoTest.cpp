/*
 * Tests TempoLfo by driving its process call through a small wrapper that pre-fills each block and
 * returns what the LFO wrote. Output is checked either at chosen points of known shapes or sample
 * by sample against a piecewise triangle that advances by a fixed phase increment per sample.
 * Phase, the sample-and-hold value and the output smoother carry over from one process call to the
 * next, so most cases build a fresh prepared LFO, and several call process twice on one object on
 * purpose. Synced increments come from the tempo and divisionBeats; free increments come from the
 * clamped rate in Hz.
 */
#include "processor/TempoLfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Shape and division indices as process takes them; the sample-and-hold test expects shapes
// outside 0..3 to behave as sample-and-hold.
constexpr int sine = 0, tri = 1, saw = 2, square = 3, sampleHold = 4;
constexpr int wholeNote = 0, quarter = 2;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

// The triangle written out piece by piece, to check phases against.
double triangleAt(double phase)
{
    // Phase must be in [0,1): the value rises from 0 to 1 over the first quarter, falls to -1 at
    // 0.75, then rises back to 0, so phase 0.5 gives 0.
    if (phase < 0.25)
        return 4.0 * phase;
    if (phase < 0.75)
        return 2.0 - 4.0 * phase;
    return 4.0 * phase - 4.0;
}

// After each sample the phase steps by increment and is wrapped into [0,1) with floor, so
// increments of a cycle or more still land in one cycle; ASSERT stops at the first mismatch.
void expectTriangleRamp(const std::vector<float>& out, double startPhase, double increment)
{
    double phase = startPhase;
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_NEAR(out[i], triangleAt(phase), 1e-5) << "sample " << i;
        phase += increment;
        phase -= std::floor(phase);
    }
}

struct Lfo
{
    explicit Lfo(double fs) { lfo.prepare(fs); }

    std::vector<float> synced(int n, int division, int shape, double bpm, double ppq = 0.0, bool playing = false)
    {
        // Pre-filled with 99, far outside [-1, 1], so any sample the LFO leaves unwritten fails
        // the checks.
        std::vector<float> out(static_cast<size_t>(n), 99.0f);
        // A free rate of 5 Hz is passed with sync on, so the synced output must not depend on it.
        lfo.process(out.data(), n, 5.0f, true, division, shape, bpm, ppq, playing);
        return out;
    }

    std::vector<float> free(int n, float rateHz, int shape, double ppq = 0.0, bool playing = false)
    {
        std::vector<float> out(static_cast<size_t>(n), 99.0f);
        // Sync is off, so division 3 and 120 BPM are passed only to show that free-running output
        // ignores them.
        lfo.process(out.data(), n, rateHz, false, 3, shape, 120.0, ppq, playing);
        return out;
    }

    TempoLfo lfo;
};
} // namespace

TEST(TempoLfo, DivisionTableFollowsTheChoicesAndHoldsTheIndex)
{
    // Indices 5 to 7 are two thirds of the straight values, 8 and 9 are one and a half times;
    // out-of-range indices are held to the ends, -2 to index 0 and 12 to index 9.
    const struct { int index; double beats; } cases[] {
        { 0, 4.0 },       { 1, 2.0 },       { 2, 1.0 },       { 3, 0.5 }, { 4, 0.25 },
        { 5, 2.0 / 3.0 }, { 6, 1.0 / 3.0 }, { 7, 1.0 / 6.0 }, { 8, 1.5 }, { 9, 0.75 },
        { -2, 4.0 },      { 12, 0.75 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TempoLfo::divisionBeats(c.index), c.beats) << "index " << c.index;
}

TEST(TempoLfo, SyncedCycleLastsTheDivisionAtTheTempo)
{
    // At 120 BPM and 48 kHz a beat is 24000 samples, so every period is whole and divisible by 4.
    for (int division = 0; division < 10; ++division)
    {
        SCOPED_TRACE(division);
        // For example, division 3 is half a beat, which gives 12000 samples, so the sine peaks at
        // sample 3000 and bottoms at 9000.
        const auto period = static_cast<int>(std::lround(TempoLfo::divisionBeats(division) * 24000.0));
        Lfo lfo(48000.0);
        // One sample more than a period, so index period, a full cycle on, exists and must read 0
        // again.
        const auto out = lfo.synced(period + 1, division, sine, 120.0);
        const auto at = [&](int i) { return out[static_cast<size_t>(i)]; };
        EXPECT_NEAR(at(period / 4), 1.0f, 1e-6f);
        EXPECT_NEAR(at(period / 2), 0.0f, 1e-6f);
        EXPECT_NEAR(at(3 * period / 4), -1.0f, 1e-6f);
        EXPECT_NEAR(at(period), 0.0f, 1e-6f);
    }

    Lfo eighths(44100.0);
    // Division 3 is half a beat, which is 0.25 s at 120 BPM, so the phase makes 4 cycles a second
    // (4/44100 a sample), and 30000 samples cross several wraps.
    expectTriangleRamp(eighths.synced(30000, 3, tri, 120.0), 0.0, 4.0 / 44100.0);
}

TEST(TempoLfo, PlayingSyncTakesThePhaseFromTheHostPosition)
{
    // For the one-beat quarter division the phase is the fraction of ppq, taken upward for
    // negatives: -0.75 gives 0.25, and -2.0 gives 0.
    const struct { double ppq; double phase; } cases[] {
        { 10.25, 0.25 }, { -0.75, 0.25 }, { 3.5, 0.5 }, { 0.0, 0.0 }, { -2.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ppq);
        Lfo lfo(44100.0);
        // The increment is 2/44100 because 120 BPM is two beats, so two cycles, a second.
        expectTriangleRamp(lfo.synced(512, quarter, tri, 120.0, c.ppq, true), c.phase, 2.0 / 44100.0);
    }

    Lfo lfo(44100.0);
    // Phase 0.25 is the sine's peak.
    EXPECT_FLOAT_EQ(lfo.synced(1, quarter, sine, 120.0, 10.25, true)[0], 1.0f);

    // Every block realigns, so a host loop jump moves the phase with it.
    lfo.synced(300, quarter, tri, 120.0, 0.0, true);
    // The previous block ended near phase 300·2/44100, not 0.25, so a peak of 1 here shows the
    // block restarted from the host's 2.25.
    EXPECT_FLOAT_EQ(lfo.synced(1, quarter, tri, 120.0, 2.25, true)[0], 1.0f);
}

TEST(TempoLfo, StartsBarsApartMeetTheSamePhase)
{
    // Dotted divisions only meet the bar grid again after three bars.
    for (int division = 0; division < 10; ++division)
    {
        SCOPED_TRACE(division);
        // With four beats to a bar, 1.5 and 0.75 beats divide 12 beats (8 and 16 times) but not 4,
        // whereas every other division divides 4.
        const double bars = division >= 8 ? 3.0 : 1.0;
        Lfo first(44100.0), later(44100.0);
        const auto a = first.synced(256, division, tri, 132.0, 5.3, true);
        const auto b = later.synced(256, division, tri, 132.0, 5.3 + 4.0 * bars, true);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(a[i], b[i], 1e-5f) << "sample " << i;
    }
}

TEST(TempoLfo, StoppedSyncContinuesAndIgnoresThePosition)
{
    Lfo blocks(44100.0), once(44100.0);
    auto out = blocks.synced(700, wholeNote, tri, 138.0, 7.7, false);
    // Stopped, the new ppq of 1.1 is ignored and the phase carries on from the first block, so the
    // two blocks together equal one 1600-sample run.
    const auto second = blocks.synced(900, wholeNote, tri, 138.0, 1.1, false);
    out.insert(out.end(), second.begin(), second.end());
    EXPECT_EQ(out, once.synced(1600, wholeNote, tri, 138.0));
    // A whole note is 4 beats, so the phase advances 138/60 beats a second over 4 beats a cycle
    // over 44100 samples, starting from 0 whatever the ppq was.
    expectTriangleRamp(out, 0.0, 138.0 / 60.0 / 4.0 / 44100.0);
}

TEST(TempoLfo, FreeRunIgnoresTheHostAndContinues)
{
    Lfo lfo(44100.0);
    auto out = lfo.free(1000, 3.0f, tri, 10.25, true);
    // Even while playing with a host position, free mode continues from the previous block's phase
    // at 3 Hz.
    const auto second = lfo.free(1000, 3.0f, tri, 50.5, true);
    out.insert(out.end(), second.begin(), second.end());
    expectTriangleRamp(out, 0.0, 3.0 / 44100.0);
}

TEST(TempoLfo, FreeRateIsHeldTo50Hz)
{
    // Rates are held to 0.01 to 50 Hz; negative, NaN and -inf go to the floor, and +inf to the
    // ceiling.
    const struct { float rate; double hz; } cases[] {
        { 5.0f, 5.0 },    { 100.0f, 50.0 },                                   { 0.001f, 0.01 },
        { -3.0f, 0.01 },  { std::numeric_limits<float>::quiet_NaN(), 0.01 }, { std::numeric_limits<float>::infinity(), 50.0 },
        { -std::numeric_limits<float>::infinity(), 0.01 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        Lfo lfo(44100.0);
        expectTriangleRamp(lfo.free(4000, c.rate, tri), 0.0, c.hz / 44100.0);
    }
}

TEST(TempoLfo, ShapesAtQuarterPhases)
{
    // At a working rate of 1 Hz the smoother settles in one sample, so the raw shapes show.
    const struct { int shape; float values[4]; } cases[] {
        { sine, { 0.0f, 1.0f, 0.0f, -1.0f } },
        { tri, { 0.0f, 1.0f, 0.0f, -1.0f } },
        { saw, { -1.0f, -0.5f, 0.0f, 0.5f } },
        { square, { 1.0f, 1.0f, -1.0f, -1.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shape);
        Lfo lfo(1.0);
        // A rate of 0.25 Hz at a sample rate of 1 is a quarter cycle a sample, so the 8 samples
        // visit phases 0, 0.25, 0.5 and 0.75 twice; the saw rises from -1 and the square is +1 for
        // the first half.
        const auto out = lfo.free(8, 0.25f, c.shape);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.values[i % 4], 1e-12) << "sample " << i;
    }
}

TEST(TempoLfo, SampleAndHoldDrawsOnEachWrapAndRestartsAfterPrepare)
{
    // The first draws of the generator from its seed.
    const float first = -0.9041107892990112f, second = -0.6380236148834229f;
    // At a quarter cycle per sample the phase wraps every four samples: 0 is held until the first
    // wrap, then each wrap holds a new draw.
    const std::vector<float> expected { 0, 0, 0, 0, first, first, first, first, second, second, second, second };

    // Shapes 7 and -1 are off the list and must produce exactly the sample-and-hold output.
    for (int shape : { sampleHold, 7, -1 })
    {
        SCOPED_TRACE(shape);
        Lfo lfo(1.0);
        EXPECT_EQ(lfo.free(12, 0.25f, shape), expected);
        // Preparing again must restart the draws, so the same sequence repeats.
        lfo.lfo.prepare(1.0);
        EXPECT_EQ(lfo.free(12, 0.25f, shape), expected);
    }

    // A host jump backwards counts as a wrap.
    Lfo lfo(1.0);
    // With the quarter division, ppq 0.5 puts the phase at 0.5 and no wrap has happened yet, so
    // the held value is still 0.
    EXPECT_EQ(lfo.synced(1, quarter, sampleHold, 15.0, 0.5, true)[0], 0.0f);
    // The phase moving back from 0.5 to 0.25 counts as a wrap and draws the first value.
    EXPECT_EQ(lfo.synced(1, quarter, sampleHold, 15.0, 0.25, true)[0], first);
}

TEST(TempoLfo, SmootherHasA1Point5MillisecondTimeConstant)
{
    Lfo lfo(44100.0);
    const auto out = lfo.free(200, 1.0f, square);
    // One-pole factor e^(-1/(fs·τ)) with τ = 1.5 ms, about 0.985 at 44.1 kHz; rising from 0 toward
    // the square's +1, the output after n+1 samples is 1 minus factor^(n+1).
    const double perSample = std::exp(-1.0 / (44100.0 * 0.0015));
    EXPECT_NEAR(out[0], 1.0 - perSample, 1e-6);
    EXPECT_NEAR(out[65], 1.0 - std::pow(perSample, 66), 1e-5);
    // 66 samples is about one time constant (66.15 samples), so the output is near 1 - 1/e.
    EXPECT_NEAR(out[65], 1.0 - std::exp(-1.0), 0.01);
}

TEST(TempoLfo, SwitchingShapeContinuesTheSharedSmoother)
{
    Lfo lfo(44100.0);
    // After 2000 samples the smoother has settled on the square's +1.
    EXPECT_NEAR(lfo.free(2000, 1.0f, square).back(), 1.0f, 1e-5f);
    lfo.free(100, 1.0f, sine); // sine and triangle leave the smoother alone
    const auto ramp = lfo.free(50, 1.0f, saw);
    // The saw's own value at this phase is near -1, so a first sample above 0.95 shows the
    // smoother still held the square's level.
    EXPECT_GT(ramp[0], 0.95f);
    for (size_t i = 1; i < ramp.size(); ++i)
        EXPECT_LT(ramp[i], ramp[i - 1]); // glides down toward the ramp instead of jumping
}

TEST(TempoLfo, IncrementOfACycleOrMoreStaysInOneCycle)
{
    // At a working rate of 1 Hz, these rates advance the phase by 1.25, 2.75 and 50 cycles a sample.
    const struct { float rate; std::vector<float> values; } cases[] {
        { 1.25f, { 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1 } },
        { 2.75f, { 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1 } },
        { 50.0f, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },
    };
    // Only the fraction of each increment counts: 1.25 steps a quarter cycle, 2.75 steps three
    // quarters (a quarter backwards), and 50 whole cycles returns to phase 0 every sample, which
    // keeps the square at +1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        Lfo lfo(1.0);
        EXPECT_EQ(lfo.free(12, c.rate, square), c.values);
    }
}

TEST(TempoLfo, NonFiniteTransportNeverLeavesItStuck)
{
    constexpr double fs = 48000.0;
    // Each row gives the expected start phase and increment: a NaN or negative tempo runs at 1 BPM
    // (1/60 of a cycle a second at one beat a cycle), an infinite tempo holds the phase still, and
    // each of these playing positions starts at phase 0 at 120 BPM.
    const struct { double bpm, ppq; bool playing; double startPhase, increment; } cases[] {
        { notANumber, 0.0, false, 0.0, 1.0 / 60.0 / fs },      { -10.0, 0.0, false, 0.0, 1.0 / 60.0 / fs },
        { infinite, 0.0, false, 0.0, 0.0 },                  { 120.0, notANumber, true, 0.0, 2.0 / fs },
        { 120.0, infinite, true, 0.0, 2.0 / fs },            { 120.0, -infinite, true, 0.0, 2.0 / fs },
        { 120.0, 1e300, true, 0.0, 2.0 / fs },          { 120.0, -1e-20, true, 0.0, 2.0 / fs },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM at " << c.ppq);
        for (int shape : { tri, sampleHold })
        {
            Lfo lfo(fs);
            // Sample-and-hold also runs, so its draw path sees the same bad transport.
            const auto out = lfo.synced(512, quarter, shape, c.bpm, c.ppq, c.playing);
            for (float v : out)
                ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 1.0f);
            if (shape == tri)
                expectTriangleRamp(out, c.startPhase, c.increment);
            // Running on by itself, it continues from where the block left the phase.
            const double phase = c.startPhase + 512.0 * c.increment;
            // The expected start is the phase where the synced block ended, wrapped into [0,1),
            // and then advances at 3 Hz.
            expectTriangleRamp(lfo.free(64, 3.0f, tri), phase - std::floor(phase), 3.0 / fs);
        }
    }
}
