// drive_library.cpp — loading the plug-in library and making the scratch folder it is
// staged in, for the drive and the replay.

#include "drive_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace drive {

// Closing first frees a library opened earlier, so one object holds one handle at a time. After a
// failed load handle_ is null and the platform's reason is in error; a successful load leaves
// error untouched.
bool Library::Open(const std::string& path, std::string& error) {
    Close();
#if defined(_WIN32)
    handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    if (!handle_) error = "LoadLibraryA failed with error " + std::to_string(GetLastError());
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error = why ? why : "dlopen failed";
    }
#endif
    return handle_ != nullptr;
}


// Null before a library is open as well as for a name it lacks. A pointer obtained here must not
// be used after Close.
void* Library::Symbol(const char* name) const {
    if (!handle_) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}


void Library::Close() {
    if (!handle_) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
}


long ProcessId() {
#if defined(_WIN32)
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}


// A name already taken makes create_directory return false, and the loop goes on to the next
// number. The counter lives across calls, so later folders continue the numbering.
fs::path NewScratchFolder(const std::string& prefix, std::string& error) {
    static int counter = 0;
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / (prefix + "-" + std::to_string(ProcessId()) + "-" + std::to_string(counter++));
        if (fs::create_directory(candidate, ec)) return candidate;
    }
    error = "cannot make a folder in " + base.string();
    return {};
}

}  // namespace drive
