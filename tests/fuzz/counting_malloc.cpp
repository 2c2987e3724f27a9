// counting_malloc.cpp — for builds without a sanitizer: the C allocation functions
// of the whole process (the dlopen'ed library binds to these) count the blocks
// handed out and not yet given back, and pass the work to the C library's own
// allocator. A count of blocks is exact whatever the allocator's rounding; the
// fuzz host compares it before and after a train's life.

#include <cstddef>
#include <cstdlib>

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
long liveBlocks = 0;

void* Counted(void* p) {
    if (p) ++liveBlocks;
    return p;
}
}  // namespace

extern "C" long tavrel_live_heap_blocks() { return liveBlocks; }

extern "C" void* malloc(std::size_t size) { return Counted(__libc_malloc(size)); }

extern "C" void* calloc(std::size_t count, std::size_t size) { return Counted(__libc_calloc(count, size)); }

extern "C" void* realloc(void* p, std::size_t size) {
    if (!p) return Counted(__libc_realloc(p, size));
    void* q = __libc_realloc(p, size);
    if (size == 0 && !q) --liveBlocks;   // realloc(p, 0) frees p
    return q;
}

extern "C" void free(void* p) {
    if (p) --liveBlocks;
    __libc_free(p);
}

extern "C" void* memalign(std::size_t alignment, std::size_t size) {
    return Counted(__libc_memalign(alignment, size));
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return Counted(__libc_memalign(alignment, size));
}

extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;   // EINVAL
    void* p = __libc_memalign(alignment, size);
    if (!p) return 12;   // ENOMEM
    *out = Counted(p);
    return 0;
}

extern "C" void* valloc(std::size_t size) { return Counted(__libc_valloc(size)); }

extern "C" void* pvalloc(std::size_t size) { return Counted(__libc_pvalloc(size)); }
