#include "HostedBundle.h"
#include <gtest/gtest.h>

namespace
{
// Every parameter's normalised value, in the host's order.
std::vector<float> valuesOf(juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getParameters())
        values.push_back(p->getValue());
    return values;
}

void setByName(juce::AudioPluginInstance& plugin, const char* name, float normalised)
{
    auto* p = HostedBundle::parameterNamed(plugin, name);
    ASSERT_NE(p, nullptr) << name;
    p->setValueNotifyingHost(normalised);
}

// The host hands the plug-in its parameter changes with the next block.
void processOneBlock(juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    plugin.processBlock(buffer, midi);
}

struct HostState : ::testing::Test
{
    void SetUp() override
    {
        source = HostedBundle::create();
        target = HostedBundle::create();
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);

        setByName(*target, "Cutoff", 0.25f);
        setByName(*target, "Osc Model", 1.0f);
        processOneBlock(*target);
    }

    std::unique_ptr<juce::AudioPluginInstance> source, target;
};
} // namespace

TEST_F(HostState, SavedStateRestoresIntoASecondInstance)
{
    setByName(*source, "Voices", 1.0f);
    setByName(*source, "Osc Model", 2.0f / 3.0f);
    setByName(*source, "Cutoff", 0.5f);
    setByName(*source, "Gate On", 1.0f);
    setByName(*source, "Gain", 0.3f);
    processOneBlock(*source);

    juce::MemoryBlock saved;
    source->getStateInformation(saved);
    target->setStateInformation(saved.getData(), (int) saved.getSize());

    EXPECT_EQ(valuesOf(*target), valuesOf(*source));
    EXPECT_EQ(HostedBundle::parameterNamed(*target, "Osc Model")->getCurrentValueAsText(), "VELVET");
    EXPECT_EQ(HostedBundle::parameterNamed(*target, "Cutoff")->getCurrentValueAsText(), "769 Hz");

    const auto xml = HostedBundle::savedXml(*target);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("presetName"), "K7 Init");
}

TEST_F(HostState, StateWithAnotherRootOrCutShortChangesNothing)
{
    const auto before = valuesOf(*target);
    const auto beforeXml = HostedBundle::savedXml(*target);
    ASSERT_NE(beforeXml, nullptr);

    juce::XmlElement wrongRoot("OTHER");
    wrongRoot.setAttribute("presetName", "Intruder");
    wrongRoot.createNewChildElement("PARAM")->setAttribute("id", "cutoff");
    juce::MemoryBlock wrongBlob;
    juce::AudioProcessor::copyXmlToBinary(wrongRoot, wrongBlob);

    auto cut = HostedBundle::componentState(*source);
    cut.setSize(cut.getSize() / 2);

    for (const auto& component : { wrongBlob, cut })
    {
        const auto hostState = HostedBundle::hostStateAround(component);
        target->setStateInformation(hostState.getData(), (int) hostState.getSize());

        EXPECT_EQ(valuesOf(*target), before);
        const auto afterXml = HostedBundle::savedXml(*target);
        ASSERT_NE(afterXml, nullptr);
        EXPECT_TRUE(afterXml->isEquivalentTo(beforeXml.get(), false));
    }
}

// A host may send an on/off parameter any value between 0 and 1. It holds exactly on or off, and
// after "set 0.72, save, set 0.09, restore" it reads back what the state holds, in the instance and
// in a fresh one; so does a choice parameter. The transport plays, so the host's changes reach the
// plug-in with its blocks only, and "set 0.09" has not arrived when the restore comes.
TEST_F(HostState, OnOffAndChoiceParametersReadBackExactlyWhatTheStateHolds)
{
    struct Playing : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying(true);
            info.setBpm(120.0);
            info.setPpqPosition(0.0);
            return info;
        }
    } playing;
    source->setPlayHead(&playing);
    target->setPlayHead(&playing);
    processOneBlock(*source);
    processOneBlock(*target);

    struct Case
    {
        const char* name;
        const char* id;
        float held;   // normalised, as the host reads it
        double saved; // in the parameter's own units, as the state holds it
    };
    const Case cases[] = { { "Gate On", "gateOn", 1.0f, 1.0 }, { "LFO Sync", "lfoSync", 1.0f, 1.0 },
                           { "LFO Shape", "lfoShape", 0.75f, 3.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* p = HostedBundle::parameterNamed(*source, c.name);
        ASSERT_NE(p, nullptr);

        setByName(*source, c.name, 0.72f);
        processOneBlock(*source);
        juce::MemoryBlock saved;
        source->getStateInformation(saved);
        const auto xml = HostedBundle::savedXml(*source);
        ASSERT_NE(xml, nullptr);
        const auto* child = xml->getChildByAttribute("id", c.id);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->getDoubleAttribute("value"), c.saved);

        setByName(*source, c.name, 0.09f);
        source->setStateInformation(saved.getData(), (int) saved.getSize());
        EXPECT_EQ(p->getValue(), c.held);
        processOneBlock(*source);
        EXPECT_EQ(p->getValue(), c.held);

        target->setStateInformation(saved.getData(), (int) saved.getSize());
        processOneBlock(*target);
        EXPECT_EQ(HostedBundle::parameterNamed(*target, c.name)->getValue(), c.held);
    }
    source->setPlayHead(nullptr);
    target->setPlayHead(nullptr);
}
