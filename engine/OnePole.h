#pragma once

#include <cmath>

// One-pole smoothing: every step moves a value the same fraction of the way to its target. The
// step is written once for a float and for a vector of floats alike, so a value smoothed in a
// vector lane runs the same two operations as one smoothed on its own.
struct OnePole
{
    // The fraction per step of a smoother whose time constant is `seconds` at `sampleRate`.
    template <typename T>
    static T coefficient(T seconds, T sampleRate) noexcept
    {
        return T(1) - std::exp(T(-1) / (seconds * sampleRate));
    }

    template <typename T>
    static T step(T value, T target, T coef) noexcept
    {
        return value + (target - value) * coef;
    }
};
