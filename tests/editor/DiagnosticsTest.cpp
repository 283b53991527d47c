/*
 * Drives the editor's fault read-out from the processor's diagnostic counters. A test writes the
 * counters directly, as the audio side would, ticks the editor, and then checks the footer summary
 * text and the lines added to the diagnostic log file. DiagnosticLog::lineText and
 * DiagnosticLog::append are also checked on their own, without an editor. The fixture's log reader
 * and hand-built double-click let the tests look at the file and at the reset area directly.
 */
#include "support/EditorTestAccess.h"
#include "support/HostSide.h"
#include "editor/DiagnosticLog.h"

#include <gtest/gtest.h>

#include <limits>

using A = EditorTestAccess;

namespace
{
struct Diagnostics : ::testing::Test
{
    EditorRig rig;
    SuperSawVK7ProcessorEditor& e = rig.ed();
    DiagCounters& diag = rig.processor.diag;

    // Writes all five counters at once. Several writes between two ticks count as one change.
    void setCounters(int nonFinite, int fx, int voice, int over, float peak = 0.0f)
    {
        diag.nonFiniteBlocks = nonFinite;
        diag.fxResets = fx;
        diag.voiceResets = voice;
        diag.overloadBlocks = over;
        diag.meterPeak = peak;
    }

    // Splits the file at LF and drops empty strings, so each line keeps the CR of its CRLF. A
    // missing file gives no lines.
    juce::StringArray logLines() const
    {
        juce::StringArray lines;
        lines.addTokens(A::diagLogFile(e).loadFileAsString(), "\n", {});
        lines.removeEmptyStrings();
        return lines;
    }

    // Builds a MouseEvent with click count 2 and calls the editor's handler directly, so only the
    // handler's own position check decides whether the counters reset.
    void doubleClickAt(juce::Point<float> position)
    {
        auto& editor = *rig.editor;
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f,
                                     0.0f, 0.0f, 0.0f, &editor, &editor, now, position, now, 2, false);
        editor.mouseDoubleClick(event);
    }
};

TEST_F(Diagnostics, NothingIsShownOrLoggedWhileEveryCounterIsZero)
{
    // Ten ticks with every counter at zero must not even create the log's folder.
    A::tick(e, 10);

    EXPECT_TRUE(A::diagText(e).isEmpty());
    EXPECT_FALSE(A::diagLogFile(e).exists());
    EXPECT_FALSE(A::diagLogFile(e).getParentDirectory().exists());
}

TEST_F(Diagnostics, OneSummaryAndOneLogLinePerChangeOfTheTotal)
{
    setCounters(1, 0, 0, 0, 2.0f);
    A::tick(e);

    EXPECT_EQ(A::diagText(e), "DIAG  NaN 1 | FX 0 | VOICE 0 | OVER 0 | PEAK 2.0   (double-click = reset)");
    EXPECT_EQ(A::diagLogFile(e).getParentDirectory().getFileName(), "Tovak Trance Synth");
    // The log folder sits under the test config root, so no run writes outside it.
    EXPECT_EQ(A::diagLogFile(e).getParentDirectory().getParentDirectory(), rig.config.root.getChildFile("VuskK7"));
    EXPECT_EQ(logLines().size(), 1);

    // Ticks without a change add no line.
    A::tick(e, 5);
    EXPECT_EQ(logLines().size(), 1);

    // Two changes between ticks are one change.
    setCounters(1, 2, 1, 1, 2.0f);
    setCounters(1, 2, 3, 1, 2.0f);
    A::tick(e);
    EXPECT_EQ(logLines().size(), 2);
    EXPECT_TRUE(A::diagText(e).startsWith("DIAG  NaN 1 | FX 2 | VOICE 3 | OVER 1 |"));

    // Back to zero clears the summary and logs nothing.
    setCounters(0, 0, 0, 0);
    A::tick(e);
    EXPECT_TRUE(A::diagText(e).isEmpty());
    EXPECT_EQ(logLines().size(), 2);
}

TEST_F(Diagnostics, LogLineHasItsExactFormatAndEndsWithCrLf)
{
    setCounters(1, 2, 3, 4, 2.0f);
    A::tick(e);

    const auto text = A::diagLogFile(e).loadFileAsString();
    // Parameters come last, and a CRLF appears only once, at the very end.
    ASSERT_TRUE(text.endsWith(" lfoFilter=0.00\r\n"));
    EXPECT_EQ(text.indexOf("\r\n"), text.length() - 2);

    // "5 Jan 2026 1:07:09pm": day, month, year, 12-hour clock with seconds, am or pm.
    const auto stamp = text.upToFirstOccurrenceOf("  ", false, false);
    const auto fields = juce::StringArray::fromTokens(stamp, " ", {});
    ASSERT_EQ(fields.size(), 4);
    EXPECT_GE(fields[0].getIntValue(), 1);
    EXPECT_EQ(fields[1].length(), 3);
    EXPECT_EQ(fields[2].length(), 4);
    EXPECT_TRUE(fields[3].endsWith("am") || fields[3].endsWith("pm"));
    // After the hour come ":mm:ss" and am or pm, seven characters past the colon. For "1:07:09pm"
    // the colon is at 1 and the length is 9, which is 1 + 8.
    EXPECT_EQ(fields[3].length(), fields[3].indexOfChar(':') + 8);

    EXPECT_EQ(text.fromFirstOccurrenceOf("  ", false, false),
              "NaN=1 FX=2 VOICE=3 OVER=4 PEAK=2.00 | preset=K7 Init model=0 voices=7 cutoff=8000.0 res=0.25 "
              "drive=0.10 slope=1 keytrack=0.50 envAmt=0.35 gain=0.70 chorus=0.00 reverb=0.00 lfoPitch=0.00 "
              "lfoFilter=0.00\r\n");
}

TEST(DiagnosticLogText, TimeStampAndMissingParametersAndMissingName)
{
    // With an empty tree state, every parameter the line names is missing and prints as zero in
    // its usual format. The model, voices and slope fields are shown as whole numbers.
    juce::AudioProcessorGraph emptyProcessor;
    juce::AudioProcessorValueTreeState noParameters(emptyProcessor, nullptr);
    const DiagReading reading { 0, 0, 1, 0, 0.25f };

    EXPECT_EQ(DiagnosticLog::lineText(juce::Time(2026, 0, 5, 13, 7, 9), reading, "Custom", noParameters),
              "5 Jan 2026 1:07:09pm  NaN=0 FX=0 VOICE=1 OVER=0 PEAK=0.25 | preset=Custom model=0 voices=0 "
              "cutoff=0.0 res=0.00 drive=0.00 slope=0 keytrack=0.00 envAmt=0.00 gain=0.00 chorus=0.00 "
              "reverb=0.00 lfoPitch=0.00 lfoFilter=0.00");
}

TEST_F(Diagnostics, PresetNameCannotForgeLogLines)
{
    // The name carries CR, LF, tab, DEL and a Unicode line separator. The expected text shows the
    // first four gone and the separator written as "?".
    rig.processor.presetManager.setCurrentPresetName("Evil\r\n1 Jan 2026 1:00:00am  NaN=0\tx\x7f" + juce::String::charToString(0x2028));
    setCounters(0, 1, 0, 0);
    A::tick(e);

    const auto text = A::diagLogFile(e).loadFileAsString();
    EXPECT_EQ(logLines().size(), 1);
    EXPECT_EQ(text.indexOf("\r\n"), text.length() - 2);
    // The name lost its control characters on the way in; the log marks what else breaks lines.
    EXPECT_TRUE(text.contains("preset=Evil1 Jan 2026 1:00:00am  NaN=0x? model="));
}

TEST_F(Diagnostics, CountersNearTheIntLimitAreSummedWithoutWrapping)
{
    // In 32 bits this total wraps to exactly 0 and would read as "no faults".
    constexpr int most = std::numeric_limits<int>::max();
    // 2 * 2147483647 + 2 is 4294967296, which is 2^32.
    setCounters(most, most, 2, 0);
    A::tick(e);

    EXPECT_TRUE(A::diagText(e).startsWith("DIAG  NaN 2147483647 | FX 2147483647 | VOICE 2 | OVER 0"));
    EXPECT_EQ(logLines().size(), 1);

    // total() gives a 64-bit sum, so even four counters at the maximum are exact.
    EXPECT_EQ((DiagReading { most, most, most, most, 0.0f }.total()), 4 * (juce::int64) most);
}

TEST_F(Diagnostics, LogIsAppendedUpToItsLimitAndStartedAfreshPastIt)
{
    struct Case
    {
        int existingBytes;
        bool keepsOldContent;
    };

    // 262144 bytes is the size limit: a file of exactly that size is appended to, while one byte
    // more makes the file start afresh.
    for (const auto c : { Case { 262144, true }, Case { 262145, false } })
    {
        SCOPED_TRACE(c.existingBytes);
        const auto& log = A::diagLogFile(e);
        ASSERT_TRUE(log.getParentDirectory().createDirectory());
        ASSERT_TRUE(log.replaceWithText(juce::String::repeatedString("x", c.existingBytes)));

        DiagnosticLog::append(log, "line");

        // "line" plus CRLF is 6 bytes.
        EXPECT_EQ(log.getSize(), (c.keepsOldContent ? c.existingBytes : 0) + 6);
        EXPECT_TRUE(log.loadFileAsString().endsWith("line\r\n"));
        EXPECT_EQ(log.loadFileAsString().startsWithChar('x'), c.keepsOldContent);
    }
}

TEST_F(Diagnostics, DoubleClickResetsOnlyInsideTheFooter)
{
    rig.editor->setBounds(0, 0, 1140, 700);
    // At 1140 x 700 the footer is the bottom 36 pixels, starting at y 664.
    ASSERT_EQ(A::footerArea(e), juce::Rectangle<int>(0, 664, 1140, 36));

    setCounters(2, 1, 0, 3, 1.7f);
    A::tick(e);
    ASSERT_EQ(logLines().size(), 1);

    // Mid-window, and one pixel above the footer: neither may reset the counters.
    doubleClickAt({ 570.0f, 300.0f });
    doubleClickAt({ 570.0f, 663.0f });
    EXPECT_FALSE(A::diagText(e).isEmpty());
    EXPECT_EQ(diag.overloadBlocks.load(), 3);

    // The footer's top-left pixel counts as inside.
    doubleClickAt({ 0.0f, 664.0f });
    EXPECT_TRUE(A::diagText(e).isEmpty());
    EXPECT_EQ(diag.nonFiniteBlocks.load() + diag.fxResets.load() + diag.voiceResets.load() + diag.overloadBlocks.load(), 0);
    EXPECT_EQ(diag.meterPeak.load(), 0.0f);

    // A reset to zero writes no log line in the ticks after it.
    A::tick(e, 3);
    EXPECT_EQ(logLines().size(), 1);

    // The next fault counts from zero again.
    diag.voiceResets.fetch_add(1);
    A::tick(e);
    EXPECT_TRUE(A::diagText(e).startsWith("DIAG  NaN 0 | FX 0 | VOICE 1 | OVER 0"));
    EXPECT_EQ(logLines().size(), 2);
}
} // namespace
