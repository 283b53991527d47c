#include "engine/OscillatorLanes.h"

#include "engine/SuperSawCore.h"

#include <algorithm>

void OscillatorLanes::take(int oscillator, SuperSawCore& core, int end) noexcept
{
    const auto o = (std::size_t) oscillator;
    // A sounding model's settings reach its lanes when its layout changes; a model faded from has
    // just taken over lanes of its own.
    const auto begun = core.beginRun();
    if (begun.restarts)
        stages.restart(oscillator, core.outputSettings().targetNorm);
    if (begun.refreshed || oscillator >= firstFadedFrom)
        stages.setSettings(oscillator, core.outputSettings());

    const auto run = core.slotRun();
    cores[o] = &core;
    ends[o] = end;
    driftDepth[o] = run.driftDepth;
    commonDrift[o] = run.commonDrift;
    smoothCoef[o] = run.smoothCoef;
    driftSmoothCoef[o] = run.driftSmoothCoef;
    taken |= 1u << oscillator;
}

void OscillatorLanes::render(int from, int to, const Pitch& pitch, Signal& out) noexcept
{
    stages.render(renderSaws(from, to, pitch, out), from, to, out);
}

void OscillatorLanes::renderOne(int oscillator, int from, int to, const Pitch& pitch, Signal& out) noexcept
{
    renderSaws(from, to, pitch, out);
    stages.renderOne(oscillator, from, to, out);
}

// The sounding models and those faded from are rendered apart: each set reads the pitch of its
// voices' lanes from the same row. Returns the oscillators rendered.
std::uint32_t OscillatorLanes::renderSaws(int from, int to, const Pitch& pitch, Signal& out) noexcept
{
    const auto rendered = taken;
    const auto sounding = taken & ((1u << firstFadedFrom) - 1u), fadedFrom = taken >> firstFadedFrom;
    renderSawsOf(0, sounding, from, to, pitch, out);
    if (fadedFrom != 0)
        renderSawsOf(firstFadedFrom, fadedFrom, from, to, pitch, out);
    taken = 0;
    return rendered;
}

// The saws of the oscillators in `taken`, bit v for oscillator first + v, all at once where their runs
// agree: a span ends where an oscillator's run ends or its drift clock draws new targets.
void OscillatorLanes::renderSawsOf(int first, std::uint32_t oscillators, int from, int to, const Pitch& pitch,
                                   Signal& out) noexcept
{
    std::array<SlotStack*, VoiceLanes::maxVoices> stacks{};
    for (int at = from; at < to;)
    {
        int end = to, count = 0;
        for (auto bits = oscillators; bits != 0; bits &= bits - 1u)
        {
            const int v = __builtin_ctz(bits);
            const auto o = (std::size_t) (first + v);
            auto* core = cores[o];
            stacks[(std::size_t) v] = nullptr;
            if (ends[o] <= at)
                continue;
            core->drawDriftIfDue();
            end = std::min({end, ends[o], at + core->samplesBeforeDrift()});
            stacks[(std::size_t) v] = &core->slots();
            count = v + 1;
        }
        if (count == 0)
            break;

        SlotStack::Group group;
        group.stacks = stacks.data();
        group.count = count;
        group.numSamples = end - at;
        group.pitchMod = pitch[(std::size_t) at].data();
        group.pitchStride = VoiceLanes::maxVoices;
        group.driftDepth = driftDepth.data() + first;
        group.commonDrift = commonDrift.data() + first;
        group.smoothCoef = smoothCoef.data() + first;
        group.driftSmoothCoef = driftSmoothCoef.data() + first;
        group.sumL = out[(std::size_t) at].data() + first;
        group.sumR = out[(std::size_t) at].data() + numOscillators + first;
        group.sumStride = CoreStageLanes::numLanes;
        SlotStack::render(group);

        for (int v = 0; v < count; ++v)
            if (stacks[(std::size_t) v] != nullptr)
                cores[(std::size_t) (first + v)]->countSlotSamples(end - at);
        at = end;
    }
}
