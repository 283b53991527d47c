/*
 * Tests the saw-stack core's own arithmetic by giving it a fixed layout and reading its fields
 * through SuperSawProbe. FixedLayout replaces a model's layout with whatever each test writes into
 * slotsToUse and counts how often the core asks for it. That count shows when a setter marks the
 * layout dirty and when next() rebuilds it. Each test sets inputs through the setters, drives the
 * core with next() or run(), and compares increments, gains, pan gains, normalisation, drift and
 * high-pass state with hand-worked numbers. The last test measures the aliasing of one
 * band-limited saw against a naive saw, using an FFT.
 */
#include "engine/SuperSawCore.h"
#include "support/SuperSawProbe.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// A model whose layout is whatever the test writes into slotsToUse, so the core's own arithmetic
// (limits, pan law, normalisation, smoothing) is seen without a model's spread on top.
struct FixedLayout : SuperSawCore
{
    // Copied out for the first count slots. Every gain starts at 1, so a slot the test leaves
    // alone plays at full level.
    std::array<Slot, maxSlots> slotsToUse{};
    // Returned as the high-pass ratio for any note. At 0 the core leaves the filter off.
    float hpRatio = 0.0f;
    // Counts calls to layout, so a test can tell whether next() rebuilt the layout.
    int layoutCalls = 0;

    FixedLayout()
    {
        for (auto& s : slotsToUse)
            s.gain = 1.0f;
    }

    // The three float arguments are ignored; count alone decides how many fixed slots are copied.
    void layout(int count, float, float, float, Slot* slots) override
    {
        ++layoutCalls;
        for (int i = 0; i < count; ++i)
            slots[i] = slotsToUse[(size_t) i];
    }

    float highpassRatio(float) const override { return hpRatio; }
};

using Core = SuperSawProbe<FixedLayout>;

// Phase advance between two readings, wrapping once: 0.9 to 0.1 gives -0.8 + 1 = 0.2. It is only
// right for an advance under one cycle.
float wrappedAdvance(float before, float after)
{
    const auto d = after - before;
    return d < 0.0f ? d + 1.0f : d;
}

TEST(SuperSawCore, RunsBeforePrepareAtTheDefaultRateWithoutLowpass)
{
    Core core;
    core.lowpassHz = 12000.0f; // its coefficient comes from prepare only
    core.setDrift(0.0f);
    core.next();

    EXPECT_EQ(core.sampleRate, 44100.0);
    EXPECT_FLOAT_EQ(core.smoothCoef, 0.01f);
    EXPECT_FLOAT_EQ(core.driftSmoothCoef, 0.0001f);
    EXPECT_EQ(core.lowpassCoef, 0.0f);
    EXPECT_EQ(core.driftCounter, 10000) << "the first sample draws drift targets and restarts the clock";

    // The defaults are 440 Hz and seven voices, so only slots 0 to 6 advance, each by 440/44100
    // from phase 0.
    for (size_t i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(core.phase[i], 440.0f / 44100.0f) << "phases start at 0, slot " << i;
    for (size_t i = 7; i < 13; ++i)
        EXPECT_EQ(core.phase[i], 0.0f) << "silent slot " << i << " does not move";
}

TEST(SuperSawCore, ARateOfOneOrLessRunsAtOneHertz)
{
    // Rates of 0, a negative rate and exactly 1 all run at 1 Hz. There every slot's increment hits
    // the 0.49 cap and drift is redrawn each sample.
    for (const double rate : {0.0, -48000.0, 1.0})
    {
        Core core;
        core.prepare(rate);
        core.next();
        EXPECT_EQ(core.sampleRate, 1.0);
        EXPECT_EQ(core.driftInterval, 1);
        for (size_t i = 0; i < 13; ++i)
            EXPECT_FLOAT_EQ(core.targetInc[i], 0.49f) << "rate " << rate << ", slot " << i;

        const auto before = core.driftTarget;
        core.next();
        EXPECT_NE(core.driftTarget, before) << "new drift targets every sample at rate " << rate;
    }
}

TEST(SuperSawCore, SettersClampTheirInputs)
{
    Core core;
    // Each setter clamps rather than rejects: frequency to 20..20000 Hz, detune and drift from 0,
    // mix and drift up to 1, and voice count to 1..13.
    core.setFrequency(5.0f);
    EXPECT_EQ(core.frequency, 20.0f);
    core.setFrequency(30000.0f);
    EXPECT_EQ(core.frequency, 20000.0f);
    core.setDetune(-1.0f);
    EXPECT_EQ(core.detune, 0.0f);
    core.setMix(3.0f);
    EXPECT_EQ(core.mix, 1.0f);
    core.setDrift(-0.5f);
    EXPECT_EQ(core.drift, 0.0f);
    core.setDrift(7.0f);
    EXPECT_EQ(core.drift, 1.0f);
    core.setVoiceCount(0);
    EXPECT_EQ(core.voiceCount, 1);
    core.setVoiceCount(99);
    EXPECT_EQ(core.voiceCount, 13);
    // The pitch ratio, which the voice's modulation hands the saws, as they take it.
    EXPECT_EQ(SlotStack::limitPitch(0.1f), 0.25f);
    EXPECT_EQ(SlotStack::limitPitch(10.0f), 4.0f);
}

// Pairs a setter with the field it writes, through member pointers, so one loop checks all four
// layout inputs alike.
struct LayoutInput
{
    const char* name;
    void (SuperSawCore::*set)(float);
    float SuperSawCore::*stored;
};

TEST(SuperSawCore, LayoutInputsIgnoreChangesWithinTolerance)
{
    const LayoutInput inputs[] = {{"detune", &SuperSawCore::setDetune, &Core::detune},
                                  {"mix", &SuperSawCore::setMix, &Core::mix},
                                  {"width", &SuperSawCore::setWidth, &Core::width},
                                  {"tight", &SuperSawCore::setTight, &Core::tight}};

    for (const auto& input : inputs)
    {
        SCOPED_TRACE(input.name);
        Core core;
        (core.*input.set)(0.45f);
        core.next();
        const auto calls = core.layoutCalls;

        (core.*input.set)(0.45f);
        (core.*input.set)(0.450005f);
        // The same value, or one 0.000005 above it, leaves the layout clean and the stored value
        // at 0.45.
        EXPECT_FALSE(core.dirty);
        EXPECT_EQ(core.*input.stored, 0.45f);

        int appliedAt = -1;
        // Inputs climb by 0.000002 from 0.450005 and stop at the first one that marks the layout
        // dirty.
        for (int step = 1; step <= 10 && appliedAt < 0; ++step)
        {
            const auto x = 0.450005f + 0.000002f * static_cast<float>(step);
            (core.*input.set)(x);
            if (core.dirty)
            {
                appliedAt = step;
                EXPECT_EQ(core.*input.stored, x) << "the stored value jumps to the input";
            }
            else
                EXPECT_EQ(core.*input.stored, 0.45f);
        }
        EXPECT_EQ(appliedAt, 3) << "0.450011 is the first input more than 0.00001 above 0.45";

        // A change past tolerance costs exactly one layout call on the next sample.
        core.next();
        EXPECT_EQ(core.layoutCalls, calls + 1);
    }
}

TEST(SuperSawCore, FrequencyChangeGlidesOverAboutThreeMilliseconds)
{
    Core core;
    core.prepare(44100.0);
    core.setDrift(0.0f);
    core.next();
    const auto calls = core.layoutCalls;

    // 440 Hz is already the frequency, so setting it again must not mark the layout dirty.
    core.setFrequency(440.0f);
    core.next();
    EXPECT_EQ(core.layoutCalls, calls) << "the stored frequency does not refresh the layout";

    const auto start = core.inc[0];
    core.setFrequency(880.0f);
    core.next();
    EXPECT_EQ(core.layoutCalls, calls + 1);
    const auto target = core.targetInc[0];
    EXPECT_FLOAT_EQ(target, 880.0f / 44100.0f);
    // The new increment is only a target, so after one sample the running increment is still below
    // it.
    EXPECT_LT(core.inc[0], target);

    // One sample plus 131 makes 132 samples, about 3 ms at 44.1 kHz. A one-pole glide with a 3 ms
    // time constant has e^-1, about 37%, of its step left at that point.
    core.run(131); // 3 ms in all
    const auto left = (target - core.inc[0]) / (target - start);
    EXPECT_NEAR(left, std::exp(-1.0f), 0.01f);

    core.run(3000);
    EXPECT_NEAR(core.inc[0] / target, 1.0f, 1e-5f) << "settled, up to where float smoothing stalls";
}

TEST(SuperSawCore, RestartsSnapToTheLayoutOnTheirFirstSample)
{
    // Each restart must make the core snap on the very next sample, whatever was changed before
    // it.
    const std::pair<const char*, std::function<void(Core&)>> restarts[] = {
        {"noteStarted", [](Core& c) { c.noteStarted(); }},
        {"reset", [](Core& c) { c.reset(); }},
        {"panicReset", [](Core& c) { c.panicReset(); }},
        {"prepare", [](Core& c) { c.prepare(48000.0); }}};

    for (const auto& [name, restart] : restarts)
    {
        SCOPED_TRACE(name);
        Core core;
        // A gain of 0.5 on slot 0 shows whether the first sample already uses the layout, since
        // one smoothing step could not land on it.
        core.slotsToUse[0].gain = 0.5f;
        core.slotsToUse[1].pan = 0.5f;
        core.prepare(44100.0);
        core.run(10);
        core.setFrequency(1000.0f);
        core.setVoiceCount(9);
        restart(core);
        core.next();

        EXPECT_EQ(core.amp[0], 0.5f) << "the first sample already carries the layout's gain";
        for (size_t i = 0; i < 13; ++i)
        {
            EXPECT_EQ(core.inc[i], core.targetInc[i]);
            EXPECT_EQ(core.amp[i], core.targetAmp[i]);
            EXPECT_EQ(core.panL[i], core.targetPanL[i]);
            EXPECT_EQ(core.panR[i], core.targetPanR[i]);
        }
        EXPECT_EQ(core.norm, core.targetNorm);
        // The target follows the frequency set before the restart, at whatever rate the core then
        // runs (48 kHz after prepare).
        EXPECT_FLOAT_EQ(core.targetInc[0], 1000.0f / static_cast<float>(core.sampleRate));
    }
}

TEST(SuperSawCore, DroppedSlotsFadeOutFreezeAndFadeBackIn)
{
    Core core;
    core.prepare(44100.0);
    core.setDrift(0.0f);
    core.setVoiceCount(13);
    core.next();
    // Dropping from 13 to 7 voices fades slots 7 to 12 out rather than cutting them.
    core.setVoiceCount(7);

    int samples = 0;
    // The loop ends when slot 12's gain reads exactly 0. The 5000 cap only stops it running on if
    // that never happens.
    while (core.amp[12] > 0.0f && samples < 5000)
    {
        core.next();
        ++samples;
    }
    // (1 - c)^n < 0.0001 with c for 3 ms at 44.1 kHz: n = 1218.
    EXPECT_NEAR(samples, 1218, 2);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(core.amp[i], 1.0f);

    // Phases are copied once the fade is over, and the silent slots must not move over the next
    // 500 samples.
    const auto frozen = core.phase;
    core.run(500);
    for (size_t i = 7; i < 13; ++i)
    {
        EXPECT_EQ(core.phase[i], frozen[i]) << "slot " << i;
        EXPECT_EQ(core.amp[i], 0.0f);
        EXPECT_EQ(core.inc[i], core.targetInc[i]) << "a silent slot keeps tracking the note";
    }

    core.setVoiceCount(13);
    core.next();
    for (size_t i = 7; i < 13; ++i)
    {
        // One smoothing step from 0 towards 1 lands on the coefficient itself: 0 + c (1 - 0).
        EXPECT_FLOAT_EQ(core.amp[i], core.smoothCoef) << "fades in from 0, slot " << i;
        EXPECT_NEAR(wrappedAdvance(frozen[i], core.phase[i]), core.inc[i], 1e-6f) << "from its frozen phase";
    }
}

TEST(SuperSawCore, IncrementsAreHeldBelowNyquist)
{
    Core core;
    // Three slots sit near 20 kHz. 0.9 x 20000/44100 ≈ 0.408 is kept, while 1.1 x 20000/44100 ≈
    // 0.499 is over 0.49 and capped.
    core.slotsToUse[0].ratio = 0.9f;
    core.slotsToUse[1].ratio = 1.0f;
    core.slotsToUse[2].ratio = 1.1f;
    core.prepare(44100.0);
    core.setDrift(0.0f);
    core.setVoiceCount(3);
    core.setFrequency(20000.0f);
    core.next();

    EXPECT_FLOAT_EQ(core.targetInc[0], 0.9f * 20000.0f / 44100.0f);
    EXPECT_FLOAT_EQ(core.targetInc[1], 20000.0f / 44100.0f) << "0.4535 is below the limit";
    EXPECT_EQ(core.targetInc[2], 0.49f);

    // Pitch modulation of 4 pushes every slot far over the limit. The actual phase advance is then
    // held at 0.499, not at the targets' 0.49.
    core.setPitchMod(4.0f);
    const auto before = core.phase;
    core.next();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(wrappedAdvance(before[i], core.phase[i]), 0.499f, 1e-6f) << "slot " << i;
}

TEST(SuperSawCore, PanLawIsEqualPowerWithHardEnds)
{
    struct Case
    {
        float pan, left, right;
    };
    // Pans beyond -1..1 act as the hard ends. The gains are the roots of (1 - pan)/2 and (1 +
    // pan)/2, so their squares always sum to 1: -0.5 gives sqrt(0.75) and 0.5.
    const Case cases[] = {{-2.0f, 1.0f, 0.0f},
                          {-1.0f, 1.0f, 0.0f},
                          {-0.5f, std::sqrt(0.75f), 0.5f},
                          {0.0f, std::sqrt(0.5f), std::sqrt(0.5f)},
                          {0.5f, 0.5f, std::sqrt(0.75f)},
                          {1.0f, 0.0f, 1.0f},
                          {3.0f, 0.0f, 1.0f}};

    Core core;
    // The seven cases fill the seven slots of the default voice count, one pan per slot.
    for (size_t i = 0; i < std::size(cases); ++i)
        core.slotsToUse[i].pan = cases[i].pan;
    core.next();

    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].pan);
        EXPECT_FLOAT_EQ(core.targetPanL[i], cases[i].left);
        EXPECT_FLOAT_EQ(core.targetPanR[i], cases[i].right);
    }
    // At the hard ends the gains must be exactly 1 and 0, not just close.
    EXPECT_EQ(core.targetPanL[0], 1.0f);
    EXPECT_EQ(core.targetPanR[0], 0.0f);

    Core hardLeft;
    hardLeft.slotsToUse[0].pan = -2.0f;
    hardLeft.prepare(44100.0);
    hardLeft.setVoiceCount(1);
    auto peakLeft = 0.0f;
    // With one voice panned past hard left, the right output must be exactly zero for 500 samples
    // while the left still carries the saw.
    for (int i = 0; i < 500; ++i)
    {
        const auto [l, r] = hardLeft.next();
        ASSERT_EQ(r, 0.0f);
        peakLeft = std::max(peakLeft, std::abs(l));
    }
    EXPECT_GT(peakLeft, 0.5f);
}

TEST(SuperSawCore, NormalisesByTheRootOfTheSumOfSquares)
{
    struct Case
    {
        int count;
        std::vector<float> gains;
        float norm;
    };
    // norm is one over the root of the summed squared gains. A gain of -2 gives 1/2, and gains 1,
    // 2 and 2 give 1/3. All-zero gains give 1000, which bounds norm instead of dividing by zero.
    const Case cases[] = {{1, {-2.0f}, 0.5f}, {3, {1.0f, 2.0f, 2.0f}, 1.0f / 3.0f}, {2, {0.0f, 0.0f}, 1000.0f}};

    for (const auto& c : cases)
    {
        Core core;
        for (size_t i = 0; i < c.gains.size(); ++i)
            core.slotsToUse[i].gain = c.gains[i];
        core.setVoiceCount(c.count);
        core.next();
        EXPECT_FLOAT_EQ(core.targetNorm, c.norm) << c.count << " slots";
        // The first sample snaps norm onto its target.
        EXPECT_EQ(core.norm, core.targetNorm);
    }
}

TEST(SuperSawCore, HighpassRunsOnlyForAPositiveRatioAndTracksTheNote)
{
    Core core;
    core.prepare(44100.0);
    // With a ratio of 0 the filter is neither switched on nor run, so its state is still 0 after
    // 100 samples.
    core.run(100);
    EXPECT_FALSE(core.highpassOn);
    EXPECT_EQ(core.hpL.ic1eq, 0.0f) << "an idle filter is not run";

    core.hpRatio = 0.25f;
    core.setFrequency(40.0f);
    core.next();
    ASSERT_TRUE(core.highpassOn);
    TptSvf reference;
    reference.setCutoff(20.0f); // 0.25 * 40 Hz is raised to the 20 Hz floor
    // k is checked exactly, while the a coefficients are compared with a reference filter set to
    // the expected cutoff.
    EXPECT_EQ(core.hpL.k, 1.4142f);
    EXPECT_FLOAT_EQ(core.hpL.a1, reference.a1);
    EXPECT_FLOAT_EQ(core.hpR.a2, reference.a2);

    core.setFrequency(400.0f);
    core.next();
    // 0.25 x 400 Hz is 100 Hz, above the floor, so the cutoff follows the note.
    reference.setCutoff(100.0f);
    EXPECT_FLOAT_EQ(core.hpL.a3, reference.a3);

    core.setPitchMod(2.0f);
    core.run(200);
    EXPECT_FLOAT_EQ(core.hpL.a3, reference.a3) << "pitch modulation does not move the high-pass";

    // A ratio of 0 switches the filter off at the next layout. Its integrator state must then be
    // held, neither cleared nor run.
    core.hpRatio = 0.0f;
    core.setFrequency(300.0f);
    core.next();
    EXPECT_FALSE(core.highpassOn);
    const auto held = core.hpL.ic1eq;
    EXPECT_NE(held, 0.0f);
    core.run(100);
    EXPECT_EQ(core.hpL.ic1eq, held) << "switched off, the filter keeps its state";
}

TEST(SuperSawCore, NoteStartedRenewsDriftAndFiltersAndKeepsPhasesOnlyWhenAsked)
{
    for (const bool keep : {false, true})
    {
        SCOPED_TRACE(keep ? "free-running" : "fresh phases");
        Core core;
        // keepPhasesOnNoteStart decides whether noteStarted keeps the running phases or starts
        // them afresh.
        core.keepPhasesOnNoteStart = keep;
        core.hpRatio = 1.0f;
        core.prepare(44100.0);
        core.run(1000);
        const auto phases = core.phase;
        const auto common = core.commonDrift;
        // After 1000 samples with a ratio of 1 the high-pass state is non-zero, so clearing it can
        // be seen later.
        ASSERT_NE(core.hpL.ic2eq, 0.0f);

        core.noteStarted();
        EXPECT_EQ(core.phase == phases, keep);
        EXPECT_EQ(core.driftValue, core.driftTarget) << "drift starts on its target";
        EXPECT_NE(core.commonDrift, common);
        EXPECT_TRUE(core.dirty && core.snapToTargets);
        for (const auto d : core.driftValue)
            EXPECT_TRUE(d >= -1.0f && d < 1.0f);
        // The filters are checked only after startRun, where they must be cleared.
        core.startRun();
        EXPECT_EQ(core.hpL.ic1eq, 0.0f) << "the filters start cleared at the next run";
        EXPECT_EQ(core.hpR.ic2eq, 0.0f);
    }
}

TEST(SuperSawCore, DriftTargetsChangeEveryIntervalAndCommonDriftOnlyAtNoteStart)
{
    Core core;
    core.prepare(44100.0);
    EXPECT_EQ(core.driftInterval, 15434); // 0.35 * 44100 in double is just below 15435
    core.noteStarted();
    const auto common = core.commonDrift;

    core.next(); // the first sample after a reset draws at once
    const auto first = core.driftTarget;
    // After a draw, driftInterval - 1 more samples keep the target and the next one redraws it.
    // commonDrift stays put, since it changes only at a note start.
    core.run(core.driftInterval - 1);
    EXPECT_EQ(core.driftTarget, first);
    core.next();
    EXPECT_NE(core.driftTarget, first);
    EXPECT_EQ(core.commonDrift, common);
}

TEST(SuperSawCore, PanicResetKeepsSettings)
{
    Core core;
    core.prepare(44100.0);
    core.setDetune(0.8f);
    core.setVoiceCount(5);
    core.run(10);
    // panicReset zeroes targets such as slot 0's gain and forces a snap, but values set through
    // the setters, like detune and voice count, survive.
    core.panicReset();
    EXPECT_EQ(core.detune, 0.8f);
    EXPECT_EQ(core.voiceCount, 5);
    EXPECT_EQ(core.targetAmp[0], 0.0f);
    EXPECT_TRUE(core.dirty && core.snapToTargets);
}

//==============================================================================
// Worst component below maxHz away from the harmonics below Nyquist, in dB relative to the
// fundamental: with the note off the 100 Hz grid of 44.1 kHz, everything else there is aliasing.
float worstAliasDb(const std::vector<float>& signal, double sampleRate, double fundamental, double maxHz)
{
    // 2^14 = 16384 samples, about 0.37 s at 44.1 kHz, gives bins about 2.69 Hz apart.
    constexpr int order = 14;
    constexpr size_t size = 1 << order;
    // The frequency-only transform works in place on twice the transform size. Only the first half
    // holds the windowed signal; the rest starts at zero.
    std::vector<float> data(2 * size, 0.0f);
    juce::dsp::WindowingFunction<float>::fillWindowingTables(data.data(), size,
                                                             juce::dsp::WindowingFunction<float>::blackmanHarris, false);
    for (size_t i = 0; i < size; ++i)
        data[i] *= signal[i];

    juce::dsp::FFT fft(order);
    fft.performFrequencyOnlyForwardTransform(data.data(), true);

    const auto binHz = sampleRate / size;
    // A bin counts as at a frequency when it lies within 6 bins, about 16 Hz, which takes in the
    // Blackman-Harris window's main lobe.
    const auto near = [&](size_t bin, double hz) { return std::abs((double) bin * binHz - hz) <= 6 * binHz; };

    auto fundamentalMag = 0.0f;
    auto worst = 0.0f;
    // Bins are read up to maxHz or Nyquist, whichever comes first.
    for (size_t bin = 0; bin <= size / 2 && (double) bin * binHz < maxHz; ++bin)
    {
        const auto mag = data[bin];
        if (near(bin, fundamental))
        {
            fundamentalMag = std::max(fundamentalMag, mag);
            continue;
        }
        // DC and every harmonic below Nyquist are the saw's own content and are skipped. The
        // largest of the remaining bins is the worst alias.
        auto harmonic = near(bin, 0.0);
        for (double h = 2 * fundamental; h < sampleRate / 2 && !harmonic; h += fundamental)
            harmonic = near(bin, h);
        if (!harmonic)
            worst = std::max(worst, mag);
    }
    // With a -300 dB floor, a spectrum with no alias at all reads far below the threshold instead
    // of stopping at the default -100 dB.
    return juce::Decibels::gainToDecibels(worst, -300.0f) - juce::Decibels::gainToDecibels(fundamentalMag);
}

TEST(SuperSawCore, SawIsBandLimited)
{
    constexpr double fs = 44100.0;
    constexpr float f0 = 4000.0f;
    constexpr size_t samples = 1 << 14;

    Core core;
    core.prepare(fs);
    core.setDrift(0.0f);
    core.setVoiceCount(1);
    core.setFrequency(f0);
    core.run(64);

    std::vector<float> bandLimited, naive;
    auto phase = 0.0f;
    // The naive saw, 2 phase - 1 with a hard wrap at the same frequency, has no step correction
    // and serves as the comparison.
    const auto dt = f0 / static_cast<float>(fs);
    for (size_t i = 0; i < samples; ++i)
    {
        bandLimited.push_back(core.next().first);
        naive.push_back(2.0f * phase - 1.0f);
        phase += dt;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }

    // Aliases folding down into the lower spectrum, where they clash with the note, are the
    // audible ones: there the correction keeps them 40 dB down, a naive saw only about 19 dB.
    EXPECT_GT(worstAliasDb(naive, fs, f0, 10000.0), -40.0f);
    EXPECT_LT(worstAliasDb(bandLimited, fs, f0, 10000.0), -40.0f);

    // Close to Nyquist a two-sample correction is weaker, yet still well below the naive saw.
    const auto naiveFullBand = worstAliasDb(naive, fs, f0, fs);
    const auto bandLimitedFullBand = worstAliasDb(bandLimited, fs, f0, fs);
    EXPECT_LT(bandLimitedFullBand, naiveFullBand - 6.0f);
    EXPECT_LT(bandLimitedFullBand, -20.0f);
}
} // namespace
