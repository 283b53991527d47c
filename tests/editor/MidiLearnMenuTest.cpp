#include "support/EditorTestAccess.h"
#include "support/HostSide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using A = EditorTestAccess;

namespace
{
struct MidiLearnMenu : ::testing::Test
{
    // Tests share one display, and the hosted-bundle test pictures its window in the screen's top
    // 700 rows: the menus shown here open in the rows below them.
    MidiLearnMenu()
    {
        ignoreXErrorsAsAHostDoes();
        e.setTopLeftPosition(0, 720);
    }

    EditorRig rig;
    SuperSawVK7ProcessorEditor& e = rig.ed();
    MidiLearnManager& learn = rig.processor.midiLearn;

    int index(const char* paramID) const { return learn.indexOf(paramID); }

    // The menu's window is the modal component on top.
    static juce::Component* shownMenu() { return juce::ModalComponentManager::getInstance()->getModalComponent(0); }

    // The shown menu's heading and items as a screen reader reads them; separators read nothing.
    static std::vector<std::string> shownMenuTitles()
    {
        std::vector<std::string> titles;

        if (auto* window = shownMenu())
            for (auto* child : window->getChildren())
                if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle().isNotEmpty())
                    titles.push_back(handler->getTitle().toStdString());

        return titles;
    }

    // Presses the item as a click on it would.
    static void pressShownMenuItem(const juce::String& title)
    {
        if (auto* window = shownMenu())
            for (auto* child : window->getChildren())
                if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == title)
                    if (handler->getActions().invoke(juce::AccessibilityActionType::press))
                        return;

        FAIL() << "no menu item " << title;
    }

    std::vector<std::string> menuTitlesFor(const char* paramID, juce::Component& control)
    {
        A::showMidiLearnMenuFor(e, paramID, control);
        return shownMenuTitles();
    }

    // Moves the window so that the control's top-left corner lies at the given screen point.
    void placeOnScreen(const juce::Component& control, juce::Point<int> screenPoint)
    {
        e.setTopLeftPosition(screenPoint - e.getLocalPoint(&control, juce::Point<int>()));
    }

    // The audio thread sees a controller move; the manager's timer then binds or applies it.
    void moveController(int cc, int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, cc, value), 0);
        learn.processMidi(midi);
        learn.timerCallback();
    }

    juce::Colour ringOf(const char* paramID)
    {
        return A::learnSliders(e).at(paramID)->findColour(juce::Slider::rotarySliderOutlineColourId);
    }

    juce::String status() { return A::learnStatusLabel(e).getText(); }

    // The characters a glyph layout shows, an ellipsis included where it cut the text.
    static juce::String shownText(juce::GlyphArrangement& glyphs)
    {
        juce::String shown;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            shown << juce::String::charToString(glyphs.getGlyph(i).getCharacter());
        return shown;
    }
    juce::String caption() { return A::midiLearnButton(e).getButtonText(); }

    void expectNoRing()
    {
        for (const auto& [paramID, slider] : A::learnSliders(e))
            EXPECT_EQ(slider->findColour(juce::Slider::rotarySliderOutlineColourId), juce::Colours::transparentBlack)
                << paramID;
    }
};

TEST_F(MidiLearnMenu, OffersClearAndRelearnForABoundControlAndLearnForAnUnboundOne)
{
    learn.bindCC(74, index("cutoff"));

    using Lines = std::vector<std::string>;
    EXPECT_EQ(menuTitlesFor("cutoff", A::cutoffKnob(e)),
              (Lines { "Cutoff", "Clear mapping (CC 74)", "Re-learn", "Clear ALL mappings" }));
    EXPECT_EQ(menuTitlesFor("resonance", A::resonanceKnob(e)),
              (Lines { "Resonance", "Learn MIDI CC...", "Clear ALL mappings" }));
    EXPECT_EQ(menuTitlesFor("noSuchParam", A::driveKnob(e)),
              (Lines { "noSuchParam", "Learn MIDI CC...", "Clear ALL mappings" }));

    // Every model card opens the menu of the model parameter.
    A::modelCards(e)[2]->onRightClick();
    EXPECT_EQ(shownMenuTitles(), (Lines { "Osc Model", "Learn MIDI CC...", "Clear ALL mappings" }));
}

TEST_F(MidiLearnMenu, ShownMenuDrawsWithTheEditorsLookAndAnswersTheEditor)
{
    A::showMidiLearnMenuFor(e, "cutoff", A::cutoffKnob(e));

    juce::Component::SafePointer<juce::Component> window = shownMenu();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(&window->getLookAndFeel(), &A::lookAndFeel(e));

    pressShownMenuItem("Learn MIDI CC...");
    runMessageLoop(50);

    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(learn.getLearnTarget(), index("cutoff"));
    EXPECT_EQ(ringOf("cutoff"), VK7::Col::goldBright);
    EXPECT_EQ(ringOf("resonance"), juce::Colours::transparentBlack);
    EXPECT_EQ(caption(), "CANCEL LEARN");
    EXPECT_TRUE(A::midiLearnButton(e).getToggleState());
    EXPECT_EQ(status(), "Move a MIDI CC...");
}

TEST_F(MidiLearnMenu, MenuClosesUnansweredWhenTheEditorCloses)
{
    A::showMidiLearnMenuFor(e, "cutoff", A::cutoffKnob(e));
    juce::Component::SafePointer<juce::Component> window = shownMenu();
    ASSERT_NE(window, nullptr);

    rig.editor.reset();

    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isCurrentlyModal());

    runMessageLoop(50);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(learn.getLearnTarget(), -1);
}

// The right-clicked control's own menu opens against its bottom-left corner, wherever the
// control sits in the window, not below the window.
TEST_F(MidiLearnMenu, MenuOpensBesideTheRightClickedControl)
{
    struct Case
    {
        const char* name;
        juce::Component& control;
        std::function<void()>& rightClick;
    };
    auto& card = *A::modelCards(e)[3];
    const Case cases[] = { { "GAIN at the far right", A::gainKnob(e), A::gainKnob(e).onRightClick },
                           { "VOICES at the left", A::voiceCountKnob(e), A::voiceCountKnob(e).onRightClick },
                           { "a model card", card, card.onRightClick } };

    for (const auto& c : cases)
    {
        placeOnScreen(c.control, { 200, 760 });
        c.rightClick();

        auto* window = shownMenu();
        ASSERT_NE(window, nullptr) << c.name;
        const auto menu = window->getScreenBounds();
        const auto control = c.control.getScreenBounds();

        EXPECT_EQ(control.getPosition(), juce::Point<int>(200, 760)) << c.name;
        EXPECT_EQ(menu.getX(), control.getX()) << c.name << " menu " << menu.toString();
        EXPECT_EQ(menu.getY(), control.getBottom()) << c.name << " menu " << menu.toString();
    }
}

// Every prompt reads in full: laid out as the label draws it, no glyph is cut or left outside
// the label's text area.
TEST_F(MidiLearnMenu, PromptsAndTheButtonCaptionReadInFull)
{
    auto& label = A::learnStatusLabel(e);
    auto& lookAndFeel = A::lookAndFeel(e);
    const auto font = lookAndFeel.getLabelFont(label);
    const auto area = lookAndFeel.getLabelBorderSize(label).subtractedFrom(label.getLocalBounds()).toFloat();

    for (const juce::String text : { "Right-click a knob to learn", "All mappings cleared", "Mapping cleared",
                                     "Move a MIDI CC...", "33 mapped" })
    {
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText(font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                             label.getJustificationType(), std::max(1, (int) (area.getHeight() / font.getHeight())),
                             label.getMinimumHorizontalScale());

        EXPECT_EQ(shownText(glyphs), text);
        EXPECT_TRUE(area.expanded(0.5f).contains(glyphs.getBoundingBox(0, -1, false)))
            << text << " " << glyphs.getBoundingBox(0, -1, false).toString() << " in " << area.toString();
    }

    // The button's caption, as it draws it, fits inside the button's outline.
    auto& button = A::midiLearnButton(e);
    for (const juce::String caption : { "MIDI LEARN", "CANCEL LEARN" })
    {
        button.setButtonText(caption);
        const auto captionFont = lookAndFeel.getTextButtonFont(button, button.getHeight());
        const auto bounds = button.getLocalBounds().toFloat();

        juce::GlyphArrangement glyphs;
        glyphs.addCurtailedLineOfText(captionFont, caption, 0.0f, 0.0f, bounds.getWidth(), true);

        EXPECT_EQ(shownText(glyphs), caption);
        EXPECT_LE(captionFont.getStringWidthFloat(caption), bounds.getWidth() - 8.0f) << caption;
        EXPECT_GE(captionFont.getHeight(), 10.0f) << caption;
    }

    // A caption that fits keeps the full size.
    button.setButtonText("MIDI LEARN");
    EXPECT_EQ(lookAndFeel.getTextButtonFont(button, button.getHeight()).getHeight(), 13.0f);
}

TEST_F(MidiLearnMenu, LearnedControllerEndsLearningAndIsCounted)
{
    A::onMidiLearnMenuResult(e, 3, "cutoff");
    A::tick(e);
    EXPECT_EQ(caption(), "CANCEL LEARN");

    moveController(20, 64);
    A::tick(e);

    EXPECT_EQ(learn.getCCForParam(index("cutoff")), 20);
    expectNoRing();
    EXPECT_EQ(caption(), "MIDI LEARN");
    EXPECT_FALSE(A::midiLearnButton(e).getToggleState());
    EXPECT_EQ(status(), "1 mapped");

    // The bound controller now moves the knob's parameter.
    moveController(20, 127);
    EXPECT_EQ(rig.processor.apvts.getParameter("cutoff")->getValue(), 1.0f);
}

TEST_F(MidiLearnMenu, ModelCardsAndFadersLearnWithoutARingOrACount)
{
    A::onMidiLearnMenuResult(e, 3, "oscModel");
    expectNoRing();
    EXPECT_EQ(caption(), "CANCEL LEARN");

    moveController(21, 10);
    A::tick(e);
    EXPECT_EQ(learn.getCCForParam(index("oscModel")), 21);
    EXPECT_EQ(status(), "Move a MIDI CC...");

    // A fader carries the target colour, which only knobs draw as a ring.
    A::onMidiLearnMenuResult(e, 3, "attack");
    EXPECT_EQ(ringOf("attack"), VK7::Col::goldBright);
    EXPECT_EQ(caption(), "CANCEL LEARN");
}

TEST_F(MidiLearnMenu, LearningAnotherControlMovesTheTargetAndTheRing)
{
    A::onMidiLearnMenuResult(e, 3, "cutoff");
    A::onMidiLearnMenuResult(e, 3, "resonance");

    EXPECT_EQ(learn.getLearnTarget(), index("resonance"));
    EXPECT_EQ(ringOf("cutoff"), juce::Colours::transparentBlack);
    EXPECT_EQ(ringOf("resonance"), VK7::Col::goldBright);

    // Re-learn on a bound control arms it the same way.
    learn.cancelLearning();
    learn.bindCC(74, index("drive"));
    A::onMidiLearnMenuResult(e, 2, "drive");
    EXPECT_EQ(learn.getLearnTarget(), index("drive"));
}

TEST_F(MidiLearnMenu, ClearingShowsItsPromptForTwoSecondsOverTheCount)
{
    learn.bindCC(74, index("cutoff"));
    learn.bindCC(71, index("resonance"));

    A::onMidiLearnMenuResult(e, 1, "cutoff");
    EXPECT_EQ(learn.getCCForParam(index("cutoff")), -1);
    EXPECT_EQ(learn.getCCForParam(index("resonance")), 71);
    EXPECT_EQ(status(), "Mapping cleared");

    A::tick(e, 59);
    EXPECT_EQ(status(), "Mapping cleared");
    A::tick(e);
    EXPECT_TRUE(status().isEmpty());

    A::onMidiLearnMenuResult(e, 4, "resonance");
    EXPECT_EQ(learn.getCCForParam(index("resonance")), -1);
    EXPECT_EQ(status(), "All mappings cleared");

    // A dismissed menu only refreshes the visuals.
    A::onMidiLearnMenuResult(e, 0, "resonance");
    EXPECT_EQ(status(), "All mappings cleared");
    EXPECT_EQ(learn.getLearnTarget(), -1);
}

TEST_F(MidiLearnMenu, ButtonExplainsWhenIdleAndCancelsWhileLearning)
{
    A::onMidiLearnClicked(e);
    EXPECT_EQ(status(), "Right-click a knob to learn");
    A::tick(e, 89);
    EXPECT_EQ(status(), "Right-click a knob to learn");
    A::tick(e);
    EXPECT_TRUE(status().isEmpty());

    // With nothing mapped the prompt stays after a cancel.
    A::onMidiLearnMenuResult(e, 3, "cutoff");
    A::onMidiLearnClicked(e);
    EXPECT_EQ(learn.getLearnTarget(), -1);
    expectNoRing();
    EXPECT_EQ(caption(), "MIDI LEARN");
    EXPECT_EQ(status(), "Move a MIDI CC...");

    // With mapped controls it gives way to the count.
    learn.bindCC(74, index("cutoff"));
    learn.bindCC(71, index("resonance"));
    A::onMidiLearnMenuResult(e, 3, "drive");
    A::onMidiLearnClicked(e);
    EXPECT_EQ(status(), "2 mapped");
}
} // namespace
