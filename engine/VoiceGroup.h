#pragma once

#include "engine/DiagCounters.h"
#include "engine/FilterLanes.h"
#include "engine/LfoBus.h"
#include "engine/LfoPitchRatios.h"
#include "engine/ModulationLanes.h"
#include "engine/NoiseLanes.h"
#include "engine/OscillatorLanes.h"
#include "engine/VoiceMixLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

class SuperSawCore;

// Up to 16 voices rendered together: the group owns the lanes of their serial stages and the run
// loop, and a voice hands it what each call needs; the group never calls a voice.
//
// Where a voice's state lives. The voice keeps its note (frequency, bend, velocity, whether its
// release is the quick one), its parameter handles, the model it plays and the one it fades from,
// and its four oscillators, each with its settings, its layout, its saws (the slot stack: phases,
// increments, gains, pans, drift) and its drift clock; all of that stays in the voice from note to
// note. The voices are numbered 0..15 in the group, the numbers the synthesiser gave them. From the
// start of a note on an idle voice to the end of its amplitude envelope the voice holds a lane l,
// the first free one, and everything that is a recursion or a per-sample value of the voice lives in
// the group, at that lane and nowhere else: both envelopes, the smoothed cutoff, resonance and
// drive, the velocity and LFO-depth glides (ModulationLanes, lane l); the sub oscillator's phase and
// the crossfade's count (VoiceMixLanes, lane l); the noise generators (NoiseLanes, lanes l and
// 16 + l); the output stages of the sounding oscillator and of the one it fades from
// (OscillatorLanes, oscillators l and 16 + l); the filter's integrators, coefficients, slope and
// update cycle (FilterLanes, lanes l and 16 + l). When the note ends the voice hands its lanes back:
// what goes on to its next note, its noise generators' seeds and the stage and level its filter
// envelope rests at (it may still release), moves to the voice's rest, kept here by its number, and
// the lanes are cleared to silent, finite values. While a voice holds no lanes, its rest is all the
// group keeps of it; its next idle note start takes a free lane and starts it from the rest.
//
// A call renders runs of up to maxRun samples. Each run: the voices' modulation; their oscillators'
// saws and output stages; the crossfade, sub and noise mixed in; then drive, filter and gain. A
// voice whose filter fails its safety test at an update is reset there, in one place: its sample is
// silenced, its sources are rendered again from the reset oscillators for the rest of the run, and
// the filters resume while the others wait. At last the voices are added into the buffer in the
// order they were handed: the framework's own order of addition. The group hands back which notes
// ended.
//
// Audio thread only, but for construction and prepareVoice. Nothing is allocated after them.
class VoiceGroup
{
public:
    static constexpr int maxVoices = VoiceLanes::maxVoices;
    static constexpr int maxRun = VoiceLanes::maxRun;
    static constexpr int numModels = 4;

    // A voice's oscillators as it hands them over for a call: its models in index order, the one that
    // sounds and the one a crossfade fades from.
    struct Oscillators
    {
        std::array<SuperSawCore*, numModels> models{};
        int sounding = 0, fadedFrom = 0;
    };

    // What a voice hands the group for a call, read once and constant over it.
    struct Call
    {
        int voice = 0; // its number in the group
        ModulationLanes::Call modulation;
        ModulationLanes::Start restart; // what a safety reset restarts values that are not finite from
        float subLevel = 0.0f, noiseLevel = 0.0f;
        bool steep = false;        // both filter stages: 24 dB
        bool modelChanged = false; // another model sounds from this call on
        Oscillators oscillators;
    };

    VoiceGroup(const LfoBus& lfoBus, LfoPitchRatios& pitchRatios, DiagCounters& diag);

    // Whether a voice reading this bus, these ratios and these counters may render here.
    bool shares(const LfoBus& bus, const LfoPitchRatios& ratios, const DiagCounters& counters) const noexcept;

    // The sample rate of every voice in the group; a voice holding lanes starts its sub, crossfade and
    // filters afresh, and its drive on `drive`.
    void prepareVoice(int voice, double sampleRate, float drive);
    // The noise generators' seeds of the voice, from its next note on (or now, while it holds lanes).
    void seedNoise(int voice, juce::int64 left, juce::int64 right) noexcept;

    // A note starts on the voice: on an idle voice it takes lanes, which start from `start`.
    void startNote(int voice, const ModulationLanes::Start& start, float velocity,
                   const ModulationLanes::EnvelopeSettings& envelopes, bool steep) noexcept;
    void stopNote(int voice, const ModulationLanes::EnvelopeSettings& envelopes) noexcept;
    bool holdsLanes(int voice) const noexcept { return laneOf[(std::size_t) voice] >= 0; }

    // Renders the calls' voices that hold lanes into samples startSample .. startSample + numSamples - 1
    // of channel 0, and of channel 1 for a buffer of two or more channels (a mono buffer gets each
    // voice's mean), each added in the order of the calls. Returns the voices whose notes ended, bit v
    // for voice v: they have handed their lanes back.
    std::uint32_t render(const Call* calls, int count, juce::AudioBuffer<float>& outputBuffer, int startSample,
                         int numSamples) noexcept;

    // Read-outs of a voice; one holding no lanes is idle but for a filter envelope that may still release.
    Envelope::Stage amplitudeStage(int voice) const noexcept;
    float amplitudeLevel(int voice) const noexcept;
    bool filterEnvelopeIdle(int voice) const noexcept;
    float subOscillatorPhase(int voice) const noexcept;
    int filterUpdatePhase(int voice) const noexcept;

private:
    // The steps of a call, in their order.
    void beginCall(int lane, const Call& call) noexcept;
    std::uint32_t takeOscillators(std::uint32_t lanes, int from, int to) noexcept;
    void resetVoice(int lane, int sample, int numSamples) noexcept;
    bool endCall(int lane) noexcept;
    void releaseLanes(int lane) noexcept;

    const LfoBus& lfoBus;
    LfoPitchRatios& pitchRatios;
    DiagCounters& diag;

    double sampleRate = 0.0;
    int crossfadeLength = 512;

    // What goes on from note to note, whichever lanes the voice takes: its noise generators and its
    // filter envelope, which may still release when the note ends. Kept here while the voice holds
    // no lanes.
    struct Rest
    {
        juce::int64 noiseLeft = 0, noiseRight = 0;
        Envelope::Rest filterEnvelope;
    };
    std::array<Rest, maxVoices> rests{};

    // The lanes each voice holds, and which voice holds each lane; -1 = none.
    std::array<int, maxVoices> laneOf{}, voiceIn{};

    // Per lane, over a call.
    std::array<int, maxVoices> samplesSinceNoteOn{};
    std::array<std::uint32_t, maxVoices> audible{}; // bit 0 sub, bit 1 noise
    std::array<Oscillators, maxVoices> oscillatorsOf{};
    std::array<ModulationLanes::Start, maxVoices> restartOf{};
    alignas(64) VoiceLanes::PerVoice subGain{}, noiseGain{};

    ModulationLanes modulation;
    NoiseLanes noise;
    OscillatorLanes oscillators;
    VoiceMixLanes mix;
    FilterLanes filters;

    // One run's values, from the modulation to what each voice adds to the output.
    struct RunValues
    {
        ModulationLanes::Run modulation;
        alignas(64) VoiceLanes::PerVoiceRun sub{};
        alignas(64) VoiceLanes::PerChannelRun noise{};
        alignas(64) OscillatorLanes::Signal oscillators{};
        alignas(64) VoiceLanes::PerChannelRun signal{};
    };
    RunValues run;
};
