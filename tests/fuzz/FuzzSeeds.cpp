// Writes the fuzzers' seeds into the folder named by its argument, one folder a fuzzer: a valid
// state, a valid preset file and names, and the inputs that once hung or crashed each of them.
#include "FuzzSetup.h"

#include "processor/PluginProcessor.h"
#include "support/HostileInputs.h"

#include <fstream>
#include <string>
#include <vector>

namespace
{
void writeSeeds(const juce::File& folder, const std::vector<std::string>& seeds)
{
    folder.createDirectory();
    for (size_t i = 0; i < seeds.size(); ++i)
        std::ofstream(folder.getChildFile("seed-" + juce::String(i)).getFullPathName().toStdString(), std::ios::binary)
            .write(seeds[i].data(), (std::streamsize) seeds[i].size());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;

    FuzzHarness harness;
    const juce::File root(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));

    SuperSawVK7Processor processor;
    processor.midiLearn.bindCC(74, processor.midiLearn.indexOf("cutoff"));
    juce::MemoryBlock state;
    processor.getStateInformation(state);

    processor.presetManager.saveUserPreset("Seed");
    const auto preset = processor.presetManager.getPresetFile("Seed").loadFileAsString().toStdString();

    const auto wrapped = [](const std::string& text) {
        const auto blob = HostileInputs::stateAround(text);
        return std::string(static_cast<const char*>(blob.getData()), blob.getSize());
    };

    writeSeeds(root.getChildFile("state"),
               { std::string(static_cast<const char*>(state.getData()), state.getSize()),
                 wrapped(HostileInputs::entityCutByInvalidUtf8()), wrapped(HostileInputs::deepState()),
                 wrapped(HostileInputs::stateWithLongPresetName(1 << 20)) });

    writeSeeds(root.getChildFile("preset"),
               { preset, HostileInputs::deepPresetFile(), HostileInputs::entityCutByInvalidUtf8() });

    std::string overlong;
    for (const auto& name : HostileInputs::overlongFileNames())
        overlong += name + "/";
    writeSeeds(root.getChildFile("listing"), { "Lead 1.k7ss/lead 2.k7ss/Lead 10.k7ss/.Pad.k7ss/A#B.k7ss/Bass.K7SS/x.txt",
                                               overlong + "Good.k7ss" });
    return 0;
}
