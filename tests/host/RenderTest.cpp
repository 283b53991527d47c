#include "HostedBundle.h"
#include <gtest/gtest.h>

namespace
{
// What rendered blocks held: whether every sample was finite, and each channel's peak.
struct Rendered
{
    bool finite = true;
    float peak[2] = { 0.0f, 0.0f };

    void add(const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = buffer.getSample(ch, i);
                finite = finite && std::isfinite(x);
                peak[ch] = std::max(peak[ch], std::abs(x));
            }
    }
};
} // namespace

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

    Rendered out;
    for (int block = 0; block < 94; ++block) // about one second
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi = chord;
        plugin->processBlock(buffer, midi);
        out.add(buffer);
    }

    EXPECT_TRUE(out.finite);
    for (float p : out.peak)
    {
        EXPECT_GT(p, 0.8f);
        EXPECT_LT(p, 1.0f);
    }
}

// A chord through a deep chorus and a large reverb, and its tail after the notes end: short enough
// that the test command also runs it on emulated older processors, where an instruction the
// processor lacks stops the host with a signal.
TEST(HostRender, ChordThroughChorusAndReverbComesOutFinite)
{
    auto plugin = HostedBundle::create(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    for (const auto& [name, value] : { std::pair { "Chorus Mix", 0.8f }, { "Chorus Depth", 1.0f },
                                       { "Reverb Mix", 0.6f }, { "Reverb Size", 1.0f } })
    {
        auto* parameter = HostedBundle::parameterNamed(*plugin, name);
        ASSERT_NE(parameter, nullptr) << name;
        parameter->setValueNotifyingHost(value);
    }

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer on, off;
    for (int note : { 48, 55, 60, 64 })
    {
        on.addEvent(juce::MidiMessage::noteOn(1, note, 0.9f), 0);
        off.addEvent(juce::MidiMessage::noteOff(1, note), 0);
    }

    Rendered whole, tail;
    for (int block = 0; block < 94; ++block) // about one second, the second half of it the tail
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi = on;
        else if (block == 47)
            midi = off;
        plugin->processBlock(buffer, midi);
        whole.add(buffer);
        if (block >= 80)
            tail.add(buffer);
    }

    EXPECT_TRUE(whole.finite);
    EXPECT_GT(std::max(tail.peak[0], tail.peak[1]), 1.0e-3f) << "the reverb's tail must still sound";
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

// Wherever a note falls in a block of any size, also right after another event in the same block,
// nothing sounds before the note's own sample, and the note does sound from there.
TEST(HostRender, NoteNeverSoundsBeforeItsSample)
{
    const int offsets[] = { 0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 100, 511, 1000, 2047 };
    const int leads[] = { 0, 1, 8, 16, 31, 32, 33 };

    for (int blockSize : { 1, 2, 3, 16, 31, 32, 33, 100, 512, 2048 })
    {
        auto plugin = HostedBundle::create(48000.0, blockSize);
        ASSERT_NE(plugin, nullptr);
        HostedBundle::parameterNamed(*plugin, "Release")->setValueNotifyingHost(0.0f);

        juce::AudioBuffer<float> buffer(2, blockSize);
        const auto render = [&](juce::MidiBuffer midi) {
            plugin->processBlock(buffer, midi);
            return buffer.getMagnitude(0, blockSize);
        };

        for (int offset : offsets)
            for (int lead : leads)
            {
                if (offset >= blockSize || lead > offset)
                    continue;
                SCOPED_TRACE(testing::Message() << "block " << blockSize << ", note at " << offset << ", event "
                                                << lead << " before");

                // From silence: the last note released and gone.
                int silent = 0;
                for (int i = 0; i < 48000 && silent < 4096; i += blockSize)
                    silent = render({}) == 0.0f ? silent + blockSize : 0;
                ASSERT_GE(silent, 4096);

                juce::MidiBuffer midi;
                if (lead > 0)
                    midi.addEvent(juce::MidiMessage::noteOff(1, 30), offset - lead);
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.9f), offset);
                render(midi);
                for (int ch = 0; ch < 2; ++ch)
                    EXPECT_EQ(buffer.getMagnitude(ch, 0, offset), 0.0f);

                float after = buffer.getMagnitude(0, offset, blockSize - offset);
                for (int i = blockSize; i < 2048 && after == 0.0f; i += blockSize)
                    after = render({});
                EXPECT_GT(after, 0.0f);

                juce::MidiBuffer off;
                off.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
                render(off);
            }
    }
}
