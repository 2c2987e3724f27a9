// drive.cpp — runs one case of cases.h for the instruction counts of
// scripts/callgrind.sh: set-up and warm-up first, then the counters are zeroed and
// the measured calls made. Under callgrind with --toggle-collect=<export> only the
// instructions inside that export count.
//   tavrel_drive --list        one line per case: name, measured export
//   tavrel_drive <case> [n]    n measured calls (frames or calls); prints the number made

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cases.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS
#endif

int main(int argc, char** argv) {
    auto all = cases::AllCases();
    if (argc < 2 || std::strcmp(argv[1], "--list") == 0) {
        for (const auto& c : all) std::printf("%s %s\n", c.name.c_str(), c.measured);
        return argc < 2 ? 1 : 0;
    }
    for (const auto& c : all) {
        if (c.name != argv[1]) continue;
        long n = argc > 2 ? std::atol(argv[2]) : c.count ? c.count : c.call ? 4096 : 15000;
        auto run = c.make();
        run->Drive(c.warmup);
        CALLGRIND_ZERO_STATS;
        if (!c.call) {
            for (long i = 0; i < n; ++i) {
                if (run->EventsDue()) run->Events();
                run->Frame();
            }
        } else {
            for (long i = 0; i < n;) {
                c.call(*run, i);
                if (++i % c.block == 0) run->Drive(c.between);
            }
        }
        std::printf("%s %s %ld\n", c.name.c_str(), c.measured, n);
        std::fflush(stdout);
        CALLGRIND_DUMP_STATS;   // while the staged library is still there to be read
        return 0;
    }
    std::fprintf(stderr, "no case %s (see --list)\n", argv[1]);
    return 2;
}
