/*
 * Checks the editor's controls through a test rig that owns a processor and its editor. Each
 * slider and choice box is found by widget name, matched to its parameter and caption label, and
 * driven both ways: from the widget to the parameter, and from host automation back to the widget.
 * Other tests use a desktop mouse on the model cards, toggles and preset-name field, and check
 * change gestures, dimming, tooltips and the value read-out. Read-out tests must first pass the
 * opening hold. NameFieldTest begins each case by entering naming mode through the save handler.
 */
#include "support/EditorTestAccess.h"
#include "support/GestureRecorder.h"

#include <gtest/gtest.h>

using A = EditorTestAccess;

namespace
{
// One row per control: the widget name the access helper looks up, the parameter it is bound to,
// and the text its caption label must show.
struct Binding
{
    const char* widget;
    const char* paramID;
    const char* caption;
};

// Every slider under test. A name ending in "Fader" must be a vertical fader and any other must be
// a rotary knob. Captions such as MIX, RATE, DEPTH and A/D/S/R repeat across sections, so failures
// are reported by widget name, never by caption.
const Binding sliders[] = {
    { "voiceCountKnob", "voiceCount", "VOICES" }, { "spreadKnob", "spread", "DETUNE" },
    { "mixKnob", "mix", "MIX" },                  { "widthKnob", "width", "WIDTH" },
    { "subLevelKnob", "subLevel", "SUB" },        { "noiseLevelKnob", "noiseLevel", "NOISE" },
    { "cutoffKnob", "cutoff", "CUTOFF" },         { "resonanceKnob", "resonance", "RES" },
    { "driveKnob", "drive", "DRIVE" },            { "keytrackKnob", "keytrack", "KEY TRK" },
    { "envAmountKnob", "envAmount", "ENV AMT" },  { "fAttackFader", "fAttack", "A" },
    { "fDecayFader", "fDecay", "D" },             { "fSustainFader", "fSustain", "S" },
    { "fReleaseFader", "fRelease", "R" },         { "attackFader", "attack", "A" },
    { "decayFader", "decay", "D" },               { "sustainFader", "sustain", "S" },
    { "releaseFader", "release", "R" },           { "gainKnob", "gain", "GAIN" },
    { "tightKnob", "tight", "TIGHT" },            { "driftKnob", "drift", "DRIFT" },
    { "gateDepthKnob", "gateDepth", "DEPTH" },    { "gateSmoothKnob", "gateSmooth", "SMOOTH" },
    { "chorusMixKnob", "chorusMix", "MIX" },      { "chorusRateKnob", "chorusRate", "RATE" },
    { "chorusDepthKnob", "chorusDepth", "DEPTH" }, { "reverbMixKnob", "reverbMix", "MIX" },
    { "reverbSizeKnob", "reverbSize", "SIZE" },   { "lfoRateKnob", "lfoRate", "RATE" },
    { "lfoPitchKnob", "lfoPitch", "PITCH" },      { "lfoFilterKnob", "lfoFilter", "FILTER" },
    { "lfoAmpKnob", "lfoAmp", "AMP" },
};

// Choice boxes, each checked against an AudioParameterChoice whose choice list must fill the box
// in order.
const Binding combos[] = {
    { "filterSlopeBox", "filterSlope", "SLOPE" }, { "gatePatternBox", "gatePattern", "PATTERN" },
    { "gateRateBox", "gateRate", "RATE" },        { "lfoShapeBox", "lfoShape", "SHAPE" },
    { "lfoDivisionBox", "lfoDivision", "DIVISION" },
};

// Caption labels are named after the parameter, not the widget: paramID "cutoff" gives
// "cutoffLabel".
juce::String captionWidgetOf(const Binding& b)
{
    return juce::String(b.paramID) + "Label";
}

class ControlsTest : public ::testing::Test
{
protected:
    // Owns the processor and editor; it must stay declared before e, because members are
    // initialised in declaration order.
    EditorRig rig;
    SuperSawVK7ProcessorEditor& e = rig.ed();

    // The pointer from A::widget is dereferenced directly, so every name passed here must exist.
    // The casts are on references, so a widget of another type throws std::bad_cast.
    juce::Component& widget(const char* name) { return *A::widget(e, name); }
    juce::Slider& slider(const char* name) { return dynamic_cast<juce::Slider&>(widget(name)); }
    juce::Label& caption(const Binding& b) { return dynamic_cast<juce::Label&>(*A::widget(e, captionWidgetOf(b))); }
    juce::String display() { return A::displayLabel(e).getText(); }

    // The allowed error is alphaStep. The name is streamed so that a failure inside a loop says
    // which widget it was.
    void expectAlpha(const char* name, float alpha) { EXPECT_NEAR(widget(name).getAlpha(), alpha, alphaStep) << name; }

    // The read-out ignores every change until the window has been open for 20 ticks.
    void passOpeningHold() { A::tick(e, 20); }
};
}

TEST_F(ControlsTest, EverySliderIsSetUpWithItsCaptionAndLearnEntry)
{
    for (const auto& b : sliders)
    {
        auto& s = slider(b.widget);
        const bool isFader = juce::String(b.widget).endsWith("Fader");
        EXPECT_EQ(s.getSliderStyle(), isFader ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag)
            << b.widget;
        EXPECT_EQ(s.getTextBoxPosition(), juce::Slider::NoTextBox) << b.widget;
        EXPECT_EQ(A::learnSliders(e)[b.paramID], &s) << b.widget;
        EXPECT_EQ(s.findColour(juce::Slider::rotarySliderOutlineColourId), juce::Colours::transparentBlack) << b.widget;
        EXPECT_EQ(caption(b).getText(), b.caption) << b.widget;
        EXPECT_EQ(caption(b).getJustificationType(), juce::Justification::centred) << b.widget;
        EXPECT_EQ(caption(b).findColour(juce::Label::textColourId), VK7::Col::metalDark) << b.widget;

        // Faders have no rotary range, so the sweep is only checked on knobs.
        if (!isFader)
        {
            const auto rotary = s.getRotaryParameters();
            // 1.25 pi to 2.75 pi, clockwise from twelve o'clock, is a 270-degree sweep from lower
            // left through the top to lower right. stopAtEnd keeps a drag from wrapping past
            // either end.
            EXPECT_FLOAT_EQ(rotary.startAngleRadians, 1.25f * juce::MathConstants<float>::pi) << b.widget;
            EXPECT_FLOAT_EQ(rotary.endAngleRadians, 2.75f * juce::MathConstants<float>::pi) << b.widget;
            EXPECT_TRUE(rotary.stopAtEnd) << b.widget;
        }
    }
}

TEST_F(ControlsTest, MovingASliderSetsItsParameterAndAutomationMovesIt)
{
    for (const auto& b : sliders)
    {
        auto& s = slider(b.widget);
        auto& p = rig.param(b.paramID);

        // Aims at 30% of the normalised range, given in real units, so the target lies inside
        // every range whatever its skew.
        const float target = p.convertFrom0to1(0.3f);
        s.setValue(target, juce::sendNotificationSync);
        // The parameter may snap the value to its step, for example a whole voice count. The
        // expectation snaps the target the same way before converting it to 0..1.
        EXPECT_NEAR(p.getValue(), p.convertTo0to1(p.getNormalisableRange().snapToLegalValue(target)), 1.0e-4f)
            << b.widget;

        // rig.automate takes a normalised value. The slider must then show the parameter's real
        // value, to within 0.1% of the slider's span.
        rig.automate(b.paramID, 0.8f);
        EXPECT_NEAR(s.getValue(), p.convertFrom0to1(p.getValue()), 1.0e-3 * (s.getMaximum() - s.getMinimum()))
            << b.widget;
    }
}

TEST_F(ControlsTest, ChoiceBoxesListTheirChoicesAndFollowTheirParameters)
{
    for (const auto& b : combos)
    {
        auto& box = dynamic_cast<juce::ComboBox&>(widget(b.widget));
        auto& p = dynamic_cast<juce::AudioParameterChoice&>(rig.param(b.paramID));
        EXPECT_EQ(caption(b).getText(), b.caption) << b.widget;

        // ASSERT rather than EXPECT, so that the loop below never reads past the end of either
        // list.
        ASSERT_EQ(box.getNumItems(), p.choices.size()) << b.widget;
        for (int i = 0; i < p.choices.size(); ++i)
        {
            // ComboBox keeps item ID 0 for "nothing selected", so choice i has ID i + 1.
            EXPECT_EQ(box.getItemId(i), i + 1) << b.widget;
            EXPECT_EQ(box.getItemText(i), p.choices[i]) << b.widget;
        }

        // ID 2 is choice index 1, which checks the direction from box to parameter.
        box.setSelectedId(2, juce::sendNotificationSync);
        EXPECT_EQ(p.getIndex(), 1) << b.widget;

        const int last = p.choices.size() - 1;
        // Automating to the last choice checks the direction from parameter to box. For two
        // choices, last is 1, its normalised value is 1.0 and the expected ID is 2.
        rig.automate(b.paramID, p.convertTo0to1((float) last));
        EXPECT_EQ(box.getSelectedId(), last + 1) << b.widget;
    }
}

TEST_F(ControlsTest, TogglesFollowTheirParametersBothWays)
{
    const struct
    {
        const char* widget;
        const char* paramID;
        const char* text;
    } toggles[] = { { "gateButton", "gateOn", "GATE" }, { "syncButton", "lfoSync", "SYNC" } };

    DesktopMouse mouse(e);
    for (const auto& t : toggles)
    {
        auto& button = dynamic_cast<juce::TextButton&>(widget(t.widget));
        auto& p = rig.param(t.paramID);
        EXPECT_EQ(button.getButtonText(), t.text);
        EXPECT_TRUE(button.getClickingTogglesState());

        // A toggle parameter reads as on above 0.5 normalised. The click must flip whichever state
        // the toggle starts in.
        const bool before = p.getValue() > 0.5f;
        mouse.click(button);
        EXPECT_EQ(p.getValue() > 0.5f, !before) << t.widget;

        // Automating back to the starting state must reach the button, so one pass checks both
        // directions.
        rig.automate(t.paramID, before ? 1.0f : 0.0f);
        EXPECT_EQ(button.getToggleState(), before) << t.widget;
    }
}

TEST_F(ControlsTest, TooltipsNameWhatEachControlDoes)
{
    const std::pair<const char*, const char*> tips[] = {
        { "gateButton", "Trance gate on/off (synced to host)" },
        { "syncButton", "Sync ON: the LFO follows the host tempo (DIVISION). OFF: free rate in Hz (RATE)" },
        { "midiLearnButton", "Click: cancels current MIDI Learn. Right-click any knob to map it." },
        { "presetBox", "Factory and user presets" },
        { "categoryBox", "Filter factory presets by category" },
        { "prevButton", "Previous preset" },
        { "nextButton", "Next preset" },
        { "saveButton", "Save preset" },
        { "deleteButton", "Delete preset" },
    };
    // Each named widget must be a SettableTooltipClient, or the cast throws.
    for (const auto& [name, tip] : tips)
        EXPECT_EQ(dynamic_cast<juce::SettableTooltipClient&>(widget(name)).getTooltip(), tip) << name;
}

TEST_F(ControlsTest, ModelCardClickSelectsItsModelInOneGesture)
{
    // Records begin and end change gestures on the processor, keyed by parameter index.
    GestureRecorder gestures(rig.processor);
    auto& model = rig.param("oscModel");
    const int index = model.getParameterIndex();
    DesktopMouse mouse(e);

    // Card 3 is the fourth model. A single click must give exactly one begin and one end for the
    // model parameter, and must leave only that card selected.
    mouse.click(*A::modelCards(e)[3]);
    EXPECT_EQ(dynamic_cast<juce::AudioParameterChoice&>(model).getIndex(), 3);
    EXPECT_EQ(gestures.count(GestureRecorder::Kind::begin, index), 1);
    EXPECT_EQ(gestures.count(GestureRecorder::Kind::end, index), 1);
    EXPECT_TRUE(gestures.balanced(index));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(A::modelCards(e)[i]->isSelected(), i == 3) << i;

    // The selected card again: nothing to change, so no gesture.
    gestures.clear();
    mouse.click(*A::modelCards(e)[3]);
    EXPECT_TRUE(gestures.events().empty());
}

TEST_F(ControlsTest, RightClickOnACardOpensTheLearnMenuAndLeavesTheModel)
{
    GestureRecorder gestures(rig.processor);
    auto& model = dynamic_cast<juce::AudioParameterChoice&>(rig.param("oscModel"));
    // The model starts at choice 0, so the later check that it is still 0 shows the right click
    // changed nothing.
    ASSERT_EQ(model.getIndex(), 0);
    DesktopMouse mouse(e);

    // Press and release of the right button, as the window system delivers them.
    mouse.click(*A::modelCards(e)[3], true);
    // Lets the queued right-button events, and the menu they open, run through the message loop
    // before anything is checked.
    DesktopMouse::settle();

    EXPECT_EQ(model.getIndex(), 0);
    EXPECT_TRUE(gestures.events().empty());
    EXPECT_TRUE(A::modelCards(e)[0]->isSelected());
    EXPECT_FALSE(A::modelCards(e)[3]->isSelected());

    // A shown popup menu is modal; index 0 is the most recently shown, topmost modal component.
    auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isShowing());
}

TEST_F(ControlsTest, AmberModelSelectsItsCardAndDimsTight)
{
    // automateValue takes the parameter's own value, here choice index 1. On that model, TIGHT and
    // its label must dim to 0.35 and gain a tooltip, while DRIFT stays fully lit.
    rig.automateValue("oscModel", 1.0f);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(A::modelCards(e)[i]->isSelected(), i == 1) << i;
    expectAlpha("tightKnob", 0.35f);
    expectAlpha("tightLabel", 0.35f);
    EXPECT_EQ(A::tightKnob(e).getTooltip(), "TIGHT has no effect on AMBER (full low-end by design)");
    expectAlpha("driftKnob", 1.0f);

    // Switching to another model must undo all of it, including clearing the tooltip.
    rig.automateValue("oscModel", 2.0f);
    EXPECT_TRUE(A::modelCards(e)[2]->isSelected());
    EXPECT_FALSE(A::modelCards(e)[1]->isSelected());
    expectAlpha("tightKnob", 1.0f);
    expectAlpha("tightLabel", 1.0f);
    EXPECT_TRUE(A::tightKnob(e).getTooltip().isEmpty());
}

TEST_F(ControlsTest, GateAndSyncDimTheControlsTheyDisable)
{
    const char* gated[] = { "gatePatternBox", "gateRateBox",    "gatePatternLabel", "gateRateLabel",
                            "gateDepthKnob",  "gateDepthLabel", "gateSmoothKnob",   "gateSmoothLabel" };

    // On, off, then on again: the third pass shows that dimming can be undone and then applied
    // again.
    for (const bool on : { true, false, true })
    {
        rig.automate("gateOn", on ? 1.0f : 0.0f);
        // One editor tick after each change, so the alpha may be set on the timer rather than in
        // the parameter callback.
        A::tick(e);
        for (const auto* name : gated)
            expectAlpha(name, on ? 1.0f : 0.45f);
        expectAlpha("gateButton", 1.0f);
    }

    for (const bool sync : { false, true })
    {
        rig.automate("lfoSync", sync ? 1.0f : 0.0f);
        A::tick(e);
        // Sync on dims the free rate, sync off dims the division. Shape and pitch stay lit in both
        // states.
        expectAlpha("lfoRateKnob", sync ? 0.35f : 1.0f);
        expectAlpha("lfoRateLabel", sync ? 0.35f : 1.0f);
        expectAlpha("lfoDivisionBox", sync ? 1.0f : 0.35f);
        expectAlpha("lfoDivisionLabel", sync ? 1.0f : 0.35f);
        expectAlpha("lfoShapeBox", 1.0f);
        expectAlpha("lfoPitchKnob", 1.0f);
    }
}

TEST_F(ControlsTest, DraggingAKnobShowsItsValueUntilTheReadOutTimesOut)
{
    DesktopMouse mouse(e);
    auto& drive = A::driveKnob(e);
    auto& p = rig.param("drive");
    const auto centre = mouse.centreOf(drive);

    // Just opened: even a drag leaves the read-out empty.
    mouse.moveTo(centre);
    mouse.press(centre);
    mouse.dragTo(centre.translated(0, -10));
    mouse.release(centre.translated(0, -10));
    EXPECT_TRUE(display().isEmpty());

    passOpeningHold();
    mouse.moveTo(centre);
    mouse.press(centre);
    mouse.dragTo(centre.translated(0, -20));
    mouse.dragTo(centre.translated(0, -40));
    // Expected text is the caption, a colon, and the parameter's own text for the slider's current
    // value, at most 10 characters long.
    const auto shown = "DRIVE: " + p.getText(p.convertTo0to1((float) drive.getValue()), 10);
    EXPECT_EQ(display(), shown);
    mouse.release(centre.translated(0, -40));

    // After release the text stays for 44 ticks and clears on the 45th.
    A::tick(e, 44);
    EXPECT_EQ(display(), shown);
    A::tick(e);
    EXPECT_TRUE(display().isEmpty());
}

TEST_F(ControlsTest, AutomationWritesTheReadOutForChoicesOnly)
{
    DesktopMouse mouse(e);
    // Parks the mouse over the voice meter, so that no knob is hovered.
    mouse.moveTo(mouse.centreOf(A::voiceMeter(e)));

    rig.automateValue("filterSlope", 0.0f);
    EXPECT_TRUE(display().isEmpty()) << "held while the window opens";

    passOpeningHold();
    rig.automate("drive", 0.9f);
    EXPECT_TRUE(display().isEmpty()) << "a knob moved by the host is not being touched";

    // A host change to a choice parameter does write the read-out, unlike the knob moved just
    // before it.
    rig.automateValue("filterSlope", 1.0f);
    EXPECT_EQ(display(), "SLOPE: 24 dB");

    // A preset load holds the read-out the same way.
    A::displayHoldTicks(e) = 20;
    rig.automateValue("gateRate", 2.0f);
    EXPECT_EQ(display(), "SLOPE: 24 dB");
}

TEST_F(ControlsTest, HoveringAKnobDuringAutomationShowsItsValue)
{
    DesktopMouse mouse(e);
    passOpeningHold();
    mouse.moveTo(mouse.centreOf(A::cutoffKnob(e)));

    // cutoff is set in its own units. Because the mouse hovers over that knob, the host change
    // shows in the read-out.
    rig.automateValue("cutoff", 440.0f);
    auto& p = rig.param("cutoff");
    EXPECT_EQ(display(), "CUTOFF: " + p.getText(p.getValue(), 10));
}

// Naming mode shows the name field and turns SAVE into OK. Leaving it without confirming must hide
// the field, restore SAVE and store no user preset.
class NameFieldTest : public ControlsTest
{
protected:
    DesktopMouse mouse { e };
    juce::TextEditor& field = A::nameEditor(e);

    void startNaming()
    {
        A::onSaveClicked(e);
        ASSERT_TRUE(field.isVisible());
        ASSERT_EQ(A::saveButton(e).getButtonText(), "OK");
    }

    // Test programs running beside this one on the same display take the keyboard focus at will,
    // which rightly ends the naming; where only clicks are under test, focus changes are ignored.
    void ignoreFocusChanges() { field.onFocusLost = nullptr; }

    // The window can only hand the focus on once it holds it.
    void focusTheField()
    {
        // At most 50 tries, settling 10 each time, because focus only moves once the window is
        // active.
        for (int attempt = 0; attempt < 50 && !field.hasKeyboardFocus(false); ++attempt)
        {
            field.grabKeyboardFocus();
            DesktopMouse::settle(10);
        }
    }

    void expectCancelled()
    {
        // Settles first, so that a cancellation queued by the event runs before the checks.
        DesktopMouse::settle();
        EXPECT_FALSE(field.isVisible());
        EXPECT_EQ(A::saveButton(e).getButtonText(), "SAVE");
        EXPECT_TRUE(rig.processor.presetManager.getUserPresetNames().isEmpty());
    }
};

TEST_F(NameFieldTest, EscapeCancelsTheSave)
{
    startNaming();
    // Calls keyPressed on the field directly, so this test does not depend on keyboard focus.
    field.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    expectCancelled();
}

TEST_F(NameFieldTest, AClickOnAKnobCancelsTheSave)
{
    startNaming();
    const auto before = A::cutoffKnob(e).getValue();
    mouse.click(A::cutoffKnob(e));
    expectCancelled();
    // The click that cancels must leave the knob's value as it was.
    EXPECT_EQ(A::cutoffKnob(e).getValue(), before);
}

TEST_F(NameFieldTest, AClickOnTheBackgroundOrACardCancelsTheSave)
{
    startNaming();
    // A point in the window expected to hold no control.
    mouse.click({ 600.0f, 20.0f });
    expectCancelled();

    startNaming();
    mouse.click(*A::modelCards(e)[0]);
    expectCancelled();
}

TEST_F(NameFieldTest, FocusGoingElsewhereCancelsTheSave)
{
    startNaming();
    focusTheField();
    // Moves focus to the category box until the field hides, trying at most 50 times.
    for (int attempt = 0; attempt < 50 && field.isVisible(); ++attempt)
    {
        A::categoryBox(e).grabKeyboardFocus();
        DesktopMouse::settle(10);
    }
    expectCancelled();
}

TEST_F(NameFieldTest, TheSaveButtonKeepsTheFieldForItsClick)
{
    ignoreFocusChanges();
    startNaming();
    field.setText("Night Drive", juce::dontSendNotification);

    // The field must stay through the press and go only on release. The preset is then saved under
    // the typed name and the button reads SAVED!.
    const auto ok = mouse.centreOf(A::saveButton(e));
    mouse.moveTo(ok);
    mouse.press(ok);
    DesktopMouse::settle();
    EXPECT_TRUE(field.isVisible());

    mouse.release(ok);
    DesktopMouse::settle();
    EXPECT_FALSE(field.isVisible());
    EXPECT_TRUE(rig.processor.presetManager.getUserPresetNames().contains("Night Drive"));
    EXPECT_EQ(A::saveButton(e).getButtonText(), "SAVED!");
}

TEST_F(NameFieldTest, AClickInsideTheFieldKeepsIt)
{
    ignoreFocusChanges();
    startNaming();
    // A click inside the field must neither hide it nor leave naming mode.
    mouse.click(field);
    DesktopMouse::settle();
    EXPECT_TRUE(field.isVisible());
    EXPECT_EQ(A::saveButton(e).getButtonText(), "OK");
}
