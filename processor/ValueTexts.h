#pragma once

#include <juce_core/juce_core.h>

// Value-to-text and text-to-value pairs of the float and on/off parameters. Formatters take the value in the
// parameter's own units and cut the text to maximumLength when it is above zero; parsers return
// the value in the parameter's own units unclamped, since the parameter clamps into its range.

juce::String fmtPercent(float value, int maximumLength);
float parsePercent(const juce::String& text);

juce::String fmtHz(float value, int maximumLength);
float parseHz(const juce::String& text);

juce::String fmtTime(float seconds, int maximumLength);
float parseTime(const juce::String& text);

juce::String fmtLfoHz(float value, int maximumLength);
float parseLfoHz(const juce::String& text);

juce::String fmtGain(float value, int maximumLength);
float parseGain(const juce::String& text);

// "On" from 0.5 up, else "Off"; reads "on", "yes", "true", "off", "no", "false" in any case, else
// any non-zero integer as on.
juce::String fmtOnOff(float value, int maximumLength);
float parseOnOff(const juce::String& text);
