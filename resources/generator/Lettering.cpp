/*
 * Builds text as filled paths from a small set of hand-drawn capitals, then paints those paths as
 * a raised-metal mask. pieces lays letters left to right with a pen position, and advance and
 * width repeat that arithmetic without drawing, so the three must change together. Each glyph is
 * drawn in its own box by letter, then moved to the pen and leaned. maskOf and drawEmbossed work
 * as a pair: the mask is both the stamp for the shifted edge copies and the clip for the gradient
 * fill.
 */
#include "resources/generator/Lettering.h"

#include <cmath>

namespace art
{
namespace
{
// Characters not listed keep the full letterWidth; with letterWidth 78 an 'S' box is 68.64 wide.
float widthFactor (juce::juce_wchar c)
{
    switch (c)
    {
        case 'U': return 0.9f;
        case 'S': return 0.88f;
        case 'K': return 0.9f;
        case '7': return 0.86f;
        default:  return 1.0f;
    }
}

// A diagonal bar of the given thickness from a to b, cut flat along the horizontals through a and b.
juce::Path slab (juce::Point<float> a, juce::Point<float> b, float thickness)
{
    // lean is the bar's angle from vertical. Dividing by its cosine widens the horizontal
    // half-width, so the bar measures thickness at right angles to its axis: a 45 degree bar of 21
    // spans about 29.7 horizontally.
    const auto lean = std::atan2 (std::abs (b.x - a.x), std::abs (b.y - a.y));
    const auto half = 0.5f * thickness / std::cos (lean);
    juce::Path p;
    p.addQuadrilateral (a.x - half, a.y, a.x + half, a.y, b.x + half, b.y, b.x - half, b.y);
    return p;
}

juce::Path stroked (const juce::Path& centre, float thickness)
{
    juce::Path p;
    // Butt caps end the stroke exactly at the path's end points, so terminals stay flat and flush
    // with the box edges.
    juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt).createStrokedPath (p, centre);
    return p;
}

// The pieces of one letter filling the box (0, 0, w, h).
std::vector<juce::Path> letter (juce::juce_wchar c, float w, float h, float s)
{
    // i is half the stroke. Centrelines run i inside the box, so the stroke's outer edge lands on
    // the box edge.
    const auto i = s * 0.5f;
    const auto pi = juce::MathConstants<float>::pi;
    const auto diagonal = [s] (float x0, float y0, float x1, float y1) { return slab ({ x0, y0 }, { x1, y1 }, s); };

    switch (c)
    {
        case 'V':
        {
            // Each arm's top is inset by its horizontal half-width, so its outer edge touches x =
            // 0 or x = w; both arms meet at the bottom centre.
            const auto half = 0.5f * s / std::cos (std::atan2 (w * 0.5f, h));
            return { diagonal (half, 0.0f, w * 0.5f, h), diagonal (w - half, 0.0f, w * 0.5f, h) };
        }

        case 'U':
        {
            // The bowl's centreline spans i to w - i, so its diameter is w - s. The arc runs from
            // the left side under the bottom to the right side, and its lowest point sits at h -
            // i.
            const auto radius = (w - s) * 0.5f;
            juce::Path centre;
            centre.startNewSubPath (i, 0.0f);
            centre.lineTo (i, h - i - radius);
            centre.addCentredArc (w * 0.5f, h - i - radius, radius, radius, 0.0f, -pi * 0.5f, -pi * 1.5f, false);
            centre.lineTo (w - i, 0.0f);
            return { stroked (centre, s) };
        }

        case 'S':
        {
            // Two stacked bowls joined by a straight spine, with flat terminals.
            const auto radius = (h - s) * 0.25f;
            // The centreline spans h - s vertically, holding two bowls of diameter 2 * radius. The
            // first bowl ends at i + 2 * radius, which equals mid, so the spine is horizontal. For
            // example, h 62 and s 13 give radius 12.25, and the first bowl ends at 6.5 + 24.5 =
            // 31.
            const auto mid = h * 0.5f;
            juce::Path centre;
            centre.startNewSubPath (w, i);
            centre.lineTo (i + radius, i);
            centre.addCentredArc (i + radius, i + radius, radius, radius, 0.0f, 0.0f, -pi, false);
            centre.lineTo (w - i - radius, mid);
            centre.addCentredArc (w - i - radius, mid + radius, radius, radius, 0.0f, 0.0f, pi, false);
            centre.lineTo (0.0f, h - i);
            return { stroked (centre, s) };
        }

        case 'K':
        {
            juce::Path stem;
            stem.addRectangle (0.0f, 0.0f, s, h);
            const auto armHalf = 0.5f * s / std::cos (std::atan2 (w - s, h * 0.55f));
            return { stem,
                     diagonal (w - armHalf, 0.0f, s * 0.7f, h * 0.6f),
                     diagonal (s + (w - s) * 0.18f, h * 0.38f, w - armHalf, h) };
        }

        case '7':
        {
            juce::Path bar;
            bar.addRectangle (0.0f, 0.0f, w, s);
            const auto half = 0.5f * s / std::cos (std::atan2 (w * 0.62f, h));
            // The diagonal starts at the bar's middle height, so it overlaps the bar instead of
            // leaving a seam.
            return { bar, diagonal (w - half, s * 0.5f, w * 0.38f, h) };
        }

        default:
            // Any other character gives no pieces, though pieces still advances the pen by its
            // width.
            return {};
    }
}
}

std::vector<juce::Path> Lettering::pieces (const juce::String& text) const
{
    std::vector<juce::Path> result;
    // Shearing by -slant and then translating by slant * capHeight moves each point right by slant
    // * (capHeight - y). The baseline stays put and the tops lean forward: slant 0.2 at capHeight
    // 96 shifts the tops by 19.2.
    const auto lean = juce::AffineTransform::shear (-slant, 0.0f).translated (slant * capHeight, 0.0f);
    float x = 0.0f;

    for (auto c : text)
    {
        if (c == ' ')
        {
            // A space adds wordSpace alone, without tracking.
            x += wordSpace;
            continue;
        }

        const auto w = letterWidth * widthFactor (c);

        for (auto& piece : letter (c, w, capHeight, stroke))
        {
            // Each piece is placed at the pen first and leaned after, so every letter leans about
            // the same baseline.
            piece.applyTransform (juce::AffineTransform::translation (x, 0.0f).followedBy (lean));
            result.push_back (piece);
        }

        x += w + tracking;
    }

    return result;
}

float Lettering::advance (const juce::String& text) const
{
    float x = 0.0f;

    for (auto c : text)
        x += c == ' ' ? wordSpace : letterWidth * widthFactor (c) + tracking;

    return x;
}

float Lettering::width (const juce::String& text) const
{
    // Drops the trailing tracking and adds the lean's overhang at the top. For "VK7" with
    // letterWidth 78, tracking 11, slant 0.2 and capHeight 96, advance is 78 + 70.2 + 67.08 + 33 =
    // 248.28 and width is 248.28 - 11 + 19.2 = 256.48.
    return advance (text) - tracking + slant * capHeight;
}

juce::Image maskOf (const std::vector<juce::Path>& pieces, int width, int height, const juce::AffineTransform& placement)
{
    // The image starts cleared, so uncovered pixels stay transparent; overlapping pieces fill the
    // same pixels and merge.
    juce::Image mask (juce::Image::SingleChannel, width, height, true);
    juce::Graphics g (mask);
    g.setColour (juce::Colours::white);

    for (auto& piece : pieces)
        g.fillPath (piece, placement);

    return mask;
}

void drawEmbossed (juce::Graphics& g, const juce::Image& mask, const juce::ColourGradient& fill,
                   juce::Colour edgeLight, juce::Colour extrusion, float depth)
{
    g.setColour (extrusion);
    // With the last argument true, the mask's alpha is filled with the current colour. Each copy
    // is a solid silhouette, shifted down for the extrusion and up for the edge light.
    g.drawImageTransformed (mask, juce::AffineTransform::translation (0.0f, depth), true);
    g.setColour (edgeLight);
    g.drawImageTransformed (mask, juce::AffineTransform::translation (0.0f, -depth * 0.45f), true);

    // The fill, clipped to the unshifted mask, covers both copies except the slivers they stick
    // out by. The save state drops that clip on return.
    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (mask, {});
    g.setGradientFill (fill);
    g.fillAll();
}
}
