// train_check.cpp — the whole-train check: holds what Tavrel.cfg writes and plays
// against what the cab reads (the panel and the animated objects), what the sound set
// holds and which plug-in the simulator loads, and names each mismatch in the file
// and at the line where the author mends it.

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "host_abi.h"
#include "options.h"
#include "text_file.h"
#include "train.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// The files whose presence makes a folder a train folder to check whole.
constexpr const char* kTrainFiles[] = {"train.dat", "train.xml", "panel.xml", "panel.animated.xml", "panel.animated",
                                       "panel2.cfg", "sound.cfg", "sound.xml", "ats.cfg"};

std::string Quote(const std::string& s) { return "'" + Printable(s) + "'"; }

std::string Name(const std::string& path) { return fs::path(path).filename().string(); }

// "ats12 or pluginState[12]": how an author writes a read of the entry.
std::string Reads(int64_t n) {
    return "Subject = ats" + std::to_string(n) + " or pluginState[" + std::to_string(n) + "]";
}

// The Tavrel.cfg keys that write each panel index, and play each sound index.
struct Writers {
    // The pointers aim into the uses of the result given to WritersOf, so that list must stay in
    // place while a Writers is in use. The ordered maps make the checks report indices in
    // ascending order.
    std::map<int64_t, std::vector<const IndexUse*>> panel;
    std::map<int64_t, std::vector<const IndexUse*>> sound;
};

// Spreads a use over its whole range, so one pointer can stand under several indices and one index
// can have several users. A use with number 40 and last 42 goes under 40, 41 and 42. Indices are
// not held against the array size here; the checks do that.
Writers WritersOf(const CheckResult& r) {
    Writers w;
    for (const IndexUse& u : r.uses) {
        if (u.kind != 'p' && u.kind != 's') continue;
        for (int64_t n = u.number; n <= u.last; ++n) (u.kind == 'p' ? w.panel : w.sound)[n].push_back(&u);
    }
    return w;
}

// A negative position stands for a whole range, described in words instead of by its key. Position
// 0 gives the bare key name, and position 2 adds "its value 3", since the text counts from 1.
std::string KeyText(const IndexUse& u) {
    std::string name = Info(u.key).name;
    if (u.position < 0) return u.kind == 'p' ? "the rain drop spots" : "the drop sound variants";
    if (u.position > 0) name += " (its value " + std::to_string(u.position + 1) + ")";
    return Quote(name);
}

// Gathers the findings of the four checks and sends each to the file it concerns. It only refers
// to the folder, options and wiring, so those must outlive it. Both fragments must be filled
// before the checks run, because they turn a warning into a note.
struct TrainChecker {
    const std::string& folder;
    const CheckOptions& options;
    const TrainWiring& wiring;
    CheckResult* config;                        // the Tavrel.cfg the plug-in reads; null for none
    std::map<std::string, std::vector<Diagnostic>> byFile;
    std::vector<EntryRead> panelFragment;       // what tavrel new wrote to paste in
    std::map<int64_t, SoundEntry> soundFragment;

    // The fragment's place for entry N, or null.
    const EntryRead* InPanelFragment(int64_t n) const {
        // A computed read has no fixed index to compare, so it is passed over. The pointer
        // returned aims into panelFragment and lasts while that vector is unchanged.
        for (const EntryRead& e : panelFragment)
            if (!e.computed && e.index == n) return &e;
        return nullptr;
    }

    void Add(const std::string& file, Diagnostic d) { byFile[file].push_back(std::move(d)); }
    void ToConfig(Diagnostic d) { config->diagnostics.push_back(std::move(d)); }

    void CheckPanelWrites(const Writers& w);
    void CheckPanelReads(const Writers& w);
    void CheckSounds(const Writers& w);
    void CheckPlugin();
};

// Entries Tavrel writes that nothing of the cab reads.
void TrainChecker::CheckPanelWrites(const Writers& w) {
    const PanelReading& panel = wiring.panel;
    bool computed = std::any_of(panel.reads.begin(), panel.reads.end(), [](const EntryRead& e) { return e.computed; });
    if (panel.files.empty()) {
        if (!w.panel.empty() && wiring.trainFolder)
            ToConfig({0, Severity::Note, "no-panel",
                      "the train folder has no panel file (panel.xml, panel.animated, panel2.cfg, panel.cfg) and no "
                      "animated object: nothing shows the plug-in's panel indices",
                      "", {}});
        return;
    }
    if (computed) return;   // an index worked out while driving may read any entry
    std::string where = panel.chosen.empty() ? "the animated objects" : Name(panel.chosen);
    if (!panel.chosen.empty() && panel.files.size() > 1) where += " and the animated objects";
    // Drop spot ranges already reported, because the same use turns up again under each of its
    // indices.
    std::set<const IndexUse*> reported;
    for (const auto& [n, users] : w.panel) {
        if (n < 0 || n >= kArraySize) continue;
        bool read = std::any_of(panel.reads.begin(), panel.reads.end(), [&](const EntryRead& e) { return e.index == n; });
        if (read) continue;
        for (const IndexUse* u : users) {
            // A range gets one warning with a count instead of one per index. If the range is 50
            // to 53 and the panel reads 50 and 51, index 52 brings the warning "2 of them (from
            // 52)", and index 53 finds the use already in the set.
            if (u->position < 0) {
                if (!reported.insert(u).second) continue;
                // Ends up holding at least the current n, which is in this range and unread, so
                // front() below has an element to give.
                std::vector<int64_t> unread;
                for (int64_t k = u->number; k <= u->last; ++k)
                    if (k >= 0 && k < kArraySize &&
                        std::none_of(panel.reads.begin(), panel.reads.end(), [&](const EntryRead& e) { return e.index == k; }))
                        unread.push_back(k);
                ToConfig({u->line, Severity::Warning, "entry-unread",
                          "the rain drop spots take panel indices " + std::to_string(u->number) + " to " +
                              std::to_string(u->last) + ", and " + std::to_string(unread.size()) + " of them (from " +
                              std::to_string(unread.front()) + ") are read by nothing in " + where,
                          "give each drop spot an element that reads its entry, or lower numberofdrops", {}});
                continue;
            }
            // An element waiting in the fragment lowers the finding from a warning to a note that
            // points at the line to paste. Drop spots do not get this far, as their branch has
            // ended above.
            if (const EntryRead* f = InPanelFragment(n)) {
                ToConfig({u->line, Severity::Note, "entry-unread",
                          "panel index " + std::to_string(n) + " of " + KeyText(*u) + " is not in " + where +
                              " yet: " + Name(f->file) + " holds its element",
                          "paste the element into the panel file", {{f->line, "the element to paste", f->file}}});
                continue;
            }
            ToConfig({u->line, Severity::Warning, "entry-unread",
                      "panel index " + std::to_string(n) + " of " + KeyText(*u) + " is read by nothing in " + where +
                          ": what it shows is never seen",
                      "give the element that shows it " + Reads(n) + ", or correct the index", {}});
        }
    }
}

// Entries the cab reads that no key writes, and lamps on entries that are not 0 or 1.
void TrainChecker::CheckPanelReads(const Writers& w) {
    for (const EntryRead& e : wiring.panel.reads) {
        if (e.computed) {
            Add(e.file, {e.line, Severity::Note, "entry-computed",
                         e.element + ": the entry is worked out while driving, so it is not held against Tavrel.cfg",
                         "", {}});
            continue;
        }
        if (e.index < 0 || e.index >= kArraySize) continue;   // entry-range said so
        auto found = w.panel.find(e.index);
        if (found == w.panel.end()) {
            if (e.misread) continue;   // subject-misread says so
            Add(e.file, {e.line, Severity::Warning, "entry-unwritten",
                         e.element + " reads plug-in entry " + std::to_string(e.index) + ", which no key of " +
                             Name(config->file) + " writes: it stays 0",
                         "set the panel key of what it should show to " + std::to_string(e.index) + " in " +
                             Name(config->file) + " ('tavrel keys' lists them)",
                         {}});
            continue;
        }
        // From here the entry is known to be written, and only a lamp can still be at odds with
        // it: a value such as 2 leaves it dark.
        if (!e.pilotLamp) continue;
        for (const IndexUse* u : found->second) {
            if (u->position < 0 || WritesOnlyZeroOne(u->key)) continue;
            std::vector<Related> related;
            // Only a use with a line of its own can be pointed at; otherwise the warning goes out
            // without a related place.
            if (u->line > 0) related.push_back({u->line, KeyText(*u) + " set here", config->file});
            Add(e.file, {e.line, Severity::Warning, "lamp-not-0-1",
                         "a PilotLamp shows only while its entry is exactly 1, and entry " + std::to_string(e.index) +
                             " is " + KeyText(*u) + ": " + Shows(u->key),
                         "show it with a DigitalNumber (one frame per value) or a Needle", std::move(related)});
            // One warning per lamp is enough, for the first user that fits, even when several keys
            // write the entry.
            break;
        }
    }
}

// Sounds Tavrel plays that the sound set does not hold.
void TrainChecker::CheckSounds(const Writers& w) {
    const SoundReading& s = wiring.sounds;
    for (const auto& [n, users] : w.sound) {
        if (n < 0 || n >= kArraySize) continue;
        if (s.entries.count(n)) continue;
        // The count is tested before defaults is indexed, so an index past the default sounds does
        // not reach the array. A default counts only while the sound set leaves the defaults in
        // force and its slot is not empty.
        bool byDefault = !s.replacesDefaults && n < kDefaultPluginSoundCount && !s.defaults[n].empty();
        if (byDefault) continue;
        for (const IndexUse* u : users) {
            std::string what = "sound index " + std::to_string(n) + " of " + KeyText(*u);
            auto fragment = soundFragment.find(n);
            if (fragment != soundFragment.end()) {
                ToConfig({u->line, Severity::Note, "sound-unset",
                          what + " is not in " + (s.chosen.empty() ? std::string("a sound.cfg") : Name(s.chosen)) +
                              " yet: " + Name(fragment->second.file) + " holds its line",
                          "paste the line into the [ATS] section of sound.cfg, and record the sound",
                          {{fragment->second.line, "the line to paste", fragment->second.file}}});
                continue;
            }
            if (s.replacesDefaults && n < kDefaultPluginSoundCount) {
                ToConfig({u->line, Severity::Warning, "sound-default-dropped",
                          what + " is the default sound " + kDefaultPluginSounds[n] + ", which " + Name(s.chosen) +
                              " drops: a sound.xml replaces all plug-in sounds, so it never sounds",
                          "give sound " + std::to_string(n) + " a <Sound> in " + Name(s.chosen), {}});
            } else if (s.chosen.empty()) {
                ToConfig({u->line, Severity::Warning, "sound-unset",
                          what + " is in no sound set: the train folder has no sound.cfg or sound.xml, so it never "
                              "sounds",
                          "add sound.cfg with an [ATS] section: " + std::to_string(n) + " = file.wav", {}});
            } else {
                ToConfig({u->line, Severity::Warning, "sound-unset",
                          what + " has no entry in " + Name(s.chosen) +
                              (s.replacesDefaults ? "" : "'s [ATS] section") + ": it never sounds",
                          s.replacesDefaults ? "add a <Sound> with <Index>" + std::to_string(n) + "</Index>"
                                             : "add the line " + std::to_string(n) + " = file.wav to [ATS]",
                          {}});
            }
        }
    }
}

// The plug-in the simulator loads reads this Tavrel.cfg.
void TrainChecker::CheckPlugin() {
    const PluginChoice& p = wiring.plugin;
    if (p.file.empty()) {
        if (wiring.trainFolder)
            ToConfig({0, Severity::Note, "no-plugin",
                      "the train folder has no ats.cfg, and no train.xml names a plug-in: the simulator loads its "
                      "default plug-in, and Tavrel never runs",
                      "write ats.cfg holding the one line Tavrel.dll", {}});
        return;
    }
    if (p.path.empty()) return;
    fs::path library(p.path);
    fs::path cfg = library;
    // The configuration is expected beside the library under the library's own name: Tavrel.dll
    // gives Tavrel.cfg, and a copy renamed Other.dll gives Other.cfg.
    cfg.replace_extension(".cfg");
    std::error_code ec;
    // equivalent compares the files themselves, so two spellings of one path still match. It
    // reports an error when a file is missing, hence exists first; ec keeps both from throwing on
    // such errors.
    if (fs::exists(cfg, ec) && fs::equivalent(cfg, config->file, ec)) return;
    if (!IsRegularFile(cfg.string()))
        Add(p.file, {p.line, Severity::Warning, "plugin-config-missing",
                     Quote(Name(p.path)) + " reads " + Quote(cfg.filename().string()) + " beside it, which is not there: " +
                         Quote(config->file) + " is never read, and every option keeps its default",
                     "name the configuration after the library: " + cfg.filename().string(), {}});
}

}  // namespace


bool IsTrainFolder(const std::string& folder) {
    for (const char* name : kTrainFiles)
        if (!FindInFolder(folder, name).empty()) return true;
    return false;
}


TrainWiring ReadTrainWiring(const std::string& folder, Host host) {
    TrainWiring w;
    // Stricter than IsTrainFolder, which accepts a folder for any one listed file. A folder with
    // only panel.xml is checked, but it gets no note about a missing ats.cfg.
    w.trainFolder = !FindInFolder(folder, "train.dat").empty() || !FindInFolder(folder, "train.xml").empty();
    w.plugin = ReadPluginChoice(folder, host);
    w.panel = ReadTrainPanel(folder);
    w.sounds = ReadTrainSounds(folder);
    return w;
}


// Works by adding to results: perhaps the configuration beside the plug-in, then one result per
// train file. Findings about keys go into the chosen configuration's own list instead. A folder
// that holds none of the train files leaves results as they were.
void CheckTrain(const std::string& folder, const CheckOptions& options, std::vector<CheckResult>& results) {
    if (!IsTrainFolder(folder)) return;
    TrainWiring wiring = ReadTrainWiring(folder, options.host);
    // The Tavrel.cfg beside the library the simulator loads, else the first one read;
    // a configuration in a subfolder beside that library is checked too.
    CheckResult* config = nullptr;
    if (!wiring.plugin.path.empty()) {
        fs::path cfg = fs::path(wiring.plugin.path).replace_extension(".cfg");
        std::error_code ec;
        // Matches by file identity, not by path text, so a configuration already checked under
        // another spelling is not checked a second time.
        for (CheckResult& r : results)
            if (r.opened && fs::exists(r.file, ec) && fs::exists(cfg, ec) && fs::equivalent(r.file, cfg, ec)) config = &r;
        if (!config && IsRegularFile(cfg.string())) {
            CheckResult beside = CheckConfigFile(cfg.string(), options);
            if (beside.opened) {
                results.push_back(std::move(beside));
                // Taken after push_back, which may move the whole vector and leave earlier
                // pointers into it dangling.
                config = &results.back();
            }
        }
    }
    // The fallback still lets the keys be held against the panel and the sounds, and CheckPlugin
    // can then say that the file beside the library is missing.
    if (!config)
        for (CheckResult& r : results)
            if (r.opened) {
                config = &r;
                break;
            }
    TrainChecker checker{folder, options, wiring, config, {}, {}, {}};
    std::string panelFragment = FindInFolder(folder, kPanelFragment);
    if (!panelFragment.empty()) checker.panelFragment = ReadPanelFragment(panelFragment);
    std::string soundFragment = FindInFolder(folder, kSoundFragment);
    if (!soundFragment.empty()) checker.soundFragment = ReadSoundFragment(folder, soundFragment);
    // What the readers found goes in first, so at equal lines it stays ahead of the checks' own
    // findings after the stable sort.
    for (const FileDiagnostic& f : wiring.plugin.findings) checker.Add(f.file, f.diagnostic);
    for (const FileDiagnostic& f : wiring.panel.findings) checker.Add(f.file, f.diagnostic);
    for (const FileDiagnostic& f : wiring.sounds.findings) checker.Add(f.file, f.diagnostic);
    // The checks dereference config without testing it, so they must stay inside this branch.
    // Without a configuration only the readers' findings are reported.
    if (config) {
        Writers w = WritersOf(*config);
        checker.CheckPlugin();
        checker.CheckPanelWrites(w);
        checker.CheckPanelReads(w);
        checker.CheckSounds(w);
        std::stable_sort(config->diagnostics.begin(), config->diagnostics.end(),
                         [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
    }
    std::vector<std::string> files = wiring.plugin.files;
    files.insert(files.end(), wiring.panel.files.begin(), wiring.panel.files.end());
    files.insert(files.end(), wiring.sounds.files.begin(), wiring.sounds.files.end());
    // A finding may name a file that no reader listed; without this step it would be lost.
    for (const auto& [file, list] : checker.byFile)
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    for (const std::string& file : files) {
        CheckResult r;
        r.file = file;
        r.opened = true;
        r.configuration = false;
        // Indexing creates an empty list for a file without findings, so that file still gets a
        // result.
        r.diagnostics = checker.byFile[file];
        std::stable_sort(r.diagnostics.begin(), r.diagnostics.end(),
                         [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
        // This may move the vector and leave config dangling, so config must not be used from this
        // loop on.
        results.push_back(std::move(r));
    }
}


const char* KeyName(int number) {
    // Both 0 and kOpenKeyLast are looked up; a number outside them gives an empty string rather
    // than null.
    if (number < 0 || number > kOpenKeyLast) return "";
    return kOpenKeyNames[number];
}

}  // namespace cli
