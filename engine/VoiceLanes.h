#pragma once

#include <array>
#include <cstdint>

// The serial stages of up to 16 voices, run together as the lanes of vectors: a filter or a
// one-pole stage feeds its output back, so inside one voice each sample waits on the last, while
// the voices' recursions are independent of each other. Each voice writes, per run, its signal,
// its per-sample values and its filter settings into its two lanes (lane v its left channel, lane
// 16 + v its right one); kernels then run the stages of all voices at once. Each lane runs the
// same single-precision operations, in the same order, as one voice computing alone. Built like the
// other vector kernels, on the active instruction set.
class VoiceLanes
{
public:
    static constexpr int maxVoices = 16;
    static constexpr int numLanes = 2 * maxVoices;
    // Samples rendered together, and the span between two filter updates of a voice.
    static constexpr int maxRun = 64;
    static constexpr int updateInterval = 8;
    static constexpr int maxUpdates = maxRun / updateInterval;

    using Lanes = std::array<float, numLanes>;
    using VoiceValues = std::array<float, maxVoices>;

    // The oscillator core's output stages, one lane per voice and channel: normalisation, high-pass,
    // low-pass, saturation and output gain.
    struct CoreStages
    {
        alignas(64) Lanes norm{}, targetNorm{}, smoothCoef{};
        alignas(64) Lanes highpassOn{}; // 1 or 0
        alignas(64) Lanes hpK{}, hpA1{}, hpA2{}, hpA3{}, hpIc1{}, hpIc2{};
        alignas(64) Lanes lowpassCoef{}, lowpassState{}; // coefficient 0 = low-pass off
        alignas(64) Lanes satDrive{}, satGain{}, outGain{}; // saturation only above a drive of 1
    };

    // The voice's drive, low-pass stages and output gain. Coefficients are a voice's, shared by its
    // two channels: those in force, then the warped cutoff and the resonance that each of the run's
    // updates sets, from which the kernel computes the update's coefficients for all voices at once.
    struct Filters
    {
        alignas(64) Lanes ic1{}, ic2{};     // first stage
        alignas(64) Lanes ic1b{}, ic2b{};   // second stage
        alignas(64) VoiceValues a1{}, a2{}, a3{}, b1{}, b2{}, b3{}, compensation{};
        alignas(64) VoiceValues steep{};       // 1 = both stages (24 dB), 0 = the first only
        alignas(64) VoiceValues firstUpdate{}; // the run's first update sample, 0..7; -1 = none
        alignas(64) std::array<VoiceValues, maxUpdates> updateCutoff{}, updateResonance{};
    };

    // Per sample of the run: the core stages' input, then their output, then the signal before the
    // drive, and at last what each voice adds to the output.
    alignas(64) std::array<Lanes, maxRun> signal{};
    // Per sample and voice: the smoothed drive and the output gain before the resonance compensation.
    alignas(64) std::array<VoiceValues, maxRun> drive{}, gain{};
    // The sub oscillator: per sample and voice its phase step and its phase before the step; per
    // voice the phase after the run.
    alignas(64) std::array<VoiceValues, maxRun> subStep{}, subPhases{};
    alignas(64) VoiceValues subPhase{};
    CoreStages core;
    Filters filters;

    // Voices 0 .. count - 1 render from now on; lanes of voices past them are cleared, so that they
    // hold values that stay silent and finite.
    void useVoices(int count) noexcept;
    int voicesInUse() const noexcept { return numVoices; }

    // The sub oscillators' phases of the first numSamples samples.
    void renderSubOscillators(int numSamples) noexcept;
    // The core stages of the first numSamples samples, in place on signal.
    void renderCoreStages(int numSamples) noexcept;

    // Drive, filter and gain from the start of the run: call once per run before renderFilters.
    void beginFilters() noexcept;
    // Renders every voice on to numSamples, each group of voices from where it stopped. A voice whose
    // safety test fails at an update stops its group before that sample; the result has its bit set,
    // failedAt tells the sample, and the next call resumes the group there.
    std::uint32_t renderFilters(int numSamples, bool mono) noexcept;
    int failedAt(int voice) const noexcept { return failSample[(std::size_t) voice]; }

    // One kernel of each pass per instruction set, each compiled for its own target.
    template <class Arch>
    void renderSubOscillatorsWith(int numSamples) noexcept;
    template <class Arch>
    void renderCoreStagesWith(int numSamples) noexcept;
    template <class Arch>
    std::uint32_t renderFiltersWith(int numSamples, bool mono) noexcept;

private:
    void clearVoice(int voice) noexcept;

    int numVoices = 0;
    std::array<int, maxVoices> resumeAt{};
    std::array<int, maxVoices> failSample{};
};
