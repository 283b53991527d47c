// Plays the processor hard while counting every heap allocation made on the test's thread.
#include "support/AllocationCounter.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// A playhead whose position the test loop rewrites before each block. getPosition returns the
// current info.
struct MovingPlayhead : juce::AudioPlayHead
{
    juce::AudioPlayHead::PositionInfo info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

// A cheap deterministic sequence of normalised values.
struct Sequence
{
    std::uint32_t state = 12345u;
    // Steps a 32-bit linear congruential generator and keeps its top 24 bits. Dividing them by
    // 2^24 gives a value in [0, 1).
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 16777216.0f;
    }
};
} // namespace

TEST(NoAllocation, CountingSeesAnAllocationOnThisThread)
{
    // Proves the counter sees allocations at all, so that a zero count below means something.
    const auto totals = AllocationCounter::during([] {
        auto* p = new std::vector<int>(100);
        delete p;
    });
    // There are at least two allocations: the vector object and its 100-int buffer.
    EXPECT_GE(totals.count, 2);
    EXPECT_GE(totals.bytes, 100 * sizeof(int));
}

TEST(NoAllocation, AudioThreadAllocatesNothingWhilePlayedHard)
{
    SuperSawVK7Processor processor;
    MovingPlayhead playhead;
    processor.setPlayHead(&playhead);
    processor.prepareToPlay(48000.0, 512);
    // A bound controller makes the MIDI-learn path part of what is played.
    processor.midiLearn.bindCC(74, processor.midiLearn.indexOf("cutoff"));

    constexpr int numBlocks = 480;
    // The sizes include one sample, an empty block, and 2048, which is four times the prepared
    // 512.
    const int sizes[] = { 512, 512, 333, 1, 0, 512, 2048, 64 };

    // Everything the host would hand over, built before counting starts.
    juce::AudioBuffer<float> stereo(2, 2048), mono(1, 2048);
    // Filling MidiBuffers allocates, so every block's MIDI is built here, outside the counted
    // section.
    std::vector<juce::MidiBuffer> midi((size_t) numBlocks);
    for (int block = 0; block < numBlocks; ++block)
    {
        auto& m = midi[(size_t) block];
        const int note = 36 + (block * 7) % 60;
        m.addEvent(juce::MidiMessage::noteOn(1 + block % 16, note, 0.9f), 0);
        m.addEvent(juce::MidiMessage::pitchWheel(1, (block * 977) % 16384), 3);
        m.addEvent(juce::MidiMessage::controllerEvent(1, 74, block % 128), 5);
        m.addEvent(juce::MidiMessage::controllerEvent(2, 1, (block * 3) % 128), 6);
        // The sustain pedal flips every 20 blocks.
        m.addEvent(juce::MidiMessage::controllerEvent(1, 64, (block / 20) % 2 == 0 ? 0 : 127), 7);
        m.addEvent(juce::MidiMessage::channelPressureChange(1, block % 128), 8);
        // Each note-off repeats the note-on formula of 24 blocks earlier, releasing that note.
        if (block >= 24)
            m.addEvent(juce::MidiMessage::noteOff(1 + (block - 24) % 16, 36 + ((block - 24) * 7) % 60), 10);
        if (block % 97 == 0)
            m.addEvent(juce::MidiMessage::allNotesOff(1), 20);
    }

    auto& parameters = processor.getParameters();
    auto* oscModel = processor.apvts.getParameter("oscModel");
    auto* filterSlope = processor.apvts.getParameter("filterSlope");
    auto* voiceCount = processor.apvts.getParameter("voiceCount");
    Sequence values;
    const auto totals = AllocationCounter::during([&] {
        for (int block = 0; block < numBlocks; ++block)
        {
            for (auto* p : parameters)
                p->setValueNotifyingHost(values.next());
            // Fixed values follow the random ones. oscModel steps through its four models every 8
            // blocks, filterSlope switches every 32 blocks, and voiceCount stays at its maximum.
            oscModel->setValueNotifyingHost(oscModel->convertTo0to1((float) ((block / 8) % 4)));
            filterSlope->setValueNotifyingHost(filterSlope->convertTo0to1((float) ((block / 32) % 2)));
            voiceCount->setValueNotifyingHost(1.0f);

            // Every 50th block reports a NaN tempo.
            playhead.info.setBpm(block % 50 == 0 ? std::numeric_limits<double>::quiet_NaN() : 100.0 + block % 60);
            playhead.info.setPpqPosition(block * 0.5);
            playhead.info.setIsPlaying(block % 3 != 0);

            const int n = sizes[(size_t) block % std::size(sizes)];
            auto& target = block % 5 == 4 ? mono : stereo;
            // Refers to the target's channels with n samples, so the block size varies from block
            // to block.
            juce::AudioBuffer<float> view(target.getArrayOfWritePointers(), target.getNumChannels(), n);
            if (block % 40 == 39)
                processor.processBlockBypassed(view, midi[(size_t) block]);
            else
                processor.processBlock(view, midi[(size_t) block]);
        }
    });
    EXPECT_EQ(totals.count, 0);
    // A nonzero meter peak shows that sound was actually produced.
    EXPECT_GT(processor.diag.meterPeak.load(), 0.0f);
}
