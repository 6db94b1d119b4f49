// The GDI-shaped canvas (see gdi.h).
#include "platform/gdi/gdi.h"
#include "platform/base/pixelmask.h"

#include "platform/gdi/glyphs5x7.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

enum class Kind { Pen, Brush };

struct Object {
    Kind kind;
    int style = 0;
    COLORREF color = 0;
};

struct Dc {
    qel::gdi::Pixels px;
    COLORREF text = 0;
    COLORREF bk = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    POINT pos{0, 0};
    Object* pen = nullptr;    // null: the black solid stock pen
    Object* brush = nullptr;  // null: the white stock brush
};

int s_live = 0;

Dc* dcOf(HDC h) { return reinterpret_cast<Dc*>(h); }

using qel::packChannel;
using qel::unpackChannel;

void plot(Dc* d, int x, int y, COLORREF c) {
    const qel::gdi::Pixels& p = d->px;
    if (x < 0 || y < 0 || x >= p.width || y >= p.height || !p.data) return;
    DWORD v = packChannel(GetRValue(c), p.rMask) | packChannel(GetGValue(c), p.gMask) |
              packChannel(GetBValue(c), p.bMask);
    uint8_t* at = static_cast<uint8_t*>(p.data) + y * p.pitch + x * static_cast<int>(p.bits / 8);
    if (p.bits == 16) {
        at[0] = static_cast<uint8_t>(v);
        at[1] = static_cast<uint8_t>(v >> 8);
    } else {
        // Keep the alpha byte a 32-bit surface may carry.
        DWORD old;
        std::memcpy(&old, at, 4);
        v |= old & ~(p.rMask | p.gMask | p.bMask);
        std::memcpy(at, &v, 4);
    }
}

COLORREF read(Dc* d, int x, int y) {
    const qel::gdi::Pixels& p = d->px;
    if (x < 0 || y < 0 || x >= p.width || y >= p.height || !p.data) return CLR_INVALID;
    const uint8_t* at = static_cast<const uint8_t*>(p.data) + y * p.pitch + x * static_cast<int>(p.bits / 8);
    DWORD v = p.bits == 16 ? DWORD(at[0] | (at[1] << 8)) : DWORD(at[0] | (at[1] << 8) | (at[2] << 16) | (DWORD(at[3]) << 24));
    return RGB(BYTE(unpackChannel(v, p.rMask)), BYTE(unpackChannel(v, p.gMask)), BYTE(unpackChannel(v, p.bMask)));
}

void fill(Dc* d, int l, int t, int r, int b, COLORREF c) {
    for (int y = std::max(t, 0); y < std::min(b, d->px.height); ++y)
        for (int x = std::max(l, 0); x < std::min(r, d->px.width); ++x) plot(d, x, y, c);
}

int penStyle(Dc* d) { return d->pen ? d->pen->style : PS_SOLID; }
COLORREF penColor(Dc* d) { return d->pen ? d->pen->color : 0; }

}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF color) {
    Dc* d = dcOf(dc);
    if (!d) return CLR_INVALID;
    COLORREF old = d->text;
    d->text = color & 0x00FFFFFFu;
    return old;
}
COLORREF GetTextColor(HDC dc) { return dcOf(dc) ? dcOf(dc)->text : CLR_INVALID; }
int SetBkMode(HDC dc, int mode) {
    Dc* d = dcOf(dc);
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = d->bkMode;
    d->bkMode = mode;
    return old;
}
int GetBkMode(HDC dc) { return dcOf(dc) ? dcOf(dc)->bkMode : 0; }
COLORREF SetBkColor(HDC dc, COLORREF color) {
    Dc* d = dcOf(dc);
    if (!d) return CLR_INVALID;
    COLORREF old = d->bk;
    d->bk = color & 0x00FFFFFFu;
    return old;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    Dc* d = dcOf(dc);
    if (!d || !text || length < 0) return FALSE;
    for (int i = 0; i < length; ++i) {
        const int cx = x + i * qel::gdi::kCharWidth;
        if (d->bkMode == OPAQUE) fill(d, cx, y, cx + qel::gdi::kCharWidth, y + qel::gdi::kCharHeight, d->bk);
        int ch = static_cast<unsigned char>(text[i]);
        if (ch == 0x92) ch = '\'';
        if (ch < 32 || ch > 126) ch = '?';
        const uint8_t* rows = qel::gdi::kGlyphs5x7[ch - 32];
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 5; ++gx)
                if (rows[gy] & (0x10 >> gx)) plot(d, cx + gx, y + 2 + gy, d->text);
    }
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size) {
    if (!dcOf(dc) || !size || (!text && length > 0) || length < 0) return FALSE;
    size->cx = length * qel::gdi::kCharWidth;
    size->cy = qel::gdi::kCharHeight;
    return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    Dc* d = dcOf(dc);
    if (!d) return FALSE;
    if (previous) *previous = d->pos;
    d->pos = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    Dc* d = dcOf(dc);
    if (!d) return FALSE;
    int x0 = d->pos.x, y0 = d->pos.y;
    const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int err = dx + dy, n = 0;
    const int style = penStyle(d);
    while (!(x0 == x && y0 == y)) {
        if (style == PS_SOLID || (style == PS_DOT && n % 2 == 0)) plot(d, x0, y0, penColor(d));
        ++n;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    d->pos = POINT{x, y};
    return TRUE;
}

HPEN CreatePen(int style, int, COLORREF color) {
    ++s_live;
    return reinterpret_cast<HPEN>(new Object{Kind::Pen, style, color & 0x00FFFFFFu});
}

HBRUSH CreateSolidBrush(COLORREF color) {
    ++s_live;
    return reinterpret_cast<HBRUSH>(new Object{Kind::Brush, 0, color & 0x00FFFFFFu});
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    Dc* d = dcOf(dc);
    auto* o = static_cast<Object*>(object);
    if (!d || !o) return nullptr;
    Object*& slot = o->kind == Kind::Pen ? d->pen : d->brush;
    Object* old = slot;
    slot = o;
    return old;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object) return FALSE;
    delete static_cast<Object*>(object);
    --s_live;
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    Dc* d = dcOf(dc);
    if (!d) return FALSE;
    fill(d, left + 1, top + 1, right - 1, bottom - 1, d->brush ? d->brush->color : RGB(255, 255, 255));
    if (penStyle(d) != PS_NULL) {
        POINT keep = d->pos;
        MoveToEx(dc, left, top, nullptr);
        LineTo(dc, right - 1, top);
        LineTo(dc, right - 1, bottom - 1);
        LineTo(dc, left, bottom - 1);
        LineTo(dc, left, top);
        d->pos = keep;
    }
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    Dc* d = dcOf(dc);
    auto* b = reinterpret_cast<Object*>(brush);
    if (!d || !rect || !b) return 0;
    fill(d, rect->left, rect->top, rect->right, rect->bottom, b->color);
    return 1;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    Dc* d = dcOf(dc);
    if (!d) return CLR_INVALID;
    plot(d, x, y, color);
    return read(d, x, y);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    Dc* d = dcOf(dc);
    return d ? read(d, x, y) : CLR_INVALID;
}

namespace qel::gdi {

HDC createDC(const Pixels& pixels) {
    ++s_live;
    auto* d = new Dc();
    d->px = pixels;
    return reinterpret_cast<HDC>(d);
}

void deleteDC(HDC dc) {
    if (!dc) return;
    delete dcOf(dc);
    --s_live;
}

int liveObjects() { return s_live; }

}  // namespace qel::gdi
