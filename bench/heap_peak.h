// heap_peak.h — the heap of the whole benchmark program, counted by heap_peak.cpp:
// the bytes in use now, and the most in use since the last restart.

#pragma once

#include <cstddef>

std::size_t HeapInUse();
std::size_t HeapPeak();
void RestartHeapPeak();
