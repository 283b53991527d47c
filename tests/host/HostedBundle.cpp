/*
 * Lets tests load the built bundle through JUCE's VST3 hosting, as a DAW would. describe scans the
 * bundle for plug-in descriptions, and create instantiates the first one. The state helpers treat
 * the host's saved state as XML whose IComponent child holds the component bytes in base64.
 * componentState decodes those bytes, savedXml parses them as the plug-in's own XML, and
 * hostStateAround wraps given bytes the same way so tests can feed crafted state back in.
 */
#include "HostedBundle.h"

juce::OwnedArray<juce::PluginDescription> HostedBundle::describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundleFile().getFullPathName());
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> HostedBundle::create(double sampleRate, int blockSize, bool prepared)
{
    // The bundle is rescanned on every call, and only the first description is used.
    auto found = describe();
    if (found.isEmpty())
        return nullptr;

    juce::VST3PluginFormat format;
    juce::String error;
    // The error text is dropped, so a failed load only shows as a null instance.
    auto instance = format.createInstanceFromDescription(*found[0], sampleRate, blockSize, error);
    if (instance != nullptr && prepared)
        instance->prepareToPlay(sampleRate, blockSize);
    return instance;
}

juce::AudioProcessorParameter* HostedBundle::parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // Names are cut to 100 characters before comparing, and the first match wins if two parameters
    // share a name.
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == name)
            return p;
    return nullptr;
}

juce::MemoryBlock HostedBundle::componentState(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation(hostState);

    juce::MemoryBlock component;
    // An unreadable blob or one without an IComponent child gives back an empty block.
    if (auto head = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize()))
        if (auto* child = head->getChildByName("IComponent"))
            component.fromBase64Encoding(child->getAllSubText());
    return component;
}

std::unique_ptr<juce::XmlElement> HostedBundle::savedXml(juce::AudioPluginInstance& plugin)
{
    const auto component = componentState(plugin);
    // An empty component block yields null here, which callers assert against.
    return juce::AudioProcessor::getXmlFromBinary(component.getData(), (int) component.getSize());
}

juce::MemoryBlock HostedBundle::hostStateAround(const juce::MemoryBlock& componentState)
{
    juce::XmlElement head("VST3PluginState");
    // These tag names mirror the ones componentState reads, so a state built here unwraps the same
    // way.
    head.createNewChildElement("IComponent")->addTextElement(componentState.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(head, hostState);
    return hostState;
}
