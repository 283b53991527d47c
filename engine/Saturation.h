#pragma once

// The rational curve of the soft clip on -3..3, where it runs from -1 to +1. Without a branch, so
// a loop over many values of it runs as vector code; the caller limits its input to -3..3 first.
inline float saturateWithinLimits(float x) noexcept
{
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// Rational soft clip shared by the oscillator, the voice's drive stage and the reverb loop: odd,
// smooth, and exactly +-1 from |x| = 3 on.
inline float saturate(float x) noexcept
{
    if (x <= -3.0f)
        return -1.0f;
    if (x >= 3.0f)
        return 1.0f;
    return saturateWithinLimits(x);
}
