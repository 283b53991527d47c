// The audio path: every input is a script (AudioPathScript.h) of what a host does to a fresh
// processor: one preparation, then blocks with notes, pitch wheel, controllers and all-notes-off,
// parameter values including NaN, infinities, denormals and values outside 0 to 1, and bypass, in
// mono or stereo with one instruction set. It stops (the sanitizers aside) on a non-finite or
// unbounded output sample, an allocation in a block, or, at a rate the plug-in plays, a note that
// does not sound, or sounds far below a fresh instance's level, once the first state is back: what
// a non-finite value did must not outlast it.
#include "AudioPathScript.h"
#include "FuzzSetup.h"

#include "engine/InstructionSet.h"
#include "processor/PluginProcessor.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <tuple>

namespace
{
using namespace AudioPathScript;

// At most this many samples per input besides the closing check: room for a block of every size a
// script can ask for, the largest among them, so that a voice computing its own LFO pitch ratios
// in a block longer than the shared ones is run too, while an input stays quick in the sanitizer
// tree.
constexpr int sampleBudget = maxBlockSize;

// The closing note is played for at least this long, and never fewer than four blocks: long enough
// at every rate for the gate, opening again at the first state's smoothing, to be nearly open.
constexpr int closingBlockSize = 128;
constexpr int minClosingBlocks = 4;
constexpr double closingSeconds = 0.004;
// The output gain glides to a new target over this time, from wherever the script left it.
constexpr double gainRampSeconds = 0.05;
// What a closing note must reach of a fresh instance's level, once the share of the first state's
// gain that the output gain's ramp guarantees by then is taken into account: the stages before
// the output may still be settling back from what the script left (the gate, the effects' mix),
// and notes the script left sounding may partly cancel the new one.
constexpr float closingLevelShare = 0.05f;

int closingBlocksAt(double rate)
{
    return std::max(minClosingBlocks, (int) std::ceil(closingSeconds * rate / closingBlockSize));
}

// The state a fresh processor saves, taken once; each input plays a processor of its own.
struct FirstState
{
    juce::MemoryBlock saved;

    FirstState()
    {
        SuperSawVK7Processor processor;
        processor.getStateInformation(saved);
    }
};

// As a host prepares the plug-in: the bus's channels, the rate and the largest block it announces.
void prepare(SuperSawVK7Processor& processor, double rate, int numChannels, int announced)
{
    processor.setPlayConfigDetails(0, numChannels, rate, announced);
    processor.prepareToPlay(rate, announced);
}

juce::MidiMessage eventOf(std::uint8_t kind, std::uint8_t data1, std::uint8_t data2)
{
    const int channel = 1 + (data2 >> 4 & 15);
    switch (kind % numEventKinds)
    {
        case noteOn: return juce::MidiMessage::noteOn(channel, data1 & 127, (std::uint8_t) (data2 & 127));
        case noteOff: return juce::MidiMessage::noteOff(channel, data1 & 127);
        case pitchWheel: return juce::MidiMessage::pitchWheel(channel, ((data1 << 7) | (data2 & 127)) & 0x3fff);
        case controller: return juce::MidiMessage::controllerEvent(channel, data1 & 127, data2 & 127);
        default: return juce::MidiMessage::allNotesOff(channel);
    }
}

struct Played
{
    SuperSawVK7Processor& processor;
    bool bypassed = false;

    // One block as the host hands it over; stops the run on an allocation or a sample that is not
    // finite or not below full scale.
    float play(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        const auto totals = AllocationCounter::during([&] {
            if (bypassed)
                processor.processBlockBypassed(buffer, midi);
            else
                processor.processBlock(buffer, midi);
        });
        if (totals.count != 0)
            std::abort();

        float peak = 0.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = buffer.getSample(ch, i);
                if (!std::isfinite(x) || std::abs(x) >= 1.0f)
                    std::abort();
                peak = std::max(peak, std::abs(x));
            }
        return peak;
    }
};

// Plays the closing note from its first block and returns the peak of its last block.
float playClosingNote(Played& played, double rate, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int blocks = closingBlocksAt(rate);
    float peak = 0.0f;
    for (int block = 0; block < blocks; ++block)
    {
        midi.clear();
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (std::uint8_t) 100), 0);
        buffer.setSize(buffer.getNumChannels(), closingBlockSize, false, false, true);
        peak = played.play(buffer, midi);
    }
    return peak;
}

// The closing note's last peak on a fresh instance at the same rate, with the same bus and the same
// instruction set; measured once for each, when it first occurs.
float freshClosingPeak(double rate, int numChannels)
{
    static std::map<std::tuple<double, int, InstructionSet>, float> measured;
    const auto key = std::tuple { rate, numChannels, InstructionSets::active() };
    if (const auto found = measured.find(key); found != measured.end())
        return found->second;

    SuperSawVK7Processor fresh;
    prepare(fresh, rate, numChannels, closingBlockSize);
    Played played { fresh };
    juce::AudioBuffer<float> buffer(numChannels, closingBlockSize);
    juce::MidiBuffer midi;
    return measured[key] = playClosingNote(played, rate, buffer, midi);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& first = fuzzed<FirstState>().saved;
    Reader script { data, size };

    const double rate = rates[script.u8() % numRates];
    const int announced = 1 + script.u16() % maxBlockSize;
    const auto flags = script.u8();
    const int numChannels = (flags & 1) != 0 ? 1 : 2;
    InstructionSets::use((InstructionSet) std::min(2, (flags >> 1) & 3));

    SuperSawVK7Processor processor;
    prepare(processor, rate, numChannels, announced);
    Played played { processor };

    juce::AudioBuffer<float> buffer(numChannels, maxBlockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    int budget = sampleBudget;

    while (!script.done() && budget > 0)
    {
        switch (script.u8() % numOps)
        {
            case opBlock:
            {
                const int samples = std::min((int) (script.u16() % (maxBlockSize + 1)), budget);
                const int numEvents = script.u8() % (maxEventsPerBlock + 1);
                midi.clear();
                for (int e = 0; e < numEvents; ++e)
                {
                    const auto kind = script.u8(), data1 = script.u8(), data2 = script.u8();
                    const int offset = script.u16() % std::max(samples, 1);
                    midi.addEvent(eventOf(kind, data1, data2), offset);
                }
                buffer.setSize(numChannels, samples, false, false, true);
                played.play(buffer, midi);
                budget -= std::max(samples, 1);
                break;
            }
            case opParameter:
            {
                auto* parameter = processor.getParameters()[script.u8() % 41];
                const auto kind = script.u8();
                parameter->setValueNotifyingHost(valueOf(kind, script.u16()));
                break;
            }
            default:
                played.bypassed = !played.bypassed;
                break;
        }
    }

    // Back to the first state and not bypassed, but not prepared again, so that whatever the
    // script left behind is still there: a new note sounds, held notes or not, unless the rate is
    // beyond what the plug-in plays, and its last block reaches a share of what a fresh instance
    // plays there.
    processor.setStateInformation(first.getData(), (int) first.getSize());
    played.bypassed = false;
    const float peak = playClosingNote(played, rate, buffer, midi);

    if (rate <= highestPlayedRate)
    {
        const int blocks = closingBlocksAt(rate);
        const double rampShare = std::min(1.0, (blocks - 1) * closingBlockSize / (gainRampSeconds * rate));
        const float fresh = freshClosingPeak(rate, numChannels);
        if (!(peak > 0.0f) || peak < closingLevelShare * (float) rampShare * fresh)
            std::abort();
    }
    else if (peak != 0.0f)
    {
        std::abort();
    }
    return 0;
}
