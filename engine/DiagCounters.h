#pragma once

#include <atomic>

// Fault counters shared by the audio thread (which increments them with relaxed fetch_add) and the
// editor (which reads and clears them). The footer and the log call them NaN, FX, VOICE, OVER, PEAK.
struct DiagCounters
{
    std::atomic<int> nonFiniteBlocks{0}; // blocks whose synth output held a non-finite sample
    std::atomic<int> fxResets{0};        // chorus or reverb resets after non-finite output
    std::atomic<int> voiceResets{0};     // voice safety resets
    std::atomic<int> overloadBlocks{0};  // blocks whose peak exceeded 1.5
    std::atomic<float> meterPeak{0.0f};  // largest output sample before the soft clip since the last clear
};
