/*
 * Runs the output stages of 32 oscillators' left and right lanes in vectors, in place on the
 * signal. setSettings, restart, move and clear edit one oscillator's two lanes between runs.
 * render and renderOne choose the kernel for the active instruction set and call renderWith. For
 * each group of lanes, renderWith loads the settings and state, chooses the stages once, runs
 * every sample, then stores the state back. With exact set, the lanes outside `cores` keep both
 * their samples and their state.
 */
#include "engine/CoreStageLanes.h"

#include "engine/InstructionSet.h"
#include "engine/LaneMasks.h"
#include "engine/OnePole.h"

#include <xsimd/xsimd.hpp>


// Built once for every instruction set (TOVAK_VECTOR_SOURCES in CMakeLists.txt), TOVAK_VECTOR_ARCH
// naming the set; the baseline's build also holds the entries that pick among the kernels.

namespace
{
// One vector of lanes, its state held in registers while a pass runs.
template <class Batch>
struct StageVector
{
    using Mask = typename Batch::batch_bool_type;

    Batch norm, targetNorm, smoothCoef;
    CoreOutputStages::State<Batch> state;
    CoreOutputStages::Stages<Batch, Mask> stages;

    // load(k) reads entry k of the field list in vectorAt, so the two orders must match. The masks
    // follow Settings: the low-pass is on where its coefficient exceeds 0, the saturation where
    // the drive exceeds 1.
    template <class Load>
    StageVector(Load load, const Batch& highpassOn)
        : norm(load(0)), targetNorm(load(1)), smoothCoef(load(2)), state{load(3), load(4), load(5)},
          stages{load(6), load(7), load(8), load(9), load(10), load(11), load(12), load(13),
                 highpassOn != Batch(0.0f), load(10) > Batch(0.0f), load(11) > Batch(1.0f)}
    {
    }

    template <bool highpass, bool lowpass, bool saturation>
    Batch process(Batch x) noexcept
    {
        // Each sample, the normalisation steps toward its target and then scales the input before
        // any stage runs, in every lane of the vector.
        norm = OnePole::step(norm, targetNorm, smoothCoef);
        return CoreOutputStages::process<highpass, lowpass, saturation>(x * norm, state, stages);
    }
};
} // namespace

// The left and the right lanes of one group of oscillators share a loop, so that their two
// recursions overlap. The stages a group's lanes use are chosen once per group.
template <class Arch>
void CoreStageLanes::renderWith(std::uint32_t cores, int from, int to, bool exact, Signal& signal) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    using Mask = typename Batch::batch_bool_type;
    constexpr int width = static_cast<int>(Batch::size);

    // With AVX2 a float batch holds 8 lanes, so the groups start at 0, 8, 16 and 24. A group that
    // anyLaneIn finds holds no oscillator of `cores` is skipped, and its lanes are neither read
    // nor written.
    for (int first = 0; first < numCores; first += width)
    {
        if (!anyLaneIn(cores, first, width))
            continue;
        const Mask keep = lanesIn<Batch>(cores, first);

        const auto vectorAt = [this](int lane) {
            const Lanes* const fields[] = {&norm,       &targetNorm, &smoothCoef, &highpassIc1, &highpassIc2,
                                           &lowpass,    &highpassK,  &highpassA1, &highpassA2,  &highpassA3,
                                           &lowpassCoef, &satDrive,  &satGain,    &outGain};
            return StageVector<Batch>([&](int field) { return Batch::load_aligned(fields[field]->data() + lane); },
                                      Batch::load_aligned(highpassOn.data() + lane));
        };
        // The right channels sit numCores lanes after the left ones, so the group with first = 8
        // pairs lanes 8..15 with lanes 40..47.
        const int right = numCores + first;
        auto l = vectorAt(first), r = vectorAt(right);
        // The state before the run, which store restores in the lanes outside keep when exact is
        // set.
        const auto startL = l, startR = r;

        // The states run on copies local to the loop, so that they stay in registers: the stores to
        // the signal could otherwise alias them.
        const auto pass = [&](auto highpass, auto lowpassing, auto saturation) {
            constexpr bool h = decltype(highpass)::value, lp = decltype(lowpassing)::value;
            constexpr bool sat = decltype(saturation)::value;
            auto left = l, rightStages = r;
            for (int s = from; s < to; ++s)
            {
                float* const leftAt = signal[(std::size_t) s].data() + first;
                float* const rightAt = signal[(std::size_t) s].data() + right;
                const auto inL = Batch::load_aligned(leftAt), inR = Batch::load_aligned(rightAt);
                auto outL = left.template process<h, lp, sat>(inL), outR = rightStages.template process<h, lp, sat>(inR);
                if (exact)
                {
                    outL = xsimd::select(keep, outL, inL);
                    outR = xsimd::select(keep, outR, inR);
                }
                outL.store_aligned(leftAt);
                outR.store_aligned(rightAt);
            }
            l = left;
            r = rightStages;
        };
        // Only the left masks decide, because setSettings writes the same settings to both
        // channels. A stage is compiled in when any lane of the group has it on, whether that lane
        // is used or not.
        CoreOutputStages::withStages(xsimd::any(l.stages.highpassOn), xsimd::any(l.stages.lowpassOn),
                                     xsimd::any(l.stages.saturationOn), pass);

        // Writes the final state back. When exact is set, the lanes outside keep take their start
        // values again, which undoes the steps the vector ran on them.
        const auto store = [&](const StageVector<Batch>& v, const StageVector<Batch>& start, int lane) {
            const auto kept = [&](const Batch& now, const Batch& before) { return exact ? xsimd::select(keep, now, before) : now; };
            kept(v.norm, start.norm).store_aligned(norm.data() + lane);
            kept(v.state.highpassIc1, start.state.highpassIc1).store_aligned(highpassIc1.data() + lane);
            kept(v.state.highpassIc2, start.state.highpassIc2).store_aligned(highpassIc2.data() + lane);
            kept(v.state.lowpass, start.state.lowpass).store_aligned(lowpass.data() + lane);
        };
        store(l, startL, first);
        store(r, startR, right);
    }
}

template void CoreStageLanes::renderWith<xsimd::TOVAK_VECTOR_ARCH>(std::uint32_t, int, int, bool, Signal&) noexcept;

#if defined(TOVAK_VECTOR_BASELINE)

// These two kernels are instantiated by the AVX2 and AVX-512 builds, so this baseline build does
// not compile them for its own target.
extern template void CoreStageLanes::renderWith<xsimd::avx2>(std::uint32_t, int, int, bool, Signal&) noexcept;
extern template void CoreStageLanes::renderWith<xsimd::avx512f>(std::uint32_t, int, int, bool, Signal&) noexcept;

void CoreStageLanes::render(std::uint32_t cores, int from, int to, Signal& signal) noexcept
{
    const auto kernel = InstructionSets::pick(&CoreStageLanes::renderWith<xsimd::sse2>,
                                              &CoreStageLanes::renderWith<xsimd::avx2>,
                                              &CoreStageLanes::renderWith<xsimd::avx512f>);
    (this->*kernel)(cores, from, to, false, signal);
}

void CoreStageLanes::renderOne(int core, int from, int to, Signal& signal) noexcept
{
    const auto kernel = InstructionSets::pick(&CoreStageLanes::renderWith<xsimd::sse2>,
                                              &CoreStageLanes::renderWith<xsimd::avx2>,
                                              &CoreStageLanes::renderWith<xsimd::avx512f>);
    (this->*kernel)(1u << core, from, to, true, signal);
}

void CoreStageLanes::setSettings(int core, const CoreOutputStages::Settings& settings) noexcept
{
    // Both lanes of the oscillator, core and numCores + core, get the same settings. renderWith
    // relies on this when it chooses the stages from the left lanes alone.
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
        norm[lane] = startNorm;
        highpassIc1[lane] = highpassIc2[lane] = lowpass[lane] = 0.0f;
    }
}

void CoreStageLanes::move(int from, int to) noexcept
{
    // Only the four state fields move, for both channels. `to` keeps its own settings.
    for (auto* state : {&norm, &highpassIc1, &highpassIc2, &lowpass})
    {
        (*state)[(std::size_t) to] = (*state)[(std::size_t) from];
        (*state)[(std::size_t) (numCores + to)] = (*state)[(std::size_t) (numCores + from)];
    }
}

void CoreStageLanes::clear(int core) noexcept
{
    // Every setting is zero. An outGain of 0 gives a silent output, a lowpassCoef of 0 and a drive
    // of 0 leave those two stages off, and highpassOn is false. restart then zeroes the
    // normalisation and the filters.
    setSettings(core, CoreOutputStages::Settings{0.0f, 0.0f, false, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    restart(core, 0.0f);
}

#endif
