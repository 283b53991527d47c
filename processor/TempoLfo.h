#pragma once

#include <cstdint>

// The synthesizer's one global LFO: free-running in hertz or synced to the host tempo as a note
// division, rendered once per block into the buffer the voices read. While synced and the host
// plays, the phase follows the host position so the LFO stays on the bar grid.
class TempoLfo
{
public:
    // Length of one cycle in quarter-note beats for an "lfoDivision" choice; the index is held
    // to the list of ten.
    static double divisionBeats(int index) noexcept;

    // Restarts at phase 0 with the smoother at 0 and the sample-and-hold sequence from its seed.
    void prepare(double sampleRate) noexcept;

    // Writes numSamples values in -1..1. Shapes: 0 sine, 1 triangle, 2 saw, 3 square, anything
    // else sample-and-hold. rateHz is used only when not synced.
    void process(float* out, int numSamples, float rateHz, bool sync, int division, int shape,
                 double bpm, double ppq, bool isPlaying) noexcept;

private:
    template <typename Shape>
    void render(float* out, int numSamples, double increment, Shape shape) noexcept;
    float smoothToward(float target) noexcept;
    void drawHeld() noexcept;

    double sampleRate = 44100.0;
    double phase = 0.0;     // cycles, 0 <= phase < 1
    double prevPhase = 0.0; // phase of the previous sample, before its advance
    float smoothCoef = 0.01f;
    float smoothed = 0.0f; // shared by saw, square and sample-and-hold
    float held = 0.0f;
    std::uint32_t rngState = 0x9E3779B9u;
};
