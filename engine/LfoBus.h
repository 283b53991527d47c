#pragma once

// The current block's LFO values as the voices read them: written by the processor before the
// voices render, read per sample by every voice.
struct LfoBus
{
    const float* data = nullptr; // value of the block's first sample; points into the processor's buffer
    int numSamples = 0;          // how many values are valid

    // Value i of the block, 0 where nothing is valid.
    float valueAt(int i) const noexcept { return (data != nullptr && i >= 0 && i < numSamples) ? data[i] : 0.0f; }
};
