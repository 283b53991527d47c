/*
 * Checks four super-saw models through the layout each gives SuperSawCore (the ratio, gain and pan
 * of every slot) and through SuperSawProbe, which renders samples and exposes phases, filter
 * coefficients and the highpass flag. Character holds each model's expected centre and side gains
 * as functions of mix, whether phases survive a new note, whether there is a lowpass, and at which
 * tight a highpass runs. The typed tests apply those shared rules to all four models. The plain
 * tests then pin each model's own detune curve, pan pattern, highpass ratio and output ceiling.
 */
#include "engine/OscillatorModels.h"
#include "support/SuperSawProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
using Slots = std::array<SuperSawCore::Slot, SuperSawCore::maxSlots>;

// Starts from value-initialised slots so that slots past count keep their defaults; for a count of
// 0 or below the tests expect every slot to stay at ratio 1, gain 0 and pan 0.
Slots layoutOf(SuperSawCore& model, int count, float detune, float mix = 0.5f, float width = 1.0f)
{
    Slots slots{};
    model.layout(count, detune, mix, width, slots.data());
    return slots;
}

// Ratio of c cents: 100 gives 2^(1/12), about 1.0595, and 1200 gives 2.
float cents(float c) { return std::pow(2.0f, c / 1200.0f); }

//==============================================================================
// What each model promises, for the tests that run over all four.
template <typename Model>
struct Character;

template <>
struct Character<PrismOscillator>
{
    // At mix 0 the Prism centre is 0.99785 and the sides 0.044372; at mix 1 they are 0.44419 and
    // 0.590832.
    static float centreGain(float mix) { return 0.99785f - 0.55366f * mix; }
    static float sideGain(float mix) { return 0.044372f + 1.2841f * mix - 0.73764f * mix * mix; }
    static constexpr bool keepsPhases = false, hasLowpass = false;
    static bool hasHighpass(float) { return true; }
};

template <>
struct Character<AmberOscillator>
{
    // Amber raises only the centre with mix, from 1 to 1.5; of the four it alone keeps phases
    // across notes, and it never has a highpass.
    static float centreGain(float mix) { return 1.0f + 0.5f * mix; }
    static float sideGain(float) { return 1.0f; }
    static constexpr bool keepsPhases = true, hasLowpass = true;
    static bool hasHighpass(float) { return false; }
};

template <>
struct Character<VelvetOscillator>
{
    static float centreGain(float) { return 1.0f; }
    static float sideGain(float mix) { return 0.35f + 0.65f * mix; }
    static constexpr bool keepsPhases = false, hasLowpass = true;
    // Velvet's highpass runs only from tight 0.1 up, so 0.09 is off and 0.1 is on.
    static bool hasHighpass(float tight) { return tight >= 0.1f; }
};

template <>
struct Character<TovakOscillator>
{
    static float centreGain(float mix) { return 0.6f + 0.8f * mix; }
    static float sideGain(float) { return 1.0f; }
    static constexpr bool keepsPhases = false, hasLowpass = false;
    static bool hasHighpass(float) { return true; }
};

template <typename Model>
class OscillatorModel : public ::testing::Test
{
protected:
    using Traits = Character<Model>;
    SuperSawProbe<Model> probe;
};

using Models = ::testing::Types<PrismOscillator, AmberOscillator, VelvetOscillator, TovakOscillator>;
TYPED_TEST_SUITE(OscillatorModel, Models);

TYPED_TEST(OscillatorModel, GainsFollowTheCentreRuleForOddAndEvenCounts)
{
    using Expected = typename TestFixture::Traits;
    for (const int count : {1, 2, 3, 4, 7, 8, 13})
        for (const float mix : {0.0f, 0.3f, 1.0f})
        {
            const auto slots = layoutOf(this->probe, count, 0.6f, mix);
            for (int j = 0; j < count; ++j)
            {
                // Only odd counts have a centre, slot count / 2 (slot 3 of 7); with an even count
                // every slot takes the side gain.
                const auto centre = count % 2 == 1 && j == count / 2;
                const auto expected = centre ? Expected::centreGain(mix) : Expected::sideGain(mix);
                EXPECT_NEAR(slots[(size_t) j].gain, expected, 1e-6f) << count << " slots, mix " << mix << ", slot " << j;
            }
        }
}

TYPED_TEST(OscillatorModel, OneSlotSitsInTheMiddleAtTheNote)
{
    for (const float detune : {0.0f, 0.45f, 1.0f})
    {
        const auto slots = layoutOf(this->probe, 1, detune, 0.7f, 1.0f);
        EXPECT_EQ(slots[0].ratio, 1.0f);
        EXPECT_EQ(slots[0].pan, 0.0f);
        EXPECT_EQ(slots[1].gain, 0.0f) << "slots past the count stay at their defaults";
    }
}

TYPED_TEST(OscillatorModel, NoSlotsWritesNothing)
{
    for (const int count : {0, -3})
    {
        const auto slots = layoutOf(this->probe, count, 1.0f);
        for (const auto& s : slots)
            EXPECT_TRUE(s.ratio == 1.0f && s.gain == 0.0f && s.pan == 0.0f);
    }
}

TYPED_TEST(OscillatorModel, PansScaleWithWidthAndAreMirrored)
{
    const auto wide = layoutOf(this->probe, 7, 0.5f, 0.5f, 1.0f);
    const auto half = layoutOf(this->probe, 7, 0.5f, 0.5f, 0.5f);
    const auto mono = layoutOf(this->probe, 7, 0.5f, 0.5f, 0.0f);
    for (size_t j = 0; j < 7; ++j)
    {
        // Width scales every pan linearly, zero width makes the image mono, and slot j mirrors
        // slot 6 - j.
        EXPECT_FLOAT_EQ(half[j].pan, 0.5f * wide[j].pan);
        EXPECT_EQ(mono[j].pan, 0.0f);
        EXPECT_FLOAT_EQ(wide[j].pan, -wide[6 - j].pan);
        EXPECT_LE(std::abs(wide[j].pan), 1.0f);
    }
}

TYPED_TEST(OscillatorModel, OnlyTheFreeRunningModelKeepsPhasesAcrossNotes)
{
    auto& osc = this->probe;
    osc.prepare(44100.0);
    osc.run(300);
    // Copies the phases after 300 samples; noteStarted must leave them unchanged only for a model
    // whose trait says it keeps them.
    const auto phases = osc.phase;
    osc.noteStarted();
    EXPECT_EQ(osc.phase == phases, TestFixture::Traits::keepsPhases);
}

TYPED_TEST(OscillatorModel, HighpassAndLowpassWhereTheModelHasThem)
{
    using Expected = typename TestFixture::Traits;
    auto& osc = this->probe;
    osc.prepare(48000.0);
    EXPECT_EQ(osc.lowpassCoef > 0.0f, Expected::hasLowpass);

    for (const float tight : {0.0f, 0.09f, 0.1f, 0.5f, 1.0f})
    {
        osc.setTight(tight);
        // A sample is rendered between setting tight and reading highpassOn. Both the flag and a
        // positive highpassRatio must then agree with the trait at each tight, including either
        // side of Velvet's 0.1.
        osc.next();
        EXPECT_EQ(osc.highpassOn, Expected::hasHighpass(tight)) << "tight " << tight;
        EXPECT_EQ(osc.highpassRatio(tight) > 0.0f, Expected::hasHighpass(tight)) << "tight " << tight;
    }
}

TYPED_TEST(OscillatorModel, RendersFiniteBoundedSoundAcrossTheRange)
{
    auto& osc = this->probe;
    osc.prepare(44100.0);
    osc.setVoiceCount(13);
    osc.setDrift(1.0f);
    osc.setDetune(1.0f);
    osc.setMix(1.0f);

    // Pitch up to four times 20000 Hz must stay finite and under 4. Sound is required only below
    // 10000 Hz after modulation, so 5000 Hz at 4 (20000 Hz) is not checked for level.
    for (const float hz : {20.0f, 440.0f, 5000.0f, 20000.0f})
        for (const float pitch : {0.25f, 1.0f, 4.0f})
        {
            osc.setFrequency(hz);
            osc.noteStarted();
            auto peak = 0.0f;
            for (int i = 0; i < 4000; ++i)
            {
                osc.setPitchMod(pitch);
                const auto [l, r] = osc.next();
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << hz << " Hz x " << pitch;
                peak = std::max({peak, std::abs(l), std::abs(r)});
            }
            EXPECT_LT(peak, 4.0f) << hz << " Hz x " << pitch;
            if (hz * pitch < 10000.0f)
            {
                EXPECT_GT(peak, 0.05f) << hz << " Hz x " << pitch;
            }
        }
}

//==============================================================================
TEST(PrismModel, RatiosFollowTheDetuneCurve)
{
    PrismOscillator prism;
    // At full detune the spread is uneven around the exact note in the middle: the lowest slot
    // sits 0.110 below 1, the highest 0.107 above.
    const auto full = layoutOf(prism, 7, 1.0f);
    const float expected[] = {0.889982f, 0.937119f, 0.980477f, 1.0f, 1.019911f, 1.062163f, 1.107447f};
    for (size_t j = 0; j < 7; ++j)
        EXPECT_NEAR(full[j].ratio, expected[j], 1e-6f) << "slot " << j;

    struct Case
    {
        float detune, lowest, highest;
    };
    // Even at detune 0 the outer slots keep a small spread, from 0.999669 to 1.000324, while slot
    // 3 stays exactly 1.
    for (const auto& c : {Case{0.0f, 0.999669f, 1.000324f}, Case{0.45f, 0.990402f, 1.009374f}})
    {
        const auto slots = layoutOf(prism, 7, c.detune);
        EXPECT_NEAR(slots[0].ratio, c.lowest, 1e-6f) << "detune " << c.detune;
        EXPECT_NEAR(slots[6].ratio, c.highest, 1e-6f) << "detune " << c.detune;
        EXPECT_EQ(slots[3].ratio, 1.0f);
    }
}

TEST(PrismModel, OffsetsAreInterpolatedBetweenTableEntries)
{
    // Inputs are clamped to -1..1, so -2 gives the same offset as -1 and 5 the same as 1; 0 gives
    // exactly 0, and -5/6, halfway between two entries, must get their mean.
    EXPECT_FLOAT_EQ(PrismOscillator::detuneOffset(-2.0f), -0.11002313f);
    EXPECT_FLOAT_EQ(PrismOscillator::detuneOffset(-1.0f), -0.11002313f);
    EXPECT_FLOAT_EQ(PrismOscillator::detuneOffset(1.0f), 0.10745242f);
    EXPECT_FLOAT_EQ(PrismOscillator::detuneOffset(5.0f), 0.10745242f);
    EXPECT_EQ(PrismOscillator::detuneOffset(0.0f), 0.0f);
    EXPECT_NEAR(PrismOscillator::detuneOffset(-5.0f / 6.0f), 0.5f * (-0.11002313f - 0.06288439f), 1e-6f);

    PrismOscillator prism;
    const auto slots = layoutOf(prism, 13, 1.0f);
    // Slot 1 of 13 is expected at that interpolated offset times a constant, and the middle slot 6
    // stays exactly at the note.
    EXPECT_NEAR(slots[1].ratio, 1.0f + 0.99995369f * 0.5f * (-0.11002313f - 0.06288439f), 1e-6f);
    EXPECT_EQ(slots[6].ratio, 1.0f);
}

TEST(AmberModel, SpreadsLinearlyOverAHundredCents)
{
    AmberOscillator amber;
    // Five slots sit at positions -1, -0.5, 0, 0.5 and 1; each ratio is 100 cents times its
    // position and each pan is width times it, e.g. 0.8 * -0.5 = -0.4.
    const auto slots = layoutOf(amber, 5, 1.0f, 0.5f, 0.8f);
    const float x[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
    for (size_t j = 0; j < 5; ++j)
    {
        EXPECT_NEAR(slots[j].ratio, cents(100.0f * x[j]), 1e-6f) << "slot " << j;
        EXPECT_FLOAT_EQ(slots[j].pan, 0.8f * x[j]);
    }
    // Detune scales the spread linearly: 0.3 puts the top slot at 30 cents.
    EXPECT_NEAR(layoutOf(amber, 5, 0.3f)[4].ratio, cents(30.0f), 1e-6f);
}

TEST(VelvetModel, PacksItsNarrowSpreadTowardsTheCentre)
{
    VelvetOscillator velvet;
    const auto slots = layoutOf(velvet, 5, 1.0f);
    const float x[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
    for (size_t j = 0; j < 5; ++j)
    {
        // Positions are bent by a power of 1.5 toward the centre: 0.5 becomes about 0.354, so slot
        // 3 sits near 10.6 cents.
        const auto y = std::copysign(std::pow(std::abs(x[j]), 1.5f), x[j]);
        EXPECT_NEAR(slots[j].ratio, cents(30.0f * y), 1e-6f) << "slot " << j;
        EXPECT_FLOAT_EQ(slots[j].pan, 0.7f * x[j]) << "outer slots reach only 0.7";
    }
}

TEST(TovakModel, CurvedSpreadWithPairsPannedAlternately)
{
    TovakOscillator tovak;
    for (const auto& s : layoutOf(tovak, 13, 0.0f))
        EXPECT_EQ(s.ratio, 1.0f) << "no residual detune at 0";

    const auto full = layoutOf(tovak, 5, 1.0f);
    EXPECT_NEAR(full[0].ratio, cents(-100.0f), 1e-6f);
    EXPECT_NEAR(full[4].ratio, cents(100.0f), 1e-6f);
    // Detune follows a power of 1.2: at 0.5 the top slot is 100 * 0.5^1.2, about 43.5 cents.
    EXPECT_NEAR(layoutOf(tovak, 5, 0.5f)[4].ratio, cents(100.0f * std::pow(0.5f, 1.2f)), 1e-6f);

    struct Case
    {
        int count;
        float width;
        std::vector<float> pans;
    };
    // The outer pair sits at -1 and +1 times width and inner pairs alternate sides; with five
    // slots the second and fourth go to 0.7 and -0.7 and the centre stays at 0.
    const Case cases[] = {{5, 1.0f, {-1.0f, 0.7f, 0.0f, -0.7f, 1.0f}},
                          {4, 1.0f, {-1.0f, 0.6f, -0.6f, 1.0f}},
                          {5, 0.5f, {-0.5f, 0.35f, 0.0f, -0.35f, 0.5f}},
                          {2, 1.0f, {-1.0f, 1.0f}},
                          {7, 1.0f, {-1.0f, 0.8f, -0.6f, 0.0f, 0.6f, -0.8f, 1.0f}}};
    for (const auto& c : cases)
    {
        const auto slots = layoutOf(tovak, c.count, 0.5f, 0.5f, c.width);
        for (size_t j = 0; j < c.pans.size(); ++j)
            EXPECT_NEAR(slots[j].pan, c.pans[j], 1e-6f) << c.count << " slots, width " << c.width << ", slot " << j;
    }
}

TEST(OscillatorModels, HighpassRatioPerModel)
{
    PrismOscillator prism;
    AmberOscillator amber;
    VelvetOscillator velvet;
    TovakOscillator tovak;

    struct Case
    {
        const SuperSawCore& model;
        float tight, ratio;
    };
    // Prism gives 0.5, 1 and 2 at tight 0, 0.5 and 1, and Amber stays 0. Velvet is 0 below 0.1 and
    // then matches tight squared (0.1 to 0.01, 0.5 to 0.25). Tovak runs from 0.2 to 1.
    const Case cases[] = {{prism, 0.0f, 0.5f},   {prism, 0.5f, 1.0f},   {prism, 1.0f, 2.0f},  {amber, 0.0f, 0.0f},
                          {amber, 1.0f, 0.0f},   {velvet, 0.0f, 0.0f},  {velvet, 0.09f, 0.0f}, {velvet, 0.1f, 0.01f},
                          {velvet, 0.5f, 0.25f}, {velvet, 1.0f, 1.0f},  {tovak, 0.0f, 0.2f},  {tovak, 1.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.model.highpassRatio(c.tight), c.ratio, 1e-6f) << "tight " << c.tight;
}

TEST(VelvetModel, LowTightHighpassIsHeldAtTwentyHertz)
{
    SuperSawProbe<VelvetOscillator> velvet;
    velvet.prepare(44100.0);
    velvet.setTight(0.1f);
    velvet.setFrequency(1000.0f);
    velvet.next();
    ASSERT_TRUE(velvet.highpassOn);

    TptSvf twenty;
    twenty.setCutoff(20.0f);
    // Both channels' highpass coefficients must equal those of a TptSvf set to 20 Hz, here at
    // tight 0.1 and 1000 Hz.
    EXPECT_FLOAT_EQ(velvet.hpL.a1, twenty.a1);
    EXPECT_FLOAT_EQ(velvet.hpR.a3, twenty.a3);
}

// Largest output difference between tight 0 and tight 1 on two oscillators otherwise alike.
template <typename Model>
float tightEffect()
{
    // Both probes share seed 7, voice count and frequency, so any difference in their output comes
    // from tight alone.
    SuperSawProbe<Model> loose, tight;
    for (auto* osc : {&loose, &tight})
    {
        osc->prepare(44100.0);
        osc->reseed(7);
        osc->setVoiceCount(9);
        osc->setFrequency(110.0f);
    }
    loose.setTight(0.0f);
    tight.setTight(1.0f);

    auto difference = 0.0f;
    for (int i = 0; i < 3000; ++i)
    {
        const auto [l0, r0] = loose.next();
        const auto [l1, r1] = tight.next();
        difference = std::max({difference, std::abs(l0 - l1), std::abs(r0 - r1)});
    }
    return difference;
}

TEST(OscillatorModels, TightActsOnlyWhereThereIsAHighpass)
{
    // Amber has no highpass, so tight must change nothing at all; the others must differ by more
    // than 0.01.
    EXPECT_EQ(tightEffect<AmberOscillator>(), 0.0f);
    EXPECT_GT(tightEffect<PrismOscillator>(), 0.01f);
    EXPECT_GT(tightEffect<VelvetOscillator>(), 0.01f);
    EXPECT_GT(tightEffect<TovakOscillator>(), 0.01f);
}

TEST(TovakModel, SaturationBoundsTheOutput)
{
    // Zero detune, width and drift keep all thirteen saws at one pitch, so once their phases are
    // made equal they stay stacked.
    SuperSawProbe<TovakOscillator> tovak;
    tovak.prepare(44100.0);
    tovak.setVoiceCount(13);
    tovak.setDetune(0.0f);
    tovak.setWidth(0.0f);
    tovak.setDrift(0.0f);
    tovak.setFrequency(50.0f);
    tovak.next();
    tovak.phase.fill(tovak.phase[0]); // thirteen saws in phase drive the saturation past its knee

    auto peak = 0.0f;
    for (int i = 0; i < 5000; ++i)
        peak = std::max(peak, std::abs(tovak.next().first));
    EXPECT_NEAR(peak, 0.85f, 1e-6f) << "the saturation's ceiling times its output gain";
}
} // namespace
