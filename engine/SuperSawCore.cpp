/*
 * Keeps one super-saw oscillator's settings and turns them into per-slot target increments, gains
 * and pans for its slot stack, which a voice group renders. Each setter marks the layout dirty
 * only on a real change. beginRun, called at the start of each run, then recomputes the layout
 * through the model's layout() and reports whether the output stages take new settings or restart.
 * reset and noteStarted make the next refresh jump the stack onto its targets instead of gliding.
 * A countdown of samples redraws random drift targets every driftInterval samples.
 */
#include "engine/SuperSawCore.h"

#include "engine/DspConstants.h"
#include "engine/OnePole.h"
#include "engine/Saturation.h"

#include <algorithm>
#include <cmath>

namespace
{
// Increments are cycles per sample (frequency / sample rate): kept above zero and capped at 0.49,
// just under half a cycle per sample.
constexpr float minInc = 0.000001f;
constexpr float maxLayoutInc = 0.49f;
constexpr float driftDepth = 0.0035f;
constexpr float centrePan = 0.7071f;

// For example, 440 Hz at 44100 Hz gives 0.009977, which passes unchanged, while 30000 Hz at 44100
// Hz gives 0.68, which is capped to 0.49.
float limitInc(float t) noexcept { return t < minInc ? minInc : std::min(t, maxLayoutInc); }

} // namespace

void SuperSawCore::prepare(double newSampleRate)
{
    // Rates of 1 or less, and NaN, fall back to 1 Hz, so the coefficients below stay finite.
    const auto fs = newSampleRate > 1.0 ? newSampleRate : 1.0;
    sampleRate = fs;
    const auto fsf = static_cast<float>(fs);

    smoothCoef = OnePole::coefficient(0.003f, fsf);
    driftSmoothCoef = OnePole::coefficient(0.4f, fsf);
    // At 44100 Hz this gives 15435 samples between drift draws; it is at least 1 even at the
    // smallest rate.
    driftInterval = std::max(1, static_cast<int>(0.35 * fs));
    // One-pole coefficient 1 - exp(-2 pi fc / fs); a model with lowpassHz 0 leaves it at 0, which
    // means off.
    lowpassCoef = lowpassHz > 0.0f ? 1.0f - std::exp(-DspConstants::twoPiF * lowpassHz / fsf) : 0.0f;

    highpass.sampleRate = fs;

    // A fresh seed on each prepare gives new phases; seedRandom replaces it for repeatable runs.
    random.setSeed(juce::Random::getSystemRandom().nextInt64());
    reset();
}

void SuperSawCore::reset()
{
    // All lanes, the padding past the 13 slots too: it stays silent on finite values.
    for (auto* lanes : {&stack.inc, &stack.targetInc, &stack.amp, &stack.targetAmp, &stack.driftValue, &stack.driftTarget})
        lanes->fill(0.0f);
    // 0.7071 is sqrt(0.5), the equal-power centre that refreshLayout computes for pan 0.
    for (auto* pans : {&stack.panL, &stack.panR, &stack.targetPanL, &stack.targetPanR})
        pans->fill(centrePan);

    for (int i = 0; i < maxSlots; ++i)
        stack.phase[(size_t) i] = random.nextFloat();

    targetNorm = 1.0f;
    commonDrift = 0.0f;
    driftCounter = 0;
    // The next beginRun refreshes the layout, snaps the stack to it and tells the group to restart
    // its output stages.
    dirty = snapToTargets = restarting = true;
}

void SuperSawCore::panicReset() { reset(); }

void SuperSawCore::seedRandom(juce::int64 seed)
{
    random.setSeed(seed);
    reset();
}

void SuperSawCore::noteStarted()
{
    if (!keepPhasesOnNoteStart)
        for (int i = 0; i < maxSlots; ++i)
            stack.phase[(size_t) i] = random.nextFloat();

    // The drift starts on its target, without a glide.
    for (int i = 0; i < maxSlots; ++i)
        stack.driftValue[(size_t) i] = stack.driftTarget[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
    // Drift values are drawn in -1..1; slotRun scales the common one by 0.3.
    commonDrift = 2.0f * random.nextFloat() - 1.0f;

    // Its output stages' filters are cleared in the lanes, where they restart.
    dirty = snapToTargets = restarting = true;
}

void SuperSawCore::setFrequency(float hz)
{
    const auto v = hz < 20.0f ? 20.0f : std::min(hz, 20000.0f);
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
    // Each input is clamped to 0..1; changes of 0.00001 or less are dropped and report no change,
    // so no refresh follows.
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
void SuperSawCore::setDrift(float amount) { drift = juce::jlimit(0.0f, 1.0f, amount); }

void SuperSawCore::setVoiceCount(int count)
{
    // Clamped to 1..maxSlots (13).
    const auto n = std::max(std::min(count, maxSlots), 1);
    if (n != voiceCount)
    {
        voiceCount = n;
        dirty = true;
    }
}

// The default has no high-pass.
float SuperSawCore::highpassRatio(float) const { return 0.0f; }

void SuperSawCore::refreshLayout()
{
    std::array<Slot, maxSlots> layoutSlots{};
    // Only the first voiceCount slots are filled and read below.
    layout(voiceCount, detune, mix, width, layoutSlots.data());

    const auto n = voiceCount;
    const auto f = frequency;
    const auto fsf = static_cast<float>(sampleRate);
    auto sumOfSquares = 0.0f;

    for (int i = 0; i < SlotStack::lanes; ++i)
    {
        const auto s = (size_t) i;
        if (i < n)
        {
            const auto& slot = layoutSlots[s];
            // For example, 440 Hz, ratio 1.01 and 48000 Hz give a target increment of 0.009258.
            stack.targetInc[s] = limitInc(f * slot.ratio / fsf);
            stack.targetAmp[s] = slot.gain;
            // A pan below -1 is sent fully left. Otherwise equal-power: pan 0 gives 0.7071 on both
            // sides, +1 gives L 0 and R 1.
            if (slot.pan < -1.0f)
            {
                stack.targetPanL[s] = 1.0f;
                stack.targetPanR[s] = 0.0f;
            }
            else
            {
                const auto q = std::min(slot.pan, 1.0f);
                stack.targetPanL[s] = std::sqrt((1.0f - q) * 0.5f);
                stack.targetPanR[s] = std::sqrt((q + 1.0f) * 0.5f);
            }
            sumOfSquares += slot.gain * slot.gain;
        }
        else
        {
            // Silent slots keep tracking the note so that they fade in at the right pitch.
            stack.targetInc[s] = limitInc(f / fsf);
            stack.targetAmp[s] = 0.0f;
        }
    }

    // Three slots of gain 1 give 1/sqrt(3) = 0.577. The floor keeps an all-silent layout finite,
    // at 1000.
    targetNorm = 1.0f / std::sqrt(std::max(sumOfSquares, 0.000001f));

    // The high-pass follows the note and tight only, never the per-sample pitch modulation.
    const auto r = highpassRatio(tight);
    highpassOn = r > 0.0f;
    if (highpassOn)
    {
        highpass.k = 1.4142f;
        // The cutoff is the ratio times the note frequency, never below 20 Hz.
        highpass.setCutoff(std::max(r * f, 20.0f));
    }

    // After reset or noteStarted the current values jump to the new targets; otherwise they glide
    // there at smoothCoef per sample.
    if (snapToTargets)
    {
        stack.inc = stack.targetInc;
        stack.amp = stack.targetAmp;
        stack.panL = stack.targetPanL;
        stack.panR = stack.targetPanR;
        snapToTargets = false;
    }

    dirty = false;
}

void SuperSawCore::drawDriftTargets()
{
    for (int i = 0; i < maxSlots; ++i)
        stack.driftTarget[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
}

SuperSawCore::RunStart SuperSawCore::beginRun() noexcept
{
    RunStart start;
    // Tells the group whether to reload outputSettings for this run.
    start.refreshed = dirty;
    if (dirty)
        refreshLayout();
    // The restart is reported to exactly one run, then cleared.
    start.restarts = restarting;
    restarting = false;
    return start;
}

CoreOutputStages::Settings SuperSawCore::outputSettings() const noexcept
{
    return {targetNorm, smoothCoef, highpassOn, highpass.k, highpass.a1, highpass.a2, highpass.a3, lowpassCoef, satDrive,
            satGain, outGain};
}

SlotStack::Run SuperSawCore::slotRun() const noexcept
{
    SlotStack::Run slots;
    slots.driftDepth = driftDepth * drift * driftScale;
    slots.commonDrift = 0.3f * commonDrift;
    slots.smoothCoef = smoothCoef;
    slots.driftSmoothCoef = driftSmoothCoef;
    return slots;
}

void SuperSawCore::drawDriftIfDue() noexcept
{
    // After reset the counter is 0, so targets are drawn before the first sample. It is then set
    // to interval + 1, so samplesBeforeDrift reports interval (15435 at 44100 Hz), and after that
    // many samples the counter is 1 and due again.
    if (driftCounter <= 1)
    {
        drawDriftTargets();
        driftCounter = driftInterval + 1;
    }
}
