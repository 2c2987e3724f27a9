// init_timing.cpp — how long Initialize takes in the Windows DLLs, run under Wine
// by hand (docs/performance.md): stages the DLL beside each measured Tavrel.cfg,
// starts a train 100 times (20 for the files of 16 MiB) and prints the median and
// the slowest call.
//   init_timing PATH\Tavrel.dll

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "busy_drive.h"
#include "host_abi.h"

namespace {

constexpr int kCalls = 100;
constexpr int kCallsForBigFiles = 20;

// `line` repeated up to 16 MiB, the most the plug-in reads.
std::string SixteenMiB(const std::string& line) {
    std::string out;
    while (out.size() + line.size() <= (std::size_t{16} << 20)) out += line;
    return out;
}

std::string Repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// A fresh folder holding a copy of the DLL and `cfg` as Tavrel.cfg; the DLL's path.
std::string Stage(const char* dll, const std::string& cfg, int n) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    std::string folder = std::string(tmp) + "tavrel-timing-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(n);
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string target = folder + "\\Tavrel.dll";
    if (!CopyFileA(dll, target.c_str(), FALSE)) return "";
    HANDLE f = CreateFileA((folder + "\\Tavrel.cfg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(f, cfg.data(), static_cast<DWORD>(cfg.size()), &written, nullptr);
    CloseHandle(f);
    return folder;
}

void Unstage(const std::string& folder) {
    DeleteFileA((folder + "\\Tavrel.dll").c_str());
    DeleteFileA((folder + "\\Tavrel.cfg").c_str());
    RemoveDirectoryA(folder.c_str());
}

// Median and slowest of kCalls train starts, in microseconds; false when the DLL
// could not be staged or loaded.
bool Time(const char* dll, const std::string& cfg, int n, double& median, double& slowest) {
    std::string folder = Stage(dll, cfg, n);
    if (folder.empty()) return false;
    HMODULE lib = LoadLibraryA((folder + "\\Tavrel.dll").c_str());
    AtsExports e{};
    bool ok = lib && ResolveExports(e, [&](const char* name) {
                         return reinterpret_cast<void*>(GetProcAddress(lib, name));
                     }) == 0;
    if (ok) {
        LARGE_INTEGER freq, a, b;
        QueryPerformanceFrequency(&freq);
        e.Load();
        e.SetVehicleSpec(ATS_VEHICLESPEC{8, 5, 0, 0, 6});
        e.Initialize(0);   // warm: the file in the cache, the DLL's pages in
        std::vector<double> us;
        const int calls = cfg.size() > (1u << 20) ? kCallsForBigFiles : kCalls;
        for (int i = 0; i < calls; ++i) {
            QueryPerformanceCounter(&a);
            e.Initialize(0);
            QueryPerformanceCounter(&b);
            us.push_back(1e6 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart));
        }
        std::sort(us.begin(), us.end());
        median = us[us.size() / 2];
        slowest = us.back();
        // Dispose would show its message box: the library is unloaded without it.
    }
    if (lib) FreeLibrary(lib);
    Unstage(folder);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: init_timing PATH\\Tavrel.dll\n");
        return 2;
    }
    struct Case {
        const char* name;
        std::string cfg;
    } cases[] = {
        {"busy diesel file", busy::Config(busy::Train::diesel)},
        {"every key", busy::EveryKeyConfig(busy::Train::diesel)},
        {"commented 10 kB", busy::CommentedConfig(busy::Train::diesel)},
        {"16 MiB a=,,,", SixteenMiB("a=" + std::string(255, ',') + "\r\n")},
        {"16 MiB key lists", SixteenMiB("customindicators=1" + Repeat(",1", 500) + "\r\n")},
        {"16 MiB comments", SixteenMiB(";" + std::string(998, '-') + "\r\n")},
    };
    std::printf("%-18s %8s %12s %12s\n", "Tavrel.cfg", "bytes", "median us", "slowest us");
    int n = 0;
    for (const Case& c : cases) {
        double median = 0, slowest = 0;
        if (!Time(argv[1], c.cfg, n++, median, slowest)) {
            std::printf("%-18s cannot load %s\n", c.name, argv[1]);
            return 1;
        }
        std::printf("%-18s %8zu %12.1f %12.1f\n", c.name, c.cfg.size(), median, slowest);
    }
    return 0;
}
