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
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// Preset files are a few kilobytes; anything far larger is not one of them.
constexpr juce::int64 maxPresetFileBytes = 1 << 20;

constexpr int maxPresetNameLength = 128;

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
    std::vector<NewValue> values;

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

        values.push_back({ &parameter, value, true });
    });

    apply(values, preset.name);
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

    apply(valuesFrom(tree), tree.hasProperty(presetNameProperty) ? tree[presetNameProperty].toString() : listed.name);
    return true;
}

bool PresetManager::saveUserPreset(const juce::String& name)
{
    const auto cleanedName = cleanName(name);
    const auto file = getPresetFile(cleanedName);

    if (! isInPresetFolder(file))
        return false;

    // The file holds the sound that its name becomes current with: the name becomes current only
    // with a file behind it, and only while that sound is still the live one. The file is written
    // with the lock released, so a host saving its project meanwhile does not wait for the disk.
    juce::ValueTree copy;
    std::uint64_t written;
    {
        const juce::ScopedLock lock(stateLock);
        copy = copyState();
        written = generation;
    }
    copy.setProperty(presetNameProperty, cleanedName, nullptr);

    const auto xml = copy.createXml();

    if (xml == nullptr || ! xml->writeTo(file))
        return false;

    const juce::ScopedLock lock(stateLock);

    if (generation == written)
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

bool PresetManager::replaceState(const juce::ValueTree& tree, const std::function<void()>& alongside)
{
    if (! isStateTree(tree))
        return false;

    apply(valuesFrom(tree),
          tree.hasProperty(presetNameProperty) ? tree[presetNameProperty].toString() : juce::String("Custom"),
          alongside);
    return true;
}

juce::ValueTree PresetManager::copyState() const
{
    const juce::ScopedLock lock(stateLock);

    // The framework's copy holds the values its tree has heard of, which lag behind the
    // parameters' own while an operation is still telling the tree of its change.
    auto copy = apvts.copyState();

    forEachRangedParameter(apvts.processor, [&](juce::RangedAudioParameter& parameter) {
        auto child = copy.getChildWithProperty(idProperty, parameter.paramID);

        if (child.isValid())
            child.setProperty(valueProperty, parameter.convertFrom0to1(parameter.getValue()), nullptr);
    });

    copy.setProperty(presetNameProperty, getCurrentPresetName(), nullptr);
    return copy;
}

std::vector<PresetManager::NewValue> PresetManager::valuesFrom(const juce::ValueTree& tree) const
{
    // Only what the plug-in itself keeps is taken: for each parameter, a child with its value.
    // Nothing else in a tree has an effect, nor goes out again with the next save.
    std::vector<NewValue> values;

    forEachRangedParameter(apvts.processor, [&](juce::RangedAudioParameter& parameter) {
        // The framework takes the last child with a matching ID, whatever its type.
        juce::ValueTree found;

        for (const auto& child : tree)
            if (child[idProperty].toString() == parameter.paramID)
                found = child;

        // A parameter the tree lacks returns to its default inside a gesture of its own; one whose
        // child has no value takes its default as the framework gives it, as any value is.
        if (! found.isValid())
            values.push_back({ &parameter, parameter.getDefaultValue(), true });
        else if (found.hasProperty(valueProperty))
            values.push_back({ &parameter, parameter.convertTo0to1(limitedValue(found[valueProperty], parameter)), false });
        else
            values.push_back({ &parameter, parameter.getDefaultValue(), false });
    });

    return values;
}

void PresetManager::apply(const std::vector<NewValue>& values, const juce::String& name,
                          const std::function<void()>& alongside)
{
    // What each parameter holds once set, to tell whether anything set it again before its
    // listeners hear of it.
    std::vector<float> held(values.size());
    std::vector<bool> changed(values.size());

    {
        const juce::ScopedLock lock(stateLock);

        for (size_t i = 0; i < values.size(); ++i)
        {
            // The framework's own setter, which stores the value and tells no listener.
            juce::AudioProcessorParameter& parameter = *values[i].parameter;
            const auto before = parameter.getValue();
            parameter.setValue(values[i].value);
            held[i] = parameter.getValue();
            changed[i] = held[i] != before;
        }

        setCurrentPresetName(name);
        ++generation;

        if (alongside)
            alongside();
    }

    // A listener that hears of a value set again since (a restore on a host thread, say) hears of
    // the value the parameter now holds.
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto& parameter = *values[i].parameter;
        const auto now = parameter.getValue();
        const auto told = now == held[i] ? values[i].value : now;

        if (values[i].ownGesture)
        {
            parameter.beginChangeGesture();
            parameter.sendValueChangedMessageToListeners(told);
            parameter.endChangeGesture();
        }
        else if (changed[i] || now != held[i])
        {
            parameter.sendValueChangedMessageToListeners(told);
        }
    }
}
