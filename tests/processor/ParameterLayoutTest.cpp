/*
 * Pins the parameter layout the test tree builds against a table of 41 rows in layout order: id,
 * name, kind, range, skew, default, value text and choice lists. Further tests cover the saved
 * state tree, worked points on skewed ranges, host-typed text clamped into range, and the host IDs
 * a VST3 wrapper derives by hashing each parameter id. Row helpers fill the common shapes, so each
 * table entry fits on one line.
 */
#include "processor/ValueTexts.h"
#include "support/TestParameterTree.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
// Names the JUCE parameter class a row expects. The switch below checks each class differently.
enum class Kind { Float, Int, Choice, Bool };

using ToText = juce::String (*)(float, int);

// One expected parameter. start, end and skew describe the normalisable range in the parameter's
// own units.
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, skew;
    float defaultValue; // own units; a choice's index, a bool's 0 or 1
    ToText toText;      // float parameters only
    std::vector<const char*> choices;
};

// A linear 0..1 float shown as a percentage.
Row percent(const char* id, const char* name, float def) { return { id, name, Kind::Float, 0.0f, 1.0f, 1.0f, def, fmtPercent, {} }; }
// A time from 0.001 up to end, skewed by 0.3 so that short times get more of the travel.
Row timeRow(const char* id, const char* name, float end, float def) { return { id, name, Kind::Float, 0.001f, end, 0.3f, def, fmtTime, {} }; }
Row choice(const char* id, const char* name, float def, std::vector<const char*> choices)
{
    // A choice ranges over indices 0 to count minus 1, such as 0..3 for four models.
    return { id, name, Kind::Choice, 0.0f, float(choices.size() - 1), 1.0f, def, nullptr, std::move(choices) };
}
Row toggle(const char* id, const char* name, bool def) { return { id, name, Kind::Bool, 0.0f, 1.0f, 1.0f, def ? 1.0f : 0.0f, nullptr, {} }; }

const std::vector<Row>& table()
{
    // Built on first use. The rows must stay in layout order, because the test compares them by
    // position.
    static const std::vector<Row> rows {
        { "voiceCount", "Voices", Kind::Int, 1.0f, 13.0f, 1.0f, 13.0f, nullptr, {} },
        choice("oscModel", "Osc Model", 0, { "PRISM", "AMBER", "VELVET", "TOVAK" }),
        percent("spread", "Detune", 0.45f),
        percent("mix", "Mix", 0.5f),
        percent("width", "Width", 1.0f),
        percent("subLevel", "Sub Level", 0.25f),
        percent("noiseLevel", "Noise", 0.0f),
        percent("tight", "Tight", 0.5f),
        percent("drift", "Drift", 0.3f),
        { "cutoff", "Cutoff", Kind::Float, 20.0f, 12000.0f, 0.25f, 8000.0f, fmtHz, {} },
        percent("resonance", "Resonance", 0.25f),
        percent("drive", "Drive", 0.0f),
        percent("keytrack", "Key Track", 0.5f),
        percent("envAmount", "Env Amount", 0.35f),
        choice("filterSlope", "Filter Slope", 1, { "12 dB", "24 dB" }),
        timeRow("attack", "Attack", 5.0f, 0.005f),
        timeRow("decay", "Decay", 5.0f, 0.25f),
        percent("sustain", "Sustain", 0.7f),
        timeRow("release", "Release", 8.0f, 0.4f),
        timeRow("fAttack", "F Attack", 5.0f, 0.005f),
        timeRow("fDecay", "F Decay", 5.0f, 0.35f),
        percent("fSustain", "F Sustain", 0.3f),
        timeRow("fRelease", "F Release", 8.0f, 0.4f),
        toggle("gateOn", "Gate On", false),
        choice("gatePattern", "Gate Pattern", 1, { "Offbeat", "3-3-2", "Rolling", "Stutter", "Staccato", "Half-time" }),
        choice("gateRate", "Gate Rate", 1, { "1/8", "1/16", "1/32" }),
        percent("gateDepth", "Gate Depth", 0.9f),
        percent("gateSmooth", "Gate Smooth", 0.25f),
        percent("chorusMix", "Chorus Mix", 0.35f),
        { "chorusRate", "Chorus Rate", Kind::Float, 0.05f, 3.0f, 0.5f, 0.6f, fmtLfoHz, {} },
        percent("chorusDepth", "Chorus Depth", 0.5f),
        percent("reverbMix", "Reverb Mix", 0.2f),
        percent("reverbSize", "Reverb Size", 0.7f),
        { "lfoRate", "LFO Rate", Kind::Float, 0.05f, 20.0f, 0.5f, 5.0f, fmtLfoHz, {} },
        toggle("lfoSync", "LFO Sync", true),
        choice("lfoDivision", "LFO Division", 3, { "1/1", "1/2", "1/4", "1/8", "1/16", "1/4T", "1/8T", "1/16T", "1/4.", "1/8." }),
        choice("lfoShape", "LFO Shape", 0, { "Sine", "Tri", "Saw", "Square", "S&H" }),
        percent("lfoPitch", "LFO Pitch", 0.0f),
        percent("lfoFilter", "LFO Filter", 0.0f),
        percent("lfoAmp", "LFO Amp", 0.0f),
        { "gain", "Gain", Kind::Float, 0.0f, 1.0f, 1.0f, 0.7f, fmtGain, {} },
    };
    return rows;
}

// The ID the VST3 wrapper gives a parameter: JUCE's 32-bit string hash with the top bit cleared.
juce::uint32 hostParameterId(const juce::String& id)
{
    return static_cast<juce::uint32>(id.hashCode()) & 0x7fffffffu;
}
} // namespace

TEST(ParameterLayout, EveryParameterMatchesTheTableInOrder)
{
    TestParameterTree tree;
    const auto& params = tree.getParameters();
    const auto& rows = table();
    ASSERT_EQ(params.size(), static_cast<int>(rows.size()));
    // Both sizes are checked, so a table and a layout that shrank together still fail.
    ASSERT_EQ(rows.size(), 41u);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE(row.id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*>(params[static_cast<int>(i)]);
        ASSERT_NE(param, nullptr);

        EXPECT_EQ(param->getParameterID(), row.id);
        EXPECT_EQ(param->getVersionHint(), 1);
        EXPECT_EQ(param->getName(100), row.name);
        EXPECT_EQ(param->getLabel(), "");
        EXPECT_TRUE(param->isAutomatable());
        EXPECT_FALSE(param->isMetaParameter());
        // Every parameter is an automatable generic parameter with no unit label.
        EXPECT_EQ(param->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ(tree.apvts.getParameter(row.id), param);

        const auto& range = param->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, row.start);
        EXPECT_FLOAT_EQ(range.end, row.end);
        EXPECT_FLOAT_EQ(range.skew, row.skew);
        EXPECT_FALSE(range.symmetricSkew);
        // The default is checked both as the parameter reports it and as the tree's value holds
        // it.
        EXPECT_FLOAT_EQ(param->convertFrom0to1(param->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ(tree.get(row.id), row.defaultValue);

        switch (row.kind)
        {
            case Kind::Float:
            {
                ASSERT_NE(dynamic_cast<juce::AudioParameterFloat*>(param), nullptr);
                // Interval 0 marks a continuous range, which takes JUCE's default step count.
                EXPECT_FLOAT_EQ(range.interval, 0.0f);
                EXPECT_EQ(param->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
                // The default's text must match the row's formatter, such as fmtHz for cutoff at
                // 8000.
                EXPECT_EQ(param->getText(param->getDefaultValue(), 0), row.toText(row.defaultValue, 0));
                break;
            }
            case Kind::Int:
                ASSERT_NE(dynamic_cast<juce::AudioParameterInt*>(param), nullptr);
                // 1 to 13 voices makes 13 steps.
                EXPECT_EQ(param->getNumSteps(), 13);
                EXPECT_EQ(param->getText(param->getDefaultValue(), 0), "13");
                break;
            case Kind::Choice:
            {
                auto* choiceParam = dynamic_cast<juce::AudioParameterChoice*>(param);
                // A failed ASSERT ends the whole test, because the choices below are read through
                // this pointer.
                ASSERT_NE(choiceParam, nullptr);
                EXPECT_EQ(param->getNumSteps(), static_cast<int>(row.choices.size()));
                ASSERT_EQ(choiceParam->choices.size(), static_cast<int>(row.choices.size()));
                for (size_t c = 0; c < row.choices.size(); ++c)
                {
                    EXPECT_EQ(choiceParam->choices[static_cast<int>(c)], row.choices[c]);
                    // Each index, converted to normalised, must show its own choice text.
                    EXPECT_EQ(param->getText(param->convertTo0to1(float(c)), 0), row.choices[c]);
                }
                break;
            }
            case Kind::Bool:
            {
                EXPECT_TRUE(param->isBoolean());
                EXPECT_TRUE(param->isDiscrete());
                EXPECT_EQ(param->getNumSteps(), 2);
                // The text switches to On at exactly 0.5 normalised.
                EXPECT_EQ(param->getText(0.0f, 0), "Off");
                EXPECT_EQ(param->getText(0.49f, 0), "Off");
                EXPECT_EQ(param->getText(0.5f, 0), "On");
                EXPECT_EQ(param->getText(1.0f, 0), "On");
                // Words map to on or off whatever their case. "2" reads as on, while "0" and
                // "maybe" read as off.
                for (const auto& [text, value] : { std::pair { "ON", 1.0f }, { "yes", 1.0f }, { "True", 1.0f },
                                                   { "off", 0.0f }, { "No", 0.0f }, { "false", 0.0f },
                                                   { "2", 1.0f }, { "0", 0.0f }, { "maybe", 0.0f } })
                    EXPECT_EQ(param->getValueForText(text), value) << text;

                // Whatever a host sends, it holds exactly on or off, and so does the value the
                // audio thread reads.
                const auto before = param->getValue();
                for (const auto& [sent, held] : { std::pair { 0.72f, 1.0f }, { 0.09f, 0.0f }, { 0.5f, 1.0f },
                                                  { 0.4999f, 0.0f } })
                {
                    param->setValueNotifyingHost(sent);
                    // 0.5 holds as on and 0.4999 as off, both in the parameter and in the atomic.
                    EXPECT_EQ(param->getValue(), held) << sent;
                    EXPECT_EQ(tree.apvts.getRawParameterValue(row.id)->load(), held) << sent;
                }
                // Restores the starting value so the parameter leaves the loop as it entered.
                param->setValueNotifyingHost(before);
                break;
            }
        }
    }
}

TEST(ParameterLayout, StateTreeKeepsOneChildPerParameterInItsOwnUnits)
{
    TestParameterTree tree;
    const auto state = tree.apvts.copyState();
    EXPECT_EQ(state.getType().toString(), "PARAMS");
    ASSERT_EQ(state.getNumChildren(), 41);

    const auto cutoff = state.getChildWithProperty("id", "cutoff");
    ASSERT_TRUE(cutoff.isValid());
    EXPECT_EQ(cutoff.getType().toString(), "PARAM");
    // Children store values in their own units: cutoff holds 8000, not its normalised 0.903, and
    // filterSlope holds its index 1.
    EXPECT_FLOAT_EQ(static_cast<float>(cutoff.getProperty("value")), 8000.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(state.getChildWithProperty("id", "filterSlope").getProperty("value")), 1.0f);
}

TEST(ParameterLayout, SkewedRangesPlaceTheirWorkedPoints)
{
    TestParameterTree tree;
    struct Point { const char* id; float normalised; float value; float tolerance; };
    // Each value follows start + (end - start) * n^(1 / skew). For cutoff at 0.5 that gives 20 +
    // 11980 * 0.5^4 = 768.75, and for chorusRate 0.05 + 2.95 * 0.25 = 0.7875.
    const Point points[] {
        { "cutoff", 0.5f, 768.75f, 0.01f },
        { "cutoff", 1.0f, 12000.0f, 0.01f },
        { "cutoff", 0.0f, 20.0f, 0.0001f },
        { "attack", 0.5f, 0.497f, 0.001f },
        { "release", 0.5f, 0.795f, 0.001f },
        { "chorusRate", 0.5f, 0.7875f, 0.0001f },
        { "lfoRate", 0.5f, 5.0375f, 0.0001f },
        { "gain", 0.5f, 0.5f, 0.0f },
    };
    for (const auto& p : points)
    {
        SCOPED_TRACE(juce::String(p.id) + " at " + juce::String(p.normalised));
        tree.parameter(p.id).setValueNotifyingHost(p.normalised);
        EXPECT_NEAR(tree.get(p.id), p.value, p.tolerance);
    }
    // In the other direction, (7980 / 11980)^0.25 puts the 8000 Hz default near 0.903.
    EXPECT_NEAR(tree.parameter("cutoff").convertTo0to1(8000.0f), 0.903f, 0.001f);
}

TEST(ParameterLayout, TextsTypedIntoTheHostAreClampedIntoTheRange)
{
    TestParameterTree tree;
    struct Case { const char* id; const char* text; float value; };
    // Out-of-range numbers land at the nearer end, such as "20 s" at release's 8 s. Text with no
    // number lands at the start, such as 20 Hz for cutoff.
    const Case cases[] {
        { "spread", "-20", 0.0f },
        { "cutoff", "no digits", 20.0f },
        { "cutoff", "8 kHz", 8000.0f },
        { "attack", "abc", 0.001f },
        { "release", "20 s", 8.0f },
        { "gain", "-inf dB", 0.0f },
        { "gain", "+12 dB", 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " <- " + c.text);
        auto& param = tree.parameter(c.id);
        // The tolerance scales with the expected value, so a zero expectation must match exactly.
        EXPECT_NEAR(param.convertFrom0to1(param.getValueForText(c.text)), c.value, c.value * 1.0e-5f);
    }
}

TEST(ParameterLayout, HostIdsAreTheWrappersHashOfTheParameterId)
{
    struct Case { const char* id; juce::uint32 hostId; };
    // Fixed IDs the wrapper is expected to report. Renaming a parameter id changes its host ID.
    const Case cases[] {
        { "voiceCount", 606629629u },
        { "oscModel", 2070930282u },
        { "cutoff", 798419949u },
        { "gateOn", 894455818u },
        { "lfoDivision", 151138818u },
        { "gain", 3165055u },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostParameterId(c.id), c.hostId) << c.id;

    // The wrapper needs every parameter's host ID to be distinct.
    TestParameterTree tree;
    std::set<juce::uint32> ids;
    for (auto* param : tree.getParameters())
        ids.insert(hostParameterId(dynamic_cast<juce::AudioProcessorParameterWithID*>(param)->getParameterID()));
    // 41 distinct IDs means no two parameter ids hash alike.
    EXPECT_EQ(ids.size(), 41u);
}
