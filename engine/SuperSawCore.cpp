#include "engine/SuperSawCore.h"

#include "engine/DspConstants.h"
#include "engine/OnePole.h"
#include "engine/Saturation.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float minInc = 0.000001f;
constexpr float maxLayoutInc = 0.49f;
constexpr float driftDepth = 0.0035f;
constexpr float centrePan = 0.7071f;

float limitInc(float t) noexcept { return t < minInc ? minInc : std::min(t, maxLayoutInc); }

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
    dirty = snapToTargets = restarting = true;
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
void SuperSawCore::setPitchMod(float ratio) { pitchMod = SlotStack::limitPitch(ratio); }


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
    if (numSamples <= 0)
        return;

    if (dirty)
        refreshLayout();

    for (int done = 0; done < numSamples; done += maxRun)
    {
        const int n = std::min(numSamples - done, maxRun);
        renderSlots(left + done, right + done, n, pitchRatios != nullptr ? pitchRatios + done : nullptr);
    }
    renderOutputStages(left, right, numSamples);
}

SuperSawCore::RunStart SuperSawCore::beginRun() noexcept
{
    RunStart start;
    start.refreshed = dirty;
    if (dirty)
        refreshLayout();
    start.restarts = restarting;
    restarting = false;
    return start;
}

CoreOutputStages::Settings SuperSawCore::outputSettings() const noexcept
{
    return {targetNorm, smoothCoef, highpassOn, hpL.k, hpL.a1, hpL.a2, hpL.a3, lowpassCoef, satDrive, satGain, outGain};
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
    if (driftCounter <= 1)
    {
        drawDriftTargets();
        driftCounter = driftInterval + 1;
    }
}

void SuperSawCore::renderSlots(float* sumL, float* sumR, int numSamples, const float* pitchRatios)
{
    // Each ratio limited in a loop of its own with no store to a member,
    // so that it runs as vector code.
    std::array<float, maxRun> ratios;
    if (pitchRatios != nullptr && numSamples > 0)
    {
        for (int i = 0; i < numSamples; ++i)
            ratios[(size_t) i] = SlotStack::limitPitch(pitchRatios[i]);
        pitchMod = ratios[(size_t) numSamples - 1];
    }
    else
        std::fill(ratios.begin(), ratios.begin() + numSamples, pitchMod);

    // The drift clock splits the run: the sample on which the counter runs out draws new
    // targets before its slots advance.
    auto slots = slotRun();
    for (int done = 0; done < numSamples;)
    {
        drawDriftIfDue();
        const int n = std::min(numSamples - done, samplesBeforeDrift());
        slots.numSamples = n;
        slots.pitchMod = ratios.data() + done;
        stack.render(slots, sumL + done, sumR + done);
        countSlotSamples(n);
        done += n;
    }
}

CoreOutputStages::Stages<float, bool> SuperSawCore::stages() const noexcept
{
    const auto settings = outputSettings();
    return {settings.highpassK, settings.highpassA1, settings.highpassA2, settings.highpassA3, settings.lowpassCoef,
            settings.satDrive, settings.satGain, settings.outGain, highpassOn, lowpassCoef > 0.0f, satDrive > 1.0f};
}

// Normalisation, then the stages after it, of each sample. One loop rather than a pass per stage, so
// that the stages' recurrences of neighbouring samples overlap.
void SuperSawCore::renderOutputStages(float* left, float* right, int numSamples) noexcept
{
    const auto c = stages();
    auto n = norm;
    CoreOutputStages::State<float> l{hpL.ic1eq, hpL.ic2eq, lpStateL}, r{hpR.ic1eq, hpR.ic2eq, lpStateR};

    CoreOutputStages::withStages(c.highpassOn, c.lowpassOn, c.saturationOn, [&](auto highpass, auto lowpass, auto saturation) {
        constexpr bool h = decltype(highpass)::value, lp = decltype(lowpass)::value;
        constexpr bool sat = decltype(saturation)::value;
        // Copies local to the loop stay in registers: the stores to the channels could alias the
        // captured ones.
        auto gain = n;
        auto stateL = l, stateR = r;
        const auto running = c;
        const auto target = targetNorm, coef = smoothCoef;
        for (int i = 0; i < numSamples; ++i)
        {
            gain = OnePole::step(gain, target, coef);
            left[i] = CoreOutputStages::process<h, lp, sat>(left[i] * gain, stateL, running);
            right[i] = CoreOutputStages::process<h, lp, sat>(right[i] * gain, stateR, running);
        }
        n = gain;
        l = stateL;
        r = stateR;
    });

    norm = n;
    hpL.ic1eq = l.highpassIc1;
    hpL.ic2eq = l.highpassIc2;
    lpStateL = l.lowpass;
    hpR.ic1eq = r.highpassIc1;
    hpR.ic2eq = r.highpassIc2;
    lpStateR = r.lowpass;
}
