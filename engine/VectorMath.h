#pragma once

// Transcendental functions of many values at once, computed a vector at a time: each is a vector
// polynomial within a few units in the last place of the standard library's function of the same
// single-precision argument. Built like the slot stack (SSE2 baseline, AVX2 and AVX-512 picked at
// load time) and always on the instruction set the slot stack uses, so that a test choosing one
// set checks every vector kernel on it.
namespace VectorMath
{
// sin(2 pi x) of phases x given in cycles; the argument is the same product as in plain code.
void sineOfCycles(const float* cycles, float* sines, int count) noexcept;

// tan(x) of angles x in radians.
void tangents(const float* angles, float* results, int count) noexcept;
} // namespace VectorMath
