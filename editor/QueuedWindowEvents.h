#pragma once

#include <juce_events/juce_events.h>

// Hands the framework the window events it has already read from the X server but not yet handled.
// The framework's repaints read the display connection outside its event handler, and a host's run
// loop calls that handler only while the connection has unread data: an event read that way (a
// mouse release, a key) waits for the next event from the server, so a button stays pressed or a
// drag goes on until the pointer moves again. Checked on a timer on the message thread; does
// nothing where there is no X display.
class QueuedWindowEvents : private juce::Timer
{
public:
    QueuedWindowEvents();
    ~QueuedWindowEvents() override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE(QueuedWindowEvents)
};
