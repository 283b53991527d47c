#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <vector>

// Records what a processor tells its host about parameter changes, in order, from any thread.
// It unregisters itself from the processor when destroyed, so it must not outlive it: declare it
// after the processor.
class GestureRecorder : private juce::AudioProcessorListener
{
public:
    enum class Kind { begin, change, end };

    struct Event
    {
        Kind kind;
        int index;
    };

    explicit GestureRecorder(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~GestureRecorder() override { processor.removeListener(this); }

    std::vector<Event> events() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return recorded;
    }

    int count(Kind kind, int index) const
    {
        int n = 0;
        for (const auto& e : events())
            n += (e.kind == kind && e.index == index) ? 1 : 0;
        return n;
    }

    // True when every change of index lies inside a begin/end pair and every begin is closed.
    bool balanced(int index) const
    {
        bool open = false;
        for (const auto& e : events())
        {
            if (e.index != index)
                continue;
            if (e.kind == Kind::begin)
            {
                if (open)
                    return false;
                open = true;
            }
            else if (e.kind == Kind::end)
            {
                if (! open)
                    return false;
                open = false;
            }
            else if (! open)
                return false;
        }
        return ! open;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        recorded.clear();
    }

private:
    void add(Kind kind, int index)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        recorded.push_back({ kind, index });
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { add(Kind::change, index); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { add(Kind::begin, index); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { add(Kind::end, index); }

    juce::AudioProcessor& processor;
    mutable std::mutex mutex;
    std::vector<Event> recorded;
};
