/*
 * Checks the VK7 look-and-feel through its palette constants, fonts and specified colour ids, and
 * by drawing into off-screen ARGB images and sampling pixels. Knob tests share the RotaryKnob
 * fixture, which installs colour-coded strips through setImages and uses probes::frameAt to read
 * back which strip frame was drawn. The other drawing tests use isGoldish as a loose match for the
 * gold fill and compare exact palette colours where the fill is flat.
 */
#include <gtest/gtest.h>

#include "editor/VK7LookAndFeel.h"
#include "support/EditorProbes.h"

namespace
{
// The sweep is 1.5 pi wide; its midpoint, 2 pi, points straight up under JUCE's clockwise-from-top
// rotary angles, which is why the arc test samples the top pixel.
constexpr auto startAngle = 1.25f * juce::MathConstants<float>::pi;
constexpr auto endAngle = 2.75f * juce::MathConstants<float>::pi;
// Passed both when building the output strip and when reading a frame back, so the output strip's
// frames can be told from the main strip's.
constexpr juce::uint8 outputTag = 0x90;

// A look-and-feel with colour-coded strips, and a 60 x 60 knob to draw through it.
struct RotaryKnob : ::testing::Test
{
    VK7::LookAndFeel lnf;
    juce::Slider knob;

    // A transparent black outline is the state in which, as the learn ring test shows, no ring is
    // drawn.
    RotaryKnob()
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentBlack);
        lnf.setImages ({}, probes::colourCodedStrip (20, 128), probes::colourCodedStrip (30, 128, outputTag));
    }

    // Each call draws into a fresh transparent image, with the knob filling it from the origin.
    juce::Image draw (float position, int size = 60)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        lnf.drawRotarySlider (g, 0, 0, size, size, position, startAngle, endAngle, knob);
        return image;
    }
};

// Loose thresholds, so antialiased edges and gradients still count as gold.
bool isGoldish (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 140 && c.getBlue() < 90 && c.getAlpha() > 200;
}
}

TEST (VK7Palette, HoldsTheSevenColours)
{
    // Exact ARGB values, so any palette change must change these too.
    EXPECT_EQ (VK7::Col::bg.getARGB(), 0xff0b0b0fu);
    EXPECT_EQ (VK7::Col::panel.getARGB(), 0xff111111u);
    EXPECT_EQ (VK7::Col::metalLight.getARGB(), 0xffd9d9d9u);
    EXPECT_EQ (VK7::Col::metalDark.getARGB(), 0xffb8b8b8u);
    EXPECT_EQ (VK7::Col::gold.getARGB(), 0xfff2b705u);
    EXPECT_EQ (VK7::Col::goldBright.getARGB(), 0xffffe600u);
    EXPECT_EQ (VK7::Col::text.getARGB(), 0xffeaeaeau);
}

TEST (VK7Fonts, MakeFontAndTheFixedLabelAndBoxFonts)
{
    const auto font = VK7::makeFont (13.0f, true, 0.05f);
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    EXPECT_TRUE (font.isBold());
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.05f);
    EXPECT_FALSE (VK7::makeFont (10.0f, false, 0.0f).isBold());

    VK7::LookAndFeel lnf;
    juce::Label label;
    // Whatever font the label sets is expected to be replaced by a fixed 12-high bold font with
    // 0.12 kerning.
    label.setFont (juce::Font (10.0f));
    const auto labelFont = lnf.getLabelFont (label);
    EXPECT_FLOAT_EQ (labelFont.getHeight(), 12.0f);
    EXPECT_TRUE (labelFont.isBold());
    EXPECT_FLOAT_EQ (labelFont.getExtraKerningFactor(), 0.12f);

    juce::ComboBox box;
    const auto boxFont = lnf.getComboBoxFont (box);
    EXPECT_FLOAT_EQ (boxFont.getHeight(), 14.0f);
    EXPECT_TRUE (boxFont.isBold());
    EXPECT_FLOAT_EQ (boxFont.getExtraKerningFactor(), 0.0f);
}

TEST (VK7LookAndFeel, SetsTheTwentyFourColours)
{
    using namespace VK7::Col;
    const auto none = juce::Colours::transparentBlack;
    const std::pair<int, juce::Colour> expected[] = {
        { juce::Slider::textBoxTextColourId, text },
        { juce::Slider::textBoxOutlineColourId, none },
        { juce::Slider::textBoxBackgroundColourId, none },
        { juce::Label::textColourId, text },
        { juce::ComboBox::backgroundColourId, bg },
        { juce::ComboBox::textColourId, text },
        { juce::ComboBox::outlineColourId, metalDark.withAlpha (0.6f) },
        { juce::ComboBox::arrowColourId, gold },
        { juce::PopupMenu::backgroundColourId, panel },
        { juce::PopupMenu::textColourId, text },
        { juce::PopupMenu::highlightedBackgroundColourId, gold },
        { juce::PopupMenu::highlightedTextColourId, bg },
        { juce::TextButton::buttonColourId, bg },
        { juce::TextButton::textColourOffId, text },
        { juce::TextButton::textColourOnId, bg },
        { juce::TextEditor::backgroundColourId, bg },
        { juce::TextEditor::textColourId, text },
        { juce::TextEditor::highlightColourId, gold.withAlpha (0.5f) },
        { juce::TextEditor::highlightedTextColourId, text },
        { juce::TextEditor::outlineColourId, gold.withAlpha (0.6f) },
        { juce::TextEditor::focusedOutlineColourId, goldBright },
        { juce::CaretComponent::caretColourId, goldBright },
        { juce::BubbleComponent::backgroundColourId, panel },
        { juce::BubbleComponent::outlineColourId, gold },
    };

    VK7::LookAndFeel lnf;

    for (const auto& [id, colour] : expected)
    {
        // isColourSpecified proves the look-and-feel set the id itself rather than inheriting a
        // default.
        EXPECT_TRUE (lnf.isColourSpecified (id)) << std::hex << id;
        EXPECT_EQ (lnf.findColour (id).getARGB(), colour.getARGB()) << std::hex << id;
    }
}

TEST_F (RotaryKnob, DrawsTheFrameOfItsPosition)
{
    // The frame is the position scaled over frames 0 to 127 and rounded: 0.3 * 127 = 38.1 gives
    // 38, 0.5 gives 63.5 and so 64, and 1/254 gives 0.5 and so frame 1.
    const std::pair<float, int> cases[] = { { 0.0f, 0 }, { 0.5f, 64 }, { 1.0f, 127 }, { 0.3f, 38 }, { 1.0f / 254.0f, 1 } };

    for (const auto& [position, frame] : cases)
        EXPECT_EQ (probes::frameAt (draw (position), 30, 30), frame) << position;
}

TEST_F (RotaryKnob, TheOutputKnobUsesItsOwnStripWhenThereIsOne)
{
    // The isOutput property selects the output strip. Once that strip is empty, the knob falls
    // back to the main strip at the same frame.
    knob.getProperties().set ("isOutput", true);
    EXPECT_EQ (probes::frameAt (draw (0.5f), 30, 30, outputTag), 64);

    lnf.setImages ({}, probes::colourCodedStrip (20, 128), {});
    EXPECT_EQ (probes::frameAt (draw (0.5f), 30, 30), 64);
}

TEST_F (RotaryKnob, AStripShorterThanWideIsOneFrame)
{
    // A 20 x 10 strip is wider than tall, so it is expected to count as a single frame.
    lnf.setImages ({}, probes::colourCodedStrip (20, 1).rescaled (20, 10), {});
    // Frame 0 fills the upper half of the knob box, whatever the position.
    EXPECT_EQ (probes::frameAt (draw (1.0f), 30, 14), 0);
}

TEST_F (RotaryKnob, WithoutStripsOnlyTheShadowAndArcsShow)
{
    lnf.setImages ({}, {}, {});
    // With no strips the centre shows only the dark shadow, at roughly 0.65 alpha.
    const auto centre = draw (0.5f).getPixelAt (30, 30);
    EXPECT_EQ (centre.getRed(), 0);
    EXPECT_NEAR (centre.getFloatAlpha(), 0.65f, 0.05f);
}

TEST_F (RotaryKnob, AKnobOfEightPixelsOrLessDrawsNothing)
{
    // At 8 pixels every pixel must stay fully transparent.
    const auto image = draw (0.7f, 8);

    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

TEST_F (RotaryKnob, TheValueArcRunsFromTheStartToThePosition)
{
    // The top of the arc circle (radius 25 around the centre) lies halfway along the sweep.
    EXPECT_TRUE (isGoldish (draw (1.0f).getPixelAt (30, 5)));
    // 0.6 lies past the halfway point of the sweep and 0.4 falls short of it, so only the first
    // reaches the top pixel.
    EXPECT_TRUE (isGoldish (draw (0.6f).getPixelAt (30, 5)));
    EXPECT_LT (draw (0.0f).getPixelAt (30, 5).getAlpha(), 60);
    EXPECT_LT (draw (0.4f).getPixelAt (30, 5).getAlpha(), 60);
}

TEST_F (RotaryKnob, TheLearnRingShowsForAnyColourButTransparentBlack)
{
    // Just below the knob, where neither the arcs nor the frame reach.
    EXPECT_LT (draw (0.5f).getPixelAt (30, 57).getRed(), 10);

    knob.setColour (juce::Slider::rotarySliderOutlineColourId, VK7::Col::goldBright);
    const auto ring = draw (0.5f).getPixelAt (30, 57);
    EXPECT_GT (ring.getRed(), 40);
    EXPECT_GT (ring.getGreen(), 30);
    EXPECT_LT (ring.getBlue(), 10);
}

TEST (VK7LookAndFeel, BarSliderFillsFromItsValueDown)
{
    VK7::LookAndFeel lnf;
    juce::Slider bar;

    auto draw = [&] (float position)
    {
        juce::Image image (juce::Image::ARGB, 20, 100, true);
        juce::Graphics g (image);
        // The position is a pixel row, so 50 splits the 100-high bar: background above it, gold
        // below.
        lnf.drawLinearSlider (g, 0, 0, 20, 100, position, 0.0f, 0.0f, juce::Slider::LinearBarVertical, bar);
        return image;
    };

    const auto half = draw (50.0f);
    EXPECT_EQ (half.getPixelAt (10, 30), VK7::Col::bg);
    EXPECT_TRUE (isGoldish (half.getPixelAt (10, 70)));

    // Within 3 pixels of the bottom the bar is empty; above the top it is full.
    EXPECT_EQ (draw (97.5f).getPixelAt (10, 97), VK7::Col::bg);
    EXPECT_TRUE (isGoldish (draw (-20.0f).getPixelAt (10, 5)));

    const auto plain = half.getPixelAt (10, 53);
    // The current property is expected to brighten the fill and light the edge column.
    bar.getProperties().set ("current", true);
    const auto glowing = draw (50.0f).getPixelAt (10, 53);
    EXPECT_GT (glowing.getGreen(), plain.getGreen());
    EXPECT_GT (draw (50.0f).getPixelAt (1, 48).getRed(), half.getPixelAt (1, 48).getRed() + 40);
}

TEST (VK7LookAndFeel, ComboBoxOutlineAndArrow)
{
    VK7::LookAndFeel lnf;
    juce::ComboBox box;
    box.setLookAndFeel (&lnf);
    box.setBounds (0, 0, 120, 24);

    auto draw = [&]
    {
        juce::Image image (juce::Image::ARGB, 120, 24, true);
        juce::Graphics g (image);
        lnf.drawComboBox (g, 120, 24, false, 0, 0, 0, 0, box);
        return image;
    };

    EXPECT_EQ (draw().getPixelAt (60, 12), VK7::Col::bg);
    // The arrow is sampled near the right end of the box; the top edge is expected to be grey
    // until an outline colour overrides it.
    EXPECT_TRUE (isGoldish (draw().getPixelAt (104, 11)));

    const auto grey = draw().getPixelAt (60, 0);
    EXPECT_NEAR (grey.getRed(), grey.getBlue(), 8);

    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);
    const auto red = draw().getPixelAt (60, 0);
    EXPECT_GT (red.getRed(), 150);
    EXPECT_LT (red.getGreen(), 60);
    box.setLookAndFeel (nullptr);
}

TEST (VK7LookAndFeel, ALatchedButtonIsGoldWithDarkText)
{
    VK7::LookAndFeel lnf;
    juce::TextButton button ("SYNC");
    button.setLookAndFeel (&lnf);
    button.setBounds (0, 0, 80, 24);

    // Counts dark pixels and light unsaturated pixels inside a 4 pixel margin, so the border does
    // not count toward text.
    auto darkAndLight = [&]
    {
        const auto image = probes::snapshot (button);
        int dark = 0, light = 0;

        for (int y = 4; y < 20; ++y)
        {
            for (int x = 4; x < 76; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                dark += c.getBrightness() < 0.15f;
                light += c.getBrightness() > 0.85f && c.getSaturation() < 0.1f;
            }
        }

        return std::pair { dark, light };
    };

    // Off, the face is background with light text; latched, the face turns gold and the text dark,
    // with no light pixels left.
    EXPECT_EQ (probes::snapshot (button).getPixelAt (6, 12), VK7::Col::bg);
    EXPECT_GT (darkAndLight().second, 10);

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (isGoldish (probes::snapshot (button).getPixelAt (6, 12)));
    const auto [onDark, onLight] = darkAndLight();
    EXPECT_GT (onDark, 10);
    EXPECT_EQ (onLight, 0);
    button.setLookAndFeel (nullptr);
}
