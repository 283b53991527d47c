#include "processor/ValueTexts.h"

#include <cmath>

namespace
{
juce::String limited(const juce::String& text, int maximumLength)
{
    return maximumLength > 0 ? text.substring(0, maximumLength) : text;
}

// Nearest integer with ties to even, so 12.5 shows as 12 and 1.5 as 2.
juce::String wholeNumber(double value)
{
    const auto rounded = std::nearbyint(value);
    if (std::isfinite(rounded) && std::abs(rounded) < 1.0e15)
        return juce::String(static_cast<juce::int64>(rounded));
    return juce::String(rounded);
}

juce::String fixed(float value, int decimals)
{
    return juce::String(value, decimals);
}

// The number in a typed text: unit words, blanks and separators are dropped before reading, so
// "1,5" reads as 15 and a text without digits as 0.
float numberIn(const juce::String& text)
{
    return text.retainCharacters("0123456789.-").getFloatValue();
}
} // namespace

juce::String fmtPercent(float value, int maximumLength)
{
    return limited(wholeNumber(value * 100.0f) + " %", maximumLength);
}

float parsePercent(const juce::String& text)
{
    const auto n = numberIn(text);
    return text.containsChar('%') || n > 1.0f ? n / 100.0f : n;
}

juce::String fmtHz(float value, int maximumLength)
{
    if (value >= 1000.0f)
        return limited(fixed(value / 1000.0f, 2) + " kHz", maximumLength);
    return limited(wholeNumber(value) + " Hz", maximumLength);
}

float parseHz(const juce::String& text)
{
    const auto n = numberIn(text);
    return text.containsIgnoreCase("k") ? n * 1000.0f : n;
}

juce::String fmtTime(float seconds, int maximumLength)
{
    if (seconds < 0.01f)
        return limited(fixed(seconds * 1000.0f, 1) + " ms", maximumLength);
    if (seconds < 1.0f)
        return limited(wholeNumber(seconds * 1000.0f) + " ms", maximumLength);
    return limited(fixed(seconds, 2) + " s", maximumLength);
}

float parseTime(const juce::String& text)
{
    const auto n = numberIn(text);
    if (text.containsIgnoreCase("ms"))
        return n / 1000.0f;
    if (text.containsIgnoreCase("s"))
        return n;
    // Nobody means an attack of 20 seconds or more: a bare number that large is milliseconds.
    return n >= 20.0f ? n / 1000.0f : n;
}

juce::String fmtLfoHz(float value, int maximumLength)
{
    return limited(fixed(value, 2) + " Hz", maximumLength);
}

float parseLfoHz(const juce::String& text)
{
    return numberIn(text);
}

// The output stage applies the gain squared, so the text shows the level heard: 40 log10 of the value.
juce::String fmtGain(float value, int maximumLength)
{
    if (value < 0.001f)
        return limited("-inf dB", maximumLength);
    return limited(fixed(40.0f * std::log10(value), 1) + " dB", maximumLength);
}

float parseGain(const juce::String& text)
{
    if (text.containsIgnoreCase("inf"))
        return 0.0f;
    return std::pow(10.0f, numberIn(text) / 40.0f);
}

// The framework's on/off texts, as its own boolean parameter shows and reads them.
juce::String fmtOnOff(float value, int)
{
    return value >= 0.5f ? TRANS("On") : TRANS("Off");
}

float parseOnOff(const juce::String& text)
{
    const auto lower = text.toLowerCase();

    for (const auto& on : { TRANS("on"), TRANS("yes"), TRANS("true") })
        if (lower == on)
            return 1.0f;

    for (const auto& off : { TRANS("off"), TRANS("no"), TRANS("false") })
        if (lower == off)
            return 0.0f;

    return text.getIntValue() != 0 ? 1.0f : 0.0f;
}
