#pragma once

#include <algorithm>

// Rational soft clip shared by the oscillator and the voice's drive stage (the reverb's vector
// kernel computes the same curve on its lanes): odd, smooth, and exactly +-1 from |x| = 3 on, where
// the curve itself reaches +-1. The input is limited rather than branched on, since a driven signal
// crosses +-3 too irregularly for a branch to be predicted; a NaN passes through both limits.
inline float saturate(float x) noexcept
{
    const float limited = std::min(std::max(x, -3.0f), 3.0f);
    const float x2 = limited * limited;
    return limited * (27.0f + x2) / (27.0f + 9.0f * x2);
}
