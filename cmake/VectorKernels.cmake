# The engine's vector kernels: every file in engine/kernels is built once for each instruction set
# the engine knows. The SSE2 baseline's build also holds the entries that pick among the sets at run
# time (engine/kernels/VectorKernel.h), so the bundle still runs on any x86-64.
file(GLOB TOVAK_VECTOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/kernels/*.cpp)

set(TOVAK_WIDE_SETS avx2 avx512f)
set(TOVAK_VECTOR_FLAGS_avx2 -mavx2)
# xsimd's AVX-512 horizontal sums use AVX-512DQ instructions.
set(TOVAK_VECTOR_FLAGS_avx512f -mavx512f -mavx512dq)
# GCC binds static data of inline functions and templates as unique symbols, which cannot be made
# local; weak ones can.
set(TOVAK_WIDE_FLAGS $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)

get_target_property(TOVAK_VISIBILITY TovakTranceSynth CXX_VISIBILITY_PRESET)
get_target_property(TOVAK_INLINES_HIDDEN TovakTranceSynth VISIBILITY_INLINES_HIDDEN)

# The kernel files as one object library, compiled as the plug-in's own code is, with the given
# definitions.
function(tovak_add_vector_objects target)
    add_library(${target} OBJECT ${TOVAK_VECTOR_SOURCES})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${TOVAK_XSIMD_INCLUDES})
    target_compile_definitions(${target} PRIVATE ${ARGN})
    target_link_libraries(${target} PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET ${TOVAK_VISIBILITY} VISIBILITY_INLINES_HIDDEN ${TOVAK_INLINES_HIDDEN})
endfunction()

foreach(set IN ITEMS sse2 ${TOVAK_WIDE_SETS})
    tovak_add_vector_objects(TovakVectorKernels_${set} TOVAK_VECTOR_ARCH=${set})
    target_compile_options(TovakVectorKernels_${set} PRIVATE ${TOVAK_VECTOR_FLAGS_${set}})
endforeach()
target_compile_definitions(TovakVectorKernels_sse2 PRIVATE TOVAK_VECTOR_BASELINE)
target_sources(TovakTranceSynth PRIVATE $<TARGET_OBJECTS:TovakVectorKernels_sse2>)

# A wider set's objects go into the library as one object that exports only the kernels the
# baseline calls: everything else they define, the inline functions and templates of xsimd and of
# the standard library among it, becomes a local symbol named after the set, so the linker can
# never take a copy compiled for a wider set in place of the baseline's own. The tools are GNU
# binutils whichever compiler builds: the partial link's --force-group-allocation is GNU ld's.
find_program(TOVAK_LD_BFD ld.bfd REQUIRED)
find_program(TOVAK_NM nm REQUIRED)
find_program(TOVAK_OBJCOPY objcopy REQUIRED)
find_program(TOVAK_OBJDUMP objdump REQUIRED)
set(TOVAK_ISOLATED_KERNELS ${CMAKE_BINARY_DIR}/vector-kernels)
foreach(set IN LISTS TOVAK_WIDE_SETS)
    target_compile_options(TovakVectorKernels_${set} PRIVATE ${TOVAK_WIDE_FLAGS})
    set(isolated ${TOVAK_ISOLATED_KERNELS}/${set}.o)
    add_custom_command(OUTPUT ${isolated}
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/isolate-kernels.sh
            ${TOVAK_LD_BFD} ${TOVAK_NM} ${TOVAK_OBJCOPY} ${set} ${isolated}
            $<TARGET_OBJECTS:TovakVectorKernels_sse2> -- $<TARGET_OBJECTS:TovakVectorKernels_${set}>
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/isolate-kernels.sh TovakVectorKernels_sse2 TovakVectorKernels_${set}
            $<TARGET_OBJECTS:TovakVectorKernels_sse2> $<TARGET_OBJECTS:TovakVectorKernels_${set}>
        COMMAND_EXPAND_LISTS VERBATIM)
    target_sources(TovakTranceSynth PRIVATE ${isolated})
endforeach()
