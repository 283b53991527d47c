/*
 * Renders per-voice lanes for up to maxVoices voices. Each voice has a phase accumulator that is
 * stepped sample by sample into rows of phases, which renderSub then turns into sines. Each voice
 * also has a stereo mix: its core output, crossfaded from an old model while a crossfade runs,
 * plus sub and noise. A voice set is a bit mask with bit v for voice v. The kernels walk the lanes
 * one vector's width at a time and skip groups with no set bit. Between blocks, phase is written
 * back by renderPhases, remaining is counted down by mix, and length is the crossfade divisor; the
 * start, stop and clear methods set these per voice between calls.
 */
#include "engine/VoiceMixLanes.h"

#include "engine/kernels/LaneMasks.h"
#include "engine/VectorMath.h"
#include "engine/kernels/VectorKernel.h"

#include <xsimd/xsimd.hpp>

#include <bitset>
#include <cmath>
#include <type_traits>

// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set.


// The phase before each step is written to phases; `exact` keeps the lanes outside `voices` there as
// they are, as a voice restarted after the others' sines were taken needs.
template <class Arch>
void VoiceMixLanes::renderPhasesWith(std::uint32_t voices, int from, int to, bool exact, const PerSample& step,
                                     PerSample& phases) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);
    const Batch one(1.0f);

    for (int first = 0; first < maxVoices; first += width)
    {
        if (!anyLaneIn(voices, first, width))
            continue;
        const auto kept = lanesIn<Batch>(voices, first);
        auto p = Batch::load_aligned(phase.data() + first);
        for (int s = from; s < to; ++s)
        {
            // Without exact, every lane of the group is written, including lanes outside voices.
            float* const at = phases[(std::size_t) s].data() + first;
            (exact ? xsimd::select(kept, p, Batch::load_aligned(at)) : p).store_aligned(at);
            p = p + Batch::load_aligned(step[(std::size_t) s].data() + first);
            // Integer part removed, not 1 subtracted: at low rates one step can exceed a cycle. A
            // wrap is rare, so the recursion waits on the floor only on the samples that wrap.
            const auto wrapped = p >= one;
            // Example: p 0.9 plus a step of 2.3 is 3.2; the floor leaves 0.2, where subtracting 1
            // would leave 2.2, still out of range.
            if (xsimd::any(wrapped))
                p = xsimd::select(wrapped, p - xsimd::floor(p), p);
        }
        // Only lanes in the set carry their advanced phase into the next call; the other lanes
        // keep the stored phase.
        xsimd::select(kept, p, Batch::load_aligned(phase.data() + first)).store_aligned(phase.data() + first);
    }
}

// A voice group of one vector's width at a time, its left and right lanes in the same loop.
template <class Arch>
void VoiceMixLanes::mixWith(std::uint32_t voices, const Sources& sources, int from, int to, bool exact,
                            const CoreStageLanes::Signal& cores, Signal& out) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);
    // Per sample, a core row holds new left at the lane and old left at maxVoices plus the lane,
    // with the right pair numCores further on; noise and out rows hold left at the lane and right
    // at maxVoices plus the lane.
    constexpr int fading = maxVoices, right = CoreStageLanes::numCores;
    const Batch zero(0.0f), one(1.0f), two(2.0f);

    for (int first = 0; first < maxVoices; first += width)
    {
        if (!anyLaneIn(voices, first, width))
            continue;
        const auto chosen = lanesIn<Batch>(voices, first);
        const auto subOn = lanesIn<Batch>(sources.withSub, first), noiseOn = lanesIn<Batch>(sources.withNoise, first);
        const bool anySub = anyLaneIn(sources.withSub, first, width);
        const bool anyNoise = anyLaneIn(sources.withNoise, first, width);
        const auto noiseGain = Batch::load_aligned(sources.noiseGain->data() + first);
        const auto subGain = Batch::load_aligned(sources.subGain->data() + first);
        const auto len = Batch::load_aligned(length.data() + first);
        auto left = Batch::load_aligned(remaining.data() + first);

        // The stages a block's lanes use are chosen once per block.
        const auto pass = [&](auto crossfading) {
            for (int s = from; s < to; ++s)
            {
                const auto& core = cores[(std::size_t) s];
                auto l = Batch::load_aligned(core.data() + first);
                auto r = Batch::load_aligned(core.data() + right + first);

                // The first sample of a crossfade is all the old model, the last 1/length short of all the new.
                if constexpr (decltype(crossfading)::value)
                {
                    const auto fadingNow = left > zero;
                    // Example with len 4: left 4, 3, 2, 1 gives t 0, 0.25, 0.5, 0.75, and once
                    // left is 0 the new model is used alone.
                    const auto t = one - left / len;
                    left = xsimd::select(fadingNow, left - one, left);
                    const auto oldL = Batch::load_aligned(core.data() + fading + first);
                    const auto oldR = Batch::load_aligned(core.data() + right + fading + first);
                    l = xsimd::select(fadingNow, oldL + (l - oldL) * t, l);
                    r = xsimd::select(fadingNow, oldR + (r - oldR) * t, r);
                }

                if (anySub)
                {
                    const auto sub = subGain * Batch::load_aligned((*sources.sub)[(std::size_t) s].data() + first);
                    l = xsimd::select(subOn, l + sub, l);
                    r = xsimd::select(subOn, r + sub, r);
                }
                if (anyNoise)
                {
                    // White noise from the generator's value in [0, 1), at its peak.
                    const auto& n = (*sources.noise)[(std::size_t) s];
                    // 2x minus 1 maps [0, 1) to [-1, 1) before the gain; left and right read
                    // separate generator values.
                    const auto noiseL = noiseGain * (two * Batch::load_aligned(n.data() + first) - one);
                    const auto noiseR = noiseGain * (two * Batch::load_aligned(n.data() + maxVoices + first) - one);
                    l = xsimd::select(noiseOn, l + noiseL, l);
                    r = xsimd::select(noiseOn, r + noiseR, r);
                }

                float* const leftAt = out[(std::size_t) s].data() + first;
                float* const rightAt = out[(std::size_t) s].data() + maxVoices + first;
                // With exact, lanes outside the set keep what out already holds, so mixOne can
                // redo one voice after the others were mixed; without it the whole group is
                // overwritten.
                if (exact)
                {
                    l = xsimd::select(chosen, l, Batch::load_aligned(leftAt));
                    r = xsimd::select(chosen, r, Batch::load_aligned(rightAt));
                }
                l.store_aligned(leftAt);
                r.store_aligned(rightAt);
            }
        };
        // The crossfade step is compiled into the loop only when some chosen lane still has
        // samples left to fade.
        if (xsimd::any(chosen & (left > zero)))
            pass(std::true_type{});
        else
            pass(std::false_type{});
        xsimd::select(chosen, left, Batch::load_aligned(remaining.data() + first)).store_aligned(remaining.data() + first);
    }
}

TOVAK_VECTOR_KERNEL(void, VoiceMixLanes::renderPhasesWith,
                    (std::uint32_t, int, int, bool, const PerSample&, PerSample&) noexcept);
TOVAK_VECTOR_KERNEL(void, VoiceMixLanes::mixWith,
                    (std::uint32_t, const Sources&, int, int, bool, const CoreStageLanes::Signal&, Signal&) noexcept);

#if defined(TOVAK_VECTOR_BASELINE)

// These plain entry points are compiled only where TOVAK_VECTOR_BASELINE is defined, so each
// exists once though the file is built for every instruction set; each calls the chosen kernel
// through a member-function pointer.
void VoiceMixLanes::renderPhases(std::uint32_t voices, int from, int to, bool exact, const PerSample& step,
                                 PerSample& phases) noexcept
{
    const auto kernel = TOVAK_ACTIVE_KERNEL(VoiceMixLanes::renderPhasesWith);
    (this->*kernel)(voices, from, to, exact, step, phases);
}

void VoiceMixLanes::mix(std::uint32_t voices, const Sources& sources, int from, int to,
                        const CoreStageLanes::Signal& cores, Signal& out) noexcept
{
    const auto kernel = TOVAK_ACTIVE_KERNEL(VoiceMixLanes::mixWith);
    (this->*kernel)(voices, sources, from, to, false, cores, out);
}

// voice must be a valid bit index; only its lane is mixed, and every other lane of out keeps its
// value.
void VoiceMixLanes::mixOne(int voice, const Sources& sources, int from, int to, const CoreStageLanes::Signal& cores,
                           Signal& out) noexcept
{
    const auto kernel = TOVAK_ACTIVE_KERNEL(VoiceMixLanes::mixWith);
    (this->*kernel)(1u << voice, sources, from, to, true, cores, out);
}

// sub first receives the phases and then holds the sines in place for samples from to to; with no
// audible voice in the set, those rows are left holding phases.
void VoiceMixLanes::renderSub(std::uint32_t voices, std::uint32_t audible, int from, int to, bool exact,
                              const PerSample& step, PerSample& sub) noexcept
{
    renderPhases(voices, from, to, exact, step, sub);
    audible &= voices;
    if (audible == 0)
        return;

    // A sine depends on its phase only, so the sines of a few voices are taken voice by voice and
    // those of many all at once, whole rows.
    if (std::bitset<maxVoices>(audible).count() <= 4)
    {
        // Column path: each audible voice's phases are gathered into a contiguous run, converted
        // and scattered back, so to minus from must not exceed maxRun; three audible voices make
        // three runs.
        std::array<float, maxRun> column;
        for (int v = 0; v < maxVoices; ++v)
        {
            if (((audible >> v) & 1u) == 0)
                continue;
            const auto lane = (std::size_t) v;
            for (int k = from; k < to; ++k)
                column[(std::size_t) (k - from)] = sub[(std::size_t) k][lane];
            VectorMath::sineOfCycles(column.data(), column.data(), to - from);
            for (int k = from; k < to; ++k)
                sub[(std::size_t) k][lane] = column[(std::size_t) (k - from)];
        }
        return;
    }
    // Whole-rows path: one run of (to - from) * maxVoices floats converts every lane, which relies
    // on the rows lying back to back.
    VectorMath::sineOfCycles(sub[(std::size_t) from].data(), sub[(std::size_t) from].data(), (to - from) * maxVoices);
}

// While the phase is finite, returns false and does nothing. Otherwise it restarts the phase at
// zero and renders this voice alone, with exact set, so the other voices' sines in sub stay. It
// returns true even when no sample remained.
bool VoiceMixLanes::restartSubIfNotFinite(int voice, int from, int numSamples, const PerSample& step,
                                          PerSample& sub) noexcept
{
    if (std::isfinite(phase[(std::size_t) voice]))
        return false;
    phase[(std::size_t) voice] = 0.0f;
    const auto bit = 1u << voice;
    if (from < numSamples)
        renderSub(bit, bit, from, numSamples, true, step, sub);
    return true;
}

void VoiceMixLanes::startVoice(int voice, int crossfadeLength) noexcept
{
    phase[(std::size_t) voice] = 0.0f;
    remaining[(std::size_t) voice] = 0.0f;
    setCrossfadeLength(voice, crossfadeLength);
}

void VoiceMixLanes::setCrossfadeLength(int voice, int samples) noexcept
{
    // A length of 0 or less makes startCrossfade run no fade, since mix fades only while remaining
    // is above zero.
    length[(std::size_t) voice] = static_cast<float>(samples);
}

void VoiceMixLanes::startCrossfade(int voice) noexcept { remaining[(std::size_t) voice] = length[(std::size_t) voice]; }

void VoiceMixLanes::stopCrossfade(int voice) noexcept { remaining[(std::size_t) voice] = 0.0f; }

// length goes back to 1, a usable divisor; a crossfade started after clear lasts one sample, all
// old model.
void VoiceMixLanes::clear(int voice) noexcept
{
    phase[(std::size_t) voice] = remaining[(std::size_t) voice] = 0.0f;
    length[(std::size_t) voice] = 1.0f;
}

#endif
