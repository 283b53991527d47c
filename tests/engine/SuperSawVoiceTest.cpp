#include "engine/SuperSawVoice.h"
#include "support/VoiceRig.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

namespace
{
using Samples = std::vector<float>;
using Settings = std::vector<std::pair<const char*, float>>;

constexpr double pi = 3.14159265358979323846;

// One saw, centred, no drift, sub or noise, through a wide-open filter at full sustain: the voice
// reduced to something a test can predict.
void plainSaw(VoiceRig& rig)
{
    for (const auto& [id, value] : Settings{{"voiceCount", 1.0f}, {"oscModel", 1.0f}, {"spread", 0.0f},
                                            {"drift", 0.0f},      {"width", 0.0f},    {"subLevel", 0.0f},
                                            {"noiseLevel", 0.0f}, {"cutoff", 12000.0f}, {"resonance", 0.0f},
                                            {"envAmount", 0.0f},  {"keytrack", 0.0f}, {"drive", 0.0f},
                                            {"filterSlope", 1.0f}, {"attack", 0.001f}, {"sustain", 1.0f},
                                            {"fSustain", 0.0f},   {"fAttack", 0.001f}})
        rig.set(id, value);
}

void apply(VoiceRig& rig, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        rig.set(id, value);
}

// Frequency from the upward zero crossings of x[from..], interpolated between samples.
double crossingFrequency(const Samples& x, size_t from, double fs)
{
    double first = -1.0, last = -1.0;
    int cycles = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = at;
            else
            {
                last = at;
                ++cycles;
            }
        }
    }
    return cycles > 0 ? cycles * fs / (last - first) : 0.0;
}

// Peak amplitude of the sinusoid at frequency f in x[from, from + count), Hann-windowed.
double toneAmplitude(const Samples& x, size_t from, size_t count, double f, double fs)
{
    std::complex<double> sum;
    double windowSum = 0.0;
    for (size_t n = 0; n < count; ++n)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * n / count);
        sum += w * x[from + n] * std::polar(1.0, -2.0 * pi * f * n / fs);
        windowSum += w;
    }
    return 2.0 * std::abs(sum) / windowSum;
}

// Power spectral density of x[from..], averaged over half-overlapping Hann segments, so that
// white noise of variance v reads v in every bin.
class NoiseSpectrum
{
public:
    static constexpr int order = 12, size = 1 << order;

    NoiseSpectrum(const Samples& x, size_t from, double sampleRate) : power(size / 2 + 1), fs(sampleRate)
    {
        juce::dsp::FFT fft(order);
        std::vector<float> data(2 * size);
        double windowPower = 0.0;
        for (int n = 0; n < size; ++n)
            windowPower += std::pow(hann(n), 2.0);

        int segments = 0;
        for (size_t start = from; start + size <= x.size(); start += size / 2, ++segments)
        {
            std::fill(data.begin(), data.end(), 0.0f);
            for (int n = 0; n < size; ++n)
                data[static_cast<size_t>(n)] = static_cast<float>(hann(n)) * x[start + static_cast<size_t>(n)];
            fft.performFrequencyOnlyForwardTransform(data.data(), true);
            for (size_t k = 0; k < power.size(); ++k)
                power[k] += std::pow(static_cast<double>(data[k]), 2.0) / windowPower;
        }
        for (auto& p : power)
            p /= segments;
    }

    double binHz() const { return fs / size; }

    // Mean over the bins around f, from `halfWidth` below to `halfWidth` above.
    double around(double f, int halfWidth) const
    {
        const int centre = static_cast<int>(std::lround(f / binHz()));
        double sum = 0.0;
        for (int k = centre - halfWidth; k <= centre + halfWidth; ++k)
            sum += power[static_cast<size_t>(k)];
        return sum / (2 * halfWidth + 1);
    }

private:
    static double hann(int n) { return 0.5 - 0.5 * std::cos(2.0 * pi * n / size); }

    std::vector<double> power;
    double fs;
};

// |H|^2 of a trapezoidal state-variable low-pass, the bilinear image of 1 / (s^2 + k s + 1).
double lowpassPower(double f, double fc, double k, double fs)
{
    const double w = std::tan(pi * f / fs) / std::tan(pi * fc / fs);
    return 1.0 / ((1.0 - w * w) * (1.0 - w * w) + k * k * w * w);
}

// RMS of y[n] - y[n - period] over [from, to): zero for a signal that repeats every period.
double periodicResidual(const Samples& y, size_t period, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t n = from; n < to; ++n)
        sum += std::pow(y[n] - y[n - period], 2.0);
    return std::sqrt(sum / static_cast<double>(to - from));
}

double rms(const Samples& y, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t n = from; n < to; ++n)
        sum += static_cast<double>(y[n]) * y[n];
    return std::sqrt(sum / static_cast<double>(to - from));
}
} // namespace

TEST(SuperSawVoice, PlaysOnlyItsOwnSound)
{
    struct OtherSound : juce::SynthesiserSound
    {
        bool appliesToNote(int) override { return true; }
        bool appliesToChannel(int) override { return true; }
    };
    VoiceRig rig;
    SuperSawSound own;
    OtherSound other;
    EXPECT_TRUE(own.appliesToNote(0) && own.appliesToChannel(16));
    EXPECT_TRUE(rig.voice().canPlaySound(&own));
    EXPECT_FALSE(rig.voice().canPlaySound(&other));
    EXPECT_FALSE(rig.voice().canPlaySound(nullptr));
}

TEST(SuperSawVoice, PitchWheelRatioCoversTwoSemitonesEachWay)
{
    EXPECT_EQ(SuperSawVoice::bendRatio(8192), 1.0f);
    EXPECT_NEAR(SuperSawVoice::bendRatio(0), std::pow(2.0, -1.0 / 6.0), 1e-6);
    EXPECT_NEAR(SuperSawVoice::bendRatio(16383), std::pow(2.0, 8191.0 / 49152.0), 1e-6);
}

struct PitchCase
{
    const char* name;
    int note;
    int wheelAtStart;
    int wheelDuringNote; // -1: the wheel stays
    float lfoPitch;
    float lfo;
    double expectedHz;
};

std::ostream& operator<<(std::ostream& os, const PitchCase& c) { return os << c.name; }

class VoicePitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P(VoicePitch, PlaysTheNoteWithBendAndLfo)
{
    const auto& c = GetParam();
    VoiceRig rig;
    plainSaw(rig);
    rig.set("lfoPitch", c.lfoPitch);
    rig.setLfo(c.lfo);
    rig.bend(c.wheelAtStart);
    rig.play(c.note);
    if (c.wheelDuringNote >= 0)
    {
        rig.render(512);
        rig.bend(c.wheelDuringNote);
    }
    const auto out = rig.render(44100);
    EXPECT_NEAR(crossingFrequency(out.left, 4410, 44100.0), c.expectedHz, c.expectedHz * 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VoicePitch,
    ::testing::Values(PitchCase{"A4", 69, 8192, -1, 0.0f, 0.0f, 440.0},
                      PitchCase{"middle C", 60, 8192, -1, 0.0f, 0.0f, 261.625565},
                      PitchCase{"wheel down at note start", 69, 0, -1, 0.0f, 0.0f, 440.0 * 0.890898718},
                      PitchCase{"wheel up during the note", 69, 8192, 16383, 0.0f, 0.0f, 440.0 * 1.122448},
                      PitchCase{"LFO up a semitone", 69, 8192, -1, 0.5f, 1.0f, 466.163762},
                      PitchCase{"LFO down a semitone", 69, 8192, -1, 0.5f, -1.0f, 415.304698},
                      PitchCase{"MIDI note 0 held at 20 Hz", 0, 8192, -1, 0.0f, 0.0f, 20.0}));

struct SubCase
{
    const char* name;
    int note;
    int wheel;
    float subLevel;
    double expectedHz;
};

std::ostream& operator<<(std::ostream& os, const SubCase& c) { return os << c.name; }

class VoiceSub : public ::testing::TestWithParam<SubCase>
{
};

TEST_P(VoiceSub, IsASineAnOctaveDownAtHalfItsLevel)
{
    const auto& c = GetParam();
    VoiceRig rig;
    plainSaw(rig);
    rig.set("subLevel", c.subLevel);
    rig.bend(c.wheel);
    rig.play(c.note);
    const auto out = rig.render(4410 + 88200);

    const double expected = 0.5 * c.subLevel * 0.35
                            * std::sqrt(lowpassPower(c.expectedHz, 12000.0, 2.0, 44100.0)
                                        * lowpassPower(c.expectedHz, 12000.0, 1.4142, 44100.0));
    for (const auto* channel : {&out.left, &out.right})
        EXPECT_NEAR(toneAmplitude(*channel, 4410, 88200, c.expectedHz, 44100.0), expected, expected * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceSub,
                         ::testing::Values(SubCase{"A3 full level", 57, 8192, 1.0f, 110.0},
                                           SubCase{"A3 half level wheel down", 57, 0, 0.5f, 110.0 * 0.890898718},
                                           SubCase{"A3 wheel up", 57, 16383, 1.0f, 110.0 * 1.122448},
                                           SubCase{"MIDI note 0 held at 10 Hz", 0, 8192, 1.0f, 10.0}));

struct FilterCase
{
    const char* name;
    int note;
    float velocity;
    float lfo;
    Settings settings;
    double cutoffHz;
    double damping;      // k of the first stage
    bool steep;          // 24 dB: the second stage (k 1.4142) runs too
    double outputFactor; // velocity x LFO amplitude x resonance compensation
};

std::ostream& operator<<(std::ostream& os, const FilterCase& c) { return os << c.name; }

class VoiceFilter : public ::testing::TestWithParam<FilterCase>
{
};

// White noise through the voice: at width 0 the saws and the sub are equal on both sides, so L - R
// is the two noise channels' difference through the filter alone.
TEST_P(VoiceFilter, ShapesWhiteNoiseAsTheCutoffFormulaSays)
{
    const auto& c = GetParam();
    VoiceRig rig;
    plainSaw(rig);
    apply(rig, {{"noiseLevel", 1.0f}, {"subLevel", 0.5f}});
    apply(rig, c.settings);
    rig.setLfo(c.lfo);
    rig.play(c.note, c.velocity);
    const auto out = rig.render(4410 + 6 * 44100);

    Samples difference(out.left.size());
    for (size_t i = 0; i < difference.size(); ++i)
        difference[i] = out.left[i] - out.right[i];

    // Each channel's noise is uniform with peak 0.35; their difference has twice its variance.
    const double noiseVariance = 2.0 * 0.35 * 0.35 / 3.0;
    const double gain = 0.35 * c.outputFactor;
    const NoiseSpectrum spectrum(difference, 4410, 44100.0);
    constexpr int halfWidth = 6;
    for (const double ratio : {0.25, 0.5, 1.0, 2.0, 4.0})
    {
        const double f = ratio * c.cutoffHz;
        if (f > 0.4 * 44100.0)
            continue;
        const int centre = static_cast<int>(std::lround(f / spectrum.binHz()));
        double response = 0.0;
        for (int k = centre - halfWidth; k <= centre + halfWidth; ++k)
        {
            const double fk = k * spectrum.binHz();
            response += lowpassPower(fk, c.cutoffHz, c.damping, 44100.0)
                        * (c.steep ? lowpassPower(fk, c.cutoffHz, 1.4142, 44100.0) : 1.0);
        }
        response /= 2 * halfWidth + 1;
        const double expectedDb = 10.0 * std::log10(gain * gain * noiseVariance * response);
        const double measuredDb = 10.0 * std::log10(spectrum.around(f, halfWidth));
        EXPECT_NEAR(measuredDb, expectedDb, 1.0) << "at " << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceFilter,
    ::testing::Values(
        FilterCase{"12 dB", 60, 1.0f, 0.0f, {{"cutoff", 2000.0f}, {"filterSlope", 0.0f}}, 2000.0, 2.0, false, 1.0},
        FilterCase{"24 dB", 60, 1.0f, 0.0f, {{"cutoff", 2000.0f}}, 2000.0, 2.0, true, 1.0},
        FilterCase{"resonance at the compensation knee",
                   60, 1.0f, 0.0f, {{"cutoff", 2000.0f}, {"resonance", 0.25f}}, 2000.0, 1.525, true, 1.0},
        FilterCase{"full resonance at 12 dB",
                   60, 1.0f, 0.0f, {{"cutoff", 2000.0f}, {"resonance", 1.0f}, {"filterSlope", 0.0f}},
                   2000.0, 0.1, false, 0.526316},
        FilterCase{"resonance 0.6 at 24 dB",
                   60, 1.0f, 0.0f, {{"cutoff", 1000.0f}, {"resonance", 0.6f}}, 1000.0, 0.86, true, 0.704225},
        FilterCase{"full key tracking two octaves up",
                   84, 1.0f, 0.0f, {{"cutoff", 1000.0f}, {"keytrack", 1.0f}}, 4000.0, 2.0, true, 1.0},
        FilterCase{"half key tracking two octaves up",
                   84, 1.0f, 0.0f, {{"cutoff", 1000.0f}, {"keytrack", 0.5f}}, 2000.0, 2.0, true, 1.0},
        FilterCase{"cutoff held at 0.8 x the note", 69, 1.0f, 0.0f, {{"cutoff", 20.0f}}, 352.0, 2.0, true, 1.0},
        FilterCase{"filter envelope adds an octave",
                   60, 1.0f, 0.0f, {{"cutoff", 1000.0f}, {"envAmount", 0.25f}, {"fSustain", 1.0f}},
                   2000.0, 2.0, true, 1.0},
        FilterCase{"LFO takes an octave off",
                   60, 1.0f, -0.5f, {{"cutoff", 4000.0f}, {"lfoFilter", 1.0f}}, 2000.0, 2.0, true, 1.0},
        FilterCase{"velocity and LFO amplitude",
                   60, 0.5f, 1.0f, {{"cutoff", 2000.0f}, {"lfoAmp", 0.5f}}, 2000.0, 2.0, true, 0.25}));

TEST(SuperSawVoice, LfoIsReadAtTheHostBlockIndexAndIsZeroPastItsCount)
{
    VoiceRig rig;
    plainSaw(rig);
    rig.set("lfoAmp", 1.0f);
    rig.play(69);
    rig.render(2205); // no bus yet: the LFO reads 0, so the amplitude sits at half

    // Full depth at +1 silences the voice; past the bus's count the LFO is 0 again. The block is
    // rendered in two sub-blocks, as around a MIDI event, and must follow the same curve.
    rig.setLfo(1.0f, 128);
    const auto block = rig.renderBlock(256, 2, 100);
    for (int i = 0; i < 256; ++i)
    {
        if (i < 128)
            ASSERT_EQ(block.getSample(0, i), 0.0f) << i;
        else
            ASSERT_NE(block.getSample(0, i), 0.0f) << i;
    }
}

TEST(SuperSawVoice, MonoBufferGetsTheMeanAndExtraChannelsAreLeftAlone)
{
    const auto levelOf = [](int numChannels)
    {
        VoiceRig rig;
        plainSaw(rig);
        rig.set("subLevel", 0.5f);
        rig.play(69);
        rig.render(4410, 256, numChannels);
        const auto buffer = rig.renderBlock(4096, numChannels);
        for (int ch = 2; ch < numChannels; ++ch)
            EXPECT_EQ(buffer.getMagnitude(ch, 0, 4096), 0.0f);
        return buffer.getRMSLevel(0, 0, 4000);
    };
    const float stereo = levelOf(2);
    EXPECT_NEAR(levelOf(1), stereo, stereo * 0.01f);
    EXPECT_NEAR(levelOf(3), stereo, stereo * 0.01f);
}

struct ModelSwitchCase
{
    const char* name;
    std::vector<std::pair<size_t, float>> switches; // sample of the block start, new model
    bool crossfades;
};

std::ostream& operator<<(std::ostream& os, const ModelSwitchCase& c) { return os << c.name; }

class VoiceModelSwitch : public ::testing::TestWithParam<ModelSwitchCase>
{
};

// At 44 kHz an A4 repeats every 100 samples exactly, so y[n] - y[n - 100] is zero except where
// the sound changes: a crossfade of length L shows as that residual, scaled by 100 / L while both
// models play and ramping down to zero over the period after the fade ends.
TEST_P(VoiceModelSwitch, IsInstantOnAYoungNoteAndCrossfadesOver12msOtherwise)
{
    constexpr size_t period = 100, length = 528; // 12 ms at 44 kHz
    const auto& c = GetParam();
    VoiceRig rig(44000.0);
    plainSaw(rig);
    rig.set("tight", 1.0f); // PRISM's and VELVET's high-pass then sit at and above the fundamental
    rig.play(69);

    RenderedAudio out;
    for (const auto& [at, model] : c.switches)
    {
        rig.renderInto(out, static_cast<int>(at - out.left.size()), 100);
        rig.set("oscModel", model);
    }
    rig.renderInto(out, 6000 - static_cast<int>(out.left.size()), 100);
    const auto& y = out.left;

    const double scale = rms(y, 1000, 6000);
    const size_t first = c.switches.front().first, last = c.switches.back().first;
    if (first > 500)
    {
        EXPECT_LT(periodicResidual(y, period, 400, first), 2e-3 * scale) << "before the switch";
    }

    if (!c.crossfades)
    {
        EXPECT_LT(periodicResidual(y, period, last + 400, 6000), 2e-3 * scale);
        return;
    }

    // While both models play, the residual repeats; in the period after the fade it falls
    // linearly: r[n] = (end + period - n) / period * r[n - period].
    const size_t end = last + length;
    double error = 0.0, reference = 0.0;
    for (size_t n = end; n < end + period; ++n)
    {
        const double predicted = static_cast<double>(end + period - n) / period * y[n - period]
                                 - static_cast<double>(end + period - n) / period * y[n - 2 * period];
        const double measured = y[n] - y[n - period];
        error += std::pow(measured - predicted, 2.0);
        reference += std::pow(measured, 2.0);
    }
    EXPECT_GT(std::sqrt(reference / period), 0.01 * scale) << "the fade must still be audible";
    EXPECT_LT(std::sqrt(error / reference), 0.1);
    EXPECT_LT(periodicResidual(y, period, end + period + 20, 6000), 2e-3 * scale) << "after the fade";
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceModelSwitch,
                         ::testing::Values(ModelSwitchCase{"young note switches at once", {{200, 0.0f}}, false},
                                           ModelSwitchCase{"older note crossfades", {{2000, 0.0f}}, true},
                                           ModelSwitchCase{"a second switch restarts the crossfade",
                                                           {{2000, 0.0f}, {2200, 2.0f}},
                                                           true}));

TEST(SuperSawVoice, LegatoRetriggerKeepsLevelAndPhases)
{
    VoiceRig rig(44000.0);
    plainSaw(rig);
    rig.set("oscModel", 0.0f); // fresh phases on an idle start, so only legato keeps them
    rig.play(69);
    RenderedAudio out;
    rig.renderInto(out, 2000, 100);

    // One voice: the same note again stops it with tail-off, then steals it without.
    rig.play(69);
    EXPECT_EQ(rig.voice().amplitudeLevel(), 1.0f);
    rig.renderInto(out, 4000, 100);

    EXPECT_TRUE(rig.voice().isVoiceActive());
    EXPECT_EQ(rig.voice().amplitudeStage(), Envelope::Stage::Sustain);
    const double scale = rms(out.left, 1000, 6000);
    EXPECT_LT(periodicResidual(out.left, 100, 1000, 6000), 2e-3 * scale);
}

TEST(SuperSawVoice, StopWithoutTailOffFadesIn5msAndFreesTheVoice)
{
    for (const bool tailOff : {false, true})
    {
        VoiceRig rig;
        plainSaw(rig);
        rig.set("release", 0.4f);
        rig.play(69);
        rig.render(4410);
        if (tailOff)
            rig.release(69);
        else
            rig.stopAll();

        const auto block = rig.renderBlock(512);
        if (tailOff)
        {
            EXPECT_TRUE(rig.voice().isVoiceActive());
            // 512 samples into a 0.4 s exponential release from full level.
            const double expected = 1.0001 * std::exp(-9.210440392236116 * 512 / (0.4 * 44100)) - 0.0001;
            EXPECT_NEAR(rig.voice().amplitudeLevel(), expected, 2e-3);
            continue;
        }
        EXPECT_FALSE(rig.voice().isVoiceActive());
        EXPECT_TRUE(rig.voice().filterEnvelopeIdle());
        int lastSounding = -1;
        for (int i = 0; i < 512; ++i)
            if (block.getSample(0, i) != 0.0f)
                lastSounding = i;
        EXPECT_GE(lastSounding, 210); // 5 ms is 220.5 samples
        EXPECT_LE(lastSounding, 221);

        // A free voice renders nothing, and a stop leaves its idle envelopes idle.
        rig.voice().stopNote(0.0f, false);
        EXPECT_TRUE((rig.voice().amplitudeStage() == Envelope::Stage::Idle));
        EXPECT_EQ(rig.renderBlock(256).getMagnitude(0, 256), 0.0f);
    }
}

TEST(SuperSawVoice, NonFiniteStateIsResetOnceAndTheNotePlaysOn)
{
    VoiceRig rig;
    plainSaw(rig);
    apply(rig, {{"subLevel", 0.5f}, {"lfoFilter", 0.5f}, {"cutoff", 2000.0f}});
    rig.setLfo(0.0f);
    rig.play(69);
    const auto before = rig.render(4096, 64);

    // A NaN LFO value on an every-8th sample poisons the filter coefficients there; the next
    // check finds the non-finite filter state.
    rig.lfoValues[0] = std::numeric_limits<float>::quiet_NaN();
    const auto faulty = rig.renderBlock(64);
    rig.lfoValues[0] = 0.0f;
    EXPECT_EQ(rig.diag.voiceResets.load(), 1);
    for (int i = 8; i < 64; ++i)
        ASSERT_TRUE(std::isfinite(faulty.getSample(0, i)) && std::isfinite(faulty.getSample(1, i))) << i;

    const auto after = rig.render(44100, 64);
    EXPECT_EQ(rig.diag.voiceResets.load(), 1);
    EXPECT_TRUE(rig.voice().isVoiceActive());
    for (const float v : after.left)
        ASSERT_TRUE(std::isfinite(v));
    const double level = rms(before.left, 2048, 4096);
    EXPECT_NEAR(rms(after.left, 4096, 44100), level, 0.05 * level);
}

// A NaN on the LFO bus under a pitch depth reaches the sub oscillator's phase through its step; the
// reset that follows restarts the phase, and the note plays on.
TEST(SuperSawVoice, ResetRestartsASubPhaseThatIsNotANumber)
{
    VoiceRig rig;
    plainSaw(rig);
    apply(rig, {{"subLevel", 0.5f}, {"lfoPitch", 0.5f}});
    rig.setLfo(0.0f);
    rig.play(57);
    const auto before = rig.render(4096, 64);

    std::fill(rig.lfoValues.begin() + 20, rig.lfoValues.begin() + 24, std::numeric_limits<float>::quiet_NaN());
    rig.renderBlock(64);
    std::fill(rig.lfoValues.begin() + 20, rig.lfoValues.begin() + 24, 0.0f);

    const auto after = rig.render(8192, 64);
    EXPECT_LE(rig.diag.voiceResets.load(), 2);
    EXPECT_TRUE(std::isfinite(rig.voice().subOscillatorPhase()));
    for (const float v : after.left)
        ASSERT_TRUE(std::isfinite(v));
    const double level = rms(before.left, 2048, 4096);
    EXPECT_NEAR(rms(after.left, 4096, 8192), level, 0.1 * level);
}

TEST(SuperSawVoice, SubPhaseStaysWithinOneCycleAtAnyRate)
{
    for (const double rate : {1.0, 500.0, 2000.0})
    {
        VoiceRig rig(rate);
        plainSaw(rig);
        rig.set("subLevel", 1.0f);
        rig.bend(16383);
        rig.play(127); // a sub near 7 kHz: several cycles per sample at these rates
        for (int block = 0; block < 64; ++block)
        {
            const auto buffer = rig.renderBlock(256);
            const float phase = rig.voice().subOscillatorPhase();
            ASSERT_GE(phase, 0.0f) << rate;
            ASSERT_LT(phase, 1.0f) << rate;
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(0, i))) << rate;
        }
    }
}

TEST(SuperSawVoice, FilterUpdateCycleFollowsTheNoteAndStaysWithinEightSamples)
{
    VoiceRig rig;
    plainSaw(rig);
    rig.play(60);
    rig.render(1001, 7);
    EXPECT_EQ(rig.voice().filterUpdatePhase(), 1001 % 8);

    rig.play(64); // legato continues the cycle
    rig.render(3333, 13);
    EXPECT_EQ(rig.voice().filterUpdatePhase(), (1001 + 3333) % 8);

    rig.stopAll();
    rig.render(1024);
    ASSERT_FALSE(rig.voice().isVoiceActive());
    rig.play(67); // an idle start begins it afresh
    EXPECT_EQ(rig.voice().filterUpdatePhase(), 0);
}
