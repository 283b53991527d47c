/*
 * Checks the editor's fixed layout against a table of expected rectangles. Each named widget is
 * fetched through the test access helper and its bounds are compared with the table. The four
 * model cards, the header, preset bar, card strip, footer and twelve panel areas are then checked
 * against their own constants. The second test runs resized twice more, so laying out must not
 * depend on the bounds a previous pass left behind.
 */
#include "support/EditorTestAccess.h"

#include <gtest/gtest.h>

using A = EditorTestAccess;

namespace
{
// Pairs a widget's name, as the access helper looks it up, with the rectangle (x, y, width,
// height) it must have in the editor's coordinates.
struct Placed
{
    const char* widget;
    juce::Rectangle<int> bounds;
};

// A knob sits centred under its caption: voiceCountLabel starts at x 34 and is 94 wide, so its
// centre is 81, and 81 - 54 / 2 = 54 is the knob's x; spreadKnob follows the same way from 128 to
// 148.
constexpr int k = 54; // the side of every knob but the output knob

// The order of the entries does not matter, since each is checked on its own. presetBox and
// nameEditor share one rectangle, with the name field lying over the box. Knob rows repeat every
// 62 px (212, 274, 336), and each knob starts 11 px below its caption's top.
const Placed placements[] = {
    // Preset bar
    { "prevButton", { 24, 82, 34, 30 } },
    { "categoryBox", { 64, 82, 110, 30 } },
    { "presetBox", { 180, 82, 502, 30 } },
    { "nameEditor", { 180, 82, 502, 30 } },
    { "nextButton", { 688, 82, 34, 30 } },
    { "saveButton", { 734, 82, 72, 30 } },
    { "deleteButton", { 812, 82, 92, 30 } },
    { "displayLabel", { 922, 82, 188, 30 } },
    // OSCILLATOR
    { "voiceCountLabel", { 34, 212, 94, 14 } },
    { "spreadLabel", { 128, 212, 94, 14 } },
    { "voiceCountKnob", { 54, 223, k, k } },
    { "spreadKnob", { 148, 223, k, k } },
    { "mixLabel", { 34, 274, 94, 14 } },
    { "widthLabel", { 128, 274, 94, 14 } },
    { "mixKnob", { 54, 285, k, k } },
    { "widthKnob", { 148, 285, k, k } },
    { "subLevelLabel", { 34, 336, 94, 14 } },
    { "noiseLevelLabel", { 128, 336, 94, 14 } },
    { "subLevelKnob", { 54, 347, k, k } },
    { "noiseLevelKnob", { 148, 347, k, k } },
    // FILTER
    { "cutoffLabel", { 254, 212, 94, 14 } },
    { "resonanceLabel", { 348, 212, 94, 14 } },
    { "cutoffKnob", { 274, 223, k, k } },
    { "resonanceKnob", { 368, 223, k, k } },
    { "driveLabel", { 254, 274, 94, 14 } },
    { "keytrackLabel", { 348, 274, 94, 14 } },
    { "driveKnob", { 274, 285, k, k } },
    { "keytrackKnob", { 368, 285, k, k } },
    { "envAmountLabel", { 254, 336, 94, 14 } },
    { "filterSlopeLabel", { 348, 336, 94, 14 } },
    { "envAmountKnob", { 274, 347, k, k } },
    { "filterSlopeBox", { 352, 350, 86, 48 } },
    // FILTER ENV
    { "fAttackLabel", { 476, 222, 46, 14 } },
    { "fDecayLabel", { 522, 222, 46, 14 } },
    { "fSustainLabel", { 568, 222, 46, 14 } },
    { "fReleaseLabel", { 614, 222, 46, 14 } },
    { "fAttackFader", { 480, 240, 38, 150 } },
    { "fDecayFader", { 526, 240, 38, 150 } },
    { "fSustainFader", { 572, 240, 38, 150 } },
    { "fReleaseFader", { 618, 240, 38, 150 } },
    // AMP ENV
    { "attackLabel", { 696, 222, 46, 14 } },
    { "decayLabel", { 742, 222, 46, 14 } },
    { "sustainLabel", { 788, 222, 46, 14 } },
    { "releaseLabel", { 834, 222, 46, 14 } },
    { "attackFader", { 700, 240, 38, 150 } },
    { "decayFader", { 746, 240, 38, 150 } },
    { "sustainFader", { 792, 240, 38, 150 } },
    { "releaseFader", { 838, 240, 38, 150 } },
    // MASTER: the meter keeps its frame square above its caption strip.
    { "vuMeter", { 934, 222, 152, 172 } },
    // CHARACTER
    { "tightLabel", { 32, 448, 96, 14 } },
    { "driftLabel", { 128, 448, 96, 14 } },
    { "tightKnob", { 53, 467, k, k } },
    { "driftKnob", { 149, 467, k, k } },
    // TRANCE GATE
    { "gateButton", { 256, 448, 196, 26 } },
    { "gatePatternLabel", { 256, 480, 95, 14 } },
    { "gatePatternBox", { 256, 494, 95, 24 } },
    { "gateRateLabel", { 357, 480, 95, 14 } },
    { "gateRateBox", { 357, 494, 95, 24 } },
    { "gateDepthLabel", { 460, 448, 100, 14 } },
    { "gateDepthKnob", { 483, 467, k, k } },
    { "gateSmoothLabel", { 560, 448, 100, 14 } },
    { "gateSmoothKnob", { 583, 467, k, k } },
    // CHORUS
    { "chorusMixLabel", { 692, 448, 64, 14 } },
    { "chorusRateLabel", { 756, 448, 64, 14 } },
    { "chorusDepthLabel", { 820, 448, 64, 14 } },
    { "chorusMixKnob", { 697, 467, k, k } },
    { "chorusRateKnob", { 761, 467, k, k } },
    { "chorusDepthKnob", { 825, 467, k, k } },
    // REVERB
    { "reverbMixLabel", { 912, 448, 98, 14 } },
    { "reverbSizeLabel", { 1010, 448, 98, 14 } },
    { "reverbMixKnob", { 934, 467, k, k } },
    { "reverbSizeKnob", { 1032, 467, k, k } },
    // VOICES
    { "voiceMeterLabel", { 36, 588, 50, 54 } },
    { "voiceMeter", { 86, 588, 134, 18 } },
    { "midiLearnButton", { 108, 618, 90, 24 } },
    { "learnStatusLabel", { 36, 642, 184, 14 } },
    // LFO: five cells of 101 leave 4 px unused at the right.
    { "syncButton", { 262, 576, 96, 24 } },
    { "lfoDivisionLabel", { 262, 604, 96, 12 } },
    { "lfoDivisionBox", { 262, 616, 96, 24 } },
    { "lfoRateLabel", { 370, 576, 101, 14 } },
    { "lfoRateKnob", { 393, 597, k, k } },
    { "lfoShapeLabel", { 471, 576, 101, 14 } },
    { "lfoShapeBox", { 476, 610, 91, 28 } },
    { "lfoPitchLabel", { 572, 576, 101, 14 } },
    { "lfoPitchKnob", { 595, 597, k, k } },
    { "lfoFilterLabel", { 673, 576, 101, 14 } },
    { "lfoFilterKnob", { 696, 597, k, k } },
    { "lfoAmpLabel", { 774, 576, 101, 14 } },
    { "lfoAmpKnob", { 797, 597, k, k } },
    // MASTER OUT: the 68 px knob reaches 3 px above the end of its caption.
    { "gainLabel", { 920, 578, 184, 14 } },
    { "gainKnob", { 978, 589, 68, 68 } },
};

// Three rows of panels: the top row at y 182 is 222 tall and ends at 404, the middle row starts 10
// px lower at 414, and the bottom row spans 544 to 664, which is exactly where the footer begins.
// Neighbouring 208-wide panels leave 12 px gaps, e.g. 24 + 208 = 232 and the next panel starts at
// 244.
const juce::Rectangle<int> panels[12] = {
    { 24, 182, 208, 222 },  { 244, 182, 208, 222 }, { 464, 182, 208, 222 }, { 684, 182, 208, 222 },
    { 904, 182, 212, 222 }, { 24, 414, 208, 120 },  { 244, 414, 428, 120 }, { 684, 414, 208, 120 },
    { 904, 414, 212, 120 }, { 24, 544, 208, 120 },  { 244, 544, 652, 120 }, { 908, 544, 208, 120 },
};

// gtest builds a new fixture for each test, so each test lays out its own freshly constructed
// editor.
class LayoutTest : public ::testing::Test
{
protected:
    EditorRig rig;

    // A failing ASSERT_NE returns only from this helper, not from the calling test, so a missing
    // widget stops the remaining checks here. Each message names the widget or index that failed.
    void expectWindowLaidOut()
    {
        auto& e = rig.ed();
        for (const auto& p : placements)
        {
            auto* widget = A::widget(e, p.widget);
            ASSERT_NE(widget, nullptr) << p.widget;
            EXPECT_EQ(widget->getBounds(), p.bounds) << p.widget;
        }

        // Four 273 px cards fill the strip exactly: 4 × 273 = 1092, which equals cardsArea's
        // width, from x 24 to 1116.
        const juce::Rectangle<int> cards[] = {
            { 24, 120, 273, 52 }, { 297, 120, 273, 52 }, { 570, 120, 273, 52 }, { 843, 120, 273, 52 }
        };
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(A::modelCards(e)[i]->getBounds(), cards[i]) << "card " << i;

        // The header is 72 tall, then a 10 px gap to the preset bar at 82, then an 8 px gap (82 +
        // 30 = 112) to the cards at 120. The footer's 664 + 36 fills the window's 700 rows.
        EXPECT_EQ(A::headerArea(e), juce::Rectangle<int>(0, 0, 1140, 72));
        EXPECT_EQ(A::presetBarArea(e), juce::Rectangle<int>(24, 82, 1092, 30));
        EXPECT_EQ(A::cardsArea(e), juce::Rectangle<int>(24, 120, 1092, 52));
        EXPECT_EQ(A::footerArea(e), juce::Rectangle<int>(0, 664, 1140, 36));
        for (size_t i = 0; i < 12; ++i)
            EXPECT_EQ(A::panelAreas(e)[i], panels[i]) << "panel " << i;
    }
};
}

TEST_F(LayoutTest, EveryControlAndPanelSitsWhereTheWindowPlacesIt)
{
    // Checks the layout the constructor leaves, with no further resize.
    expectWindowLaidOut();
}

TEST_F(LayoutTest, LayingOutAgainGivesTheSameWindow)
{
    // Two more passes must reproduce the same bounds. They also must not hide the learn status
    // label, which stays visible after them.
    rig.ed().resized();
    rig.ed().resized();
    expectWindowLaidOut();
    EXPECT_TRUE(A::learnStatusLabel(rig.ed()).isVisible());
}
