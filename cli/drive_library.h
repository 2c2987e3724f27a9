// drive_library.h — the plug-in library as a host loads it, and the scratch train
// folder it is staged in: the drive and the replay both copy the built library into a
// folder of their own beside a Tavrel.cfg and load it from there, as a simulator loads
// the plug-in of a train folder.

#pragma once

#include <filesystem>
#include <string>

namespace drive {

// The library loaded as the platform loads a plug-in (dlopen, or LoadLibraryA on
// Windows), freed with the object.
class Library {
public:
    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() { Close(); }
    bool Open(const std::string& path, std::string& error);
    void* Symbol(const char* name) const;
    void Close();

private:
    void* handle_ = nullptr;
};

// This process's number, for names no other run of the program takes.
long ProcessId();

// A new empty folder `prefix-PID-N` in the temporary folder (the current one when the
// system names none); empty, with `error` set, when none could be made.
std::filesystem::path NewScratchFolder(const std::string& prefix, std::string& error);

}  // namespace drive
