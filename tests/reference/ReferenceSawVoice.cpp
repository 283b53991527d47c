// Frozen on purpose: a plain copy of the oscillator and voice code as it sounded before the vector
// engine, kept as the model the engine is compared against sample by sample. Never "fix" or
// modernise it to follow the engine; a difference found here is a difference in the engine.
#include "reference/ReferenceSawVoice.h"

#include "reference/ReferenceSawSaturation.h"

#include "engine/ChoiceIndex.h"

#include <algorithm>
#include <cmath>

namespace reference
{
namespace
{
// Number of oscillator models that choiceIndex maps the oscModel parameter onto. currentModel and
// previousModel are indices below it.
constexpr int numModels = 4;
// Lowest cutoff the filter is given. The cutoff parameter is raised to it before smoothing, and
// updateFilter's floor never goes below it.
constexpr float minCutoffHz = 20.0f;
constexpr float maxCutoffHz = 20000.0f;
// Keytracking pivot: a note at this pitch gets factor 1 for any keytrack amount. A note an octave
// above (about 523 Hz) doubles the cutoff at keytrack 1 and multiplies it by about 1.41 at
// keytrack 0.5.
constexpr float middleCHz = 261.6256f;
constexpr float outputScale = 0.35f;
// Fixed damping of the second filter stage used in steep mode. Unlike the first stage's damping,
// it does not follow resonance.
constexpr float secondStageDamping = 1.4142f;

// One-pole coefficient for a time constant in seconds. For 0.003 s at 48 kHz: 1 - exp(-1/144) ≈
// 0.0069 per sample. It is called only with positive constants and a rate of at least 1, so the
// division is finite.
float smoothingCoef(float seconds, double sampleRate) noexcept
{
    return 1.0f - std::exp(-1.0f / (seconds * static_cast<float>(sampleRate)));
}
} // namespace

// Caches the parameter's raw atomic pointers once, so rendering reads values without lookups. The
// jassert checks ids only in debug builds. The LFO bus and the counters are held by reference and
// must outlive the voice.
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
    // Rates below 1 are raised to 1, so the crossfade length, the smoothing coefficients and the
    // sub oscillator's phase step stay finite.
    const double fs = std::max(sampleRate, 1.0);

    for (auto* model : models)
        model->prepare(fs);

    // The crossfade lasts 12 ms, which is 576 samples at 48 kHz. The minimum of 1 keeps the
    // division in the crossfade weight defined.
    crossfadeLength = std::max(1, static_cast<int>(0.012 * fs));
    crossfadeRemaining = 0;
    // Selection restarts at model 0 whatever the oscModel setting. The next renderNextBlock
    // compares against the parameter and switches from there.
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
    // Drive is snapped rather than ramped, so the first block does not glide from a stale value.
    // Cutoff and resonance are snapped on an idle note start instead.
    driveSmoothed.setCurrentAndTargetValue(driveParam->load());

    // Velocity glides over about 3 ms and the LFO depths over about 10 ms. Both use the per-sample
    // one-pole updates in renderNextBlock.
    velocitySmoothCoef = smoothingCoef(0.003f, fs);
    lfoDepthSmoothCoef = smoothingCoef(0.01f, fs);
}

// Gives model k the seed seed + k, then the left and right noise generators the next two seeds.
// Renders from the same seed then repeat exactly; reordering these calls changes every stream.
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
    // Retuning every model, not only the sounding one, keeps a later crossfade in tune.
    retune();

    if (idleStart)
    {
        models[static_cast<size_t>(currentModel)]->noteStarted();
        crossfadeRemaining = 0;
        samplesSinceNoteOn = 0;
        subPhase = 0.0f;
        resetFilters();

        // Snaps the smoothers to the current settings, so a fresh note does not sweep from the
        // previous note's values.
        cutoffSmoothed.setCurrentAndTargetValue(std::max(cutoffParam->load(), minCutoffHz));
        resonanceSmoothed.setCurrentAndTargetValue(resonanceParam->load());
        driveSmoothed.setCurrentAndTargetValue(driveParam->load());
        smoothedVelocity = targetVelocity;

        // The same doubling renderNextBlock applies to its depth targets, so the depth smoothers
        // start already settled.
        lfoPitchDepth = 2.0f * lfoPitchParam->load();
        lfoFilterDepth = 2.0f * lfoFilterParam->load();
        lfoAmpDepth = lfoAmpParam->load();

        // A counter of 0 makes the first rendered sample compute the filter coefficients and run
        // the safety check.
        filterUpdateCounter = 0;
    }

    // Envelope settings are read before noteOn, so the note starts with the current ADSR values.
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

// Maps the 14-bit wheel onto ±2 semitones around centre 8192. For 8192 the ratio is 1. For 16383
// it is 2^(2·8191/8192/12) ≈ 1.1224. For 0 it is 2^(-1/6) ≈ 0.891.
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
    // The sub oscillator sits an octave below the bent note, limited to 10..20000 Hz.
    // renderNextBlock recomputes it every sample to include the LFO pitch ratio.
    subFrequency = juce::jlimit(10.0f, 20000.0f, 0.5f * bent);
}

void SuperSawVoice::renderNextBlock(juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (!isVoiceActive())
        return;

    // Envelope settings are re-read every block, so ADSR changes affect a note already playing.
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
        // A switch in the first crossfadeLength samples of a note skips the fade. At 48 kHz, a
        // switch at sample 300 (below 576) makes the new model sound alone at once.
        crossfadeRemaining = samplesSinceNoteOn < crossfadeLength ? 0 : crossfadeLength;
    }

    const int saws = juce::roundToInt(voiceCountParam->load());
    const float spread = spreadParam->load(), mix = mixParam->load(), width = widthParam->load();
    const float tight = tightParam->load(), drift = driftParam->load();
    // Every model gets the same settings each block, so a model faded in later sounds the same as
    // the current one.
    for (auto* m : models)
    {
        m->setVoiceCount(saws);
        m->setDetune(spread);
        m->setMix(mix);
        m->setWidth(width);
        m->setTight(tight);
        m->setDrift(drift);
    }

    const float subLevel = subLevelParam->load();
    const float noiseLevel = noiseLevelParam->load();
    const float envAmount = envAmountParam->load();
    const float keytrack = keytrackParam->load();
    const bool steep = filterSlopeParam->load() > 0.5f;
    const float pitchDepthTarget = 2.0f * lfoPitchParam->load();
    const float filterDepthTarget = 2.0f * lfoFilterParam->load();
    const float ampDepthTarget = lfoAmpParam->load();
    // For A4 (440 Hz) at keytrack 1, the factor is 440/261.63 ≈ 1.68. At keytrack 0 it is 1 for
    // every note.
    const float keyTrackFactor = std::pow(noteFrequency / middleCHz, keytrack);
    // Excludes the LFO, which is applied to the sub oscillator per sample.
    const float halfBentFrequency = 0.5f * noteFrequency * pitchBendRatio;

    const int numChannels = outputBuffer.getNumChannels();
    // With no channels nothing is written, but the envelopes, oscillators and filters still
    // advance.
    float* left = numChannels > 0 ? outputBuffer.getWritePointer(0) : nullptr;
    float* right = numChannels > 1 ? outputBuffer.getWritePointer(1) : nullptr;

    // Output is added to the buffer, so several voices can mix into it.
    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const float ampLevel = ampEnv.nextSample();
        const float filterLevel = filterEnv.nextSample();
        const float cutoff = cutoffSmoothed.getNextValue();
        const float resonance = resonanceSmoothed.getNextValue();
        const float drive = driveSmoothed.getNextValue();
        smoothedVelocity += (targetVelocity - smoothedVelocity) * velocitySmoothCoef;

        // The bus is indexed from the start of the host block, whatever stretch is rendered.
        const float lfo = lfoBus.valueAt(i);
        lfoPitchDepth += (pitchDepthTarget - lfoPitchDepth) * lfoDepthSmoothCoef;
        lfoFilterDepth += (filterDepthTarget - lfoFilterDepth) * lfoDepthSmoothCoef;
        lfoAmpDepth += (ampDepthTarget - lfoAmpDepth) * lfoDepthSmoothCoef;

        // Depth is in semitones times the LFO value. With depth 2 (parameter 1) and an LFO value
        // of 1, the ratio is 2^(2/12) ≈ 1.122. Below 0.0001 the exp2 is skipped and the ratio is
        // exactly 1.
        const float ratio = lfoPitchDepth > 0.0001f ? std::exp2(lfoPitchDepth * lfo / 12.0f) : 1.0f;
        pitchModRatio = ratio;
        subFrequency = juce::jlimit(10.0f, 20000.0f, ratio * halfBentFrequency);

        // Saturates at noteAgeLimit instead of overflowing on long notes.
        if (samplesSinceNoteOn < noteAgeLimit)
            ++samplesSinceNoteOn;

        float l = 0.0f, r = 0.0f;
        auto& sounding = *models[static_cast<size_t>(currentModel)];
        sounding.setPitchMod(ratio);
        sounding.process(l, r);

        // The weight t rises from 0 toward 1. With 576 fade samples, the first sample is all old
        // model and the last is 575/576 new. The old model is processed only while the fade runs,
        // so it stops once the fade ends.
        if (crossfadeRemaining > 0)
        {
            float lp = 0.0f, rp = 0.0f;
            auto& fading = *models[static_cast<size_t>(previousModel)];
            fading.setPitchMod(pitchModRatio);
            fading.process(lp, rp);
            const float t = 1.0f - static_cast<float>(crossfadeRemaining) / static_cast<float>(crossfadeLength);
            --crossfadeRemaining;
            l = lp + (l - lp) * t;
            r = rp + (r - rp) * t;
        }

        const float sub = 0.5f * subLevel * std::sin(juce::MathConstants<float>::twoPi * subPhase);
        subPhase += subFrequency / static_cast<float>(subSampleRate);
        // Integer part removed, not 1 subtracted: at low rates one step can exceed a cycle.
        subPhase -= std::floor(subPhase);
        l += sub;
        r += sub;

        // Below the threshold the random generators are not advanced at all, so the noise streams
        // depend on when noise was audible.
        if (noiseLevel > 0.0001f)
        {
            const float nl = noiseRandomL.nextFloat();
            const float nr = noiseRandomR.nextFloat();
            // Uniform noise in ±0.35 times the noise level.
            l += 0.35f * noiseLevel * (2.0f * nl - 1.0f);
            r += 0.35f * noiseLevel * (2.0f * nr - 1.0f);
        }

        // The safety check and the coefficient update run every 8th sample: 0, 8, 16 and so on
        // after a fresh note start.
        if (filterUpdateCounter == 0)
        {
            // Checked after oscillators, sub and noise are summed and before drive and filter. On
            // failure the sample is silenced and the state rebuilt.
            if (!stateIsSafe(l, r))
            {
                panicReset();
                l = r = 0.0f;
            }
            updateFilter(cutoff, resonance, filterLevel, lfo, keyTrackFactor, envAmount);
        }
        filterUpdateCounter = (filterUpdateCounter + 1) & 7;

        if (drive > 0.001f)
        {
            // Pre-gain of 1 + 3·drive: 4 at drive 1, where saturate reaches ±1 once |l| is at
            // least 0.75.
            const float g = 1.0f + 3.0f * drive;
            l = saturate(g * l);
            r = saturate(g * r);
        }

        l = filterL1.processLowpass(l);
        r = filterR1.processLowpass(r);
        // In the gentle mode the second stages are not run, so they hold whatever state they had.
        if (steep)
        {
            l = filterL2.processLowpass(l);
            r = filterR2.processLowpass(r);
        }

        // For an LFO value of 1 at full amp depth the gain drops to 0. For -1 the gain is
        // unchanged. resonanceCompensation comes from the last updateFilter call.
        const float gain = ampLevel * smoothedVelocity * outputScale * (1.0f - (0.5f + 0.5f * lfo) * lfoAmpDepth)
                           * resonanceCompensation;

        if (right != nullptr)
        {
            left[i] += gain * l;
            right[i] += gain * r;
        }
        else if (left != nullptr)
        {
            // With one channel, the stereo pair is averaged into it.
            left[i] += gain * 0.5f * (l + r);
        }
    }

    // Checked after the whole block, so a finished release frees the voice at a block boundary.
    if (ampEnv.isIdle())
        clearCurrentNote();
}

bool SuperSawVoice::stateIsSafe(float left, float right) const noexcept
{
    float stateSum = 0.0f;
    // Includes the second stages even when they are not in use.
    for (const auto* stage : {&filterL1, &filterL2, &filterR1, &filterR2})
        stateSum += std::abs(stage->ic1eq) + std::abs(stage->ic2eq);

    // Written so that a NaN anywhere fails.
    return std::abs(left) < 1000.0f && std::abs(right) < 1000.0f && stateSum < 10000.0f;
}

// Clears oscillators, fade and filters, and counts the reset. It leaves the envelopes, smoothers
// and note state alone, so the note continues from silence.
void SuperSawVoice::panicReset() noexcept
{
    for (auto* model : models)
        model->panicReset();
    crossfadeRemaining = 0;
    resetFilters();
    pitchModRatio = 1.0f;
    // The count is only a tally, so relaxed ordering is enough.
    diag.voiceResets.fetch_add(1, std::memory_order_relaxed);
}

void SuperSawVoice::updateFilter(float cutoff, float resonance, float filterEnvLevel, float lfo, float keyTrack,
                                 float envAmount) noexcept
{
    // Never below 0.8 x the bent note, so a closed filter still lets the note through.
    const float floorHz = std::max(0.8f * noteFrequency * pitchBendRatio, minCutoffHz);
    // Example: cutoff 1000 Hz, keytrack factor 1, LFO 0, envAmount 0.5 and envelope level 1 give
    // 1000·2^2 = 4000 Hz.
    const float target = keyTrack * cutoff * std::exp2(lfo * lfoFilterDepth + 4.0f * envAmount * filterEnvLevel);
    // For 440 Hz unbent the floor is 352 Hz, so any lower target plays at 352 Hz. Targets above
    // the floor are capped at 20 kHz.
    const float fc = floorHz > target ? floorHz : std::min(target, maxCutoffHz);

    // Resonance above 0.25 lowers the output gain. At resonance 1 the gain is 1/(1 + 0.9) ≈ 0.53.
    resonanceCompensation = resonance <= 0.25f ? 1.0f : 1.0f / (1.0f + 1.2f * (resonance - 0.25f));

    // Resonance is limited to 0..1 here, giving k from 2 (at 0) down to 0.1 (at 1).
    filterL1.k = 2.0f - 1.9f * juce::jlimit(0.0f, 1.0f, resonance);
    filterL2.k = secondStageDamping;
    filterL1.setCutoff(fc);
    filterL2.setCutoff(fc);

    // Both channels share rate, damping and cutoff: copy the coefficients rather than recompute them.
    for (auto [from, to] : {std::pair{&filterL1, &filterR1}, std::pair{&filterL2, &filterR2}})
    {
        to->k = from->k;
        to->a1 = from->a1;
        to->a2 = from->a2;
        to->a3 = from->a3;
    }
}

// Clears the state of all four stages. Rate and coefficients are kept.
void SuperSawVoice::resetFilters() noexcept
{
    for (auto* stage : {&filterL1, &filterL2, &filterR1, &filterR2})
        stage->reset();
}
} // namespace reference
