#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void set(SuperSawVK7Processor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// The whole processor on its heaviest patch: 16 held notes of 13 saws through the 24 dB filter
// with drive, sub and noise, the model changing while they play, gate, chorus and reverb on.
// "realtime" is seconds of audio rendered per second of CPU time on one core.
void wholeProcessorHeaviestPatch(benchmark::State& state)
{
    SuperSawVK7Processor processor;
    set(processor, "voiceCount", 13.0f);
    set(processor, "filterSlope", 1.0f);
    set(processor, "drive", 0.8f);
    set(processor, "subLevel", 0.6f);
    set(processor, "noiseLevel", 0.3f);
    set(processor, "resonance", 0.6f);
    set(processor, "lfoPitch", 0.2f);
    set(processor, "lfoFilter", 0.5f);
    set(processor, "lfoAmp", 0.3f);
    set(processor, "gateOn", 1.0f);
    set(processor, "chorusMix", 0.5f);
    set(processor, "reverbMix", 0.4f);
    set(processor, "reverbSize", 0.9f);
    set(processor, "release", 4.0f);
    processor.prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer notes, none;
    for (int i = 0; i < 16; ++i)
        notes.addEvent(juce::MidiMessage::noteOn(1, 36 + 3 * i, 0.9f), i);
    processor.processBlock(buffer, notes);

    auto* model = processor.apvts.getParameter("oscModel");
    int block = 0;
    for (auto _ : state)
    {
        // A new model every quarter second, so crossfades run through the measurement.
        if (++block % 24 == 0)
            model->setValueNotifyingHost(model->convertTo0to1((float) ((block / 24) % 4)));
        processor.processBlock(buffer, none);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    state.counters["voices"] = (double) processor.activeVoiceCount.load();
    state.counters["realtime"] = benchmark::Counter((double) state.iterations() * blockSize / sampleRate,
                                                    benchmark::Counter::kIsRate);
}

// Sixteen held notes while the host sends a pitch-wheel move every `range(0)` samples: every event
// splits the voices' rendering at its own sample.
void heldChordWithEventsEvery(benchmark::State& state)
{
    SuperSawVK7Processor processor;
    processor.prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer notes, events;
    for (int i = 0; i < 16; ++i)
        notes.addEvent(juce::MidiMessage::noteOn(1, 36 + 3 * i, 0.9f), 0);
    processor.processBlock(buffer, notes);
    const auto every = (int) state.range(0);
    for (int i = 0; i < blockSize; i += every)
        events.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + (i % 64)), i);

    for (auto _ : state)
    {
        processor.processBlock(buffer, events);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["realtime"] = benchmark::Counter((double) state.iterations() * blockSize / sampleRate,
                                                    benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(wholeProcessorHeaviestPatch)->Unit(benchmark::kMicrosecond)->MinTime(3.0);
BENCHMARK(heldChordWithEventsEvery)->Arg(1)->Arg(8)->Arg(32)->Arg(512)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
