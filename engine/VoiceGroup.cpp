#include "engine/VoiceGroup.h"

#include "engine/SuperSawVoice.h"

#include <algorithm>

namespace
{
constexpr int noteAgeLimit = 1073741823; // 2^30 - 1: the age counter stops here
constexpr std::uint32_t subBit = 1u, noiseBit = 2u;
constexpr int fadingCore = VoiceGroup::maxVoices; // the oscillator a voice fades from: 16 + its lane
} // namespace

VoiceGroup::VoiceGroup(const LfoBus& bus, LfoPitchRatios& ratios, DiagCounters& counters)
    : lfoBus(bus), pitchRatios(ratios), diag(counters), modulation(bus, ratios)
{
    for (int lane = 0; lane < maxVoices; ++lane)
        releaseLanes(lane);
}

VoiceGroup::~VoiceGroup() = default;

std::unique_ptr<VoiceGroup> VoiceGroup::sharingWith(const SuperSawVoice& voice)
{
    return std::make_unique<VoiceGroup>(voice.lfoBus, voice.pitchRatios, voice.diag);
}

void VoiceGroup::adopt(SuperSawVoice& voice)
{
    jassert(numAdopted < maxVoices);
    jassert(&voice.lfoBus == &lfoBus && &voice.pitchRatios == &pitchRatios && &voice.diag == &diag);
    if (numAdopted >= maxVoices)
        return;
    adopted[(std::size_t) numAdopted++] = &voice;
    voice.group = this;
    if (voice.ownGroup.get() != this)
        voice.ownGroup.reset();
}

void VoiceGroup::prepareVoice(SuperSawVoice& voice, double rate, float drive)
{
    sampleRate = rate;
    crossfadeLength = std::max(1, static_cast<int>(0.012 * rate));
    modulation.prepare(rate);

    if (voice.lane >= 0)
    {
        mix.startVoice(voice.lane, crossfadeLength);
        filters.clearStates(voice.lane);
        modulation.jumpDrive(voice.lane, drive);
    }
}

void VoiceGroup::seedNoise(SuperSawVoice& voice) noexcept
{
    if (voice.lane >= 0)
    {
        noise.setSeed(voice.lane, voice.rest.noiseLeft);
        noise.setSeed(maxVoices + voice.lane, voice.rest.noiseRight);
    }
}

void VoiceGroup::startNote(SuperSawVoice& voice, const ModulationLanes::Start& start, float velocity,
                           const ModulationLanes::EnvelopeSettings& envelopes, bool steep)
{
    if (voice.lane < 0)
    {
        const auto free = std::find(holder.begin(), holder.end(), nullptr);
        jassert(free != holder.end());
        if (free == holder.end())
            return;
        const int lane = (int) (free - holder.begin());
        *free = &voice;
        voice.lane = lane;

        modulation.startVoice(lane, start, velocity, voice.rest.filterEnvelope);
        mix.startVoice(lane, crossfadeLength);
        filters.startVoice(lane, steep);
        seedNoise(voice);
        samplesSinceNoteOn[(std::size_t) lane] = 0;
    }
    modulation.noteOn(voice.lane, velocity, envelopes);
}

void VoiceGroup::stopNote(SuperSawVoice& voice, const ModulationLanes::EnvelopeSettings& envelopes)
{
    // A voice with no lanes has no note: its envelopes are idle, or its filter envelope releases unheard
    // until the next note.
    if (voice.lane >= 0)
        modulation.noteOff(voice.lane, envelopes);
}

void VoiceGroup::render(SuperSawVoice* const* voices, int count, juce::AudioBuffer<float>& outputBuffer,
                        int startSample, int numSamples) noexcept
{
    const int numChannels = outputBuffer.getNumChannels();
    float* const left = numChannels > 0 ? outputBuffer.getWritePointer(0) : nullptr;
    float* const right = numChannels > 1 ? outputBuffer.getWritePointer(1) : nullptr;

    // The sounding voices' lanes, in the order of the list.
    std::array<int, maxVoices> order{};
    int n = 0;
    std::uint32_t sounding = 0;
    for (int i = 0; i < count && n < maxVoices; ++i)
    {
        auto& voice = *voices[i];
        if (voice.group != this || !voice.isVoiceActive() || voice.lane < 0)
            continue;
        order[(std::size_t) n++] = voice.lane;
        sounding |= 1u << voice.lane;
        beginCall(voice, voice.lane);
    }

    std::uint32_t withSub = 0, withNoise = 0, noisyLanes = 0;
    for (int k = 0; k < n; ++k)
    {
        const int lane = order[(std::size_t) k];
        if (audible[(std::size_t) lane] & subBit)
            withSub |= 1u << lane;
        if (audible[(std::size_t) lane] & noiseBit)
        {
            withNoise |= 1u << lane;
            noisyLanes |= (1u << lane) | (1u << (maxVoices + lane));
        }
    }

    std::array<int, maxVoices> firstUpdate{};
    for (int i = startSample; n > 0 && i < startSample + numSamples; i += maxRun)
    {
        const int length = std::min(maxRun, startSample + numSamples - i);

        for (int k = 0; k < n; ++k)
            firstUpdate[(std::size_t) order[(std::size_t) k]] = filters.firstUpdate(order[(std::size_t) k]);
        modulation.render(sounding, i, length, firstUpdate, run.modulation);

        if (noisyLanes != 0)
            noise.nextFloats(noisyLanes, length, run.noise);

        coreStages.render(renderSources(sounding, 0, length), 0, length, run.cores);
        mix.renderSub(sounding, withSub, length, run.modulation.subStep, run.sub);
        mix.mix(sounding, {withSub, withNoise, &run.sub, &subGain, &run.noise, &noiseGain}, 0, length, run.cores, run.signal);

        filters.beginRun(sounding);
        const auto& m = run.modulation;
        const FilterLanes::Run filterRun{length, right == nullptr, m.driveHeld ? nullptr : &m.drive,
                                         m.driveHeld ? &m.heldDrive : nullptr, &m.gain, &m.warpedCutoff, &m.resonance};
        while (const auto failed = filters.render(filterRun, run.signal))
            for (int lane = 0; lane < maxVoices; ++lane)
                if ((failed >> lane) & 1u)
                    resetVoice(lane, filters.failedAt(lane), length);
        filters.endRun(length);

        if (left != nullptr)
            FilterLanes::addVoices(run.signal, order.data(), n, length, left + i, right != nullptr ? right + i : nullptr);

        for (int k = 0; k < n; ++k)
        {
            auto& age = samplesSinceNoteOn[(std::size_t) order[(std::size_t) k]];
            age = std::min(noteAgeLimit, age + length);
        }
    }

    for (int k = 0; k < n; ++k)
        endCall(*holder[(std::size_t) order[(std::size_t) k]], order[(std::size_t) k]);
}

// The voice's values of the call, and a model change: an instant switch on a note younger than the
// crossfade, else a fade from the model that was sounding, whose output stages move to the lanes
// of the model faded from.
void VoiceGroup::beginCall(SuperSawVoice& voice, int lane) noexcept
{
    const auto call = voice.beginCall();
    modulation.beginCall(lane, call.modulation);
    filters.setSteep(lane, call.steep);

    const auto v = (std::size_t) lane;
    audible[v] = (call.subLevel != 0.0f ? subBit : 0u) | (call.noiseLevel > 0.0001f ? noiseBit : 0u);
    subGain[v] = 0.5f * call.subLevel;
    noiseGain[v] = 0.35f * call.noiseLevel;

    if (call.modelChanged)
    {
        if (samplesSinceNoteOn[v] < crossfadeLength)
        {
            mix.stopCrossfade(lane);
        }
        else
        {
            coreStages.move(lane, fadingCore + lane);
            mix.startCrossfade(lane);
        }
    }
}

// The saws of samples from..to of the voices in `lanes`: of the sounding model, and while a crossfade
// runs from the run's start of the model faded from, over what is left of it; their output stages'
// settings. Returns the oscillators rendered.
std::uint32_t VoiceGroup::renderSources(std::uint32_t lanes, int from, int to) noexcept
{
    std::uint32_t cores = 0;
    // A sounding model's settings reach its lanes when its layout changes; a model faded from has
    // just taken over lanes of its own.
    const auto take = [&](int core, SuperSawCore& oscillator, int end) {
        const auto begun = oscillator.beginRun();
        if (begun.restarts)
            coreStages.restart(core, oscillator.outputSettings().targetNorm);
        if (begun.refreshed || core >= fadingCore)
            coreStages.setSettings(core, oscillator.outputSettings());
        const auto slots = oscillator.slotRun();
        const auto o = (std::size_t) core;
        oscillators.cores[o] = &oscillator;
        oscillators.ends[o] = end;
        oscillators.driftDepth[o] = slots.driftDepth;
        oscillators.commonDrift[o] = slots.commonDrift;
        oscillators.smoothCoef[o] = slots.smoothCoef;
        oscillators.driftSmoothCoef[o] = slots.driftSmoothCoef;
        cores |= 1u << core;
    };

    oscillators.cores.fill(nullptr);
    for (int lane = 0; lane < maxVoices; ++lane)
    {
        if (((lanes >> lane) & 1u) == 0)
            continue;
        auto& voice = *holder[(std::size_t) lane];
        take(lane, voice.currentCore(), to);
        const int fading = from == 0 ? std::min(mix.crossfadeRemaining(lane), to) : 0;
        if (fading > 0)
            take(fadingCore + lane, voice.previousCore(), fading);
    }

    const auto sounding = cores & ((1u << fadingCore) - 1u), fadedFrom = cores >> fadingCore;
    renderSlots(0, sounding, from, to);
    if (fadedFrom != 0)
        renderSlots(fadingCore, fadedFrom, from, to);
    return cores;
}

// The saws of the oscillators in `taken`, bit v for oscillator first + v (the sounding models, or
// those faded from), all at once where their runs agree: a span ends where an oscillator's run ends
// or its drift clock draws new targets. Each takes the pitch ratios of its voice.
void VoiceGroup::renderSlots(int first, std::uint32_t taken, int from, int to) noexcept
{
    auto& o = oscillators;
    std::array<SlotStack*, maxVoices> stacks{};
    for (int at = from; at < to;)
    {
        int end = to, count = 0;
        for (auto bits = taken; bits != 0; bits &= bits - 1u)
        {
            const int v = __builtin_ctz(bits);
            const auto c = first + v;
            auto* core = o.cores[(std::size_t) c];
            stacks[(std::size_t) v] = nullptr;
            if (o.ends[(std::size_t) c] <= at)
                continue;
            core->drawDriftIfDue();
            end = std::min({end, o.ends[(std::size_t) c], at + core->samplesBeforeDrift()});
            stacks[(std::size_t) v] = &core->slots();
            count = v + 1;
        }
        if (count == 0)
            break;

        SlotStack::Group group;
        group.stacks = stacks.data();
        group.count = count;
        group.numSamples = end - at;
        group.pitchMod = run.modulation.oscillatorPitch[(std::size_t) at].data();
        group.pitchStride = maxVoices;
        group.driftDepth = o.driftDepth.data() + first;
        group.commonDrift = o.commonDrift.data() + first;
        group.smoothCoef = o.smoothCoef.data() + first;
        group.driftSmoothCoef = o.driftSmoothCoef.data() + first;
        group.sumL = run.cores[(std::size_t) at].data() + first;
        group.sumR = run.cores[(std::size_t) at].data() + CoreStageLanes::numCores + first;
        group.sumStride = CoreStageLanes::numLanes;
        SlotStack::render(group);

        for (int v = 0; v < count; ++v)
            if (stacks[(std::size_t) v] != nullptr)
                o.cores[(std::size_t) (first + v)]->countSlotSamples(end - at);
        at = end;
    }
}

// A safety reset at an update: the voice's oscillators and filters restart, so do its smoothers,
// depths and sub phase where they hold a value that is not finite; the sample is silenced and the
// rest of the run's sources are rendered again from the reset oscillators, with the same sub and noise.
void VoiceGroup::resetVoice(int lane, int sample, int numSamples) noexcept
{
    auto& voice = *holder[(std::size_t) lane];
    const auto restart = voice.panicReset();
    mix.stopCrossfade(lane);
    mix.restartSubIfNotFinite(lane, sample + 1, numSamples, run.modulation.subStep, run.sub);
    filters.clearStates(lane);
    modulation.restartIfNotFinite(lane, restart);

    run.signal[(std::size_t) sample][(std::size_t) lane] = 0.0f;
    run.signal[(std::size_t) sample][(std::size_t) (maxVoices + lane)] = 0.0f;
    if (sample + 1 >= numSamples)
        return;

    renderSources(1u << lane, sample + 1, numSamples);
    coreStages.renderOne(lane, sample + 1, numSamples, run.cores);
    const auto bit = 1u << lane;
    const auto a = audible[(std::size_t) lane];
    mix.mixOne(lane, {(a & subBit) ? bit : 0u, (a & noiseBit) ? bit : 0u, &run.sub, &subGain, &run.noise, &noiseGain},
               sample + 1, numSamples, run.cores, run.signal);
}

void VoiceGroup::endCall(SuperSawVoice& voice, int lane) noexcept
{
    if (!modulation.isIdle(lane))
        return;
    voice.endNote();
    voice.rest = {noise.getSeed(lane), noise.getSeed(maxVoices + lane), modulation.filterRest(lane)};
    voice.lane = -1;
    releaseLanes(lane);
}

// Lanes that hold nothing stay silent and finite.
void VoiceGroup::releaseLanes(int lane) noexcept
{
    holder[(std::size_t) lane] = nullptr;
    coreStages.clear(lane);
    coreStages.clear(fadingCore + lane);
    mix.clear(lane);
    filters.clear(lane);
    audible[(std::size_t) lane] = 0;
}

Envelope::Stage VoiceGroup::amplitudeStage(const SuperSawVoice& voice) const noexcept
{
    return voice.lane >= 0 ? modulation.amplitudeStage(voice.lane) : Envelope::Stage::Idle;
}

float VoiceGroup::amplitudeLevel(const SuperSawVoice& voice) const noexcept
{
    return voice.lane >= 0 ? modulation.amplitudeLevel(voice.lane) : 0.0f;
}

bool VoiceGroup::filterEnvelopeIdle(const SuperSawVoice& voice) const noexcept
{
    return voice.lane >= 0 ? modulation.filterEnvelopeIdle(voice.lane)
                           : voice.rest.filterEnvelope.stage == Envelope::Stage::Idle;
}

float VoiceGroup::subOscillatorPhase(const SuperSawVoice& voice) const noexcept
{
    return voice.lane >= 0 ? mix.subPhase(voice.lane) : 0.0f;
}

int VoiceGroup::filterUpdatePhase(const SuperSawVoice& voice) const noexcept
{
    return voice.lane >= 0 ? filters.updatePhase(voice.lane) : 0;
}
