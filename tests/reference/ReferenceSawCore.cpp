// Frozen on purpose: a plain copy of the oscillator and voice code as it sounded before the vector
// engine, kept as the model the engine is compared against sample by sample. Never "fix" or
// modernise it to follow the engine; a difference found here is a difference in the engine.
#include "reference/ReferenceSawCore.h"

#include "reference/ReferenceSawSaturation.h"

#include <algorithm>
#include <cmath>

namespace reference
{
namespace
{
// Lowest increment allowed; below it, polyBlepSaw skips its correction.
constexpr float minInc = 0.000001f;
constexpr float maxLayoutInc = 0.49f;
constexpr float maxSampleInc = 0.499f;
constexpr float silentAmp = 0.0001f;
constexpr float driftDepth = 0.0035f;
constexpr float centrePan = 0.7071f;

// Layout increments are held to minInc..0.49 cycles per sample; the per-sample step with drift and
// pitch may reach 0.499.
float limitInc(float t) noexcept { return t < minInc ? minInc : std::min(t, maxLayoutInc); }

} // namespace

// Near a wrap, within one step on either side, a quadratic residual is subtracted from the naive
// saw. Example: p = 0.002 and dt = 0.01 give t = 0.2 and s = −0.996 + 0.64 = −0.356.
float polyBlepSaw(float& phase, float dt) noexcept
{
    // The correction around the wrap is taken from the phase before it advances.
    auto p = phase;
    auto s = 2.0f * p - 1.0f;
    // Steps below minInc skip the correction, which would otherwise divide by a near-zero dt.
    if (dt >= minInc)
    {
        if (p < dt)
        {
            const auto t = p / dt;
            s -= 2.0f * t - t * t - 1.0f;
        }
        else if (p > 1.0f - dt)
        {
            const auto t = (p - 1.0f) / dt;
            s -= t * t + 2.0f * t + 1.0f;
        }
    }

    p += dt;
    if (p >= 1.0f)
        p -= 1.0f;
    phase = p;
    return s;
}

void SuperSawCore::prepare(double newSampleRate)
{
    // Rates at or below 1, and NaN, become 1.
    const auto fs = newSampleRate > 1.0 ? newSampleRate : 1.0;
    sampleRate = fs;
    const auto fsf = static_cast<float>(fs);

    // Smoothing over 3 ms, drift smoothing over 0.4 s, and new drift targets every 0.35 s.
    smoothCoef = 1.0f - std::exp(-1.0f / (0.003f * fsf));
    driftSmoothCoef = 1.0f - std::exp(-1.0f / (0.4f * fsf));
    driftInterval = std::max(1, static_cast<int>(0.35 * fs));
    lowpassCoef = lowpassHz > 0.0f ? 1.0f - std::exp(-juce::MathConstants<float>::twoPi * lowpassHz / fsf) : 0.0f;

    for (auto* hp : {&hpL, &hpR})
    {
        hp->sampleRate = fs;
        hp->reset();
    }

    // A system-random seed makes each prepare differ; seedRandom afterwards makes the draws
    // repeatable.
    random.setSeed(juce::Random::getSystemRandom().nextInt64());
    reset();
}

void SuperSawCore::reset()
{
    inc.fill(0.0f);
    targetInc.fill(0.0f);
    amp.fill(0.0f);
    targetAmp.fill(0.0f);
    driftValue.fill(0.0f);
    driftTarget.fill(0.0f);
    for (auto* pans : {&panL, &panR, &targetPanL, &targetPanR})
        pans->fill(centrePan);

    for (auto& p : phase)
        p = random.nextFloat();

    hpL.reset();
    hpR.reset();
    lpStateL = lpStateR = 0.0f;
    norm = targetNorm = 1.0f;
    commonDrift = 0.0f;
    driftCounter = 0;
    // The next process recomputes the layout and jumps every smoothed value to it.
    dirty = snapToTargets = true;
}

void SuperSawCore::panicReset()
{
    reset();
    // Also restores pitchMod, which reset leaves alone.
    pitchMod = 1.0f;
}

void SuperSawCore::seedRandom(juce::int64 seed)
{
    random.setSeed(seed);
    reset();
}

void SuperSawCore::noteStarted()
{
    if (!keepPhasesOnNoteStart)
        for (auto& p : phase)
            p = random.nextFloat();

    // The drift starts on its target, without a glide.
    for (int i = 0; i < maxSlots; ++i)
        driftValue[(size_t) i] = driftTarget[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
    commonDrift = 2.0f * random.nextFloat() - 1.0f;

    hpL.reset();
    hpR.reset();
    lpStateL = lpStateR = 0.0f;
    dirty = snapToTargets = true;
}

void SuperSawCore::setFrequency(float hz)
{
    const auto v = hz < 20.0f ? 20.0f : std::min(hz, 20000.0f);
    // The value is clamped first, and any exact change marks a refresh.
    if (v != frequency)
    {
        frequency = v;
        dirty = true;
    }
}

// Small wobbles of a host-smoothed parameter must not recompute the layout every block.
bool SuperSawCore::applyWithTolerance(float& stored, float input) noexcept
{
    const auto v = juce::jlimit(0.0f, 1.0f, input);
    // The input is clamped first; only a move above 0.00001 is stored and reported.
    if (std::abs(v - stored) > 0.00001f)
    {
        stored = v;
        return true;
    }
    return false;
}

void SuperSawCore::setDetune(float amount) { dirty |= applyWithTolerance(detune, amount); }
void SuperSawCore::setMix(float amount) { dirty |= applyWithTolerance(mix, amount); }
void SuperSawCore::setWidth(float amount) { dirty |= applyWithTolerance(width, amount); }
void SuperSawCore::setTight(float amount) { dirty |= applyWithTolerance(tight, amount); }
// Drift and pitchMod are read per sample and need no refresh.
void SuperSawCore::setDrift(float amount) { drift = juce::jlimit(0.0f, 1.0f, amount); }
void SuperSawCore::setPitchMod(float ratio) { pitchMod = juce::jlimit(0.25f, 4.0f, ratio); }

void SuperSawCore::setVoiceCount(int count)
{
    const auto n = std::max(std::min(count, maxSlots), 1);
    if (n != voiceCount)
    {
        voiceCount = n;
        dirty = true;
    }
}

// The base class has no high-pass; models override this.
float SuperSawCore::highpassRatio(float) const { return 0.0f; }

void SuperSawCore::refreshLayout()
{
    std::array<Slot, maxSlots> slots{};
    // layout fills only the first voiceCount slots.
    layout(voiceCount, detune, mix, width, slots.data());

    const auto n = voiceCount;
    const auto f = frequency;
    const auto fsf = static_cast<float>(sampleRate);
    auto sumOfSquares = 0.0f;

    for (int i = 0; i < maxSlots; ++i)
    {
        const auto s = (size_t) i;
        if (i < n)
        {
            const auto& slot = slots[s];
            targetInc[s] = limitInc(f * slot.ratio / fsf);
            targetAmp[s] = slot.gain;
            // A pan below −1 is hard left. Otherwise pan is capped at +1 and given equal-power
            // gains: q = 0 gives √0.5 ≈ 0.7071 on each side, matching centrePan, and q = 1 gives 0
            // and 1.
            if (slot.pan < -1.0f)
            {
                targetPanL[s] = 1.0f;
                targetPanR[s] = 0.0f;
            }
            else
            {
                const auto q = std::min(slot.pan, 1.0f);
                targetPanL[s] = std::sqrt((1.0f - q) * 0.5f);
                targetPanR[s] = std::sqrt((q + 1.0f) * 0.5f);
            }
            sumOfSquares += slot.gain * slot.gain;
        }
        else
        {
            // Silent slots keep tracking the note so that they fade in at the right pitch.
            targetInc[s] = limitInc(f / fsf);
            targetAmp[s] = 0.0f;
        }
    }

    // Scales the sum to unit total power. Example: seven slots of gain 1 give 1/√7 ≈ 0.378. The
    // floor keeps an all-zero layout finite.
    targetNorm = 1.0f / std::sqrt(std::max(sumOfSquares, 0.000001f));

    // The high-pass follows the note and tight only, never the per-sample pitch modulation.
    const auto r = highpassRatio(tight);
    highpassOn = r > 0.0f;
    if (highpassOn)
    {
        const auto fc = std::max(r * f, 20.0f);
        for (auto* hp : {&hpL, &hpR})
        {
            hp->k = 1.4142f;
            hp->setCutoff(fc);
        }
    }

    if (snapToTargets)
    {
        inc = targetInc;
        amp = targetAmp;
        panL = targetPanL;
        panR = targetPanR;
        norm = targetNorm;
        snapToTargets = false;
    }

    dirty = false;
}

void SuperSawCore::drawDriftTargets()
{
    for (auto& t : driftTarget)
        t = 2.0f * random.nextFloat() - 1.0f;
}

void SuperSawCore::process(float& left, float& right)
{
    if (dirty)
        refreshLayout();

    // reset leaves the counter at 0, so the first sample after it draws new targets at once.
    if (--driftCounter <= 0)
    {
        driftCounter = driftInterval;
        drawDriftTargets();
    }

    // Drift depth is 0.35 % of the increment, scaled by the drift setting and by the model's
    // driftScale.
    const auto depth = driftDepth * drift * driftScale;
    const auto common = 0.3f * commonDrift;
    auto sumL = 0.0f;
    auto sumR = 0.0f;

    for (size_t i = 0; i < (size_t) maxSlots; ++i)
    {
        driftValue[i] += (driftTarget[i] - driftValue[i]) * driftSmoothCoef;
        amp[i] += (targetAmp[i] - amp[i]) * smoothCoef;

        // A faded-out slot freezes its phase and sits on its targets, ready to fade back in.
        if (targetAmp[i] == 0.0f && amp[i] < silentAmp)
        {
            amp[i] = 0.0f;
            inc[i] = targetInc[i];
            panL[i] = targetPanL[i];
            panR[i] = targetPanR[i];
            continue;
        }

        inc[i] += (targetInc[i] - inc[i]) * smoothCoef;
        panL[i] += (targetPanL[i] - panL[i]) * smoothCoef;
        panR[i] += (targetPanR[i] - panR[i]) * smoothCoef;

        // Drift mixes 0.7 of the slot's own value with 0.3 of the shared common value, then
        // pitchMod applies, with the step capped at 0.499.
        const auto dt = std::min(inc[i] * (1.0f + depth * (0.7f * driftValue[i] + common)) * pitchMod, maxSampleInc);

        const auto v = amp[i] * polyBlepSaw(phase[i], dt);
        sumL += v * panL[i];
        sumR += v * panR[i];
    }

    norm += (targetNorm - norm) * smoothCoef;
    auto l = sumL * norm;
    auto r = sumR * norm;

    if (highpassOn)
    {
        l = hpL.processHighpass(l);
        r = hpR.processHighpass(r);
    }

    if (lowpassCoef > 0.0f)
    {
        lpStateL += (l - lpStateL) * lowpassCoef;
        lpStateR += (r - lpStateR) * lowpassCoef;
        l = lpStateL;
        r = lpStateR;
    }

    // Saturation runs only when the model sets satDrive above 1.
    if (satDrive > 1.0f)
    {
        l = satGain * saturate(satDrive * l);
        r = satGain * saturate(satDrive * r);
    }

    // The output is assigned, not added.
    left = l * outGain;
    right = r * outGain;
}
} // namespace reference
