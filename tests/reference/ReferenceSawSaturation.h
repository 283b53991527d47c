// Frozen on purpose: a plain copy of the oscillator and voice code as it sounded before the vector
// engine, kept as the model the engine is compared against sample by sample. Never "fix" or
// modernise it to follow the engine; a difference found here is a difference in the engine.
#pragma once

namespace reference
{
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
} // namespace reference
