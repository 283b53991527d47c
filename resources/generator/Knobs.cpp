/*
 * Paints the two knob filmstrips, a small knob with turned grip ridges and a larger output knob
 * with a fluted skirt. Each builds its fixed parts once: a rim layer drawn under everything that
 * turns, and a cap layer drawn over it. makeStrip then calls a painter for each frame. The painter
 * takes the frame's angle from pointerAngle, draws the under layer, the parts that turn, the over
 * layer and finally the pointer. All shading uses the same fixed lightAngle, so highlights hold
 * still while the ridges, flutes and pointer rotate.
 */
#include "resources/generator/Pictures.h"
#include "resources/generator/Shading.h"

#include <cmath>

namespace art
{
namespace
{
// Every knob is lit from the upper left; the light never turns with the knob.
const auto lightAngle = juce::degreesToRadians (-45.0f);

// The square that bounds a circle of radius r around c, used for ellipse fills and clip paths.
juce::Rectangle<float> circle (juce::Point<float> c, float r)
{
    return { c.x - r, c.y - r, 2.0f * r, 2.0f * r };
}

void fillSoftShadow (juce::Graphics& g, juce::Point<float> c, float inner, float outer, float alpha)
{
    // A radial gradient centred 4% of outer below c. It stays solid black out to inner/outer of
    // its radius, then fades to clear at outer. With 29 and 34.8 it is solid to about 83% of the
    // radius.
    juce::ColourGradient shadow (juce::Colours::black.withAlpha (alpha), c.x, c.y + outer * 0.04f,
                                 juce::Colours::black.withAlpha (0.0f), c.x + outer, c.y + outer * 0.04f, true);
    shadow.addColour (inner / outer, juce::Colours::black.withAlpha (alpha));
    g.setGradientFill (shadow);
    g.fillEllipse (circle (c.translated (0.0f, outer * 0.04f), outer));
}

// A chamfered edge: a ring lit on its upper left and in shade on its lower right.
void fillChamfer (juce::Graphics& g, juce::Point<float> c, float r, float lit, float shade)
{
    // The two ends of the diameter through the light. The gradient runs from the lit level at a to
    // the shade level at b. A smaller fill drawn on top leaves only a ring of this one showing.
    const auto a = onCircle (c, r, lightAngle);
    const auto b = onCircle (c, r, lightAngle + juce::MathConstants<float>::pi);
    g.setGradientFill (juce::ColourGradient (metal (lit), a, metal (shade), b, false));
    g.fillEllipse (circle (c, r));
}

// Spun metal: fine concentric rings with the bow-tie highlight that points at the light.
Shader spunMetal (juce::Point<float> c, float radius, float base, float sheen, juce::int64 seed)
{
    return [c, radius, base, sheen, noise = ValueNoise (seed)] (float x, float y)
    {
        const auto r = c.getDistanceFrom ({ x, y });

        if (r > radius)
            return juce::Colours::transparentBlack;

        const auto a = angleAround (c, x, y);
        // The cosine of twice the angle peaks both toward and away from the light, giving two
        // opposite lobes; the fifth power narrows them. The pi shift moves the cross peaks to 90
        // degrees from these lobes.
        const auto bow = std::pow (0.5f + 0.5f * std::cos (2.0f * (a - lightAngle)), 5.0f);
        const auto cross = std::pow (0.5f + 0.5f * std::cos (2.0f * (a - lightAngle) + juce::MathConstants<float>::pi), 9.0f);
        // The noise is read along the radius alone, so its grain forms rings; it is sampled at two
        // scales.
        const auto rings = 0.045f * noise.at (r * 2.3f) + 0.03f * noise.at (r * 9.0f + 50.0f);
        // Darkens quadratically toward the edge, reaching -0.09 at the full radius.
        const auto dome = -0.09f * (r / radius) * (r / radius);
        return metal (base + sheen * bow + 0.05f * cross + rings + dome);
    };
}

// Shaded once and drawn into every frame.
juce::Image spunCap (int size, juce::Point<float> c, float radius, float base, float sheen, juce::int64 seed)
{
    juce::Image cap (juce::Image::ARGB, size, size, true);
    shadePixels (cap, cap.getBounds(), 4, spunMetal (c, radius, base, sheen, seed));
    return cap;
}

void fillGloss (juce::Graphics& g, juce::Point<float> c, float r, float alpha)
{
    // A white radial fade centred 45% of the radius toward the light and clear at 0.9 r; the
    // ellipse fill keeps it on the disc.
    const auto centre = onCircle (c, r * 0.45f, lightAngle);
    juce::ColourGradient gloss (juce::Colours::white.withAlpha (alpha), centre.x, centre.y,
                                juce::Colours::white.withAlpha (0.0f), centre.x + r * 0.9f, centre.y, true);
    g.setGradientFill (gloss);
    g.fillEllipse (circle (c, r));
}

// The knob's base under everything that turns: its shadow, a double-chamfered rim and the face.
struct Rim
{
    // Radii and metal levels. The shadow runs from shadowFrom to shadowTo; outer and inner are
    // chamfer radii, each with lit and shade levels; face is the flat top.
    float shadowFrom, shadowTo, shadowAlpha;
    float outer, outerLit, outerShade;
    float inner, innerLit, innerShade;
    float face, faceLevel;
};

juce::Image rimLayer (int size, juce::Point<float> c, const Rim& rim)
{
    juce::Image layer (juce::Image::ARGB, size, size, true);
    juce::Graphics g (layer);
    // The order matters: each fill covers the middle of the one before. This leaves the outer
    // chamfer as a ring from outer to inner, and the inner chamfer as a ring from inner to face.
    fillSoftShadow (g, c, rim.shadowFrom, rim.shadowTo, rim.shadowAlpha);
    fillChamfer (g, c, rim.outer, rim.outerLit, rim.outerShade);
    fillChamfer (g, c, rim.inner, rim.innerLit, rim.innerShade);
    g.setColour (metal (rim.faceLevel));
    g.fillEllipse (circle (c, rim.face));
    return layer;
}

float facingLight (float angle)
{
    // 1 facing the light and 0 facing away; an angle a quarter turn from the light gives 0.5.
    return 0.5f + 0.5f * std::cos (angle - lightAngle);
}
}

juce::Image drawKnobStrip()
{
    constexpr int size = 70;
    const juce::Point<float> c (35.0f, 35.0f);

    const auto under = rimLayer (size, c, { 29.0f, 34.8f, 0.55f, 31.6f, 0.36f, 0.05f, 30.4f, 0.07f, 0.16f, 29.6f, 0.11f });

    const auto cap = spunCap (size, c, 23.4f, 0.34f, 0.30f, 7);
    juce::Image over (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (over);
        fillSoftShadow (g, c.translated (0.6f, 0.9f), 23.5f, 26.8f, 0.6f);
        // A bevel lit on top, then a reversed one 1.1 smaller, forms a recessed lip around the cap
        // at 23.4.
        fillChamfer (g, c, 25.0f, 0.62f, 0.10f);
        fillChamfer (g, c, 23.9f, 0.14f, 0.40f);
        g.drawImageAt (cap, 0, 0);
        fillGloss (g, c, 23.4f, 0.10f);
    }

    return makeStrip (size, [&] (juce::Graphics& g, int frame)
    {
        const auto angle = pointerAngle (frame);
        g.drawImageAt (under, 0, 0);

        // Grip ridges turn with the knob, each catching the light by where it faces.
        constexpr int ridges = 36;

        for (int i = 0; i < ridges; ++i)
        {
            // The ridges sit 10 degrees apart, with a dark groove halfway between each pair, pi/36
            // further round.
            const auto a = angle + juce::MathConstants<float>::twoPi * (float) i / (float) ridges;
            const auto groove = a + juce::MathConstants<float>::pi / (float) ridges;
            const auto lit = facingLight (a);
            // Alpha runs from 0.05 facing away up to 0.27 facing the light.
            g.setColour (juce::Colours::white.withAlpha (0.05f + 0.22f * lit * lit));
            g.drawLine ({ onCircle (c, 26.2f, a), onCircle (c, 29.4f, a) }, 1.1f);
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            g.drawLine ({ onCircle (c, 26.2f, groove), onCircle (c, 29.4f, groove) }, 1.2f);
        }

        // Drawn after the ridges, so the cap's shadow, which reaches out to 26.8, falls on their
        // inner ends at 26.2.
        g.drawImageAt (over, 0, 0);

        const juce::Line<float> pointer (onCircle (c, 21.5f, angle), onCircle (c, 30.2f, angle));
        const juce::PathStrokeType stroke (3.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        juce::Path line;
        line.addLineSegment (pointer, 0.0f);

        // The pointer and its glow stay on the knob, off the transparent corners.
        juce::Path knob;
        knob.addEllipse (circle (c, 31.6f));
        // The clip comes after the ridges and cap, so it affects only the pointer strokes below.
        g.reduceClipRegion (knob);

        juce::Path shadow;
        shadow.addLineSegment ({ onCircle (c, 21.5f, angle), onCircle (c, 28.8f, angle) }, 0.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        // The shadow is offset down and right, away from the upper-left light.
        g.strokePath (shadow, juce::PathStrokeType (4.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (0.7f, 1.1f));
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.strokePath (line, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (juce::Colour (0xfff7f7f4));
        g.strokePath (line, stroke);
    });
}

juce::Image drawOutputKnobStrip()
{
    constexpr int size = 150;
    const juce::Point<float> c (75.0f, 75.0f);
    constexpr int flutes = 24;
    constexpr float bodyRadius = 65.0f, topRadius = 45.5f;

    const auto under = rimLayer (size, c, { 66.0f, 74.8f, 0.6f, 71.0f, 0.30f, 0.04f, 69.2f, 0.05f, 0.14f, 68.0f, 0.08f });

    const auto top = spunCap (size, c, topRadius, 0.13f, 0.16f, 11);
    juce::Image over (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (over);
        fillChamfer (g, c, topRadius + 2.2f, 0.42f, 0.05f);
        fillChamfer (g, c, topRadius + 0.8f, 0.04f, 0.30f);
        g.drawImageAt (top, 0, 0);
        fillGloss (g, c, topRadius, 0.07f);
    }

    // Points up and left on screen, since y grows downward: both parts are about -0.509. With the
    // z part 0.69 used below, its length is about 0.997, so it is close to a unit light direction.
    const juce::Point<float> towardsLight (std::sin (lightAngle) * 0.72f, -std::cos (lightAngle) * 0.72f);

    return makeStrip (size, [&] (juce::Graphics& g, int frame)
    {
        const auto angle = pointerAngle (frame);
        g.drawImageAt (under, 0, 0);

        // The fluted skirt turns with the knob; its grooves are shaded against the fixed light.
        juce::Image body (juce::Image::ARGB, size, size, true);
        // Reshaded in every frame because the flutes turn. The work is bounded to the skirt's
        // square.
        shadePixels (body, circle (c, bodyRadius + 1.0f).getSmallestIntegerContainer(), 3, [&] (float x, float y)
        {
            const auto r = c.getDistanceFrom ({ x, y });
            const auto a = angleAround (c, x, y);
            // The flute count measured from the pointer angle. u is the position within one flute,
            // from 0 to 1.
            const auto phase = (float) flutes * (a - angle) / juce::MathConstants<float>::twoPi;
            const auto u = phase - std::floor (phase);
            const auto groove = std::sin (juce::MathConstants<float>::pi * u);
            // groove is 0 at flute boundaries and 1 mid-flute, so the outline scallops inward by
            // up to 3.2; at u = 0.5 the edge is at 61.8.
            const auto edge = bodyRadius - 3.2f * groove * groove;

            // Clear beyond the scalloped edge, and inside topRadius - 1 where the top covers the
            // skirt.
            if (r > edge || r < topRadius - 1.0f)
                return juce::Colours::transparentBlack;

            const auto depth = smoothStep (topRadius, topRadius + 7.0f, r);
            // Tilts the normal sideways across each flute. The tilt is zero at the top's edge and
            // reaches full strength 7 px out.
            const auto across = 0.85f * depth * std::sin (juce::MathConstants<float>::twoPi * u);
            const auto outward = 0.45f + 0.25f * smoothStep (topRadius, bodyRadius, r);
            const auto radial = juce::Point<float> (std::sin (a), -std::cos (a));
            const auto tangent = juce::Point<float> (std::cos (a), std::sin (a));
            const auto n2 = radial * outward + tangent * across;
            // The height that makes the normal unit length, with the value under the root floored
            // at 0.05.
            const auto nz = std::sqrt (juce::jmax (0.05f, 1.0f - n2.x * n2.x - n2.y * n2.y));
            const auto diffuse = juce::jmax (0.0f, n2.x * towardsLight.x + n2.y * towardsLight.y + nz * 0.69f);
            // Viewer straight above: the half vector of light and view.
            const auto hx = towardsLight.x, hy = towardsLight.y, hz = 0.69f + 1.0f;
            const auto hl = std::sqrt (hx * hx + hy * hy + hz * hz);
            const auto specular = std::pow (juce::jmax (0.0f, (n2.x * hx + n2.y * hy + nz * hz) / hl), 28.0f);
            // The last 2.5 px before the scalloped edge fall to half brightness.
            const auto rim = 1.0f - 0.5f * smoothStep (edge - 2.5f, edge, r);
            return metal ((0.05f + 0.20f * diffuse + 0.55f * specular) * rim);
        });
        g.drawImageAt (body, 0, 0);
        g.drawImageAt (over, 0, 0);

        // The pointer: an engraved groove with a polished metal line laid in it.
        const juce::Line<float> pointer (onCircle (c, 14.0f, angle), onCircle (c, topRadius - 4.5f, angle));
        juce::Path line;
        line.addLineSegment (pointer, 0.0f);
        // A 3 px offset at right angles to the pointer, since radial directions here are (sin,
        // -cos).
        const auto across = juce::Point<float> (std::cos (angle), std::sin (angle)) * 3.0f;
        const auto mid = pointer.getPointAlongLineProportionally (0.5f);
        // Picks whichever side of the line faces the light as the gradient's bright end, so the
        // polish stays lit from the upper left at every angle.
        const auto litSide = across.x * towardsLight.x + across.y * towardsLight.y > 0.0f ? 1.0f : -1.0f;

        g.setColour (juce::Colours::black.withAlpha (0.7f));
        // A 9 px dark groove under the 5.6 px polished line leaves 1.7 px of shadow showing on
        // each side.
        g.strokePath (line, juce::PathStrokeType (9.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        juce::ColourGradient polish (metal (0.95f), mid + across * litSide, metal (0.42f), mid - across * litSide, false);
        polish.addColour (0.4, metal (0.80f));
        g.setGradientFill (polish);
        g.strokePath (line, juce::PathStrokeType (5.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        // A bright dot at the pointer's outer end.
        g.fillEllipse (circle (pointer.getEnd(), 1.6f));
    });
}
}
