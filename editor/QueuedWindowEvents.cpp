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

    auto& x11 = *juce::X11Symbols::getInstance();
    const auto queued = [&] {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return x11.xEventsQueued(display, QueuedAlready) > 0;
    }();

    // The handler takes every queued event, and returns at once when none is left.
    if (queued)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x11.xConnectionNumber(display));
}
