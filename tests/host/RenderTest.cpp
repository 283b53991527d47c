#include "HostedBundle.h"
#include <gtest/gtest.h>

// Sixteen notes at full gain drive the output well into the soft clip.
TEST(HostRender, LoudChordComesOutAsFiniteStereoBelowFullScale)
{
    auto plugin = HostedBundle::create(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    auto* gain = HostedBundle::parameterNamed(*plugin, "Gain");
    ASSERT_NE(gain, nullptr);
    gain->setValueNotifyingHost(1.0f);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer chord;
    for (int note = 36; note < 100; note += 4)
        chord.addEvent(juce::MidiMessage::noteOn(1, note, 1.0f), 0);

    float peak[2] = { 0.0f, 0.0f };
    bool finite = true;
    for (int block = 0; block < 94; ++block) // about one second
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi = chord;
        plugin->processBlock(buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = buffer.getSample(ch, i);
                finite = finite && std::isfinite(x);
                peak[ch] = std::max(peak[ch], std::abs(x));
            }
    }

    EXPECT_TRUE(finite);
    for (float p : peak)
    {
        EXPECT_GT(p, 0.8f);
        EXPECT_LT(p, 1.0f);
    }
}

// The host's note-offs never reach the voices while bypass is on; the notes must not hang after it.
TEST(HostRender, NotesReleasedDuringBypassDoNotSoundAfterIt)
{
    auto plugin = HostedBundle::create(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);

    juce::AudioBuffer<float> buffer(2, 512);
    const auto render = [&](juce::MidiBuffer midi) {
        plugin->processBlock(buffer, midi);
        return buffer.getMagnitude(0, buffer.getNumSamples());
    };

    juce::MidiBuffer on, off;
    for (int note : { 48, 55, 60 })
    {
        on.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
        off.addEvent(juce::MidiMessage::noteOff(1, note), 0);
    }

    render(on);
    for (int i = 0; i < 10; ++i)
        render({});
    EXPECT_GT(render({}), 0.05f);

    bypass->setValueNotifyingHost(1.0f);
    EXPECT_EQ(render(off), 0.0f);
    for (int i = 0; i < 4; ++i)
        render({});

    bypass->setValueNotifyingHost(0.0f);
    float after = 0.0f;
    for (int i = 0; i < 10; ++i)
        after = std::max(after, render({}));
    EXPECT_LT(after, 1.0e-4f);
}
