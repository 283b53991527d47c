#include "engine/NoiseLanes.h"

#include "engine/InstructionSet.h"

#include <xsimd/xsimd.hpp>

#include <bitset>
#include <limits>
#include <type_traits>

// Built once for every instruction set (TOVAK_VECTOR_SOURCES in CMakeLists.txt), TOVAK_VECTOR_ARCH
// naming the set; the baseline's build also holds the entry that picks among the kernels.

namespace
{
constexpr std::uint64_t multiplier = 0x5DEECE66DULL;
constexpr std::uint64_t increment = 11;
constexpr std::uint64_t seedBits = (1ULL << 48) - 1;

// Of a vector's lanes, how many the mask must hold for them to step together rather than one by
// one, where the set stores under a mask.
constexpr int minTogether = 4;

// A run is dealt out to this many phases when lanes step together.
constexpr int phases = 4;

int countOf(std::uint32_t lanes) noexcept { return static_cast<int>(std::bitset<32>(lanes).count()); }

// k steps of the generator in one: seed -> seed * times + plus. Only the seed's 48 low bits reach
// the next step's 48 low bits, so the vectors step modulo 2^64 and mask only the seed they keep.
struct Jump
{
    std::uint64_t times = 1, plus = 0;

    constexpr Jump then() const noexcept
    {
        return {times * multiplier & seedBits, (plus * multiplier + increment) & seedBits};
    }
    constexpr std::uint64_t apply(std::uint64_t seed) const noexcept { return (seed * times + plus) & seedBits; }
};

// jumps[k] takes a seed k steps on: a^k and c (a^k - 1) / (a - 1), built step by step.
constexpr auto jumps = []
{
    std::array<Jump, NoiseLanes::maxRun + 1> table{};
    for (std::size_t k = 1; k < table.size(); ++k)
        table[k] = table[k - 1].then();
    return table;
}();

// A lane alone starts its vectors at the jumps to its first samples: the even samples 0, 2, 4 ...
// in one, the odd ones in the other (sample s is drawn by step s + 1); eight, the 64-bit lanes of
// the widest vector.
template <bool odd, std::uint64_t Jump::*part>
constexpr auto firstDraws = []
{
    constexpr std::size_t widest = 8;
    std::array<std::uint64_t, widest> lanes{};
    for (std::size_t i = 0; i < widest; ++i)
        lanes[i] = jumps[2 * i + 1 + (odd ? 1 : 0)].*part;
    return lanes;
}();

template <class Arch>
using Seeds = xsimd::batch<std::uint64_t, Arch>;

// The low 64 bits of the lanes' products. AVX-512DQ multiplies 64-bit lanes; SSE2 and AVX2 build
// the product from 32-bit ones: the low halves' full product plus the cross products' low halves,
// shifted up (the high halves' product lies wholly above 64 bits).
template <class Arch>
Seeds<Arch> multiplyLow(const Seeds<Arch>& x, const Seeds<Arch>& y) noexcept
{
    if constexpr (std::is_same_v<Arch, xsimd::avx512f>)
        return x * y;
    else
    {
        const auto halves = [](const Seeds<Arch>& a, const Seeds<Arch>& b) -> Seeds<Arch>
        {
            if constexpr (std::is_same_v<Arch, xsimd::avx2>)
                return _mm256_mul_epu32(a, b);
            else
                return _mm_mul_epu32(a, b);
        };
        return halves(x, y) + ((halves(x >> 32, y) + halves(x, y >> 32)) << 32);
    }
}

template <class Arch>
Seeds<Arch> step(const Seeds<Arch>& seeds, const Seeds<Arch>& times, const Seeds<Arch>& plus) noexcept
{
    return multiplyLow<Arch>(seeds, times) + plus;
}

// nextFloat() of the draws held by the even and the odd lanes of one float vector, as juce::Random
// converts them: the draw's integer is the seed's bits 16..47, taken unsigned; its float, divided
// by 2^32 (a multiplication by the exact inverse gives the same float); 1 rounded back below 1.
template <class Arch>
xsimd::batch<float, Arch> floatsOf(const Seeds<Arch>& even, const Seeds<Arch>& odd) noexcept
{
    using Floats = xsimd::batch<float, Arch>;
    const Seeds<Arch> low(0xFFFFFFFFULL);
    const auto integers = xsimd::bitwise_cast<xsimd::batch<std::uint32_t, Arch>>(
        ((even >> 16) & low) | ((odd << 16) & ~low));
    const auto value = xsimd::batch_cast<float>(integers) * Floats(1.0f / 4294967296.0f);
    return xsimd::select(value == Floats(1.0f), Floats(1.0f - std::numeric_limits<float>::epsilon()), value);
}

// AVX-512 stores a vector's floats under a mask, so a vector whose lanes the mask holds only in
// part can still step together; the narrower sets have no masked store as fast as a plain one.
template <class Arch>
constexpr bool storesUnderMask = std::is_same_v<Arch, xsimd::avx512f>;

// Stores a vector of floats in the lanes of `group`, bit i its lane i, leaving the others as they
// were; without a masked store the group is whole.
template <class Arch>
void storeLanes(const xsimd::batch<float, Arch>& floats, float* at, std::uint32_t group) noexcept
{
    if constexpr (storesUnderMask<Arch>)
        _mm512_mask_storeu_ps(at, static_cast<std::uint16_t>(group), floats);
    else
        floats.store_unaligned(at);
}
} // namespace

// The lanes of one vector step sample by sample, each sample's floats one store. The run is dealt
// out to a few phases, each drawing every phases-th sample from the seeds jumped ahead to its
// first, so that the multiplications of several samples are under way at once.
template <class Arch>
void NoiseLanes::stepTogether(int firstLane, std::uint32_t group, int numSamples, Values& values) noexcept
{
    const auto at = (std::size_t) (firstLane / 2);
    const auto startEven = Seeds<Arch>::load_aligned(evenSeeds.data() + at);
    const auto startOdd = Seeds<Arch>::load_aligned(oddSeeds.data() + at);
    const auto jumped = [](const Seeds<Arch>& seeds, const Jump& jump)
    { return step<Arch>(seeds, Seeds<Arch>(jump.times), Seeds<Arch>(jump.plus)); };

    std::array<Seeds<Arch>, (std::size_t) phases> even, odd;
    for (std::size_t p = 0; p < even.size(); ++p)
    {
        even[p] = jumped(startEven, jumps[p + 1]);
        odd[p] = jumped(startOdd, jumps[p + 1]);
    }
    for (int k = 0; k < numSamples; k += phases)
        for (int p = 0; p < phases && k + p < numSamples; ++p)
        {
            auto& e = even[(std::size_t) p];
            auto& o = odd[(std::size_t) p];
            storeLanes<Arch>(floatsOf<Arch>(e, o), values[(std::size_t) (k + p)].data() + firstLane, group);
            e = jumped(e, jumps[phases]);
            o = jumped(o, jumps[phases]);
        }

    // The seeds numSamples steps on, kept for the lanes in the group only.
    alignas(64) std::array<std::uint64_t, 8> endEven, endOdd;
    const Seeds<Arch> kept(seedBits);
    (jumped(startEven, jumps[(std::size_t) numSamples]) & kept).store_aligned(endEven.data());
    (jumped(startOdd, jumps[(std::size_t) numSamples]) & kept).store_aligned(endOdd.data());
    for (std::size_t i = 0; i < Seeds<Arch>::size; ++i)
    {
        if ((group >> (2 * i)) & 1U)
            evenSeeds[at + i] = endEven[i];
        if ((group >> (2 * i + 1)) & 1U)
            oddSeeds[at + i] = endOdd[i];
    }
}

// A lane alone splits its run over a vector's lanes: they start from the seed jumped to each of
// the first samples and jump a vector's width of samples at a time, so the run takes a few
// steps instead of one per sample; its floats are then put in their rows.
template <class Arch>
void NoiseLanes::jumpAhead(int lane, int numSamples, Values& values) noexcept
{
    using Floats = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Floats::size);
    auto& seed = (lane & 1 ? oddSeeds : evenSeeds)[(std::size_t) (lane / 2)];

    const Seeds<Arch> start(seed);
    const auto first = [&start](const auto& times, const auto& plus)
    { return step<Arch>(start, Seeds<Arch>::load_unaligned(times.data()), Seeds<Arch>::load_unaligned(plus.data())); };
    auto even = first(firstDraws<false, &Jump::times>, firstDraws<false, &Jump::plus>);
    auto odd = first(firstDraws<true, &Jump::times>, firstDraws<true, &Jump::plus>);
    const Seeds<Arch> times(jumps[width].times), plus(jumps[width].plus);

    alignas(64) std::array<float, maxRun> run;
    for (int k = 0; k < numSamples; k += width)
    {
        if (k > 0)
        {
            even = step<Arch>(even, times, plus);
            odd = step<Arch>(odd, times, plus);
        }
        floatsOf<Arch>(even, odd).store_aligned(run.data() + k);
    }
    for (int k = 0; k < numSamples; ++k)
        values[(std::size_t) k][(std::size_t) lane] = run[(std::size_t) k];
    seed = jumps[(std::size_t) numSamples].apply(seed);
}

// The lanes of a vector step together where the mask holds enough of them; a vector's lanes that
// are fewer (or, on SSE2, which cannot store under a mask, not all of them) jump ahead one by one,
// which costs a lone lane a few vector steps and a store per sample where stepping together costs
// its vector one step per sample.
template <class Arch>
void NoiseLanes::nextFloatsWith(std::uint32_t lanes, int numSamples, Values& values) noexcept
{
    if (numSamples <= 0)
        return;
    constexpr int width = static_cast<int>(xsimd::batch<float, Arch>::size);
    constexpr std::uint32_t whole = (1U << width) - 1;
    constexpr int fewest = storesUnderMask<Arch> ? minTogether : width;
    for (int first = 0; first < numLanes; first += width)
    {
        const std::uint32_t group = (lanes >> first) & whole;
        if (countOf(group) >= fewest)
            stepTogether<Arch>(first, group, numSamples, values);
        else
            for (int lane = 0; lane < width; ++lane)
                if ((group >> lane) & 1U)
                    jumpAhead<Arch>(first + lane, numSamples, values);
    }
}

template void NoiseLanes::nextFloatsWith<xsimd::TOVAK_VECTOR_ARCH>(std::uint32_t, int, Values&) noexcept;

#if defined(TOVAK_VECTOR_BASELINE)

extern template void NoiseLanes::nextFloatsWith<xsimd::avx2>(std::uint32_t, int, Values&) noexcept;
extern template void NoiseLanes::nextFloatsWith<xsimd::avx512f>(std::uint32_t, int, Values&) noexcept;

void NoiseLanes::nextFloats(std::uint32_t lanes, int numSamples, Values& values) noexcept
{
    const auto kernel = InstructionSets::pick(&NoiseLanes::nextFloatsWith<xsimd::sse2>, &NoiseLanes::nextFloatsWith<xsimd::avx2>,
                                              &NoiseLanes::nextFloatsWith<xsimd::avx512f>);
    (this->*kernel)(lanes, numSamples, values);
}

void NoiseLanes::setSeed(int lane, std::int64_t seed) noexcept
{
    (lane & 1 ? oddSeeds : evenSeeds)[(std::size_t) (lane / 2)] = static_cast<std::uint64_t>(seed);
}

std::int64_t NoiseLanes::getSeed(int lane) const noexcept
{
    return static_cast<std::int64_t>((lane & 1 ? oddSeeds : evenSeeds)[(std::size_t) (lane / 2)]);
}

#endif
