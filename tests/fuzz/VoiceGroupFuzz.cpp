// Voices rendered together against the same voices rendered alone: every input is a script
// (VoiceGroupScript.h) of random play, on one instruction set, at one rate, with 1 to 20 voices,
// played through the processor's synthesiser, whose voice groups render the voices in lanes, and
// through the framework's own, which renders each voice by itself, one after another. Notes,
// steals, pedals, the wheel, raw parameter values (NaN, infinities and values far outside their
// ranges included) and LFO values that are not finite, which set off safety resets, must leave both
// with the same bits in every sample of every block and every voice in the same state; it stops
// at the first difference and says where.
#include "FuzzSetup.h"
#include "VoiceGroupScript.h"

#include "engine/InstructionSet.h"
#include "support/VoiceRig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
using namespace VoiceGroupScript;

// Samples per input: room for a few blocks of every length where the code is optimised; in the
// unoptimised sanitizer tree, tens of times slower, a few short blocks, so that an input stays well
// inside libFuzzer's timeout.
#if defined(__OPTIMIZE__)
constexpr int sampleBudget = 3 * maxBlockSize;
#else
constexpr int sampleBudget = 512;
#endif
constexpr juce::int64 seed = 0x600d5eed;

constexpr const char* voiceParameters[] = {
    "spread",  "mix",        "width",    "voiceCount", "subLevel", "noiseLevel", "tight",     "drift",
    "oscModel", "cutoff",    "resonance", "envAmount", "drive",    "keytrack",   "filterSlope", "lfoPitch",
    "lfoFilter", "lfoAmp",   "attack",   "decay",      "sustain",  "release",    "fAttack",   "fDecay",
    "fSustain", "fRelease"};
constexpr int numVoiceParameters = (int) (sizeof(voiceParameters) / sizeof(voiceParameters[0]));

using TogetherRig = BasicVoiceRig<SuperSawVoice, SuperSawSound, RigSynthesiser>;

// The framework's own static objects that the rigs make, made once before the harness registers
// its exit, so that they outlast it.
struct Running
{
    Running() { TogetherRig{}.renderBlock(1); }
};

juce::MidiMessage eventOf(std::uint8_t kind, std::uint8_t data1, std::uint8_t data2)
{
    const int channel = 1 + (data1 >> 7) + 2 * (data2 >> 7);
    const int note = data1 & 127, value = data2 & 127;
    switch (kind % numEventKinds)
    {
        case noteOn: return juce::MidiMessage::noteOn(channel, note, (std::uint8_t) std::max(1, value));
        case noteOff: return juce::MidiMessage::noteOff(channel, note);
        case pitchWheel: return juce::MidiMessage::pitchWheel(channel, (note << 7) | value);
        case sustainPedal: return juce::MidiMessage::controllerEvent(channel, 64, value);
        case sostenutoPedal: return juce::MidiMessage::controllerEvent(channel, 66, value);
        case allNotesOff: return juce::MidiMessage::allNotesOff(channel);
        default: return juce::MidiMessage::allSoundOff(channel);
    }
}

std::uint32_t bitsOf(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The same bits, or both not a number: a NaN's sign and payload follow the order of the operands
// an instruction happened to take, and the processor zeroes every NaN sample anyway.
bool same(float a, float b) { return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b)); }

[[noreturn]] void differ(const char* what, int block, int index, float together, float alone)
{
    std::fprintf(stderr, "VoiceGroupFuzz: %s differs on %s, block %d, at %d: 0x%08x together, 0x%08x alone\n",
                 what, InstructionSets::name(InstructionSets::active()), block, index, bitsOf(together), bitsOf(alone));
    std::abort();
}

// Both rigs play the same script at once.
struct Rigs
{
    TogetherRig together;
    AloneVoiceRig alone;
    int numChannels;
    std::vector<float> lfo = std::vector<float>(maxBlockSize, 0.0f);

    Rigs(double rate, int numVoices, int channels) : together(rate, numVoices), alone(rate, numVoices), numChannels(channels)
    {
        together.seed(seed);
        alone.seed(seed);
    }

    void setRaw(const char* id, float value)
    {
        together.params.apvts.getRawParameterValue(id)->store(value);
        alone.params.apvts.getRawParameterValue(id)->store(value);
    }

    void setLfo(bool present, int validSamples)
    {
        for (auto* bus : {&together.lfoBus, &alone.lfoBus})
        {
            bus->data = present ? lfo.data() : nullptr;
            bus->numSamples = validSamples;
        }
    }

    void addEvent(const juce::MidiMessage& message, int offset)
    {
        together.midi.addEvent(message, offset);
        alone.midi.addEvent(message, offset);
    }

    void play(int block, int samples)
    {
        const auto a = together.renderBlock(samples, numChannels);
        const auto b = alone.renderBlock(samples, numChannels);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < samples; ++i)
                if (!same(a.getSample(ch, i), b.getSample(ch, i)))
                    differ(ch == 0 ? "a left sample" : "a right sample", block, i, a.getSample(ch, i), b.getSample(ch, i));
        compareVoices(block);
    }

    void compareVoices(int block)
    {
        if (together.diag.voiceResets.load() != alone.diag.voiceResets.load())
            differ("the count of safety resets", block, 0, (float) together.diag.voiceResets.load(),
                   (float) alone.diag.voiceResets.load());
        for (int v = 0; v < together.synth.getNumVoices(); ++v)
        {
            auto& a = together.voice(v);
            auto& b = alone.voice(v);
            const auto expect = [&](const char* what, float x, float y) {
                if (!same(x, y))
                    differ(what, block, v, x, y);
            };
            expect("a voice's note", (float) a.getCurrentlyPlayingNote(), (float) b.getCurrentlyPlayingNote());
            expect("a voice's amplitude stage", (float) a.amplitudeStage(), (float) b.amplitudeStage());
            expect("a voice's amplitude level", a.amplitudeLevel(), b.amplitudeLevel());
            expect("a voice's filter envelope", a.filterEnvelopeIdle() ? 1.0f : 0.0f, b.filterEnvelopeIdle() ? 1.0f : 0.0f);
            expect("a voice's sub phase", a.subOscillatorPhase(), b.subOscillatorPhase());
            expect("a voice's filter update phase", (float) a.filterUpdatePhase(), (float) b.filterUpdatePhase());
        }
    }
};

// The shape's values over the whole bus, then the poisoned samples.
void fillLfo(Rigs& rigs, Reader& script)
{
    const auto shape = script.u8() % numLfoShapes;
    const auto value = script.u16();
    const int valid = script.u16() % (maxBlockSize + 1);
    auto& lfo = rigs.lfo;
    for (int i = 0; i < maxBlockSize; ++i)
        lfo[(std::size_t) i] = shape == sineLfo ? std::sin(juce::MathConstants<float>::twoPi * (float) i / (2.0f + (float) value))
                                                : ((float) value - 32768.0f) / 32768.0f;
    const int poisoned = script.u8() % (maxPoisoned + 1);
    for (int p = 0; p < poisoned; ++p)
    {
        const int at = script.u16() % maxBlockSize;
        constexpr float poisons[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), 1.0e30f, -40.0f};
        lfo[(std::size_t) at] = poisons[script.u8() % std::size(poisons)];
    }
    rigs.setLfo(shape != noLfo, valid);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The framework running, as the rigs need; each input plays rigs of its own.
    [[maybe_unused]] static const auto& running = fuzzed<Running>();
    Reader script{data, size};

    const auto flags = script.u8();
    const int numChannels = (flags & 1) != 0 ? 1 : 2;
    InstructionSets::use((InstructionSet) std::min(2, (flags >> 1) & 3));
    const int numVoices = 1 + script.u8() % maxVoices;
    const auto rateCode = script.u16();
    const double rate = rateCode < AudioPathScript::numRates ? AudioPathScript::rates[rateCode]
                                                             : 1000.0 + 3.0 * (double) rateCode;

    Rigs rigs(rate, numVoices, numChannels);
    rigs.setLfo(true, maxBlockSize);
    int budget = sampleBudget, block = 0;
    while (!script.done() && budget > 0)
    {
        switch (script.u8() % numOps)
        {
            case opBlock:
            {
                const int samples = std::min(1 + script.u16() % maxBlockSize, budget);
                const int numEvents = script.u8() % (maxEventsPerBlock + 1);
                for (int e = 0; e < numEvents; ++e)
                {
                    const auto kind = script.u8(), data1 = script.u8(), data2 = script.u8();
                    rigs.addEvent(eventOf(kind, data1, data2), script.u16() % samples);
                }
                rigs.play(block++, samples);
                budget -= samples;
                break;
            }
            case opParameter:
            {
                const char* id = voiceParameters[script.u8() % numVoiceParameters];
                const auto kind = script.u8();
                const auto& range = rigs.together.params.parameter(id).getNormalisableRange();
                rigs.setRaw(id, valueOf(kind, script.u16(), range));
                break;
            }
            default:
                fillLfo(rigs, script);
                break;
        }
    }
    InstructionSets::use(InstructionSets::widest());
    return 0;
}
