#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <utility>
#include <vector>

// Ties presets to the parameter tree: the current preset name ("Custom" when none is set; saved
// states and preset files carry it as "presetName"), the factory presets, and the user preset
// files, one XML file per preset directly in the user preset folder. Names never reach outside
// that folder. A symbolic link the user put there is followed for reading, as users link preset
// files kept elsewhere; nothing is ever written or deleted through one (a save replaces the link,
// a deletion removes the link). Every operation is safe from any thread but the audio thread.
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
    // The name is cleaned first, as every name that comes in is.
    void setCurrentPresetName(const juce::String& name);

    // The one rule for a preset name from anywhere (a host project, a preset file or its file
    // name, the name field): it is shown in the editor and becomes a file name when saved, so it
    // keeps no control characters and at most 128 characters.
    static juce::String cleanName(const juce::String& name);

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
    // file); a name whose file does not exist counts as deleted. A save writes under the cleaned
    // name.
    bool loadUserPreset(const juce::String& listedName);
    // Loads a preset from a listing already made, without listing the folder again.
    bool loadUserPreset(const UserPreset& listed);
    bool saveUserPreset(const juce::String& name);
    bool deleteUserPreset(const juce::String& name);

    // Makes a tree read from outside the live state: only its preset name ("Custom" without one)
    // and its parameter values are taken, each value limited to its parameter's range (a
    // non-finite one becomes the default), and every parameter it lacks returns to its default
    // inside its own gesture. A tree that is not a state of this tree's type changes nothing and
    // gives false.
    bool replaceState(const juce::ValueTree& tree);

    // Held by every operation here that reads or changes the parameter values with the name, and
    // by the processor around its state save and restore, so that each runs whole: a save never
    // sees half a restore or half a preset pick, and a restore and a pick never interleave.
    const juce::CriticalSection& getStateLock() const noexcept { return stateLock; }

private:
    bool isInPresetFolder(const juce::File& file) const;
    bool isStateTree(const juce::ValueTree& tree) const;
    void replaceParameters(const juce::ValueTree& tree);

    juce::AudioProcessorValueTreeState& apvts;
    // Taken from the tree at construction: the live tree itself is swapped by every restore.
    const juce::Identifier stateType;
    juce::File presetDirectory;
    juce::String presetExtension;

    // Hosts save and restore on threads of their own while the message thread picks presets, and
    // the framework frees the live tree when a restore replaces it, so nothing of the plug-in's
    // own lives in that tree. Two locks, neither ever taken on the audio thread:
    // - stateLock is held for a whole operation; it is recursive, as a host may save from inside
    //   an edit callback. Held on a host thread, it never waits for the message thread or the
    //   host: parameters set off the message thread only store their values and queue the
    //   editor's updates. Held on the message thread, it is held across the host's edit callbacks,
    //   as the framework's own tree lock is when a tree is replaced there: a host thread waits for
    //   it only while those callbacks run, and a host whose callback waited for a thread it lets
    //   save or restore would already stop on the framework's lock. The host is told of display
    //   changes only after an operation, never under the lock. The framework's tree lock is only
    //   ever taken inside this one, never the other way round.
    // - nameLock guards only the copy of the name in and out, so the editor reads the name without
    //   waiting for an operation; nothing is called while it is held.
    juce::CriticalSection stateLock;
    mutable std::mutex nameLock;
    juce::String currentName { "Custom" };
};
