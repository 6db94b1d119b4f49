// Counts the heap allocations a thread makes while a count is open. The
// global allocation functions are replaced by counting ones that pair malloc
// with free: include this header in exactly one source of a program. The
// sanitizer build keeps its own allocation functions (they check every
// pairing) and has no count: bCountsAllocations is false there.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
constexpr bool bCountsAllocations = false;
#else
constexpr bool bCountsAllocations = true;
#endif

namespace qelalloc {
inline thread_local bool t_bCounting = false;
inline thread_local int64_t t_iAllocations = 0;
}  // namespace qelalloc

// The allocations of this thread while the object lives.
class AllocationCount {
public:
    AllocationCount() : iStart(qelalloc::t_iAllocations), bOuter(qelalloc::t_bCounting) {
        qelalloc::t_bCounting = true;
    }
    ~AllocationCount() { qelalloc::t_bCounting = bOuter; }
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    int64_t iCount() const { return qelalloc::t_iAllocations - iStart; }

private:
    int64_t iStart;
    bool bOuter;
};

#if !defined(__SANITIZE_ADDRESS__)
// The compiler sees only the free behind operator delete and warns of a
// mismatch with the new it cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    if (qelalloc::t_bCounting) ++qelalloc::t_iAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif
