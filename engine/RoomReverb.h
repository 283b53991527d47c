#pragma once

#include "engine/DelayNetwork.h"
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
    bool isPrepared() const noexcept { return !network.buffer.empty(); }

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

    const std::array<int, numLines>& getLineLengths() const noexcept { return network.length; }
    const std::array<int, numDiffusers>& getDiffuserLengths() const noexcept { return diffuserLength; }

private:
    // A block is worked in runs of samples short enough that every delay read of the run lands on
    // samples written before it. The stages of a run then go one after another over the whole run,
    // so the allpass chain and the early reflections run as vector code over samples, and the
    // line reads of one sample overlap the feedback of the one before.
    static constexpr int maxRun = DelayNetwork::maxRun;
    struct Run
    {
        std::array<float, maxRun> signal;    // predelayed, then diffused
        std::array<float, maxRun> injection; // what enters the lines
        std::array<float, maxRun> even, odd; // sums of the mixed even and odd lines
        std::array<std::array<float, maxRun>, numDiffusers> diffuserDelay;
        // The settings as smoothed for each sample.
        std::array<float, maxRun> highpassCoef, modDepth, earlyLevel, width, drive, dry, wet, predelay;
    };

    float onePoleCoef(float hz) const noexcept;
    // One run through every stage, on the kernel of the active instruction set.
    void processRun(float* left, float* right, int n) noexcept;
    // One kernel per instruction set, each compiled for its own target, and its stages, in order.
    template <class Arch>
    void processRunWith(float* left, float* right, int n) noexcept;
    template <class Arch>
    void smoothSettings(Run& run, int n) noexcept;
    template <class Arch>
    void delayInput(Run& run, const float* left, const float* right, int n) noexcept;
    template <class Arch>
    void diffuse(Run& run, int n) noexcept;
    template <class Arch>
    void addEarlyReflections(Run& run, int n) noexcept;

    // The lines with their modulation, read delays, filters, feedback gains and damping.
    DelayNetwork network;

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

    PhasorBank<numDiffusers> diffuserMod; // sines of the diffuser phases
    float maxModDepth = 0.0f;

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
    int runLength = 1; // samples per run at this rate, at most maxRun
};
