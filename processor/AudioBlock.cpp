#include "processor/PluginProcessor.h"

#include "engine/SuperSawVoice.h"
#include "engine/ChoiceIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace
{
constexpr double defaultBpm = 138.0;
constexpr float sampleLimit = 16.0f;
constexpr float overloadPeak = 1.5f;

// Hosts have been seen to announce nonsense; neither a rate nor a block size may size a buffer
// beyond these, and the arithmetic on them stays far from overflow. Every unit is sized from the
// true rate up to the largest rate; above it the output is silence rather than a wrong pitch.
constexpr double maxSampleRate = 1536000.0;
constexpr int maxAnnouncedBlockSize = 1 << 18;
constexpr int minLfoBufferSize = 4096;

struct Transport
{
    double bpm = defaultBpm;
    double ppq = 0.0;
    bool isPlaying = false;
};

// The host's tempo and position for this block; a value the host leaves out, or gives as a
// non-finite number, counts as not given.
Transport readTransport(const juce::AudioPlayHead* playHead)
{
    Transport transport;
    if (playHead == nullptr)
        return transport;

    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return transport;

    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite(*bpm))
        transport.bpm = *bpm;

    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite(*ppq))
    {
        transport.ppq = *ppq;
        transport.isPlaying = position->getIsPlaying();
    }
    return transport;
}

// v limited to 0..1, NaN to 0.
float unitRange(float v) noexcept
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Raises a shared maximum without undoing a reset made by another thread in the meantime.
void raiseTo(std::atomic<float>& maximum, float value) noexcept
{
    float current = maximum.load(std::memory_order_relaxed);
    while (value > current && !maximum.compare_exchange_weak(current, value, std::memory_order_relaxed))
    {
    }
}

// The framework's ramp restarts on any change of target, however small, so a host value that is
// only rounded differently would start a full ramp again from wherever the gain stands. A target
// within rounding of the present one (float epsilon times the larger magnitude, or the smallest
// normal float) is no change.
void setGainTarget(juce::SmoothedValue<float>& ramp, float target) noexcept
{
    const float present = ramp.getTargetValue();
    const float difference = std::abs(target - present);
    if (difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(target), std::abs(present)))
        return;
    ramp.setTargetValue(target);
}

void count(std::atomic<int>& counter) noexcept
{
    counter.fetch_add(1, std::memory_order_relaxed);
}

// Peak before the clip of one channel, with non-finite samples zeroed and the rest soft-clipped.
float clipChannel(float* samples, int numSamples, float peak) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        if (!std::isfinite(x))
        {
            samples[i] = 0.0f;
            continue;
        }
        peak = std::max(peak, std::abs(x));
        samples[i] = SuperSawVK7Processor::softClip(x);
    }
    return peak;
}
// The largest magnitude of the samples, infinity where one is not finite (a NaN's bits order above
// an infinity's), read from the bits so that the loop is a vector of integer maxima.
float largestMagnitude(const float* samples, int numSamples) noexcept
{
    // Sixteen maxima side by side, so that the vectors they become do not wait on each other.
    constexpr int together = 16;
    std::uint32_t maxima[together] = {};
    const auto take = [samples](std::uint32_t& into, int i) {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof(bits));
        into = std::max(into, bits & 0x7fffffffu);
    };
    int i = 0;
    for (; i + together <= numSamples; i += together)
        for (int j = 0; j < together; ++j)
            take(maxima[j], i + j);
    for (; i < numSamples; ++i)
        take(maxima[0], i);
    const std::uint32_t largest = *std::max_element(std::begin(maxima), std::end(maxima));
    if (largest >= 0x7f800000u)
        return std::numeric_limits<float>::infinity();
    float magnitude;
    std::memcpy(&magnitude, &largest, sizeof(magnitude));
    return magnitude;
}
} // namespace

bool SuperSawVK7Processor::scrubBlock(float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return false;

    // The block is repaired where its sum is not finite: a NaN or an infinity, or finite samples
    // whose sum overflows. The largest magnitude, which needs no chain of additions, decides at
    // once wherever no sum of the block's samples can overflow, as in every ordinary block; only
    // larger samples are summed.
    const int terms = right != nullptr ? 2 * numSamples : numSamples;
    const float neverOverflows = std::numeric_limits<float>::max() / (4.0f * static_cast<float>(terms));
    const auto largest = std::max(largestMagnitude(left, numSamples),
                                  right != nullptr ? largestMagnitude(right, numSamples) : 0.0f);
    bool repaired = !std::isfinite(largest);
    if (!repaired && largest > neverOverflows)
    {
        float sum = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            sum += left[i];
            if (right != nullptr)
                sum += right[i];
        }
        repaired = !std::isfinite(sum);
    }

    for (auto* channel : { left, right })
    {
        if (channel == nullptr)
            continue;
        for (int i = 0; i < numSamples; ++i)
        {
            if (repaired && !std::isfinite(channel[i]))
                channel[i] = 0.0f;
            channel[i] = juce::jlimit(-sampleLimit, sampleLimit, channel[i]);
        }
    }
    return repaired;
}

float SuperSawVK7Processor::softClip(float x) noexcept
{
    constexpr float knee = 0.8f;
    constexpr float width = 1.0f - knee;
    const float magnitude = std::abs(x);
    if (magnitude <= knee)
        return x;
    const float t = (magnitude - knee) / width;
    return std::copysign(knee + width * t / (t + 1.0f), x);
}

void SuperSawVK7Processor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    // NaN fails the comparison and runs at the floor rate, as does anything not above 1 Hz.
    rateSupported = !(sampleRate > maxSampleRate);
    const double fs = sampleRate > 1.0 ? std::min(sampleRate, maxSampleRate) : 1.0;

    synth.setCurrentPlaybackSampleRate(fs);
    // Notes held into a rate too high to play would resume when the host comes back down.
    if (!rateSupported)
        synth.allNotesOff(0, false);
    for (int i = 0; i < synth.getNumVoices(); ++i)
    {
        if (auto* voice = dynamic_cast<SuperSawVoice*>(synth.getVoice(i)))
        {
            voice->setCurrentPlaybackSampleRate(fs);
            voice->prepare(fs);
        }
    }

    gate.prepare(fs);
    chorus.prepare(fs);
    tempoLfo.prepare(fs);
    reverb.prepare(std::max(fs, 8000.0));

    const int announcedBlock = juce::jlimit(0, maxAnnouncedBlockSize, samplesPerBlock);
    lfoBuffer.assign(static_cast<size_t>(std::max(minLfoBufferSize, 4 * announcedBlock)), 0.0f);

    outputGain.reset(fs, 0.05);
    lfoBus = { lfoBuffer.data(), 0 };

    const float gain = gainParam->load();
    outputGain.setCurrentAndTargetValue(gain * gain);

    activeVoiceCount.store(0, std::memory_order_relaxed);
}

void SuperSawVK7Processor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    bypassed = false;

    const int numChannels = buffer.getNumChannels();
    buffer.clear();
    const int numSamples = buffer.getNumSamples();

    midiLearn.processMidi(midiMessages);

    if (numChannels == 0 || !rateSupported)
        return;

    float* const left = buffer.getWritePointer(0);
    float* const right = numChannels > 1 ? buffer.getWritePointer(1) : nullptr;

    const auto transport = readTransport(getPlayHead());

    const int lfoCount = std::min(numSamples, static_cast<int>(lfoBuffer.size()));
    tempoLfo.process(lfoBuffer.data(), lfoCount, lfoRateParam->load(), lfoSyncParam->load() > 0.5f,
                     choiceIndex(lfoDivisionParam->load(), 10), choiceIndex(lfoShapeParam->load(), 5),
                     transport.bpm, transport.ppq, transport.isPlaying);
    lfoBus = { lfoBuffer.data(), lfoCount };
    lfoPitchRatios.newBlock();

    synth.renderNextBlock(buffer, midiMessages, 0, numSamples);
    countActiveVoices();

    if (scrubBlock(left, right, numSamples))
        count(diag.nonFiniteBlocks);

    gate.process(left, right, numSamples, gateOnParam->load(), gatePatternParam->load(), gateRateParam->load(),
                 gateDepthParam->load(), gateSmoothParam->load(), transport.bpm, transport.ppq, transport.isPlaying);

    chorus.setParameters(std::max(0.01f, chorusRateParam->load()), unitRange(chorusDepthParam->load()),
                         unitRange(chorusMixParam->load()));
    chorus.process(left, right, numSamples);
    if (scrubBlock(left, right, numSamples))
    {
        chorus.reset();
        count(diag.fxResets);
    }

    if (reverb.isPrepared())
        reverb.setParameters(reverbSizeParam->load(), reverbMixParam->load());
    reverb.processStereo(left, right, numSamples);
    if (scrubBlock(left, right, numSamples))
    {
        reverb.reset();
        count(diag.fxResets);
    }

    const float gain = gainParam->load();
    setGainTarget(outputGain, gain * gain);
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = outputGain.getNextValue();
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
    }

    float blockPeak = clipChannel(left, numSamples, 0.0f);
    if (right != nullptr)
        blockPeak = clipChannel(right, numSamples, blockPeak);

    if (blockPeak > overloadPeak)
        count(diag.overloadBlocks);
    raiseTo(diag.meterPeak, blockPeak);
    raiseTo(peakHold, blockPeak);
}

void SuperSawVK7Processor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // While bypassed the host's note-offs never reach the voices, so the notes held when bypass
    // began would hang once it ends. They end at once, and the effects forget what they held, so
    // that processing resumes from silence.
    if (!bypassed)
    {
        bypassed = true;
        synth.allNotesOff(0, false);
        chorus.reset();
        reverb.reset();
    }

    // The voices' quick release runs out here, unheard.
    if (activeVoiceCount.load(std::memory_order_relaxed) > 0 && buffer.getNumChannels() > 0)
    {
        lfoBus.numSamples = 0;
        lfoPitchRatios.newBlock();
        synth.renderNextBlock(buffer, juce::MidiBuffer(), 0, buffer.getNumSamples());
        countActiveVoices();
    }
    buffer.clear();
}

void SuperSawVK7Processor::countActiveVoices() noexcept
{
    activeVoiceCount.store(synth.countActiveVoices(), std::memory_order_relaxed);
}
