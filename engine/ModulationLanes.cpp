#include "engine/ModulationLanes.h"

#include "engine/OnePole.h"
#include "engine/TptSvf.h"
#include "engine/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float outputScale = 0.35f;
constexpr float maxCutoffHz = 20000.0f;

// numSamples glide steps, each value written to its lane of out. A value that one step leaves
// unchanged stays unchanged (on its target, or as close as single precision takes it).
void glideRun(float& value, float target, float coef, ModulationLanes::PerSample& out, std::size_t lane,
              int numSamples) noexcept
{
    const bool held = OnePole::step(value, target, coef) == value;
    for (int k = 0; k < numSamples; ++k)
    {
        if (!held)
            value = OnePole::step(value, target, coef);
        out[(std::size_t) k][lane] = value;
    }
}

template <typename Smoother>
void smoothRun(Smoother& smoother, ModulationLanes::PerSample& out, std::size_t lane, int numSamples) noexcept
{
    for (int k = 0; k < numSamples; ++k)
        out[(std::size_t) k][lane] = smoother.getNextValue();
}

// A framework smoother holding a non-finite value restarts on the given one.
template <typename Smoother>
void restartIfNotFinite(Smoother& smoother, float value) noexcept
{
    if (!std::isfinite(smoother.getCurrentValue()) || !std::isfinite(smoother.getTargetValue()))
        smoother.setCurrentAndTargetValue(value);
}
} // namespace

ModulationLanes::ModulationLanes(const LfoBus& bus, LfoPitchRatios& ratios) noexcept : lfoBus(bus), pitchRatios(ratios) {}

void ModulationLanes::prepare(double rate) noexcept
{
    sampleRate = rate;
    for (int v = 0; v < maxVoices; ++v)
    {
        const auto lane = (std::size_t) v;
        ampEnv[lane].prepare(rate);
        filterEnv[lane].prepare(rate);
        cutoffSmoothed[lane].reset(rate, 0.02);
        resonanceSmoothed[lane].reset(rate, 0.02);
        driveSmoothed[lane].reset(rate, 0.02);
    }
    velocitySmoothCoef = OnePole::coefficient(0.003f, static_cast<float>(rate));
    lfoDepthSmoothCoef = OnePole::coefficient(0.01f, static_cast<float>(rate));
}

void ModulationLanes::startVoice(int voice, const Start& start, float velocity, const Envelope::Rest& filterRest) noexcept
{
    const auto lane = (std::size_t) voice;
    ampEnv[lane].restore({});
    filterEnv[lane].restore(filterRest);
    cutoffSmoothed[lane].setCurrentAndTargetValue(start.cutoff);
    resonanceSmoothed[lane].setCurrentAndTargetValue(start.resonance);
    driveSmoothed[lane].setCurrentAndTargetValue(start.drive);
    smoothedVelocity[lane] = velocity;
    lfoPitchDepth[lane] = start.pitchDepth;
    lfoFilterDepth[lane] = start.filterDepth;
    lfoAmpDepth[lane] = start.ampDepth;
}

void ModulationLanes::noteOn(int voice, float velocity, const EnvelopeSettings& settings) noexcept
{
    const auto lane = (std::size_t) voice;
    targetVelocity[lane] = velocity;
    setEnvelopes(voice, settings);
    ampEnv[lane].noteOn();
    filterEnv[lane].noteOn();
}

void ModulationLanes::noteOff(int voice, const EnvelopeSettings& settings) noexcept
{
    const auto lane = (std::size_t) voice;
    setEnvelopes(voice, settings);
    ampEnv[lane].noteOff();
    filterEnv[lane].noteOff();
}

void ModulationLanes::setEnvelopes(int voice, const EnvelopeSettings& s) noexcept
{
    const auto lane = (std::size_t) voice;
    ampEnv[lane].setParameters(s.attack, s.decay, s.sustain, s.release);
    filterEnv[lane].setParameters(s.filterAttack, s.filterDecay, s.filterSustain, s.filterRelease);
}

void ModulationLanes::beginCall(int voice, const Call& call) noexcept
{
    const auto lane = (std::size_t) voice;
    calls[lane] = call;
    setEnvelopes(voice, call.envelopes);
    cutoffSmoothed[lane].setTargetValue(call.cutoff);
    resonanceSmoothed[lane].setTargetValue(call.resonance);
    driveSmoothed[lane].setTargetValue(call.drive);

    // A depth that one glide step leaves unchanged stays so for the whole call: its ratios are the
    // block's shared ones.
    const float depth = lfoPitchDepth[lane];
    const bool held = OnePole::step(depth, call.pitchDepth, lfoDepthSmoothCoef) == depth;
    sharedPitchRatios[lane] = held && depth > 0.0001f ? pitchRatios.ratiosFor(depth) : nullptr;
    unitPitchRatios[lane] = held && !(depth > 0.0001f);
}

void ModulationLanes::restartIfNotFinite(int voice, const Start& start) noexcept
{
    const auto lane = (std::size_t) voice;
    // No non-finite parameter value reaches a glide, but one caught on a non-finite value by any
    // other way would carry the fault past the reset; finite ones go on untouched.
    for (auto* depth : {&lfoPitchDepth[lane], &lfoFilterDepth[lane], &lfoAmpDepth[lane]})
        if (!std::isfinite(*depth))
            *depth = 0.0f;
    ::restartIfNotFinite(cutoffSmoothed[lane], start.cutoff);
    ::restartIfNotFinite(resonanceSmoothed[lane], start.resonance);
    ::restartIfNotFinite(driveSmoothed[lane], start.drive);
}

void ModulationLanes::render(std::uint32_t voices, int start, int numSamples,
                             const std::array<int, maxVoices>& firstUpdate, Run& run) noexcept
{
    const auto n = (std::size_t) numSamples;

    // The bus is indexed from the start of the host block, whatever part of it is rendered; past its
    // valid values (or without data) it reads 0.
    std::array<float, maxRun> lfo{};
    const int valid = lfoBus.data != nullptr ? std::clamp(lfoBus.numSamples - start, 0, numSamples) : 0;
    if (valid > 0)
        std::copy(lfoBus.data + start, lfoBus.data + start + valid, lfo.begin());

    alignas(64) PerSample ampLevel, filterLevel, cutoff, resonance, velocity, pitchDepth, filterDepth, ampDepth;
    alignas(64) PerUpdate angles{};
    const auto rate = static_cast<float>(sampleRate);

    for (int v = 0; v < maxVoices; ++v)
    {
        if (((voices >> v) & 1u) == 0)
            continue;
        const auto lane = (std::size_t) v;
        const auto& call = calls[lane];

        for (std::size_t k = 0; k < n; ++k)
        {
            ampLevel[k][lane] = ampEnv[lane].nextSample();
            filterLevel[k][lane] = filterEnv[lane].nextSample();
        }
        smoothRun(cutoffSmoothed[lane], cutoff, lane, numSamples);
        smoothRun(resonanceSmoothed[lane], resonance, lane, numSamples);
        smoothRun(driveSmoothed[lane], run.drive, lane, numSamples);
        glideRun(smoothedVelocity[lane], targetVelocity[lane], velocitySmoothCoef, velocity, lane, numSamples);
        glideRun(lfoPitchDepth[lane], call.pitchDepth, lfoDepthSmoothCoef, pitchDepth, lane, numSamples);
        glideRun(lfoFilterDepth[lane], call.filterDepth, lfoDepthSmoothCoef, filterDepth, lane, numSamples);
        glideRun(lfoAmpDepth[lane], call.ampDepth, lfoDepthSmoothCoef, ampDepth, lane, numSamples);

        if (unitPitchRatios[lane])
        {
            for (std::size_t k = 0; k < n; ++k)
                run.pitchRatio[k][lane] = 1.0f;
        }
        else if (const float* shared = sharedPitchRatios[lane])
        {
            const auto sharedCount = (std::size_t) std::clamp(lfoBus.numSamples - start, 0, numSamples);
            for (std::size_t k = 0; k < n; ++k)
                run.pitchRatio[k][lane] = k < sharedCount ? shared[(std::size_t) start + k] : 1.0f;
        }
        else
        {
            for (std::size_t k = 0; k < n; ++k)
                run.pitchRatio[k][lane] = LfoPitchRatios::ratio(pitchDepth[k][lane], lfo[k]);
        }

        for (std::size_t k = 0; k < n; ++k)
            run.subStep[k][lane] = juce::jlimit(10.0f, 20000.0f, run.pitchRatio[k][lane] * call.halfBentFrequency) / rate;

        // Everything of the output gain but the resonance compensation, which the updates may change.
        for (std::size_t k = 0; k < n; ++k)
            run.gain[k][lane] = ampLevel[k][lane] * velocity[k][lane] * outputScale
                                * (1.0f - (0.5f + 0.5f * lfo[k]) * ampDepth[k][lane]);

        // The filter's cutoff at each update: never below the floor, so a closed filter still lets
        // the note through.
        for (int k = firstUpdate[lane]; k < numSamples; k += updateInterval)
        {
            const auto s = (std::size_t) k, u = (std::size_t) (k / updateInterval);
            const float target = call.keyTrackFactor * cutoff[s][lane]
                                 * std::exp2(lfo[s] * filterDepth[s][lane] + 4.0f * call.envAmount * filterLevel[s][lane]);
            const float hz = call.cutoffFloor > target ? call.cutoffFloor : std::min(target, maxCutoffHz);
            angles[u][lane] = TptSvf::cutoffAngle(hz, sampleRate);
            run.resonance[u][lane] = resonance[s][lane];
        }
    }

    // A tangent depends on its angle only, so all voices' updates are warped at once.
    const int updates = (numSamples + updateInterval - 1) / updateInterval;
    VectorMath::tangents(angles[0].data(), run.warpedCutoff[0].data(), updates * maxVoices);
}
