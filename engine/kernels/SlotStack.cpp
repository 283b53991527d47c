#include "engine/SlotStack.h"

#include "engine/OnePole.h"
#include "engine/kernels/VectorKernel.h"

#include <xsimd/xsimd.hpp>

#include <immintrin.h>
#include <type_traits>

// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set.

namespace
{
// Samples per pass over the lanes: the partial sums of a pass stay in one small local array.
constexpr int passLength = 32;

// The sums of 16 rows of 16 lanes in one vector, row k's in lane k. xsimd 8.1's AVX-512 version of
// the transposing sum mixes up its rows, so it is written here: each level adds pairs of rows
// folded onto each other (halves, then quarters, then pairs and single lanes), so every level
// halves the number of vectors, and a final permutation puts the rows in order.
template <class Batch>
Batch sumSixteenRows(const Batch* rows) noexcept
{
    __m512 level[8];
    for (int k = 0; k < 8; ++k)
    {
        const __m512 a = rows[2 * k], b = rows[2 * k + 1];
        level[k] = _mm512_add_ps(_mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(1, 0, 1, 0)),
                                 _mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(3, 2, 3, 2)));
    }
    for (int k = 0; k < 4; ++k)
    {
        const __m512 a = level[2 * k], b = level[2 * k + 1];
        level[k] = _mm512_add_ps(_mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(2, 0, 2, 0)),
                                 _mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (int k = 0; k < 2; ++k)
    {
        const __m512 a = level[2 * k], b = level[2 * k + 1];
        level[k] = _mm512_add_ps(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0)),
                                 _mm512_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2)));
    }
    const __m512 sums = _mm512_add_ps(_mm512_shuffle_ps(level[0], level[1], _MM_SHUFFLE(2, 0, 2, 0)),
                                      _mm512_shuffle_ps(level[0], level[1], _MM_SHUFFLE(3, 1, 3, 1)));
    // Row 4e + j ends in lane 4j + e.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm512_permutexvar_ps(order, sums);
}

// The horizontal sum of each of count rows, taken a vector of rows at a time.
template <class Arch>
void sumRows(xsimd::batch<float, Arch>* rows, int count, float* out) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);

    // A few rows, as the short runs between MIDI events give, are summed one by one rather than
    // padded to a whole transposing sum. AVX-512's takes 16 rows, and costs more than summing up
    // to half of them one by one.
    constexpr int fewRows = std::is_same_v<Arch, xsimd::avx512f> ? 8 : 3;
    if (count <= fewRows)
    {
        for (int k = 0; k < count; ++k)
            out[k] = xsimd::hadd(rows[k]);
        return;
    }

    // The rows past the last one are zero, so that the last vector reads only defined values.
    const int padded = (count + width - 1) / width * width;
    for (int k = count; k < padded; ++k)
        rows[k] = Batch(0.0f);
    alignas(64) float totals[passLength];
    for (int k = 0; k < padded; k += width)
    {
        if constexpr (std::is_same_v<Arch, xsimd::avx512f>)
            sumSixteenRows(rows + k).store_aligned(totals + k);
        else
            xsimd::haddp(rows + k).store_aligned(totals + k);
    }
    for (int k = 0; k < count; ++k)
        out[k] = totals[k];
}
} // namespace

template <class Arch>
void SlotStack::renderWith(const Run& run, float* sumL, float* sumR) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);

    const Batch zero(0.0f), one(1.0f), two(2.0f), seventenths(0.7f);
    const Batch silentAmp(0.0001f), minInc(0.000001f), maxInc(0.499f);
    const Batch smooth(run.smoothCoef), driftSmooth(run.driftSmoothCoef);
    const Batch depth(run.driftDepth), common(run.commonDrift);

    for (int start = 0; start < run.numSamples; start += passLength)
    {
        const int count = run.numSamples - start < passLength ? run.numSamples - start : passLength;
        // Per-sample partial sums across the lane groups, reduced to one value per sample at the end.
        Batch partL[passLength], partR[passLength];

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

            // Lanes that stay silent through the whole pass (no target, and the first gain step
            // already below the threshold) sit on their targets, frozen, and add nothing: a vector
            // of only such lanes advances its drift alone.
            const auto staysSilent = noTarget & (OnePole::step(g, tAmp, smooth) < silentAmp);
            if (xsimd::all(staysSilent))
            {
                for (int k = 0; k < count; ++k)
                    d = OnePole::step(d, tDrift, driftSmooth);
                if (lane == 0)
                    for (int k = 0; k < count; ++k)
                        partL[k] = partR[k] = zero;
                zero.store_aligned(amp.data() + lane);
                tInc.store_aligned(inc.data() + lane);
                tL.store_aligned(panL.data() + lane);
                tR.store_aligned(panR.data() + lane);
                d.store_aligned(driftValue.data() + lane);
                continue;
            }

            // A step that leaves every gain, increment and pan where it is leaves them there for
            // the whole pass, silent lanes already on their targets: the pass skips those steps.
            const auto held = [&](const Batch& value, const Batch& target) {
                return xsimd::all(OnePole::step(value, target, smooth) == value);
            };
            const bool settled = held(g, tAmp) && held(dInc, tInc) && held(l, tL) && held(r, tR)
                                 && xsimd::all(~(noTarget & (g < silentAmp))
                                               | ((g == zero) & (dInc == tInc) & (l == tL) & (r == tR)));

            const auto pass = [&](auto steady) {
                for (int k = 0; k < count; ++k)
                {
                    d = OnePole::step(d, tDrift, driftSmooth);
                    xsimd::batch_bool<float, Arch> silent;
                    if constexpr (decltype(steady)::value)
                    {
                        silent = noTarget & (g < silentAmp);
                    }
                    else
                    {
                        g = OnePole::step(g, tAmp, smooth);

                        // A faded-out lane freezes its phase and sits on its targets, ready to fade
                        // back in.
                        silent = noTarget & (g < silentAmp);
                        g = xsimd::select(silent, zero, g);
                        dInc = xsimd::select(silent, tInc, OnePole::step(dInc, tInc, smooth));
                        l = xsimd::select(silent, tL, OnePole::step(l, tL, smooth));
                        r = xsimd::select(silent, tR, OnePole::step(r, tR, smooth));
                    }

                    const auto dt = xsimd::min(dInc * (one + depth * (seventenths * d + common))
                                                   * Batch(run.pitchMod[start + k]),
                                               maxInc);

                    // Saw with a polyBLEP correction around the wrap, from the phase before it
                    // advances. Every lane computes both corrections and keeps the one its position
                    // asks for.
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
            };
            if (settled)
                pass(std::true_type{});
            else
                pass(std::false_type{});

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

TOVAK_VECTOR_KERNEL(void, SlotStack::renderWith, (const Run&, float*, float*) noexcept);

#if defined(TOVAK_VECTOR_BASELINE)

void SlotStack::render(const Run& run, float* sumL, float* sumR) noexcept
{
    (this->*TOVAK_ACTIVE_KERNEL(SlotStack::renderWith))(run, sumL, sumR);
}

#endif
