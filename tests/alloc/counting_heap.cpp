// counting_heap.cpp — replaces the C and C++ allocation functions for the whole
// process (the binary exports them, so the dlopen'ed library binds to these) and
// hands the work to the C library's own allocator underneath.

#include "counting_heap.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// These are glibc's own allocator entry points. The replacements below must call them and never
// plain malloc or free, which would lead back into the replacements and recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {
// Tally of the live CountScope, null outside one. It is constant-initialized, so heap calls made
// before any constructor has run see null and go uncounted.
HeapTally* current = nullptr;

void CountAllocation() {
    if (current) ++current->allocations;
}

// Freeing null is legal and returns nothing to the heap, so it is left out; otherwise releases
// could exceed allocations.
void CountRelease(void* p) {
    if (current && p) ++current->releases;
}

// Does the counting for its callers, which must not count again. Returns null on failure and
// leaves it to them to report that.
void* Aligned(std::size_t alignment, std::size_t size) {
    CountAllocation();
    return __libc_memalign(alignment, size);
}
}  // namespace

CountScope::CountScope(HeapTally& tally) { current = &tally; }

// Sets null instead of restoring an earlier tally, so the end of an inner scope would also stop
// the counting of an outer one.
CountScope::~CountScope() { current = nullptr; }


// ---- the C allocation functions ----

extern "C" void* malloc(std::size_t size) {
    CountAllocation();
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    CountAllocation();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, std::size_t size) {
    // Adds one allocation and no release, whether p is null or an existing block.
    CountAllocation();
    return __libc_realloc(p, size);
}

extern "C" void free(void* p) {
    CountRelease(p);
    __libc_free(p);
}

extern "C" void* memalign(std::size_t alignment, std::size_t size) { return Aligned(alignment, size); }

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) { return Aligned(alignment, size); }

extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* p = Aligned(alignment, size);
    // Failure is reported through the return value, and *out keeps its old value.
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}


// ---- the global operator new and delete ----

namespace {
void* NewOrThrow(std::size_t size) {
    CountAllocation();
    // operator new must give a non-null pointer even for size 0, while the C standard lets
    // malloc(0) return null, which would look like a failure here.
    void* p = __libc_malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* NewAlignedOrThrow(std::size_t size, std::align_val_t a) {
    void* p = Aligned(static_cast<std::size_t>(a), size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

// Serves the plain, array, sized and aligned forms alike, because glibc's free also takes blocks
// that came from memalign.
void Delete(void* p) {
    CountRelease(p);
    __libc_free(p);
}
}  // namespace

void* operator new(std::size_t size) { return NewOrThrow(size); }
void* operator new[](std::size_t size) { return NewOrThrow(size); }
// The nothrow forms pass a null result on to the caller instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    CountAllocation();
    return __libc_malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    CountAllocation();
    return __libc_malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t a) { return NewAlignedOrThrow(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return NewAlignedOrThrow(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return Aligned(static_cast<std::size_t>(a), size ? size : 1);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return Aligned(static_cast<std::size_t>(a), size ? size : 1);
}

void operator delete(void* p) noexcept { Delete(p); }
void operator delete[](void* p) noexcept { Delete(p); }
void operator delete(void* p, std::size_t) noexcept { Delete(p); }
void operator delete[](void* p, std::size_t) noexcept { Delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { Delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Delete(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Delete(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Delete(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Delete(p); }
