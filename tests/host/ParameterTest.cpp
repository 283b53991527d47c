/*
 * Checks the parameters as a host sees them: the forty-one automatable names in order beside
 * bypass, the displayed values and saved state of a fresh instance, and how typed text becomes
 * values.
 */
#include "HostedBundle.h"
#include <gtest/gtest.h>

namespace
{
// The order matters, because the test compares the whole list, not just its members.
const juce::StringArray automatableNames {
    "Voices", "Osc Model", "Detune", "Mix", "Width", "Sub Level", "Noise", "Tight", "Drift", "Cutoff",
    "Resonance", "Drive", "Key Track", "Env Amount", "Filter Slope", "Attack", "Decay", "Sustain", "Release",
    "F Attack", "F Decay", "F Sustain", "F Release", "Gate On", "Gate Pattern", "Gate Rate", "Gate Depth",
    "Gate Smooth", "Chorus Mix", "Chorus Rate", "Chorus Depth", "Reverb Mix", "Reverb Size", "LFO Rate",
    "LFO Sync", "LFO Division", "LFO Shape", "LFO Pitch", "LFO Filter", "LFO Amp", "Gain"
};

// Shows the parameter's current normalised value as the host would display it.
juce::String textOf(juce::AudioProcessorParameter& p)
{
    return p.getText(p.getValue(), 100);
}
} // namespace

TEST(HostParameters, HostSeesTheFortyOneAutomatableParametersInOrderBesideBypass)
{
    auto plugin = HostedBundle::create();
    ASSERT_NE(plugin, nullptr);

    juce::StringArray names;
    int bypassCount = 0;
    for (auto* p : plugin->getParameters())
    {
        // Non-automatable parameters are neither counted nor named.
        if (!p->isAutomatable())
            continue;
        // Bypass is recognised by pointer, not by name, so it is counted even if renamed.
        if (p == plugin->getBypassParameter())
            ++bypassCount;
        else
            names.add(p->getName(100));
    }
    EXPECT_EQ(bypassCount, 1);
    // StringArray equality checks both length and order.
    EXPECT_EQ(names, automatableNames);
}

TEST(HostParameters, FreshInstanceStartsOnTheFirstFactoryPreset)
{
    auto plugin = HostedBundle::create();
    ASSERT_NE(plugin, nullptr);

    // Only a subset of the parameters is checked, using their display text rather than raw values.
    const std::pair<const char*, const char*> expected[] = {
        { "Voices", "7" },          { "Osc Model", "PRISM" },  { "Detune", "60 %" },     { "Cutoff", "8.00 kHz" },
        { "Drive", "10 %" },        { "Filter Slope", "24 dB" }, { "Attack", "5.0 ms" }, { "Release", "400 ms" },
        { "Gate On", "Off" },       { "Gate Pattern", "3-3-2" }, { "Gate Depth", "90 %" }, { "Chorus Mix", "0 %" },
        { "Chorus Rate", "0.60 Hz" }, { "Reverb Mix", "0 %" },  { "LFO Rate", "5.00 Hz" }, { "LFO Division", "1/8" },
        { "LFO Shape", "Sine" },    { "Gain", "-6.2 dB" },
    };
    for (const auto& [name, text] : expected)
    {
        auto* p = HostedBundle::parameterNamed(*plugin, name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(textOf(*p), text) << name;
    }

    // savedXml unwraps the host blob down to the plug-in's own XML.
    const auto xml = HostedBundle::savedXml(*plugin);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMS");
    EXPECT_EQ(xml->getStringAttribute("presetName"), "K7 Init");
    // The attribute must be present even when it is empty.
    EXPECT_TRUE(xml->hasAttribute("midiLearnMap"));
    EXPECT_EQ(xml->getStringAttribute("midiLearnMap"), "");
}

TEST(HostParameters, HostTurnsTypedTextIntoValues)
{
    auto plugin = HostedBundle::create();
    ASSERT_NE(plugin, nullptr);

    const std::pair<const char*, const char*> typed[] = {
        { "Cutoff", "768.75 Hz" }, { "Attack", "250 ms" }, { "Gain", "-12 dB" }, { "Sub Level", "40 %" },
    };
    // Display text may differ from typed text: 768.75 Hz is shown as 769 Hz, and -12 dB as -12.0
    // dB.
    const char* shown[] = { "769 Hz", "250 ms", "-12.0 dB", "40 %" };
    for (size_t i = 0; i < std::size(typed); ++i)
    {
        auto* p = HostedBundle::parameterNamed(*plugin, typed[i].first);
        ASSERT_NE(p, nullptr) << typed[i].first;
        // The typed text goes to a normalised value and back to text, so the test checks both
        // parsing and display together.
        EXPECT_EQ(p->getText(p->getValueForText(typed[i].second), 100), shown[i]) << typed[i].first;
    }
}
