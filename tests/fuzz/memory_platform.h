// memory_platform.h — the host's side of the platform stand-in of the in-process
// fuzz targets (memory_platform.cpp, linked in place of platform_posix.cpp): the
// library "is" /tavrel-fuzz/Tavrel.dll, and reading /tavrel-fuzz/Tavrel.cfg gives
// the bytes served here, from memory.

#pragma once

#include <cstddef>

namespace fuzzhost {

// The library's own path under the stand-in, and the configuration beside it.
inline constexpr const char* kMemoryLibraryPath = "/tavrel-fuzz/Tavrel.dll";
inline constexpr const char* kMemoryConfigPath = "/tavrel-fuzz/Tavrel.cfg";

// Serves `size` bytes (kept until the next call) as Tavrel.cfg; size 0 is an
// empty file.
void ServeConfig(const void* data, std::size_t size);
// From now on there is no Tavrel.cfg.
void WithdrawConfig();
// Messages the library showed (the Dispose message box) since the start.
long MessagesShown();
// Handles the library holds open now (its record included).
int OpenFiles();
// Bytes of the record (record=1) the library wrote since its last one began.
std::size_t RecordedBytes();

}  // namespace fuzzhost
