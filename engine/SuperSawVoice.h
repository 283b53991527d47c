#pragma once

#include "engine/DiagCounters.h"
#include "engine/Envelope.h"
#include "engine/LfoBus.h"
#include "engine/LfoPitchRatios.h"
#include "engine/OscillatorModels.h"
#include "engine/ParameterHandle.h"
#include "engine/TptSvf.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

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
    void renderNextBlock(juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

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
    static constexpr int maxRun = 64;
    // Samples driven and filtered together: up to and including the next every-8th-sample update.
    static constexpr int maxStretch = 8;

    // Read once per call, constant over it.
    struct CallValues
    {
        float subLevel, noiseLevel, envAmount, keyTrackFactor, halfBentFrequency;
        float pitchDepthTarget, filterDepthTarget, ampDepthTarget;
        bool steep;
        const float* sharedPitchRatios; // the block's, while the pitch depth holds still; else null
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

    void renderRun(const CallValues& call, int start, int numSamples, float* left, float* right) noexcept;
    void advanceModulation(const CallValues& call, int start, int numSamples, RunValues& values) noexcept;
    void renderSubAndNoise(const CallValues& call, RunValues& values, int numSamples) noexcept;
    void warpUpdateCutoffs(const CallValues& call, RunValues& values, int numSamples) const noexcept;
    void renderSources(RunValues& values, int from, int to) noexcept;
    void renderStretch(const CallValues& call, RunValues& values, int from, int numSamples, int runLength) noexcept;
    static void drive(RunValues& values, int from, int to) noexcept;
    void filter(const CallValues& call, RunValues& values, int from, int to) noexcept;

    void updateEnvelopeParameters();
    void retune();
    bool stateIsSafe(float left, float right) const noexcept;
    void panicReset() noexcept;
    float updateCutoff(const CallValues& call, const RunValues& values, std::size_t sample) const noexcept;
    void updateFilter(float warpedCutoff, float resonance) noexcept;
    void resetFilters() noexcept;

    const LfoBus& lfoBus;
    LfoPitchRatios& pitchRatios;
    DiagCounters& diag;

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
