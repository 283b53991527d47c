#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Peak of a few blocks with a held chord; fails on any non-finite sample.
float chordPeak(SuperSawVK7Processor& processor, int blockSize, int numBlocks)
{
    juce::MidiBuffer chord;
    for (int note : { 48, 55, 60, 64 })
        chord.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);

    float peak = 0.0f;
    for (int block = 0; block < numBlocks; ++block)
    {
        const auto out = renderBlock(processor, blockSize, block == 0 ? chord : juce::MidiBuffer());
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float x = out.getSample(ch, i);
                EXPECT_TRUE(std::isfinite(x));
                peak = std::max(peak, std::abs(x));
            }
    }
    return peak;
}
} // namespace

TEST(PluginProcessor, StartsOnTheFirstFactoryPreset)
{
    SuperSawVK7Processor processor;

    EXPECT_EQ(processor.presetManager.getCurrentPresetName(), "K7 Init");
    const std::pair<const char*, float> expected[] = {
        { "voiceCount", 7.0f }, { "spread", 0.6f },    { "mix", 0.55f },       { "drive", 0.1f },
        { "chorusMix", 0.0f },  { "reverbMix", 0.0f }, { "cutoff", 8000.0f },  { "gateOn", 0.0f },
        { "gatePattern", 1.0f }, { "gateRate", 1.0f }, { "gateDepth", 0.9f },  { "gateSmooth", 0.25f },
    };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR(parameterValue(processor, id), value, 1.0e-4f * std::max(1.0f, value)) << id;

    EXPECT_EQ(processor.activeVoiceCount.load(), 0);
    EXPECT_EQ(processor.peakHold.load(), 0.0f);
    EXPECT_EQ(processor.getParameters().size(), 41);
}

TEST(PluginProcessor, AcceptsOnlyAMonoOrStereoMainOutput)
{
    SuperSawVK7Processor processor;
    const auto withOutput = [](const juce::AudioChannelSet& set) {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(set);
        return layout;
    };

    EXPECT_TRUE(processor.checkBusesLayoutSupported(withOutput(juce::AudioChannelSet::stereo())));
    EXPECT_TRUE(processor.checkBusesLayoutSupported(withOutput(juce::AudioChannelSet::mono())));
    EXPECT_FALSE(processor.isBusesLayoutSupported(withOutput(juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE(processor.isBusesLayoutSupported(withOutput(juce::AudioChannelSet::disabled())));
    EXPECT_FALSE(processor.isBusesLayoutSupported({}));
}

TEST(PluginProcessor, PlaysAChordAfterPreparation)
{
    SuperSawVK7Processor processor;
    processor.prepareToPlay(48000.0, 512);

    const float peak = chordPeak(processor, 512, 40);
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(peak, 1.0f);
    EXPECT_EQ(processor.activeVoiceCount.load(), 4);
    EXPECT_GT(processor.peakHold.load(), 0.05f);
}

TEST(PluginProcessor, ReleasedResourcesStillProcessWithTheLastPreparation)
{
    SuperSawVK7Processor processor;
    processor.prepareToPlay(48000.0, 256);
    processor.releaseResources();

    EXPECT_GT(chordPeak(processor, 256, 40), 0.05f);
    EXPECT_EQ(ProcessorTestAccess::lfoBufferSize(processor), 4096u);
}

// A host that announces nonsense gets a working instrument with bounded buffers, not a crash.
TEST(PluginProcessor, AbsurdRatesAndBlockSizesStayBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, int> announced[] = {
        { nan, 512 }, { inf, 512 }, { -inf, 512 }, { 0.0, 512 }, { -48000.0, 512 }, { 1.0e12, 512 },
        { 48000.0, std::numeric_limits<int>::max() }, { 48000.0, -1 }, { 48000.0, 0 },
    };
    for (const auto& [rate, block] : announced)
    {
        SuperSawVK7Processor processor;
        processor.prepareToPlay(rate, block);
        EXPECT_GE(ProcessorTestAccess::lfoBufferSize(processor), 4096u);
        EXPECT_LE(ProcessorTestAccess::lfoBufferSize(processor), 4u << 18);
        chordPeak(processor, 64, 4);
    }
}

// Up to the largest rate the plug-in plays; above it, it stays silent rather than play at a
// wrong pitch, and comes back at a rate it plays.
TEST(PluginProcessor, RatesAboveTheLargestSupportedAreSilent)
{
    for (double rate : { 1536000.5, 3072000.0, 1.0e12, std::numeric_limits<double>::infinity() })
    {
        SuperSawVK7Processor processor;
        processor.prepareToPlay(rate, 512);
        EXPECT_EQ(chordPeak(processor, 512, 8), 0.0f) << rate;
        EXPECT_EQ(processor.activeVoiceCount.load(), 0) << rate;

        processor.prepareToPlay(48000.0, 512);
        EXPECT_GT(chordPeak(processor, 512, 8), 0.05f) << rate;
    }

    SuperSawVK7Processor processor;
    processor.prepareToPlay(1536000.0, 512);
    EXPECT_GT(chordPeak(processor, 512, 8), 0.05f);
}

TEST(PluginProcessor, SecondPreparationAtAnotherRateStartsAfresh)
{
    SuperSawVK7Processor processor;
    processor.prepareToPlay(44100.0, 512);
    chordPeak(processor, 512, 4);
    ASSERT_EQ(processor.activeVoiceCount.load(), 4);

    processor.prepareToPlay(96000.0, 2048);
    EXPECT_EQ(processor.activeVoiceCount.load(), 0);
    EXPECT_EQ(ProcessorTestAccess::lfoBufferSize(processor), 8192u);

    // The rate change stopped the held notes with their quick release.
    renderBlock(processor, 2048);
    EXPECT_EQ(processor.activeVoiceCount.load(), 0);
}

TEST(PluginProcessor, BypassEndsHeldNotesSilently)
{
    SuperSawVK7Processor processor;
    processor.prepareToPlay(48000.0, 512);
    chordPeak(processor, 512, 4);
    ASSERT_EQ(processor.activeVoiceCount.load(), 4);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    processor.processBlockBypassed(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, 512), 0.0f);
    EXPECT_EQ(processor.activeVoiceCount.load(), 0);

    EXPECT_LT(renderBlock(processor, 512).getMagnitude(0, 512), 1.0e-4f);
}
