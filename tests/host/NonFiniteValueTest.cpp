#include "HostedBundle.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr int blockSize = 512;

struct Played
{
    float rms = 0.0f;
    bool finite = true;
};

Played play(juce::AudioPluginInstance& plugin, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    plugin.processBlock(buffer, midi);

    Played played;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            played.finite = played.finite && std::isfinite(buffer.getSample(ch, i));
    played.rms = std::max(buffer.getRMSLevel(0, 0, blockSize), buffer.getRMSLevel(1, 0, blockSize));
    return played;
}

juce::MidiBuffer one(const juce::MidiMessage& message)
{
    juce::MidiBuffer midi;
    midi.addEvent(message, 0);
    return midi;
}
} // namespace

// A host sends NaN for one block while a note is held, then a finite value again. The held note
// sounds again within a block of the finite value, and so does a note started after it, for every
// parameter. The LFO depths are modulated, so that their glides are running when the NaN comes.
TEST(HostNonFiniteValues, SoundIsBackWithinABlockOfTheNextFiniteValueForEveryParameter)
{
    auto plugin = HostedBundle::create(48000.0, blockSize);
    ASSERT_NE(plugin, nullptr);
    for (const auto& [name, value] : { std::pair { "LFO Pitch", 0.2f }, { "LFO Filter", 0.6f }, { "LFO Amp", 0.4f },
                                       { "Release", 0.0f } })
        HostedBundle::parameterNamed(*plugin, name)->setValueNotifyingHost(value);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    int tested = 0;

    for (auto* p : plugin->getParameters())
    {
        if (!p->isAutomatable() || p == plugin->getBypassParameter())
            continue;
        SCOPED_TRACE(p->getName(100).toStdString());
        ++tested;

        play(*plugin, one(juce::MidiMessage::noteOn(1, 60, 0.8f)));
        for (int i = 0; i < 20; ++i)
            play(*plugin);
        const float held = play(*plugin).rms;
        ASSERT_GT(held, 1.0e-3f);

        const float finite = p->getValue();
        p->setValueNotifyingHost(nan);
        EXPECT_TRUE(play(*plugin).finite);
        p->setValueNotifyingHost(finite);
        play(*plugin);
        const auto back = play(*plugin);
        EXPECT_TRUE(back.finite);
        EXPECT_GT(back.rms, 0.25f * held);

        play(*plugin, one(juce::MidiMessage::noteOn(1, 67, 0.8f)));
        play(*plugin);
        const auto both = play(*plugin);
        EXPECT_GT(both.rms, 0.25f * held);

        play(*plugin, one(juce::MidiMessage::allNotesOff(1)));
        for (int i = 0; i < 10; ++i)
            play(*plugin);
    }
    EXPECT_EQ(tested, 41);
}
