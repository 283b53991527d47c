#pragma once

#include <xsimd/xsimd.hpp>

#include <immintrin.h>
#include <cstddef>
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

// The floats at base[index] and base[index + 1] of each lane, as first and second: one 64-bit read
// per lane, half the reads of two gathers.
template <class Arch>
void gatherPairs(const float* base, const xsimd::batch<std::int32_t, Arch>& index, xsimd::batch<float, Arch>& first,
                 xsimd::batch<float, Arch>& second) noexcept
{
    using Batch = xsimd::batch<float, Arch>;
    if constexpr (std::is_same_v<Arch, xsimd::avx512f>)
    {
        const __m512i at = index;
        const __m512 low = _mm512_castsi512_ps(_mm512_i32gather_epi64(_mm512_castsi512_si256(at), base, sizeof(float)));
        const __m512 high = _mm512_castsi512_ps(_mm512_i32gather_epi64(_mm512_extracti64x4_epi64(at, 1), base, sizeof(float)));
        const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        first = _mm512_permutex2var_ps(low, evens, high);
        second = _mm512_permutex2var_ps(low, odds, high);
    }
    else if constexpr (std::is_same_v<Arch, xsimd::avx2>)
    {
        const __m256i at = index;
        const auto* words = reinterpret_cast<const long long*>(base);
        const __m256 low = _mm256_castsi256_ps(_mm256_i32gather_epi64(words, _mm256_castsi256_si128(at), sizeof(float)));
        const __m256 high = _mm256_castsi256_ps(_mm256_i32gather_epi64(words, _mm256_extracti128_si256(at, 1), sizeof(float)));
        // Within each half: the low pairs' values, then the high pairs'; the halves' middle quarters swap.
        const auto inOrder = [](__m256 x) {
            return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(x), _MM_SHUFFLE(3, 1, 2, 0)));
        };
        first = inOrder(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        second = inOrder(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    else
    {
        alignas(64) std::int32_t at[Batch::size];
        alignas(64) float a[Batch::size], b[Batch::size];
        index.store_aligned(at);
        for (std::size_t j = 0; j < Batch::size; ++j)
        {
            a[j] = base[at[j]];
            b[j] = base[at[j] + 1];
        }
        first = Batch::load_aligned(a);
        second = Batch::load_aligned(b);
    }
}
