// orvane_probe.cpp — a look at the Windows program's open window from beside it, for
// the Wine tests. Run in the same Wine prefix while Orvane is open, it finds each
// label that wraps its caption and prints, one a line,
//   label NAME has HEIGHT needs NEEDED
// the label's height and the height its caption takes in the layout's font at the
// label's width, as the font the system gives draws it. Ends with 1 when there is
// no Orvane window or a label is missing.

#include <windows.h>

#include <cstdio>

#include "orvane_layout.h"
#include "orvane_win32_font.h"

int main() {
    HWND window = FindWindowA("OrvaneWindow", nullptr);
    if (!window) {
        std::puts("no Orvane window");
        return 1;
    }
    HDC dc = GetDC(nullptr);
    int missing = 0;
    for (const ControlLayout& c : kControls) {
        if (c.kind != Kind::Label || c.autoSize) continue;
        HWND label = FindWindowExA(window, nullptr, "Static", c.caption);
        if (!label) {
            std::printf("label %s missing\n", c.name);
            ++missing;
            continue;
        }
        RECT client{};
        GetClientRect(label, &client);
        HFONT font = CreateLayoutFont(FontOf(c.font));
        const int needed = WrappedTextHeight(dc, font, c.caption, client.right - client.left);
        DeleteObject(font);
        std::printf("label %s has %ld needs %d\n", c.name, client.bottom - client.top, needed);
    }
    ReleaseDC(nullptr, dc);
    std::fflush(stdout);
    return missing ? 1 : 0;
}
