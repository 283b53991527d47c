/*
 * Counts the heap allocations made on the calling thread between start and stop. It does this by
 * replacing the global operator new and delete and, when no sanitizer is present, the C allocation
 * functions. Each allocation path calls note before it allocates, and note records only while the
 * thread's flag is set. Every delete form frees with std::free, so every new form must take its
 * memory from malloc or aligned_alloc.
 */
#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

namespace
{
// Per thread, so allocations made by other threads never enter this thread's totals.
thread_local bool counting = false;
thread_local AllocationCounter::Totals totals;

void note(std::size_t size) noexcept
{
    if (counting)
    {
        ++totals.count;
        totals.bytes += size;
    }
}

void* allocate(std::size_t size)
{
    note(size);
    // A zero-byte request still gets a non-null pointer, as operator new requires; malloc(0) may
    // return null, which would throw here.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    note(size);
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds the size up to a multiple of the alignment, which aligned_alloc expects; for example,
    // 10 bytes at alignment 16 becomes 16.
    if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}
} // namespace

void AllocationCounter::start() noexcept
{
    // Totals are cleared before the flag is set, so a run counts only what follows.
    totals = {};
    counting = true;
}

AllocationCounter::Totals AllocationCounter::stop() noexcept
{
    counting = false;
    return totals;
}

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    note(size);
    // Reports failure by returning null instead of throwing.
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    // Turns the throwing path's bad_alloc into a null result, as a nothrow form must.
    try
    {
        return allocateAligned(size, a);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t& t) noexcept
{
    return operator new(size, a, t);
}

// Every form frees with std::free, matching the malloc and aligned_alloc calls that every new form
// above goes through.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

// The framework's containers allocate with malloc and realloc, not new. Without a sanitizer those
// are counted too, forwarding to the C library's own allocator; a sanitizer owns them itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOVAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOVAK_SANITIZED 1
#endif
#endif

#ifndef TOVAK_SANITIZED
extern "C"
{
// The C library's own allocators, called directly so the replacements below do not call
// themselves.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) noexcept
{
    note(size);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    note(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) noexcept
{
    note(size);
    return __libc_realloc(p, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    note(size);
    return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    note(size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    note(size);
    *out = __libc_memalign(alignment, size);
    // Returns ENOMEM when memalign gives null, and 0 on success.
    return *out != nullptr ? 0 : ENOMEM;
}
}
#endif
