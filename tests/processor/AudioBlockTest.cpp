/*
 * Tests the processor's output stage and its block handling. softClip and scrubBlock are called
 * directly on fixed samples. Other tests run whole blocks through renderBlock, with a steady voice
 * obtained from ProcessorTestAccess::useSteadyVoice, so each output sample is a known level. This
 * lets them check gain ramps, peak hold, the diagnostic counters, controller learning in empty or
 * channel-less blocks, the LFO buffer bound, mono output, gate tempo from the play head, and NaN
 * parameter values. Parameters are set before prepareToPlay, which fixes the rate and starts the
 * gain without a ramp.
 */
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A processor whose voices are one steady level, with the gate off and both effects dry, so the
// output stage sees a known signal. The warm-up lets the chorus glide to its dry setting.
struct SteadyChain : ::testing::Test
{
    void SetUp() override
    {
        // With gain at 1 the output stage applies a factor of 1, so the stage's input is the voice
        // level itself.
        setParameters(processor, { { "gateOn", 0.0f }, { "chorusMix", 0.0f }, { "reverbMix", 0.0f }, { "gain", 1.0f } });
        processor.prepareToPlay(44100.0, 512);
        // 100 blocks of 512 samples, about 1.16 s at 44.1 kHz.
        for (int i = 0; i < 100; ++i)
            renderBlock(processor, 512);
    }

    // Sample i of channel ch after a block in which the voice holds `level`.
    float outputFor(float level, int ch = 0, int i = 100)
    {
        // The new level takes effect in the block rendered next. Sample 100 lies well inside that
        // block.
        voice.level = level;
        return renderBlock(processor, 512).getSample(ch, i);
    }

    SuperSawVK7Processor processor;
    // Members are initialised in declaration order, so processor already exists when
    // useSteadyVoice binds to it.
    SteadyVoice& voice = ProcessorTestAccess::useSteadyVoice(processor);
};

// Returns whatever position holds, so an empty Optional stands for a host that gives no position.
struct Playhead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};
} // namespace

TEST(SoftClip, PassesUpToTheKneeAndBendsTowardsFullScaleAbove)
{
    // The expected values are the input itself up to 0.8 and fit 0.8 + 0.2·e/(e + 0.2) above it,
    // with e = |in| - 0.8 and the sign kept. For 1.6, e = 0.8, which gives 0.8 + 0.16/1.0 = 0.96.
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 0.8f, 0.8f }, { -0.8f, -0.8f }, { 0.9f, 0.8666667f },
        { 1.0f, 0.9f }, { -1.0f, -0.9f }, { 1.6f, 0.96f }, { 16.0f, 0.9974026f }, { -16.0f, -0.9974026f },
    };
    for (const auto& [in, out] : cases)
        EXPECT_NEAR(SuperSawVK7Processor::softClip(in), out, 1.0e-6f) << in;

}

TEST(ScrubBlock, FiniteBlockIsOnlyLimited)
{
    // Finite samples beyond ±16 are clamped to ±16 (20 → 16, -30 → -16), and false means nothing
    // needed repair.
    float left[] = { 0.5f, 20.0f, -30.0f };
    float right[] = { -0.25f, 16.0f, -16.5f };
    EXPECT_FALSE(SuperSawVK7Processor::scrubBlock(left, right, 3));
    EXPECT_EQ(std::vector<float>(left, left + 3), (std::vector<float> { 0.5f, 16.0f, -16.0f }));
    EXPECT_EQ(std::vector<float>(right, right + 3), (std::vector<float> { -0.25f, 16.0f, -16.0f }));
}

TEST(ScrubBlock, NonFiniteSamplesBecomeZeroAndTheRestIsLimited)
{
    float left[] = { 0.5f, notANumber, 40.0f };
    float right[] = { -infinity, -0.75f, infinity };
    // NaN and ±infinity become 0 while 40 is clamped to 16, and true reports the repair.
    EXPECT_TRUE(SuperSawVK7Processor::scrubBlock(left, right, 3));
    EXPECT_EQ(std::vector<float>(left, left + 3), (std::vector<float> { 0.5f, 0.0f, 16.0f }));
    EXPECT_EQ(std::vector<float>(right, right + 3), (std::vector<float> { 0.0f, -0.75f, 0.0f }));

    float mono[] = { 1.0f, notANumber };
    // A null right channel is allowed and only the left buffer is scanned.
    EXPECT_TRUE(SuperSawVK7Processor::scrubBlock(mono, nullptr, 2));
    EXPECT_EQ(mono[1], 0.0f);
}

TEST(ScrubBlock, FiniteSamplesWhoseSumOverflowsAreCountedButKept)
{
    const float big = std::numeric_limits<float>::max();
    float left[] = { big, big, -5.0f };
    // Each max float is finite and is only clamped to 16, yet true is returned because their sum
    // overflows to infinity.
    EXPECT_TRUE(SuperSawVK7Processor::scrubBlock(left, nullptr, 3));
    EXPECT_EQ(std::vector<float>(left, left + 3), (std::vector<float> { 16.0f, 16.0f, -5.0f }));
}

TEST(ScrubBlock, LargeSamplesWhoseSumStaysFiniteAreOnlyLimited)
{
    // Sums of max/8 samples stay finite, so false is returned even though each large sample is
    // clamped.
    const float large = std::numeric_limits<float>::max() / 8.0f;
    float left[] = { large, -large, large };
    float right[] = { large, 1.0f, -large };
    EXPECT_FALSE(SuperSawVK7Processor::scrubBlock(left, right, 3));
    EXPECT_EQ(std::vector<float>(left, left + 3), (std::vector<float> { 16.0f, -16.0f, 16.0f }));
    EXPECT_EQ(std::vector<float>(right, right + 3), (std::vector<float> { 16.0f, 1.0f, -16.0f }));
}

TEST(ScrubBlock, EmptyBlockIsLeftAlone)
{
    float left[] = { notANumber };
    // A count of 0 reads nothing, so the NaN is kept and false is returned.
    EXPECT_FALSE(SuperSawVK7Processor::scrubBlock(left, nullptr, 0));
    EXPECT_TRUE(std::isnan(left[0]));
}

TEST_F(SteadyChain, LevelBelowOverloadIsSoftClippedAndPeaksBeforeTheClip)
{
    // 0.9 lies above the knee, so both channels read the clipped 0.8666667.
    EXPECT_NEAR(outputFor(0.9f, 0), 0.8666667f, 1.0e-5f);
    EXPECT_NEAR(outputFor(0.9f, 1), 0.8666667f, 1.0e-5f);
    // The peak hold and the meter record the 0.9 that went into the clip. No overload is counted
    // because 0.9 does not exceed 1.5.
    EXPECT_NEAR(processor.peakHold.load(), 0.9f, 1.0e-5f);
    EXPECT_NEAR(processor.diag.meterPeak.load(), 0.9f, 1.0e-5f);
    EXPECT_EQ(processor.diag.overloadBlocks.load(), 0);
    EXPECT_EQ(processor.diag.nonFiniteBlocks.load(), 0);
}

TEST_F(SteadyChain, PeakAboveOnePointFiveCountsAnOverloadAndStillStaysBelowFullScale)
{
    // 1.6 is above 1.5, so the block counts one overload, while the output is still clipped to
    // 0.96.
    EXPECT_NEAR(outputFor(1.6f), 0.96f, 1.0e-5f);
    EXPECT_EQ(processor.diag.overloadBlocks.load(), 1);
    EXPECT_NEAR(processor.diag.meterPeak.load(), 1.6f, 1.0e-5f);

    // The editor takes the peak hold; the next block raises it from zero again.
    EXPECT_NEAR(processor.peakHold.exchange(0.0f), 1.6f, 1.0e-5f);
    outputFor(0.5f);
    // After the exchange the peak hold starts from 0 and takes this block's 0.5, while meterPeak
    // keeps its maximum of 1.6.
    EXPECT_NEAR(processor.peakHold.load(), 0.5f, 1.0e-5f);
    EXPECT_NEAR(processor.diag.meterPeak.load(), 1.6f, 1.0e-5f);
}

TEST_F(SteadyChain, RunawayVoiceIsLimitedBeforeTheOutputStage)
{
    // 1000 is first limited to 16, which the peak hold shows, and only then clipped, to about
    // 0.9974.
    EXPECT_NEAR(outputFor(1000.0f), SuperSawVK7Processor::softClip(16.0f), 1.0e-5f);
    EXPECT_NEAR(processor.peakHold.load(), 16.0f, 1.0e-4f);
    EXPECT_EQ(processor.diag.nonFiniteBlocks.load(), 0);
}

TEST_F(SteadyChain, NanFromAVoiceIsRepairedAndCountedOncePerBlock)
{
    voice.level = 0.5f;
    voice.nanAt = 200;
    const auto out = renderBlock(processor, 512);

    // A single NaN sample counts the block once, and it is repaired without resetting the effects.
    EXPECT_EQ(processor.diag.nonFiniteBlocks.load(), 1);
    EXPECT_EQ(processor.diag.fxResets.load(), 0);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Only the NaN sample is zeroed, and its neighbours keep the steady 0.5.
        EXPECT_EQ(out.getSample(ch, 200), 0.0f);
        EXPECT_NEAR(out.getSample(ch, 199), 0.5f, 1.0e-5f);
        EXPECT_NEAR(out.getSample(ch, 201), 0.5f, 1.0e-5f);
    }

    // The voice still emits NaN at sample 200, so the next block counts as well.
    renderBlock(processor, 512);
    EXPECT_EQ(processor.diag.nonFiniteBlocks.load(), 2);
}

TEST_F(SteadyChain, GainChangeRampsOnItsSquareOverFiftyMillisecondsAcrossBlocks)
{
    setParameter(processor, "gain", 0.7f);
    // prepareToPlay applies the current gain at once. Gain 0.7 applies its square, 0.49.
    processor.prepareToPlay(44100.0, 512); // snaps, no ramp
    voice.level = 0.5f;
    EXPECT_NEAR(renderBlock(processor, 512).getSample(0, 0), 0.5f * 0.49f, 1.0e-6f);

    setParameter(processor, "gain", 1.0f);
    std::vector<float> applied;
    for (int block = 0; block < 6; ++block)
    {
        const auto out = renderBlock(processor, 512);
        for (int i = 0; i < out.getNumSamples(); ++i)
            applied.push_back(out.getSample(0, i) / 0.5f);
    }

    // 50 ms at 44.1 kHz is 2205 samples. The step is 0.51/2205 ≈ 0.000231, and output sample n
    // holds 0.49 + step·(n + 1), so the first sample has already moved one step. Samples 511, 512
    // and 1024 show that the ramp carries on across block boundaries.
    const float step = (1.0f - 0.49f) / 2205.0f;
    for (int n : { 0, 1, 511, 512, 1024, 2000, 2203 })
        EXPECT_NEAR(applied[(size_t) n], 0.49f + step * (float) (n + 1), 1.0e-4f) << n;
    // Sample 2204 is the ramp's last, and it lands on the target.
    EXPECT_FLOAT_EQ(applied[2204], 1.0f);
    EXPECT_FLOAT_EQ(applied[3000], 1.0f);
}

// The ramp's length follows the true rate at every rate the plug-in plays; a host value that is
// only rounded differently from the target, arriving mid-ramp, does not restart it.
TEST_F(SteadyChain, GainRampLandsOnTimeAtEveryRateDespiteARoundedTargetMidRamp)
{
    for (double rate : { 44100.0, 768000.0, 1536000.0 })
    {
        setParameter(processor, "gain", 0.7f);
        processor.prepareToPlay(rate, 512);
        voice.level = 0.5f;
        renderBlock(processor, 512);

        // 0.05 s at each rate: 2205, 38400 and 76800 samples.
        const int rampLength = (int) (0.05 * rate);
        setParameter(processor, "gain", 1.0f);
        std::vector<float> applied;
        for (int block = 0; (int) applied.size() < rampLength + 1024; ++block)
        {
            if (block == 2)
            {
                // 0.99999994 is the largest float below 1. The ASSERT confirms the parameter holds
                // it unrounded, and its square differs from 1 only by rounding.
                setParameter(processor, "gain", 0.99999994f);
                ASSERT_EQ(parameterValue(processor, "gain"), 0.99999994f);
            }
            const auto out = renderBlock(processor, 512);
            for (int i = 0; i < out.getNumSamples(); ++i)
                applied.push_back(out.getSample(0, i) / 0.5f);
        }

        const float step = (1.0f - 0.49f) / (float) rampLength;
        // Halfway through, the level still follows the ramp begun in block 0. A restart at block 2
        // would lag behind it.
        EXPECT_NEAR(applied[(size_t) rampLength / 2], 0.49f + step * (float) (rampLength / 2 + 1), 1.0e-3f) << rate;
        EXPECT_NEAR(applied[(size_t) rampLength * 9 / 10], 0.49f + 0.9f * (1.0f - 0.49f), 2.0e-3f) << rate;
        // The last ramp sample reaches 1, as it would with no restart.
        EXPECT_FLOAT_EQ(applied[(size_t) rampLength - 1], 1.0f) << rate;
        EXPECT_FLOAT_EQ(applied.back(), 1.0f) << rate;
    }
}

// Two float steps below the target is already more than rounding: the ramp starts.
TEST_F(SteadyChain, GainTargetJustBeyondRoundingStartsARamp)
{
    // The fixture's warm-up at gain 1 leaves this ramp settled on target 1.
    const auto& ramp = ProcessorTestAccess::outputGain(processor);
    ASSERT_EQ(ramp.getTargetValue(), 1.0f);
    ASSERT_FALSE(ramp.isSmoothing());

    const float gain = 0.99999988f; // 1 - 2^-23: its square lies two float epsilons below 1
    setParameter(processor, "gain", gain);
    ASSERT_EQ(parameterValue(processor, "gain"), gain);
    renderBlock(processor, 512);

    // The ramp targets the square of the new gain.
    EXPECT_EQ(ramp.getTargetValue(), gain * gain);
    EXPECT_TRUE(ramp.isSmoothing());
}

TEST_F(SteadyChain, EmptyBlockStillScansControllersButRendersAndCountsNothing)
{
    outputFor(1.6f);
    const float held = processor.peakHold.load();
    const int overloads = processor.diag.overloadBlocks.load();

    const int cutoff = processor.midiLearn.indexOf("cutoff");
    processor.midiLearn.startLearning(cutoff);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 21, 64), 0);
    // A zero-sample block still passes its controller event to learning, but the peak hold and the
    // overload count stay as the 1.6 block left them.
    renderBlock(processor, 0, midi);
    // The learn timer's callback is run here by the test itself, before the learned controller is
    // read.
    processor.midiLearn.timerCallback();

    EXPECT_EQ(processor.midiLearn.getCCForParam(cutoff), 21);
    EXPECT_EQ(processor.peakHold.load(), held);
    EXPECT_EQ(processor.diag.overloadBlocks.load(), overloads);
}

TEST_F(SteadyChain, BlockWithoutChannelsOnlyScansControllers)
{
    const int drive = processor.midiLearn.indexOf("drive");
    processor.midiLearn.startLearning(drive);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(3, 22, 10), 5);
    voice.level = 5.0f;
    // The last argument gives zero channels. The controller on MIDI channel 3 is still learned,
    // and the peak hold stays 0 despite level 5, so nothing was rendered.
    renderBlock(processor, 512, midi, 0);
    processor.midiLearn.timerCallback();

    EXPECT_EQ(processor.midiLearn.getCCForParam(drive), 22);
    EXPECT_EQ(processor.peakHold.load(), 0.0f);
}

TEST(AudioBlock, BlockLongerThanTheLfoBufferGetsNoLfoPastIt)
{
    SuperSawVK7Processor processor;
    setParameter(processor, "lfoSync", 0.0f);
    setParameter(processor, "lfoRate", 20.0f);
    processor.prepareToPlay(48000.0, 512);
    // At 48 kHz with 512-sample blocks, the LFO buffer holds 4096 values.
    ASSERT_EQ(ProcessorTestAccess::lfoBufferSize(processor), 4096u);

    renderBlock(processor, 5000);
    const auto& bus = ProcessorTestAccess::lfoBus(processor);
    // A 5000-sample block fills only the buffer's 4096 values. Every read from 4096 on gives 0.
    EXPECT_EQ(bus.numSamples, 4096);
    EXPECT_NE(bus.valueAt(1000), 0.0f);
    EXPECT_EQ(bus.valueAt(4096), 0.0f);
    EXPECT_EQ(bus.valueAt(4999), 0.0f);

    renderBlock(processor, 300);
    // The next, shorter block sets the count to its own 300.
    EXPECT_EQ(bus.numSamples, 300);
}

TEST(AudioBlock, MonoOutputRunsTheWholeChainOnOneChannel)
{
    SuperSawVK7Processor processor;
    // With one output channel, chorus, reverb and gate all still run on that channel.
    setParameters(processor, { { "chorusMix", 0.6f }, { "reverbMix", 0.5f }, { "gateOn", 1.0f } });
    processor.prepareToPlay(48000.0, 256);

    juce::MidiBuffer notes;
    notes.addEvent(juce::MidiMessage::noteOn(1, 60, 0.9f), 0);
    notes.addEvent(juce::MidiMessage::noteOn(1, 67, 0.9f), 10);

    float peak = 0.0f;
    for (int block = 0; block < 100; ++block)
    {
        const auto out = renderBlock(processor, 256, block == 0 ? notes : juce::MidiBuffer(), 1);
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            ASSERT_TRUE(std::isfinite(out.getSample(0, i)));
            peak = std::max(peak, std::abs(out.getSample(0, i)));
        }
    }
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(peak, 1.0f);
    // Both notes, the second at sample 10, are still sounding after 100 blocks of 256 samples.
    EXPECT_EQ(processor.activeVoiceCount.load(), 2);
    EXPECT_EQ(processor.diag.nonFiniteBlocks.load() + processor.diag.fxResets.load(), 0);
}

// The gate's "Offbeat" pattern at 1/16 opens its first step at beat 0.5: at 138 BPM that is
// before sample 10000 at 44.1 kHz (and the same time at any rate), at 120 BPM after it.
struct GateTempo : ::testing::Test
{
    void SetUp() override
    {
        setParameters(processor, { { "chorusMix", 0.0f }, { "reverbMix", 0.0f }, { "gateOn", 1.0f }, { "gatePattern", 0.0f },
                                   { "gateRate", 1.0f }, { "gateDepth", 1.0f }, { "gateSmooth", 0.0f }, { "gain", 1.0f } });
        voice.level = 0.5f;
    }

    // Output level at the time of sample 10000 at 44.1 kHz, in a run from the start at `rate`.
    float levelAtSample10000(double rate = 44100.0)
    {
        processor.prepareToPlay(rate, 500);
        // Scales the sample index to the same time at the given rate. At 768 kHz, 10000 · 768000 /
        // 44100 = 174149.66, which rounds to 174150.
        const auto target = (int) std::lround(10000.0 * rate / 44100.0);
        // Renders 500-sample blocks until the one holding target, then reads target's offset
        // within it.
        for (int start = 0;; start += 500)
        {
            const auto out = renderBlock(processor, 500);
            if (target < start + 500)
                return out.getSample(0, target - start);
        }
    }

    SuperSawVK7Processor processor;
    SteadyVoice& voice = ProcessorTestAccess::useSteadyVoice(processor);
    Playhead playhead;
};

TEST_F(GateTempo, WithoutPlayHeadTheGateRunsAt138BpmAtEveryRate)
{
    // At 138 BPM, beat 0.5 comes at 0.217 s, sample 9587 at 44.1 kHz, before 10000, so the gate is
    // open and the 0.5 level passes.
    for (double rate : { 44100.0, 768000.0, 1536000.0 })
        EXPECT_GT(levelAtSample10000(rate), 0.3f) << rate;
}

TEST_F(GateTempo, HostTempoAndPositionDriveTheGateAtEveryRate)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(120.0);
    info.setPpqPosition(0.0);
    playhead.position = info;
    processor.setPlayHead(&playhead);

    // At 120 BPM, beat 0.5 comes at 0.25 s, sample 11025, after 10000, so the gate is still
    // closed.
    for (double rate : { 44100.0, 768000.0, 1536000.0 })
        EXPECT_LT(levelAtSample10000(rate), 0.01f) << rate;
}

TEST_F(GateTempo, NonFiniteTempoAndPositionCountAsNotGiven)
{
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm(bad);
        info.setPpqPosition(bad);
        info.setIsPlaying(true);
        playhead.position = info;
        processor.setPlayHead(&playhead);

        // A NaN or infinite tempo and position are ignored, so the gate runs as with no play head.
        // No block is counted as needing repair.
        EXPECT_GT(levelAtSample10000(), 0.3f) << bad;
        EXPECT_EQ(processor.diag.nonFiniteBlocks.load(), 0);
    }
}

TEST_F(GateTempo, PlayHeadWithoutPositionRunsAt138Bpm)
{
    // The play head is set but position is empty, so no tempo is given.
    processor.setPlayHead(&playhead);
    EXPECT_GT(levelAtSample10000(), 0.3f);
}

// A host's NaN in any parameter for one block, while a note is held, enters nothing that sounds:
// no voice resets itself, no block needs repair, and the note goes on at its level. The LFO and
// the beating of the saws move the level from block to block, so the level a block must reach is
// half that of the quietest block of two LFO cycles once the envelope has settled.
TEST(NonFiniteParameterValue, EntersNothingThatSounds)
{
    SuperSawVK7Processor processor;
    setParameters(processor, { { "lfoPitch", 0.2f }, { "lfoFilter", 0.6f }, { "lfoAmp", 0.4f } });
    processor.prepareToPlay(48000.0, 512);
    ProcessorTestAccess::seedVoices(processor, 7);
    juce::MidiBuffer note;
    note.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    renderBlock(processor, 512, note);
    // 40 blocks, about 0.43 s at 48 kHz, so that the envelope settles before levels are taken.
    for (int i = 0; i < 40; ++i)
        renderBlock(processor, 512);
    float held = std::numeric_limits<float>::max();
    for (int i = 0; i < 40; ++i)
        held = std::min(held, renderBlock(processor, 512).getRMSLevel(0, 0, 512));
    ASSERT_GT(held, 1.0e-3f);

    for (auto* parameter : processor.getParameters())
    {
        SCOPED_TRACE(parameter->getName(100).toStdString());
        const float finite = parameter->getValue();
        // NaN for one block only, then the finite value comes back and one block is rendered
        // before the level is checked.
        parameter->setValueNotifyingHost(notANumber);
        renderBlock(processor, 512);
        parameter->setValueNotifyingHost(finite);
        renderBlock(processor, 512);
        EXPECT_GT(renderBlock(processor, 512).getRMSLevel(0, 0, 512), 0.5f * held);
    }
    EXPECT_EQ(processor.diag.voiceResets.load(), 0);
    EXPECT_EQ(processor.diag.nonFiniteBlocks.load(), 0);
}
