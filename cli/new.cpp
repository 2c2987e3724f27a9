// new.cpp — `tavrel new FOLDER --systems aws,tpws,vigilance,...`: writes a commented
// starting Tavrel.cfg for the chosen systems, its panel and sound indices chosen to
// clash with nothing the folder's panel, animated objects and sounds already use, and
// beside it a panel2.cfg fragment and a sound.cfg [ATS] fragment wired to the same
// indices, for the author to paste in. It never writes over a file that is there.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "host_abi.h"
#include "options.h"
#include "text_file.h"
#include "train.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFirstIndex = 10;   // below this the simulator's default sounds lie, and authors' habits

// One setting a system needs: a fixed value, a panel index, a sound index or a key.
struct Part {
    const char* key;
    char kind;             // 'v' value, 'p' panel index, 's' sound index, 'k' key number
    const char* value;     // 'v': the value; 'k': the key number; 'p'/'s': what follows the index ("" or ",500")
    const char* comment;   // the line above it
    const char* element;   // 'p': PilotLamp, DigitalNumber or Needle; 's': the sound file's name
    const char* image;     // 'p': the element's image
};

// One system that can be asked for. The name has to be in lower case, because RunNew lowers the
// word given before comparing; the title goes into the comments of the written files.
struct TrainSystem {
    const char* name;
    const char* title;
    // Settings are written in this order, and indices are handed out in the same order.
    std::vector<Part> parts;
};

// The systems `tavrel new` knows; aws and tpws share the `system` key, written once.
const std::vector<TrainSystem>& Systems() {
    // Built once and kept for the life of the program. RunNew stores pointers to these elements
    // and compares them, so the list must not be returned as a copy.
    static const std::vector<TrainSystem> systems = {
        {"aws", "AWS (automatic warning system)",
         {{"awsindicator", 'p', "", "the AWS sunflower: black, then yellow after a warning is acknowledged", "PilotLamp",
           "aws_sunflower.png"},
          {"awswarningsound", 's', "", "the AWS horn, looping until the driver acknowledges", "aws_horn.wav", ""},
          {"awsclearsound", 's', "", "the AWS bell at a clear signal", "aws_bell.wav", ""},
          {"awsacknowledgekey", 'k', "0", "key S acknowledges a warning", "", ""},
          {"awsdelay", 'v', "2500", "2.5 s to acknowledge before the brake applies", "", ""}}},
        {"tpws", "TPWS (train protection and warning system)",
         {{"tpwsindicator", 'p', ",500", "the TPWS brake demand lamp, flashing every 500 ms", "PilotLamp", "tpws_brake.png"},
          {"tpwsindicator2", 'p', ",500", "the TPWS temporary isolation / override lamp", "PilotLamp", "tpws_override.png"},
          {"tpwswarningsound", 's', "", "the TPWS brake demand alarm", "tpws_alarm.wav", ""},
          {"tpwsoverridekey", 'k', "1", "key A1 overrides a train stop (key S also resets, by default)", "", ""}}},
        {"vigilance", "driver vigilance device",
         {{"vigilance", 'v', "1", "switches the vigilance device on", "", ""},
          {"vigilancelamp", 'p', "", "the vigilance lamp, lit when the driver has not acted for the interval",
           "PilotLamp", "vigilance.png"},
          {"vigilancealarm", 's', "", "the vigilance alarm, after vigilancedelay1", "vigilance_alarm.wav", ""},
          {"vigilancekey", 'k', "2", "key A2 is the vigilance button", "", ""},
          {"vigilanceinterval", 'v', "60000", "60 s without driver activity before the lamp", "", ""}}},
        {"overspeed", "overspeed control",
         {{"overspeedcontrol", 'v', "1", "switches the overspeed control on", "", ""},
          {"warningspeed", 'v', "105", "km/h: lamp and alarm from here", "", ""},
          {"overspeed", 'v', "115", "km/h: full service brake from here", "", ""},
          {"safespeed", 'v', "100", "km/h: released at or below", "", ""},
          {"overspeedindicator", 'p', "", "the overspeed lamp", "PilotLamp", "overspeed.png"},
          {"overspeedalarm", 's', "", "the overspeed alarm", "overspeed_alarm.wav", ""}}},
        {"doors", "door lamps",
         {{"doorindicator", 'p', "", "the left door lamp; the right one is the next index", "PilotLamp", "door.png"}}},
        {"reverser", "reverser readout",
         {{"reverserindex", 'p', "", "the reverser: 0 neutral, 1 forward, 2 backward (one frame each)", "DigitalNumber",
           "reverser.png"}}},
        {"pzb90", "PZB90",
         {{"pzb90", 'v', "1", "switches PZB90 on", "", ""},
          {"pzb90bluelamp", 'p', "", "the blue lamp", "PilotLamp", "pzb_blue.png"},
          {"pzb90yellowlamp", 'p', "", "the yellow lamp", "PilotLamp", "pzb_yellow.png"},
          {"pzb90redlamp", 'p', "", "the red lamp", "PilotLamp", "pzb_red.png"},
          {"pzb90key", 'k', "3", "key B1 acknowledges", "", ""},
          {"pzb90sound", 's', "", "the PZB sound", "pzb.wav", ""}}},
        {"wipers", "wipers",
         {{"wiperindex", 'p', "", "the wiper arm's position, 0 to 100", "Needle", "wiper_arm.png"},
          {"wiperonkey", 'k', "5", "key C1 moves the wiper switch up", "", ""},
          {"wiperoffkey", 'k', "6", "key C2 moves it down", "", ""},
          {"wipersound", 's', "", "the wiper's sweep", "wiper.wav", ""}}},
    };
    return systems;
}

// Both are required options, so RunNew gets a folder and at least one system word.
struct NewArgs {
    std::string folder;
    std::vector<std::string> systems;
};

// The next index from kFirstIndex that nobody uses, marked used.
int Next(std::set<int64_t>& used) {
    // Starts from the bottom on each call and fills gaps: with 10, 11 and 13 used it gives 12,
    // then 14. Panel and sound indices are kept in separate sets, so the same number may be handed
    // out once in each.
    int64_t n = kFirstIndex;
    while (used.count(n)) ++n;
    used.insert(n);
    return static_cast<int>(n);
}

// Writes one panel element for the fragment. The subject is "ats" and the same index that goes
// into Tavrel.cfg, which is what ties the lamp to the key; location and image are for the author
// to adapt.
std::string ElementText(const Part& p, int index, const std::string& title) {
    std::ostringstream os;
    os << "; " << title << ": " << p.key << "=" << index << " in Tavrel.cfg\n[" << p.element << "]\n"
       << "Subject = ats" << index << "\nLocation = 0, 0\nDaytimeImage = " << p.image << "\n";
    // The element is compared as a std::string, since comparing two char pointers would compare
    // addresses and not the text.
    if (std::string(p.element) == "DigitalNumber") os << "Interval = 24\n";
    // The range 0 to 100 matches the wiper arm's position, the one Needle in the table; the angles
    // spread it over 90 degrees.
    if (std::string(p.element) == "Needle") os << "Minimum = 0\nMaximum = 100\nInitialAngle = -45\nLastAngle = 45\n";
    return os.str();
}

// Works in three stages: refuse what cannot be done, put the three texts together in memory, then
// write them. An unknown system or an existing file therefore stops the run before anything on
// disk is changed.
int RunNew(const NewArgs& args) {
    std::vector<const TrainSystem*> chosen;
    for (const std::string& word : args.systems) {
        // Lowering the word makes "AWS" and "aws" the same system.
        std::string name = cli::Lower(word);
        auto it = std::find_if(Systems().begin(), Systems().end(), [&](const TrainSystem& s) { return name == s.name; });
        if (it == Systems().end()) {
            // The list in the message comes from the table, so a system added there shows up here
            // without further work.
            std::string known;
            for (const TrainSystem& s : Systems()) known += (known.empty() ? "" : ", ") + std::string(s.name);
            std::cerr << "tavrel new: '" << word << "' is not a system tavrel new knows (" << known << ")\n";
            return 2;
        }
        // A system named twice is taken once; otherwise its keys would be written twice with
        // different indices. The others keep the order in which they were given.
        if (std::find(chosen.begin(), chosen.end(), &*it) == chosen.end()) chosen.push_back(&*it);
    }
    const std::string& folder = args.folder;
    // With an error code passed, the filesystem calls report failure through it and do not throw.
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
        std::cerr << "tavrel new: " << folder << " is not a folder\n";
        return 2;
    }
    const std::string config = cli::JoinPath(folder, "Tavrel.cfg");
    const std::string panelFragment = cli::JoinPath(folder, cli::kPanelFragment);
    const std::string soundFragment = cli::JoinPath(folder, cli::kSoundFragment);
    // All three names are looked for before the first file is written, so a fragment left from an
    // earlier run cannot stop the work halfway.
    for (const std::string& name : {std::string("Tavrel.cfg"), std::string(cli::kPanelFragment), std::string(cli::kSoundFragment)}) {
        std::string there = cli::FindInFolder(folder, name);
        if (!there.empty()) {
            std::cerr << "tavrel new: " << there << " is there already; tavrel new writes over no file\n";
            return 2;
        }
    }
    // The result is not tested here: if the folder could not be made, opening the first file in it
    // fails and the message about writing is given.
    fs::create_directories(folder, ec);
    // What the folder already uses: the entries its panel and objects read, its sounds.
    cli::TrainWiring wiring = cli::ReadTrainWiring(folder, cli::Host::Classic);
    // Indices that the panel and sounds already use go into these sets before the first call of
    // Next, which then steps around them and adds its own.
    std::set<int64_t> panelUsed;
    std::set<int64_t> soundUsed;
    for (const cli::EntryRead& e : wiring.panel.reads) panelUsed.insert(e.index);
    for (const auto& [n, entry] : wiring.sounds.entries) soundUsed.insert(n);

    // The two flags decide the shared system key, which is why it is written once ahead of the
    // sections and is missing from the parts of both systems.
    bool aws = std::any_of(chosen.begin(), chosen.end(), [](const TrainSystem* s) { return std::string(s->name) == "aws"; });
    bool tpws = std::any_of(chosen.begin(), chosen.end(), [](const TrainSystem* s) { return std::string(s->name) == "tpws"; });
    std::ostringstream cfg;
    std::ostringstream panel;
    std::ostringstream sound;
    cfg << "; Tavrel.cfg written by tavrel new for: ";
    for (std::size_t i = 0; i < chosen.size(); ++i) cfg << (i ? ", " : "") << chosen[i]->title;
    // The rule on empty lines also binds the code below: sections of this file are parted by a
    // line with a lone ';', while the panel fragment uses real empty lines.
    cfg << ".\n; One setting per line, no empty lines (with LF line ends an empty line ends the reading);\n"
           "; lines beginning with ';' are comments. 'tavrel keys' explains every key.\n"
           "; The panel indices below are the 'atsN' subjects of Tavrel.panel2.cfg, the sound indices\n"
           "; the lines of Tavrel.sound.cfg: paste those into panel2.cfg and sound.cfg, then run\n"
           "; 'tavrel check' on the folder.\n";
    panel << "; Tavrel.panel2.cfg, written by tavrel new: the panel elements of Tavrel.cfg's panel indices.\n"
             "; Paste them into panel2.cfg, draw the images and set each Location.\n";
    sound << "; Tavrel.sound.cfg, written by tavrel new: the plug-in sounds of Tavrel.cfg's sound indices.\n"
             "; Paste the lines into the [ATS] section of sound.cfg and record the sounds.\n[ATS]\n";
    if (aws || tpws)
        cfg << ";\n; ---- which of AWS and TPWS run ----\n; "
            << (aws && tpws ? "2: AWS with the full TPWS" : aws ? "1: AWS alone" : "3: the TPWS train stop alone")
            << "\nsystem=" << (aws && tpws ? 2 : aws ? 1 : 3) << "\n";
    for (const TrainSystem* s : chosen) {
        cfg << ";\n; ---- " << s->title << " ----\n";
        for (const Part& p : s->parts) {
            // The comment line and the start of the setting are the same for every kind; the
            // switch only supplies what follows the '='.
            cfg << "; " << p.comment << "\n" << p.key << "=";
            switch (p.kind) {
            case 'v':
            // Fixed values and key numbers are both copied as they stand in the table.
            case 'k': cfg << p.value << "\n"; break;
            case 'p': {
                // The index is taken once and used in both files, so the setting and the element's
                // subject agree.
                int index = Next(panelUsed);
                cfg << index;
                panel << "\n" << ElementText(p, index, s->title);
                // This key has two lamps, so it takes a second index and a second element. With
                // nothing used yet and doors alone, the line reads doorindicator=10,11.
                if (std::string(p.key) == "doorindicator") {
                    int right = Next(panelUsed);
                    cfg << "," << right;
                    panel << "\n" << ElementText(p, right, s->title + std::string(" (right)"));
                }
                // What follows the index comes last: ",500" turns index 10 into
                // tpwsindicator=10,500, and an empty text adds nothing.
                cfg << p.value << "\n";
                break;
            }
            case 's': {
                // With no sounds used yet, aws gives awswarningsound=10 and awsclearsound=11, and
                // the fragment gets "10 = aws_horn.wav" and "11 = aws_bell.wav".
                int index = Next(soundUsed);
                cfg << index << p.value << "\n";
                sound << "; " << p.key << "=" << index << " in Tavrel.cfg\n" << index << " = " << p.element << "\n";
                break;
            }
            }
        }
    }
    auto write = [](const std::string& path, const std::string& text) {
        // Binary mode keeps the line ends as plain LF on Windows too, the case the header comment
        // of the configuration speaks of.
        std::ofstream out(path, std::ios::binary);
        out << text;
        return static_cast<bool>(out);
    };
    // The files are written in this order, and the first that fails ends the chain, so the later
    // ones are not attempted.
    if (!write(config, cfg.str()) || !write(panelFragment, panel.str()) || !write(soundFragment, sound.str())) {
        std::cerr << "tavrel new: cannot write into " << folder << "\n";
        return 2;
    }
    std::cout << "wrote " << config << "\nwrote " << panelFragment << " (paste into panel2.cfg)\nwrote " << soundFragment
              << " (paste into the [ATS] section of sound.cfg)\nthen: tavrel check " << folder << "\n";
    return 0;
}

}  // namespace


void SetupNewCommand(CLI::App& command) {
    auto args = std::make_shared<NewArgs>();
    std::string known;
    // Joined with a bare comma, the form that --systems takes, so the list in the help can be
    // copied straight into the command.
    for (const TrainSystem& s : Systems()) known += (known.empty() ? "" : ",") + std::string(s.name);
    command.footer("Systems: " + known + ".\nIt writes over no file. Exit status: 0 written, 2 not (a file is there, "
                   "or a usage error).");
    command.add_option("FOLDER", args->folder, "the train folder")->required();
    // The delimiter splits "aws,tpws" into two words. Their spelling is not checked here but in
    // RunNew, which can then name the systems it knows.
    command.add_option("--systems", args->systems, "the systems, separated by ','")->delimiter(',')->required();
    // The callback holds args by value, which keeps the parsed options alive after this function
    // returns, and passes the result on through ExitStatus.
    command.callback([args] { ExitStatus() = RunNew(*args); });
}
