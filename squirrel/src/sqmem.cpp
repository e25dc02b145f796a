// Raw memory entry points of the VM, and the shared state's allocator:
// every VM object and the growable parts of arrays, tables and strings are
// counted against the state's memory limit, and small blocks are recycled
// through per-size free lists instead of going back to malloc.
#include "sqstate.h"

#include <cstdio>
#include <cstdlib>

void *sq_malloc(SQUnsignedInteger size) { return std::malloc(size ? size : 1); }

void *sq_realloc(void *p, SQUnsignedInteger oldsize, SQUnsignedInteger newsize)
{
    (void)oldsize;
    return std::realloc(p, newsize ? newsize : 1);
}

void sq_free(void *p, SQUnsignedInteger size)
{
    (void)size;
    std::free(p);
}

namespace {

// Most freed small bytes a state keeps for reuse. Address-checked builds
// keep none, so that a block used after it was freed is reported instead of
// being handed out again silently.
#if defined(__SANITIZE_ADDRESS__)
constexpr SQInteger kMaxCachedBytes = 0;
#else
constexpr SQInteger kMaxCachedBytes = SQInteger(16) << 20;
#endif

inline size_t SizeClass(size_t size) { return (size + kSQAllocGrain - 1) / kSQAllocGrain; }

[[noreturn]] void OutOfSystemMemory(size_t size)
{
    // Only the system can refuse a block here: the VM's own limit is checked
    // before scripts allocate. Without exceptions there is no way back.
    fprintf(stderr, "script VM: the system refused %zu bytes of memory\n", size);
    fflush(stderr);
    std::abort();
}

} // namespace

void *sq_vm_alloc(SQSharedState *ss, size_t size)
{
    if (size == 0) size = 1;
    if (ss) {
        ss->_memused += (SQInteger)size;
        ss->_allocations++;
        if (ss->_memlimit > 0 && ss->_memused > ss->_memlimit) ss->_pending.fetch_or(kSQPendingOutOfMemory, std::memory_order_relaxed);
        size_t c = SizeClass(size);
        if (c < kSQFreeClasses && ss->_freelists[c]) {
            void *p = ss->_freelists[c];
            ss->_freelists[c] = *static_cast<void **>(p);
            ss->_freecached -= (SQInteger)(c * kSQAllocGrain);
            return p;
        }
        if (c < kSQFreeClasses) size = c * kSQAllocGrain;
    }
    void *p = sq_malloc(size);
    if (!p && ss) {
        ss->ReleaseFreeLists();
        p = sq_malloc(size);
    }
    if (!p) OutOfSystemMemory(size);
    return p;
}

void sq_vm_free(SQSharedState *ss, void *p, size_t size)
{
    if (!p) return;
    if (size == 0) size = 1;
    if (ss) {
        ss->_memused -= (SQInteger)size;
        size_t c = SizeClass(size);
        if (c < kSQFreeClasses) {
            if (!ss->_nocache && ss->_freecached < kMaxCachedBytes) {
                *static_cast<void **>(p) = ss->_freelists[c];
                ss->_freelists[c] = p;
                ss->_freecached += (SQInteger)(c * kSQAllocGrain);
                return;
            }
            size = c * kSQAllocGrain;
        }
    }
    sq_free(p, size);
}

void SQSharedState::ReleaseFreeLists()
{
    for (size_t c = 0; c < kSQFreeClasses; ++c) {
        void *p = _freelists[c];
        while (p) {
            void *next = *static_cast<void **>(p);
            sq_free(p, c * kSQAllocGrain);
            p = next;
        }
        _freelists[c] = nullptr;
    }
    _freecached = 0;
}

bool SQSharedState::CanAllocate(SQUnsignedInteger bytes) const
{
    return _memlimit <= 0 || (SQUnsignedInteger)_memused + bytes <= (SQUnsignedInteger)_memlimit;
}
