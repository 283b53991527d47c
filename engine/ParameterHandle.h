#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

// A parameter's value as the audio thread reads it, through the tree's atomic taken once at
// construction. A host can send a non-finite value, which the framework passes through into the
// parameter; it never reaches the sound: a read while the parameter holds one gives the last
// finite value this handle read (the parameter's default before any), so every reader goes on as
// it was and follows the next finite value as soon as it comes.
class ParameterHandle
{
public:
    ParameterHandle() = default;

    ParameterHandle(juce::AudioProcessorValueTreeState& tree, const juce::String& id)
        : value(tree.getRawParameterValue(id))
    {
        jassert(value != nullptr);
        const auto* parameter = tree.getParameter(id);
        lastFinite = parameter->convertFrom0to1(parameter->getDefaultValue());
    }

    float load() const noexcept
    {
        const float v = value->load(std::memory_order_relaxed);

        if (!std::isfinite(v))
            return lastFinite;

        lastFinite = v;
        return v;
    }

    // Read as the atomic it stands for is read: handle->load().
    const ParameterHandle* operator->() const noexcept { return this; }

private:
    std::atomic<float>* value = nullptr;
    // Only the thread that reads the handle writes this: the audio thread, or the one preparing.
    mutable float lastFinite = 0.0f;
};
