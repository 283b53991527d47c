/*
 * Builds the right-click MIDI-learn menu for a control, acts on the chosen item, and keeps the
 * knob rings, the learn button and the status label in step with the processor's midiLearn state.
 * showMidiLearnMenuFor shows the menu asynchronously, and its callback hands the result to
 * onMidiLearnMenuResult, which clears mappings or goes to startMidiLearn. Each of those paths ends
 * in updateMidiLearnVisuals. The timer shares two fields with this file: learnStatusTicks, where a
 * non-zero count expires a prompt and zero keeps it, and learnNameCache, which lets a tick notice
 * that the processor's learn target has changed.
 */
#include "editor/PluginEditor.h"

namespace
{
// Item IDs start at 1 because a popup menu reports 0 when it is dismissed without a choice, and
// that 0 lands in the default case.
enum MenuItem
{
    clearMappingItem = 1,
    relearnItem = 2,
    learnItem = 3,
    clearAllItem = 4
};

// Counted in 30 Hz timer ticks, so 60 is two seconds and 90 is three.
constexpr int statusTicks = 60;     // "Mapping cleared", "All mappings cleared"
constexpr int buttonHintTicks = 90; // "Right-click a knob to learn"
} // namespace

void SuperSawVK7ProcessorEditor::showMidiLearnMenuFor(const juce::String& paramID, juce::Component& control)
{
    auto& learn = processorRef.midiLearn;
    const auto index = learn.indexOf(paramID);
    // A parameter absent from the learn list gets -1 here, the same as an unmapped one, so it is
    // offered "Learn" instead of "Clear" and "Re-learn".
    const auto cc = index >= 0 ? learn.getCCForParam(index) : -1;

    auto title = paramID;

    // Falls back to the raw ID when the tree has no such parameter, and otherwise uses the display
    // name cut to 40 characters.
    if (auto* parameter = processorRef.apvts.getParameter(paramID))
        title = parameter->getName(40);

    juce::PopupMenu menu;
    // A menu shown asynchronously draws with the default look unless it is given one.
    menu.setLookAndFeel(&lookAndFeel);
    menu.addSectionHeader(title);

    if (cc >= 0)
    {
        menu.addItem(clearMappingItem, "Clear mapping (CC " + juce::String(cc) + ")");
        menu.addItem(relearnItem, "Re-learn");
    }
    else
    {
        menu.addItem(learnItem, "Learn MIDI CC...");
    }

    menu.addSeparator();
    menu.addItem(clearAllItem, "Clear ALL mappings");

    // The editor may be deleted before the menu returns, so the SafePointer turns null and the
    // result is dropped. paramID is captured by value because the referenced string need not
    // outlive the menu.
    midiLearnMenu.show(std::move(menu), juce::PopupMenu::Options().withTargetComponent(control),
                       [editor = juce::Component::SafePointer<SuperSawVK7ProcessorEditor>(this), paramID](int result) {
                           if (editor != nullptr)
                               editor->onMidiLearnMenuResult(result, paramID);
                       });
}

void SuperSawVK7ProcessorEditor::onMidiLearnMenuResult(int result, const juce::String& paramID)
{
    auto& learn = processorRef.midiLearn;

    switch (result)
    {
        case clearMappingItem:
            // The "Mapping cleared" prompt is shown even when the parameter is not in the learn
            // list.
            if (const auto index = learn.indexOf(paramID); index >= 0)
                learn.clearMapping(index);

            learnStatusLabel.setText("Mapping cleared", juce::dontSendNotification);
            learnStatusTicks = statusTicks;
            break;

        // Both items take the same path, since starting to learn is all either one needs.
        case relearnItem:
        case learnItem:
            startMidiLearn(paramID);
            break;

        case clearAllItem:
            learn.clearAllMappings();
            learnStatusLabel.setText("All mappings cleared", juce::dontSendNotification);
            learnStatusTicks = statusTicks;
            break;

        default:
            break;
    }

    // Also runs on a dismissed menu (result 0), which simply redraws the current state.
    updateMidiLearnVisuals();
}

void SuperSawVK7ProcessorEditor::startMidiLearn(const juce::String& paramID)
{
    if (auto* parameter = processorRef.apvts.getParameter(paramID))
    {
        if (const auto index = processorRef.midiLearn.indexOf(parameter->paramID); index >= 0)
            processorRef.midiLearn.startLearning(index);

        // The prompt stays until something replaces it.
        learnStatusLabel.setText("Move a MIDI CC...", juce::dontSendNotification);
        // Zero means the timer never clears the prompt, and updateMidiLearnVisuals skips its count
        // while learning.
        learnStatusTicks = 0;
    }

    updateMidiLearnVisuals();
}

void SuperSawVK7ProcessorEditor::onMidiLearnClicked()
{
    // A target of zero or more means a learn is in progress, so the button acts as cancel.
    if (processorRef.midiLearn.getLearnTarget() >= 0)
    {
        processorRef.midiLearn.cancelLearning();
        learnNameCache.clear();
        updateMidiLearnVisuals();
        return;
    }

    // When not learning, the button only shows a hint; learning starts from a control's
    // right-click menu.
    learnStatusLabel.setText("Right-click a knob to learn", juce::dontSendNotification);
    learnStatusTicks = buttonHintTicks;
}

void SuperSawVK7ProcessorEditor::updateMidiLearnVisuals()
{
    auto& learn = processorRef.midiLearn;
    // With no target, getLearnTarget gives a negative index whose ID is empty, and the empty ID is
    // what marks "not learning".
    const auto target = learn.getParamID(learn.getLearnTarget());
    const auto learning = target.isNotEmpty();

    // Knobs draw a non-transparent outline colour as the learn ring; faders carry it undrawn.
    for (auto& [paramID, slider] : learnSliders)
        slider->setColour(juce::Slider::rotarySliderOutlineColourId,
                          learning && paramID == target ? VK7::Col::goldBright : juce::Colours::transparentBlack);

    midiLearnButton.setButtonText(learning ? "CANCEL LEARN" : "MIDI LEARN");
    midiLearnButton.setToggleState(learning, juce::dontSendNotification);

    // Counts only the controls in learnSliders that have a CC. For example, three mapped knobs
    // give "3 mapped".
    int mapped = 0;

    for (const auto& entry : learnSliders)
        if (const auto index = learn.indexOf(entry.first); index >= 0 && learn.getCCForParam(index) >= 0)
            ++mapped;

    // A timed prompt is not written over.
    if (mapped > 0 && learnStatusTicks == 0 && ! learning)
        learnStatusLabel.setText(juce::String(mapped) + " mapped", juce::dontSendNotification);

    // The timer compares the processor's target ID against this value and calls back here when
    // they differ.
    learnNameCache = target;
}
