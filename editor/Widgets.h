#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The oscillator models' card captions, indexed by the value of "oscModel".
inline constexpr const char* kModelNames[4] = { "PRISM", "AMBER", "VELVET", "TOVAK" };
inline constexpr const char* kModelSubs[4] = { "Spectral Brilliance", "Warm / Free-Run", "Creamy / Focused", "Dense / Aggressive" };

// A knob or fader whose right-click runs onRightClick instead of moving the control.
class SliderWithRightClick : public juce::Slider
{
public:
    SliderWithRightClick() = default;
    ~SliderWithRightClick() override;

    std::function<void()> onRightClick;

    void mouseDown (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderWithRightClick)
};

// One clickable oscillator-model card: the model's name large, a one-line description small.
class TypeCard : public juce::Component
{
public:
    TypeCard (const juce::String& name, const juce::String& subtitle);
    ~TypeCard() override;

    std::function<void()> onClick;      // a left-button release inside the card
    std::function<void()> onRightClick; // a right-button press

    // Repaints only when the selection changes.
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    juce::String name;
    juce::String subtitle;
    bool selected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TypeCard)
};

// Sixteen segments, one per synthesizer voice, lit for the voices that sound.
class VoiceMeter : public juce::Component
{
public:
    VoiceMeter() = default;
    ~VoiceMeter() override;

    // Clamps to 0..16 and repaints only when the shown count changes.
    void setActiveVoices (int count);
    int getActiveVoices() const noexcept { return activeVoices; }

    // Segment i (0..15) inside bounds: a 2 px margin, fifteen 2 px gaps, never a negative width.
    static juce::Rectangle<float> segmentBounds (juce::Rectangle<float> bounds, int i);

    void paint (juce::Graphics&) override;

private:
    int activeVoices = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceMeter)
};

// The output level meter: one frame of a needle-meter film strip, with a caption below it.
// Rises fast and falls slowly, linear in decibels from -40 dB (first frame) to 0 dB (last).
class VUMeter : public juce::Component
{
public:
    VUMeter();
    ~VUMeter() override;

    void setStrip (const juce::Image& filmStrip);
    void setCaption (const juce::String& text);

    // One timer tick with the linear peak since the last one; repaints only when the frame changes.
    void pushPeak (float peak);

    // The frame for a smoothed level: 0 at -40 dB and below (and for no level), 127 at 0 dB and above.
    static int frameForLevel (float level);

    float getLevel() const noexcept { return level; }
    int getFrame() const noexcept { return frame; }

    void paint (juce::Graphics&) override;

private:
    juce::Image strip;
    juce::String caption;
    float level = 0.0f;
    int frame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeter)
};
