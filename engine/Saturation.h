#pragma once

#include "engine/LaneSelect.h"

// The rational curve of the soft clip on -3..3, where it runs from -1 to +1, for a float or for a
// vector of floats alike (the reverb's lines take it a vector at a time).
template <typename T>
T saturationCurve(T x) noexcept
{
    const T x2 = x * x;
    return x * (T(27.0f) + x2) / (T(27.0f) + T(9.0f) * x2);
}

// Rational soft clip shared by the oscillator, the voice's drive stage and the reverb's lines: odd,
// smooth, and exactly +-1 from |x| = 3 on, where the curve itself reaches +-1. The input is limited
// rather than branched on, since a driven signal crosses +-3 too irregularly for a branch to be
// predicted; a NaN passes through both limits. For a float or a vector of floats alike.
template <typename T>
T saturate(T x) noexcept
{
    const T low(-3.0f), high(3.0f);
    const T raised = select(x < low, low, x);
    return saturationCurve(select(high < raised, high, raised));
}
