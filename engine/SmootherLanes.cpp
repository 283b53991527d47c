#include "engine/SmootherLanes.h"

#include "engine/InstructionSet.h"
#include "engine/LaneMasks.h"

#include <xsimd/xsimd.hpp>

#include <cstdint>

// Built once for every instruction set (TOVAK_VECTOR_SOURCES in CMakeLists.txt), TOVAK_VECTOR_ARCH
// naming the set; the baseline's build also holds the entries that pick among the kernels.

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

template void SmootherLanes<Linear>::renderWith<xsimd::TOVAK_VECTOR_ARCH>(std::uint32_t, int, Values&) noexcept;
template void SmootherLanes<Multiplicative>::renderWith<xsimd::TOVAK_VECTOR_ARCH>(std::uint32_t, int, Values&) noexcept;

#if defined(TOVAK_VECTOR_BASELINE)

extern template void SmootherLanes<Linear>::renderWith<xsimd::avx2>(std::uint32_t, int, Values&) noexcept;
extern template void SmootherLanes<Linear>::renderWith<xsimd::avx512f>(std::uint32_t, int, Values&) noexcept;
extern template void SmootherLanes<Multiplicative>::renderWith<xsimd::avx2>(std::uint32_t, int, Values&) noexcept;
extern template void SmootherLanes<Multiplicative>::renderWith<xsimd::avx512f>(std::uint32_t, int, Values&) noexcept;

template <typename SmoothingType>
void SmootherLanes<SmoothingType>::render(std::uint32_t lanes, int numSamples, Values& out) noexcept
{
    const auto kernel = InstructionSets::pick(&SmootherLanes::renderWith<xsimd::sse2>, &SmootherLanes::renderWith<xsimd::avx2>,
                                              &SmootherLanes::renderWith<xsimd::avx512f>);
    (this->*kernel)(lanes, numSamples, out);
}

template void SmootherLanes<Linear>::render(std::uint32_t, int, Values&) noexcept;
template void SmootherLanes<Multiplicative>::render(std::uint32_t, int, Values&) noexcept;

#endif
