// counting_malloc.cpp — for builds without a sanitizer: the C allocation functions
// of the whole process (the dlopen'ed library binds to these) pass the work to the
// C library's own allocator and tell the heap ledger (heap_ledger.h) of every block
// handed out and given back; the ledger keeps those handed out inside a library
// call. (Under a sanitizer its allocator's hooks feed the ledger instead.)

#include <cstddef>
#include <cstdlib>

#include "heap_ledger.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* p);
}

namespace {
long liveBlocks = 0;   // every block of the process, for the ledger's "fed" test

void* Counted(void* p, std::size_t size) {
    if (p) {
        ++liveBlocks;
        fuzzhost_heap_allocated(p, size);
    }
    return p;
}
}  // namespace

extern "C" long tavrel_live_heap_blocks() { return liveBlocks; }

extern "C" void* malloc(std::size_t size) { return Counted(__libc_malloc(size), size); }

extern "C" void* calloc(std::size_t count, std::size_t size) {
    return Counted(__libc_calloc(count, size), count * size);
}

extern "C" void* realloc(void* p, std::size_t size) {
    if (!p) return Counted(__libc_realloc(p, size), size);
    void* q = __libc_realloc(p, size);
    if (q || size == 0) {
        // The old block is gone (moved, or freed by realloc(p, 0)).
        fuzzhost_heap_freed(p);
        --liveBlocks;
        if (q) Counted(q, size);
    }
    return q;
}

extern "C" void free(void* p) {
    if (!p) return;
    --liveBlocks;
    fuzzhost_heap_freed(p);
    __libc_free(p);
}

extern "C" void* memalign(std::size_t alignment, std::size_t size) {
    return Counted(__libc_memalign(alignment, size), size);
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return Counted(__libc_memalign(alignment, size), size);
}

extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;   // EINVAL
    void* p = __libc_memalign(alignment, size);
    if (!p) return 12;   // ENOMEM
    *out = Counted(p, size);
    return 0;
}

extern "C" void* valloc(std::size_t size) { return Counted(__libc_valloc(size), size); }

extern "C" void* pvalloc(std::size_t size) { return Counted(__libc_pvalloc(size), size); }
