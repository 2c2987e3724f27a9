// drive_folder.h — a scratch train folder for the tests of tavrel drive: a Tavrel.cfg
// and a scenario, driven by the real program with the built library.

#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace drive_test {

struct Outcome {
    int status;
    std::string out;   // standard output and standard error together
};

// Runs a shell command and takes what it prints and its exit status (-1 when it
// could not be started or did not exit).
inline Outcome RunCommand(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    Outcome run{-1, ""};
    if (!pipe) return run;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.out.append(buf, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The built tavrel program with these arguments, standard error with its output.
inline Outcome Tavrel(const std::string& args) { return RunCommand("'" TAVREL_PROGRAM "' " + args + " 2>&1"); }

// A train folder with a Tavrel.cfg and a scenario file, removed afterwards.
class DriveFolder {
public:
    DriveFolder(const std::string& cfg, const std::string& scenario) {
        path_ = fs::temp_directory_path() / ("tavrel-drive-test-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
        std::ofstream(path_ / "Tavrel.cfg", std::ios::binary) << cfg;
        std::ofstream(path_ / "test.drive", std::ios::binary) << scenario;
    }
    ~DriveFolder() { fs::remove_all(path_); }
    fs::path Scenario() const { return path_ / "test.drive"; }
    fs::path Csv() const { return path_ / "frames.csv"; }

    fs::path Path() const { return path_; }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
    }

    // `more`: further scenarios (or folders of them) after the folder's own.
    Outcome Drive(const std::string& options = "", const std::string& library = TAVREL_BUILT_LIBRARY,
                  const std::string& more = "") const {
        return Run("", options, library, more, "2>&1");
    }
    // Standard error apart, in `error`; `prefix` goes before the program (such as an environment).
    Outcome DriveApart(const std::string& prefix, const std::string& options, std::string& error) const {
        fs::path file = path_ / "stderr.txt";
        Outcome run = Run(prefix, options, TAVREL_BUILT_LIBRARY, "", "2>'" + file.string() + "'");
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        error = text.str();
        return run;
    }

    Outcome Run(const std::string& prefix, const std::string& options, const std::string& library,
                const std::string& more, const std::string& redirect) const {
        std::string command = prefix + " '" TAVREL_PROGRAM "' drive --library '" + library + "' " + options + " '" +
                              path_.string() + "' '" + Scenario().string() + "' " + more + " " + redirect;
        return RunCommand(command);
    }

    // One column of the CSV, by the start of its header.
    std::vector<std::string> Column(const std::string& header) const {
        std::ifstream in(Csv());
        std::string line;
        std::getline(in, line);
        std::vector<std::string> names = Split(line);
        std::size_t at = 0;
        while (at < names.size() && names[at].rfind(header, 0) != 0) ++at;
        std::vector<std::string> out;
        while (std::getline(in, line)) {
            std::vector<std::string> cells = Split(line);
            if (at < cells.size()) out.push_back(cells[at]);
        }
        return out;
    }

private:
    static inline int counter_ = 0;
    fs::path path_;
    static std::vector<std::string> Split(const std::string& line) {
        std::vector<std::string> cells;
        std::stringstream in(line);
        for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
        return cells;
    }
};

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

}  // namespace drive_test
