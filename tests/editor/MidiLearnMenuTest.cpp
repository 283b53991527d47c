#include "support/EditorTestAccess.h"
#include "support/HostSide.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using A = EditorTestAccess;

namespace
{
struct MidiLearnMenu : ::testing::Test
{
    MidiLearnMenu() { ignoreXErrorsAsAHostDoes(); }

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

    std::vector<std::string> menuTitlesFor(const char* paramID)
    {
        A::showMidiLearnMenuFor(e, paramID);
        return shownMenuTitles();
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
    EXPECT_EQ(menuTitlesFor("cutoff"), (Lines { "Cutoff", "Clear mapping (CC 74)", "Re-learn", "Clear ALL mappings" }));
    EXPECT_EQ(menuTitlesFor("resonance"), (Lines { "Resonance", "Learn MIDI CC...", "Clear ALL mappings" }));
    EXPECT_EQ(menuTitlesFor("noSuchParam"), (Lines { "noSuchParam", "Learn MIDI CC...", "Clear ALL mappings" }));

    // Every model card opens the menu of the model parameter.
    A::modelCards(e)[2]->onRightClick();
    EXPECT_EQ(shownMenuTitles(), (Lines { "Osc Model", "Learn MIDI CC...", "Clear ALL mappings" }));
}

TEST_F(MidiLearnMenu, ShownMenuDrawsWithTheEditorsLookAndAnswersTheEditor)
{
    A::showMidiLearnMenuFor(e, "cutoff");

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
    A::showMidiLearnMenuFor(e, "cutoff");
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
