/*
 * Synthesises the dark brushed-metal background pixel by pixel, then lays soft light and shade
 * gradients over it. Each pixel's raw value sums four terms: a per-row band tone, a horizontal
 * streak from streakRow, two octaves of ValueNoise clouds and fresh per-pixel grain. One seeded
 * Random feeds all of these in a fixed order, so the image is the same on every run. Any change to
 * the order or count of draws changes the whole texture.
 */
#include "resources/generator/Pictures.h"
#include "resources/generator/Shading.h"

#include <cmath>
#include <vector>

namespace art
{
namespace
{
// One row of horizontal grain: white noise smeared along x by a box of the given length,
// scaled to unit deviation, so every row reads as long thin streaks.
std::vector<float> streakRow (juce::Random& random, int width, int length)
{
    // Holds width + length values, so the window for the last x still has length entries.
    std::vector<float> noise ((size_t) (width + length));

    for (auto& n : noise)
        n = random.nextFloat() * 2.0f - 1.0f;

    std::vector<float> row ((size_t) width);
    float sum = 0.0f;

    // Running sum: row[x] holds noise[x] through noise[x + length - 1]. Each step adds the entry
    // that enters the window and removes the one that leaves.
    for (int i = 0; i < length; ++i)
        sum += noise[(size_t) i];

    for (int x = 0; x < width; ++x)
    {
        row[(size_t) x] = sum;
        sum += noise[(size_t) (x + length)] - noise[(size_t) x];
    }

    double squares = 0.0;

    for (auto v : row)
        squares += (double) v * v;

    // Dividing by the root mean square gives every row unit deviation whatever its length. Without
    // it, a row of length 96 would be about twice as strong as one of length 24.
    const auto deviation = (float) std::sqrt (squares / width);

    for (auto& v : row)
        v /= deviation;

    return row;
}
}

juce::Image drawPanel()
{
    constexpr int w = 1344, h = 768;
    juce::Image image (juce::Image::RGB, w, h, true);
    juce::Random random (0x5eed0001);
    const ValueNoise clouds (17);

    // Rows differ in tone a little, and neighbouring rows share some of it, as brushing leaves bands.
    std::vector<float> tone ((size_t) h);

    for (auto& t : tone)
        t = random.nextFloat() * 2.0f - 1.0f;

    std::vector<float> bands ((size_t) h);

    for (int y = 0; y < h; ++y)
    {
        float sum = 0.0f;

        // Rows past the edges are clamped to the first or last row. The nine-row sum divided by 3
        // is three times their mean.
        for (int d = -4; d <= 4; ++d)
            sum += tone[(size_t) juce::jlimit (0, h - 1, y + d)];

        bands[(size_t) y] = 0.55f * tone[(size_t) y] + 0.45f * sum / 3.0f;
    }

    {
        // Scoped so the bitmap data is released before a Graphics draws on the same image.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
        {
            // Each row draws its own streak length, from 24 to 113.
            const auto row = streakRow (random, w, 24 + random.nextInt (90));

            for (int x = 0; x < w; ++x)
            {
                const auto fx = (float) x, fy = (float) y;
                const auto cloud = clouds.at (fx / 310.0f, fy / 70.0f) + 0.5f * clouds.at (fx / 97.0f + 40.0f, fy / 23.0f);
                const auto grain = random.nextFloat() - 0.5f;
                // The base value is 31 of 255, and the channel scales raise blue slightly: v = 31
                // gives (30, 30, 32) after truncation.
                const auto v = 31.0f + 3.0f * bands[(size_t) y] + 3.6f * row[(size_t) x] + 3.2f * cloud + 2.2f * grain;
                pixels.setPixelColour (x, y, juce::Colour::fromRGB ((juce::uint8) juce::jlimit (0.0f, 255.0f, v * 0.97f),
                                                                    (juce::uint8) juce::jlimit (0.0f, 255.0f, v * 0.99f),
                                                                    (juce::uint8) juce::jlimit (0.0f, 255.0f, v * 1.05f)));
            }
        }
    }

    juce::Graphics g (image);
    const auto bounds = image.getBounds().toFloat();

    // A broad soft highlight from a light above the top edge.
    juce::ColourGradient highlight (juce::Colours::white.withAlpha (0.11f), w * 0.46f, -h * 0.08f,
                                    juce::Colours::white.withAlpha (0.0f), w * 0.46f + w * 0.62f, -h * 0.08f, true);
    // Radial from above the top edge at 46% of the width, fading out over 62% of the width.
    highlight.addColour (0.45, juce::Colours::white.withAlpha (0.045f));
    g.setGradientFill (highlight);
    g.fillRect (bounds);

    // The sheen band that brushed metal throws across the grain, and the fall-off below it.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.0f), 0.0f, 0.0f,
                                juce::Colours::black.withAlpha (0.30f), 0.0f, (float) h, false);
    // Transparent at the top, with a faint light band near 17% of the height that is gone by 48%.
    // Below that it darkens toward 30% black at the bottom.
    sheen.addColour (0.17, juce::Colours::white.withAlpha (0.035f));
    sheen.addColour (0.48, juce::Colours::white.withAlpha (0.0f));
    g.setGradientFill (sheen);
    g.fillRect (bounds);

    juce::ColourGradient sides (juce::Colours::black.withAlpha (0.22f), 0.0f, 0.0f,
                                juce::Colours::black.withAlpha (0.22f), (float) w, 0.0f, false);
    // Darkens both sides, clearing by 16% in from each edge.
    sides.addColour (0.16, juce::Colours::black.withAlpha (0.0f));
    sides.addColour (0.84, juce::Colours::black.withAlpha (0.0f));
    g.setGradientFill (sides);
    g.fillRect (bounds);

    return image;
}
}
