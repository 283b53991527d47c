/*
 * Turns a reading of the fault counters into the footer summary and into a log line that also
 * records the preset name and key parameter values, then appends that line to a size-capped file.
 * Each line is built from scratch, so only the file itself carries anything from one call to the
 * next.
 */
#include "editor/DiagnosticLog.h"

namespace
{
bool isControlCharacter(juce::juce_wchar c) noexcept
{
    // This covers C0 controls below space, DEL and the C1 range, plus the Unicode line and
    // paragraph separators, any of which could end or split a log line.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

juce::String withoutControlCharacters(const juce::String& text)
{
    juce::String result;
    // A '?' is never longer in UTF-8 than the character it replaces, so the input's byte count is
    // enough room for the result.
    result.preallocateBytes(text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        result += isControlCharacter(c) ? juce::juce_wchar('?') : c;
    }

    return result;
}

// A parameter the tree does not hold is logged as 0.
float valueOf(juce::AudioProcessorValueTreeState& parameters, const char* paramID)
{
    const auto* value = parameters.getRawParameterValue(paramID);
    // getRawParameterValue returns null for an ID the tree does not hold.
    return value != nullptr ? value->load() : 0.0f;
}
} // namespace

DiagReading DiagReading::load(const DiagCounters& counters) noexcept
{
    DiagReading reading;
    // These are five separate loads, so the audio thread may bump one counter between them and the
    // fields need not describe a single instant.
    reading.nonFiniteBlocks = counters.nonFiniteBlocks.load();
    reading.fxResets = counters.fxResets.load();
    reading.voiceResets = counters.voiceResets.load();
    reading.overloadBlocks = counters.overloadBlocks.load();
    reading.meterPeak = counters.meterPeak.load();
    return reading;
}

juce::int64 DiagReading::total() const noexcept
{
    // Widened before adding: four counters at the int maximum sum to about 8.6 billion, which fits
    // in int64.
    return (juce::int64) nonFiniteBlocks + fxResets + voiceResets + overloadBlocks;
}

juce::String DiagnosticLog::summaryText(const DiagReading& reading)
{
    juce::String text;
    text << "DIAG  NaN " << reading.nonFiniteBlocks << " | FX " << reading.fxResets << " | VOICE "
         << reading.voiceResets << " | OVER " << reading.overloadBlocks << " | PEAK "
         << juce::String(reading.meterPeak, 1) << "   (double-click = reset)";
    return text;
}

juce::String DiagnosticLog::lineText(const juce::Time& time, const DiagReading& reading, const juce::String& presetName,
                                     juce::AudioProcessorValueTreeState& parameters)
{
    // The cast truncates toward zero, so a stored 6.9 is logged as 6.
    const auto whole = [&](const char* id) { return juce::String((int) valueOf(parameters, id)); };
    const auto fixed = [&](const char* id, int decimals) { return juce::String(valueOf(parameters, id), decimals); };

    juce::String line;
    // The line starts with the date and the time with seconds, on a 12-hour clock because the last
    // argument is false.
    line << time.toString(true, true, true, false) << "  NaN=" << reading.nonFiniteBlocks << " FX=" << reading.fxResets
         << " VOICE=" << reading.voiceResets << " OVER=" << reading.overloadBlocks
         << " PEAK=" << juce::String(reading.meterPeak, 2) << " | preset=" << withoutControlCharacters(presetName)
         << " model=" << whole("oscModel") << " voices=" << whole("voiceCount") << " cutoff=" << fixed("cutoff", 1)
         << " res=" << fixed("resonance", 2) << " drive=" << fixed("drive", 2) << " slope=" << whole("filterSlope")
         << " keytrack=" << fixed("keytrack", 2) << " envAmt=" << fixed("envAmount", 2) << " gain=" << fixed("gain", 2)
         << " chorus=" << fixed("chorusMix", 2) << " reverb=" << fixed("reverbMix", 2)
         << " lfoPitch=" << fixed("lfoPitch", 2) << " lfoFilter=" << fixed("lfoFilter", 2);
    return line;
}

void DiagnosticLog::append(const juce::File& logFile, const juce::String& line)
{
    (void) logFile.getParentDirectory().createDirectory();

    // A missing file has size 0, so the first line simply creates it. The check comes before the
    // append, so the file can pass the limit by one line before it is cleared.
    if (logFile.getSize() > maxFileBytes)
        (void) logFile.deleteFile();

    (void) logFile.appendText(line + "\n", false, false, "\r\n");
}
