#pragma once

// Transcendental functions of many values at once, computed a vector at a time: each is a vector
// polynomial within a few units in the last place of the standard library's function of the same
// single-precision argument. Each runs the kernel of the active instruction set.
namespace VectorMath
{
// sin(2 pi x) of phases x given in cycles; the argument is the same product as in plain code.
void sineOfCycles(const float* cycles, float* sines, int count) noexcept;

// tan(x) of angles x in radians.
void tangents(const float* angles, float* results, int count) noexcept;
} // namespace VectorMath
