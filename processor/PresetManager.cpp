#include "processor/PresetManager.h"

#include "processor/UserDataFolder.h"

#include <sys/stat.h>

#include <cmath>

namespace
{
const juce::Identifier presetNameProperty { "presetName" };
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// Preset files are a few kilobytes; anything far larger is not one of them.
constexpr juce::int64 maxPresetFileBytes = 1 << 20;

void setInOwnGesture(juce::RangedAudioParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(normalisedValue);
    parameter.endChangeGesture();
}

template <typename Function>
void forEachRangedParameter(juce::AudioProcessor& processor, Function&& function)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            function(*ranged);
}

// Only a regular file of a sane size is opened, so a FIFO cannot block and a huge file cannot
// exhaust memory. The text is parsed on its own, so a document type cannot pull in other files.
std::unique_ptr<juce::XmlElement> readPresetXml(const juce::File& file)
{
    struct stat info {};

    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG(info.st_mode)
        || info.st_size > maxPresetFileBytes)
        return nullptr;

    juce::FileInputStream stream(file);

    if (! stream.openedOk())
        return nullptr;

    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock(bytes, maxPresetFileBytes + 1);

    if ((juce::int64) bytes.getSize() > maxPresetFileBytes)
        return nullptr;

    return juce::XmlDocument::parse(juce::String::createStringFromData(bytes.getData(), (int) bytes.getSize()));
}

// A value the file gives is not trusted: limited to the range, the default when not finite.
void limitToParameter(juce::ValueTree child, const juce::RangedAudioParameter& parameter)
{
    if (! child.hasProperty(valueProperty))
        return;

    const auto& range = parameter.getNormalisableRange();
    auto value = static_cast<float>(child[valueProperty]);

    value = std::isfinite(value) ? juce::jlimit(range.start, range.end, value)
                                 : range.convertFrom0to1(parameter.getDefaultValue());

    child.setProperty(valueProperty, value, nullptr);
}
} // namespace

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& tree, const juce::String& folderName,
                             const juce::String& extension)
    : apvts(tree),
      presetDirectory(UserDataFolder::get().getChildFile("VuskK7").getChildFile(folderName)),
      presetExtension(extension)
{
    presetDirectory.createDirectory();
}

juce::String PresetManager::getCurrentPresetName() const
{
    return apvts.state.getProperty(presetNameProperty, "Custom").toString();
}

void PresetManager::setCurrentPresetName(const juce::String& name)
{
    apvts.state.setProperty(presetNameProperty, name, nullptr);
}

void PresetManager::applyFactoryPreset(int index)
{
    const auto& presets = factory();

    if (index < 0 || index >= (int) presets.size())
        return;

    const auto& preset = presets[(size_t) index];

    forEachRangedParameter(apvts.processor, [&](juce::RangedAudioParameter& parameter) {
        auto value = parameter.getDefaultValue();

        for (const auto& [id, presetValue] : preset.values)
        {
            if (id == parameter.paramID)
            {
                value = parameter.convertTo0to1(presetValue);
                break;
            }
        }

        setInOwnGesture(parameter, value);
    });

    setCurrentPresetName(preset.name);
}

juce::StringArray PresetManager::getUserPresetNames() const
{
    juce::StringArray names;

    // The framework's listing ignores case on Linux, but a file is looked up by its exact name.
    for (const auto& file : presetDirectory.findChildFiles(juce::File::findFiles, false, "*" + presetExtension))
        if (file.getFileName().endsWith(presetExtension))
            names.add(file.getFileNameWithoutExtension());

    names.sortNatural();
    return names;
}

juce::File PresetManager::getPresetFile(const juce::String& name) const
{
    // A leading "~" would make the path absolute (a home folder) and a leading "." would hide
    // the file or climb out of the folder, so neither survives.
    const auto legalName = juce::File::createLegalFileName(name).trimCharactersAtStart("~.");

    if (legalName.isEmpty())
        return {};

    return presetDirectory.getChildFile(legalName + presetExtension);
}

bool PresetManager::isInPresetFolder(const juce::File& file) const
{
    return file != juce::File() && file.getParentDirectory() == presetDirectory;
}

bool PresetManager::loadUserPreset(const juce::String& name)
{
    const auto file = getPresetFile(name);

    if (! isInPresetFolder(file))
        return false;

    const auto xml = readPresetXml(file);

    if (xml == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml(*xml);

    if (! tree.isValid() || tree.getType() != apvts.state.getType())
        return false;

    const auto newName = tree.hasProperty(presetNameProperty) ? tree[presetNameProperty].toString() : name;

    replaceState(tree);
    setCurrentPresetName(newName);
    return true;
}

bool PresetManager::saveUserPreset(const juce::String& name)
{
    const auto file = getPresetFile(name);

    if (! isInPresetFolder(file))
        return false;

    auto copy = apvts.copyState();
    copy.setProperty(presetNameProperty, name, nullptr);

    const auto xml = copy.createXml();

    // The name becomes current only with a file behind it.
    if (xml == nullptr || ! xml->writeTo(file))
        return false;

    setCurrentPresetName(name);
    return true;
}

bool PresetManager::deleteUserPreset(const juce::String& name)
{
    const auto file = getPresetFile(name);

    if (! isInPresetFolder(file) || file.isDirectory())
        return false;

    if (file.exists() && ! file.deleteFile())
        return false;

    setCurrentPresetName("Custom");
    return true;
}

void PresetManager::replaceState(juce::ValueTree tree)
{
    // Which parameters the tree lacks is decided on the tree as read. Each gets a child holding
    // its current value, as otherwise the framework would move it to its default outside any
    // gesture; it then returns to its default inside its own gesture.
    std::vector<juce::RangedAudioParameter*> missing;

    forEachRangedParameter(apvts.processor, [&](juce::RangedAudioParameter& parameter) {
        bool found = false;

        // The framework connects every child with a matching ID, whatever its type.
        for (auto child : tree)
        {
            if (child[idProperty].toString() == parameter.paramID)
            {
                limitToParameter(child, parameter);
                found = true;
            }
        }

        if (! found)
            missing.push_back(&parameter);
    });

    for (auto* parameter : missing)
    {
        juce::ValueTree child(paramType);
        child.setProperty(idProperty, parameter->paramID, nullptr);
        child.setProperty(valueProperty, parameter->convertFrom0to1(parameter->getValue()), nullptr);
        tree.appendChild(child, nullptr);
    }

    apvts.replaceState(tree);

    for (auto* parameter : missing)
        setInOwnGesture(*parameter, parameter->getDefaultValue());
}
