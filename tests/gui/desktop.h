// desktop.h — a desktop for Orvane's window tests: a private Xvfb display, a train
// folder holding the files the editor works on, the program started in it, and
// xdotool as the user's hand on the mouse and the keyboard.

#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// An Xvfb display of its own for this test program (DISPLAY is set to it).
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // The display's name (":N"), or empty when Xvfb could not be started.
    const std::string& Name() const { return name_; }

private:
    void Stop();

    pid_t pid_ = -1;
    std::string name_;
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


// A program started in a folder, its output written to `log`; killed at the end
// if it still runs.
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
    // How the program stands, for a failure message: running, or how it ended.
    std::string State();

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// For a failure message: how the program stands and what it wrote.
std::string Diagnosis(Program& program, const TrainFolder& folder);


// ---- the user's hand ----

// The id of the newest visible window whose title is exactly `title`, waiting up
// to `seconds` for one; empty when none came. With `count`, waits until at least
// that many such windows stand (an error box over the window has the same title).
std::string FindWindow(const std::string& title, double seconds, int count = 1);

// A left click at a point of the window (pixels from its top left corner).
void Click(const std::string& window, int x, int y);

// Clicks into a text box at the point, clears it and types `text`.
void ReplaceText(const std::string& window, int x, int y, const std::string& text);

// Presses a key (an X key name such as "Escape") with the pointer over the window.
void PressKey(const std::string& window, const std::string& key);

// Polls `done` until it holds or `seconds` have passed; returns its last answer.
bool WaitUntil(const std::function<bool()>& done, double seconds);

// The number of dark pixels (text) in a rectangle of the window, or -1 when the
// window could not be read.
int DarkPixels(const std::string& window, int x, int y, int width, int height);
