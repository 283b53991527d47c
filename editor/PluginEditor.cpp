/*
 * Builds the editor: it takes the shared images, creates the model cards and their attachment,
 * binds each control to its parameter, sets up the meters, the learn button, the preset bar and
 * the name field, and then starts a 30 Hz timer. timerCallback is the one recurring tick. It picks
 * up late images, counts down every tick counter (save flash, delete arming, display hold and
 * clear, learn status), re-dims the gate and LFO sections when their toggles change, and feeds the
 * meters. It also resyncs the MIDI-learn visuals when the processor's learn target moves. The
 * destructor stops the tick first and then lets go of images and the look-and-feel before members
 * die.
 */
#include "editor/PluginEditor.h"

#include "editor/EmbeddedImages.h"
#include "processor/UserDataFolder.h"

SuperSawVK7ProcessorEditor::SuperSawVK7ProcessorEditor(SuperSawVK7Processor& p)
    : juce::AudioProcessorEditor(p), processorRef(p)
{
    setOpaque(false);
    // Set before any child is added, so children without their own look-and-feel draw with this
    // one.
    setLookAndFeel(&lookAndFeel);

    // Whatever strips have already arrived reach the look-and-feel before any knob draws.
    takeArrivedImages();

    // The cards exist before the first update, which marks the current model's card.
    modelAttachment = std::make_unique<juce::ParameterAttachment>(
        *processorRef.apvts.getParameter("oscModel"),
        [this](float model) { updateModelSelection(juce::roundToInt(model)); }, nullptr);

    for (int i = 0; i < (int) modelCards.size(); ++i)
    {
        auto& card = modelCards[(size_t) i];
        card = std::make_unique<TypeCard>(kModelNames[i], kModelSubs[i]);
        // Clicking a card sets oscModel to that card's index as one complete gesture, so the host
        // sees a single begin and end.
        card->onClick = [this, i] { modelAttachment->setValueAsCompleteGesture((float) i); };
        // The card is captured by reference as the menu's anchor, and its unique_ptr keeps it
        // alive for the editor's lifetime.
        card->onRightClick = [this, &shown = *card] { showMidiLearnMenuFor("oscModel", shown); };
        addAndMakeVisible(*card);
    }
    // Sent only now, because updateModelSelection marks a card and so needs all four cards built.
    modelAttachment->sendInitialUpdate();

    initSlider(voiceCountKnob, voiceCountLabel, "voiceCount", "VOICES");
    initSlider(spreadKnob, spreadLabel, "spread", "DETUNE");
    initSlider(mixKnob, mixLabel, "mix", "MIX");
    initSlider(widthKnob, widthLabel, "width", "WIDTH");
    initSlider(subLevelKnob, subLevelLabel, "subLevel", "SUB");
    initSlider(noiseLevelKnob, noiseLevelLabel, "noiseLevel", "NOISE");
    initSlider(cutoffKnob, cutoffLabel, "cutoff", "CUTOFF");
    initSlider(resonanceKnob, resonanceLabel, "resonance", "RES");
    initSlider(driveKnob, driveLabel, "drive", "DRIVE");
    initSlider(keytrackKnob, keytrackLabel, "keytrack", "KEY TRK");
    initSlider(envAmountKnob, envAmountLabel, "envAmount", "ENV AMT");
    initCombo(filterSlopeBox, filterSlopeLabel, "filterSlope", "SLOPE", filterSlopeAttachment);
    initFader(fAttackFader, fAttackLabel, "fAttack", "A");
    initFader(fDecayFader, fDecayLabel, "fDecay", "D");
    initFader(fSustainFader, fSustainLabel, "fSustain", "S");
    initFader(fReleaseFader, fReleaseLabel, "fRelease", "R");
    initFader(attackFader, attackLabel, "attack", "A");
    initFader(decayFader, decayLabel, "decay", "D");
    initFader(sustainFader, sustainLabel, "sustain", "S");
    initFader(releaseFader, releaseLabel, "release", "R");
    gainKnob.getProperties().set("isOutput", true);
    initSlider(gainKnob, gainLabel, "gain", "GAIN");
    initSlider(tightKnob, tightLabel, "tight", "TIGHT");
    initSlider(driftKnob, driftLabel, "drift", "DRIFT");
    initToggle(gateButton, "gateOn", "Trance gate on/off (synced to host)", gateAttachment);
    initCombo(gatePatternBox, gatePatternLabel, "gatePattern", "PATTERN", gatePatternAttachment);
    initCombo(gateRateBox, gateRateLabel, "gateRate", "RATE", gateRateAttachment);
    initSlider(gateDepthKnob, gateDepthLabel, "gateDepth", "DEPTH");
    initSlider(gateSmoothKnob, gateSmoothLabel, "gateSmooth", "SMOOTH");
    initSlider(chorusMixKnob, chorusMixLabel, "chorusMix", "MIX");
    initSlider(chorusRateKnob, chorusRateLabel, "chorusRate", "RATE");
    initSlider(chorusDepthKnob, chorusDepthLabel, "chorusDepth", "DEPTH");
    initSlider(reverbMixKnob, reverbMixLabel, "reverbMix", "MIX");
    initSlider(reverbSizeKnob, reverbSizeLabel, "reverbSize", "SIZE");
    initSlider(lfoRateKnob, lfoRateLabel, "lfoRate", "RATE");
    initCombo(lfoShapeBox, lfoShapeLabel, "lfoShape", "SHAPE", lfoShapeAttachment);
    initCombo(lfoDivisionBox, lfoDivisionLabel, "lfoDivision", "DIVISION", lfoDivisionAttachment);
    initSlider(lfoPitchKnob, lfoPitchLabel, "lfoPitch", "PITCH");
    initSlider(lfoFilterKnob, lfoFilterLabel, "lfoFilter", "FILTER");
    initSlider(lfoAmpKnob, lfoAmpLabel, "lfoAmp", "AMP");
    initToggle(syncButton, "lfoSync",
               "Sync ON: the LFO follows the host tempo (DIVISION). OFF: free rate in Hz (RATE)", syncAttachment);

    displayLabel.setText({}, juce::dontSendNotification);
    styleLabel(displayLabel, juce::Justification::centredRight, VK7::Col::goldBright);

    addAndMakeVisible(voiceMeter);
    styleLabel(voiceMeterLabel, juce::Justification::centred, VK7::Col::metalDark);

    // takeArrivedImages already passed any arrived strip to the meter, so this repeats that value.
    vuMeter.setStrip(vuStripImage);
    vuMeter.setCaption("OUT");
    addAndMakeVisible(vuMeter);

    // The button's toggle state is driven only by updateMidiLearnVisuals, so it mirrors whether a
    // learn is running.
    midiLearnButton.setClickingTogglesState(false);
    midiLearnButton.setTooltip("Click: cancels current MIDI Learn. Right-click any knob to map it.");
    addAndMakeVisible(midiLearnButton);
    midiLearnButton.onClick = [this] { onMidiLearnClicked(); };

    styleLabel(learnStatusLabel, juce::Justification::centred, VK7::Col::goldBright);
    // Squeezed a little rather than cut off with an ellipsis.
    learnStatusLabel.setMinimumHorizontalScale(0.85f);

    presetBox.setTextWhenNothingSelected("Custom");
    presetBox.setTooltip("Factory and user presets");
    presetBox.onChange = [this] { onPresetBoxChanged(); };
    addAndMakeVisible(presetBox);

    // The categories are made unique and sorted without regard to case. "All" gets ID 1 and the
    // categories follow from 2; for example, Bass, Lead and Pad become 2, 3 and 4.
    juce::StringArray categories;
    for (const auto& preset : PresetManager::factory())
        categories.addIfNotAlreadyThere(preset.category);
    categories.sort(true);
    categoryBox.addItem("All", 1);
    categoryBox.addItemList(categories, 2);
    // No notification is sent, so the preset list is filled once, explicitly, after the name field
    // is set up.
    categoryBox.setSelectedId(1, juce::dontSendNotification);
    categoryBox.setTooltip("Filter factory presets by category");
    categoryBox.onChange = [this] { refreshPresetList(); };
    addAndMakeVisible(categoryBox);

    addAndMakeVisible(prevButton);
    addAndMakeVisible(nextButton);
    addAndMakeVisible(saveButton);
    addAndMakeVisible(deleteButton);
    prevButton.setTooltip("Previous preset");
    nextButton.setTooltip("Next preset");
    saveButton.setTooltip("Save preset");
    deleteButton.setTooltip("Delete preset");
    prevButton.onClick = [this] { stepPreset(-1); };
    nextButton.onClick = [this] { stepPreset(+1); };
    saveButton.onClick = [this] { onSaveClicked(); };
    deleteButton.onClick = [this] { onDeleteClicked(); };
    // A click on OK must reach the save flow with the name field still shown.
    saveButton.setMouseClickGrabsKeyboardFocus(false);

    nameEditor.setFont(VK7::makeFont(14.0f, true, 0.0f));
    nameEditor.setJustification(juce::Justification::centredLeft);
    nameEditor.setSelectAllWhenFocused(true);
    nameEditor.setTextToShowWhenEmpty("Preset name...", VK7::Col::metalDark.withAlpha(0.6f));
    // Limits preset names to 40 characters.
    nameEditor.setInputRestrictions(40);
    nameEditor.onReturnKey = [this] { commitSave(); };
    nameEditor.onEscapeKey = [this] { hideSaveEditor(); };
    nameEditor.onFocusLost = [this] { nameFieldLostFocus(); };
    addChildComponent(nameEditor);

    refreshPresetList();

    diagLogFile = UserDataFolder::get()
                      .getChildFile("VuskK7")
                      .getChildFile("Tovak Trance Synth")
                      .getChildFile("diagnostic.log");

    // Seeding the caches from the attached toggles makes the first dimming match the parameters.
    // The tick then reacts only to later changes.
    gateOnCache = gateButton.getToggleState();
    updateGateDimming();
    syncCache = syncButton.getToggleState();
    updateLfoDimming();

    // Keeps the attachments' first updates and a just-opened window off the read-out.
    displayHoldTicks = 20;

    // Every tick counter in the editor assumes this 30 Hz rate.
    startTimerHz(30);
    setSize(1140, 700);
    setResizable(false, false);
}

SuperSawVK7ProcessorEditor::~SuperSawVK7ProcessorEditor()
{
    // Whatever thread the host deletes the view on, no tick may reach a half-destroyed editor.
    stopTimer();
    setAlpha(0.0f);

    // The look-and-feel is a member, so it is stripped of images and detached from the editor
    // before members are destroyed.
    lookAndFeel.setImages({}, {}, {});
    panelImage = {};
    knobStripImage = {};
    vuStripImage = {};
    outputKnobStripImage = {};
    setLookAndFeel(nullptr);
}

// What has not arrived yet draws as a missing image does, until a tick finds it arrived.
void SuperSawVK7ProcessorEditor::takeArrivedImages()
{
    auto& shared = EmbeddedImages::get();
    // The count is read before the snapshot. If more images finish in between, the next tick sees
    // a higher count and takes them again.
    imagesTaken = shared.numDone();
    const auto images = shared.decoded();

    panelImage = images.panel;
    knobStripImage = images.knobStrip;
    makerLogoImage = images.makerLogo;
    brandLogoImage = images.brandLogo;
    outputKnobStripImage = images.outputKnobStrip;
    lookAndFeel.setImages(panelImage, knobStripImage, outputKnobStripImage);

    // The meter is given a new strip only when it actually differs, which avoids resetting it on
    // every call.
    if (vuStripImage != images.vuStrip)
    {
        vuStripImage = images.vuStrip;
        vuMeter.setStrip(vuStripImage);
    }
}

void SuperSawVK7ProcessorEditor::timerCallback()
{
    // The whole window is repainted because the background, the logos and the knob strips may all
    // have changed.
    if (EmbeddedImages::get().numDone() != imagesTaken)
    {
        takeArrivedImages();
        repaint();
    }

    bool presetBarChanged = false;

    // A counter only decrements while positive, so its action fires once, on the tick it reaches
    // zero. For example, 45 fires after 1.5 s.
    if (saveFlashTicks > 0 && --saveFlashTicks == 0)
    {
        saveButton.setButtonText("SAVE");
        presetBarChanged = true;
    }

    // An armed delete lapses when its count runs out: the button returns to DELETE and a further
    // click has to arm it again.
    if (deleteResetTicks > 0 && --deleteResetTicks == 0)
    {
        deleteArmed = false;
        deleteButton.setButtonText("DELETE");
        presetBarChanged = true;
    }

    if (displayHoldTicks > 0)
        --displayHoldTicks;

    if (displayClearTicks > 0 && --displayClearTicks == 0)
        displayLabel.setText({}, juce::dontSendNotification);

    // Only the preset bar's area is repainted for the button text changes.
    if (presetBarChanged)
        repaint(presetBarArea);

    if (gateButton.getToggleState() != gateOnCache)
    {
        gateOnCache = gateButton.getToggleState();
        updateGateDimming();
    }

    updateDiagnostics();

    if (syncButton.getToggleState() != syncCache)
    {
        syncCache = syncButton.getToggleState();
        updateLfoDimming();
    }

    voiceMeter.setActiveVoices(processorRef.activeVoiceCount.load(std::memory_order_relaxed));
    // exchange(0) both reads and resets the peak, so each tick shows the peak seen since the
    // previous tick.
    vuMeter.pushPeak(processorRef.peakHold.exchange(0.0f));

    const auto& learn = processorRef.midiLearn;
    // Catches learn-target changes that did not come through the editor's own calls.
    if (learn.getParamID(learn.getLearnTarget()) != learnNameCache)
        updateMidiLearnVisuals();

    // A count of zero is left alone, which is how a prompt set with zero ticks stays shown.
    if (learnStatusTicks > 0 && --learnStatusTicks == 0)
        learnStatusLabel.setText({}, juce::dontSendNotification);
}
