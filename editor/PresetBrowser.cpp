#include "editor/PluginEditor.h"

namespace
{
constexpr int firstUserId = 1001;
constexpr int lastFactoryId = 1000;
constexpr int presetHoldTicks = 20;
constexpr int savedFlashTicks = 30;
constexpr int deleteConfirmTicks = 90;
// How long a refusal shows: "USER ONLY" on DELETE, a pick whose preset is gone in the read-out.
constexpr int refusalTicks = 45;

// A file that is already gone counts as deleted; anything but a file in the folder is left alone.
bool deletePresetFile(const PresetManager& presets, const juce::File& file)
{
    if (file.getParentDirectory() != presets.getPresetDirectory() || file.isDirectory())
        return false;

    return ! file.exists() || file.deleteFile();
}

bool isFactoryName(const juce::String& name)
{
    for (const auto& preset : PresetManager::factory())
        if (preset.name == name)
            return true;

    return false;
}
} // namespace

void SuperSawVK7ProcessorEditor::refreshPresetList()
{
    auto filter = categoryBox.getText();

    if (filter.isEmpty())
        filter = "All";

    presetBox.clear(juce::dontSendNotification);
    presetBox.addSectionHeading("FACTORY");

    const auto& factory = PresetManager::factory();

    for (size_t i = 0; i < factory.size(); ++i)
        if (filter.equalsIgnoreCase("All") || factory[i].category == filter)
            presetBox.addItem(factory[i].name, (int) i + 1);

    listedUserPresets = processorRef.presetManager.listUserPresets();

    if (! listedUserPresets.empty())
    {
        presetBox.addSeparator();
        presetBox.addSectionHeading("USER");

        // A file named only by its extension lists an empty name, which no box entry can show.
        for (size_t k = 0; k < listedUserPresets.size(); ++k)
            if (listedUserPresets[k].name.isNotEmpty())
                presetBox.addItem(listedUserPresets[k].name, firstUserId + (int) k);
    }

    selectCurrentPresetInBox();
}

void SuperSawVK7ProcessorEditor::selectCurrentPresetInBox()
{
    const auto current = processorRef.presetManager.getCurrentPresetName();

    // Factory entries come first, so they win over a user entry of the same name. The entries are
    // walked once: the box finds an entry by its index by walking all before it.
    for (juce::PopupMenu::MenuItemIterator entry(*presetBox.getRootMenu(), true); entry.next();)
    {
        const auto& item = entry.getItem();

        if (item.itemID != 0 && item.text == current)
        {
            presetBox.setSelectedId(item.itemID, juce::dontSendNotification);
            return;
        }
    }

    presetBox.setSelectedId(0, juce::dontSendNotification);
}

void SuperSawVK7ProcessorEditor::onPresetBoxChanged()
{
    const auto id = presetBox.getSelectedId();

    if (id <= 0)
        return;

    // The load's parameter changes must not fill the read-out.
    displayHoldTicks = presetHoldTicks;
    displayLabel.setText({}, juce::dontSendNotification);

    auto& presets = processorRef.presetManager;
    bool gone = false;

    if (id <= lastFactoryId)
    {
        presets.applyFactoryPreset(id - 1);
        chosenUserPreset = juce::File();
    }
    else if (const auto position = (size_t) (id - firstUserId); position < listedUserPresets.size())
    {
        // The entry's own file, as the box listed it: another instance sharing the folder may have
        // saved or deleted presets since, which moves the positions in a fresh listing.
        const auto entry = listedUserPresets[position];

        if (presets.loadUserPreset(entry))
        {
            chosenUserPreset = entry.file;
            chosenUserPresetName = presets.getCurrentPresetName();
        }
        else
        {
            gone = ! entry.file.existsAsFile();
        }
    }

    if (gone)
    {
        // Listed afresh, so that stepping moves on past the entry instead of meeting it again.
        refreshPresetList();
        displayLabel.setText("PRESET NOT FOUND", juce::dontSendNotification);
        displayClearTicks = refusalTicks;
    }
    else
    {
        selectCurrentPresetInBox();
    }

    processorRef.updateHostDisplay();
}

void SuperSawVK7ProcessorEditor::stepPreset(int step)
{
    juce::Array<int> ids;

    for (juce::PopupMenu::MenuItemIterator entry(*presetBox.getRootMenu(), true); entry.next();)
        if (const auto id = entry.getItem().itemID; id != 0)
            ids.add(id);

    if (ids.isEmpty())
        return;

    const auto count = ids.size();
    const auto position = ids.indexOf(presetBox.getSelectedId());
    const auto target = position >= 0 ? ids[(position + step % count + count) % count]
                                      : (step > 0 ? ids.getFirst() : ids.getLast());

    presetBox.setSelectedId(target, juce::sendNotificationSync);
}

void SuperSawVK7ProcessorEditor::onSaveClicked()
{
    if (nameEditor.isVisible())
    {
        commitSave();
        return;
    }

    const auto current = processorRef.presetManager.getCurrentPresetName();
    const auto isUserPreset = processorRef.presetManager.getUserPresetNames().contains(current);

    nameEditor.setBounds(presetBox.getBounds());
    nameEditor.setText(isUserPreset ? current : juce::String("My Sound"), false);
    nameEditor.setVisible(true);
    nameEditor.toFront(true);
    nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
    saveButton.setButtonText("OK");
}

void SuperSawVK7ProcessorEditor::commitSave()
{
    auto name = juce::File::createLegalFileName(PresetManager::cleanName(nameEditor.getText()).trim());
    hideSaveEditor();

    if (name.isEmpty())
        return;

    if (isFactoryName(name))
        name << " (User)";

    auto& presets = processorRef.presetManager;

    // A failed write keeps the current name, the list and the caption as they were.
    if (! presets.saveUserPreset(name))
        return;

    chosenUserPreset = presets.getPresetFile(name);
    chosenUserPresetName = name;

    refreshPresetList();
    saveFlashTicks = savedFlashTicks;
    saveButton.setButtonText("SAVED!");
    processorRef.updateHostDisplay();
    repaint(presetBarArea);
}

void SuperSawVK7ProcessorEditor::hideSaveEditor()
{
    nameEditor.setVisible(false);
    saveButton.setButtonText("SAVE");
}

juce::File SuperSawVK7ProcessorEditor::currentUserPresetFile() const
{
    auto& presets = processorRef.presetManager;
    const auto current = presets.getCurrentPresetName();

    // The file chosen or saved here stays the current one while its name is current; the name it
    // stored need not be its file name.
    if (chosenUserPreset.existsAsFile() && current == chosenUserPresetName)
        return chosenUserPreset;

    return presets.getUserPresetFile(current);
}

void SuperSawVK7ProcessorEditor::onDeleteClicked()
{
    const auto target = currentUserPresetFile();

    if (target == juce::File())
    {
        deleteButton.setButtonText("USER ONLY");
        deleteArmed = false;
        deleteResetTicks = refusalTicks;
        return;
    }

    // A confirmation counts only for the preset it was asked for.
    if (! deleteArmed || target != deleteArmedFor)
    {
        deleteArmed = true;
        deleteArmedFor = target;
        deleteResetTicks = deleteConfirmTicks;
        deleteButton.setButtonText("SURE?");
        return;
    }

    deleteArmed = false;
    deleteResetTicks = 0;
    deleteButton.setButtonText("DELETE");

    // A failed deletion leaves the preset in place and current.
    if (! deletePresetFile(processorRef.presetManager, target))
        return;

    processorRef.presetManager.setCurrentPresetName("Custom");
    chosenUserPreset = juce::File();
    refreshPresetList();
    processorRef.updateHostDisplay();
}
