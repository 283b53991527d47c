// The framework's own X declarations, its display connection and the handler it reads it with,
// come only with its first inclusion.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "editor/QueuedWindowEvents.h"

QueuedWindowEvents::QueuedWindowEvents(juce::Component& window) : refreshes(&window, handOnQueuedEvents)
{
}

void QueuedWindowEvents::handOnQueuedEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    // The length of the connection's queue, read without its lock: the connection is read on the
    // message thread, where this runs, and an empty queue, nearly always what is found, then costs
    // one load. The handler takes every queued event under the lock, and returns at once when none
    // is left.
    if (QLength(display) > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(ConnectionNumber(display));
}
