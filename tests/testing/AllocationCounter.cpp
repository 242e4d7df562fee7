/*
 * Replaces the program's global operator new and delete with versions over malloc and free that
 * tally calls on a thread while it has a live AllocationCounter. The constructor restarts the
 * tally, count reads it and the destructor ends the counting. Both numbers are thread_local, so
 * other threads do not disturb them.
 */
#include "testing/AllocationCounter.h"

#include <cstdlib>
#include <new>

// Sanitizers bring their own allocator, which must not be replaced: no counting there.
#if !defined(__SANITIZE_ADDRESS__)
#define TP_COUNT_ALLOCATIONS 1
#endif

namespace {
// A depth, not a flag, so the end of an inner counter does not stop an outer one.
thread_local int g_counting = 0;
thread_local std::size_t g_count = 0;

[[maybe_unused]] void* allocate(std::size_t n) {
    if (g_counting) ++g_count;
    // malloc(0) may return null, which would look like exhausted memory, so zero bytes become one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

// Entries aligned to a cache line (a dispatcher's list blocks) come through these.
[[maybe_unused]] void* allocateAligned(std::size_t n, std::align_val_t align) {
    if (g_counting) ++g_count;
    const auto a = static_cast<std::size_t>(align);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc asks: 100 bytes at
    // 64 become 128.
    if (void* p = std::aligned_alloc(a, (n + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
}  // namespace

#ifdef TP_COUNT_ALLOCATIONS
void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#endif

namespace tp::testing {

AllocationCounter::AllocationCounter() {
    g_count = 0;
    ++g_counting;
}

AllocationCounter::~AllocationCounter() { --g_counting; }

std::size_t AllocationCounter::count() const { return g_count; }

bool AllocationCounter::available() {
#ifdef TP_COUNT_ALLOCATIONS
    return true;
#else
    return false;
#endif
}

}  // namespace tp::testing
