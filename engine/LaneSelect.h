#pragma once

// Chooses between two values by a condition. Code written once for a float and for a vector of
// floats calls select unqualified: a float and its bool find this one, a vector and its mask find
// the vector library's own.
inline float select(bool condition, float whenTrue, float whenFalse) noexcept
{
    return condition ? whenTrue : whenFalse;
}
