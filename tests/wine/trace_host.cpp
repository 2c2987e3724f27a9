// trace_host.cpp — the fixed drive of drive_trace.h through the Linux library, for
// comparison with the Windows DLLs: stages Tavrel.dll in a fresh train folder
// beside the trace's Tavrel.cfg and loads it with dlopen.
//   trace_host PATH/Tavrel.dll

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "drive_trace.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trace_host PATH/Tavrel.dll\n");
        return 2;
    }
    std::string tmpl = (fs::temp_directory_path() / "tavrel-trace-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 2;
    fs::path folder = tmpl;
    fs::copy_file(argv[1], folder / "Tavrel.dll");
    std::ofstream(folder / "Tavrel.cfg", std::ios::binary) << kTraceConfig;
    void* lib = dlopen((folder / "Tavrel.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    AtsExports e{};
    if (ResolveExports(e, [&](const char* name) { return dlsym(lib, name); })) return 2;
    RunTrace(e, stdout);
    dlclose(lib);
    fs::remove_all(folder);
    return 0;
}
