#pragma once

#include "engine/DspConstants.h"
#include "engine/LaneSelect.h"

#include <algorithm>
#include <cmath>

// The state-variable filter's arithmetic on a float or on a vector of floats, so a filter run in a
// vector lane computes exactly what the record below computes on its own.
namespace Svf
{
template <typename T>
struct Coefficients
{
    T a1, a2, a3;
};

// From the warped cutoff g and the damping k.
template <typename T>
Coefficients<T> coefficients(T g, T k) noexcept
{
    const T a1 = T(1.0f) / (T(1.0f) + g * (g + k));
    const T a2 = g * a1;
    return {a1, a2, g * a2};
}

template <typename T>
struct Outputs
{
    T band, low;
};

// One sample through the two integrators ic1eq and ic2eq.
template <typename T>
Outputs<T> tick(T x, T a1, T a2, T a3, T& ic1eq, T& ic2eq) noexcept
{
    const T d = x - ic2eq;
    const T band = a1 * ic1eq + a2 * d;
    const T low = ic2eq + a2 * ic1eq + a3 * d;
    ic1eq = T(2.0f) * band - ic1eq;
    ic2eq = T(2.0f) * low - ic2eq;
    return {band, low};
}

template <typename T>
T highpass(T x, T k, const Outputs<T>& out) noexcept
{
    return x - k * out.band - out.low;
}
} // namespace Svf

// State-variable filter with trapezoidal integration: one record serves as a high-pass or a
// low-pass. Owners write sampleRate and k directly, then call setCutoff.
struct TptSvf
{
    double sampleRate = 44100.0;
    float k = 1.4142f; // damping; four digits on purpose, every owner's tuning assumes this value
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1eq = 0.0f, ic2eq = 0.0f;

    // Coefficients for a cutoff held as cutoffAngleAt holds it; k is used as it stands. The voices'
    // filters, which retune many lanes at once, compute the same from cutoffAngleAt and Svf.
    void setCutoff(float hz) noexcept { setWarpedCutoff(warpedCutoff(hz, sampleRate)); }

    // The tan of the held cutoff alone, so that stages sharing a rate and a cutoff compute it once.
    static float warpedCutoff(float hz, double rate) noexcept { return std::tan(cutoffAngle(hz, rate)); }

    // The angle whose tan is the warped cutoff, for owners that take many tans at once.
    static float cutoffAngle(float hz, double rate) noexcept { return cutoffAngleAt(hz, static_cast<float>(rate)); }

    // The same for a float or a vector of floats, at the rate fs.
    template <typename T>
    static T cutoffAngleAt(T hz, T fs) noexcept
    {
        // Not jlimit: at very low rates 0.45 * fs falls below the 10 Hz floor.
        const T lowest(10.0f), highest = T(0.45f) * fs;
        const T fc = select(hz < lowest, lowest, select(highest < hz, highest, hz));
        return T(DspConstants::piF) * fc / fs;
    }

    void setWarpedCutoff(float g) noexcept
    {
        const auto c = Svf::coefficients(g, k);
        a1 = c.a1;
        a2 = c.a2;
        a3 = c.a3;
    }

    float processHighpass(float x) noexcept { return Svf::highpass(x, k, Svf::tick(x, a1, a2, a3, ic1eq, ic2eq)); }

    float processLowpass(float x) noexcept { return Svf::tick(x, a1, a2, a3, ic1eq, ic2eq).low; }

    // Clears the integrators; coefficients and k stay.
    void reset() noexcept { ic1eq = ic2eq = 0.0f; }
};
