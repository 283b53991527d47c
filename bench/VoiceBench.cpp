#include "engine/SuperSawVoice.h"
#include "processor/VoiceStealingSynthesiser.h"
#include "tests/support/TestParameterTree.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256; // shorter than a crossfade, so a switch every block keeps one running

// One held note on one voice at 13 saws through the 24 dB filter, rendered directly. With
// `switchModels` the model changes every block, so every sample renders two models. The
// "per_sample" counter is the time of one stereo sample.
void renderOneVoice(benchmark::State& state, bool switchModels)
{
    juce::ScopedNoDenormals noDenormals;

    TestParameterTree params;
    params.set("voiceCount", 13.0f);
    params.set("filterSlope", 1.0f);
    params.set("sustain", 1.0f);
    LfoBus lfoBus;
    LfoPitchRatios pitchRatios(lfoBus);
    DiagCounters diag;

    juce::Synthesiser synth;
    auto* voice = new SuperSawVoice(params.apvts, lfoBus, pitchRatios, diag);
    synth.addVoice(voice);
    synth.addSound(new SuperSawSound());
    synth.setCurrentPlaybackSampleRate(sampleRate);
    voice->prepare(sampleRate);
    synth.noteOn(1, 57, 0.9f);

    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int i = 0; i < 40; ++i) // past the young-note window, so switches crossfade
        voice->renderNextBlock(buffer, 0, blockSize);

    int block = 0;
    for (auto _ : state)
    {
        if (switchModels)
            params.set("oscModel", (float) (++block % 2));
        buffer.clear();
        voice->renderNextBlock(buffer, 0, blockSize);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    state.counters["per_sample"] = benchmark::Counter((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void oneModel(benchmark::State& state) { renderOneVoice(state, false); }
void duringCrossfade(benchmark::State& state) { renderOneVoice(state, true); }

// Sixteen held notes of one model at 7 saws through the 24 dB filter, rendered by the
// processor's synthesizer as a host block would be. "per_sample" is the time of one stereo sample
// of all sixteen voices.
void sixteenVoices(benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;

    TestParameterTree params;
    params.set("voiceCount", 7.0f);
    params.set("filterSlope", 1.0f);
    params.set("sustain", 1.0f);
    LfoBus lfoBus;
    LfoPitchRatios pitchRatios(lfoBus);
    DiagCounters diag;

    VoiceStealingSynthesiser synth;
    for (int i = 0; i < 16; ++i)
        synth.addVoice(new SuperSawVoice(params.apvts, lfoBus, pitchRatios, diag));
    synth.addSound(new SuperSawSound());
    synth.setCurrentPlaybackSampleRate(sampleRate);
    for (int i = 0; i < 16; ++i)
        static_cast<SuperSawVoice*>(synth.getVoice(i))->prepare(sampleRate);
    for (int i = 0; i < 16; ++i)
        synth.noteOn(1, 40 + 2 * i, 0.9f);

    juce::AudioBuffer<float> buffer(2, blockSize);
    const juce::MidiBuffer none;
    for (int i = 0; i < 40; ++i)
        synth.renderNextBlock(buffer, none, 0, blockSize);

    for (auto _ : state)
    {
        buffer.clear();
        pitchRatios.newBlock();
        synth.renderNextBlock(buffer, none, 0, blockSize);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    state.counters["per_sample"] = benchmark::Counter((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(oneModel);
BENCHMARK(duringCrossfade);
BENCHMARK(sixteenVoices);
