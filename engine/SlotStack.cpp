#include "engine/SlotStack.h"

#include "engine/InstructionSet.h"

#include <xsimd/xsimd.hpp>

#include <type_traits>

// Built once for every instruction set (TOVAK_VECTOR_SOURCES in CMakeLists.txt), TOVAK_VECTOR_ARCH
// naming the set; the baseline's build also holds the entry that picks among the kernels.

namespace
{
// Samples per pass over the lanes: the partial sums of a pass stay in one small local array.
constexpr int chunk = 32;

// The horizontal sum of each of count rows, taken a vector of rows at a time where that is right:
// xsimd 8.1's AVX-512 version of the transposing sum mixes up its rows, so there each row is
// summed on its own.
template <class Arch>
void sumRows(xsimd::batch<float, Arch>* rows, int count, float* out) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);
    if constexpr (std::is_same_v<Arch, xsimd::avx512f>)
    {
        for (int k = 0; k < count; ++k)
            out[k] = xsimd::hadd(rows[k]);
    }
    else
    {
        // The rows past the last one are zero, so that the last vector reads only defined values.
        const int padded = (count + width - 1) / width * width;
        for (int k = count; k < padded; ++k)
            rows[k] = Batch(0.0f);
        alignas(64) float totals[chunk];
        for (int k = 0; k < padded; k += width)
            xsimd::haddp(rows + k).store_aligned(totals + k);
        for (int k = 0; k < count; ++k)
            out[k] = totals[k];
    }
}
} // namespace

template <class Arch>
void SlotStack::renderWith(const Stretch& stretch, float* sumL, float* sumR) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);

    const Batch zero(0.0f), one(1.0f), two(2.0f), seventenths(0.7f);
    const Batch silentAmp(0.0001f), minInc(0.000001f), maxInc(0.499f);
    const Batch smooth(stretch.smoothCoef), driftSmooth(stretch.driftSmoothCoef);
    const Batch depth(stretch.driftDepth), common(stretch.commonDrift);

    for (int start = 0; start < stretch.numSamples; start += chunk)
    {
        const int count = stretch.numSamples - start < chunk ? stretch.numSamples - start : chunk;
        // Per-sample partial sums across the lane groups, reduced to one value per sample at the end.
        Batch partL[chunk], partR[chunk];

        for (int lane = 0; lane < lanes; lane += width)
        {
            auto p = Batch::load_aligned(phase.data() + lane);
            auto dInc = Batch::load_aligned(inc.data() + lane);
            auto g = Batch::load_aligned(amp.data() + lane);
            auto l = Batch::load_aligned(panL.data() + lane);
            auto r = Batch::load_aligned(panR.data() + lane);
            auto d = Batch::load_aligned(driftValue.data() + lane);
            const auto tInc = Batch::load_aligned(targetInc.data() + lane);
            const auto tAmp = Batch::load_aligned(targetAmp.data() + lane);
            const auto tL = Batch::load_aligned(targetPanL.data() + lane);
            const auto tR = Batch::load_aligned(targetPanR.data() + lane);
            const auto tDrift = Batch::load_aligned(driftTarget.data() + lane);
            const auto noTarget = tAmp == zero;

            for (int k = 0; k < count; ++k)
            {
                d += (tDrift - d) * driftSmooth;
                g += (tAmp - g) * smooth;

                // A faded-out lane freezes its phase and sits on its targets, ready to fade back in.
                const auto silent = noTarget & (g < silentAmp);
                g = xsimd::select(silent, zero, g);
                dInc = xsimd::select(silent, tInc, dInc + (tInc - dInc) * smooth);
                l = xsimd::select(silent, tL, l + (tL - l) * smooth);
                r = xsimd::select(silent, tR, r + (tR - r) * smooth);

                const auto dt = xsimd::min(dInc * (one + depth * (seventenths * d + common))
                                               * Batch(stretch.pitchMod[start + k]),
                                           maxInc);

                // Saw with a polyBLEP correction around the wrap, from the phase before it advances.
                // Every lane computes both corrections and keeps the one its position asks for.
                const auto blep = dt >= minInc;
                const auto nearStart = p < dt;
                const auto nearEnd = p > one - dt;
                const auto t = xsimd::select(nearStart, p, p - one) / dt;
                auto saw = two * p - one;
                saw = xsimd::select(blep & nearStart, saw - (two * t - t * t - one),
                                    xsimd::select(blep & nearEnd, saw - (t * t + two * t + one), saw));

                auto next = p + dt;
                next = xsimd::select(next >= one, next - one, next);
                p = xsimd::select(silent, p, next);

                const auto v = g * saw;
                partL[k] = lane == 0 ? v * l : partL[k] + v * l;
                partR[k] = lane == 0 ? v * r : partR[k] + v * r;
            }

            p.store_aligned(phase.data() + lane);
            dInc.store_aligned(inc.data() + lane);
            g.store_aligned(amp.data() + lane);
            l.store_aligned(panL.data() + lane);
            r.store_aligned(panR.data() + lane);
            d.store_aligned(driftValue.data() + lane);
        }

        sumRows<Arch>(partL, count, sumL + start);
        sumRows<Arch>(partR, count, sumR + start);
    }
}

template void SlotStack::renderWith<xsimd::TOVAK_VECTOR_ARCH>(const Stretch&, float*, float*) noexcept;

#if defined(TOVAK_VECTOR_BASELINE)

extern template void SlotStack::renderWith<xsimd::avx2>(const Stretch&, float*, float*) noexcept;
extern template void SlotStack::renderWith<xsimd::avx512f>(const Stretch&, float*, float*) noexcept;

void SlotStack::render(const Stretch& stretch, float* sumL, float* sumR) noexcept
{
    const auto kernel = InstructionSets::pick(&SlotStack::renderWith<xsimd::sse2>, &SlotStack::renderWith<xsimd::avx2>,
                                              &SlotStack::renderWith<xsimd::avx512f>);
    (this->*kernel)(stretch, sumL, sumR);
}

#endif
