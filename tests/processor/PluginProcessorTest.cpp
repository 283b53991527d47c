/*
 * Tests the synth processor through its public audio calls and a test-access helper. It covers the
 * starting factory preset and parameter count, which output layouts are accepted, and chord
 * rendering after, without and across preparations. It also checks that nonsense sample rates and
 * block sizes stay bounded, that rates above the supported maximum stay silent, and how bypass
 * behaves. A three-thread run checks that every saved state matches its preset name. The chordPeak
 * helper drives most cases, and saved states are read back by parsing getStateInformation's binary
 * XML into a name and a map of values by ID.
 */
#include "support/ProcessorTestAccess.h"
#include "support/TempConfigHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <thread>

namespace
{
// Peak of a few blocks with a held chord; fails on any non-finite sample.
float chordPeak(SuperSawVK7Processor& processor, int blockSize, int numBlocks)
{
    // Four notes on channel 1 at velocity 0.8, all at sample 0, so they start together; the
    // voice-count checks below expect exactly 4 from this chord.
    juce::MidiBuffer chord;
    for (int note : { 48, 55, 60, 64 })
        chord.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);

    float peak = 0.0f;
    for (int block = 0; block < numBlocks; ++block)
    {
        // Only the first call passes the chord; later calls pass an empty MidiBuffer, so the notes
        // are held without any new note-on.
        const auto out = renderBlock(processor, blockSize, block == 0 ? chord : juce::MidiBuffer());
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float x = out.getSample(ch, i);
                // EXPECT rather than ASSERT lets the scan go on; std::max(peak, NaN) keeps the old
                // peak because the comparison is false, so the peak alone would never show a NaN.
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
    // Defaults of the first factory preset; the tolerance scales with the value, so cutoff 8000
    // gets 0.8 of slack while 0.6 gets 1e-4.
    const std::pair<const char*, float> expected[] = {
        { "voiceCount", 7.0f }, { "spread", 0.6f },    { "mix", 0.55f },       { "drive", 0.1f },
        { "chorusMix", 0.0f },  { "reverbMix", 0.0f }, { "cutoff", 8000.0f },  { "gateOn", 0.0f },
        { "gatePattern", 1.0f }, { "gateRate", 1.0f }, { "gateDepth", 0.9f },  { "gateSmooth", 0.25f },
    };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR(parameterValue(processor, id), value, 1.0e-4f * std::max(1.0f, value)) << id;

    EXPECT_EQ(processor.activeVoiceCount.load(), 0);
    EXPECT_EQ(processor.peakHold.load(), 0.0f);
    // Fixes the parameter count, so adding or removing a parameter must update this number.
    EXPECT_EQ(processor.getParameters().size(), 41);
}

TEST(PluginProcessor, AcceptsOnlyAMonoOrStereoMainOutput)
{
    SuperSawVK7Processor processor;
    // Builds a layout with a single output bus and no input bus.
    const auto withOutput = [](const juce::AudioChannelSet& set) {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(set);
        return layout;
    };

    // Acceptance is checked through checkBusesLayoutSupported and rejection directly through
    // isBusesLayoutSupported; a layout with no output bus at all must also be rejected.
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
    // Audible, yet below full scale, for four notes at velocity 0.8.
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(peak, 1.0f);
    // All four notes still sound after 40 blocks of 512 samples (about 0.43 s at 48 kHz), since no
    // note-off is ever sent.
    EXPECT_EQ(processor.activeVoiceCount.load(), 4);
    EXPECT_GT(processor.peakHold.load(), 0.05f);
}

TEST(PluginProcessor, ReleasedResourcesStillProcessWithTheLastPreparation)
{
    SuperSawVK7Processor processor;
    processor.prepareToPlay(48000.0, 256);
    // After releaseResources, processing still uses the sizes from the last prepareToPlay, and the
    // LFO buffer stays at 4096.
    processor.releaseResources();

    EXPECT_GT(chordPeak(processor, 256, 40), 0.05f);
    EXPECT_EQ(ProcessorTestAccess::lfoBufferSize(processor), 4096u);
}

// A host that announces nonsense gets a working instrument with bounded buffers, not a crash.
TEST(PluginProcessor, AbsurdRatesAndBlockSizesStayBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each pair is an announced rate and block size: non-finite, zero, negative and huge rates
    // with a normal block, then a normal rate with the largest int, a negative block and a zero
    // block.
    const std::pair<double, int> announced[] = {
        { nan, 512 }, { inf, 512 }, { -inf, 512 }, { 0.0, 512 }, { -48000.0, 512 }, { 1.0e12, 512 },
        { 48000.0, std::numeric_limits<int>::max() }, { 48000.0, -1 }, { 48000.0, 0 },
    };
    for (const auto& [rate, block] : announced)
    {
        // A fresh processor for each case, so a clamp from an earlier case cannot hide a later
        // one.
        SuperSawVK7Processor processor;
        processor.prepareToPlay(rate, block);
        EXPECT_GE(ProcessorTestAccess::lfoBufferSize(processor), 4096u);
        // 4u << 18 is 1,048,576 entries, the upper bound whatever was announced.
        EXPECT_LE(ProcessorTestAccess::lfoBufferSize(processor), 4u << 18);
        // The peak is not checked, since unplayable rates may be silent; only chordPeak's
        // finiteness checks apply.
        chordPeak(processor, 64, 4);
    }
}

// Up to the largest rate the plug-in plays; above it, it stays silent rather than play at a
// wrong pitch, and comes back at a rate it plays.
TEST(PluginProcessor, RatesAboveTheLargestSupportedAreSilent)
{
    // 1536000.5 is half a hertz above 1536000, which the final block shows still plays, so the
    // boundary is exact.
    for (double rate : { 1536000.5, 3072000.0, 1.0e12, std::numeric_limits<double>::infinity() })
    {
        SuperSawVK7Processor processor;
        processor.prepareToPlay(rate, 512);
        EXPECT_EQ(chordPeak(processor, 512, 8), 0.0f) << rate;
        EXPECT_EQ(processor.activeVoiceCount.load(), 0) << rate;

        // Re-preparing the same processor at 48 kHz must bring the sound back, so the silent state
        // does not stick.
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

    // A new rate and block size drop the voice count to 0 at once and resize the LFO buffer, to
    // 8192 here.
    processor.prepareToPlay(96000.0, 2048);
    EXPECT_EQ(processor.activeVoiceCount.load(), 0);
    EXPECT_EQ(ProcessorTestAccess::lfoBufferSize(processor), 8192u);

    // The rate change stopped the held notes with their quick release.
    renderBlock(processor, 2048);
    // A further block with no MIDI must not bring the held notes back.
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
    // getMagnitude over all channels gives the largest absolute sample; bypass must write silence
    // and stop every voice.
    EXPECT_EQ(buffer.getMagnitude(0, 512), 0.0f);
    EXPECT_EQ(processor.activeVoiceCount.load(), 0);

    // Normal processing afterwards, with no new MIDI, stays below 1e-4, so the ended notes do not
    // resume.
    EXPECT_LT(renderBlock(processor, 512).getMagnitude(0, 512), 1.0e-4f);
}

namespace
{
using SavedValues = std::map<juce::String, double>;

juce::MemoryBlock savedState(SuperSawVK7Processor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state;
}

// The preset name a saved state carries, and its parameter values by ID.
std::pair<juce::String, SavedValues> readSavedState(const juce::MemoryBlock& state)
{
    // A block that is not valid binary XML yields an empty name and no values.
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int) state.getSize());
    if (xml == nullptr)
        return {};

    SavedValues values;
    // Each child's id attribute keys its value; a repeated id keeps the last value read.
    for (const auto* child : xml->getChildIterator())
        values[child->getStringAttribute("id")] = child->getDoubleAttribute("value");

    return { xml->getStringAttribute("presetName"), values };
}

// Values set from the same source may differ in their last bit, by the way they were set.
bool sameValues(const SavedValues& a, const SavedValues& b)
{
    // A size mismatch also catches a state that lacks or adds a parameter.
    if (a.size() != b.size())
        return false;

    // Relative tolerance of 1e-5 with a floor of 1: cutoff 8000 may differ by 0.08, while a value
    // of 0.3 may differ by 1e-5.
    for (const auto& [id, value] : a)
        if (const auto other = b.find(id); other == b.end() || std::abs(other->second - value) > 1.0e-5 * std::max(1.0, std::abs(value)))
            return false;

    return true;
}
} // namespace

// A host saves and restores the state on a thread of its own, for autosave and undo, while the
// audio renders and the user picks presets and the editor reads the name on the message thread.
// Nothing touches freed memory, and every state saved is the whole result of one restore or one
// pick: the values it holds are those its preset name stands for.
TEST(PluginProcessorThreads, StatesSavedAndRestoredOnAHostThreadDuringPresetPicksAreWhole)
{
    TempConfigHome home;
    SuperSawVK7Processor processor;
    auto& presets = processor.presetManager;
    const auto numFactory = (int) PresetManager::factory().size();

    // What each name stands for, taken one step at a time before the threads start.
    std::map<juce::String, SavedValues> expected;
    // Saves the current state, records its name and values, and returns the raw block; insert
    // keeps the first entry if a name repeats.
    const auto take = [&] {
        auto state = savedState(processor);
        expected.insert(readSavedState(state));
        return state;
    };

    for (int i = 0; i < numFactory; ++i)
    {
        presets.applyFactoryPreset(i);
        take();
    }

    // Values that no factory preset has, so a state that mixes them with a factory name cannot
    // pass.
    setParameters(processor, { { "cutoff", 777.0f }, { "drive", 0.66f }, { "gateOn", 1.0f } });
    ASSERT_TRUE(presets.saveUserPreset("User Pick"));
    take();

    setParameters(processor, { { "cutoff", 1234.0f }, { "drive", 0.11f }, { "oscModel", 2.0f } });
    presets.setCurrentPresetName("Host State");
    const auto hostState = take();
    // Every recorded name must be distinct, otherwise insert would silently drop one of them.
    ASSERT_EQ(expected.size(), (size_t) numFactory + 2);

    // Two outputs at 48 kHz with 64-sample blocks, matching the buffer the audio thread renders.
    processor.setPlayConfigDetails(0, 2, 48000.0, 64);
    processor.prepareToPlay(48000.0, 64);

    std::atomic<bool> running { true };
    std::atomic<int> numSaved { 0 };
    std::atomic<int> numBroken { 0 };
    juce::String firstBroken;

    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        // Starts a new note every 32 blocks, cycling through notes 48 to 71; no note is ever
        // released, so voices keep piling up.
        for (int block = 0; running; ++block)
        {
            midi.clear();
            if (block % 32 == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 48 + (block / 32) % 24, 0.8f), 0);
            processor.processBlock(buffer, midi);
        }
    });

    std::thread host([&] {
        while (running)
        {
            // A restore followed at once by a save; a preset pick on the main loop may fall
            // between the two, so the saved values must match whatever name the state carries.
            processor.setStateInformation(hostState.getData(), (int) hostState.getSize());
            const auto [name, values] = readSavedState(savedState(processor));
            ++numSaved;

            // An unknown name, or values that differ from those recorded for the name, counts as
            // broken; only this thread writes firstBroken.
            if (const auto found = expected.find(name); found == expected.end() || ! sameValues(found->second, values))
                if (numBroken++ == 0)
                    firstBroken = name;
        }
    });

    int numUnknownNames = 0;
    const auto end = juce::Time::getMillisecondCounter() + 1000;
    // For about one second, picks the factory presets in turn and the user preset every fourth
    // pick, checking each time that the current name is one of those recorded.
    for (int pick = 0; juce::Time::getMillisecondCounter() < end; ++pick)
    {
        if (pick % 4 == 3)
            presets.loadUserPreset("User Pick");
        else
            presets.applyFactoryPreset(pick % numFactory);

        if (expected.count(presets.getCurrentPresetName()) == 0)
            ++numUnknownNames;
    }

    running = false;
    // Both threads are joined before the counters and firstBroken are read.
    host.join();
    audio.join();

    EXPECT_GT(numSaved.load(), 0);
    EXPECT_EQ(numBroken.load(), 0) << "first under the name " << firstBroken;
    EXPECT_EQ(numUnknownNames, 0);
}
