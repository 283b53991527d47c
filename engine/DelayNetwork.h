#pragma once

#include "engine/PhasorBank.h"

#include <array>
#include <vector>

// The reverb's 16 delay lines with their Hadamard mixing and in-loop filters, one line per lane,
// as structure-of-arrays. This is the reverb's one place with explicit vector code: each lane runs
// the same single-precision operations, in the same order, as one line written plainly.
struct DelayNetwork
{
    static constexpr int lanes = 16;
    static constexpr int maxRun = 64;
    using Lanes = std::array<float, lanes>;
    using Indices = std::array<int, lanes>;

    // The lines one after another, line k from start[k] on, size[k] samples long, with a nominal
    // delay of length[k] samples.
    std::vector<float> buffer;
    alignas(64) Indices length{};
    alignas(64) Indices start{};
    alignas(64) Indices size{};
    alignas(64) Indices writePos{};
    alignas(64) Lanes readLimit{}; // size - 2, the furthest a read may reach
    alignas(64) Lanes readDelay{}; // smoothed, in samples
    alignas(64) Lanes dampState{};
    alignas(64) Lanes highpassState{};
    alignas(64) Lanes feedback{};
    alignas(64) Lanes targetFeedback{};
    alignas(64) Lanes damp{};
    alignas(64) Lanes targetDamp{};
    // The modulation of the read delays: each line's phase in cycles, its increment per sample, and
    // the sines of the phases.
    alignas(64) std::array<double, lanes> modPhase{};
    alignas(64) std::array<double, lanes> modPhaseInc{};
    PhasorBank<lanes> modulation;

    // A run of samples, short enough that every read of it lands on samples written before it.
    struct Run
    {
        int numSamples = 0;                  // at most maxRun
        const float* modDepth = nullptr;     // one per sample, as are the next three: in samples
        const float* highpassCoef = nullptr;
        const float* drive = nullptr;
        const float* injection = nullptr;    // added to even lines, taken from odd ones
        float smoothCoef = 0.0f;             // read delays, feedback gains and damping
        float* even = nullptr;               // out, per sample: the sum of the mixed even lines
        float* odd = nullptr;                // and of the odd ones
    };

    // Per sample: moves each read delay toward its modulated target and reads the line there, mixes the 16
    // reads by the orthonormal Hadamard transform, then damps, high-passes and soft-clips each mixed
    // value into its line's feedback and writes that with the injection. One kernel per instruction
    // set, each compiled for its own target; the reverb's run of the same set calls it.
    template <class Arch>
    void renderWith(const Run& run) noexcept;
};
