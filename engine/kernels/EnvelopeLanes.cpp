#include "engine/EnvelopeLanes.h"

#include "engine/kernels/LaneMasks.h"
#include "engine/OnePole.h"
#include "engine/kernels/VectorKernel.h"

#include <xsimd/xsimd.hpp>

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set; the
// baseline's build also holds the lanes' scalar operations.

namespace
{
using Stage = Envelope::Stage;

constexpr double numberOf(Stage stage) noexcept { return static_cast<double>(static_cast<int>(stage)); }

// One vector of lanes, its state in registers while a run goes. A lane in attack, decay or release
// steps with its stage's coefficients; one that does not move (idle, or held on its sustain level)
// steps by the identity, level x 1 + 0, which leaves every level an envelope holds as it is (they
// are finite, and never -0), so that most runs are one multiply and one add per sample. Only a sustain gliding toward a changed level takes its
// own step, chosen by mask: in each lane the same double operations, in the same order, as
// Envelope::nextSample in that stage.
template <class B>
struct EnvelopeVector
{
    using Batch = B;
    using Mask = typename Batch::batch_bool_type;

    Batch level, stage, sustain, smooth;
    Batch attackCoef, attackBase, decayCoef, decayBase, releaseCoef, releaseBase;
    // Chosen by the stage: the coefficients of the step, the level that ends the stage and the
    // stage that follows.
    Batch coef, base, end, following;
    Mask stepping, holding, rising, falling;

    template <class LaneState>
    EnvelopeVector(const LaneState& lanes, int lane, double sustainSmoothCoef) noexcept : smooth(sustainSmoothCoef)
    {
        const auto load = [lane](const auto& values) { return Batch::load_aligned(values.data() + lane); };
        level = load(lanes.level);
        stage = load(lanes.stage);
        sustain = load(lanes.sustainLevel);
        attackCoef = load(lanes.attackCoef);
        attackBase = load(lanes.attackBase);
        decayCoef = load(lanes.decayCoef);
        decayBase = load(lanes.decayBase);
        releaseCoef = load(lanes.releaseCoef);
        releaseBase = load(lanes.releaseBase);
        tune();
    }

    // The per-stage choices, again after a lane has moved on to its next stage.
    void tune() noexcept
    {
        const Batch zero(0.0), one(1.0);
        const auto attack = stage == Batch(numberOf(Stage::Attack));
        const auto decay = stage == Batch(numberOf(Stage::Decay));
        const auto release = stage == Batch(numberOf(Stage::Release));
        holding = stage == Batch(numberOf(Stage::Sustain));
        stepping = attack | decay | release;
        rising = attack;
        falling = decay | release;
        coef = xsimd::select(attack, attackCoef, xsimd::select(decay, decayCoef, xsimd::select(release, releaseCoef, one)));
        base = xsimd::select(attack, attackBase, xsimd::select(decay, decayBase, xsimd::select(release, releaseBase, zero)));
        end = xsimd::select(attack, one, xsimd::select(decay, sustain, zero));
        following = xsimd::select(attack, Batch(numberOf(Stage::Decay)),
                                  xsimd::select(decay, Batch(numberOf(Stage::Sustain)), Batch(numberOf(Stage::Idle))));
    }

    Batch sustainStep() const noexcept { return OnePole::step(level, sustain, smooth); }

    // Whether a lane that `on` takes holds a sustain that one step still moves.
    bool glidingWhere(Mask on) const noexcept { return xsimd::any(on & holding & (sustainStep() != level)); }

    // Whether no lane that `on` takes moves: idle, or held in sustain at a level one step keeps.
    bool heldWhere(Mask on) const noexcept
    {
        const auto held = (!stepping) & ((!holding) | (sustainStep() == level));
        return xsimd::all(held | !on);
    }

    // The next levels of one sample, each lane stepped in its stage.
    template <bool gliding>
    Batch stepped() const noexcept
    {
        const auto next = level * coef + base;
        if constexpr (gliding)
            return xsimd::select(holding, sustainStep(), next);
        else
            return next;
    }

    // The lanes whose next level ends their stage: an attack at 1, a decay at the sustain, a
    // release at 0.
    Mask endsAt(const Batch& next) const noexcept { return (rising & (next >= end)) | (falling & (next <= end)); }

    // Those lanes end on their stage's end level, and step in the following stage from the next sample.
    void endStage(Mask ended, Batch& next) noexcept
    {
        next = xsimd::select(ended, end, next);
        stage = xsimd::select(ended, following, stage);
        tune();
    }

    template <class LaneState>
    void store(LaneState& lanes, int lane, Mask on) const noexcept
    {
        storeLanes(lanes.level.data() + lane, on, level);
        storeLanes(lanes.stage.data() + lane, on, stage);
    }
};

// Two vectors of double levels as one vector of their float values, as a cast of each rounds it.
template <class Arch>
xsimd::batch<float, Arch> narrow(const xsimd::batch<double, Arch>& low, const xsimd::batch<double, Arch>& high) noexcept
{
    if constexpr (std::is_same_v<Arch, xsimd::avx512f>)
        return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(low)), _mm512_cvtpd_ps(high), 1);
    else if constexpr (std::is_same_v<Arch, xsimd::avx2>)
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);
    else
        return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

// One row of output lanes, a float vector wide, from the one or two double vectors of it that
// hold a lane the call takes: vector i starts at lane at[i] and `taken[i]` are its lanes taken. A
// lone vector fills both halves of the row, and the row's mask writes only its own lanes.
template <class Arch, std::size_t count, class LaneState, class Levels>
void renderRow(LaneState& state, double sustainSmoothCoef, const std::array<int, count>& at,
               const std::array<typename xsimd::batch<double, Arch>::batch_bool_type, count>& taken,
               int first, typename xsimd::batch<float, Arch>::batch_bool_type on, int numSamples, Levels& levels) noexcept
{
    using Vector = EnvelopeVector<xsimd::batch<double, Arch>>;
    auto vectors = [&]() -> std::array<Vector, count> {
        if constexpr (count == 1)
            return {Vector(state, at[0], sustainSmoothCoef)};
        else
            return {Vector(state, at[0], sustainSmoothCoef), Vector(state, at[1], sustainSmoothCoef)};
    }();
    const auto row = [&](int k) { return levels[(std::size_t) k].data() + first; };

    bool held = true, gliding = false;
    for (std::size_t i = 0; i < count; ++i)
    {
        held = held && vectors[i].heldWhere(taken[i]);
        gliding = gliding || vectors[i].glidingWhere(taken[i]);
    }

    // Nothing moves: the levels are only copied, as Envelope::render copies a held sustain.
    if (held)
    {
        const auto levelsHeld = narrow(vectors[0].level, vectors[count - 1].level);
        for (int k = 0; k < numSamples; ++k)
            storeLanes(row(k), on, levelsHeld);
        return;
    }

    // One test per sample finds the rare sample on which a lane ends its stage.
    const auto steps = [&](auto glide) {
        constexpr bool g = decltype(glide)::value;
        for (int k = 0; k < numSamples; ++k)
        {
            std::array<typename Vector::Batch, count> next;
            auto ends = typename Vector::Mask(false);
            for (std::size_t i = 0; i < count; ++i)
            {
                next[i] = vectors[i].template stepped<g>();
                ends = ends | vectors[i].endsAt(next[i]);
            }
            if (xsimd::any(ends))
                for (std::size_t i = 0; i < count; ++i)
                    vectors[i].endStage(vectors[i].endsAt(next[i]), next[i]);
            for (std::size_t i = 0; i < count; ++i)
                vectors[i].level = next[i];
            storeLanes(row(k), on, narrow(vectors[0].level, vectors[count - 1].level));
        }
    };
    if (gliding)
        steps(std::true_type{});
    else
        steps(std::false_type{});

    for (std::size_t i = 0; i < count; ++i)
        vectors[i].store(state, at[i], taken[i]);
}
} // namespace

// The lanes go a float vector's width at a time, as two double vectors whose levels, rounded to
// float, fill one row of the output; a half without a lane taken is not stepped.
template <class Arch>
void EnvelopeLanes::renderWith(std::uint32_t lanes, int numSamples, Levels& levels) noexcept
{
    using Floats = xsimd::batch<float, Arch>;
    using Wide = xsimd::batch<double, Arch>;
    constexpr int width = static_cast<int>(Floats::size), half = static_cast<int>(Wide::size);

    for (int first = 0; first < numLanes; first += width)
    {
        if (!anyLaneIn(lanes, first, width))
            continue;
        const auto on = lanesIn<Floats>(lanes, first);
        if (!anyLaneIn(lanes, first + half, half))
            renderRow<Arch, 1>(state, sustainSmoothCoef, {first}, {lanesIn<Wide>(lanes, first)}, first, on,
                               numSamples, levels);
        else if (!anyLaneIn(lanes, first, half))
            renderRow<Arch, 1>(state, sustainSmoothCoef, {first + half}, {lanesIn<Wide>(lanes, first + half)}, first,
                               on, numSamples, levels);
        else
            renderRow<Arch, 2>(state, sustainSmoothCoef, {first, first + half},
                               {lanesIn<Wide>(lanes, first), lanesIn<Wide>(lanes, first + half)}, first, on,
                               numSamples, levels);
    }
}

TOVAK_VECTOR_KERNEL(void, EnvelopeLanes::renderWith, (std::uint32_t, int, Levels&) noexcept);

#if defined(TOVAK_VECTOR_BASELINE)

void EnvelopeLanes::render(std::uint32_t lanes, int numSamples, Levels& levels) noexcept
{
    const auto kernel = TOVAK_ACTIVE_KERNEL(EnvelopeLanes::renderWith);
    (this->*kernel)(lanes, numSamples, levels);
}

EnvelopeLanes::EnvelopeLanes() noexcept
{
    for (int lane = 0; lane < numLanes; ++lane)
        clear(lane);
}

void EnvelopeLanes::prepare(double newSampleRate) noexcept
{
    sampleRate = std::max(newSampleRate, 1.0);
    sustainSmoothCoef = Envelope::sustainSmoothCoefficient(sampleRate);
    paramsValid.fill(false);
}

void EnvelopeLanes::clear(int lane) noexcept
{
    const auto i = index(lane);
    state.level[i] = 0.0;
    state.stage[i] = numberOf(Stage::Idle);
    state.sustainLevel[i] = 0.7;
    for (auto* coefficients : {&state.attackCoef, &state.attackBase, &state.decayCoef, &state.decayBase,
                               &state.releaseCoef, &state.releaseBase})
        (*coefficients)[i] = 0.0;
    paramsValid[i] = false;
    lastAttack[i] = lastDecay[i] = lastSustain[i] = lastRelease[i] = -1.0f;
}

void EnvelopeLanes::setParameters(int lane, float attackSeconds, float decaySeconds, float sustain,
                                  float releaseSeconds) noexcept
{
    const auto i = index(lane);
    const float s = Envelope::limitSustain(sustain);

    if (paramsValid[i] && attackSeconds == lastAttack[i] && decaySeconds == lastDecay[i] && s == lastSustain[i]
        && releaseSeconds == lastRelease[i])
        return;

    paramsValid[i] = true;
    lastAttack[i] = attackSeconds;
    lastDecay[i] = decaySeconds;
    lastSustain[i] = s;
    lastRelease[i] = releaseSeconds;

    const auto c = Envelope::coefficients(attackSeconds, decaySeconds, s, releaseSeconds, sampleRate);
    state.attackCoef[i] = c.attackCoef;
    state.attackBase[i] = c.attackBase;
    state.decayCoef[i] = c.decayCoef;
    state.decayBase[i] = c.decayBase;
    state.releaseCoef[i] = c.releaseCoef;
    state.releaseBase[i] = c.releaseBase;
    state.sustainLevel[i] = c.sustainLevel;
}

void EnvelopeLanes::noteOn(int lane) noexcept { state.stage[index(lane)] = numberOf(Stage::Attack); }

void EnvelopeLanes::noteOff(int lane) noexcept
{
    if (!isIdle(lane))
        state.stage[index(lane)] = numberOf(Stage::Release);
}

bool EnvelopeLanes::holds(std::uint32_t lanes) const noexcept
{
    for (auto bits = lanes; bits != 0; bits &= bits - 1u)
    {
        const int lane = __builtin_ctz(bits);
        const auto i = index(lane);
        const auto stage = getStage(lane);
        const bool held = stage == Stage::Idle
                          || (stage == Stage::Sustain
                              && OnePole::step(state.level[i], state.sustainLevel[i], sustainSmoothCoef) == state.level[i]);
        if (!held)
            return false;
    }
    return true;
}

void EnvelopeLanes::restore(int lane, const Envelope::Rest& rest) noexcept
{
    state.stage[index(lane)] = numberOf(rest.stage);
    state.level[index(lane)] = rest.level;
}

#endif
