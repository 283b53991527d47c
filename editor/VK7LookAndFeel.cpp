/*
 * Paints the dark-and-gold look for the framework's buttons, combo boxes, labels and sliders. The
 * constructor maps framework colour ids onto the Col palette, and the draw overrides paint the
 * shapes themselves. The film strips stored by setImages are read on every knob repaint.
 * Per-slider choices come from component properties: "isOutput" picks the output strip and
 * "current" lights a vertical bar. Every font is made by makeFont.
 */
#include "editor/VK7LookAndFeel.h"

namespace VK7
{
namespace
{
// Curved joins and rounded caps, so the ends of the value arcs are round rather than square.
juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Kept clear between a caption and its button's rounded outline.
constexpr int buttonTextMargin = 4;

// A property that was never set reads as a void var, which converts to false, so unflagged
// components get the plain variant.
bool flagOf (const juce::Component& component, const char* property)
{
    return static_cast<bool> (component.getProperties()[property]);
}
}

// The kerning factor is relative to the font height, so it scales along with the height.
juce::Font makeFont (float height, bool bold, float extraKerning)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain).withExtraKerningFactor (extraKerning);
}

LookAndFeel::LookAndFeel()
{
    // Used to hide the slider text box's outline and background so only its text shows.
    const auto transparent = juce::Colours::transparentBlack;

    setColour (juce::Slider::textBoxTextColourId, Col::text);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Label::textColourId, Col::text);
    setColour (juce::ComboBox::backgroundColourId, Col::bg);
    setColour (juce::ComboBox::textColourId, Col::text);
    setColour (juce::ComboBox::outlineColourId, Col::metalDark.withAlpha (0.6f));
    setColour (juce::ComboBox::arrowColourId, Col::gold);
    setColour (juce::PopupMenu::backgroundColourId, Col::panel);
    setColour (juce::PopupMenu::textColourId, Col::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Col::gold);
    setColour (juce::PopupMenu::highlightedTextColourId, Col::bg);
    setColour (juce::TextButton::buttonColourId, Col::bg);
    setColour (juce::TextButton::textColourOffId, Col::text);
    setColour (juce::TextButton::textColourOnId, Col::bg);
    setColour (juce::TextEditor::backgroundColourId, Col::bg);
    setColour (juce::TextEditor::textColourId, Col::text);
    setColour (juce::TextEditor::highlightColourId, Col::gold.withAlpha (0.5f));
    setColour (juce::TextEditor::highlightedTextColourId, Col::text);
    setColour (juce::TextEditor::outlineColourId, Col::gold.withAlpha (0.6f));
    setColour (juce::TextEditor::focusedOutlineColourId, Col::goldBright);
    setColour (juce::CaretComponent::caretColourId, Col::goldBright);
    setColour (juce::BubbleComponent::backgroundColourId, Col::panel);
    setColour (juce::BubbleComponent::outlineColourId, Col::gold);
}

LookAndFeel::~LookAndFeel() = default;

void LookAndFeel::setImages (juce::Image background, juce::Image knob, juce::Image outputKnob)
{
    backgroundImage = std::move (background);
    knobStrip = std::move (knob);
    outputKnobStrip = std::move (outputKnob);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The half-pixel inset keeps the 1 px outline, which is centred on the rectangle edge, fully
    // inside the button.
    const auto r = button.getLocalBounds().toFloat().reduced (0.5f);
    auto outline = Col::gold;

    // The backgroundColour argument is ignored. A pressed or latched button gets a vertical
    // gradient from bright gold at the top to gold at the bottom. A hovered one gets translucent
    // gold. Otherwise the body takes the control colour with a grey outline instead of gold.
    if (shouldDrawButtonAsDown || button.getToggleState())
        g.setGradientFill (juce::ColourGradient (Col::goldBright, r.getX(), r.getY(), Col::gold, r.getX(), r.getBottom(), false));
    else if (shouldDrawButtonAsHighlighted)
        g.setColour (Col::gold.withAlpha (0.22f));
    else
    {
        g.setColour (Col::bg);
        outline = Col::metalDark.withAlpha (0.6f);
    }

    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (r, 5.0f, 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    // A caption wider than its button is drawn smaller rather than cut off with an ellipsis.
    const auto font = makeFont (13.0f, true, 0.05f);
    // Room is the width less a margin on each side, clamped at zero. For example, a 60 px button
    // leaves 52 px; a caption measuring 65 px at 13 pt then gets 13 × 52 / 65 = 10.4 pt.
    const auto room = (float) juce::jmax (0, button.getWidth() - 2 * buttonTextMargin);
    const auto width = font.getStringWidthFloat (button.getButtonText());

    return width > room ? font.withHeight (font.getHeight() * room / width) : font;
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    // Dark text on the gold body of a pressed or latched button.
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (shouldDrawButtonAsDown || button.getToggleState() ? Col::bg : Col::text);
    // The font has already been scaled to the room, so the ellipsis option rarely shortens a
    // caption. Centring leaves the margin on both sides.
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

// The button-down state and button area arguments are unused. The whole box is one rounded body,
// outlined in gold while it has keyboard focus.
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<float> r (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (box.hasKeyboardFocus (false) ? Col::gold : box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.0f);

    const auto w = (float) width, midY = (float) height / 2.0f;
    juce::Path arrow;
    // A downward triangle 8 px wide and 5 px tall, its tip 16 px in from the right edge and
    // centred on the middle line.
    arrow.addTriangle (w - 20.0f, midY - 2.0f, w - 12.0f, midY - 2.0f, w - 16.0f, midY + 3.0f);
    g.setColour (Col::gold);
    g.fillPath (arrow);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (14.0f, true, 0.0f);
}

juce::Font LookAndFeel::getLabelFont (juce::Label&)
{
    // One caption style for every label, whatever font the label itself holds.
    return makeFont (12.0f, true, 0.12f);
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float minSliderPos, float maxSliderPos,
                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Every style except the vertical bar keeps the framework's standard drawing.
    if (style != juce::Slider::LinearBarVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto glow = flagOf (slider, "current");
    const juce::Rectangle<float> body ((float) x, (float) y, (float) width, (float) height);
    g.setColour (Col::bg);
    g.fillRoundedRectangle (body, 4.0f);
    g.setColour (Col::metalDark.withAlpha (0.18f));
    g.drawRoundedRectangle (body.reduced (0.5f), 4.0f, 1.0f);

    // The fill runs from the thumb position, clamped into the body, down to 2 px above the bottom.
    // With y 0, height 100 and sliderPos 40, it gives top 40 and h 58.
    const auto bottom = (float) (y + height);
    const auto top = juce::jlimit ((float) y, bottom, sliderPos);
    const auto h = bottom - top - 2.0f;

    // A bar at or near its minimum draws only its empty body.
    if (h <= 1.0f)
        return;

    // The fill is inset 2 px on each side, inside the body's outline.
    const auto left = (float) x + 2.0f;
    const auto w = (float) width - 4.0f;
    auto topColour = Col::goldBright.withMultipliedBrightness (0.9f);
    auto bottomColour = Col::gold.darker (0.35f);

    // The glow is a translucent halo 3 px beyond the fill, and the fill switches to full-strength
    // colours.
    if (glow)
    {
        g.setColour (Col::goldBright.withAlpha (0.30f));
        g.fillRoundedRectangle ({ left - 3.0f, top - 3.0f, juce::jmax (0.0f, w + 6.0f), h + 6.0f }, 5.0f);
        topColour = Col::goldBright;
        bottomColour = Col::gold;
    }

    g.setGradientFill (juce::ColourGradient (topColour, left, top, bottomColour, left, top + h, false));
    g.fillRoundedRectangle ({ left, top, w, h }, 3.0f);
    // A 2 px light strip marks the top edge of the fill.
    g.setColour (Col::metalLight.withAlpha (0.55f));
    g.fillRoundedRectangle ({ left, top, w, 2.0f }, 1.0f);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The knob is a square on the shorter side of the inset area, shrunk by 7% of that side at
    // each edge. A 100×80 slider gives area 92×72, s 72 and a knob about 61.9 px across.
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (4.0f);
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto knob = juce::Rectangle<float> (s, s).withCentre (area.getCentre()).reduced (0.07f * s);
    const auto k = knob.getWidth();
    const auto cx = knob.getCentreX(), cy = knob.getCentreY();

    const auto ring = slider.findColour (juce::Slider::rotarySliderOutlineColourId);

    // Transparent black is the "no learn ring" value: a halo 6 px out at 30% alpha plus a 2 px
    // outline 2 px out.
    if (ring != juce::Colours::transparentBlack)
    {
        g.setColour (ring.withAlpha (0.30f));
        g.fillEllipse (knob.expanded (6.0f));
        g.setColour (ring);
        g.drawEllipse (knob.expanded (2.0f), 2.0f);
    }

    // The shadow circle is about 0.96 s across and sits 3 px below the centre. Its radial gradient
    // fades from 65% black at the centre to clear at 0.6 d. The guard skips it only when s is not
    // positive.
    if (const auto d = juce::jmax (0.0f, k + 0.1f * s); d > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.65f), cx, cy,
                                                 juce::Colours::transparentBlack, cx, cy + 0.6f * d, true));
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre ({ cx, cy + 3.0f }));
    }

    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // The output strip is used only when the slider is flagged and that strip holds pixels;
    // otherwise the normal strip is used.
    const auto& strip = flagOf (slider, "isOutput") && outputKnobStrip.isValid() ? outputKnobStrip : knobStrip;

    if (strip.isValid())
    {
        // One pre-rendered frame per value: copying it is all a knob repaint costs.
        const auto f = strip.getWidth();
        // Frames are squares as tall as the strip is wide, stacked vertically. A 64 px wide, 8192
        // px tall strip holds 128 frames, so last is 127. A strip shorter than it is wide yields
        // only frame 0.
        const auto last = juce::jmax (1, strip.getHeight() / f) - 1;
        // The value is rounded to the nearest frame: sliderPos 0.5 with last 127 gives 64.
        const auto frame = (int) juce::jlimit (0.0f, (float) last, (float) last * sliderPos + 0.5f);
        // The source frame is scaled into the knob square, so a strip of any resolution fits.
        g.drawImage (strip, (int) knob.getX(), (int) knob.getY(), (int) k, (int) k, 0, frame * f, f, f, false);
    }

    // The arc radius, s/2 − 1, lies outside the knob's own edge of about 0.43 s, so the arcs ring
    // the knob image.
    const auto radius = s / 2.0f - 1.0f;
    juce::Path track;
    track.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (Col::metalDark.withAlpha (0.15f));
    g.strokePath (track, roundStroke (2.0f));

    juce::Path value;
    // The value arc from the start angle to the current angle is stroked three times, wide and
    // faint, then narrower and stronger, then a 2 px core. This layering gives it a soft glow.
    value.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (Col::gold.withAlpha (0.12f));
    g.strokePath (value, roundStroke (6.0f));
    g.setColour (Col::gold.withAlpha (0.28f));
    g.strokePath (value, roundStroke (4.0f));
    // The core's gradient runs diagonally, from gold at the knob's bottom-left to bright gold at
    // its top-right.
    g.setGradientFill (juce::ColourGradient (Col::gold, knob.getX(), knob.getBottom(), Col::goldBright, knob.getRight(), knob.getY(), false));
    g.strokePath (value, roundStroke (2.0f));
}
}
