#pragma once

#include "engine/DiagCounters.h"
#include "engine/Envelope.h"
#include "engine/LfoBus.h"
#include "engine/LfoPitchRatios.h"
#include "engine/OscillatorModels.h"
#include "engine/ParameterHandle.h"
#include "engine/TptSvf.h"
#include "engine/VoiceLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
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
// audio thread. Voices render together: each computes its note, modulation and oscillators on its
// own, and the serial stages of all of them run as the lanes of one set of vectors.
class SuperSawVoice : public juce::SynthesiserVoice
{
public:
    using Envelope = ::Envelope;

    SuperSawVoice(juce::AudioProcessorValueTreeState& tree, const LfoBus& lfoBus, LfoPitchRatios& pitchRatios,
                  DiagCounters& diag);
    ~SuperSawVoice() override = default;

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
    // Renders this voice alone, as renderTogether would with no other voice.
    void renderNextBlock(juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // Renders every active voice of the list into the buffer, as if each rendered on its own in list
    // order, with their serial stages in the lanes. Any number of voices; no allocation.
    static void renderTogether(SuperSawVoice* const* voices, int count, VoiceLanes& lanes,
                               juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) noexcept;

    // Read-outs of the running state.
    const Envelope& amplitudeEnvelope() const noexcept { return ampEnv; }
    const Envelope& filterEnvelope() const noexcept { return filterEnv; }
    float subOscillatorPhase() const noexcept { return subPhase; }
    // Position of the next sample in the every-8th-sample cycle; 0 = the next sample updates.
    int filterUpdatePhase() const noexcept { return filterUpdateCounter; }

    // Frequency ratio of a 14-bit pitch wheel position: +-2 semitones, exactly 1 at 8192.
    static float bendRatio(int wheelPosition) noexcept;

private:
    using Param = ParameterHandle;

    // Samples whose modulation, oscillators, sub and noise are computed together. A safety reset
    // at one of the run's filter updates renders the oscillators of the rest of the run again,
    // from their reset state.
    static constexpr int maxRun = VoiceLanes::maxRun;
    // Samples from one filter update to the next.
    static constexpr int updateInterval = VoiceLanes::updateInterval;

    // Read once per call, constant over it.
    struct CallValues
    {
        float subLevel, noiseLevel, envAmount, keyTrackFactor, halfBentFrequency;
        float pitchDepthTarget, filterDepthTarget, ampDepthTarget;
        bool steep;
        const float* sharedPitchRatios; // the block's, while the pitch depth holds still; else null
        bool unitPitchRatios;           // the depth holds still at or below 0.0001: every ratio is 1
    };

    // Values of one run, one per sample: first those of the steps before the oscillators, then the
    // signal from the oscillators to the filtered sample.
    struct RunValues
    {
        std::array<float, maxRun> pitchRatio, subFrequency, drive, gain;
        std::array<float, maxRun> cutoff, resonance, filterLevel, lfo, filterDepth;
        std::array<float, maxRun> sub, noiseL, noiseR;
        bool subOn, noiseOn;
        std::array<float, maxRun> warpedCutoff; // on the run's filter updates only
        std::array<float, maxRun> left, right;
    };

    // The steps of renderTogether, in their order. A voice's lanes are v and maxVoices + v.
    bool beginCall() noexcept;
    void renderRunSources(int start, int numSamples, VoiceLanes& lanes, int v) noexcept;
    void finishRunSources(int numSamples, VoiceLanes& lanes, int v) noexcept;
    void resetInRun(int sample, int numSamples, VoiceLanes& lanes, int v) noexcept;
    void endRun(int numSamples, const VoiceLanes& lanes, int v) noexcept;
    void endCall();

    void advanceModulation(const CallValues& call, int start, int numSamples, RunValues& values) noexcept;
    void renderNoise(const CallValues& call, RunValues& values, int numSamples) noexcept;
    void warpUpdateCutoffs(const CallValues& call, RunValues& values, int numSamples) const noexcept;
    void renderSources(RunValues& values, int from, int to) noexcept;
    void mixSources(RunValues& values, int from, int to) noexcept;
    static void addSubAndNoise(const RunValues& values, int from, int numSamples, float* l, float* r,
                               int stride) noexcept;
    void writeFilterLanes(int numSamples, VoiceLanes& lanes, int v) noexcept;

    void updateEnvelopeParameters();
    void retune();
    void panicReset() noexcept;
    float updateCutoff(const CallValues& call, const RunValues& values, std::size_t sample) const noexcept;
    void resetFilters() noexcept;

    const LfoBus& lfoBus;
    LfoPitchRatios& pitchRatios;
    DiagCounters& diag;

    // The lanes a voice rendered on its own uses; a synthesizer renders its voices in lanes of its own.
    std::unique_ptr<VoiceLanes> ownLanes;
    CallValues callValues{};
    RunValues run{};

    Param spreadParam, mixParam, widthParam, voiceCountParam, subLevelParam, noiseLevelParam, tightParam,
        driftParam, oscModelParam, cutoffParam, resonanceParam, envAmountParam, driveParam, keytrackParam,
        filterSlopeParam, lfoPitchParam, lfoFilterParam, lfoAmpParam, attackParam, decayParam, sustainParam,
        releaseParam, fAttackParam, fDecayParam, fSustainParam, fReleaseParam;

    Envelope ampEnv, filterEnv;

    PrismOscillator prism;
    AmberOscillator amber;
    VelvetOscillator velvet;
    TovakOscillator tovak;
    std::array<SuperSawCore*, 4> models{&prism, &amber, &velvet, &tovak};

    static constexpr int noteAgeLimit = 1073741823; // 2^30 - 1: the age counter stops here

    int currentModel = 0;
    int previousModel = 0;
    int crossfadeLength = 512;
    int crossfadeRemaining = 0;
    int samplesSinceNoteOn = noteAgeLimit;

    double subSampleRate = 44100.0;
    float subFrequency = 220.0f;
    float subPhase = 0.0f;

    TptSvf filterL1, filterL2, filterR1, filterR2;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoffSmoothed{1.0f};
    juce::SmoothedValue<float> resonanceSmoothed{0.0f};
    juce::SmoothedValue<float> driveSmoothed{0.0f};

    juce::Random noiseRandomL, noiseRandomR;

    float noteFrequency = 440.0f;
    float pitchBendRatio = 1.0f;
    float targetVelocity = 0.0f;
    float smoothedVelocity = 0.0f;
    float velocitySmoothCoef = 0.01f;
    float resonanceCompensation = 1.0f;
    float lfoDepthSmoothCoef = 0.002f;
    float lfoPitchDepth = 0.0f;
    float lfoFilterDepth = 0.0f;
    float lfoAmpDepth = 0.0f;
    bool quickRelease = false;
    // Only the position modulo 8 matters, so it wraps there and cannot overflow in a long legato.
    int filterUpdateCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SuperSawVoice)
};
