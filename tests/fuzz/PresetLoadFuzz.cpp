// Preset file load: every input is the content of a user preset file.
#include "FuzzSetup.h"

#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& [tree, manager] = fuzzed<FuzzedPresets>();
    static const auto path = manager.getPresetDirectory().getChildFile("Fuzz.k7ss").getFullPathName().toStdString();

    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), (std::streamsize) size);

    manager.loadUserPreset("Fuzz");
    requireParametersInRange(tree.apvts);
    return 0;
}
