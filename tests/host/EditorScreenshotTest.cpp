#include "HostedBundle.h"
#include "../support/EditorProbes.h"
#include "../support/GestureRecorder.h"
#include "../support/HostSide.h"
#include "../support/MessageLoop.h"
#include "../support/TempConfigHome.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <iostream>
#include <set>
#include <vector>

// Last: Xlib's macros would clash with the names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// The X server as a person at the screen meets it: what it shows, the windows it maps and a
// pointer that moves and clicks. The plug-in draws into a window of its own inside the host's and
// opens its menus as windows of their own, which only the server sees whole. The libraries are
// loaded at run time, as the framework loads them.
class PointerAndScreen
{
public:
    PointerAndScreen()
    {
        x11 = dlopen("libX11.so.6", RTLD_LAZY);
        xtst = dlopen("libXtst.so.6", RTLD_LAZY);
        if (x11 == nullptr || xtst == nullptr)
            return;

        load(x11, "XOpenDisplay", openDisplay);
        load(x11, "XCloseDisplay", closeDisplay);
        load(x11, "XDefaultRootWindow", rootWindow);
        load(x11, "XGetImage", getImage);
        load(x11, "XQueryTree", queryTree);
        load(x11, "XGetWindowAttributes", getAttributes);
        load(x11, "XFree", xFree);
        load(x11, "XFlush", flush);
        load(xtst, "XTestFakeMotionEvent", fakeMotion);
        load(xtst, "XTestFakeButtonEvent", fakeButton);

        if (openDisplay != nullptr && closeDisplay != nullptr && rootWindow != nullptr && getImage != nullptr
            && queryTree != nullptr && getAttributes != nullptr && xFree != nullptr && flush != nullptr
            && fakeMotion != nullptr && fakeButton != nullptr)
            display = openDisplay(nullptr);
    }

    ~PointerAndScreen()
    {
        if (display != nullptr)
            closeDisplay(display);
    }

    bool isOpen() const { return display != nullptr; }

    juce::Image grab(juce::Rectangle<int> area) const
    {
        juce::Image picture;
        auto* xImage = getImage(display, rootWindow(display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                (unsigned) area.getHeight(), AllPlanes, ZPixmap);
        if (xImage == nullptr)
            return picture;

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
        return picture;
    }

    // Shown pop-up windows (menus, tooltips): mapped top-level windows the window manager never sees.
    std::vector<juce::Rectangle<int>> popups() const
    {
        std::vector<juce::Rectangle<int>> shown;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (queryTree(display, rootWindow(display), &root, &parent, &children, &count) == 0)
            return shown;

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (getAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
                && attributes.override_redirect)
                shown.emplace_back(attributes.x, attributes.y, attributes.width, attributes.height);
        }

        if (children != nullptr)
            xFree(children);
        return shown;
    }

    void moveTo(juce::Point<int> p) const
    {
        fakeMotion(display, -1, p.x, p.y, 0);
        flush(display);
    }

    void click(juce::Point<int> p, unsigned int button) const
    {
        moveTo(p);
        runMessageLoop(150);
        fakeButton(display, button, True, 0);
        flush(display);
        runMessageLoop(80);
        fakeButton(display, button, False, 0);
        flush(display);
        runMessageLoop(400);
    }

    static constexpr unsigned int leftButton = 1, rightButton = 3;

private:
    template <typename Function>
    static void load(void* library, const char* name, Function& function)
    {
        function = reinterpret_cast<Function>(dlsym(library, name));
    }

    void* x11 = nullptr;
    void* xtst = nullptr;
    Display* display = nullptr;

    Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    Window (*rootWindow)(Display*) = nullptr;
    XImage* (*getImage)(Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int) = nullptr;
    Status (*queryTree)(Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    Status (*getAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
    int (*xFree)(void*) = nullptr;
    int (*flush)(Display*) = nullptr;
    int (*fakeMotion)(Display*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton)(Display*, unsigned int, Bool, unsigned long) = nullptr;
};

int distinctColours(const juce::Image& picture, juce::Rectangle<int> area)
{
    std::set<juce::uint32> colours;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            colours.insert(picture.getPixelAt(x, y).getARGB());
    return (int) colours.size();
}

bool isGold(juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 150 && c.getBlue() < 90;
}

bool isOrange(juce::Colour c)
{
    return c.getRed() > 170 && c.getGreen() > 70 && c.getGreen() < 200 && c.getBlue() < 70;
}

// The rows of a shown menu that carry text, one range per line of text: its heading and items.
std::vector<juce::Range<int>> textLines(const juce::Image& menu)
{
    std::vector<juce::Range<int>> lines;
    for (int y = 0; y < menu.getHeight(); ++y)
    {
        bool text = false;
        for (int x = 0; x < menu.getWidth() && ! text; ++x)
            text = menu.getPixelAt(x, y).getBrightness() > 0.6f;

        if (! text)
            continue;
        if (! lines.empty() && lines.back().getEnd() == y)
            lines.back().setEnd(y + 1);
        else
            lines.emplace_back(y, y + 1);
    }
    return lines;
}

// Runs the message loop until the condition holds, for three seconds at the most: the plug-in
// answers the server's events in its own time, slower while the machine is busy.
template <typename Condition>
bool eventually(Condition&& condition)
{
    for (int waited = 0; waited < 3000; waited += 20)
    {
        if (condition())
            return true;
        runMessageLoop(20);
    }
    return condition();
}

void writePicture(const juce::Image& picture, const char* name)
{
    const auto file =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, out));
    std::cout << "editor screenshot: " << file.getFullPathName() << std::endl;
}

// Where the window places its controls, in the plug-in window's own coordinates.
const juce::Rectangle<int> tovakCard { 843, 120, 273, 52 };
const juce::Rectangle<int> voicesKnob { 54, 223, 54, 54 };
const juce::Rectangle<int> gainKnob { 978, 589, 68, 68 };
const juce::Rectangle<int> midiLearnButton { 108, 618, 90, 24 };
const juce::Rectangle<int> footer { 0, 664, 1140, 36 };
const juce::Point<int> emptySpot { 570, 409 }; // between two rows of panels, clear of every menu
} // namespace

// One walk through the window in the host, with the real pointer: the only test that puts a window
// on the screen, so that nothing else covers it while it clicks and takes its pictures.
TEST(HostEditor, OpensInTheHostsWindowAndAnswersTheMouseWhereItPoints)
{
    ignoreXErrorsAsAHostDoes();
    TempConfigHome config;
    PointerAndScreen screen;
    ASSERT_TRUE(screen.isOpen());

    // What listens to the plug-in or shows it (the editor, the gesture recorder) is declared after
    // it, so that it goes before the plug-in when the test ends, on every way out.
    auto plugin = HostedBundle::create();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->hasEditor());
    auto* model = HostedBundle::parameterNamed(*plugin, "Osc Model");
    auto* gain = HostedBundle::parameterNamed(*plugin, "Gain");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(gain, nullptr);

    // Sixteen notes at full gain with the full sub oscillator overload the output, so the footer
    // shows its fault summary.
    auto* sub = HostedBundle::parameterNamed(*plugin, "Sub Level");
    ASSERT_NE(sub, nullptr);
    gain->setValueNotifyingHost(1.0f);
    sub->setValueNotifyingHost(1.0f);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer chord;
    for (int note = 36; note < 100; note += 4)
        chord.addEvent(juce::MidiMessage::noteOn(1, note, 1.0f), 0);
    plugin->processBlock(buffer, chord);
    for (int block = 0; block < 94; ++block) // about one second
    {
        juce::MidiBuffer none;
        plugin->processBlock(buffer, none);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 1140);
    EXPECT_EQ(editor->getHeight(), 700);

    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(0);
    editor->setVisible(true);
    runMessageLoop(2000);

    const auto origin = editor->getScreenPosition();
    const auto onScreen = [&](juce::Rectangle<int> r) { return r + origin; };
    // The one pop-up that opens over this window; other tests' menus open elsewhere on the screen.
    const auto shownMenu = [&]() -> juce::Rectangle<int> {
        std::vector<juce::Rectangle<int>> over;
        for (const auto& popup : screen.popups())
            if (editor->getScreenBounds().contains(popup.getPosition()))
                over.push_back(popup);
        return over.size() == 1 ? over.front() : juce::Rectangle<int>();
    };

    // Drawn everywhere: the metal background, the cards and the controls give every part of the
    // window many colours, where an empty or unpainted window has one.
    {
        const auto summaryIn = [](const juce::Image& picture) { return probes::columnsWith(picture, footer.withWidth(1080), isOrange); };
        juce::Image picture;
        eventually([&] {
            picture = screen.grab(editor->getScreenBounds());
            return picture.isValid() && ! summaryIn(picture).isEmpty();
        });
        ASSERT_TRUE(picture.isValid());
        const juce::Rectangle<int> regions[] = {
            { 0, 0, 1140, 72 },     // header
            { 24, 120, 1092, 52 },  // model cards
            { 24, 182, 1092, 222 }, // top row of panels
            { 24, 414, 1092, 250 }, // middle and bottom rows
            footer,
        };
        for (const auto& region : regions)
            EXPECT_GT(distinctColours(picture, region), 50) << region.toString();

        // The summary begins past the end of the footer line (x 28 plus its 313 px) and keeps
        // clear of the gold badge, which starts at x 1080.
        const auto summary = summaryIn(picture);
        ASSERT_FALSE(summary.isEmpty());
        EXPECT_GE(summary.getStart(), 348);
        EXPECT_LE(summary.getEnd(), 840);
    }

    // A right-click on an unselected model card opens the learn menu against the card and leaves
    // the model alone.
    GestureRecorder gestures(*plugin);
    const auto modelBefore = model->getValue();
    const auto menuOpensAt = [&](juce::Rectangle<int> control) {
        screen.click(onScreen(control).getCentre(), PointerAndScreen::rightButton);
        EXPECT_TRUE(eventually([&] { return ! shownMenu().isEmpty(); })) << control.toString();
        EXPECT_EQ(shownMenu().getPosition(), onScreen(control).getBottomLeft()) << shownMenu().toString();
        return shownMenu();
    };
    const auto closeMenu = [&] {
        screen.click(origin + emptySpot, PointerAndScreen::leftButton);
        EXPECT_TRUE(eventually([&] { return shownMenu().isEmpty(); }));
    };

    menuOpensAt(tovakCard);
    EXPECT_EQ(model->getValue(), modelBefore);
    EXPECT_TRUE(gestures.events().empty());

    // A click beside the menu closes it; the knobs' menus open against the knob, at either end
    // of the window.
    closeMenu();
    menuOpensAt(voicesKnob);
    closeMenu();
    const auto menu = menuOpensAt(gainKnob);
    ASSERT_FALSE(menu.isEmpty());

    // Its first item under the heading is "Learn MIDI CC...": learning starts, the button says
    // so in full and the prompt below it asks for a controller.
    const auto lines = textLines(screen.grab(menu));
    ASSERT_GE(lines.size(), 3u);
    screen.click({ menu.getX() + 30, menu.getY() + lines[1].getStart() + lines[1].getLength() / 2 },
                 PointerAndScreen::leftButton);
    EXPECT_TRUE(eventually([&] { return shownMenu().isEmpty(); }));
    screen.moveTo(origin + emptySpot);

    // The latched button is gold all over; the prompts are gold text.
    const auto goldPixels = [&](juce::Rectangle<int> area) {
        const auto picture = screen.grab(onScreen(area));
        int count = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                count += isGold(picture.getPixelAt(x, y)) ? 1 : 0;
        return count;
    };
    const auto buttonArea = midiLearnButton.getWidth() * midiLearnButton.getHeight();
    EXPECT_TRUE(eventually([&] { return goldPixels(midiLearnButton) > buttonArea / 2; }));
    runMessageLoop(300);
    writePicture(screen.grab(editor->getScreenBounds()), "editor-screenshot-learning.png");

    // The button then cancels; clicked again it explains, in full, how to learn: the squeezed
    // prompt spans nearly the panel's width, where a cut one would end at its old 124 px.
    screen.click(onScreen(midiLearnButton).getCentre(), PointerAndScreen::leftButton);
    EXPECT_TRUE(eventually([&] { return goldPixels(midiLearnButton) < buttonArea / 10; }));
    screen.click(onScreen(midiLearnButton).getCentre(), PointerAndScreen::leftButton);
    screen.moveTo(origin + emptySpot);
    const juce::Rectangle<int> prompt { 36, 642, 184, 14 };
    const auto promptWidth = [&] { return probes::columnsWith(screen.grab(onScreen(prompt)), { 0, 0, 184, 14 }, isGold).getLength(); };
    EXPECT_TRUE(eventually([&] { return promptWidth() > 160; })) << promptWidth();
    runMessageLoop(300);
    writePicture(screen.grab(editor->getScreenBounds()), "editor-screenshot.png");

    EXPECT_EQ(model->getValue(), modelBefore);
    EXPECT_TRUE(gestures.events().empty());
}
