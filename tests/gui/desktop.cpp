// desktop.cpp — the private display, the train folder, the started program and
// the xdotool hand of Orvane's window tests.

#include "desktop.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr auto kInputGap = std::chrono::milliseconds(100);   // between a click and the keys, as a hand
constexpr int kDarkLevel = 200;         // r + g + b below this is text, not background
constexpr int kDisplayAttempts = 3;
// Seconds for a new display to name itself and let its first client in; on a loaded
// two-core machine an Xvfb start has been seen to take tens of seconds.
constexpr double kDisplayWait = 120.0;
constexpr int kProgramAttempts = 3;     // starts of a program on displays that refused it
constexpr double kStopWait = 15.0;      // seconds a stopped program or display has to end
constexpr double kCheckEvery = 2.0;     // seconds between checks of the display while waiting
const std::string kRefused = "Can't open display";   // FLTK's and Wine's words alike

PrivateDisplay* current = nullptr;

[[noreturn]] void Exec(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}


Clock::time_point After(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}


// Runs a command to its end and returns what it wrote to its standard output;
// `status` gets its exit status (-1 when it could not run or died of a signal).
std::string Capture(const std::vector<std::string>& argv, int* status = nullptr) {
    if (status) *status = -1;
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
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && status && WIFEXITED(wstatus))
        *status = WEXITSTATUS(wstatus);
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


// An X authority file with one cookie for any display number on this machine (family
// "wild", no number): Xvfb reads it at its start, before it has chosen its number,
// and every client started by the test finds it through XAUTHORITY.
bool WriteCookie(const fs::path& file) {
    std::random_device random;
    std::string cookie;
    for (int i = 0; i < 16; ++i) cookie += static_cast<char>(random() & 0xff);
    const std::string name = "MIT-MAGIC-COOKIE-1";
    std::string entry = "\xff\xff";                       // FamilyWild
    auto counted = [&](const std::string& field) {
        entry += static_cast<char>(field.size() >> 8);
        entry += static_cast<char>(field.size() & 0xff);
        entry += field;
    };
    counted("");        // address: any
    counted("");        // display number: any
    counted(name);
    counted(cookie);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool written = write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
    close(fd);
    return written;
}


// The line a process writes on a pipe, waiting up to `seconds`; empty when it
// closed the pipe or the time ran out.
std::string ReadLine(int fd, double seconds) {
    const auto end = After(seconds);
    std::string line;
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        const int ready = poll(&p, 1, static_cast<int>(left > 0 ? left : 0));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char c;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') return n <= 0 ? std::string{} : line;
        line += c;
    }
    return {};
}


// Ends a process (a process group when `group`): asked with SIGTERM, killed when it
// has not ended within kStopWait. Returns its wait status.
int EndProcess(pid_t pid, bool group) {
    int status = 0;
    kill(group ? -pid : pid, SIGTERM);
    const auto end = After(kStopWait);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            kill(group ? -pid : pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    if (group) kill(-pid, SIGKILL);   // what the group left behind
    return status;
}


std::string DescribeStatus(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "ended with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace


// ---- the display ----

PrivateDisplay::PrivateDisplay() {
    char pattern[] = "/tmp/tavrel-display-XXXXXX";
    if (!mkdtemp(pattern)) {
        failure_ = "no folder for the display's cookie could be made under /tmp";
        return;
    }
    dir_ = pattern;
    if (!WriteCookie(dir_ / "cookie")) {
        failure_ = "the display's cookie could not be written to " + (dir_ / "cookie").string();
        return;
    }
    setenv("XAUTHORITY", (dir_ / "cookie").c_str(), 1);
    current = this;
    Start();
}


PrivateDisplay::~PrivateDisplay() {
    Stop();
    if (current == this) current = nullptr;
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
}


PrivateDisplay* PrivateDisplay::Current() {
    return current;
}


// Up to a few Xvfb starts; each counts only once a real client gets through.
bool PrivateDisplay::Start() {
    for (int attempt = 1; attempt <= kDisplayAttempts && name_.empty(); ++attempt) {
        int fds[2];
        if (pipe(fds) != 0) {
            failure_ = "no pipe for Xvfb";
            return false;
        }
        const fs::path log = dir_ / "xvfb.log";
        pid_ = fork();
        if (pid_ == 0) {
            // Gone with the test program, whatever ends it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(fds[1], 3);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            Exec({"Xvfb", "-displayfd", "3", "-auth", (dir_ / "cookie").string(), "-noreset",
                  "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        }
        close(fds[1]);
        ended_ = false;
        const std::string number = pid_ > 0 ? ReadLine(fds[0], kDisplayWait) : std::string{};
        close(fds[0]);
        if (pid_ < 0) {
            failure_ = "Xvfb could not be started (no process)";
            return false;
        }
        if (number.empty()) {
            failure_ = "Xvfb (attempt " + std::to_string(attempt) + ") named no display within " +
                       std::to_string(int(kDisplayWait)) + " s";
        } else {
            setenv("DISPLAY", (":" + number).c_str(), 1);
            if (WaitUntil([this] { return Answers(); }, kDisplayWait))
                name_ = ":" + number;
            else
                failure_ = "display :" + number + " (attempt " + std::to_string(attempt) +
                           ") let no X client in within " + std::to_string(int(kDisplayWait)) + " s";
        }
        if (name_.empty()) {
            std::ifstream in(log);
            std::ostringstream said;
            said << in.rdbuf();
            failure_ += "; Xvfb said: [" + said.str() + "]";
            Stop();
        }
    }
    if (!name_.empty()) failure_.clear();
    return !name_.empty();
}


void PrivateDisplay::Stop() {
    name_.clear();
    if (pid_ <= 0) return;
    if (!ended_) status_ = EndProcess(pid_, false);
    ended_ = true;
    pid_ = -1;
}


bool PrivateDisplay::Running() {
    if (pid_ <= 0 || ended_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return !ended_;
}


bool PrivateDisplay::Answers() {
    if (!Running()) return false;
    int status = -1;
    return !Capture({"xdotool", "getdisplaygeometry"}, &status).empty() && status == 0;
}


bool PrivateDisplay::Restart() {
    Stop();
    return Start();
}


std::string PrivateDisplay::State() {
    if (!failure_.empty()) return failure_;
    if (pid_ <= 0) return "no display";
    if (!Running()) return "display " + name_ + ": Xvfb " + DescribeStatus(status_);
    return "display " + name_ + (Answers() ? " answers" : " does not answer an X client");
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
                 const fs::path& log)
    : log_(log) {
    std::error_code ignored;
    const auto size = fs::file_size(log, ignored);
    logStart_ = size == static_cast<std::uintmax_t>(-1) ? 0 : size;
    pid_ = fork();
    if (pid_ != 0) return;
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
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
    EndProcess(pid_, true);
}


std::optional<int> Program::WaitExit(double seconds) {
    if (pid_ <= 0) return std::nullopt;
    const auto end = After(seconds);
    while (!ended_) {
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
            break;
        }
        if (Clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(kPoll);
    }
    if (!WIFEXITED(status_)) return std::nullopt;
    return WEXITSTATUS(status_);
}


bool Program::Ended() {
    WaitExit(0);
    return ended_ || pid_ <= 0;
}


std::string Program::State() {
    if (pid_ <= 0) return "not started";
    WaitExit(0);
    if (!ended_) return "still running";
    return DescribeStatus(status_);
}


std::string Program::Output() const {
    std::ifstream in(log_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(logStart_));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}


bool Program::Said(const std::string& text, double seconds) {
    return WaitUntil([&] { return Output().find(text) != std::string::npos; }, seconds);
}


std::string Diagnosis(Program& program, const TrainFolder&) {
    PrivateDisplay* display = PrivateDisplay::Current();
    return program.State() + "; its output: [" + program.Output() + "]; " +
           (display ? display->State() : "no private display");
}


std::string StartAndFindWindow(std::unique_ptr<Program>& program, const std::vector<std::string>& argv,
                               const fs::path& folder, const fs::path& log, const std::string& title,
                               double seconds, int count) {
    PrivateDisplay* display = PrivateDisplay::Current();
    for (int attempt = 1;; ++attempt) {
        program.reset();
        program = std::make_unique<Program>(argv, folder, log);
        bool refused = false;
        std::string found;
        auto nextCheck = After(kCheckEvery);
        WaitUntil(
            [&] {
                found = FindWindow(title, 0, count);
                if (!found.empty()) return true;
                if (program->Said(kRefused)) refused = true;
                else if (program->Ended()) return true;   // no window will come
                else if (display && Clock::now() > nextCheck) {
                    refused = !display->Running();
                    nextCheck = After(kCheckEvery);
                }
                return refused;
            },
            seconds);
        if (!refused || !display || attempt == kProgramAttempts) return found;
        // Not the program's fault: a fresh display, and the program again.
        if (!display->Restart()) return {};
    }
}


// ---- the hand ----

std::string FindWindow(const std::string& title, double seconds, int count) {
    PrivateDisplay* display = PrivateDisplay::Current();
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
            // A display that has ended shows nothing more.
            return n >= count || (display && !display->Running());
        },
        seconds);
    return found;
}


// One xdotool run, so the click reaches the X server after the pointer's move: X keeps
// the order of one client's requests, and the program sees the move, then the click.
void Click(const std::string& window, int x, int y) {
    Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}


// A program may take the focus to the clicked box only once it has handled the
// click: the keys follow after a hand's short gap.
void ReplaceText(const std::string& window, int x, int y, const std::string& text) {
    Click(window, x, y);
    std::this_thread::sleep_for(kInputGap);
    Xdotool({"key", "End"});
    Xdotool({"key", "--repeat", "12", "--delay", "10", "BackSpace"});
    Xdotool({"type", "--delay", "20", "--", text});
}


void ResizeWindow(const std::string& window, int width, int height) {
    Xdotool({"windowsize", window, std::to_string(width), std::to_string(height)});
}


void PressKey(const std::string& window, const std::string& key) {
    Xdotool({"mousemove", "--window", window, "10", "10", "key", key});
}


bool WaitUntil(const std::function<bool()>& done, double seconds) {
    const auto end = After(seconds);
    while (!done()) {
        if (Clock::now() > end) return done();
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}


// Reads the window through xwd: a big-endian header, the colour table, then the
// pixels of a 24- or 32-bit TrueColor picture.
WindowPicture CaptureWindow(const std::string& window) {
    WindowPicture picture;
    const std::string xwd = Capture({"xwd", "-silent", "-id", window});
    if (xwd.size() < 100) return picture;
    const uint32_t headerSize = BigEndian32(xwd, 0);
    const uint32_t pictureWidth = BigEndian32(xwd, 16);
    const uint32_t pictureHeight = BigEndian32(xwd, 20);
    const uint32_t byteOrder = BigEndian32(xwd, 28);
    const uint32_t bitsPerPixel = BigEndian32(xwd, 44);
    const uint32_t bytesPerLine = BigEndian32(xwd, 48);
    const uint32_t colours = BigEndian32(xwd, 76);
    const size_t pixels = size_t{headerSize} + size_t{colours} * 12;
    if (bitsPerPixel != 32 || pictureWidth > 16384 || pictureHeight > 16384 ||
        xwd.size() < pixels + size_t{bytesPerLine} * pictureHeight || bytesPerLine < pictureWidth * 4)
        return picture;
    picture.width = static_cast<int>(pictureWidth);
    picture.height = static_cast<int>(pictureHeight);
    picture.rgb.resize(size_t{pictureWidth} * pictureHeight * 3);
    for (uint32_t row = 0; row < pictureHeight; ++row) {
        for (uint32_t col = 0; col < pictureWidth; ++col) {
            const auto* p = reinterpret_cast<const unsigned char*>(xwd.data() + pixels + size_t{row} * bytesPerLine +
                                                                   size_t{col} * 4);
            unsigned char* out = &picture.rgb[(size_t{row} * pictureWidth + col) * 3];
            // LSB first: blue, green, red; MSB first: the other way round.
            if (byteOrder == 0) {
                out[0] = p[2], out[1] = p[1], out[2] = p[0];
            } else {
                out[0] = p[1], out[1] = p[2], out[2] = p[3];
            }
        }
    }
    return picture;
}


int DarkPixels(const std::string& window, int x, int y, int width, int height) {
    const WindowPicture picture = CaptureWindow(window);
    if (picture.width == 0) return -1;
    int dark = 0;
    for (int row = std::max(0, y); row < y + height && row < picture.height; ++row) {
        for (int col = std::max(0, x); col < x + width && col < picture.width; ++col) {
            const unsigned char* p = picture.At(col, row);
            if (p[0] + p[1] + p[2] < kDarkLevel) ++dark;
        }
    }
    return dark;
}
