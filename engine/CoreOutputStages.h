#pragma once

#include "engine/LaneSelect.h"
#include "engine/OnePole.h"
#include "engine/Saturation.h"
#include "engine/TptSvf.h"

#include <type_traits>

// The oscillator's stages after its saws, normalisation aside: the pitch-tracking high-pass, the
// optional one-pole low-pass, the optional saturation and the output gain. Written once for a float
// and for a vector of floats: an oscillator rendered alone runs them on floats, a voice group runs
// those of all its oscillators in lanes, and both compute the same.
namespace CoreOutputStages
{
// What the oscillator's layout sets; constant between two layout refreshes.
struct Settings
{
    float targetNorm = 1.0f;
    float smoothCoef = 0.01f; // of the normalisation
    bool highpassOn = false;
    float highpassK = 1.4142f, highpassA1 = 0.0f, highpassA2 = 0.0f, highpassA3 = 0.0f;
    float lowpassCoef = 0.0f; // 0 = no low-pass
    float satDrive = 1.0f;    // saturation only above a drive of 1
    float satGain = 1.0f;
    float outGain = 1.0f;
};

// One channel's recursion state.
template <typename T>
struct State
{
    T highpassIc1, highpassIc2, lowpass;
};

// The settings as values of T, and where each stage runs: a float and its bools for one oscillator,
// a vector and its masks for lanes.
template <typename T, typename Mask>
struct Stages
{
    T highpassK, highpassA1, highpassA2, highpassA3, lowpassCoef, satDrive, satGain, outGain;
    Mask highpassOn, lowpassOn, saturationOn;
};

// One normalised sample through the stages. A stage compiled in but off in some lanes runs there too,
// and its result and state are kept only where it is on; a stage off everywhere is left out.
// Inlined into every loop that runs it: a call per sample would cost more than a stage.
template <bool highpass, bool lowpass, bool saturation, typename T, typename Mask>
[[gnu::always_inline]] inline T process(T x, State<T>& state, const Stages<T, Mask>& stages) noexcept
{
    if constexpr (highpass)
    {
        auto ic1 = state.highpassIc1, ic2 = state.highpassIc2;
        const auto filtered = Svf::highpass(x, stages.highpassK,
                                            Svf::tick(x, stages.highpassA1, stages.highpassA2, stages.highpassA3, ic1, ic2));
        x = select(stages.highpassOn, filtered, x);
        state.highpassIc1 = select(stages.highpassOn, ic1, state.highpassIc1);
        state.highpassIc2 = select(stages.highpassOn, ic2, state.highpassIc2);
    }
    if constexpr (lowpass)
    {
        state.lowpass = select(stages.lowpassOn, OnePole::step(state.lowpass, x, stages.lowpassCoef), state.lowpass);
        x = select(stages.lowpassOn, state.lowpass, x);
    }
    if constexpr (saturation)
        x = select(stages.saturationOn, stages.satGain * saturate(stages.satDrive * x), x);
    return x * stages.outGain;
}

// Calls pass(highpass, lowpass, saturation) with each as std::true_type or std::false_type, so that
// the stages a run uses are chosen once and its loop carries no test for the others.
template <typename Pass>
void withStages(bool highpass, bool lowpass, bool saturation, Pass&& pass)
{
    using On = std::true_type;
    using Off = std::false_type;
    if (highpass)
    {
        if (lowpass)
            saturation ? pass(On{}, On{}, On{}) : pass(On{}, On{}, Off{});
        else
            saturation ? pass(On{}, Off{}, On{}) : pass(On{}, Off{}, Off{});
    }
    else
    {
        if (lowpass)
            saturation ? pass(Off{}, On{}, On{}) : pass(Off{}, On{}, Off{});
        else
            saturation ? pass(Off{}, Off{}, On{}) : pass(Off{}, Off{}, Off{});
    }
}
} // namespace CoreOutputStages
