#include "processor/PluginProcessor.h"

#include "editor/EmbeddedImages.h"
#include "editor/PluginEditor.h"
#include "engine/SuperSawVoice.h"
#include "processor/CheckedXml.h"
#include "processor/ParameterLayout.h"

namespace
{
constexpr int numVoices = 16;

// A controller number in a saved binding map: one to three decimal digits, nothing else.
bool isControllerNumber(const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= 3 && text.containsOnly("0123456789");
}

bool isLearnableController(int cc)
{
    return cc >= 0 && cc <= 119 && !(cc >= 64 && cc <= 67);
}
} // namespace

SuperSawVK7Processor::SuperSawVK7Processor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "PARAMS", createParameterLayout()),
      presetManager(apvts, "Quorvex", ".k7ss"),
      midiLearn(apvts)
{
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice(new SuperSawVoice(apvts, lfoBus, lfoPitchRatios, diag));

    synth.addSound(new SuperSawSound());
    synth.setNoteStealingEnabled(true);
    // Every event at its own sample: by default the framework handles an event that falls within
    // 32 samples of the previous one at that one's sample, so a note could sound before its time.
    synth.setMinimumRenderingSubdivisionSize(1, true);

    gainParam = ParameterHandle(apvts, "gain");
    gateOnParam = ParameterHandle(apvts, "gateOn");
    gatePatternParam = ParameterHandle(apvts, "gatePattern");
    gateRateParam = ParameterHandle(apvts, "gateRate");
    gateDepthParam = ParameterHandle(apvts, "gateDepth");
    gateSmoothParam = ParameterHandle(apvts, "gateSmooth");
    chorusMixParam = ParameterHandle(apvts, "chorusMix");
    chorusRateParam = ParameterHandle(apvts, "chorusRate");
    chorusDepthParam = ParameterHandle(apvts, "chorusDepth");
    reverbMixParam = ParameterHandle(apvts, "reverbMix");
    reverbSizeParam = ParameterHandle(apvts, "reverbSize");
    lfoRateParam = ParameterHandle(apvts, "lfoRate");
    lfoSyncParam = ParameterHandle(apvts, "lfoSync");
    lfoDivisionParam = ParameterHandle(apvts, "lfoDivision");
    lfoShapeParam = ParameterHandle(apvts, "lfoShape");

    if (!PresetManager::factory().empty())
        presetManager.applyFactoryPreset(0);
}

juce::AudioProcessorEditor* SuperSawVK7Processor::createEditor()
{
    return new SuperSawVK7ProcessorEditor(*this);
}

bool SuperSawVK7Processor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

// Hosts save and restore on threads of their own (for autosave and undo) while the message thread
// picks presets: the preset manager's state lock makes each save and each restore one whole step.
void SuperSawVK7Processor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::ValueTree copy;
    {
        const juce::ScopedLock lock(presetManager.getStateLock());
        copy = presetManager.copyState();

        juce::String map;
        for (int cc = 0; cc < MidiLearnManager::numControllers; ++cc)
            if (const auto id = midiLearn.getParamID(midiLearn.getParamForCC(cc)); id.isNotEmpty())
                map << cc << "=" << id << ";";
        copy.setProperty("midiLearnMap", map, nullptr);
    }

    if (auto xml = copy.createXml())
        copyXmlToBinary(*xml, destData);
}

void SuperSawVK7Processor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = CheckedXml::parseBinary(data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto tree = juce::ValueTree::fromXml(*xml);

    presetManager.replaceState(tree, [&] {
        if (tree.hasProperty("midiLearnMap"))
            restoreMidiLearnMap(tree.getProperty("midiLearnMap").toString());
    });
}

// "cc=parameterID;" entries; an entry that cannot be used is skipped, the rest are still bound.
// The text is walked once, and empty pieces cost nothing: a map from a project may hold any
// number of them.
void SuperSawVK7Processor::restoreMidiLearnMap(const juce::String& map)
{
    midiLearn.clearAllMappings();

    for (auto p = map.getCharPointer(); !p.isEmpty();)
    {
        while (!p.isEmpty() && (p.isWhitespace() || *p == ';'))
            ++p;

        const auto start = p;
        while (!p.isEmpty() && *p != ';')
            ++p;

        if (p != start)
            restoreMidiLearnEntry(juce::String(start, p).trim());
    }
}

void SuperSawVK7Processor::restoreMidiLearnEntry(const juce::String& entry)
{
    const int eq = entry.indexOfChar('=');
    if (eq <= 0)
        return;

    const auto number = entry.substring(0, eq).trim();
    const auto id = entry.substring(eq + 1).trim();
    if (!isControllerNumber(number))
        return;

    const int cc = number.getIntValue();
    const int index = midiLearn.indexOf(id);
    if (isLearnableController(cc) && index >= 0)
        midiLearn.bindCC(cc, index);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The editor's images start decoding now, so that they have arrived when its window opens.
    EmbeddedImages::get();
    return new SuperSawVK7Processor();
}
