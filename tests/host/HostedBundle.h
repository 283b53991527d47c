#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

// The built VST3 bundle, found and instantiated through JUCE's VST3 hosting as a DAW would.
struct HostedBundle
{
    static juce::File bundleFile() { return juce::File(TOVAK_VST3_BUNDLE); }

    // Every plug-in class the bundle's factory describes.
    static juce::OwnedArray<juce::PluginDescription> describe();

    // A fresh instance of the bundle's instrument, prepared for the given rate and block size.
    static std::unique_ptr<juce::AudioPluginInstance> create(double sampleRate = 48000.0, int blockSize = 512);
};
