// orvane_layout.h — the editor's one window as both toolkits build it: captions,
// fonts, colours and places of the controls, in twips (15 twips to a pixel).

#pragma once

inline constexpr const char* kWindowCaption = "Orvane";
inline constexpr const char* kHelpCaption = "Orvane help";  // the box that shows --help
inline constexpr int kWrongCommandLine = 2;                 // exit status, as usage errors go
inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kWindowWidthTwips = 8850;
inline constexpr int kWindowHeightTwips = 10860;
inline constexpr unsigned char kCyan[3] = {0, 255, 255};    // window and most labels
inline constexpr int kEmptyLinesBeforeValues = 4;           // printed before the values line

// The eye point (a cross, arms of kMarkArm pixels) and the horizon over the panel
// picture, and the gap between the picture and the line under it that says where
// they come from.
inline constexpr unsigned char kMarkColour[3] = {255, 0, 255};
inline constexpr int kMarkArm = 6;
inline constexpr int kMarkLineWidth = 2;
inline constexpr int kNoteGap = 4;

constexpr int Pixels(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

// Arial 14.25 pt bold (the window's own), Arial 9.75 pt, MS Sans Serif 9.75 pt;
// in pixels at 96 dots per inch.
enum class Typeface { Window, Note, Button };
struct FontStyle {
    const char* face;
    int pixels;
    bool bold;
};
inline constexpr FontStyle kFonts[] = {
    {"Arial", 19, true},
    {"Arial", 13, false},
    {"MS Sans Serif", 13, false},
};
constexpr const FontStyle& FontOf(Typeface f) { return kFonts[static_cast<int>(f)]; }

enum class Kind { Button, Label, TextBox, Picture };

// A control's look. Labels without `cyan` have the system's face colour; a label
// that is `autoSize` takes the width and height of its caption.
struct ControlLayout {
    const char* name;
    Kind kind;
    int left, top, width, height;   // twips
    const char* caption;            // or the text box's initial text
    Typeface font;
    bool cyan;
    bool centred;
    bool autoSize;
};

enum Control { Exit, Label1, Flicht, Pitch, Label5, Label6, Xin, Yin, Ptch, Label3, Label2,
               Picture1, kControlCount };

inline constexpr ControlLayout kControls[kControlCount] = {
    {"Exit", Kind::Button, 7020, 120, 1215, 495, "Exit", Typeface::Button, false, true, false},
    {"Label1", Kind::Label, 1080, 180, 5535, 375, "Click to See  Current Panal cfg Values",
     Typeface::Window, false, false, false},
    {"Flicht", Kind::Label, 1819, 975, 2055, 330, "Orvanes", Typeface::Window, false, false, true},
    {"Pitch", Kind::Label, 5021, 975, 2370, 330, "Select View Pitch", Typeface::Window, false, false,
     true},
    {"Label5", Kind::Label, 2239, 600, 1215, 375, "1", Typeface::Window, true, true, false},
    {"Label6", Kind::Label, 5599, 600, 1215, 375, "2", Typeface::Window, true, true, false},
    {"xin", Kind::TextBox, 1459, 1680, 1215, 480, "0", Typeface::Window, false, true, false},
    {"yin", Kind::TextBox, 2899, 1680, 1215, 480, "15", Typeface::Window, false, true, false},
    {"ptch", Kind::TextBox, 5599, 1680, 1215, 480, "-.15", Typeface::Window, false, true, false},
    {"Label3", Kind::Label, 1459, 2280, 2895, 1095,
     "Enter new values for L/R and Height ( in Meters). Click on Orvanes to apply. "
     "For L/R, - = Left, + = Rignt ",
     Typeface::Note, true, false, false},
    // Wider and taller than the form's 2295 x 1215, which cut its last words off
    // where the fonts are broader (under Wine).
    {"Label2", Kind::Label, 5059, 2280, 3600, 1305,
     "Enter a new value for view pitch in box above. Click on Select View Pitch to apply.  "
     "0 = Straight view. -.15 is good for 20 meters.",
     Typeface::Note, true, false, false},
    {"Picture1", Kind::Picture, 960, 3600, 7335, 3615, "", Typeface::Window, true, false, true},
};
