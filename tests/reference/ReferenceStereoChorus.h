// Frozen on purpose: a plain copy of the effect code as it sounded before the phasor oscillators,
// kept as the model the engine is compared against sample by sample. Never "fix" or modernise it
// to follow the engine; a difference found here is a difference in the engine.
#pragma once

#include <vector>

namespace reference
{
// Four-tap modulated-delay chorus, two taps per channel from one shared LFO. The processor
// prepares it, hands it the chorus settings once per block and processes its blocks in place;
// after a block that came out non-finite it resets it.
class StereoChorus
{
public:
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
    float readTap(const std::vector<float>& buffer, float phaseOffset, float base, float depthSamples) const noexcept;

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
};
} // namespace reference
