#pragma once

#include "engine/InstructionSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

// Tests run on every instruction set the kernels are built for, so the narrower kernels are checked
// on a processor that would never choose them.
inline constexpr InstructionSet everyInstructionSet[] = {InstructionSet::sse2, InstructionSet::avx2,
                                                        InstructionSet::avx512};

// The cases of an equivalence test, each with the sets it runs on. The Release tree runs every case
// on every set (and a few again on emulated processors). A sanitizer tree, many times slower, runs
// each case on one set: the sets in turn, each run of three cases starting one set further on, so
// that a list laid out in threes (models by saw counts) still meets every set with every count.
// So every case, and every set's kernels, still run under the sanitizers. A set this processor
// lacks gives way to the widest it has.
template <typename Case>
std::vector<std::tuple<Case, InstructionSet>> onInstructionSets(const std::vector<Case>& cases)
{
    std::vector<std::tuple<Case, InstructionSet>> runs;
    for (std::size_t k = 0; k < cases.size(); ++k)
    {
#if defined(TOVAK_EACH_CASE_ON_ONE_SET)
        constexpr std::size_t numSets = std::size(everyInstructionSet);
        const auto set = everyInstructionSet[(k + k / numSets) % numSets];
        runs.emplace_back(cases[k], std::min(set, InstructionSets::widest()));
#else
        for (const auto set : everyInstructionSet)
            runs.emplace_back(cases[k], set);
#endif
    }
    return runs;
}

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
