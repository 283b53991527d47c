#pragma once

#include "engine/DiagCounters.h"
#include "engine/LfoBus.h"
#include "engine/LfoPitchRatios.h"
#include "engine/ParameterHandle.h"
#include "engine/RoomReverb.h"
#include "engine/StereoChorus.h"
#include "processor/MidiLearnManager.h"
#include "processor/PresetManager.h"
#include "processor/TempoLfo.h"
#include "processor/TranceGate.h"
#include "processor/VoiceStealingSynthesiser.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

// The object the host talks to. It owns everything an instance is made of, by value, in the order
// below: the voices are destroyed while the LFO bus and the counters they reference still exist,
// and MIDI learn ends its gestures while the parameters still exist.
class SuperSawVK7Processor : public juce::AudioProcessor
{
public:
    SuperSawVK7Processor();
    ~SuperSawVK7Processor() override = default;

    const juce::String getName() const override { return "Tovak Trance Synth"; }
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    // The one program needs a name: hosts list it, and a program without one fails validation.
    const juce::String getProgramName(int index) override { return index == 0 ? "Default" : juce::String(); }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // The repair pass run after the voices and after each effect: non-finite samples become 0 when
    // the block's sum is not finite (true is returned then), and every sample is limited to ±16.
    // right may be null for a mono block.
    static bool scrubBlock(float* left, float* right, int numSamples) noexcept;

    // The output soft clip: unchanged up to 0.8, then rising smoothly towards, never reaching, 1.0.
    static float softClip(float x) noexcept;

    // What the editor reads and drives.
    juce::AudioProcessorValueTreeState apvts;
    PresetManager presetManager;
    DiagCounters diag;
    MidiLearnManager midiLearn;
    std::atomic<int> activeVoiceCount { 0 };
    std::atomic<float> peakHold { 0.0f };

private:
    friend struct ProcessorTestAccess;

    TempoLfo tempoLfo;
    std::vector<float> lfoBuffer;
    LfoBus lfoBus;
    LfoPitchRatios lfoPitchRatios { lfoBus };
    VoiceStealingSynthesiser synth;
    juce::SmoothedValue<float> outputGain { 0.0f };
    TranceGate gate;
    StereoChorus chorus;
    RoomReverb reverb;

    ParameterHandle gainParam;
    ParameterHandle gateOnParam;
    ParameterHandle gatePatternParam;
    ParameterHandle gateRateParam;
    ParameterHandle gateDepthParam;
    ParameterHandle gateSmoothParam;
    ParameterHandle chorusMixParam;
    ParameterHandle chorusRateParam;
    ParameterHandle chorusDepthParam;
    ParameterHandle reverbMixParam;
    ParameterHandle reverbSizeParam;
    ParameterHandle lfoRateParam;
    ParameterHandle lfoSyncParam;
    ParameterHandle lfoDivisionParam;
    ParameterHandle lfoShapeParam;

    bool bypassed = false;      // the last block was processed bypassed
    bool rateSupported = true;  // the host's rate is one the plug-in plays at; else it is silent

    void countActiveVoices() noexcept;
    void restoreMidiLearnMap(const juce::String& map);
    void restoreMidiLearnEntry(const juce::String& entry);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SuperSawVK7Processor)
};
