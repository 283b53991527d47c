/*
 * Runs each oscillator's output stages in place over samples from..to: the gain glide, then any
 * highpass, lowpass and saturation. Each core has a left lane (core) and a right lane (numCores +
 * core), and renderWith handles a vector of cores at once, reading settings from the left lanes
 * only. setSettings, restart, move and clear change single cores between runs. render processes
 * every lane of any vector that holds a selected core, while renderOne uses the exact mode, so
 * only that core's samples and state change.
 */
#include "engine/CoreStageLanes.h"

#include "engine/kernels/LaneMasks.h"
#include "engine/OnePole.h"
#include "engine/kernels/VectorKernel.h"

#include <xsimd/xsimd.hpp>


// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set.

namespace
{
// One vector of oscillators' settings, which their two channels share.
template <class Batch>
struct StageSettings
{
    Batch targetNorm, smoothCoef;
    CoreOutputStages::Stages<Batch, typename Batch::batch_bool_type> stages;
};

// One channel's state of a vector of oscillators, held in registers while a pass runs.
template <class Batch>
struct StageState
{
    Batch norm;
    CoreOutputStages::State<Batch> filters;

    template <bool highpass, bool lowpass, bool saturation>
    Batch process(Batch x, const StageSettings<Batch>& settings) noexcept
    {
        // The norm moves one step toward targetNorm on every sample before it scales the input, so
        // a gain change glides instead of jumping.
        norm = OnePole::step(norm, settings.targetNorm, settings.smoothCoef);
        return CoreOutputStages::process<highpass, lowpass, saturation>(x * norm, filters, settings.stages);
    }
};
} // namespace

// A vector of oscillators at a time, its left and right lanes in the same loop so that their two
// recursions overlap. The stages a vector's lanes use are chosen once per vector.
template <class Arch>
void CoreStageLanes::renderWith(std::uint32_t cores, int from, int to, bool exact, Signal& signal) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);

    for (int first = 0; first < numCores; first += width)
    {
        // A vector with no selected core is skipped; one that has any selected core is processed
        // in full.
        if (!anyLaneIn(cores, first, width))
            continue;
        // keep marks this vector's selected cores and is used only in exact mode.
        const auto keep = lanesIn<Batch>(cores, first);
        const int right = numCores + first;
        const auto load = [](const Lanes& values, int lane) { return Batch::load_aligned(values.data() + lane); };

        // Both channels' lanes hold the same settings; the left ones are read.
        const auto lowpassGain = load(lowpassCoef, first), saturationDrive = load(satDrive, first);
        const StageSettings<Batch> settings{
            load(targetNorm, first), load(smoothCoef, first),
            {load(highpassK, first), load(highpassA1, first), load(highpassA2, first), load(highpassA3, first),
             lowpassGain, saturationDrive, load(satGain, first), load(outGain, first),
             load(highpassOn, first) != Batch(0.0f), lowpassGain > Batch(0.0f), saturationDrive > Batch(1.0f)}};
        const auto stateAt = [&](int lane) {
            return StageState<Batch>{load(norm, lane), {load(highpassIc1, lane), load(highpassIc2, lane), load(lowpass, lane)}};
        };
        // The starting states are kept so that exact mode can restore the lanes it must not
        // change.
        const auto startL = stateAt(first), startR = stateAt(right);
        auto l = startL, r = startR;

        // The states run on copies local to the loop, so that they stay in registers: the stores to
        // the signal could otherwise alias them.
        const auto pass = [&](auto highpass, auto lowpassing, auto saturation) {
            constexpr bool h = decltype(highpass)::value, lp = decltype(lowpassing)::value;
            constexpr bool sat = decltype(saturation)::value;
            auto left = l, rightState = r;
            // The settings are also copied locally, like the states, so they can stay in
            // registers.
            const auto running = settings;
            for (int s = from; s < to; ++s)
            {
                float* const leftAt = signal[(std::size_t) s].data() + first;
                float* const rightAt = signal[(std::size_t) s].data() + right;
                const auto inL = Batch::load_aligned(leftAt), inR = Batch::load_aligned(rightAt);
                auto outL = left.template process<h, lp, sat>(inL, running);
                auto outR = rightState.template process<h, lp, sat>(inR, running);
                // In exact mode every unselected lane gets its input back, so renderOne changes
                // only its own core's samples.
                if (exact)
                {
                    outL = xsimd::select(keep, outL, inL);
                    outR = xsimd::select(keep, outR, inR);
                }
                outL.store_aligned(leftAt);
                outR.store_aligned(rightAt);
            }
            l = left;
            r = rightState;
        };
        // Each stage is compiled into the pass when any lane of the vector uses it. The per-lane
        // masks in settings.stages travel with the flags into CoreOutputStages::process.
        CoreOutputStages::withStages(xsimd::any(settings.stages.highpassOn), xsimd::any(settings.stages.lowpassOn),
                                     xsimd::any(settings.stages.saturationOn), pass);

        const auto store = [&](const StageState<Batch>& now, const StageState<Batch>& before, int lane) {
            // In exact mode, unselected lanes store back their starting state, so their recursions
            // do not advance.
            const auto kept = [&](const Batch& value, const Batch& was) { return exact ? xsimd::select(keep, value, was) : value; };
            kept(now.norm, before.norm).store_aligned(norm.data() + lane);
            kept(now.filters.highpassIc1, before.filters.highpassIc1).store_aligned(highpassIc1.data() + lane);
            kept(now.filters.highpassIc2, before.filters.highpassIc2).store_aligned(highpassIc2.data() + lane);
            kept(now.filters.lowpass, before.filters.lowpass).store_aligned(lowpass.data() + lane);
        };
        store(l, startL, first);
        store(r, startR, right);
    }
}

TOVAK_VECTOR_KERNEL(void, CoreStageLanes::renderWith, (std::uint32_t, int, int, bool, Signal&) noexcept);

#if defined(TOVAK_VECTOR_BASELINE)

void CoreStageLanes::render(std::uint32_t cores, int from, int to, Signal& signal) noexcept
{
    // Picks the renderWith build for the active instruction set as a member pointer.
    const auto kernel = TOVAK_ACTIVE_KERNEL(CoreStageLanes::renderWith);
    (this->*kernel)(cores, from, to, false, signal);
}

void CoreStageLanes::renderOne(int core, int from, int to, Signal& signal) noexcept
{
    const auto kernel = TOVAK_ACTIVE_KERNEL(CoreStageLanes::renderWith);
    (this->*kernel)(1u << core, from, to, true, signal);
}

void CoreStageLanes::setSettings(int core, const CoreOutputStages::Settings& settings) noexcept
{
    // Both channel lanes get identical settings, because renderWith reads settings only from the
    // left lanes.
    for (const auto lane : {(std::size_t) core, (std::size_t) (numCores + core)})
    {
        targetNorm[lane] = settings.targetNorm;
        smoothCoef[lane] = settings.smoothCoef;
        highpassOn[lane] = settings.highpassOn ? 1.0f : 0.0f;
        highpassK[lane] = settings.highpassK;
        highpassA1[lane] = settings.highpassA1;
        highpassA2[lane] = settings.highpassA2;
        highpassA3[lane] = settings.highpassA3;
        lowpassCoef[lane] = settings.lowpassCoef;
        satDrive[lane] = settings.satDrive;
        satGain[lane] = settings.satGain;
        outGain[lane] = settings.outGain;
    }
}

void CoreStageLanes::restart(int core, float startNorm) noexcept
{
    for (const auto lane : {(std::size_t) core, (std::size_t) (numCores + core)})
    {
        // The filters restart from 0, and the norm glide starts from startNorm.
        norm[lane] = startNorm;
        highpassIc1[lane] = highpassIc2[lane] = lowpass[lane] = 0.0f;
    }
}

void CoreStageLanes::move(int from, int to) noexcept
{
    // Only the running state moves, on both channels; the destination's settings stay as they
    // were.
    for (auto* state : {&norm, &highpassIc1, &highpassIc2, &lowpass})
    {
        (*state)[(std::size_t) to] = (*state)[(std::size_t) from];
        (*state)[(std::size_t) (numCores + to)] = (*state)[(std::size_t) (numCores + from)];
    }
}

void CoreStageLanes::clear(int core) noexcept
{
    // With all settings zero, the lane's highpass is off, its lowpass coefficient is 0 and its
    // drive is not above 1. Its gains are 0 as well.
    setSettings(core, CoreOutputStages::Settings{0.0f, 0.0f, false, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    restart(core, 0.0f);
}

#endif
