#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Hands the framework the window events it has already read from the X server but not yet handled.
// The framework's repaints read the display connection outside its event handler, and a host's run
// loop calls that handler only while the connection has unread data: an event read that way (a
// mouse release, a key) waits for the next event from the server, so a button stays pressed or a
// drag goes on until the pointer moves again. Checked on each refresh of the window the component
// is shown in, which the framework ticks anyway, so that no timer of its own wakes the message
// thread; does nothing while the component is not on the screen, or where there is no X display.
class QueuedWindowEvents
{
public:
    explicit QueuedWindowEvents(juce::Component& window);

private:
    static void handOnQueuedEvents();

    juce::VBlankAttachment refreshes;

    JUCE_DECLARE_NON_COPYABLE(QueuedWindowEvents)
};
