/*
 * Computes sin(2π x) for an array of phases given in cycles, one xsimd batch at a time, with a
 * padded tail for the leftover elements. Built with TOVAK_VECTOR_ARCH defined, this unit only
 * instantiates the kernel for that architecture. Otherwise it defines sineOfCycles, which uses the
 * SSE2, AVX2 or AVX-512 kernel according to the instruction set SlotStack reports.
 */
#include "engine/CycleSine.h"

#include "engine/SlotStack.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>

// One kernel per instruction set, each compiled for its own target.
template <class Arch>
void sineOfCyclesWith(const float* cycles, float* sines, int count) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);
    const Batch twoPi(static_cast<float>(2 * 3.141592653589793238L)); // the framework's twoPi

    int k = 0;
    // Full batches only: with width 8 and count 19, k runs 0 and 8, stops at 16, and leaves 3 for
    // the tail.
    for (; k + width <= count; k += width)
        xsimd::sin(twoPi * Batch::load_unaligned(cycles + k)).store_unaligned(sines + k);

    // The last partial vector runs on a padded copy, so nothing past either array is touched.
    if (k < count)
    {
        // The zeroed padding lanes compute sin(0), which is discarded; 64-byte alignment satisfies
        // the aligned load and store of the widest batch.
        alignas(64) float in[Batch::size] = {}, out[Batch::size];
        std::copy(cycles + k, cycles + count, in);
        xsimd::sin(twoPi * Batch::load_aligned(in)).store_aligned(out);
        std::copy(out, out + (count - k), sines + k);
    }
}

#if defined(TOVAK_VECTOR_ARCH)

template void sineOfCyclesWith<xsimd::TOVAK_VECTOR_ARCH>(const float*, float*, int) noexcept;

#else

// Extern, so this unit's baseline target does not compile these kernels; their instantiations come
// from the units built with TOVAK_VECTOR_ARCH.
extern template void sineOfCyclesWith<xsimd::avx2>(const float*, float*, int) noexcept;
extern template void sineOfCyclesWith<xsimd::avx512f>(const float*, float*, int) noexcept;

void sineOfCycles(const float* cycles, float* sines, int count) noexcept
{
    using Kernel = void (*)(const float*, float*, int) noexcept;
    const auto kernel = SlotStack::kernelOf<Kernel>(SlotStack::instructionSet(), &sineOfCyclesWith<xsimd::sse2>,
                                                    &sineOfCyclesWith<xsimd::avx2>,
                                                    &sineOfCyclesWith<xsimd::avx512f>);
    kernel(cycles, sines, count);
}

#endif
