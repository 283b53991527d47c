/*
 * Drives the MIDI-learn manager by hand over a 41-parameter test tree while recording the host
 * gestures each change opens and closes. Messages enter through processMidi, as the audio thread
 * would pass them, but nothing reaches a parameter until timerCallback runs. That tick binds a
 * captured controller to the learn target, applies the last queued value of each bound controller,
 * and closes gestures left without values for 250 ms. The last test runs the real timer on the
 * message thread instead.
 */
#include "processor/MidiLearnManager.h"

#include "support/GestureRecorder.h"
#include "support/TestParameterTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
juce::MidiMessage cc(int channel, int controller, int value)
{
    return juce::MidiMessage::controllerEvent(channel, controller, value);
}

// Puts each message at its own increasing sample offset, so the manager reads them in the order
// given.
juce::MidiBuffer block(std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer buffer;
    int offset = 0;
    for (const auto& m : messages)
        buffer.addEvent(m, offset++);
    return buffer;
}

struct MidiLearn : ::testing::Test
{
    TestParameterTree tree;
    GestureRecorder recorder { tree };
    // Held in a unique_ptr so a test can destroy the manager while the recorder still watches the
    // tree.
    std::unique_ptr<MidiLearnManager> manager = std::make_unique<MidiLearnManager>(tree.apvts);

    // The manager's own list position, which is distinct from the host index that gesture counts
    // use.
    int index(const char* id) const { return manager->indexOf(id); }
    int hostIndex(const char* id) const { return tree.parameter(id).getParameterIndex(); }
    float normalised(const char* id) const { return tree.parameter(id).getValue(); }

    void feed(std::initializer_list<juce::MidiMessage> messages) { manager->processMidi(block(messages)); }

    // Learns in one tick: arm the target, send the controller once, then let the timer bind it and
    // apply its value.
    void learn(const char* id, int controller, int value = 0)
    {
        manager->startLearning(index(id));
        feed({ cc(1, controller, value) });
        manager->timerCallback();
    }

    // 300 ms exceeds the 250 ms quiet time that closes a gesture.
    static void waitPastGestureTimeout() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
};
} // namespace

TEST_F(MidiLearn, IndexesTheParametersInTheirOrder)
{
    EXPECT_EQ(manager->getNumParams(), 41);
    // The order follows the layout: voiceCount first, cutoff at 9 and gain last at 40.
    EXPECT_EQ(index("voiceCount"), 0);
    EXPECT_EQ(index("gain"), 40);
    EXPECT_EQ(index("noSuchParameter"), -1);
    EXPECT_EQ(manager->getParamID(9), "cutoff");
    EXPECT_EQ(manager->getParam(9), &tree.parameter("cutoff"));

    for (int bad : { -1, 41, 128, 1000 })
    {
        EXPECT_EQ(manager->getParamID(bad), juce::String()) << bad;
        EXPECT_EQ(manager->getParam(bad), nullptr) << bad;
    }
    EXPECT_EQ(manager->getLearnTarget(), -1);
}

TEST_F(MidiLearn, IndexesAtMost128Parameters)
{
    TestParameterTree big;
    // 41 layout parameters plus 90 extras make 131. Only the first 128 are indexed, so index 127
    // is extra86 (41 + 86) and extra87 is left out.
    for (int i = 0; i < 90; ++i)
        big.addParameter(new juce::AudioParameterFloat({ "extra" + juce::String(i), 1 }, "Extra", 0.0f, 1.0f, 0.0f));

    MidiLearnManager bigManager(big.apvts);
    EXPECT_EQ(bigManager.getNumParams(), 128);
    EXPECT_EQ(bigManager.getParamID(127), "extra86");
    EXPECT_EQ(bigManager.indexOf("extra87"), -1);
}

TEST_F(MidiLearn, ACapturedControllerIsBoundAndSetsItsParameterInTheSameTick)
{
    manager->startLearning(index("cutoff"));
    EXPECT_EQ(manager->getLearnTarget(), index("cutoff"));

    // The first controller after learning began wins.
    feed({ cc(1, 74, 127), cc(1, 75, 10) });
    // Capture waits for the timer, so nothing is bound yet.
    EXPECT_EQ(manager->getCCForParam(index("cutoff")), -1);

    manager->timerCallback();
    EXPECT_EQ(manager->getLearnTarget(), -1);
    EXPECT_EQ(manager->getCCForParam(index("cutoff")), 74);
    EXPECT_EQ(manager->getParamForCC(74), index("cutoff"));
    EXPECT_EQ(manager->getParamForCC(75), -1);
    // Value 127 is the top of the controller range, so cutoff lands at its 12000 Hz end in the
    // same tick.
    EXPECT_FLOAT_EQ(tree.get("cutoff"), 12000.0f);
    EXPECT_EQ(recorder.count(GestureRecorder::Kind::begin, hostIndex("cutoff")), 1);
    // The gesture opened by that value stays open until 250 ms pass without another value.
    EXPECT_EQ(recorder.count(GestureRecorder::Kind::end, hostIndex("cutoff")), 0);
}

TEST_F(MidiLearn, BoundControllersRouteValueOver127OnAnyChannel)
{
    learn("resonance", 1);
    learn("drive", 2);

    // Channel is ignored. The channel-10 value of 64 overrides the earlier 10 for resonance, and
    // channel 16 sets drive to 127/127.
    feed({ cc(1, 1, 10), cc(10, 1, 64), cc(16, 2, 127) });
    EXPECT_FLOAT_EQ(normalised("resonance"), 0.0f) << "applied only by the timer";

    manager->timerCallback();
    EXPECT_FLOAT_EQ(normalised("resonance"), 64.0f / 127.0f) << "the last value before a tick wins";
    EXPECT_FLOAT_EQ(normalised("drive"), 1.0f);

    // Unbound controllers go nowhere.
    feed({ cc(1, 3, 100) });
    manager->timerCallback();
    EXPECT_FLOAT_EQ(normalised("resonance"), 64.0f / 127.0f);
}

TEST_F(MidiLearn, AGestureClosesOnlyAfter250msWithoutValues)
{
    learn("cutoff", 74, 10);
    const int host = hostIndex("cutoff");

    // Each 100 ms gap is below the 250 ms quiet time, so the single gesture stays open. The extra
    // ticks bring no new values and add no changes.
    for (int value : { 20, 30, 40 })
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        feed({ cc(1, 74, value) });
        manager->timerCallback();
        manager->timerCallback();
    }

    EXPECT_EQ(recorder.count(GestureRecorder::Kind::begin, host), 1);
    EXPECT_EQ(recorder.count(GestureRecorder::Kind::end, host), 0);
    // Four changes: the learned 10, then 20, 30 and 40.
    EXPECT_EQ(recorder.count(GestureRecorder::Kind::change, host), 4);

    waitPastGestureTimeout();
    manager->timerCallback();
    EXPECT_EQ(recorder.count(GestureRecorder::Kind::end, host), 1);
    EXPECT_TRUE(recorder.balanced(host));

    // The next value opens a new gesture.
    feed({ cc(1, 74, 50) });
    manager->timerCallback();
    EXPECT_EQ(recorder.count(GestureRecorder::Kind::begin, host), 2);
}

TEST_F(MidiLearn, PedalsModeMessagesAndOtherMessagesAreNeverCapturedOrRouted)
{
    manager->startLearning(index("cutoff"));

    // Controllers 64 to 67 and mode messages 120, 121, 123 and 127 never qualify. Notes, pitch
    // wheel, pressure and program changes are not controllers at all.
    feed({ cc(1, 64, 127), cc(1, 65, 127), cc(1, 66, 127), cc(1, 67, 127), cc(1, 120, 0), cc(1, 121, 0),
           cc(1, 123, 0), cc(1, 127, 0), juce::MidiMessage::noteOn(1, 60, 0.5f), juce::MidiMessage::noteOff(1, 60),
           juce::MidiMessage::pitchWheel(1, 9000), juce::MidiMessage::channelPressureChange(1, 90),
           juce::MidiMessage::aftertouchChange(1, 60, 90), juce::MidiMessage::programChange(1, 5) });
    manager->timerCallback();

    EXPECT_EQ(manager->getLearnTarget(), index("cutoff")) << "still waiting";
    for (int c = 0; c < 128; ++c)
        EXPECT_EQ(manager->getParamForCC(c), -1) << c;

    // Controllers 63 and 68, either side of the pedals, qualify.
    feed({ cc(1, 63, 1) });
    manager->timerCallback();
    EXPECT_EQ(manager->getCCForParam(index("cutoff")), 63);
    learn("drive", 68);
    EXPECT_EQ(manager->getCCForParam(index("drive")), 68);

    // A pedal bound through the state still never routes.
    manager->bindCC(64, index("mix"));
    feed({ cc(1, 64, 127) });
    manager->timerCallback();
    EXPECT_FLOAT_EQ(tree.get("mix"), 0.5f);
}

TEST_F(MidiLearn, WhileLearningBoundControllersDoNotRoute)
{
    learn("resonance", 1, 0);
    manager->startLearning(index("drive"));
    // While learning, movement of a bound controller is taken as a capture, not as a value.
    feed({ cc(1, 1, 127) });
    manager->timerCallback();

    EXPECT_FLOAT_EQ(normalised("resonance"), 0.0f);
    EXPECT_EQ(manager->getCCForParam(index("drive")), 1) << "the moved controller was learned instead";
    EXPECT_EQ(manager->getCCForParam(index("resonance")), -1) << "and left its old parameter";
}

TEST_F(MidiLearn, BindingsStayOneToOne)
{
    learn("cutoff", 74);
    learn("cutoff", 75);
    EXPECT_EQ(manager->getCCForParam(index("cutoff")), 75);
    EXPECT_EQ(manager->getParamForCC(74), -1) << "the old controller is free";

    // Learning a controller that is already bound moves it to the new parameter.
    learn("drive", 75);
    EXPECT_EQ(manager->getCCForParam(index("drive")), 75);
    EXPECT_EQ(manager->getCCForParam(index("cutoff")), -1) << "the controller moved";

    // Retargeting while waiting drops a capture taken for the earlier target.
    manager->startLearning(index("mix"));
    feed({ cc(1, 20, 1) });
    // Switching targets before the tick discards the controller captured for mix, and the new
    // target keeps waiting.
    manager->startLearning(index("width"));
    manager->timerCallback();
    EXPECT_EQ(manager->getCCForParam(index("mix")), -1);
    EXPECT_EQ(manager->getCCForParam(index("width")), -1);
    EXPECT_EQ(manager->getLearnTarget(), index("width"));

    manager->cancelLearning();
    feed({ cc(1, 20, 1) });
    manager->timerCallback();
    EXPECT_EQ(manager->getLearnTarget(), -1);
    EXPECT_EQ(manager->getParamForCC(20), -1);
}

TEST_F(MidiLearn, BadIndicesAndControllersAreIgnored)
{
    manager->bindCC(5, index("drive"));

    // Controllers outside 0..127 and parameter indices outside 0..40 are ignored.
    for (auto [controller, param] : { std::pair { -1, 0 }, { 128, 0 }, { 1000, 0 }, { 6, -1 }, { 6, 41 }, { 6, 128 } })
        manager->bindCC(controller, param);

    for (int bad : { -1, 41, 128, -1000 })
    {
        manager->clearMapping(bad);
        EXPECT_EQ(manager->getCCForParam(bad), -1) << bad;
    }
    for (int bad : { -1, 128 })
        EXPECT_EQ(manager->getParamForCC(bad), -1) << bad;

    EXPECT_EQ(manager->getCCForParam(index("drive")), 5);
    for (int c = 0; c < 128; ++c)
        EXPECT_EQ(manager->getParamForCC(c), c == 5 ? index("drive") : -1) << c;

    // A capture for a target outside the list is dropped.
    manager->startLearning(41);
    feed({ cc(1, 30, 1) });
    manager->timerCallback();
    EXPECT_EQ(manager->getLearnTarget(), -1);
    EXPECT_EQ(manager->getParamForCC(30), -1);
}

TEST_F(MidiLearn, ClearingLeavesQueuedValuesAndOpenGesturesToRunOut)
{
    learn("resonance", 1);
    learn("drive", 2);

    feed({ cc(1, 1, 127), cc(1, 2, 127) });
    // Values for controllers 1 and 2 are already queued when the bindings are cleared.
    manager->clearMapping(index("resonance"));
    EXPECT_EQ(manager->getCCForParam(index("resonance")), -1);
    EXPECT_EQ(manager->getParamForCC(1), -1);
    EXPECT_EQ(manager->getCCForParam(index("drive")), 2);

    manager->clearAllMappings();
    EXPECT_EQ(manager->getCCForParam(index("drive")), -1);

    manager->timerCallback();
    // Queued values still apply after their bindings are gone.
    EXPECT_FLOAT_EQ(normalised("resonance"), 1.0f);
    EXPECT_FLOAT_EQ(normalised("drive"), 1.0f);

    waitPastGestureTimeout();
    manager->timerCallback();
    EXPECT_TRUE(recorder.balanced(hostIndex("resonance")));
    EXPECT_TRUE(recorder.balanced(hostIndex("drive")));
}

TEST_F(MidiLearn, DestructionEndsOpenGestures)
{
    learn("cutoff", 74, 100);
    learn("drive", 2, 100);
    // Both learned values opened gestures, so destroying the manager must close them.
    manager.reset();

    for (const char* id : { "cutoff", "drive" })
    {
        EXPECT_EQ(recorder.count(GestureRecorder::Kind::end, hostIndex(id)), 1) << id;
        EXPECT_TRUE(recorder.balanced(hostIndex(id))) << id;
    }
}

// Runs the message loop, which ends it for this process: keep this test last.
TEST_F(MidiLearn, DestructionFromAnotherThreadWhileTheTimerRuns)
{
    manager->bindCC(74, index("cutoff"));
    std::atomic<bool> applied { false };

    // This thread plays the host's audio thread while the main thread runs the dispatch loop that
    // fires the manager's timer.
    std::thread host([&] {
        // Play the audio thread until the manager's own timer has applied a value ...
        for (int i = 0; i < 2000 && ! applied; ++i)
        {
            // Alternating 127 and 0 every millisecond keeps the value changing and the gesture
            // open.
            feed({ cc(1, 74, i % 2 == 0 ? 127 : 0) });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            applied = recorder.count(GestureRecorder::Kind::begin, hostIndex("cutoff")) > 0;
        }

        // ... then destroy it while its timer keeps firing.
        manager.reset();
        // Ends runDispatchLoop on the main thread so the test can join this thread.
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    host.join();

    EXPECT_TRUE(applied);
    // A continuous stream of values makes a single gesture, which the destruction closes.
    EXPECT_EQ(recorder.count(GestureRecorder::Kind::begin, hostIndex("cutoff")), 1);
    EXPECT_TRUE(recorder.balanced(hostIndex("cutoff")));
}
