#pragma once

#include <xsimd/xsimd.hpp>

#include <immintrin.h>
#include <cstdint>
#include <type_traits>

// For the vector kernels only (it is built once per instruction set): the floats at base[index] of
// each lane. xsimd 8.1's gather never reaches the gather instructions (its overloads for them do not
// match the call it makes), so they are named here; SSE2 has none and reads lane by lane. A gather
// loads the values exactly, on any set.
template <class Arch>
xsimd::batch<float, Arch> gather(const float* base, const xsimd::batch<std::int32_t, Arch>& index) noexcept
{
    if constexpr (std::is_same_v<Arch, xsimd::avx512f>)
        return _mm512_i32gather_ps(index, base, sizeof(float));
    else if constexpr (std::is_same_v<Arch, xsimd::avx2>)
        return _mm256_i32gather_ps(base, index, sizeof(float));
    else
        return xsimd::batch<float, Arch>::gather(base, index);
}

// Whether the set gathers with one instruction, not lane by lane.
template <class Arch>
inline constexpr bool gathersAtOnce = std::is_same_v<Arch, xsimd::avx512f> || std::is_same_v<Arch, xsimd::avx2>;
