#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

// The built VST3 bundle, found and instantiated through JUCE's VST3 hosting as a DAW would.
struct HostedBundle
{
    static juce::File bundleFile() { return juce::File(TOVAK_VST3_BUNDLE); }

    // Every plug-in class the bundle's factory describes.
    static juce::OwnedArray<juce::PluginDescription> describe();

    // A fresh instance of the bundle's instrument, prepared for the given rate and block size
    // unless `prepared` is false (bus layouts can only be negotiated before that).
    static std::unique_ptr<juce::AudioPluginInstance> create(double sampleRate = 48000.0, int blockSize = 512,
                                                            bool prepared = true);

    // The parameter the host shows under this name, or null.
    static juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name);

    // A host's saved state holds the component's state, which is the plug-in's own state blob
    // followed by the framework's trailer. These reach into it and build one around given bytes.
    static juce::MemoryBlock componentState(juce::AudioPluginInstance& plugin);
    static std::unique_ptr<juce::XmlElement> savedXml(juce::AudioPluginInstance& plugin);
    static juce::MemoryBlock hostStateAround(const juce::MemoryBlock& componentState);
};
