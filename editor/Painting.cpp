/*
 * Draws the editor's whole fixed face from back to front: the background image with its vignette
 * and borders, then the header logo, texts and gold rule, then a frame per panel, then the panel
 * titles, and last the footer with its version line, diagnostic summary and badge. paint hands
 * each free helper only the rectangle and image it needs, taken from the editor's area members. A
 * helper skips an image that is not yet valid, and the background falls back to plain black.
 */
#include "editor/PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// In the order of panelAreas.
constexpr const char* panelTitles[12] = { "OSCILLATOR", "FILTER",      "FILTER ENV", "AMP ENV",
                                          "MASTER",     "CHARACTER",   "TRANCE GATE", "CHORUS",
                                          "REVERB",     "VOICES",      "LFO",        "MASTER OUT" };

// Between the footer line and the diagnostic summary.
constexpr int footerGap = 16;

// Every text drawn here is bold, so only the height and the extra kerning vary.
juce::Font boldFont(float height, float extraKerning)
{
    return VK7::makeFont(height, true, extraKerning);
}

void paintBackground(juce::Graphics& g, const juce::Image& panelImage, juce::Rectangle<float> bounds)
{
    // Without the panel image the whole window is plain black, with no gradient and no borders.
    if (! panelImage.isValid())
    {
        g.fillAll(juce::Colours::black);
        return;
    }

    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();

    // A vertical gradient lies under the stretched image, so it shows wherever the image is
    // transparent.
    g.setGradientFill(juce::ColourGradient(VK7::Col::bg, 0.0f, 0.0f, VK7::Col::panel, 0.0f, h, false));
    g.fillRect(bounds);

    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(panelImage, bounds, juce::RectanglePlacement::stretchToFit);

    // Everything farther than 0.75 H from the centre gets the full darkening.
    g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, w / 2.0f, h / 2.0f,
                                           juce::Colours::black.withAlpha(0.55f), w / 2.0f, -0.25f * h, true));
    g.fillRect(bounds);

    g.setColour(VK7::Col::metalLight.withAlpha(0.18f));
    // Two inset borders follow: a faint light one 1.5 px in and a dark one 4.5 px in. The std::max
    // calls keep their sizes from going negative in a tiny window.
    g.drawRoundedRectangle({ 1.5f, 1.5f, std::max(w - 3.0f, 0.0f), std::max(h - 3.0f, 0.0f) }, 6.0f, 1.5f);

    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.drawRoundedRectangle({ 4.5f, 4.5f, std::max(w - 9.0f, 0.0f), std::max(h - 9.0f, 0.0f) }, 4.0f, 1.5f);
}

void paintMakerLogo(juce::Graphics& g, const juce::Image& logo, juce::Rectangle<int> header)
{
    if (! logo.isValid())
        return;

    // The logo keeps its aspect ratio and is at most 220 wide.
    const auto available = std::max(std::max(header.getHeight() - 14, 0) - 18, 0);
    const auto aspect = (float) logo.getWidth() / (float) logo.getHeight();
    auto width = aspect * (float) available;
    auto height = (float) available;

    if (width > 220.0f)
    {
        width = 220.0f;
        height = 220.0f / aspect;
    }

    // Centres the logo in the band below the 14 px top margin, 24 px in from the header's left
    // edge.
    const auto centreY = (float) (header.getY() + 14 + available / 2);

    g.setOpacity(1.0f);
    g.drawImage(logo, { (float) header.getX() + 24.0f, centreY - height / 2.0f, width, height },
                juce::RectanglePlacement::centred);
}

void paintHeaderTexts(juce::Graphics& g, juce::Rectangle<int> header)
{
    // Both texts sit bottom-right, 24 px from the right edge. The title's box ends 22 px above the
    // header bottom and the subtitle's ends 8 px above it, so the subtitle lands under the title.
    const auto width = std::max(header.getWidth() - 24, 0);

    g.setColour(VK7::Col::metalLight);
    g.setFont(boldFont(22.0f, 0.3f));
    g.drawText("TOVAK TRANCE SYNTH", juce::Rectangle<int>(header.getX(), header.getY(), width, std::max(header.getHeight() - 22, 0)),
               juce::Justification::bottomRight, true);

    g.setColour(VK7::Col::gold);
    g.setFont(boldFont(10.0f, 0.35f));
    g.drawText("POLYPHONIC SUPER SAW / MULTI-MODEL ENGINE",
               juce::Rectangle<int>(header.getX(), header.getY(), width, std::max(header.getHeight() - 8, 0)),
               juce::Justification::bottomRight, true);
}

void paintHeaderRule(juce::Graphics& g, juce::Rectangle<int> header, int windowWidth)
{
    const auto y0 = (float) header.getBottom();
    const auto left = 24.0f;
    const auto right = (float) (windowWidth - 24);

    // Both ends of the gradient are fully transparent and the given colour sits in the middle, so
    // the rule fades out toward the 24 px margins.
    const auto fadingRule = [&](juce::Colour middle) {
        juce::ColourGradient gradient(VK7::Col::gold.withAlpha(0.0f), left, y0, VK7::Col::gold.withAlpha(0.0f), right, y0, false);
        gradient.addColour(0.5, middle);
        return gradient;
    };

    g.setGradientFill(fadingRule(VK7::Col::goldBright));
    g.fillRect(juce::Rectangle<float>(left, y0, right - left, 1.5f));

    // A soft glow around the line.
    g.setGradientFill(fadingRule(VK7::Col::gold.withAlpha(0.25f)));
    // The glow band is 7 px tall and starts 3 px above the rule, so it surrounds the 1.5 px line.
    g.fillRect(juce::Rectangle<float>(left, y0 - 3.0f, right - left, 7.0f));
}

void paintPanelFrame(juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = area.toFloat();

    // A faint dark fill goes under a 1 px border whose gradient runs from light at the top-left to
    // dark at the bottom-right. The border is inset half a pixel so the stroke stays inside the
    // area.
    g.setColour(juce::Colours::black.withAlpha(0.15f));
    g.fillRoundedRectangle(r, 8.0f);

    g.setGradientFill(juce::ColourGradient(VK7::Col::metalLight.withAlpha(0.35f), r.getX(), r.getY(),
                                           VK7::Col::metalDark.withAlpha(0.1f), r.getRight(), r.getBottom(), false));
    g.drawRoundedRectangle({ r.getX() + 0.5f, r.getY() + 0.5f, std::max(r.getWidth() - 1.0f, 0.0f),
                             std::max(r.getHeight() - 1.0f, 0.0f) },
                           8.0f, 1.0f);

    // A highlight on the top edge.
    g.setColour(VK7::Col::metalLight.withAlpha(0.1f));
    // The highlight starts and stops 8 px in, matching the corner radius, so it does not run over
    // the rounded corners.
    g.drawLine(r.getX() + 8.0f, r.getY(), r.getRight() - 8.0f, r.getY(), 1.0f);
}

void paintFooter(juce::Graphics& g, juce::Rectangle<int> footer, const juce::String& diagText, const juce::Image& badge)
{
    const auto lineFont = boldFont(11.0f, 0.2f);
    const juce::String line("VUSK K7  |  TOVAK - TRANCE SYNTH  v1.11");
    const auto lineLeft = footer.getX() + 28;

    g.setColour(VK7::Col::metalDark.withAlpha(0.6f));
    g.setFont(lineFont);
    g.drawText(line, juce::Rectangle<int>(lineLeft, footer.getY(), std::max(footer.getWidth() - 28, 0), footer.getHeight()),
               juce::Justification::centredLeft, true);

    // The summary starts where the footer line really ends, so the two never print over each
    // other, and stops 300 px before the right edge, so a long one never reaches the badge.
    if (diagText.isNotEmpty())
    {
        // For example, with the footer at x 0 and a measured line width of 250.3, the summary
        // starts at 28 + 251 + 16 = 295. In a 1140 wide footer it ends at 840.
        const auto left = lineLeft + (int) std::ceil(lineFont.getStringWidthFloat(line)) + footerGap;
        const auto right = footer.getX() + std::max(footer.getWidth() - 300, 0);

        g.setColour(juce::Colours::orange);
        g.setFont(boldFont(11.0f, 0.1f));
        g.drawText(diagText, juce::Rectangle<int>(left, footer.getY(), std::max(right - left, 0), footer.getHeight()),
                   juce::Justification::centred, true);
    }

    if (badge.isValid())
    {
        // The badge is 4 px in from the top and bottom and 24 px from the right, and its width
        // follows its own aspect ratio.
        const auto height = (float) std::max(footer.getHeight() - 8, 0);
        const auto width = (float) badge.getWidth() / (float) badge.getHeight() * height;
        const auto right = (float) (footer.getX() + std::max(footer.getWidth() - 24, 0));
        g.drawImage(badge, { right - width, (float) footer.getY() + 4.0f, width, height }, juce::RectanglePlacement::centred);
    }
}
} // namespace

void SuperSawVK7ProcessorEditor::paint(juce::Graphics& g)
{
    // The background comes first because every later layer draws over it.
    paintBackground(g, panelImage, getLocalBounds().toFloat());

    // Set again here because paintBackground returns early, before setting it, when the panel
    // image is missing.
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    paintMakerLogo(g, makerLogoImage, headerArea);
    paintHeaderTexts(g, headerArea);
    paintHeaderRule(g, headerArea, getWidth());

    // Every frame before any title, so no neighbouring fill covers a title.
    for (const auto& area : panelAreas)
        paintPanelFrame(g, area);

    g.setColour(VK7::Col::gold.withAlpha(0.9f));
    g.setFont(boldFont(12.0f, 0.22f));

    // Breaks the build if the titles and the areas ever differ in count, so panelTitles[i] always
    // has an entry for each area.
    static_assert(std::size(panelTitles) == std::tuple_size<decltype(panelAreas)>::value);

    for (size_t i = 0; i < panelAreas.size(); ++i)
    {
        const auto& p = panelAreas[i];
        // Each title is centred in a 26 px band that starts 6 px below its panel's top edge.
        g.drawText(panelTitles[i], juce::Rectangle<int>(p.getX(), p.getY() + 6, p.getWidth(), 26), juce::Justification::centred, true);
    }

    paintFooter(g, footerArea, diagText, brandLogoImage);
}
