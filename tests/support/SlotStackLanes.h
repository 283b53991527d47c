#pragma once

#include "engine/SlotStack.h"

#include <array>
#include <cstddef>

// The lane-major values a voice group hands its slot stacks: 32 oscillator lanes of pitch ratios
// and run values, and 64-float rows of sums, the left ones in lanes 0..31 and the right ones in
// 32..63.
struct SlotStackLanes
{
    static constexpr int pitchStride = 32;
    static constexpr int sumStride = 64;
    static constexpr int maxRun = SlotStack::Group::maxRun;

    alignas(64) std::array<std::array<float, pitchStride>, maxRun> pitch{};
    alignas(64) std::array<std::array<float, sumStride>, maxRun> sums{};
    std::array<float, pitchStride> driftDepth{}, commonDrift{}, smoothCoef{}, driftSmoothCoef{};

    float& left(int sample, int lane) { return sums[(std::size_t) sample][(std::size_t) lane]; }
    float& right(int sample, int lane) { return sums[(std::size_t) sample][(std::size_t) (lane + sumStride / 2)]; }

    // Stack i's run values as a Run of its own, reading its ratios from `ratios`.
    SlotStack::Run run(int i, int numSamples, const float* ratios) const
    {
        SlotStack::Run r;
        r.numSamples = numSamples;
        r.pitchMod = ratios;
        r.driftDepth = driftDepth[(std::size_t) i];
        r.commonDrift = commonDrift[(std::size_t) i];
        r.smoothCoef = smoothCoef[(std::size_t) i];
        r.driftSmoothCoef = driftSmoothCoef[(std::size_t) i];
        return r;
    }

    SlotStack::Group group(SlotStack* const* stacks, int count, int numSamples, SlotStack::Group::Layout layout)
    {
        SlotStack::Group g;
        g.stacks = stacks;
        g.count = count;
        g.numSamples = numSamples;
        g.pitchMod = pitch[0].data();
        g.pitchStride = pitchStride;
        g.driftDepth = driftDepth.data();
        g.commonDrift = commonDrift.data();
        g.smoothCoef = smoothCoef.data();
        g.driftSmoothCoef = driftSmoothCoef.data();
        g.sumL = sums[0].data();
        g.sumR = sums[0].data() + sumStride / 2;
        g.sumStride = sumStride;
        g.layout = layout;
        return g;
    }
};
