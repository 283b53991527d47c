#include "engine/SmootherLanes.h"

#include "engine/kernels/LaneMasks.h"
#include "engine/kernels/VectorKernel.h"

#include <xsimd/xsimd.hpp>

#include <cstdint>

// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set.

namespace
{
using Linear = juce::ValueSmoothingTypes::Linear;
using Multiplicative = juce::ValueSmoothingTypes::Multiplicative;
} // namespace

// A lane steps while its ramp has steps left after this one, and lands on its target with the
// last: so value k of the run is the target from the sample where the countdown runs out, and in a
// lane that is not ramping. Counting the steps left is the only per-lane decision, made once per run.
template <typename SmoothingType>
template <class Arch>
void SmootherLanes<SmoothingType>::renderWith(std::uint32_t lanes, int numSamples, Values& out) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);

    for (int first = 0; first < numLanes; first += width)
    {
        if (!anyLaneIn(lanes, first, width))
            continue;
        const auto on = lanesIn<Batch>(lanes, first);
        const auto goal = Batch::load_aligned(target.data() + first);

        // Steps left in each lane taken, held to one more than a run so that they compare exactly as floats.
        using Words = xsimd::batch<std::int32_t, Arch>;
        const auto counts = Words::load_aligned(countdown.data() + first);
        const auto stepsLeft = xsimd::select(on, xsimd::min(xsimd::to_float(counts), Batch(maxRun + 1.0f)), Batch(0.0f));

        if (!xsimd::any(stepsLeft > Batch(0.0f)))
        {
            for (int k = 0; k < numSamples; ++k)
                storeLanes(out[(std::size_t) k].data() + first, on, goal);
            continue;
        }

        const auto by = Batch::load_aligned(step.data() + first);
        auto value = Batch::load_aligned(current.data() + first);
        for (int k = 0; k < numSamples; ++k)
        {
            const auto stepping = Batch(static_cast<float>(k + 1)) < stepsLeft;
            if constexpr (multiplicative)
                value = xsimd::select(stepping, value * by, goal);
            else
                value = xsimd::select(stepping, value + by, goal);
            storeLanes(out[(std::size_t) k].data() + first, on, value);
        }
        storeLanes(current.data() + first, on, value);
        const auto rest = counts - Words(numSamples);
        const auto counted = xsimd::select(rest > Words(0), rest, Words(0));
        xsimd::select(xsimd::bool_cast(on), counted, counts).store_aligned(countdown.data() + first);
    }
}

TOVAK_VECTOR_KERNEL(void, SmootherLanes<Linear>::renderWith, (std::uint32_t, int, Values&) noexcept);
TOVAK_VECTOR_KERNEL(void, SmootherLanes<Multiplicative>::renderWith, (std::uint32_t, int, Values&) noexcept);

#if defined(TOVAK_VECTOR_BASELINE)

template <typename SmoothingType>
void SmootherLanes<SmoothingType>::render(std::uint32_t lanes, int numSamples, Values& out) noexcept
{
    const auto kernel = TOVAK_ACTIVE_KERNEL(SmootherLanes::renderWith);
    (this->*kernel)(lanes, numSamples, out);
}

template void SmootherLanes<Linear>::render(std::uint32_t, int, Values&) noexcept;
template void SmootherLanes<Multiplicative>::render(std::uint32_t, int, Values&) noexcept;

#endif
