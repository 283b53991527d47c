#include "editor/EmbeddedImages.h"

#include "BinaryData.h"

JUCE_IMPLEMENT_SINGLETON(EmbeddedImages)

EmbeddedImages& EmbeddedImages::get()
{
    return *getInstance();
}

EmbeddedImages::EmbeddedImages() : decoder([this] { decodeAll(); })
{
}

// A shutdown that comes while the thread still decodes waits for the image at hand only.
EmbeddedImages::~EmbeddedImages()
{
    stopping = true;
    decoder.join();
    clearSingletonInstance();
}

EmbeddedImages::Set EmbeddedImages::decoded() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return images;
}

void EmbeddedImages::waitUntilComplete() const
{
    std::unique_lock<std::mutex> lock(mutex);
    completed.wait(lock, [this] { return numDone() == numImages; });
}

// In the order a window needs them: the background and the knobs cover most of it, the two large
// film strips (the level meter's alone takes longer than the other five together) come last.
void EmbeddedImages::decodeAll()
{
    const struct
    {
        juce::Image Set::*image;
        const char* data;
        int size;
    } order[numImages] = {
        { &Set::panel, BinaryData::panel_metal_png, BinaryData::panel_metal_pngSize },
        { &Set::knobStrip, BinaryData::knob_strip_png, BinaryData::knob_strip_pngSize },
        { &Set::makerLogo, BinaryData::logo_vusk_k7_png, BinaryData::logo_vusk_k7_pngSize },
        { &Set::brandLogo, BinaryData::logo_vk7_png, BinaryData::logo_vk7_pngSize },
        { &Set::outputKnobStrip, BinaryData::knob_output_strip_png, BinaryData::knob_output_strip_pngSize },
        { &Set::vuStrip, BinaryData::vu_meter_png, BinaryData::vu_meter_pngSize },
    };

    juce::Thread::setCurrentThreadName("Tovak images");

    for (const auto& entry : order)
    {
        if (stopping)
            break;

        auto image = juce::ImageFileFormat::loadFrom(entry.data, (size_t) entry.size);

        const std::lock_guard<std::mutex> lock(mutex);
        images.*entry.image = std::move(image);
        ++done;
        completed.notify_all();
    }
}
