#include "engine/GlideLanes.h"

#include "engine/kernels/LaneMasks.h"
#include "engine/OnePole.h"
#include "engine/kernels/VectorKernel.h"

#include <xsimd/xsimd.hpp>

// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set.

// A held lane steps to its own value, so it runs with the others and writes the same bits as a
// copy would; only a vector whose lanes taken are all held skips the recursion and copies.
template <class Arch>
void GlideLanes::renderWith(std::uint32_t lanes, int numSamples, Values& out) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);
    const Batch coef(coefficient);

    for (int first = 0; first < numLanes; first += width)
    {
        if (!anyLaneIn(lanes, first, width))
            continue;
        const auto on = lanesIn<Batch>(lanes, first);
        const auto goal = Batch::load_aligned(targets.data() + first);
        auto value = Batch::load_aligned(values.data() + first);

        if (xsimd::all((OnePole::step(value, goal, coef) == value) | !on))
        {
            for (int k = 0; k < numSamples; ++k)
                storeLanes(out[(std::size_t) k].data() + first, on, value);
            continue;
        }

        for (int k = 0; k < numSamples; ++k)
        {
            value = OnePole::step(value, goal, coef);
            storeLanes(out[(std::size_t) k].data() + first, on, value);
        }
        storeLanes(values.data() + first, on, value);
    }
}

TOVAK_VECTOR_KERNEL(void, GlideLanes::renderWith, (std::uint32_t, int, Values&) noexcept);

#if defined(TOVAK_VECTOR_BASELINE)

void GlideLanes::render(std::uint32_t lanes, int numSamples, Values& out) noexcept
{
    const auto kernel = TOVAK_ACTIVE_KERNEL(GlideLanes::renderWith);
    (this->*kernel)(lanes, numSamples, out);
}

bool GlideLanes::isHeld(int lane) const noexcept
{
    const auto i = index(lane);
    return OnePole::step(values[i], targets[i], coefficient) == values[i];
}

bool GlideLanes::holds(std::uint32_t lanes) const noexcept
{
    for (auto bits = lanes; bits != 0; bits &= bits - 1u)
        if (!isHeld(__builtin_ctz(bits)))
            return false;
    return true;
}

#endif
