/*
 * Paints the editor's own paint method into a 1140 × 700 ARGB image, without child components, and
 * inspects its pixels. The checks cover the vignette strength against the stretched background,
 * the header rule's brightness profile, gold panel titles, and the orange fault summary in the
 * footer with its bounds. They also cover the logos and the black fallback once the images are
 * dropped. Fixture helpers count the pixels in a rectangle that match a colour predicate. The last
 * test instead writes a full snapshot, children included, to a PNG.
 */
#include "editor/DiagnosticLog.h"
#include "support/EditorProbes.h"
#include "support/EditorTestAccess.h"
#include "support/HostSide.h"

#include <gtest/gtest.h>

#include <iostream>
#include <limits>

using A = EditorTestAccess;

namespace
{
// Each test gets its own rig, so dropping images or changing diagnostics does not carry over to
// the next test.
struct Painting : ::testing::Test
{
    EditorRig rig;
    SuperSawVK7ProcessorEditor& e = rig.ed();

    // The window's own painting, without its child components.
    juce::Image paintWindow()
    {
        // Passing true clears the image first, so pixels that paint leaves untouched read as
        // transparent black, not as leftover memory.
        juce::Image image(juce::Image::ARGB, 1140, 700, true);
        juce::Graphics g(image);
        rig.editor->paint(g);
        return image;
    }

    // The background image as the window stretches it, before anything is drawn over it.
    juce::Image stretchedBackground()
    {
        juce::Image image(juce::Image::ARGB, 1140, 700, true);
        juce::Graphics g(image);
        // The vignette test compares against this image with a 3-level tolerance, so the
        // resampling here has to stay close to how the window scales the same image.
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(A::panelImage(e), { 0.0f, 0.0f, 1140.0f, 700.0f }, juce::RectanglePlacement::stretchToFit);
        return image;
    }

    // Scans the half-open area: getBottom and getRight are exclusive, so an empty rectangle counts
    // 0. The predicate receives each pixel as a juce::Colour.
    template <typename Predicate>
    static int countPixels(const juce::Image& image, juce::Rectangle<int> area, Predicate&& predicate)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += predicate(image.getPixelAt(x, y)) ? 1 : 0;

        return count;
    }

    // isGold needs red above 150 and at least 101 above blue, e.g. (200, 160, 40) passes.
    // isLightGrey needs red above 170 with red and blue within 11 of each other.
    static bool isGold(juce::Colour c) { return c.getRed() > 150 && c.getRed() > c.getBlue() + 100; }
    static bool isOrange(juce::Colour c) { return c.getRed() > 170 && c.getGreen() > 70 && c.getGreen() < 200 && c.getBlue() < 70; }
    static bool isLightGrey(juce::Colour c) { return c.getRed() > 170 && std::abs(c.getRed() - c.getBlue()) < 12; }

    // Checks each colour channel, not alpha, against the reference scaled by factor, within 3
    // levels. For example, a reference red of 100 at factor 0.45 must paint as 42 to 48.
    static void expectScaled(juce::Colour painted, juce::Colour reference, float factor)
    {
        EXPECT_NEAR(painted.getRed(), reference.getRed() * factor, 3.0f);
        EXPECT_NEAR(painted.getGreen(), reference.getGreen() * factor, 3.0f);
        EXPECT_NEAR(painted.getBlue(), reference.getBlue() * factor, 3.0f);
    }

    // Assigns empty images to this editor's handles so that paint draws without its background and
    // logos.
    void dropImages()
    {
        A::panelImage(e) = {};
        A::makerLogoImage(e) = {};
        A::brandLogoImage(e) = {};
    }

    const juce::Rectangle<int> oscillatorTitle { 24, 188, 208, 26 };
    // From the footer line's end (x 28 plus its measured width) and a 16 px gap to x 840.
    const juce::Rectangle<int> summaryStrip { 356, 664, 484, 36 };
    // The maker logo's rectangle in the header; badge is the footer's right-hand logo, ending at x
    // 1116 to keep the 24 px margin.
    const juce::Rectangle<int> makerLogo { 24, 17, 220, 34 };
    const juce::Rectangle<int> badge { 1081, 668, 35, 28 };
};

TEST_F(Painting, VignetteDarkensTowardsTheEdges)
{
    ASSERT_TRUE(A::panelImage(e).isValid());
    const auto painted = paintWindow();
    const auto background = stretchedBackground();

    // Past 525 px from the centre the full 55 % black; 59 px from it, 55 % of 59 / 525.
    expectScaled(painted.getPixelAt(12, 40), background.getPixelAt(12, 40), 0.45f);
    // The window centre is (570, 350). (12, 40) lies about 638 px from it and (1128, 690) about
    // 649 px, both past 525, so both get the full 0.45 scale.
    expectScaled(painted.getPixelAt(1128, 690), background.getPixelAt(1128, 690), 0.45f);
    // (570, 409) is 59 px below the centre, so the expected factor is 1 - 0.55 × 59 / 525 ≈ 0.938.
    expectScaled(painted.getPixelAt(570, 409), background.getPixelAt(570, 409), 1.0f - 0.55f * 59.0f / 525.0f);
}

TEST_F(Painting, HeaderRuleIsBrightInTheMiddleAndFadesAtItsEnds)
{
    const auto painted = paintWindow();

    // Row 72 is the first row below the 72-row header area. Red above 230, green above 190 and
    // blue below 40 mark it as bright gold there.
    const auto middle = painted.getPixelAt(570, 72);
    EXPECT_GT(middle.getRed(), 230);
    EXPECT_GT(middle.getGreen(), 190);
    EXPECT_LT(middle.getBlue(), 40);

    // Near its ends the rule barely differs from the background just above its glow.
    for (const int x : { 26, 1114 })
    {
        const auto end = painted.getPixelAt(x, 72);
        const auto above = painted.getPixelAt(x, 66);
        EXPECT_NEAR(end.getRed(), above.getRed(), 12) << x;
        EXPECT_NEAR(end.getBlue(), above.getBlue(), 12) << x;
    }
}

TEST_F(Painting, PanelTitlesAreGoldAndNothingElseOfThePanelIs)
{
    const auto painted = paintWindow();

    EXPECT_GT(countPixels(painted, oscillatorTitle, isGold), 40);
    // The title strip of the last panel, which sits at x 908, y 544, starts 6 px below the panel
    // top, as the oscillator strip does at 188.
    EXPECT_GT(countPixels(painted, { 908, 550, 208, 26 }, isGold), 40); // MASTER OUT
    // The oscillator panel's interior below its title must hold no gold at all in the window's own
    // painting.
    EXPECT_EQ(countPixels(painted, { 30, 230, 190, 160 }, isGold), 0);
}

TEST_F(Painting, FooterSummaryAppearsWithFaultsAndGoesWithTheReset)
{
    EXPECT_EQ(countPixels(paintWindow(), summaryStrip, isOrange), 0);

    // The summary only shows after a tick has read the processor's counters. Setting
    // overloadBlocks back to 0 alone removes it again on the next tick.
    rig.processor.diag.overloadBlocks = 3;
    rig.processor.diag.meterPeak = 2.0f;
    A::tick(e);
    EXPECT_GT(countPixels(paintWindow(), summaryStrip, isOrange), 40);

    rig.processor.diag.overloadBlocks = 0;
    A::tick(e);
    EXPECT_EQ(countPixels(paintWindow(), summaryStrip, isOrange), 0);
}

// The shortest and the longest summary, painted on the plain black window so that every lit pixel
// is text: the summary's first column lies past the footer line's last, and it never reaches the
// badge.
TEST_F(Painting, SummaryNeverPrintsOverTheFooterLineOrTheBadge)
{
    // With the images gone the background is plain black, so every lit pixel in the footer comes
    // from drawn text or the line.
    dropImages();
    const juce::Rectangle<int> footer { 0, 664, 1140, 36 };
    // isGrey accepts neutral pixels, whose channels lie within 10 of each other, as the footer
    // line. isAnyOrange accepts anything whose red exceeds blue by more than 30, so even faint
    // antialiased edges of the summary count.
    const auto isGrey = [](juce::Colour c) {
        return c.getRed() > 40 && std::abs(c.getRed() - c.getGreen()) < 10 && std::abs(c.getGreen() - c.getBlue()) < 10;
    };
    const auto isAnyOrange = [](juce::Colour c) { return c.getRed() > 40 && c.getRed() > c.getBlue() + 30; };

    DiagReading shortest;
    shortest.overloadBlocks = 1;
    DiagReading longest;
    // Every counter at the largest int gives the most digits each field can print, producing the
    // widest summary.
    longest.nonFiniteBlocks = longest.fxResets = longest.voiceResets = longest.overloadBlocks =
        std::numeric_limits<int>::max();
    longest.meterPeak = 16.0f;

    for (const auto& reading : { shortest, longest })
    {
        A::diagText(e) = DiagnosticLog::summaryText(reading);
        const auto painted = paintWindow();
        const auto line = probes::columnsWith(painted, footer, isGrey);
        const auto summary = probes::columnsWith(painted, footer, isAnyOrange);

        // The footer line must start at x 28 or later.
        ASSERT_GE(line.getStart(), 28);
        // The summary keeps at least 8 px clear of the line's last lit column and stays left of x
        // 840. No orange may reach the badge region to its right.
        EXPECT_GE(summary.getStart(), line.getEnd() + 8) << A::diagText(e);
        EXPECT_LE(summary.getEnd(), 840) << A::diagText(e);
        EXPECT_EQ(countPixels(painted, { 840, 664, 300, 36 }, isAnyOrange), 0);
    }

    // The shortest is shown whole: as wide as its text, centred between the line and x 840.
    A::diagText(e) = DiagnosticLog::summaryText(shortest);
    const auto painted = paintWindow();
    const auto summary = probes::columnsWith(painted, footer, isAnyOrange);
    // Measures the expected text width in the font these arguments build. The lit span must match
    // it within 4 px, so the shortest summary is not cut.
    const auto width = VK7::makeFont(11.0f, true, 0.1f).getStringWidthFloat(A::diagText(e));
    EXPECT_NEAR((float) summary.getLength(), width, 4.0f);
    // The strip's centre is 356 + 484 / 2 = 598, and the summary's midpoint must lie within 3 px
    // of it.
    EXPECT_NEAR((float) (summary.getStart() + summary.getEnd()) / 2.0f, (float) summaryStrip.getCentreX(), 3.0f);
}

TEST_F(Painting, LogosAreDrawnWhenTheirImagesExist)
{
    // Only fully opaque black counts, the colour the window shows when no image is drawn there.
    const auto isBlack = [](juce::Colour c) { return c.getARGB() == 0xff000000; };
    const auto withImages = paintWindow();
    dropImages();
    const auto without = paintWindow();

    // Without images every pixel of both logo rectangles stays black. With images, fewer than half
    // stay black, which shows that each logo was drawn.
    EXPECT_EQ(countPixels(without, makerLogo, isBlack), makerLogo.getWidth() * makerLogo.getHeight());
    EXPECT_EQ(countPixels(without, badge, isBlack), badge.getWidth() * badge.getHeight());
    EXPECT_LT(countPixels(withImages, makerLogo, isBlack), makerLogo.getWidth() * makerLogo.getHeight() / 2);
    EXPECT_LT(countPixels(withImages, badge, isBlack), badge.getWidth() * badge.getHeight() / 2);
}

TEST_F(Painting, WithoutTheBackgroundImageTheWindowIsBlackUnderItsTexts)
{
    dropImages();
    const auto painted = paintWindow();

    // Exact opaque black at the vignette sample points: darkening black leaves it black.
    EXPECT_EQ(painted.getPixelAt(12, 40).getARGB(), 0xff000000u);
    EXPECT_EQ(painted.getPixelAt(570, 409).getARGB(), 0xff000000u);

    // Title, header rule, panel titles and footer line stay.
    EXPECT_GT(countPixels(painted, { 700, 20, 416, 30 }, isLightGrey), 40);
    EXPECT_GT(painted.getPixelAt(570, 72).getRed(), 230);
    EXPECT_GT(countPixels(painted, oscillatorTitle, isGold), 40);
    // The footer line's text still lights some pixels, with red above 60.
    EXPECT_GT(countPixels(painted, { 28, 664, 240, 36 }, [](juce::Colour c) { return c.getRed() > 60; }), 20);
}

TEST_F(Painting, ScreenshotAfterChoosingAPresetAndArmingALearn)
{
    auto& box = A::presetBox(e);

    // The preset is chosen by its shown text and with a synchronous notification, so the preset
    // manager has loaded it before the assertion below.
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText(i) == "K7 Uplifting Lead")
            box.setSelectedId(box.getItemId(i), juce::sendNotificationSync);

    ASSERT_EQ(rig.processor.presetManager.getCurrentPresetName(), "K7 Uplifting Lead");

    // Arms learning for cutoff with result 3, the same call the menu tests use to arm a learn.
    A::onMidiLearnMenuResult(e, 3, "cutoff");
    rig.processor.activeVoiceCount = 5;
    rig.processor.peakHold = 0.5f;
    // Two ticks let the meters pick up the voice count and peak set above.
    A::tick(e, 2);

    // Unlike paintWindow, this snapshot includes every child component.
    const auto shot = rig.editor->createComponentSnapshot(rig.editor->getLocalBounds(), true);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile("editor-screenshot.png");
    // FileOutputStream appends to an existing file, so the old one is deleted first to keep a
    // single valid PNG.
    file.deleteFile();

    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(shot, out));
    std::cout << "screenshot: " << file.getFullPathName() << std::endl;

    EXPECT_EQ(shot.getWidth(), 1140);
    EXPECT_EQ(shot.getHeight(), 700);
}
} // namespace
