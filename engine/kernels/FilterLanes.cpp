/*
 * Filters each active voice's stereo signal in place, a vector of voices at a time, and sums
 * chosen voices into output buffers. render picks one compiled variant from whether any voice is
 * driven and whether none, all or some of the voices in use are steep. renderVariant then loads a
 * group's integrator states and coefficients into a FilterVector, runs drive, one or two low-pass
 * stages and gain per sample, retunes each voice on its own update samples, and stores everything
 * back. The calls go beginRun, render, endRun: beginRun sets each voice's update phase from
 * updateCounter and zeroes resumeAt, and endRun advances the counters by the run's length. A group
 * whose updating voice fails the safety test stops at that sample, reports the voice in the
 * returned mask and failSample, and a later render resumes it from resumeAt.
 */
#include "engine/FilterLanes.h"

#include "engine/Saturation.h"
#include "engine/TptSvf.h"
#include "engine/kernels/Gather.h"
#include "engine/kernels/Transpose.h"
#include "engine/kernels/VectorKernel.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>

// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set.

namespace
{
// One vector of voices' filters, held in registers while a run renders: both channels of each voice
// in the same vector position, so that its safety test sees them together.
template <class Batch>
struct FilterVector
{
    using Mask = typename Batch::batch_bool_type;

    struct Channel
    {
        // The two integrator states of each stage, carried from sample to sample and written back
        // to the lane arrays when the group ends.
        Batch firstIc1, firstIc2, secondIc1, secondIc2;
    };

    Channel left, right;
    // Loaded from the per-voice arrays and stored back after the run, since retune changes them
    // mid-run.
    Svf::Coefficients<Batch> first, second;
    Batch compensation;
    // Lanes whose voice has a nonzero steep value; only the mixed slope consults it.
    Mask steep;

    // It passes while the signal before the drive stays below 1000 and the eight integrators' sum
    // below 10000, the second stages' too at 12 dB; a NaN anywhere fails it.
    Mask safe(const Batch& l, const Batch& r) const noexcept
    {
        const Batch signalLimit(1000.0f), stateLimit(10000.0f);
        auto states = xsimd::abs(left.firstIc1) + xsimd::abs(left.firstIc2);
        states += xsimd::abs(left.secondIc1) + xsimd::abs(left.secondIc2);
        states += xsimd::abs(right.firstIc1) + xsimd::abs(right.firstIc2);
        states += xsimd::abs(right.secondIc1) + xsimd::abs(right.secondIc2);
        return (xsimd::abs(l) < signalLimit) & (xsimd::abs(r) < signalLimit) & (states < stateLimit);
    }

    // New coefficients where `updating`, from the warped cutoff g and the resonance 0..1: both stages
    // follow every update, and the gain makes up for the first one's resonance.
    void retune(const Mask& updating, const Batch& g, const Batch& resonance) noexcept
    {
        const Batch zero(0.0f), one(1.0f), quarter(0.25f);
        // Limited to 0..1 as a NaN passes through, as the framework's jlimit does.
        const auto limited = xsimd::select(resonance < zero, zero, xsimd::select(one < resonance, one, resonance));
        // The first stage's second argument falls from 2 at resonance 0 to 0.1 at resonance 1 (0.5
        // gives 1.05); the second stage keeps 1.4142 whatever the resonance.
        const auto tunedFirst = Svf::coefficients(g, Batch(2.0f) - Batch(1.9f) * limited);
        const auto tunedSecond = Svf::coefficients(g, Batch(1.4142f));
        // Compensation is 1 up to resonance 0.25 and then falls, for example 1 / (1 + 1.2 × 0.5) =
        // 0.625 at 0.75; it takes the unlimited resonance.
        const auto tunedCompensation = xsimd::select(resonance <= quarter, one,
                                                     one / (one + Batch(1.2f) * (resonance - quarter)));
        // Lanes not updating keep their coefficients, so voices on other update phases are
        // untouched.
        first = {xsimd::select(updating, tunedFirst.a1, first.a1), xsimd::select(updating, tunedFirst.a2, first.a2),
                 xsimd::select(updating, tunedFirst.a3, first.a3)};
        second = {xsimd::select(updating, tunedSecond.a1, second.a1), xsimd::select(updating, tunedSecond.a2, second.a2),
                  xsimd::select(updating, tunedSecond.a3, second.a3)};
        compensation = xsimd::select(updating, tunedCompensation, compensation);
    }

    // One sample of one channel through the stages the slope runs.
    template <FilterLanes::Slope slope>
    Batch tick(Batch x, Channel& c) const noexcept
    {
        x = Svf::tick(x, first.a1, first.a2, first.a3, c.firstIc1, c.firstIc2).low;
        if constexpr (slope == FilterLanes::Slope::steep)
        {
            x = Svf::tick(x, second.a1, second.a2, second.a3, c.secondIc1, c.secondIc2).low;
        }
        else if constexpr (slope == FilterLanes::Slope::mixed)
        {
            // Mixed groups run the second stage on copies of its states and keep the output and
            // new states only where the lane is steep, so a flat voice's second-stage states stay
            // as they were.
            auto ic1 = c.secondIc1, ic2 = c.secondIc2;
            x = xsimd::select(steep, Svf::tick(x, second.a1, second.a2, second.a3, ic1, ic2).low, x);
            c.secondIc1 = xsimd::select(steep, ic1, c.secondIc1);
            c.secondIc2 = xsimd::select(steep, ic2, c.secondIc2);
        }
        return x;
    }
};

// The soft drive where the smoothed drive is above 0.001.
template <class Batch>
Batch drive(const Batch& x, const Batch& amount) noexcept
{
    // At amount 0.5 the signal is scaled by 1 + 3 × 0.5 = 2.5 before saturate; at or below 0.001
    // it passes unchanged, with no gain.
    return xsimd::select(amount > Batch(0.001f), saturate((Batch(1.0f) + Batch(3.0f) * amount) * x), x);
}
} // namespace

template <class Arch>
std::uint32_t FilterLanes::renderWith(const Run& run, Signal& signal) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);

    // Undriven throughout (drive at 0, where most patches leave it), the run skips the drive.
    bool driven = false;
    // With a held drive one value per voice decides; otherwise every lane of every sample is
    // scanned until one exceeds the threshold.
    if (run.heldDrive != nullptr)
        for (int first = 0; first < maxVoices && !driven; first += width)
            driven = xsimd::any(Batch::load_aligned(run.heldDrive->data() + first) > Batch(0.001f));
    else
        for (int s = 0; s < run.numSamples && !driven; ++s)
            for (int first = 0; first < maxVoices && !driven; first += width)
                driven = xsimd::any(Batch::load_aligned((*run.drive)[(std::size_t) s].data() + first) > Batch(0.001f));

    // Only voices in inUse count: with none in use, allSteep stays true and anySteep false, which
    // gives flat.
    bool anySteep = false, allSteep = true;
    for (int v = 0; v < maxVoices; ++v)
        if ((inUse >> v) & 1u)
        {
            anySteep |= steep[(std::size_t) v] != 0.0f;
            allSteep &= steep[(std::size_t) v] != 0.0f;
        }
    const Slope slope = !anySteep ? Slope::flat : allSteep ? Slope::steep : Slope::mixed;

    // Each slope, drive and mono choice is its own instantiation, so the per-sample loop holds no
    // test of them.
    const auto variant = [&](auto chosenSlope, auto drivenOrNot) {
        constexpr Slope s = decltype(chosenSlope)::value;
        constexpr bool d = decltype(drivenOrNot)::value;
        return run.mono ? renderVariant<Arch, s, d, true>(run, signal) : renderVariant<Arch, s, d, false>(run, signal);
    };
    using Flat = std::integral_constant<Slope, Slope::flat>;
    using Steep = std::integral_constant<Slope, Slope::steep>;
    using Mixed = std::integral_constant<Slope, Slope::mixed>;
    using On = std::true_type;
    using Off = std::false_type;
    switch (slope)
    {
        case Slope::flat:
            return driven ? variant(Flat{}, On{}) : variant(Flat{}, Off{});
        case Slope::steep:
            return driven ? variant(Steep{}, On{}) : variant(Steep{}, Off{});
        case Slope::mixed:
            break;
    }
    return driven ? variant(Mixed{}, On{}) : variant(Mixed{}, Off{});
}

// Voices go in groups of one vector's width, the left and right lanes of a group side by side.
template <class Arch, FilterLanes::Slope slope, bool driven, bool mono>
std::uint32_t FilterLanes::renderVariant(const Run& run, Signal& signal) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    using Vector = FilterVector<Batch>;
    constexpr int width = static_cast<int>(Batch::size);
    std::uint32_t failed = 0;

    // Each group's first voice holds its resumeAt, since all lanes of a group are given one value.
    for (int first = 0; first < maxVoices; first += width)
    {
        const int from = resumeAt[(std::size_t) first];
        // A group is skipped when it already finished the run or has no voice in inUse; its stored
        // states are left as they are.
        if (from >= run.numSamples || ((inUse >> first) & ((1u << width) - 1u)) == 0)
            continue;

        const int right = maxVoices + first;
        const auto lanes = [](const Lanes& values, int lane) { return Batch::load_aligned(values.data() + lane); };
        const auto voices = [first](const VoiceValues& values) { return Batch::load_aligned(values.data() + first); };

        Vector f;
        f.left = {lanes(firstIc1, first), lanes(firstIc2, first), lanes(secondIc1, first), lanes(secondIc2, first)};
        f.right = {lanes(firstIc1, right), lanes(firstIc2, right), lanes(secondIc1, right), lanes(secondIc2, right)};
        f.first = {voices(firstA1), voices(firstA2), voices(firstA3)};
        f.second = {voices(secondA1), voices(secondA2), voices(secondA3)};
        f.compensation = voices(resonanceCompensation);
        f.steep = voices(steep) != Batch(0.0f);

        // Which voices update on each sample position modulo 8.
        std::array<typename Batch::batch_bool_type, updateInterval> updating;
        std::array<bool, updateInterval> anyUpdating;
        const auto updates = voices(updateAt);
        for (int o = 0; o < updateInterval; ++o)
        {
            // A voice outside this run has updateAt -1 and so never matches any phase.
            updating[(std::size_t) o] = updates == Batch(static_cast<float>(o));
            anyUpdating[(std::size_t) o] = xsimd::any(updating[(std::size_t) o]);
        }

        int s = from;
        for (; s < run.numSamples; ++s)
        {
            float* const leftAt = signal[(std::size_t) s].data() + first;
            float* const rightAt = signal[(std::size_t) s].data() + right;
            auto l = Batch::load_aligned(leftAt), r = Batch::load_aligned(rightAt);

            // With updateInterval 8, sample 11 has phase 3; the mask needs updateInterval to be a
            // power of two.
            const auto o = (std::size_t) (s & (updateInterval - 1));
            if (anyUpdating[o])
            {
                // The test covers only updating voices and comes before retuning, on the undriven
                // input and the states as they stand.
                const auto unsafe = updating[o] & !f.safe(l, r);
                if (xsimd::any(unsafe))
                {
                    alignas(64) bool flags[Batch::size];
                    unsafe.store_aligned(flags);
                    for (int k = 0; k < width; ++k)
                        if (flags[k])
                        {
                            failed |= 1u << (first + k);
                            failSample[(std::size_t) (first + k)] = s;
                        }
                    // The whole group stops at this sample, its healthy voices too; nothing from
                    // this sample on is written, and resumeAt below records where.
                    break;
                }
                // A voice whose first update is at sample 3 updates at 3, 11, 19 and so on; at
                // sample 11 that is update 11 / 8 = 1, the index of its cutoff and resonance in
                // the run.
                const auto u = (std::size_t) (s / updateInterval);
                f.retune(updating[o], voices((*run.warpedCutoff)[u]), voices((*run.resonance)[u]));
            }

            if constexpr (driven)
            {
                // The held drive is one value per voice; otherwise the smoothed drive is read per
                // sample.
                const auto amount = run.heldDrive != nullptr ? voices(*run.heldDrive) : voices((*run.drive)[(std::size_t) s]);
                l = drive(l, amount);
                r = drive(r, amount);
            }

            l = f.template tick<slope>(l, f.left);
            r = f.template tick<slope>(r, f.right);

            // The run's gain times the compensation set at the voice's last update.
            const auto g = voices((*run.gain)[(std::size_t) s]) * f.compensation;
            // A mono run writes the mean of both channels to the left lane only, leaving the right
            // lane's samples as they were.
            if constexpr (mono)
            {
                (g * Batch(0.5f) * (l + r)).store_aligned(leftAt);
            }
            else
            {
                (g * l).store_aligned(leftAt);
                (g * r).store_aligned(rightAt);
            }
        }

        // s is numSamples when the group finished, or the failing sample, so a later render
        // resumes the group there.
        for (int k = 0; k < width; ++k)
            resumeAt[(std::size_t) (first + k)] = s;
        const auto store = [](const Batch& value, Lanes& values, int lane) { value.store_aligned(values.data() + lane); };
        store(f.left.firstIc1, firstIc1, first);
        store(f.left.firstIc2, firstIc2, first);
        store(f.left.secondIc1, secondIc1, first);
        store(f.left.secondIc2, secondIc2, first);
        store(f.right.firstIc1, firstIc1, right);
        store(f.right.firstIc2, firstIc2, right);
        store(f.right.secondIc1, secondIc1, right);
        store(f.right.secondIc2, secondIc2, right);
        const auto storeVoices = [first](const Batch& value, VoiceValues& values) { value.store_aligned(values.data() + first); };
        storeVoices(f.first.a1, firstA1);
        storeVoices(f.first.a2, firstA2);
        storeVoices(f.first.a3, firstA3);
        storeVoices(f.second.a1, secondA1);
        storeVoices(f.second.a2, secondA2);
        storeVoices(f.second.a3, secondA3);
        storeVoices(f.compensation, resonanceCompensation);
    }
    return failed;
}

// Many voices are added a vector of samples at a time: a square of rows (samples) by lanes (voices)
// transposed gives each voice's samples in one vector. A few voices, and the samples past the last
// whole square, are added voice by voice.
template <class Arch>
void FilterLanes::addVoicesWith(const Signal& signal, const int* order, int count, int numSamples, float* left,
                                float* right) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);
    // Each square is width voices by width samples; with width 8 and 16 voices there are 2, and
    // voice 11 is then columns[1][3].
    constexpr std::size_t squares = maxVoices / Batch::size;
    constexpr int fewVoices = 2;

    int s = 0;
    // With two voices or fewer, every sample goes through the voice-by-voice path below.
    if (count > fewVoices)
        for (; s + width <= numSamples; s += width)
            for (int channel = 0; channel < (right != nullptr ? 2 : 1); ++channel)
            {
                std::array<std::array<Batch, Batch::size>, squares> columns;
                for (std::size_t block = 0; block < squares; ++block)
                {
                    auto& square = columns[block];
                    for (int k = 0; k < width; ++k)
                        square[(std::size_t) k] = Batch::load_aligned(signal[(std::size_t) (s + k)].data()
                                                                      + (std::size_t) (channel * maxVoices)
                                                                      + block * Batch::size);
                    // Before the transpose square[k] holds sample s + k of every voice in the
                    // block; after it, square[k] holds samples s .. s + width - 1 of the block's
                    // voice k.
                    transpose<Arch>(square.data());
                }
                float* const out = (channel == 0 ? left : right) + s;
                auto sum = Batch::load_unaligned(out);
                for (int v = 0; v < count; ++v)
                {
                    const auto lane = (std::size_t) order[v];
                    // Voices are added in the order given, so each sample's sum is built as in the
                    // voice-by-voice path.
                    sum += columns[lane / Batch::size][lane % Batch::size];
                }
                sum.store_unaligned(out);
            }

    // Voice by voice, which adds to each sample in the same order: a vector of a lane's samples at a
    // time where the set gathers them at once.
    using Ints = xsimd::batch<std::int32_t, Arch>;
    // Offsets of width consecutive samples of one lane, taking successive signal rows to lie
    // VoiceLanes::numChannels floats apart.
    alignas(64) std::array<std::int32_t, Batch::size> rows{};
    for (std::size_t k = 0; k < Batch::size; ++k)
        rows[k] = static_cast<std::int32_t>(k) * VoiceLanes::numChannels;
    // Samples before done were already summed by the square path for every voice and channel.
    const int done = s;
    for (int v = 0; v < count; ++v)
        for (int channel = 0; channel < (right != nullptr ? 2 : 1); ++channel)
        {
            const auto lane = (std::size_t) (channel * maxVoices + order[v]);
            float* const out = channel == 0 ? left : right;
            s = done;
            if constexpr (gathersAtOnce<Arch>)
                for (const auto index = Ints::load_aligned(rows.data()); s + width <= numSamples; s += width)
                    (Batch::load_unaligned(out + s) + gather<Arch>(signal[(std::size_t) s].data() + lane, index))
                        .store_unaligned(out + s);
            // The samples left after whole vectors, or all of them on a set without a
            // one-instruction gather.
            for (; s < numSamples; ++s)
                out[s] += signal[(std::size_t) s][lane];
        }
}

TOVAK_VECTOR_KERNEL(std::uint32_t, FilterLanes::renderWith, (const Run&, Signal&) noexcept);
TOVAK_VECTOR_KERNEL(void, FilterLanes::addVoicesWith, (const Signal&, const int*, int, int, float*, float*) noexcept);

#if defined(TOVAK_VECTOR_BASELINE)

void FilterLanes::addVoices(const Signal& signal, const int* order, int count, int numSamples, float* left,
                            float* right) noexcept
{
    const auto kernel = TOVAK_ACTIVE_KERNEL(FilterLanes::addVoicesWith);
    kernel(signal, order, count, numSamples, left, right);
}

std::uint32_t FilterLanes::render(const Run& run, Signal& signal) noexcept
{
    const auto kernel = TOVAK_ACTIVE_KERNEL(FilterLanes::renderWith);
    // The kernel is a member-function pointer, called on this object.
    return (this->*kernel)(run, signal);
}

void FilterLanes::startVoice(int voice, bool isSteep) noexcept
{
    // States are cleared but coefficients are left; with updateCounter 0 the voice's first update
    // falls on sample 0 of the next run, which retunes them before any sample is filtered.
    clearStates(voice);
    setSteep(voice, isSteep);
    updateCounter[(std::size_t) voice] = 0;
    inUse |= 1u << voice;
}

void FilterLanes::setSteep(int voice, bool isSteep) noexcept { steep[(std::size_t) voice] = isSteep ? 1.0f : 0.0f; }

void FilterLanes::clearStates(int voice) noexcept
{
    for (auto* states : {&firstIc1, &firstIc2, &secondIc1, &secondIc2})
        (*states)[(std::size_t) voice] = (*states)[(std::size_t) (maxVoices + voice)] = 0.0f;
}

void FilterLanes::clear(int voice) noexcept
{
    clearStates(voice);
    for (auto* values : {&firstA1, &firstA2, &firstA3, &secondA1, &secondA2, &secondA3, &resonanceCompensation, &steep})
        (*values)[(std::size_t) voice] = 0.0f;
    // -1 matches no update phase, so a cleared voice is never retuned.
    updateAt[(std::size_t) voice] = -1.0f;
    updateCounter[(std::size_t) voice] = 0;
    inUse &= ~(1u << voice);
}

void FilterLanes::beginRun(std::uint32_t voices) noexcept
{
    // Every group starts at sample 0 of the run.
    resumeAt.fill(0);
    for (int v = 0; v < maxVoices; ++v)
        updateAt[(std::size_t) v] = ((voices >> v) & 1u) != 0 ? static_cast<float>(firstUpdate(v)) : -1.0f;
}

int FilterLanes::firstUpdate(int voice) const noexcept
{
    // updateCounter is samples since the last update, mod 8: counter 0 gives 0 and counter 3 gives
    // 5, so updates stay 8 samples apart across runs.
    return (updateInterval - updateCounter[(std::size_t) voice]) & (updateInterval - 1);
}

void FilterLanes::endRun(int numSamples) noexcept
{
    // Counter 3 and a run of 13 samples give (3 + 13) & 7 = 0: the update at sample 5 was the
    // last, and the next falls on sample 0 of the next run. Only voices in inUse advance.
    for (int v = 0; v < maxVoices; ++v)
        if ((inUse >> v) & 1u)
            updateCounter[(std::size_t) v] = (updateCounter[(std::size_t) v] + numSamples) & (updateInterval - 1);
}

#endif
