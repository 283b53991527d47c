// The work of a restore, counted as the bytes it asks of the heap, grows with the state's size and
// no faster: a preset name that was once cleaned one character at a time took 22 s at 1 MB.
#include "support/AllocationCounter.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
std::size_t bytesToRestoreWithPresetName(std::size_t nameBytes)
{
    SuperSawVK7Processor processor;
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);

    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    xml->setAttribute("presetName", juce::String::repeatedString("N", (int) nameBytes));
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(*xml, state);

    return AllocationCounter::during([&] { processor.setStateInformation(state.getData(), (int) state.getSize()); })
        .bytes;
}
} // namespace

TEST(StateRestoreCost, GrowsLinearlyWithThePresetNamesLength)
{
    const auto small = bytesToRestoreWithPresetName(64 << 10);
    const auto large = bytesToRestoreWithPresetName(1 << 20);

    EXPECT_GT(large, small);
    EXPECT_LT(large, 4 * 16 * small) << small << " bytes at 64 KB, " << large << " at 1 MB";
}
