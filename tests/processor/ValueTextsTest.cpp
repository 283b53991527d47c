/*
 * Tests the value-to-text and text-to-value functions used by the float parameters: first through
 * tables of single conversions, then through every float parameter in a test parameter tree. Each
 * table row carries a kind so a failure message names the conversion. The formatting functions
 * take a maximum length, and the cases show 0 and -1 leaving the text whole.
 */
#include "processor/ValueTexts.h"
#include "support/TestParameterTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using ToText = juce::String (*)(float, int);
using FromText = float (*)(const juce::String&);

struct TextCase { const char* kind; ToText toText; float value; const char* text; };
struct ValueCase { const char* kind; FromText fromText; const char* text; float value; };

// Hz switches to two-decimal kHz at 1000, and 999.5 rounds up to "1000 Hz"; time shows one decimal
// below 10 ms, whole ms below 1 s and two-decimal seconds from 1 s; gain texts are 40·log10 of the
// value (0.5 gives -12.0 dB), with values below 0.001 shown as -inf.
const TextCase textCases[] {
    { "percent", fmtPercent, 0.45f, "45 %" },
    { "percent", fmtPercent, 0.125f, "12 %" },
    { "percent", fmtPercent, 0.015f, "2 %" },
    { "percent", fmtPercent, 0.005f, "0 %" },
    { "percent", fmtPercent, 0.999f, "100 %" },
    { "percent", fmtPercent, 0.0f, "0 %" },
    { "hz", fmtHz, 20.0f, "20 Hz" },
    { "hz", fmtHz, 768.75f, "769 Hz" },
    { "hz", fmtHz, 999.4f, "999 Hz" },
    { "hz", fmtHz, 999.5f, "1000 Hz" },
    { "hz", fmtHz, 1000.0f, "1.00 kHz" },
    { "hz", fmtHz, 12000.0f, "12.00 kHz" },
    { "time", fmtTime, 0.001f, "1.0 ms" },
    { "time", fmtTime, 0.00999f, "10.0 ms" },
    { "time", fmtTime, 0.01f, "10 ms" },
    { "time", fmtTime, 0.25f, "250 ms" },
    { "time", fmtTime, 0.9996f, "1000 ms" },
    { "time", fmtTime, 1.0f, "1.00 s" },
    { "time", fmtTime, 8.0f, "8.00 s" },
    { "lfo", fmtLfoHz, 0.05f, "0.05 Hz" },
    { "lfo", fmtLfoHz, 0.6f, "0.60 Hz" },
    { "lfo", fmtLfoHz, 20.0f, "20.00 Hz" },
    { "gain", fmtGain, 0.0f, "-inf dB" },
    { "gain", fmtGain, 0.0009f, "-inf dB" },
    { "gain", fmtGain, 0.001f, "-120.0 dB" },
    { "gain", fmtGain, 0.5f, "-12.0 dB" },
    { "gain", fmtGain, 0.7f, "-6.2 dB" },
    { "gain", fmtGain, 1.0f, "0.0 dB" },
};

// Time numbers under 20 are seconds and from 20 up are milliseconds (19.9 gives 19.9 s, 20 gives
// 0.02 s) unless a unit says otherwise; a k multiplies Hz by 1000 in any case but is ignored by
// parseLfoHz; gain inverts 40·log10, so -3 dB gives 10^(-3/40).
const ValueCase valueCases[] {
    { "percent", parsePercent, "50", 0.5f },
    { "percent", parsePercent, "50 %", 0.5f },
    { "percent", parsePercent, "0.5", 0.5f },
    { "percent", parsePercent, "1", 1.0f },
    { "percent", parsePercent, "1 %", 0.01f },
    { "percent", parsePercent, "3k", 0.03f },
    { "percent", parsePercent, "-20", -20.0f },
    { "percent", parsePercent, "1,5", 0.15f },
    { "percent", parsePercent, "none", 0.0f },
    { "hz", parseHz, "8k", 8000.0f },
    { "hz", parseHz, "8 kHz", 8000.0f },
    { "hz", parseHz, "8 KHZ", 8000.0f },
    { "hz", parseHz, "8000", 8000.0f },
    { "hz", parseHz, "1e3", 13.0f },
    { "hz", parseHz, "Hz", 0.0f },
    { "time", parseTime, "250 ms", 0.25f },
    { "time", parseTime, "250 MS", 0.25f },
    { "time", parseTime, "1.5 s", 1.5f },
    { "time", parseTime, "5 sec", 5.0f },
    { "time", parseTime, "30 s", 30.0f },
    { "time", parseTime, "2", 2.0f },
    { "time", parseTime, "19.9", 19.9f },
    { "time", parseTime, "20", 0.02f },
    { "time", parseTime, "", 0.0f },
    { "lfo", parseLfoHz, "2k", 2.0f },
    { "lfo", parseLfoHz, "0.60 Hz", 0.6f },
    { "gain", parseGain, "-6.2 dB", 0.69984f },
    { "gain", parseGain, "-3 dB", 0.84140f },
    { "gain", parseGain, "0 dB", 1.0f },
    { "gain", parseGain, "-inf dB", 0.0f },
    { "gain", parseGain, "INF", 0.0f },
    { "gain", parseGain, "loud", 1.0f },
};

// Picks out the AudioParameterFloat entries of the tree's mixed parameter list; other kinds are
// skipped.
bool isFloatParameter(juce::AudioProcessorParameter* p) { return dynamic_cast<juce::AudioParameterFloat*>(p) != nullptr; }
} // namespace

TEST(ValueTexts, ValuesBecomeTheirTexts)
{
    for (const auto& c : textCases)
        EXPECT_EQ(c.toText(c.value, 0), c.text) << c.kind << " of " << c.value;
}

TEST(ValueTexts, TypedTextsBecomeValues)
{
    for (const auto& c : valueCases)
        EXPECT_NEAR(c.fromText(c.text), c.value, std::abs(c.value) * 1.0e-5f) << c.kind << " of \"" << c.text << "\"";
}

TEST(ValueTexts, TextsAreCutToTheMaximumLengthAboveZero)
{
    // The cut keeps the leading characters: "-120.0 dB" cut to 4 is "-120"; a length past the
    // text's end, or -1, leaves it whole.
    EXPECT_EQ(fmtGain(0.001f, 4), "-120");
    EXPECT_EQ(fmtGain(0.0f, 4), "-inf");
    EXPECT_EQ(fmtHz(12000.0f, 5), "12.00");
    EXPECT_EQ(fmtTime(0.25f, 3), "250");
    EXPECT_EQ(fmtPercent(0.45f, 1), "4");
    EXPECT_EQ(fmtLfoHz(0.6f, 10), "0.60 Hz");
    EXPECT_EQ(fmtLfoHz(0.6f, -1), "0.60 Hz");
}

TEST(ValueTexts, NonFiniteValuesStillGiveATextWithItsUnit)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(fmtPercent(nan, 0).endsWith(" %"));
    EXPECT_TRUE(fmtHz(nan, 0).endsWith(" Hz"));
    EXPECT_TRUE(fmtTime(nan, 0).endsWith(" s"));
    EXPECT_TRUE(fmtTime(inf, 0).endsWith(" s"));
    EXPECT_TRUE(fmtPercent(inf, 0).endsWith(" %"));
    EXPECT_TRUE(fmtGain(nan, 0).endsWith(" dB"));
}

// Over every float parameter's whole range: texts fit the editor's ten-character read-out, and a
// text typed back in gives the same text again. The exceptions are the two spellings of a unit
// boundary ("1000 Hz" and "1.00 kHz", "1000 ms" and "1.00 s", "10.0 ms" and "10 ms", "-0.0 dB" and
// "0.0 dB"), where the value survives the trip but the normalised round trip may land on the
// other spelling; the second trip then changes nothing.
TEST(ValueTexts, EveryTextOfTheParametersFitsAndReadsBackToItself)
{
    TestParameterTree tree;
    const juce::StringArray boundarySpellings { "1000 Hz", "1.00 kHz", "1000 ms", "1.00 s", "10.0 ms", "-0.0 dB" };
    // 4001 evenly spaced normalised values, 0 to 1 inclusive, for each parameter.
    constexpr int steps = 4000;

    for (auto* p : tree.getParameters())
    {
        if (! isFloatParameter(p))
            continue;
        auto& param = *dynamic_cast<juce::RangedAudioParameter*>(p);
        SCOPED_TRACE(param.getParameterID());

        for (int k = 0; k <= steps; ++k)
        {
            const auto text = param.getText(float(k) / float(steps), 0);
            EXPECT_LE(text.length(), 9) << text;

            const auto readBack = param.getValueForText(text);
            const auto again = param.getText(readBack, 0);
            const auto readAgain = param.getValueForText(again);
            // The second trip must be stable: formatting the value read back from again gives
            // again.
            EXPECT_EQ(param.getText(readAgain, 0), again) << text;
            const auto value = param.convertFrom0to1(readBack);
            // The values are compared in the parameter's own units, within 1e-5 of their size.
            EXPECT_NEAR(param.convertFrom0to1(readAgain), value, std::abs(value) * 1.0e-5f) << text << " -> " << again;
            if (! boundarySpellings.contains(text))
                EXPECT_EQ(again, text);
        }
    }
}
