// orvane_scene.h — what the window tests share: a train folder as a driver has
// it, and the points of the window a user clicks, taken from the layout table.

#pragma once

#include <cstdlib>
#include <string>

#include <algorithm>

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


// A panel2.cfg that puts the eye a third of the way down the middle of the 160 x 90
// Panel.bmp of StockTrainFolder.
inline constexpr const char* kPanel2WithOrigin = "[This]\r\nDaytimeImage = Panel.bmp\r\nOrigin = 80, 30\r\n";

// The eye point and the horizon as the window shows them over the panel picture:
// the horizon is the row with the most pixels of the marks' colour, the cross's
// middle the mean column of those just above it, and the picture is found by the
// colours of TrainFolder::WritePicture at its left edge.
struct MarksShown {
    bool found = false;
    int left = 0, right = 0;    // the horizon's ends: the picture's width
    int row = 0;                // the horizon
    double eyeX = 0;            // the cross's middle
    int top = 0, bottom = 0;    // the picture's first and last rows
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

inline bool IsMark(const unsigned char* p) {
    return p[0] > 200 && p[1] < 80 && p[2] > 200;
}

inline bool IsPanelPixel(const unsigned char* p) {
    return std::abs(p[0] - 60) <= 12 && p[1] <= 120 && p[2] <= 120;
}

inline MarksShown FindMarks(const WindowPicture& w) {
    MarksShown m;
    int most = 0;
    for (int y = 0; y < w.height; ++y) {
        int n = 0;
        for (int x = 0; x < w.width; ++x) n += IsMark(w.At(x, y));
        if (n > most) most = n, m.row = y;
    }
    if (most < 50) return m;
    m.left = w.width, m.right = -1;
    for (int x = 0; x < w.width; ++x) {
        if (!IsMark(w.At(x, m.row))) continue;
        m.left = std::min(m.left, x);
        m.right = x;
    }
    double sum = 0;
    int count = 0;
    for (int y = std::max(0, m.row - kMarkArm + 1); y <= m.row - 2; ++y)
        for (int x = m.left; x <= m.right; ++x)
            if (IsMark(w.At(x, y))) sum += x, ++count;
    if (count == 0) return m;
    m.eyeX = sum / count;
    const int column = m.left + 2;
    auto inPicture = [&](int y) { return IsPanelPixel(w.At(column, y)) || IsMark(w.At(column, y)); };
    m.top = m.bottom = m.row;
    while (m.top > 0 && inPicture(m.top - 1)) --m.top;
    while (m.bottom + 1 < w.height && inPicture(m.bottom + 1)) ++m.bottom;
    m.found = true;
    return m;
}

// Whether the marks stand where a panel2.cfg puts them on the picture as it is
// shown: the picture keeps its proportions, the cross is `across` of the way across
// and the horizon `down` of the way down (the middle and a third for
// kPanel2WithOrigin; a pixel or two of rounding allowed).
inline std::string MarksMisplaced(const MarksShown& m, double across = 0.5, double down = 1.0 / 3.0) {
    if (!m.found) return "no eye point and horizon found";
    const double proportion = double(m.Width()) / m.Height();
    std::string wrong;
    if (std::abs(proportion - 160.0 / 90.0) > 0.05) wrong += "picture not in proportion; ";
    if (std::abs((m.eyeX - m.left) - m.Width() * across) > 2.5) wrong += "cross not where its Origin is across; ";
    if (std::abs((m.row - m.top) - m.Height() * down) > 2.5) wrong += "horizon not where its Origin is down; ";
    if (wrong.empty()) return "";
    return wrong + "picture " + std::to_string(m.Width()) + "x" + std::to_string(m.Height()) + " at (" +
           std::to_string(m.left) + ", " + std::to_string(m.top) + "), horizon at row " + std::to_string(m.row) +
           ", cross at column " + std::to_string(m.eyeX);
}

// The number of pixels of the marks' colour in the window (-1 when it could not be read).
inline int MarkPixels(const WindowPicture& w) {
    if (w.width == 0) return -1;
    int n = 0;
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) n += IsMark(w.At(x, y));
    return n;
}
