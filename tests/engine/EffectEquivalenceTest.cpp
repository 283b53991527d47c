#include "engine/RoomReverb.h"
#include "engine/StereoChorus.h"
#include "reference/ReferenceRoomReverb.h"
#include "reference/ReferenceStereoChorus.h"

#include "support/InstructionSetCases.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

// The chorus and the reverb against their frozen plain models: every case runs both over the same
// input, block by block as the processor calls them, and every output sample must agree within
// 1e-4 of full scale.
namespace
{
constexpr float tolerance = 1e-4f;

enum class Signal
{
    noise, // full-scale white noise, the steepest input there is
    chord, // three band-limited saws, the kind of signal the voices deliver
    burst, // a short noise burst and then silence, so the reverb's tail is compared too
    loud,  // noise as loud as the chain lets through (+-16), which drives the reverb's clip
};

// A saw chord with polyBLEP corrections at the wraps, peaking near full scale.
std::vector<float> sawChord(int numSamples, double sampleRate, double detune)
{
    const double hz[] = {220.0 * detune, 277.18, 329.63 / detune};
    std::vector<float> out((size_t) numSamples, 0.0f);
    for (double f : hz)
    {
        const double inc = f / sampleRate;
        double phase = 0.0;
        for (auto& s : out)
        {
            double v = 2.0 * phase - 1.0;
            if (phase < inc)
            {
                const double t = phase / inc;
                v -= t + t - t * t - 1.0;
            }
            else if (phase > 1.0 - inc)
            {
                const double t = (phase - 1.0) / inc;
                v -= t * t + t + t + 1.0;
            }
            s += (float) (0.33 * v);
            phase += inc;
            if (phase >= 1.0)
                phase -= 1.0;
        }
    }
    return out;
}

std::vector<float> signal(Signal kind, int numSamples, double sampleRate, int channel)
{
    switch (kind)
    {
        case Signal::noise:
            return TestSignals::noise(numSamples, 100 + channel);
        case Signal::chord:
            return sawChord(numSamples, sampleRate, channel == 0 ? 1.0 : 1.003);
        case Signal::loud:
            return TestSignals::noise(numSamples, 300 + channel, 16.0f);
        case Signal::burst:
            break;
    }
    auto out = TestSignals::noise(numSamples, 200 + channel);
    std::fill(out.begin() + std::min(numSamples, (int) (0.3 * sampleRate)), out.end(), 0.0f);
    return out;
}

// What happens during a case: settings from the start, other settings from `changeAt` seconds
// on, a fault reset at `resetAt`, and a fresh prepare at `reprepareRate` from `reprepareAt`
// (times below 0 never come). A chorus case that glides in gets its first settings only after
// prepare, so they glide in from the defaults instead of starting settled.
template <typename Settings>
struct Case
{
    std::string name;
    double sampleRate;
    int blockSize;
    bool stereo;
    Signal input;
    Settings first, second;
    double changeAt = -1.0;
    double resetAt = -1.0;
    double reprepareAt = -1.0;
    double reprepareRate = 0.0;
    double seconds = 1.5;
    bool glideIn = false;
};

// Runs the case through both units with `configure(unit, settings)` before every block and
// `process(unit, left, right, n)` for it, and returns the largest difference of any sample.
template <typename Settings, typename Live, typename Frozen, typename Configure, typename Process>
float largestDifference(const Case<Settings>& c, Live& live, Frozen& frozen, Configure&& configure,
                        Process&& process)
{
    juce::ScopedNoDenormals noDenormals;
    const int total = (int) (c.seconds * c.sampleRate);
    const auto inL = signal(c.input, total, c.sampleRate, 0);
    const auto inR = signal(c.input, total, c.sampleRate, 1);
    const auto sampleAt = [&](double seconds) { return seconds < 0.0 ? total : (int) (seconds * c.sampleRate); };
    const int changeAt = sampleAt(c.changeAt), resetAt = sampleAt(c.resetAt), reprepareAt = sampleAt(c.reprepareAt);

    auto liveL = inL, liveR = inR, frozenL = inL, frozenR = inR;
    bool reset = false, reprepared = false;
    for (int start = 0; start < total; start += c.blockSize)
    {
        const int n = std::min(c.blockSize, total - start);
        if (!reprepared && start >= reprepareAt)
        {
            live.prepare(c.reprepareRate);
            frozen.prepare(c.reprepareRate);
            reprepared = true;
        }
        const Settings& settings = start >= changeAt ? c.second : c.first;
        configure(live, settings);
        configure(frozen, settings);
        float* right = c.stereo ? liveR.data() + start : nullptr;
        float* frozenRight = c.stereo ? frozenR.data() + start : nullptr;
        process(live, liveL.data() + start, right, n);
        process(frozen, frozenL.data() + start, frozenRight, n);
        if (!reset && start >= resetAt)
        {
            live.reset();
            frozen.reset();
            reset = true;
        }
    }

    float largest = 0.0f;
    for (size_t i = 0; i < liveL.size(); ++i)
    {
        largest = std::max(largest, std::abs(liveL[i] - frozenL[i]));
        if (c.stereo)
            largest = std::max(largest, std::abs(liveR[i] - frozenR[i]));
    }
    return largest;
}

struct ChorusSettings
{
    float rate, depth, mix;
};

struct ReverbSettings
{
    float size, mix;
};

std::vector<Case<ChorusSettings>> chorusCases()
{
    const ChorusSettings usual{0.6f, 0.5f, 0.35f}, deep{3.0f, 1.0f, 1.0f}, slow{0.05f, 1.0f, 0.8f},
        still{1.2f, 0.0f, 0.5f}, bright{2.2f, 0.8f, 0.6f};
    return {
        {"usual 44k stereo", 44100.0, 512, true, Signal::chord, usual, usual},
        {"deep 48k stereo noise", 48000.0, 441, true, Signal::noise, deep, deep},
        {"deep 96k stereo", 96000.0, 1000, true, Signal::chord, deep, deep},
        {"slow 96k mono noise", 96000.0, 37, false, Signal::noise, slow, slow},
        {"depth 0 44k mono", 44100.0, 333, false, Signal::chord, still, still},
        {"rate and depth change 48k", 48000.0, 480, true, Signal::chord, usual, deep, 0.5},
        {"glide in 44k", 44100.0, 300, true, Signal::chord, deep, deep, -1.0, -1.0, -1.0, 0.0, 1.5, true},
        {"fast to slow 44k noise", 44100.0, 100, true, Signal::noise, deep, slow, 0.7},
        {"one-sample blocks 44k", 44100.0, 1, true, Signal::chord, bright, usual, 0.4},
        {"reset mid-run 96k", 96000.0, 777, true, Signal::noise, bright, bright, -1.0, 0.6},
        {"prepare again 44k to 96k", 44100.0, 256, true, Signal::chord, deep, bright, 0.9, -1.0, 0.5, 96000.0},
        {"prepare again 96k to 48k mono", 96000.0, 4096, false, Signal::chord, usual, deep, -1.0, -1.0, 0.8, 48000.0},
    };
}

std::vector<Case<ReverbSettings>> reverbCases()
{
    const ReverbSettings usual{0.7f, 0.2f}, large{1.0f, 1.0f}, small{0.0f, 0.6f}, middle{0.45f, 0.5f};
    return {
        {"usual 44k stereo", 44100.0, 512, true, Signal::chord, usual, usual},
        {"large 48k stereo noise", 48000.0, 441, true, Signal::noise, large, large},
        {"large 96k tail", 96000.0, 1000, true, Signal::burst, large, large, -1.0, -1.0, -1.0, 0.0, 2.5},
        {"loud large 48k", 48000.0, 512, true, Signal::loud, large, large},
        {"small 44k mono noise", 44100.0, 37, false, Signal::noise, small, small},
        {"large 8k stereo noise", 8000.0, 512, true, Signal::noise, large, large}, // the shortest delays
        {"middle 96k mono", 96000.0, 333, false, Signal::chord, middle, middle},
        {"size and mix change 48k", 48000.0, 480, true, Signal::chord, small, large, 0.5},
        {"large to small 44k tail", 44100.0, 100, true, Signal::burst, large, small, 0.35, -1.0, -1.0, 0.0, 2.0},
        {"one-sample blocks 48k", 48000.0, 1, true, Signal::noise, middle, usual, 0.4},
        {"reset mid-run 44k", 44100.0, 777, true, Signal::noise, large, large, -1.0, 0.6},
        {"prepare again 44k to 96k", 44100.0, 256, true, Signal::chord, large, middle, 0.9, -1.0, 0.5, 96000.0},
        {"prepare again 96k to 48k mono", 96000.0, 4096, false, Signal::burst, usual, large, -1.0, -1.0, 0.8, 48000.0},
    };
}

void expectEquivalent(float largest)
{
    ::testing::Test::RecordProperty("largestDifference", ::testing::PrintToString(largest));
    EXPECT_LE(largest, tolerance);
}

// Every case on the instruction sets this machine runs (onInstructionSets).
using ChorusEquivalence = OnInstructionSet<std::tuple<Case<ChorusSettings>, InstructionSet>>;
using ReverbEquivalence = OnInstructionSet<std::tuple<Case<ReverbSettings>, InstructionSet>>;

TEST_P(ChorusEquivalence, FollowsItsPlainModel)
{
    const auto& c = std::get<0>(GetParam());
    StereoChorus live;
    reference::StereoChorus frozen;
    if (!c.glideIn)
    {
        live.setParameters(c.first.rate, c.first.depth, c.first.mix);
        frozen.setParameters(c.first.rate, c.first.depth, c.first.mix);
    }
    live.prepare(c.sampleRate);
    frozen.prepare(c.sampleRate);
    expectEquivalent(largestDifference(
        c, live, frozen, [](auto& unit, const ChorusSettings& s) { unit.setParameters(s.rate, s.depth, s.mix); },
        [](auto& unit, float* l, float* r, int n) { unit.process(l, r, n); }));
}

TEST_P(ReverbEquivalence, FollowsItsPlainModel)
{
    const auto& c = std::get<0>(GetParam());
    RoomReverb live;
    reference::RoomReverb frozen;
    live.prepare(c.sampleRate);
    frozen.prepare(c.sampleRate);
    expectEquivalent(largestDifference(
        c, live, frozen, [](auto& unit, const ReverbSettings& s) { unit.setParameters(s.size, s.mix); },
        [](auto& unit, float* l, float* r, int n) { unit.processStereo(l, r, n); }));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChorusEquivalence, ::testing::ValuesIn(onInstructionSets(chorusCases())),
                         InstructionSetTestName());
INSTANTIATE_TEST_SUITE_P(Cases, ReverbEquivalence, ::testing::ValuesIn(onInstructionSets(reverbCases())),
                         InstructionSetTestName());
} // namespace
