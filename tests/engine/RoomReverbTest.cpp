/*
 * Tests RoomReverb's behaviour from the outside. prepare picks prime delay-line and diffuser
 * lengths from the sample rate. setParameters sets size and mix, and the first call after prepare
 * applies them without a glide. processStereo works in place, and a null right channel selects the
 * mono path. The helpers build a prepared reverb, feed buffers through it in blocks, and measure
 * decay time from a backward-integrated impulse response. The tests cover rate fallback, stability
 * under loud input, decay against size, the nominal tables, pass-through before prepare, reset,
 * and how unusable settings are limited.
 */
#include "engine/RoomReverb.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace TestSignals;

constexpr double rate44k = 44100.0;
// NaN and infinity are fed to prepare, to setParameters and to the audio input, to check that each
// falls back to a defined result.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

using Lines = std::array<int, RoomReverb::numLines>;
using Diffusers = std::array<int, RoomReverb::numDiffusers>;

// The expected network at 8 kHz, which is also what any lower, non-positive or non-finite rate
// builds.
const Lines lines8k{113, 127, 131, 149, 157, 167, 179, 191, 211, 223, 241, 263, 281, 307, 331, 353};
const Diffusers diffusers8k{17, 29, 37, 59};

// prepare comes before setParameters, so these are the first settings after prepare and apply at
// once rather than gliding in.
RoomReverb reverbAt(float size, float mix, double sampleRate = rate44k)
{
    RoomReverb reverb;
    reverb.prepare(sampleRate);
    reverb.setParameters(size, mix);
    return reverb;
}

// A null right pointer sends the blocks through the mono path.
void processInBlocks(RoomReverb& reverb, std::vector<float>& left, std::vector<float>* right, int blockSize = 512)
{
    inBlocks(left, right, blockSize, [&](float* l, float* r, int n) { reverb.processStereo(l, r, n); });
}

// Trial division up to the square root: for 221, d reaches 13 and 13 * 17 gives false. For n of 1
// or below the loop never runs and n > 1 rejects it.
bool isPrime(int n)
{
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return n > 1;
}

// Decay time from the backward-integrated energy of the wet impulse response, fitted between
// -5 and -35 dB and extrapolated to 60 dB.
double measuredRt60(float size)
{
    juce::ScopedNoDenormals noDenormals;
    auto reverb = reverbAt(size, 1.0f);
    // Four seconds at 44.1 kHz, 176400 samples per channel, so the largest size's tail has room to
    // fall past -35 dB.
    std::vector<float> left((size_t) (4.0 * rate44k), 0.0f), right = left;
    left[0] = right[0] = 1.0f;
    processInBlocks(reverb, left, &right);
    left[0] = right[0] = 0.0f; // the dry impulse

    std::vector<double> energy(left.size());
    double sum = 0.0;
    // Summing from the end makes energy[i] the energy left from sample i on. The curve never
    // rises, and energy[0] is the total.
    for (size_t i = left.size(); i-- > 0;)
    {
        sum += (double) left[i] * left[i] + (double) right[i] * right[i];
        energy[i] = sum;
    }
    // Finds the first sample whose remaining energy has fallen to the given dB below the total. At
    // -5 dB that is about 0.316 of energy[0].
    const auto timeAt = [&](double db) {
        const double level = energy[0] * std::pow(10.0, db / 10.0);
        size_t i = 0;
        while (i < energy.size() && energy[i] > level)
            ++i;
        return (double) i / rate44k;
    };
    // The span from -5 to -35 dB is 30 dB, so doubling it gives 60 dB: crossings at 0.1 s and 0.6
    // s give 1.0 s.
    return 2.0 * (timeAt(-35.0) - timeAt(-5.0));
}
} // namespace

TEST(RoomReverb, LineAndDiffuserLengthsFollowTheSampleRate)
{
    struct Case
    {
        double hostRate;
        Lines lines;
        Diffusers diffusers;
    };
    const Case cases[] = {
        {44100.0,
         {617, 673, 719, 787, 839, 907, 977, 1061, 1151, 1229, 1327, 1433, 1543, 1667, 1801, 1949},
         {89, 137, 193, 307}},
        {48000.0,
         {673, 727, 787, 853, 919, 991, 1063, 1151, 1249, 1361, 1447, 1559, 1693, 1823, 1973, 2113},
         {97, 149, 211, 331}},
        // Below 8 kHz, and any rate that is no number at all, builds the 8 kHz network.
        {8000.0, lines8k, diffusers8k},
        {4000.0, lines8k, diffusers8k},
        {0.0, lines8k, diffusers8k},
        {-44100.0, lines8k, diffusers8k},
        {(double) notANumber, lines8k, diffusers8k},
        {(double) infinity, lines8k, diffusers8k},
        {(double) -infinity, lines8k, diffusers8k},
    };
    // A fresh reverb for each case, so no lengths are left over from an earlier prepare.
    for (const auto& c : cases)
    {
        RoomReverb reverb;
        reverb.prepare(c.hostRate);
        EXPECT_EQ(reverb.getLineLengths(), c.lines) << c.hostRate;
        EXPECT_EQ(reverb.getDiffuserLengths(), c.diffusers) << c.hostRate;
    }
}

TEST(RoomReverb, LinesAreStrictlyIncreasingPrimesAtEveryRate)
{
    // Rates other than those checked exactly above. Lines must be prime and strictly increasing;
    // diffusers only need to be prime.
    for (double rate : {8000.0, 11025.0, 22050.0, 32000.0, 88200.0, 96000.0, 176400.0, 192000.0})
    {
        RoomReverb reverb;
        reverb.prepare(rate);
        const auto& lengths = reverb.getLineLengths();
        for (size_t k = 0; k < lengths.size(); ++k)
        {
            EXPECT_TRUE(isPrime(lengths[k])) << rate << " line " << k;
            if (k > 0)
            {
                EXPECT_GT(lengths[k], lengths[k - 1]) << rate << " line " << k;
            }
        }
        for (int length : reverb.getDiffuserLengths())
            EXPECT_TRUE(isPrime(length)) << rate;
    }
}

TEST(RoomReverb, LoudNoiseThenSilenceStaysFiniteAndDiesAway)
{
    juce::ScopedNoDenormals noDenormals;
    for (double rate : {44100.0, 8000.0, 48000.0})
    {
        // Full scale as the chain delivers it to the reverb: limited to ±16.
        auto reverb = reverbAt(1.0f, 1.0f, rate);
        // Two seconds of noise at ±16 fill the network, then eight seconds of silence must stay
        // finite and fall below 1e-7.
        auto left = noise((int) (2.0 * rate), 11, 16.0f);
        auto right = noise((int) (2.0 * rate), 12, 16.0f);
        processInBlocks(reverb, left, &right);
        ASSERT_TRUE(allFinite(left) && allFinite(right)) << rate;

        std::vector<float> tailL((size_t) (8.0 * rate), 0.0f), tailR = tailL;
        processInBlocks(reverb, tailL, &tailR);
        ASSERT_TRUE(allFinite(tailL) && allFinite(tailR)) << rate;
        // Start of the final second: at 44.1 kHz the tail is 352800 samples, so this is 308700.
        const size_t lastSecond = tailL.size() - (size_t) rate;
        EXPECT_LT(std::max(peakOf(tailL, lastSecond), peakOf(tailR, lastSecond)), 1e-7f) << rate;
    }
}

TEST(RoomReverb, DecayGrowsWithSize)
{
    // Damping and the in-loop high-pass shorten the broadband decay below the nominal time.
    double previous = 0.0;
    double smallest = 0.0;
    for (float size : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    {
        const double rt60 = measuredRt60(size);
        // On the first pass previous is 0, so size 0 only needs a positive decay. After that each
        // size must decay at least 20% longer than the one before.
        EXPECT_GT(rt60, previous * 1.2) << size;
        // The measured decay may exceed the nominal time by at most 10%.
        EXPECT_LT(rt60, 1.1 * RoomReverb::nominalRt60(size)) << size;
        if (previous == 0.0)
            smallest = rt60;
        previous = rt60;
    }
    // Over the whole size range the decay must at least quadruple.
    EXPECT_GT(previous, 4.0 * smallest);
}

TEST(RoomReverb, NominalTablesInterpolateBySize)
{
    struct Case
    {
        float size, rt60, wetNorm;
    };
    // Sizes 0 and 1 are the ends of the tables; 0.1 and 0.7 check points between them.
    const Case cases[] = {{0.0f, 0.271f, 4.396f}, {0.1f, 0.3755f, 4.132f}, {0.7f, 1.381f, 3.0355f}, {1.0f, 2.32f, 2.758f}};
    for (const auto& c : cases)
    {
        EXPECT_NEAR(RoomReverb::nominalRt60(c.size), c.rt60, 1e-5f) << c.size;
        EXPECT_NEAR(RoomReverb::wetNormalisation(c.size), c.wetNorm, 1e-5f) << c.size;
    }
}

TEST(RoomReverb, BlocksPassUnchangedUntilPreparedAndGivenSettings)
{
    const auto input = noise(512, 13);
    RoomReverb reverb;
    EXPECT_FALSE(reverb.isPrepared());
    // Settings given before prepare leave processStereo passing the input through untouched.
    reverb.setParameters(1.0f, 1.0f);
    auto left = input, right = input;
    reverb.processStereo(left.data(), right.data(), 512);
    EXPECT_EQ(left, input);
    EXPECT_EQ(right, input);

    // prepare alone does not make the reverb process; the earlier settings do not carry over, so
    // blocks still pass unchanged.
    reverb.prepare(rate44k);
    EXPECT_TRUE(reverb.isPrepared());
    reverb.processStereo(left.data(), right.data(), 512);
    EXPECT_EQ(left, input);
    EXPECT_EQ(right, input);
}

TEST(RoomReverb, FirstSettingsAfterPrepareApplyWithoutAGlide)
{
    // At size 1 and mix 1 the dry gain is cos(0.46); nothing wet has arrived on the first sample.
    auto reverb = reverbAt(0.0f, 0.0f, 48000.0);
    auto warmL = noise(4800, 14), warmR = warmL;
    processInBlocks(reverb, warmL, &warmR);

    // The re-prepare at a new rate discards the 48 kHz state and the zero settings, so sample 0
    // shows the new dry gain exactly.
    reverb.prepare(rate44k);
    reverb.setParameters(1.0f, 1.0f);
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    left[0] = right[0] = 1.0f;
    reverb.processStereo(left.data(), right.data(), 64);
    EXPECT_FLOAT_EQ(left[0], std::cos(0.46f));
    EXPECT_FLOAT_EQ(right[0], std::cos(0.46f));
}

TEST(RoomReverb, MixZeroLeavesTheInputUnchanged)
{
    // Re-prepared after running wet, so the zero mix must come from the snap, not a slow glide.
    for (bool mono : {false, true})
    {
        auto reverb = reverbAt(1.0f, 1.0f, 48000.0);
        auto warmL = noise(9600, 15), warmR = warmL;
        processInBlocks(reverb, warmL, &warmR);
        reverb.prepare(rate44k);
        reverb.setParameters(0.7f, 0.0f);

        const auto inL = noise(22050, 16);
        const auto inR = noise(22050, 17);
        auto left = inL, right = inR;
        // In the mono pass right is never handed over, so its check at 232 holds trivially.
        processInBlocks(reverb, left, mono ? nullptr : &right);
        EXPECT_EQ(left, inL) << mono;
        EXPECT_EQ(right, inR) << mono;
    }
}

TEST(RoomReverb, MonoPathIsTheLeftOutputOfTheLeftChannelOnBothInputs)
{
    const auto input = noise(22050, 18);
    auto stereo = reverbAt(0.6f, 0.8f);
    auto stereoL = input, stereoR = input;
    processInBlocks(stereo, stereoL, &stereoR);

    auto mono = reverbAt(0.6f, 0.8f);
    auto monoL = input;
    processInBlocks(mono, monoL, nullptr);
    // Mono must equal the stereo left output when both inputs carry the same signal. The
    // inequality then confirms that the wet path changed the signal.
    EXPECT_EQ(monoL, stereoL);
    EXPECT_NE(monoL, input);
}

TEST(RoomReverb, ResetClearsTheTailAndKeepsTheSettings)
{
    auto reverb = reverbAt(1.0f, 0.5f);
    auto left = noise(44100, 19), right = noise(44100, 20);
    processInBlocks(reverb, left, &right);

    reverb.reset();
    std::vector<float> tailL(44100, 0.0f), tailR = tailL;
    tailL[0] = tailR[0] = 1.0f;
    processInBlocks(reverb, tailL, &tailR);
    // Continuing at the settled dry gain, with nothing left ringing from before the reset.
    EXPECT_FLOAT_EQ(tailL[0], std::cos(0.23f));
    EXPECT_FLOAT_EQ(tailR[0], std::cos(0.23f));
    // Zero at sample 1 shows that nothing from before the reset is still sounding, while the later
    // peak shows that the new impulse's tail does arrive.
    EXPECT_EQ(tailL[1], 0.0f);
    EXPECT_GT(peakOf(tailL, 1), 0.0f);
}

TEST(RoomReverb, ResetRecoversFromANonFiniteInput)
{
    auto reverb = reverbAt(0.7f, 0.3f);
    std::vector<float> left(512, 0.0f), right(512, 0.0f);
    // One NaN at sample 10 contaminates the output and the internal state.
    left[10] = notANumber;
    reverb.processStereo(left.data(), right.data(), 512);
    EXPECT_FALSE(allFinite(left));

    reverb.reset();
    std::vector<float> silenceL(4096, 0.0f), silenceR = silenceL;
    processInBlocks(reverb, silenceL, &silenceR);
    // After reset, silence must come out as exact zeros, so no NaN can remain in any line.
    EXPECT_EQ(peakOf(silenceL), 0.0f);
    EXPECT_EQ(peakOf(silenceR), 0.0f);

    auto inL = noise(4096, 21), inR = noise(4096, 22);
    processInBlocks(reverb, inL, &inR);
    EXPECT_TRUE(allFinite(inL) && allFinite(inR));
}

TEST(RoomReverb, UnusableSettingsActLikeTheirLimits)
{
    struct Case
    {
        float size, mix, limitSize, limitMix;
    };
    // NaN and -infinity fall to 0, +infinity rises to 1, and out-of-range finite values clamp to
    // the nearest end.
    const Case cases[] = {
        {notANumber, notANumber, 0.0f, 0.0f},
        {infinity, infinity, 1.0f, 1.0f},
        {-infinity, -infinity, 0.0f, 0.0f},
        {-1.0f, 2.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        auto faulty = reverbAt(0.5f, 0.5f);
        auto limited = reverbAt(0.5f, 0.5f);
        const auto input = noise(8192, 23);
        // Both reverbs are warmed with the same input, so their states match before the settings
        // differ.
        for (auto* reverb : {&faulty, &limited})
        {
            auto warmL = input, warmR = input;
            processInBlocks(*reverb, warmL, &warmR);
        }
        faulty.setParameters(c.size, c.mix);
        limited.setParameters(c.limitSize, c.limitMix);
        auto a = input, b = input;
        processInBlocks(faulty, a, nullptr);
        processInBlocks(limited, b, nullptr);
        EXPECT_TRUE(allFinite(a)) << c.size << " " << c.mix;
        // Bit-equal output means the unusable values are replaced by their limits before any glide
        // starts.
        EXPECT_EQ(a, b) << c.size << " " << c.mix;
    }
}
