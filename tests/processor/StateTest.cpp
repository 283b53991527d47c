/*
 * Checks that saving and restoring the processor's state keeps its parameters, preset name and
 * MIDI-learn bindings, and that a refused state changes nothing. The helpers turn a processor into
 * a memory block or its XML and back, so each test can edit the saved XML and restore it. Bindings
 * takes a snapshot of every bound CC so two processors can be compared. The State fixture keeps
 * one processor across the restores of a test, so each check also sees what earlier restores left
 * behind. Later tests cover the CheckedXml limits, a second save of anything a restore accepted,
 * and a host that saves from inside an edit callback.
 */
#include "processor/CheckedXml.h"
#include "support/HostileInputs.h"
#include "support/ProcessorTestAccess.h"
#include "support/TempConfigHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <utility>

namespace
{
juce::MemoryBlock saveState(SuperSawVK7Processor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state;
}

std::unique_ptr<juce::XmlElement> savedXml(SuperSawVK7Processor& processor)
{
    const auto state = saveState(processor);
    return juce::AudioProcessor::getXmlFromBinary(state.getData(), (int) state.getSize());
}

void restore(SuperSawVK7Processor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation(state.getData(), (int) state.getSize());
}

void restoreXml(SuperSawVK7Processor& processor, const juce::XmlElement& xml)
{
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(xml, state);
    restore(processor, state);
}

// The saved state of the processor with its map text replaced (or removed, for null).
std::unique_ptr<juce::XmlElement> stateWithMap(SuperSawVK7Processor& processor, const char* map)
{
    // Removing the attribute, not setting it empty, is what tells a state with no map apart from a
    // state with an empty map.
    auto xml = savedXml(processor);
    if (map == nullptr)
        xml->removeAttribute("midiLearnMap");
    else
        xml->setAttribute("midiLearnMap", map);
    return xml;
}

// A snapshot of the parameter ID bound to each of the 128 CCs, in ascending CC order, so two
// snapshots are equal only if the same CCs map to the same IDs.
struct Bindings
{
    std::vector<std::pair<int, juce::String>> pairs;

    static Bindings of(SuperSawVK7Processor& processor)
    {
        Bindings b;
        // A CC whose lookup gives an empty ID counts as unbound and is left out, so an empty list
        // means there are no bindings at all.
        for (int cc = 0; cc < 128; ++cc)
            if (const auto id = processor.midiLearn.getParamID(processor.midiLearn.getParamForCC(cc)); id.isNotEmpty())
                b.pairs.emplace_back(cc, id);
        return b;
    }

    bool operator==(const Bindings& other) const { return pairs == other.pairs; }
};

// Lets gtest print a failing Bindings comparison as a cc=id; list.
std::ostream& operator<<(std::ostream& os, const Bindings& b)
{
    for (const auto& [cc, id] : b.pairs)
        os << cc << "=" << id << ";";
    return os;
}

// Expected pairs must be written in ascending CC order to compare equal with Bindings::of.
Bindings bindings(std::vector<std::pair<int, juce::String>> pairs)
{
    return { std::move(pairs) };
}

struct State : ::testing::Test
{
    // Finds the parameter's index from its ID, then binds the CC to that index.
    void bind(int cc, const char* id) { processor.midiLearn.bindCC(cc, processor.midiLearn.indexOf(id)); }

    SuperSawVK7Processor processor;
};
} // namespace

// A fresh processor saves a PARAMS root with one child per parameter (41 of them), the factory
// preset name, and a midiLearnMap attribute that is present even when empty.
TEST_F(State, SavesParametersPresetNameAndAnEmptyMap)
{
    setParameter(processor, "cutoff", 1234.0f);
    const auto xml = savedXml(processor);
    ASSERT_NE(xml, nullptr);

    EXPECT_EQ(xml->getTagName(), "PARAMS");
    EXPECT_EQ(xml->getStringAttribute("presetName"), "K7 Init");
    ASSERT_TRUE(xml->hasAttribute("midiLearnMap"));
    EXPECT_EQ(xml->getStringAttribute("midiLearnMap"), "");
    EXPECT_EQ(xml->getNumChildElements(), 41);

    auto* cutoff = xml->getChildByAttribute("id", "cutoff");
    ASSERT_NE(cutoff, nullptr);
    EXPECT_NEAR(cutoff->getDoubleAttribute("value"), 1234.0, 0.01);
}

// A state that has no presetName attribute gives Custom rather than keeping the current name.
TEST_F(State, AbsentPresetNameSavesAsCustom)
{
    auto xml = savedXml(processor);
    xml->removeAttribute("presetName");
    restoreXml(processor, *xml);
    EXPECT_EQ(savedXml(processor)->getStringAttribute("presetName"), "Custom");
}

TEST_F(State, RoundTripRestoresParametersNameAndBindingsIntoAnotherInstance)
{
    setParameter(processor, "oscModel", 3.0f);
    setParameter(processor, "release", 2.5f);
    setParameter(processor, "gateOn", 1.0f);
    processor.presetManager.setCurrentPresetName("Night Lead");
    // The CCs are bound out of order so the check below shows the map is written sorted by CC
    // number: 1, 20, 74.
    bind(74, "resonance");
    bind(1, "cutoff");
    bind(20, "lfoAmp");

    const auto state = saveState(processor);
    EXPECT_EQ(savedXml(processor)->getStringAttribute("midiLearnMap"), "1=cutoff;20=lfoAmp;74=resonance;");

    SuperSawVK7Processor other;
    restore(other, state);
    // Every parameter of the new instance must equal the source. The streamed ID names the
    // parameter that fails.
    for (auto* p : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        EXPECT_EQ(parameterValue(other, ranged->paramID), parameterValue(processor, ranged->paramID)) << ranged->paramID;
    }
    EXPECT_EQ(other.presetManager.getCurrentPresetName(), "Night Lead");
    EXPECT_EQ(Bindings::of(other), Bindings::of(processor));

    // Clearing the bindings first shows the restore rebuilds them from the map rather than leaving
    // the old ones in place.
    processor.midiLearn.clearAllMappings();
    restore(processor, state);
    EXPECT_EQ(Bindings::of(processor), bindings({ { 1, "cutoff" }, { 20, "lfoAmp" }, { 74, "resonance" } }));
}

TEST_F(State, MapIsRebuiltOnlyWhenTheStateCarriesOne)
{
    // With the map attribute removed, the CC 7 binding survives the restore. An empty map
    // attribute then clears every binding.
    bind(7, "drive");
    restoreXml(processor, *stateWithMap(processor, nullptr));
    EXPECT_EQ(Bindings::of(processor), bindings({ { 7, "drive" } }));

    restoreXml(processor, *stateWithMap(processor, ""));
    EXPECT_EQ(Bindings::of(processor), bindings({}));
}

TEST_F(State, MapEntriesThatCannotBeUsedAreSkippedOneByOne)
{
    // An accepted entry is a plain decimal CC, with no sign, no leading zeros and nothing
    // appended, and spaces around its parts are allowed. CCs 64 to 67, 120 and above, and negative
    // CCs are skipped, as are empty parts and unknown IDs. Each bad entry is skipped on its own
    // and the rest of the map is still read. A parameter named twice keeps only its later CC, and
    // a CC named twice keeps its later parameter.
    const std::pair<const char*, Bindings> cases[] = {
        { " 74 = resonance ;", bindings({ { 74, "resonance" } }) },
        { "x=cutoff;", bindings({}) },
        { "7x=cutoff;+7=cutoff;0x1=cutoff;1000=cutoff;0074=cutoff;", bindings({}) },
        { "64=cutoff;67=cutoff;120=cutoff;-1=cutoff;", bindings({}) },
        { "=cutoff;5;5=;5=nosuch;;", bindings({}) },
        { "0=drive;63=mix;68=width;119=gain;", bindings({ { 0, "drive" }, { 63, "mix" }, { 68, "width" }, { 119, "gain" } }) },
        { "10=cutoff;11=cutoff;", bindings({ { 11, "cutoff" } }) },
        { "10=cutoff;10=drive;", bindings({ { 10, "drive" } }) },
        { "x=cutoff;3=sustain;999=cutoff", bindings({ { 3, "sustain" } }) },
    };
    for (const auto& [map, expected] : cases)
    {
        // CC 40 is bound again before each case, so an expected list without 40 shows that any map
        // in the state replaces every old binding.
        bind(40, "attack");
        restoreXml(processor, *stateWithMap(processor, map));
        EXPECT_EQ(Bindings::of(processor), expected) << map;
    }
}

TEST_F(State, MissingOrNonFiniteValuesTakeTheirDefaults)
{
    setParameter(processor, "drift", 0.9f);
    setParameter(processor, "cutoff", 500.0f);
    setParameter(processor, "resonance", 0.9f);
    setParameter(processor, "spread", 0.1f);
    auto xml = savedXml(processor);

    // drift loses its child entirely, and cutoff and resonance get non-finite text. All three must
    // come back as their defaults, 0.3, 8000 and 0.25, not as the values set above.
    xml->removeChildElement(xml->getChildByAttribute("id", "drift"), true);
    xml->getChildByAttribute("id", "cutoff")->setAttribute("value", "nan");
    xml->getChildByAttribute("id", "resonance")->setAttribute("value", "inf");

    // spread is moved after the save, so the restore must bring back the saved 0.1 rather than
    // keep 0.2.
    setParameter(processor, "spread", 0.2f);
    restoreXml(processor, *xml);

    EXPECT_NEAR(parameterValue(processor, "drift"), 0.3f, 1.0e-6f);
    EXPECT_NEAR(parameterValue(processor, "cutoff"), 8000.0f, 0.01f);
    EXPECT_NEAR(parameterValue(processor, "resonance"), 0.25f, 1.0e-6f);
    EXPECT_NEAR(parameterValue(processor, "spread"), 0.1f, 1.0e-6f);
}

// A state written elsewhere may hold several children for one parameter: the last one is taken,
// as the framework takes it when a tree becomes the live state.
TEST_F(State, OfSeveralChildrenForOneParameterTheLastIsTaken)
{
    auto xml = savedXml(processor);
    xml->getChildByAttribute("id", "cutoff")->setAttribute("value", 500.0);
    // Two extra PARAM children follow the original cutoff child (500), so the restored value must
    // be 2000, the value of the last one.
    for (double value : { 1000.0, 2000.0 })
    {
        auto* child = xml->createNewChildElement("PARAM");
        child->setAttribute("id", "cutoff");
        child->setAttribute("value", value);
    }

    restoreXml(processor, *xml);
    EXPECT_NEAR(parameterValue(processor, "cutoff"), 2000.0f, 0.01f);
}

TEST_F(State, PresetNameLosesControlCharactersAndIsCapped)
{
    auto xml = savedXml(processor);
    // The newline, the tab, the 0x7f character and the carriage return are all dropped, and the
    // letters around them are joined.
    xml->setAttribute("presetName", juce::String("Lead\n\tOne") + juce::String::charToString(0x7f) + "\r");
    restoreXml(processor, *xml);
    EXPECT_EQ(processor.presetManager.getCurrentPresetName(), "LeadOne");

    const juce::String accented(juce::CharPointer_UTF8("\xc3\xa9"));
    // 500 copies of a two-byte character come back as exactly 128 copies.
    xml->setAttribute("presetName", juce::String::repeatedString(accented, 500));
    restoreXml(processor, *xml);
    EXPECT_EQ(processor.presetManager.getCurrentPresetName(), juce::String::repeatedString(accented, 128));

    // A name megabytes long is read once: what is kept comes from wherever it stands.
    xml->setAttribute("presetName", juce::String::repeatedString("\t", 1 << 20) + "Tail");
    restoreXml(processor, *xml);
    EXPECT_EQ(processor.presetManager.getCurrentPresetName(), "Tail");

    // Removing the name after a real one was set gives Custom again, not the previous name.
    xml->removeAttribute("presetName");
    restoreXml(processor, *xml);
    EXPECT_EQ(processor.presetManager.getCurrentPresetName(), "Custom");
}

TEST_F(State, UnreadableStatesChangeNothing)
{
    setParameter(processor, "cutoff", 2000.0f);
    bind(5, "mix");
    const auto before = savedXml(processor);

    // The root is well formed but not named PARAMS, so its preset name Other must not be taken.
    juce::XmlElement wrongRoot("PARAMETERS");
    wrongRoot.setAttribute("presetName", "Other");
    wrongRoot.setAttribute("midiLearnMap", "");
    juce::MemoryBlock wrongBlob;
    juce::AudioProcessor::copyXmlToBinary(wrongRoot, wrongBlob);

    auto truncated = saveState(processor);
    // Keeping a third of the saved bytes gives a block the restore must refuse.
    truncated.setSize(truncated.getSize() / 3);

    const juce::MemoryBlock garbage("not a state at all", 18);

    // A saved state with its name made of bytes that are not strict UTF-8.
    const auto withName = [&](const std::string& name) {
        auto text = before->toString(juce::XmlElement::TextFormat().singleLine()).toStdString();
        // 12 is the length of presetName=" (10 + 1 + 1), so at points at the first character of
        // the value, and the replace swaps out everything up to the closing quote.
        const auto at = text.find("presetName=\"") + 12;
        return HostileInputs::stateAround(text.replace(at, text.find('"', at) - at, name));
    };

    // Each state is built by HostileInputs, or is the saved state with a name whose bytes are not
    // strict UTF-8. The last one declares entities that expand into the preset name.
    const juce::MemoryBlock hostile[] = {
        HostileInputs::stateAround(HostileInputs::entityCutByInvalidUtf8()),
        HostileInputs::stateAround(HostileInputs::deepState()),
        HostileInputs::stateAround(HostileInputs::nestedInRoot(1 << 20, false)),
        HostileInputs::stateAround(HostileInputs::nestedInRoot(CheckedXml::maxDepth)),
        withName("\xc0\x80" + std::string(40, 'A')),
        withName("\xed\xa0\x80"),
        withName("\xf4\x90\x80\x80"),
        withName("Cut\xe2\x82"),
        HostileInputs::stateAround("<!DOCTYPE PARAMS [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                   "<PARAMS presetName=\"&b;\"/>"),
    };

    // Each plain unreadable block, the empty one included, must leave the saved XML equivalent to
    // what it was before.
    for (const auto& state : { wrongBlob, truncated, garbage, juce::MemoryBlock() })
    {
        restore(processor, state);
        EXPECT_TRUE(savedXml(processor)->isEquivalentTo(before.get(), false));
    }
    // Hostile states are also checked for bindings, since a refused state must leave the CC 5
    // binding alone. The index in the message names the entry that failed.
    for (size_t i = 0; i < std::size(hostile); ++i)
    {
        restore(processor, hostile[i]);
        EXPECT_TRUE(savedXml(processor)->isEquivalentTo(before.get(), false)) << "hostile state " << i;
        EXPECT_EQ(Bindings::of(processor), bindings({ { 5, "mix" } })) << "hostile state " << i;
    }
    // A null pointer with size zero must change nothing either.
    processor.setStateInformation(nullptr, 0);
    EXPECT_TRUE(savedXml(processor)->isEquivalentTo(before.get(), false));
}

namespace
{
// A root named "Deep" holding `count` items of the kind a limit counts; count 0 is the root alone.
std::string rootWith(const char* kind, int count)
{
    // Levels come from HostileInputs::nestedInRoot. For the other kinds, only the loop whose
    // condition names the kind runs: it adds attributes on the root, empty P children, or children
    // that each have a different name.
    if (std::string(kind) == "levels")
        return HostileInputs::nestedInRoot(count);

    std::string text = "<PARAMS presetName=\"Deep\"";
    for (int i = 0; std::string(kind) == "attributes" && i < count; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    text += ">";
    for (int i = 0; std::string(kind) == "elements" && i < count; ++i)
        text += "<P/>";
    for (int i = 0; std::string(kind) == "names" && i < count; ++i)
        text += "<n" + std::to_string(i) + "/>";
    return text + "</PARAMS>";
}
} // namespace

// Each limit on what a document may hold is reached and read; one more is refused.
TEST_F(State, DocumentsAreReadUpToEachLimitAndRefusedBeyondIt)
{
    // The root counts as a level and an element, its "presetName" as an attribute, and both names.
    const std::pair<const char*, int> limits[] = {
        { "levels", CheckedXml::maxDepth - 1 },
        { "elements", CheckedXml::maxElements - 1 },
        { "attributes", CheckedXml::maxAttributesPerElement - 1 },
        { "names", CheckedXml::maxNames - 2 },
    };

    for (const auto& [kind, most] : limits)
    {
        // Each limit is tried at the largest count that is still read, at one more, and at 26000,
        // far past every limit. Only the first may set the name to Deep. Setting Before each time
        // shows that a refused document leaves the name untouched.
        for (int count : { most, most + 1, 26000 })
        {
            processor.presetManager.setCurrentPresetName("Before");
            restore(processor, HostileInputs::stateAround(rootWith(kind, count)));
            EXPECT_EQ(processor.presetManager.getCurrentPresetName(), count == most ? "Deep" : "Before")
                << kind << " " << count;
        }
    }
}

// What the framework writes is read back exactly, names in any script and escapes included.
TEST_F(State, TextsWithEscapesAndAnyScriptRoundTrip)
{
    // The name holds characters that XML must escape, both kinds of quote, and multi-byte
    // characters of two, three and four bytes.
    const juce::String name(juce::CharPointer_UTF8("Nacht \"&\" <Lied> \xe5\xa4\x9c \xf0\x9f\x8e\xb9 'x'"));
    processor.presetManager.setCurrentPresetName(name);
    const auto state = saveState(processor);

    SuperSawVK7Processor other;
    restore(other, state);
    EXPECT_EQ(other.presetManager.getCurrentPresetName(), name);
}

// Whatever a restore accepts saves to a state and a preset file that are accepted again: only the
// plug-in's own content is kept, so unknown children or attributes, or a huge map text, cannot
// take the next save past what is read back.
TEST(StateRoundTrip, WhatARestoreAcceptsSavesToAStateAndAPresetThatLoadAgain)
{
    TempConfigHome home;
    const auto megabyte = juce::String::repeatedString("x", 1 << 20);

    // Each case alters a saved state in a way the restore still accepts. The state saved after
    // that restore must be read by CheckedXml, restore into a second instance, and survive a user
    // preset save and load.
    const std::pair<const char*, std::function<void(juce::XmlElement&)>> cases[] = {
        { "a thousand unknown children, half the parameters",
          [](juce::XmlElement& xml) {
              // Removing the first 20 children leaves those parameters out of the state, and 1000
              // unknown EXTRA children are added after the rest.
              for (int i = 0; i < 20; ++i)
                  xml.removeChildElement(xml.getChildElement(0), true);
              for (int i = 0; i < 1000; ++i)
                  xml.createNewChildElement("EXTRA")->setAttribute("n", i);
          } },
        { "a megabyte unknown attribute", [&](juce::XmlElement& xml) { xml.setAttribute("junk", megabyte); } },
        { "a megabyte attribute on a parameter",
          [&](juce::XmlElement& xml) { xml.getChildElement(3)->setAttribute("junk", megabyte); } },
        { "a megabyte map text", [&](juce::XmlElement& xml) { xml.setAttribute("midiLearnMap", "1=cutoff;" + juce::String::repeatedString(";", 1 << 20)); } },
        { "a megabyte preset name", [&](juce::XmlElement& xml) { xml.setAttribute("presetName", megabyte); } },
    };

    for (const auto& [what, change] : cases)
    {
        SCOPED_TRACE(what);
        SuperSawVK7Processor first;
        setParameter(first, "cutoff", 1234.0f);
        setParameter(first, "gateOn", 1.0f);
        auto xml = savedXml(first);
        change(*xml);
        // The altered state is restored into the instance that saved it. Its next save is the one
        // that must stay within what is read back.
        restoreXml(first, *xml);

        const auto state = saveState(first);
        ASSERT_NE(CheckedXml::parseBinary(state.getData(), (int) state.getSize()), nullptr);

        SuperSawVK7Processor second;
        // Before would remain only if the second instance refused the state.
        second.presetManager.setCurrentPresetName("Before");
        restore(second, state);
        EXPECT_EQ(second.presetManager.getCurrentPresetName(), first.presetManager.getCurrentPresetName());
        for (auto* parameter : first.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameter)->paramID;
            EXPECT_EQ(parameterValue(second, id), parameterValue(first, id)) << id;
        }

        // cutoff is moved between the save and the load, so the loaded preset must bring back the
        // first instance's value, and the bindings must match too.
        ASSERT_TRUE(second.presetManager.saveUserPreset("Round Trip"));
        setParameter(second, "cutoff", 500.0f);
        ASSERT_TRUE(second.presetManager.loadUserPreset("Round Trip"));
        EXPECT_EQ(parameterValue(second, "cutoff"), parameterValue(first, "cutoff"));
        EXPECT_EQ(Bindings::of(second), Bindings::of(first));
    }
}

namespace
{
// A host whose edit callback on the message thread waits for its own thread saving the project, as
// a host that saves before it records an undo step does. It waits a bounded time on the first
// callback of an operation, and keeps what that save wrote.
struct HostSavingFromItsEditCallback : juce::AudioProcessorListener
{
    explicit HostSavingFromItsEditCallback(SuperSawVK7Processor& p) : processor(p) { processor.addListener(this); }
    ~HostSavingFromItsEditCallback() override { processor.removeListener(this); }

    // Arms one save for the next callback and clears the results of the previous operation.
    void arm()
    {
        armed = true;
        saveFinishedInTime = false;
        save = {};
    }

    // Returns null when no callback came since arm. get waits for the save if it is still running.
    std::unique_ptr<juce::XmlElement> savedDuringTheOperation()
    {
        if (! save.valid())
            return nullptr;
        const auto state = save.get();
        return juce::AudioProcessor::getXmlFromBinary(state.getData(), (int) state.getSize());
    }

    // Either a value change or a gesture begin may be the first callback of an operation, so both
    // start the save.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { saveAndWait(); }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { saveAndWait(); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    void saveAndWait()
    {
        // exchange disarms on the first callback, so later callbacks in the same operation return
        // at once without another save.
        if (! std::exchange(armed, false))
            return;
        // launch::async runs the save on its own thread while this callback is still on the stack.
        // That thread can only finish if the processor lets its state be read during the callback.
        save = std::async(std::launch::async, [this] { return saveState(processor); });
        // The wait is bounded at two seconds, so a save that is blocked fails the check instead of
        // hanging the test.
        saveFinishedInTime = save.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    }

    SuperSawVK7Processor& processor;
    bool armed = false;
    bool saveFinishedInTime = false;
    std::future<juce::MemoryBlock> save;
};
} // namespace

// The plug-in tells the host of a pick's values with its state lock released, so the host's save
// runs at once, and it saves the whole of what was picked, never half of it.
TEST(StateWhileTheHostIsTold, AnEditCallbackWaitingForTheHostsSaveNeverWaitsForThePick)
{
    // Mine is saved with cutoff at 700 and its state is kept for the restore case. Factory preset
    // 3 then moves away from it, so each later operation changes something.
    TempConfigHome home;
    SuperSawVK7Processor processor;
    setParameter(processor, "cutoff", 700.0f);
    ASSERT_TRUE(processor.presetManager.saveUserPreset("Mine"));
    const auto mine = saveState(processor);
    processor.presetManager.applyFactoryPreset(3);

    HostSavingFromItsEditCallback host(processor);

    const std::pair<const char*, std::function<void()>> operations[] = {
        { "factory pick", [&] { processor.presetManager.applyFactoryPreset(5); } },
        { "user preset pick", [&] { ASSERT_TRUE(processor.presetManager.loadUserPreset("Mine")); } },
        { "factory pick again", [&] { processor.presetManager.applyFactoryPreset(9); } },
        { "restore", [&] { restore(processor, mine); } },
    };

    for (const auto& [what, operation] : operations)
    {
        SCOPED_TRACE(what);
        // Arming just before each operation ties the snapshot to that operation's first callback.
        host.arm();
        operation();

        EXPECT_TRUE(host.saveFinishedInTime);
        const auto during = host.savedDuringTheOperation();
        ASSERT_NE(during, nullptr);
        const auto after = savedXml(processor);
        // The save taken in the first callback must equal the state after the operation, so the
        // host never sees a pick only partly applied.
        EXPECT_TRUE(during->isEquivalentTo(after.get(), false)) << during->toString() << after->toString();
    }
}
