#pragma once

#include "engine/CoreStageLanes.h"
#include "engine/DiagCounters.h"
#include "engine/FilterLanes.h"
#include "engine/LfoBus.h"
#include "engine/LfoPitchRatios.h"
#include "engine/ModulationLanes.h"
#include "engine/NoiseLanes.h"
#include "engine/VoiceMixLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>

class SuperSawCore;
class SuperSawVoice;

// Up to 16 voices rendered together: the group owns the lanes of their serial stages and the run
// loop. A voice takes its lanes when its note starts on an idle voice and keeps them until its
// note ends; meanwhile its modulation, sub oscillator, noise, crossfade, oscillators' output stages
// and filters have their state in the lanes and nowhere else. What a voice computes on its own (its
// note, its parameters once per call, its oscillators' layouts and saws) stays in the voice.
//
// A call renders runs of up to maxRun samples. Each run: the voices' modulation; their oscillators'
// saws and output stages; the crossfade, sub and noise mixed in; then drive, filter and gain. A
// voice whose filter fails its safety test at an update is reset there, in one place: its sample is
// silenced, its sources are rendered again from the reset oscillators for the rest of the run, and
// the filters resume while the others wait. At last the voices are added into the buffer in the
// order they were handed: the framework's own order of addition.
//
// Audio thread only, but for construction, adopt and prepare. Nothing is allocated after them.
class VoiceGroup
{
public:
    static constexpr int maxVoices = VoiceLanes::maxVoices;
    static constexpr int maxRun = VoiceLanes::maxRun;

    // What a voice reads once per call, constant over it.
    struct Call
    {
        ModulationLanes::Call modulation;
        float subLevel = 0.0f, noiseLevel = 0.0f;
        bool steep = false;        // both filter stages: 24 dB
        bool modelChanged = false; // another model sounds from this call on
    };

    VoiceGroup(const LfoBus& lfoBus, LfoPitchRatios& pitchRatios, DiagCounters& diag);
    ~VoiceGroup();

    // A group for voices that share this voice's LFO bus, pitch ratios and fault counters.
    static std::unique_ptr<VoiceGroup> sharingWith(const SuperSawVoice& voice);

    // The voice renders in this group from now on; at most maxVoices, all sharing this group's bus,
    // pitch ratios and counters.
    void adopt(SuperSawVoice& voice);
    bool isFull() const noexcept { return numAdopted == maxVoices; }
    // The sample rate of every adopted voice; a voice holding lanes starts its sub, crossfade and
    // filters afresh, its smoothers on their targets and its drive on `drive`.
    void prepareVoice(SuperSawVoice& voice, double sampleRate, float drive);

    // A note starts on the voice: on an idle voice it takes lanes, which start from `start`.
    void startNote(SuperSawVoice& voice, const ModulationLanes::Start& start, float velocity,
                   const ModulationLanes::EnvelopeSettings& envelopes, bool steep);
    void stopNote(SuperSawVoice& voice, const ModulationLanes::EnvelopeSettings& envelopes);
    // The voice's noise generators take the seeds of its rest.
    void seedNoise(SuperSawVoice& voice) noexcept;

    // Renders every active voice of the list that this group adopted into samples
    // startSample .. startSample + numSamples - 1 of channel 0, and of channel 1 for a buffer of two
    // or more channels (a mono buffer gets each voice's mean).
    void render(SuperSawVoice* const* voices, int count, juce::AudioBuffer<float>& outputBuffer, int startSample,
                int numSamples) noexcept;

    // Read-outs of a voice's lanes; an idle voice holds none.
    Envelope::Stage amplitudeStage(const SuperSawVoice& voice) const noexcept;
    float amplitudeLevel(const SuperSawVoice& voice) const noexcept;
    bool filterEnvelopeIdle(const SuperSawVoice& voice) const noexcept;
    float subOscillatorPhase(const SuperSawVoice& voice) const noexcept;
    int filterUpdatePhase(const SuperSawVoice& voice) const noexcept;

private:
    // The steps of a run, in their order.
    void beginCall(SuperSawVoice& voice, int lane) noexcept;
    std::uint32_t renderSources(std::uint32_t lanes, int from, int to) noexcept;
    void renderSlots(int first, std::uint32_t taken, int from, int to) noexcept;
    void resetVoice(int lane, int sample, int numSamples) noexcept;
    void endCall(SuperSawVoice& voice, int lane) noexcept;
    void releaseLanes(int lane) noexcept;

    const LfoBus& lfoBus;
    LfoPitchRatios& pitchRatios;
    DiagCounters& diag;

    std::array<SuperSawVoice*, maxVoices> adopted{};
    int numAdopted = 0;
    double sampleRate = 0.0;
    int crossfadeLength = 512;

    // Which voice holds each lane; null = free.
    std::array<SuperSawVoice*, maxVoices> holder{};
    std::array<int, maxVoices> samplesSinceNoteOn{};
    std::array<std::uint32_t, maxVoices> audible{}; // per lane: bit 0 sub, bit 1 noise, this call
    alignas(64) VoiceLanes::PerVoice subGain{}, noiseGain{};

    ModulationLanes modulation;
    NoiseLanes noise;
    CoreStageLanes coreStages;
    VoiceMixLanes mix;
    FilterLanes filters;

    // The oscillators whose saws a run renders: oscillator o up to sample ends[o] of the run; the
    // sounding models are oscillators 0..15, those faded from 16..31.
    struct Sounding
    {
        std::array<SuperSawCore*, CoreStageLanes::numCores> cores{};
        std::array<int, CoreStageLanes::numCores> ends{};
        alignas(64) std::array<float, CoreStageLanes::numCores> driftDepth{}, commonDrift{}, smoothCoef{}, driftSmoothCoef{};
    };
    Sounding oscillators;

    // One run's values, from the modulation to what each voice adds to the output.
    struct RunValues
    {
        ModulationLanes::Run modulation;
        alignas(64) VoiceLanes::PerVoiceRun sub{};
        alignas(64) VoiceLanes::PerChannelRun noise{};
        alignas(64) CoreStageLanes::Signal cores{};
        alignas(64) VoiceLanes::PerChannelRun signal{};
    };
    RunValues run;
};
