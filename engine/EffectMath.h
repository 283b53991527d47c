#pragma once

// Helpers shared by the delay-based effects. Their comparisons are written so that a NaN fails
// them: a bad setting or delay falls back to the lower bound instead of becoming a wild index.
namespace EffectMath
{
// x limited to lo..hi; NaN gives lo, +inf gives hi. Both comparisons always run, so a loop of
// these can run as vector code.
inline float limit(float x, float lo, float hi) noexcept
{
    const float atLeastLo = x >= lo ? x : lo;
    return atLeastLo <= hi ? atLeastLo : hi;
}

// Where a linear-interpolated read lands: the sample `newer` gets weight 1 - frac, the one
// before it, `older`, gets frac.
struct DelayTap
{
    int newer;
    int older;
    float frac;
};

// The read of a circular buffer of `size` samples, `delay` samples behind `writePos`. The delay is
// limited to 1..size-2 so the read never reaches the sample being written and both interpolation
// points stay inside the buffer. Branch-free, so a loop of them can run as vector code.
inline DelayTap locateDelayed(int size, int writePos, float delay) noexcept
{
    const float d = limit(delay, 1.0f, (float) (size - 2));
    const int whole = (int) d;
    int a = writePos - whole;
    a += a < 0 ? size : 0;
    int b = a - 1;
    b += b < 0 ? size : 0;
    return {a, b, d - (float) whole};
}

inline float readAt(const float* buffer, DelayTap tap) noexcept
{
    return (1.0f - tap.frac) * buffer[tap.newer] + tap.frac * buffer[tap.older];
}

inline float readDelayed(const float* buffer, int size, int writePos, float delay) noexcept
{
    return readAt(buffer, locateDelayed(size, writePos, delay));
}
} // namespace EffectMath
