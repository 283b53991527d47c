/*
 * Runs each voice's per-sample stages on vectors of voices. Every lane array holds voice v's left
 * channel at index v and its right channel at maxVoices + v, and each per-sample array holds one
 * such row per sample. The sub-oscillator kernel writes each voice's phase for every sample. The
 * core-stage kernel multiplies the signal by a smoothed norm, then high-passes, low-passes,
 * saturates and scales it in place. The filter kernel drives the signal and runs one or two
 * low-pass stages, refreshing coefficients at a staggered sample per voice, and stops a group
 * early when a voice fails its safety test. resumeAt keeps the filter pass's progress between
 * calls until beginFilters clears it.
 */
#include "engine/VoiceLanes.h"

#include "engine/OnePole.h"
#include "engine/Saturation.h"
#include "engine/TptSvf.h"
#include "engine/kernels/VectorKernel.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <type_traits>

// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set.

namespace
{
// The core stages of one vector of lanes, its state held in registers while a pass runs.
template <class Batch>
struct CoreLanes
{
    using Mask = typename Batch::batch_bool_type;

    // n, ic1, ic2 and lowpass change as samples run and are written back by store; the other
    // values only configure the pass.
    Batch n, targetNorm, smooth, k, a1, a2, a3, ic1, ic2, lowpassCoef, lowpass, satDrive, satGain, outGain;
    Mask highpassOn, lowpassOn, saturationOn;

    // lane is the first array index of the vector, so a left group and its right group each build
    // their own CoreLanes from the same arrays.
    CoreLanes(const VoiceLanes::CoreStages& core, int lane)
    {
        const auto load = [lane](const auto& values) { return Batch::load_aligned(values.data() + lane); };
        n = load(core.norm);
        targetNorm = load(core.targetNorm);
        smooth = load(core.smoothCoef);
        // Any nonzero value enables the high-pass, but the low-pass needs a positive coefficient
        // and saturation needs a drive above 1, so a drive of exactly 1 leaves the signal
        // unsaturated.
        highpassOn = load(core.highpassOn) != Batch(0.0f);
        k = load(core.hpK);
        a1 = load(core.hpA1);
        a2 = load(core.hpA2);
        a3 = load(core.hpA3);
        ic1 = load(core.hpIc1);
        ic2 = load(core.hpIc2);
        lowpassCoef = load(core.lowpassCoef);
        lowpassOn = lowpassCoef > Batch(0.0f);
        lowpass = load(core.lowpassState);
        satDrive = load(core.satDrive);
        satGain = load(core.satGain);
        outGain = load(core.outGain);
        saturationOn = satDrive > Batch(1.0f);
    }

    // Only the four values a pass changes are written back, so the configuration arrays keep what
    // the caller set.
    void store(VoiceLanes::CoreStages& core, int lane) const
    {
        n.store_aligned(core.norm.data() + lane);
        ic1.store_aligned(core.hpIc1.data() + lane);
        ic2.store_aligned(core.hpIc2.data() + lane);
        lowpass.store_aligned(core.lowpassState.data() + lane);
    }

    // A stage that is off in some lanes runs there too, and its result and its state are kept only
    // where it is on.
    template <bool highpass, bool lowpassing, bool saturating>
    Batch process(Batch x) noexcept
    {
        // The norm is smoothed toward targetNorm on every sample, whichever stages are enabled, so
        // the gain keeps gliding even through an all-bypass pass.
        n = OnePole::step(n, targetNorm, smooth);
        x = x * n;
        if constexpr (highpass)
        {
            // The filter advances copies of the state, so lanes with the high-pass off keep their
            // state unchanged for when it is enabled again.
            auto i1 = ic1, i2 = ic2;
            const auto filtered = Svf::highpass(x, k, Svf::tick(x, a1, a2, a3, i1, i2));
            x = xsimd::select(highpassOn, filtered, x);
            ic1 = xsimd::select(highpassOn, i1, ic1);
            ic2 = xsimd::select(highpassOn, i2, ic2);
        }
        if constexpr (lowpassing)
        {
            // With the low-pass off, a lane's state stays put and its signal passes through.
            lowpass = xsimd::select(lowpassOn, OnePole::step(lowpass, x, lowpassCoef), lowpass);
            x = xsimd::select(lowpassOn, lowpass, x);
        }
        if constexpr (saturating)
            x = xsimd::select(saturationOn, satGain * saturate(satDrive * x), x);
        return x * outGain;
    }
};

// The coefficients of both low-pass stages and the gain that makes up for the first one's resonance,
// from the warped cutoff g and the resonance 0..1.
template <class Batch>
struct FilterTuning
{
    Svf::Coefficients<Batch> first, second;
    Batch compensation;
};

template <class Batch>
FilterTuning<Batch> tuneFilter(Batch g, Batch resonance) noexcept
{
    const Batch zero(0.0f), one(1.0f), quarter(0.25f);
    // Limited to 0..1 as a NaN passes through, as the framework's jlimit does.
    const auto limited = xsimd::select(resonance < zero, zero, xsimd::select(one < resonance, one, resonance));
    // Damping runs from 2.0 at zero resonance down to 0.1 at full resonance.
    const auto damping = Batch(2.0f) - Batch(1.9f) * limited;
    // Compensation is 1 up to resonance 0.25 and falls beyond it; at resonance 1 it is 1 / (1 +
    // 1.2 * 0.75), about 0.53.
    const auto compensation = xsimd::select(resonance <= quarter, one,
                                            one / (one + Batch(1.2f) * (resonance - quarter)));
    // The second stage uses a fixed damping, whatever the resonance.
    const Batch secondStageDamping(1.4142f);
    return {Svf::coefficients(g, damping), Svf::coefficients(g, secondStageDamping), compensation};
}
} // namespace

// The phase recursion of every voice's sub oscillator: the phase before each step is written to
// subPhases.
template <class Arch>
void VoiceLanes::renderSubOscillatorsWith(int numSamples) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);
    const Batch one(1.0f);

    // Each group reads a whole vector from first, so when numVoices is not a multiple of width,
    // the lanes past numVoices are advanced too.
    for (int first = 0; first < numVoices; first += width)
    {
        auto phase = Batch::load_aligned(subPhase.data() + first);
        for (int s = 0; s < numSamples; ++s)
        {
            // The phase is stored before the step, so subPhases[0] holds the phase this call
            // started from.
            phase.store_aligned(subPhases[(std::size_t) s].data() + first);
            phase = phase + Batch::load_aligned(subStep[(std::size_t) s].data() + first);
            // Integer part removed, not 1 subtracted: at low rates one step can exceed a cycle. A
            // wrap is rare, so the recursion waits on the floor only on the samples that wrap.
            const auto wrapped = phase >= one;
            if (xsimd::any(wrapped))
                phase = xsimd::select(wrapped, phase - xsimd::floor(phase), phase);
        }
        // The last phase is kept for the next call to continue from.
        phase.store_aligned(subPhase.data() + first);
    }
}

// A group of voices one vector wide at a time, its left and right lanes in the same loop so that
// their two recursions overlap. The stages the group's lanes use are chosen once per group.
template <class Arch>
void VoiceLanes::renderCoreStagesWith(int numSamples) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);

    for (int first = 0; first < numVoices; first += width)
    {
        // The right channel's lanes of the same voices start maxVoices further on.
        const int right = maxVoices + first;
        CoreLanes<Batch> l(core, first), r(core, right);

        // Each flag combination instantiates its own loop, so the stages no lane enables cost
        // nothing per sample.
        const auto pass = [&](auto highpass, auto lowpassing, auto saturating) {
            constexpr bool h = decltype(highpass)::value, lp = decltype(lowpassing)::value;
            constexpr bool sat = decltype(saturating)::value;
            for (int s = 0; s < numSamples; ++s)
            {
                float* const leftAt = signal[(std::size_t) s].data() + first;
                float* const rightAt = signal[(std::size_t) s].data() + right;
                l.template process<h, lp, sat>(Batch::load_aligned(leftAt)).store_aligned(leftAt);
                r.template process<h, lp, sat>(Batch::load_aligned(rightAt)).store_aligned(rightAt);
            }
        };
        // The stages a group runs are those enabled in any of its left lanes; within the pass,
        // each lane still applies its own masks.
        const bool highpass = xsimd::any(l.highpassOn), lowpassing = xsimd::any(l.lowpassOn);
        const bool saturating = xsimd::any(l.saturationOn);
        using On = std::true_type;
        using Off = std::false_type;
        if (highpass)
        {
            if (lowpassing)
                saturating ? pass(On{}, On{}, On{}) : pass(On{}, On{}, Off{});
            else
                saturating ? pass(On{}, Off{}, On{}) : pass(On{}, Off{}, Off{});
        }
        else
        {
            if (lowpassing)
                saturating ? pass(Off{}, On{}, On{}) : pass(Off{}, On{}, Off{});
            else
                saturating ? pass(Off{}, Off{}, On{}) : pass(Off{}, Off{}, Off{});
        }

        // State goes back to the arrays only after every sample, since the pass holds it in
        // registers.
        l.store(core, first);
        r.store(core, right);
    }
}

// Voices go in groups of one vector's width, the left and the right lanes of a group side by side,
// so that a voice's safety test sees both its channels in the same vector position.
template <class Arch>
std::uint32_t VoiceLanes::renderFiltersWith(int numSamples, bool mono) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);
    const Batch zero(0.0f), one(1.0f), three(3.0f), half(0.5f);
    const Batch signalLimit(1000.0f), stateLimit(10000.0f), drivenAbove(0.001f);
    std::uint32_t failed = 0;

    for (int first = 0; first < numVoices; first += width)
    {
        // A group whose first lane already reached numSamples in an earlier call is skipped. After
        // beginFilters, every group starts at sample 0.
        const int from = resumeAt[(std::size_t) first];
        if (from >= numSamples)
            continue;

        const int right = maxVoices + first;
        const auto lanes = [](const Lanes& values, int lane) { return Batch::load_aligned(values.data() + lane); };
        const auto voices = [first](const VoiceValues& values) { return Batch::load_aligned(values.data() + first); };

        auto ic1L = lanes(filters.ic1, first), ic2L = lanes(filters.ic2, first);
        auto ic1R = lanes(filters.ic1, right), ic2R = lanes(filters.ic2, right);
        auto jc1L = lanes(filters.ic1b, first), jc2L = lanes(filters.ic2b, first);
        auto jc1R = lanes(filters.ic1b, right), jc2R = lanes(filters.ic2b, right);
        auto a1 = voices(filters.a1), a2 = voices(filters.a2), a3 = voices(filters.a3);
        auto b1 = voices(filters.b1), b2 = voices(filters.b2), b3 = voices(filters.b3);
        auto compensation = voices(filters.compensation);
        // steep marks voices that add the second 12 dB stage; anySteep lets a group with none skip
        // that stage entirely.
        const auto steep = voices(filters.steep) != zero;
        const bool anySteep = xsimd::any(steep);

        alignas(64) float index[Batch::size];
        for (int k = 0; k < width; ++k)
            index[k] = static_cast<float>(first + k);
        // Lanes past numVoices have indices that fail this test, so they never count as failed
        // voices.
        const auto active = Batch::load_aligned(index) < Batch(static_cast<float>(numVoices));

        // Which voices update on each sample position modulo 8.
        const auto firstUpdate = voices(filters.firstUpdate);
        std::array<xsimd::batch_bool<float, Arch>, updateInterval> updating;
        std::array<bool, updateInterval> anyUpdating;
        for (int o = 0; o < updateInterval; ++o)
        {
            // A voice updates on positions where s modulo updateInterval equals its firstUpdate. A
            // firstUpdate of -1, as clearVoice sets, matches no position, so that voice is never
            // updated or tested.
            updating[(std::size_t) o] = firstUpdate == Batch(static_cast<float>(o));
            anyUpdating[(std::size_t) o] = xsimd::any(updating[(std::size_t) o]);
        }

        // Undriven throughout (drive at 0, where most patches leave it), the group skips the drive.
        bool anyDriven = false;
        // The scan stops at the first driven sample; the remaining samples need not be read.
        for (int s = from; s < numSamples && !anyDriven; ++s)
            anyDriven = xsimd::any(voices(drive[(std::size_t) s]) > drivenAbove);

        int s = from;
        for (; s < numSamples; ++s)
        {
            float* const leftAt = signal[(std::size_t) s].data() + first;
            float* const rightAt = signal[(std::size_t) s].data() + right;
            auto l = Batch::load_aligned(leftAt), r = Batch::load_aligned(rightAt);

            // Masking matches the modulo only if updateInterval is a power of two; with 8, sample
            // 19 gives position 3.
            const auto o = (std::size_t) (s & (updateInterval - 1));
            if (anyUpdating[o])
            {
                // The safety test reads the signal before the drive and the states the previous
                // sample left, the second stages' too at 12 dB; a NaN anywhere fails it.
                auto stateSum = xsimd::abs(ic1L) + xsimd::abs(ic2L);
                stateSum += xsimd::abs(jc1L) + xsimd::abs(jc2L);
                stateSum += xsimd::abs(ic1R) + xsimd::abs(ic2R);
                stateSum += xsimd::abs(jc1R) + xsimd::abs(jc2R);
                const auto safe = (xsimd::abs(l) < signalLimit) & (xsimd::abs(r) < signalLimit) & (stateSum < stateLimit);
                // Only voices updating on this sample are tested, so each voice is checked once
                // every updateInterval samples.
                const auto unsafe = updating[o] & active & !safe;
                if (xsimd::any(unsafe))
                {
                    alignas(64) bool flags[Batch::size];
                    unsafe.store_aligned(flags);
                    for (int k = 0; k < width; ++k)
                        if (flags[k])
                        {
                            // The bit for voice first + k requires that index to be below 32.
                            failed |= 1u << (first + k);
                            failSample[(std::size_t) (first + k)] = s;
                        }
                    // The whole group stops at this sample: the failing sample is left unwritten,
                    // its states stay as the previous sample left them, and resumeAt records s for
                    // every lane.
                    break;
                }

                const auto& u = updating[o];
                // Update tables hold one row per updateInterval block; with 8, sample 19 reads row
                // 2.
                const auto j = (std::size_t) (s / updateInterval);
                const auto tuned = tuneFilter(voices(filters.updateCutoff[j]), voices(filters.updateResonance[j]));
                a1 = xsimd::select(u, tuned.first.a1, a1);
                a2 = xsimd::select(u, tuned.first.a2, a2);
                a3 = xsimd::select(u, tuned.first.a3, a3);
                b1 = xsimd::select(u, tuned.second.a1, b1);
                b2 = xsimd::select(u, tuned.second.a2, b2);
                b3 = xsimd::select(u, tuned.second.a3, b3);
                compensation = xsimd::select(u, tuned.compensation, compensation);
            }

            if (anyDriven)
            {
                const auto d = voices(drive[(std::size_t) s]);
                const auto driven = d > drivenAbove;
                // The pre-gain grows from 1 with drive; a drive of 0.5 gives 2.5 before
                // saturation.
                const auto g = one + three * d;
                l = xsimd::select(driven, saturate(g * l), l);
                r = xsimd::select(driven, saturate(g * r), r);
            }

            l = Svf::tick(l, a1, a2, a3, ic1L, ic2L).low;
            r = Svf::tick(r, a1, a2, a3, ic1R, ic2R).low;
            if (anySteep)
            {
                auto t1L = jc1L, t2L = jc2L, t1R = jc1R, t2R = jc2R;
                l = xsimd::select(steep, Svf::tick(l, b1, b2, b3, t1L, t2L).low, l);
                r = xsimd::select(steep, Svf::tick(r, b1, b2, b3, t1R, t2R).low, r);
                jc1L = xsimd::select(steep, t1L, jc1L);
                jc2L = xsimd::select(steep, t2L, jc2L);
                jc1R = xsimd::select(steep, t1R, jc1R);
                jc2R = xsimd::select(steep, t2R, jc2R);
            }

            const auto g = voices(gain[(std::size_t) s]) * compensation;
            // Mono writes the average of both channels to the left lane only and leaves the right
            // lane as it was.
            if (mono)
            {
                (g * half * (l + r)).store_aligned(leftAt);
            }
            else
            {
                (g * l).store_aligned(leftAt);
                (g * r).store_aligned(rightAt);
            }
        }

        // s is numSamples after a full run, or the failing sample after a break, so a later call
        // resumes there or skips the group.
        for (int k = 0; k < width; ++k)
            resumeAt[(std::size_t) (first + k)] = s;
        // Coefficients go back too, since updates between calls change them only here.
        const auto store = [](const Batch& value, Lanes& values, int lane) { value.store_aligned(values.data() + lane); };
        store(ic1L, filters.ic1, first);
        store(ic2L, filters.ic2, first);
        store(ic1R, filters.ic1, right);
        store(ic2R, filters.ic2, right);
        store(jc1L, filters.ic1b, first);
        store(jc2L, filters.ic2b, first);
        store(jc1R, filters.ic1b, right);
        store(jc2R, filters.ic2b, right);
        const auto storeVoices = [first](const Batch& value, VoiceValues& values) { value.store_aligned(values.data() + first); };
        storeVoices(a1, filters.a1);
        storeVoices(a2, filters.a2);
        storeVoices(a3, filters.a3);
        storeVoices(b1, filters.b1);
        storeVoices(b2, filters.b2);
        storeVoices(b3, filters.b3);
        storeVoices(compensation, filters.compensation);
    }
    return failed;
}

TOVAK_VECTOR_KERNEL(void, VoiceLanes::renderSubOscillatorsWith, (int) noexcept);
TOVAK_VECTOR_KERNEL(void, VoiceLanes::renderCoreStagesWith, (int) noexcept);
TOVAK_VECTOR_KERNEL(std::uint32_t, VoiceLanes::renderFiltersWith, (int, bool) noexcept);

#if defined(TOVAK_VECTOR_BASELINE)

// The three entries run only in the baseline build and dispatch to the active instruction set's
// kernel.
void VoiceLanes::renderSubOscillators(int numSamples) noexcept
{
    (this->*TOVAK_ACTIVE_KERNEL(VoiceLanes::renderSubOscillatorsWith))(numSamples);
}

void VoiceLanes::renderCoreStages(int numSamples) noexcept
{
    (this->*TOVAK_ACTIVE_KERNEL(VoiceLanes::renderCoreStagesWith))(numSamples);
}

std::uint32_t VoiceLanes::renderFilters(int numSamples, bool mono) noexcept
{
    return (this->*TOVAK_ACTIVE_KERNEL(VoiceLanes::renderFiltersWith))(numSamples, mono);
}

// Clearing resumeAt makes the next renderFilters run every group from sample 0.
void VoiceLanes::beginFilters() noexcept { resumeAt.fill(0); }

void VoiceLanes::useVoices(int count) noexcept
{
    // A count above maxVoices is clamped to maxVoices, and a negative count to zero.
    const int used = std::clamp(count, 0, maxVoices);
    // Only voices that drop out are cleared. When the count grows, nothing is cleared, and new
    // voices keep whatever their lanes hold.
    for (int v = used; v < numVoices; ++v)
        clearVoice(v);
    numVoices = used;
}

void VoiceLanes::clearVoice(int voice) noexcept
{
    // Both channels' lane indices are cleared; per-voice arrays have only the left index.
    const auto v = (std::size_t) voice, r = (std::size_t) (maxVoices + voice);
    for (auto& sample : signal)
        sample[v] = sample[r] = 0.0f;
    for (auto* perSample : {&drive, &gain, &subStep, &subPhases})
        for (auto& sample : *perSample)
            sample[v] = 0.0f;
    for (auto* lanes : {&core.norm, &core.targetNorm, &core.smoothCoef, &core.highpassOn, &core.hpK, &core.hpA1,
                        &core.hpA2, &core.hpA3, &core.hpIc1, &core.hpIc2, &core.lowpassCoef, &core.lowpassState,
                        &core.satDrive, &core.satGain, &core.outGain, &filters.ic1, &filters.ic2, &filters.ic1b,
                        &filters.ic2b})
        (*lanes)[v] = (*lanes)[r] = 0.0f;
    for (auto* values : {&filters.a1, &filters.a2, &filters.a3, &filters.b1, &filters.b2, &filters.b3,
                         &filters.compensation, &filters.steep})
        (*values)[v] = 0.0f;
    subPhase[v] = 0.0f;
    // -1 matches no update position, so a cleared voice never gets new coefficients and is never
    // safety-tested.
    filters.firstUpdate[v] = -1.0f;
    for (auto* table : {&filters.updateCutoff, &filters.updateResonance})
        for (auto& update : *table)
            update[v] = 0.0f;
}

#endif
