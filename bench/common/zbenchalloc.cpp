/*
 * Replaces malloc, calloc and realloc with wrappers that bump one relaxed atomic counter and
 * forward to the C library's own entry points; free forwards uncounted, and zBenchAllocationCount
 * reads the running total.
 */
#include "bench/common/zbenchalloc.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
}

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

extern "C" {
void* malloc(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  // Each realloc counts once, whatever its pointer or size.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}

long zBenchAllocationCount() { return g_allocations.load(); }
