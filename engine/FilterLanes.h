#pragma once

#include "engine/VoiceLanes.h"

#include <array>
#include <cstdint>

// The voices' drive, 12 or 24 dB resonant low-pass and output gain, one lane per voice and channel
// (voice v's left channel lane v, its right lane 16 + v): the home of every sounding voice's filter
// state and coefficients. Each run the voices' modulation hands in, per sample, the smoothed drive and
// the output gain before the resonance compensation, and, per update (every 8th sample of a voice,
// counted from its note start), the warped cutoff and the resonance. Each lane runs the same
// single-precision operations, in the same order, as one voice computing alone. Built like the other
// vector kernels, on the active instruction set.
class FilterLanes
{
public:
    static constexpr int maxVoices = VoiceLanes::maxVoices;
    static constexpr int updateInterval = VoiceLanes::updateInterval;

    using Lanes = VoiceLanes::PerChannel;
    using VoiceValues = VoiceLanes::PerVoice;
    using Signal = VoiceLanes::PerChannelRun;
    using PerSample = VoiceLanes::PerVoiceRun;
    using PerUpdate = VoiceLanes::PerVoiceUpdates;

    // Both stages (24 dB) or the first only (12 dB); a group whose voices differ runs both and keeps
    // the second where it is on.
    enum class Slope
    {
        flat,
        steep,
        mixed
    };

    // What one run takes from the voices' modulation.
    struct Run
    {
        int numSamples = 0;
        bool mono = false; // the voice's two channels leave as their mean, in its left lane
        const PerSample* drive = nullptr;
        const VoiceValues* heldDrive = nullptr; // in place of drive when it holds through the run
        const PerSample* gain = nullptr;
        const PerUpdate* warpedCutoff = nullptr; // at update u of the run: the update on sample 8u + phase
        const PerUpdate* resonance = nullptr;
    };

    // A voice's filter from its note start: states cleared, the next sample updates.
    void startVoice(int voice, bool steep) noexcept;
    void setSteep(int voice, bool steep) noexcept;
    // The safety reset: states cleared, coefficients and the update cycle kept.
    void clearStates(int voice) noexcept;
    // Silent, finite lanes for a voice no longer in use.
    void clear(int voice) noexcept;

    // Drive, filter and gain from the start of the run for the voices in `voices`: call once per run
    // before render. The update cycle's places in the run follow from each voice's cycle.
    void beginRun(std::uint32_t voices) noexcept;
    // The run's first sample on which a voice updates, 0..7.
    int firstUpdate(int voice) const noexcept;
    // Renders every voice of the run on to its end, each group of voices from where it stopped, in
    // place on signal: the signal before the drive in, the voice's output out. A voice whose safety
    // test fails at an update stops its group before that sample; the result has its bit set,
    // failedAt tells the sample, and the next call resumes the group there.
    std::uint32_t render(const Run& run, Signal& signal) noexcept;
    int failedAt(int voice) const noexcept { return failSample[(std::size_t) voice]; }
    // The update cycle moves on by the run.
    void endRun(int numSamples) noexcept;

    // Adds the voices in `order` (their lanes, in that order) to the first numSamples samples of the
    // channels, the right one null for a mono output: to each sample in that order, as the framework
    // adds voices one by one.
    static void addVoices(const Signal& signal, const int* order, int count, int numSamples, float* left,
                          float* right) noexcept;
    template <class Arch>
    static void addVoicesWith(const Signal& signal, const int* order, int count, int numSamples, float* left,
                              float* right) noexcept;

    // Position of a voice's next sample in its update cycle; 0 = the next sample updates.
    int updatePhase(int voice) const noexcept { return updateCounter[(std::size_t) voice]; }

    // One kernel per instruction set, each compiled for its own target.
    template <class Arch>
    std::uint32_t renderWith(const Run& run, Signal& signal) noexcept;

private:
    // The run's slope, drive and output chosen once, so the sample loop tests none of them.
    template <class Arch, Slope slope, bool driven, bool mono>
    std::uint32_t renderVariant(const Run& run, Signal& signal) noexcept;

    // The two stages' integrators, per channel lane.
    alignas(64) Lanes firstIc1{}, firstIc2{}, secondIc1{}, secondIc2{};
    // The coefficients the last update set, shared by a voice's two channels.
    alignas(64) VoiceValues firstA1{}, firstA2{}, firstA3{}, secondA1{}, secondA2{}, secondA3{};
    alignas(64) VoiceValues resonanceCompensation{};
    alignas(64) VoiceValues steep{};       // 1 = both stages (24 dB), 0 = the first only
    alignas(64) VoiceValues updateAt{};    // the run's first update sample, 0..7; -1 = not rendering

    std::uint32_t inUse = 0;
    std::array<int, maxVoices> updateCounter{};
    std::array<int, maxVoices> resumeAt{};
    std::array<int, maxVoices> failSample{};
};
