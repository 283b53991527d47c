#include "HostedBundle.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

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

namespace
{
// The RMS level in decibels of `blocks` blocks.
float levelOf(juce::AudioPluginInstance& plugin, int blocks)
{
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b)
        sum += juce::square((double) play(plugin).rms);
    return juce::Decibels::gainToDecibels((float) std::sqrt(sum / blocks), -200.0f);
}

void silence(juce::AudioPluginInstance& plugin)
{
    play(plugin, one(juce::MidiMessage::allNotesOff(1)));
    for (int i = 0; i < 40; ++i)
        play(plugin);
}

// Each parameter's saved value as the state writes it, by ID.
std::map<juce::String, juce::String> savedValues(const juce::XmlElement& state)
{
    std::map<juce::String, juce::String> values;
    for (const auto* child : state.getChildWithTagNameIterator("PARAM"))
        values[child->getStringAttribute("id")] = child->getStringAttribute("value");
    return values;
}

// Sixteen notes at once, so that every voice plays one.
juce::MidiBuffer chord(bool on)
{
    juce::MidiBuffer midi;
    for (int note = 48; note < 64; ++note)
        midi.addEvent(on ? juce::MidiMessage::noteOn(1, note, 0.8f) : juce::MidiMessage::noteOff(1, note), 0);
    return midi;
}
} // namespace

// The host sends A while every voice plays, so that each has read A; then B while all are silent,
// then NaN, then a new note. The note plays B, as it does when no NaN came: every voice, silent or
// not, follows the last value the host sent that was a number. The level tells A from B: each
// case moves it by far more than the saws' random phases and beating do, at a time of the note
// where the value shows.
TEST(HostNonFiniteValues, ANoteAfterANaNPlaysTheLastNumberTheHostSentOnEveryVoice)
{
    struct Case
    {
        const char* name;
        float a, b;
        int skippedBlocks, measuredBlocks; // where in the note its level is measured
    };
    const Case cases[] = {
        { "Sustain", 0.0f, 1.0f, 60, 20 },
        { "Cutoff", 0.0f, 1.0f, 10, 20 },
        { "Attack", 1.0f, 0.0f, 0, 4 },
    };
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto plugin = HostedBundle::create(48000.0, blockSize);
        ASSERT_NE(plugin, nullptr);
        // Quick to fall silent, and the filter left where the cutoff puts it.
        for (const auto* name : { "Release", "Env Amount", "Key Track" })
            HostedBundle::parameterNamed(*plugin, name)->setValueNotifyingHost(0.0f);
        auto* p = HostedBundle::parameterNamed(*plugin, c.name);
        ASSERT_NE(p, nullptr);

        const auto noteAt = [&](float value, bool nanAfter) {
            silence(*plugin);
            p->setValueNotifyingHost(value);
            play(*plugin);
            if (nanAfter)
            {
                p->setValueNotifyingHost(nan);
                play(*plugin);
            }
            play(*plugin, one(juce::MidiMessage::noteOn(1, 60, 0.8f)));
            for (int i = 0; i < c.skippedBlocks; ++i)
                play(*plugin);
            return levelOf(*plugin, c.measuredBlocks);
        };

        p->setValueNotifyingHost(c.a);
        play(*plugin, chord(true));
        for (int i = 0; i < 10; ++i)
            play(*plugin);
        play(*plugin, chord(false));

        const float afterNaN = noteAt(c.b, true);
        const float atB = noteAt(c.b, false);
        const float atA = noteAt(c.a, false);

        ASSERT_GT(std::abs(atA - atB), 6.0f);
        EXPECT_LT(std::abs(afterNaN - atB), std::abs(afterNaN - atA)) << afterNaN << " dB, B " << atB << ", A " << atA;
    }
}

// The host moves every parameter into the upper half of its range, where no choice has its first
// entry, then sends NaN to each. The state saved then holds what it held before the NaN, and
// reopens so: in the same instance and in a fresh one the host reads back every normalised value
// it sent last, a choice's entry among them.
TEST(HostNonFiniteValues, AStateSavedAfterANaNReopensAsItWasForEveryParameter)
{
    auto plugin = HostedBundle::create(48000.0, blockSize);
    auto fresh = HostedBundle::create(48000.0, blockSize);
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(fresh, nullptr);

    std::vector<juce::AudioProcessorParameter*> tested;
    for (auto* p : plugin->getParameters())
        if (p->isAutomatable() && p != plugin->getBypassParameter())
            tested.push_back(p);
    ASSERT_EQ(tested.size(), 41u);

    for (size_t i = 0; i < tested.size(); ++i)
        tested[i]->setValueNotifyingHost(0.55f + 0.4f * (float) i / 40.0f);
    play(*plugin);
    juce::MemoryBlock held;
    plugin->getStateInformation(held);
    const auto before = HostedBundle::savedXml(*plugin);
    ASSERT_NE(before, nullptr);

    // What the host reads back once the plug-in has snapped each value to a step of its own.
    plugin->setStateInformation(held.getData(), (int) held.getSize());
    std::vector<float> sent;
    for (auto* p : tested)
        sent.push_back(p->getValue());

    for (auto* p : tested)
        p->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
    play(*plugin);

    juce::MemoryBlock saved;
    plugin->getStateInformation(saved);
    const auto after = HostedBundle::savedXml(*plugin);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(savedValues(*after), savedValues(*before));

    plugin->setStateInformation(saved.getData(), (int) saved.getSize());
    fresh->setStateInformation(saved.getData(), (int) saved.getSize());
    for (size_t i = 0; i < tested.size(); ++i)
    {
        SCOPED_TRACE(tested[i]->getName(100).toStdString());
        EXPECT_EQ(tested[i]->getValue(), sent[i]);
        EXPECT_EQ(fresh->getParameters()[tested[i]->getParameterIndex()]->getValue(), sent[i]);
    }
}
