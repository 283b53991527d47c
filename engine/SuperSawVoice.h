#pragma once

#include "engine/DiagCounters.h"
#include "engine/Envelope.h"
#include "engine/LfoBus.h"
#include "engine/LfoPitchRatios.h"
#include "engine/OscillatorModels.h"
#include "engine/ParameterHandle.h"
#include "engine/VoiceGroup.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

// The one sound of the synthesizer: every note on every channel.
class SuperSawSound : public juce::SynthesiserSound
{
public:
    ~SuperSawSound() override = default;

    bool appliesToNote(int) override { return true; }
    bool appliesToChannel(int) override { return true; }
};

// One note of the synthesizer: the four oscillator models (one sounding, two during a model
// crossfade), a sub oscillator, noise, drive, a 12 or 24 dB resonant low-pass with its own
// envelope, and the amplitude envelope. Reads 26 parameters, the block's LFO bus and its shared
// pitch ratios, and counts its safety resets. Everything but construction and prepare runs on the
// audio thread.
//
// The voice keeps its note, its parameters and its oscillators; it renders in a voice group, which
// holds the state of its serial stages in lanes from its note start to its note end. A synthesiser
// that renders its voices together puts them into groups of its own and asks each for its call; a
// voice no synthesiser grouped renders alone, through a group of its own made when it is prepared.
class SuperSawVoice : public juce::SynthesiserVoice
{
public:
    SuperSawVoice(juce::AudioProcessorValueTreeState& tree, const LfoBus& lfoBus, LfoPitchRatios& pitchRatios,
                  DiagCounters& diag);
    ~SuperSawVoice() override;

    // The voice renders in `group` from now on, as its voice `number`.
    void joinGroup(VoiceGroup& group, int number);
    // A group for voices on this voice's LFO bus, pitch ratios and fault counters.
    std::unique_ptr<VoiceGroup> makeGroup() const;
    // The group the voice renders in; null before it joined one or was prepared.
    const VoiceGroup* renderingGroup() const noexcept { return group; }
    int numberInGroup() const noexcept { return number; }

    // After setCurrentPlaybackSampleRate: sizes the crossfade and sets every rate-dependent value.
    void prepare(double sampleRate);
    // Test hook, after prepare: fixed seeds for the models' phase and drift draws and for the noise.
    void seedRandomGenerators(juce::int64 seed);

    bool canPlaySound(juce::SynthesiserSound* sound) override;
    void startNote(int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                   int currentPitchWheelPosition) override;
    void stopNote(float velocity, bool allowTailOff) override;
    void pitchWheelMoved(int newPitchWheelValue) override;
    // Controllers reach parameters through MIDI learn only.
    void controllerMoved(int controllerNumber, int newControllerValue) override;
    // Renders this voice alone, as its group renders it among others.
    void renderNextBlock(juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // What the group needs of this sounding voice for one call: the values of the call, read once, the
    // model they select and the oscillators' settings.
    VoiceGroup::Call nextCall() noexcept;
    // The group found the note ended: the voice is free for the synthesiser.
    void endNote() { clearCurrentNote(); }

    // Read-outs of the running state.
    Envelope::Stage amplitudeStage() const noexcept;
    float amplitudeLevel() const noexcept;
    bool filterEnvelopeIdle() const noexcept;
    float subOscillatorPhase() const noexcept;
    // Position of the next sample in the every-8th-sample cycle; 0 = the next sample updates.
    int filterUpdatePhase() const noexcept;

    // Frequency ratio of a 14-bit pitch wheel position: +-2 semitones, exactly 1 at 8192.
    static float bendRatio(int wheelPosition) noexcept;

private:
    using Param = ParameterHandle;

    ModulationLanes::EnvelopeSettings envelopeSettings() const noexcept;
    ModulationLanes::Start startValues() const noexcept;
    void retune();

    const LfoBus& lfoBus;
    LfoPitchRatios& pitchRatios;
    DiagCounters& diag;

    // The group the voice renders in, and its number there.
    VoiceGroup* group = nullptr;
    std::unique_ptr<VoiceGroup> ownGroup;
    int number = 0;

    Param spreadParam, mixParam, widthParam, voiceCountParam, subLevelParam, noiseLevelParam, tightParam,
        driftParam, oscModelParam, cutoffParam, resonanceParam, envAmountParam, driveParam, keytrackParam,
        filterSlopeParam, lfoPitchParam, lfoFilterParam, lfoAmpParam, attackParam, decayParam, sustainParam,
        releaseParam, fAttackParam, fDecayParam, fSustainParam, fReleaseParam;

    PrismOscillator prism;
    AmberOscillator amber;
    VelvetOscillator velvet;
    TovakOscillator tovak;
    std::array<SuperSawCore*, VoiceGroup::numModels> models{&prism, &amber, &velvet, &tovak};

    int currentModel = 0;
    int previousModel = 0;

    float noteFrequency = 440.0f;
    float pitchBendRatio = 1.0f;
    float targetVelocity = 0.0f;
    bool quickRelease = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SuperSawVoice)
};
