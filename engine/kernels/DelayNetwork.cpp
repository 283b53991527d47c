#include "engine/DelayNetwork.h"

#include "engine/Saturation.h"
#include "engine/kernels/Gather.h"
#include "engine/kernels/Transpose.h"
#include "engine/kernels/VectorKernel.h"

#include <xsimd/xsimd.hpp>

#include <cstddef>
#include <cstdint>

// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set. The reverb's
// run of the same set calls the kernel.

namespace
{
// Lane i's partner in a butterfly stage of span h, and whether lane i is the pair's upper one.
template <unsigned h>
struct PartnerLane
{
    static constexpr unsigned get(unsigned i, unsigned) { return i ^ h; }
};

template <unsigned h>
struct UpperLane
{
    static constexpr bool get(unsigned i, unsigned) { return (i & h) != 0; }
};

// One stage of the Hadamard transform over the 16 lanes held in B vectors: each pair (j, j + h)
// becomes (v[j] + v[j + h], v[j] - v[j + h]). A pair inside one vector is swapped into place by a
// shuffle; a pair across two vectors is a plain sum and difference of the two.
template <unsigned h, class Batch, std::size_t B>
void butterflies(std::array<Batch, B>& v) noexcept
{
    using Arch = typename Batch::arch_type;
    constexpr unsigned width = (unsigned) Batch::size;
    if constexpr (h < width)
    {
        constexpr auto partner = xsimd::make_batch_constant<xsimd::batch<uint32_t, Arch>, PartnerLane<h>>();
        constexpr auto upper = xsimd::make_batch_bool_constant<Batch, UpperLane<h>>();
        for (auto& x : v)
        {
            const Batch swapped = xsimd::swizzle(x, partner);
            x = xsimd::select(upper, swapped - x, x + swapped);
        }
    }
    else
    {
        constexpr std::size_t span = h / width;
        for (std::size_t i = 0; i < B; i += 2 * span)
            for (std::size_t j = i; j < i + span; ++j)
            {
                const Batch a = v[j];
                const Batch b = v[j + span];
                v[j] = a + b;
                v[j + span] = a - b;
            }
    }
}

// x limited to lo..hi, NaN giving lo, as EffectMath::limit does it.
template <class Batch>
Batch limit(Batch x, Batch lo, Batch hi) noexcept
{
    const Batch atLeastLo = xsimd::select(x >= lo, x, lo);
    return xsimd::select(atLeastLo <= hi, atLeastLo, hi);
}

// index + size where index has gone below 0.
template <class Batch>
Batch wrapped(Batch index, Batch size) noexcept
{
    return index + xsimd::select(index < Batch(0), size, Batch(0));
}
} // namespace

template <class Arch>
void DelayNetwork::renderWith(const Run& run) noexcept
{
    using Floats = xsimd::batch<float, Arch>;
    using Ints = xsimd::batch<int32_t, Arch>;
    constexpr std::size_t width = Floats::size;
    constexpr std::size_t count = (std::size_t) lanes / width;
    using Vectors = std::array<Floats, count>;

    // The state is held in registers for the run and stored back at its end.
    Vectors delay, limitHi, lowpassed, highpassLow, gain, gainTarget, dampCoef, dampTarget;
    std::array<Ints, count> position, lineSize, lineStart;
    for (std::size_t b = 0; b < count; ++b)
    {
        const std::size_t at = b * width;
        delay[b] = Floats::load_aligned(readDelay.data() + at);
        limitHi[b] = Floats::load_aligned(readLimit.data() + at);
        lowpassed[b] = Floats::load_aligned(dampState.data() + at);
        highpassLow[b] = Floats::load_aligned(highpassState.data() + at);
        gain[b] = Floats::load_aligned(feedback.data() + at);
        gainTarget[b] = Floats::load_aligned(targetFeedback.data() + at);
        dampCoef[b] = Floats::load_aligned(damp.data() + at);
        dampTarget[b] = Floats::load_aligned(targetDamp.data() + at);
        position[b] = Ints::load_aligned(writePos.data() + at);
        lineSize[b] = Ints::load_aligned(size.data() + at);
        lineStart[b] = Ints::load_aligned(start.data() + at);
    }

    // Three passes over the run: the modulation, then the reads and the mixing, then the filters.
    // The reads and the mixing of one sample do not depend on the sample before, so that pass
    // overlaps many samples' reads; the filters' chains, which do go from sample to sample, then
    // run with nothing long in between.
    float* const lines = buffer.data();
    const int n = run.numSamples;
    const Floats coef(run.smoothCoef), one(1.0f);

    // Where each read delay heads: the phases and phasors of the modulation turn in double lanes,
    // and the sines they give scale the depth.
    using Doubles = xsimd::batch<double, Arch>;
    constexpr std::size_t doubleCount = (std::size_t) lanes / Doubles::size;
    alignas(64) std::array<float, maxRun * lanes> target;
    {
        std::array<Doubles, doubleCount> phase, increment, pointRe, pointIm, stepRe, stepIm;
        for (std::size_t b = 0; b < doubleCount; ++b)
        {
            const std::size_t at = b * Doubles::size;
            phase[b] = Doubles::load_aligned(modPhase.data() + at);
            increment[b] = Doubles::load_aligned(modPhaseInc.data() + at);
            pointRe[b] = Doubles::load_unaligned(modulation.cosines().data() + at);
            pointIm[b] = Doubles::load_unaligned(modulation.sines().data() + at);
            stepRe[b] = Doubles::load_unaligned(modulation.stepCosines().data() + at);
            stepIm[b] = Doubles::load_unaligned(modulation.stepSines().data() + at);
        }
        const Doubles wholeCycle(1.0), noCycle(0.0);
        alignas(64) std::array<double, lanes> sine;
        for (int m = 0; m < n; ++m)
        {
            for (std::size_t b = 0; b < doubleCount; ++b)
            {
                // As advanceCycles does it.
                phase[b] = phase[b] + increment[b];
                phase[b] = phase[b] - xsimd::select(phase[b] >= wholeCycle, wholeCycle, noCycle);
                PhasorBank<lanes>::turn(pointRe[b], pointIm[b], stepRe[b], stepIm[b]);
                pointIm[b].store_aligned(sine.data() + b * Doubles::size);
            }
            const float depth = run.modDepth[m];
            float* const heading = target.data() + (std::size_t) m * lanes;
            for (std::size_t k = 0; k < (std::size_t) lanes; ++k)
                heading[k] = (float) length[k] + (float) sine[k] * depth;
        }
        for (std::size_t b = 0; b < doubleCount; ++b)
        {
            const std::size_t at = b * Doubles::size;
            phase[b].store_aligned(modPhase.data() + at);
            pointRe[b].store_unaligned(modulation.cosines().data() + at);
            pointIm[b].store_unaligned(modulation.sines().data() + at);
        }
    }

    alignas(64) std::array<float, maxRun * lanes> mixed;
    for (int m = 0; m < n; ++m)
    {
        const auto i = (std::size_t) m;
        Vectors v;
        for (std::size_t b = 0; b < count; ++b)
        {
            const Floats heading = Floats::load_aligned(target.data() + i * lanes + b * width);
            delay[b] = delay[b] + (heading - delay[b]) * coef;
            const Floats d = limit(delay[b], one, limitHi[b]);
            const Ints whole = xsimd::batch_cast<int32_t>(d);
            // Every read reaches back further than the run is long, so it lands before this
            // sample's write position whether or not that has wrapped yet.
            const Ints newer = wrapped(position[b] + Ints(m) - whole, lineSize[b]);
            const Floats frac = d - xsimd::batch_cast<float>(whole);
            // The two samples sit side by side unless a line's read wraps between them, which
            // happens once in its length.
            Floats atNewer, atOlder;
            if (xsimd::any(newer == Ints(0)))
            {
                atNewer = gather(lines, lineStart[b] + newer);
                atOlder = gather(lines, lineStart[b] + wrapped(newer - Ints(1), lineSize[b]));
            }
            else
                gatherPairs(lines, lineStart[b] + newer - Ints(1), atOlder, atNewer);
            v[b] = (one - frac) * atNewer + frac * atOlder;
        }
        butterflies<1>(v);
        butterflies<2>(v);
        butterflies<4>(v);
        butterflies<8>(v);

        for (std::size_t b = 0; b < count; ++b)
            (v[b] * Floats(0.25f)).store_aligned(mixed.data() + i * lanes + b * width);
    }

    // Where each line writes the run's first sample; its later ones follow on, wrapping once at most.
    alignas(64) Indices firstWrite;
    for (std::size_t b = 0; b < count; ++b)
        position[b].store_aligned(firstWrite.data() + b * width);

    const Floats clip(3.0f);
    alignas(64) std::array<float, maxRun * lanes> written;
    for (int m = 0; m < n; ++m)
    {
        const auto i = (std::size_t) m;
        const float* const row = mixed.data() + i * lanes;
        const Floats highpassCoef(run.highpassCoef[i]);
        const Floats drive(run.drive[i]);
        const Floats injection(run.injection[i]);
        for (std::size_t b = 0; b < count; ++b)
        {
            const Floats v = Floats::load_aligned(row + b * width);
            gain[b] = gain[b] + (gainTarget[b] - gain[b]) * coef;
            dampCoef[b] = dampCoef[b] + (dampTarget[b] - dampCoef[b]) * coef;
            lowpassed[b] = lowpassed[b] + (v - lowpassed[b]) * dampCoef[b];
            highpassLow[b] = highpassLow[b] + (lowpassed[b] - highpassLow[b]) * highpassCoef;
            const Floats saturated = saturationCurve(limit((lowpassed[b] - highpassLow[b]) * drive, -clip, clip));
            // Opposite injection polarity on odd lines keeps the two halves decorrelated.
            const Floats signedInjection = xsimd::select(xsimd::make_batch_bool_constant<Floats, UpperLane<1>>(),
                                                         -injection, injection);
            (saturated / drive * gain[b] + signedInjection).store_aligned(written.data() + i * lanes + b * width);
            const Ints next = position[b] + Ints(1);
            position[b] = xsimd::select(next < lineSize[b], next, Ints(0));
        }
    }

    // The mixed values' sums and the written ones' lines both go line by line over the samples: a
    // vector's width of samples is turned into one vector per line, which holds that line's
    // consecutive samples. The sums keep the plain order, even and odd lines one after another.
    const int whole = n / (int) width * (int) width;
    for (int m = 0; m < whole; m += (int) width)
    {
        const auto i = (std::size_t) m;
        Floats even(0.0f), odd(0.0f);
        for (std::size_t b = 0; b < count; ++b)
        {
            Floats columns[width];
            for (std::size_t j = 0; j < width; ++j)
                columns[j] = Floats::load_aligned(mixed.data() + (i + j) * lanes + b * width);
            transpose<Arch>(columns);
            for (std::size_t c = 0; c < width; c += 2)
            {
                even = even + columns[c];
                odd = odd + columns[c + 1];
            }
        }
        even.store_unaligned(run.even + i);
        odd.store_unaligned(run.odd + i);

        for (std::size_t b = 0; b < count; ++b)
        {
            Floats columns[width];
            for (std::size_t j = 0; j < width; ++j)
                columns[j] = Floats::load_aligned(written.data() + (i + j) * lanes + b * width);
            transpose<Arch>(columns);
            for (std::size_t c = 0; c < width; ++c)
            {
                const std::size_t k = b * width + c;
                int at = firstWrite[k] + m;
                at -= at >= size[k] ? size[k] : 0;
                if (at + (int) width <= size[k])
                {
                    columns[c].store_unaligned(lines + start[k] + at);
                    continue;
                }
                alignas(64) float values[width];
                columns[c].store_aligned(values);
                for (std::size_t j = 0; j < width; ++j, ++at)
                    lines[start[k] + (at < size[k] ? at : at - size[k])] = values[j];
            }
        }
    }
    for (int m = whole; m < n; ++m)
    {
        const auto i = (std::size_t) m;
        const float* const row = mixed.data() + i * lanes;
        float even = 0.0f;
        float odd = 0.0f;
        for (std::size_t k = 0; k < (std::size_t) lanes; k += 2)
        {
            even += row[k];
            odd += row[k + 1];
        }
        run.even[i] = even;
        run.odd[i] = odd;
        for (std::size_t k = 0; k < (std::size_t) lanes; ++k)
        {
            const int at = firstWrite[k] + m;
            lines[start[k] + (at < size[k] ? at : at - size[k])] = written[i * lanes + k];
        }
    }

    for (std::size_t b = 0; b < count; ++b)
    {
        const std::size_t at = b * width;
        delay[b].store_aligned(readDelay.data() + at);
        lowpassed[b].store_aligned(dampState.data() + at);
        highpassLow[b].store_aligned(highpassState.data() + at);
        gain[b].store_aligned(feedback.data() + at);
        dampCoef[b].store_aligned(damp.data() + at);
        position[b].store_aligned(writePos.data() + at);
    }
}

TOVAK_VECTOR_INNER_KERNEL(void, DelayNetwork::renderWith, (const Run&) noexcept);
