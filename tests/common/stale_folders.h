// stale_folders.h — scratch folders of the tests that a crashed test leaves behind.
// Each folder is named for the process that made it (`<prefix><pid>` or
// `<prefix><pid>-...`); the next test run removes those whose process is gone.
// A folder whose process still runs (another test of ctest -j, another run on the
// same machine) is never touched, nor one whose name carries no process.

#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace testfolders {

// The process a folder name under `prefix` names, or 0 when it names none.
inline pid_t CreatorOf(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) return 0;
    std::string_view rest = name.substr(prefix.size());
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits > 9 || (digits < rest.size() && rest[digits] != '-')) return 0;
    return static_cast<pid_t>(std::atol(std::string(rest.substr(0, digits)).c_str()));
}

// Removes every folder `<prefix><pid>[-...]` in `tmp` whose process is gone.
// Returns how many it removed.
inline int SweepStaleFolders(const std::filesystem::path& tmp, std::string_view prefix) {
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
        pid_t pid = CreatorOf(it->path().filename().string(), prefix);
        if (pid <= 0 || pid == getpid()) continue;
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;   // alive, or not ours to judge
        std::error_code rm;
        if (fs::remove_all(it->path(), rm) > 0 && !rm) ++removed;
    }
    return removed;
}

// `<prefix><this process>-`: the start of a name for a new scratch folder.
inline std::string OwnPrefix(std::string_view prefix) {
    return std::string(prefix) + std::to_string(getpid()) + "-";
}

}  // namespace testfolders
