/*
 * Cuts the editor's bounds into fixed bands: header, preset bar, model cards, three rows of panels
 * and footer. It stores those rectangles in members that other code reads, as the footer's
 * double-click test does with footerArea. Each panel's controls are then placed under one scheme:
 * a title strip, captions above and fixed-size knobs centred in their cells. Knobs never shrink,
 * so a cell smaller than a knob lets the knob spill over its edges.
 */
#include "editor/PluginEditor.h"

#include <algorithm>

namespace
{
constexpr int knobSize = 54;
constexpr int outputKnobSize = 68;
constexpr int captionHeight = 14;

juce::Rectangle<int> insetClamped(juce::Rectangle<int> r, int dx, int dy)
{
    // Like insetting by dx and dy on each side, except that width and height stop at zero, so a
    // tiny area yields an empty rectangle instead of a negative size.
    return { r.getX() + dx, r.getY() + dy, std::max(r.getWidth() - 2 * dx, 0), std::max(r.getHeight() - 2 * dy, 0) };
}

juce::Rectangle<int> columnSpan(const juce::Rectangle<int>& first, const juce::Rectangle<int>& last,
                                const juce::Rectangle<int>& row)
{
    // The x-extent runs from first's left edge to last's right edge, and the y-extent is taken
    // from row. For example, first at x=24 and last ending at 648 give a width of 624.
    return { first.getX(), row.getY(), last.getRight() - first.getX(), row.getHeight() };
}

// A knob centred in an area; knobs keep their size even where the area is smaller.
juce::Rectangle<int> knobIn(juce::Rectangle<int> area, int size = knobSize)
{
    // The offsets go negative when the area is smaller than the knob, so a 54-pixel knob in a
    // 40-wide area starts 7 px to its left.
    return { area.getX() + (area.getWidth() - size) / 2, area.getY() + (area.getHeight() - size) / 2, size, size };
}

// Controls side by side in cells of an equal share of the width (the last no wider than what is
// left), each under its caption.
template <typename PlaceControl>
void placeInCells(int x, int captionTop, int width, int captionH, std::initializer_list<SliderWithRightClick*> controls,
                  std::initializer_list<juce::Label*> captions, PlaceControl placeControl)
{
    juce::Rectangle<int> cells(x, captionTop, width, 0);
    // Integer division: three controls in 100 px get 33 each, and 1 px is left unused at the
    // right.
    const int cellWidth = width / (int) controls.size();
    auto caption = captions.begin();
    for (auto* control : controls)
    {
        const auto cell = cells.removeFromLeft(cellWidth);
        // When the captions run out before the controls, the remaining controls get no caption.
        if (caption != captions.end())
            (*caption++)->setBounds(cell.getX(), captionTop, cell.getWidth(), captionH);
        // The callback gets only the cell's x and width, so the vertical placement is up to it.
        control->setBounds(placeControl(cell.getX(), cell.getWidth()));
    }
}

// A caption in the top strip of a cell and a knob centred below it.
void placeCaptionedKnob(juce::Rectangle<int> cell, juce::Label& caption, juce::Slider& knob)
{
    caption.setBounds(cell.removeFromTop(captionHeight));
    knob.setBounds(knobIn(cell));
}
}

void SuperSawVK7ProcessorEditor::resized()
{
    auto area = getLocalBounds();
    // The header is 72 px tall and the footer 36 px. After a 10 px gap, the rest loses 24 px of
    // margin on each side, with the width clamped at zero.
    headerArea = area.removeFromTop(72);
    footerArea = area.removeFromBottom(36);
    area.removeFromTop(10);
    area = { area.getX() + 24, area.getY(), std::max(area.getWidth() - 48, 0), area.getHeight() };

    presetBarArea = area.removeFromTop(30);
    area.removeFromTop(8);
    cardsArea = area.removeFromTop(52);
    area.removeFromTop(10);

    // The two lower rows are 120 px each, taken from the bottom with 10 px gaps, and the top row
    // takes all the height that is left.
    auto bottomRow = area.removeFromBottom(120);
    area.removeFromBottom(10);
    const auto middleRow = area.removeFromBottom(120);
    area.removeFromBottom(10);
    auto topRow = area;

    // Four 12 px gaps are removed before dividing by five. A 1048-wide row gives columns of 200,
    // and the fifth panel takes the remainder, rounding leftover included.
    const int column = (topRow.getWidth() - 48) / 5;
    for (int i = 0; i < 4; ++i)
    {
        panelAreas[(size_t) i] = topRow.removeFromLeft(column);
        topRow.removeFromLeft(12);
    }
    panelAreas[4] = topRow;

    // The middle-row panels reuse the top columns' x-extents, and panel 6 spans columns 1 and 2
    // together with the gap between them.
    panelAreas[5] = columnSpan(panelAreas[0], panelAreas[0], middleRow);
    panelAreas[6] = columnSpan(panelAreas[1], panelAreas[2], middleRow);
    panelAreas[7] = columnSpan(panelAreas[3], panelAreas[3], middleRow);
    panelAreas[8] = columnSpan(panelAreas[4], panelAreas[4], middleRow);

    // Panel 9 sits under column 0 and panel 11 under column 4. Panel 10 gets what lies between
    // them after two 12 px gaps.
    panelAreas[9] = bottomRow.removeFromLeft(column);
    panelAreas[11] = bottomRow.removeFromRight(column);
    bottomRow.removeFromLeft(12);
    bottomRow.removeFromRight(12);
    panelAreas[10] = bottomRow;

    // Each card is a quarter of the strip wide and is placed by its index.
    const int cardWidth = cardsArea.getWidth() / 4;
    for (int i = 0; i < (int) modelCards.size(); ++i)
        if (auto& card = modelCards[(size_t) i])
            card->setBounds(cardsArea.getX() + i * cardWidth, cardsArea.getY(), cardWidth, cardsArea.getHeight());

    placeGrid(panelAreas[0], 2, { &voiceCountKnob, &spreadKnob, &mixKnob, &widthKnob, &subLevelKnob, &noiseLevelKnob },
              { &voiceCountLabel, &spreadLabel, &mixLabel, &widthLabel, &subLevelLabel, &noiseLevelLabel });
    placeGrid(panelAreas[1], 2,
              { &cutoffKnob, &resonanceKnob, &driveKnob, &keytrackKnob, &envAmountKnob, &filterSlopeBox },
              { &cutoffLabel, &resonanceLabel, &driveLabel, &keytrackLabel, &envAmountLabel, &filterSlopeLabel });
    placeFaderRow(panelAreas[2], { &fAttackFader, &fDecayFader, &fSustainFader, &fReleaseFader },
                  { &fAttackLabel, &fDecayLabel, &fSustainLabel, &fReleaseLabel });
    placeFaderRow(panelAreas[3], { &attackFader, &decayFader, &sustainFader, &releaseFader },
                  { &attackLabel, &decayLabel, &sustainLabel, &releaseLabel });

    {
        // The meter is a square strip frame with its caption strip below; it keeps that shape.
        auto inner = insetClamped(panelAreas[4], 8, 10);
        inner.removeFromTop(30);
        const int w = inner.getWidth();
        const int h = inner.getHeight();
        // The frame is 20 px taller than it is wide. When height limits it, as with w=180 and
        // h=150, it becomes 130 by 150 with 25 px on each side. Otherwise it is w by w+20, centred
        // vertically.
        if (w + 20 > h)
            vuMeter.setBounds(inner.getX() + (w - (h - 20)) / 2, inner.getY(), h - 20, h);
        else
            vuMeter.setBounds(inner.getX(), inner.getY() + (h - (w + 20)) / 2, w, w + 20);
    }

    placeRow(panelAreas[5], { &tightKnob, &driftKnob }, { &tightLabel, &driftLabel });

    {
        auto inner = insetClamped(panelAreas[6], 12, 8);
        inner.removeFromTop(26);
        // The left part, at most 196 px wide, holds the gate toggle and the two combo boxes. The
        // depth and smooth knobs split the right part in half.
        auto left = inner.removeFromLeft(std::min(196, inner.getWidth()));
        inner.removeFromLeft(8);
        auto right = inner;

        gateButton.setBounds(left.removeFromTop(26));
        left.removeFromTop(6);
        // The pattern and rate cells share the left width less a 6 px gap between them.
        auto patternCell = left.removeFromLeft((left.getWidth() - 6) / 2);
        left.removeFromLeft(6);
        auto rateCell = left;
        gatePatternLabel.setBounds(patternCell.removeFromTop(captionHeight));
        gatePatternBox.setBounds(patternCell.removeFromTop(24));
        gateRateLabel.setBounds(rateCell.removeFromTop(captionHeight));
        gateRateBox.setBounds(rateCell.removeFromTop(24));

        placeCaptionedKnob(right.removeFromLeft(right.getWidth() / 2), gateDepthLabel, gateDepthKnob);
        placeCaptionedKnob(right, gateSmoothLabel, gateSmoothKnob);
    }

    placeRow(panelAreas[7], { &chorusMixKnob, &chorusRateKnob, &chorusDepthKnob },
             { &chorusMixLabel, &chorusRateLabel, &chorusDepthLabel });
    placeRow(panelAreas[8], { &reverbMixKnob, &reverbSizeKnob }, { &reverbMixLabel, &reverbSizeLabel });

    {
        auto inner = insetClamped(panelAreas[9], 12, 8);
        inner.removeFromTop(26);
        inner.removeFromTop(10);
        // The prompts take the panel's whole width: the longest needs more than the meter's.
        learnStatusLabel.setBounds(inner.removeFromBottom(14));
        // The meter's label takes 50 px at the left, and the meter takes the rest of that strip at
        // 18 px tall.
        voiceMeterLabel.setBounds(inner.removeFromLeft(50));
        voiceMeter.setBounds(inner.removeFromTop(18));
        inner.removeFromTop(12);
        midiLearnButton.setBounds(inner.removeFromTop(24).withSizeKeepingCentre(90, 24));
    }

    {
        auto inner = insetClamped(panelAreas[10], 18, 6);
        inner.removeFromTop(26);
        // A 96 px column holds the sync toggle and the division box. The width that remains is cut
        // into five equal cells for rate, shape, pitch, filter and amp.
        auto left = inner.removeFromLeft(96);
        syncButton.setBounds(left.removeFromTop(24));
        left.removeFromTop(4);
        lfoDivisionLabel.setBounds(left.removeFromTop(12));
        lfoDivisionBox.setBounds(left.removeFromTop(24));

        inner.removeFromLeft(12);
        const int cellWidth = inner.getWidth() / 5;
        placeCaptionedKnob(inner.removeFromLeft(cellWidth), lfoRateLabel, lfoRateKnob);
        auto shapeCell = inner.removeFromLeft(cellWidth);
        lfoShapeLabel.setBounds(shapeCell.removeFromTop(captionHeight));
        // The shape box is 28 px tall, centred vertically and inset 5 px on each side.
        lfoShapeBox.setBounds(shapeCell.getX() + 5, shapeCell.getY() + (shapeCell.getHeight() - 28) / 2,
                              std::max(shapeCell.getWidth() - 10, 0), 28);
        placeCaptionedKnob(inner.removeFromLeft(cellWidth), lfoPitchLabel, lfoPitchKnob);
        placeCaptionedKnob(inner.removeFromLeft(cellWidth), lfoFilterLabel, lfoFilterKnob);
        placeCaptionedKnob(inner.removeFromLeft(cellWidth), lfoAmpLabel, lfoAmpKnob);
    }

    {
        auto inner = insetClamped(panelAreas[11], 12, 8);
        inner.removeFromTop(26);
        gainLabel.setBounds(inner.removeFromTop(captionHeight));
        // Removing half of the spare height leaves the 68 px output knob centred vertically in the
        // rest.
        inner.removeFromTop((inner.getHeight() - outputKnobSize) / 2);
        gainKnob.setBounds(knobIn(inner.removeFromTop(outputKnobSize), outputKnobSize));
    }

    {
        auto bar = presetBarArea;
        // The bar is packed from the right with the display, delete, save and next, then from the
        // left with prev and category. The preset box takes whatever lies between.
        displayLabel.setBounds(insetClamped(bar.removeFromRight(200), 6, 0));
        bar.removeFromRight(12);
        deleteButton.setBounds(bar.removeFromRight(92));
        bar.removeFromRight(6);
        saveButton.setBounds(bar.removeFromRight(72));
        bar.removeFromRight(12);
        nextButton.setBounds(bar.removeFromRight(34));
        bar.removeFromRight(6);
        prevButton.setBounds(bar.removeFromLeft(34));
        bar.removeFromLeft(6);
        categoryBox.setBounds(bar.removeFromLeft(110));
        bar.removeFromLeft(6);
        presetBox.setBounds(bar);
        // The name field gets the same bounds as the preset box, so it covers the box whenever it
        // is shown.
        nameEditor.setBounds(bar);
    }

    learnStatusLabel.setVisible(true);
}

void SuperSawVK7ProcessorEditor::placeGrid(juce::Rectangle<int> area, int columns,
                                           std::initializer_list<juce::Component*> controls,
                                           std::initializer_list<juce::Label*> captions)
{
    if (columns <= 0 || controls.size() == 0)
        return;

    // This rounds up: 6 controls in 2 columns give 3 rows, and 5 controls also give 3 rows.
    const int rows = ((int) controls.size() + columns - 1) / columns;
    const int avail = std::max(area.getHeight() - 12, 0);
    const int title = std::min(avail, 24);
    // For a panel 250 px tall: avail is 238, title is 24 and rowHeight is 71, of which 14 is
    // caption and 57 holds the knob.
    const int rowHeight = (avail - title) / rows;
    const int captionH = std::min(rowHeight, captionHeight);
    // Twenty pixels of side padding come off before the width is split among the columns.
    const int cellWidth = std::max(area.getWidth() - 20, 0) / columns;

    auto caption = captions.begin();
    int index = 0;
    for (auto* control : controls)
    {
        // The 6 and the 14 are the panel's top and left padding, and each row sits below the title
        // strip.
        const int top = area.getY() + 6 + title + (index / columns) * rowHeight;
        const int left = area.getX() + 14 + (index % columns) * cellWidth;
        ++index;

        int controlTop = top;
        int controlHeight = rowHeight;
        if (caption != captions.end())
        {
            (*caption++)->setBounds(left - 4, top, cellWidth, captionH);
            controlTop += captionH;
            controlHeight -= captionH;
        }

        // A combo box fills the cell width less 8 px and the height under the caption. Anything
        // else is sized as a knob, centred and shifted 4 px left.
        if (dynamic_cast<juce::ComboBox*>(control) != nullptr)
            control->setBounds(left, controlTop, std::max(cellWidth - 8, 0), std::max(controlHeight, 0));
        else
            control->setBounds(left + (cellWidth - knobSize) / 2 - 4, controlTop + (controlHeight - knobSize) / 2,
                               knobSize, knobSize);
    }
}

void SuperSawVK7ProcessorEditor::placeRow(juce::Rectangle<int> area,
                                          std::initializer_list<SliderWithRightClick*> knobs,
                                          std::initializer_list<juce::Label*> captions)
{
    if (knobs.size() == 0)
        return;

    const int innerWidth = std::max(area.getWidth() - 16, 0);
    const int innerHeight = std::max(area.getHeight() - 16, 0);
    const int title = std::min(innerHeight, 26);
    const int captionH = std::min(innerHeight - title, captionHeight);
    const int y0 = area.getY() + 8 + title;
    // For a 120 px middle panel: innerHeight is 104, title 26 and caption 14, which leaves 64 px,
    // so a 54 px knob sits 5 px below its caption.
    const int knobAreaHeight = innerHeight - title - captionH;

    // y0 is the captions' top edge, and the knobs go below the captions.
    placeInCells(area.getX() + 8, y0, innerWidth, captionH, knobs, captions, [&](int x, int width) {
        return juce::Rectangle<int>(x + (width - knobSize) / 2, y0 + captionH + (knobAreaHeight - knobSize) / 2,
                                    knobSize, knobSize);
    });
}

void SuperSawVK7ProcessorEditor::placeFaderRow(juce::Rectangle<int> area,
                                               std::initializer_list<SliderWithRightClick*> faders,
                                               std::initializer_list<juce::Label*> captions)
{
    if (faders.size() == 0)
        return;

    const int innerWidth = std::max(area.getWidth() - 24, 0);
    const int innerHeight = std::max(area.getHeight() - 20, 0);
    const int title = std::min(innerHeight, 30);
    const int captionH = std::min(innerHeight - title, captionHeight);
    const int y0 = area.getY() + 10 + title;

    // Faders fill their cells, less 4 px on each side and 8 px of height. A 200-wide panel gives
    // an innerWidth of 176 and four 44 px cells, each holding a 36 px fader.
    placeInCells(area.getX() + 12, y0, innerWidth, captionH, faders, captions, [&](int x, int width) {
        return juce::Rectangle<int>(x + 4, y0 + captionH + 4, std::max(width - 8, 0),
                                    std::max(innerHeight - title - captionH - 8, 0));
    });
}
