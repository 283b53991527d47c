#include "HostedBundle.h"
#include "../support/HostSide.h"
#include "../support/MessageLoop.h"
#include "../support/TempConfigHome.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <iostream>
#include <set>

// Last: Xlib's macros would clash with the names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// What the screen shows in a rectangle, read back from the X server: the plug-in draws into a
// window of its own inside the host's, which only the server sees whole.
juce::Image grabScreen(juce::Rectangle<int> area)
{
    auto* x11 = dlopen("libX11.so.6", RTLD_LAZY);
    if (x11 == nullptr)
        return {};

    auto* openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto* closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    auto* rootWindow = reinterpret_cast<Window (*)(Display*)>(dlsym(x11, "XDefaultRootWindow"));
    auto* getImage = reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned int, unsigned int,
                                                  unsigned long, int)>(dlsym(x11, "XGetImage"));
    if (openDisplay == nullptr || closeDisplay == nullptr || rootWindow == nullptr || getImage == nullptr)
        return {};

    auto* display = openDisplay(nullptr);
    if (display == nullptr)
        return {};

    juce::Image picture;
    if (auto* xImage = getImage(display, rootWindow(display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0)
            {
                mask >>= 1;
                ++shift;
            }
            return (juce::uint8) (((pixel >> shift) & mask) * 255 / (mask != 0 ? mask : 1));
        };

        picture = juce::Image(juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel(xImage, x, y);
                picture.setPixelAt(x, y,
                                   juce::Colour(channel(pixel, xImage->red_mask), channel(pixel, xImage->green_mask),
                                                channel(pixel, xImage->blue_mask)));
            }
        XDestroyImage(xImage);
    }

    closeDisplay(display);
    return picture;
}

int distinctColours(const juce::Image& picture, juce::Rectangle<int> area)
{
    std::set<juce::uint32> colours;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            colours.insert(picture.getPixelAt(x, y).getARGB());
    return (int) colours.size();
}
}

TEST(HostEditor, OpensInTheHostsWindowAndDrawsTheWholeWindow)
{
    ignoreXErrorsAsAHostDoes();
    TempConfigHome config;

    auto plugin = HostedBundle::create();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 1140);
    EXPECT_EQ(editor->getHeight(), 700);

    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(0);
    editor->setVisible(true);
    runMessageLoop(2000);

    const auto picture = grabScreen(editor->getScreenBounds());
    ASSERT_TRUE(picture.isValid());

    const auto file = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                          .getParentDirectory()
                          .getChildFile("editor-screenshot.png");
    file.deleteFile();
    {
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, out));
    }
    std::cout << "editor screenshot: " << file.getFullPathName() << std::endl;

    // Drawn everywhere: the metal background, the cards and the controls give every part of the
    // window many colours, where an empty or unpainted window has one.
    const juce::Rectangle<int> regions[] = {
        { 0, 0, 1140, 72 },     // header
        { 24, 120, 1092, 52 },  // model cards
        { 24, 182, 1092, 222 }, // top row of panels
        { 24, 414, 1092, 250 }, // middle and bottom rows
        { 0, 664, 1140, 36 },   // footer
    };
    for (const auto& region : regions)
        EXPECT_GT(distinctColours(picture, region), 50) << region.toString();

    editor.reset();
    plugin.reset();
}
