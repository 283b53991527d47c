#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// A parameter's value as the audio thread reads it, through the tree's atomic taken once at
// construction. The parameters keep their value when a host sends NaN, so a read always gives the
// last value the host sent that was a number, to a voice that starts a note as to one that plays.
class ParameterHandle
{
public:
    ParameterHandle() = default;

    ParameterHandle(juce::AudioProcessorValueTreeState& tree, const juce::String& id)
        : value(tree.getRawParameterValue(id))
    {
        jassert(value != nullptr);
    }

    float load() const noexcept { return value->load(std::memory_order_relaxed); }

    // Read as the atomic it stands for is read: handle->load().
    const ParameterHandle* operator->() const noexcept { return this; }

private:
    std::atomic<float>* value = nullptr;
};
