#pragma once

#include "processor/PresetManager.h"
#include "support/TempConfigHome.h"
#include "support/TestParameterTree.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// libFuzzer calls this for every input; each fuzzer is one file defining it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// The framework running, as in a host, and the user's configuration folder pointed at a temporary
// one, so that no preset file reaches the real one.
struct FuzzHarness
{
    juce::ScopedJuceInitialiser_GUI juce;
    TempConfigHome home;
};

// What a fuzzer drives, made on its first input with the harness before it. Both go at exit
// before the framework's own static objects: those are made along with the subject, so only an
// exit handler registered after it runs early enough.
template <typename Subject>
Subject& fuzzed()
{
    static auto* harness = new FuzzHarness();
    static auto* subject = new Subject();
    [[maybe_unused]] static const int registered = std::atexit([] {
        delete subject;
        delete harness;
    });
    return *subject;
}

// A parameter tree with the plug-in's preset manager, for the fuzzers of preset files and names.
struct FuzzedPresets
{
    TestParameterTree tree;
    PresetManager manager { tree.apvts, "Quorvex", ".k7ss" };
};

// Every parameter finite and inside its range: what any restore or load must leave behind.
inline void requireParametersInRange(juce::AudioProcessorValueTreeState& apvts)
{
    for (auto* parameter : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        const float value = apvts.getRawParameterValue(ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();

        if (!std::isfinite(value) || value < range.start || value > range.end)
            std::abort();
    }
}
