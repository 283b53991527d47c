#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>

// Small drawing helpers shared by the pictures: angles, noise and per-pixel shading.
namespace art
{
constexpr int frameCount = 128;

// Pointer angle of a knob frame in radians, clockwise from twelve o'clock: 270 degrees from
// half past seven (frame 0) through twelve o'clock (frame 64) to half past four (frame 127).
float pointerAngle (int frame);

// The point at radius r and angle a (clockwise from twelve o'clock) around c.
juce::Point<float> onCircle (juce::Point<float> c, float r, float a);

// Angle of (x, y) around c, clockwise from twelve o'clock, in -pi..pi.
float angleAround (juce::Point<float> c, float x, float y);

float smoothStep (float edge0, float edge1, float x);

// A neutral grey of the given level (0..1, clamped), with a hint of cool blue in the dark metals.
juce::Colour metal (float level, float alpha = 1.0f);

// Smooth, repeatable value noise, roughly -1..1.
class ValueNoise
{
public:
    explicit ValueNoise (juce::int64 seed);

    float at (float x) const;
    float at (float x, float y) const;

private:
    float lattice (int i, int j) const;

    std::array<float, 4096> table {};
};

// Fills the area of image pixel by pixel from shade (x, y), averaged over samples x samples
// points in each pixel, so edges where shade's alpha changes come out anti-aliased.
using Shader = std::function<juce::Colour (float x, float y)>;
void shadePixels (juce::Image& image, juce::Rectangle<int> area, int samples, const Shader& shade);

// Draws one film strip: drawFrame paints frame k into a graphics context whose origin is the
// frame's top-left corner and whose clip is the frame.
juce::Image makeStrip (int frameSize, const std::function<void (juce::Graphics&, int)>& drawFrame);
}
