/*
 * Draws the level meter as a strip of frames, one needle position per frame. The static parts are
 * rendered once: the bezel and printed face into one image, and the shading, pivot housing and
 * glass into another. Each frame stacks the face, then the needle clipped to the window, then the
 * cover, so the needle sits under the glass and its base hides under the housing. Every angle,
 * tick and label comes from needleAngle, which maps decibels onto one arc about pivot.
 */
#include "resources/generator/Pictures.h"
#include "resources/generator/Shading.h"

#include <cmath>

namespace art
{
namespace
{
constexpr int size = 220;
// The pivot sits below the window's bottom edge at 196, so only the needle's upper part shows.
const juce::Point<float> pivot (110.0f, 200.0f);
const juce::Rectangle<float> face (14.0f, 14.0f, 192.0f, 182.0f);
constexpr float scaleRadius = 130.0f;
constexpr float lowestDb = -40.0f, redDb = -6.0f;

// The scale is linear in decibels: -40 dB at the far left, 0 dB at the end of the red zone.
float needleAngle (float db)
{
    // -40 dB maps to -34 degrees and 0 dB to +34, clockwise from straight up as onCircle uses. -6
    // dB lands at -34 + 68 * 34 / 40 = 23.8 degrees.
    return juce::degreesToRadians (-34.0f + 68.0f * (db - lowestDb) / -lowestDb);
}

const juce::Colour ink (0xff1c1a17);
const juce::Colour red (0xffc8261c);

juce::Path arc (float radius, float fromDb, float toDb)
{
    juce::Path p;
    // addCentredArc also measures angles clockwise from twelve o'clock, so the arc follows the
    // ticks exactly.
    p.addCentredArc (pivot.x, pivot.y, radius, radius, 0.0f, needleAngle (fromDb), needleAngle (toDb), true);
    return p;
}

void drawBezel (juce::Graphics& g)
{
    const juce::Rectangle<float> outer (1.0f, 1.0f, 218.0f, 218.0f);
    g.setGradientFill (juce::ColourGradient (metal (0.17f), 0.0f, 0.0f, metal (0.03f), 0.0f, (float) size, false));
    g.fillRoundedRectangle (outer, 16.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.30f), 0.0f, 0.0f,
                                             juce::Colours::white.withAlpha (0.02f), 0.0f, (float) size, false));
    g.drawRoundedRectangle (outer.reduced (0.5f), 16.0f, 1.0f);

    // The recessed lip around the window: shaded at the top, catching light at the bottom.
    const auto lip = face.expanded (4.0f);
    // The lip is the face expanded by 4. The face is drawn over it later, so only a 4 pixel ring
    // stays visible.
    g.setGradientFill (juce::ColourGradient (metal (0.01f), 0.0f, lip.getY(), metal (0.22f), 0.0f, lip.getBottom(), false));
    g.fillRoundedRectangle (lip, 10.0f);

    // Two screws sit below the window near the bottom corners, each lit from its top-left, with a
    // slot line across.
    for (auto x : { 22.0f, 198.0f })
    {
        const juce::Point<float> screw (x, 208.0f);
        g.setGradientFill (juce::ColourGradient (metal (0.62f), screw.translated (-3.0f, -3.0f),
                                                 metal (0.12f), screw.translated (3.0f, 3.0f), false));
        g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (screw));
        g.setColour (metal (0.05f));
        g.drawLine ({ screw.translated (-3.2f, 2.0f), screw.translated (3.2f, -2.0f) }, 1.4f);
    }
}

void drawFace (juce::Graphics& g)
{
    juce::Path window;
    window.addRoundedRectangle (face, 7.0f);

    juce::Image paper (juce::Image::ARGB, size, size, true);
    // Only pixels in the face's bounding box are shaded, and the rest is clipped away below. The
    // noise changes slowly along y, so the fibres run vertically.
    shadePixels (paper, face.getSmallestIntegerContainer(), 1, [noise = ValueNoise (23)] (float x, float y)
    {
        const auto fibre = 0.012f * noise.at (x * 0.9f, y * 0.25f) + 0.008f * noise.at (x * 3.0f, y * 3.0f);
        return juce::Colour::fromFloatRGBA (0.965f + fibre, 0.925f + fibre, 0.815f + fibre, 1.0f);
    });

    const juce::Graphics::ScopedSaveState state (g);
    // Everything after this, until the function returns, is clipped to the rounded window.
    g.reduceClipRegion (window);
    g.drawImageAt (paper, 0, 0);

    // Lamp light from behind the scale, falling off to the window's edges.
    juce::ColourGradient lamp (juce::Colours::transparentWhite, 110.0f, 88.0f,
                               juce::Colour (0xff6b4a1c).withAlpha (0.42f), 110.0f + 150.0f, 88.0f, true);
    // Radial from (110, 88): clear at the centre, a faint tint by 45% of the 150 radius, strongest
    // at the rim.
    lamp.addColour (0.45, juce::Colour (0xff6b4a1c).withAlpha (0.06f));
    g.setGradientFill (lamp);
    g.fillRect (face);

    g.setColour (ink);
    g.strokePath (arc (scaleRadius, lowestDb, redDb), juce::PathStrokeType (1.6f));
    g.setColour (red);
    // The red zone is a 6 wide band at radius 133, so its inner edge lies on the scale line at
    // 130. It is drawn before the thin red line that continues the scale.
    g.strokePath (arc (scaleRadius + 3.0f, redDb, 0.0f), juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.strokePath (arc (scaleRadius, redDb, 0.0f), juce::PathStrokeType (1.6f));

    auto tick = [&] (float db, float length, float thickness)
    {
        const auto a = needleAngle (db);
        // Only values strictly above redDb are red, so the -6 tick itself is ink while its label
        // is red.
        g.setColour (db > redDb ? red : ink);
        g.drawLine ({ onCircle (pivot, scaleRadius, a), onCircle (pivot, scaleRadius + length, a) }, thickness);
    };

    // Minor ticks fall every 2 dB from -40 to -12, then every dB from -10 to 0. Both steps are
    // exact in float, so the loops reach their end values.
    for (float db = lowestDb; db < -10.0f; db += 2.0f)
        tick (db, 6.0f, 1.0f);

    for (float db = -10.0f; db <= 0.0f; db += 1.0f)
        tick (db, 6.0f, 1.0f);

    g.setFont (juce::Font (13.0f, juce::Font::bold));

    // Major ticks are redrawn longer and thicker over the minor ones at the same positions; -3
    // gets a major tick but no label.
    for (auto db : { -40.0f, -30.0f, -20.0f, -10.0f, -6.0f, -3.0f, 0.0f })
    {
        tick (db, 11.0f, 1.8f);

        if (db == -3.0f)
            continue;

        // Labels are centred 19 beyond the scale, outside the 11 long major ticks.
        const auto centre = onCircle (pivot, scaleRadius + 19.0f, needleAngle (db));
        g.setColour (db >= redDb ? red : ink);
        g.drawText (db == 0.0f ? juce::String ("0") : juce::String ((int) db),
                    juce::Rectangle<float> (30.0f, 16.0f).withCentre (centre), juce::Justification::centred, false);
    }

    g.setColour (ink);
    g.setFont (juce::Font (17.0f, juce::Font::bold).withExtraKerningFactor (0.08f));
    g.drawText ("dB", juce::Rectangle<float> (60.0f, 20.0f).withCentre ({ 110.0f, 126.0f }), juce::Justification::centred, false);
    g.setColour (ink.withAlpha (0.55f));
    g.setFont (juce::Font (8.5f, juce::Font::bold).withExtraKerningFactor (0.35f));
    g.drawText ("PEAK LEVEL", juce::Rectangle<float> (100.0f, 12.0f).withCentre ({ 110.0f, 144.0f }), juce::Justification::centred, false);
}

// Drawn over the needle: the pivot housing, the glass and the bezel's shadow on the face.
void drawCover (juce::Graphics& g)
{
    {
        // The inner shadows, housing and glass are clipped to the window. The block ends before
        // the outline so the outline is not clipped.
        juce::Path window;
        window.addRoundedRectangle (face, 7.0f);
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (window);

        juce::ColourGradient shade (juce::Colours::black.withAlpha (0.42f), 0.0f, face.getY(),
                                    juce::Colours::transparentBlack, 0.0f, face.getY() + 16.0f, false);
        // Together with the two fills below, this darkens the window's top 16 pixels and its left
        // and right 10.
        g.setGradientFill (shade);
        g.fillRect (face);
        juce::ColourGradient left (juce::Colours::black.withAlpha (0.25f), face.getX(), 0.0f,
                                   juce::Colours::transparentBlack, face.getX() + 10.0f, 0.0f, false);
        g.setGradientFill (left);
        g.fillRect (face);
        juce::ColourGradient right (juce::Colours::black.withAlpha (0.25f), face.getRight(), 0.0f,
                                    juce::Colours::transparentBlack, face.getRight() - 10.0f, 0.0f, false);
        g.setGradientFill (right);
        g.fillRect (face);

        // A 64 pixel housing centred 2 below the pivot covers the pivot and the needle's base.
        const juce::Rectangle<float> housing (juce::Rectangle<float> (64.0f, 64.0f).withCentre (pivot.translated (0.0f, 2.0f)));
        // The shadow is offset upwards by 1, so it shows above the housing on the face.
        juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 6, { 0, -1 }).drawForPath (g, [&]
        {
            juce::Path p;
            p.addEllipse (housing);
            return p;
        }());
        g.setGradientFill (juce::ColourGradient (metal (0.24f), housing.getTopLeft(), metal (0.02f), housing.getBottomRight(), false));
        g.fillEllipse (housing);
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.drawEllipse (housing.reduced (1.0f), 1.0f);

        // Glass: a broad diagonal reflection across the upper half.
        juce::Path glare;
        glare.startNewSubPath (face.getX(), face.getY());
        glare.lineTo (face.getRight(), face.getY());
        glare.lineTo (face.getRight(), face.getY() + 30.0f);
        // The curve runs from 30 below the top-right corner to 104 below the top-left, so the
        // reflection reaches further down on the left.
        glare.quadraticTo (110.0f, 70.0f, face.getX(), face.getY() + 104.0f);
        glare.closeSubPath();
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.20f), face.getX(), face.getY(),
                                                 juce::Colours::white.withAlpha (0.0f), 150.0f, 90.0f, false));
        g.fillPath (glare);
    }

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    // Drawn after the clip is restored, so the dark frame straddles the window edge.
    g.drawRoundedRectangle (face.expanded (0.5f), 7.5f, 1.2f);
}

juce::Path needle()
{
    juce::Path p;
    // The needle points up from the origin. It tapers from 3.4 wide at the base to 1.1 at the tip,
    // which reaches 8 beyond the scale.
    p.startNewSubPath (-1.7f, 0.0f);
    p.lineTo (-0.55f, -(scaleRadius + 8.0f));
    p.lineTo (0.55f, -(scaleRadius + 8.0f));
    p.lineTo (1.7f, 0.0f);
    p.closeSubPath();
    return p;
}
}

juce::Image drawMeterStrip()
{
    // The back and cover images are built once and reused for every frame.
    juce::Image back (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (back);
        drawBezel (g);
        drawFace (g);
    }

    juce::Image cover (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (cover);
        drawCover (g);
    }

    juce::Path window;
    window.addRoundedRectangle (face, 7.0f);

    return makeStrip (size, [&] (juce::Graphics& g, int frame)
    {
        // Linear in dB: frame 0 gives -40 dB and the last frame exactly 0 dB.
        const auto db = lowestDb * (1.0f - (float) frame / (float) (frameCount - 1));
        // The rotation turns the needle about its base at the origin, then the translation moves
        // that base to pivot.
        const auto turn = juce::AffineTransform::rotation (needleAngle (db)).translated (pivot);
        auto path = needle();
        path.applyTransform (turn);

        g.drawImageAt (back, 0, 0);
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (window);
            // The needle's shadow is offset down and right and, like the needle, clipped to the
            // window.
            juce::DropShadow (juce::Colours::black.withAlpha (0.28f), 3, { 3, 4 }).drawForPath (g, path);
            g.setColour (ink);
            g.fillPath (path);
        }
        g.drawImageAt (cover, 0, 0);
    });
}
}
