#include <gtest/gtest.h>

// First: the framework's X declarations come only with its first inclusion.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/QueuedWindowEvents.h"
#include "support/HostSide.h"
#include "support/MessageLoop.h"

namespace
{
struct Pad : juce::Component
{
    int presses = 0, releases = 0;
    void mouseDown(const juce::MouseEvent&) override { ++presses; }
    void mouseUp(const juce::MouseEvent&) override { ++releases; }
};

// A press and a release of the left button, sent to the window on the framework's own connection,
// then a round trip on that connection, which reads both into its queue, as a repaint's round trip
// does. Nothing is left unread on the connection, so nothing calls the framework's handler for them.
void pressAndReleaseReadButNotHandled(juce::Component& window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE(display, nullptr);
    auto& x11 = *juce::X11Symbols::getInstance();
    const auto handle = (::Window) window.getPeer()->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = handle;
        event.xbutton.root = x11.xRootWindow(display, x11.xDefaultScreen(display));
        event.xbutton.x = event.xbutton.y = 20;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        x11.xSendEvent(display, handle, False, NoEventMask, &event);
    }
    x11.xSync(display, False);
}

template <typename Condition>
bool within(int milliseconds, Condition&& condition)
{
    for (int waited = 0; waited < milliseconds && ! condition(); waited += 10)
        runMessageLoop(10);
    return condition();
}
} // namespace

TEST(QueuedWindowEvents, AClickAlreadyReadFromTheServerReachesTheWindow)
{
    ignoreXErrorsAsAHostDoes();
    // Beyond the screen's right edge, clear of what other tests picture.
    Pad pad;
    pad.setBounds(juce::Desktop::getInstance().getDisplays().getTotalBounds(false).getRight() + 100, 0, 100, 60);
    pad.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    pad.setVisible(true);
    runMessageLoop(100);

    QueuedWindowEvents queued(pad);
    pressAndReleaseReadButNotHandled(pad);

    EXPECT_TRUE(within(1000, [&] { return pad.releases == 1; }));
    EXPECT_EQ(pad.presses, 1);
}
