#include "HostedBundle.h"

juce::OwnedArray<juce::PluginDescription> HostedBundle::describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundleFile().getFullPathName());
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> HostedBundle::create(double sampleRate, int blockSize)
{
    auto found = describe();
    if (found.isEmpty())
        return nullptr;

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription(*found[0], sampleRate, blockSize, error);
    if (instance != nullptr)
        instance->prepareToPlay(sampleRate, blockSize);
    return instance;
}
