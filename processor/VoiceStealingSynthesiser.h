#pragma once

#include "engine/VoiceLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The framework's synthesizer with its note-stealing choice made without touching the heap: the
// framework's own version rebuilds a list of candidates that frees and regrows its storage at every
// stolen note, which is an allocation on the audio thread. The choice itself is the framework's:
// a voice already playing the new note, else the oldest released one, else the oldest without a
// key held, else the oldest; the lowest and the highest held notes are stolen last.
// The super-saw voices render together, their serial stages in the lanes of vectors; voices of any
// other kind render one by one, as the framework renders them.
class VoiceStealingSynthesiser : public juce::Synthesiser
{
public:
    // Voices beyond this many are never chosen for stealing, nor rendered together.
    static constexpr int maxStealableVoices = 64;

protected:
    juce::SynthesiserVoice* findVoiceToSteal(juce::SynthesiserSound* soundToPlay, int midiChannel,
                                             int midiNoteNumber) const override;
    void renderVoices(juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

private:
    VoiceLanes lanes;
};
