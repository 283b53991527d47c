/*
 * Exercises the editor from construction to teardown. The fixture tests check the fixed window,
 * widget parenting and visibility, attachment and image setup, and the timer tick's countdowns.
 * They also check how the tick feeds the meters from the processor's atomics and that idle ticks
 * repaint nothing. The lifecycle tests build processor and editor directly under a TempConfigHome.
 * They check dimming set before the first tick, state that survives closing and reopening, the
 * timer stopping before teardown on another thread, repeated opening during rendering, and sharing
 * of the decoded images.
 */
#include "support/EditorProbes.h"
#include "support/EditorTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using A = EditorTestAccess;

namespace
{
class PluginEditorTest : public ::testing::Test
{
protected:
    EditorRig rig;
    SuperSawVK7ProcessorEditor& e = rig.ed();
};

// Calls back while a component is being deleted.
struct DeletionWatcher : juce::ComponentListener
{
    std::function<void()> onDeleted;
    void componentBeingDeleted(juce::Component&) override { onDeleted(); }
};
}

TEST_F(PluginEditorTest, OpensAsAFixedWindowWithEveryWidgetShown)
{
    EXPECT_EQ(e.getWidth(), 1140);
    EXPECT_EQ(e.getHeight(), 700);
    EXPECT_FALSE(e.isResizable());
    EXPECT_FALSE(e.isOpaque());
    EXPECT_EQ(&e.getLookAndFeel(), &A::lookAndFeel(e));
    EXPECT_TRUE(A::isTimerRunning(e));

    for (const auto& w : A::widgets(e))
    {
        // Every listed widget is a direct child of the editor, not of a panel, and all but the
        // name field are visible.
        EXPECT_EQ(w.component->getParentComponent(), &e) << w.name;
        // The name field shows only while a preset is being named.
        EXPECT_EQ(w.component->isVisible(), juce::String(w.name) != "nameEditor") << w.name;
    }

    for (const auto& card : A::modelCards(e))
    {
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->getParentComponent(), &e);
        EXPECT_TRUE(card->isVisible());
    }

    // One slider attachment for each of the 33 learnable sliders.
    EXPECT_EQ(A::sliderAttachments(e).size(), 33u);
    EXPECT_EQ(A::learnSliders(e).size(), 33u);
    EXPECT_NE(A::modelAttachment(e), nullptr);
    for (const auto* attachment : { &A::filterSlopeAttachment(e), &A::gatePatternAttachment(e),
                                    &A::gateRateAttachment(e), &A::lfoShapeAttachment(e), &A::lfoDivisionAttachment(e) })
        EXPECT_NE(*attachment, nullptr);
    EXPECT_NE(A::gateAttachment(e), nullptr);
    EXPECT_NE(A::syncAttachment(e), nullptr);

    for (const auto* image : { &A::panelImage(e), &A::knobStripImage(e), &A::makerLogoImage(e), &A::brandLogoImage(e),
                               &A::vuStripImage(e), &A::outputKnobStripImage(e) })
        EXPECT_TRUE(image->isValid());

    // Only the output knob is drawn from the large strip.
    for (const auto& [id, slider] : A::learnSliders(e))
        EXPECT_EQ((bool) slider->getProperties()["isOutput"], id == "gain") << id;

    EXPECT_EQ(A::voiceMeterLabel(e).getName(), "VOICES");
    EXPECT_TRUE(A::displayLabel(e).getText().isEmpty());
    // The display hold counter starts at 20 ticks.
    EXPECT_EQ(A::displayHoldTicks(e), 20);
}

TEST_F(PluginEditorTest, DiagnosticLogLivesInTheConfiguredUserFolder)
{
    // The log path is built under the temporary config root, so the test never touches a real user
    // folder.
    EXPECT_EQ(A::diagLogFile(e), rig.config.root.getChildFile("VuskK7/Tovak Trance Synth/diagnostic.log"));
}

TEST_F(PluginEditorTest, TickCountsDownTheSaveFlashAndTheDeleteConfirmation)
{
    auto& save = A::saveButton(e);
    auto& del = A::deleteButton(e);
    save.setButtonText("SAVED!");
    A::saveFlashTicks(e) = 30;
    del.setButtonText("SURE?");
    A::deleteArmed(e) = true;
    A::deleteResetTicks(e) = 30;

    // A counter of 30 keeps the flash and the confirmation for 29 ticks. The 30th tick restores
    // both captions, disarms delete and leaves both counters at 0.
    A::tick(e, 29);
    EXPECT_EQ(save.getButtonText(), "SAVED!");
    EXPECT_EQ(del.getButtonText(), "SURE?");
    EXPECT_TRUE(A::deleteArmed(e));

    A::tick(e);
    EXPECT_EQ(save.getButtonText(), "SAVE");
    EXPECT_EQ(del.getButtonText(), "DELETE");
    EXPECT_FALSE(A::deleteArmed(e));
    EXPECT_EQ(A::saveFlashTicks(e), 0);
    EXPECT_EQ(A::deleteResetTicks(e), 0);
}

TEST_F(PluginEditorTest, TickFeedsTheMetersFromTheAudioThreadsValues)
{
    // The voice meter clamps to 0 through 16: 20 shows as 16 and -3 as 0.
    const std::pair<int, int> counts[] = { { 5, 5 }, { 20, 16 }, { -3, 0 } };
    for (const auto& [count, shown] : counts)
    {
        rig.processor.activeVoiceCount.store(count);
        A::tick(e);
        EXPECT_EQ(A::voiceMeter(e).getActiveVoices(), shown) << count;
    }

    // The tick takes the peak and leaves zero behind, so no peak is seen twice.
    rig.processor.peakHold.store(2.0f);
    A::tick(e);
    EXPECT_EQ(rig.processor.peakHold.load(), 0.0f);
    // A peak of 2.0, above full scale, puts the meter on frame 127. Feeding 0.5 for 80 ticks then
    // settles the level within 0.001 of 0.5, at frame 108.
    EXPECT_EQ(A::vuMeter(e).getFrame(), 127);

    for (int i = 0; i < 80; ++i)
    {
        rig.processor.peakHold.store(0.5f);
        A::tick(e);
    }
    EXPECT_NEAR(A::vuMeter(e).getLevel(), 0.5f, 1.0e-3f);
    EXPECT_EQ(A::vuMeter(e).getFrame(), 108);
}

// An open window that nothing changes draws nothing: once the level meter has fallen to rest after
// a peak, a steady voice count and an unchanged fault summary repaint nothing, tick after tick.
TEST_F(PluginEditorTest, IdleTicksRepaintNothing)
{
    rig.processor.activeVoiceCount.store(5);
    rig.processor.diag.overloadBlocks.store(3);
    rig.processor.peakHold.store(1.0f);
    // Sixty ticks let the meter fall from a 1.0 peak back to frame 0 before counting starts.
    A::tick(e, 60);
    ASSERT_EQ(A::vuMeter(e).getFrame(), 0);

    int repaints = 0;
    probes::RepaintCounter::install(e, repaints);
    A::tick(e, 300);
    // Over 300 ticks with the same voice count and fault summary, nothing may request a repaint.
    EXPECT_EQ(repaints, 0);

    // The counter sees a change that the tick shows.
    rig.processor.activeVoiceCount.store(6);
    A::tick(e);
    // A changed voice count must repaint, which shows that the counter is live and not just
    // silent.
    EXPECT_GT(repaints, 0);
    // The window outlives the count.
    e.setCachedComponentImage(nullptr);
}

TEST_F(PluginEditorTest, TickNoticesANewLearnTargetAndClearsTimedPrompts)
{
    auto& learn = rig.processor.midiLearn;
    learn.startLearning(learn.indexOf("cutoff"));
    A::tick(e);
    // The tick caches the learn target's parameter ID and clears the cache once learning is
    // cancelled.
    EXPECT_EQ(A::learnNameCache(e), "cutoff");

    learn.cancelLearning();
    A::tick(e);
    EXPECT_TRUE(A::learnNameCache(e).isEmpty());

    A::learnStatusLabel(e).setText("Mapping cleared", juce::dontSendNotification);
    // A status prompt with 2 ticks left survives one tick and is emptied on the second.
    A::learnStatusTicks(e) = 2;
    A::tick(e);
    EXPECT_EQ(A::learnStatusLabel(e).getText(), "Mapping cleared");
    A::tick(e);
    EXPECT_TRUE(A::learnStatusLabel(e).getText().isEmpty());
}

TEST(PluginEditorLifecycle, GateOffAtOpeningIsDimmedBeforeTheFirstTick)
{
    TempConfigHome config;
    SuperSawVK7Processor processor;
    // Both parameters are set before the editor exists, so the constructor itself must apply the
    // dimming. Gate-dependent controls sit at 0.45 while the gate button stays at full alpha. With
    // sync off, the division box is at 0.35 and the rate knob is fully opaque.
    processor.apvts.getParameter("gateOn")->setValueNotifyingHost(0.0f);
    processor.apvts.getParameter("lfoSync")->setValueNotifyingHost(0.0f);

    SuperSawVK7ProcessorEditor editor(processor);
    EXPECT_NEAR(A::gateDepthKnob(editor).getAlpha(), 0.45f, alphaStep);
    EXPECT_NEAR(A::gatePatternBox(editor).getAlpha(), 0.45f, alphaStep);
    EXPECT_NEAR(A::gateButton(editor).getAlpha(), 1.0f, alphaStep);
    EXPECT_NEAR(A::lfoRateKnob(editor).getAlpha(), 1.0f, alphaStep);
    EXPECT_NEAR(A::lfoDivisionBox(editor).getAlpha(), 0.35f, alphaStep);
}

TEST(PluginEditorLifecycle, ReopeningShowsTheProcessorsState)
{
    TempConfigHome config;
    SuperSawVK7Processor processor;
    auto& tree = processor.apvts;

    {
        // Each change goes through the control with a synchronous notification, so its attachment
        // writes it into the processor's tree before this editor is destroyed.
        SuperSawVK7ProcessorEditor editor(processor);
        A::cutoffKnob(editor).setValue(1234.0, juce::sendNotificationSync);
        A::filterSlopeBox(editor).setSelectedId(1, juce::sendNotificationSync);
        A::gateButton(editor).setToggleState(true, juce::sendNotificationSync);
        A::modelCards(editor)[2]->onClick();
    }

    SuperSawVK7ProcessorEditor editor(processor);
    // The second editor reads every value back from the tree. Since the gate is on, the gate depth
    // knob is undimmed, and only the clicked card 2 is selected.
    EXPECT_NEAR(A::cutoffKnob(editor).getValue(), 1234.0, 0.5);
    EXPECT_NEAR(tree.getRawParameterValue("cutoff")->load(), 1234.0f, 0.5f);
    EXPECT_EQ(A::filterSlopeBox(editor).getSelectedId(), 1);
    EXPECT_TRUE(A::gateButton(editor).getToggleState());
    EXPECT_NEAR(A::gateDepthKnob(editor).getAlpha(), 1.0f, alphaStep);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(A::modelCards(editor)[i]->isSelected(), i == 2) << i;
}

TEST(PluginEditorLifecycle, TimerIsStoppedBeforeTeardownWhenClosedOffTheMessageThread)
{
    // Hosts may delete the view from another thread under the message lock; a tick must never
    // find the editor half destroyed, so the timer is already off when the first member goes.
    TempConfigHome config;
    SuperSawVK7Processor processor;
    auto editor = std::make_unique<SuperSawVK7ProcessorEditor>(processor);
    auto* raw = editor.get();

    // Stays at -1 if the watcher never fired, which fails the final check as well.
    std::atomic<int> timerRunningAtTeardown { -1 };
    DeletionWatcher watcher;
    watcher.onDeleted = [&] { timerRunningAtTeardown = A::isTimerRunning(*raw) ? 1 : 0; };
    // The watcher fires while the editor destroys its status label, so it samples the timer in the
    // middle of teardown.
    A::learnStatusLabel(*raw).addComponentListener(&watcher);

    std::atomic<bool> closed { false };
    std::thread host([&] {
        // The lock is granted only while this thread's message loop below keeps running, so the
        // deletion happens with the message thread blocked.
        const juce::MessageManagerLock lock;
        editor.reset();
        closed = true;
    });

    // Pumps messages until the host thread has finished, so that its lock request can be served
    // instead of deadlocking.
    while (!closed)
        runMessageLoop(5);
    host.join();

    EXPECT_EQ(timerRunningAtTeardown.load(), 0);
}

TEST(PluginEditorLifecycle, OpensAndClosesManyTimesWhileAudioRenders)
{
    TempConfigHome config;
    SuperSawVK7Processor processor;
    processor.setPlayConfigDetails(0, 2, 48000.0, 256);
    processor.prepareToPlay(48000.0, 256);

    std::atomic<bool> running { true };
    // The render thread starts a note every 16 blocks, cycling over 24 pitches from 48, and sends
    // all notes off 8 blocks after each.
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        int block = 0;
        while (running)
        {
            midi.clear();
            if (block % 16 == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 48 + (block / 16) % 24, 0.8f), 0);
            if (block % 16 == 8)
                midi.addEvent(juce::MidiMessage::allNotesOff(1), 0);
            processor.processBlock(buffer, midi);
            ++block;
        }
    });

    // Twenty editors are opened, ticked and closed while blocks render. Every fourth round also
    // moves cutoff from the message thread.
    for (int round = 0; round < 20; ++round)
    {
        auto editor = std::make_unique<SuperSawVK7ProcessorEditor>(processor);
        A::tick(*editor, 3);
        runMessageLoop(5);
        if (round % 4 == 0)
            A::cutoffKnob(*editor).setValue(500.0 + round * 100.0, juce::sendNotificationSync);
    }

    running = false;
    audio.join();
    // Resources are released only after the render thread has joined, so no block runs against
    // released resources.
    processor.releaseResources();
}

// Every editor of every instance draws from one decoded set of the embedded images, and the set
// outlives the editors: a window opened after every other has closed decodes nothing again.
TEST(PluginEditorImages, EveryEditorSharesOneDecodedSetThatOutlivesIt)
{
    const ImagesArrived images;
    TempConfigHome config;
    SuperSawVK7Processor first, second;
    // Collects the pixel data pointer behind each of the six images. Equal pointers mean the
    // editors draw from the same decoded data.
    const auto pixelsOf = [](SuperSawVK7ProcessorEditor& e) {
        std::vector<const juce::ImagePixelData*> pixels;
        for (const auto* image : { &A::panelImage(e), &A::knobStripImage(e), &A::makerLogoImage(e),
                                   &A::brandLogoImage(e), &A::vuStripImage(e), &A::outputKnobStripImage(e) })
            pixels.push_back(image->getPixelData());
        return pixels;
    };

    auto opened = std::make_unique<SuperSawVK7ProcessorEditor>(first);
    const auto shared = pixelsOf(*opened);
    // All six images are distinct decodes.
    EXPECT_EQ(std::set<const juce::ImagePixelData*>(shared.begin(), shared.end()).size(), 6u);
    {
        SuperSawVK7ProcessorEditor other(second);
        // An editor of a second processor gets exactly the same pixel data.
        EXPECT_EQ(pixelsOf(other), shared);
    }
    opened.reset();

    SuperSawVK7ProcessorEditor reopened(first);
    // After the only open editor has closed, a new one still receives the same pointers.
    EXPECT_EQ(pixelsOf(reopened), shared);
}
