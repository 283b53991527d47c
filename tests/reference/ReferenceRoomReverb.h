// Frozen on purpose: a plain copy of the effect code as it sounded before the phasor oscillators,
// kept as the model the engine is compared against sample by sample. Never "fix" or modernise it
// to follow the engine; a difference found here is a difference in the engine.
#pragma once

#include <array>
#include <vector>

namespace reference
{
// Stereo room reverb: the summed input goes through a predelay, four modulated allpass
// diffusers and four early reflections into a network of 16 modulated delay lines mixed by a
// Hadamard transform, with damping, a high-pass and a soft saturation in the feedback. The
// processor prepares it, hands it "reverbSize" and "reverbMix" once per block and processes its
// blocks in place; after a block that came out non-finite it resets it.
class RoomReverb
{
public:
    static constexpr int numLines = 16;
    static constexpr int numDiffusers = 4;
    static constexpr int numEarlyTaps = 4;

    RoomReverb() = default;

    // Sizes and clears every buffer for the rate (at least 8000 Hz); the only operation that
    // allocates. The next setParameters snaps every smoothed value to its target.
    void prepare(double sampleRate);

    // True once prepare has built the delay lines.
    bool isPrepared() const noexcept { return !lines[0].empty(); }

    // Targets for the next block from the raw size and mix (each limited to 0..1). Does nothing
    // before prepare.
    void setParameters(float size, float mix) noexcept;

    // In place; a null `right` feeds `left` to both inputs and writes `left` only. Blocks pass
    // unchanged until the first settings after prepare have arrived.
    void processStereo(float* left, float* right, int numSamples) noexcept;

    // Silences every delay and filter state; settings and smoothed values carry on unchanged.
    void reset() noexcept;

    // Nominal decay time in seconds and wet gain normalisation, interpolated by size 0..1.
    static float nominalRt60(float size) noexcept;
    static float wetNormalisation(float size) noexcept;

    const std::array<int, numLines>& getLineLengths() const noexcept { return lineLength; }
    const std::array<int, numDiffusers>& getDiffuserLengths() const noexcept { return diffuserLength; }

private:
    float onePoleCoef(float hz) const noexcept;
    float diffuse(float x) noexcept;
    float earlyReflections(float diffused) noexcept;

    std::array<std::vector<float>, numLines> lines;
    std::array<int, numLines> lineLength{};
    std::array<int, numLines> lineBufferSize{};
    std::array<int, numLines> writePos{};
    std::array<float, numLines> readDelay{};
    std::array<float, numLines> dampState{};
    std::array<float, numLines> highpassState{};

    std::array<std::vector<float>, numDiffusers> diffusers;
    std::array<int, numDiffusers> diffuserLength{};
    std::array<int, numDiffusers> diffuserPos{};
    std::array<double, numDiffusers> diffuserPhase{};
    std::array<double, numDiffusers> diffuserPhaseInc{};
    float diffuserModDepth = 0.0f;

    std::vector<float> predelayBuffer;
    std::vector<float> earlyBuffer;
    int predelayPos = 0;
    int earlyPos = 0;
    std::array<int, numEarlyTaps> earlyTaps{};
    std::array<float, numEarlyTaps> earlyGains{0.55f, 0.34f, 0.24f, 0.18f};

    std::array<double, numLines> modPhase{};
    std::array<double, numLines> modPhaseInc{};
    float maxModDepth = 0.0f;

    std::array<float, numLines> targetFeedback{};
    std::array<float, numLines> feedback{};
    std::array<float, numLines> targetDamp{};
    std::array<float, numLines> damp{};
    float targetHighpassCoef = 0.02f, highpassCoef = 0.02f;
    float targetPredelay = 200.0f, predelay = 200.0f;
    float targetModDepth = 0.0f, modDepth = 0.0f;
    float targetEarlyLevel = 0.3f, earlyLevel = 0.3f;
    float targetWidth = 1.0f, width = 1.0f;
    float targetDrive = 1.0f, drive = 1.0f;
    float targetDry = 1.0f, dry = 1.0f;
    float targetWet = 0.0f, wet = 0.0f;

    bool initialised = false;
    double sampleRate = 44100.0;
    float smoothCoef = 0.01f;
    float predelaySmoothCoef = 0.001f;
};
} // namespace reference
