#include "editor/EmbeddedImages.h"

#include "BinaryData.h"

#include <future>

namespace
{
juce::Image decode(const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom(data, (size_t) size);
}

std::future<juce::Image> decodeAside(const char* data, int size)
{
    return std::async(std::launch::async, decode, data, size);
}
} // namespace

JUCE_IMPLEMENT_SINGLETON(EmbeddedImages)

const EmbeddedImages& EmbeddedImages::get()
{
    return *getInstance();
}

// The two large film strips take most of the time, the level meter's alone more than the other
// five together, so they are decoded on threads of their own beside the four small images: the
// first window opens in the time of the longest decode rather than of all six.
EmbeddedImages::EmbeddedImages()
{
    auto vu = decodeAside(BinaryData::vu_meter_png, BinaryData::vu_meter_pngSize);
    auto outputKnob = decodeAside(BinaryData::knob_output_strip_png, BinaryData::knob_output_strip_pngSize);

    panel = decode(BinaryData::panel_metal_png, BinaryData::panel_metal_pngSize);
    knobStrip = decode(BinaryData::knob_strip_png, BinaryData::knob_strip_pngSize);
    makerLogo = decode(BinaryData::logo_vusk_k7_png, BinaryData::logo_vusk_k7_pngSize);
    brandLogo = decode(BinaryData::logo_vk7_png, BinaryData::logo_vk7_pngSize);
    vuStrip = vu.get();
    outputKnobStrip = outputKnob.get();
}

EmbeddedImages::~EmbeddedImages()
{
    clearSingletonInstance();
}
