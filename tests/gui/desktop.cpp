// desktop.cpp — the private display, the train folder, the started program and
// the xdotool hand of Orvane's window tests.

#include "desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr int kDarkLevel = 200;         // r + g + b below this is text, not background
constexpr int kDisplayAttempts = 3;
constexpr double kDisplayWait = 20.0;   // seconds for a display to take its first client

[[noreturn]] void Exec(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}


// Runs a command to its end and returns what it wrote to its standard output.
std::string Capture(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        Exec(argv);
    }
    close(out[1]);
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return text;
}


void Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    Capture(args);
}


uint32_t BigEndian32(const std::string& data, size_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + offset);
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace


// ---- the display ----

// Starts Xvfb on a free display of its choosing, up to a few times: the display
// counts as up only once a real X client (xdotool) gets through, since on a busy
// machine a display that took a socket connection could still refuse the program.
PrivateDisplay::PrivateDisplay() {
    for (int attempt = 0; attempt < kDisplayAttempts && name_.empty(); ++attempt) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Xvfb picks a free display itself and names it on the pipe.
            dup2(fds[1], 3);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            Exec({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (pid_ < 0) return;
        if (!number.empty()) {
            setenv("DISPLAY", (":" + number).c_str(), 1);
            if (WaitUntil([] { return !Capture({"xdotool", "getdisplaygeometry"}).empty(); },
                          kDisplayWait))
                name_ = ":" + number;
        }
        if (name_.empty()) Stop();
    }
}


PrivateDisplay::~PrivateDisplay() {
    Stop();
}


void PrivateDisplay::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}


// ---- the train folder ----

TrainFolder::TrainFolder() {
    char pattern[] = "/tmp/orvane-gui-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
}


TrainFolder::~TrainFolder() {
    std::error_code ignored;
    if (path_.empty()) return;
    fs::remove_all(path_, ignored);
    fs::remove(LogPath(), ignored);
}


void TrainFolder::Write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
}


std::string TrainFolder::Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}


bool TrainFolder::Exists(const std::string& name) const {
    return fs::exists(path_ / name);
}


void TrainFolder::WritePicture(const std::string& name, int width, int height) const {
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const uint32_t pixelBytes = static_cast<uint32_t>(rowBytes * height);
    std::string bmp;
    auto put16 = [&](uint32_t v) { bmp += char(v & 0xff); bmp += char((v >> 8) & 0xff); };
    auto put32 = [&](uint32_t v) { put16(v & 0xffff); put16(v >> 16); };
    bmp += "BM";
    put32(54 + pixelBytes);
    put32(0);
    put32(54);
    put32(40);                  // BITMAPINFOHEADER
    put32(static_cast<uint32_t>(width));
    put32(static_cast<uint32_t>(height));
    put16(1);
    put16(24);
    put32(0);                   // no compression
    put32(pixelBytes);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = 0; y < height; ++y) {
        std::string row(static_cast<size_t>(rowBytes), '\0');
        for (int x = 0; x < width; ++x) {
            row[static_cast<size_t>(x * 3)] = char(40 + x % 64);        // blue
            row[static_cast<size_t>(x * 3 + 1)] = char(40 + y % 64);    // green
            row[static_cast<size_t>(x * 3 + 2)] = char(60);             // red
        }
        bmp += row;
    }
    Write(name, bmp);
}


// ---- the program ----

Program::Program(const std::vector<std::string>& argv, const fs::path& folder,
                 const fs::path& log) {
    pid_ = fork();
    if (pid_ != 0) return;
    setpgid(0, 0);
    const int null = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    if (chdir(folder.c_str()) != 0) _exit(126);
    Exec(argv);
}


Program::~Program() {
    if (pid_ <= 0 || ended_) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}


std::optional<int> Program::WaitExit(double seconds) {
    if (pid_ <= 0) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ended_) {
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(kPoll);
    }
    if (!WIFEXITED(status_)) return std::nullopt;
    return WEXITSTATUS(status_);
}


std::string Program::State() {
    WaitExit(0);
    if (!ended_) return "still running";
    if (WIFSIGNALED(status_)) return "killed by signal " + std::to_string(WTERMSIG(status_));
    return "ended with status " + std::to_string(WEXITSTATUS(status_));
}


std::string Diagnosis(Program& program, const TrainFolder& folder) {
    std::ifstream in(folder.LogPath(), std::ios::binary);
    std::ostringstream log;
    log << in.rdbuf();
    return program.State() + "; its output: [" + log.str() + "]";
}


// ---- the hand ----

std::string FindWindow(const std::string& title, double seconds, int count) {
    std::string found;
    WaitUntil(
        [&] {
            std::istringstream ids(
                Capture({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}));
            std::string id, last;
            int n = 0;
            while (ids >> id) {
                last = id;
                ++n;
            }
            if (n >= count) found = last;
            return n >= count;
        },
        seconds);
    return found;
}


void Click(const std::string& window, int x, int y) {
    Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(kPoll);
    Xdotool({"click", "1"});
}


void ReplaceText(const std::string& window, int x, int y, const std::string& text) {
    Click(window, x, y);
    std::this_thread::sleep_for(kPoll);
    Xdotool({"key", "End"});
    Xdotool({"key", "--repeat", "12", "--delay", "10", "BackSpace"});
    Xdotool({"type", "--delay", "20", "--", text});
}


void PressKey(const std::string& window, const std::string& key) {
    Xdotool({"mousemove", "--window", window, "10", "10"});
    std::this_thread::sleep_for(kPoll);
    Xdotool({"key", key});
}


bool WaitUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}


// Reads the window through xwd: a big-endian header, the colour table, then the
// pixels of a 24- or 32-bit TrueColor picture.
int DarkPixels(const std::string& window, int x, int y, int width, int height) {
    const std::string xwd = Capture({"xwd", "-silent", "-id", window});
    if (xwd.size() < 100) return -1;
    const uint32_t headerSize = BigEndian32(xwd, 0);
    const uint32_t pictureWidth = BigEndian32(xwd, 16);
    const uint32_t pictureHeight = BigEndian32(xwd, 20);
    const uint32_t byteOrder = BigEndian32(xwd, 28);
    const uint32_t bitsPerPixel = BigEndian32(xwd, 44);
    const uint32_t bytesPerLine = BigEndian32(xwd, 48);
    const uint32_t colours = BigEndian32(xwd, 76);
    const size_t pixels = headerSize + colours * 12;
    if (bitsPerPixel != 32 || xwd.size() < pixels + size_t{bytesPerLine} * pictureHeight) return -1;
    int dark = 0;
    for (int row = y; row < y + height && row < static_cast<int>(pictureHeight); ++row) {
        for (int col = x; col < x + width && col < static_cast<int>(pictureWidth); ++col) {
            const auto* p = reinterpret_cast<const unsigned char*>(
                xwd.data() + pixels + size_t(row) * bytesPerLine + size_t(col) * 4);
            // LSB first: blue, green, red; MSB first: the other way round.
            const int sum = byteOrder == 0 ? p[0] + p[1] + p[2] : p[1] + p[2] + p[3];
            if (sum < kDarkLevel) ++dark;
        }
    }
    return dark;
}
