#include "engine/RoomReverb.h"
#include "engine/StereoChorus.h"
#include "processor/TempoLfo.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct StereoBlock
{
    std::vector<float> left, right;

    StereoBlock() : left(blockSize), right(blockSize)
    {
        juce::Random random(7);
        for (int i = 0; i < blockSize; ++i)
        {
            left[(size_t) i] = random.nextFloat() - 0.5f;
            right[(size_t) i] = random.nextFloat() - 0.5f;
        }
    }
};

// Reports the time per stereo sample frame (shown as, for example, "48ns").
void countSamples(benchmark::State& state)
{
    state.counters["per_sample"] = benchmark::Counter((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void chorusBlock(benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    StereoChorus chorus;
    chorus.setParameters(0.6f, 0.5f, 0.35f);
    chorus.prepare(sampleRate);
    const StereoBlock input;
    StereoBlock block;
    for (auto _ : state)
    {
        // Fresh input each block keeps the levels realistic instead of feeding the output back.
        block.left = input.left;
        block.right = input.right;
        chorus.process(block.left.data(), block.right.data(), blockSize);
        benchmark::DoNotOptimize(block.left.data());
    }
    countSamples(state);
}

// With an instruction set given, the reverb's delay network uses it (held to what the processor runs).
template <DelayNetwork::InstructionSet set>
void reverbBlock(benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    DelayNetwork::useInstructionSet(set);
    RoomReverb reverb;
    reverb.prepare(sampleRate);
    reverb.setParameters(0.7f, 0.2f);
    const StereoBlock input;
    StereoBlock block;
    for (auto _ : state)
    {
        block.left = input.left;
        block.right = input.right;
        reverb.setParameters(0.7f, 0.2f);
        reverb.processStereo(block.left.data(), block.right.data(), blockSize);
        benchmark::DoNotOptimize(block.left.data());
    }
    countSamples(state);
    DelayNetwork::useInstructionSet(SlotStack::widestSupported());
}

// The tempo LFO's sine, free-running at its default 5 Hz, one block as the processor renders it.
void tempoLfoSineBlock(benchmark::State& state)
{
    TempoLfo lfo;
    lfo.prepare(sampleRate);
    std::vector<float> out(blockSize);
    for (auto _ : state)
    {
        lfo.process(out.data(), blockSize, 5.0f, false, 3, 0, 138.0, 0.0, false);
        benchmark::DoNotOptimize(out.data());
    }
    countSamples(state);
}
} // namespace

BENCHMARK(chorusBlock);
BENCHMARK_TEMPLATE(reverbBlock, DelayNetwork::InstructionSet::avx512)->Name("reverbBlock");
BENCHMARK_TEMPLATE(reverbBlock, DelayNetwork::InstructionSet::avx2)->Name("reverbBlock AVX2");
BENCHMARK_TEMPLATE(reverbBlock, DelayNetwork::InstructionSet::sse2)->Name("reverbBlock SSE2");
BENCHMARK(tempoLfoSineBlock);
