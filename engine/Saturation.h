#pragma once

// Rational soft clip shared by the oscillator, the voice's drive stage and the reverb loop: odd,
// smooth, and exactly +-1 from |x| = 3 on.
inline float saturate(float x) noexcept
{
    if (x <= -3.0f)
        return -1.0f;
    if (x >= 3.0f)
        return 1.0f;
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}
