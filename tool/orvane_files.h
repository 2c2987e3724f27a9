// orvane_files.h — the cockpit view editor's own work, free of any window toolkit:
// the train folder it works on, the driver's eye position in train.dat, the view
// pitch in panel.cfg, the numbers typed into the text boxes and the line printed
// onto the window.
//
// Every file is named bare, so the editor works on the train folder that is the
// working directory (EnterTrainFolder makes a folder given on the command line the
// working directory). Failures come back as a message that names the file, what is
// wrong with it and the folder it was looked for in; the window shows it and ends
// the program. A click that finds nothing to write says so and leaves the file as
// it was.

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The window-level values. The eye position is held in metres (the file holds
// millimetres); the pitch is held as text, as read from panel.cfg or as written.
struct CockpitValues {
    double inx = 0.0;       // left/right offset, negative left, positive right
    double iny = 0.0;       // height of the eye
    double inz = 0.0;       // the third value: read, kept and written back, never shown
    std::string inPitch;    // view pitch
    // The texts the boxes were filled with from the files (BoxTexts). A box still
    // holding its text was not edited: an apply keeps what the file holds at the
    // click, so an edit made outside meanwhile is not undone.
    std::string boxX = {}, boxY = {}, boxPitch = {};
};

inline constexpr const char* kTrainFile = "train.dat";
// The temporary copies are named after these with the process and a count added
// ("train.tmp.4711-1"): each save makes one of its own, so two editors saving at once
// never move each other's partial copy into place.
inline constexpr const char* kTrainTemp = "train.tmp";
inline constexpr const char* kPanelFile = "panel.cfg";
inline constexpr const char* kPanelTemp = "panel.tmp";
inline constexpr const char* kPictureFile = "Panel.bmp";
// The newer panel file, read only for where it puts the eye on the panel picture.
inline constexpr const char* kPanel2File = "panel2.cfg";

// What the [This] section of panel2.cfg says about the eye, read as the simulator
// reads it (section and key names in any letter case and with blanks, ';' comments,
// the first of a repeated key). Origin is the point of the panel picture, in its
// pixels from the top left corner, that lies straight ahead of the driver's eye.
struct PanelThis {
    std::optional<double> originX, originY;     // both or neither
    std::string originProblem;  // why a written Origin is not two numbers, with its line
    bool hasCenter = false;
    std::string daytimeImage;   // as written, blanks aside
};

// The eye point and the horizon as the window draws them over the panel picture:
// a small cross at the eye point, a thin line across the picture through it.
struct EyeMarks {
    bool drawn = false;
    double x = 0.0, y = 0.0;    // in the pixels of Panel.bmp, from its top left corner
    std::string note;           // one line under the picture: where they come from, or why not
};

// No train.dat or panel.cfg comes near this; a larger file (or one that never ends)
// is refused instead of being read into memory.
inline constexpr std::size_t kLargestFile = std::size_t{16} << 20;

inline constexpr const char* kUsage =
    "Usage: Orvane [FOLDER]\n"
    "\n"
    "Edits the driver's eye position (the #COCKPIT section of train.dat) and the view\n"
    "pitch (the Pitch= line of panel.cfg) of the train in FOLDER, and shows Panel.bmp.\n"
    "Without FOLDER, the train in the current folder.\n"
    "\n"
    "  --help   show this text and end\n";

// What a start of the program asks for.
enum class Start {
    Open,       // open the window on the train folder (empty: the current one)
    Help,       // show kUsage and end
    Wrong,      // show the message and end with a failure
};

// What a click on Orvanes or Select View Pitch did to its file.
enum class Applied {
    Written,        // the file holds the new values (the message may add a note)
    NothingWritten, // the file has no place for them and is as it was (the message says why)
    Failed,         // the file is as it was or wholly the new version (the message says why)
};


// ---- entry points, in the order the window reaches them ----

// Reads the command line: an optional train folder, --help (or -h), and -- before
// a folder whose name begins with '-'. `folder` is set for Open, `message` for
// Wrong.
Start ReadCommandLine(int argc, const char* const* argv, std::string& folder, std::string& message);

// Makes `folder` the working directory. Returns false with `error` naming the
// folder (as an absolute path) and why it cannot be entered.
[[nodiscard]] bool EnterTrainFolder(const std::string& folder, std::string& error);

// Panel.bmp is there and is a file, not a pipe or a device a toolkit would hang
// on. Returns false with `error` set otherwise.
[[nodiscard]] bool CheckPicture(std::string& error);

// Reads panel.cfg, then train.dat, into `v`: the last pitch key line and the three
// values after the last #COCKPIT line (divided by 1000). A file without any such
// line leaves its values as they were. Returns false with `error` set when a file
// cannot be read or a section is not followed by three numbers.
[[nodiscard]] bool ReadCurrentValues(CockpitValues& v, std::string& error);

// Where the eye point and the horizon fall on Panel.bmp (of the size given), as far
// as the train's files tell it: from the Origin of panel2.cfg when the simulator
// uses that file and its DaytimeImage is Panel.bmp, or a picture of exactly Panel.bmp's
// size (its BMP or PNG header is read). Otherwise nothing is drawn and the note says
// why; with only panel.cfg it gives the view pitch the simulator takes from `v`'s
// Pitch= value. Never fails and never waits: a panel file that is a pipe, a device,
// too large or binary is passed over, and the note says so.
EyeMarks ReadEyeMarks(const CockpitValues& v, int pictureWidth, int pictureHeight);

// Takes the left/right and height texts typed by the user into `v`, then rewrites
// train.dat with the new eye position after every #COCKPIT line. train.dat is
// replaced in one step from its complete copy train.tmp, so on any failure it is
// either untouched or wholly the new version; train.tmp is gone afterwards. A
// train.dat without a #COCKPIT line is not touched (NothingWritten), and `v` keeps
// its values unless the file was written.
[[nodiscard]] Applied ApplyEyePosition(CockpitValues& v, std::string_view xText,
                                       std::string_view yText, std::string& message);

// Takes the pitch text typed by the user into `v`, then rewrites every Pitch= and
// pitch= line of panel.cfg through panel.tmp, in the same way as train.dat.
[[nodiscard]] Applied ApplyPitch(CockpitValues& v, std::string_view pitchText, std::string& message);

// The caption of the box that shows an apply's message about `file`: "Orvane:
// nothing written to train.dat", or "Orvane: train.dat written" for a note.
std::string NoticeCaption(Applied applied, const char* file);

// The line printed onto the window under four empty lines.
std::string ShownLine(const CockpitValues& v);

// The texts the three boxes show for the values read from the files (left/right and
// height in metres, the pitch as panel.cfg has it), remembered in `v` as the boxes'
// own. A box whose text is `current` (as the user left it) and differs from what it
// was filled with keeps it: FillBox gives the text a box is to show.
void BoxTexts(CockpitValues& v);
std::string FillBox(const std::string& current, const std::string& filledWith, const std::string& fresh);

// The number a box holds: the whole text, blanks around it aside, is a plain
// decimal number ([sign] digits [. digits] [e [sign] digits]) of a finite value.
// Returns false with `why` saying what is wrong ("-O.1", a decimal comma in "0,6").
[[nodiscard]] bool BoxNumber(std::string_view text, const char* what, double& value, std::string& why);

// `message` followed by a line naming the train folder (the working directory) in
// which the files were looked for.
std::string NamingTheFolder(const std::string& message);


// ---- the pieces, each free of the file system ----

// The number at the start of a text box: leading blanks skipped, then the longest
// beginning of the form [sign] digits [. digits] [e [sign] digits]; 0 when there is
// none. Trailing characters are ignored. A number too large for a double gives an
// infinity (the apply functions refuse it).
double NumberFromText(std::string_view text);

// A plain decimal number with '.' and at most 15 significant digits, no exponent
// and no trailing zeros: 1100 for 1.1 * 1000, 0.00025, -0.2, 0.
std::string FormatNumber(double x);

// Text from a file as a message shows it: a NUL as \0, another control character
// as \xNN (tabs stay), cut after `longest` bytes with "..." so that a long line
// does not fill the box.
std::string Printable(std::string_view text, std::size_t longest = 60);

// The new content of train.dat for the given content: every line ends in CR LF and
// each #COCKPIT line is followed by its three fields, one a line: the left/right
// value and the height given (in metres, written in millimetres) in place of those
// that stood there, and the field that stood there for one not given and for the
// third value. A UTF-8 byte-order mark at the start is kept. Returns false with
// `error` set when a section is followed by fewer than three fields.
[[nodiscard]] bool RewriteTrainDat(std::string_view content, std::optional<double> x, std::optional<double> y,
                                   std::string& out, std::string& error);

// The new content of panel.cfg: every line ends in CR LF and every pitch key line
// (the key "Pitch" in any letter case, blanks around it and the '=' allowed, as the
// simulator reads it) holds its key and '=' as they stood, then `pitch` (one blank
// before a number that is not negative where none stood) and any ';' comment of
// the line; a byte-order mark at the start is kept. Cannot fail.
std::string RewritePanelCfg(std::string_view content, double pitch);

// Whether the content has a place for the new values: a #COCKPIT line, a Pitch= or
// pitch= line (a byte-order mark before the first line aside).
bool HasCockpitSection(std::string_view content);
bool HasPitchLine(std::string_view content);

// Read the values out of the given file content into `v`, as ReadCurrentValues
// does for the files (ReadTrainDat fails as it does).
[[nodiscard]] bool ReadTrainDat(std::string_view content, CockpitValues& v, std::string& error);
void ReadPanelCfg(std::string_view content, CockpitValues& v);

// The [This] section of panel2.cfg's content. Origin must be two numbers separated
// by a comma ("512, 300"); anything else leaves it unset with `originProblem` set.
PanelThis ReadPanel2This(std::string_view content);

// The width and height of a BMP or PNG picture from the first bytes of its file, or
// nothing for another kind or a header that makes no sense.
std::optional<std::pair<int, int>> PictureSize(std::string_view head);

// Whether a DaytimeImage names Panel.bmp in the train folder (letter case, a
// leading ".\" or "./" aside).
bool NamesThePicture(std::string_view daytimeImage);

// The marks for a panel2.cfg read into `t`, over Panel.bmp of the given size;
// `daytimeSize` is the size of the picture DaytimeImage names when that is another
// file and its size could be read.
EyeMarks MarksFromPanel2(const PanelThis& t, int pictureWidth, int pictureHeight,
                         std::optional<std::pair<int, int>> daytimeSize);

// The view pitch the simulator takes from panel.cfg's Pitch= value, atan(Pitch)
// less 11 degrees, as a sentence ("View pitch -19.5 degrees."); empty when the value
// is not a plain number (or there is no Pitch= line).
std::string ViewPitchNote(std::string_view pitchText);
