#pragma once

#include "engine/EffectMath.h"
#include "engine/PhasorBank.h"

#include <array>
#include <cstddef>
#include <vector>

// Four-tap modulated-delay chorus, two taps per channel from one shared LFO. The processor
// prepares it, hands it the chorus settings once per block and processes its blocks in place;
// after a block that came out non-finite it resets it.
class StereoChorus
{
public:
    static constexpr std::size_t numTaps = 4;

    StereoChorus() = default;

    // Sizes and clears both delay buffers for the rate; the only operation that allocates.
    void prepare(double sampleRate);

    // Targets for the next block: rate in Hz (at least 0.01), depth and mix limited to 0..1.
    void setParameters(float rate, float depth, float mix) noexcept;

    // In place. A null `right` selects the mono mode: only `left` is read and written.
    void process(float* left, float* right, int numSamples) noexcept;

    // Silences the echoes and snaps the settings to their targets; the LFO keeps running.
    void reset() noexcept;

private:
    using Lfo = PhasorBank<1>;

    // A block is worked in runs: first the LFO of each sample, then where each tap reads, then
    // the delay lines themselves. The middle pass has no state, so it runs as vector code.
    static constexpr int maxRun = 64;
    struct Run
    {
        std::array<float, maxRun> phase;  // lfoPhase after the sample's advance
        std::array<double, maxRun> sine;  // of 2 pi times that phase
        std::array<double, maxRun> cosine;
        std::array<float, maxRun> depthSamples;
        std::array<float, maxRun> mix;
        std::array<int, maxRun> writeAt;
        // Where each tap reads (two left, two right), field by field so the pass stores vectors.
        std::array<std::array<int, maxRun>, numTaps> newer, older;
        std::array<std::array<float, maxRun>, numTaps> frac;

        EffectMath::DelayTap tap(std::size_t k, std::size_t i) const noexcept { return {newer[k][i], older[k][i], frac[k][i]}; }
    };

    // Phase offsets of the taps on the shared LFO: two left, then two right.
    static constexpr std::array<float, numTaps> tapPhase{0.0f, 0.33f, 0.5f, 0.83f};

    // `lfo` is the point on the circle at 2 pi lfoPhase, started on it at each block.
    void advanceLfo(Run& run, int n, bool smallSteps, Lfo& lfo) noexcept;
    // Where each tap reads, on the kernel of the active instruction set.
    void locateTaps(Run& run, int n) const noexcept;
    // One kernel per instruction set, each compiled for its own target.
    template <class Arch>
    void locateTapsWith(Run& run, int n) const noexcept;
    void mixTaps(const Run& run, float* left, float* right, int n) noexcept;

    double sampleRate = 44100.0;
    std::vector<float> bufL;
    std::vector<float> bufR;
    int bufferSize = 0;
    int writePos = 0;
    float lfoPhase = 0.0f;
    float smoothCoef = 0.001f;
    float targetRate = 0.6f;
    float targetDepth = 0.5f;
    float targetMix = 0.35f;
    float smoothedRate = 0.6f;
    float smoothedDepth = 0.5f;
    float smoothedMix = 0.35f;
    std::array<double, numTaps> tapTurnCos{}, tapTurnSin{}; // turn from the LFO's point to each tap's
};
