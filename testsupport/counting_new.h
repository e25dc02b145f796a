#pragma once
// Counting replacement of the global allocation functions, for tests that
// prove a code path allocates nothing. Include this header in exactly ONE
// source file of a test executable: it defines the replaceable operator new
// and operator delete forms. Counting is always on; read the counter before
// and after the code under test.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kvtest {
inline std::atomic<long> g_allocation_count{0};
// Number of operator new calls since the program started.
inline long AllocationCount() { return g_allocation_count.load(std::memory_order_relaxed); }
}  // namespace kvtest

void* operator new(std::size_t size) {
  kvtest::g_allocation_count.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size ? size : 1);
  if (!p) std::abort();  // no exceptions in this engine
  return p;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  kvtest::g_allocation_count.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return ::operator new(size, std::nothrow); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
