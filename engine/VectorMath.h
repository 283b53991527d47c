#pragma once

// sin(2 pi x) of many phases x given in cycles, computed a vector at a time. The argument is the
// same single-precision product as in plain code; the sine itself is a vector polynomial within a
// few units in the last place of std::sin. Built like the slot stack (SSE2 baseline, AVX2 and
// AVX-512 picked at load time) and always on the instruction set the slot stack uses, so that a
// test choosing one set checks every vector kernel on it.
void sineOfCycles(const float* cycles, float* sines, int count) noexcept;
