// A GDI-shaped canvas over pixel buffers: what the game's overlays draw onto
// the back buffer (a surface hands one out with GetDC and takes the drawing
// back with ReleaseDC), and what owner-drawn dialog controls draw into (the
// dialog runtime gives each its own buffer). Text in the built-in pixel font,
// lines with solid or dotted pens, rectangles, ellipses, single pixels,
// memory device contexts with bitmaps (made empty or loaded from BMP files)
// and block copies between them.
//
// Handles are checked: a handle this module did not make (or has deleted) is
// refused with a failure result, never read through.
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
// Raster operation of BitBlt (only the plain copy is drawn).
constexpr DWORD SRCCOPY = 0x00CC0020;
// GetDeviceCaps indices.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
// System colours (fixed values; see GetSysColor).
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
// DrawTextA formats.
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
// CreateFontA weights.
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
// LoadImageA.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
// Text in the built-in font (6 x 12 pixel cells); x, y is the top left.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size);
// Text in a rectangle, in the built-in font: lines split at line feeds
// (one line with DT_SINGLELINE, which alone can be centred vertically or put
// at the bottom), each placed left, centred or right; clipped to the
// rectangle unless DT_NOCLIP. DT_CALCRECT only sets the rectangle's right
// and bottom to fit the text. Returns the text's height (-1 length: up to
// the terminator); 0 on failure.
int DrawTextA(HDC dc, LPCSTR text, int length, RECT* rect, UINT format);
// A font by face and height: it can be selected and deleted like the other
// objects; the text of this canvas stays in the built-in pixel font.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
// A line from the current position to (x, y), the end point excluded. A
// PS_DOT pen draws every other pixel from the first; the gaps keep what
// was there. Pens are 1 pixel wide whatever width they were made with.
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
// Outline with the pen (solid unless PS_NULL), inside with the brush; the
// ellipse touches every side of the rectangle, right and bottom excluded.
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);

// A memory device context: draws into the bitmap selected into it (none at
// first: a 1 x 1 stock bitmap that SelectObject hands back).
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// A black bitmap of 1..16384 x 1..16384 pixels; null for other sizes.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A bitmap from a BMP file (IMAGE_BITMAP with LR_LOADFROMFILE; the name goes
// through the file resolver, so "Data\Icons\Ship.bmp" finds data/icons/ship.bmp).
// Reads 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed, bottom-up or
// top-down; every size and offset is checked against the file. Null (with
// the last error set) when the file is missing or not such a bitmap. Width
// and height are ignored (0: the file's size).
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
// Copies a block of the source's pixels (SRCCOPY only), clipped to both.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
// Stretch modes: every mode draws as COLORONCOLOR (no blending).
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
// The previous mode, 0 for a bad context or mode.
int SetStretchBltMode(HDC dc, int mode);
// Copies the source rectangle (sx, sy, swidth, sheight) stretched onto the
// destination rectangle (SRCCOPY only): each destination pixel takes the
// source pixel under its centre; negative sizes mirror; parts outside
// either context are left out.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int swidth, int sheight,
                DWORD rop);
// LOGPIXELSX/LOGPIXELSY 96; HORZRES/VERTRES the pixels of the DC; BITSPIXEL.
int GetDeviceCaps(HDC dc, int index);
// The colours of the system's look, fixed: window white, window text black,
// highlight RGB(0, 120, 215) with white text, button face RGB(240, 240, 240),
// button shadow RGB(160, 160, 160); 0 for other indices.
DWORD GetSysColor(int index);
// Brushes of those colours, owned by the system: DeleteObject leaves them.
// Null for an index without a colour.
HBRUSH GetSysColorBrush(int index);


namespace qel::gdi {

constexpr int kCharWidth = 6;
constexpr int kCharHeight = 12;

// The pixels a canvas draws on: `bits` 16, 24 or 32 per pixel, channels by
// masks; or 1, 4 or 8 bits of indices into `palette` (4-byte blue, green,
// red, reserved entries; drawing takes the nearest entry), pixels of a byte
// from its high bits down.
// With an alpha mask every pixel drawn becomes opaque (buffers that start
// transparent show only what was drawn); without one the alpha bits a
// surface carries are kept.
struct Pixels {
    void* data = nullptr;
    int width = 0;
    int height = 0;
    LONG pitch = 0;
    DWORD bits = 32;
    DWORD rMask = 0x00FF0000, gMask = 0x0000FF00, bMask = 0x000000FF;
    DWORD aMask = 0;
    const uint8_t* palette = nullptr;
    int paletteSize = 0;
};

// The layout of the buffers of dialog controls and bitmaps: 32 bits, bytes
// R, G, B, A in memory (uploads as RGBA textures as it is).
Pixels rgbaPixels(void* data, int width, int height);

// A drawing context on the pixels (valid until deleteDC). deleteDC and
// DeleteDC are the same.
HDC createDC(const Pixels& pixels);
void deleteDC(HDC dc);
// Points a context made by createDC at other pixels (a resized buffer).
bool retargetDC(HDC dc, const Pixels& pixels);
// True for a live context of this module.
bool isDC(HDC dc);

// The owner of a layer context: a context over pixels that start empty
// (transparent) and collect only what is drawn, for a surface whose real
// pixels live elsewhere (on the GPU). The first call that reads pixels
// (GetPixel, SetPixel's answer, the context as a copy source) asks the
// owner to bring the real pixels in; the owner points the context at them
// with retargetDC, and it is a plain context from then on.
class LayerOwner {
public:
    virtual void resolve(HDC dc) = 0;

protected:
    ~LayerOwner() = default;
};
// `pixels` should carry an alpha mask, so what is drawn stands out.
HDC createLayerDC(const Pixels& pixels, LayerOwner* owner);
// True while the context is still a layer (nothing has read it).
bool isLayerDC(HDC dc);
// The bounds of every pixel drawn through the context so far (empty when
// nothing was drawn).
RECT changedRect(HDC dc);
// True for a live brush of this module (answers of WM_CTLCOLOR* are checked
// before use); with `color`, also its colour.
bool isBrush(HGDIOBJ object, COLORREF* color = nullptr);
// Live contexts and objects (tests check that everything was released).
int liveObjects();

}  // namespace qel::gdi
