// Frozen on purpose: a plain copy of the effect code as it sounded before the phasor oscillators,
// kept as the model the engine is compared against sample by sample. Never "fix" or modernise it
// to follow the engine; a difference found here is a difference in the engine.
#pragma once

namespace reference
{
namespace EffectMath
{
// x limited to lo..hi; NaN gives lo, +inf gives hi.
inline float limit(float x, float lo, float hi) noexcept
{
    return x >= lo ? (x <= hi ? x : hi) : lo;
}

// Linear-interpolated read of a circular buffer of `size` samples, `delay` samples behind
// `writePos`. The delay is limited to 1..size-2 so the read never reaches the sample being
// written and both interpolation points stay inside the buffer.
inline float readDelayed(const float* buffer, int size, int writePos, float delay) noexcept
{
    const float d = limit(delay, 1.0f, (float) (size - 2));
    const int whole = (int) d;
    const float frac = d - (float) whole;
    int a = writePos - whole;
    if (a < 0)
        a += size;
    int b = a - 1;
    if (b < 0)
        b += size;
    return (1.0f - frac) * buffer[a] + frac * buffer[b];
}
} // namespace EffectMath
} // namespace reference
