/*
 * Gives editor tests static access to the plugin editor's private members and operations, and a
 * by-name table of the widgets it owns. EditorRig builds a processor and its editor in member
 * order: image wait, temporary config folder, processor, then editor. It also sends host-style
 * parameter automation. DesktopMouse puts a component on the desktop off-screen and feeds mouse
 * and key events through its peer, each mouse event 500 ms after the last. This keeps presses from
 * pairing into double clicks. Call tick to run timer callbacks directly instead of waiting for the
 * timer.
 */
#pragma once

#include "HostSide.h"
#include "MessageLoop.h"
#include "TempConfigHome.h"
#include "editor/EmbeddedImages.h"
#include "editor/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

// Reaches the editor's private members and operations: EditorTestAccess::cutoffKnob(editor),
// EditorTestAccess::timerCallback(editor), and so on, one accessor per name.
struct EditorTestAccess
{
    using Editor = SuperSawVK7ProcessorEditor;

// Returns a reference, so tests can both read and change the member.
#define TOVAK_EDITOR_MEMBER(name) \
    static auto& name(Editor& e) { return e.name; }
// Forwards the arguments unchanged, and decltype(auto) keeps the operation's exact return type,
// references included.
#define TOVAK_EDITOR_OPERATION(name) \
    template <typename... Args> \
    static decltype(auto) name(Editor& e, Args&&... args) { return e.name(std::forward<Args>(args)...); }

    // Each entry expands to one static function of the same name taking the editor. The #undefs
    // below keep these macro names out of files that include this header.
    TOVAK_EDITOR_MEMBER(processorRef)
    TOVAK_EDITOR_MEMBER(lookAndFeel)
    TOVAK_EDITOR_MEMBER(panelImage)
    TOVAK_EDITOR_MEMBER(knobStripImage)
    TOVAK_EDITOR_MEMBER(makerLogoImage)
    TOVAK_EDITOR_MEMBER(brandLogoImage)
    TOVAK_EDITOR_MEMBER(vuStripImage)
    TOVAK_EDITOR_MEMBER(outputKnobStripImage)
    TOVAK_EDITOR_MEMBER(voiceCountKnob)
    TOVAK_EDITOR_MEMBER(spreadKnob)
    TOVAK_EDITOR_MEMBER(mixKnob)
    TOVAK_EDITOR_MEMBER(widthKnob)
    TOVAK_EDITOR_MEMBER(subLevelKnob)
    TOVAK_EDITOR_MEMBER(noiseLevelKnob)
    TOVAK_EDITOR_MEMBER(cutoffKnob)
    TOVAK_EDITOR_MEMBER(resonanceKnob)
    TOVAK_EDITOR_MEMBER(driveKnob)
    TOVAK_EDITOR_MEMBER(keytrackKnob)
    TOVAK_EDITOR_MEMBER(envAmountKnob)
    TOVAK_EDITOR_MEMBER(gainKnob)
    TOVAK_EDITOR_MEMBER(attackFader)
    TOVAK_EDITOR_MEMBER(decayFader)
    TOVAK_EDITOR_MEMBER(sustainFader)
    TOVAK_EDITOR_MEMBER(releaseFader)
    TOVAK_EDITOR_MEMBER(fAttackFader)
    TOVAK_EDITOR_MEMBER(fDecayFader)
    TOVAK_EDITOR_MEMBER(fSustainFader)
    TOVAK_EDITOR_MEMBER(fReleaseFader)
    TOVAK_EDITOR_MEMBER(tightKnob)
    TOVAK_EDITOR_MEMBER(driftKnob)
    TOVAK_EDITOR_MEMBER(gateDepthKnob)
    TOVAK_EDITOR_MEMBER(gateSmoothKnob)
    TOVAK_EDITOR_MEMBER(chorusMixKnob)
    TOVAK_EDITOR_MEMBER(chorusRateKnob)
    TOVAK_EDITOR_MEMBER(chorusDepthKnob)
    TOVAK_EDITOR_MEMBER(reverbMixKnob)
    TOVAK_EDITOR_MEMBER(reverbSizeKnob)
    TOVAK_EDITOR_MEMBER(lfoRateKnob)
    TOVAK_EDITOR_MEMBER(lfoPitchKnob)
    TOVAK_EDITOR_MEMBER(lfoFilterKnob)
    TOVAK_EDITOR_MEMBER(lfoAmpKnob)
    TOVAK_EDITOR_MEMBER(lfoShapeBox)
    TOVAK_EDITOR_MEMBER(lfoDivisionBox)
    TOVAK_EDITOR_MEMBER(syncButton)
    TOVAK_EDITOR_MEMBER(voiceCountLabel)
    TOVAK_EDITOR_MEMBER(spreadLabel)
    TOVAK_EDITOR_MEMBER(mixLabel)
    TOVAK_EDITOR_MEMBER(widthLabel)
    TOVAK_EDITOR_MEMBER(subLevelLabel)
    TOVAK_EDITOR_MEMBER(noiseLevelLabel)
    TOVAK_EDITOR_MEMBER(cutoffLabel)
    TOVAK_EDITOR_MEMBER(resonanceLabel)
    TOVAK_EDITOR_MEMBER(driveLabel)
    TOVAK_EDITOR_MEMBER(keytrackLabel)
    TOVAK_EDITOR_MEMBER(envAmountLabel)
    TOVAK_EDITOR_MEMBER(attackLabel)
    TOVAK_EDITOR_MEMBER(decayLabel)
    TOVAK_EDITOR_MEMBER(sustainLabel)
    TOVAK_EDITOR_MEMBER(releaseLabel)
    TOVAK_EDITOR_MEMBER(fAttackLabel)
    TOVAK_EDITOR_MEMBER(fDecayLabel)
    TOVAK_EDITOR_MEMBER(fSustainLabel)
    TOVAK_EDITOR_MEMBER(fReleaseLabel)
    TOVAK_EDITOR_MEMBER(gainLabel)
    TOVAK_EDITOR_MEMBER(tightLabel)
    TOVAK_EDITOR_MEMBER(driftLabel)
    TOVAK_EDITOR_MEMBER(gateDepthLabel)
    TOVAK_EDITOR_MEMBER(gateSmoothLabel)
    TOVAK_EDITOR_MEMBER(chorusMixLabel)
    TOVAK_EDITOR_MEMBER(chorusRateLabel)
    TOVAK_EDITOR_MEMBER(chorusDepthLabel)
    TOVAK_EDITOR_MEMBER(reverbMixLabel)
    TOVAK_EDITOR_MEMBER(reverbSizeLabel)
    TOVAK_EDITOR_MEMBER(lfoRateLabel)
    TOVAK_EDITOR_MEMBER(lfoShapeLabel)
    TOVAK_EDITOR_MEMBER(lfoDivisionLabel)
    TOVAK_EDITOR_MEMBER(lfoPitchLabel)
    TOVAK_EDITOR_MEMBER(lfoFilterLabel)
    TOVAK_EDITOR_MEMBER(lfoAmpLabel)
    TOVAK_EDITOR_MEMBER(filterSlopeBox)
    TOVAK_EDITOR_MEMBER(gatePatternBox)
    TOVAK_EDITOR_MEMBER(gateRateBox)
    TOVAK_EDITOR_MEMBER(filterSlopeLabel)
    TOVAK_EDITOR_MEMBER(gatePatternLabel)
    TOVAK_EDITOR_MEMBER(gateRateLabel)
    TOVAK_EDITOR_MEMBER(gateButton)
    TOVAK_EDITOR_MEMBER(filterSlopeAttachment)
    TOVAK_EDITOR_MEMBER(gatePatternAttachment)
    TOVAK_EDITOR_MEMBER(gateRateAttachment)
    TOVAK_EDITOR_MEMBER(lfoShapeAttachment)
    TOVAK_EDITOR_MEMBER(lfoDivisionAttachment)
    TOVAK_EDITOR_MEMBER(gateAttachment)
    TOVAK_EDITOR_MEMBER(syncAttachment)
    TOVAK_EDITOR_MEMBER(sliderAttachments)
    TOVAK_EDITOR_MEMBER(learnSliders)
    TOVAK_EDITOR_MEMBER(modelCards)
    TOVAK_EDITOR_MEMBER(modelAttachment)
    TOVAK_EDITOR_MEMBER(presetBox)
    TOVAK_EDITOR_MEMBER(categoryBox)
    TOVAK_EDITOR_MEMBER(prevButton)
    TOVAK_EDITOR_MEMBER(nextButton)
    TOVAK_EDITOR_MEMBER(saveButton)
    TOVAK_EDITOR_MEMBER(deleteButton)
    TOVAK_EDITOR_MEMBER(nameEditor)
    TOVAK_EDITOR_MEMBER(displayLabel)
    TOVAK_EDITOR_MEMBER(voiceMeter)
    TOVAK_EDITOR_MEMBER(voiceMeterLabel)
    TOVAK_EDITOR_MEMBER(vuMeter)
    TOVAK_EDITOR_MEMBER(midiLearnButton)
    TOVAK_EDITOR_MEMBER(learnStatusLabel)
    TOVAK_EDITOR_MEMBER(headerArea)
    TOVAK_EDITOR_MEMBER(presetBarArea)
    TOVAK_EDITOR_MEMBER(cardsArea)
    TOVAK_EDITOR_MEMBER(panelAreas)
    TOVAK_EDITOR_MEMBER(footerArea)
    TOVAK_EDITOR_MEMBER(deleteResetTicks)
    TOVAK_EDITOR_MEMBER(deleteArmed)
    TOVAK_EDITOR_MEMBER(saveFlashTicks)
    TOVAK_EDITOR_MEMBER(gateOnCache)
    TOVAK_EDITOR_MEMBER(displayClearTicks)
    TOVAK_EDITOR_MEMBER(diagText)
    TOVAK_EDITOR_MEMBER(diagTotal)
    TOVAK_EDITOR_MEMBER(diagLogFile)
    TOVAK_EDITOR_MEMBER(displayHoldTicks)
    TOVAK_EDITOR_MEMBER(syncCache)
    TOVAK_EDITOR_MEMBER(learnNameCache)
    TOVAK_EDITOR_MEMBER(learnStatusTicks)

    TOVAK_EDITOR_OPERATION(timerCallback)
    TOVAK_EDITOR_OPERATION(updateDisplay)
    TOVAK_EDITOR_OPERATION(updateGateDimming)
    TOVAK_EDITOR_OPERATION(updateLfoDimming)
    TOVAK_EDITOR_OPERATION(updateModelSelection)
    TOVAK_EDITOR_OPERATION(refreshPresetList)
    TOVAK_EDITOR_OPERATION(stepPreset)
    TOVAK_EDITOR_OPERATION(onSaveClicked)
    TOVAK_EDITOR_OPERATION(commitSave)
    TOVAK_EDITOR_OPERATION(hideSaveEditor)
    TOVAK_EDITOR_OPERATION(onDeleteClicked)
    TOVAK_EDITOR_OPERATION(showMidiLearnMenuFor)
    TOVAK_EDITOR_OPERATION(onMidiLearnMenuResult)
    TOVAK_EDITOR_OPERATION(startMidiLearn)
    TOVAK_EDITOR_OPERATION(onMidiLearnClicked)
    TOVAK_EDITOR_OPERATION(updateMidiLearnVisuals)
    TOVAK_EDITOR_OPERATION(updateDiagnostics)
    TOVAK_EDITOR_OPERATION(writeDiagnosticLog)

#undef TOVAK_EDITOR_MEMBER
#undef TOVAK_EDITOR_OPERATION

    static bool isTimerRunning(Editor& e) { return e.isTimerRunning(); }

    // Runs timerCallback synchronously the given number of times, so tick-based countdowns advance
    // without a running timer or message loop.
    static void tick(Editor& e, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            e.timerCallback();
    }

    // A member name paired with the widget it names. The string matches the member as written, and
    // widget() looks entries up by it.
    struct Named
    {
        const char* name;
        juce::Component* component;
    };

    // Every widget the editor owns by value, with its member name.
    static std::vector<Named> widgets(Editor& e)
    {
        // A widget missing from this list is unseen by widget() and by tests that walk the list,
        // so new editor widgets need an entry here.
        return {
            { "voiceCountKnob", &e.voiceCountKnob }, { "spreadKnob", &e.spreadKnob }, { "mixKnob", &e.mixKnob },
            { "widthKnob", &e.widthKnob }, { "subLevelKnob", &e.subLevelKnob }, { "noiseLevelKnob", &e.noiseLevelKnob },
            { "cutoffKnob", &e.cutoffKnob }, { "resonanceKnob", &e.resonanceKnob }, { "driveKnob", &e.driveKnob },
            { "keytrackKnob", &e.keytrackKnob }, { "envAmountKnob", &e.envAmountKnob }, { "gainKnob", &e.gainKnob },
            { "attackFader", &e.attackFader }, { "decayFader", &e.decayFader }, { "sustainFader", &e.sustainFader },
            { "releaseFader", &e.releaseFader }, { "fAttackFader", &e.fAttackFader }, { "fDecayFader", &e.fDecayFader },
            { "fSustainFader", &e.fSustainFader }, { "fReleaseFader", &e.fReleaseFader }, { "tightKnob", &e.tightKnob },
            { "driftKnob", &e.driftKnob }, { "gateDepthKnob", &e.gateDepthKnob }, { "gateSmoothKnob", &e.gateSmoothKnob },
            { "chorusMixKnob", &e.chorusMixKnob }, { "chorusRateKnob", &e.chorusRateKnob },
            { "chorusDepthKnob", &e.chorusDepthKnob }, { "reverbMixKnob", &e.reverbMixKnob },
            { "reverbSizeKnob", &e.reverbSizeKnob }, { "lfoRateKnob", &e.lfoRateKnob }, { "lfoPitchKnob", &e.lfoPitchKnob },
            { "lfoFilterKnob", &e.lfoFilterKnob }, { "lfoAmpKnob", &e.lfoAmpKnob }, { "lfoShapeBox", &e.lfoShapeBox },
            { "lfoDivisionBox", &e.lfoDivisionBox }, { "syncButton", &e.syncButton },
            { "voiceCountLabel", &e.voiceCountLabel }, { "spreadLabel", &e.spreadLabel }, { "mixLabel", &e.mixLabel },
            { "widthLabel", &e.widthLabel }, { "subLevelLabel", &e.subLevelLabel },
            { "noiseLevelLabel", &e.noiseLevelLabel }, { "cutoffLabel", &e.cutoffLabel },
            { "resonanceLabel", &e.resonanceLabel }, { "driveLabel", &e.driveLabel }, { "keytrackLabel", &e.keytrackLabel },
            { "envAmountLabel", &e.envAmountLabel }, { "attackLabel", &e.attackLabel }, { "decayLabel", &e.decayLabel },
            { "sustainLabel", &e.sustainLabel }, { "releaseLabel", &e.releaseLabel }, { "fAttackLabel", &e.fAttackLabel },
            { "fDecayLabel", &e.fDecayLabel }, { "fSustainLabel", &e.fSustainLabel }, { "fReleaseLabel", &e.fReleaseLabel },
            { "gainLabel", &e.gainLabel }, { "tightLabel", &e.tightLabel }, { "driftLabel", &e.driftLabel },
            { "gateDepthLabel", &e.gateDepthLabel }, { "gateSmoothLabel", &e.gateSmoothLabel },
            { "chorusMixLabel", &e.chorusMixLabel }, { "chorusRateLabel", &e.chorusRateLabel },
            { "chorusDepthLabel", &e.chorusDepthLabel }, { "reverbMixLabel", &e.reverbMixLabel },
            { "reverbSizeLabel", &e.reverbSizeLabel }, { "lfoRateLabel", &e.lfoRateLabel },
            { "lfoShapeLabel", &e.lfoShapeLabel }, { "lfoDivisionLabel", &e.lfoDivisionLabel },
            { "lfoPitchLabel", &e.lfoPitchLabel }, { "lfoFilterLabel", &e.lfoFilterLabel }, { "lfoAmpLabel", &e.lfoAmpLabel },
            { "filterSlopeBox", &e.filterSlopeBox }, { "gatePatternBox", &e.gatePatternBox },
            { "gateRateBox", &e.gateRateBox }, { "filterSlopeLabel", &e.filterSlopeLabel },
            { "gatePatternLabel", &e.gatePatternLabel }, { "gateRateLabel", &e.gateRateLabel },
            { "gateButton", &e.gateButton }, { "presetBox", &e.presetBox }, { "categoryBox", &e.categoryBox },
            { "prevButton", &e.prevButton }, { "nextButton", &e.nextButton }, { "saveButton", &e.saveButton },
            { "deleteButton", &e.deleteButton }, { "nameEditor", &e.nameEditor }, { "displayLabel", &e.displayLabel },
            { "voiceMeter", &e.voiceMeter }, { "voiceMeterLabel", &e.voiceMeterLabel }, { "vuMeter", &e.vuMeter },
            { "midiLearnButton", &e.midiLearnButton }, { "learnStatusLabel", &e.learnStatusLabel },
        };
    }

    // Linear search by exact name. The first match wins, and a name not listed gives nullptr.
    static juce::Component* widget(Editor& e, const juce::String& name)
    {
        for (const auto& w : widgets(e))
            if (name == w.name)
                return w.component;
        return nullptr;
    }
};

// Components keep their alpha in eight bits.
constexpr float alphaStep = 1.0f / 255.0f;

// Waits for the shared images: editors opened afterwards show every one at once, as a host's
// usually do (the images' arrival has a test of its own).
struct ImagesArrived
{
    // Blocks until the shared embedded images are complete.
    ImagesArrived() { EmbeddedImages::get().waitUntilComplete(); }
};

// A processor with its editor, both on the message thread, with presets and logs kept in a
// temporary configuration folder.
struct EditorRig
{
    // Declared first, so the wait happens before the processor and editor are built. Members are
    // destroyed in reverse, so the editor goes before the processor it refers to.
    ImagesArrived images;
    // Constructed before the processor, so presets and logs land in the temporary folder from the
    // start.
    TempConfigHome config;
    SuperSawVK7Processor processor;
    std::unique_ptr<SuperSawVK7ProcessorEditor> editor = std::make_unique<SuperSawVK7ProcessorEditor>(processor);

    SuperSawVK7ProcessorEditor& ed() { return *editor; }

    // The id must name a parameter of the tree, because the result is dereferenced.
    juce::RangedAudioParameter& param(const juce::String& id) { return *processor.apvts.getParameter(id); }

    // Normalised host value, with the gesture a host sends around it.
    void automate(const juce::String& id, float normalised)
    {
        // Wraps the change in begin and end gestures, as a host does around automation.
        auto& p = param(id);
        p.beginChangeGesture();
        p.setValueNotifyingHost(normalised);
        p.endChangeGesture();
    }

    // Converts a value in the parameter's own units to 0..1 through its range, then automates
    // that.
    void automateValue(const juce::String& id, float value) { automate(id, param(id).convertTo0to1(value)); }
};

// Puts the editor on the desktop and drives the mouse through its window's peer, as the window
// system would. The window lies beyond the screen's right edge, where it never covers what a
// test running beside it on the same display pictures.
class DesktopMouse
{
public:
    explicit DesktopMouse(juce::Component& window) : target(window)
    {
        ignoreXErrorsAsAHostDoes();
        // The window sits 100 px right of the union of all displays, so it is on the desktop but
        // not visible on any screen.
        target.setTopLeftPosition(juce::Desktop::getInstance().getDisplays().getTotalBounds(false).getRight() + 100, 0);
        target.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        target.setVisible(true);
        // Runs the message loop briefly so the new window is processed before events are sent.
        settle();
    }

    ~DesktopMouse()
    {
        // Removes the window only if a test has not already taken it off the desktop.
        if (target.isOnDesktop())
            target.removeFromDesktop();
    }

    static void settle(int milliseconds = 30) { runMessageLoop(milliseconds); }

    juce::Point<float> centreOf(const juce::Component& c) const
    {
        // Converts the component's centre from its own coordinates into the window's, so nested
        // children work too.
        return target.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat();
    }

    // Movement and release carry no buttons, while press and drag both carry one. The peer tells a
    // press from a drag by the buttons of the previous event.
    void moveTo(juce::Point<float> p) { send(p, juce::ModifierKeys()); }
    void press(juce::Point<float> p, bool right = false) { send(p, buttons(right)); }
    void dragTo(juce::Point<float> p, bool right = false) { send(p, buttons(right)); }
    void release(juce::Point<float> p) { send(p, juce::ModifierKeys()); }

    void click(juce::Point<float> p, bool right = false)
    {
        // The move comes first so the component sees the mouse arrive at the point before the
        // press.
        moveTo(p);
        press(p, right);
        release(p);
    }

    void click(const juce::Component& c, bool right = false) { click(centreOf(c), right); }

    // Returns whether the peer handled the key. It needs the window to be on the desktop, so the
    // peer exists.
    bool pressKey(const juce::KeyPress& key) { return peer()->handleKeyPress(key); }

private:
    static juce::ModifierKeys buttons(bool right)
    {
        return juce::ModifierKeys(right ? juce::ModifierKeys::rightButtonModifier
                                        : juce::ModifierKeys::leftButtonModifier);
    }

    juce::ComponentPeer* peer() const { return target.getPeer(); }

    void send(juce::Point<float> p, juce::ModifierKeys mods)
    {
        // Set globally as well, so code that reads the current modifiers sees the same buttons as
        // the event.
        juce::ModifierKeys::currentModifiers = mods;
        // Each event is stamped 500 ms after the previous one.
        time += 500; // never a double click
        peer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 time);
    }

    juce::Component& target;
    // Starts at the wall clock, and send then advances it artificially.
    juce::int64 time = juce::Time::currentTimeMillis();
};
