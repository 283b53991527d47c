/*
 * Composes the two logo images from lettering masks, a brushed-metal plate and gradient fills.
 * Each function draws on a transparent ARGB image in a fixed order: shadows first, then the base,
 * then the embossed mask, because later drawing covers earlier. Text is laid out with Lettering,
 * turned into a mask by maskOf and painted by drawEmbossed. gold and silver supply the fills, each
 * spanned over the vertical extent of the letters it colours.
 */
#include "resources/generator/Lettering.h"
#include "resources/generator/Pictures.h"
#include "resources/generator/Shading.h"

namespace art
{
namespace
{
juce::ColourGradient gold (float top, float bottom)
{
    // Both end points share x = 0, so the colour depends only on y; the added stops are fractions
    // of the distance from top to bottom.
    juce::ColourGradient g (juce::Colour (0xfffff4c2), 0.0f, top, juce::Colour (0xffffe27a), 0.0f, bottom, false);
    g.addColour (0.30, juce::Colour (0xffffd84a));
    g.addColour (0.52, juce::Colour (0xffa86f00));
    g.addColour (0.57, juce::Colour (0xffc98f00));
    g.addColour (0.82, juce::Colour (0xfff2b705));
    return g;
}

juce::ColourGradient silver (float top, float bottom)
{
    juce::ColourGradient g (juce::Colours::white, 0.0f, top, juce::Colour (0xfff2f2f4), 0.0f, bottom, false);
    g.addColour (0.30, juce::Colour (0xffe2e2e6));
    g.addColour (0.52, juce::Colour (0xff76767e));
    g.addColour (0.57, juce::Colour (0xff9a9aa2));
    g.addColour (0.82, juce::Colour (0xffd9d9dd));
    return g;
}

// A plate with two opposite corners cut off, the others gently rounded.
juce::Path chamferedPlate (juce::Rectangle<float> r, float cut)
{
    juce::Path p;
    // Cuts the top-left and bottom-right corners by cut. The 5 pixel rounding then applies to
    // every corner, the chamfer corners included.
    p.startNewSubPath (r.getX() + cut, r.getY());
    p.lineTo (r.getRight(), r.getY());
    p.lineTo (r.getRight(), r.getBottom() - cut);
    p.lineTo (r.getRight() - cut, r.getBottom());
    p.lineTo (r.getX(), r.getBottom());
    p.lineTo (r.getX(), r.getY() + cut);
    p.closeSubPath();
    return p.createPathWithRoundedCorners (5.0f);
}

// A run of saw teeth: the product's wave, as a mask piece.
juce::Path sawWave (juce::Rectangle<float> r, int teeth, float thickness)
{
    juce::Path centre;
    // Each tooth climbs diagonally over its width and drops vertically at its right end; 180 wide
    // with 4 teeth gives 45 per tooth. teeth must be at least 1.
    const auto tooth = r.getWidth() / (float) teeth;
    centre.startNewSubPath (r.getX(), r.getBottom());

    for (int i = 0; i < teeth; ++i)
    {
        const auto x = r.getX() + tooth * (float) (i + 1);
        centre.lineTo (x, r.getY());
        centre.lineTo (x, r.getBottom());
    }

    juce::Path outline;
    // Mitred joins keep the tips sharp, and square caps extend both ends by half the thickness.
    juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::square).createStrokedPath (outline, centre);
    return outline;
}
}

juce::Image drawBrandLogo()
{
    constexpr int w = 320, h = 251;
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);

    const juce::Rectangle<float> plateArea (16.0f, 12.0f, 288.0f, 214.0f);
    const auto plate = chamferedPlate (plateArea, 40.0f);
    // The shadow is drawn before the plate, so the plate covers all of it except its offset edge.
    juce::DropShadow (juce::Colours::black.withAlpha (0.75f), 12, { 0, 6 }).drawForPath (g, plate);

    {
        juce::Image brushed (juce::Image::ARGB, w, h, true);
        // Shades the whole image with one sample per pixel. The level falls from 0.16 at the
        // plate's top to 0.05 at its bottom, and the noise changes far more slowly along x than
        // along y, giving horizontal streaks. Only the part inside the plate survives the clip
        // below.
        shadePixels (brushed, brushed.getBounds(), 1, [noise = ValueNoise (31), plateArea] (float x, float y)
        {
            const auto t = (y - plateArea.getY()) / plateArea.getHeight();
            return metal (0.16f - 0.11f * t + 0.018f * noise.at (x / 45.0f, y * 1.4f) + 0.008f * noise.at (x / 6.0f, y * 2.0f));
        });
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (plate);
        g.drawImageAt (brushed, 0, 0);
        // Brightens the top-left corner, fading out by the plate's centre.
        juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.12f), plateArea.getX(), plateArea.getY(),
                                    juce::Colours::white.withAlpha (0.0f), plateArea.getCentreX(), plateArea.getCentreY(), false);
        g.setGradientFill (sheen);
        g.fillRect (plateArea);
    }

    juce::ColourGradient border (juce::Colour (0xffffe600), plateArea.getX(), plateArea.getY(),
                                 juce::Colour (0xfff2b705), plateArea.getRight(), plateArea.getBottom(), false);
    border.addColour (0.45, juce::Colour (0xfff2b705));
    border.addColour (0.62, juce::Colour (0xff8a5a00));
    g.setGradientFill (border);
    g.strokePath (plate, juce::PathStrokeType (6.0f));
    g.setColour (juce::Colour (0xfff2b705).withAlpha (0.45f));
    // A thin inner line follows the plate outline 12 pixels inside it, with a smaller cut.
    g.strokePath (chamferedPlate (plateArea.reduced (12.0f), 32.0f), juce::PathStrokeType (1.3f));

    // Sets capHeight 96, letterWidth 78, stroke 21, tracking 11, no word space and slant 0.2.
    // width("VK7") is 256.48, so left is 160 - 128.24 = 31.76.
    const Lettering face { 96.0f, 78.0f, 21.0f, 11.0f, 0.0f, 0.2f };
    const auto textWidth = face.width ("VK7");
    const auto left = plateArea.getCentreX() - textWidth * 0.5f;
    const auto top = 40.0f;
    auto pieces = face.pieces ("VK7");

    for (auto& piece : pieces)
        piece.applyTransform (juce::AffineTransform::translation (left, top));

    // The saw wave joins the same mask, so it is shadowed and embossed together with the letters.
    pieces.push_back (sawWave ({ 70.0f, 160.0f, 180.0f, 30.0f }, 4, 6.0f));
    const auto mask = maskOf (pieces, w, h, {});

    juce::DropShadow (juce::Colours::black.withAlpha (0.8f), 7, { 0, 4 }).drawForImage (g, mask);
    // The gold gradient runs from the letter tops to 192, just below the saw wave's bottom at 190.
    drawEmbossed (g, mask, gold (top, 192.0f), juce::Colour (0xfffff8dc), juce::Colour (0xff4a3000), 2.5f);
    return image;
}

juce::Image drawMakerLogo()
{
    constexpr int w = 700, h = 108;
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);

    const Lettering face { 62.0f, 86.0f, 13.0f, 26.0f, 44.0f, 0.14f };
    // Centred on the width of the whole line, so the two masks below sit where one layout of "VUSK
    // K7" would put them.
    const auto left = ((float) w - face.width ("VUSK K7")) * 0.5f;
    const auto top = 20.0f;
    const auto place = juce::AffineTransform::translation (left, top);
    const auto maker = maskOf (face.pieces ("VUSK"), w, h, place);
    // advance("VUSK ") includes the space, so "K7" starts exactly where it would in the full line.
    // It is kept in a separate mask so it can take its own fill.
    const auto mark = maskOf (face.pieces ("K7"), w, h, juce::AffineTransform::translation (face.advance ("VUSK "), 0.0f).followedBy (place));

    // Both shadows go down before either fill, so neither mask's shadow falls on the other's
    // letters.
    for (auto* mask : { &maker, &mark })
        juce::DropShadow (juce::Colours::black.withAlpha (0.85f), 6, { 0, 3 }).drawForImage (g, *mask);

    // The fill spans exactly one cap height from the letter tops.
    drawEmbossed (g, maker, silver (top, top + face.capHeight), juce::Colours::white, juce::Colour (0xff2a2a30), 1.8f);
    drawEmbossed (g, mark, gold (top, top + face.capHeight), juce::Colour (0xfffff8dc), juce::Colour (0xff4a3000), 1.8f);
    return image;
}
}
