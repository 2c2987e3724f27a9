// counting_heap.h — the allocation counter of the allocation test: the test binary
// replaces malloc, calloc, realloc, free and the global operator new and delete, so
// every heap call of the loaded Tavrel.dll passes through it. Calls are counted only
// inside a CountScope, into the tally it names.

#pragma once

struct HeapTally {
    long allocations = 0;   // malloc, calloc, realloc, aligned forms, operator new
    long releases = 0;      // free and operator delete of a non-null pointer
};

// Counts every heap call made while it lives into `tally` (scopes do not nest).
class CountScope {
public:
    explicit CountScope(HeapTally& tally);
    ~CountScope();
    CountScope(const CountScope&) = delete;
    CountScope& operator=(const CountScope&) = delete;
};
