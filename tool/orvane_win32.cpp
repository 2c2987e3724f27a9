// orvane_win32.cpp — the cockpit view editor's window on Windows, built on the
// Win32 API: the controls of the layout table, the values line printed onto the
// window, and the four click events over the window-level values. All file work
// is in orvane_files; a failure shows its message in an error box and ends the
// program, a click that wrote nothing says so in a message box. --help and a
// wrong command line are answered in a box, as a Windows program has no terminal.

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "orvane_files.h"
#include "orvane_layout.h"
#include "orvane_win32_font.h"

// state: the window-level values, the window's printed text and its handles
namespace {
CockpitValues values;
std::string printed;            // empty after the window is cleared

HWND window = nullptr;
HWND controls[kControlCount] = {};
HFONT fonts[std::size(kFonts)] = {};
HBRUSH cyanBrush = nullptr;
HBITMAP bitmap = nullptr;
SIZE smallest{};                // the window's size as built: it is made no smaller
int pictureTop = 0;             // below the lowest label, which is as tall as its text
EyeMarks marks;                 // the eye point and the horizon over the picture
HWND marksNote = nullptr;       // the line under the picture that says where they come from

constexpr int kFirstControlId = 100;    // clear of IDOK and IDCANCEL
constexpr const char* kWindowClass = "OrvaneWindow";

[[noreturn]] void Fail(const std::string& message);
void Report(Applied applied, const char* file, const std::string& message);
void LoadPicture();
void ShowValues();
void ShowMarks();
void FillBoxes(const CockpitValues& before, bool eyeApplied, bool pitchApplied);
std::string TextOf(Control c);
void BuildWindow(HINSTANCE instance);
LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace


// ---- entry points: the window's load and the four click events ----

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    std::string folder, error;
    switch (ReadCommandLine(__argc, __argv, folder, error)) {
    case Start::Help:
        MessageBoxA(nullptr, kUsage, kHelpCaption, MB_OK | MB_ICONINFORMATION);
        return EXIT_SUCCESS;
    case Start::Wrong:
        MessageBoxA(nullptr, error.c_str(), kWindowCaption, MB_OK | MB_ICONERROR);
        return kWrongCommandLine;
    case Start::Open:
        break;
    }
    BuildWindow(instance);
    if (!EnterTrainFolder(folder, error)) Fail(error);
    // The window's load: the picture, then the current values, silently.
    LoadPicture();
    if (!ReadCurrentValues(values, error)) Fail(error);
    ShowMarks();
    // The boxes start with the values the files hold.
    FillBoxes(values, true, true);
    ShowWindow(window, show);
    UpdateWindow(window);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (IsDialogMessageA(window, &msg)) continue;   // Tab moves between the boxes
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}


namespace {

void Clicked(Control c) {
    std::string message;
    const CockpitValues before = values;
    Applied applied = Applied::Failed;
    switch (c) {
    case Exit:
        DestroyWindow(window);
        return;
    case Label1:
        if (!ReadCurrentValues(values, message)) Fail(message);
        FillBoxes(before, false, false);
        ShowValues();
        return;
    case Flicht:
        applied = ApplyEyePosition(values, TextOf(Xin), TextOf(Yin), message);
        if (applied == Applied::Written) FillBoxes(before, true, false);
        Report(applied, kTrainFile, message);
        return;
    case Pitch:
        applied = ApplyPitch(values, TextOf(Ptch), message);
        if (applied == Applied::Written) FillBoxes(before, false, true);
        Report(applied, kPanelFile, message);
        return;
    default:
        return;
    }
}


// ---- helpers ----

[[noreturn]] void Fail(const std::string& message) {
    MessageBoxA(window, message.c_str(), kWindowCaption, MB_OK | MB_ICONERROR);
    std::exit(EXIT_FAILURE);
}


// A failed apply ends the program; a message of one that wrote nothing, or a note
// on one that wrote, is shown in a box; the values are shown once written.
void Report(Applied applied, const char* file, const std::string& message) {
    if (applied == Applied::Failed) Fail(message);
    if (!message.empty())
        MessageBoxA(window, message.c_str(), NoticeCaption(applied, file).c_str(),
                    MB_OK | MB_ICONINFORMATION);
    if (applied == Applied::Written) ShowValues();
}


void LoadPicture() {
    std::string error;
    if (!CheckPicture(error)) Fail(error);
    auto* fresh = static_cast<HBITMAP>(
        LoadImageA(nullptr, kPictureFile, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!fresh)
        Fail(NamingTheFolder(std::string(kPictureFile) +
                             ": cannot show it: it is not a readable BMP picture."));
    if (bitmap) DeleteObject(bitmap);
    bitmap = fresh;
    InvalidateRect(controls[Picture1], nullptr, TRUE);
}


// The boxes show the values read from the files: each box that was applied, or
// still holds what it was filled with `before`, takes the new value; one the user
// typed into and did not apply keeps the typing.
void FillBoxes(const CockpitValues& before, bool eyeApplied, bool pitchApplied) {
    BoxTexts(values);
    const struct {
        Control box;
        const std::string& was;
        const std::string& now;
        bool applied;
    } boxes[] = {{Xin, before.boxX, values.boxX, eyeApplied},
                 {Yin, before.boxY, values.boxY, eyeApplied},
                 {Ptch, before.boxPitch, values.boxPitch, pitchApplied}};
    for (const auto& b : boxes) {
        const std::string text = b.applied ? b.now : FillBox(TextOf(b.box), b.was, b.now);
        SetWindowTextA(controls[b.box], text.c_str());
    }
}


// The horizon across the picture and a cross at the eye point, scaled with it and
// kept within it.
void DrawMarks(HDC dc, int left, int top, int w, int h, double scale) {
    const int ex = left + static_cast<int>(std::lround(std::clamp(marks.x * scale, -1e6, 1e6)));
    const int ey = top + static_cast<int>(std::lround(std::clamp(marks.y * scale, -1e6, 1e6)));
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, left, top, left + w, top + h);
    const COLORREF colour = RGB(kMarkColour[0], kMarkColour[1], kMarkColour[2]);
    HPEN thin = CreatePen(PS_SOLID, 1, colour), thick = CreatePen(PS_SOLID, kMarkLineWidth, colour);
    SelectObject(dc, thin);
    MoveToEx(dc, left, ey, nullptr);
    LineTo(dc, left + w, ey);
    SelectObject(dc, thick);
    MoveToEx(dc, ex - kMarkArm, ey - kMarkArm, nullptr);
    LineTo(dc, ex + kMarkArm + 1, ey + kMarkArm + 1);
    MoveToEx(dc, ex - kMarkArm, ey + kMarkArm, nullptr);
    LineTo(dc, ex + kMarkArm + 1, ey - kMarkArm - 1);
    RestoreDC(dc, saved);
    DeleteObject(thin);
    DeleteObject(thick);
}


// Panel.bmp scaled to fit its box, keeping its proportions, in the box's top left
// corner; the rest of the box is cyan.
void DrawPicture(const DRAWITEMSTRUCT& item) {
    FillRect(item.hDC, &item.rcItem, cyanBrush);
    if (!bitmap) return;
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    const int room = item.rcItem.right - item.rcItem.left, high = item.rcItem.bottom - item.rcItem.top;
    if (info.bmWidth <= 0 || info.bmHeight <= 0 || room <= 0 || high <= 0) return;
    const double scale = std::min(static_cast<double>(room) / info.bmWidth, static_cast<double>(high) / info.bmHeight);
    const int w = std::max(1, static_cast<int>(info.bmWidth * scale));
    const int h = std::max(1, static_cast<int>(info.bmHeight * scale));
    HDC source = CreateCompatibleDC(item.hDC);
    HGDIOBJ old = SelectObject(source, bitmap);
    SetStretchBltMode(item.hDC, HALFTONE);
    SetBrushOrgEx(item.hDC, 0, 0, nullptr);
    StretchBlt(item.hDC, item.rcItem.left, item.rcItem.top, w, h, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    if (marks.drawn) DrawMarks(item.hDC, item.rcItem.left, item.rcItem.top, w, h, scale);
}


// The picture box takes the window's room below the controls.
// The line about the marks stands under it.
void PlacePicture(int width, int height) {
    const ControlLayout& c = kControls[Picture1];
    const int left = Pixels(c.left), top = pictureTop;
    const int w = std::max(Pixels(c.width), width - 2 * left), h = std::max(Pixels(c.height), height - top - left / 2);
    SetWindowPos(controls[Picture1], nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(controls[Picture1], nullptr, TRUE);
    const int noteTop = top + h + kNoteGap;
    SetWindowPos(marksNote, nullptr, left, noteTop, w, std::max(1, height - noteTop), SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(marksNote, nullptr, TRUE);
}


// Where the files put the eye on the picture, read again with the picture.
void ShowMarks() {
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    marks = ReadEyeMarks(values, info.bmWidth, std::abs(info.bmHeight));
    SetWindowTextA(marksNote, marks.note.c_str());
    InvalidateRect(controls[Picture1], nullptr, TRUE);
}


// Clears the printed text, prints four empty lines and the values line, and loads
// the picture again.
void ShowValues() {
    printed = ShownLine(values);
    InvalidateRect(window, nullptr, TRUE);
    LoadPicture();
    ShowMarks();
}


std::string TextOf(Control c) {
    std::string text(static_cast<size_t>(GetWindowTextLengthA(controls[c])) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(controls[c], text.data(),
                                                   static_cast<int>(text.size()))));
    return text;
}


void PaintPrintedText(HDC dc) {
    if (printed.empty()) return;
    HGDIOBJ old = SelectObject(dc, fonts[static_cast<int>(Typeface::Window)]);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, 0, kEmptyLinesBeforeValues * metrics.tmHeight, printed.data(),
             static_cast<int>(printed.size()));
    SelectObject(dc, old);
}


Control ControlOf(HWND hwnd) {
    for (int i = 0; i < kControlCount; ++i)
        if (controls[i] == hwnd) return static_cast<Control>(i);
    return kControlCount;
}


LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam) - kFirstControlId;
        const int code = HIWORD(wParam);
        // A button's BN_CLICKED and a notifying label's STN_CLICKED are both 0.
        if (id >= 0 && id < kControlCount && code == BN_CLICKED)
            Clicked(static_cast<Control>(id));
        return 0;
    }
    case WM_CTLCOLORSTATIC: {
        const Control c = ControlOf(reinterpret_cast<HWND>(lParam));
        const bool note = reinterpret_cast<HWND>(lParam) == marksNote;
        if (c == kControlCount && !note) break;
        auto* dc = reinterpret_cast<HDC>(wParam);
        const bool cyan = note || kControls[c].cyan;
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, cyan ? RGB(kCyan[0], kCyan[1], kCyan[2]) : GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(cyan ? cyanBrush : GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->hwndItem != controls[Picture1]) break;
        DrawPicture(*item);
        return TRUE;
    }
    case WM_SIZE:
        if (controls[Picture1]) PlacePicture(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize.x = smallest.cx;
        limits->ptMinTrackSize.y = smallest.cy;
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PaintPrintedText(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}


void CreateFonts() {
    for (size_t i = 0; i < std::size(kFonts); ++i) {
        fonts[i] = CreateLayoutFont(kFonts[i]);
    }
}


// The width and height of a one-line caption in the control's font.
SIZE CaptionSize(HWND control, const char* caption) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32A(dc, caption, static_cast<int>(std::strlen(caption)), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}


// The height of a caption wrapped within `width`, as the label draws it.
int WrappedHeight(HWND control, const char* caption, int width) {
    HDC dc = GetDC(control);
    const int height = WrappedTextHeight(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)),
                                         caption, width);
    ReleaseDC(control, dc);
    return height;
}


HWND CreateControl(const ControlLayout& c, int id) {
    const char* kind = "STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
    switch (c.kind) {
    case Kind::Button:
        kind = "BUTTON";
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
    case Kind::Label:
        style |= (c.centred ? SS_CENTER : SS_LEFT) | SS_NOTIFY;
        break;
    case Kind::TextBox:
        kind = "EDIT";
        style |= WS_TABSTOP | ES_CENTER | ES_AUTOHSCROLL;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case Kind::Picture:
        style |= SS_OWNERDRAW;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    }
    HWND hwnd = CreateWindowExA(exStyle, kind, c.caption, style, Pixels(c.left), Pixels(c.top),
                                Pixels(c.width), Pixels(c.height), window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)),
                                nullptr);
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[static_cast<int>(c.font)]), FALSE);
    if (c.kind == Kind::Label && c.autoSize) {
        const SIZE size = CaptionSize(hwnd, c.caption);
        SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    } else if (c.kind == Kind::Label) {
        // A label wraps its caption within its width and is made tall enough for all
        // of it in the font the system gives (broader under Wine than on Windows).
        const int needed = WrappedHeight(hwnd, c.caption, Pixels(c.width));
        if (needed > Pixels(c.height))
            SetWindowPos(hwnd, nullptr, 0, 0, Pixels(c.width), needed, SWP_NOMOVE | SWP_NOZORDER);
    }
    return hwnd;
}


void BuildWindow(HINSTANCE instance) {
    cyanBrush = CreateSolidBrush(RGB(kCyan[0], kCyan[1], kCyan[2]));
    CreateFonts();

    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.hbrBackground = cyanBrush;
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);

    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT r{0, 0, Pixels(kWindowWidthTwips), Pixels(kWindowHeightTwips)};
    AdjustWindowRect(&r, style, FALSE);
    window = CreateWindowExA(0, kWindowClass, kWindowCaption, style, CW_USEDEFAULT, CW_USEDEFAULT,
                             r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance,
                             nullptr);
    smallest = {r.right - r.left, r.bottom - r.top};
    pictureTop = Pixels(kControls[Picture1].top);
    for (int i = 0; i < kControlCount; ++i) {
        controls[i] = CreateControl(kControls[i], kFirstControlId + i);
        if (kControls[i].kind != Kind::Label) continue;
        RECT placed{};
        GetWindowRect(controls[i], &placed);
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&placed), 2);
        pictureTop = std::max(pictureTop, static_cast<int>(placed.bottom) + 1);
    }
    marksNote = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, 0, 1, 1,
                                window, nullptr, instance, nullptr);
    SendMessageA(marksNote, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[static_cast<int>(Typeface::Note)]), FALSE);
    PlacePicture(Pixels(kWindowWidthTwips), Pixels(kWindowHeightTwips));
}

}  // namespace
