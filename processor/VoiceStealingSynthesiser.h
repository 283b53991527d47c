#pragma once

#include "engine/VoiceGroup.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

class SuperSawVoice;

// The framework's synthesizer with its note-stealing choice made without touching the heap: the
// framework's own version rebuilds a list of candidates that frees and regrows its storage at every
// stolen note, which is an allocation on the audio thread. The choice itself is the framework's:
// a voice already playing the new note, else the oldest released one, else the oldest without a
// key held, else the oldest; the lowest and the highest held notes are stolen last.
// The super-saw voices render together, in voice groups of up to 16 in the order they were added;
// voices of any other kind render one by one, as the framework renders them.
class VoiceStealingSynthesiser : public juce::Synthesiser
{
public:
    // Voices beyond this many are never chosen for stealing.
    static constexpr int maxStealableVoices = 64;

    VoiceStealingSynthesiser();
    ~VoiceStealingSynthesiser() override;

    // A super-saw voice also joins a voice group, made here when the last one is full.
    juce::SynthesiserVoice* addVoice(SuperSawVoice* newVoice);
    using juce::Synthesiser::addVoice;

    // The voices sounding now; audio thread, without the synthesiser's lock.
    int countActiveVoices() const noexcept;

protected:
    juce::SynthesiserVoice* findVoiceToSteal(juce::SynthesiserSound* soundToPlay, int midiChannel,
                                             int midiNoteNumber) const override;
    void renderVoices(juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

private:
    std::vector<std::unique_ptr<VoiceGroup>> groups;
};
