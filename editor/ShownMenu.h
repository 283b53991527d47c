#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Shows a popup menu asynchronously and keeps hold of its window, so the menu can be closed,
// unanswered, when its owner goes away: the framework leaves an open menu on the desktop after
// its target component is deleted.
class ShownMenu
{
public:
    ShownMenu() = default;
    ~ShownMenu();

    // Closes a menu still shown from here first. The callback receives the chosen item's id, or 0.
    void show(juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void(int)> callback);

    // Hides the window and lets go of its look-and-feel, which may be destroyed next; the menu
    // then answers 0. The framework deletes the window asynchronously.
    void dismiss();

    juce::Component* getWindow() const noexcept { return window.getComponent(); }

private:
    juce::Component::SafePointer<juce::Component> window;

    JUCE_DECLARE_NON_COPYABLE(ShownMenu)
};
