#pragma once

#include "engine/InstructionSet.h"

#include <xsimd/xsimd.hpp>

// How a vector kernel is built and chosen.
//
// Every .cpp file in engine/kernels is compiled once for each instruction set (see
// cmake/VectorKernels.cmake), with TOVAK_VECTOR_ARCH naming the set's xsimd architecture; the
// build for the baseline, SSE2, also has TOVAK_VECTOR_BASELINE. A kernel is a function template,
// a member or a free function, whose first template parameter is that architecture. Its file
// declares it once, after its definition:
//
//     TOVAK_VECTOR_KERNEL(void, SlotStack::renderWith, (const Run&, float*, float*) noexcept);
//
// Each set's build instantiates it for its own set, and the baseline's build also declares the
// other sets' instantiations, which their own builds define. The function the rest of the engine
// calls is built with the baseline only and runs the kernel of the active set:
//
//     #if defined(TOVAK_VECTOR_BASELINE)
//     void SlotStack::render(const Run& run, float* sumL, float* sumR) noexcept
//     {
//         (this->*TOVAK_ACTIVE_KERNEL(SlotStack::renderWith))(run, sumL, sumR);
//     }
//     #endif
//
// (a free function is called as TOVAK_ACTIVE_KERNEL(kernel)(arguments)). A template with
// parameters after the architecture lists them in parentheses, as the vector sines do:
//
//     TOVAK_VECTOR_KERNEL_OF(void, VectorMathKernels::applyWith, (Sine), (const float*, float*, int) noexcept);
//     TOVAK_ACTIVE_KERNEL_OF(applyWith, (Function))(in, out, count);
//
// A kernel that only the same set's kernels call (the reverb's delay network) is instantiated with
// TOVAK_VECTOR_INNER_KERNEL instead: it has no entry, and its wider builds stay out of reach.
//
// Entries are declared through these macros only: the test of the kernel objects builds the files
// once more, with TOVAK_VECTOR_ENTRY_LIST, to learn them, and a wider set's object must export
// exactly those.
//
// So a new kernel is one new file in this folder, which the build takes whole. A further set
// changes no kernel file: it is a line in each list below, a case of InstructionSets and its
// flags in cmake/VectorKernels.cmake.

#define TOVAK_VECTOR_KERNEL(result, kernel, parameters) TOVAK_VECTOR_KERNEL_(result, kernel, (), parameters)
#define TOVAK_VECTOR_KERNEL_OF(result, kernel, arguments, parameters)                                             \
    TOVAK_VECTOR_KERNEL_(result, kernel, TOVAK_AFTER_SET_ arguments, parameters)

#define TOVAK_ACTIVE_KERNEL(kernel) TOVAK_ACTIVE_KERNEL_(kernel, ())
#define TOVAK_ACTIVE_KERNEL_OF(kernel, arguments) TOVAK_ACTIVE_KERNEL_(kernel, TOVAK_AFTER_SET_ arguments)

#define TOVAK_ACTIVE_KERNEL_(kernel, tail)                                                                         \
    InstructionSets::pick(&kernel<xsimd::sse2 TOVAK_UNPAREN_ tail>, &kernel<xsimd::avx2 TOVAK_UNPAREN_ tail>,      \
                          &kernel<xsimd::avx512f TOVAK_UNPAREN_ tail>)

// A template's arguments after the set's, as a parenthesised list that expands to ", arguments".
#define TOVAK_AFTER_SET_(...) (, __VA_ARGS__)
#define TOVAK_UNPAREN_(...) __VA_ARGS__
#define TOVAK_INSTANCE_(set, result, kernel, tail, parameters) result kernel<xsimd::set TOVAK_UNPAREN_ tail> parameters

#if !defined(TOVAK_VECTOR_ENTRY_LIST)

#define TOVAK_VECTOR_INNER_KERNEL(result, kernel, parameters)                                                      \
    template TOVAK_INSTANCE_(TOVAK_VECTOR_ARCH, result, kernel, (), parameters)

#if defined(TOVAK_VECTOR_BASELINE)
#define TOVAK_VECTOR_KERNEL_(result, kernel, tail, parameters)                                                     \
    template TOVAK_INSTANCE_(TOVAK_VECTOR_ARCH, result, kernel, tail, parameters);                                 \
    extern template TOVAK_INSTANCE_(avx2, result, kernel, tail, parameters);                                       \
    extern template TOVAK_INSTANCE_(avx512f, result, kernel, tail, parameters)
#else
#define TOVAK_VECTOR_KERNEL_(result, kernel, tail, parameters)                                                     \
    template TOVAK_INSTANCE_(TOVAK_VECTOR_ARCH, result, kernel, tail, parameters)
#endif

#else

// A build of its own, for the test of the kernel objects: the entries the files declare, each as the
// address of a wider set's kernel held by a template of that set, and nothing else. The test reads
// the kernels' mangled names from the relocations of these addresses, as the compiler wrote them.
#define TOVAK_VECTOR_ENTRY_OF_(set)                                                                                \
    template <auto kernel>                                                                                         \
    struct VectorKernelEntry_##set                                                                                 \
    {                                                                                                              \
        static const decltype(kernel) address;                                                                     \
    };                                                                                                             \
    template <auto kernel>                                                                                         \
    const decltype(kernel) VectorKernelEntry_##set<kernel>::address = kernel

TOVAK_VECTOR_ENTRY_OF_(avx2);
TOVAK_VECTOR_ENTRY_OF_(avx512f);

// That build instantiates no kernel, so a helper that only kernels call is never needed there.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wunneeded-internal-declaration"
#endif
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-const-variable"

// An explicit instantiation may name a private kernel, where an ordinary reference may not.
#define TOVAK_VECTOR_ENTRY_(set, result, kernel, tail, parameters)                                                 \
    extern template TOVAK_INSTANCE_(set, result, kernel, tail, parameters);                                        \
    template struct VectorKernelEntry_##set<&kernel<xsimd::set TOVAK_UNPAREN_ tail>>

#define TOVAK_VECTOR_KERNEL_(result, kernel, tail, parameters)                                                     \
    TOVAK_VECTOR_ENTRY_(avx2, result, kernel, tail, parameters);                                                   \
    TOVAK_VECTOR_ENTRY_(avx512f, result, kernel, tail, parameters)
#define TOVAK_VECTOR_INNER_KERNEL(result, kernel, parameters) static_assert(true)

#endif
