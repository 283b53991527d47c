#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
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
    // inside its own gesture. alongside runs in the same step, under the state lock. A tree that
    // is not a state of this tree's type changes nothing and gives false.
    bool replaceState(const juce::ValueTree& tree, const std::function<void()>& alongside = {});

    // A copy of the live tree holding every value as its parameter holds it, with the current
    // name as "presetName"; taken in one step, so it never holds half of a pick or a restore.
    juce::ValueTree copyState() const;

    // Held while an operation here reads or changes the parameter values with the name, and by the
    // processor around its state save, so that each is one step: a save never sees half a restore
    // or half a preset pick, and a restore and a pick never interleave. It is never held while the
    // host is told of a change (see stateLock).
    const juce::CriticalSection& getStateLock() const noexcept { return stateLock; }

private:
    // One parameter's part in an operation: its new normalised value, and whether the host hears
    // of it inside a gesture of its own, which it then does even when the value stays the same.
    struct NewValue
    {
        juce::RangedAudioParameter* parameter;
        float value;
        bool ownGesture;
    };

    bool isInPresetFolder(const juce::File& file) const;
    bool isStateTree(const juce::ValueTree& tree) const;
    // The values a tree read from outside gives every parameter (see replaceState).
    std::vector<NewValue> valuesFrom(const juce::ValueTree& tree) const;
    // Sets the values and the name in one step under the state lock, telling nobody; then, with
    // the lock released, tells the parameter tree, the editor and the host of each.
    void apply(const std::vector<NewValue>& values, const juce::String& name,
               const std::function<void()>& alongside = {});

    juce::AudioProcessorValueTreeState& apvts;
    // The live tree's type, taken at construction.
    const juce::Identifier stateType;
    juce::File presetDirectory;
    juce::String presetExtension;

    // Hosts save and restore on threads of their own while the message thread picks presets, so
    // nothing of the plug-in's own lives in the framework's tree, and no operation replaces that
    // tree: each sets the parameters' values. Two locks, neither ever taken on the audio thread:
    // - stateLock is held only while the values and the name are read or replaced, which calls
    //   nobody: the parameters take their values silently, and the tree's copy that the audio
    //   thread reads, the editor's controls and the host hear of them after the lock is released.
    //   A host whose edit callback waits for its own thread saving the state therefore never waits
    //   for itself, and no file is read or written under it. It is recursive, as the processor
    //   holds it around a save that takes the copy here. The framework's tree lock is only ever
    //   taken inside this one, never the other way round.
    // - nameLock guards only the copy of the name in and out, so the editor reads the name without
    //   waiting for an operation; nothing is called while it is held.
    juce::CriticalSection stateLock;
    // Counts the operations that replaced the values, under stateLock: a save names the live
    // sound after its file only when none came while the file was written.
    std::uint64_t generation = 0;
    mutable std::mutex nameLock;
    juce::String currentName { "Custom" };
};
