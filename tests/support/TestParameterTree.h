#pragma once

#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A silent processor that owns the system's full parameter tree, built exactly as the plug-in
// builds it, for tests of anything that reads or writes parameters.
struct TestParameterTree : juce::AudioProcessor
{
    TestParameterTree() : apvts(*this, nullptr, "PARAMS", createParameterLayout()) {}

    juce::RangedAudioParameter& parameter(const juce::String& id) const
    {
        auto* p = apvts.getParameter(id);
        jassert(p != nullptr);
        return *p;
    }

    // Sets a parameter in its own units, as a host would, through its normalised value.
    void set(const juce::String& id, float value)
    {
        auto& p = parameter(id);
        p.setValueNotifyingHost(p.convertTo0to1(value));
    }

    float get(const juce::String& id) const { return apvts.getRawParameterValue(id)->load(); }

    const juce::String getName() const override { return "TestParameterTree"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;
};
