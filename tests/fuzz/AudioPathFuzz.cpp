// The audio path: every input is a script (AudioPathScript.h) of what a host does to a fresh
// processor: one preparation, then blocks with notes, pitch wheel, controllers and all-notes-off,
// parameter values including NaN, infinities, denormals and values outside 0 to 1, and bypass, in
// mono or stereo with one instruction set. It stops (the sanitizers aside) on a non-finite or
// unbounded output sample, an allocation in a block, or, at a rate the plug-in plays, a note that
// does not sound once the first state is back: what a non-finite value did must not outlast it.
#include "AudioPathScript.h"
#include "FuzzSetup.h"

#include "engine/InstructionSet.h"
#include "processor/PluginProcessor.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
using namespace AudioPathScript;

// At most this many samples per input besides the closing check, so that an input stays quick in
// the sanitizer tree.
constexpr int sampleBudget = 2048;
constexpr int closingBlockSize = 128;
constexpr int closingBlocks = 4;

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
    processor.setPlayConfigDetails(0, numChannels, rate, announced);
    processor.prepareToPlay(rate, announced);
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
    // script left behind is still there: a new note sounds within a few blocks, held notes or
    // not, unless the rate is beyond what the plug-in plays. Its level is not judged, as the gain
    // may still be gliding up from silence.
    processor.setStateInformation(first.getData(), (int) first.getSize());
    played.bypassed = false;

    float peak = 0.0f;
    for (int block = 0; block < closingBlocks; ++block)
    {
        midi.clear();
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (std::uint8_t) 100), 0);
        buffer.setSize(numChannels, closingBlockSize, false, false, true);
        peak = played.play(buffer, midi);
    }

    if (rate <= highestPlayedRate ? !(peak > 0.0f) : peak != 0.0f)
        std::abort();
    return 0;
}
