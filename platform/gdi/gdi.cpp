// The GDI-shaped canvas (see gdi.h).
#include "platform/gdi/gdi.h"
#include "platform/base/byteorder.h"
#include "platform/base/pixelmask.h"
#include "platform/fs/fs.h"

#include "platform/gdi/glyphs5x7.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Draws text, lines, shapes and block copies in software, behind GDI-style calls. A handle is the
// address of a Dc or Object record, and dcOf and objectOf look it up in the sets of live records
// before it is used. Drawing ends in plot, which clips, widens the changed bounds and encodes the
// colour for the surface's pixel format; reading back goes through read, which first resolves a
// layer context. Memory contexts draw straight into the pixels of their selected bitmap. The sets
// and the live count are shared by all contexts and have no locking.
enum class Kind { Pen, Brush, Bitmap, Font };

struct Object {
    Kind kind = Kind::Pen;
    // Pens keep their PS_ style here, fonts the requested height.
    int style = 0;
    COLORREF color = 0;
    bool stock = false;            // system-owned: DeleteObject leaves it
    int selectedIn = 0;            // bitmaps: memory contexts holding it
    int width = 0, height = 0;     // bitmaps
    std::vector<uint32_t> pixels;  // bitmaps, qel::gdi::rgbaPixels layout
};

struct Dc {
    // Only describes the surface and does not own it; in a memory context it points into the
    // selected bitmap's pixels.
    qel::gdi::Pixels px;
    COLORREF text = 0;
    COLORREF bk = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    POINT pos{0, 0};
    Object* pen = nullptr;     // null: the black solid stock pen
    Object* font = nullptr;    // null: the stock font
    bool clipping = false;     // DrawTextA: drawing stays inside `clip`
    RECT clip{};
    Object* brush = nullptr;   // null: the white stock brush
    bool memory = false;       // CreateCompatibleDC
    Object* bitmap = nullptr;  // memory contexts: the selected bitmap (null: the stock one)
    int stretchMode = 1;       // BLACKONWHITE until SetStretchBltMode
    // Bounds of every pixel drawn (empty while right <= left).
    RECT changed{0, 0, 0, 0};
    // Layer contexts: asked for the real pixels before anything is read.
    qel::gdi::LayerOwner* owner = nullptr;
};

// Raised by newObject and createDC, lowered by DeleteObject and deleteDC. Stock objects are made
// without newObject and so are not counted.
int s_live = 0;
// Holds the handles objectOf accepts. The set is built on first use, so it does not depend on the
// order in which static objects start up.
std::unordered_set<const void*>& liveSet() {
    static std::unordered_set<const void*> s;
    return s;
}
// Besides checking handles, this lets DeleteObject walk the contexts and clear their references to
// an object about to go.
std::unordered_set<Dc*>& dcSet() {
    static std::unordered_set<Dc*> s;
    return s;
}

// The 1 x 1 bitmap a memory context starts with.
Object* stockBitmap() {
    // Made outside newObject, so it is missing from liveSet and objectOf has to compare against it
    // separately.
    static Object* b = [] {
        auto* o = new Object();
        o->kind = Kind::Bitmap;
        o->stock = true;
        o->width = o->height = 1;
        o->pixels.assign(1, 0xFF000000u);
        return o;
    }();
    return b;
}

// The address is only looked up, not dereferenced, so an unknown or already deleted handle gives
// null without touching its memory.
Dc* dcOf(HDC h) {
    Dc* d = reinterpret_cast<Dc*>(h);
    return d && dcSet().count(d) ? d : nullptr;
}

// Returns null for null, foreign and deleted handles. The kind is not checked, so callers that
// need a particular one test it themselves.
Object* objectOf(const void* h) {
    if (!h) return nullptr;
    if (h == stockBitmap()) return stockBitmap();
    if (!liveSet().count(h)) return nullptr;
    return static_cast<Object*>(const_cast<void*>(h));
}

using qel::packChannel;
using qel::unpackChannel;

// Pixels of 1, 4 or 8 bits: indices into the palette (blue, green, red,
// reserved entries). Drawing takes the nearest entry.
int paletteSize(const qel::gdi::Pixels& p) { return p.palette ? std::min(p.paletteSize, 1 << p.bits) : 0; }

// Picks the palette entry with the smallest squared distance in blue, green and red; on a tie the
// lower index stays. Without a palette nothing is written. The caller has already checked x and y.
void plotIndexed(const qel::gdi::Pixels& p, int x, int y, COLORREF c) {
    const int n = paletteSize(p);
    if (n == 0) return;
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < n; ++i) {
        const uint8_t* e = p.palette + 4 * i;
        const long db = long(e[0]) - GetBValue(c), dg = long(e[1]) - GetGValue(c), dr = long(e[2]) - GetRValue(c);
        const long distance = db * db + dg * dg + dr * dr;
        if (bestDistance < 0 || distance < bestDistance) best = i, bestDistance = distance;
    }
    uint8_t* row = static_cast<uint8_t*>(p.data) + y * p.pitch;
    const int perByte = 8 / static_cast<int>(p.bits);
    // The leftmost pixel sits in the highest bits. With 4 bits, x = 0 shifts by 4 and x = 1 by 0;
    // with 1 bit, x = 10 lands in byte 1 with shift 5.
    const int shift = (perByte - 1 - x % perByte) * static_cast<int>(p.bits);
    const uint8_t mask = static_cast<uint8_t>(((1 << p.bits) - 1) << shift);
    uint8_t& at = row[x / perByte];
    // Replaces only this pixel's bits, because the byte also holds its neighbours.
    at = static_cast<uint8_t>((at & ~mask) | ((best << shift) & mask));
}

// Uses the same bit order as plotIndexed. An index beyond the palette reads as black; the caller
// has already checked x and y.
COLORREF readIndexed(const qel::gdi::Pixels& p, int x, int y) {
    const uint8_t* row = static_cast<const uint8_t*>(p.data) + y * p.pitch;
    const int perByte = 8 / static_cast<int>(p.bits);
    const int shift = (perByte - 1 - x % perByte) * static_cast<int>(p.bits);
    const int index = (row[x / perByte] >> shift) & ((1 << p.bits) - 1);
    if (index >= paletteSize(p)) return RGB(0, 0, 0);
    const uint8_t* e = p.palette + 4 * index;
    return RGB(e[2], e[1], e[0]);
}

// Pixels outside the surface or the active clip are dropped silently, so callers may pass any
// coordinates.
void plot(Dc* d, int x, int y, COLORREF c) {
    const qel::gdi::Pixels& p = d->px;
    if (x < 0 || y < 0 || x >= p.width || y >= p.height || !p.data) return;
    if (d->clipping && (x < d->clip.left || y < d->clip.top || x >= d->clip.right || y >= d->clip.bottom)) return;
    RECT& ch = d->changed;
    if (ch.right <= ch.left) {
        // Right and bottom are exclusive. A first pixel at (3, 4) gives {3, 4, 4, 5}; a second at
        // (7, 2) widens that to {3, 2, 8, 5}.
        ch = RECT{x, y, x + 1, y + 1};
    } else {
        ch.left = std::min<LONG>(ch.left, x);
        ch.top = std::min<LONG>(ch.top, y);
        ch.right = std::max<LONG>(ch.right, x + 1);
        ch.bottom = std::max<LONG>(ch.bottom, y + 1);
    }
    if (p.bits <= 8) {
        plotIndexed(p, x, y, c);
        return;
    }
    DWORD v = packChannel(GetRValue(c), p.rMask) | packChannel(GetGValue(c), p.gMask) |
              packChannel(GetBValue(c), p.bMask);
    uint8_t* at = static_cast<uint8_t*>(p.data) + y * p.pitch + x * static_cast<int>(p.bits / 8);
    if (p.bits == 24) {
        // Exactly three bytes are written; a four-byte store would spill into the next pixel.
        qel::writeLE24(at, v);
    } else if (p.bits == 16) {
        // Sets the alpha bits if the 16-bit format has any; with a zero mask this changes nothing.
        v |= p.aMask;
        qel::writeLE16(at, v);
    } else if (p.aMask) {
        v |= p.aMask;  // drawn pixels are opaque
        std::memcpy(at, &v, 4);
    } else {
        // Keep the alpha byte a 32-bit surface may carry.
        DWORD old;
        std::memcpy(&old, at, 4);
        // Takes over every bit outside the three colour masks from the old pixel.
        v |= old & ~(p.rMask | p.gMask | p.bMask);
        std::memcpy(at, &v, 4);
    }
}

COLORREF read(Dc* d, int x, int y) {
    if (d->owner) {
        // A layer holds only what was drawn: the owner brings the real pixels
        // in and points the context at them (it is a plain context from then on).
        qel::gdi::LayerOwner* owner = std::exchange(d->owner, nullptr);
        // The context's owner is already null at this point, so a read of the same context from
        // within resolve does not call it again.
        owner->resolve(reinterpret_cast<HDC>(d));
    }
    // Bounds and format are looked at only after the resolve, which may have pointed the context
    // at other pixels.
    const qel::gdi::Pixels& p = d->px;
    if (x < 0 || y < 0 || x >= p.width || y >= p.height || !p.data) return CLR_INVALID;
    if (p.bits <= 8) return readIndexed(p, x, y);
    const uint8_t* at = static_cast<const uint8_t*>(p.data) + y * p.pitch + x * static_cast<int>(p.bits / 8);
    DWORD v = p.bits == 16 ? qel::readLE16(at) : p.bits == 24 ? qel::readLE24(at) : qel::readLE32(at);
    return RGB(BYTE(unpackChannel(v, p.rMask)), BYTE(unpackChannel(v, p.gMask)), BYTE(unpackChannel(v, p.bMask)));
}

// Right and bottom are exclusive. Clamping to the surface first keeps a huge rectangle from
// looping over pixels plot would drop; an inverted one draws nothing.
void fill(Dc* d, int l, int t, int r, int b, COLORREF c) {
    for (int y = std::max(t, 0); y < std::min(b, d->px.height); ++y)
        for (int x = std::max(l, 0); x < std::min(r, d->px.width); ++x) plot(d, x, y, c);
}

int penStyle(Dc* d) { return d->pen ? d->pen->style : PS_SOLID; }
COLORREF penColor(Dc* d) { return d->pen ? d->pen->color : 0; }
COLORREF brushColor(Dc* d) { return d->brush ? d->brush->color : RGB(255, 255, 255); }

// Null selects the stock bitmap. The stored pointer stays good because a bitmap's pixel vector is
// not resized after creation and DeleteObject refuses a selected bitmap. The selectedIn counts are
// left to the caller.
void pointAtBitmap(Dc* d, Object* bitmap) {
    d->bitmap = bitmap;
    Object* b = bitmap ? bitmap : stockBitmap();
    d->px = qel::gdi::rgbaPixels(b->pixels.data(), b->width, b->height);
}

// Counts and registers in one place, matching what DeleteObject undoes. The object lives until
// DeleteObject is called on it.
Object* newObject(Kind kind) {
    auto* o = new Object();
    o->kind = kind;
    ++s_live;
    liveSet().insert(o);
    return o;
}

// At this limit a row takes 16384 * 4 = 65536 bytes, and the last row starts at 16383 * 65536 =
// 1073676288, so the int arithmetic on y * pitch does not overflow.
constexpr int kMaxBitmapSide = 16384;

// ---- BMP files ---------------------------------------------------------------------
struct Reader {
    // A reference, so the reader must not outlive the byte vector it was made from.
    const std::vector<unsigned char>& b;
    // Reading past the end gives 0 instead of failing; u32 does the same.
    uint32_t u16(size_t at) const { return at + 2 <= b.size() ? qel::readLE16(&b[at]) : 0; }
    uint32_t u32(size_t at) const { return at + 4 <= b.size() ? qel::readLE32(&b[at]) : 0; }
};

// The bitmap of a BMP file's bytes; null when they are not a bitmap this reads.
Object* decodeBmp(const std::vector<unsigned char>& file) {
    Reader r{file};
    // The 14-byte file header plus the smallest accepted info header; past this test all the fixed
    // fields read below lie inside the file.
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M') return nullptr;
    const uint32_t dataOffset = r.u32(10);
    const uint32_t headerSize = r.u32(14);
    // Added in 64 bits, so a header size close to the 32-bit limit cannot wrap round and pass.
    if (headerSize < 40 || 14 + uint64_t(headerSize) > file.size()) return nullptr;
    const int32_t width = static_cast<int32_t>(r.u32(18));
    const int32_t rawHeight = static_cast<int32_t>(r.u32(22));
    const uint32_t planes = r.u16(26), bpp = r.u16(28), compression = r.u32(30);
    uint32_t colours = r.u32(46);
    if (planes != 1 || compression != 0) return nullptr;  // BI_RGB only
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
    // This value has no positive counterpart in 32 bits, so it must go before the negation below.
    if (rawHeight == INT32_MIN) return nullptr;
    // A negative height marks rows stored from the top down; otherwise the bottom row comes first.
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return nullptr;
    // The palette follows the header.
    std::vector<COLORREF> palette;
    if (bpp <= 8) {
        const uint32_t most = 1u << bpp;
        // Zero stands for the full palette, for example 256 entries at 8 bits.
        if (colours == 0) colours = most;
        if (colours > most) return nullptr;
        const uint64_t at = 14 + uint64_t(headerSize);
        if (at + uint64_t(colours) * 4 > file.size()) return nullptr;
        for (uint32_t i = 0; i < colours; ++i) {
            size_t e = static_cast<size_t>(at + i * 4);  // blue, green, red, reserved
            palette.push_back(RGB(file[e + 2], file[e + 1], file[e]));
        }
    }
    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits need 9 bytes, and (72 + 31) / 32
    // * 4 gives 12.
    const uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
    // Covers all the pixel rows at once, which is why the loops below can index the file without
    // further checks.
    if (dataOffset < 14 + headerSize || dataOffset + stride * uint64_t(height) > file.size()) return nullptr;
    // Created only after the last check that can fail, so no early return leaves an object behind.
    Object* o = newObject(Kind::Bitmap);
    o->width = width;
    o->height = height;
    o->pixels.assign(size_t(width) * size_t(height), 0xFF000000u);
    for (int32_t y = 0; y < height; ++y) {
        // In a bottom-up file of height 3, output row 0 comes from file row 2.
        const int32_t fileRow = topDown ? y : height - 1 - y;
        const size_t row = static_cast<size_t>(dataOffset + stride * uint64_t(fileRow));
        for (int32_t x = 0; x < width; ++x) {
            COLORREF c = 0;
            if (bpp <= 8) {
                const size_t bit = size_t(x) * bpp;
                const unsigned byte = file[row + bit / 8];
                // The leftmost pixel is in the high bits. At 4 bits, x = 1 has bit = 4 and shifts
                // by 8 - 4 - 4 = 0, the low half of byte 0.
                const unsigned index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // A palette may be shorter than the pixel depth allows; indices past its end
                // become black.
                c = index < palette.size() ? palette[index] : 0;
            } else if (bpp == 16) {  // 5-5-5
                const uint32_t v = r.u16(row + size_t(x) * 2);
                c = RGB(BYTE(unpackChannel(v, 0x7C00)), BYTE(unpackChannel(v, 0x03E0)), BYTE(unpackChannel(v, 0x001F)));
            } else {
                const size_t e = row + size_t(x) * (bpp / 8);
                // At 32 bits the fourth byte is ignored, and the stored pixel is made opaque like
                // the others.
                c = RGB(file[e + 2], file[e + 1], file[e]);
            }
            o->pixels[size_t(y) * size_t(width) + size_t(x)] = 0xFF000000u | c;  // COLORREF is R, G, B in bytes
        }
    }
    return o;
}

}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF color) {
    Dc* d = dcOf(dc);
    if (!d) return CLR_INVALID;
    COLORREF old = d->text;
    // Dropping the top byte means a stored colour can never equal CLR_INVALID, so that return
    // value stays reserved for a bad handle.
    d->text = color & 0x00FFFFFFu;
    return old;
}
COLORREF GetTextColor(HDC dc) { return dcOf(dc) ? dcOf(dc)->text : CLR_INVALID; }
int SetBkMode(HDC dc, int mode) {
    Dc* d = dcOf(dc);
    // Neither valid mode is 0, so a return of 0 clearly means failure.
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

// Draws each character in a cell of fixed size, whatever font is selected. In OPAQUE mode the cell
// is filled with the background colour before its glyph goes on top. The current position is
// neither used nor moved.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    Dc* d = dcOf(dc);
    if (!d || !text || length < 0) return FALSE;
    for (int i = 0; i < length; ++i) {
        const int cx = x + i * qel::gdi::kCharWidth;
        if (d->bkMode == OPAQUE) fill(d, cx, y, cx + qel::gdi::kCharWidth, y + qel::gdi::kCharHeight, d->bk);
        // Without the unsigned cast, bytes from 0x80 up could be negative and the next comparison
        // would miss.
        int ch = static_cast<unsigned char>(text[i]);
        // Has to come before the range test, which would turn this byte into a question mark.
        if (ch == 0x92) ch = '\'';
        if (ch < 32 || ch > 126) ch = '?';
        // The table starts at the space character, so 'A' (65) is entry 33.
        const uint8_t* rows = qel::gdi::kGlyphs5x7[ch - 32];
        // Bit 0x10 is the leftmost of the five columns, and the glyph starts two pixels below the
        // top of its cell.
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 5; ++gx)
                if (rows[gy] & (0x10 >> gx)) plot(d, cx + gx, y + 2 + gy, d->text);
    }
    return TRUE;
}

// Uses only the length: each byte takes one full cell, as in TextOutA, and the text itself is not
// examined.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size) {
    if (!dcOf(dc) || !size || (!text && length > 0) || length < 0) return FALSE;
    size->cx = length * qel::gdi::kCharWidth;
    size->cy = qel::gdi::kCharHeight;
    return TRUE;
}

// Splits the text into lines, then either measures them or places and draws each through TextOutA.
// Returns the height of all lines together, whether or not they fit the rectangle.
int DrawTextA(HDC dc, LPCSTR text, int length, RECT* rect, UINT format) {
    Dc* d = dcOf(dc);
    if (!d || !text || !rect) return 0;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    std::vector<std::string> lines(1);
    // A terminating zero ends the text even when the given length runs further.
    for (size_t i = 0; i < n && text[i]; ++i) {
        if (text[i] == '\r') continue;
        if (text[i] == '\n') {
            // In single-line mode the break is dropped, so the text on both sides of it joins
            // directly.
            if (!(format & DT_SINGLELINE)) lines.emplace_back();
            continue;
        }
        lines.back() += text[i];
    }
    const int cw = qel::gdi::kCharWidth, ch = qel::gdi::kCharHeight;
    const int height = static_cast<int>(lines.size()) * ch;
    // Measuring moves only the right and bottom edges and draws nothing. For "ab\nabcd" the result
    // is four cells wide and two high.
    if (format & DT_CALCRECT) {
        size_t widest = 0;
        for (const std::string& l : lines) widest = std::max(widest, l.size());
        rect->right = rect->left + static_cast<int>(widest) * cw;
        rect->bottom = rect->top + height;
        return height;
    }
    int y = rect->top;
    // Vertical alignment applies to single-line text only; otherwise lines start at the top edge.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - ch) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - ch;
    }
    // The clip lives in the context and TextOutA draws through it, so the earlier state is saved
    // here and put back after the last line.
    const bool wasClipping = d->clipping;
    const RECT oldClip = d->clip;
    // Text wider or higher than the rectangle is cut at its edges. With DT_NOCLIP an outer clip,
    // if set, still applies.
    if (!(format & DT_NOCLIP)) {
        RECT r = *rect;
        if (wasClipping) {  // inside an outer clip
            r.left = std::max(r.left, oldClip.left);
            r.top = std::max(r.top, oldClip.top);
            r.right = std::min(r.right, oldClip.right);
            r.bottom = std::min(r.bottom, oldClip.bottom);
        }
        d->clipping = true;
        d->clip = r;
    }
    for (const std::string& l : lines) {
        // Each line is aligned by its own width: centred in 100 pixels, a line of 40 starts 30 in,
        // and one that is too wide starts left of the rectangle.
        const int w = static_cast<int>(l.size()) * cw;
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (rect->right - rect->left - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        TextOutA(dc, x, y, l.c_str(), static_cast<int>(l.size()));
        y += ch;
    }
    d->clipping = wasClipping;
    d->clip = oldClip;
    return height;
}

// Only the height is kept. Text is drawn and measured with the fixed glyph cells, so the other
// arguments have no effect.
HFONT CreateFontA(int height, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, LPCSTR) {
    Object* o = newObject(Kind::Font);
    o->style = height;
    return reinterpret_cast<HFONT>(o);
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    Dc* d = dcOf(dc);
    if (!d) return FALSE;
    if (previous) *previous = d->pos;
    d->pos = POINT{x, y};
    return TRUE;
}

// Steps from the current position to the target with integer error terms, and leaves out the end
// pixel, so joined lines do not draw their shared point twice. From (0, 0) to (3, 1) it plots (0,
// 0), (1, 0) and (2, 1). The target becomes the new position.
BOOL LineTo(HDC dc, int x, int y) {
    Dc* d = dcOf(dc);
    if (!d) return FALSE;
    int x0 = d->pos.x, y0 = d->pos.y;
    const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int err = dx + dy, n = 0;
    const int style = penStyle(d);
    while (!(x0 == x && y0 == y)) {
        // A dotted pen plots steps 0, 2, 4 and so on; PS_NULL plots nothing, yet the position
        // still advances.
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

// The width argument is ignored: lines are one pixel thick.
HPEN CreatePen(int style, int, COLORREF color) {
    Object* o = newObject(Kind::Pen);
    o->style = style;
    o->color = color & 0x00FFFFFFu;
    return reinterpret_cast<HPEN>(o);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    Object* o = newObject(Kind::Brush);
    o->color = color & 0x00FFFFFFu;
    return reinterpret_cast<HBRUSH>(o);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    Dc* d = dcOf(dc);
    Object* o = objectOf(object);
    if (!d || !o) return nullptr;
    if (o->kind == Kind::Bitmap) {
        // Only memory contexts take bitmaps, and a bitmap sits in one at a time.
        if (!d->memory) return nullptr;
        Object* old = d->bitmap ? d->bitmap : stockBitmap();
        // Selecting the bitmap already in place must not reach the count test below, which would
        // refuse it as taken.
        if (o == old) return old;
        if (!o->stock && o->selectedIn > 0) return nullptr;
        // The old bitmap is released before the new one is counted. The stock bitmap takes no part
        // in the counts, so any number of contexts can hold it.
        if (d->bitmap) --d->bitmap->selectedIn;
        if (!o->stock) ++o->selectedIn;
        pointAtBitmap(d, o->stock ? nullptr : o);
        return old;
    }
    // A reference to the matching slot, so the assignment below changes the context itself.
    Object*& slot = o->kind == Kind::Pen ? d->pen : o->kind == Kind::Font ? d->font : d->brush;
    Object* old = slot;
    slot = o;
    return old;
}

BOOL DeleteObject(HGDIOBJ object) {
    Object* o = objectOf(object);
    if (!o) return FALSE;
    // Reports success without freeing anything, so callers may delete stock objects without
    // telling them apart.
    if (o->stock) return TRUE;
    if (o->kind == Kind::Bitmap && o->selectedIn > 0) return FALSE;  // still selected into a context
    // A pen or brush deleted while selected leaves its contexts with the stock one.
    for (Dc* d : dcSet()) {
        if (d->pen == o) d->pen = nullptr;
        if (d->brush == o) d->brush = nullptr;
        if (d->font == o) d->font = nullptr;
    }
    // Removed from the set before the memory is freed, so the handle stops resolving.
    liveSet().erase(o);
    delete o;
    --s_live;
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    Dc* d = dcOf(dc);
    if (!d) return FALSE;
    // The one-pixel border is left to the pen. For (0, 0, 10, 10) the brush covers 1 to 8 and the
    // outline runs along 0 and 9; with a null pen the border stays as it was.
    fill(d, left + 1, top + 1, right - 1, bottom - 1, brushColor(d));
    if (penStyle(d) != PS_NULL) {
        // The outline uses the current position, which the caller should find unchanged
        // afterwards.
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

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    Dc* d = dcOf(dc);
    if (!d) return FALSE;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1) return TRUE;
    // Pixel centres inside the ellipse through the middles of the outer
    // pixels; the outline is every inside pixel with a 4-neighbour outside.
    const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
    // For a 4 x 4 box at the origin the centre is 1.5 and the radius 2. Corner (0, 0) gives 0.5625
    // + 0.5625 = 1.125 and is outside; (1, 0) gives 0.625 and is inside.
    const double ax = (right - left) / 2.0, ay = (bottom - top) / 2.0;
    auto inside = [&](int x, int y) {
        if (x < left || x >= right || y < top || y >= bottom) return false;
        const double u = (x - cx) / ax, v = (y - cy) / ay;
        return u * u + v * v <= 1.0;
    };
    const bool outline = penStyle(d) != PS_NULL;
    const COLORREF pen = penColor(d), brush = brushColor(d);
    // Limits the loops to the surface plus a small margin, so a huge ellipse costs no more than
    // the visible area.
    const int y0 = std::max(top, -1), y1 = std::min(bottom, d->px.height + 1);
    const int x0 = std::max(left, -1), x1 = std::min(right, d->px.width + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (!inside(x, y)) continue;
            // Tests the shape, not the surface, so an ellipse cut off by the surface edge gets no
            // outline along the cut.
            const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            plot(d, x, y, edge && outline ? pen : brush);
        }
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    Dc* d = dcOf(dc);
    Object* b = objectOf(brush);
    if (!d || !rect || !b || b->kind != Kind::Brush) return 0;
    fill(d, rect->left, rect->top, rect->right, rect->bottom, b->color);
    return 1;
}

// Returns the colour as read back, which may differ from the request when the format has fewer
// shades, and is CLR_INVALID outside the surface. On a layer context the read also triggers the
// resolve.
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

// The reference context is ignored, since bitmaps here share one 32-bit layout. The context starts
// on the stock bitmap, so drawing reaches a single pixel until another is selected.
HDC CreateCompatibleDC(HDC) {
    HDC h = qel::gdi::createDC(qel::gdi::Pixels{});
    Dc* d = dcOf(h);
    d->memory = true;
    pointAtBitmap(d, nullptr);
    return h;
}

BOOL DeleteDC(HDC dc) {
    if (!dcOf(dc)) return FALSE;
    qel::gdi::deleteDC(dc);
    return TRUE;
}

// The new bitmap starts opaque black, and its format does not follow the given context.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return nullptr;
    Object* o = newObject(Kind::Bitmap);
    o->width = width;
    o->height = height;
    o->pixels.assign(size_t(width) * size_t(height), 0xFF000000u);
    return reinterpret_cast<HBITMAP>(o);
}

// Loads BMP files only. The requested size is ignored and the bitmap keeps the file's own; the
// caller releases it with DeleteObject. The last error tells wrong arguments, an unreadable file
// and undecodable bytes apart.
HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int, int, UINT flags) {
    if (!name || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    if (!qel::fs::readFile(name, bytes, size_t(1) << 28)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    Object* o = decodeBmp(bytes);
    if (!o) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return o;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    Dc* d = dcOf(dest);
    Dc* s = dcOf(source);
    if (!d || !s || rop != SRCCOPY || width < 0 || height < 0) return FALSE;
    // Clip to the source, then the destination.
    if (sx < 0) x -= sx, width += sx, sx = 0;
    if (sy < 0) y -= sy, height += sy, sy = 0;
    // Runs after the negative offsets are gone, so it trims only the far edges of the source.
    width = std::min(width, s->px.width - sx);
    height = std::min(height, s->px.height - sy);
    // Cutting the destination's left edge must move the source along with it: x = -3 with width 10
    // becomes x = 0, width 7 and sx 3 further right.
    if (x < 0) sx -= x, width += x, x = 0;
    if (y < 0) sy -= y, height += y, y = 0;
    width = std::min(width, d->px.width - x);
    height = std::min(height, d->px.height - y);
    // A block clipped away completely counts as success.
    if (width <= 0 || height <= 0) return TRUE;
    // Through a copy, so a block copied within one context stays whole.
    std::vector<COLORREF> block(size_t(width) * size_t(height));
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) block[size_t(j) * size_t(width) + size_t(i)] = read(s, sx + i, sy + j);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) plot(d, x + i, y + j, block[size_t(j) * size_t(width) + size_t(i)]);
    return TRUE;
}

int SetStretchBltMode(HDC dc, int mode) {
    Dc* d = dcOf(dc);
    if (!d || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    // The mode is remembered and returned by the next call, but StretchBlt does not consult it.
    return std::exchange(d->stretchMode, mode);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int swidth, int sheight,
                DWORD rop) {
    Dc* d = dcOf(dest);
    Dc* s = dcOf(source);
    if (!d || !s || rop != SRCCOPY) return FALSE;
    if (width == 0 || height == 0 || swidth == 0 || sheight == 0) return TRUE;
    // Each destination pixel takes the source pixel under its centre
    // (COLORONCOLOR: no blending whatever the mode); a negative size on one
    // side mirrors. The source is read through a copy first, so a context
    // may stretch onto itself.
    const bool mirrorX = (width < 0) != (swidth < 0), mirrorY = (height < 0) != (sheight < 0);
    // With a negative width, x names the rightmost column: x = 9 and width -10 become x = 0 and
    // width 10. The mirror flags are taken before this because the signs are lost here.
    if (width < 0) x += width + 1, width = -width;
    if (height < 0) y += height + 1, height = -height;
    if (swidth < 0) sx += swidth + 1, swidth = -swidth;
    if (sheight < 0) sy += sheight + 1, sheight = -sheight;
    // Maps the centre of destination pixel i to a source pixel in whole numbers. Stretching 2
    // pixels to 4 takes 0, 0, 1, 1, or 1, 1, 0, 0 when mirrored; shrinking 4 to 2 takes 1 and 3.
    auto from = [](int i, int n, int s0, int sn, bool mirror) {
        const long long o = mirror ? n - 1 - i : i;
        return s0 + static_cast<long long>((2 * o + 1) * sn / (2LL * n));
    };
    // Only the part inside the destination is worked out.
    const int i0 = std::max(0, -x), i1 = std::min(width, d->px.width - x);
    const int j0 = std::max(0, -y), j1 = std::min(height, d->px.height - y);
    if (i1 <= i0 || j1 <= j0) return TRUE;
    const int bw = i1 - i0;
    // CLR_INVALID marks pixels whose source lies outside the source surface; the drawing loop
    // skips them, so the destination keeps its old content there.
    std::vector<COLORREF> block(size_t(bw) * size_t(j1 - j0), CLR_INVALID);
    for (int j = j0; j < j1; ++j) {
        const long long syy = from(j, height, sy, sheight, mirrorY);
        if (syy < 0 || syy >= s->px.height) continue;
        for (int i = i0; i < i1; ++i) {
            const long long sxx = from(i, width, sx, swidth, mirrorX);
            if (sxx < 0 || sxx >= s->px.width) continue;
            block[size_t(j - j0) * size_t(bw) + size_t(i - i0)] =
                read(s, static_cast<int>(sxx), static_cast<int>(syy));
        }
    }
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i) {
            const COLORREF c = block[size_t(j - j0) * size_t(bw) + size_t(i - i0)];
            if (c != CLR_INVALID) plot(d, x + i, y + j, c);
        }
    return TRUE;
}

// The resolution is a fixed 96 and needs no valid context. Without one, the sizes are 0 and the
// depth is 32.
int GetDeviceCaps(HDC dc, int index) {
    Dc* d = dcOf(dc);
    switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY: return 96;
        case HORZRES: return d ? d->px.width : 0;
        case VERTRES: return d ? d->px.height : 0;
        case BITSPIXEL: return d ? static_cast<int>(d->px.bits) : 32;
        default: return 0;
    }
}

namespace {
struct SysColour {
    int index;
    COLORREF color;
};
constexpr SysColour kSysColours[] = {
    {COLOR_WINDOW, RGB(255, 255, 255)},     {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
    {COLOR_HIGHLIGHT, RGB(0, 120, 215)},    {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
    {COLOR_BTNFACE, RGB(240, 240, 240)},    {COLOR_BTNSHADOW, RGB(160, 160, 160)},
};
}  // namespace

DWORD GetSysColor(int index) {
    for (const SysColour& c : kSysColours)
        if (c.index == index) return c.color;
    // An unlisted index gives black, the same value as COLOR_WINDOWTEXT.
    return 0;
}

HBRUSH GetSysColorBrush(int index) {
    // Made once and kept for the life of the program.
    constexpr size_t kCount = sizeof kSysColours / sizeof kSysColours[0];
    // Static storage keeps the addresses stable, so they can serve as handles.
    static Object brushes[kCount];
    for (size_t i = 0; i < kCount; ++i) {
        if (kSysColours[i].index != index) continue;
        Object& b = brushes[i];
        // The stock flag doubles as the mark that this entry is set up. Adding it to liveSet makes
        // objectOf accept it, and the flag keeps DeleteObject from freeing static memory.
        if (!b.stock) {
            b.kind = Kind::Brush;
            b.color = kSysColours[i].color;
            b.stock = true;
            liveSet().insert(&b);
        }
        return reinterpret_cast<HBRUSH>(&b);
    }
    return nullptr;
}

namespace qel::gdi {

// The masks put red in the lowest byte, as COLORREF does, so a colour becomes a pixel by adding
// the alpha byte. Rows have no padding, and the memory stays the caller's.
Pixels rgbaPixels(void* data, int width, int height) {
    Pixels p;
    p.data = data;
    p.width = width;
    p.height = height;
    p.pitch = width * 4;
    p.bits = 32;
    p.rMask = 0x000000FF;
    p.gMask = 0x0000FF00;
    p.bMask = 0x00FF0000;
    p.aMask = 0xFF000000;
    return p;
}

// The pixel memory is not copied, so it must stay valid while the context draws on it or until
// retargetDC points it elsewhere.
HDC createDC(const Pixels& pixels) {
    ++s_live;
    auto* d = new Dc();
    d->px = pixels;
    dcSet().insert(d);
    return reinterpret_cast<HDC>(d);
}

void deleteDC(HDC dc) {
    Dc* d = dcOf(dc);
    if (!d) return;
    if (d->bitmap) --d->bitmap->selectedIn;  // the bitmap may be deleted now
    dcSet().erase(d);
    delete d;
    --s_live;
}

// Memory contexts are refused because their pixels must match the selected bitmap. The changed
// bounds carry over to the new surface.
bool retargetDC(HDC dc, const Pixels& pixels) {
    Dc* d = dcOf(dc);
    if (!d || d->memory) return false;
    d->px = pixels;
    return true;
}

// The owner is not owned by the context and must stay alive until the first read or until the
// context is deleted.
HDC createLayerDC(const Pixels& pixels, LayerOwner* owner) {
    HDC dc = createDC(pixels);
    dcOf(dc)->owner = owner;
    return dc;
}

// Turns false after the first read, which takes the owner off the context.
bool isLayerDC(HDC dc) {
    Dc* d = dcOf(dc);
    return d && d->owner;
}

// Covers everything drawn since the context was created, as nothing here resets it. Any empty
// state is returned as all zeros.
RECT changedRect(HDC dc) {
    Dc* d = dcOf(dc);
    if (!d || d->changed.right <= d->changed.left) return RECT{0, 0, 0, 0};
    return d->changed;
}

bool isDC(HDC dc) { return dcOf(dc) != nullptr; }

// The colour pointer may be null, and its target is left alone when the object is not a brush.
bool isBrush(HGDIOBJ object, COLORREF* color) {
    Object* o = objectOf(object);
    if (!o || o->kind != Kind::Brush) return false;
    if (color) *color = o->color;
    return true;
}

// Counts objects and contexts together, so an equal number before and after some work means each
// creation was matched by a deletion.
int liveObjects() { return s_live; }

}  // namespace qel::gdi
