// heap_peak.cpp — the C allocation functions of the benchmark program (exported, so
// the loaded Tavrel.dll binds to them) pass the work to the C library's allocator
// and keep the bytes in use and their peak, for the heap a train start takes.

#include "heap_peak.h"

#include <malloc.h>

#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {
std::size_t inUse = 0;
std::size_t peak = 0;

void* Taken(void* p) {
    if (p) {
        inUse += malloc_usable_size(p);
        if (inUse > peak) peak = inUse;
    }
    return p;
}
void Given(void* p) {
    if (p) inUse -= malloc_usable_size(p);
}
}  // namespace

std::size_t HeapInUse() { return inUse; }
std::size_t HeapPeak() { return peak; }
void RestartHeapPeak() { peak = inUse; }

extern "C" void* malloc(std::size_t size) { return Taken(__libc_malloc(size)); }
extern "C" void* calloc(std::size_t count, std::size_t size) { return Taken(__libc_calloc(count, size)); }
extern "C" void* realloc(void* p, std::size_t size) {
    const std::size_t before = p ? malloc_usable_size(p) : 0;
    void* q = __libc_realloc(p, size);
    if (q || size == 0) inUse -= before;
    return Taken(q);
}
extern "C" void* memalign(std::size_t alignment, std::size_t size) {
    return Taken(__libc_memalign(alignment, size));
}
extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return Taken(__libc_memalign(alignment, size));
}
extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* p = Taken(__libc_memalign(alignment, size));
    if (!p) return 12;   // ENOMEM
    *out = p;
    return 0;
}
extern "C" void free(void* p) {
    Given(p);
    __libc_free(p);
}
