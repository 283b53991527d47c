/*
 * Writes each picture as a PNG into the folder named by the only argument, resolved against the
 * working directory, and prints each picture's size, channels and byte count. It stops at the
 * first file that cannot be written and returns 1; a wrong argument count returns 2.
 */
#include "resources/generator/Pictures.h"

#include <juce_events/juce_events.h>

#include <iostream>

// Draws the editor's six pictures and writes them as PNG files into the given folder.
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: TovakImageGenerator <folder>\n";
        return 2;
    }

    // Sets up JUCE's GUI subsystems for the rest of main, before any image or font work.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    struct Picture
    {
        const char* fileName;
        juce::Image (*draw)();
    };

    const Picture pictures[] = { { "logo_vk7.png", art::drawBrandLogo },
                                 { "logo_vusk_k7.png", art::drawMakerLogo },
                                 { "panel_metal.png", art::drawPanel },
                                 { "knob_strip.png", art::drawKnobStrip },
                                 { "knob_output_strip.png", art::drawOutputKnobStrip },
                                 { "vu_meter.png", art::drawMeterStrip } };

    for (const auto& picture : pictures)
    {
        const auto image = picture.draw();
        const auto file = folder.getChildFile (picture.fileName);
        // FileOutputStream appends to an existing file, so the old file is removed first to get a
        // fresh PNG.
        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        out.flush();
        // The stream started on an empty file, so its position after writing is the PNG's size in
        // bytes.
        std::cout << picture.fileName << ": " << image.getWidth() << " x " << image.getHeight()
                  << (image.hasAlphaChannel() ? " RGBA, " : " RGB, ") << out.getPosition() << " bytes\n";
    }

    return 0;
}
