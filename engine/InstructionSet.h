#pragma once

#include <atomic>

// The vector instruction sets the engine's kernels are built for, narrowest first. Every x86-64
// runs the SSE2 baseline; the kernels of a wider set are compiled apart from everything else and
// run only when the processor has that set.
enum class InstructionSet
{
    sse2,
    avx2,
    avx512
};

// The one place that knows which sets this processor runs and which one the vector kernels use:
// every kernel asks `pick` on each call, so one `use` switches all of them at once.
//
// How a kernel is written, built once per set and handed to `pick`: engine/kernels/VectorKernel.h.
class InstructionSets
{
public:
    // The widest set this processor and its operating system run.
    static InstructionSet widest() noexcept;

    // The set the kernels use: the widest one, unless a test or a benchmark chose another.
    static InstructionSet active() noexcept { return chosen.load(std::memory_order_relaxed); }

    // For tests and benchmarks: every kernel uses `set` from now on, held to the widest one.
    static void use(InstructionSet set) noexcept;

    // Of one kernel per set, the one for the active set.
    template <class Kernel>
    static Kernel pick(Kernel sse2, Kernel avx2, Kernel avx512) noexcept
    {
        switch (active())
        {
            case InstructionSet::avx512:
                return avx512;
            case InstructionSet::avx2:
                return avx2;
            case InstructionSet::sse2:
                break;
        }
        return sse2;
    }

    // "SSE2", "AVX2" or "AVX512", for test names and messages.
    static const char* name(InstructionSet set) noexcept;

private:
    // Zero, the baseline, until the module's own initialisation has detected the widest set, so a
    // kernel called by another static initialiser still runs on any processor.
    static std::atomic<InstructionSet> chosen;
};
