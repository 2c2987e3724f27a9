// drive_train.cpp — what a drive knows of the train's Tavrel.cfg: which configuration
// key points at each panel and sound entry, read with the plug-in's own reader, so
// the timeline and the expect lines can name entries as the author configured them.

#include <algorithm>
#include <vector>

#include "confload.h"
#include "drive.h"
#include "options.h"
#include "windshield.h"

namespace drive {

namespace {

// Adds a name to an index's slot, with "/" between names. The range test comes first because
// names[index] would create an entry. A name the slot already contains is left out, so two keys of
// one system on the same index show that system once.
void Name(std::map<int, std::string>& names, int index, const std::string& name) {
    if (index < 0 || index >= kArraySize) return;
    std::string& slot = names[index];
    if (slot.find(name) != std::string::npos) return;
    slot += (slot.empty() ? "" : "/") + name;
}

// Records every panel and sound index of one key's value list.
void NameList(TrainNames& out, int key, const PLUGIN_OPTION& head) {
    const int count = ListCount(head);
    for (int position = 0; position < count; ++position) {
        char role = cli::RoleAt(key, position);
        if (role != 'p' && role != 's') continue;
        int value = ListAt(head, position);
        // The first value goes by the bare key, later ones by '#' and their place counted from 1:
        // position 1 of a key becomes the key with #2.
        std::string name = cli::Info(key).name;
        if (position > 0) {
            name += '#';
            name += std::to_string(position + 1);
        }
        bool used = value >= 0 && value < kArraySize;
        // An index out of range is still recorded, as -1, so that ResolveNames can tell a key that
        // is not set from a name that does not exist.
        out.pointers[name] = TrainNames::Pointer{role, used ? value : -1};
        if (!used) continue;
        Name(role == 'p' ? out.panel : out.sound, value, name);
        Name(role == 'p' ? out.panelSystem : out.soundSystem, value, cli::Info(key).system);
    }
}

// The key of the train that is nearest in spelling to `name` (fewest letters added,
// dropped or changed), "" for none.
std::string NearestKey(const TrainNames& names, const std::string& name) {
    std::string nearest;
    std::size_t best = std::string::npos;
    for (const auto& [candidate, pointer] : names.pointers) {
        const std::string& a = name;
        const std::string& b = candidate;
        // One row of the edit distance table is kept: after round i, row[j] is the cost of turning
        // the first i letters of name into the first j of candidate.
        std::vector<std::size_t> row(b.size() + 1);
        for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i) {
            std::size_t diagonal = row[0];
            row[0] = i;
            for (std::size_t j = 1; j <= b.size(); ++j) {
                std::size_t up = row[j];
                // The three choices are to drop a letter, add one, or change or keep one; diagonal
                // is the value of row[j - 1] before this round overwrote it. For "ab" against "b"
                // the last cell goes 1, 1, 1: one letter dropped.
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
                diagonal = up;
            }
        }
        // On a tie the first candidate met stays. There is no upper limit, so the result is empty
        // only if the train has no pointers.
        if (row[b.size()] < best) {
            best = row[b.size()];
            nearest = candidate;
        }
    }
    return nearest;
}

}  // namespace


// Works through the global options: they are loaded, copied into out as names and numbers, and
// scrapped again before the return, so the copying has to stay between the two ScrapConfig calls.
TrainNames ReadTrainNames(const std::string& path) {
    TrainNames out;
    ScrapConfig();
    SetDefaults();
    ReadConfigFile(path.c_str(), nullptr);
    for (int key = 0; key < kOptionCount; ++key) {
        NameList(out, key, gOpts[key]);
        out.settings[cli::Info(key).name] = ListAt(gOpts[key], 0);
    }
    // The cab mode entry is looked up by name in the dictionary, outside the gOpts loop; when it
    // is absent nothing is recorded for it.
    PLUGIN_OPTION cabmode{0, nullptr};
    if (getFromDictionary(cabmode, kCabModeName)) NameList(out, cli::kCabMode, cabmode);
    // The rain drops take consecutive panel entries from dropstartindex on.
    int drops = Opt(Option::numberofdrops);
    if (drops > kDropSpots) drops = kDropSpots;
    for (int k = 0; k < drops; ++k) {
        // The sum is taken in 64 bits because a start index near the top of int would overflow.
        // With start index 254 and 4 drops, drop1 and drop2 get 254 and 255 and the other two are
        // skipped.
        int64_t index = static_cast<int64_t>(Opt(Option::dropstartindex)) + k;
        if (index < 0 || index >= kArraySize) continue;
        Name(out.panel, static_cast<int>(index), "drop" + std::to_string(k + 1));
        Name(out.panelSystem, static_cast<int>(index), cli::Info(cli::FindKey("numberofdrops")).system);
    }
    ScrapConfig();
    return out;
}


// Returns "" for a name that can be used, else the message to show. A key counts as usable here
// even when its index is -1; ResolveNames reports that case.
std::string EntryRefusal(const TrainNames& names, const std::string& name) {
    for (const char* prefix : {"panel ", "sound "}) {
        std::string p = prefix;
        if (name.compare(0, p.size(), p) != 0) continue;
        std::string n = name.substr(p.size());
        // The limit of three digits also keeps std::stoi from throwing on a huge number.
        bool digits = !n.empty() && n.size() <= 3 && n.find_first_not_of("0123456789") == std::string::npos;
        if (digits && std::stoi(n) < kArraySize) return "";
        return "'" + name + "': " + p + "takes an index from 0 to 255";
    }
    auto it = names.pointers.find(name);
    if (it != names.pointers.end()) return "";
    int key = cli::FindKey(name.substr(0, name.find('#')));
    if (key >= 0)
        return "'" + name + "' is a key of Tavrel.cfg, but not one that points at a panel or sound entry";
    std::string nearest = NearestKey(names, name);
    std::string why = "'" + name + "' is not a configuration key that points at a panel or sound entry, nor 'panel N' "
                      "or 'sound N'";
    if (!nearest.empty()) why += "; did you mean '" + nearest + "'?";
    return why;
}


// Fills in x.index for expectations given by key name; those given by index have an empty name and
// are passed over. A failed one adds a single error and the loop goes on, so one run reports them
// all.
void ResolveNames(Scenario& scenario, const TrainNames& names, std::vector<ScenarioError>& errors) {
    for (Event& e : scenario.events) {
        if (e.kind != EventKind::Expect) continue;
        Expectation& x = scenario.ExpectOf(e);
        if ((x.target != Target::Panel && x.target != Target::Sound) || x.name.empty()) continue;
        const char want = x.target == Target::Panel ? 'p' : 's';
        const char* what = want == 'p' ? "panel" : "sound";
        auto it = names.pointers.find(x.name);
        if (it == names.pointers.end()) {
            std::string base = x.name.substr(0, x.name.find('#'));
            int key = cli::FindKey(base);
            if (key < 0)
                errors.push_back({e.line, "'" + base + "' is not a configuration key; name a " + std::string(what) +
                                              " entry by its key (did you mean '" + NearestKey(names, x.name) +
                                              "'?) or by its index"});
            else
                errors.push_back({e.line, "'" + x.name + "' does not point at a panel or sound entry"});
            continue;
        }
        // The role is compared before the index, so a sound key written as a panel entry gets the
        // advice to write "sound" even if it is also unset.
        if (it->second.role != want) {
            errors.push_back({e.line, "'" + x.name + "' points at a " + (want == 'p' ? "sound" : "panel") +
                                          " entry: write '" + (want == 'p' ? "sound " : "panel ") + x.name + "'"});
            continue;
        }
        if (it->second.index < 0) {
            errors.push_back({e.line, "'" + x.name + "' is not set to a " + std::string(what) +
                                          " index in the train's Tavrel.cfg, so there is nothing to look at"});
            continue;
        }
        x.index = it->second.index;
    }
}

}  // namespace drive
