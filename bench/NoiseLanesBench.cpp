#include "engine/InstructionSet.h"
#include "engine/NoiseLanes.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <array>
#include <limits>
#include <vector>

// One whole run (maxRun samples) of noise per iteration, for one voice's two channels and for
// sixteen voices' thirty-two: the lanes on each instruction set, against each channel's own
// juce::Random drawing its run as the voice draws it alone.
namespace
{
constexpr int run = NoiseLanes::maxRun;

std::uint32_t lanesOf(int voices)
{
    const std::uint32_t left = voices >= 16 ? 0xFFFFU : (1U << voices) - 1;
    return left | left << 16;
}

// A voice's noise as it draws it alone: the channel's integers in one call, each converted as
// nextFloat() converts it.
void channelFloats(juce::Random& random, float* out)
{
    std::array<int, run> bits;
    random.fillBitsRandomly(bits.data(), (size_t) run * sizeof(int));
    constexpr float range = static_cast<float>(std::numeric_limits<juce::uint32>::max()) + 1.0f;
    for (int k = 0; k < run; ++k)
    {
        const float value = static_cast<float>(static_cast<juce::uint32>(bits[(size_t) k])) / range;
        out[k] = value == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : value;
    }
}

void perChannelRandom(benchmark::State& state)
{
    const int channels = 2 * (int) state.range(0);
    std::vector<juce::Random> generators;
    for (int c = 0; c < channels; ++c)
        generators.emplace_back(1000 + c);
    std::vector<std::array<float, run>> out((size_t) channels);
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            channelFloats(generators[(size_t) c], out[(size_t) c].data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

template <InstructionSet set>
void noiseLanes(benchmark::State& state)
{
    InstructionSets::use(set);
    NoiseLanes lanes;
    for (int lane = 0; lane < NoiseLanes::numLanes; ++lane)
        lanes.setSeed(lane, 1000 + lane);
    const auto mask = lanesOf((int) state.range(0));
    alignas(64) NoiseLanes::Values values;
    for (auto _ : state)
    {
        lanes.nextFloats(mask, run, values);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    InstructionSets::use(InstructionSets::widest());
}
} // namespace

BENCHMARK(perChannelRandom)->ArgName("voices")->Arg(1)->Arg(4)->Arg(8)->Arg(15)->Arg(16);
BENCHMARK_TEMPLATE(noiseLanes, InstructionSet::avx512)->Name("noiseLanes AVX512")->ArgName("voices")->Arg(1)->Arg(4)->Arg(8)->Arg(15)->Arg(16);
BENCHMARK_TEMPLATE(noiseLanes, InstructionSet::avx2)->Name("noiseLanes AVX2")->ArgName("voices")->Arg(1)->Arg(4)->Arg(8)->Arg(15)->Arg(16);
BENCHMARK_TEMPLATE(noiseLanes, InstructionSet::sse2)->Name("noiseLanes SSE2")->ArgName("voices")->Arg(1)->Arg(4)->Arg(8)->Arg(15)->Arg(16);
