#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// A geometric monoline face for the few capitals the logos spell (V, U, S, K, 7). A letter is
// made of overlapping pieces, so it is drawn as a mask where any piece covers.
namespace art
{
struct Lettering
{
    float capHeight = 60.0f;
    float letterWidth = 60.0f; // the widest letter; narrower ones are scaled from it
    float stroke = 12.0f;
    float tracking = 10.0f;    // gap between letters
    float wordSpace = 40.0f;   // width of a space
    float slant = 0.0f;        // forward lean, as the shear of x by y

    // The pieces of the text, from the origin with the baseline at capHeight.
    std::vector<juce::Path> pieces (const juce::String& text) const;
    float width (const juce::String& text) const;
    // Where a letter following the text would start.
    float advance (const juce::String& text) const;
};

// A single-channel image of the given size, opaque wherever a piece, placed by the transform, covers.
juce::Image maskOf (const std::vector<juce::Path>& pieces, int width, int height, const juce::AffineTransform& placement);

// Paints a mask as embossed metal: a dark extrusion below, a lit edge above, the fill between.
void drawEmbossed (juce::Graphics& g, const juce::Image& mask, const juce::ColourGradient& fill,
                   juce::Colour edgeLight, juce::Colour extrusion, float depth);
}
