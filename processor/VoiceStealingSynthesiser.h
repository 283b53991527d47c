#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The framework's synthesizer with its note-stealing choice made without touching the heap: the
// framework's own version rebuilds a list of candidates that frees and regrows its storage at every
// stolen note, which is an allocation on the audio thread. The choice itself is the framework's:
// a voice already playing the new note, else the oldest released one, else the oldest without a
// key held, else the oldest; the lowest and the highest held notes are stolen last.
class VoiceStealingSynthesiser : public juce::Synthesiser
{
public:
    // Voices beyond this many are never chosen for stealing.
    static constexpr int maxStealableVoices = 64;

protected:
    juce::SynthesiserVoice* findVoiceToSteal(juce::SynthesiserSound* soundToPlay, int midiChannel,
                                             int midiNoteNumber) const override;
};
