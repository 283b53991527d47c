#include "engine/SuperSawCore.h"

#include "engine/DspConstants.h"
#include "engine/OnePole.h"
#include "engine/Saturation.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
constexpr float minInc = 0.000001f;
constexpr float maxLayoutInc = 0.49f;
constexpr float driftDepth = 0.0035f;
constexpr float centrePan = 0.7071f;

float limitInc(float t) noexcept { return t < minInc ? minInc : std::min(t, maxLayoutInc); }
float limitPitchMod(float ratio) noexcept { return juce::jlimit(0.25f, 4.0f, ratio); }

} // namespace

void SuperSawCore::prepare(double newSampleRate)
{
    const auto fs = newSampleRate > 1.0 ? newSampleRate : 1.0;
    sampleRate = fs;
    const auto fsf = static_cast<float>(fs);

    smoothCoef = OnePole::coefficient(0.003f, fsf);
    driftSmoothCoef = OnePole::coefficient(0.4f, fsf);
    driftInterval = std::max(1, static_cast<int>(0.35 * fs));
    lowpassCoef = lowpassHz > 0.0f ? 1.0f - std::exp(-DspConstants::twoPiF * lowpassHz / fsf) : 0.0f;

    for (auto* hp : {&hpL, &hpR})
    {
        hp->sampleRate = fs;
        hp->reset();
    }

    random.setSeed(juce::Random::getSystemRandom().nextInt64());
    reset();
}

void SuperSawCore::reset()
{
    // All lanes, the padding past the 13 slots too: it stays silent on finite values.
    for (auto* lanes : {&stack.inc, &stack.targetInc, &stack.amp, &stack.targetAmp, &stack.driftValue, &stack.driftTarget})
        lanes->fill(0.0f);
    for (auto* pans : {&stack.panL, &stack.panR, &stack.targetPanL, &stack.targetPanR})
        pans->fill(centrePan);

    for (int i = 0; i < maxSlots; ++i)
        stack.phase[(size_t) i] = random.nextFloat();

    hpL.reset();
    hpR.reset();
    lpStateL = lpStateR = 0.0f;
    norm = targetNorm = 1.0f;
    commonDrift = 0.0f;
    driftCounter = 0;
    dirty = snapToTargets = true;
}

void SuperSawCore::panicReset()
{
    reset();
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
        for (int i = 0; i < maxSlots; ++i)
            stack.phase[(size_t) i] = random.nextFloat();

    // The drift starts on its target, without a glide.
    for (int i = 0; i < maxSlots; ++i)
        stack.driftValue[(size_t) i] = stack.driftTarget[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
    commonDrift = 2.0f * random.nextFloat() - 1.0f;

    hpL.reset();
    hpR.reset();
    lpStateL = lpStateR = 0.0f;
    dirty = snapToTargets = true;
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
void SuperSawCore::setPitchMod(float ratio) { pitchMod = limitPitchMod(ratio); }

void SuperSawCore::setVoiceCount(int count)
{
    const auto n = std::max(std::min(count, maxSlots), 1);
    if (n != voiceCount)
    {
        voiceCount = n;
        dirty = true;
    }
}

float SuperSawCore::highpassRatio(float) const { return 0.0f; }

void SuperSawCore::refreshLayout()
{
    std::array<Slot, maxSlots> layoutSlots{};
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
            stack.targetInc[s] = limitInc(f * slot.ratio / fsf);
            stack.targetAmp[s] = slot.gain;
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
        stack.inc = stack.targetInc;
        stack.amp = stack.targetAmp;
        stack.panL = stack.targetPanL;
        stack.panR = stack.targetPanR;
        norm = targetNorm;
        snapToTargets = false;
    }

    dirty = false;
}

void SuperSawCore::drawDriftTargets()
{
    for (int i = 0; i < maxSlots; ++i)
        stack.driftTarget[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
}

void SuperSawCore::process(float& left, float& right) { render(&left, &right, 1, nullptr); }

void SuperSawCore::render(float* left, float* right, int numSamples, const float* pitchRatios)
{
    renderSums(left, right, numSamples, pitchRatios);
    renderOutputStages(left, right, numSamples);
}

void SuperSawCore::renderSums(float* left, float* right, int numSamples, const float* pitchRatios)
{
    if (numSamples <= 0)
        return;

    if (dirty)
        refreshLayout();

    for (int done = 0; done < numSamples; done += maxRun)
    {
        const int n = std::min(numSamples - done, maxRun);
        renderSlots(left + done, right + done, n, pitchRatios != nullptr ? pitchRatios + done : nullptr);
    }
}

void SuperSawCore::copyOutputStagesTo(VoiceLanes::CoreStages& lanes, int left, int right) const noexcept
{
    for (const auto& [lane, hp, lowpassState] : {std::tuple{(size_t) left, &hpL, lpStateL}, std::tuple{(size_t) right, &hpR, lpStateR}})
    {
        lanes.norm[lane] = norm;
        lanes.targetNorm[lane] = targetNorm;
        lanes.smoothCoef[lane] = smoothCoef;
        lanes.highpassOn[lane] = highpassOn ? 1.0f : 0.0f;
        lanes.hpK[lane] = hp->k;
        lanes.hpA1[lane] = hp->a1;
        lanes.hpA2[lane] = hp->a2;
        lanes.hpA3[lane] = hp->a3;
        lanes.hpIc1[lane] = hp->ic1eq;
        lanes.hpIc2[lane] = hp->ic2eq;
        lanes.lowpassCoef[lane] = lowpassCoef;
        lanes.lowpassState[lane] = lowpassState;
        lanes.satDrive[lane] = satDrive;
        lanes.satGain[lane] = satGain;
        lanes.outGain[lane] = outGain;
    }
}

void SuperSawCore::copyOutputStagesFrom(const VoiceLanes::CoreStages& lanes, int left) noexcept
{
    const auto l = (size_t) left, r = l + VoiceLanes::maxVoices;
    norm = lanes.norm[l];
    hpL.ic1eq = lanes.hpIc1[l];
    hpL.ic2eq = lanes.hpIc2[l];
    hpR.ic1eq = lanes.hpIc1[r];
    hpR.ic2eq = lanes.hpIc2[r];
    lpStateL = lanes.lowpassState[l];
    lpStateR = lanes.lowpassState[r];
}

void SuperSawCore::renderSlots(float* sumL, float* sumR, int numSamples, const float* pitchRatios)
{
    // Each ratio limited in a loop of its own with no store to a member,
    // so that it runs as vector code.
    std::array<float, maxRun> ratios;
    if (pitchRatios != nullptr && numSamples > 0)
    {
        for (int i = 0; i < numSamples; ++i)
            ratios[(size_t) i] = limitPitchMod(pitchRatios[i]);
        pitchMod = ratios[(size_t) numSamples - 1];
    }
    else
        std::fill(ratios.begin(), ratios.begin() + numSamples, pitchMod);

    SlotStack::Run slots;
    slots.driftDepth = driftDepth * drift * driftScale;
    slots.commonDrift = 0.3f * commonDrift;
    slots.smoothCoef = smoothCoef;
    slots.driftSmoothCoef = driftSmoothCoef;

    // The drift clock splits the run: the sample on which the counter runs out draws new
    // targets before its slots advance.
    for (int done = 0; done < numSamples;)
    {
        if (driftCounter <= 1)
        {
            drawDriftTargets();
            driftCounter = driftInterval + 1;
        }
        const int n = std::min(numSamples - done, driftCounter - 1);
        slots.numSamples = n;
        slots.pitchMod = ratios.data() + done;
        stack.render(slots, sumL + done, sumR + done);
        driftCounter -= n;
        done += n;
    }
}

// Normalisation, high-pass, low-pass, saturation and output gain of each sample. One loop rather
// than a pass per stage, so that the stages' recurrences of neighbouring samples overlap; the
// states run on local copies, which the compiler can hold in registers.
void SuperSawCore::renderOutputStages(float* left, float* right, int numSamples) noexcept
{
    const bool lowpassOn = lowpassCoef > 0.0f;
    const bool saturationOn = satDrive > 1.0f;
    auto n = norm;
    auto hl = hpL, hr = hpR;
    auto lpL = lpStateL, lpR = lpStateR;

    for (int i = 0; i < numSamples; ++i)
    {
        n = OnePole::step(n, targetNorm, smoothCoef);
        auto l = left[i] * n;
        auto r = right[i] * n;

        if (highpassOn)
        {
            l = hl.processHighpass(l);
            r = hr.processHighpass(r);
        }

        if (lowpassOn)
        {
            lpL = OnePole::step(lpL, l, lowpassCoef);
            lpR = OnePole::step(lpR, r, lowpassCoef);
            l = lpL;
            r = lpR;
        }

        if (saturationOn)
        {
            l = satGain * saturate(satDrive * l);
            r = satGain * saturate(satDrive * r);
        }

        left[i] = l * outGain;
        right[i] = r * outGain;
    }

    norm = n;
    hpL = hl;
    hpR = hr;
    lpStateL = lpL;
    lpStateR = lpR;
}
