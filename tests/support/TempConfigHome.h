#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

// Points XDG_CONFIG_HOME at a fresh temporary folder for the fixture's lifetime, so user presets
// and logs written by a test never reach the real configuration. Construct it before anything
// that resolves the user's application-data folder.
class TempConfigHome
{
public:
    TempConfigHome() : root(makeUniqueFolder())
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            previous = old;

        ::setenv("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    ~TempConfigHome()
    {
        if (previous)
            ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");

        // Not the framework's recursive delete: its folder iterator overruns a buffer on a file name
        // that is not valid UTF-8, which a test may well leave behind.
        std::error_code ignored;
        std::filesystem::remove_all(root.getFullPathName().toStdString(), ignored);
    }

    const juce::File root;

private:
    // Created atomically: tests run in parallel processes.
    static juce::File makeUniqueFolder()
    {
        const auto temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
        auto pattern = temp.getChildFile("tovak-config-XXXXXX").getFullPathName().toStdString();
        const char* made = ::mkdtemp(pattern.data());

        // Without a folder of its own a test would write into the real configuration.
        if (made == nullptr)
            std::abort();

        return juce::File(juce::String(made));
    }

    std::optional<std::string> previous;
};
