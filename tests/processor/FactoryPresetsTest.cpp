/*
 * Checks the factory preset table and how the preset manager applies it to a test parameter tree.
 * The table tests read the shared static list directly: names, categories, value counts, ranges
 * and a few signature values. The apply tests use a fixture over a temporary config home. They
 * move every parameter off its default, apply a preset by index, and compare each parameter with
 * the preset's value or, where the preset omits it, with its default. They also check the preset
 * name and the host gestures around each change.
 */
#include "processor/PresetManager.h"

#include "support/GestureRecorder.h"
#include "support/TempConfigHome.h"
#include "support/TestParameterTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>

namespace
{
const auto& presets() { return PresetManager::factory(); }

// Looks a preset up by name. A missing name records a failure and returns the first entry, so the
// caller still gets a valid reference and the test carries on.
const PresetManager::FactoryPreset& preset(const juce::String& name)
{
    for (const auto& p : presets())
        if (p.name == name)
            return p;

    ADD_FAILURE() << "no preset " << name;
    return presets().front();
}

// Returns the value the preset lists for the id, or nullopt when the preset leaves that parameter
// out.
std::optional<float> valueOf(const PresetManager::FactoryPreset& p, const juce::String& id)
{
    for (const auto& [paramId, value] : p.values)
        if (paramId == id)
            return value;
    return std::nullopt;
}

// Gives the default in the parameter's own units, such as 13 voices, rather than its normalised
// position.
float defaultOf(const juce::RangedAudioParameter& p) { return p.convertFrom0to1(p.getDefaultValue()); }

// A parameter holds its value as the framework snaps it: compare in the parameter's own units.
void expectHolds(TestParameterTree& tree, const juce::String& id, float expected)
{
    const auto& p = tree.parameter(id);
    // Round-tripping the expected value through the range snaps it the way the parameter would.
    // The tolerance grows with size: 0.001 at zero and about 1.235 for a cutoff of 1234.
    EXPECT_NEAR(tree.get(id), p.convertFrom0to1(p.convertTo0to1(expected)), 1.0e-3f * (1.0f + std::abs(expected)))
        << id.toStdString();
}

struct FactoryPresetApply : ::testing::Test
{
    // Members are built in declaration order, so the temporary home and the tree exist before the
    // manager that uses them and outlive it.
    TempConfigHome home;
    TestParameterTree tree;
    PresetManager manager { tree.apvts, "Quorvex", ".k7ss" };
};
} // namespace

TEST(FactoryPresets, TableHoldsTwentyThreePresetsInOrderWithTheirCategories)
{
    const std::vector<std::pair<const char*, const char*>> expected {
        { "K7 Init", "Init" },
        { "K7 Uplifting Lead", "Lead" },
        { "K7 Psy Lead", "Lead" },
        { "K7 Hyper Saw", "Lead" },
        { "K7 Full-On Psy Lead", "Lead" },
        { "K7 Analog Lead", "Lead" },
        { "K7 Creamy Lead", "Lead" },
        { "K7 Vibrato Lead", "Lead" },
        { "K7 Trance Pluck", "Pluck" },
        { "K7 Classic Pluck", "Pluck" },
        { "K7 Hard Trance Stab", "Pluck" },
        { "K7 Gated Trance Chords", "Pluck" },
        { "K7 Warm Pad", "Pad" },
        { "K7 Ethereal Pad", "Pad" },
        { "K7 Vintage Strings", "Pad" },
        { "K7 Warm Chords", "Pad" },
        { "K7 Offbeat Pump Pad", "Pad" },
        { "K7 Wobble Pad", "Pad" },
        { "K7 Tremolo Pad", "Pad" },
        { "K7 Bass", "Bass" },
        { "K7 Canonic Bass", "Bass" },
        { "K7 Riser FX", "FX" },
        { "K7 Noise Sweep", "FX" },
    };

    ASSERT_EQ(presets().size(), expected.size());
    // Equal addresses show that factory() hands out one shared table rather than a fresh copy.
    EXPECT_EQ(&PresetManager::factory(), &presets());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(presets()[i].name, expected[i].first) << i;
        EXPECT_EQ(presets()[i].category, expected[i].second) << i;
    }
}

TEST(FactoryPresets, EveryValueNamesAParameterOnceAndLiesInItsRange)
{
    TestParameterTree tree;

    for (const auto& p : presets())
    {
        const bool listsGate = p.name == "K7 Gated Trance Chords" || p.name == "K7 Offbeat Pump Pad"
                               || p.name == "K7 Canonic Bass";
        // 41 is the whole layout. The three gated presets list every parameter, and every other
        // preset lists five fewer.
        EXPECT_EQ(p.values.size(), listsGate ? 41u : 36u) << p.name;

        std::set<juce::String> seen;

        for (const auto& [id, value] : p.values)
        {
            // insert reports false for an id already seen, which catches a duplicate.
            EXPECT_TRUE(seen.insert(id).second) << p.name << " lists " << id << " twice";

            auto* parameter = tree.apvts.getParameter(id);
            ASSERT_NE(parameter, nullptr) << p.name << ": " << id;

            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE(value, range.start) << p.name << ": " << id;
            EXPECT_LE(value, range.end) << p.name << ": " << id;

            // Int, choice and bool parameters hold steps, so their values must be whole numbers.
            if (dynamic_cast<juce::AudioParameterFloat*>(parameter) == nullptr)
            {
                EXPECT_EQ(value, std::round(value)) << p.name << ": " << id << " must be a whole index";
            }
        }
    }
}

TEST(FactoryPresets, TableKeepsTheCharacterOfItsPresets)
{
    const auto& canonic = preset("K7 Canonic Bass");
    // The canonic bass preset lists the gate values but sets each of them to zero.
    for (const char* id : { "gateOn", "gatePattern", "gateRate", "gateDepth", "gateSmooth" })
        EXPECT_EQ(valueOf(canonic, id), 0.0f) << id;

    const auto& gated = preset("K7 Gated Trance Chords");
    EXPECT_EQ(valueOf(gated, "gatePattern"), 2.0f);
    EXPECT_EQ(valueOf(gated, "gateDepth"), 0.9f);
    EXPECT_EQ(valueOf(preset("K7 Offbeat Pump Pad"), "gateSmooth"), 0.45f);
    EXPECT_EQ(valueOf(preset("K7 Full-On Psy Lead"), "cutoff"), 12000.0f);
    EXPECT_EQ(valueOf(preset("K7 Warm Pad"), "release"), 4.0f);
    EXPECT_EQ(valueOf(preset("K7 Noise Sweep"), "envAmount"), 0.95f);

    for (const auto& p : presets())
    {
        const bool freeRunning = p.name == "K7 Riser FX" || p.name == "K7 Noise Sweep";
        EXPECT_EQ(valueOf(p, "lfoSync"), freeRunning ? 0.0f : 1.0f) << p.name;

        const bool tremolo = p.name == "K7 Tremolo Pad";
        EXPECT_EQ(valueOf(p, "lfoShape"), tremolo ? 1.0f : 0.0f) << p.name;
        // value_or(-1) makes an absent lfoAmp count as nonzero. Every non-tremolo preset must
        // therefore list it as zero, and the tremolo preset must list a nonzero amount.
        EXPECT_EQ(valueOf(p, "lfoAmp").value_or(-1.0f) != 0.0f, tremolo) << p.name;
    }

    EXPECT_EQ(valueOf(preset("K7 Riser FX"), "lfoRate"), 0.5f);
    EXPECT_EQ(valueOf(preset("K7 Noise Sweep"), "lfoRate"), 0.3f);
}

TEST_F(FactoryPresetApply, EveryPresetSetsItsValuesAndDefaultsTheRest)
{
    for (int i = 0; i < (int) presets().size(); ++i)
    {
        const auto& p = presets()[(size_t) i];

        // Start from values no preset uses, so a parameter that was not set shows.
        for (auto* parameter : tree.getParameters())
            parameter->setValueNotifyingHost(0.123f);

        // The index is a table position. The manager must set every listed value and return every
        // other parameter to its default.
        manager.applyFactoryPreset(i);

        for (auto* parameter : tree.getParameters())
        {
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&>(*parameter);
            expectHolds(tree, ranged.paramID, valueOf(p, ranged.paramID).value_or(defaultOf(ranged)));
        }

        // Applying a preset also sets the current preset name to the preset's own.
        EXPECT_EQ(manager.getCurrentPresetName(), p.name);
    }
}

TEST_F(FactoryPresetApply, InitIsNotTheDefaultsAndTurnsTheGateOff)
{
    // The gate is switched on and moved to pattern 4 first, so the checks below show Init turning
    // it off and restoring pattern 1.
    tree.set("gateOn", 1.0f);
    tree.set("gatePattern", 4.0f);
    manager.applyFactoryPreset(0);

    EXPECT_EQ(manager.getCurrentPresetName(), "K7 Init");
    // Init differs from the layout defaults: 7 voices where the default is 13, and no chorus or
    // reverb where the defaults are 0.35 and 0.2.
    expectHolds(tree, "voiceCount", 7.0f);
    expectHolds(tree, "spread", 0.6f);
    expectHolds(tree, "mix", 0.55f);
    expectHolds(tree, "drive", 0.1f);
    expectHolds(tree, "chorusMix", 0.0f);
    expectHolds(tree, "reverbMix", 0.0f);
    expectHolds(tree, "gateOn", 0.0f);
    expectHolds(tree, "gatePattern", 1.0f);
    expectHolds(tree, "gateRate", 1.0f);
    expectHolds(tree, "gateDepth", 0.9f);
    expectHolds(tree, "gateSmooth", 0.25f);
}

TEST_F(FactoryPresetApply, EachParameterChangesInsideItsOwnGesture)
{
    GestureRecorder recorder(tree);
    // Index 16 is one of the three presets that list all 41 values.
    manager.applyFactoryPreset(16);

    const int numParams = tree.getParameters().size();
    ASSERT_EQ(numParams, 41);

    for (int i = 0; i < numParams; ++i)
    {
        // Each host parameter index gets exactly one begin and one end, with at least one change
        // between them.
        EXPECT_EQ(recorder.count(GestureRecorder::Kind::begin, i), 1) << i;
        EXPECT_EQ(recorder.count(GestureRecorder::Kind::end, i), 1) << i;
        EXPECT_GE(recorder.count(GestureRecorder::Kind::change, i), 1) << i;
        EXPECT_TRUE(recorder.balanced(i)) << i;
    }
}

TEST_F(FactoryPresetApply, AnIndexOutsideTheTableChangesNothing)
{
    tree.set("cutoff", 1234.0f);
    manager.setCurrentPresetName("Mine");

    // 23 is one past the last index of the 23-entry table.
    for (int index : { -1, 23, 1000 })
    {
        manager.applyFactoryPreset(index);
        EXPECT_EQ(manager.getCurrentPresetName(), "Mine");
        expectHolds(tree, "cutoff", 1234.0f);
    }
}
