#pragma once

#include "editor/QueuedWindowEvents.h"
#include "editor/ShownMenu.h"
#include "editor/VK7LookAndFeel.h"
#include "editor/Widgets.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

// The plug-in's fixed 1140 x 700 window. It reaches the processor only through processorRef and
// runs on the message thread only. Its operations are spread over one file per concern:
//   PluginEditor.cpp   construction, the 30 Hz tick, destruction
//   Controls.cpp       control set-up and bindings, value read-out, dimming, name-field cancel
//   Layout.cpp         resized and the three placement helpers
//   Painting.cpp       paint
//   PresetBrowser.cpp  preset box, stepping, save and delete flows
//   MidiLearnMenu.cpp  MIDI-learn menu, button and prompts
//   Diagnostics.cpp    footer summary, diagnostic log, footer double-click reset
class SuperSawVK7ProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit SuperSawVK7ProcessorEditor(SuperSawVK7Processor&);
    ~SuperSawVK7ProcessorEditor() override;

    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    friend struct EditorTestAccess;

    void timerCallback() override;
    // Takes the shared images that have arrived since the last call.
    void takeArrivedImages();

    // Controls and bindings.
    void initSlider(SliderWithRightClick& knob, juce::Label& label, const juce::String& paramID,
                    const juce::String& caption);
    void initFader(SliderWithRightClick& fader, juce::Label& label, const juce::String& paramID,
                   const juce::String& caption);
    void initCombo(juce::ComboBox& box, juce::Label& label, const juce::String& paramID, const juce::String& caption,
                   std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment);
    void bindSlider(SliderWithRightClick& control, juce::Label& label, const juce::String& paramID,
                    const juce::String& caption);
    void initToggle(juce::TextButton& button, const juce::String& paramID, const juce::String& tooltip,
                    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment);
    void initCaption(juce::Label& label, const juce::String& caption);
    void styleLabel(juce::Label& label, juce::Justification justification, juce::Colour colour);
    void showSliderValue(juce::Slider& control, const juce::String& paramID, const juce::String& caption);
    void showComboValue(const juce::ComboBox& box, const juce::String& caption);
    void updateDisplay(const juce::String& name, const juce::String& valueText);
    void updateGateDimming();
    void updateLfoDimming();
    void updateTightDimming(int model);
    void updateModelSelection(int model);
    void nameFieldLostFocus();
    void mouseDownAnywhere(const juce::MouseEvent& event);

    // Layout.
    void placeGrid(juce::Rectangle<int> area, int columns, std::initializer_list<juce::Component*> controls,
                   std::initializer_list<juce::Label*> captions);
    void placeRow(juce::Rectangle<int> area, std::initializer_list<SliderWithRightClick*> knobs,
                  std::initializer_list<juce::Label*> captions);
    void placeFaderRow(juce::Rectangle<int> area, std::initializer_list<SliderWithRightClick*> faders,
                       std::initializer_list<juce::Label*> captions);

    // Preset browser.
    void refreshPresetList();
    void selectCurrentPresetInBox();
    void onPresetBoxChanged();
    void stepPreset(int step);
    void onSaveClicked();
    void commitSave();
    void hideSaveEditor();
    void onDeleteClicked();
    // The user preset file that DELETE acts on, or an invalid File when the current preset is none.
    juce::File currentUserPresetFile() const;

    // MIDI learn.
    // Opens beside the control that was right-clicked, as a host's own menus do.
    void showMidiLearnMenuFor(const juce::String& paramID, juce::Component& control);
    void onMidiLearnMenuResult(int result, const juce::String& paramID);
    void startMidiLearn(const juce::String& paramID);
    void onMidiLearnClicked();
    void updateMidiLearnVisuals();

    // Diagnostics.
    void updateDiagnostics();
    void writeDiagnosticLog();

    // Hands every mouse press inside the window, children included, to mouseDownAnywhere, so a
    // click that takes no keyboard focus still ends a preset-name entry.
    struct ClickWatcher : juce::MouseListener
    {
        explicit ClickWatcher(SuperSawVK7ProcessorEditor& e) : editor(e) { editor.addMouseListener(this, true); }
        ~ClickWatcher() override { editor.removeMouseListener(this); }
        void mouseDown(const juce::MouseEvent& event) override { editor.mouseDownAnywhere(event); }
        SuperSawVK7ProcessorEditor& editor;
    };

    SuperSawVK7Processor& processorRef;
    VK7::LookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { this };
    // Closed with the editor, before the look-and-feel it draws with.
    ShownMenu midiLearnMenu;

    // Shared with every other editor in the process (EmbeddedImages.h); null until arrived.
    juce::Image panelImage, knobStripImage, makerLogoImage, brandLogoImage, vuStripImage, outputKnobStripImage;
    int imagesTaken = 0;

    SliderWithRightClick voiceCountKnob, spreadKnob, mixKnob, widthKnob, subLevelKnob, noiseLevelKnob, cutoffKnob,
        resonanceKnob, driveKnob, keytrackKnob, envAmountKnob, gainKnob, attackFader, decayFader, sustainFader,
        releaseFader, fAttackFader, fDecayFader, fSustainFader, fReleaseFader, tightKnob, driftKnob, gateDepthKnob,
        gateSmoothKnob, chorusMixKnob, chorusRateKnob, chorusDepthKnob, reverbMixKnob, reverbSizeKnob, lfoRateKnob,
        lfoPitchKnob, lfoFilterKnob, lfoAmpKnob;

    juce::ComboBox lfoShapeBox, lfoDivisionBox;
    juce::TextButton syncButton { "SYNC" };

    juce::Label voiceCountLabel, spreadLabel, mixLabel, widthLabel, subLevelLabel, noiseLevelLabel, cutoffLabel,
        resonanceLabel, driveLabel, keytrackLabel, envAmountLabel, attackLabel, decayLabel, sustainLabel, releaseLabel,
        fAttackLabel, fDecayLabel, fSustainLabel, fReleaseLabel, gainLabel, tightLabel, driftLabel, gateDepthLabel,
        gateSmoothLabel, chorusMixLabel, chorusRateLabel, chorusDepthLabel, reverbMixLabel, reverbSizeLabel,
        lfoRateLabel, lfoShapeLabel, lfoDivisionLabel, lfoPitchLabel, lfoFilterLabel, lfoAmpLabel;

    juce::ComboBox filterSlopeBox, gatePatternBox, gateRateBox;
    juce::Label filterSlopeLabel, gatePatternLabel, gateRateLabel;
    juce::TextButton gateButton { "GATE" };

    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> filterSlopeAttachment,
        gatePatternAttachment, gateRateAttachment, lfoShapeAttachment, lfoDivisionAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> gateAttachment, syncAttachment;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::map<juce::String, SliderWithRightClick*> learnSliders;

    std::array<std::unique_ptr<TypeCard>, 4> modelCards;
    std::unique_ptr<juce::ParameterAttachment> modelAttachment;

    juce::ComboBox presetBox, categoryBox;
    juce::TextButton prevButton { "<" }, nextButton { ">" }, saveButton { "SAVE" }, deleteButton { "DELETE" };
    juce::TextEditor nameEditor;
    juce::Label displayLabel;
    VoiceMeter voiceMeter;
    juce::Label voiceMeterLabel { "VOICES" };
    VUMeter vuMeter;
    juce::TextButton midiLearnButton { "MIDI LEARN" };
    juce::Label learnStatusLabel;

    // Window areas, in the order the panels are painted: OSCILLATOR, FILTER, FILTER ENV, AMP ENV,
    // MASTER, CHARACTER, TRANCE GATE, CHORUS, REVERB, VOICES, LFO, MASTER OUT.
    juce::Rectangle<int> headerArea, presetBarArea, cardsArea;
    std::array<juce::Rectangle<int>, 12> panelAreas;
    juce::Rectangle<int> footerArea;

    // Counters count 30 Hz timer ticks.
    int deleteResetTicks = 0;
    bool deleteArmed = false;
    juce::File deleteArmedFor;
    // The user preset file last loaded or saved by the browser, and the name that made current.
    juce::File chosenUserPreset;
    juce::String chosenUserPresetName;
    // The user presets the box lists, in the order of their entries.
    std::vector<PresetManager::UserPreset> listedUserPresets;
    int saveFlashTicks = 0;
    bool gateOnCache = false;
    int displayClearTicks = 0;
    juce::String diagText;
    juce::int64 diagTotal = 0;
    juce::File diagLogFile;
    int displayHoldTicks = 0;
    bool syncCache = true;
    juce::String learnNameCache;
    int learnStatusTicks = 0;

    ClickWatcher clickWatcher { *this };
    // Last, so that it stops first: no event it hands on reaches a half-destroyed window.
    QueuedWindowEvents queuedWindowEvents { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SuperSawVK7ProcessorEditor)
};
