#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

// The six images compiled into the module, decoded once for the process and shared by every
// editor of every instance. Decoding them costs more than all else an editor does when it opens,
// and the decoded set takes some 40 MB, so each editor holding its own made every opening slow and
// every open editor heavy. The set is kept until the framework shuts down with the last instance,
// not released with the last editor, so that reopening a window decodes nothing. The images are
// only ever drawn, never drawn into.
class EmbeddedImages : private juce::DeletedAtShutdown
{
public:
    // The set, decoded on the first call. A resource that is missing or cannot be decoded gives a
    // null image.
    static const EmbeddedImages& get();

    juce::Image panel, knobStrip, vuStrip, outputKnobStrip, makerLogo, brandLogo;

    ~EmbeddedImages() override;

    JUCE_DECLARE_SINGLETON(EmbeddedImages, false)

private:
    EmbeddedImages();
};
