// Counts every allocation of the process, so prepare's heap and any allocation while rendering
// show up in the benchmark. Counting is always on; the benchmarks render on one thread.
#include "bench/BenchSupport.h"

#include <cstdlib>
#include <new>

namespace tinar::bench
{
// Counts only grow, because no delete operator subtracts, so callers read a counter before and
// after the code they measure and take the difference.
std::atomic<size_t> allocatedBytes { 0 };
std::atomic<size_t> allocationCount { 0 };
} // namespace tinar::bench

using tinar::bench::allocatedBytes;
using tinar::bench::allocationCount;

// Adds the requested size, not what malloc reserves. A zero size becomes one byte because malloc
// may return null for zero, which here would throw bad_alloc, while new must return a usable
// non-null pointer.
void* operator new (std::size_t size)
{
    allocatedBytes.fetch_add (size, std::memory_order_relaxed);
    allocationCount.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// The array forms forward to the single forms, so each allocation is counted exactly once.
void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    allocatedBytes.fetch_add (size, std::memory_order_relaxed);
    allocationCount.fetch_add (1, std::memory_order_relaxed);
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    allocatedBytes.fetch_add (size, std::memory_order_relaxed);
    allocationCount.fetch_add (1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 40 bytes at alignment 32 become 64, while the counter still adds 40.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}

// Every new above takes its memory from malloc or aligned_alloc, and std::free releases both, so
// all delete forms share it and ignore the size and alignment.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
