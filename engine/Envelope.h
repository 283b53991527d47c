#pragma once

// Exponential attack-decay-sustain-release envelope, a run of samples per render call (or one per
// nextSample). Each stage approaches a point beyond its end (attack 1.3, decay sustain - 0.0001,
// release -0.0001), so it crosses its end in finite time: from 0 the attack reaches 1 in the
// attack time, and from 1 a decay or release reaches its end in the decay or release time.
//
// Level and coefficients are kept in double precision: in float, a slow decay at a high rate
// takes steps smaller than half a unit in the last place near the sustain level and stalls just
// above it, never reaching Sustain.
class Envelope
{
public:
    enum class Stage
    {
        Idle = 0,
        Attack,
        Decay,
        Sustain,
        Release
    };

    // Sets the rate the coefficients are computed for; the next setParameters recomputes them.
    void prepare(double sampleRate) noexcept;

    // Times in seconds; sustain is limited to 0..1 (NaN gives 0). Recomputes the coefficients only
    // when a value differs from the last one, by exact comparison.
    void setParameters(float attackSeconds, float decaySeconds, float sustain, float releaseSeconds) noexcept;

    // Attack from the current level, so a retriggered envelope rises from where it is.
    void noteOn() noexcept;
    // Release, unless the envelope is idle.
    void noteOff() noexcept;

    // Advances one sample and returns the new level; inline, so that render's loop makes no call per sample.
    float nextSample() noexcept;
    // numSamples calls of nextSample, their levels written to `levels`.
    void render(float* levels, int numSamples) noexcept;

    // Where an envelope rests while its voice holds no lanes: its stage and level.
    struct Rest
    {
        Stage stage = Stage::Idle;
        double level = 0.0;
    };
    Rest rest() const noexcept { return {stage, level}; }
    void restore(const Rest& rest) noexcept
    {
        stage = rest.stage;
        level = rest.level;
    }

    bool isIdle() const noexcept { return stage == Stage::Idle; }
    Stage getStage() const noexcept { return stage; }
    float getLevel() const noexcept { return static_cast<float>(level); }

private:
    double sampleRate = 44100.0;
    Stage stage = Stage::Idle;
    double level = 0.0;
    double sustainLevel = 0.7;
    double attackCoef = 0.0, attackBase = 0.0;
    double decayCoef = 0.0, decayBase = 0.0;
    double releaseCoef = 0.0, releaseBase = 0.0;
    double sustainSmoothCoef = 0.01; // 5 ms glide toward a changed sustain, once prepared
    bool paramsValid = false;
    float lastAttack = -1.0f, lastDecay = -1.0f, lastSustain = -1.0f, lastRelease = -1.0f;
};

inline float Envelope::nextSample() noexcept
{
    switch (stage)
    {
        case Stage::Idle:
            break;
        case Stage::Attack:
            level = level * attackCoef + attackBase;
            if (level >= 1.0)
            {
                level = 1.0;
                stage = Stage::Decay;
            }
            break;
        case Stage::Decay:
            level = level * decayCoef + decayBase;
            if (level <= sustainLevel)
            {
                level = sustainLevel;
                stage = Stage::Sustain;
            }
            break;
        case Stage::Sustain:
            level += (sustainLevel - level) * sustainSmoothCoef;
            break;
        case Stage::Release:
            level = level * releaseCoef + releaseBase;
            if (level <= 0.0)
            {
                level = 0.0;
                stage = Stage::Idle;
            }
            break;
    }
    return static_cast<float>(level);
}
