#include "engine/SuperSawVoice.h"

#include "engine/VectorMath.h"
#include "engine/LfoPitchRatios.h"
#include "engine/OnePole.h"

#include "engine/ChoiceIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int numModels = 4;
constexpr float minCutoffHz = 20.0f;
constexpr float maxCutoffHz = 20000.0f;
constexpr float middleCHz = 261.6256f;
constexpr float outputScale = 0.35f;

// numSamples glide steps, each value written out. A value that one step leaves unchanged stays
// unchanged (on its target, or as close as single precision takes it), so it is only copied.
void glideRun(float& value, float target, float coef, float* out, int numSamples) noexcept
{
    if (OnePole::step(value, target, coef) == value)
    {
        std::fill(out, out + numSamples, value);
        return;
    }
    for (int k = 0; k < numSamples; ++k)
        out[k] = value = OnePole::step(value, target, coef);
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

// numSamples values in [0, 1), at most a run's, from the generator, as that many calls of its
// nextFloat() would return them and leave it: its integers are drawn in one call, and each is
// converted as nextFloat() converts it.
void nextFloats(juce::Random& random, float* out, int numSamples) noexcept
{
    std::array<int, VoiceLanes::maxRun> bits;
    random.fillBitsRandomly(bits.data(), (size_t) numSamples * sizeof(int));
    // nextFloat()'s conversion of an integer, as juce::Random writes it.
    constexpr float range = static_cast<float>(std::numeric_limits<juce::uint32>::max()) + 1.0f;
    for (int k = 0; k < numSamples; ++k)
    {
        const float value = static_cast<float>(static_cast<juce::uint32>(bits[(size_t) k])) / range;
        out[k] = value == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : value;
    }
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
    : lfoBus(bus), pitchRatios(ratios), diag(counters), ownLanes(std::make_unique<VoiceLanes>())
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

    velocitySmoothCoef = OnePole::coefficient(0.003f, static_cast<float>(fs));
    lfoDepthSmoothCoef = OnePole::coefficient(0.01f, static_cast<float>(fs));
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
    SuperSawVoice* const self = this;
    renderTogether(&self, 1, *ownLanes, outputBuffer, startSample, numSamples);
}

// Runs of up to 64 samples, each in four steps: every voice renders its modulation, noise and
// oscillators' saws; kernels run the sub oscillators and the oscillators' output stages of all
// voices; every voice adds its crossfade, sub and noise; one kernel then runs drive, filter and
// gain. A voice whose safety test fails at an update resets and renders the rest of its run again
// while the others wait at the sample they reached. The voices are added into the buffer in list
// order.
void SuperSawVoice::renderTogether(SuperSawVoice* const* voices, int count, VoiceLanes& lanes,
                                   juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) noexcept
{
    const int numChannels = outputBuffer.getNumChannels();
    float* const left = numChannels > 0 ? outputBuffer.getWritePointer(0) : nullptr;
    float* const right = numChannels > 1 ? outputBuffer.getWritePointer(1) : nullptr;

    for (int base = 0; base < count; base += VoiceLanes::maxVoices)
    {
        std::array<SuperSawVoice*, VoiceLanes::maxVoices> sounding{};
        int n = 0;
        for (int i = base; i < std::min(count, base + VoiceLanes::maxVoices); ++i)
            if (voices[i]->beginCall())
                sounding[(size_t) n++] = voices[i];
        lanes.useVoices(n);

        for (int i = startSample; n > 0 && i < startSample + numSamples; i += maxRun)
        {
            const int length = std::min(maxRun, startSample + numSamples - i);
            for (int v = 0; v < n; ++v)
                sounding[(size_t) v]->renderRunSources(i, length, lanes, v);
            lanes.renderSubOscillators(length);
            lanes.renderCoreStages(length);
            for (int v = 0; v < n; ++v)
                sounding[(size_t) v]->finishRunSources(length, lanes, v);

            lanes.beginFilters();
            while (const auto failed = lanes.renderFilters(length, right == nullptr))
                for (int v = 0; v < n; ++v)
                    if ((failed >> v) & 1u)
                        sounding[(size_t) v]->resetInRun(lanes.failedAt(v), length, lanes, v);

            for (int v = 0; v < n; ++v)
                sounding[(size_t) v]->endRun(length, lanes, v);

            // Each sample's sum is held in a register while the voices are added to it.
            for (int k = 0; k < length; ++k)
            {
                const auto& added = lanes.signal[(size_t) k];
                if (right != nullptr)
                {
                    float l = left[i + k], r = right[i + k];
                    for (int v = 0; v < n; ++v)
                    {
                        l += added[(size_t) v];
                        r += added[(size_t) (VoiceLanes::maxVoices + v)];
                    }
                    left[i + k] = l;
                    right[i + k] = r;
                }
                else if (left != nullptr)
                {
                    float l = left[i + k];
                    for (int v = 0; v < n; ++v)
                        l += added[(size_t) v];
                    left[i + k] = l;
                }
            }
        }

        for (int v = 0; v < n; ++v)
            sounding[(size_t) v]->endCall();
    }
}

// The values of the call, read once; false, doing nothing, when the voice has no note.
bool SuperSawVoice::beginCall() noexcept
{
    if (!isVoiceActive())
        return false;

    updateEnvelopeParameters();
    auto& call = callValues;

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
    const bool pitchDepthHeld = OnePole::step(lfoPitchDepth, call.pitchDepthTarget, lfoDepthSmoothCoef) == lfoPitchDepth;
    call.sharedPitchRatios = pitchDepthHeld && lfoPitchDepth > 0.0001f ? pitchRatios.ratiosFor(lfoPitchDepth) : nullptr;
    call.unitPitchRatios = pitchDepthHeld && !(lfoPitchDepth > 0.0001f);
    return true;
}

void SuperSawVoice::endCall()
{
    if (ampEnv.isIdle())
        clearCurrentNote();
}

// Modulation, sub, noise and the update cutoffs of the whole run; then the sounding model's saws,
// whose output stages go into the lanes with the model's state.
void SuperSawVoice::renderRunSources(int start, int numSamples, VoiceLanes& lanes, int v) noexcept
{
    advanceModulation(callValues, start, numSamples, run);
    renderNoise(callValues, run, numSamples);
    warpUpdateCutoffs(callValues, run, numSamples);

    const auto rate = static_cast<float>(subSampleRate);
    for (int k = 0; k < numSamples; ++k)
        lanes.subStep[(size_t) k][(size_t) v] = run.subFrequency[(size_t) k] / rate;
    lanes.subPhase[(size_t) v] = subPhase;

    auto* model = models[static_cast<size_t>(currentModel)];
    model->renderSums(run.left.data(), run.right.data(), numSamples, run.pitchRatio.data());
    const auto l = (size_t) v, r = l + VoiceLanes::maxVoices;
    for (int k = 0; k < numSamples; ++k)
    {
        lanes.signal[(size_t) k][l] = run.left[(size_t) k];
        lanes.signal[(size_t) k][r] = run.right[(size_t) k];
    }
    model->copyOutputStagesTo(lanes.core, (int) l, (int) r);
}

// The crossfade, sub and noise added to the model's output in the lanes; then what the drive and
// filter kernel needs of the run. A voice with nothing to add leaves its lanes as they are.
void SuperSawVoice::finishRunSources(int numSamples, VoiceLanes& lanes, int v) noexcept
{
    const auto l = (size_t) v, r = l + VoiceLanes::maxVoices;
    models[static_cast<size_t>(currentModel)]->copyOutputStagesFrom(lanes.core, v);

    // The sub's sines, all at once; at level 0 the sub adds nothing and its phase runs on alone.
    subPhase = lanes.subPhase[l];
    run.subOn = callValues.subLevel != 0.0f;
    if (run.subOn)
    {
        for (int k = 0; k < numSamples; ++k)
            run.sub[(size_t) k] = lanes.subPhases[(size_t) k][l];
        VectorMath::sineOfCycles(run.sub.data(), run.sub.data(), numSamples);
        for (int k = 0; k < numSamples; ++k)
            run.sub[(size_t) k] = 0.5f * callValues.subLevel * run.sub[(size_t) k];
    }

    if (crossfadeRemaining > 0)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            run.left[(size_t) k] = lanes.signal[(size_t) k][l];
            run.right[(size_t) k] = lanes.signal[(size_t) k][r];
        }
        mixSources(run, 0, numSamples);
        for (int k = 0; k < numSamples; ++k)
        {
            lanes.signal[(size_t) k][l] = run.left[(size_t) k];
            lanes.signal[(size_t) k][r] = run.right[(size_t) k];
        }
    }
    else
        addSubAndNoise(run, 0, numSamples, &lanes.signal[0][l], &lanes.signal[0][r], VoiceLanes::numLanes);

    for (int k = 0; k < numSamples; ++k)
    {
        lanes.drive[(size_t) k][l] = run.drive[(size_t) k];
        lanes.gain[(size_t) k][l] = run.gain[(size_t) k];
    }
    writeFilterLanes(numSamples, lanes, v);
}

// The filter states and coefficients as the run starts, and the cutoff and resonance each of the
// run's updates sets, from which the kernel computes that update's coefficients.
void SuperSawVoice::writeFilterLanes(int numSamples, VoiceLanes& lanes, int v) noexcept
{
    auto& f = lanes.filters;
    const auto l = (size_t) v, r = l + VoiceLanes::maxVoices;
    f.ic1[l] = filterL1.ic1eq;
    f.ic2[l] = filterL1.ic2eq;
    f.ic1b[l] = filterL2.ic1eq;
    f.ic2b[l] = filterL2.ic2eq;
    f.ic1[r] = filterR1.ic1eq;
    f.ic2[r] = filterR1.ic2eq;
    f.ic1b[r] = filterR2.ic1eq;
    f.ic2b[r] = filterR2.ic2eq;
    f.steep[l] = callValues.steep ? 1.0f : 0.0f;
    f.a1[l] = filterL1.a1;
    f.a2[l] = filterL1.a2;
    f.a3[l] = filterL1.a3;
    f.b1[l] = filterL2.a1;
    f.b2[l] = filterL2.a2;
    f.b3[l] = filterL2.a3;
    f.compensation[l] = resonanceCompensation;

    const int first = (updateInterval - filterUpdateCounter) & (updateInterval - 1);
    f.firstUpdate[l] = static_cast<float>(first);
    for (int k = first; k < numSamples; k += updateInterval)
    {
        const auto s = (size_t) k, u = (size_t) (k / updateInterval);
        f.updateCutoff[u][l] = run.warpedCutoff[s];
        f.updateResonance[u][l] = run.resonance[s];
    }
}

// A safety reset at an update: the sample is silenced and the rest of the run's sources are
// rendered again from the reset oscillators, into the voice's lanes.
void SuperSawVoice::resetInRun(int sample, int numSamples, VoiceLanes& lanes, int v) noexcept
{
    panicReset();
    const auto l = (size_t) v, r = l + VoiceLanes::maxVoices;
    lanes.signal[(size_t) sample][l] = lanes.signal[(size_t) sample][r] = 0.0f;
    renderSources(run, sample + 1, numSamples);
    for (int k = sample + 1; k < numSamples; ++k)
    {
        lanes.signal[(size_t) k][l] = run.left[(size_t) k];
        lanes.signal[(size_t) k][r] = run.right[(size_t) k];
    }
    auto& f = lanes.filters;
    for (auto* states : {&f.ic1, &f.ic2, &f.ic1b, &f.ic2b})
        (*states)[l] = (*states)[r] = 0.0f;
}

void SuperSawVoice::endRun(int numSamples, const VoiceLanes& lanes, int v) noexcept
{
    const auto& f = lanes.filters;
    const auto l = (size_t) v, r = l + VoiceLanes::maxVoices;
    filterL1.ic1eq = f.ic1[l];
    filterL1.ic2eq = f.ic2[l];
    filterL2.ic1eq = f.ic1b[l];
    filterL2.ic2eq = f.ic2b[l];
    filterR1.ic1eq = f.ic1[r];
    filterR1.ic2eq = f.ic2[r];
    filterR2.ic1eq = f.ic1b[r];
    filterR2.ic2eq = f.ic2b[r];
    // Both channels' stages share the coefficients; the left records keep them for the next run.
    filterL1.a1 = f.a1[l];
    filterL1.a2 = f.a2[l];
    filterL1.a3 = f.a3[l];
    filterL2.a1 = f.b1[l];
    filterL2.a2 = f.b2[l];
    filterL2.a3 = f.b3[l];
    resonanceCompensation = f.compensation[l];
    filterUpdateCounter = (filterUpdateCounter + numSamples) & (updateInterval - 1);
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

    // The bus is indexed from the start of the host block, whatever sub-block of it is rendered; past its
    // valid values (or without data) it reads 0.
    const int valid = lfoBus.data != nullptr ? std::clamp(lfoBus.numSamples - start, 0, numSamples) : 0;
    if (valid > 0)
        std::copy(lfoBus.data + start, lfoBus.data + start + valid, values.lfo.begin());
    std::fill(values.lfo.begin() + valid, values.lfo.begin() + numSamples, 0.0f);

    glideRun(lfoPitchDepth, call.pitchDepthTarget, lfoDepthSmoothCoef, pitchDepth.data(), numSamples);
    glideRun(lfoFilterDepth, call.filterDepthTarget, lfoDepthSmoothCoef, values.filterDepth.data(), numSamples);
    glideRun(lfoAmpDepth, call.ampDepthTarget, lfoDepthSmoothCoef, ampDepth.data(), numSamples);

    if (call.unitPitchRatios)
    {
        std::fill(values.pitchRatio.begin(), values.pitchRatio.begin() + numSamples, 1.0f);
    }
    else if (call.sharedPitchRatios != nullptr)
    {
        const int shared = std::clamp(lfoBus.numSamples - start, 0, numSamples);
        std::copy(call.sharedPitchRatios + start, call.sharedPitchRatios + start + shared, values.pitchRatio.begin());
        std::fill(values.pitchRatio.begin() + shared, values.pitchRatio.begin() + numSamples, 1.0f);
    }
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

// The noise of both channels.
void SuperSawVoice::renderNoise(const CallValues& call, RunValues& values, int numSamples) noexcept
{
    const auto n = (size_t) numSamples;
    values.noiseOn = call.noiseLevel > 0.0001f;
    if (values.noiseOn)
    {
        nextFloats(noiseRandomL, values.noiseL.data(), numSamples);
        nextFloats(noiseRandomR, values.noiseR.data(), numSamples);
        for (size_t s = 0; s < n; ++s)
        {
            values.noiseL[s] = 0.35f * call.noiseLevel * (2.0f * values.noiseL[s] - 1.0f);
            values.noiseR[s] = 0.35f * call.noiseLevel * (2.0f * values.noiseR[s] - 1.0f);
        }
    }
}

// The oscillators (and a running crossfade), the sub and the noise of samples from..to, before
// the drive.
void SuperSawVoice::renderSources(RunValues& values, int from, int to) noexcept
{
    if (to <= from)
        return;
    models[static_cast<size_t>(currentModel)]->render(values.left.data() + from, values.right.data() + from, to - from,
                                                      values.pitchRatio.data() + from);
    mixSources(values, from, to);
}

// The sounding model's output of samples from..to, faded in from the previous model while a
// crossfade runs, then the sub and the noise added.
void SuperSawVoice::mixSources(RunValues& values, int from, int to) noexcept
{
    const int numSamples = to - from;
    if (numSamples <= 0)
        return;

    float* const l = values.left.data() + from;
    float* const r = values.right.data() + from;
    const float* const ratios = values.pitchRatio.data() + from;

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

    addSubAndNoise(values, from, numSamples, l, r, 1);
}

// The sub and the noise of samples from..from + numSamples added to the channels' samples, which lie
// `stride` floats apart: in a voice's own arrays, or in its lanes.
void SuperSawVoice::addSubAndNoise(const RunValues& values, int from, int numSamples, float* l, float* r,
                                   int stride) noexcept
{
    const auto first = (size_t) from;
    const auto step = (size_t) stride;
    if (values.subOn)
        for (size_t k = 0; k < (size_t) numSamples; ++k)
        {
            l[k * step] += values.sub[first + k];
            r[k * step] += values.sub[first + k];
        }
    if (values.noiseOn)
        for (size_t k = 0; k < (size_t) numSamples; ++k)
        {
            l[k * step] += values.noiseL[first + k];
            r[k * step] += values.noiseR[first + k];
        }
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
    std::array<float, maxRun / updateInterval> angles, warped;
    const int first = (updateInterval - filterUpdateCounter) & (updateInterval - 1);
    int count = 0;
    for (int k = first; k < numSamples; k += updateInterval)
        angles[(size_t) count++] = TptSvf::cutoffAngle(updateCutoff(call, values, (size_t) k), filterL1.sampleRate);

    VectorMath::tangents(angles.data(), warped.data(), count);
    for (int u = 0; u < count; ++u)
        values.warpedCutoff[(size_t) (first + u * updateInterval)] = warped[(size_t) u];
}

void SuperSawVoice::resetFilters() noexcept
{
    for (auto* stage : {&filterL1, &filterL2, &filterR1, &filterR2})
        stage->reset();
}
