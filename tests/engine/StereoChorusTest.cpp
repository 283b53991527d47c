/*
 * Tests the stereo chorus through its public calls only. Each test builds a chorus with chorusAt,
 * passes noise, impulses or ramps through process in blocks, and checks the output against the dry
 * input, exact echo positions or a twin chorus. The expected values fix the wet path: at full mix
 * the dry signal is scaled by 0.6 and the delayed taps by 0.7 around an 11 ms centre delay. A null
 * right pointer runs the chorus in mono. Settings or sample rates it cannot use must act as their
 * limits, and an unprepared chorus must pass audio through unchanged.
 */
#include "engine/StereoChorus.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace TestSignals;

constexpr double rate44k = 44100.0;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A chorus whose settings are in place before prepare, so it starts at them without a glide.
StereoChorus chorusAt(float rate, float depth, float mix, double sampleRate = rate44k)
{
    StereoChorus chorus;
    chorus.setParameters(rate, depth, mix);
    chorus.prepare(sampleRate);
    return chorus;
}

// The optional right pointer is handed on to process, where null means mono.
void processInBlocks(StereoChorus& chorus, std::vector<float>& left, std::vector<float>* right, int blockSize = 512)
{
    inBlocks(left, right, blockSize, [&](float* l, float* r, int n) { chorus.process(l, r, n); });
}
} // namespace

TEST(StereoChorus, MixZeroLeavesTheInputUnchanged)
{
    // With no sweep and with a full sweep alike, mix 0 must give the input back bit for bit, not
    // merely close to it.
    for (float depth : {0.0f, 1.0f})
    {
        auto chorus = chorusAt(3.0f, depth, 0.0f);
        const auto inL = noise(4096, 1);
        const auto inR = noise(4096, 2);
        auto left = inL;
        auto right = inR;
        processInBlocks(chorus, left, &right);
        EXPECT_EQ(left, inL) << "depth " << depth;
        EXPECT_EQ(right, inR) << "depth " << depth;
    }
}

TEST(StereoChorus, MixGlidesToZeroAndThenIsTransparent)
{
    auto chorus = chorusAt(0.6f, 0.5f, 0.8f);
    // Set after prepare, the mix glides down from 0.8. A second of noise (44100 samples) gives the
    // glide time to end, after which a fresh block must come through as the input.
    chorus.setParameters(0.6f, 0.5f, 0.0f);
    auto left = noise(44100, 3);
    auto right = noise(44100, 4);
    processInBlocks(chorus, left, &right);

    const auto inL = noise(512, 5);
    auto out = inL;
    chorus.process(out.data(), nullptr, 512);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], inL[i]) << i;
}

TEST(StereoChorus, DepthZeroIsAFixedElevenMillisecondEcho)
{
    // 11 ms at 44.1 kHz is 485.1 samples: the echo lands 0.9 on sample 485 and 0.1 on 486.
    auto chorus = chorusAt(0.6f, 0.0f, 1.0f);
    auto left = impulse(2048);
    auto right = impulse(2048);
    processInBlocks(chorus, left, &right);

    for (const auto* out : {&left, &right})
        for (int i = 0; i < 2048; ++i)
        {
            // Sample 0 is the dry part, 0.6 of the impulse. The echo's 0.7 is split by the
            // interpolation weights, and every other sample up to 2048 must stay zero, so no
            // second echo appears.
            const float expected = i == 0 ? 0.6f : i == 485 ? 0.7f * 0.9f : i == 486 ? 0.7f * 0.1f : 0.0f;
            ASSERT_NEAR((*out)[(size_t) i], expected, 1e-5f) << i;
        }
}

TEST(StereoChorus, DepthOneSweepsTheTapsInOppositePhaseOnTheTwoSides)
{
    // On a ramp a linearly interpolated tap returns exactly the ramp's value at the tap's delay,
    // so the output gives away the mean delay of each side's two taps.
    constexpr int numSamples = 88200;
    // The input rises by 1/44100 per sample, so a tap delayed by d samples reads a value lower by
    // d times slope.
    constexpr double slope = 1.0 / rate44k;
    auto chorus = chorusAt(2.0f, 1.0f, 1.0f);
    std::vector<float> left((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        left[(size_t) i] = (float) (slope * i);
    auto right = left;
    processInBlocks(chorus, left, &right);

    const double base = 485.1;
    // Two taps a third of a cycle apart average to a sine of cos(0.33 pi) times the full swing.
    const double swing = 198.45 * std::cos(juce::MathConstants<double>::pi * 0.33);
    // The swing is about 198.45 x 0.509, roughly 101 samples, so the left mean delay should span
    // about 384 to 586 samples. 198.45 samples is 4.5 ms at 44.1 kHz.
    double minL = 1e9, maxL = -1e9;
    int crossings = 0;
    double previous = 0.0;
    // Samples before 2000 are left out: there the longest taps, near 684 samples, would still
    // reach back before the first input sample.
    for (int i = 2000; i < numSamples; ++i)
    {
        // At full mix out = 0.6 x[i] + 0.7 x[i - d] with x[i] = slope i, so out = 1.3 slope i -
        // 0.7 slope d. This solves that for d.
        const auto meanDelay = [&](float out) { return (1.3 * slope * i - out) / (0.7 * slope); };
        const double dL = meanDelay(left[(size_t) i]);
        const double dR = meanDelay(right[(size_t) i]);
        // The two sides' mean delays must sum to twice the centre delay at every sample, which
        // holds only if they sweep in opposite phase.
        ASSERT_NEAR(dL + dR, 2.0 * base, 0.1) << i;
        minL = std::min(minL, dL);
        maxL = std::max(maxL, dL);
        // A crossing is counted each time the left delay passes the centre. A 2 Hz sweep crosses
        // twice a cycle, and about 3.9 cycles fit in 86200 samples.
        if (i > 2000 && (previous - base) * (dL - base) < 0.0)
            ++crossings;
        previous = dL;
    }
    EXPECT_NEAR(maxL, base + swing, 0.5);
    EXPECT_NEAR(minL, base - swing, 0.5);
    EXPECT_NEAR(crossings, 8, 1) << "2 Hz over 1.95 s";
}

TEST(StereoChorus, MonoModeMatchesTheLeftSideAndKeepsTheRightBufferFed)
{
    const auto input = noise(8192, 6);
    auto stereo = chorusAt(1.5f, 0.7f, 0.6f);
    auto stereoL = input;
    auto stereoR = input;
    processInBlocks(stereo, stereoL, &stereoR);

    auto mono = chorusAt(1.5f, 0.7f, 0.6f);
    auto monoL = input;
    processInBlocks(mono, monoL, nullptr);
    // Mono mode must give the left side bit for bit as the stereo chorus gives it.
    EXPECT_EQ(monoL, stereoL);

    // An impulse heard in mono mode echoes on the right once the chorus switches to stereo.
    auto chorus = chorusAt(0.6f, 0.0f, 1.0f);
    // Only the left side hears this impulse. Its echo, 485 samples later, is sample 385 of the
    // next call, and it must arrive on the right at 0.7 x 0.9 = 0.63. That shows the right delay
    // line was written while in mono.
    auto head = impulse(100);
    chorus.process(head.data(), nullptr, 100);
    std::vector<float> left(1000, 0.0f), right(1000, 0.0f);
    chorus.process(left.data(), right.data(), 1000);
    EXPECT_NEAR(right[385], 0.63f, 1e-5f);
}

TEST(StereoChorus, ResetSilencesTheEchoesButKeepsTheLfo)
{
    auto chorus = chorusAt(2.0f, 1.0f, 1.0f);
    auto twin = chorusAt(2.0f, 1.0f, 1.0f);
    auto burst = noise(3000, 7);
    auto silence = std::vector<float>(3000, 0.0f);
    auto left = burst, right = burst;
    processInBlocks(chorus, left, &right);

    // After reset, silence in must give exact silence out, so nothing of the burst survives.
    chorus.reset();
    left = silence;
    right = silence;
    processInBlocks(chorus, left, &right);
    EXPECT_EQ(left, silence);
    EXPECT_EQ(right, silence);

    // The twin hears 6000 samples of silence, as many as the chorus has run (3000 burst plus 3000
    // silence), so both LFOs have advanced by the same amount.
    std::vector<float> twinL(6000, 0.0f), twinR(6000, 0.0f);
    processInBlocks(twin, twinL, &twinR);

    // Same LFO position as a chorus that only ever heard silence: same output from here on.
    left = burst;
    right = burst;
    processInBlocks(chorus, left, &right);
    twinL = burst;
    twinR = burst;
    processInBlocks(twin, twinL, &twinR);
    EXPECT_EQ(left, twinL);
    EXPECT_EQ(right, twinR);
}

TEST(StereoChorus, UnusableSettingsActLikeTheirLimitsAndNeverStick)
{
    struct Case
    {
        float rate, depth, mix;
        float limitRate, limitDepth, limitMix;
    };
    // Each case pairs unusable settings with the limits the test expects in their place. NaN and
    // negative infinity fall to the bottom of each range. Positive infinity goes to the top for
    // depth and mix but to 0.01 Hz for rate. Rate 0, depth -1 and mix 2 become 0.01, 0 and 1.
    const Case cases[] = {
        {notANumber, notANumber, notANumber, 0.01f, 0.0f, 0.0f},
        {infinity, infinity, infinity, 0.01f, 1.0f, 1.0f},
        {-infinity, -infinity, -infinity, 0.01f, 0.0f, 0.0f},
        {0.0f, -1.0f, 2.0f, 0.01f, 0.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        auto faulty = chorusAt(0.6f, 0.5f, 0.5f);
        auto limited = chorusAt(0.6f, 0.5f, 0.5f);
        faulty.setParameters(c.rate, c.depth, c.mix);
        limited.setParameters(c.limitRate, c.limitDepth, c.limitMix);
        const auto input = noise(22050, 8);
        auto a = input, b = input;
        processInBlocks(faulty, a, &a);
        processInBlocks(limited, b, &b);
        EXPECT_TRUE(allFinite(a)) << c.rate << " " << c.depth << " " << c.mix;
        // The faulty chorus must match the limited one bit for bit, not merely stay finite.
        EXPECT_EQ(a, b) << c.rate << " " << c.depth << " " << c.mix;

        // Back to ordinary settings, the two carry on alike.
        faulty.setParameters(2.0f, 1.0f, 1.0f);
        limited.setParameters(2.0f, 1.0f, 1.0f);
        a = input;
        b = input;
        processInBlocks(faulty, a, &a);
        processInBlocks(limited, b, &b);
        // Equal output here could not hold if a NaN or infinity had stayed in the faulty chorus's
        // state.
        EXPECT_EQ(a, b) << c.rate << " " << c.depth << " " << c.mix;
    }
}

TEST(StereoChorus, UnusableSampleRatesRunAtOneHertz)
{
    const auto input = noise(256, 9);
    // A chorus at 1 Hz is the reference, and its output must be finite before the unusable rates
    // are compared with it.
    auto reference = chorusAt(0.6f, 1.0f, 1.0f, 1.0);
    auto expected = input;
    reference.process(expected.data(), nullptr, 256);
    ASSERT_TRUE(allFinite(expected));

    // Zero, a negative rate, NaN and both infinities must each give exactly the 1 Hz output.
    for (double sampleRate : {0.0, -1.0, (double) notANumber, (double) infinity, (double) -infinity})
    {
        auto chorus = chorusAt(0.6f, 1.0f, 1.0f, sampleRate);
        auto out = input;
        chorus.process(out.data(), nullptr, 256);
        EXPECT_EQ(out, expected) << sampleRate;
    }
}

TEST(StereoChorus, UnpreparedChorusPassesBlocksUnchanged)
{
    StereoChorus chorus;
    const auto input = noise(64, 10);
    auto left = input, right = input;
    // Without prepare, process must leave both buffers as they were.
    chorus.process(left.data(), right.data(), 64);
    EXPECT_EQ(left, input);
    EXPECT_EQ(right, input);
}
