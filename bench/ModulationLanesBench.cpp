#include "engine/EnvelopeLanes.h"
#include "engine/GlideLanes.h"
#include "engine/InstructionSet.h"
#include "engine/OnePole.h"
#include "engine/SmootherLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>

// The voices' envelopes, smoothers and glides as lanes, the smoothers and glides against the scalar
// objects each of their lanes replaces, run as a voice group runs them: one whole run (maxRun
// samples) of every voice per iteration, so the time shown is that of a run, for one voice and for
// sixteen. "moving" 1: every value moves on every sample (the envelopes in attack, decay and
// release, the ramps and glides far from their ends); 0: every value holds (a settled sustain, no
// ramp, a glide on its target). The scalar objects write each voice's values to an array of its
// own, as the voice does ("rows" 0), or to the voice's lane of the group's per-sample rows, where
// the lanes write theirs ("rows" 1).
namespace
{
constexpr int numVoices = VoiceLanes::maxVoices;
constexpr int run = VoiceLanes::maxRun;
constexpr double rate = 48000.0;
// Long enough that nothing ends while a benchmark runs.
constexpr float forever = 10000.0f;

using PerVoice = std::array<std::array<float, run>, numVoices>;

// Where a scalar object's run goes: its voice's own array, or the voice's lane of the rows.
struct ScalarOut
{
    bool rows;
    PerVoice own;
    alignas(64) VoiceLanes::PerVoiceRun group;

    // The array the object writes voice v's run to, and after it, the step that takes it to the rows.
    float* of(int v) { return own[(std::size_t) v].data(); }
    void deliver(int v)
    {
        if (rows)
            for (int k = 0; k < run; ++k)
                group[(std::size_t) k][(std::size_t) v] = own[(std::size_t) v][(std::size_t) k];
    }
    void keep()
    {
        benchmark::DoNotOptimize(own);
        benchmark::DoNotOptimize(group);
        benchmark::ClobberMemory();
    }
};

std::uint32_t lanesOf(int voices) { return (1u << voices) - 1u; }

// Voice v's envelope: held on its sustain, or in a long attack, decay or release by v.
template <typename Setup>
void setUpEnvelope(bool moving, int v, Setup&& setup)
{
    if (!moving)
    {
        setup(0.0f, 0.0f, 0.7f, 1.0f, false, 100000);
        return;
    }
    switch (v % 3)
    {
        case 0:
            setup(forever, 1.0f, 0.7f, 1.0f, false, 1);
            break;
        case 1:
            setup(0.0f, forever, 0.2f, 1.0f, false, 2);
            break;
        default:
            setup(0.0f, 0.0f, 1.0f, forever, true, 3);
            break;
    }
}

template <InstructionSet set>
void envelopeLanes(benchmark::State& state)
{
    InstructionSets::use(set);
    if (InstructionSets::active() != set)
        state.SkipWithError("this processor lacks the set");
    const int voices = (int) state.range(0);
    EnvelopeLanes lanes;
    lanes.prepare(rate);
    alignas(64) EnvelopeLanes::Levels levels;
    for (int v = 0; v < voices; ++v)
        setUpEnvelope(state.range(1) != 0, v, [&](float a, float d, float s, float r, bool release, int steps) {
            lanes.setParameters(v, a, d, s, r);
            lanes.noteOn(v);
            for (int k = 0; k < steps; k += run)
                lanes.render(1u << v, std::min(run, steps - k), levels);
            if (release)
                lanes.noteOff(v);
        });
    for (auto _ : state)
    {
        lanes.render(lanesOf(voices), run, levels);
        benchmark::DoNotOptimize(levels);
        benchmark::ClobberMemory();
    }
    InstructionSets::use(InstructionSets::widest());
}

// A ramp of the cutoff, from 200 Hz toward 8 kHz over far more than the benchmark renders.
using Cutoff = juce::ValueSmoothingTypes::Multiplicative;

void smootherScalar(benchmark::State& state)
{
    const int voices = (int) state.range(0);
    std::array<juce::SmoothedValue<float, Cutoff>, numVoices> smoothers;
    ScalarOut out{state.range(2) != 0, {}, {}};
    for (auto& smoother : smoothers)
    {
        smoother.reset(rate, state.range(1) != 0 ? forever : 0.02);
        smoother.setCurrentAndTargetValue(200.0f);
        smoother.setTargetValue(state.range(1) != 0 ? 8000.0f : 200.0f);
    }
    for (auto _ : state)
    {
        // As the voice renders a framework smoother's run: a value that is not ramping only fills.
        for (int v = 0; v < voices; ++v)
        {
            auto& smoother = smoothers[(std::size_t) v];
            float* values = out.of(v);
            if (!smoother.isSmoothing())
                std::fill(values, values + run, smoother.getTargetValue());
            else
                for (int k = 0; k < run; ++k)
                    values[k] = smoother.getNextValue();
            out.deliver(v);
        }
        out.keep();
    }
}

template <InstructionSet set>
void smootherLanes(benchmark::State& state)
{
    InstructionSets::use(set);
    if (InstructionSets::active() != set)
        state.SkipWithError("this processor lacks the set");
    const int voices = (int) state.range(0);
    SmootherLanes<Cutoff> lanes;
    alignas(64) VoiceLanes::PerVoiceRun values;
    lanes.reset(rate, state.range(1) != 0 ? forever : 0.02);
    for (int v = 0; v < numVoices; ++v)
    {
        lanes.setCurrentAndTargetValue(v, 200.0f);
        lanes.setTargetValue(v, state.range(1) != 0 ? 8000.0f : 200.0f);
    }
    for (auto _ : state)
    {
        lanes.render(lanesOf(voices), run, values);
        benchmark::DoNotOptimize(values);
        benchmark::ClobberMemory();
    }
    InstructionSets::use(InstructionSets::widest());
}

// A velocity glide: from 0 toward 1 at the start of every run, or sitting on its target.
const float velocityCoef = OnePole::coefficient(0.003f, static_cast<float>(rate));

void glideScalar(benchmark::State& state)
{
    const int voices = (int) state.range(0);
    const bool moving = state.range(1) != 0;
    std::array<float, numVoices> value{};
    ScalarOut out{state.range(2) != 0, {}, {}};
    for (auto _ : state)
    {
        // As the voice's glide runs: a value that one step leaves unchanged only fills.
        for (int v = 0; v < voices; ++v)
        {
            float& x = value[(std::size_t) v];
            float* values = out.of(v);
            x = moving ? 0.0f : 1.0f;
            if (OnePole::step(x, 1.0f, velocityCoef) == x)
                std::fill(values, values + run, x);
            else
                for (int k = 0; k < run; ++k)
                    values[k] = x = OnePole::step(x, 1.0f, velocityCoef);
            out.deliver(v);
        }
        out.keep();
    }
}

template <InstructionSet set>
void glideLanes(benchmark::State& state)
{
    InstructionSets::use(set);
    if (InstructionSets::active() != set)
        state.SkipWithError("this processor lacks the set");
    const int voices = (int) state.range(0);
    const bool moving = state.range(1) != 0;
    GlideLanes lanes;
    lanes.setCoefficient(velocityCoef);
    for (int v = 0; v < numVoices; ++v)
        lanes.setTarget(v, 1.0f);
    alignas(64) VoiceLanes::PerVoiceRun values;
    for (auto _ : state)
    {
        for (int v = 0; v < voices; ++v)
            lanes.set(v, moving ? 0.0f : 1.0f);
        lanes.render(lanesOf(voices), run, values);
        benchmark::DoNotOptimize(values);
        benchmark::ClobberMemory();
    }
    InstructionSets::use(InstructionSets::widest());
}

void voicesAndMotion(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"voices", "moving"})->ArgsProduct({{1, 16}, {1, 0}});
}

void voicesMotionAndRows(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"voices", "moving", "rows"})->ArgsProduct({{1, 16}, {1, 0}, {0, 1}});
}
} // namespace

BENCHMARK_TEMPLATE(envelopeLanes, InstructionSet::sse2)->Name("envelope lanes SSE2")->Apply(voicesAndMotion);
BENCHMARK_TEMPLATE(envelopeLanes, InstructionSet::avx2)->Name("envelope lanes AVX2")->Apply(voicesAndMotion);
BENCHMARK_TEMPLATE(envelopeLanes, InstructionSet::avx512)->Name("envelope lanes AVX512")->Apply(voicesAndMotion);

BENCHMARK(smootherScalar)->Name("smoother scalar")->Apply(voicesMotionAndRows);
BENCHMARK_TEMPLATE(smootherLanes, InstructionSet::sse2)->Name("smoother lanes SSE2")->Apply(voicesAndMotion);
BENCHMARK_TEMPLATE(smootherLanes, InstructionSet::avx2)->Name("smoother lanes AVX2")->Apply(voicesAndMotion);
BENCHMARK_TEMPLATE(smootherLanes, InstructionSet::avx512)->Name("smoother lanes AVX512")->Apply(voicesAndMotion);

BENCHMARK(glideScalar)->Name("glide scalar")->Apply(voicesMotionAndRows);
BENCHMARK_TEMPLATE(glideLanes, InstructionSet::sse2)->Name("glide lanes SSE2")->Apply(voicesAndMotion);
BENCHMARK_TEMPLATE(glideLanes, InstructionSet::avx2)->Name("glide lanes AVX2")->Apply(voicesAndMotion);
BENCHMARK_TEMPLATE(glideLanes, InstructionSet::avx512)->Name("glide lanes AVX512")->Apply(voicesAndMotion);
