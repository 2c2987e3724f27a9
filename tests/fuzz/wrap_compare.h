// wrap_compare.h — the comparison of two runs of one input, the second on a clock
// that wraps during it: every timer of the plug-in counts differences of the
// clock, so both must show the same handles, lamps and sounds frame by frame. A
// difference is reported with the first frame and entry where the runs part.

#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz_host.h"

namespace fuzzhost {

// `run(clockStart, trace)` runs the input once with its clock starting there and
// returns false when a frame's clock stood at 0 (a timer at 0 has not started, so
// such a run is not like for like).
template <class Run>
void CompareAcrossWrap(Host& host, Run run, int64_t plainStart, int64_t wrapAfter) {
    static std::vector<uint64_t> plain, wrapped;
    plain.clear();
    wrapped.clear();
    run(plainStart, &plain);
    if (!run(int64_t{kClockPeriod} - wrapAfter, &wrapped)) return;
    std::size_t n = plain.size() < wrapped.size() ? plain.size() : wrapped.size();
    std::size_t at = 0;
    while (at < n && plain[at] == wrapped[at]) ++at;
    if (at == n && plain.size() == wrapped.size()) return;
    // Run both again, keeping the frame where they part, to name the entry.
    static int32_t a[Host::kShownSize], b[Host::kShownSize];
    plain.clear();
    wrapped.clear();
    host.Keep(static_cast<long>(at), a);
    run(plainStart, &plain);
    host.Keep(static_cast<long>(at), b);
    run(int64_t{kClockPeriod} - wrapAfter, &wrapped);
    host.Keep(-1, nullptr);
    int e = 0;
    while (e < Host::kShownSize && a[e] == b[e]) ++e;
    const char* what = e < 3 ? (e == 0 ? "the brake" : e == 1 ? "the power" : "the reverser")
                             : e < 3 + 256 ? "panel entry" : "sound entry";
    int index = e < 3 ? 0 : e < 3 + 256 ? e - 3 : e - 3 - 256;
    char message[300];
    if (e == Host::kShownSize)
        std::snprintf(message, sizeof message, "the drive ran otherwise on a clock that wraps %lld ms after the start: "
                      "%zu frames against %zu (frames)", static_cast<long long>(wrapAfter), plain.size(), wrapped.size());
    else
        std::snprintf(message, sizeof message, "the drive ran otherwise on a clock that wraps %lld ms after the start: "
                      "%s %d at frame %zu (far from the wrap, across it)", static_cast<long long>(wrapAfter), what, index, at);
    host.Fail(message, e < Host::kShownSize ? a[e] : 0, e < Host::kShownSize ? b[e] : 0);
}

}  // namespace fuzzhost
