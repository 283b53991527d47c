#pragma once

#include <juce_core/juce_core.h>

namespace UserDataFolder
{
// The user's application-data folder: "XDG_CONFIG_HOME" when it names an absolute path, else
// "~/.config". The framework's own lookup ignores the variable, so user presets and the
// diagnostic log both take their folder from here.
juce::File get();
}
