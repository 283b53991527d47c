#include "engine/Envelope.h"

#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>

namespace
{
// ln(1.3 / 0.3): the attack toward 1.3 passes 1 after one attack time.
constexpr double attackShape = 1.4663370382269432;
// ln(1.0001 / 0.0001): a decay or release toward 0.0001 below its end, from 1, arrives in one time.
constexpr double fallShape = 9.210440392236116;
constexpr double attackTarget = 1.3;
constexpr double overshoot = 0.0001;

double fallCoef(double samples) noexcept { return samples > 0.0 ? std::exp(-fallShape / samples) : 0.0; }
} // namespace

void Envelope::prepare(double newSampleRate) noexcept
{
    sampleRate = std::max(newSampleRate, 1.0);
    sustainSmoothCoef = OnePole::coefficient(0.005, sampleRate);
    paramsValid = false;
}

void Envelope::setParameters(float attackSeconds, float decaySeconds, float sustain, float releaseSeconds) noexcept
{
    const float s = sustain > 0.0f ? std::min(sustain, 1.0f) : 0.0f;

    if (paramsValid && attackSeconds == lastAttack && decaySeconds == lastDecay && s == lastSustain
        && releaseSeconds == lastRelease)
        return;

    paramsValid = true;
    lastAttack = attackSeconds;
    lastDecay = decaySeconds;
    lastSustain = s;
    lastRelease = releaseSeconds;

    const double attackSamples = static_cast<double>(attackSeconds) * sampleRate;
    attackCoef = attackSamples > 0.0 ? std::exp(-attackShape / attackSamples) : 0.0;
    attackBase = (1.0 - attackCoef) * attackTarget;

    decayCoef = fallCoef(static_cast<double>(decaySeconds) * sampleRate);
    decayBase = (s - overshoot) * (1.0 - decayCoef);

    releaseCoef = fallCoef(static_cast<double>(releaseSeconds) * sampleRate);
    releaseBase = (1.0 - releaseCoef) * -overshoot;

    sustainLevel = s;
}

void Envelope::render(float* levels, int numSamples) noexcept
{
    // A held sustain that one step no longer moves (on its level, or as close as double precision
    // gets) stays where it is: its level is only copied.
    if (stage == Stage::Sustain && level + (sustainLevel - level) * sustainSmoothCoef == level)
    {
        std::fill(levels, levels + numSamples, static_cast<float>(level));
        return;
    }
    for (int k = 0; k < numSamples; ++k)
        levels[k] = nextSample();
}

void Envelope::noteOn() noexcept { stage = Stage::Attack; }

void Envelope::noteOff() noexcept
{
    if (stage != Stage::Idle)
        stage = Stage::Release;
}
