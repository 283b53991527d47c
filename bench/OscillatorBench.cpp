#include "engine/OscillatorModels.h"

#include <benchmark/benchmark.h>

// One oscillator of a model at the full 13 slots, driven as a voice drives it: settings once per
// block, pitch modulation and one stereo sample per sample. The "per_sample" counter is the time
// of one stereo sample.
template <typename Model>
void renderThirteenSlots(benchmark::State& state)
{
    constexpr int blockSize = 512;
    Model osc;
    osc.prepare(48000.0);
    osc.setVoiceCount(13);
    osc.setDetune(0.6f);
    osc.setDrift(0.5f);
    osc.setFrequency(220.0f);
    osc.noteStarted();

    float left = 0.0f, right = 0.0f;
    for (auto _ : state)
    {
        osc.setVoiceCount(13);
        osc.setDetune(0.6f);
        osc.setMix(0.5f);
        osc.setWidth(1.0f);
        osc.setTight(0.5f);
        osc.setDrift(0.5f);
        osc.setFrequency(220.0f);
        for (int i = 0; i < blockSize; ++i)
        {
            osc.setPitchMod(1.0f + 0.001f * static_cast<float>(i & 7));
            osc.process(left, right);
            benchmark::DoNotOptimize(left);
            benchmark::DoNotOptimize(right);
        }
    }
    state.counters["per_sample"] =
        benchmark::Counter(blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE(renderThirteenSlots, JP8000Oscillator)->Name("PRISM");
BENCHMARK_TEMPLATE(renderThirteenSlots, ClassicSawOscillator)->Name("AMBER");
BENCHMARK_TEMPLATE(renderThirteenSlots, NordSupersawOscillator)->Name("VELVET");
BENCHMARK_TEMPLATE(renderThirteenSlots, HyperSawOscillator)->Name("TOVAK");

// The refresh after a setting changed, once per block in the worst case.
template <typename Model>
void layoutRefresh(benchmark::State& state)
{
    Model osc;
    osc.prepare(48000.0);
    osc.setVoiceCount(13);
    float left = 0.0f, right = 0.0f;
    auto detune = 0.2f;
    for (auto _ : state)
    {
        detune = detune > 0.8f ? 0.2f : detune + 0.001f;
        osc.setDetune(detune);
        osc.process(left, right);
        benchmark::DoNotOptimize(left);
    }
}

BENCHMARK_TEMPLATE(layoutRefresh, JP8000Oscillator)->Name("PRISM refresh");
BENCHMARK_TEMPLATE(layoutRefresh, HyperSawOscillator)->Name("TOVAK refresh");
