/*
 * Connects a framework synthesiser voice to a voice group that holds its rendering state. The
 * constructor looks up the parameter handles. prepare prepares each oscillator model and, when no
 * group was joined, makes one of its own and joins it as voice 0. Note starts and stops go to the
 * group with envelope settings read from the parameters. Each renderNextBlock reads the parameters
 * once into a Call, pushes the oscillator settings into every model and lets the group render,
 * ending the note when the group reports it finished.
 */
#include "engine/SuperSawVoice.h"

#include "engine/ChoiceIndex.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int numModels = VoiceGroup::numModels;
constexpr float minCutoffHz = 20.0f;
constexpr float middleCHz = 261.6256f;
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
}

SuperSawVoice::~SuperSawVoice() = default;

void SuperSawVoice::joinGroup(VoiceGroup& newGroup, int numberThere)
{
    // A joined group must share this voice's LFO bus, pitch ratios and counters.
    jassert(newGroup.shares(lfoBus, pitchRatios, diag));
    group = &newGroup;
    number = numberThere;
    // A group of its own is kept only while it is the joined one; joining another group frees it.
    if (ownGroup.get() != group)
        ownGroup.reset();
}

std::unique_ptr<VoiceGroup> SuperSawVoice::makeGroup() const
{
    return std::make_unique<VoiceGroup>(lfoBus, pitchRatios, diag);
}

void SuperSawVoice::prepare(double sampleRate)
{
    const double fs = std::max(sampleRate, 1.0);

    for (auto* model : models)
        model->prepare(fs);
    // Every prepare starts on model 0 with no crossfade source.
    currentModel = previousModel = 0;

    if (group == nullptr)
    {
        ownGroup = makeGroup();
        joinGroup(*ownGroup, 0);
    }
    // The group must exist here: a joined one or the one just made.
    group->prepareVoice(number, fs, driveParam->load());
}

void SuperSawVoice::seedRandomGenerators(juce::int64 seed)
{
    // Models take consecutive seeds starting at `seed`, and the group's noise takes the next two
    // after the last model's.
    for (auto* model : models)
        model->seedRandom(seed++);
    jassert(group != nullptr);
    if (group != nullptr)
        group->seedNoise(number, seed, seed + 1);
}

bool SuperSawVoice::canPlaySound(juce::SynthesiserSound* sound)
{
    return dynamic_cast<SuperSawSound*>(sound) != nullptr;
}

void SuperSawVoice::startNote(int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    // MIDI note 69 gives 440 Hz; the bend is applied on top in retune.
    noteFrequency = static_cast<float>(juce::MidiMessage::getMidiNoteInHertz(midiNoteNumber, 440.0));
    targetVelocity = velocity;
    quickRelease = false;
    pitchBendRatio = bendRatio(currentPitchWheelPosition);
    retune();

    jassert(group != nullptr);
    if (group == nullptr)
        return;
    // A voice still sounding or releasing (a stolen one too) holds its lanes and continues legato.
    if (!group->holdsLanes(number))
        models[static_cast<size_t>(currentModel)]->noteStarted();
    // Slope above 0.5 selects the steep filter, as in nextCall.
    group->startNote(number, startValues(), velocity, envelopeSettings(), filterSlopeParam->load() > 0.5f);
}

void SuperSawVoice::stopNote(float, bool allowTailOff)
{
    // The note is cleared by rendering once the amplitude envelope is idle, not here.
    quickRelease = !allowTailOff;
    if (group != nullptr)
        group->stopNote(number, envelopeSettings());
}

void SuperSawVoice::pitchWheelMoved(int newPitchWheelValue)
{
    pitchBendRatio = bendRatio(newPitchWheelValue);
    retune();
}

void SuperSawVoice::controllerMoved(int, int) {}

float SuperSawVoice::bendRatio(int wheelPosition) noexcept
{
    // A range of plus or minus 2 semitones: 8192 gives 1, 0 gives 0.8909, 16383 gives about
    // 1.1224.
    return static_cast<float>(std::pow(2.0, 2.0 * (wheelPosition - 8192) / 8192.0 / 12.0));
}

ModulationLanes::EnvelopeSettings SuperSawVoice::envelopeSettings() const noexcept
{
    constexpr float quickReleaseSeconds = 0.005f;
    return {attackParam->load(),  decayParam->load(),  sustainParam->load(),
            quickRelease ? quickReleaseSeconds : releaseParam->load(),
            fAttackParam->load(), fDecayParam->load(), fSustainParam->load(),
            quickRelease ? quickReleaseSeconds : fReleaseParam->load()};
}

ModulationLanes::Start SuperSawVoice::startValues() const noexcept
{
    // Cutoff never below 20 Hz; the pitch and filter LFO depths are doubled, as in nextCall.
    return {std::max(cutoffParam->load(), minCutoffHz), resonanceParam->load(), driveParam->load(),
            2.0f * lfoPitchParam->load(), 2.0f * lfoFilterParam->load(), lfoAmpParam->load()};
}

void SuperSawVoice::retune()
{
    const float bent = noteFrequency * pitchBendRatio;
    // Every model gets the bent frequency, so a model switched to mid-note is already in tune.
    for (auto* model : models)
        model->setFrequency(bent);
}

void SuperSawVoice::renderNextBlock(juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (group == nullptr || !isVoiceActive())
        return;
    const auto call = nextCall();
    // A non-zero result from the group ends this voice's note.
    if (group->render(&call, 1, outputBuffer, startSample, numSamples) != 0)
        endNote();
}

// The values of the call, read once; the model it selects; the oscillators' settings.
VoiceGroup::Call SuperSawVoice::nextCall() noexcept
{
    VoiceGroup::Call call;
    call.voice = number;
    auto& m = call.modulation;
    m.envelopes = envelopeSettings();
    m.cutoff = std::max(cutoffParam->load(), minCutoffHz);
    m.resonance = resonanceParam->load();
    m.drive = driveParam->load();

    // The choice parameter is mapped to a model index within numModels.
    const int model = choiceIndex(oscModelParam->load(), numModels);
    if (model != currentModel)
    {
        // A change during a crossfade fades from the model that was current; the older one stops.
        previousModel = currentModel;
        currentModel = model;
        // The new model starts like a fresh note, and the group is told so it can crossfade.
        models[static_cast<size_t>(model)]->noteStarted();
        call.modelChanged = true;
    }

    // Rounded here and limited to 1..13 by each model.
    const int saws = juce::roundToInt(voiceCountParam->load());
    const float spread = spreadParam->load(), mix = mixParam->load(), width = widthParam->load();
    const float tight = tightParam->load(), drift = driftParam->load();
    for (auto* core : models)
    {
        core->setVoiceCount(saws);
        core->setDetune(spread);
        core->setMix(mix);
        core->setWidth(width);
        core->setTight(tight);
        core->setDrift(drift);
    }

    call.subLevel = subLevelParam->load();
    call.noiseLevel = noiseLevelParam->load();
    m.envAmount = envAmountParam->load();
    // The cutoff scale relative to middle C: A4 (440 Hz) at keytrack 1 gives 1.682, and keytrack 0
    // gives 1.
    m.keyTrackFactor = std::pow(noteFrequency / middleCHz, keytrackParam->load());
    call.steep = filterSlopeParam->load() > 0.5f;
    m.pitchDepth = 2.0f * lfoPitchParam->load();
    m.filterDepth = 2.0f * lfoFilterParam->load();
    m.ampDepth = lfoAmpParam->load();
    m.halfBentFrequency = 0.5f * noteFrequency * pitchBendRatio;
    // The floor is 0.8 times the bent note, never below 20 Hz: 440 Hz gives 352 Hz.
    m.cutoffFloor = std::max(0.8f * noteFrequency * pitchBendRatio, minCutoffHz);
    call.restart = startValues();
    // Both the current and previous model indices go along for the crossfade.
    call.oscillators = {models, currentModel, previousModel};
    return call;
}

Envelope::Stage SuperSawVoice::amplitudeStage() const noexcept
{
    // Without a group the voice reports idle, silent, zero phase and an idle filter envelope.
    return group != nullptr ? group->amplitudeStage(number) : Envelope::Stage::Idle;
}

float SuperSawVoice::amplitudeLevel() const noexcept { return group != nullptr ? group->amplitudeLevel(number) : 0.0f; }

bool SuperSawVoice::filterEnvelopeIdle() const noexcept { return group == nullptr || group->filterEnvelopeIdle(number); }

float SuperSawVoice::subOscillatorPhase() const noexcept { return group != nullptr ? group->subOscillatorPhase(number) : 0.0f; }

int SuperSawVoice::filterUpdatePhase() const noexcept { return group != nullptr ? group->filterUpdatePhase(number) : 0; }
