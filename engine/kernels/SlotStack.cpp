#include "engine/SlotStack.h"

#include "engine/OnePole.h"
#include "engine/kernels/Transpose.h"
#include "engine/kernels/VectorKernel.h"

#include <xsimd/xsimd.hpp>

#include <immintrin.h>
#include <algorithm>
#include <cstddef>
#include <limits>
#include <type_traits>

// GCC 12 takes the vector its AVX-512 shuffles leave undefined on purpose for an uninitialised one
// once they are inlined here (GCC bug 105593, mended in GCC 13).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set.

namespace
{
// Samples per pass over the lanes: the partial sums of a pass stay in one small local array.
constexpr int passLength = 32;


// ---- The sum of a sample's lanes, in one order per instruction set ----
//
// A stack's lanes are first added vertically, vector by vector in lane order (lane j of the partial
// sum holds ((s_j + s_{j+W}) + s_{j+2W}) + ...), then across the partial sum's W lanes in the tree of
// the set's transposing sum, which the one-row sum below follows too, so that a sample's sum does
// not depend on how many samples its run has. In reverse Polish notation over the partial sum's
// lanes, `add` adding the two values before it:
constexpr int add = -1;
// SSE2 (xsimd's haddp and hadd alike): (x0 + x2) + (x1 + x3).
constexpr int sse2Tree[] = {0, 2, add, 1, 3, add, add};
// AVX2 (xsimd's haddp): ((x0 + x1) + (x2 + x3)) + ((x4 + x5) + (x6 + x7)).
constexpr int avx2Tree[] = {0, 1, add, 2, 3, add, add, 4, 5, add, 6, 7, add, add, add};
// AVX-512 (sumSixteenRows): halves, quarters, pairs, then the last two folded onto each other.
constexpr int avx512Tree[] = {0, 8,  add, 4, 12, add, add, 2, 10, add, 6, 14, add, add, add, 1,
                              9, add, 5,  13, add, add, 3, 11, add, 7, 15, add, add, add, add};

// The whole order over a stack's 16 lanes: each lane of the tree stands for its vertical chain.
struct SumOrder
{
    int length = 0;
    int op[2 * SlotStack::lanes] = {};
};

template <int width, std::size_t treeLength>
constexpr SumOrder sumOrder(const int (&tree)[treeLength]) noexcept
{
    SumOrder order;
    for (const int op : tree)
    {
        order.op[order.length++] = op;
        if (op != add)
            for (int lane = op + width; lane < SlotStack::lanes; lane += width)
            {
                order.op[order.length++] = lane;
                order.op[order.length++] = add;
            }
    }
    return order;
}

template <class Arch>
constexpr SumOrder stackSumOrder() noexcept
{
    if constexpr (isAvx512<Arch>)
        return sumOrder<16>(avx512Tree);
    else if constexpr (isAvx2<Arch>)
        return sumOrder<8>(avx2Tree);
    else
        return sumOrder<4>(sse2Tree);
}

// The sums of 16 rows of 16 lanes in one vector, row k's in lane k. xsimd 8.1's AVX-512 version of
// the transposing sum mixes up its rows, so it is written here: each level adds pairs of rows
// folded onto each other (halves, then quarters, then pairs and single lanes), so every level
// halves the number of vectors, and a final permutation puts the rows in order.
template <class Batch>
[[gnu::always_inline]] inline Batch sumSixteenRows(const Batch* rows) noexcept
{
    __m512 level[8];
    for (int k = 0; k < 8; ++k)
    {
        const __m512 a = rows[2 * k], b = rows[2 * k + 1];
        level[k] = _mm512_add_ps(_mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(1, 0, 1, 0)),
                                 _mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(3, 2, 3, 2)));
    }
    for (int k = 0; k < 4; ++k)
    {
        const __m512 a = level[2 * k], b = level[2 * k + 1];
        level[k] = _mm512_add_ps(_mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(2, 0, 2, 0)),
                                 _mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (int k = 0; k < 2; ++k)
    {
        const __m512 a = level[2 * k], b = level[2 * k + 1];
        level[k] = _mm512_add_ps(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0)),
                                 _mm512_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2)));
    }
    const __m512 sums = _mm512_add_ps(_mm512_shuffle_ps(level[0], level[1], _MM_SHUFFLE(2, 0, 2, 0)),
                                      _mm512_shuffle_ps(level[0], level[1], _MM_SHUFFLE(3, 1, 3, 1)));
    // Row 4e + j ends in lane 4j + e.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm512_permutexvar_ps(order, sums);
}

// The sum of one row in the order of the set's transposing sum. xsimd's hadd adds AVX's halves
// first, where the transposing sum adds neighbours first.
template <class Arch>
float sumRow(xsimd::batch<float, Arch> row) noexcept
{
    if constexpr (isAvx512<Arch>)
    {
        const __m512 x = row;
        const __m256 halves = _mm256_add_ps(_mm512_castps512_ps256(x), _mm512_extractf32x8_ps(x, 1));
        const __m128 quarters = _mm_add_ps(_mm256_castps256_ps128(halves), _mm256_extractf128_ps(halves, 1));
        const __m128 pairs = _mm_add_ps(quarters, _mm_movehl_ps(quarters, quarters));
        return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
    }
    else if constexpr (isAvx2<Arch>)
    {
        const __m256 x = row;
        const __m256 pairs = _mm256_add_ps(x, _mm256_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m256 quads = _mm256_add_ps(pairs, _mm256_permute_ps(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm_cvtss_f32(_mm_add_ss(_mm256_castps256_ps128(quads), _mm256_extractf128_ps(quads, 1)));
    }
    else
        return xsimd::hadd(row);
}

// The horizontal sum of each of count rows, taken a vector of rows at a time; row k's sum goes to
// out[k * stride].
template <class Arch>
void sumRows(xsimd::batch<float, Arch>* rows, int count, float* out, int stride) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);

    // A few rows, as the short runs between MIDI events give, are summed one by one rather than
    // padded to a whole transposing sum. AVX-512's takes 16 rows, and costs more than summing up
    // to half of them one by one.
    constexpr int fewRows = isAvx512<Arch> ? 8 : 3;
    if (count <= fewRows)
    {
        for (int k = 0; k < count; ++k)
            out[k * stride] = sumRow<Arch>(rows[k]);
        return;
    }

    // The rows past the last one are zero, so that the last vector reads only defined values.
    const int padded = (count + width - 1) / width * width;
    for (int k = count; k < padded; ++k)
        rows[k] = Batch(0.0f);
    alignas(64) float totals[passLength];
    for (int k = 0; k < padded; k += width)
    {
        if constexpr (isAvx512<Arch>)
            sumSixteenRows(rows + k).store_aligned(totals + k);
        else
            xsimd::haddp(rows + k).store_aligned(totals + k);
    }
    for (int k = 0; k < count; ++k)
        out[k * stride] = totals[k];
}

// ---- One vector of slot lanes, whichever stacks and slots its lanes hold ----

// What a lane's stack holds constant over a run, per lane.
template <class Batch>
struct RunValues
{
    Batch smooth, driftSmooth, depth, common;
};

// How a pass's lanes move: gains, increments or pans still gliding; all of them settled; all
// settled with every lane sounding, so that no lane's phase is held; or that, with every lane's
// step certain to stay above the floor below which a saw goes uncorrected, so that no step is
// tested against it.
enum class Motion
{
    gliding,
    settled,
    settledSounding,
    settledAboveFloor
};

// Runs pass(m) with the motion as a constant the pass is compiled for.
template <class Pass>
[[gnu::always_inline]] inline void passWith(Motion motion, Pass&& pass) noexcept
{
    using M = Motion;
    switch (motion)
    {
        case M::gliding:
            return pass(std::integral_constant<M, M::gliding>{});
        case M::settled:
            return pass(std::integral_constant<M, M::settled>{});
        case M::settledSounding:
            return pass(std::integral_constant<M, M::settledSounding>{});
        case M::settledAboveFloor:
            break;
    }
    pass(std::integral_constant<M, M::settledAboveFloor>{});
}

// Each lane's lowest pitch ratio of a pass's samples, at(k) giving sample k's, worked out the
// first time a pass asks for it. The vectors' minimum gives its second operand where one is not a
// number, so a NaN ratio is passed over: where it reaches a step, the step's limit makes it the
// highest.
template <class Batch, class PitchAt>
class LowestPitch
{
public:
    LowestPitch(int samples, PitchAt pitchAt) noexcept : count(samples), at(pitchAt) {}

    const Batch& operator()() noexcept
    {
        if (!known)
        {
            for (int k = 0; k < count; ++k)
                lowest = xsimd::min(at(k), lowest);
            known = true;
        }
        return lowest;
    }

private:
    int count;
    PitchAt at;
    Batch lowest = Batch(std::numeric_limits<float>::infinity());
    bool known = false;
};

// The state of one vector of lanes while a pass runs: one stack's slots side by side, or one slot
// of several stacks. Every lane runs the same operations either way.
template <class Batch>
struct SlotLanes
{
    using Mask = typename Batch::batch_bool_type;

    Batch phase, inc, amp, panL, panR, drift;                                // advanced
    Batch targetInc, targetAmp, targetPanL, targetPanR, driftTarget;         // held
    Mask noTarget;

    SlotLanes(Batch p, Batch i, Batch g, Batch l, Batch r, Batch d, Batch tInc, Batch tAmp, Batch tL, Batch tR,
              Batch tDrift) noexcept
        : phase(p), inc(i), amp(g), panL(l), panR(r), drift(d), targetInc(tInc), targetAmp(tAmp), targetPanL(tL),
          targetPanR(tR), driftTarget(tDrift), noTarget(tAmp == Batch(0.0f))
    {
    }

    // Lanes that stay silent through the whole pass: no target, and the first gain step already
    // below the threshold.
    bool staysSilent(const RunValues<Batch>& run) const noexcept
    {
        return xsimd::all(noTarget & (OnePole::step(amp, targetAmp, run.smooth) < Batch(0.0001f)));
    }

    // Such lanes sit on their targets, frozen, and add nothing: only their drift moves.
    void sitSilent(const RunValues<Batch>& run, int numSamples) noexcept
    {
        for (int k = 0; k < numSamples; ++k)
            drift = OnePole::step(drift, driftTarget, run.driftSmooth);
        sitOnTargets();
    }

    void sitOnTargets() noexcept
    {
        amp = Batch(0.0f);
        inc = targetInc;
        panL = targetPanL;
        panR = targetPanR;
    }

    // A step that leaves every gain, increment and pan where it is leaves them there for the whole
    // pass, silent lanes already on their targets: the pass may skip those steps.
    bool settled(const RunValues<Batch>& run) const noexcept
    {
        const auto held = [&](const Batch& value, const Batch& target) {
            return xsimd::all(OnePole::step(value, target, run.smooth) == value);
        };
        return held(amp, targetAmp) && held(inc, targetInc) && held(panL, targetPanL) && held(panR, targetPanR)
               && xsimd::all(~(noTarget & (amp < Batch(0.0001f)))
                             | ((amp == Batch(0.0f)) & (inc == targetInc) & (panL == targetPanL)
                                & (panR == targetPanR)));
    }

    // lowestPitch() gives each lane's lowest pitch ratio of the pass; it is asked for only where
    // it decides.
    template <class Lowest>
    Motion motion(const RunValues<Batch>& run, Lowest& lowestPitch) const noexcept
    {
        if (!settled(run))
            return Motion::gliding;
        if (xsimd::any(noTarget & (amp < Batch(0.0001f))))
            return Motion::settled;
        return aboveFloor(run, lowestPitch()) ? Motion::settledAboveFloor : Motion::settledSounding;
    }

    // Whether every settled lane's step stays above the saw's floor of 0.000001 through the pass.
    // The drift moves from its value toward its target and never past either, so a step is at
    // least inc * (1 - |depth| * (0.7 * |drift| + |common|)) * pitch at the drift's largest
    // magnitude; the bound asks for twice the floor, which no rounding of the step can halve.
    bool aboveFloor(const RunValues<Batch>& run, const Batch& lowestPitch) const noexcept
    {
        const Batch reach = Batch(0.7f) * xsimd::max(xsimd::abs(drift), xsimd::abs(driftTarget)) + xsimd::abs(run.common);
        const Batch least = Batch(1.0f) - xsimd::abs(run.depth) * reach;
        return xsimd::all((least >= Batch(0.5f)) & (inc * least * lowestPitch >= Batch(0.000002f)));
    }

    // One sample: every lane advances and gives its saw's left and right products.
    template <Motion motion>
    void advance(const RunValues<Batch>& run, const Batch& pitch, Batch& left, Batch& right) noexcept
    {
        const Batch zero(0.0f), one(1.0f), two(2.0f);
        drift = OnePole::step(drift, driftTarget, run.driftSmooth);
        Mask silent;
        if constexpr (motion != Motion::gliding)
        {
            silent = noTarget & (amp < Batch(0.0001f));
        }
        else
        {
            amp = OnePole::step(amp, targetAmp, run.smooth);

            // A faded-out lane freezes its phase and sits on its targets, ready to fade back in.
            silent = noTarget & (amp < Batch(0.0001f));
            amp = xsimd::select(silent, zero, amp);
            inc = xsimd::select(silent, targetInc, OnePole::step(inc, targetInc, run.smooth));
            panL = xsimd::select(silent, targetPanL, OnePole::step(panL, targetPanL, run.smooth));
            panR = xsimd::select(silent, targetPanR, OnePole::step(panR, targetPanR, run.smooth));
        }

        const auto dt = xsimd::min(inc * (one + run.depth * (Batch(0.7f) * drift + run.common)) * pitch, Batch(0.499f));

        // Saw with a polyBLEP correction around the wrap, from the phase before it advances. With
        // t the distance from the wrap in steps, phase / dt just after the wrap and (phase - 1) / dt
        // just before it, the correction adds (t - 1)^2 after the wrap and takes (t + 1)^2 away
        // before it. Both subtractions from the phase are exact; 1 - dt, rounded, would be off by
        // up to half a unit of 1 before the division by a small step magnifies it. Vectors of up
        // to 8 lanes leave the division out on the samples where no lane is near its wrap, most of
        // them; in 16 lanes one is near it too often for the branch to pay. Below a step of
        // 0.000001 the saw goes uncorrected.
        const auto endsAt = one - dt;
        const auto nearStart = phase < dt;
        auto justAfter = nearStart;
        auto justBefore = phase > endsAt;
        if constexpr (motion != Motion::settledAboveFloor)
        {
            const auto corrected = dt >= Batch(0.000001f);
            justAfter = justAfter & corrected;
            justBefore = justBefore & corrected;
        }
        auto saw = two * phase - one;
        if (Batch::size > 8 || xsimd::any(justAfter | justBefore))
        {
            const auto t = (phase - xsimd::select(nearStart, zero, one)) / dt;
            const auto u = t + xsimd::select(nearStart, -one, one);
            const auto square = u * u;
            saw = xsimd::select(justAfter, saw + square, xsimd::select(justBefore, saw - square, saw));
        }

        auto next = phase + dt;
        next = xsimd::select(next >= one, next - one, next);
        if constexpr (motion == Motion::settledSounding || motion == Motion::settledAboveFloor)
            phase = next;
        else
            phase = xsimd::select(silent, phase, next);

        const auto v = amp * saw;
        left = v * panL;
        right = v * panR;
    }
};

// ---- One stack at a time ----

// Stack's lanes a vector at a time; the ratio of sample k is run.pitchMod[k * pitchStride], its sums
// go to sumL[k * sumStride] and sumR[k * sumStride].
template <class Arch>
void renderStack(SlotStack& stack, const SlotStack::Run& run, int pitchStride, float* sumL, float* sumR,
                 int sumStride) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);
    const RunValues<Batch> values{Batch(run.smoothCoef), Batch(run.driftSmoothCoef), Batch(run.driftDepth),
                                  Batch(run.commonDrift)};

    for (int start = 0; start < run.numSamples; start += passLength)
    {
        const int count = run.numSamples - start < passLength ? run.numSamples - start : passLength;
        // Per-sample partial sums across the lane groups, reduced to one value per sample at the end.
        Batch partL[passLength], partR[passLength];
        const float* pitch = run.pitchMod + start * pitchStride;
        const auto pitchAt = [pitch, pitchStride](int k) { return Batch(pitch[k * pitchStride]); };
        LowestPitch<Batch, decltype(pitchAt)> lowest(count, pitchAt);

        for (int lane = 0; lane < SlotStack::lanes; lane += width)
        {
            const auto load = [lane](const SlotStack::Lanes& field) { return Batch::load_aligned(field.data() + lane); };
            SlotLanes<Batch> slots(load(stack.phase), load(stack.inc), load(stack.amp), load(stack.panL),
                                   load(stack.panR), load(stack.driftValue), load(stack.targetInc),
                                   load(stack.targetAmp), load(stack.targetPanL), load(stack.targetPanR),
                                   load(stack.driftTarget));

            if (slots.staysSilent(values))
            {
                slots.sitSilent(values, count);
                if (lane == 0)
                    for (int k = 0; k < count; ++k)
                        partL[k] = partR[k] = Batch(0.0f);
            }
            else
            {
                passWith(slots.motion(values, lowest), [&](auto motion) {
                    for (int k = 0; k < count; ++k)
                    {
                        Batch left, right;
                        slots.template advance<decltype(motion)::value>(values, Batch(pitch[k * pitchStride]), left, right);
                        partL[k] = lane == 0 ? left : partL[k] + left;
                        partR[k] = lane == 0 ? right : partR[k] + right;
                    }
                });
            }

            slots.phase.store_aligned(stack.phase.data() + lane);
            slots.inc.store_aligned(stack.inc.data() + lane);
            slots.amp.store_aligned(stack.amp.data() + lane);
            slots.panL.store_aligned(stack.panL.data() + lane);
            slots.panR.store_aligned(stack.panR.data() + lane);
            slots.drift.store_aligned(stack.driftValue.data() + lane);
        }

        sumRows<Arch>(partL, count, sumL + start * sumStride, sumStride);
        sumRows<Arch>(partR, count, sumR + start * sumStride, sumStride);
    }
}

// ---- One slot of several stacks per vector ----

// The fields of a stack in the order a SlotLanes takes them: the advanced ones first.
constexpr SlotStack::Lanes SlotStack::*fields[] = {
    &SlotStack::phase,      &SlotStack::inc,       &SlotStack::amp,        &SlotStack::panL,
    &SlotStack::panR,       &SlotStack::driftValue, &SlotStack::targetInc, &SlotStack::targetAmp,
    &SlotStack::targetPanL, &SlotStack::targetPanR, &SlotStack::driftTarget};
constexpr int fieldCount = 11;
constexpr int advancedFields = 6;

// What the lanes past a group's stacks, and its holes, read.
constexpr SlotStack silentStack{};

// The first `valid` lanes from memory, zero in the others, which are not read.
template <class Arch>
xsimd::batch<float, Arch> loadFirst(const float* values, int valid) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr auto width = static_cast<int>(Batch::size);
    if (valid >= width)
        return Batch::load_unaligned(values);
    if constexpr (isAvx512<Arch>)
        return _mm512_maskz_loadu_ps(static_cast<__mmask16>((1u << valid) - 1u), values);
    alignas(64) float lanes[Batch::size] = {};
    for (int j = 0; j < valid; ++j)
        lanes[j] = values[j];
    return Batch::load_aligned(lanes);
}

// The lanes of `mask` (bit j = lane j) to memory; the others stay as they are.
template <class Arch>
void storeMasked(float* values, const xsimd::batch<float, Arch>& batch, unsigned mask) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);
    if (mask == (1u << width) - 1u)
        batch.store_unaligned(values);
    else if constexpr (isAvx512<Arch>)
        _mm512_mask_storeu_ps(values, static_cast<__mmask16>(mask), batch);
    else if constexpr (isAvx2<Arch>)
    {
        const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        const __m256i lanes = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(mask)), bits);
        _mm256_maskstore_ps(values, _mm256_cmpeq_epi32(lanes, bits), batch);
    }
    else
    {
        alignas(16) float lanes[Batch::size];
        batch.store_aligned(lanes);
        for (int j = 0; j < width; ++j)
            if ((mask >> j) & 1u)
                values[j] = lanes[j];
    }
}

// One step of the sums of a run's slots: the slot's products join the partial sums below them
// `adds` times, the last of them first, and the result is the partial sum at position depth - adds.
struct SumStep
{
    int slot = 0;
    int adds = 0;
    int depth = 0;
};

// The steps that add the sounding slots in `order`, the silent ones left out: a silent slot adds
// only zeros, which can change nothing but the sign of a zero sum. A sum is only ever added to the
// sum that holds the last sounding slot, so each step belongs to one slot.
int planSums(const SumOrder& order, const bool* sounding, SumStep* steps) noexcept
{
    bool present[SlotStack::lanes + 1];
    int top = 0, depth = 0, count = 0;
    for (int i = 0; i < order.length; ++i)
    {
        const int op = order.op[i];
        if (op != add)
        {
            present[top++] = sounding[op];
            if (sounding[op])
                steps[count++] = {op, 0, depth++};
            continue;
        }
        const bool b = present[--top], a = present[--top];
        if (a && b)
        {
            ++steps[count - 1].adds;
            --depth;
        }
        present[top++] = a || b;
    }
    return count;
}

// The drift of the silent slots `slots`, four at a time so that their recursions overlap.
template <class Batch>
void driftSilentSlots(Batch* drift, const Batch* target, const int* slots, int count, const Batch& coef,
                      int numSamples) noexcept
{
    constexpr int together = 4;
    for (int first = 0; first < count; first += together)
    {
        // A last group of fewer slots repeats its last one, which steps the same way twice over.
        int s[together];
        for (int j = 0; j < together; ++j)
            s[j] = slots[first + j < count ? first + j : count - 1];
        Batch d[together], t[together];
        for (int j = 0; j < together; ++j)
        {
            d[j] = drift[s[j]];
            t[j] = target[s[j]];
        }
        for (int k = 0; k < numSamples; ++k)
            for (int j = 0; j < together; ++j)
                d[j] = OnePole::step(d[j], t[j], coef);
        for (int j = 0; j < together; ++j)
            drift[s[j]] = d[j];
    }
}

// Room for the partial sums of a pass: a plan holds at most as many at once as the whole order,
// whose deepest, the balanced 16-leaf tree's, holds five.
constexpr int maxDepth = 5;

constexpr int depthOf(const SumOrder& order) noexcept
{
    int depth = 0, deepest = 0;
    for (int i = 0; i < order.length; ++i)
    {
        depth += order.op[i] == add ? -1 : 1;
        deepest = depth > deepest ? depth : deepest;
    }
    return deepest;
}

// Stacks group.stacks[first .. first + W - 1] with a vector per slot: lane j of every vector is
// stack first + j, whose state is loaded and stored through transposes. Only the lanes of `writes`
// are stored; the others read `sources[j]`, a silent stack.
template <class Arch>
void renderSlotMajor(const SlotStack::Group& group, int first, const SlotStack* const* sources, unsigned writes) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);
    constexpr SumOrder order = stackSumOrder<Arch>();
    static_assert(depthOf(order) <= maxDepth);

    // The stacks' state, slot s of field f in state[f][s].
    Batch state[fieldCount][SlotStack::lanes];
    for (int f = 0; f < fieldCount; ++f)
        for (int chunk = 0; chunk < SlotStack::lanes; chunk += width)
        {
            Batch* slots = state[f] + chunk;
            for (int j = 0; j < width; ++j)
                slots[j] = Batch::load_aligned((sources[j]->*fields[f]).data() + chunk);
            transpose<Arch>(slots);
        }

    const int valid = group.count - first;
    const RunValues<Batch> values{loadFirst<Arch>(group.smoothCoef + first, valid),
                                  loadFirst<Arch>(group.driftSmoothCoef + first, valid),
                                  loadFirst<Arch>(group.driftDepth + first, valid),
                                  loadFirst<Arch>(group.commonDrift + first, valid)};

    for (int start = 0; start < group.numSamples; start += passLength)
    {
        const int count = group.numSamples - start < passLength ? group.numSamples - start : passLength;
        Batch pitch[passLength];
        for (int k = 0; k < count; ++k)
            pitch[k] = loadFirst<Arch>(group.pitchMod + (start + k) * group.pitchStride + first, valid);

        const auto slotLanes = [&state](int s) {
            return SlotLanes<Batch>(state[0][s], state[1][s], state[2][s], state[3][s], state[4][s], state[5][s],
                                    state[6][s], state[7][s], state[8][s], state[9][s], state[10][s]);
        };
        const auto keep = [&state](int s, const SlotLanes<Batch>& slots) {
            state[0][s] = slots.phase;
            state[1][s] = slots.inc;
            state[2][s] = slots.amp;
            state[3][s] = slots.panL;
            state[4][s] = slots.panR;
            state[5][s] = slots.drift;
        };

        bool sounding[SlotStack::lanes];
        int silent[SlotStack::lanes], silentCount = 0;
        for (int s = 0; s < SlotStack::lanes; ++s)
        {
            auto slots = slotLanes(s);
            sounding[s] = !slots.staysSilent(values);
            if (!sounding[s])
            {
                slots.sitOnTargets();
                keep(s, slots);
                silent[silentCount++] = s;
            }
        }
        driftSilentSlots(state[5], state[10], silent, silentCount, values.driftSmooth, count);

        SumStep steps[SlotStack::lanes];
        const int stepCount = planSums(order, sounding, steps);
        const auto pitchAt = [&pitch](int k) { return pitch[k]; };
        LowestPitch<Batch, decltype(pitchAt)> lowest(count, pitchAt);
        Batch partL[maxDepth][passLength], partR[maxDepth][passLength];
        for (int i = 0; i < stepCount; ++i)
        {
            const auto step = steps[i];
            auto slots = slotLanes(step.slot);
            Batch* const outL = partL[step.depth - step.adds];
            Batch* const outR = partR[step.depth - step.adds];
            passWith(slots.motion(values, lowest), [&](auto motion) {
                for (int k = 0; k < count; ++k)
                {
                    Batch left, right;
                    slots.template advance<decltype(motion)::value>(values, pitch[k], left, right);
                    for (int a = 1; a <= step.adds; ++a)
                    {
                        left = partL[step.depth - a][k] + left;
                        right = partR[step.depth - a][k] + right;
                    }
                    outL[k] = left;
                    outR[k] = right;
                }
            });
            keep(step.slot, slots);
        }

        for (int k = 0; k < count; ++k)
        {
            const int row = (start + k) * group.sumStride + first;
            storeMasked<Arch>(group.sumL + row, stepCount > 0 ? partL[0][k] : Batch(0.0f), writes);
            storeMasked<Arch>(group.sumR + row, stepCount > 0 ? partR[0][k] : Batch(0.0f), writes);
        }
    }

    for (int f = 0; f < advancedFields; ++f)
        for (int chunk = 0; chunk < SlotStack::lanes; chunk += width)
        {
            Batch* slots = state[f] + chunk;
            transpose<Arch>(slots);
            for (int j = 0; j < width; ++j)
                if ((writes >> j) & 1u)
                    slots[j].store_aligned((group.stacks[first + j]->*fields[f]).data() + chunk);
        }
}

// Slots that sound, or still fade out.
int sawCount(const SlotStack& stack) noexcept
{
    int saws = 0;
    for (int s = 0; s < SlotStack::lanes; ++s)
        saws += (stack.targetAmp[(size_t) s] != 0.0f || stack.amp[(size_t) s] != 0.0f) ? 1 : 0;
    return saws;
}

// Whether a vector per slot costs less than one stack at a time, for `stacks` stacks in a vector's
// lanes whose most sounding one has `saws` saws. One stack at a time pays for every vector of lanes
// with a sounding slot, and for the drift of its silent ones; a vector per slot pays a fixed part
// (the transposes, the drift of the silent slots) and a vector per sounding slot. The costs are
// nanoseconds per run of 256 samples, fitted to SlotStackBench's crossover cases on an AMD EPYC
// (Zen 5); the first count of stacks from which a vector per slot measured faster:
//   SSE2:    1 saw from 2 stacks, 2 saws from 3, 3 to 4 saws from 4, 5 saws from 3, 7 to 13 saws from 4 (of 4);
//   AVX2:    1 to 2 saws from 3, 3 saws from 4, 4 saws from 5, 5 saws from 6, 7 saws from 7, 9 saws from 6,
//            11 to 13 saws from 7 (of 8);
//   AVX-512: 1 saw from 3, 2 saws from 4, 3 saws from 5, 4 saws from 6, 5 saws from 7, 7 saws from 8,
//            9 saws from 10, 11 saws from 12, 13 saws from 13 (of 16).
template <class Arch>
bool slotMajorPays(int stacks, int saws) noexcept
{
    struct Costs
    {
        int fixed, perSaw;             // a vector per slot
        int perStack, perStackVector;  // one stack at a time
    };
    constexpr Costs costs = isAvx512<Arch> ? Costs{4160, 1760, 2220, 0}
                            : isAvx2<Arch> ? Costs{5510, 1800, 1770, 1250}
                                           : Costs{5190, 2500, 2190, 2080};
    constexpr int width = static_cast<int>(xsimd::batch<float, Arch>::size);
    const int vectors = (saws + width - 1) / width;
    return stacks * (costs.perStack + costs.perStackVector * vectors) > costs.fixed + costs.perSaw * saws;
}
} // namespace

template <class Arch>
void SlotStack::renderWith(const Run& run, float* sumL, float* sumR) noexcept
{
    renderStack<Arch>(*this, run, 1, sumL, sumR, 1);
}

template <class Arch>
void SlotStack::renderGroupWith(const Group& group) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);

    for (int first = 0; first < group.count; first += width)
    {
        const SlotStack* sources[Batch::size];
        unsigned writes = 0;
        int stacks = 0;
        for (int j = 0; j < width; ++j)
        {
            const int i = first + j;
            const SlotStack* stack = i < group.count ? group.stacks[i] : nullptr;
            sources[j] = stack != nullptr ? stack : &silentStack;
            if (stack == nullptr)
                continue;
            writes |= 1u << j;
            ++stacks;
        }
        if (stacks == 0)
            continue;

        // A lone stack never fills a vector better than its own slots do.
        bool slotMajor = group.layout == Group::Layout::slotAcrossStacks;
        if (group.layout == Group::Layout::cheapest && stacks > 1)
        {
            int saws = 0;
            for (int j = 0; j < width; ++j)
                if ((writes >> j) & 1u)
                    saws = std::max(saws, sawCount(*sources[j]));
            slotMajor = slotMajorPays<Arch>(stacks, saws);
        }
        if (slotMajor)
        {
            renderSlotMajor<Arch>(group, first, sources, writes);
            continue;
        }

        for (int j = 0; j < width; ++j)
        {
            if (((writes >> j) & 1u) == 0)
                continue;
            const int i = first + j;
            Run run;
            run.numSamples = group.numSamples;
            run.pitchMod = group.pitchMod + i;
            run.driftDepth = group.driftDepth[i];
            run.commonDrift = group.commonDrift[i];
            run.smoothCoef = group.smoothCoef[i];
            run.driftSmoothCoef = group.driftSmoothCoef[i];
            renderStack<Arch>(*group.stacks[i], run, group.pitchStride, group.sumL + i, group.sumR + i,
                              group.sumStride);
        }
    }
}

TOVAK_VECTOR_KERNEL(void, SlotStack::renderWith, (const Run&, float*, float*) noexcept);
TOVAK_VECTOR_KERNEL(void, SlotStack::renderGroupWith, (const Group&) noexcept);

#if defined(TOVAK_VECTOR_BASELINE)

void SlotStack::render(const Run& run, float* sumL, float* sumR) noexcept
{
    (this->*TOVAK_ACTIVE_KERNEL(SlotStack::renderWith))(run, sumL, sumR);
}

void SlotStack::render(const Group& group) noexcept
{
    TOVAK_ACTIVE_KERNEL(SlotStack::renderGroupWith)(group);
}

#endif
