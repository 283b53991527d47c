#pragma once

#include "engine/DiagCounters.h"
#include "engine/LfoBus.h"
#include "engine/LfoPitchRatios.h"
#include "engine/SuperSawVoice.h"
#include "processor/VoiceStealingSynthesiser.h"
#include "support/TestParameterTree.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <type_traits>
#include <vector>

// Audio rendered by a rig, one vector per channel (right is empty for a mono render).
struct RenderedAudio
{
    std::vector<float> left, right;
};

// A synthesizer with its MIDI handling opened, so a rig can send a message at once. It can also take
// free voices in turn after the last one started, as some synthesizers do, rather than the first free
// one: voices then take lanes out of list order, and one voice takes lanes another left.
template <typename Base>
struct RigSynthesiserOf : Base
{
    using juce::Synthesiser::handleMidiEvent;

    bool roundRobin = false;

    juce::SynthesiserVoice* findFreeVoice(juce::SynthesiserSound* sound, int channel, int note,
                                          bool stealIfNoneAvailable) const override
    {
        if (!roundRobin)
            return Base::findFreeVoice(sound, channel, note, stealIfNoneAvailable);
        const int count = this->getNumVoices();
        for (int k = 1; k <= count; ++k)
        {
            const int index = (lastStarted + k) % count;
            auto* voice = this->getVoice(index);
            if (!voice->isVoiceActive() && voice->canPlaySound(sound))
            {
                lastStarted = index;
                return voice;
            }
        }
        return stealIfNoneAvailable ? this->findVoiceToSteal(sound, channel, note) : nullptr;
    }

private:
    mutable int lastStarted = -1;
};

// The processor's synthesizer: super-saw voices render together in it, the frozen reference voices
// one by one.
using RigSynthesiser = RigSynthesiserOf<VoiceStealingSynthesiser>;
// The framework's own synthesizer, which renders every voice alone.
using AloneSynthesiser = RigSynthesiserOf<juce::Synthesiser>;

// A synthesizer of voices on the system's parameter tree, with the LFO bus and fault counters the
// processor would own, driven by direct note calls and rendered in blocks. The voice, sound and
// synthesizer types are parameters so that the frozen reference voice, and voices rendered alone,
// can be driven the same way.
template <typename Voice, typename Sound, typename Synth = RigSynthesiser>
class BasicVoiceRig
{
public:
    static constexpr int maxBlock = 4096;

    explicit BasicVoiceRig(double sampleRate = 44100.0, int numVoices = 1)
    {
        for (int i = 0; i < numVoices; ++i)
        {
            // The frozen reference voice computes its own pitch ratios.
            if constexpr (std::is_constructible_v<Voice, juce::AudioProcessorValueTreeState&, const LfoBus&,
                                                  LfoPitchRatios&, DiagCounters&>)
                synth.addVoice(new Voice(params.apvts, lfoBus, pitchRatios, diag));
            else
                synth.addVoice(new Voice(params.apvts, lfoBus, diag));
        }
        synth.addSound(new Sound());
        // Every event at its own sample, as the processor has it.
        synth.setMinimumRenderingSubdivisionSize(1, true);
        prepare(sampleRate);
    }

    void prepare(double sampleRate)
    {
        rate = sampleRate;
        synth.setCurrentPlaybackSampleRate(sampleRate);
        for (int i = 0; i < synth.getNumVoices(); ++i)
            voice(i).prepare(sampleRate);
    }

    Voice& voice(int index = 0) { return *static_cast<Voice*>(synth.getVoice(index)); }

    // Fixed seeds for every voice's random draws, after prepare: equal seeds render equal notes.
    void seed(juce::int64 seed)
    {
        for (int i = 0; i < synth.getNumVoices(); ++i)
            voice(i).seedRandomGenerators(seed + 16 * i);
    }
    double sampleRate() const { return rate; }

    void set(const juce::String& id, float value) { params.set(id, value); }

    void play(int note, float velocity = 1.0f) { synth.noteOn(1, note, velocity); }
    void release(int note) { synth.noteOff(1, note, 1.0f, true); }
    // Without tail-off, as the synthesizer stops all notes; the voices still fade for 5 ms.
    void stopAll() { synth.allNotesOff(0, false); }
    // Through the MIDI path, so the synthesizer remembers the wheel for the next note too.
    void bend(int wheelPosition) { synth.handleMidiEvent(juce::MidiMessage::pitchWheel(1, wheelPosition)); }

    // Every block reads `value` for its first `validSamples` samples, 0 after them.
    void setLfo(float value, int validSamples = maxBlock)
    {
        lfoValues.assign(maxBlock, value);
        lfoBus.data = lfoValues.data();
        lfoBus.numSamples = validSamples;
    }

    // One block of a fresh buffer, optionally split into sub-blocks at `splitAt` the way the
    // synthesizer splits a block at its MIDI events. Every block may read new LFO values. The
    // messages in `midi` reach the synthesizer at their places in the block, and are then cleared.
    juce::AudioBuffer<float> renderBlock(int numSamples, int numChannels = 2, int splitAt = 0)
    {
        jassert(numSamples <= maxBlock);
        pitchRatios.newBlock();
        juce::AudioBuffer<float> buffer(numChannels, numSamples);
        buffer.clear();
        if (splitAt > 0 && splitAt < numSamples)
        {
            synth.renderNextBlock(buffer, midi, 0, splitAt);
            synth.renderNextBlock(buffer, noMidi, splitAt, numSamples - splitAt);
        }
        else
        {
            synth.renderNextBlock(buffer, midi, 0, numSamples);
        }
        midi.clear();
        return buffer;
    }

    // Renders numSamples in blocks and appends them to `out`.
    void renderInto(RenderedAudio& out, int numSamples, int blockSize = 256, int numChannels = 2)
    {
        for (int done = 0; done < numSamples; done += blockSize)
        {
            const auto buffer = renderBlock(std::min(blockSize, numSamples - done), numChannels);
            const auto* l = buffer.getReadPointer(0);
            out.left.insert(out.left.end(), l, l + buffer.getNumSamples());
            if (numChannels > 1)
            {
                const auto* r = buffer.getReadPointer(1);
                out.right.insert(out.right.end(), r, r + buffer.getNumSamples());
            }
        }
    }

    RenderedAudio render(int numSamples, int blockSize = 256, int numChannels = 2)
    {
        RenderedAudio out;
        renderInto(out, numSamples, blockSize, numChannels);
        return out;
    }

    TestParameterTree params;
    LfoBus lfoBus;
    LfoPitchRatios pitchRatios{lfoBus};
    DiagCounters diag;
    std::vector<float> lfoValues;
    Synth synth;
    juce::MidiBuffer midi;

private:
    juce::MidiBuffer noMidi;
    double rate = 44100.0;
};

using VoiceRig = BasicVoiceRig<SuperSawVoice, SuperSawSound>;
using AloneVoiceRig = BasicVoiceRig<SuperSawVoice, SuperSawSound, AloneSynthesiser>;
