#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own step of its message loop. Its loop with a time limit exists only where modal
// loops are compiled in, which the plug-in does without.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

// Runs the message loop for a while: timers, asynchronous updates, repaints and focus messages.
inline void runMessageLoop(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}
