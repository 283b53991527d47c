#include "processor/UserDataFolder.h"

juce::File UserDataFolder::get()
{
    // A relative value is to be ignored; "~" is not expanded in it either, although the
    // framework's path parser would do so.
    const auto configHome = juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {});

    if (configHome.startsWithChar('/'))
        return juce::File(configHome);

    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config");
}
