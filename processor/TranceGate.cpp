#include "processor/TranceGate.h"

#include "engine/ChoiceIndex.h"
#include "engine/OnePole.h"

#include <cmath>

namespace
{
// One pass of the longest step length (16 × 1/8); every pass length divides it, so positions
// taken modulo this cycle select the same steps at every rate.
constexpr double cycleBeats = 8.0;

// The position within the cycle. Wrapping before the step is taken keeps a huge, infinite or NaN
// position from reaching the integer conversion; a non-finite one restarts at beat 0.
double wrapBeats(double pos) noexcept
{
    const double r = pos - cycleBeats * std::floor(pos / cycleBeats);
    return (r >= 0.0 && r < cycleBeats) ? r : 0.0;
}

constexpr std::array<std::uint8_t, TranceGate::numSteps> row(const char (&steps)[TranceGate::numSteps + 1])
{
    std::array<std::uint8_t, TranceGate::numSteps> r {};
    for (int i = 0; i < TranceGate::numSteps; ++i)
        r[static_cast<std::size_t>(i)] = steps[i] == 'X' ? 1 : 0;
    return r;
}
} // namespace

const std::array<std::array<std::uint8_t, TranceGate::numSteps>, 6> TranceGate::patterns {
    row("..X...X...X...X."), // Offbeat
    row("XX.XX.XXXX.XX.XX"), // 3-3-2
    row("X.XX.XX.X.XX.XX."), // Rolling
    row("XXX.XXX.XX..X.X."), // Stutter
    row("X.X.X.X.X.X.X.X."), // Staccato
    row("XXXX....XXXX..X."), // Half-time
};

void TranceGate::prepare(double fs) noexcept
{
    beatPos = 0.0;
    sampleRate = fs > 1.0 ? fs : 1.0;
    currentGain = 1.0f;
}

void TranceGate::applySettings(float gateOn, float gatePattern, float gateRate, float gateDepth,
                               float gateSmooth) noexcept
{
    // Every bound below is written so that NaN fails it and takes the lower end.
    static constexpr double rateStepBeats[] { 0.5, 0.25, 0.125 }; // "1/8", "1/16", "1/32"

    on = gateOn > 0.5f;
    pattern = choiceIndex(gatePattern, static_cast<int>(patterns.size()));
    stepBeats = rateStepBeats[choiceIndex(gateRate, 3)];
    depth = gateDepth > 0.0f ? (gateDepth < 1.0f ? gateDepth : 1.0f) : 0.0f;

    const float s = gateSmooth;
    const float seconds = !(s > 0.0f) ? 0.0005f : (s < 1.0f ? (0.5f + 25.0f * s * s) / 1000.0f : 0.0255f);
    smoothCoef = OnePole::coefficient(seconds, static_cast<float>(sampleRate));
}

void TranceGate::process(float* left, float* right, int numSamples, float gateOn, float gatePattern,
                         float gateRate, float gateDepth, float gateSmooth, double bpm, double ppq,
                         bool isPlaying) noexcept
{
    applySettings(gateOn, gatePattern, gateRate, gateDepth, gateSmooth);

    const double tempo = bpm > 1.0 ? bpm : 1.0;
    const double beatsPerSample = tempo / 60.0 / sampleRate;
    double pos = wrapBeats(isPlaying ? ppq : beatPos);
    const int n = numSamples > 0 ? numSamples : 0;

    // A local copy: the stores into the samples could reach the member as far as the compiler
    // knows, which would keep the glide's chain going through memory.
    float gain = currentGain;
    const float coef = smoothCoef;
    const auto glide = [&gain, coef](float target) {
        gain += (target - gain) * coef;
        return gain;
    };

    if (on)
    {
        const auto& steps = patterns[static_cast<std::size_t>(pattern)];
        const float closed = 1.0f - depth;
        for (int i = 0; i < n; ++i)
        {
            const auto step = static_cast<std::size_t>(static_cast<int>(pos / stepBeats) & (numSteps - 1));
            const float g = glide(steps[step] != 0 ? 1.0f : closed);
            left[i] *= g;
            if (right != nullptr)
                right[i] *= g;
            const double next = pos + beatsPerSample;
            pos = next < cycleBeats ? next : wrapBeats(next);
        }
    }
    else
    {
        // Switched off: glide back open, then leave the samples untouched.
        if (gain > 0.9999f)
            gain = 1.0f;
        else
            for (int i = 0; i < n; ++i)
            {
                const float g = glide(1.0f);
                left[i] *= g;
                if (right != nullptr)
                    right[i] *= g;
            }
        pos = wrapBeats(pos + n * beatsPerSample);
    }

    currentGain = gain;
    beatPos = pos;
}
