#pragma once

// The voice's exponential attack-decay-sustain-release envelope, as EnvelopeLanes steps it for every
// voice of a group: its stages, each stage's step, and where an envelope rests between notes. Each
// stage approaches a point beyond its end (attack 1.3, decay sustain - 0.0001, release -0.0001), so
// it crosses its end in finite time: from 0 the attack reaches 1 in the attack time, and from 1 a
// decay or release reaches its end in the decay or release time.
//
// Level and coefficients are kept in double precision: in float, a slow decay at a high rate takes
// steps smaller than half a unit in the last place near the sustain level and stalls just above it,
// never reaching Sustain.
struct Envelope
{
    enum class Stage
    {
        Idle = 0,
        Attack,
        Decay,
        Sustain,
        Release
    };

    // Each step is level * coef + base; the sustain level is where the decay ends.
    struct Coefficients
    {
        double attackCoef = 0.0, attackBase = 0.0;
        double decayCoef = 0.0, decayBase = 0.0;
        double releaseCoef = 0.0, releaseBase = 0.0;
        double sustainLevel = 0.7;
    };

    // Where an envelope rests while its voice holds no lanes: its stage and level.
    struct Rest
    {
        Stage stage = Stage::Idle;
        double level = 0.0;
    };

    // The sustain parameter as the envelope takes it: 0..1, NaN giving 0.
    static float limitSustain(float sustain) noexcept { return sustain > 0.0f ? (sustain < 1.0f ? sustain : 1.0f) : 0.0f; }

    // The steps of times in seconds and a limited sustain at the rate: a time of no samples gives a
    // coefficient of 0, so that its stage completes on its next sample.
    static Coefficients coefficients(float attackSeconds, float decaySeconds, float sustain, float releaseSeconds,
                                     double sampleRate) noexcept;

    // The 5 ms glide of the sustain stage toward a changed sustain level.
    static double sustainSmoothCoefficient(double sampleRate) noexcept;
};
