// bare_elapse.cpp — the reference for the plug-in's Elapse: a library whose Elapse
// only stores the state record and returns the handles, built and loaded the same
// way, so the benchmarks can set the plug-in's work against the bare call.

#include "host_abi.h"

namespace {
ATS_VEHICLESTATE state;
ATS_HANDLES handles;
}  // namespace

extern "C" __attribute__((visibility("default"))) ATS_HANDLES Elapse(ATS_VEHICLESTATE s, int*, int*) {
    state = s;
    return handles;
}
