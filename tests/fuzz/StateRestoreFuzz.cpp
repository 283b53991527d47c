// State restore: every input is a blob a host hands back from a project.
#include "FuzzSetup.h"

#include "processor/PluginProcessor.h"

#include <climits>
#include <cstdint>

namespace
{
struct Restored
{
    SuperSawVK7Processor processor;
    juce::MemoryBlock initial;

    Restored() { processor.getStateInformation(initial); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& [processor, initial] = fuzzed<Restored>();

    // A refused input changes nothing. One that is taken replaces the tree; it is checked, saved
    // again, and the initial state put back, so that every input starts from that state and a
    // finding replays on its own.
    const auto before = processor.apvts.state;
    processor.setStateInformation(data, (int) std::min(size, (std::size_t) INT_MAX));

    if (processor.apvts.state != before)
    {
        requireParametersInRange(processor.apvts);
        if (processor.presetManager.getCurrentPresetName().length() > 128)
            std::abort();

        juce::MemoryBlock saved;
        processor.getStateInformation(saved);
        processor.setStateInformation(initial.getData(), (int) initial.getSize());
    }
    return 0;
}
