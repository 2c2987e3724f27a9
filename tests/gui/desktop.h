// desktop.h — a desktop for Orvane's window tests: a private Xvfb display, a train
// folder holding the files the editor works on, the program started in it, and
// xdotool as the user's hand on the mouse and the keyboard.
//
// Every wait here waits for something to happen (a window mapped, a line of the
// program's output, a file written, the program ended) up to a limit; the limits
// the tests give are meant for a loaded two-core machine.

#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An Xvfb display of its own for this test program; DISPLAY and XAUTHORITY are set
// to it for everything the test starts. Xvfb picks a free display number itself
// (-displayfd), so displays started side by side, by this run or any other, never
// share one; it admits only clients holding this display's cookie, so no other
// test's program reaches it and no program of ours reaches another's display; and
// it never resets (a server that resets when its last client leaves drops a client
// that connects at that moment: "Can't open display"). It counts as up once a real
// X client (xdotool) gets through. One display at a time per test program.
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // The display's name (":N"), or empty when Xvfb could not be started.
    const std::string& Name() const { return name_; }
    // Why the display could not be started, or how it stands, for a failure message.
    std::string State();
    // Whether Xvfb still runs and a real X client gets through.
    bool Answers();
    // Whether Xvfb still runs (a cheap check, no client).
    bool Running();
    // Stops the display and starts a fresh one (DISPLAY set to it); false when none
    // could be started.
    bool Restart();

    // The display this test program holds now, or nullptr.
    static PrivateDisplay* Current();

private:
    bool Start();
    void Stop();

    pid_t pid_ = -1;
    int status_ = 0;        // Xvfb's exit status once it has ended
    bool ended_ = false;
    std::string name_;
    std::string failure_;
    std::filesystem::path dir_;   // the cookie and Xvfb's own output
};


// A fresh folder under /tmp, removed with everything in it at the end.
class TrainFolder {
public:
    TrainFolder();
    ~TrainFolder();
    TrainFolder(const TrainFolder&) = delete;
    TrainFolder& operator=(const TrainFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // A file beside the folder for a program's output, removed with the folder.
    std::filesystem::path LogPath() const { return path_.string() + ".log"; }
    void Write(const std::string& name, const std::string& content) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // An uncompressed 24-bit BMP picture of the given size.
    void WritePicture(const std::string& name, int width, int height) const;

private:
    std::filesystem::path path_;
};


// A program started in a folder, its output appended to `log`, in a process group
// of its own; stopped at the end if it still runs (asked first, then killed).
class Program {
public:
    Program(const std::vector<std::string>& argv, const std::filesystem::path& folder,
            const std::filesystem::path& log);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The exit status once the program has ended within `seconds`, or nothing
    // (also when it died of a signal).
    std::optional<int> WaitExit(double seconds);
    // Whether the program has ended.
    bool Ended();
    // How the program stands, for a failure message: running, or how it ended.
    std::string State();
    // What the program has written to its log since it started.
    std::string Output() const;
    // Whether its output holds `text`, waiting up to `seconds` for it.
    bool Said(const std::string& text, double seconds = 0);

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::filesystem::path log_;
    std::uintmax_t logStart_ = 0;
};

// For a failure message: how the program stands, what it wrote, how the display
// stands.
std::string Diagnosis(Program& program, const TrainFolder& folder);


// Starts the program (as Program does) on the current private display and waits up
// to `seconds` for at least `count` visible windows titled exactly `title`; returns
// the newest one's id, or empty when none came in time or the program ended first.
// A display that refused the program ("Can't open display") or stopped answering is
// the display's fault, not the program's: it is restarted and the program started
// again, a few times. `program` holds the last one started.
std::string StartAndFindWindow(std::unique_ptr<Program>& program, const std::vector<std::string>& argv,
                               const std::filesystem::path& folder, const std::filesystem::path& log,
                               const std::string& title, double seconds, int count = 1);


// ---- the user's hand ----

// The id of the newest visible window whose title is exactly `title`, waiting up
// to `seconds` for one; empty when none came (or the display stopped). With
// `count`, waits until at least that many such windows stand (an error box over
// the window has the same title).
std::string FindWindow(const std::string& title, double seconds, int count = 1);

// A left click at a point of the window (pixels from its top left corner).
void Click(const std::string& window, int x, int y);

// Clicks into a text box at the point, clears it and types `text`.
void ReplaceText(const std::string& window, int x, int y, const std::string& text);

// Presses a key (an X key name such as "Escape") with the pointer over the window.
void PressKey(const std::string& window, const std::string& key);

// Makes the window `width` x `height` pixels, as a user's drag of its corner does.
void ResizeWindow(const std::string& window, int width, int height);

// Polls `done` until it holds or `seconds` have passed; returns its last answer.
bool WaitUntil(const std::function<bool()>& done, double seconds);

// What the window shows, pixel by pixel (empty when it could not be read).
struct WindowPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;     // red, green, blue; rows from the top
    const unsigned char* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};
WindowPicture CaptureWindow(const std::string& window);

// The number of dark pixels (text) in a rectangle of the window, or -1 when the
// window could not be read.
int DarkPixels(const std::string& window, int x, int y, int width, int height);
