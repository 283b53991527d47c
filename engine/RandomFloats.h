#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>

// numSamples values of nextFloat() from each of two generators, written out, and both generators
// left where that many calls leave them. The framework's generator is a call per value, out of
// line, so a run of noise would wait on a call and a 64-bit product for every sample; here the
// same linear congruential steps and the same conversion run inline, each sequence as two
// interleaved halves (even and odd values, two steps apart), so four recurrences overlap.
class RandomFloats
{
public:
    static void render(juce::Random& first, juce::Random& second, float* outFirst, float* outSecond,
                       int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;
        Sequence a(first), b(second);
        int k = 0;
        for (; k + 1 < numSamples; k += 2)
        {
            a.writePair(outFirst + k);
            b.writePair(outSecond + k);
        }
        if (k < numSamples)
        {
            a.writeOne(outFirst + k);
            b.writeOne(outSecond + k);
        }
        first.setSeed(static_cast<juce::int64>(a.last));
        second.setSeed(static_cast<juce::int64>(b.last));
    }

private:
    static constexpr std::uint64_t multiplier = 0x5deece66dULL, increment = 11, mask = 0xffffffffffffULL;
    // Two steps as one: x * m^2 + (m * c + c), modulo 2^48.
    static constexpr std::uint64_t multiplier2 = (multiplier * multiplier) & mask;
    static constexpr std::uint64_t increment2 = (multiplier * increment + increment) & mask;

    static std::uint64_t step(std::uint64_t x) noexcept { return (x * multiplier + increment) & mask; }
    static std::uint64_t step2(std::uint64_t x) noexcept { return (x * multiplier2 + increment2) & mask; }

    // The framework's conversion of one state to a float in [0, 1).
    static float toFloat(std::uint64_t state) noexcept
    {
        constexpr float range = static_cast<float>(std::numeric_limits<std::uint32_t>::max()) + 1.0f;
        const float value = static_cast<float>(static_cast<std::uint32_t>(state >> 16)) / range;
        return value == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : value;
    }

    struct Sequence
    {
        explicit Sequence(const juce::Random& random) noexcept
            : even(step(static_cast<std::uint64_t>(random.getSeed()))), odd(step(even))
        {
        }

        void writePair(float* out) noexcept
        {
            out[0] = toFloat(even);
            out[1] = toFloat(odd);
            last = odd;
            even = step2(even);
            odd = step2(odd);
        }

        void writeOne(float* out) noexcept
        {
            out[0] = toFloat(even);
            last = even;
        }

        std::uint64_t even, odd, last = 0;
    };
};
