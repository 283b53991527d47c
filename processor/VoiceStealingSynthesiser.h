#pragma once

#include "engine/VoiceGroup.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

class SuperSawVoice;

// The framework's synthesizer with its note-stealing choice made without touching the heap: the
// framework's own version rebuilds a list of candidates that frees and regrows its storage at every
// stolen note, which is an allocation on the audio thread. The choice itself is the framework's:
// a voice already playing the new note, else the oldest released one, else the oldest without a
// key held, else the oldest; the lowest and the highest held notes are stolen last.
// The super-saw voices render together, in voice groups of up to 16 in the order of the voice list,
// whichever way they were added: the synthesiser groups the voices no group holds yet whenever its
// rate is set, as a host's preparation does. Voices of any other kind, and super-saw voices added
// since, render one by one, as the framework renders them.
class VoiceStealingSynthesiser : public juce::Synthesiser
{
public:
    // Voices beyond this many are never chosen for stealing.
    static constexpr int maxStealableVoices = 64;

    VoiceStealingSynthesiser();
    ~VoiceStealingSynthesiser() override;

    // Also puts every super-saw voice no group holds yet into a group with room, or a new one.
    void setCurrentPlaybackSampleRate(double newRate) override;

    // The voices sounding now; audio thread, without the synthesiser's lock.
    int countActiveVoices() const noexcept;

protected:
    juce::SynthesiserVoice* findVoiceToSteal(juce::SynthesiserSound* soundToPlay, int midiChannel,
                                             int midiNoteNumber) const override;
    void renderVoices(juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

private:
    int groupIndexOf(const SuperSawVoice& voice) const noexcept; // -1 for none of ours

    // Each group with the calls of one render, and the voices that made them.
    struct Grouped
    {
        std::unique_ptr<VoiceGroup> group;
        std::array<VoiceGroup::Call, VoiceGroup::maxVoices> calls{};
        std::array<SuperSawVoice*, VoiceGroup::maxVoices> callers{};
        int count = 0;
    };
    std::vector<Grouped> groups;
};
