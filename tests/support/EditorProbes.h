#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Probes for editor tests: film strips whose frames tell themselves apart by colour, where a kind
// of pixel shows, rendering a component to an image, synthetic mouse events and a repaint counter.
namespace probes
{
// Frame k of a colour-coded strip: red k, green 255 - k, blue a tag telling strips apart.
inline juce::Colour frameColour (int frame, juce::uint8 tag = 0x40)
{
    return juce::Colour ((juce::uint8) frame, (juce::uint8) (255 - frame), tag);
}

inline juce::Image colourCodedStrip (int side, int frames, juce::uint8 tag = 0x40)
{
    juce::Image strip (juce::Image::ARGB, side, side * frames, true);
    juce::Graphics g (strip);

    for (int k = 0; k < frames; ++k)
    {
        g.setColour (frameColour (k, tag));
        g.fillRect (0, k * side, side, side);
    }

    return strip;
}

// The frame a colour-coded pixel came from, or -1 when the pixel is no frame colour of that strip.
inline int frameAt (const juce::Image& image, int x, int y, juce::uint8 tag = 0x40)
{
    const auto c = image.getPixelAt (x, y);

    if (c.getAlpha() != 255 || c.getBlue() != tag || c.getGreen() != 255 - c.getRed())
        return -1;

    return c.getRed();
}

// The columns of the area that hold a pixel of the kind, from the first to past the last; empty
// when none does.
template <typename Predicate>
juce::Range<int> columnsWith (const juce::Image& image, juce::Rectangle<int> area, Predicate&& predicate)
{
    int first = -1, last = -1;

    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (predicate (image.getPixelAt (x, y)))
            {
                first = first < 0 ? x : first;
                last = x;
                break;
            }

    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys mods, juce::Point<float> downPosition, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, downPosition, now, 1, dragged };
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

// Counts the repaints of a visible component (installed as its cached image, which the
// component tells of every repaint, with or without a window).
struct RepaintCounter : juce::CachedComponentImage
{
    int* count;

    explicit RepaintCounter (int& counter) : count (&counter) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++*count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++*count; return true; }
    void releaseResources() override {}

    static void install (juce::Component& component, int& counter)
    {
        component.setVisible (true);
        component.setCachedComponentImage (new RepaintCounter (counter));
        counter = 0;
    }
};
}
