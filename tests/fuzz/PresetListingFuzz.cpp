// Preset folder listing: every input is a set of file names, split at "/", created as raw bytes in
// an empty preset folder and listed.
#include "FuzzSetup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

namespace
{
// The names the input gives that a file system takes: not empty, not "." or "..", no zero byte,
// at most 255 bytes.
std::set<std::string> namesIn(const std::uint8_t* data, std::size_t size)
{
    std::set<std::string> names;
    const std::string text(reinterpret_cast<const char*>(data), size);

    for (std::size_t start = 0; start <= text.size();)
    {
        auto end = std::min(text.find('/', start), text.size());
        auto name = text.substr(start, end - start);
        start = end + 1;

        if (!name.empty() && name != "." && name != ".." && name.size() <= 255 && name.find('\0') == std::string::npos)
            names.insert(name);
    }
    return names;
}

bool isPlainListedName(const std::string& name)
{
    const std::string extension = ".k7ss";
    return name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0
           && std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& manager = fuzzed<FuzzedPresets>().manager;
    static const auto folder = manager.getPresetDirectory().getFullPathName().toStdString();

    const auto names = namesIn(data, size);
    for (const auto& name : names)
        if (const int fd = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600); fd >= 0)
            ::close(fd);

    // Every listed name is one of the files with the extension dropped, and every plain name with
    // the extension is listed.
    const auto listed = manager.getUserPresetNames();
    for (const auto& name : listed)
    {
        if (names.count(name.toStdString() + ".k7ss") == 0)
            std::abort();
        manager.loadUserPreset(name);
    }
    for (const auto& name : names)
        if (isPlainListedName(name) && !listed.contains(juce::String(name.substr(0, name.size() - 5))))
            std::abort();

    for (const auto& name : names)
        ::unlink((folder + "/" + name).c_str());
    return 0;
}
