#include "processor/PresetManager.h"

#include "processor/CheckedXml.h"
#include "processor/StrictUtf8.h"
#include "processor/UserDataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace
{
const juce::Identifier presetNameProperty { "presetName" };
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// Preset files are a few kilobytes; anything far larger is not one of them.
constexpr juce::int64 maxPresetFileBytes = 1 << 20;

constexpr int maxPresetNameLength = 128;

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

// Opened without blocking and checked on the descriptor that was opened, not by its path: a FIFO,
// a device or a folder swapped in after the check could otherwise block the message thread for
// ever or be read without end. Only a regular file of a sane size is read.
std::unique_ptr<juce::XmlElement> readPresetXml(const juce::File& file)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return nullptr;

    const struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };

    struct stat info {};

    if (::fstat(fd, &info) != 0 || ! S_ISREG(info.st_mode) || info.st_size > maxPresetFileBytes)
        return nullptr;

    // Up to one byte past the limit, so that a file still growing beyond it is seen.
    std::vector<char> bytes((size_t) maxPresetFileBytes + 1);
    size_t numRead = 0;

    while (numRead < bytes.size())
    {
        const auto n = ::read(fd, bytes.data() + numRead, bytes.size() - numRead);

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            return nullptr;

        if (n == 0)
            break;

        numRead += (size_t) n;
    }

    if ((juce::int64) numRead > maxPresetFileBytes)
        return nullptr;

    return CheckedXml::parse(bytes.data(), numRead);
}

// The folder's entries that end in the extension (case-sensitive) and are not folders, following
// links; hidden files count. Listed without the framework, which builds a String from every
// name it meets and overruns a buffer on a name that is not valid UTF-8: such names are skipped.
std::vector<PresetManager::UserPreset> listPresetFiles(const juce::File& folder, const juce::String& extension)
{
    namespace fs = std::filesystem;

    const auto folderPath = folder.getFullPathName();
    const auto suffix = extension.toStdString();
    std::vector<PresetManager::UserPreset> listed;
    std::error_code error;

    for (fs::directory_iterator entry(folderPath.toStdString(), error), end; ! error && entry != end;
         entry.increment(error))
    {
        const std::string fileName = entry->path().filename();

        if (fileName.size() < suffix.size()
            || fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0
            || ! StrictUtf8::isValid(fileName.data(), fileName.size()))
            continue;

        std::error_code statusError;

        if (fs::is_directory(entry->status(statusError)))
            continue;

        // Built from the folder's path, not by getChildFile, which reads a leading "~" as a home.
        const auto name = juce::String::fromUTF8(fileName.data(), (int) fileName.size());
        listed.push_back({ name.dropLastCharacters(extension.length()), juce::File(folderPath + "/" + name) });
    }

    return listed;
}

// A number given as text, read as the framework reads it (leading white space and a "+" skipped,
// anything after the number ignored, no number read as 0) but by the standard library: the
// framework's reader overflows an int on an exponent of many digits. A number beyond a double's
// range reads as NaN.
double readNumber(const juce::var& value)
{
    if (! value.isString())
        return static_cast<double>(value);

    const auto text = value.toString().trimStart().toStdString();
    const char* first = text.data() + (text.rfind('+', 0) == 0 ? 1 : 0);
    double number = 0.0;

    if (std::from_chars(first, text.data() + text.size(), number).ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::quiet_NaN();

    return number;
}

// A value from outside is not trusted: limited to the range, the default when not finite.
float limitedValue(const juce::var& given, const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto value = static_cast<float>(readNumber(given));

    return std::isfinite(value) ? juce::jlimit(range.start, range.end, value)
                                : range.convertFrom0to1(parameter.getDefaultValue());
}
} // namespace

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& tree, const juce::String& folderName,
                             const juce::String& extension)
    : apvts(tree),
      stateType(tree.state.getType()),
      presetDirectory(UserDataFolder::get().getChildFile("VuskK7").getChildFile(folderName)),
      presetExtension(extension)
{
    presetDirectory.createDirectory();
}

juce::String PresetManager::getCurrentPresetName() const
{
    const std::lock_guard<std::mutex> lock(nameLock);
    return currentName;
}

void PresetManager::setCurrentPresetName(const juce::String& name)
{
    auto cleaned = cleanName(name);

    {
        const std::lock_guard<std::mutex> lock(nameLock);
        currentName.swapWith(cleaned);
    }
}

// One pass that ends once the name is full, so that a name megabytes long costs no more than
// reading it once.
juce::String PresetManager::cleanName(const juce::String& name)
{
    juce::String clean;
    clean.preallocateBytes(maxPresetNameLength * 4);

    int kept = 0;
    for (auto c : name)
    {
        if (kept == maxPresetNameLength)
            break;

        if (c >= 0x20 && ! (c >= 0x7f && c < 0xa0))
        {
            clean += c;
            ++kept;
        }
    }
    return clean;
}

void PresetManager::applyFactoryPreset(int index)
{
    const auto& presets = factory();

    if (index < 0 || index >= (int) presets.size())
        return;

    const auto& preset = presets[(size_t) index];
    const juce::ScopedLock lock(stateLock);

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

std::vector<PresetManager::UserPreset> PresetManager::listUserPresets() const
{
    auto listed = listPresetFiles(presetDirectory, presetExtension);

    // The order of the framework's natural sort of the names.
    std::sort(listed.begin(), listed.end(),
              [](const UserPreset& a, const UserPreset& b) { return a.name.compareNatural(b.name) < 0; });
    return listed;
}

juce::StringArray PresetManager::getUserPresetNames() const
{
    juce::StringArray names;

    for (const auto& preset : listUserPresets())
        names.add(preset.name);

    return names;
}

juce::File PresetManager::getUserPresetFile(const juce::String& listedName) const
{
    for (const auto& preset : listPresetFiles(presetDirectory, presetExtension))
        if (preset.name == listedName)
            return preset.file;

    return {};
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

bool PresetManager::loadUserPreset(const juce::String& listedName)
{
    const auto file = getUserPresetFile(listedName);
    return file != juce::File() && loadUserPreset({ listedName, file });
}

bool PresetManager::isStateTree(const juce::ValueTree& tree) const
{
    return tree.isValid() && tree.getType() == stateType;
}

bool PresetManager::loadUserPreset(const UserPreset& listed)
{
    const auto xml = readPresetXml(listed.file);

    if (xml == nullptr)
        return false;

    const auto tree = juce::ValueTree::fromXml(*xml);

    if (! isStateTree(tree))
        return false;

    const auto newName = tree.hasProperty(presetNameProperty) ? tree[presetNameProperty].toString() : listed.name;

    const juce::ScopedLock lock(stateLock);
    replaceParameters(tree);
    setCurrentPresetName(newName);
    return true;
}

bool PresetManager::saveUserPreset(const juce::String& name)
{
    const auto cleanedName = cleanName(name);
    const auto file = getPresetFile(cleanedName);

    if (! isInPresetFolder(file))
        return false;

    // The file holds the sound that its name becomes current with.
    const juce::ScopedLock lock(stateLock);
    auto copy = apvts.copyState();
    copy.setProperty(presetNameProperty, cleanedName, nullptr);

    const auto xml = copy.createXml();

    // The name becomes current only with a file behind it.
    if (xml == nullptr || ! xml->writeTo(file))
        return false;

    setCurrentPresetName(cleanedName);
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

bool PresetManager::replaceState(const juce::ValueTree& tree)
{
    if (! isStateTree(tree))
        return false;

    const juce::ScopedLock lock(stateLock);
    replaceParameters(tree);
    setCurrentPresetName(tree.hasProperty(presetNameProperty) ? tree[presetNameProperty].toString()
                                                              : juce::String("Custom"));
    return true;
}

void PresetManager::replaceParameters(const juce::ValueTree& tree)
{
    // Only what the plug-in itself keeps is taken: for each parameter, a child with its value.
    // Nothing else in a tree has an effect; kept, it would go out again with every save, and
    // unknown children or attributes added to the plug-in's own content could take the next state
    // or preset file past what is read back, so that a project reopened with the default sound or
    // a preset that reported saved would not load.
    juce::ValueTree kept(tree.getType());

    // Which parameters the tree lacks is decided on the tree as read. Each gets a child holding
    // its current value, as otherwise the framework would move it to its default outside any
    // gesture; it then returns to its default inside its own gesture.
    std::vector<juce::RangedAudioParameter*> missing;

    forEachRangedParameter(apvts.processor, [&](juce::RangedAudioParameter& parameter) {
        // The framework takes the last child with a matching ID, whatever its type.
        juce::ValueTree found;

        for (const auto& child : tree)
            if (child[idProperty].toString() == parameter.paramID)
                found = child;

        juce::ValueTree child(paramType);
        child.setProperty(idProperty, parameter.paramID, nullptr);

        if (! found.isValid())
        {
            missing.push_back(&parameter);
            child.setProperty(valueProperty, parameter.convertFrom0to1(parameter.getValue()), nullptr);
        }
        else if (found.hasProperty(valueProperty))
        {
            child.setProperty(valueProperty, limitedValue(found[valueProperty], parameter), nullptr);
        }

        kept.appendChild(child, nullptr);
    });

    apvts.replaceState(kept);

    for (auto* parameter : missing)
        setInOwnGesture(*parameter, parameter->getDefaultValue());
}
