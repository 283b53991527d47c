#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VK7
{
// The editor's palette: every painted part of the window takes its colours from here.
namespace Col
{
inline const juce::Colour bg { 0xff0b0b0f };         // control bodies, text on gold
inline const juce::Colour panel { 0xff111111 };      // panels and pop-ups
inline const juce::Colour metalLight { 0xffd9d9d9 }; // light highlights
inline const juce::Colour metalDark { 0xffb8b8b8 };  // grey outlines, tracks, captions
inline const juce::Colour gold { 0xfff2b705 };       // the accent
inline const juce::Colour goldBright { 0xffffe600 }; // the bright accent: gradient ends, focus, caret
inline const juce::Colour text { 0xffeaeaea };       // ordinary text
}

// The one font function of the editor: the default sans-serif face at the given height.
juce::Font makeFont (float height, bool bold, float extraKerning);

// The dark-and-gold look: knobs from pre-rendered film strips with a learn ring and gold value
// arcs, gold-accented combo boxes, buttons and vertical bars.
//
// Slider properties read: "isOutput" (draw the knob from the output-knob strip) and "current"
// (LinearBarVertical only: draw the bar with its glow). The learn ring is drawn in the slider's
// rotarySliderOutlineColourId unless that is transparent black.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    // The images share their pixels with the caller's; null images draw knobs as shadow and arcs.
    void setImages (juce::Image background, juce::Image knob, juce::Image outputKnob);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    // 13 pt bold, made smaller when the caption would not fit its button.
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image backgroundImage; // held for the editor, not drawn here
    juce::Image knobStrip;
    juce::Image outputKnobStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
}
