#pragma once

#include "engine/InstructionSet.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <tuple>

// Tests run on every instruction set the kernels are built for, so the narrower kernels are checked
// on a processor that would never choose them.
inline constexpr InstructionSet everyInstructionSet[] = {InstructionSet::sse2, InstructionSet::avx2,
                                                        InstructionSet::avx512};

inline void PrintTo(InstructionSet set, std::ostream* out) { *out << InstructionSets::name(set); }

inline InstructionSet instructionSetOf(InstructionSet set) { return set; }

template <typename Case>
InstructionSet instructionSetOf(const std::tuple<Case, InstructionSet>& param)
{
    return std::get<1>(param);
}

// A test with an instruction set in its parameter runs every kernel on that set, and is skipped
// where the processor lacks it; the widest set is restored after it.
template <typename Param>
class OnInstructionSet : public ::testing::TestWithParam<Param>
{
protected:
    void SetUp() override
    {
        const auto set = instructionSetOf(this->GetParam());
        InstructionSets::use(set);
        if (InstructionSets::active() != set)
            GTEST_SKIP() << "this processor lacks " << InstructionSets::name(set);
    }

    void TearDown() override { InstructionSets::use(InstructionSets::widest()); }
};

// Test names: the set, then the case's name with its spaces and signs as underscores, for example
// "AVX2_usual_44k_stereo".
struct InstructionSetTestName
{
    std::string operator()(const ::testing::TestParamInfo<InstructionSet>& info) const
    {
        return InstructionSets::name(info.param);
    }

    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<std::tuple<Case, InstructionSet>>& info) const
    {
        std::string name = InstructionSets::name(std::get<1>(info.param));
        name += '_';
        for (const char ch : std::get<0>(info.param).name)
            name += std::isalnum((unsigned char) ch) ? ch : '_';
        return name;
    }
};
