/*
 * Times one 512-sample stereo block of the chorus and of the reverb on each instruction set, plus
 * one block of the tempo LFO's sine, each reported as time per sample frame. Each effect benchmark
 * selects its set before building the effect and ends by selecting the widest set again, so later
 * benchmarks start on the default. Denormals are flushed while the effects run.
 */
#include "engine/InstructionSet.h"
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

    // The fixed seed gives the same noise in every run, each value in [-0.5, 0.5) since
    // nextFloat() returns [0, 1).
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
    // Counting iterations times 512 frames as an inverted rate gives seconds per frame: for
    // example, 1000 blocks in 24.576 ms are 512000 frames, shown as 48ns.
    state.counters["per_sample"] = benchmark::Counter((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// With an instruction set given, the kernels use it (held to what the processor runs).
template <InstructionSet set>
void chorusBlock(benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    InstructionSets::use(set);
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
    // Restoring the widest set here keeps the next benchmark from inheriting the narrower set
    // chosen above.
    InstructionSets::use(InstructionSets::widest());
}

template <InstructionSet set>
void reverbBlock(benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    InstructionSets::use(set);
    RoomReverb reverb;
    reverb.prepare(sampleRate);
    reverb.setParameters(0.7f, 0.2f);
    const StereoBlock input;
    StereoBlock block;
    for (auto _ : state)
    {
        block.left = input.left;
        block.right = input.right;
        // Setting the parameters again inside the loop counts their per-block cost along with the
        // processing.
        reverb.setParameters(0.7f, 0.2f);
        reverb.processStereo(block.left.data(), block.right.data(), blockSize);
        benchmark::DoNotOptimize(block.left.data());
    }
    countSamples(state);
    InstructionSets::use(InstructionSets::widest());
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

// The names without a suffix run the AVX-512 kernels.
BENCHMARK_TEMPLATE(chorusBlock, InstructionSet::avx512)->Name("chorusBlock");
BENCHMARK_TEMPLATE(chorusBlock, InstructionSet::avx2)->Name("chorusBlock AVX2");
BENCHMARK_TEMPLATE(chorusBlock, InstructionSet::sse2)->Name("chorusBlock SSE2");
BENCHMARK_TEMPLATE(reverbBlock, InstructionSet::avx512)->Name("reverbBlock");
BENCHMARK_TEMPLATE(reverbBlock, InstructionSet::avx2)->Name("reverbBlock AVX2");
BENCHMARK_TEMPLATE(reverbBlock, InstructionSet::sse2)->Name("reverbBlock SSE2");
BENCHMARK(tempoLfoSineBlock);
