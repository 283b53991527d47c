#include "reference/ReferenceSawVoice.h"
#include "support/InstructionSetCases.h"
#include "support/VoiceRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// The engine against the frozen plain implementation: the same notes, settings and seeds must give
// the same samples, within 1e-4 of full scale, over each case (more than a second for most).
namespace
{
using ReferenceRig = BasicVoiceRig<reference::SuperSawVoice, reference::SuperSawSound>;

// A note event at a sample of the block that holds a given time.
struct Event
{
    double seconds;
    int sample;
    int note;
    float velocity; // 0 = note off
};

constexpr float tolerance = 1.0e-4f;
constexpr juce::int64 seed = 0x5eed1234;

struct Case
{
    std::string name;
    std::vector<std::pair<const char*, float>> settings;
    double rate = 48000.0;
    double seconds = 1.5; // rendered, the note stopped at 1.2 s
    int note = 52;        // held from the start
    int channels = 2;
    int blockSize = 256;
    int wheelAtStart = 8192;
    int wheelLater = -1;  // moved at 0.25 s
    bool lfoCurve = false; // a slow sine on the LFO bus instead of no LFO
    int voiceCountLater = 0; // set at 0.3 s and back to the case's value at 0.6 s
    int legatoNote = -1;     // played over the held note at 0.4 s
    int modelLater = -1;       // selected at 0.5 s
    bool secondSwitch = false; // model 0 again at 0.505 s, in the middle of that crossfade
    std::vector<int> chord{};  // played with the held note, each on a voice of its own
    float lfoPitchLater = -1.0f; // set at 0.35 s, while the notes are held
    int lateNote = -1;           // played on one more voice at 0.45 s
    std::vector<int> poisoned{}; // LFO samples of the block at 0.51 s that read NaN
    int resets = 1;              // safety resets the poison causes
    // The chord's notes start inside the first block, note k at sample 33 * (k + 1), and are
    // released inside the block at 1 s, note k at sample 41 * (k + 1): the voices start, update and
    // end at samples of their own.
    bool staggered = false;
    int numVoices = 0;    // fewer voices than notes steal; 0 = a voice per note
    int stolenNote = -1;  // played at sample 77 of the block at 0.45 s
    std::vector<int> chordStarts{};  // the chord's notes start at these samples of the first block
    std::vector<Event> events{};
    std::vector<std::pair<const char*, float>> later{}; // set at 0.33 s, while the notes are held
    bool roundRobin = false; // free voices taken in turn, so lanes are taken out of list order

    bool isPoisoned() const { return !poisoned.empty(); }
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<std::pair<const char*, float>> stack(int model, int saws)
{
    return {{"oscModel", (float) model}, {"voiceCount", (float) saws}, {"spread", 1.0f}, {"drift", 1.0f}};
}

std::vector<std::pair<const char*, float>> with(std::vector<std::pair<const char*, float>> base,
                                                std::vector<std::pair<const char*, float>> more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

std::vector<Case> cases()
{
    std::vector<Case> list;
    const char* const models[] = {"PRISM", "AMBER", "VELVET", "TOVAK"};
    for (int model = 0; model < 4; ++model)
        for (const int saws : {1, 7, 13})
            list.push_back({std::string(models[model]) + " " + std::to_string(saws) + " saws", stack(model, saws)});

    Case wheel{"pitch wheel", stack(0, 7)};
    wheel.wheelAtStart = 12000;
    wheel.wheelLater = 2000;
    list.push_back(wheel);

    Case lfoPitch{"LFO pitch, filter and amplitude", with(stack(3, 13), {{"lfoPitch", 1.0f}, {"lfoFilter", 0.6f}, {"lfoAmp", 0.5f}})};
    lfoPitch.lfoCurve = true;
    list.push_back(lfoPitch);

    Case legato{"legato note", stack(1, 7)};
    legato.legatoNote = 64;
    list.push_back(legato);

    Case crossfade{"model crossfade", with(stack(0, 13), {{"lfoPitch", 0.5f}})};
    crossfade.lfoCurve = true;
    crossfade.modelLater = 2;
    list.push_back(crossfade);

    Case restarted{"model change during a crossfade", stack(1, 9)};
    restarted.modelLater = 3;
    restarted.secondSwitch = true;
    list.push_back(restarted);

    // Voices on one held depth share their pitch ratios; moving the depth sets them gliding, and a
    // note started after the move begins on the new depth.
    Case chord{"LFO pitch on a chord, then moved", with(stack(0, 7), {{"lfoPitch", 0.4f}})};
    chord.lfoCurve = true;
    chord.chord = {55, 59, 64};
    chord.lfoPitchLater = 0.7f;
    chord.lateNote = 67;
    list.push_back(chord);

    // The NaN reaches the filter at an update; the next update finds the filter's state broken and
    // resets the voice in the middle of a run and of a crossfade.
    Case reset{"safety reset during a crossfade", with(stack(0, 13), {{"lfoFilter", 0.5f}, {"subLevel", 0.4f}})};
    reset.lfoCurve = true;
    reset.modelLater = 1;
    reset.poisoned = {16, 17, 18, 19, 20, 21, 22, 23};
    list.push_back(reset);

    // Sixteen voices fill every lane, two vectors of the widest set and eight of the narrowest.
    const std::vector<int> fifteen{40, 43, 45, 47, 50, 55, 57, 59, 60, 62, 64, 67, 69, 71, 74};
    Case full{"16 voices", with(stack(0, 7), {{"filterSlope", 1.0f}, {"drive", 0.3f}, {"lfoFilter", 0.3f}})};
    full.lfoCurve = true;
    full.seconds = 0.4;
    full.chord = fifteen;
    list.push_back(full);

    Case noisy{"16 voices with noise", with(stack(1, 7), {{"noiseLevel", 0.5f}, {"subLevel", 0.3f}})};
    noisy.seconds = 0.4;
    noisy.chord = fifteen;
    list.push_back(noisy);

    Case grown{"16 voices whose saws are added and taken away", with(stack(2, 7), {{"mix", 0.3f}})};
    grown.seconds = 0.75;
    grown.chord = fifteen;
    grown.voiceCountLater = 13;
    list.push_back(grown);

    Case staggered{"voices starting and ending inside blocks", with(stack(1, 5), {{"release", 0.05f}, {"noiseLevel", 0.2f}})};
    staggered.chord = {55, 59, 62, 64};
    staggered.staggered = true;
    list.push_back(staggered);

    Case stolen{"a voice stolen inside a block", with(stack(3, 7), {{"subLevel", 0.5f}})};
    stolen.chord = {57, 60};
    stolen.numVoices = 3;
    stolen.stolenNote = 72;
    list.push_back(stolen);

    // The one NaN reaches the filter of the one voice that updates on that sample; the others play on.
    Case oneReset{"one voice's reset while others play", with(stack(2, 9), {{"lfoFilter", 0.5f}})};
    oneReset.lfoCurve = true;
    oneReset.chord = {59, 62, 66};
    oneReset.staggered = true;
    oneReset.poisoned = {17};
    list.push_back(oneReset);

    // Voices 5 and 9 alone update on samples 3 and 6 of each cycle of 8: on SSE2 voice 5 is in the
    // second vector of lanes, on AVX2 voice 9.
    Case laterResets{"resets of voices past the first vector of lanes", with(stack(1, 7), {{"lfoFilter", 0.5f}})};
    laterResets.lfoCurve = true;
    laterResets.chord = {55, 57, 59, 60, 62, 64, 65, 67, 69};
    laterResets.chordStarts = {8, 16, 24, 32, 43, 48, 56, 64, 78};
    laterResets.poisoned = {3, 14};
    laterResets.resets = 2;
    list.push_back(laterResets);

    // Round robin: voice 2 takes the lanes voice 0 left earlier in the same block.
    Case handedOn{"a voice taking lanes another voice left in the same block", with(stack(2, 7), {{"noiseLevel", 0.2f}})};
    handedOn.roundRobin = true;
    handedOn.numVoices = 3;
    handedOn.events = {{0.3, 0, 59, 0.7f}, {0.5, 10, 52, 0.0f}, {0.5, 200, 64, 0.8f}};
    handedOn.settings.push_back({"release", 0.001f});
    list.push_back(handedOn);

    Case brief{"notes that start and end within one run", with(stack(0, 5), {{"attack", 0.001f}, {"release", 0.001f}})};
    brief.events = {{0.4, 5, 67, 0.9f}, {0.4, 9, 67, 0.0f}, {0.6, 70, 71, 0.9f}, {0.6, 72, 71, 0.0f}};
    list.push_back(brief);

    Case moving{"cutoff and resonance moving within runs", with(stack(3, 7), {{"cutoff", 500.0f}, {"resonance", 0.2f}})};
    moving.chord = {59, 64};
    moving.later = {{"cutoff", 4000.0f}, {"resonance", 0.9f}};
    list.push_back(moving);

    // With the side mix at 0 a new side saw's first smoothing step stays below the silence
    // threshold at 192 kHz; it must fade in all the same, having a target.
    for (const double rate : {48000.0, 192000.0})
    {
        Case added{"saws added while a note holds at " + std::to_string((int) rate / 1000) + " kHz", with(stack(0, 1), {{"mix", 0.0f}})};
        added.rate = rate;
        added.seconds = 0.75;
        added.voiceCountLater = 13;
        list.push_back(added);
    }

    // A saw's step is smallest for the lowest notes at the highest rates, where the wrap correction
    // divides by it: the note at the models' 20 Hz floor, its side saws and the LFO below it.
    for (const double rate : {44100.0, 192000.0})
    {
        Case low{"the lowest note at " + std::to_string((int) rate / 1000) + " kHz",
                 with(stack(rate > 100000.0 ? 0 : 3, 13), {{"lfoPitch", 1.0f}, {"cutoff", 12000.0f}})};
        low.rate = rate;
        low.note = 0;
        low.lfoCurve = true;
        low.seconds = 0.75;
        list.push_back(low);
    }

    Case slots{"slots fading out and back in", with(stack(2, 13), {{"mix", 0.8f}, {"width", 0.4f}})};
    slots.voiceCountLater = 4;
    list.push_back(slots);

    list.push_back({"12 dB, resonance, key tracking, drive",
                    with(stack(2, 7), {{"filterSlope", 0.0f}, {"resonance", 0.8f}, {"keytrack", 1.0f},
                                       {"drive", 0.7f}, {"cutoff", 900.0f}, {"envAmount", 0.6f}})});
    list.push_back({"24 dB, full resonance, key tracking, drive",
                    with(stack(3, 13), {{"filterSlope", 1.0f}, {"resonance", 1.0f}, {"keytrack", 0.5f},
                                        {"drive", 1.0f}, {"cutoff", 2500.0f}, {"envAmount", 1.0f}})});
    list.push_back({"sub and noise", with(stack(0, 7), {{"subLevel", 1.0f}, {"noiseLevel", 0.8f}})});

    Case low{"44.1 kHz", with(stack(0, 13), {{"subLevel", 0.5f}, {"filterSlope", 1.0f}})};
    low.rate = 44100.0;
    list.push_back(low);

    Case high{"96 kHz", with(stack(3, 13), {{"noiseLevel", 0.2f}, {"resonance", 0.5f}})};
    high.rate = 96000.0;
    list.push_back(high);

    Case mono{"mono output, odd blocks", with(stack(1, 13), {{"width", 1.0f}, {"drive", 0.4f}})};
    mono.channels = 1;
    mono.blockSize = 99;
    mono.rate = 44100.0;
    list.push_back(mono);

    Case tight{"tight and glides, short blocks", with(stack(0, 11), {{"tight", 1.0f}, {"mix", 0.2f}})};
    tight.blockSize = 13;
    tight.wheelLater = 9000;
    tight.lfoCurve = true;
    tight.settings.push_back({"lfoPitch", 0.3f});
    list.push_back(tight);
    return list;
}

// The case's seconds of a held note (or chord) with its events, in its blocks.
template <typename Rig>
RenderedAudio perform(const Case& c, int& voiceResets)
{
    const int notes = 1 + static_cast<int>(c.chord.size()) + (c.lateNote >= 0 ? 1 : 0) + static_cast<int>(c.events.size());
    Rig rig(c.rate, c.numVoices > 0 ? c.numVoices : notes);
    rig.seed(seed);
    rig.set("sustain", 0.8f);
    rig.set("release", 0.2f);
    for (const auto& [id, value] : c.settings)
        rig.set(id, value);
    if (c.lfoCurve)
    {
        rig.setLfo(0.0f);
        for (size_t i = 0; i < rig.lfoValues.size(); ++i)
            rig.lfoValues[i] = std::sin(juce::MathConstants<float>::twoPi * (float) i / 700.0f);
    }

    const auto at = [&](double seconds) { return static_cast<int>(seconds * c.rate); };
    rig.bend(c.wheelAtStart);
    rig.play(c.note, 0.9f);
    rig.synth.roundRobin = c.roundRobin;
    for (size_t k = 0; k < c.chord.size(); ++k)
    {
        if (!c.chordStarts.empty())
            rig.midi.addEvent(juce::MidiMessage::noteOn(1, c.chord[k], 0.7f), c.chordStarts[k]);
        else if (c.staggered)
            rig.midi.addEvent(juce::MidiMessage::noteOn(1, c.chord[k], 0.7f), 33 * (int) (k + 1));
        else
            rig.play(c.chord[k], 0.7f);
    }

    RenderedAudio out;
    const int total = at(c.seconds);
    int lastCount = 0;
    for (int done = 0; done < total; done += c.blockSize)
    {
        const auto crossed = [&](double seconds) { return done <= at(seconds) && at(seconds) < done + c.blockSize; };
        if (c.wheelLater >= 0 && crossed(0.25))
            rig.bend(c.wheelLater);
        if (c.voiceCountLater > 0 && crossed(0.3))
        {
            lastCount = static_cast<int>(rig.params.get("voiceCount"));
            rig.set("voiceCount", (float) c.voiceCountLater);
        }
        if (c.voiceCountLater > 0 && crossed(0.6))
            rig.set("voiceCount", (float) lastCount);
        if (c.lfoPitchLater >= 0.0f && crossed(0.35))
            rig.set("lfoPitch", c.lfoPitchLater);
        if (crossed(0.33))
            for (const auto& [id, value] : c.later)
                rig.set(id, value);
        for (const auto& e : c.events)
            if (crossed(e.seconds))
                rig.midi.addEvent(e.velocity > 0.0f ? juce::MidiMessage::noteOn(1, e.note, e.velocity)
                                                    : juce::MidiMessage::noteOff(1, e.note),
                                  e.sample);
        if (c.lateNote >= 0 && crossed(0.45))
            rig.play(c.lateNote, 0.8f);
        if (c.stolenNote >= 0 && crossed(0.45))
            rig.midi.addEvent(juce::MidiMessage::noteOn(1, c.stolenNote, 0.8f), 77);
        if (c.staggered && crossed(1.0))
            for (size_t k = 0; k < c.chord.size(); ++k)
                rig.midi.addEvent(juce::MidiMessage::noteOff(1, c.chord[k]), 41 * (int) (k + 1));
        if (c.legatoNote >= 0 && crossed(0.4))
            rig.play(c.legatoNote, 0.6f);
        if (c.modelLater >= 0 && crossed(0.5))
            rig.set("oscModel", (float) c.modelLater);
        if (c.secondSwitch && crossed(0.505))
            rig.set("oscModel", 0.0f);
        if (crossed(1.2))
            rig.stopAll();
        const bool poison = c.isPoisoned() && crossed(0.51);
        std::vector<float> kept;
        for (const int k : poison ? c.poisoned : std::vector<int>{})
        {
            kept.push_back(rig.lfoValues[(size_t) k]);
            rig.lfoValues[(size_t) k] = std::numeric_limits<float>::quiet_NaN();
        }
        rig.renderInto(out, std::min(c.blockSize, total - done), c.blockSize, c.channels);
        for (size_t k = 0; k < kept.size(); ++k)
            rig.lfoValues[(size_t) c.poisoned[k]] = kept[k];
    }
    voiceResets = rig.diag.voiceResets.load();
    return out;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (std::isnan(a[i]) && std::isnan(b[i]))
            continue; // the same broken sample on both sides
        const float d = std::abs(a[i] - b[i]);
        if (!(d <= largest))
            largest = d; // a NaN on one side only becomes the largest difference
    }
    return largest;
}

// The first sample that differs in any bit, NaN for NaN included; -1 when there is none.
int firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]) && !(std::isnan(a[i]) && std::isnan(b[i])))
            return (int) i;
    return -1;
}

float peak(const std::vector<float>& a)
{
    float p = 0.0f;
    for (const auto v : a)
        p = std::max(p, std::abs(v));
    return p;
}

// Every case on the instruction sets this machine runs (onInstructionSets): the voices rendered
// together hold the reference samples, and are bit for bit the voices rendered each alone.
using SuperSawEquivalence = OnInstructionSet<std::tuple<Case, InstructionSet>>;

TEST_P(SuperSawEquivalence, RendersTheReferenceSamples)
{
    const auto& c = std::get<0>(GetParam());
    int expectedResets = 0, actualResets = 0, aloneResets = 0;
    const auto expected = perform<ReferenceRig>(c, expectedResets);
    const auto actual = perform<VoiceRig>(c, actualResets);
    const auto alone = perform<AloneVoiceRig>(c, aloneResets);
    EXPECT_EQ(expectedResets, c.isPoisoned() ? c.resets : 0);
    EXPECT_EQ(actualResets, expectedResets);
    EXPECT_EQ(aloneResets, expectedResets);
    EXPECT_EQ(firstDifference(actual.left, alone.left), -1) << "left, voices rendered together and alone";
    EXPECT_EQ(firstDifference(actual.right, alone.right), -1) << "right, voices rendered together and alone";

    ASSERT_EQ(actual.left.size(), expected.left.size());
    ASSERT_EQ(actual.right.size(), expected.right.size());
    ASSERT_GT(peak(expected.left), 0.05f) << "the case must sound";

    const auto difference = std::max(largestDifference(expected.left, actual.left),
                                     largestDifference(expected.right, actual.right));
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", (double) difference);
    RecordProperty("largestDifference", text);
    EXPECT_LE(difference, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Cases, SuperSawEquivalence, ::testing::ValuesIn(onInstructionSets(cases())),
                         InstructionSetTestName());
} // namespace
