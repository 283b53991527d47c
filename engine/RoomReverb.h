#pragma once

#include "engine/PhasorBank.h"

#include <array>
#include <vector>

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
    bool isPrepared() const noexcept { return !lines.empty(); }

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
    using Lanes = std::array<float, numLines>;

    float onePoleCoef(float hz) const noexcept;
    // The steps of one sample, in order. The per-line steps run over all 16 lines side by side,
    // so the compiler turns them into vector code.
    void smoothSettings() noexcept;
    void advanceModulation() noexcept;
    float diffuse(float x) noexcept;
    float earlyReflections(float diffused) noexcept;
    Lanes readLines() noexcept;
    static void mixLines(Lanes& v) noexcept;
    void feedBack(const Lanes& v, float injection) noexcept;

    // The delay lines one after another in one buffer, line k from lineStart[k] on, so that a
    // loop over the lines reads them all through one pointer.
    std::vector<float> lines;
    std::array<int, numLines> lineStart{};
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
    PhasorBank<numDiffusers> diffuserMod; // sines of the diffuser phases
    PhasorBank<numLines> lineMod;         // sines of the line phases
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
