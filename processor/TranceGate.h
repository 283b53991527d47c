#pragma once

#include <array>
#include <cstdint>

// The rhythmic volume gate on the summed voices: one of six 16-step on/off patterns in time with
// the host tempo. Closed steps pull the gain down by the depth and a one-pole smoother shapes the
// edges. While the host plays, the step comes from the host position; otherwise the gate keeps its
// own running position.
class TranceGate
{
public:
    static constexpr int numSteps = 16;

    // In the order of the "gatePattern" choices; 1 is an open step.
    static const std::array<std::array<std::uint8_t, numSteps>, 6> patterns;

    // Restarts at beat 0 with the gain fully open.
    void prepare(double sampleRate) noexcept;

    // Multiplies the block in place; right is null for a mono output. The five gate values are the
    // parameters' raw values and are bounded here.
    void process(float* left, float* right, int numSamples, float gateOn, float gatePattern,
                 float gateRate, float gateDepth, float gateSmooth, double bpm, double ppq,
                 bool isPlaying) noexcept;

private:
    void applySettings(float gateOn, float gatePattern, float gateRate, float gateDepth,
                       float gateSmooth) noexcept;

    double sampleRate = 44100.0;
    bool on = false;
    int pattern = 0;
    double stepBeats = 0.25;
    float depth = 1.0f;
    float currentGain = 1.0f;
    float smoothCoef = 0.01f;
    double beatPos = 0.0; // kept within one cycle of the longest pattern pass
};
