#pragma once

#include "engine/Envelope.h"
#include "engine/EnvelopeLanes.h"
#include "engine/GlideLanes.h"
#include "engine/LfoBus.h"
#include "engine/LfoPitchRatios.h"
#include "engine/SmootherLanes.h"
#include "engine/VoiceLanes.h"

#include <array>
#include <cstdint>

// The per-sample values of a voice group's sounding voices, one lane per voice: both envelopes, the
// smoothed cutoff, resonance and drive, the velocity glide, the LFO and its three depth glides, and
// from them each sample's output gain, drive, pitch ratio and sub oscillator step, and each filter
// update's warped cutoff and resonance. The home of every sounding voice's modulation state. The
// derived values are computed across voices, a vector of lanes at a time; built like the other
// vector kernels, on the active instruction set.
class ModulationLanes
{
public:
    static constexpr int maxVoices = VoiceLanes::maxVoices;
    static constexpr int maxRun = VoiceLanes::maxRun;
    static constexpr int updateInterval = VoiceLanes::updateInterval;

    using VoiceValues = VoiceLanes::PerVoice;
    using PerSample = VoiceLanes::PerVoiceRun;
    using PerUpdate = VoiceLanes::PerVoiceUpdates;

    // The times and sustain of both envelopes.
    struct EnvelopeSettings
    {
        float attack, decay, sustain, release;
        float filterAttack, filterDecay, filterSustain, filterRelease;
    };

    // The values a voice's idle note start jumps to, and a safety reset restarts from where one is
    // not finite.
    struct Start
    {
        float cutoff, resonance, drive;
        float pitchDepth, filterDepth, ampDepth;
    };

    // What a voice reads once per call, constant over it.
    struct Call
    {
        EnvelopeSettings envelopes;
        float cutoff, resonance, drive;          // smoother targets
        float pitchDepth, filterDepth, ampDepth; // glide targets
        float envAmount, keyTrackFactor;
        float halfBentFrequency; // of the sub oscillator, before the LFO
        float cutoffFloor;       // Hz: the filter never closes below the bent note
    };

    // The per-sample and per-update values of one run.
    struct Run
    {
        alignas(64) PerSample gain{};    // before the resonance compensation
        alignas(64) PerSample drive{};
        bool driveHeld = false;          // the drive holds through the run, at heldDrive
        alignas(64) VoiceValues heldDrive{};
        alignas(64) PerSample oscillatorPitch{}; // the pitch ratio as the oscillators take it: 0.25..4
        alignas(64) PerSample subStep{}; // cycles per sample
        alignas(64) PerUpdate warpedCutoff{}, resonance{};
    };

    ModulationLanes(const LfoBus& bus, LfoPitchRatios& pitchRatios) noexcept;

    void prepare(double sampleRate) noexcept;

    // A voice's idle note start: the filter envelope goes on from where it rested.
    void startVoice(int voice, const Start& start, float velocity, const Envelope::Rest& filterRest) noexcept;
    // Where the filter envelope of a voice whose note ended rests until its next note.
    Envelope::Rest filterRest(int voice) const noexcept { return filterEnv.rest(voice); }
    // Any note start: the velocity glides to its new target and both envelopes restart their attack.
    void noteOn(int voice, float velocity, const EnvelopeSettings& settings) noexcept;
    void noteOff(int voice, const EnvelopeSettings& settings) noexcept;
    void beginCall(int voice, const Call& call) noexcept;
    // The drive smoother on `drive`, without a ramp.
    void jumpDrive(int voice, float drive) noexcept { driveSmoothed.setCurrentAndTargetValue(voice, drive); }
    // A safety reset: smoothers and depths caught on a value that is not finite restart, the rest goes on.
    void restartIfNotFinite(int voice, const Start& start) noexcept;

    // The run of numSamples samples from the host block's sample `start` (the LFO bus is indexed from
    // the block's start) for the voices in `voices`; each voice's updates fall on samples
    // firstUpdate[v] + 8u.
    void render(std::uint32_t voices, int start, int numSamples, const std::array<int, maxVoices>& firstUpdate,
                Run& run) noexcept;

    bool isIdle(int voice) const noexcept { return ampEnv.isIdle(voice); }
    Envelope::Stage amplitudeStage(int voice) const noexcept { return ampEnv.getStage(voice); }
    float amplitudeLevel(int voice) const noexcept { return ampEnv.getLevel(voice); }
    bool filterEnvelopeIdle(int voice) const noexcept { return filterEnv.isIdle(voice); }

    // One value the derived values of a run are computed from: held through the run (as a note
    // holds its sustain and its settings most of the time), one value per voice; else one per sample.
    struct Source
    {
        bool held = false;
        alignas(64) VoiceValues value{};
        alignas(64) PerSample run{};

        float at(std::size_t sample, std::size_t voice) const noexcept { return held ? value[voice] : run[sample][voice]; }
    };
    struct Sources
    {
        alignas(64) std::array<float, maxRun> lfo{};
        alignas(64) PerSample pitchRatio{}; // of the voices with an LFO pitch depth
        Source ampLevel, filterLevel, cutoff, resonance, velocity, pitchDepth, filterDepth, ampDepth;
    };
    // The kernel of the derived values: gains, pitch ratios, sub steps and the updates' cutoff angles,
    // one kernel per instruction set, each compiled for its own target.
    template <class Arch>
    void deriveWith(std::uint32_t voices, int start, int numSamples, const std::array<int, maxVoices>& firstUpdate,
                    Sources& sources, Run& run, PerUpdate& angles) noexcept;

private:
    void derive(std::uint32_t voices, int start, int numSamples, const std::array<int, maxVoices>& firstUpdate,
                Sources& sources, Run& run, PerUpdate& angles) noexcept;
    void setEnvelopes(int voice, const EnvelopeSettings& settings) noexcept;

    const LfoBus& lfoBus;
    LfoPitchRatios& pitchRatios;

    double sampleRate = 44100.0;

    EnvelopeLanes ampEnv, filterEnv;
    SmootherLanes<juce::ValueSmoothingTypes::Multiplicative> cutoffSmoothed;
    SmootherLanes<juce::ValueSmoothingTypes::Linear> resonanceSmoothed, driveSmoothed;
    GlideLanes velocity;
    GlideLanes lfoPitchDepth, lfoFilterDepth, lfoAmpDepth;

    // Per voice, read once per call.
    alignas(64) VoiceValues halfBentFrequency{}, envAmount{}, keyTrackFactor{}, cutoffFloor{};
    // The block's shared pitch ratios, while a voice's depth holds still; else null.
    std::array<const float*, maxVoices> sharedPitchRatios{};
    // The depth holds still at or below 0.0001: every ratio is 1.
    std::uint32_t unitPitchRatios = 0;

    Sources sources;
    // The angles of each update's cutoff, warped all at once.
    alignas(64) PerUpdate updateAngles{};
};
