// orvane_win32_font.h — the fonts of the layout table as Windows makes them, for the
// window and for the test that measures its labels from beside it.

#pragma once

#include <windows.h>

#include "orvane_layout.h"

inline HFONT CreateLayoutFont(const FontStyle& f) {
    return CreateFontA(-f.pixels, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, f.face);
}

// The height of a caption wrapped within `width` pixels, as a label draws it.
inline int WrappedTextHeight(HDC dc, HFONT font, const char* caption, int width) {
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{0, 0, width, 0};
    DrawTextA(dc, caption, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    return r.bottom - r.top;
}
