#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

// State-variable filter with trapezoidal integration: one record serves as a high-pass or a
// low-pass. Owners write sampleRate and k directly, then call setCutoff.
struct TptSvf
{
    double sampleRate = 44100.0;
    float k = 1.4142f; // damping; four digits on purpose, every owner's tuning assumes this value
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1eq = 0.0f, ic2eq = 0.0f;

    // Coefficients for a cutoff held to 10 Hz .. 0.45 * sampleRate; k is used as it stands.
    void setCutoff(float hz) noexcept { setWarpedCutoff(warpedCutoff(hz, sampleRate)); }

    // The tan of the held cutoff alone, so that stages sharing a rate and a cutoff compute it once.
    static float warpedCutoff(float hz, double rate) noexcept { return std::tan(cutoffAngle(hz, rate)); }

    // The angle whose tan is the warped cutoff, for owners that take many tans at once.
    static float cutoffAngle(float hz, double rate) noexcept
    {
        const auto fs = static_cast<float>(rate);
        // Not jlimit: at very low rates 0.45 * fs falls below the 10 Hz floor.
        const auto fc = hz < 10.0f ? 10.0f : std::min(hz, 0.45f * fs);
        return juce::MathConstants<float>::pi * fc / fs;
    }

    void setWarpedCutoff(float g) noexcept
    {
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    float processHighpass(float x) noexcept
    {
        const auto out = tick(x);
        return x - k * out.band - out.low;
    }

    float processLowpass(float x) noexcept { return tick(x).low; }

    // Clears the integrators; coefficients and k stay.
    void reset() noexcept { ic1eq = ic2eq = 0.0f; }

private:
    struct Outputs
    {
        float band, low;
    };

    Outputs tick(float x) noexcept
    {
        const auto d = x - ic2eq;
        const auto band = a1 * ic1eq + a2 * d;
        const auto low = ic2eq + a2 * ic1eq + a3 * d;
        ic1eq = 2.0f * band - ic1eq;
        ic2eq = 2.0f * low - ic2eq;
        return {band, low};
    }
};
