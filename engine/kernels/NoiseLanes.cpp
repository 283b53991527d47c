#include "engine/NoiseLanes.h"
#include "engine/kernels/VectorKernel.h"


#include <xsimd/xsimd.hpp>

#include <bitset>
#include <limits>
#include <type_traits>

// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set.
//
// Every draw's seed is made straight from the lane's seed before the run: k steps of the generator
// are one multiply-add, with a^k and c (a^k - 1) / (a - 1) from a table. So no draw waits on the
// draw before it, as in a generator stepped sample by sample, where each waits out a 64-bit
// multiplication. The draws are laid in vectors in one of two ways:
// - together: a vector holds one sample of consecutive lanes, and one store puts it in its row;
// - alone: a vector holds consecutive samples of one lane, put in their rows one by one.
// Alone costs a lane a store per sample, together costs a vector a step per sample whatever its
// lanes, so the few lanes of a vector the mask holds go alone.

namespace
{
constexpr std::uint64_t multiplier = 0x5DEECE66DULL;
constexpr std::uint64_t increment = 11;
constexpr std::uint64_t seedBits = (1ULL << 48) - 1;

// Of a vector's lanes, how many the mask must hold for them to go together rather than alone,
// where the set stores under a mask.
constexpr int minTogether = 4;

int countOf(std::uint32_t lanes) noexcept { return static_cast<int>(std::bitset<32>(lanes).count()); }

// k steps of the generator in one: seed -> seed * times + plus. Only the seed's 48 low bits reach
// the result's 48 low bits, so the vectors compute modulo 2^64 and mask only the seed they keep.
struct Jump
{
    std::uint64_t times = 1, plus = 0;

    constexpr Jump then() const noexcept
    {
        return {times * multiplier & seedBits, (plus * multiplier + increment) & seedBits};
    }
    constexpr std::uint64_t apply(std::uint64_t seed) const noexcept { return (seed * times + plus) & seedBits; }
};

// jumps[k] takes a seed k steps on: a^k and c (a^k - 1) / (a - 1), built step by step (a - 1 is
// even, so the division has no modular inverse to stand in for it).
constexpr auto jumps = []
{
    std::array<Jump, NoiseLanes::maxRun + 1> table{};
    for (std::size_t k = 1; k < table.size(); ++k)
        table[k] = table[k - 1].then();
    return table;
}();

// The jumps to the draws of a run's even samples 0, 2, 4 ... and of its odd ones, as lanes of
// vectors (sample s is drawn by step s + 1): a vector of each holds the seeds of a float vector's
// consecutive samples.
struct DrawJumps
{
    alignas(64) std::array<std::uint64_t, NoiseLanes::maxRun / 2> times, plus;
};

template <bool odd>
constexpr auto drawJumps = []
{
    DrawJumps draws{};
    for (std::size_t i = 0; i < draws.times.size(); ++i)
    {
        draws.times[i] = jumps[2 * i + (odd ? 2 : 1)].times;
        draws.plus[i] = jumps[2 * i + (odd ? 2 : 1)].plus;
    }
    return draws;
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
// part can still go together. AVX2's masked store is slow on some processors (more than drawing the
// lanes alone), SSE2 has none: there only whole vectors go together.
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

// The lanes of one vector, those of `group` (bit i its lane i), a sample at a time.
template <class Arch>
void NoiseLanes::drawTogether(int firstLane, std::uint32_t group, int numSamples, Values& values) noexcept
{
    const auto at = (std::size_t) (firstLane / 2);
    const auto even = Seeds<Arch>::load_aligned(evenSeeds.data() + at);
    const auto odd = Seeds<Arch>::load_aligned(oddSeeds.data() + at);
    const auto jumped = [](const Seeds<Arch>& seeds, const Jump& jump)
    { return step<Arch>(seeds, Seeds<Arch>(jump.times), Seeds<Arch>(jump.plus)); };

    for (int k = 0; k < numSamples; ++k)
    {
        const auto& jump = jumps[(std::size_t) k + 1];
        storeLanes<Arch>(floatsOf<Arch>(jumped(even, jump), jumped(odd, jump)),
                         values[(std::size_t) k].data() + firstLane, group);
    }

    // The seeds numSamples steps on, kept for the lanes in the group only.
    alignas(64) std::array<std::uint64_t, 8> endEven, endOdd;
    const Seeds<Arch> kept(seedBits);
    (jumped(even, jumps[(std::size_t) numSamples]) & kept).store_aligned(endEven.data());
    (jumped(odd, jumps[(std::size_t) numSamples]) & kept).store_aligned(endOdd.data());
    for (std::size_t i = 0; i < Seeds<Arch>::size; ++i)
    {
        if ((group >> (2 * i)) & 1U)
            evenSeeds[at + i] = endEven[i];
        if ((group >> (2 * i + 1)) & 1U)
            oddSeeds[at + i] = endOdd[i];
    }
}

// One lane, a float vector's worth of consecutive samples at a time, then put in their rows.
template <class Arch>
void NoiseLanes::drawAlone(int lane, int numSamples, Values& values) noexcept
{
    constexpr int width = static_cast<int>(xsimd::batch<float, Arch>::size);
    auto& seed = (lane & 1 ? oddSeeds : evenSeeds)[(std::size_t) (lane / 2)];
    const Seeds<Arch> start(seed);
    const auto jumped = [&start](const DrawJumps& draws, std::size_t at)
    {
        return step<Arch>(start, Seeds<Arch>::load_aligned(draws.times.data() + at),
                          Seeds<Arch>::load_aligned(draws.plus.data() + at));
    };

    alignas(64) std::array<float, maxRun> run;
    for (int k = 0; k < numSamples; k += width)
    {
        const auto at = (std::size_t) (k / 2);
        floatsOf<Arch>(jumped(drawJumps<false>, at), jumped(drawJumps<true>, at)).store_aligned(run.data() + k);
    }
    for (int k = 0; k < numSamples; ++k)
        values[(std::size_t) k][(std::size_t) lane] = run[(std::size_t) k];
    seed = jumps[(std::size_t) numSamples].apply(seed);
}

// Each vector's lanes go together where the mask holds enough of them, else alone.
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
            drawTogether<Arch>(first, group, numSamples, values);
        else
            for (int lane = 0; lane < width; ++lane)
                if ((group >> lane) & 1U)
                    drawAlone<Arch>(first + lane, numSamples, values);
    }
}

TOVAK_VECTOR_KERNEL(void, NoiseLanes::nextFloatsWith, (std::uint32_t, int, Values&) noexcept);

#if defined(TOVAK_VECTOR_BASELINE)

void NoiseLanes::nextFloats(std::uint32_t lanes, int numSamples, Values& values) noexcept
{
    const auto kernel = TOVAK_ACTIVE_KERNEL(NoiseLanes::nextFloatsWith);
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
