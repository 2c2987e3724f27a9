// config_read_bench.cpp — the cost of reading Tavrel.cfg against its size, from
// 1 kB to 16 MiB, through the built Tavrel.dll's Initialize: it grows in proportion
// to the file (Google Benchmark fits the complexity) up to the reading limits of
// confload.h, and stays flat beyond them. The counters give the heap a train start
// takes at its peak and holds afterwards (heap_peak.cpp counts every block of the
// program). Run by hand (see docs/performance.md).

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "fixture.h"
#include "heap_peak.h"

namespace {

std::string Repeat(const std::string& line, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + line.size());
    while (out.size() + line.size() <= bytes) out += line;
    return out + std::string(bytes - out.size(), ';');
}

// File shapes, each `bytes` long.
std::string Comments(std::size_t bytes) { return Repeat(";" + std::string(998, '-') + "\r\n", bytes); }
std::string LongLists(std::size_t bytes) {
    std::string line = "k=1";
    while (line.size() < 997) line += ",1";
    return Repeat(line + "\n", bytes);
}
// Lines of a name nobody looks up with 256 empty values each ("a=" and 255
// commas), and lines of one key with as many values as a line holds.
std::string EmptyLists(std::size_t bytes) { return Repeat("a=" + std::string(255, ',') + "\n", bytes); }
std::string KeyLists(std::size_t bytes) {
    std::string line = "customindicators=1";
    while (line.size() < 1020) line += ",1";
    return Repeat(line + "\n", bytes);
}
std::string KeyLines(std::size_t bytes) { return Repeat("awsdelay=3000\r\nunknownkey=1,2,3\r\n", bytes); }
std::string RandomBytes(std::size_t bytes) {
    std::mt19937 random(19);
    std::string out(bytes, '\0');
    for (char& c : out) {
        c = static_cast<char>(random());
        if (c == '\n') c = ' ';   // no empty line ends the reading early
    }
    return out;
}

void Read(benchmark::State& st, std::string (*make)(std::size_t)) {
    std::size_t bytes = static_cast<std::size_t>(st.range(0));
    PluginHost host(make(bytes));
    const std::size_t before = HeapInUse();
    RestartHeapPeak();
    host.Initialize(0);
    st.counters["heap_peak_kB"] = static_cast<double>(HeapPeak() - before) / 1024.0;
    st.counters["heap_held_kB"] = static_cast<double>(HeapInUse() - before) / 1024.0;
    for (auto _ : st) host.Initialize(0);
    st.SetComplexityN(static_cast<int64_t>(bytes));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(bytes));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(4)->Range(1 << 10, 4 << 20)->Arg(16 << 20)->Arg(32 << 20)->Unit(benchmark::kMicrosecond);
}

}  // namespace

// Comment lines of 1000 bytes and lists of 498 values (cut at 256) stay within
// the line limit up to 16 MiB: linear over the whole range.
BENCHMARK_CAPTURE(Read, comments, Comments)->Apply(Sizes)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(Read, long_lists, LongLists)->Apply(Sizes)->Complexity(benchmark::oN);
// 16 MiB of lines of 256 empty values, of a name nobody looks up or of a key:
// flat beyond the byte limit.
BENCHMARK_CAPTURE(Read, empty_lists, EmptyLists)->Apply(Sizes)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(Read, key_lists, KeyLists)->Apply(Sizes)->Complexity(benchmark::oN);
// Short key and dictionary lines: linear up to the line limit (65,536 lines,
// about 1.1 MB of them), flat beyond.
BENCHMARK_CAPTURE(Read, key_lines, KeyLines)->Apply(Sizes);
// Random bytes without line feeds: pieces of 1022 characters, linear throughout.
BENCHMARK_CAPTURE(Read, random_bytes, RandomBytes)->Apply(Sizes)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
