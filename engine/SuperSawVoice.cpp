#include "engine/SuperSawVoice.h"

#include "engine/VectorMath.h"
#include "engine/LfoPitchRatios.h"
#include "engine/Saturation.h"

#include "engine/ChoiceIndex.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int numModels = 4;
constexpr float minCutoffHz = 20.0f;
constexpr float maxCutoffHz = 20000.0f;
constexpr float middleCHz = 261.6256f;
constexpr float outputScale = 0.35f;
constexpr float secondStageDamping = 1.4142f;

float smoothingCoef(float seconds, double sampleRate) noexcept
{
    return 1.0f - std::exp(-1.0f / (seconds * static_cast<float>(sampleRate)));
}

// One step of a one-pole glide.
float glideStep(float value, float target, float coef) noexcept { return value + (target - value) * coef; }

// numSamples glide steps, each value written out. A value that one step leaves unchanged stays
// unchanged (on its target, or as close as single precision takes it), so it is only copied.
void glideRun(float& value, float target, float coef, float* out, int numSamples) noexcept
{
    if (glideStep(value, target, coef) == value)
    {
        std::fill(out, out + numSamples, value);
        return;
    }
    for (int k = 0; k < numSamples; ++k)
        out[k] = value = glideStep(value, target, coef);
}

// numSamples values of a framework smoother; one that is not ramping just holds its target.
template <typename Smoother>
void smoothRun(Smoother& smoother, float* out, int numSamples) noexcept
{
    if (!smoother.isSmoothing())
    {
        std::fill(out, out + numSamples, smoother.getTargetValue());
        return;
    }
    for (int k = 0; k < numSamples; ++k)
        out[k] = smoother.getNextValue();
}

// A framework smoother holding a non-finite value restarts on the given one.
template <typename Smoother>
void restartIfNotFinite(Smoother& smoother, float value) noexcept
{
    if (!std::isfinite(smoother.getCurrentValue()) || !std::isfinite(smoother.getTargetValue()))
        smoother.setCurrentAndTargetValue(value);
}
} // namespace

SuperSawVoice::SuperSawVoice(juce::AudioProcessorValueTreeState& tree, const LfoBus& bus, LfoPitchRatios& ratios,
                             DiagCounters& counters)
    : lfoBus(bus), pitchRatios(ratios), diag(counters)
{
    const auto handle = [&tree](const char* id) { return Param(tree, id); };

    spreadParam = handle("spread");
    mixParam = handle("mix");
    widthParam = handle("width");
    voiceCountParam = handle("voiceCount");
    subLevelParam = handle("subLevel");
    noiseLevelParam = handle("noiseLevel");
    tightParam = handle("tight");
    driftParam = handle("drift");
    oscModelParam = handle("oscModel");
    cutoffParam = handle("cutoff");
    resonanceParam = handle("resonance");
    envAmountParam = handle("envAmount");
    driveParam = handle("drive");
    keytrackParam = handle("keytrack");
    filterSlopeParam = handle("filterSlope");
    lfoPitchParam = handle("lfoPitch");
    lfoFilterParam = handle("lfoFilter");
    lfoAmpParam = handle("lfoAmp");
    attackParam = handle("attack");
    decayParam = handle("decay");
    sustainParam = handle("sustain");
    releaseParam = handle("release");
    fAttackParam = handle("fAttack");
    fDecayParam = handle("fDecay");
    fSustainParam = handle("fSustain");
    fReleaseParam = handle("fRelease");

    // Independent seeds, so the two channels' noise is uncorrelated.
    noiseRandomL.setSeed(juce::Random::getSystemRandom().nextInt64());
    noiseRandomR.setSeed(juce::Random::getSystemRandom().nextInt64());
}

void SuperSawVoice::prepare(double sampleRate)
{
    const double fs = std::max(sampleRate, 1.0);

    for (auto* model : models)
        model->prepare(fs);

    crossfadeLength = std::max(1, static_cast<int>(0.012 * fs));
    crossfadeRemaining = 0;
    currentModel = previousModel = 0;

    subPhase = 0.0f;
    subSampleRate = fs;
    for (auto* stage : {&filterL1, &filterL2, &filterR1, &filterR2})
    {
        stage->reset();
        stage->sampleRate = fs;
    }

    ampEnv.prepare(fs);
    filterEnv.prepare(fs);

    cutoffSmoothed.reset(fs, 0.02);
    resonanceSmoothed.reset(fs, 0.02);
    driveSmoothed.reset(fs, 0.02);
    driveSmoothed.setCurrentAndTargetValue(driveParam->load());

    velocitySmoothCoef = smoothingCoef(0.003f, fs);
    lfoDepthSmoothCoef = smoothingCoef(0.01f, fs);
}

void SuperSawVoice::seedRandomGenerators(juce::int64 seed)
{
    for (auto* model : models)
        model->seedRandom(seed++);
    noiseRandomL.setSeed(seed++);
    noiseRandomR.setSeed(seed);
}

bool SuperSawVoice::canPlaySound(juce::SynthesiserSound* sound)
{
    return dynamic_cast<SuperSawSound*>(sound) != nullptr;
}

void SuperSawVoice::startNote(int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    // A voice still sounding or releasing (a stolen one too) continues legato.
    const bool idleStart = ampEnv.isIdle();

    noteFrequency = static_cast<float>(juce::MidiMessage::getMidiNoteInHertz(midiNoteNumber, 440.0));
    targetVelocity = velocity;
    quickRelease = false;
    pitchBendRatio = bendRatio(currentPitchWheelPosition);
    retune();

    if (idleStart)
    {
        models[static_cast<size_t>(currentModel)]->noteStarted();
        crossfadeRemaining = 0;
        samplesSinceNoteOn = 0;
        subPhase = 0.0f;
        resetFilters();

        cutoffSmoothed.setCurrentAndTargetValue(std::max(cutoffParam->load(), minCutoffHz));
        resonanceSmoothed.setCurrentAndTargetValue(resonanceParam->load());
        driveSmoothed.setCurrentAndTargetValue(driveParam->load());
        smoothedVelocity = targetVelocity;

        lfoPitchDepth = 2.0f * lfoPitchParam->load();
        lfoFilterDepth = 2.0f * lfoFilterParam->load();
        lfoAmpDepth = lfoAmpParam->load();

        filterUpdateCounter = 0;
    }

    updateEnvelopeParameters();
    ampEnv.noteOn();
    filterEnv.noteOn();
}

void SuperSawVoice::stopNote(float, bool allowTailOff)
{
    // The note is cleared by rendering once the amplitude envelope is idle, not here.
    quickRelease = !allowTailOff;
    updateEnvelopeParameters();
    ampEnv.noteOff();
    filterEnv.noteOff();
}

void SuperSawVoice::pitchWheelMoved(int newPitchWheelValue)
{
    pitchBendRatio = bendRatio(newPitchWheelValue);
    retune();
}

void SuperSawVoice::controllerMoved(int, int) {}

float SuperSawVoice::bendRatio(int wheelPosition) noexcept
{
    return static_cast<float>(std::pow(2.0, 2.0 * (wheelPosition - 8192) / 8192.0 / 12.0));
}

void SuperSawVoice::updateEnvelopeParameters()
{
    constexpr float quickReleaseSeconds = 0.005f;
    ampEnv.setParameters(attackParam->load(), decayParam->load(), sustainParam->load(),
                         quickRelease ? quickReleaseSeconds : releaseParam->load());
    filterEnv.setParameters(fAttackParam->load(), fDecayParam->load(), fSustainParam->load(),
                            quickRelease ? quickReleaseSeconds : fReleaseParam->load());
}

void SuperSawVoice::retune()
{
    const float bent = noteFrequency * pitchBendRatio;
    for (auto* model : models)
        model->setFrequency(bent);
    subFrequency = juce::jlimit(10.0f, 20000.0f, 0.5f * bent);
}

void SuperSawVoice::renderNextBlock(juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (!isVoiceActive())
        return;

    updateEnvelopeParameters();

    cutoffSmoothed.setTargetValue(std::max(cutoffParam->load(), minCutoffHz));
    resonanceSmoothed.setTargetValue(resonanceParam->load());
    driveSmoothed.setTargetValue(driveParam->load());

    const int model = choiceIndex(oscModelParam->load(), numModels);
    if (model != currentModel)
    {
        // A change during a crossfade fades from the model that was current; the older one stops.
        previousModel = currentModel;
        currentModel = model;
        models[static_cast<size_t>(model)]->noteStarted();
        crossfadeRemaining = samplesSinceNoteOn < crossfadeLength ? 0 : crossfadeLength;
    }

    const int saws = juce::roundToInt(voiceCountParam->load());
    const float spread = spreadParam->load(), mix = mixParam->load(), width = widthParam->load();
    const float tight = tightParam->load(), drift = driftParam->load();
    for (auto* m : models)
    {
        m->setVoiceCount(saws);
        m->setDetune(spread);
        m->setMix(mix);
        m->setWidth(width);
        m->setTight(tight);
        m->setDrift(drift);
    }

    CallValues call;
    call.subLevel = subLevelParam->load();
    call.noiseLevel = noiseLevelParam->load();
    call.envAmount = envAmountParam->load();
    call.keyTrackFactor = std::pow(noteFrequency / middleCHz, keytrackParam->load());
    call.steep = filterSlopeParam->load() > 0.5f;
    call.pitchDepthTarget = 2.0f * lfoPitchParam->load();
    call.filterDepthTarget = 2.0f * lfoFilterParam->load();
    call.ampDepthTarget = lfoAmpParam->load();
    call.halfBentFrequency = 0.5f * noteFrequency * pitchBendRatio;

    // A depth that one glide step leaves unchanged stays so for the whole call: its ratios are the
    // block's shared ones.
    const bool pitchDepthHeld = glideStep(lfoPitchDepth, call.pitchDepthTarget, lfoDepthSmoothCoef) == lfoPitchDepth;
    call.sharedPitchRatios = pitchDepthHeld && lfoPitchDepth > 0.0001f ? pitchRatios.ratiosFor(lfoPitchDepth) : nullptr;

    const int numChannels = outputBuffer.getNumChannels();
    float* left = numChannels > 0 ? outputBuffer.getWritePointer(0) : nullptr;
    float* right = numChannels > 1 ? outputBuffer.getWritePointer(1) : nullptr;

    for (int i = startSample; i < startSample + numSamples; i += maxRun)
        renderRun(call, i, std::min(maxRun, startSample + numSamples - i), left, right);

    if (ampEnv.isIdle())
        clearCurrentNote();
}

// Modulation, sub, noise, the update cutoffs and then the oscillators are computed for the whole
// run; drive and filter then go stretch by stretch. Stretches end on the samples that update the
// filter (from counter c the next one is the (8 - c + 1)th sample, or the very first when c is 0),
// so that a safety reset there comes after the stretch's samples, and the oscillators of the rest
// of the run are rendered again from their cleared state.
void SuperSawVoice::renderRun(const CallValues& call, int start, int numSamples, float* left, float* right) noexcept
{
    RunValues values;
    advanceModulation(call, start, numSamples, values);
    renderSubAndNoise(call, values, numSamples);
    warpUpdateCutoffs(call, values, numSamples);
    renderSources(values, 0, numSamples);

    for (int k = 0; k < numSamples;)
    {
        const int untilUpdate = filterUpdateCounter == 0 ? 1 : maxStretch + 1 - filterUpdateCounter;
        const int n = std::min(untilUpdate, numSamples - k);
        renderStretch(call, values, k, n, numSamples);
        k += n;
    }

    for (int k = 0; k < numSamples; ++k)
    {
        const auto s = (size_t) k;
        const int i = start + k;
        if (right != nullptr)
        {
            left[i] += values.gain[s] * values.left[s];
            right[i] += values.gain[s] * values.right[s];
        }
        else if (left != nullptr)
        {
            left[i] += values.gain[s] * 0.5f * (values.left[s] + values.right[s]);
        }
    }
}

// Envelopes, smoothers, velocity, LFO, LFO depths and pitch of every sample of the run, each as
// a loop of its own.
void SuperSawVoice::advanceModulation(const CallValues& call, int start, int numSamples, RunValues& values) noexcept
{
    const auto n = (size_t) numSamples;
    std::array<float, maxRun> ampLevel, velocity, pitchDepth, ampDepth;

    ampEnv.render(ampLevel.data(), numSamples);
    filterEnv.render(values.filterLevel.data(), numSamples);

    smoothRun(cutoffSmoothed, values.cutoff.data(), numSamples);
    smoothRun(resonanceSmoothed, values.resonance.data(), numSamples);
    smoothRun(driveSmoothed, values.drive.data(), numSamples);

    glideRun(smoothedVelocity, targetVelocity, velocitySmoothCoef, velocity.data(), numSamples);

    // The bus is indexed from the start of the host block, whatever stretch is rendered.
    for (size_t s = 0; s < n; ++s)
        values.lfo[s] = lfoBus.valueAt(start + (int) s);

    glideRun(lfoPitchDepth, call.pitchDepthTarget, lfoDepthSmoothCoef, pitchDepth.data(), numSamples);
    glideRun(lfoFilterDepth, call.filterDepthTarget, lfoDepthSmoothCoef, values.filterDepth.data(), numSamples);
    glideRun(lfoAmpDepth, call.ampDepthTarget, lfoDepthSmoothCoef, ampDepth.data(), numSamples);

    if (call.sharedPitchRatios != nullptr)
        for (size_t s = 0; s < n; ++s)
            values.pitchRatio[s] = start + (int) s < lfoBus.numSamples ? call.sharedPitchRatios[start + (int) s] : 1.0f;
    else
        for (size_t s = 0; s < n; ++s)
            values.pitchRatio[s] = LfoPitchRatios::ratio(pitchDepth[s], values.lfo[s]);

    for (size_t s = 0; s < n; ++s)
        values.subFrequency[s] = juce::jlimit(10.0f, 20000.0f, values.pitchRatio[s] * call.halfBentFrequency);

    // Everything of the output gain but the resonance compensation, which the updates may change.
    for (size_t s = 0; s < n; ++s)
        values.gain[s] = ampLevel[s] * velocity[s] * outputScale * (1.0f - (0.5f + 0.5f * values.lfo[s]) * ampDepth[s]);

    samplesSinceNoteOn = std::min(noteAgeLimit, samplesSinceNoteOn + numSamples);
    subFrequency = values.subFrequency[n - 1];
}

// The sub oscillator's phases, then their sines all at once; the noise of both channels.
void SuperSawVoice::renderSubAndNoise(const CallValues& call, RunValues& values, int numSamples) noexcept
{
    const auto n = (size_t) numSamples;
    std::array<float, maxRun> steps, phases;
    const auto rate = static_cast<float>(subSampleRate);
    for (size_t s = 0; s < n; ++s)
        steps[s] = values.subFrequency[s] / rate;

    float phase = subPhase;
    for (size_t s = 0; s < n; ++s)
    {
        phases[s] = phase;
        phase += steps[s];
        // Integer part removed, not 1 subtracted: at low rates one step can exceed a cycle.
        if (phase >= 1.0f)
            phase -= std::floor(phase);
    }
    subPhase = phase;

    // At level 0 the sine would only add a zero: the phase runs on without it.
    values.subOn = call.subLevel != 0.0f;
    if (values.subOn)
    {
        VectorMath::sineOfCycles(phases.data(), values.sub.data(), numSamples);
        for (size_t s = 0; s < n; ++s)
            values.sub[s] = 0.5f * call.subLevel * values.sub[s];
    }

    values.noiseOn = call.noiseLevel > 0.0001f;
    if (values.noiseOn)
        for (size_t s = 0; s < n; ++s)
        {
            const float nl = noiseRandomL.nextFloat();
            const float nr = noiseRandomR.nextFloat();
            values.noiseL[s] = 0.35f * call.noiseLevel * (2.0f * nl - 1.0f);
            values.noiseR[s] = 0.35f * call.noiseLevel * (2.0f * nr - 1.0f);
        }
}

// Samples [from, from + numSamples) of the run, from the oscillators to the filtered signal and
// its output gain.
// The oscillators (and a running crossfade), the sub and the noise of samples from..to, before
// the drive.
void SuperSawVoice::renderSources(RunValues& values, int from, int to) noexcept
{
    const int numSamples = to - from;
    if (numSamples <= 0)
        return;

    const auto first = (size_t) from;
    float* const l = values.left.data() + from;
    float* const r = values.right.data() + from;
    const float* const ratios = values.pitchRatio.data() + from;
    models[static_cast<size_t>(currentModel)]->render(l, r, numSamples, ratios);

    const int fading = std::min(crossfadeRemaining, numSamples);
    if (fading > 0)
    {
        std::array<float, maxRun> fadingL, fadingR;
        models[static_cast<size_t>(previousModel)]->render(fadingL.data(), fadingR.data(), fading, ratios);
        for (int k = 0; k < fading; ++k)
        {
            const auto s = (size_t) k;
            const float t = 1.0f - static_cast<float>(crossfadeRemaining) / static_cast<float>(crossfadeLength);
            --crossfadeRemaining;
            l[k] = fadingL[s] + (l[k] - fadingL[s]) * t;
            r[k] = fadingR[s] + (r[k] - fadingR[s]) * t;
        }
    }

    if (values.subOn)
        for (int k = 0; k < numSamples; ++k)
        {
            l[k] += values.sub[first + (size_t) k];
            r[k] += values.sub[first + (size_t) k];
        }
    if (values.noiseOn)
        for (int k = 0; k < numSamples; ++k)
        {
            l[k] += values.noiseL[first + (size_t) k];
            r[k] += values.noiseR[first + (size_t) k];
        }
}

void SuperSawVoice::renderStretch(const CallValues& call, RunValues& values, int from, int numSamples,
                                  int runLength) noexcept
{
    const int last = from + numSamples - 1;

    // The safety test reads the signal before the drive.
    const float testLeft = values.left[(size_t) last], testRight = values.right[(size_t) last];
    drive(values, from, from + numSamples);

    // Only the stretch's last sample can be an update; the samples after a safety reset there
    // are the reset oscillators' own.
    const bool updateAtEnd = ((filterUpdateCounter + numSamples - 1) & 7) == 0;
    if (updateAtEnd)
    {
        filter(call, values, from, last);
        const auto s = (size_t) last;
        if (!stateIsSafe(testLeft, testRight))
        {
            panicReset();
            values.left[s] = values.right[s] = 0.0f; // what the drive makes of a silenced sample
            renderSources(values, last + 1, runLength);
        }
        updateFilter(values.warpedCutoff[s], values.resonance[s]);
        filter(call, values, last, last + 1);
    }
    else
    {
        filter(call, values, from, from + numSamples);
    }
    filterUpdateCounter = (filterUpdateCounter + numSamples) & 7;
}

// The drive stage of samples [from, to): it reads no state, so it runs as vector code, ahead of
// the filter's recurrences.
void SuperSawVoice::drive(RunValues& values, int from, int to) noexcept
{
    // Undriven throughout (drive at 0, where most patches leave it), the stretch passes unchanged.
    bool anyDriven = false;
    for (int k = from; k < to; ++k)
        anyDriven |= values.drive[(size_t) k] > 0.001f;
    if (!anyDriven)
        return;

    for (int k = from; k < to; ++k)
    {
        const auto s = (size_t) k;
        const float g = 1.0f + 3.0f * values.drive[s];
        const bool driven = values.drive[s] > 0.001f;
        const float l = saturate(g * values.left[s]), r = saturate(g * values.right[s]);
        values.left[s] = driven ? l : values.left[s];
        values.right[s] = driven ? r : values.right[s];
    }
}

// The low-pass stages and the output gain of samples [from, to). The stages run on local copies,
// which the compiler can hold in registers, and are written back at the end.
void SuperSawVoice::filter(const CallValues& call, RunValues& values, int from, int to) noexcept
{
    auto l1 = filterL1, l2 = filterL2, r1 = filterR1, r2 = filterR2;
    const float compensation = resonanceCompensation;

    for (int k = from; k < to; ++k)
    {
        const auto s = (size_t) k;
        float l = l1.processLowpass(values.left[s]);
        float r = r1.processLowpass(values.right[s]);
        if (call.steep)
        {
            l = l2.processLowpass(l);
            r = r2.processLowpass(r);
        }

        values.left[s] = l;
        values.right[s] = r;
        values.gain[s] *= compensation;
    }

    filterL1 = l1;
    filterL2 = l2;
    filterR1 = r1;
    filterR2 = r2;
}

bool SuperSawVoice::stateIsSafe(float left, float right) const noexcept
{
    float stateSum = 0.0f;
    for (const auto* stage : {&filterL1, &filterL2, &filterR1, &filterR2})
        stateSum += std::abs(stage->ic1eq) + std::abs(stage->ic2eq);

    // Written so that a NaN anywhere fails.
    return std::abs(left) < 1000.0f && std::abs(right) < 1000.0f && stateSum < 10000.0f;
}

void SuperSawVoice::panicReset() noexcept
{
    for (auto* model : models)
        model->panicReset();
    crossfadeRemaining = 0;
    resetFilters();

    // No non-finite parameter value reaches a glide, but one caught on a non-finite value by any
    // other way would carry the fault past the reset; finite ones go on untouched.
    for (auto* depth : { &lfoPitchDepth, &lfoFilterDepth, &lfoAmpDepth })
        if (!std::isfinite(*depth))
            *depth = 0.0f;
    restartIfNotFinite(cutoffSmoothed, std::max(cutoffParam->load(), minCutoffHz));
    restartIfNotFinite(resonanceSmoothed, resonanceParam->load());
    restartIfNotFinite(driveSmoothed, driveParam->load());
    diag.voiceResets.fetch_add(1, std::memory_order_relaxed);
}

// The filter's cutoff at an update: never below 0.8 x the bent note, so a closed filter still lets
// the note through.
float SuperSawVoice::updateCutoff(const CallValues& call, const RunValues& values, std::size_t s) const noexcept
{
    const float floorHz = std::max(0.8f * noteFrequency * pitchBendRatio, minCutoffHz);
    const float target = call.keyTrackFactor * values.cutoff[s]
                         * std::exp2(values.lfo[s] * values.filterDepth[s] + 4.0f * call.envAmount * values.filterLevel[s]);
    return floorHz > target ? floorHz : std::min(target, maxCutoffHz);
}

// The warped cutoffs of a run's updates, whose places the update counter already fixes, as one
// vector of tans rather than a library call each.
void SuperSawVoice::warpUpdateCutoffs(const CallValues& call, RunValues& values, int numSamples) const noexcept
{
    std::array<float, maxRun / maxStretch> angles, warped;
    const int first = (maxStretch - filterUpdateCounter) & 7;
    int count = 0;
    for (int k = first; k < numSamples; k += maxStretch)
        angles[(size_t) count++] = TptSvf::cutoffAngle(updateCutoff(call, values, (size_t) k), filterL1.sampleRate);

    VectorMath::tangents(angles.data(), warped.data(), count);
    for (int u = 0; u < count; ++u)
        values.warpedCutoff[(size_t) (first + u * maxStretch)] = warped[(size_t) u];
}

void SuperSawVoice::updateFilter(float g, float resonance) noexcept
{
    resonanceCompensation = resonance <= 0.25f ? 1.0f : 1.0f / (1.0f + 1.2f * (resonance - 0.25f));

    filterL1.k = 2.0f - 1.9f * juce::jlimit(0.0f, 1.0f, resonance);
    filterL2.k = secondStageDamping;
    filterL1.setWarpedCutoff(g);
    filterL2.setWarpedCutoff(g);

    // Both channels share rate, damping and cutoff: copy the coefficients rather than recompute them.
    for (auto [from, to] : {std::pair{&filterL1, &filterR1}, std::pair{&filterL2, &filterR2}})
    {
        to->k = from->k;
        to->a1 = from->a1;
        to->a2 = from->a2;
        to->a3 = from->a3;
    }
}

void SuperSawVoice::resetFilters() noexcept
{
    for (auto* stage : {&filterL1, &filterL2, &filterR1, &filterR2})
        stage->reset();
}
