#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>

// Binds MIDI controller numbers to parameters, one controller to one parameter. While learning,
// the audio thread captures the first suitable controller change; otherwise it queues the values
// of bound controllers. The manager's 60 Hz timer on the message thread turns a capture into a
// binding and applies queued values inside host change gestures, closing each gesture 250 ms
// after its last value. "None" is -1 for every index and controller number.
class MidiLearnManager : private juce::Timer
{
public:
    static constexpr int maxParams = 128;
    static constexpr int numControllers = 128;
    static constexpr std::uint32_t gestureTimeoutMs = 250;

    // Indexes the tree's processor parameters in their order and starts the timer.
    explicit MidiLearnManager(juce::AudioProcessorValueTreeState& tree);
    // Safe from any thread: no timer callback runs once destruction has begun. Open gestures end.
    ~MidiLearnManager() override;

    // Audio thread: scans the block's controller changes without touching the buffer.
    void processMidi(const juce::MidiBuffer& midi) noexcept;

    // Message thread: binds captures and applies queued values. Driven by the manager's timer.
    void timerCallback() override;

    // Binds controller cc (0..127) to parameter index one to one; anything else is ignored.
    void bindCC(int cc, int index);
    void clearMapping(int index);
    void clearAllMappings();

    void startLearning(int index);
    void cancelLearning();
    int getLearnTarget() const { return learnTarget.load(); }

    int indexOf(const juce::String& paramID) const;
    juce::String getParamID(int index) const;
    int getNumParams() const noexcept { return numParams; }
    juce::RangedAudioParameter* getParam(int index) const;
    int getCCForParam(int index) const;
    int getParamForCC(int cc) const;

private:
    bool isIndex(int index) const noexcept { return index >= 0 && index < numParams; }
    static bool isController(int cc) noexcept { return cc >= 0 && cc < numControllers; }

    int numParams = 0;
    std::array<juce::RangedAudioParameter*, maxParams> params {};
    std::map<juce::String, int> indexByID;

    // Shared with the audio thread and the host's state thread.
    std::array<std::atomic<int>, numControllers> ccToParam;
    std::array<std::atomic<int>, maxParams> paramToCC;
    std::array<std::atomic<float>, maxParams> pendingValue;
    std::array<std::atomic<bool>, maxParams> pending;
    std::atomic<int> learnTarget { -1 };
    // Controller number * 256 + value.
    std::atomic<int> capturedCC { -1 };

    // The timer's own, and the destructor's once the timer is stopped.
    std::array<bool, maxParams> gestureOpen {};
    std::array<std::uint32_t, maxParams> lastTouchMs {};

    JUCE_DECLARE_NON_COPYABLE(MidiLearnManager)
};
