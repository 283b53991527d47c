#pragma once

#include "engine/LfoBus.h"

#include <array>
#include <cmath>
#include <vector>

// The LFO's pitch ratios of the current block, shared by the voices. A ratio depends on the
// voice's pitch depth and the block's LFO value only, and a voice's depth holds still whenever
// "lfoPitch" has not moved since its note began, so voices on one depth would compute the same
// ratios each. The first request for a depth computes them for the whole block; every later
// request with the bit-identical depth gets the same array. Audio thread only: the voices render
// one after another, so no lock is needed, and nothing is allocated after construction.
class LfoPitchRatios
{
public:
    // Blocks up to this length are shared; a voice computes the ratios of a longer one itself.
    static constexpr int maxBlockSize = 4096;

    explicit LfoPitchRatios(const LfoBus& bus);

    // The bus holds a new block's values: every stored array is stale.
    void newBlock() noexcept;

    // The ratios of the bus's valid samples at `depth`, or null when the block is too long or
    // every array holds another depth. Past the valid samples the LFO reads 0 and the ratio is 1.
    const float* ratiosFor(float depth) noexcept;

    // 2^(depth * lfo / 12) above a depth of 0.0001, else exactly 1. Inline, as a voice without a
    // shared array asks for every sample's.
    static float ratio(float depth, float lfo) noexcept
    {
        return depth > 0.0001f ? std::exp2(depth * lfo / 12.0f) : 1.0f;
    }

private:
    static constexpr int maxDepths = 4;

    const LfoBus& bus;
    std::vector<float> storage; // maxDepths arrays of maxBlockSize
    std::array<float, maxDepths> depths{};
    int used = 0;
};
