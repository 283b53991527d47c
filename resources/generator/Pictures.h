#pragma once

#include <juce_graphics/juce_graphics.h>

// The six pictures of the editor, each drawn from scratch at its shipped size.
namespace art
{
juce::Image drawPanel();           // 1344 x 768, RGB
juce::Image drawKnobStrip();       // 70 x 8960, 128 frames
juce::Image drawOutputKnobStrip(); // 150 x 19200, 128 frames
juce::Image drawMeterStrip();      // 220 x 28160, 128 frames
juce::Image drawBrandLogo();       // 320 x 251
juce::Image drawMakerLogo();       // 700 x 108
}
