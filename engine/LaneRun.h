#pragma once

#include <array>

// What the voice group's lane units of one value per voice share: a lane per voice, at most a run
// of samples per render call, and the per-sample values of a run laid out sample-major, so that
// one vector holds one sample of several voices.
struct LaneRun
{
    static constexpr int maxVoices = 16;
    static constexpr int maxRun = 64;

    // values[k][lane]: the lane's value at sample k of the run. Declare them alignas(64), so that a
    // sample's lanes lie in whole cache lines.
    using Values = std::array<std::array<float, maxVoices>, maxRun>;
};
