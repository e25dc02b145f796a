#pragma once
// Allocation counting for the benchmarks: linking bench_common replaces the
// process's malloc, calloc and realloc with counting wrappers around the C
// library's own (free passes straight through), so a benchmark can report
// the heap allocations of a frame, its own and its libraries' alike.

// Number of malloc-family calls of the process so far (any thread).
long zBenchAllocationCount();
