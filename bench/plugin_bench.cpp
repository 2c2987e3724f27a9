// plugin_bench.cpp — wall-clock cost of the plug-in's exports, through the built
// Tavrel.dll as the simulator calls them; the cases are those of cases.h (Elapse in
// a busy drive, with nothing configured and against a bare host call; the calls
// between frames; Initialize with every key; growth with gaps and drop spots).
// Run by hand (see docs/performance.md); timings are never asserted anywhere.

#include <benchmark/benchmark.h>

#include "cases.h"

namespace {

void Measure(benchmark::State& st, const cases::Case& c) {
    auto run = c.make();
    run->Drive(c.warmup);
    if (!c.call) {
        // Elapse alone: the script's between-frame calls run with the clock stopped.
        for (auto _ : st) {
            if (run->EventsDue()) {
                st.PauseTiming();
                run->Events();
                st.ResumeTiming();
            }
            benchmark::DoNotOptimize(run->Frame());
        }
        return;
    }
    long i = 0;
    for (auto _ : st) {
        c.call(*run, i);
        if (++i % c.block == 0) {
            st.PauseTiming();
            run->Drive(c.between);
            st.ResumeTiming();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const auto& c : cases::AllCases())
        benchmark::RegisterBenchmark(c.name.c_str(), [c](benchmark::State& st) { Measure(st, c); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
