#include "engine/InstructionSet.h"
#include "support/InstructionSetCases.h"

#include <gtest/gtest.h>

#include <cstdlib>

// A set the processor lacks is never used: the kernels run on the widest one it has instead.
TEST(InstructionSets, UseIsHeldToWhatTheProcessorRuns)
{
    const auto widest = InstructionSets::widest();
    for (const auto set : everyInstructionSet)
    {
        InstructionSets::use(set);
        EXPECT_EQ(InstructionSets::active(), static_cast<int>(set) <= static_cast<int>(widest) ? set : widest)
            << InstructionSets::name(set);
    }
    InstructionSets::use(InstructionSets::widest());
    EXPECT_EQ(InstructionSets::active(), widest);
}

// The test command runs the engine's tests on emulated older processors and names the widest set
// each one has, so a detection that missed a set, or saw one the processor lacks, shows here.
TEST(InstructionSets, DetectsTheWidestSetOfAnEmulatedProcessor)
{
    const char* const expected = std::getenv("TOVAK_EMULATED_WIDEST");
    if (expected == nullptr)
        GTEST_SKIP() << "not on an emulated processor";
    EXPECT_STREQ(InstructionSets::name(InstructionSets::widest()), expected);
}
