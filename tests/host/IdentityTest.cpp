/*
 * Checks what a host sees of the bundle: the factory's description, the buses and MIDI of a
 * prepared instance, and which output layouts an unprepared instance accepts.
 */
#include "HostedBundle.h"
#include <gtest/gtest.h>

TEST(HostIdentity, BundleDescribesOneInstrumentWithItsNameAndVendor)
{
    // The directory check comes first, so a missing build reports its path instead of an empty
    // scan.
    ASSERT_TRUE(HostedBundle::bundleFile().isDirectory()) << HostedBundle::bundleFile().getFullPathName();

    auto found = HostedBundle::describe();
    // Exactly one class is expected, since create only ever uses the first description.
    ASSERT_EQ(found.size(), 1);
    const auto& d = *found[0];
    EXPECT_EQ(d.name, "Tovak Trance Synth");
    EXPECT_EQ(d.manufacturerName, "Vusk K7");
    EXPECT_EQ(d.version, "1.11.0");
    EXPECT_TRUE(d.isInstrument);
    EXPECT_EQ(d.category, "Instrument|Synth");
    EXPECT_EQ(d.pluginFormatName, "VST3");
}

TEST(HostIdentity, InstanceHasOneStereoOutputAndNoInput)
{
    auto plugin = HostedBundle::create();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Tovak Trance Synth");
    // An instrument has no input bus at all, not even a disabled one.
    EXPECT_EQ(plugin->getBusCount(true), 0);
    ASSERT_EQ(plugin->getBusCount(false), 1);
    EXPECT_EQ(plugin->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(plugin->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_DOUBLE_EQ(plugin->getTailLengthSeconds(), 8.0);
}

TEST(HostIdentity, OutputAcceptsMonoAndStereoButNotSurround)
{
    // The instance is left unprepared, because layouts are only negotiated before prepareToPlay.
    auto plugin = HostedBundle::create(48000.0, 512, false);
    ASSERT_NE(plugin, nullptr);

    // Each layout has one output bus and no inputs, matching the zero input buses checked above.
    const auto outputOf = [](const juce::AudioChannelSet& set) {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(set);
        return layout;
    };
    EXPECT_TRUE(plugin->checkBusesLayoutSupported(outputOf(juce::AudioChannelSet::stereo())));
    EXPECT_TRUE(plugin->checkBusesLayoutSupported(outputOf(juce::AudioChannelSet::mono())));
    EXPECT_FALSE(plugin->checkBusesLayoutSupported(outputOf(juce::AudioChannelSet::create5point1())));
}
