// A GDI-shaped canvas over the pixels of a locked surface: what the game's
// overlays draw onto the back buffer (text in the built-in pixel font, lines,
// rectangles, single pixels). A surface hands one out with GetDC and takes the
// drawing back with ReleaseDC.
#pragma once

#include "platform/base/win32types.h"

typedef DWORD COLORREF;  // 0x00BBGGRR
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16); }
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE(c >> 16); }

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
// Text in the built-in font (6 x 12 pixel cells); x, y is the top left.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
// A line from the current position to (x, y), the end point excluded.
BOOL LineTo(HDC dc, int x, int y);
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
// Outline with the pen, inside with the brush; right and bottom excluded.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);

namespace qel::gdi {

constexpr int kCharWidth = 6;
constexpr int kCharHeight = 12;

// The pixels a canvas draws on: `bits` 16 or 32 per pixel, channels by masks.
struct Pixels {
    void* data = nullptr;
    int width = 0;
    int height = 0;
    LONG pitch = 0;
    DWORD bits = 32;
    DWORD rMask = 0x00FF0000, gMask = 0x0000FF00, bMask = 0x000000FF;
};

// A drawing context on the pixels (valid until deleteDC).
HDC createDC(const Pixels& pixels);
void deleteDC(HDC dc);
// Live contexts and objects (tests check that everything was released).
int liveObjects();

}  // namespace qel::gdi
