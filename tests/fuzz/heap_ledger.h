// heap_ledger.h — what the library itself holds on the heap: every block handed
// out while a library call runs, until it is given back (in whatever call). Blocks
// of the host, the fuzzer or the C library outside the library's calls are never
// counted, so a fuzzer merging its corpus or a test printing a message cannot move
// the figure. Fed by the sanitizers' allocation hooks, or in a build without a
// sanitizer by counting_malloc.cpp. (LeakSanitizer alone does not show realloc to
// its hooks; the library does not call it.)

#pragma once

#include <cstddef>

namespace fuzzhost {

struct LibraryHeap {
    long blocks = 0;
    std::size_t bytes = 0;
    bool operator==(const LibraryHeap&) const = default;
};

// Blocks and bytes the library holds now.
LibraryHeap LibraryHeapInUse();

// False when nothing feeds the ledger (a build without a sanitizer and without
// counting_malloc.cpp): then the figure stays 0.
bool LedgerFed();

// True once more blocks were live at once than the ledger has room for; its
// figures are then no longer exact.
bool LedgerOverflowed();

// Marks the span of one library call on this thread: blocks handed out inside it
// are the library's.
class InLibrary {
public:
    InLibrary();
    ~InLibrary();
    InLibrary(const InLibrary&) = delete;
    InLibrary& operator=(const InLibrary&) = delete;
};

}  // namespace fuzzhost

// For counting_malloc.cpp: every block handed out and every block given back.
extern "C" void fuzzhost_heap_allocated(const void* p, std::size_t size);
extern "C" void fuzzhost_heap_freed(const void* p);
