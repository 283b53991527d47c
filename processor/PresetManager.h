#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

// Ties presets to the parameter tree: the current preset name (the tree property "presetName",
// "Custom" when absent), the factory presets, and the user preset files, one XML file per preset
// directly in the user preset folder. Names never reach outside that folder. A symbolic link the
// user put there is followed for reading, as users link preset files kept elsewhere; nothing is
// ever written or deleted through one (a save replaces the link, a deletion removes the link).
class PresetManager
{
public:
    struct FactoryPreset
    {
        juce::String name;
        juce::String category;
        // (parameter ID, value in the parameter's own units)
        std::vector<std::pair<juce::String, float>> values;
    };

    // The 23 factory presets; built once, never changed.
    static const std::vector<FactoryPreset>& factory();

    // The user preset folder is folderName inside "VuskK7" of the user's application-data folder;
    // it is created here when missing. extension includes its dot.
    PresetManager(juce::AudioProcessorValueTreeState& tree, const juce::String& folderName, const juce::String& extension);

    juce::String getCurrentPresetName() const;
    void setCurrentPresetName(const juce::String& name);

    // Every parameter to the preset's value or its default, each in its own gesture, then the name.
    // An index outside the table changes nothing.
    void applyFactoryPreset(int index);

    // A user preset as the folder was listed: its name (the file's name without the extension)
    // and its file.
    struct UserPreset
    {
        juce::String name;
        juce::File file;
    };

    // The user presets in the folder, naturally sorted by name, listed afresh on every call. A file
    // whose name is not valid UTF-8 is not listed.
    std::vector<UserPreset> listUserPresets() const;
    // Their names, in the same order.
    juce::StringArray getUserPresetNames() const;
    // The listed file of a user preset name, found afresh; an invalid File when none is listed
    // under exactly that name.
    juce::File getUserPresetFile(const juce::String& listedName) const;
    // The file a name is saved in; an invalid File when the name leaves nothing usable.
    juce::File getPresetFile(const juce::String& name) const;
    const juce::File& getPresetDirectory() const noexcept { return presetDirectory; }

    // Each returns whether it worked; on failure the parameters and the current name stay as they
    // were. Loading reads the listed file of the name (a name made legal could name another
    // file); a name whose file does not exist counts as deleted.
    bool loadUserPreset(const juce::String& listedName);
    // Loads a preset from a listing already made, without listing the folder again.
    bool loadUserPreset(const UserPreset& listed);
    bool saveUserPreset(const juce::String& name);
    bool deleteUserPreset(const juce::String& name);

    // Makes a tree read from outside the live state: only its preset name and its parameter values
    // are taken, each value limited to its parameter's range (a non-finite one becomes the
    // default), and every parameter it lacks returns to its default inside its own gesture.
    void replaceState(const juce::ValueTree& tree);

private:
    bool isInPresetFolder(const juce::File& file) const;

    juce::AudioProcessorValueTreeState& apvts;
    juce::File presetDirectory;
    juce::String presetExtension;
};
