/*
 * Drives the editor widgets with synthetic mouse events and offscreen snapshots from the probe
 * helpers, and checks the right-click slider, the type card, the voice meter and the VU meter.
 * Widgets are built bare, given bounds where drawing or hit tests matter, then driven through
 * their public methods. RepaintCounter counts repaint requests, so several tests pin down when a
 * widget repaints as well as what it shows. The VU meter tests fix both the level-to-frame scale
 * and the rise and fall of pushed peaks, and their expected numbers follow from that arithmetic.
 */
#include <gtest/gtest.h>

#include "editor/VK7LookAndFeel.h"
#include "editor/Widgets.h"
#include "support/EditorProbes.h"

#include <cmath>
#include <limits>

using probes::leftButton;
using probes::mouseEvent;
using probes::rightButton;

namespace
{
// Counts drag start and end notifications, so a test can tell whether a gesture reached the
// slider's own drag handling; sliderValueChanged is overridden only because JUCE declares it pure
// virtual.
struct DragCounter : juce::Slider::Listener
{
    int started = 0, ended = 0;
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override { ++started; }
    void sliderDragEnded (juce::Slider*) override { ++ended; }
};

// Fixture with a rotary slider from 0 to 1 at 0.5, 60 by 60 pixels, so its centre is at (30, 30),
// with drag and right-click counters attached.
struct RightClickSlider : ::testing::Test
{
    SliderWithRightClick knob;
    DragCounter drags;
    int rightClicks = 0;

    RightClickSlider()
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setRange (0.0, 1.0);
        knob.setValue (0.5, juce::dontSendNotification);
        knob.setBounds (0, 0, 60, 60);
        knob.addListener (&drags);
        knob.onRightClick = [this] { ++rightClicks; };
    }

    // drags is declared after knob, so it is destroyed first; removing the listener here keeps the
    // slider from holding a pointer to a destroyed counter during its own destruction.
    ~RightClickSlider() override { knob.removeListener (&drags); }

    // Press at the centre, drag up by `rise` pixels, release there.
    void gesture (juce::ModifierKeys mods, float rise)
    {
        const juce::Point<float> down (30.0f, 30.0f), up (30.0f, 30.0f - rise);
        knob.mouseDown (mouseEvent (knob, down, mods, down, false));
        knob.mouseDrag (mouseEvent (knob, up, mods, down, true));
        knob.mouseUp (mouseEvent (knob, up, mods, down, true));
    }
};

// Reads the pixel at the centre of segment i, computing the segment's place with the same static
// segmentBounds the meter offers, from the meter's local bounds.
juce::Colour segmentColour (VoiceMeter& meter, int i)
{
    const auto segment = VoiceMeter::segmentBounds (meter.getLocalBounds().toFloat(), i);
    return probes::snapshot (meter).getPixelAt ((int) segment.getCentreX(), (int) segment.getCentreY());
}
}

// A 50-pixel upward drag must raise the value from 0.5 to above 0.6 and report exactly one drag
// start and one drag end.
TEST_F (RightClickSlider, LeftDragMovesTheValueInsideOneDrag)
{
    gesture (leftButton, 50.0f);
    EXPECT_GT (knob.getValue(), 0.6);
    EXPECT_EQ (drags.started, 1);
    EXPECT_EQ (drags.ended, 1);
    EXPECT_EQ (rightClicks, 0);
}

TEST_F (RightClickSlider, RightClickRunsTheCallbackAndNeverMovesTheValue)
{
    // Even right after a left drag, whose drag state the slider keeps.
    gesture (leftButton, 25.0f);
    const auto value = knob.getValue();

    // The right-button gesture must add no drag start or end, so both counters stay at the 1 left
    // by the earlier left drag.
    gesture (rightButton, 50.0f);
    EXPECT_EQ (rightClicks, 1);
    EXPECT_DOUBLE_EQ (knob.getValue(), value);
    EXPECT_EQ (drags.started, 1);
    EXPECT_EQ (drags.ended, 1);

    // The slider answers the next left press as usual.
    gesture (leftButton, 25.0f);
    EXPECT_GT (knob.getValue(), value);
}

// With the callback cleared, a right-button drag must still leave the value at 0.5 and start no
// drag.
TEST_F (RightClickSlider, RightClickWithoutCallbackStillNeverReachesTheSlider)
{
    knob.onRightClick = nullptr;
    gesture (rightButton, 50.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
    EXPECT_EQ (drags.started, 0);
}

TEST (TypeCard, ClickRules)
{
    TypeCard card (kModelNames[2], kModelSubs[2]);
    card.setBounds (0, 0, 273, 52);
    int clicks = 0, rightClicks = 0;
    card.onClick = [&] { ++clicks; };
    card.onRightClick = [&] { ++rightClicks; };
    const juce::Point<float> inside (100.0f, 20.0f);

    // A left click fires onClick on the release, not the press, and never selects the card by
    // itself.
    card.mouseDown (mouseEvent (card, inside, leftButton, inside, false));
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (card.isSelected());
    card.mouseUp (mouseEvent (card, inside, leftButton, inside, false));
    EXPECT_EQ (clicks, 1);

    // A right-click runs its callback on the press; its release inside the card is no click.
    card.mouseDown (mouseEvent (card, inside, rightButton, inside, false));
    EXPECT_EQ (rightClicks, 1);
    card.mouseUp (mouseEvent (card, inside, rightButton, inside, false));
    EXPECT_EQ (clicks, 1);

    // Dragged off and released outside, or exactly on the right or bottom edge: no click.
    for (const juce::Point<float> outside : { juce::Point<float> (300.0f, 20.0f), { 273.0f, 20.0f }, { 100.0f, 52.0f } })
        card.mouseUp (mouseEvent (card, outside, leftButton, inside, true));

    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (rightClicks, 1);

    // With both callbacks cleared, a right press and release must still go through; there is
    // nothing left to count.
    card.onClick = nullptr;
    card.onRightClick = nullptr;
    card.mouseDown (mouseEvent (card, inside, rightButton, inside, false));
    card.mouseUp (mouseEvent (card, inside, rightButton, inside, false));
}

TEST (TypeCard, RepaintsOnlyWhenTheSelectionChanges)
{
    TypeCard card ("PRISM", "Spectral Brilliance");
    card.setBounds (0, 0, 273, 52);
    int repaints = 0;
    probes::RepaintCounter::install (card, repaints);

    // The card starts unselected, so setting false changes nothing and must not repaint; setting
    // true twice repaints once.
    card.setSelected (false);
    EXPECT_EQ (repaints, 0);
    card.setSelected (true);
    EXPECT_EQ (repaints, 1);
    card.setSelected (true);
    EXPECT_EQ (repaints, 1);
    EXPECT_TRUE (card.isSelected());
}

TEST (TypeCard, SelectedCardsAreGoldOthersDarkPanels)
{
    TypeCard card ("AMBER", "Warm / Free-Run");
    card.setBounds (0, 0, 273, 52);

    auto image = probes::snapshot (card);
    // Unselected, the body is the plain panel colour and the corner at (0, 0) stays transparent.
    EXPECT_EQ (image.getPixelAt (10, 45), VK7::Col::panel);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);

    card.setSelected (true);
    image = probes::snapshot (card);
    const auto body = image.getPixelAt (10, 45);
    EXPECT_LT (body.getAlpha(), 128);
    EXPECT_GT (body.getRed(), body.getBlue() + 100);
    // The glow reaches past the frame, into the margin.
    EXPECT_GT (image.getPixelAt (0, 26).getAlpha(), 0);
    // At x 2 the gold frame itself is drawn bright, with red above 200 and green above 180.
    const auto frame = image.getPixelAt (2, 26);
    EXPECT_GT (frame.getRed(), 200);
    EXPECT_GT (frame.getGreen(), 180);
}

TEST (VoiceMeter, SegmentsFitTheWidthAndNeverGoNegative)
{
    const auto first = VoiceMeter::segmentBounds ({ 0.0f, 0.0f, 134.0f, 18.0f }, 0);
    const auto last = VoiceMeter::segmentBounds ({ 0.0f, 0.0f, 134.0f, 18.0f }, 15);
    // At 134 by 18, segments start 2 pixels in and are 14 high; each is 6.25 wide with a pitch of
    // 8.25, so 16 segments end at 2 + 16 × 8.25 − 2 = 132, leaving a 2-pixel margin on the right.
    EXPECT_EQ (first, juce::Rectangle<float> (2.0f, 2.0f, 6.25f, 14.0f));
    EXPECT_FLOAT_EQ (last.getX(), 2.0f + 15 * 8.25f);

    // Down to a width of zero, too small for the margins and gaps, no segment may get a negative
    // width.
    for (float width : { 0.0f, 4.0f, 20.0f, 33.0f, 34.0f })
        for (int i = 0; i < 16; ++i)
            EXPECT_GE (VoiceMeter::segmentBounds ({ 0.0f, 0.0f, width, 18.0f }, i).getWidth(), 0.0f) << width;

    // Painting 16 voices into a 20-pixel meter must still give a valid snapshot.
    VoiceMeter narrow;
    narrow.setBounds (0, 0, 20, 18);
    narrow.setActiveVoices (16);
    EXPECT_TRUE (probes::snapshot (narrow).isValid());
}

TEST (VoiceMeter, ClampsTheCountAndRepaintsOnlyOnChange)
{
    VoiceMeter meter;
    meter.setBounds (0, 0, 134, 18);
    int repaints = 0;
    probes::RepaintCounter::install (meter, repaints);

    // Each pair is a requested count and the count the meter should show. Traced: 0 repaints
    // nothing, since the meter already shows 0; 20 clamps to 16 (1 repaint); 16 again (none); −3
    // clamps to 0 (2); 9 (3).
    const std::pair<int, int> counts[] = { { 0, 0 }, { 20, 16 }, { 16, 16 }, { -3, 0 }, { 9, 9 } };
    int expectedRepaints = 0, shown = 0;

    for (const auto& [count, clamped] : counts)
    {
        meter.setActiveVoices (count);
        expectedRepaints += clamped != shown;
        shown = clamped;
        EXPECT_EQ (meter.getActiveVoices(), clamped);
        EXPECT_EQ (repaints, expectedRepaints) << count;
    }
}

TEST (VoiceMeter, LitSegmentsTakeTheColourOfTheCount)
{
    VoiceMeter meter;
    meter.setBounds (0, 0, 134, 18);

    // From 14 voices, lit segments are strong red; from 10, opaque yellow to orange; below 10, a
    // gold with red over green over blue; unlit segments are nearly transparent.
    auto isRed = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 40 && c.getBlue() < 40; };
    auto isYellowToOrange = [] (juce::Colour c) { return c.getAlpha() == 255 && c.getRed() == 255 && c.getGreen() > 150 && c.getBlue() < 10; };
    auto isDim = [] (juce::Colour c) { return c.getAlpha() < 40; };

    for (int n : { 0, 9, 10, 13, 14, 16, 20 })
    {
        SCOPED_TRACE (n);
        meter.setActiveVoices (n);
        // Counts above 16 light all 16 segments and no more.
        const auto lit = juce::jmin (n, 16);

        for (int i = 0; i < 16; ++i)
        {
            const auto c = segmentColour (meter, i);

            if (i >= lit)
                EXPECT_TRUE (isDim (c)) << i;
            else if (n >= 14)
                EXPECT_TRUE (isRed (c)) << i;
            else if (n >= 10)
                EXPECT_TRUE (isYellowToOrange (c)) << i;
            else
                EXPECT_TRUE (c.getRed() > c.getGreen() && c.getGreen() > c.getBlue() && c.getAlpha() > 80) << i;
        }
    }

    // Below ten the gold ramps up in strength; from ten it runs from yellow towards orange.
    meter.setActiveVoices (9);
    EXPECT_LT (segmentColour (meter, 0).getAlpha(), segmentColour (meter, 8).getAlpha());
    meter.setActiveVoices (13);
    EXPECT_EQ (segmentColour (meter, 0), VK7::Col::goldBright);
    EXPECT_LT (segmentColour (meter, 12).getGreen(), VK7::Col::goldBright.getGreen() - 30);
}

TEST (VUMeter, FramesAreLinearInDecibels)
{
    // The cases fit a scale linear in decibels, with frame 0 at 0.01 (−40 dB) and frame 127 at 1.0
    // (0 dB). For example, 0.1 is −20 dB, halfway, giving frame 64, and 0.7 is about −3.1 dB,
    // giving 127 × 0.92 ≈ 117. Zero, negative and tiny levels clamp to 0, and levels above 1 clamp
    // to 127.
    const std::pair<float, int> cases[] = {
        { 0.0f, 0 }, { -1.0f, 0 }, { 1.0e-30f, 0 }, { 0.001f, 0 }, { 0.01f, 0 },
        { 0.1f, 64 }, { 0.7f, 117 }, { 1.0f, 127 }, { 4.0f, 127 },
    };

    for (const auto& [level, frame] : cases)
        EXPECT_EQ (VUMeter::frameForLevel (level), frame) << level;
}

TEST (VUMeter, RisesFastAndFallsSlowly)
{
    VUMeter meter;
    // Each push of 1.0 closes 70% of the gap to the peak: 0 + 0.7 = 0.7, then 0.7 + 0.7 × 0.3 =
    // 0.91, 0.973, 0.9919.
    const std::pair<float, int> rise[] = { { 0.7f, 117 }, { 0.91f, 124 }, { 0.973f, 126 }, { 0.9919f, 127 } };

    for (const auto& [level, frame] : rise)
    {
        meter.pushPeak (1.0f);
        EXPECT_NEAR (meter.getLevel(), level, 1.0e-5f);
        EXPECT_EQ (meter.getFrame(), frame);
    }

    for (int i = 0; i < 20; ++i)
        meter.pushPeak (1.0f);

    // Silent pushes multiply the level by 0.85. From about 1.0, 0.85^28 ≈ 0.0105 is still above
    // the −40 dB floor, while 0.85^29 ≈ 0.0089 is below it, so frame 0 comes on the 29th tick; the
    // 100-tick cap only stops a stuck meter.
    int silentTicks = 0;

    while (meter.getFrame() > 0 && silentTicks < 100)
    {
        const auto before = meter.getLevel();
        meter.pushPeak (0.0f);
        EXPECT_FLOAT_EQ (meter.getLevel(), 0.85f * before);
        ++silentTicks;
    }

    EXPECT_EQ (silentTicks, 29);
}

TEST (VUMeter, RepaintsOnlyWhenTheFrameChanges)
{
    VUMeter meter;
    meter.setBounds (0, 0, 152, 172);
    int repaints = 0;
    probes::RepaintCounter::install (meter, repaints);

    meter.pushPeak (0.001f); // still frame 0
    EXPECT_EQ (repaints, 0);
    // 1.0 lifts the level from 0 to 0.7, frame 117, hence one repaint; after 30 more pushes the
    // level sits at frame 127, where a further push changes no frame.
    meter.pushPeak (1.0f);
    EXPECT_EQ (repaints, 1);
    for (int i = 0; i < 30; ++i)
        meter.pushPeak (1.0f);
    const auto atTop = repaints;
    meter.pushPeak (1.0f);
    EXPECT_EQ (repaints, atTop);
}

TEST (VUMeter, ANonFinitePeakIsSkipped)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        VUMeter meter;
        meter.pushPeak (0.5f);
        const auto level = meter.getLevel();
        const auto frame = meter.getFrame();

        // A non-finite peak must leave both the level and the frame untouched.
        meter.pushPeak (bad);
        EXPECT_EQ (meter.getLevel(), level);
        EXPECT_EQ (meter.getFrame(), frame);

        // And the meter keeps moving afterwards.
        for (int i = 0; i < 60; ++i)
            meter.pushPeak (0.0f);

        EXPECT_TRUE (std::isfinite (meter.getLevel()));
        EXPECT_EQ (meter.getFrame(), 0);
        // After 0.35 has decayed through 60 silent ticks, one push of 1.0 gives about 0.7 again,
        // frame 117, showing the skipped value left nothing behind in the level.
        meter.pushPeak (1.0f);
        EXPECT_EQ (meter.getFrame(), 117);
    }
}

TEST (VUMeter, DrawsTheFrameSquareAtTheTopAndTheCaptionBelow)
{
    VUMeter meter;
    meter.setBounds (0, 0, 152, 172);
    bool clicks = true, childClicks = true;
    // The meter must let every click through, to itself and to any children.
    meter.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    // No strip: nothing at all, not even the caption.
    meter.setCaption ("OUT");
    auto image = probes::snapshot (meter);

    // Every third pixel is sampled, and ASSERT_EQ stops at the first drawn one.
    for (int y = 0; y < 172; y += 3)
        for (int x = 0; x < 152; x += 3)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    meter.setStrip (probes::colourCodedStrip (220, 128));
    for (int i = 0; i < 10; ++i)
        meter.pushPeak (1.0f);
    image = probes::snapshot (meter);
    // The 152 by 172 meter draws the frame as a 152-pixel square at the top; after ten pushes of
    // 1.0 the level is about 0.99999, frame 127, and at y 160, below the square, no frame is read.
    EXPECT_EQ (probes::frameAt (image, 76, 76), 127);
    EXPECT_EQ (probes::frameAt (image, 76, 160), -1);

    int captionPixels = 0;
    for (int y = 152; y < 172; ++y)
        for (int x = 0; x < 152; ++x)
            captionPixels += image.getPixelAt (x, y).getAlpha() > 128;
    EXPECT_GT (captionPixels, 20);

    // A strip shorter than wide is one frame, shown whatever the level.
    meter.setStrip (probes::colourCodedStrip (50, 1).rescaled (50, 20));
    EXPECT_EQ (probes::frameAt (probes::snapshot (meter), 76, 20), 0);
}
