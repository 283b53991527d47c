#pragma once

#include "engine/CoreOutputStages.h"
#include "engine/VoiceLanes.h"

#include <array>
#include <cstdint>

// The output stages of a voice group's oscillators, one lane per oscillator and channel: the
// normalisation, then the stages after it. The sounding model of voice v is oscillator v, the model
// it fades from is oscillator 16 + v; oscillator o's left channel is lane o, its right lane 32 + o.
// This is the home of the state of every oscillator that sounds in the group. Each lane runs the
// same single-precision operations, in the same order, as an oscillator rendered alone. Built like
// the other vector kernels, on the active instruction set.
class CoreStageLanes
{
public:
    static constexpr int numCores = 32;
    static constexpr int numLanes = 2 * numCores;
    static constexpr int maxRun = VoiceLanes::maxRun;

    using Lanes = std::array<float, numLanes>;
    using Signal = std::array<Lanes, maxRun>;

    // The stages an oscillator's layout set.
    void setSettings(int core, const CoreOutputStages::Settings& settings) noexcept;
    // The oscillator starts afresh on the given normalisation, its filters cleared.
    void restart(int core, float norm) noexcept;
    // Oscillator `to` takes over the state of oscillator `from`: a sounding model becomes the one a
    // crossfade fades from.
    void move(int from, int to) noexcept;
    // Silent, finite lanes for an oscillator no longer in use.
    void clear(int core) noexcept;

    // An oscillator channel's state as its lanes hold it (channel 0 left, 1 right).
    float normOf(int core, int channel) const noexcept { return norm[lane(core, channel)]; }
    CoreOutputStages::State<float> filtersOf(int core, int channel) const noexcept
    {
        const auto at = lane(core, channel);
        return {highpassIc1[at], highpassIc2[at], lowpass[at]};
    }

    // Samples from..to of every oscillator in `cores` (bit o = oscillator o), in place on signal.
    // The lanes sharing a vector with them are rendered too: they must be silent or unused.
    void render(std::uint32_t cores, int from, int to, Signal& signal) noexcept;
    // Samples from..to of one oscillator; every other lane and sample stays as it is.
    void renderOne(int core, int from, int to, Signal& signal) noexcept;

    // One kernel per instruction set, each compiled for its own target. `exact` keeps the lanes
    // outside `cores` as they are.
    template <class Arch>
    void renderWith(std::uint32_t cores, int from, int to, bool exact, Signal& signal) noexcept;

private:
    static std::size_t lane(int core, int channel) noexcept { return (std::size_t) (core + channel * numCores); }

    // State.
    alignas(64) Lanes norm{}, highpassIc1{}, highpassIc2{}, lowpass{};
    // Settings; highpassOn is 1 or 0.
    alignas(64) Lanes targetNorm{}, smoothCoef{}, highpassOn{}, highpassK{}, highpassA1{}, highpassA2{}, highpassA3{};
    alignas(64) Lanes lowpassCoef{}, satDrive{}, satGain{}, outGain{};
};
