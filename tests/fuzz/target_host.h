// target_host.h — the one host a fuzz target drives for its whole process: the
// plug-in's modules linked in (in-process targets), or the built Tavrel.dll staged
// in a train folder (end-to-end targets; TAVREL_FUZZ_LIBRARY names another build).

#pragma once

#include <cstdlib>

#include "fuzz_host.h"

namespace fuzzhost {

inline Host& TheHost() {
#ifdef TAVREL_FUZZ_IN_PROCESS
    static Host host{Host::InProcess{}};
#else
    const char* lib = std::getenv("TAVREL_FUZZ_LIBRARY");
    static Host host(lib && *lib ? lib : TAVREL_LIBRARY);
#endif
    return host;
}

}  // namespace fuzzhost
