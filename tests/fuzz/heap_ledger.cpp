// heap_ledger.cpp — the ledger of heap_ledger.h: an open-addressed table of the
// library's live blocks (address and size), kept without allocating, so that it
// can be fed from inside malloc and free.

#include "heap_ledger.h"

#include <atomic>
#include <cstdint>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));
extern "C" long tavrel_live_heap_blocks() __attribute__((weak));   // counting_malloc.cpp

namespace {

// state: the table (linear probing, deletion by shifting back), its totals, the
// lock that lets other threads free while the host's thread records, and how
// deep this thread is inside library calls.
constexpr int kSlotBits = 16;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
struct Slot {
    std::uintptr_t address;   // 0: empty
    std::size_t size;
};
Slot table[kSlots];
std::atomic<long> liveBlocks{0};
std::size_t liveBytes = 0;
bool overflowed = false;
std::atomic_flag lock = ATOMIC_FLAG_INIT;
thread_local int depth = 0;
bool hooked = false;

// Blocks handed out one after another lie side by side, and so do their slots,
// which keeps the table's lines in the cache; the higher bits keep the regions of
// different block sizes apart.
std::size_t Home(std::uintptr_t a) {
    return static_cast<std::size_t>((a >> 4) ^ (a >> (4 + kSlotBits)) ^ (a >> (4 + 2 * kSlotBits))) & (kSlots - 1);
}

struct Locked {
    Locked() {
        while (lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~Locked() { lock.clear(std::memory_order_release); }
};

void Record(const volatile void* p, std::size_t size) {
    if (depth == 0 || !p) return;
    auto a = reinterpret_cast<std::uintptr_t>(p);
    Locked held;
    if (liveBlocks.load(std::memory_order_relaxed) >= static_cast<long>(kSlots - kSlots / 8)) {
        overflowed = true;
        return;
    }
    std::size_t i = Home(a);
    while (table[i].address != 0 && table[i].address != a) i = (i + 1) & (kSlots - 1);
    if (table[i].address == a) {
        liveBytes -= table[i].size;   // a block seen twice: the allocator reused it unseen
    } else {
        table[i].address = a;
        liveBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    table[i].size = size;
    liveBytes += size;
}

void Forget(const volatile void* p) {
    if (!p || liveBlocks.load(std::memory_order_relaxed) == 0) return;
    auto a = reinterpret_cast<std::uintptr_t>(p);
    Locked held;
    std::size_t i = Home(a);
    while (table[i].address != 0 && table[i].address != a) i = (i + 1) & (kSlots - 1);
    if (table[i].address == 0) return;   // not one of the library's
    liveBytes -= table[i].size;
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    // Shift back the entries after it that would otherwise no longer be found.
    std::size_t hole = i;
    for (std::size_t j = (i + 1) & (kSlots - 1); table[j].address != 0; j = (j + 1) & (kSlots - 1)) {
        std::size_t home = Home(table[j].address);
        bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (between) continue;
        table[hole] = table[j];
        hole = j;
    }
    table[hole] = Slot{0, 0};
}

void SanitizerMalloc(const volatile void* p, std::size_t size) { Record(p, size); }
void SanitizerFree(const volatile void* p) { Forget(p); }

// Under a sanitizer its allocator calls these for every block of the process.
struct Hooks {
    Hooks() {
        if (__sanitizer_install_malloc_and_free_hooks)
            hooked = __sanitizer_install_malloc_and_free_hooks(SanitizerMalloc, SanitizerFree) != 0;
    }
} hooks;

}  // namespace

extern "C" void fuzzhost_heap_allocated(const void* p, std::size_t size) { Record(p, size); }
extern "C" void fuzzhost_heap_freed(const void* p) { Forget(p); }

namespace fuzzhost {

LibraryHeap LibraryHeapInUse() {
    Locked held;
    return LibraryHeap{liveBlocks.load(std::memory_order_relaxed), liveBytes};
}

bool LedgerFed() { return hooked || tavrel_live_heap_blocks != nullptr; }

bool LedgerOverflowed() { return overflowed; }

InLibrary::InLibrary() { ++depth; }
InLibrary::~InLibrary() { --depth; }

}  // namespace fuzzhost
