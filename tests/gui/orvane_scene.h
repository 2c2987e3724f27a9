// orvane_scene.h — what the window tests share: a train folder as a driver has
// it, and the points of the window a user clicks, taken from the layout table.

#pragma once

#include <string>

#include "desktop.h"
#include "orvane_layout.h"

inline constexpr const char* kTrainBefore =
    "; test train\r\n#COCKPIT\r\n1100\r\n2600\r\n500\r\n\r\n#DEVICE\r\n0\r\n";
inline constexpr const char* kTrainAfter =
    "; test train\r\n#COCKPIT\r\n250\r\n1500\r\n500\r\n\r\n#DEVICE\r\n0\r\n";
inline constexpr const char* kPanelBefore = "[View]\nPitch=-0.15\nResolution=1024";
inline constexpr const char* kPanelAfter = "[View]\r\nPitch=-0.2\r\nResolution=1024\r\n";

// A train whose train.dat has no #COCKPIT section and whose panel.cfg has no
// Pitch= line: a click finds nowhere to write, and both stay byte for byte.
inline constexpr const char* kTrainWithoutCockpit = "; test train\n#DEVICE\n0\n";
inline constexpr const char* kPanelWithoutPitch = "[View]\nResolution=1024\n";

// The captions of the boxes that say so.
inline const std::string kNothingWrittenToTrain = "Orvane: nothing written to train.dat";
inline const std::string kNothingWrittenToPanel = "Orvane: nothing written to panel.cfg";

// train.dat, panel.cfg and a picture as Panel.bmp.
inline void StockTrainFolder(const TrainFolder& folder) {
    folder.Write("train.dat", kTrainBefore);
    folder.Write("panel.cfg", kPanelBefore);
    folder.WritePicture("Panel.bmp", 160, 90);
}

struct Point {
    int x, y;
};

// Where a user clicks a control: its middle, or near the start of a label that
// takes the size of its caption.
inline Point ClickPoint(Control c) {
    const ControlLayout& s = kControls[c];
    if (s.autoSize) return {Pixels(s.left) + 15, Pixels(s.top) + 10};
    return {Pixels(s.left + s.width / 2), Pixels(s.top + s.height / 2)};
}

inline void ClickOn(const std::string& window, Control c) {
    const Point p = ClickPoint(c);
    Click(window, p.x, p.y);
}

inline void TypeInto(const std::string& window, Control c, const std::string& text) {
    const Point p = ClickPoint(c);
    ReplaceText(window, p.x, p.y, text);
}
