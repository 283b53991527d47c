#pragma once

#include <xsimd/xsimd.hpp>

#include <immintrin.h>
#include <type_traits>

// For the vector kernels only (it is built once per instruction set): a square of floats, one vector
// per row, turned into its columns, for kernels that hold lanes one way and need them the other.

template <class Arch>
constexpr bool isAvx512 = std::is_same_v<Arch, xsimd::avx512f>;
template <class Arch>
constexpr bool isAvx2 = std::is_same_v<Arch, xsimd::avx2>;

// The first two steps of transposing `size` rows of AVX2 or AVX-512 vectors: within every 128-bit
// quarter q, u[4i + j] then holds column 4q + j of rows 4i .. 4i + 3.
template <class Arch>
inline void transposeQuarters(const xsimd::batch<float, Arch>* rows, xsimd::batch<float, Arch>* u) noexcept
{
    using Vector = xsimd::batch<float, Arch>;
    constexpr bool wide = isAvx512<Arch>;
    constexpr int size = static_cast<int>(Vector::size);
    const auto low = [](Vector a, Vector b) -> Vector {
        if constexpr (wide)
            return _mm512_unpacklo_ps(a, b);
        else
            return _mm256_unpacklo_ps(a, b);
    };
    const auto high = [](Vector a, Vector b) -> Vector {
        if constexpr (wide)
            return _mm512_unpackhi_ps(a, b);
        else
            return _mm256_unpackhi_ps(a, b);
    };
    const auto pick = [](Vector a, Vector b, auto imm) -> Vector {
        if constexpr (wide)
            return _mm512_shuffle_ps(a, b, decltype(imm)::value);
        else
            return _mm256_shuffle_ps(a, b, decltype(imm)::value);
    };
    using Lower = std::integral_constant<int, _MM_SHUFFLE(1, 0, 1, 0)>;
    using Upper = std::integral_constant<int, _MM_SHUFFLE(3, 2, 3, 2)>;

    for (int i = 0; i < size; i += 4)
    {
        const Vector t0 = low(rows[i], rows[i + 1]), t1 = high(rows[i], rows[i + 1]);
        const Vector t2 = low(rows[i + 2], rows[i + 3]), t3 = high(rows[i + 2], rows[i + 3]);
        u[i] = pick(t0, t2, Lower{});
        u[i + 1] = pick(t0, t2, Upper{});
        u[i + 2] = pick(t1, t3, Lower{});
        u[i + 3] = pick(t1, t3, Upper{});
    }
}

// Rows of a square of floats, one vector each, turned into its columns in place.
template <class Arch>
inline void transpose(xsimd::batch<float, Arch>* rows) noexcept
{
    if constexpr (isAvx512<Arch>)
    {
        xsimd::batch<float, Arch> u[16];
        __m512 t[16];
        transposeQuarters<Arch>(rows, u);
        for (int j = 0; j < 4; ++j)
        {
            t[j] = _mm512_shuffle_f32x4(u[j], u[j + 4], _MM_SHUFFLE(2, 0, 2, 0));
            t[j + 4] = _mm512_shuffle_f32x4(u[j], u[j + 4], _MM_SHUFFLE(3, 1, 3, 1));
            t[j + 8] = _mm512_shuffle_f32x4(u[j + 8], u[j + 12], _MM_SHUFFLE(2, 0, 2, 0));
            t[j + 12] = _mm512_shuffle_f32x4(u[j + 8], u[j + 12], _MM_SHUFFLE(3, 1, 3, 1));
        }
        for (int j = 0; j < 4; ++j)
        {
            rows[j] = _mm512_shuffle_f32x4(t[j], t[j + 8], _MM_SHUFFLE(2, 0, 2, 0));
            rows[j + 8] = _mm512_shuffle_f32x4(t[j], t[j + 8], _MM_SHUFFLE(3, 1, 3, 1));
            rows[j + 4] = _mm512_shuffle_f32x4(t[j + 4], t[j + 12], _MM_SHUFFLE(2, 0, 2, 0));
            rows[j + 12] = _mm512_shuffle_f32x4(t[j + 4], t[j + 12], _MM_SHUFFLE(3, 1, 3, 1));
        }
    }
    else if constexpr (isAvx2<Arch>)
    {
        xsimd::batch<float, Arch> u[8];
        transposeQuarters<Arch>(rows, u);
        for (int j = 0; j < 4; ++j)
        {
            rows[j] = _mm256_permute2f128_ps(u[j], u[j + 4], 0x20);
            rows[j + 4] = _mm256_permute2f128_ps(u[j], u[j + 4], 0x31);
        }
    }
    else
    {
        __m128 r0 = rows[0], r1 = rows[1], r2 = rows[2], r3 = rows[3];
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        rows[0] = r0;
        rows[1] = r1;
        rows[2] = r2;
        rows[3] = r3;
    }
}

