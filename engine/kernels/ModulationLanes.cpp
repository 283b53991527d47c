#include "engine/ModulationLanes.h"

#include "engine/kernels/Gather.h"
#include "engine/kernels/LaneMasks.h"
#include "engine/OnePole.h"
#include "engine/SlotStack.h"
#include "engine/TptSvf.h"
#include "engine/VectorMath.h"
#include "engine/kernels/VectorKernel.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>

// A kernel file (engine/kernels/VectorKernel.h): built once for every instruction set.

namespace
{
constexpr float outputScale = 0.35f;
constexpr float maxCutoffHz = 20000.0f;
} // namespace

// The values that are the same arithmetic for every voice run a vector of voices at a time; a
// voice's pitch ratios and its updates, whose places differ from voice to voice, one voice at a time.
template <class Arch>
void ModulationLanes::deriveWith(std::uint32_t voices, int start, int numSamples,
                                 const std::array<int, maxVoices>& firstUpdate, Sources& s, Run& run,
                                 PerUpdate& angles) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Batch::size);
    const auto n = (std::size_t) numSamples;

    // The pitch ratios of voices with an LFO pitch depth; unit ratios are written with the other
    // values, across voices.
    for (auto bits = voices & ~unitPitchRatios; bits != 0; bits &= bits - 1u)
    {
        const auto lane = (std::size_t) __builtin_ctz(bits);
        if (const float* shared = sharedPitchRatios[lane])
        {
            // Past the bus's valid samples the LFO reads 0, where the ratio is 1.
            const auto valid = (std::size_t) std::clamp(lfoBus.numSamples - start, 0, numSamples);
            for (std::size_t k = 0; k < n; ++k)
                s.pitchRatio[k][lane] = k < valid ? shared[(std::size_t) start + k] : 1.0f;
        }
        else
        {
            for (std::size_t k = 0; k < n; ++k)
                s.pitchRatio[k][lane] = LfoPitchRatios::ratio(s.pitchDepth.at(k, lane), s.lfo[k]);
        }
    }

    // The filter's cutoff at each update: never below the floor, so a closed filter still lets the
    // note through. Voice v's update u falls on sample firstUpdate[v] + 8u, so a vector of voices
    // gathers each value from its own sample.
    using Ints = xsimd::batch<std::int32_t, Arch>;
    const Batch fs(static_cast<float>(sampleRate)), highestCutoff(maxCutoffHz), lfoShift(4.0f);
    alignas(64) std::array<std::int32_t, maxVoices> laneIndex{};
    for (int v = 0; v < maxVoices; ++v)
        laneIndex[(std::size_t) v] = v;
    for (int first = 0; first < maxVoices; first += width)
    {
        if (!anyLaneIn(voices, first, width))
            continue;
        const auto lanes = Ints::load_aligned(laneIndex.data() + first);
        const auto updateAt = xsimd::batch_cast<float>(Ints::load_unaligned(firstUpdate.data() + first));
        const auto track = Batch::load_aligned(keyTrackFactor.data() + first);
        const auto amount = Batch::load_aligned(envAmount.data() + first);
        const auto floor = Batch::load_aligned(cutoffFloor.data() + first);
        for (std::size_t u = 0; u < (std::size_t) VoiceLanes::maxUpdates; ++u)
        {
            const auto at = updateAt + Batch(static_cast<float>(u * updateInterval));
            const auto valid = at < Batch(static_cast<float>(numSamples));
            if (!xsimd::any(valid))
                break;
            const auto sample = xsimd::batch_cast<std::int32_t>(xsimd::select(valid, at, Batch(0.0f)));
            const auto cell = sample * Ints(maxVoices) + lanes;
            const auto of = [&](const Source& source) {
                return source.held ? Batch::load_aligned(source.value.data() + first)
                                   : gather<Arch>(source.run[0].data(), cell);
            };
            const auto lfo = gather<Arch>(s.lfo.data(), sample);
            const auto target = track * of(s.cutoff) * xsimd::exp2(lfo * of(s.filterDepth) + lfoShift * amount * of(s.filterLevel));
            const auto hz = xsimd::select(floor > target, floor, xsimd::select(highestCutoff < target, highestCutoff, target));
            TptSvf::cutoffAngleAt(hz, fs).store_aligned(angles[u].data() + first);
            of(s.resonance).store_aligned(run.resonance[u].data() + first);
        }
    }

    const Batch rate(static_cast<float>(sampleRate)), lowest(10.0f), highest(20000.0f);
    const Batch half(0.5f), one(1.0f), scale(outputScale);
    for (int first = 0; first < maxVoices; first += width)
    {
        if (!anyLaneIn(voices, first, width))
            continue;
        const auto bent = Batch::load_aligned(halfBentFrequency.data() + first);
        const auto unit = lanesIn<Batch>(unitPitchRatios, first);
        // Where every voice's ratios are 1, as without an LFO pitch depth, its sub steps alike on every sample.
        const bool steady = xsimd::all(unit | !lanesIn<Batch>(voices, first));
        const auto subStep = [&](const Batch& ratio) {
            const auto hz = ratio * bent;
            return xsimd::select(hz < lowest, lowest, xsimd::select(highest < hz, highest, hz)) / rate;
        };
        const auto steadyStep = subStep(one);
        for (std::size_t k = 0; k < n; ++k)
        {
            const auto at = [&](const PerSample& values) { return Batch::load_aligned(values[k].data() + first); };
            const auto of = [&](const Source& source) {
                return Batch::load_aligned(source.held ? source.value.data() + first : source.run[k].data() + first);
            };
            const Batch lfo(s.lfo[k]);

            // Everything of the output gain but the resonance compensation, which the updates may change.
            (of(s.ampLevel) * of(s.velocity) * scale * (one - (half + half * lfo) * of(s.ampDepth)))
                .store_aligned(run.gain[k].data() + first);

            // The saws take the ratio as their limit has it, the sub an octave below the bent note held
            // to 10 Hz .. 20 kHz, a NaN passing through.
            if (steady)
            {
                one.store_aligned(run.oscillatorPitch[k].data() + first);
                steadyStep.store_aligned(run.subStep[k].data() + first);
                continue;
            }
            const auto ratio = xsimd::select(unit, one, at(s.pitchRatio));
            SlotStack::limitPitch(ratio).store_aligned(run.oscillatorPitch[k].data() + first);
            subStep(ratio).store_aligned(run.subStep[k].data() + first);
        }
    }
}

TOVAK_VECTOR_KERNEL(void, ModulationLanes::deriveWith,
                    (std::uint32_t, int, int, const std::array<int, maxVoices>&, Sources&, Run&, PerUpdate&) noexcept);

#if defined(TOVAK_VECTOR_BASELINE)

void ModulationLanes::derive(std::uint32_t voices, int start, int numSamples, const std::array<int, maxVoices>& firstUpdate,
                             Sources& from, Run& run, PerUpdate& angles) noexcept
{
    const auto kernel = TOVAK_ACTIVE_KERNEL(ModulationLanes::deriveWith);
    (this->*kernel)(voices, start, numSamples, firstUpdate, from, run, angles);
}

ModulationLanes::ModulationLanes(const LfoBus& bus, LfoPitchRatios& ratios) noexcept : lfoBus(bus), pitchRatios(ratios) {}

void ModulationLanes::prepare(double rate) noexcept
{
    sampleRate = rate;
    ampEnv.prepare(rate);
    filterEnv.prepare(rate);
    cutoffSmoothed.reset(rate, 0.02);
    resonanceSmoothed.reset(rate, 0.02);
    driveSmoothed.reset(rate, 0.02);
    velocity.setCoefficient(OnePole::coefficient(0.003f, static_cast<float>(rate)));
    for (auto* depth : {&lfoPitchDepth, &lfoFilterDepth, &lfoAmpDepth})
        depth->setCoefficient(OnePole::coefficient(0.01f, static_cast<float>(rate)));
}

void ModulationLanes::startVoice(int voice, const Start& start, float startVelocity, const Envelope::Rest& filterRest) noexcept
{
    ampEnv.restore(voice, {});
    filterEnv.restore(voice, filterRest);
    cutoffSmoothed.setCurrentAndTargetValue(voice, start.cutoff);
    resonanceSmoothed.setCurrentAndTargetValue(voice, start.resonance);
    driveSmoothed.setCurrentAndTargetValue(voice, start.drive);
    velocity.set(voice, startVelocity);
    lfoPitchDepth.set(voice, start.pitchDepth);
    lfoFilterDepth.set(voice, start.filterDepth);
    lfoAmpDepth.set(voice, start.ampDepth);
}

void ModulationLanes::noteOn(int voice, float targetVelocity, const EnvelopeSettings& settings) noexcept
{
    velocity.setTarget(voice, targetVelocity);
    setEnvelopes(voice, settings);
    ampEnv.noteOn(voice);
    filterEnv.noteOn(voice);
}

void ModulationLanes::noteOff(int voice, const EnvelopeSettings& settings) noexcept
{
    setEnvelopes(voice, settings);
    ampEnv.noteOff(voice);
    filterEnv.noteOff(voice);
}

void ModulationLanes::setEnvelopes(int voice, const EnvelopeSettings& s) noexcept
{
    ampEnv.setParameters(voice, s.attack, s.decay, s.sustain, s.release);
    filterEnv.setParameters(voice, s.filterAttack, s.filterDecay, s.filterSustain, s.filterRelease);
}

void ModulationLanes::beginCall(int voice, const Call& call) noexcept
{
    const auto lane = (std::size_t) voice;
    setEnvelopes(voice, call.envelopes);
    cutoffSmoothed.setTargetValue(voice, call.cutoff);
    resonanceSmoothed.setTargetValue(voice, call.resonance);
    driveSmoothed.setTargetValue(voice, call.drive);
    lfoPitchDepth.setTarget(voice, call.pitchDepth);
    lfoFilterDepth.setTarget(voice, call.filterDepth);
    lfoAmpDepth.setTarget(voice, call.ampDepth);
    halfBentFrequency[lane] = call.halfBentFrequency;
    envAmount[lane] = call.envAmount;
    keyTrackFactor[lane] = call.keyTrackFactor;
    cutoffFloor[lane] = call.cutoffFloor;

    // A depth that one glide step leaves unchanged stays so for the whole call: its ratios are the
    // block's shared ones.
    const float depth = lfoPitchDepth.getValue(voice);
    const bool held = lfoPitchDepth.isHeld(voice);
    sharedPitchRatios[lane] = held && depth > 0.0001f ? pitchRatios.ratiosFor(depth) : nullptr;
    const auto bit = 1u << voice;
    unitPitchRatios = held && !(depth > 0.0001f) ? unitPitchRatios | bit : unitPitchRatios & ~bit;
}

void ModulationLanes::restartIfNotFinite(int voice, const Start& start) noexcept
{
    // No non-finite parameter value reaches a glide, but one caught on a non-finite value by any
    // other way would carry the fault past the reset; finite ones go on untouched.
    for (auto* depth : {&lfoPitchDepth, &lfoFilterDepth, &lfoAmpDepth})
        if (!std::isfinite(depth->getValue(voice)))
            depth->set(voice, 0.0f);
    const auto restart = [voice](auto& smoother, float value) {
        if (!std::isfinite(smoother.getCurrentValue(voice)) || !std::isfinite(smoother.getTargetValue(voice)))
            smoother.setCurrentAndTargetValue(voice, value);
    };
    restart(cutoffSmoothed, start.cutoff);
    restart(resonanceSmoothed, start.resonance);
    restart(driveSmoothed, start.drive);
}

void ModulationLanes::render(std::uint32_t voices, int start, int numSamples,
                             const std::array<int, maxVoices>& firstUpdate, Run& run) noexcept
{
    // The bus is indexed from the start of the host block, whatever part of it is rendered; past its
    // valid values (or without data) it reads 0.
    const int valid = lfoBus.data != nullptr ? std::clamp(lfoBus.numSamples - start, 0, numSamples) : 0;
    if (valid > 0)
        std::copy(lfoBus.data + start, lfoBus.data + start + valid, sources.lfo.begin());
    std::fill(sources.lfo.begin() + valid, sources.lfo.begin() + numSamples, 0.0f);

    // A unit whose lanes all hold through the run gives one value per voice, not a run of them.
    const auto take = [&](auto& unit, Source& source, auto valueOf) {
        source.held = unit.holds(voices);
        if (!source.held)
        {
            unit.render(voices, numSamples, source.run);
            return;
        }
        for (auto bits = voices; bits != 0; bits &= bits - 1u)
        {
            const int v = __builtin_ctz(bits);
            source.value[(std::size_t) v] = valueOf(v);
        }
    };
    const auto level = [](const EnvelopeLanes& e) { return [&e](int v) { return e.getLevel(v); }; };
    const auto target = [](const auto& smoother) { return [&smoother](int v) { return smoother.getTargetValue(v); }; };
    const auto value = [](const GlideLanes& glide) { return [&glide](int v) { return glide.getValue(v); }; };
    take(ampEnv, sources.ampLevel, level(ampEnv));
    take(filterEnv, sources.filterLevel, level(filterEnv));
    take(cutoffSmoothed, sources.cutoff, target(cutoffSmoothed));
    take(resonanceSmoothed, sources.resonance, target(resonanceSmoothed));
    take(velocity, sources.velocity, value(velocity));
    take(lfoPitchDepth, sources.pitchDepth, value(lfoPitchDepth));
    take(lfoFilterDepth, sources.filterDepth, value(lfoFilterDepth));
    take(lfoAmpDepth, sources.ampDepth, value(lfoAmpDepth));
    // The drive goes to the filters, which drive a run only where a voice's drive is above its threshold.
    run.driveHeld = driveSmoothed.holds(voices);
    if (run.driveHeld)
        for (int v = 0; v < maxVoices; ++v)
            run.heldDrive[(std::size_t) v] = ((voices >> v) & 1u) != 0 ? driveSmoothed.getTargetValue(v) : 0.0f;
    else
        driveSmoothed.render(voices, numSamples, run.drive);

    derive(voices, start, numSamples, firstUpdate, sources, run, updateAngles);

    // A tangent depends on its angle only, so all voices' updates are warped at once.
    const int updates = (numSamples + updateInterval - 1) / updateInterval;
    VectorMath::tangents(updateAngles[0].data(), run.warpedCutoff[0].data(), updates * maxVoices);
}

#endif
