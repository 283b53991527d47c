/*
 * Turns the envelope's stage times and sustain, at a sample rate, into each stage's coefficient
 * and base.
 */
#include "engine/Envelope.h"

#include "engine/OnePole.h"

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

Envelope::Coefficients Envelope::coefficients(float attackSeconds, float decaySeconds, float sustain,
                                              float releaseSeconds, double sampleRate) noexcept
{
    Coefficients c;
    const double attackSamples = static_cast<double>(attackSeconds) * sampleRate;
    // A NaN or zero time fails the test and gives a coefficient of 0, so the step is attackBase
    // alone (1.3) and the attack passes 1 on its next sample. Otherwise coef^samples is 0.3/1.3,
    // which takes a level of 0 to exactly 1 after the attack time.
    c.attackCoef = attackSamples > 0.0 ? std::exp(-attackShape / attackSamples) : 0.0;
    c.attackBase = (1.0 - c.attackCoef) * attackTarget;

    c.decayCoef = fallCoef(static_cast<double>(decaySeconds) * sampleRate);
    // The decay settles toward sustain - 0.0001, so the level crosses the sustain level instead of
    // only nearing it.
    c.decayBase = (sustain - overshoot) * (1.0 - c.decayCoef);

    c.releaseCoef = fallCoef(static_cast<double>(releaseSeconds) * sampleRate);
    c.releaseBase = (1.0 - c.releaseCoef) * -overshoot;

    c.sustainLevel = sustain;
    return c;
}

double Envelope::sustainSmoothCoefficient(double sampleRate) noexcept { return OnePole::coefficient(0.005, sampleRate); }
