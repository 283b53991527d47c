/*
 * Implements the editor's small custom controls, all painted from the VK7 palette and makeFont.
 * These are a slider that hands right presses to a callback, a model card with click and
 * right-click callbacks and a selected highlight, a sixteen-segment voice meter, and a film-strip
 * VU meter driven by a smoothed peak. Each setter repaints only when what is shown changes, so
 * frequent calls with the same value cost no painting.
 */
#include "editor/Widgets.h"

#include "editor/VK7LookAndFeel.h"

#include <cmath>

//==============================================================================
SliderWithRightClick::~SliderWithRightClick() = default;

void SliderWithRightClick::mouseDown (const juce::MouseEvent& e)
{
    // A right press is the learn menu's: the slider never sees it, so it starts no drag.
    if (e.mods.isRightButtonDown())
    {
        // With no callback set, the right press is still swallowed.
        if (onRightClick)
            onRightClick();

        return;
    }

    juce::Slider::mouseDown (e);
}

//==============================================================================
TypeCard::TypeCard (const juce::String& modelName, const juce::String& modelSubtitle)
    : name (modelName), subtitle (modelSubtitle)
{
}

TypeCard::~TypeCard() = default;

void TypeCard::setSelected (bool shouldBeSelected)
{
    // Repeated calls with the same state skip the repaint.
    if (shouldBeSelected == selected)
        return;

    selected = shouldBeSelected;
    repaint();
}

void TypeCard::mouseDown (const juce::MouseEvent& e)
{
    // The right-click action fires on the press, while the model choice waits for the release in
    // mouseUp.
    if (e.mods.isRightButtonDown() && onRightClick)
        onRightClick();
}

void TypeCard::mouseUp (const juce::MouseEvent& e)
{
    // The release that ends a right-click belongs to the learn menu, not to the model choice; a
    // release carries the button it lets go of. A press dragged off the card is no click either.
    if (e.mods.isLeftButtonDown() && getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

void TypeCard::paint (juce::Graphics& g)
{
    auto r = getLocalBounds().toFloat().reduced (2.0f);

    g.setColour (selected ? VK7::Col::gold.withAlpha (0.15f) : VK7::Col::panel);
    g.fillRoundedRectangle (r, 8.0f);

    if (selected)
    {
        g.setColour (VK7::Col::goldBright);
        g.drawRoundedRectangle (r, 8.0f, 2.0f);
        // The translucent halo is painted over the outline and reaches 3 px beyond it.
        g.setColour (VK7::Col::goldBright.withAlpha (0.15f));
        g.fillRoundedRectangle (r.expanded (3.0f), 10.0f);
    }
    else
    {
        g.setColour (VK7::Col::gold.withAlpha (0.3f));
        g.drawRoundedRectangle (r, 8.0f, 1.0f);
    }

    // The name sits in a top strip of at most 20 px, nudged 4 px down. The subtitle is centred in
    // whatever height remains.
    const auto nameStrip = r.removeFromTop (juce::jmin (20.0f, r.getHeight()));
    g.setColour (selected ? VK7::Col::goldBright : VK7::Col::metalLight);
    g.setFont (VK7::makeFont (14.0f, true, 0.0f));
    g.drawText (name, nameStrip.translated (0.0f, 4.0f), juce::Justification::centred, true);

    g.setColour (selected ? VK7::Col::gold : VK7::Col::metalDark);
    g.setFont (VK7::makeFont (10.0f, false, 0.0f));
    g.drawText (subtitle, r, juce::Justification::centred, true);
}

//==============================================================================
VoiceMeter::~VoiceMeter() = default;

void VoiceMeter::setActiveVoices (int count)
{
    // Clamped to the sixteen segments the meter has, so a count of 20 lights all sixteen and a
    // negative count lights none.
    const auto clamped = juce::jlimit (0, 16, count);

    if (clamped == activeVoices)
        return;

    activeVoices = clamped;
    repaint();
}

juce::Rectangle<float> VoiceMeter::segmentBounds (juce::Rectangle<float> bounds, int i)
{
    const auto r = bounds.reduced (2.0f);
    // A meter narrower than its fifteen gaps shows zero-width segments, never negative ones.
    const auto sw = juce::jmax (0.0f, (r.getWidth() - 30.0f) / 16.0f);
    // After a 2 px inset, sixteen segments share the width with fifteen 2 px gaps. At width 100, r
    // is 96 wide and sw is 66 / 16 = 4.125. Segment 15 then starts at 93.875 and ends at 98.
    return { r.getX() + (float) i * (sw + 2.0f), r.getY(), sw, r.getHeight() };
}

void VoiceMeter::paint (juce::Graphics& g)
{
    const auto n = activeVoices;

    for (int i = 0; i < 16; ++i)
    {
        const auto segment = segmentBounds (getLocalBounds().toFloat(), i);
        // t runs from 0 at the first segment to 1 at the last, ramping brightness or hue within
        // the chosen family.
        const auto t = (float) i / 15.0f;

        if (i >= n)
        {
            g.setColour (VK7::Col::metalDark.withAlpha (0.12f));
            g.fillRoundedRectangle (segment, 1.5f);
            continue;
        }

        // The whole lit bar shares one colour family, chosen by the count.
        juce::Colour c;

        // Fourteen or more voices turn red with rising alpha, ten to thirteen blend bright gold
        // toward orange, and fewer fade gold into bright gold.
        if (n >= 14)
            c = juce::Colours::red.withAlpha (0.55f + 0.45f * t);
        else if (n >= 10)
            c = VK7::Col::goldBright.interpolatedWith (juce::Colours::orange, 0.6f * t);
        else
            c = VK7::Col::gold.withMultipliedAlpha (0.35f + 0.65f * t).interpolatedWith (VK7::Col::goldBright, t);

        // A halo 1.5 px beyond the segment, at 35% of its alpha, is drawn beneath it.
        g.setColour (c.withMultipliedAlpha (0.35f));
        g.fillRoundedRectangle (segment.expanded (1.5f), 2.0f);
        g.setColour (c);
        g.fillRoundedRectangle (segment, 1.5f);
    }
}

//==============================================================================
VUMeter::VUMeter()
{
    // The meter is display-only, so clicks pass to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
}

VUMeter::~VUMeter() = default;

void VUMeter::setStrip (const juce::Image& filmStrip)
{
    strip = filmStrip;
    repaint();
}

void VUMeter::setCaption (const juce::String& text)
{
    caption = text;
    repaint();
}

void VUMeter::pushPeak (float peak)
{
    // A non-finite peak would stick in the smoothed level for good: skip it.
    if (! std::isfinite (peak))
        return;

    // Fast attack, slow release: a rising peak takes 70% of the new value, a falling one 15%. From
    // 0, a peak of 1 gives 0.7; a following peak of 0 gives 0.595.
    level = peak > level ? 0.3f * level + 0.7f * peak
                         : 0.85f * level + 0.15f * peak;

    // Most level changes stay within one frame and cause no repaint.
    const auto newFrame = frameForLevel (level);

    if (newFrame == frame)
        return;

    frame = newFrame;
    repaint();
}

int VUMeter::frameForLevel (float level)
{
    // Zero, negative and NaN levels all show frame 0.
    if (! (level > 0.0f))
        return 0;

    const auto db = 20.0f * std::log10 (level);
    // This maps −40 dB to 0 dB onto 0 to 1, and anything below −40 dB shows frame 0. Levels above
    // 0 dB clamp to frame 127. For example, −10 dB gives 0.75, then 95.25, so frame 95.
    const auto v = (juce::jmax (db, -60.0f) + 40.0f) / 40.0f;

    if (v < 0.0f)
        return 0;

    // Halves round to even: -20 dB, exactly between two frames, shows frame 64.
    return juce::jlimit (0, 127, (int) std::nearbyint (juce::jmin (v, 1.0f) * 127.0f));
}

void VUMeter::paint (juce::Graphics& g)
{
    if (! strip.isValid())
        return;

    const auto w = getWidth(), h = getHeight();
    const auto side = strip.getWidth();
    // Frames are square, as in the knob strips. A frame past the strip's last one shows the last
    // one.
    const auto frames = juce::jmax (1, strip.getHeight() / side);
    const auto f = frame >= 0 ? juce::jmin (frame, frames - 1) : 0;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The frame is drawn as wide as the component and no taller than that width, so it stays
    // square when the component is tall.
    g.drawImage (strip, 0, 0, w, juce::jmin (w, h), 0, f * side, side, side, false);

    if (caption.isEmpty())
        return;

    g.setColour (VK7::Col::metalLight);
    g.setFont (VK7::makeFont (12.0f, true, 0.2f));
    // The caption overlays the bottom strip of at most 20 px.
    g.drawText (caption, getLocalBounds().removeFromBottom (juce::jmin (20, h)), juce::Justification::centred, true);
}
