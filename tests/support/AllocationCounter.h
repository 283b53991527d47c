#pragma once

#include <cstddef>

// Counts the heap allocations the calling thread makes while counting is on, and the bytes they
// ask for. A program has the counter only when it links tests/support/counting (tests/CMakeLists.txt
// names those programs): the counter replaces the global allocation functions. Under a sanitizer,
// which owns malloc and its kin, only the operator new family is counted.
namespace AllocationCounter
{
struct Totals
{
    long count = 0;
    std::size_t bytes = 0;
};

void start() noexcept;
Totals stop() noexcept;

template <typename Function>
Totals during(Function&& function)
{
    start();
    function();
    return stop();
}
} // namespace AllocationCounter
