/*
 * Supplies the shared drawing helpers: angle and circle geometry, a grey metal colour, seeded
 * value noise, a supersampling pixel shader and the frame-strip builder. Angles run clockwise from
 * straight up in radians with y pointing down. This keeps pointerAngle, onCircle and angleAround
 * consistent with one another and with JUCE's arcs and rotations.
 */
#include "resources/generator/Shading.h"

namespace art
{
float pointerAngle (int frame)
{
    // Frame 0 points at -135 degrees and the last frame at +135, a 270 degree sweep in equal
    // steps.
    const auto turn = (float) frame / (float) (frameCount - 1);
    return juce::degreesToRadians (-135.0f + 270.0f * turn);
}

juce::Point<float> onCircle (juce::Point<float> c, float r, float a)
{
    return { c.x + r * std::sin (a), c.y - r * std::cos (a) };
}

float angleAround (juce::Point<float> c, float x, float y)
{
    // The inverse of onCircle: for a point from onCircle(c, r, a) it returns a again, within -pi
    // to pi.
    return std::atan2 (x - c.x, c.y - y);
}

float smoothStep (float edge0, float edge1, float x)
{
    const auto t = juce::jlimit (0.0f, 1.0f, (x - edge0) / (edge1 - edge0));
    // Clamped to 0..1, then eased so the slope is zero at both edges.
    return t * t * (3.0f - 2.0f * t);
}

juce::Colour metal (float level, float alpha)
{
    const auto v = juce::jlimit (0.0f, 1.0f, level);
    // Darker levels lose red and gain blue by up to 0.035: metal(0.16) gives (0.1306, 0.16,
    // 0.1894), and level 1 is neutral white.
    const auto coolness = 0.035f * (1.0f - v);
    return juce::Colour::fromFloatRGBA (juce::jlimit (0.0f, 1.0f, v - coolness),
                                        v,
                                        juce::jlimit (0.0f, 1.0f, v + coolness),
                                        alpha);
}

ValueNoise::ValueNoise (juce::int64 seed)
{
    juce::Random random (seed);

    for (auto& value : table)
        value = random.nextFloat() * 2.0f - 1.0f;
}

float ValueNoise::lattice (int i, int j) const
{
    // Hashes the lattice coordinates to a table index, so the same seed and coordinates always
    // give the same value. Negative coordinates wrap as unsigned.
    auto h = (juce::uint32) i * 73856093u ^ (juce::uint32) j * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return table[h % table.size()];
}

float ValueNoise::at (float x) const
{
    return at (x, 0.0f);
}

float ValueNoise::at (float x, float y) const
{
    const auto x0 = (int) std::floor (x);
    const auto y0 = (int) std::floor (y);
    // smoothStep on the fractional parts gives bilinear interpolation with eased weights. The
    // result stays within -1..1 and has no creases at lattice lines.
    const auto fx = smoothStep (0.0f, 1.0f, x - (float) x0);
    const auto fy = smoothStep (0.0f, 1.0f, y - (float) y0);
    const auto top = juce::jmap (fx, lattice (x0, y0), lattice (x0 + 1, y0));
    const auto bottom = juce::jmap (fx, lattice (x0, y0 + 1), lattice (x0 + 1, y0 + 1));
    return juce::jmap (fy, top, bottom);
}

void shadePixels (juce::Image& image, juce::Rectangle<int> area, int samples, const Shader& shade)
{
    area = area.getIntersection (image.getBounds());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto step = 1.0f / (float) samples;
    // samples must be at least 1. With samples 2, each pixel averages 4 points at offsets 0.25 and
    // 0.75, each weighted 0.25.
    const auto weight = 1.0f / (float) (samples * samples);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // Averaged premultiplied, so a half-covered pixel keeps its colour at half alpha.
            float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

            for (int sy = 0; sy < samples; ++sy)
            {
                for (int sx = 0; sx < samples; ++sx)
                {
                    const auto c = shade ((float) x + ((float) sx + 0.5f) * step,
                                          (float) y + ((float) sy + 0.5f) * step);
                    const auto alpha = c.getFloatAlpha();
                    r += c.getFloatRed() * alpha;
                    g += c.getFloatGreen() * alpha;
                    b += c.getFloatBlue() * alpha;
                    a += alpha;
                }
            }

            // A pixel with no coverage in any sample is written as transparent black, which also
            // avoids dividing by zero.
            if (a <= 0.0f)
            {
                pixels.setPixelColour (x, y, juce::Colours::transparentBlack);
                continue;
            }

            // Dividing the colour by total alpha undoes the premultiplication, and the alpha is
            // averaged over the samples.
            pixels.setPixelColour (x, y, juce::Colour::fromFloatRGBA (r / a, g / a, b / a, a * weight));
        }
    }
}

juce::Image makeStrip (int frameSize, const std::function<void (juce::Graphics&, int)>& drawFrame)
{
    juce::Image strip (juce::Image::ARGB, frameSize, frameSize * frameCount, true);
    juce::Graphics g (strip);

    for (int frame = 0; frame < frameCount; ++frame)
    {
        const juce::Graphics::ScopedSaveState state (g);
        // Each frame is clipped to its own square and the origin moved to its top, so drawFrame
        // works in frame-local coordinates; frame 3 of size 220 starts at y 660. The save state
        // undoes both before the next frame.
        g.reduceClipRegion (0, frame * frameSize, frameSize, frameSize);
        g.setOrigin (0, frame * frameSize);
        drawFrame (g, frame);
    }

    return strip;
}
}
