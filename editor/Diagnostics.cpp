/*
 * Polls the processor's fault counters for the footer and writes a log line whenever their sum
 * changes to a nonzero value. A double-click on the footer zeroes all of the counters.
 */
#include "editor/DiagnosticLog.h"
#include "editor/PluginEditor.h"

void SuperSawVK7ProcessorEditor::updateDiagnostics()
{
    const auto reading = DiagReading::load(processorRef.diag);
    const auto total = reading.total();

    // Only a change in the sum counts. The meter peak is not part of the sum, so a new peak alone
    // redraws nothing.
    if (total == diagTotal)
        return;

    diagTotal = total;

    if (total != 0)
    {
        diagText = DiagnosticLog::summaryText(reading);
        writeDiagnosticLog();
    }
    else
    {
        diagText.clear();
    }

    repaint(footerArea);
}

void SuperSawVK7ProcessorEditor::writeDiagnosticLog()
{
    // Fresh loads: the line may be a step newer than the summary, never older.
    const auto line = DiagnosticLog::lineText(juce::Time::getCurrentTime(), DiagReading::load(processorRef.diag),
                                              processorRef.presetManager.getCurrentPresetName(), processorRef.apvts);
    DiagnosticLog::append(diagLogFile, line);
}

void SuperSawVK7ProcessorEditor::mouseDoubleClick(const juce::MouseEvent& event)
{
    if (! footerArea.contains(event.getEventRelativeTo(this).getPosition()))
        return;

    auto& diag = processorRef.diag;
    // Each counter is zeroed on its own. Setting diagTotal to 0 makes the next nonzero reading
    // count as new.
    diag.nonFiniteBlocks.exchange(0);
    diag.fxResets.exchange(0);
    diag.voiceResets.exchange(0);
    diag.overloadBlocks.exchange(0);
    diag.meterPeak.exchange(0.0f);

    diagTotal = 0;
    diagText.clear();
    repaint(footerArea);
}
