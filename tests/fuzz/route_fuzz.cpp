// route_fuzz.cpp — fuzz target: the input is a route file, byte for byte after its
// first byte, which picks CSV or RW (bit 0) and the seed of $Rnd and $Include (the
// rest). The first files the route includes are the input again (a route that
// includes itself); further includes are missing files. The reader must hand
// back a route whatever the bytes, and the route must keep its promises: beacons on
// the track in track order, each aimed at a section the route has (or the next red),
// every finding naming a file that was read.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "route_reader.h"

namespace {

constexpr int kServedIncludes = 3;

[[noreturn]] void Broken(const char* promise) {
    std::fprintf(stderr, "the route reader broke a promise: %s\n", promise);
    std::abort();
}

void Check(const route::Route& r) {
    if (!r.opened) Broken("text from memory is always read");
    if (r.files.empty()) Broken("the route file is the first of its files");
    if (r.sections.empty() || r.sections[0].metres != 0) Broken("section 0 begins at 0 m");
    double last = -1;
    bool started = true;
    for (const route::Beacon& b : r.beacons) {
        if (!std::isfinite(b.metres) || b.metres < 0) Broken("a beacon stands at a finite place on the track");
        if (b.atStart && !started) Broken("the simulator's own beacons come first");
        started = b.atStart;
        if (b.section < route::kNextRedSection || b.section >= static_cast<int>(r.sections.size()))
            Broken("a beacon aims at a section of the route, or at the next red");
        if (!b.atStart) {
            if (b.metres < last) Broken("beacons come in track order");
            last = b.metres;
        }
    }
    for (std::size_t i = 1; i < r.sections.size(); ++i)
        if (r.sections[i].metres < r.sections[i - 1].metres) Broken("sections begin in track order");
    for (const route::Finding& f : r.findings)
        if (f.origin.file < 0 || static_cast<std::size_t>(f.origin.file) >= r.files.size())
            Broken("a finding names a file that was read");
    for (const route::Station& s : r.stations)
        for (const route::Stop& p : s.stops)
            if (!std::isfinite(p.metres) || p.metres < s.metres) Broken("a stop comes after its station");
    if (!std::isfinite(r.length) || r.length < 0) Broken("the route's length is a place on the track");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool rw = (data[0] & 1) != 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    route::ReadOptions options;
    options.seed = data[0] >> 1;
    int served = 0;
    options.load = [&bytes, &served](const std::string&, std::string& out) {
        if (++served > kServedIncludes) return false;
        out = bytes;
        return true;
    };
    Check(route::ParseRoute(bytes, rw ? "fuzz/route.rw" : "fuzz/route.csv", rw, options));
    return 0;
}
