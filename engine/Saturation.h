#pragma once

#include <algorithm>

// The rational curve of the soft clip on -3..3, where it runs from -1 to +1. Without a branch, so
// a loop over many values of it runs as vector code; the caller limits its input to -3..3 first.
inline float saturateWithinLimits(float x) noexcept
{
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// Rational soft clip shared by the oscillator, the voice's drive stage and the reverb loop: odd,
// smooth, and exactly +-1 from |x| = 3 on, where the curve itself reaches +-1 exactly. Limited
// rather than branched, since a driven signal crosses +-3 too irregularly for a branch to be
// predicted; a NaN passes through both limits.
inline float saturate(float x) noexcept
{
    return saturateWithinLimits(std::min(std::max(x, -3.0f), 3.0f));
}
