#pragma once

#include "engine/LaneSelect.h"
#include "engine/VoiceLanes.h"

#include <array>

// The saws of one super-saw oscillator as structure-of-arrays, padded to 16 lanes so that every
// vector width divides them. The lanes past the model's 13 slots stay silent. Each lane runs the
// same single-precision operations, in the same order, as one saw written plainly, so only the sum
// across lanes may round differently. The kernels are in engine/kernels/SlotStack.cpp.
struct SlotStack
{
    static constexpr int lanes = 16;

    // A pitch ratio as the saws take it: 0.25..4, a NaN passing through as the framework's jlimit
    // lets it. For a float or a vector of floats alike.
    template <typename T>
    static T limitPitch(T ratio) noexcept
    {
        const T lowest(0.25f), highest(4.0f);
        return select(ratio < lowest, lowest, select(highest < ratio, highest, ratio));
    }
    using Lanes = std::array<float, lanes>;

    alignas(64) Lanes phase{};      // cycles, 0 <= phase < 1
    alignas(64) Lanes inc{};        // smoothed increments, cycles per sample
    alignas(64) Lanes targetInc{};
    alignas(64) Lanes amp{};        // smoothed slot gains
    alignas(64) Lanes targetAmp{};  // 0 for silent slots
    alignas(64) Lanes panL{};
    alignas(64) Lanes panR{};
    alignas(64) Lanes targetPanL{};
    alignas(64) Lanes targetPanR{};
    alignas(64) Lanes driftValue{}; // smoothed, -1..1
    alignas(64) Lanes driftTarget{};

    // What stays constant while a run renders.
    struct Run
    {
        int numSamples = 0;
        const float* pitchMod = nullptr; // one ratio per sample
        float driftDepth = 0.0f;         // scales each lane's drift
        float commonDrift = 0.0f;        // added to every lane's drift, already weighted
        float smoothCoef = 0.0f;         // increments, gains and pans
        float driftSmoothCoef = 0.0f;    // drift values
    };

    // Advances every lane numSamples samples and writes the sum of all lanes, per channel and
    // sample, to sumL and sumR. A silent lane (target gain 0, gain below 0.0001) sits on its
    // targets with its phase frozen and adds nothing. Runs the kernel of the active instruction set.
    // Whatever the run's length, a sample's lanes are summed in the same order.
    void render(const Run& run, float* sumL, float* sumR) noexcept;

    // The stacks of several oscillators over one run, their values lane-major as a group of voices
    // holds them: stack i's pitch ratio of sample k at pitchMod[k * pitchStride + i], its sums
    // written to sumL[k * sumStride + i] and sumR[k * sumStride + i], its run values at [i] of the
    // four per-stack arrays. Only the first count lanes of each are read or written, and a null
    // stack is a lane that is neither advanced nor written (its values are read but not used).
    struct Group
    {
        static constexpr int maxStacks = 32;
        static constexpr int maxRun = VoiceLanes::maxRun;

        // How each vector's worth of stacks is rendered: whichever costs less for its stacks and
        // saws, or, for tests and benchmarks, always one way.
        enum class Layout
        {
            cheapest,
            slotAcrossStacks, // a vector holds one slot of several stacks
            stackAtATime      // as render does, stack by stack
        };

        SlotStack* const* stacks = nullptr; // count of them
        int count = 0;                      // 1..maxStacks
        int numSamples = 0;                 // 1..maxRun, with no new drift targets inside
        const float* pitchMod = nullptr;
        int pitchStride = 0;
        const float* driftDepth = nullptr;      // as Run's, per stack
        const float* commonDrift = nullptr;
        const float* smoothCoef = nullptr;
        const float* driftSmoothCoef = nullptr;
        float* sumL = nullptr;
        float* sumR = nullptr;
        int sumStride = 0;
        Layout layout = Layout::cheapest;
    };

    // Renders every stack of the group as render would, bit for bit but for the sign of a zero
    // sum. Where several stacks fill a vector's lanes better than one, a vector holds one slot of
    // several stacks, so their sums need no sum across lanes.
    static void render(const Group& group) noexcept;

    // One kernel per instruction set, each compiled for its own target.
    template <class Arch>
    void renderWith(const Run& run, float* sumL, float* sumR) noexcept;
    template <class Arch>
    static void renderGroupWith(const Group& group) noexcept;
};
