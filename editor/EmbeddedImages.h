#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// The six images compiled into the module, decoded once for the process and shared by every
// editor of every instance. Decoding them costs more than all else an editor does when it opens,
// and the decoded set takes some 40 MB, so each editor holding its own made every opening slow and
// every open editor heavy. They are decoded on a thread of their own, started when the first
// instance is created (or the first editor opens, whichever comes first), so that no window waits
// for them: an editor shows what has arrived and takes the rest as it comes. The set is kept
// until the framework shuts down with the last instance, so that reopening a window decodes
// nothing; the thread is joined then, before the module can be unloaded. The images are only
// ever drawn, never drawn into.
class EmbeddedImages : private juce::DeletedAtShutdown
{
public:
    struct Set
    {
        juce::Image panel, knobStrip, vuStrip, outputKnobStrip, makerLogo, brandLogo;
    };

    static constexpr int numImages = 6;

    // The set, whose decoding starts on the first call.
    static EmbeddedImages& get();

    // The images decoded so far. One not decoded yet, or missing, or that cannot be decoded, is
    // null.
    Set decoded() const;
    // How many images are done with, decoded or not: numImages once the set is complete. It only
    // grows, so a caller that saw the same count before has nothing new to take.
    int numDone() const noexcept { return done.load(std::memory_order_acquire); }
    // Waits until the set is complete.
    void waitUntilComplete() const;

    ~EmbeddedImages() override;

    JUCE_DECLARE_SINGLETON(EmbeddedImages, false)

private:
    EmbeddedImages();
    void decodeAll();

    mutable std::mutex mutex;
    mutable std::condition_variable completed;
    Set images;
    std::atomic<int> done { 0 };
    std::atomic<bool> stopping { false };
    // Last, so that it starts after everything it uses exists.
    std::thread decoder;
};
