#include "editor/QueuedWindowEvents.h"

// The framework's own X declarations: its display connection and the handler it reads it with.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
// Often enough that a release reaches a button before the eye sees it held.
constexpr int checksPerSecond = 60;
} // namespace

QueuedWindowEvents::QueuedWindowEvents()
{
    startTimerHz(checksPerSecond);
}

QueuedWindowEvents::~QueuedWindowEvents()
{
    stopTimer();
}

void QueuedWindowEvents::timerCallback()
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
