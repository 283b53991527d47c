/*
 * Wires the editor's knobs, faders, combo boxes, toggles and captions to parameters of the
 * processor's value tree through attachments. It also keeps the value display and the alpha of
 * dependent controls in step with their state. Slider and combo changes go through showSliderValue
 * or showComboValue into updateDisplay, which writes "caption: value" and restarts the clear
 * countdown. The dimming methods only set alpha, so they must run again whenever the gate, sync or
 * model state changes. The two mouse and focus handlers close the preset name field once focus or
 * a click leaves it.
 */
#include "editor/PluginEditor.h"

namespace
{
// Alpha of every gate control while the gate toggle is off.
constexpr float gateDimmedAlpha = 0.45f;
// Alpha of a control that the current sync mode or model ignores.
constexpr float modeDimmedAlpha = 0.35f;
// Written to displayClearTicks each time the display takes a new value.
constexpr int displayTimeoutTicks = 45;
// The model index whose selection dims the TIGHT knob and sets its tooltip.
constexpr int tightlessModel = 1;
}

void SuperSawVK7ProcessorEditor::initSlider(SliderWithRightClick& knob, juce::Label& label,
                                            const juce::String& paramID, const juce::String& caption)
{
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // The angles are in radians, clockwise from twelve o'clock, so 1.25π to 2.75π is a 270° sweep
    // with its gap at the bottom. The true stops a drag at either end instead of wrapping.
    knob.setRotaryParameters(juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    bindSlider(knob, label, paramID, caption);
}

void SuperSawVK7ProcessorEditor::initFader(SliderWithRightClick& fader, juce::Label& label,
                                           const juce::String& paramID, const juce::String& caption)
{
    fader.setSliderStyle(juce::Slider::LinearVertical);
    fader.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    fader.setColour(juce::Slider::trackColourId, VK7::Col::gold.darker(0.4f));
    fader.setColour(juce::Slider::backgroundColourId, VK7::Col::bg);
    fader.setColour(juce::Slider::thumbColourId, VK7::Col::goldBright);
    bindSlider(fader, label, paramID, caption);
}

void SuperSawVK7ProcessorEditor::bindSlider(SliderWithRightClick& control, juce::Label& label,
                                            const juce::String& paramID, const juce::String& caption)
{
    // Both lambdas hold the control by reference, so the control must live as long as the editor
    // that owns these callbacks.
    control.onValueChange = [this, &control, paramID, caption] { showSliderValue(control, paramID, caption); };
    control.onRightClick = [this, &control, paramID] { showMidiLearnMenuFor(paramID, control); };
    addAndMakeVisible(control);

    // This map is keyed by parameter ID, so a second control bound to the same ID replaces the
    // first in it.
    learnSliders[paramID] = &control;
    control.setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentBlack);

    initCaption(label, caption);

    // Created last: its first update goes through the callback above, which ignores it because
    // the control is not under the mouse.
    sliderAttachments.push_back(
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(processorRef.apvts, paramID, control));
}

void SuperSawVK7ProcessorEditor::initCombo(
    juce::ComboBox& box, juce::Label& label, const juce::String& paramID, const juce::String& caption,
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment)
{
    // Only a choice parameter fills the list. Items are numbered from 1 because a ComboBox
    // reserves ID 0 for no selection. Any other parameter leaves the box empty.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(processorRef.apvts.getParameter(paramID)))
        box.addItemList(choice->choices, 1);

    box.onChange = [this, &box, caption] { showComboValue(box, caption); };
    addAndMakeVisible(box);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(processorRef.apvts,
                                                                                          paramID, box);
    initCaption(label, caption);
}

void SuperSawVK7ProcessorEditor::initToggle(
    juce::TextButton& button, const juce::String& paramID, const juce::String& tooltip,
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment)
{
    // The attachment follows the button's toggle state, so the button must flip its own state on
    // each click.
    button.setClickingTogglesState(true);
    button.setTooltip(tooltip);
    addAndMakeVisible(button);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(processorRef.apvts,
                                                                                        paramID, button);
}

void SuperSawVK7ProcessorEditor::initCaption(juce::Label& label, const juce::String& caption)
{
    label.setText(caption, juce::dontSendNotification);
    styleLabel(label, juce::Justification::centred, VK7::Col::metalDark);
}

void SuperSawVK7ProcessorEditor::styleLabel(juce::Label& label, juce::Justification justification,
                                            juce::Colour colour)
{
    label.setJustificationType(justification);
    label.setColour(juce::Label::textColourId, colour);
    addAndMakeVisible(label);
}

void SuperSawVK7ProcessorEditor::showSliderValue(juce::Slider& control, const juce::String& paramID,
                                                 const juce::String& caption)
{
    // Automation, preset loads and attachment updates move a control that is not being touched.
    if (!control.isMouseOverOrDragging(false))
        return;

    juce::String valueText;
    // The 10 caps the parameter's text at ten characters.
    if (auto* parameter = processorRef.apvts.getParameter(paramID))
        valueText = parameter->getText(parameter->convertTo0to1((float) control.getValue()), 10);

    // With a missing parameter or empty text, the raw value is shown to one decimal, so 440.25
    // shows as "440.3".
    if (valueText.isEmpty())
        valueText = juce::String(control.getValue(), 1);

    updateDisplay(caption, valueText);
}

void SuperSawVK7ProcessorEditor::showComboValue(const juce::ComboBox& box, const juce::String& caption)
{
    updateDisplay(caption, box.getText());
}

void SuperSawVK7ProcessorEditor::updateDisplay(const juce::String& name, const juce::String& valueText)
{
    // While a hold is counting, values are dropped, not queued. The display after the hold shows
    // whatever value changes next.
    if (displayHoldTicks > 0)
        return;

    displayLabel.setText(name + ": " + valueText, juce::dontSendNotification);
    // Each new value restarts the countdown, so a knob that is still being turned keeps its text
    // up.
    displayClearTicks = displayTimeoutTicks;
}

void SuperSawVK7ProcessorEditor::updateGateDimming()
{
    // Full alpha with the gate on, 0.45 for all eight listed gate controls with it off.
    const float alpha = gateButton.getToggleState() ? 1.0f : gateDimmedAlpha;

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &gatePatternBox, &gateRateBox, &gatePatternLabel, &gateRateLabel, &gateDepthKnob, &gateDepthLabel,
             &gateSmoothKnob, &gateSmoothLabel })
        c->setAlpha(alpha);
}

void SuperSawVK7ProcessorEditor::updateLfoDimming()
{
    // The free rate counts only without sync, the division only with it.
    const bool sync = syncButton.getToggleState();
    // With sync on, the free rate is dimmed and the division is shown at full alpha; with sync off
    // it is the reverse.
    const float rateAlpha = sync ? modeDimmedAlpha : 1.0f;
    const float divisionAlpha = sync ? 1.0f : modeDimmedAlpha;

    lfoRateKnob.setAlpha(rateAlpha);
    lfoRateLabel.setAlpha(rateAlpha);
    lfoDivisionBox.setAlpha(divisionAlpha);
    lfoDivisionLabel.setAlpha(divisionAlpha);
}

void SuperSawVK7ProcessorEditor::updateTightDimming(int model)
{
    // That model has no pitch-tracking high-pass for TIGHT to act on.
    const bool noEffect = model == tightlessModel;
    const float alpha = noEffect ? modeDimmedAlpha : 1.0f;

    tightKnob.setAlpha(alpha);
    tightLabel.setAlpha(alpha);
    // The empty string clears the tooltip when any other model is chosen.
    tightKnob.setTooltip(noEffect ? "TIGHT has no effect on AMBER (full low-end by design)" : juce::String());
}

void SuperSawVK7ProcessorEditor::updateModelSelection(int model)
{
    // A null card slot is skipped. A model outside the card range leaves every card unselected,
    // while TIGHT is still updated for it.
    for (int i = 0; i < (int) modelCards.size(); ++i)
        if (auto& card = modelCards[(size_t) i])
            card->setSelected(i == model);

    updateTightDimming(model);
}

void SuperSawVK7ProcessorEditor::nameFieldLostFocus()
{
    // The save button keeps its click: it commits what the field holds.
    if (nameEditor.isVisible() && juce::Component::getCurrentlyFocusedComponent() != &saveButton)
        hideSaveEditor();
}

void SuperSawVK7ProcessorEditor::mouseDownAnywhere(const juce::MouseEvent& event)
{
    // Knobs and the background take no keyboard focus, so the field would not lose it to them.
    const auto* clicked = event.eventComponent;
    // A click on the save button, on the field or on any child of the field keeps the field open;
    // any other click hides it.
    if (!nameEditor.isVisible() || clicked == &saveButton || clicked == &nameEditor
        || nameEditor.isParentOf(clicked))
        return;

    hideSaveEditor();
}
