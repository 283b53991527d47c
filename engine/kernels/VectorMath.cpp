#include "engine/VectorMath.h"

#include "engine/DspConstants.h"
#include "engine/kernels/VectorKernel.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <type_traits>

// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set.

// Named, not anonymous: each build's kernels must link with the baseline build's references.
namespace VectorMathKernels
{
// xsimd reduces the arguments of its sine and tangent one way for a whole vector, chosen by its
// largest lane: one lane beyond 20 pi, or not a number, takes every lane down a slower, more exact
// path, so that a value's result would depend on the values beside it (the voices in lanes beside
// it, or the idle lanes of a voice alone). Up to 20 pi every way xsimd takes gives each value the
// same result, so a vector whose lanes all lie there is computed whole, and any other a lane at a
// time: each value's result is its own.
template <class Batch, class Function>
Batch ofEachLane(const Batch& x, Function function) noexcept
{
    if (xsimd::all(xsimd::abs(x) <= xsimd::constants::twentypi<Batch>()))
        return function(x);
    alignas(64) float in[Batch::size], out[Batch::size];
    x.store_aligned(in);
    for (std::size_t j = 0; j < Batch::size; ++j)
        out[j] = function(Batch(in[j])).get(0);
    return Batch::load_aligned(out);
}

struct Sine
{
    template <class Batch>
    Batch operator()(const Batch& cycles) const noexcept
    {
        return ofEachLane(Batch(DspConstants::twoPiF) * cycles, [](const Batch& x) { return xsimd::sin(x); });
    }
};

struct Tangent
{
    template <class Batch>
    Batch operator()(const Batch& angles) const noexcept
    {
        return ofEachLane(angles, [](const Batch& x) { return xsimd::tan(x); });
    }
};

// The next narrower set whose vectors a wider set's build also runs; void for the narrowest.
template <class Arch>
using Narrower = std::conditional_t<std::is_same_v<Arch, xsimd::avx512f>, xsimd::avx2,
                                    std::conditional_t<std::is_same_v<Arch, xsimd::avx2>, xsimd::sse2, void>>;

// Fewer values than one vector holds, on a padded copy so that nothing past either array is
// touched, and on the narrowest vector that holds them: a few values, as a voice's short runs
// between MIDI events ask for, need not pay for a whole wide vector.
template <class Arch, class Function>
void applyToFew(const float* in, float* out, int count) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    if constexpr (!std::is_void_v<Narrower<Arch>>)
        if (count <= static_cast<int>(xsimd::batch<float, Narrower<Arch>>::size))
            return applyToFew<Narrower<Arch>, Function>(in, out, count);

    alignas(64) float padded[Batch::size] = {}, results[Batch::size];
    std::copy(in, in + count, padded);
    Function()(Batch::load_aligned(padded)).store_aligned(results);
    std::copy(results, results + count, out);
}

// One kernel per instruction set and function, each compiled for its own target.
template <class Arch, class Function>
void applyWith(const float* in, float* out, int count) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);
    const Function function;

    int k = 0;
    for (; k + width <= count; k += width)
        function(Batch::load_unaligned(in + k)).store_unaligned(out + k);
    if (k < count)
        applyToFew<Arch, Function>(in + k, out + k, count - k);
}
} // namespace VectorMathKernels

using VectorMathKernels::applyWith;
using VectorMathKernels::Sine;
using VectorMathKernels::Tangent;

TOVAK_VECTOR_KERNEL_OF(void, VectorMathKernels::applyWith, (Sine), (const float*, float*, int) noexcept);
TOVAK_VECTOR_KERNEL_OF(void, VectorMathKernels::applyWith, (Tangent), (const float*, float*, int) noexcept);

#if defined(TOVAK_VECTOR_BASELINE)

namespace
{
template <class Function>
void apply(const float* in, float* out, int count) noexcept
{
    TOVAK_ACTIVE_KERNEL_OF(applyWith, (Function))(in, out, count);
}
} // namespace

void VectorMath::sineOfCycles(const float* cycles, float* sines, int count) noexcept
{
    apply<Sine>(cycles, sines, count);
}

void VectorMath::tangents(const float* angles, float* results, int count) noexcept
{
    apply<Tangent>(angles, results, count);
}

#endif
