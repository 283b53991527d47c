#pragma once

#include <xsimd/xsimd.hpp>

#include <cstddef>
#include <cstdint>
#include <type_traits>

// For the lane units' vector kernels only (it is built once per instruction set): which lanes of a
// vector a call's lane mask takes, and a store that leaves the other lanes as they are, since a
// lane outside the mask is neither advanced nor written.

// The lanes first .. first + size - 1 of `lanes` (bit j = lane j) as a vector's mask. AVX-512's
// masks are those bits; a narrower set tests each lane's bit in every 32-bit part of the lane, so
// that a lane of floats or of doubles is all ones or all zeros.
template <class Batch>
typename Batch::batch_bool_type lanesIn(std::uint32_t lanes, int first) noexcept
{
    using Arch = typename Batch::arch_type;
    using Mask = typename Batch::batch_bool_type;
    const auto bits = (lanes >> first) & ((1u << Batch::size) - 1u);
    if constexpr (std::is_same_v<Arch, xsimd::avx512f>)
    {
        return Mask(static_cast<typename Mask::register_type>(bits));
    }
    else
    {
        using Words = xsimd::batch<std::int32_t, Arch>;
        constexpr std::size_t parts = sizeof(typename Batch::value_type) / sizeof(std::int32_t);
        alignas(64) std::int32_t laneBit[Words::size];
        for (std::size_t e = 0; e < Words::size; ++e)
            laneBit[e] = 1 << (e / parts);
        const auto taken = (Words(static_cast<std::int32_t>(bits)) & Words::load_aligned(laneBit)) != Words(0);
        const auto ones = xsimd::select(taken, Words(-1), Words(0));
        return Mask(static_cast<typename Mask::register_type>(xsimd::bitwise_cast<Batch>(ones)));
    }
}

// Whether any of the lanes first .. first + width - 1 is in `lanes`.
inline bool anyLaneIn(std::uint32_t lanes, int first, int width) noexcept
{
    return ((lanes >> first) & ((1u << width) - 1u)) != 0;
}

// Writes `value` to the lanes that `on` takes, keeping the others' values.
template <class Batch>
void storeLanes(typename Batch::value_type* at, typename Batch::batch_bool_type on, const Batch& value) noexcept
{
    xsimd::select(on, value, Batch::load_unaligned(at)).store_unaligned(at);
}
