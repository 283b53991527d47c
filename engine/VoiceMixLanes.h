#pragma once

#include "engine/CoreStageLanes.h"
#include "engine/VoiceLanes.h"

#include <array>
#include <cstdint>

// What each voice adds to its oscillator before the filter, one lane per voice and channel (voice v's
// left channel lane v, its right lane 16 + v): the crossfade from the model a switch left, the sub
// oscillator (a sine an octave below the note, the same on both channels) and the noise. The home of
// every sounding voice's sub phase and crossfade count. Each lane runs the same single-precision
// operations, in the same order, as one voice computing alone. Built like the other vector kernels,
// on the active instruction set.
class VoiceMixLanes
{
public:
    static constexpr int maxVoices = VoiceLanes::maxVoices;
    static constexpr int maxRun = VoiceLanes::maxRun;

    using VoiceValues = VoiceLanes::PerVoice;
    using Signal = VoiceLanes::PerChannelRun;
    using PerSample = VoiceLanes::PerVoiceRun;

    // A voice from its note start: sub phase 0, no crossfade.
    void startVoice(int voice, int crossfadeLength) noexcept;
    void setCrossfadeLength(int voice, int length) noexcept;
    // A crossfade over the whole length starts, or the running one stops.
    void startCrossfade(int voice) noexcept;
    void stopCrossfade(int voice) noexcept;
    int crossfadeRemaining(int voice) const noexcept { return (int) remaining[(std::size_t) voice]; }
    float subPhase(int voice) const noexcept { return phase[(std::size_t) voice]; }
    // A sub phase that is not a number restarts at 0 before sample `from` of the run, whose sines
    // from there on are rendered again; a finite one goes on. True when it restarted.
    bool restartSubIfNotFinite(int voice, int from, int numSamples, const PerSample& step, PerSample& sub) noexcept;
    // Finite, silent lanes for a voice no longer in use.
    void clear(int voice) noexcept;

    // The run's sub oscillators of the voices in `voices`, whose phases step by `step` (cycles per
    // sample) after each sample; for those in `audible` also each sample's sine, into sub. A sub at
    // level 0 runs on unheard.
    void renderSub(std::uint32_t voices, std::uint32_t audible, int numSamples, const PerSample& step,
                   PerSample& sub) noexcept
    {
        renderSub(voices, audible, 0, numSamples, false, step, sub);
    }

    // What the mix adds to the oscillators, and where.
    struct Sources
    {
        std::uint32_t withSub = 0, withNoise = 0; // bit v: voice v's sub, its noise
        const PerSample* sub = nullptr;           // the sub's sines
        const VoiceValues* subGain = nullptr;     // per voice: the sub's peak
        const Signal* noise = nullptr;            // each channel's generator values in [0, 1)
        const VoiceValues* noiseGain = nullptr;   // per voice: the noise's peak
    };

    // Samples from..to of the voices in `voices`: the sounding model's output, faded in from the model
    // it replaces while a crossfade runs, plus the sub and the noise where they are on, into out. The
    // other lanes of their vectors are written too, with values no one reads.
    void mix(std::uint32_t voices, const Sources& sources, int from, int to, const CoreStageLanes::Signal& cores,
             Signal& out) noexcept;
    // The same for one voice mixed again after its reset, every other lane left as it is.
    void mixOne(int voice, const Sources& sources, int from, int to, const CoreStageLanes::Signal& cores,
                Signal& out) noexcept;

    // One kernel of each pass per instruction set, each compiled for its own target.
    template <class Arch>
    void renderPhasesWith(std::uint32_t voices, int from, int to, bool exact, const PerSample& step,
                          PerSample& phases) noexcept;
    template <class Arch>
    void mixWith(std::uint32_t voices, const Sources& sources, int from, int to, bool exact,
                 const CoreStageLanes::Signal& cores, Signal& out) noexcept;

private:
    // `exact` leaves the other voices' values in sub as they are: their sines, where one voice restarts.
    void renderSub(std::uint32_t voices, std::uint32_t audible, int from, int to, bool exact, const PerSample& step,
                   PerSample& sub) noexcept;
    void renderPhases(std::uint32_t voices, int from, int to, bool exact, const PerSample& step,
                      PerSample& phases) noexcept;

    alignas(64) VoiceValues phase{};     // cycles, 0 <= phase < 1
    alignas(64) VoiceValues remaining{}; // samples left of the running crossfade; 0 = none
    alignas(64) VoiceValues length{};    // samples of a whole crossfade
};
