#include "processor/TempoLfo.h"

#include "engine/DspConstants.h"
#include "engine/OnePole.h"
#include "engine/PhasorBank.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr std::uint32_t rngSeed = 0x9E3779B9u;

// The fractional part of x. Only the integer part is removed, so an increment of a cycle or more
// per sample (at very low working rates) still lands in 0..1; a non-finite x, or a tiny negative
// one whose fraction rounds up to 1, restarts the cycle.
double wrapPhase(double x) noexcept
{
    const double r = x - std::floor(x);
    return (r >= 0.0 && r < 1.0) ? r : 0.0;
}
} // namespace

double TempoLfo::divisionBeats(int index) noexcept
{
    // In the order of the "lfoDivision" choices: 1/1, 1/2, 1/4, 1/8, 1/16, triplets, dotted.
    static constexpr std::array<double, 10> beats { 4.0,       2.0,       1.0,       0.5, 0.25,
                                                    2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0, 1.5, 0.75 };
    return beats[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(beats.size()) - 1))];
}

void TempoLfo::prepare(double fs) noexcept
{
    sampleRate = fs > 1.0 ? fs : 1.0;
    smoothCoef = OnePole::coefficient(0.0015f, static_cast<float>(sampleRate)); // 1.5 ms
    smoothed = 0.0f;
    held = 0.0f;
    rngState = rngSeed;
    phase = 0.0;
    prevPhase = 0.0;
}

void TempoLfo::process(float* out, int numSamples, float rateHz, bool sync, int division, int shape,
                       double bpm, double ppq, bool isPlaying) noexcept
{
    double increment = 0.0;
    if (sync)
    {
        const double beats = divisionBeats(division);
        const double tempo = bpm > 1.0 ? bpm : 1.0; // written so that NaN fails the bound
        increment = tempo / 60.0 / beats / sampleRate;
        if (isPlaying)
            phase = wrapPhase(ppq / beats);
    }
    else
    {
        const double rate = static_cast<double>(rateHz);
        increment = (rate > 0.01 ? std::min(rate, 50.0) : 0.01) / sampleRate;
    }

    switch (shape)
    {
        case 0:
            // Below a cycle per sample the phase wraps by whole cycles only, so a phasor started on
            // it and turned by the increment stays on it. Faster than that (at absurdly low
            // working rates) each sample takes its own sine.
            if (increment < 1.0)
            {
                PhasorBank<1> sinePoint;
                sinePoint.restart(0, phase);
                sinePoint.setStep(0, increment);
                render(out, numSamples, increment, [&sinePoint](double) {
                    const auto value = static_cast<float>(sinePoint.sine(0));
                    sinePoint.advance();
                    return value;
                });
            }
            else
            {
                render(out, numSamples, increment, [](double p) { return static_cast<float>(std::sin(DspConstants::twoPi * p)); });
            }
            break;
        case 1:
            render(out, numSamples, increment, [](double p) {
                const double u = p + 0.25;
                return static_cast<float>(4.0 * std::abs(u - std::floor(u + 0.5)) - 1.0);
            });
            break;
        case 2:
            render(out, numSamples, increment,
                   [this](double p) { return smoothToward(static_cast<float>(2.0 * p - 1.0)); });
            break;
        case 3:
            render(out, numSamples, increment, [this](double p) { return smoothToward(p < 0.5 ? 1.0f : -1.0f); });
            break;
        default:
            render(out, numSamples, increment, [this](double p) {
                // The phase went backwards: it wrapped, or the host moved it.
                if (prevPhase > p)
                    drawHeld();
                return smoothToward(held);
            });
            break;
    }
}

template <typename Shape>
void TempoLfo::render(float* out, int numSamples, double increment, Shape shape) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double p = phase;
        out[i] = shape(p);
        prevPhase = p;
        const double next = p + increment;
        phase = next < 1.0 ? next : wrapPhase(next);
    }
}

float TempoLfo::smoothToward(float target) noexcept
{
    smoothed += (target - smoothed) * smoothCoef;
    return smoothed;
}

void TempoLfo::drawHeld() noexcept
{
    std::uint32_t x = rngState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rngState = x;
    held = static_cast<float>(x & 0xFFFFFFu) * 0x1p-23f - 1.0f; // -1 up to just below +1
}
