#pragma once

#include "engine/DiagCounters.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The fault counters as the editor read them, each field with its own atomic load.
struct DiagReading
{
    int nonFiniteBlocks = 0;
    int fxResets = 0;
    int voiceResets = 0;
    int overloadBlocks = 0;
    float meterPeak = 0.0f;

    static DiagReading load(const DiagCounters& counters) noexcept;

    // Summed wide: the audio thread's counters may each reach the int limit, their sum must not wrap.
    juce::int64 total() const noexcept;
};

// The two texts made of a reading, the footer summary and a line of "diagnostic.log", and the
// writing of that file.
namespace DiagnosticLog
{
// A log larger than this is deleted before the next line is appended.
constexpr juce::int64 maxFileBytes = 262144;

juce::String summaryText(const DiagReading& reading);

// The line without its line end. The preset name comes from a file or the host's state, so its
// control characters are replaced and it can neither end the line nor forge another one.
juce::String lineText(const juce::Time& time, const DiagReading& reading, const juce::String& presetName,
                      juce::AudioProcessorValueTreeState& parameters);

// Creates the log's folder, starts a fresh file once the limit is passed and appends the line with
// CR LF. Every failure is ignored: the next line simply tries again.
void append(const juce::File& logFile, const juce::String& line);
}
