#include "editor/ShownMenu.h"

ShownMenu::~ShownMenu()
{
    dismiss();
}

void ShownMenu::show(juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void(int)> callback)
{
    dismiss();

    // The menu's window is the modal component it adds, if it adds one (an empty menu has none).
    auto& modal = *juce::ModalComponentManager::getInstance();
    const auto modalBefore = modal.getNumModalComponents();

    menu.showMenuAsync(options, std::move(callback));

    if (modal.getNumModalComponents() > modalBefore)
        window = modal.getModalComponent(0);
}

void ShownMenu::dismiss()
{
    if (auto* shown = window.getComponent())
    {
        shown->setLookAndFeel(nullptr);
        shown->exitModalState(0);
        shown->setVisible(false);
    }

    window = nullptr;
}
