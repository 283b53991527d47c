#include "engine/InstructionSet.h"
#include "engine/OscillatorLanes.h"
#include "engine/OscillatorModels.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// One oscillator's lanes and a run's pitch ratios and samples, aligned as the kernels load them.
struct Rendering
{
    struct alignas(64) Run
    {
        OscillatorLanes::Pitch pitch{};
        OscillatorLanes::Signal out{};
    };
    std::unique_ptr<OscillatorLanes> lanes = std::make_unique<OscillatorLanes>();
    std::unique_ptr<Run> run = std::make_unique<Run>();

    void render(SuperSawCore& oscillator, int samples)
    {
        lanes->take(0, oscillator, samples);
        lanes->render(0, samples, run->pitch, run->out);
    }
};
} // namespace

// One oscillator of a model at the full 13 slots, rendered as a voice group renders it: settings once
// per block, then runs of 8 samples, each with its own pitch ratio per sample, through the group's
// oscillator lanes. The "per_sample" counter is the time of one stereo sample. With an instruction
// set given, the kernels use it.
template <typename Model, InstructionSet set>
void renderThirteenSlots(benchmark::State& state)
{
    constexpr int blockSize = 512;
    constexpr int run = 8;
    InstructionSets::use(set);
    Model osc;
    osc.prepare(48000.0);
    osc.setVoiceCount(13);
    osc.setDetune(0.6f);
    osc.setDrift(0.5f);
    osc.setFrequency(220.0f);
    osc.noteStarted();

    Rendering rendering;
    for (int i = 0; i < run; ++i)
        rendering.run->pitch[(size_t) i][0] = 1.0f + 0.001f * static_cast<float>(i);

    for (auto _ : state)
    {
        osc.setVoiceCount(13);
        osc.setDetune(0.6f);
        osc.setMix(0.5f);
        osc.setWidth(1.0f);
        osc.setTight(0.5f);
        osc.setDrift(0.5f);
        osc.setFrequency(220.0f);
        for (int i = 0; i < blockSize; i += run)
            rendering.render(osc, run);
        benchmark::DoNotOptimize(rendering.run->out[0].data());
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] =
        benchmark::Counter(blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    InstructionSets::use(InstructionSets::widest());
}

constexpr auto widest = InstructionSet::avx512; // held to what the processor runs

BENCHMARK_TEMPLATE(renderThirteenSlots, PrismOscillator, widest)->Name("PRISM");
BENCHMARK_TEMPLATE(renderThirteenSlots, AmberOscillator, widest)->Name("AMBER");
BENCHMARK_TEMPLATE(renderThirteenSlots, VelvetOscillator, widest)->Name("VELVET");
BENCHMARK_TEMPLATE(renderThirteenSlots, TovakOscillator, widest)->Name("TOVAK");
BENCHMARK_TEMPLATE(renderThirteenSlots, PrismOscillator, InstructionSet::avx2)->Name("PRISM AVX2");
BENCHMARK_TEMPLATE(renderThirteenSlots, PrismOscillator, InstructionSet::sse2)->Name("PRISM SSE2");

// The refresh after a setting changed, once per block in the worst case.
template <typename Model>
void layoutRefresh(benchmark::State& state)
{
    Model osc;
    osc.prepare(48000.0);
    osc.setVoiceCount(13);
    Rendering rendering;
    rendering.run->pitch[0][0] = 1.0f;
    auto detune = 0.2f;
    for (auto _ : state)
    {
        detune = detune > 0.8f ? 0.2f : detune + 0.001f;
        osc.setDetune(detune);
        rendering.render(osc, 1);
        benchmark::DoNotOptimize(rendering.run->out[0].data());
    }
}

BENCHMARK_TEMPLATE(layoutRefresh, PrismOscillator)->Name("PRISM refresh");
BENCHMARK_TEMPLATE(layoutRefresh, TovakOscillator)->Name("TOVAK refresh");
