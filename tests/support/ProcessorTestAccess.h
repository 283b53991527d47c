#pragma once

#include "engine/SuperSawVoice.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <limits>
#include <utility>

// A voice that adds a steady level to both channels of every sample it is asked for, with an
// optional NaN at one sample index of each block: a known input to the chain after the voices.
struct SteadyVoice : juce::SynthesiserVoice
{
    float level = 0.0f;
    int nanAt = -1;

    bool canPlaySound(juce::SynthesiserSound*) override { return true; }
    void startNote(int, float, juce::SynthesiserSound*, int) override {}
    void stopNote(float, bool) override { clearCurrentNote(); }
    void pitchWheelMoved(int) override {}
    void controllerMoved(int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;

    void renderNextBlock(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override
    {
        for (int ch = 0; ch < std::min(2, buffer.getNumChannels()); ++ch)
            for (int i = startSample; i < startSample + numSamples; ++i)
                buffer.addSample(ch, i, i == nanAt ? std::numeric_limits<float>::quiet_NaN() : level);
    }
};

// Reaches the processor's private audio path for tests that need to feed or observe it.
struct ProcessorTestAccess
{
    // Replaces the 16 voices by one steady voice, owned by the synthesizer.
    static SteadyVoice& useSteadyVoice(SuperSawVK7Processor& p)
    {
        p.synth.clearVoices();
        auto* voice = new SteadyVoice();
        p.synth.addVoice(voice);
        return *voice;
    }

    // Seeds every super-saw voice's random generators, so that a test renders the same samples on
    // every run.
    static void seedVoices(SuperSawVK7Processor& p, juce::int64 seed)
    {
        for (int i = 0; i < p.synth.getNumVoices(); ++i)
            if (auto* voice = dynamic_cast<SuperSawVoice*>(p.synth.getVoice(i)))
                voice->seedRandomGenerators(seed + 16 * i);
    }

    static const LfoBus& lfoBus(const SuperSawVK7Processor& p) { return p.lfoBus; }
    static size_t lfoBufferSize(const SuperSawVK7Processor& p) { return p.lfoBuffer.size(); }
    static const juce::SmoothedValue<float>& outputGain(const SuperSawVK7Processor& p) { return p.outputGain; }
};

// Sets a parameter in its own units, as a host would, through its normalised value.
inline void setParameter(SuperSawVK7Processor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter(id);
    jassert(parameter != nullptr);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

inline void setParameters(SuperSawVK7Processor& p, std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [id, value] : values)
        setParameter(p, id, value);
}

inline float parameterValue(const SuperSawVK7Processor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

// One block of numChannels × numSamples from the processor, with the given MIDI.
inline juce::AudioBuffer<float> renderBlock(SuperSawVK7Processor& p, int numSamples, juce::MidiBuffer midi = {},
                                            int numChannels = 2)
{
    juce::AudioBuffer<float> buffer(numChannels, numSamples);
    p.processBlock(buffer, midi);
    return buffer;
}
