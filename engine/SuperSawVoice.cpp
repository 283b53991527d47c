#include "engine/SuperSawVoice.h"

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
} // namespace

SuperSawVoice::SuperSawVoice(juce::AudioProcessorValueTreeState& tree, const LfoBus& bus, DiagCounters& counters)
    : lfoBus(bus), diag(counters)
{
    const auto handle = [&tree](const char* id)
    {
        auto* p = tree.getRawParameterValue(id);
        jassert(p != nullptr);
        return p;
    };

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

    const int numChannels = outputBuffer.getNumChannels();
    float* left = numChannels > 0 ? outputBuffer.getWritePointer(0) : nullptr;
    float* right = numChannels > 1 ? outputBuffer.getWritePointer(1) : nullptr;

    // Stretches end on the samples that update the filter: from counter c the next one is the
    // (8 - c + 1)th sample, or the very first when c is 0.
    for (int i = startSample; i < startSample + numSamples;)
    {
        const int untilUpdate = filterUpdateCounter == 0 ? 1 : maxStretch + 1 - filterUpdateCounter;
        const int n = std::min(untilUpdate, startSample + numSamples - i);
        renderStretch(call, i, n, left, right);
        i += n;
    }

    if (ampEnv.isIdle())
        clearCurrentNote();
}

// Envelopes, smoothers, velocity, LFO and pitch of every sample of the stretch: nothing here
// depends on the oscillators, so it runs ahead of them.
void SuperSawVoice::advanceModulation(const CallValues& call, int start, int numSamples, StretchValues& values) noexcept
{
    for (int k = 0; k < numSamples; ++k)
    {
        const auto s = (size_t) k;
        const float ampLevel = ampEnv.nextSample();
        values.filterLevel[s] = filterEnv.nextSample();
        values.cutoff[s] = cutoffSmoothed.getNextValue();
        values.resonance[s] = resonanceSmoothed.getNextValue();
        values.drive[s] = driveSmoothed.getNextValue();
        smoothedVelocity += (targetVelocity - smoothedVelocity) * velocitySmoothCoef;

        // The bus is indexed from the start of the host block, whatever stretch is rendered.
        const float lfo = lfoBus.valueAt(start + k);
        values.lfo[s] = lfo;
        lfoPitchDepth += (call.pitchDepthTarget - lfoPitchDepth) * lfoDepthSmoothCoef;
        lfoFilterDepth += (call.filterDepthTarget - lfoFilterDepth) * lfoDepthSmoothCoef;
        lfoAmpDepth += (call.ampDepthTarget - lfoAmpDepth) * lfoDepthSmoothCoef;

        const float ratio = lfoPitchDepth > 0.0001f ? std::exp2(lfoPitchDepth * lfo / 12.0f) : 1.0f;
        values.pitchRatio[s] = ratio;
        values.subFrequency[s] = juce::jlimit(10.0f, 20000.0f, ratio * call.halfBentFrequency);

        // Everything of the output gain but the resonance compensation, which the update may change.
        values.gain[s] = ampLevel * smoothedVelocity * outputScale * (1.0f - (0.5f + 0.5f * lfo) * lfoAmpDepth);

        if (samplesSinceNoteOn < noteAgeLimit)
            ++samplesSinceNoteOn;
    }
    pitchModRatio = values.pitchRatio[(size_t) numSamples - 1];
    subFrequency = values.subFrequency[(size_t) numSamples - 1];
}

void SuperSawVoice::renderStretch(const CallValues& call, int start, int numSamples, float* left, float* right) noexcept
{
    StretchValues values;
    advanceModulation(call, start, numSamples, values);

    StretchSignal signal;
    models[static_cast<size_t>(currentModel)]->render(signal.left.data(), signal.right.data(), numSamples,
                                                      values.pitchRatio.data());
    mixCrossfadeSubAndNoise(call, values, signal, numSamples);

    // Only the stretch's last sample can be an update, so a safety reset never undoes oscillator
    // samples already taken.
    const bool updateAtEnd = ((filterUpdateCounter + numSamples - 1) & 7) == 0;
    const int last = numSamples - 1;
    if (updateAtEnd)
    {
        shape(call, values, signal, 0, last);
        const auto s = (size_t) last;
        if (!stateIsSafe(signal.left[s], signal.right[s]))
        {
            panicReset();
            signal.left[s] = signal.right[s] = 0.0f;
        }
        updateFilter(values.cutoff[s], values.resonance[s], values.filterLevel[s], values.lfo[s], call.keyTrackFactor,
                     call.envAmount);
        shape(call, values, signal, last, numSamples);
    }
    else
    {
        shape(call, values, signal, 0, numSamples);
    }
    filterUpdateCounter = (filterUpdateCounter + numSamples) & 7;

    for (int k = 0; k < numSamples; ++k)
    {
        const auto s = (size_t) k;
        const int i = start + k;
        if (right != nullptr)
        {
            left[i] += signal.gain[s] * signal.left[s];
            right[i] += signal.gain[s] * signal.right[s];
        }
        else if (left != nullptr)
        {
            left[i] += signal.gain[s] * 0.5f * (signal.left[s] + signal.right[s]);
        }
    }
}

// The fading model under the sounding one, then the sub oscillator and the noise.
void SuperSawVoice::mixCrossfadeSubAndNoise(const CallValues& call, const StretchValues& values, StretchSignal& signal,
                                            int numSamples) noexcept
{
    const int fading = std::min(crossfadeRemaining, numSamples);
    if (fading > 0)
    {
        std::array<float, maxStretch> fadingL, fadingR;
        models[static_cast<size_t>(previousModel)]->render(fadingL.data(), fadingR.data(), fading,
                                                          values.pitchRatio.data());
        for (int k = 0; k < fading; ++k)
        {
            const auto s = (size_t) k;
            const float t = 1.0f - static_cast<float>(crossfadeRemaining) / static_cast<float>(crossfadeLength);
            --crossfadeRemaining;
            signal.left[s] = fadingL[s] + (signal.left[s] - fadingL[s]) * t;
            signal.right[s] = fadingR[s] + (signal.right[s] - fadingR[s]) * t;
        }
    }

    // At level 0 the sine would only add a zero: the phase runs on without it.
    const bool subOn = call.subLevel != 0.0f;
    for (int k = 0; k < numSamples; ++k)
    {
        const auto s = (size_t) k;
        if (subOn)
        {
            const float sub = 0.5f * call.subLevel * std::sin(juce::MathConstants<float>::twoPi * subPhase);
            signal.left[s] += sub;
            signal.right[s] += sub;
        }
        subPhase += values.subFrequency[s] / static_cast<float>(subSampleRate);
        // Integer part removed, not 1 subtracted: at low rates one step can exceed a cycle.
        subPhase -= std::floor(subPhase);
    }

    if (call.noiseLevel > 0.0001f)
        for (int k = 0; k < numSamples; ++k)
        {
            const auto s = (size_t) k;
            const float nl = noiseRandomL.nextFloat();
            const float nr = noiseRandomR.nextFloat();
            signal.left[s] += 0.35f * call.noiseLevel * (2.0f * nl - 1.0f);
            signal.right[s] += 0.35f * call.noiseLevel * (2.0f * nr - 1.0f);
        }
}

// Drive, the low-pass stages and the output gain of samples [from, to). The stages run on local
// copies, which the compiler can hold in registers, and are written back at the end.
void SuperSawVoice::shape(const CallValues& call, const StretchValues& values, StretchSignal& signal, int from,
                          int to) noexcept
{
    auto l1 = filterL1, l2 = filterL2, r1 = filterR1, r2 = filterR2;
    const float compensation = resonanceCompensation;

    for (int k = from; k < to; ++k)
    {
        const auto s = (size_t) k;
        float l = signal.left[s], r = signal.right[s];

        if (values.drive[s] > 0.001f)
        {
            const float g = 1.0f + 3.0f * values.drive[s];
            l = saturate(g * l);
            r = saturate(g * r);
        }

        l = l1.processLowpass(l);
        r = r1.processLowpass(r);
        if (call.steep)
        {
            l = l2.processLowpass(l);
            r = r2.processLowpass(r);
        }

        signal.left[s] = l;
        signal.right[s] = r;
        signal.gain[s] = values.gain[s] * compensation;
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
    pitchModRatio = 1.0f;
    diag.voiceResets.fetch_add(1, std::memory_order_relaxed);
}

void SuperSawVoice::updateFilter(float cutoff, float resonance, float filterEnvLevel, float lfo, float keyTrack,
                                 float envAmount) noexcept
{
    // Never below 0.8 x the bent note, so a closed filter still lets the note through.
    const float floorHz = std::max(0.8f * noteFrequency * pitchBendRatio, minCutoffHz);
    const float target = keyTrack * cutoff * std::exp2(lfo * lfoFilterDepth + 4.0f * envAmount * filterEnvLevel);
    const float fc = floorHz > target ? floorHz : std::min(target, maxCutoffHz);

    resonanceCompensation = resonance <= 0.25f ? 1.0f : 1.0f / (1.0f + 1.2f * (resonance - 0.25f));

    filterL1.k = 2.0f - 1.9f * juce::jlimit(0.0f, 1.0f, resonance);
    filterL2.k = secondStageDamping;
    const float g = TptSvf::warpedCutoff(fc, filterL1.sampleRate);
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
