#include "engine/VoiceGroup.h"

#include "engine/SuperSawCore.h"

#include <algorithm>

namespace
{
constexpr int noteAgeLimit = 1073741823; // 2^30 - 1: the age counter stops here
constexpr std::uint32_t subBit = 1u, noiseBit = 2u;
constexpr int fadedFrom = OscillatorLanes::firstFadedFrom; // the oscillator a voice fades from: 16 + its lane
} // namespace

VoiceGroup::VoiceGroup(const LfoBus& bus, LfoPitchRatios& ratios, DiagCounters& counters)
    : lfoBus(bus), pitchRatios(ratios), diag(counters), modulation(bus, ratios)
{
    // Independent seeds, so the two channels' noise is uncorrelated.
    for (auto& rest : rests)
    {
        rest.noiseLeft = juce::Random::getSystemRandom().nextInt64();
        rest.noiseRight = juce::Random::getSystemRandom().nextInt64();
    }
    laneOf.fill(-1);
    for (int lane = 0; lane < maxVoices; ++lane)
        releaseLanes(lane);
}

bool VoiceGroup::shares(const LfoBus& bus, const LfoPitchRatios& ratios, const DiagCounters& counters) const noexcept
{
    return &bus == &lfoBus && &ratios == &pitchRatios && &counters == &diag;
}

void VoiceGroup::prepareVoice(int voice, double rate, float drive)
{
    sampleRate = rate;
    crossfadeLength = std::max(1, static_cast<int>(0.012 * rate));
    modulation.prepare(rate);

    if (const int lane = laneOf[(std::size_t) voice]; lane >= 0)
    {
        mix.startVoice(lane, crossfadeLength);
        filters.clearStates(lane);
        modulation.jumpDrive(lane, drive);
    }
}

void VoiceGroup::seedNoise(int voice, juce::int64 left, juce::int64 right) noexcept
{
    auto& rest = rests[(std::size_t) voice];
    rest.noiseLeft = left;
    rest.noiseRight = right;
    if (const int lane = laneOf[(std::size_t) voice]; lane >= 0)
    {
        noise.setSeed(lane, left);
        noise.setSeed(maxVoices + lane, right);
    }
}

void VoiceGroup::startNote(int voice, const ModulationLanes::Start& start, float velocity,
                           const ModulationLanes::EnvelopeSettings& envelopes, bool steep) noexcept
{
    auto& lane = laneOf[(std::size_t) voice];
    if (lane < 0)
    {
        const auto free = std::find(voiceIn.begin(), voiceIn.end(), -1);
        jassert(free != voiceIn.end());
        if (free == voiceIn.end())
            return;
        lane = (int) (free - voiceIn.begin());
        *free = voice;

        const auto& rest = rests[(std::size_t) voice];
        modulation.startVoice(lane, start, velocity, rest.filterEnvelope);
        mix.startVoice(lane, crossfadeLength);
        filters.startVoice(lane, steep);
        noise.setSeed(lane, rest.noiseLeft);
        noise.setSeed(maxVoices + lane, rest.noiseRight);
        samplesSinceNoteOn[(std::size_t) lane] = 0;
    }
    modulation.noteOn(lane, velocity, envelopes);
}

void VoiceGroup::stopNote(int voice, const ModulationLanes::EnvelopeSettings& envelopes) noexcept
{
    // A voice with no lanes has no note: its envelopes are idle, or its filter envelope releases unheard
    // until the next note.
    if (const int lane = laneOf[(std::size_t) voice]; lane >= 0)
        modulation.noteOff(lane, envelopes);
}

std::uint32_t VoiceGroup::render(const Call* calls, int count, juce::AudioBuffer<float>& outputBuffer,
                                 int startSample, int numSamples) noexcept
{
    const int numChannels = outputBuffer.getNumChannels();
    float* const left = numChannels > 0 ? outputBuffer.getWritePointer(0) : nullptr;
    float* const right = numChannels > 1 ? outputBuffer.getWritePointer(1) : nullptr;

    // The sounding voices' lanes, in the order of the calls.
    std::array<int, maxVoices> order{};
    int n = 0;
    std::uint32_t sounding = 0;
    for (int i = 0; i < count && n < maxVoices; ++i)
    {
        const int lane = laneOf[(std::size_t) calls[i].voice];
        if (lane < 0)
            continue;
        order[(std::size_t) n++] = lane;
        sounding |= 1u << lane;
        beginCall(lane, calls[i]);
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

        takeOscillators(sounding, 0, length);
        oscillators.render(0, length, run.modulation.oscillatorPitch, run.oscillators);
        mix.renderSub(sounding, withSub, length, run.modulation.subStep, run.sub);
        mix.mix(sounding, {withSub, withNoise, &run.sub, &subGain, &run.noise, &noiseGain}, 0, length, run.oscillators,
                run.signal);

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

    std::uint32_t ended = 0;
    for (int k = 0; k < n; ++k)
    {
        const int lane = order[(std::size_t) k];
        const int voice = voiceIn[(std::size_t) lane];
        if (endCall(lane))
            ended |= 1u << voice;
    }
    return ended;
}

// The voice's values of the call, and a model change: an instant switch on a note younger than the
// crossfade, else a fade from the model that was sounding, whose output stages move to the lanes
// of the model faded from.
void VoiceGroup::beginCall(int lane, const Call& call) noexcept
{
    modulation.beginCall(lane, call.modulation);
    filters.setSteep(lane, call.steep);

    const auto v = (std::size_t) lane;
    oscillatorsOf[v] = call.oscillators;
    restartOf[v] = call.restart;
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
            oscillators.move(lane, fadedFrom + lane);
            mix.startCrossfade(lane);
        }
    }
}

// The oscillators of samples from..to of the voices in `lanes`: the sounding model, and while a
// crossfade runs from the run's start the model faded from, over what is left of it.
std::uint32_t VoiceGroup::takeOscillators(std::uint32_t lanes, int from, int to) noexcept
{
    for (auto bits = lanes; bits != 0; bits &= bits - 1u)
    {
        const int lane = __builtin_ctz(bits);
        const auto& of = oscillatorsOf[(std::size_t) lane];
        oscillators.take(lane, *of.models[(std::size_t) of.sounding], to);
        const int fading = from == 0 ? std::min(mix.crossfadeRemaining(lane), to) : 0;
        if (fading > 0)
            oscillators.take(fadedFrom + lane, *of.models[(std::size_t) of.fadedFrom], fading);
    }
    return lanes;
}

// A safety reset at an update: the voice's oscillators and filters restart, so do its smoothers,
// depths and sub phase where they hold a value that is not finite; the sample is silenced and the
// rest of the run's sources are rendered again from the reset oscillators, with the same sub and noise.
void VoiceGroup::resetVoice(int lane, int sample, int numSamples) noexcept
{
    for (auto* model : oscillatorsOf[(std::size_t) lane].models)
        model->panicReset();
    diag.voiceResets.fetch_add(1, std::memory_order_relaxed);
    mix.stopCrossfade(lane);
    mix.restartSubIfNotFinite(lane, sample + 1, numSamples, run.modulation.subStep, run.sub);
    filters.clearStates(lane);
    modulation.restartIfNotFinite(lane, restartOf[(std::size_t) lane]);

    run.signal[(std::size_t) sample][(std::size_t) lane] = 0.0f;
    run.signal[(std::size_t) sample][(std::size_t) (maxVoices + lane)] = 0.0f;
    if (sample + 1 >= numSamples)
        return;

    takeOscillators(1u << lane, sample + 1, numSamples);
    oscillators.renderOne(lane, sample + 1, numSamples, run.modulation.oscillatorPitch, run.oscillators);
    const auto bit = 1u << lane;
    const auto a = audible[(std::size_t) lane];
    mix.mixOne(lane, {(a & subBit) ? bit : 0u, (a & noiseBit) ? bit : 0u, &run.sub, &subGain, &run.noise, &noiseGain},
               sample + 1, numSamples, run.oscillators, run.signal);
}

// A voice whose amplitude envelope ended hands its lanes back, its rest kept here.
bool VoiceGroup::endCall(int lane) noexcept
{
    if (!modulation.isIdle(lane))
        return false;
    const int voice = voiceIn[(std::size_t) lane];
    rests[(std::size_t) voice] = {noise.getSeed(lane), noise.getSeed(maxVoices + lane), modulation.filterRest(lane)};
    laneOf[(std::size_t) voice] = -1;
    releaseLanes(lane);
    return true;
}

// Lanes that hold nothing stay silent and finite.
void VoiceGroup::releaseLanes(int lane) noexcept
{
    voiceIn[(std::size_t) lane] = -1;
    oscillators.clear(lane);
    oscillators.clear(fadedFrom + lane);
    mix.clear(lane);
    filters.clear(lane);
    audible[(std::size_t) lane] = 0;
}

Envelope::Stage VoiceGroup::amplitudeStage(int voice) const noexcept
{
    const int lane = laneOf[(std::size_t) voice];
    return lane >= 0 ? modulation.amplitudeStage(lane) : Envelope::Stage::Idle;
}

float VoiceGroup::amplitudeLevel(int voice) const noexcept
{
    const int lane = laneOf[(std::size_t) voice];
    return lane >= 0 ? modulation.amplitudeLevel(lane) : 0.0f;
}

bool VoiceGroup::filterEnvelopeIdle(int voice) const noexcept
{
    const int lane = laneOf[(std::size_t) voice];
    return lane >= 0 ? modulation.filterEnvelopeIdle(lane)
                     : rests[(std::size_t) voice].filterEnvelope.stage == Envelope::Stage::Idle;
}

float VoiceGroup::subOscillatorPhase(int voice) const noexcept
{
    const int lane = laneOf[(std::size_t) voice];
    return lane >= 0 ? mix.subPhase(lane) : 0.0f;
}

int VoiceGroup::filterUpdatePhase(int voice) const noexcept
{
    const int lane = laneOf[(std::size_t) voice];
    return lane >= 0 ? filters.updatePhase(lane) : 0;
}
