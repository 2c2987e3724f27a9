// wine_host.cpp — a Windows host for the DLLs, run under Wine: stages Tavrel.dll in
// a fresh train folder beside a Tavrel.cfg, loads it with LoadLibraryA, takes the
// sixteen exports with GetProcAddress and drives it as the simulator does.
//   wine_host check PATH\Tavrel.dll [X.dll ...]
//                                     version, a configuration key, a short drive,
//                                     the message box at Dispose, a long file; each
//                                     X.dll beside an X.cfg that is no regular file
//                                     keeps the defaults
//   wine_host trace PATH\Tavrel.dll   the fixed drive of drive_trace.h on stdout
//   wine_host hold PATH READY DONE    (for check) holds the file at PATH open as an
//                                     editor does, signals the event READY, waits for DONE
// Exit status 0 when every check holds.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <thread>

#include "drive_trace.h"
#include "host_abi.h"

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failures;
}

// Every train folder staged and every library loaded, removed and freed at the end
// of the run so that no copy is left in the temporary folder.
std::vector<std::string> stagedFolders;
std::vector<HMODULE> loadedLibraries;

// A new folder under the temporary folder holding a copy of the DLL and the config.
std::string StageTrain(const char* dll, const char* cfg, const char* name = "Tavrel") {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    std::string folder = std::string(tmp) + "tavrel-wine-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(GetTickCount());
    CreateDirectoryA(folder.c_str(), nullptr);
    stagedFolders.push_back(folder);
    std::string target = folder + "\\" + name + ".dll";
    if (!CopyFileA(dll, target.c_str(), FALSE)) {
        std::printf("FAILED: cannot copy %s\n", dll);
        std::exit(2);
    }
    HANDLE f = CreateFileA((folder + "\\" + name + ".cfg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(f, cfg, static_cast<DWORD>(std::strlen(cfg)), &written, nullptr);
    CloseHandle(f);
    return target;
}

HMODULE LoadPlugin(const std::string& path, AtsExports& e) {
    HMODULE lib = LoadLibraryA(path.c_str());
    if (lib) loadedLibraries.push_back(lib);
    if (!lib) {
        std::printf("FAILED: LoadLibraryA(%s) error %lu\n", path.c_str(), GetLastError());
        std::exit(2);
    }
    unsigned missing = ResolveExports(e, [&](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(lib, name));
    });
    if (missing) {
        for (int i = 0; i < kExportCount; ++i)
            if (missing & (1u << i)) std::printf("FAILED: export %s is missing\n", kExportNames[i]);
        std::exit(2);
    }
    return lib;
}

// Watches for the Dispose message box, records its text and caption, presses OK.
struct BoxWatcher {
    std::atomic<bool> stop{false};
    std::string text;
    bool seen = false;
    std::thread thread;

    void Start() {
        thread = std::thread([this] {
            while (!stop) {
                HWND box = FindWindowA("#32770", "yeah!");
                if (box) {
                    char buf[256] = {};
                    GetDlgItemTextA(box, 0xFFFF, buf, sizeof buf);   // the box's static text
                    text = buf;
                    seen = true;
                    HWND ok = GetDlgItem(box, IDOK);
                    if (ok)
                        PostMessageA(ok, BM_CLICK, 0, 0);
                    else
                        PostMessageA(box, WM_COMMAND, IDOK, 0);
                    return;
                }
                Sleep(50);
            }
        });
    }
    void Join() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

int Check(const char* dll) {
    std::string path = StageTrain(dll, "; doors hold power off\r\ndoorpowerlock=1\r\nreverserindex=7\r\n");
    AtsExports e{};
    LoadPlugin(path, e);
    static int panel[256], sound[256];
    e.Load();
    Expect(e.GetPluginVersion() == 0x00020000, "GetPluginVersion answers 0x00020000");
    e.SetVehicleSpec(ATS_VEHICLESPEC{8, 5, 0, 0, 4});
    e.Initialize(0);
    ATS_VEHICLESTATE s{};
    s.Time = 1000;
    ATS_HANDLES h = e.Elapse(s, panel, sound);
    Expect(h.Brake == 8 && h.Power == 0 && h.Reverser == 0, "train starts at full service brake, neutral");
    Expect(panel[0] == 0 && sound[0] == -10000, "first frame copies the stand-by arrays");
    e.SetBrake(0);
    e.SetReverser(1);
    e.SetPower(4);
    s.Time += 20;
    h = e.Elapse(s, panel, sound);
    Expect(h.Brake == 0 && h.Power == 4 && h.Reverser == 1 && h.ConstantSpeed == 0,
           "driver's handles reach the train");
    Expect(panel[7] == 1, "reverser readout from Tavrel.cfg");
    e.DoorOpen();
    s.Time += 20;
    h = e.Elapse(s, panel, sound);
    Expect(h.Power == 0, "doorpowerlock=1 from Tavrel.cfg holds power off with doors open");
    e.DoorClose();
    s.Time += 20;
    h = e.Elapse(s, panel, sound);
    Expect(h.Power == 4, "power returns when the doors close");
    // A second close finds no open standing: it withdraws nothing, and the power
    // still follows the driver down to notch 0.
    e.DoorClose();
    e.SetPower(2);
    s.Time += 20;
    h = e.Elapse(s, panel, sound);
    e.SetPower(0);
    s.Time += 20;
    Expect(h.Power == 2 && e.Elapse(s, panel, sound).Power == 0,
           "a door close with no open standing leaves the power to the driver");

    BoxWatcher watcher;
    watcher.Start();
    e.Dispose();
    watcher.Join();
    Expect(watcher.seen, "Dispose shows a message box captioned \"yeah!\"");
    Expect(watcher.text == "Dispose called", "the message box says \"Dispose called\"");

    // A DLL renamed by the author reads the configuration named after it, not the
    // one beside another Tavrel.dll in the process (still loaded from above).
    std::string renamed = StageTrain(dll, "reverserindex=9\r\n", "MyTrain");
    AtsExports r{};
    LoadPlugin(renamed, r);
    r.Load();
    r.SetVehicleSpec(ATS_VEHICLESPEC{8, 5, 0, 0, 4});
    r.Initialize(2);
    r.SetPower(3);
    r.DoorOpen();
    r.SetReverser(1);
    h = r.Elapse(s, panel, sound);
    Expect(h.Power == 3 && panel[9] == 1 && panel[7] == 0, "a renamed MyTrain.dll reads MyTrain.cfg beside it");
    BoxWatcher second;
    second.Start();
    r.Dispose();
    second.Join();
    return failures == 0 ? 0 : 1;
}

// The driver at power 3 with the doors open, one frame: power 0 shows that the
// configuration's doorpowerlock=1 was read, power 3 the default.
int PowerWithDoorsOpen(const std::string& path) {
    AtsExports e{};
    HMODULE lib = LoadPlugin(path, e);
    static int panel[256], sound[256];
    e.Load();
    e.SetVehicleSpec(ATS_VEHICLESPEC{8, 5, 0, 0, 4});
    e.Initialize(2);
    e.SetPower(3);
    e.SetReverser(1);
    e.DoorOpen();
    int power = e.Elapse(ATS_VEHICLESTATE{}, panel, sound).Power;
    BoxWatcher watcher;
    watcher.Start();
    e.Dispose();
    watcher.Join();
    FreeLibrary(lib);
    loadedLibraries.pop_back();
    return power;
}

// The configuration read through the buffer over many reads; one that is a device
// or a FIFO (staged by the script: `unreadable` DLLs beside them) counts as missing.
void CheckFiles(const char* dll, char** unreadable, int count) {
    std::string cfg = "; a long commented file\r\n";
    while (cfg.size() < 3 * 65536 + 100) cfg += "; " + std::string(70, '-') + "\r\n";
    cfg += "doorpowerlock=1\r\n";
    const std::string staged = StageTrain(dll, cfg.c_str(), "Long");
    Expect(PowerWithDoorsOpen(staged) == 0, "a key after 196 kB of comments (several reads) is read");
    // the staged train folder goes again: the DLL, its configuration, the folder
    std::string folder = staged.substr(0, staged.rfind('\\'));
    DeleteFileA(staged.c_str());
    DeleteFileA((folder + "\\Long.cfg").c_str());
    RemoveDirectoryA(folder.c_str());
    for (int i = 0; i < count; ++i) {
        std::string what = std::string("a configuration that is no regular file counts as missing: ") + unreadable[i];
        Expect(PowerWithDoorsOpen(unreadable[i]) == 3, what.c_str());
    }
}

// ---- train folders of any name and length, and a Tavrel.cfg held open ----

std::vector<std::wstring> stagedWideFolders;

std::wstring Wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
    return w;
}

// The DLL and `cfg` staged in `names` nested under the temporary folder (each a
// folder of its own, made with the wide calls); the DLL's wide path.
std::wstring StageWide(const char* dll, const char* cfg, const std::vector<std::wstring>& names) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring folder = std::wstring(tmp) + L"tavrel-wide-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                          std::to_wstring(stagedWideFolders.size());
    // beyond MAX_PATH the wide calls take the prefix that lifts the limit
    const std::wstring lift = L"\\\\?\\";
    CreateDirectoryW((lift + folder).c_str(), nullptr);
    stagedWideFolders.push_back(folder);
    for (const std::wstring& name : names) {
        folder += L"\\" + name;
        CreateDirectoryW((lift + folder).c_str(), nullptr);
        stagedWideFolders.push_back(folder);
    }
    const std::wstring target = folder + L"\\Tavrel.dll";
    if (!CopyFileW(Wide(dll).c_str(), (lift + target).c_str(), FALSE)) {
        std::printf("FAILED: cannot copy %s into a folder of %zu characters\n", dll, folder.size());
        std::exit(2);
    }
    HANDLE f = CreateFileW((lift + folder + L"\\Tavrel.cfg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(f, cfg, static_cast<DWORD>(std::strlen(cfg)), &written, nullptr);
    CloseHandle(f);
    return target;
}

// PowerWithDoorsOpen for a DLL loaded by its wide path (with the prefix beyond
// MAX_PATH, as a host loading it from there must).
int PowerWithDoorsOpenWide(const std::wstring& path) {
    const std::wstring load = path.size() >= MAX_PATH ? L"\\\\?\\" + path : path;
    HMODULE lib = LoadLibraryW(load.c_str());
    if (!lib) {
        std::printf("FAILED: LoadLibraryW of a path of %zu characters, error %lu\n", path.size(), GetLastError());
        return -1;
    }
    AtsExports e{};
    if (ResolveExports(e, [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(lib, name)); })) {
        FreeLibrary(lib);
        return -1;
    }
    static int panel[256], sound[256];
    e.Load();
    e.SetVehicleSpec(ATS_VEHICLESPEC{8, 5, 0, 0, 4});
    e.Initialize(2);
    e.SetPower(3);
    e.SetReverser(1);
    e.DoorOpen();
    int power = e.Elapse(ATS_VEHICLESTATE{}, panel, sound).Power;
    BoxWatcher watcher;
    watcher.Start();
    e.Dispose();
    watcher.Join();
    FreeLibrary(lib);
    return power;
}

// Train folders named in scripts outside any one code page, and one whose path is
// far beyond 272 characters, read their configuration.
void CheckFolderNames(const char* dll) {
    const char* lock = "doorpowerlock=1\r\n";
    Expect(PowerWithDoorsOpenWide(StageWide(dll, lock, {L"\u5217\u8f66"})) == 0,
           "a train folder named in Chinese reads its configuration");
    Expect(PowerWithDoorsOpenWide(StageWide(dll, lock, {L"\uc5f4\ucc28 \u041f\u043e\u0435\u0437\u0434"})) == 0,
           "a train folder named in Korean and Cyrillic reads its configuration");
    std::vector<std::wstring> deep(6, std::wstring(60, L'd'));
    deep.push_back(L"\u0442\u0435\u043f\u043b\u043e\u0432\u043e\u0437");
    Expect(PowerWithDoorsOpenWide(StageWide(dll, lock, deep)) == 0,
           "a train folder whose path has more than 272 characters reads its configuration");
}

// Another process holds Tavrel.cfg open for reading, writing and deleting, sharing
// all three, as an editor does: the train start still reads it.
void CheckHeldOpen(const char* dll) {
    const std::string staged = StageTrain(dll, "doorpowerlock=1\r\n", "Held");
    const std::string cfg = staged.substr(0, staged.size() - 3) + "cfg";
    const std::string id = std::to_string(GetCurrentProcessId());
    const std::string readyName = "tavrel-held-ready-" + id, doneName = "tavrel-held-done-" + id;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, doneName.c_str());
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command = "\"" + std::string(self) + "\" hold \"" + cfg + "\" " + readyName + " " + doneName;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        Expect(false, "the process that holds Tavrel.cfg open starts");
        return;
    }
    HANDLE waitFor[2] = {ready, pi.hProcess};
    const DWORD woke = WaitForMultipleObjects(2, waitFor, FALSE, 120000);
    Expect(woke == WAIT_OBJECT_0, "another process holds Tavrel.cfg open, sharing reading, writing and deleting");
    if (woke == WAIT_OBJECT_0)
        Expect(PowerWithDoorsOpen(staged) == 0, "a Tavrel.cfg held open by an editor is read");
    SetEvent(done);
    WaitForSingleObject(pi.hProcess, 120000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(ready);
    CloseHandle(done);
}

// The other process of CheckHeldOpen.
int Hold(const char* path, const char* readyName, const char* doneName) {
    HANDLE f = CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName);
    HANDLE done = OpenEventA(SYNCHRONIZE, FALSE, doneName);
    if (!ready || !done) return 1;
    SetEvent(ready);
    WaitForSingleObject(done, 120000);
    CloseHandle(f);
    return 0;
}

// record=1 under Windows: one drive's record beside the DLL, made under its
// temporary name and put in place at Dispose; the next one keeps it as
// Tavrel.rec.1; a folder named Tavrel.rec stops nothing and gets nothing.
bool FileStartsWith(const std::string& path, const char* magic, std::size_t n) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    char buf[16] = {};
    DWORD got = 0;
    bool ok = ReadFile(f, buf, static_cast<DWORD>(n), &got, nullptr) && got == n && std::memcmp(buf, magic, n) == 0;
    CloseHandle(f);
    return ok;
}

int RecordedDrive(const std::string& path) {
    AtsExports e{};
    HMODULE lib = LoadPlugin(path, e);
    static int panel[256], sound[256];
    e.Load();
    e.SetVehicleSpec(ATS_VEHICLESPEC{8, 5, 0, 0, 4});
    e.Initialize(2);
    e.SetPower(3);
    e.SetReverser(1);
    int power = 0;
    for (int i = 0; i < 500; ++i) power = e.Elapse(ATS_VEHICLESTATE{i * 0.5, 30.0f, 1000 + 20 * i, 0, 0, 0, 0, 0, 0}, panel, sound).Power;
    BoxWatcher watcher;
    watcher.Start();
    e.Dispose();
    watcher.Join();
    FreeLibrary(lib);
    loadedLibraries.pop_back();
    return power;
}

void CheckRecord(const char* dll) {
    const std::string staged = StageTrain(dll, "record=1\r\nreverserindex=7\r\n", "Rec");
    const std::string folder = staged.substr(0, staged.rfind('\\'));
    const std::string rec = folder + "\\Rec.rec";
    const char magic[] = "TAVREC\r\n";
    Expect(RecordedDrive(staged) == 3, "record=1: the train runs as ever");
    Expect(FileStartsWith(rec, magic, 8), "record=1 writes Rec.rec beside Rec.dll");
    Expect(GetFileAttributesA((rec + ".tmp").c_str()) == INVALID_FILE_ATTRIBUTES, "no temporary record is left");
    RecordedDrive(staged);
    Expect(FileStartsWith(rec + ".1", magic, 8), "the record before is kept as Rec.rec.1");
    DeleteFileA(rec.c_str());
    DeleteFileA((rec + ".1").c_str());
    CreateDirectoryA(rec.c_str(), nullptr);
    Expect(RecordedDrive(staged) == 3, "a folder named Rec.rec: the train runs as ever");
    Expect(GetFileAttributesA(rec.c_str()) & FILE_ATTRIBUTE_DIRECTORY, "the folder stays a folder");
    Expect(GetFileAttributesA((rec + ".tmp").c_str()) == INVALID_FILE_ATTRIBUTES, "nothing is left beside it");
    RemoveDirectoryA(rec.c_str());
}

int Trace(const char* dll) {
    std::string path = StageTrain(dll, kTraceConfig);
    AtsExports e{};
    LoadPlugin(path, e);
    BoxWatcher watcher;
    watcher.Start();
    RunTrace(e, stdout);
    watcher.Join();
    return watcher.seen ? 0 : 1;
}

// Frees what is still loaded, then empties and removes each staged folder.
void RemoveStagedTrains() {
    for (HMODULE lib : loadedLibraries) FreeLibrary(lib);
    loadedLibraries.clear();
    for (const std::string& folder : stagedFolders) {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA((folder + "\\" + found.cFileName).c_str());
            } while (FindNextFileA(h, &found));
            FindClose(h);
        }
        RemoveDirectoryA(folder.c_str());
    }
    stagedFolders.clear();
    // the wide folders, deepest first, each holding at most a DLL and its configuration
    for (auto folder = stagedWideFolders.rbegin(); folder != stagedWideFolders.rend(); ++folder) {
        const std::wstring lift = L"\\\\?\\" + *folder;
        DeleteFileW((lift + L"\\Tavrel.dll").c_str());
        DeleteFileW((lift + L"\\Tavrel.cfg").c_str());
        RemoveDirectoryW(lift.c_str());
    }
    stagedWideFolders.clear();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: wine_host check PATH\\Tavrel.dll [PATH\\X.dll beside an unreadable X.cfg ...]\n"
                    "       wine_host trace PATH\\Tavrel.dll\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    int rc;
    if (std::strcmp(argv[1], "trace") == 0) {
        rc = Trace(argv[2]);
    } else {
        if (std::strcmp(argv[1], "hold") == 0) return argc == 5 ? Hold(argv[2], argv[3], argv[4]) : 2;
        CheckFiles(argv[2], argv + 3, argc - 3);
        CheckRecord(argv[2]);
        CheckFolderNames(argv[2]);
        CheckHeldOpen(argv[2]);
        rc = Check(argv[2]);
    }
    std::fflush(stdout);
    RemoveStagedTrains();
    return rc;
}
