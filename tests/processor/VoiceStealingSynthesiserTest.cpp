/*
 * Tests VoiceStealingSynthesiser's choice of voice to steal, its agreement with
 * juce::Synthesiser's choices, its voice count taken without the lock, and its grouping of
 * SuperSawVoice objects. Most tests build synthesisers with makeSynth from silent LingeringVoice
 * objects and a sound that accepts every note and channel. Each MIDI event goes in at sample 0 of
 * its own renderNextBlock call, so note-ons, releases and steals happen in a known order, and
 * notesOf then reads the note each voice holds, or -1 for a free voice.
 */
#include "processor/VoiceStealingSynthesiser.h"
#include "support/VoiceRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace
{
struct AnySound : juce::SynthesiserSound
{
    bool appliesToNote(int) override { return true; }
    bool appliesToChannel(int) override { return true; }
};

// A voice whose release with tail-off lasts two rendered sub-blocks, so released voices linger.
struct LingeringVoice : juce::SynthesiserVoice
{
    // Rendered blocks left before a tail-off release frees the voice; 0 while holding or idle.
    int releaseLeft = 0;

    bool canPlaySound(juce::SynthesiserSound*) override { return true; }
    void startNote(int, float, juce::SynthesiserSound*, int) override { releaseLeft = 0; }
    void stopNote(float, bool allowTailOff) override
    {
        if (allowTailOff)
            releaseLeft = 2;
        else
            clearCurrentNote();
    }
    void pitchWheelMoved(int) override {}
    void controllerMoved(int, int) override {}
    void renderNextBlock(juce::AudioBuffer<float>&, int, int) override
    {
        // Counts down only while releasing, so the voice is freed on the second render after the
        // release.
        if (releaseLeft > 0 && --releaseLeft == 0)
            clearCurrentNote();
    }
    using juce::SynthesiserVoice::renderNextBlock;
};

template <typename Synth>
std::unique_ptr<Synth> makeSynth(int numVoices)
{
    auto synth = std::make_unique<Synth>();
    for (int i = 0; i < numVoices; ++i)
        synth->addVoice(new LingeringVoice());
    synth->addSound(new AnySound());
    // Stealing must be on, or a note-on that finds every voice busy would be dropped rather than
    // take a voice.
    synth->setNoteStealingEnabled(true);
    synth->setCurrentPlaybackSampleRate(48000.0);
    return synth;
}

std::vector<int> notesOf(const juce::Synthesiser& synth)
{
    std::vector<int> notes;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        notes.push_back(synth.getVoice(i)->getCurrentlyPlayingNote());
    return notes;
}

struct Stealing : ::testing::Test
{
    void play(juce::MidiMessage message)
    {
        juce::MidiBuffer midi;
        midi.addEvent(message, 0);
        synth->renderNextBlock(buffer, midi, 0, 16);
    }

    // Two channels of 16 samples; the audio itself is never read.
    juce::AudioBuffer<float> buffer { 2, 16 };
    std::unique_ptr<VoiceStealingSynthesiser> synth = makeSynth<VoiceStealingSynthesiser>(4);
};
} // namespace

TEST_F(Stealing, TakesTheOldestVoiceButSparesTheLowestAndHighestHeldNotes)
{
    // Four notes fill the four voices in order, so voice 0 holds 62, the oldest.
    for (int note : { 62, 48, 72, 60 })
        play(juce::MidiMessage::noteOn(1, note, 1.0f));

    // 62 is neither the lowest (48) nor the highest (72) held note, so its voice takes 65.
    play(juce::MidiMessage::noteOn(1, 65, 1.0f));
    EXPECT_EQ(notesOf(*synth), (std::vector<int> { 65, 48, 72, 60 }));

    // With 48 and 72 spared, 60 is now the oldest remaining, so voice 3 takes 67.
    play(juce::MidiMessage::noteOn(1, 67, 1.0f));
    EXPECT_EQ(notesOf(*synth), (std::vector<int> { 65, 48, 72, 67 }));
}

TEST_F(Stealing, PrefersTheSameNoteThenReleasedThenPedalHeldVoices)
{
    for (int note : { 50, 55, 60, 65 })
        play(juce::MidiMessage::noteOn(1, note, 1.0f));

    // A repeated 60 restarts on the voice already playing 60 instead of stealing another.
    play(juce::MidiMessage::noteOn(1, 60, 1.0f));
    EXPECT_EQ(notesOf(*synth), (std::vector<int> { 50, 55, 60, 65 }));

    // With the sustain pedal down, releasing 55 leaves its voice held only by the pedal, and 58
    // takes that voice ahead of keys still held.
    play(juce::MidiMessage::controllerEvent(1, 64, 127));
    play(juce::MidiMessage::noteOff(1, 55));
    play(juce::MidiMessage::noteOn(1, 58, 1.0f));
    EXPECT_EQ(notesOf(*synth), (std::vector<int> { 50, 58, 60, 65 }));
}

TEST_F(Stealing, WithOnlyTwoHeldNotesTheTopOneGoes)
{
    // Two held notes are each both lowest and highest; the test expects 80, the top one, to go.
    synth = makeSynth<VoiceStealingSynthesiser>(2);
    play(juce::MidiMessage::noteOn(1, 40, 1.0f));
    play(juce::MidiMessage::noteOn(1, 80, 1.0f));
    play(juce::MidiMessage::noteOn(1, 60, 1.0f));
    EXPECT_EQ(notesOf(*synth), (std::vector<int> { 40, 60 }));
}

// The same random performance through the framework's synthesizer and this one puts every note
// on the same voice.
TEST(VoiceStealingSynthesiser, ChoosesExactlyAsTheFrameworkDoes)
{
    auto reference = makeSynth<juce::Synthesiser>(6);
    auto stealing = makeSynth<VoiceStealingSynthesiser>(6);
    juce::AudioBuffer<float> buffer(2, 32);
    // A fixed seed gives the same 3000-step performance on every run.
    juce::Random random(42);

    for (int step = 0; step < 3000; ++step)
    {
        juce::MidiBuffer midi;
        const int note = 40 + random.nextInt(30);
        const int kind = random.nextInt(10);
        // About half note-ons and four tenths note-offs on channel 1 or 2, and one tenth sustain
        // pedal changes.
        if (kind < 5)
            midi.addEvent(juce::MidiMessage::noteOn(1 + random.nextInt(2), note, 0.8f), 0);
        else if (kind < 9)
            midi.addEvent(juce::MidiMessage::noteOff(1 + random.nextInt(2), note), 0);
        else
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, random.nextBool() ? 127 : 0), 0);

        // Both synthesisers get the same MIDI each step, so the first differing voice choice fails
        // at the step it happens.
        reference->renderNextBlock(buffer, midi, 0, 32);
        stealing->renderNextBlock(buffer, midi, 0, 32);
        ASSERT_EQ(notesOf(*stealing), notesOf(*reference)) << "step " << step;
    }
}

// The synthesiser's lock, opened to the test.
struct LockedSynthesiser : VoiceStealingSynthesiser
{
    using juce::Synthesiser::lock;
};

// The audio thread counts the sounding voices after every block: the count takes no lock, so a
// thread holding the synthesiser's lock cannot hold it up.
TEST(VoiceStealingSynthesiser, CountsSoundingVoicesWithoutTheLock)
{
    auto synth = makeSynth<LockedSynthesiser>(4);
    juce::AudioBuffer<float> buffer(2, 16);
    juce::MidiBuffer notes;
    for (int note : { 50, 55, 60 })
        notes.addEvent(juce::MidiMessage::noteOn(1, note, 1.0f), 0);
    synth->renderNextBlock(buffer, notes, 0, 16);

    std::promise<void> locked, done;
    // Holds the lock until done is signalled or 10 s pass, so a count that needed the lock would
    // stall for that long.
    std::thread holder([&] {
        const juce::ScopedLock hold(synth->lock);
        locked.set_value();
        done.get_future().wait_for(std::chrono::seconds(10));
    });
    // Counting starts only once the lock is certainly held.
    locked.get_future().wait();

    auto count = std::async(std::launch::async, [&] { return synth->countActiveVoices(); });
    // 5 s is well inside the holder's 10 s, so a count that waited on the lock times out here.
    const bool answered = count.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Released and joined before asserting, because a failing ASSERT returns early and destroying
    // a still-joinable std::thread terminates the program.
    done.set_value();
    holder.join();
    ASSERT_TRUE(answered);
    // Three notes were started and none released, so three voices sound.
    EXPECT_EQ(count.get(), 3);
}

// However a super-saw voice comes in, through this synthesiser or through the framework's own
// interface, the synthesiser puts it in one of its voice groups when its rate is set, where it sounds
// bit for bit as it would alone; one added after that renders alone, and sounds all the same.
TEST(VoiceStealingSynthesiser, GroupsSuperSawVoicesHoweverTheyWereAdded)
{
    VoiceRig together(48000.0, 0);
    juce::Synthesiser& framework = together.synth;
    for (int i = 0; i < 3; ++i)
        framework.addVoice(new SuperSawVoice(together.params.apvts, together.lfoBus, together.pitchRatios, together.diag));
    // The rate is set only after all three voices are in, which is when the test expects them to
    // be grouped.
    together.prepare(48000.0);
    AloneVoiceRig alone(48000.0, 3);
    // Both rigs get the same seed, so the two renders can be compared bit for bit.
    together.seed(7);
    alone.seed(7);

    const auto* group = together.voice(0).renderingGroup();
    ASSERT_NE(group, nullptr);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(together.voice(i).renderingGroup(), group) << "voice " << i;

    for (const int note : {48, 55, 60})
    {
        together.play(note);
        alone.play(note);
    }
    // Three notes on three grouped voices must equal the same notes on three voices rendered
    // alone.
    const auto a = together.render(2048), b = alone.render(2048);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);

    framework.addVoice(new SuperSawVoice(together.params.apvts, together.lfoBus, together.pitchRatios, together.diag));
    // Added and prepared after the rate was set, so it must get no shared group.
    together.voice(3).prepare(48000.0);
    EXPECT_NE(together.voice(3).renderingGroup(), group);
    together.play(72);
    together.render(2048);
    EXPECT_EQ(together.voice(3).getCurrentlyPlayingNote(), 72);
    EXPECT_GT(together.voice(3).amplitudeLevel(), 0.5f) << "a voice added late renders alone";
}
