/*
 * Tracks the heap bytes held and the highest total reached by replacing the malloc family with
 * wrappers. Each wrapper calls glibc's own entry points and adds or subtracts the block's usable
 * size. Scope records the held total when it is made and resets the shared peak to it, so sample
 * reports growth since then. In sanitizer builds the wrappers are left out and both totals stay
 * zero.
 */
#include "bench/PeakHeap.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define PEAK_HEAP_COUNTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PEAK_HEAP_COUNTS 0
#endif
#endif
#ifndef PEAK_HEAP_COUNTS
#define PEAK_HEAP_COUNTS 1
#endif

namespace {

std::atomic<std::size_t> g_held{0};
std::atomic<std::size_t> g_peak{0};

} // namespace

namespace PeakHeap {

bool counting() {
    return PEAK_HEAP_COUNTS != 0;
}

Scope::Scope() : start_(g_held.load(std::memory_order_relaxed)) {
    g_peak.store(start_, std::memory_order_relaxed);
}

Sample Scope::sample() const {
    Sample s;
    const std::size_t held = g_held.load(std::memory_order_relaxed);
    const std::size_t peak = g_peak.load(std::memory_order_relaxed);
    // Differences from the start, clamped at zero: start 1000, peak 5000 and held 1200 give peak
    // 4000 and retained 200.
    s.peak = peak > start_ ? peak - start_ : 0;
    s.retained = held > start_ ? held - start_ : 0;
    return s;
}

} // namespace PeakHeap

#if PEAK_HEAP_COUNTS
namespace {

void Added(std::size_t bytes) {
    // fetch_add returns the old total, so now is the total after this block. The loop raises the
    // peak to it; a failed exchange reloads peak and stops once another thread has stored one at
    // least as high.
    const std::size_t now = g_held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void Removed(std::size_t bytes) {
    g_held.fetch_sub(bytes, std::memory_order_relaxed);
}

} // namespace

// The program's own malloc family stands in front of the C library's (Qt and the C++ runtime
// allocate through it too) and counts the usable size of every block.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
    void* p = __libc_malloc(size);
    if (p)
        Added(malloc_usable_size(p));
    return p;
}

void* calloc(std::size_t count, std::size_t size) {
    void* p = __libc_calloc(count, size);
    if (p)
        Added(malloc_usable_size(p));
    return p;
}

void* realloc(void* old, std::size_t size) {
    // Read before the call, since the call may release the old block.
    const std::size_t before = old ? malloc_usable_size(old) : 0;
    void* p = __libc_realloc(old, size);
    if (p) {
        Removed(before);
        Added(malloc_usable_size(p));
    } else if (size == 0 && old) {
        Removed(before);
    }
    return p;
}

// The size is read while the block is still valid, before it is handed back.
void free(void* p) {
    if (p)
        Removed(malloc_usable_size(p));
    __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t size) {
    void* p = __libc_memalign(alignment, size);
    if (p)
        Added(malloc_usable_size(p));
    return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* p = memalign(alignment, size);
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}
#endif
