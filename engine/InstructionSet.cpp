#include "engine/InstructionSet.h"

namespace
{
// The compiler's own test also asks the operating system whether it saves the wide registers.
InstructionSet detect() noexcept
{
    __builtin_cpu_init();
    // xsimd's AVX-512 kernels use AVX-512DQ instructions besides the foundation.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"))
        return InstructionSet::avx512;
    if (__builtin_cpu_supports("avx2"))
        return InstructionSet::avx2;
    return InstructionSet::sse2;
}

const InstructionSet detected = detect();
} // namespace

std::atomic<InstructionSet> InstructionSets::chosen{detected};

InstructionSet InstructionSets::widest() noexcept { return detected; }

void InstructionSets::use(InstructionSet set) noexcept
{
    chosen.store(static_cast<int>(set) < static_cast<int>(detected) ? set : detected, std::memory_order_relaxed);
}

const char* InstructionSets::name(InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::avx512:
            return "AVX512";
        case InstructionSet::avx2:
            return "AVX2";
        case InstructionSet::sse2:
            break;
    }
    return "SSE2";
}
