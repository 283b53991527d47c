/*
 * Drives a single lane of EnvelopeLanes one sample at a time and checks its stages against lengths
 * in samples. It covers attack, decay and release lengths within one sample of seconds times rate,
 * exact landing on sustain and clamping of sustain, and gliding or retargeting when sustain
 * changes. It also covers retriggering from the current level, zero times, and coefficients
 * recomputed after prepare. OneEnvelope forwards each call to lane 0, and stepsThrough counts
 * samples until a stage ends, so most tests set parameters, send noteOn or noteOff, then count.
 */
#include "engine/EnvelopeLanes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Stage = Envelope::Stage;

// One envelope: a lane of the lanes the voices' envelopes step in.
class OneEnvelope
{
public:
    void prepare(double sampleRate) { lanes.prepare(sampleRate); }
    void setParameters(float attack, float decay, float sustain, float release)
    {
        lanes.setParameters(0, attack, decay, sustain, release);
    }
    void noteOn() { lanes.noteOn(0); }
    void noteOff() { lanes.noteOff(0); }
    // Renders one sample with the mask 1u, so only lane 0 (bit 0) is stepped, and returns the
    // entry at [0][0] of the level buffer, which then holds that lane's value.
    float nextSample()
    {
        lanes.render(1u, 1, levels);
        return levels[0][0];
    }
    Stage getStage() const { return lanes.getStage(0); }
    float getLevel() const { return lanes.getLevel(0); }
    bool isIdle() const { return lanes.isIdle(0); }

private:
    EnvelopeLanes lanes;
    alignas(64) EnvelopeLanes::Levels levels;
};

// Calls prepare before setParameters, the order the coefficient test also keeps, so the times are
// turned into steps at this sample rate.
OneEnvelope prepared(double sampleRate, float attack, float decay, float sustain, float release)
{
    OneEnvelope env;
    env.prepare(sampleRate);
    env.setParameters(attack, decay, sustain, release);
    return env;
}

// Steps until the envelope leaves `stage` (or the limit passes) and returns the steps taken.
long stepsThrough(OneEnvelope& env, Stage stage, long limit)
{
    // The sample that moves the envelope out of the stage is counted, so a stage that ends on its
    // first sample gives 1, and a stage already left gives 0.
    long n = 0;
    while (env.getStage() == stage && n < limit)
    {
        env.nextSample();
        ++n;
    }
    return n;
}
} // namespace

struct TimingCase
{
    double sampleRate;
    float seconds;
};

class EnvelopeTiming : public ::testing::TestWithParam<TimingCase>
{
};

TEST_P(EnvelopeTiming, AttackRisesFromZeroToOneInTheAttackTime)
{
    const auto [fs, seconds] = GetParam();
    // Decay, sustain and release are set but not reached before the checks, so only the attack
    // time is measured.
    auto env = prepared(fs, seconds, 1.0f, 0.5f, 1.0f);
    env.noteOn();
    const long steps = stepsThrough(env, Stage::Attack, 10'000'000);
    // The tolerance of one sample covers fractional lengths: 0.005 s at 44100 Hz is 220.5 samples,
    // so 220 and 221 both pass.
    EXPECT_NEAR(static_cast<double>(steps), seconds * fs, 1.0);
    EXPECT_EQ(env.getLevel(), 1.0f);
    EXPECT_EQ(env.getStage(), Stage::Decay);
}

TEST_P(EnvelopeTiming, DecayFromOneReachesZeroSustainInTheDecayTimeAlongItsCurve)
{
    const auto [fs, seconds] = GetParam();
    auto env = prepared(fs, 0.0f, seconds, 0.0f, 1.0f);
    env.noteOn();
    env.nextSample(); // a zero attack completes on its first sample
    ASSERT_EQ(env.getStage(), Stage::Decay);

    // Halfway through, the distance to the end point (0.0001 below sustain) has fallen by e^-4.6.
    const long half = static_cast<long>(0.5 * seconds * fs);
    for (long n = 0; n < half; ++n)
        env.nextSample();
    // The model starts at 1.0001 - 0.0001 = 1 with no steps taken and shrinks the distance by the
    // same factor every sample, so after half the samples the exponent is half its constant.
    const double expected = 1.0001 * std::exp(-9.210440392236116 * half / (seconds * fs)) - 0.0001;
    EXPECT_NEAR(env.getLevel(), expected, 1e-5);

    // The samples left in the decay are added to those already taken, so the whole decay is
    // measured against seconds times rate.
    const long steps = half + stepsThrough(env, Stage::Decay, 10'000'000);
    EXPECT_NEAR(static_cast<double>(steps), seconds * fs, 1.0);
    EXPECT_EQ(env.getStage(), Stage::Sustain);
    // The curve aims below the sustain level, yet the level must end exactly on 0, never under it.
    EXPECT_EQ(env.getLevel(), 0.0f);
}

TEST_P(EnvelopeTiming, ReleaseFromOneReachesIdleInTheReleaseTime)
{
    const auto [fs, seconds] = GetParam();
    // Sustain 1 leaves the decay nothing to fall, so two samples, one for the zero attack and one
    // for the decay, put the envelope in sustain at exactly 1.
    auto env = prepared(fs, 0.0f, 1.0f, 1.0f, seconds);
    env.noteOn();
    env.nextSample();
    env.nextSample(); // sustain 1: the decay ends on its first sample
    ASSERT_EQ(env.getStage(), Stage::Sustain);
    ASSERT_EQ(env.getLevel(), 1.0f);

    env.noteOff();
    const long steps = stepsThrough(env, Stage::Release, 10'000'000);
    EXPECT_NEAR(static_cast<double>(steps), seconds * fs, 1.0);
    EXPECT_TRUE(env.isIdle());
    EXPECT_EQ(env.getLevel(), 0.0f);
}

// Lengths run from 220.5 samples (0.005 s at 44100 Hz) to 960000 (5 s at 192000 Hz), all far under
// the limit of ten million steps.
INSTANTIATE_TEST_SUITE_P(Times, EnvelopeTiming,
                         ::testing::Values(TimingCase{44100.0, 0.005f}, TimingCase{48000.0, 0.25f},
                                           TimingCase{96000.0, 2.0f}, TimingCase{192000.0, 5.0f}));

struct SustainCase
{
    double sampleRate;
    float decay;
    float sustain;
};

class EnvelopeSustain : public ::testing::TestWithParam<SustainCase>
{
};

// Slow decays at high rates toward a high sustain are where single precision used to stall.
TEST_P(EnvelopeSustain, EveryDecayArrivesAtTheSustainLevelAndGlidesOnIt)
{
    const auto [fs, decay, sustain] = GetParam();
    auto env = prepared(fs, 0.001f, decay, sustain, 0.4f);
    env.noteOn();
    stepsThrough(env, Stage::Attack, 10'000'000);
    // The limit allows two samples past the nominal decay (5 s at 192000 Hz gives 960002), so a
    // decay that stalls short of sustain fails the ASSERT below.
    stepsThrough(env, Stage::Decay, static_cast<long>(decay * fs) + 2);
    ASSERT_EQ(env.getStage(), Stage::Sustain);
    EXPECT_EQ(env.getLevel(), sustain);

    // A new sustain glides in with a 5 ms time constant.
    const float newSustain = sustain * 0.5f;
    env.setParameters(0.001f, decay, newSustain, 0.4f);
    // One time constant in whole samples: 0.005 times 44100 is 220.5, which lround makes 221.
    const long tau = static_cast<long>(std::lround(0.005 * fs));
    for (long n = 0; n < tau; ++n)
        env.nextSample();
    // After one time constant the distance to the new sustain has shrunk to e^-1: going from 0.7
    // to 0.35, the level should be about 0.35 + 0.35 * 0.368 = 0.479.
    EXPECT_NEAR(env.getLevel(), newSustain + (sustain - newSustain) * std::exp(-1.0), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Levels, EnvelopeSustain,
                         ::testing::Values(SustainCase{88200.0, 0.25f, 0.7f}, SustainCase{96000.0, 0.25f, 0.9f},
                                           SustainCase{48000.0, 5.0f, 0.5f}, SustainCase{192000.0, 1.0f, 0.3f},
                                           SustainCase{192000.0, 5.0f, 0.99f}, SustainCase{44100.0, 1.0f, 0.3f}));

TEST(Envelope, SustainIsLimitedAndItsEndsAreExact)
{
    struct Case
    {
        float sustain;
        float expected;
    };
    // Sustain is clamped to 0..1 and NaN falls to 0, and the ends 0 and 1 must come out exactly.
    for (const auto c : {Case{0.0f, 0.0f}, Case{1.0f, 1.0f}, Case{-0.5f, 0.0f}, Case{1.5f, 1.0f}, Case{NAN, 0.0f}})
    {
        auto env = prepared(44100.0, 0.0f, 0.1f, c.sustain, 0.1f);
        env.noteOn();
        env.nextSample();
        stepsThrough(env, Stage::Decay, 10'000);
        EXPECT_EQ(env.getStage(), Stage::Sustain) << c.sustain;
        EXPECT_EQ(env.getLevel(), c.expected) << c.sustain;
    }
}

TEST(Envelope, ADecayRetargetsWhenTheSustainChangesMidway)
{
    auto env = prepared(44100.0, 0.0f, 1.0f, 0.2f, 0.1f);
    env.noteOn();
    for (int n = 0; n < 1000; ++n)
        env.nextSample();
    ASSERT_EQ(env.getStage(), Stage::Decay);
    // After 1000 of the 44100 decay samples the envelope is still falling toward 0.2, and raising
    // sustain to 0.6 must move the target so the decay ends exactly on the new level.
    env.setParameters(0.0f, 1.0f, 0.6f, 0.1f);
    stepsThrough(env, Stage::Decay, 100'000);
    EXPECT_EQ(env.getStage(), Stage::Sustain);
    EXPECT_EQ(env.getLevel(), 0.6f);
}

TEST(Envelope, RetriggerRisesFromTheCurrentLevel)
{
    auto env = prepared(44100.0, 0.05f, 0.1f, 0.8f, 0.5f);
    env.noteOn();
    // At this rate the attack is 2205 samples and the decay 4410, so 20000 samples reach sustain
    // 0.8. Afterwards, 2000 samples of the 22050-sample release leave the level between 0.1 and
    // 0.8.
    for (int n = 0; n < 20000; ++n)
        env.nextSample();
    env.noteOff();
    for (int n = 0; n < 2000; ++n)
        env.nextSample();
    const float releasing = env.getLevel();
    ASSERT_GT(releasing, 0.1f);
    ASSERT_LT(releasing, 0.8f);

    env.noteOn();
    EXPECT_EQ(env.getStage(), Stage::Attack);
    // The first attack sample already exceeds the released level, so a new note rises from where
    // the release left it instead of restarting at 0.
    EXPECT_GT(env.nextSample(), releasing);
}

TEST(Envelope, ZeroTimesCompleteOnTheNextSampleAndIdleIgnoresNoteOff)
{
    auto env = prepared(44100.0, 0.0f, 0.0f, 0.5f, 0.0f);
    env.noteOff();
    EXPECT_TRUE(env.isIdle());
    EXPECT_EQ(env.nextSample(), 0.0f);

    env.noteOn();
    // With zero times each stage lasts one sample: attack reaches 1, decay lands on 0.5, and after
    // noteOff the release drops to 0 on the next sample.
    EXPECT_EQ(env.nextSample(), 1.0f);
    EXPECT_EQ(env.nextSample(), 0.5f);
    EXPECT_EQ(env.getStage(), Stage::Sustain);
    env.noteOff();
    EXPECT_EQ(env.nextSample(), 0.0f);
    EXPECT_TRUE(env.isIdle());
}

TEST(Envelope, PrepareRecomputesTheCoefficientsForTheNewRate)
{
    auto env = prepared(44100.0, 0.01f, 0.1f, 0.5f, 0.1f);
    env.prepare(88200.0);
    env.setParameters(0.01f, 0.1f, 0.5f, 0.1f); // unchanged values, yet recomputed after prepare
    env.noteOn();
    // A 0.01 s attack is 882 samples at 88200 Hz; coefficients left at 44100 Hz would end it after
    // about 441.
    EXPECT_NEAR(static_cast<double>(stepsThrough(env, Stage::Attack, 100'000)), 882.0, 1.0);
}
