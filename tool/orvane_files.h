// orvane_files.h — the cockpit view editor's own work, free of any window toolkit:
// the driver's eye position in train.dat, the view pitch in panel.cfg, the numbers
// typed into the text boxes and the line printed onto the window.
//
// Every file is named bare, so the editor works on the train folder that is the
// working directory. Failures come back as a message that names the file and what
// is wrong in it; the window shows it and ends the program.

#pragma once

#include <string>
#include <string_view>

// The window-level values. The eye position is held in metres (the file holds
// millimetres); the pitch is held as text, as read from panel.cfg or as written.
struct CockpitValues {
    double inx = 0.0;       // left/right offset, negative left, positive right
    double iny = 0.0;       // height of the eye
    double inz = 0.0;       // the third value: read, kept and written back, never shown
    std::string inPitch;    // view pitch
};

inline constexpr const char* kTrainFile = "train.dat";
inline constexpr const char* kTrainTemp = "train.tmp";
inline constexpr const char* kPanelFile = "panel.cfg";
inline constexpr const char* kPanelTemp = "panel.tmp";
inline constexpr const char* kPictureFile = "Panel.bmp";


// ---- entry points, in the order the window reaches them ----

// Reads panel.cfg, then train.dat, into `v`: the last pitch key line and the three
// values after the last #COCKPIT line (divided by 1000). A file without any such
// line leaves its values as they were. Returns false with `error` set when a file
// cannot be read or a section is not followed by three numbers.
[[nodiscard]] bool ReadCurrentValues(CockpitValues& v, std::string& error);

// Takes the left/right and height texts typed by the user into `v`, then rewrites
// train.dat with the new eye position after every #COCKPIT line. train.dat is
// replaced in one step from its complete copy train.tmp, so on any failure it is
// either untouched or wholly the new version; train.tmp is gone afterwards.
[[nodiscard]] bool ApplyEyePosition(CockpitValues& v, std::string_view xText,
                                    std::string_view yText, std::string& error);

// Takes the pitch text typed by the user into `v`, then rewrites every Pitch= and
// pitch= line of panel.cfg through panel.tmp, in the same way as train.dat.
[[nodiscard]] bool ApplyPitch(CockpitValues& v, std::string_view pitchText, std::string& error);

// The line printed onto the window under four empty lines.
std::string ShownLine(const CockpitValues& v);


// ---- the pieces, each free of the file system ----

// The number at the start of a text box: leading blanks skipped, then the longest
// beginning of the form [sign] digits [. digits] [e [sign] digits]; 0 when there is
// none. Trailing characters are ignored. A number too large for a double gives an
// infinity (the apply functions refuse it).
double NumberFromText(std::string_view text);

// A plain decimal number with '.' and at most 15 significant digits, no exponent
// and no trailing zeros: 1100 for 1.1 * 1000, 0.00025, -0.2, 0.
std::string FormatNumber(double x);

// The new content of train.dat for the given content: every line ends in CR LF and
// each #COCKPIT line is followed by the three values of `v` in millimetres, in
// place of the three fields that stood there. Returns false with `error` set when a
// section is followed by fewer than three fields.
[[nodiscard]] bool RewriteTrainDat(std::string_view content, const CockpitValues& v,
                                   std::string& out, std::string& error);

// The new content of panel.cfg: every line ends in CR LF and every Pitch= or pitch=
// line holds the key followed by `pitch` (one blank before a number that is not
// negative). Cannot fail.
std::string RewritePanelCfg(std::string_view content, double pitch);

// Read the values out of the given file content into `v`, as ReadCurrentValues
// does for the files (ReadTrainDat fails as it does).
[[nodiscard]] bool ReadTrainDat(std::string_view content, CockpitValues& v, std::string& error);
void ReadPanelCfg(std::string_view content, CockpitValues& v);
