#pragma once
// Counts the allocations made between start and stop on any thread, for the
// "allocs/…" counters. Included by one source file of a benchmark: it
// replaces the global operator new of that executable.
#include <atomic>
#include <cstdlib>
#include <new>

namespace allocation_count {
inline std::atomic<bool> counting{false};
inline std::atomic<long> made{0};
}  // namespace allocation_count

void* operator new(std::size_t n) {
    if (allocation_count::counting.load(std::memory_order_relaxed))
        allocation_count::made.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// Allocations made while `fn` runs.
template <class F> long allocationsDuring(F&& fn) {
    allocation_count::made = 0;
    allocation_count::counting = true;
    fn();
    allocation_count::counting = false;
    return allocation_count::made.load();
}
