#include "platform/gdi/gdi.h"
#include "platform/gdi/glyphs5x7.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Canvas {
    std::vector<uint32_t> pixels;
    HDC dc;
    Canvas(int w, int h, uint32_t fill = 0) : pixels(size_t(w) * size_t(h), fill) {
        qel::gdi::Pixels p;
        p.data = pixels.data();
        p.width = w;
        p.height = h;
        p.pitch = w * 4;
        dc = qel::gdi::createDC(p);
    }
    ~Canvas() { qel::gdi::deleteDC(dc); }
};

TEST(GdiCanvas, TextUsesTheBuiltInGlyphsAndTheBackgroundMode) {
    Canvas c(40, 20, 0xFF112233u);
    SetTextColor(c.dc, RGB(255, 0, 0));
    EXPECT_EQ(SetBkMode(c.dc, TRANSPARENT), OPAQUE);
    ASSERT_TRUE(TextOutA(c.dc, 3, 1, "!A", 2));
    // '!' is a stem in column 2 of rows 0-4 and a dot in row 6, drawn from row 2.
    for (int gy = 0; gy < 7; ++gy)
        for (int gx = 0; gx < 5; ++gx) {
            const bool on = qel::gdi::kGlyphs5x7['!' - 32][gy] & (0x10 >> gx);
            EXPECT_EQ(GetPixel(c.dc, 3 + gx, 1 + 2 + gy), on ? RGB(255, 0, 0) : RGB(0x11, 0x22, 0x33)) << gx << "," << gy;
        }
    // The alpha byte of the surface is kept.
    EXPECT_EQ(c.pixels[size_t(3) * 40 + 5], 0xFFFF0000u);
    SIZE s;
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "abc", 3, &s));
    EXPECT_EQ(s.cx, 18);
    EXPECT_EQ(s.cy, 12);
    // Opaque text fills its cells with the background colour.
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, RGB(0, 0, 255));
    TextOutA(c.dc, 20, 0, " ", 1);
    EXPECT_EQ(GetPixel(c.dc, 20, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(c.dc, 25, 11), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(c.dc, 26, 11), RGB(0x11, 0x22, 0x33));
}

TEST(GdiCanvas, LinesRectanglesAndSixteenBitPixels) {
    std::vector<uint16_t> px(16 * 8, 0);
    qel::gdi::Pixels p;
    p.data = px.data();
    p.width = 16;
    p.height = 8;
    p.pitch = 32;
    p.bits = 16;
    p.rMask = 0xF800;
    p.gMask = 0x07E0;
    p.bMask = 0x001F;
    HDC dc = qel::gdi::createDC(p);
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
    SelectObject(dc, dotted);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 6, 0);
    EXPECT_EQ(px[0], 0xFFFF);
    EXPECT_EQ(px[1], 0x0000);
    EXPECT_EQ(px[4], 0xFFFF);
    EXPECT_EQ(px[6], 0x0000);  // the end point is not drawn
    HPEN solid = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    EXPECT_EQ(SelectObject(dc, solid), dotted);
    SelectObject(dc, red);
    Rectangle(dc, 2, 2, 7, 6);
    EXPECT_EQ(px[2 * 16 + 2], 0x07E0);  // outline
    EXPECT_EQ(px[5 * 16 + 6], 0x07E0);
    EXPECT_EQ(px[3 * 16 + 3], 0xF800);  // inside
    EXPECT_EQ(px[6 * 16 + 6], 0x0000);  // right and bottom excluded
    RECT r{10, 0, 12, 2};
    FillRect(dc, &r, red);
    EXPECT_EQ(GetPixel(dc, 11, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 12, 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 100, 1), CLR_INVALID);
    DeleteObject(dotted);
    DeleteObject(solid);
    DeleteObject(red);
    qel::gdi::deleteDC(dc);
    EXPECT_EQ(qel::gdi::liveObjects(), 0);
}

// Ellipses touch all four sides of their rectangle, outline in the pen,
// inside in the brush, nothing outside; the rectangle may be given either way.
TEST(GdiCanvas, EllipseFillsInsideTheOutlineAndTouchesEverySide) {
    struct Case {
        int l, t, r, b;
    } cases[] = {{2, 3, 22, 13}, {21, 12, 1, 2}, {5, 5, 8, 8}};
    for (const Case& k : cases) {
        Canvas c(30, 20, 0);
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
        HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
        SelectObject(c.dc, pen);
        SelectObject(c.dc, brush);
        SetPixel(c.dc, 0, 0, RGB(9, 9, 9));
        SetPixel(c.dc, 29, 19, RGB(9, 9, 9));
        ASSERT_TRUE(Ellipse(c.dc, k.l, k.t, k.r, k.b));
        const int l = std::min(k.l, k.r), r = std::max(k.l, k.r), t = std::min(k.t, k.b), b = std::max(k.t, k.b);
        const int mx = (l + r - 1) / 2, my = (t + b - 1) / 2;
        EXPECT_EQ(GetPixel(c.dc, l, my), RGB(255, 0, 0)) << l;
        EXPECT_EQ(GetPixel(c.dc, r - 1, my), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(c.dc, mx, t), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(c.dc, mx, b - 1), RGB(255, 0, 0));
        if (r - l > 4) {
            EXPECT_EQ(GetPixel(c.dc, mx, my), RGB(255, 255, 255));
        }
        // Corners of the rectangle and everything beyond it stay untouched.
        if (r - l > 4) {
            EXPECT_EQ(c.pixels[size_t(t) * 30 + size_t(l)], 0u);
            EXPECT_EQ(c.pixels[size_t(b - 1) * 30 + size_t(r - 1)], 0u);
        }
        EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(9, 9, 9));
        EXPECT_EQ(c.pixels[size_t(my) * 30 + size_t(r)], 0u);
        EXPECT_EQ(c.pixels[size_t(b) * 30 + size_t(mx)], 0u);
        DeleteObject(pen);
        DeleteObject(brush);
    }
    EXPECT_EQ(qel::gdi::liveObjects(), 0);
}

// Handles this module did not make, or has deleted, are refused, not read.
TEST(GdiCanvas, ForeignAndDeletedHandlesAreRefused) {
    int foreign[8] = {};
    HDC fake = reinterpret_cast<HDC>(foreign);
    EXPECT_EQ(GetPixel(fake, 0, 0), CLR_INVALID);
    EXPECT_FALSE(Ellipse(fake, 0, 0, 4, 4));
    Canvas c(4, 4);
    EXPECT_EQ(SelectObject(c.dc, foreign), nullptr);  // e.g. a window-module stock object
    EXPECT_FALSE(DeleteObject(foreign));
    // A pen deleted while selected leaves the context drawing in the stock pen.
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(c.dc, red);
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_FALSE(DeleteObject(red));
    SetPixel(c.dc, 0, 0, RGB(1, 2, 3));
    MoveToEx(c.dc, 0, 1, nullptr);
    LineTo(c.dc, 3, 1);
    EXPECT_EQ(GetPixel(c.dc, 1, 1), RGB(0, 0, 0));
    HDC gone = CreateCompatibleDC(c.dc);
    EXPECT_TRUE(DeleteDC(gone));
    EXPECT_FALSE(DeleteDC(gone));
    EXPECT_EQ(GetDeviceCaps(c.dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(c.dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(c.dc, HORZRES), 4);
}

TEST(GdiCanvas, SystemColoursAndTheirBrushesAreFixedAndOwnedBySystem) {
    const int used[] = {COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT, COLOR_WINDOWTEXT, COLOR_BTNSHADOW, COLOR_WINDOW, COLOR_BTNFACE};
    for (int i : used) {
        HBRUSH b = GetSysColorBrush(i);
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(GetSysColorBrush(i), b);
        Canvas c(2, 2);
        RECT r{0, 0, 2, 2};
        EXPECT_EQ(FillRect(c.dc, &r, b), 1);
        EXPECT_EQ(GetPixel(c.dc, 1, 1), GetSysColor(i)) << i;
        EXPECT_TRUE(DeleteObject(b));  // left alone
        EXPECT_EQ(FillRect(c.dc, &r, b), 1);
    }
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(160, 160, 160));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColorBrush(999), nullptr);
}

// ---- bitmaps --------------------------------------------------------------------------

void put16(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A BMP file: `pixel(x, y)` gives the colour (top row y = 0) for 24 and 32
// bits, or the palette index for 8 bits (palette entry i is grey i).
std::vector<unsigned char> makeBmp(int w, int h, int bpp, bool topDown, COLORREF (*pixel)(int, int)) {
    const size_t stride = ((size_t(w) * size_t(bpp) + 31) / 32) * 4;
    const size_t palette = bpp == 8 ? 256 * 4 : 0;
    const size_t offset = 14 + 40 + palette;
    std::vector<unsigned char> b(offset + stride * size_t(h), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, uint32_t(offset));
    put32(b, 14, 40);
    put32(b, 18, uint32_t(w));
    put32(b, 22, uint32_t(topDown ? -h : h));
    put16(b, 26, 1);
    put16(b, 28, uint32_t(bpp));
    for (size_t i = 0; i < palette / 4; ++i) b[54 + i * 4] = b[55 + i * 4] = b[56 + i * 4] = uint8_t(i);
    for (int y = 0; y < h; ++y) {
        size_t row = offset + stride * size_t(topDown ? y : h - 1 - y);
        for (int x = 0; x < w; ++x) {
            COLORREF c = pixel(x, y);
            if (bpp == 8) {
                b[row + size_t(x)] = uint8_t(c);
            } else {
                size_t e = row + size_t(x) * size_t(bpp / 8);
                b[e] = GetBValue(c);
                b[e + 1] = GetGValue(c);
                b[e + 2] = GetRValue(c);
            }
        }
    }
    return b;
}

class TempFile {
public:
    explicit TempFile(const std::vector<unsigned char>& bytes) {
        char name[] = "/tmp/qel_gdi_XXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) path_.clear();
            close(fd);
        }
    }
    ~TempFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

COLORREF gradient(int x, int y) { return RGB(BYTE(x * 4), BYTE(y * 4), BYTE(100)); }
COLORREF greyIndex(int x, int y) { return COLORREF((x + y) & 0xFF); }

// A 64 x 64 picture loaded from a file lands in a canvas through a memory
// context, whatever the row order and pixel depth of the file.
TEST(GdiBitmaps, LoadedPicturesCopyIntoACanvasWithBitBlt) {
    struct Case {
        int bpp;
        bool topDown;
        COLORREF (*pixel)(int, int);
    } cases[] = {{24, false, gradient}, {32, true, gradient}, {8, false, greyIndex}};
    for (const Case& k : cases) {
        TempFile f(makeBmp(64, 64, k.bpp, k.topDown, k.pixel));
        HBITMAP bmp = static_cast<HBITMAP>(LoadImageA(nullptr, f.path().c_str(), IMAGE_BITMAP, 0, 0,
                                                      LR_LOADFROMFILE | LR_CREATEDIBSECTION));
        ASSERT_NE(bmp, nullptr) << k.bpp;
        Canvas c(80, 70, 0);
        HDC mem = CreateCompatibleDC(c.dc);
        HGDIOBJ old = SelectObject(mem, bmp);
        ASSERT_NE(old, nullptr);
        EXPECT_FALSE(DeleteObject(bmp));  // still selected
        ASSERT_TRUE(BitBlt(c.dc, 0, 0, 64, 64, mem, 0, 0, SRCCOPY));
        for (int y : {0, 1, 31, 63})
            for (int x : {0, 5, 63}) {
                COLORREF want = k.bpp == 8 ? RGB(BYTE((x + y) & 0xFF), BYTE((x + y) & 0xFF), BYTE((x + y) & 0xFF))
                                           : k.pixel(x, y);
                EXPECT_EQ(GetPixel(c.dc, x, y), want) << k.bpp << " " << x << "," << y;
            }
        EXPECT_EQ(c.pixels[size_t(10) * 80 + 64], 0u);  // nothing beyond the block
        EXPECT_EQ(c.pixels[size_t(64) * 80 + 10], 0u);
        // Clipped at the canvas edge.
        EXPECT_TRUE(BitBlt(c.dc, 70, 60, 64, 64, mem, 0, 0, SRCCOPY));
        EXPECT_EQ(GetPixel(c.dc, 79, 69), k.bpp == 8 ? RGB(18, 18, 18) : k.pixel(9, 9));
        EXPECT_FALSE(BitBlt(c.dc, 0, 0, 4, 4, mem, 0, 0, 0x00EE0086 /* SRCPAINT */));
        SelectObject(mem, old);
        EXPECT_TRUE(DeleteObject(bmp));
        DeleteDC(mem);
    }
    EXPECT_EQ(qel::gdi::liveObjects(), 0);
}

TEST(GdiBitmaps, MemoryContextsDrawIntoTheirBitmap) {
    Canvas c(8, 8, 0);
    HDC mem = CreateCompatibleDC(c.dc);
    HBITMAP bmp = CreateCompatibleBitmap(c.dc, 4, 4);
    ASSERT_NE(bmp, nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    HDC other = CreateCompatibleDC(c.dc);
    EXPECT_EQ(SelectObject(other, bmp), nullptr);  // a bitmap sits in one context at a time
    EXPECT_EQ(SelectObject(c.dc, bmp), nullptr);   // and only in memory contexts
    EXPECT_EQ(GetPixel(mem, 3, 3), RGB(0, 0, 0));
    SetPixel(mem, 1, 2, RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(mem, 4, 0), CLR_INVALID);
    BitBlt(c.dc, 4, 4, 4, 4, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(c.dc, 5, 6), RGB(10, 20, 30));
    EXPECT_EQ(CreateCompatibleBitmap(c.dc, 0, 5), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(c.dc, 5, 1 << 20), nullptr);
    DeleteDC(other);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    EXPECT_EQ(qel::gdi::liveObjects(), 1);  // the canvas
}

// Files that are not bitmaps this reads give null and loses nothing.
TEST(GdiBitmaps, BadFilesAreRefused) {
    std::vector<unsigned char> good = makeBmp(4, 4, 24, false, gradient);
    auto with = [&](size_t at, uint32_t v, bool wide) {
        std::vector<unsigned char> b = good;
        if (wide) {
            put32(b, at, v);
        } else {
            put16(b, at, v);
        }
        return b;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"not BM", with(0, 0x4141, false)},
        {"truncated pixels", std::vector<unsigned char>(good.begin(), good.end() - 5)},
        {"huge width", with(18, 0x7FFFFFFF, true)},
        {"zero height", with(22, 0, true)},
        {"most negative height", with(22, 0x80000000u, true)},
        {"data offset past the end", with(10, 0xFFFFFFF0u, true)},
        {"compressed", with(30, 1, true)},
        {"odd depth", with(28, 7, false)},
        {"short header", with(14, 12, true)},
    };
    for (const Case& k : cases) {
        TempFile f(k.bytes);
        EXPECT_EQ(LoadImageA(nullptr, f.path().c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr) << k.what;
    }
    EXPECT_EQ(LoadImageA(nullptr, "/nonexistent/qel.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    TempFile ok(good);
    EXPECT_EQ(LoadImageA(nullptr, ok.path().c_str(), 1 /* an icon */, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(qel::gdi::liveObjects(), 0);
}

// Where DrawTextA puts its lines: the first lit pixel of each glyph row
// tells the line's left and top (glyph rows start 2 below a cell's top).
TEST(GdiCanvas, DrawTextPlacesAndClipsItsLines) {
    auto firstLit = [](Canvas& c, int w, int h, int* x, int* y) {
        *x = *y = -1;
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx)
                if (c.pixels[size_t(yy) * size_t(w) + size_t(xx)] & 0xFFFFFF) {
                    if (*y < 0) *y = yy;
                    if (*x < 0 || xx < *x) *x = xx;
                }
    };
    struct Case {
        const char* text;
        UINT format;
        int wantX, wantY;  // first lit pixel: '|' lights glyph column 2, row 0
    } cases[] = {
        {"|", DT_LEFT | DT_TOP, 10 + 2, 10 + 2},
        {"|", DT_CENTER | DT_VCENTER | DT_SINGLELINE, 10 + (60 - 6) / 2 + 2, 10 + (40 - 12) / 2 + 2},
        {"|", DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 70 - 6 + 2, 50 - 12 + 2},
        {"|", DT_VCENTER, 10 + 2, 10 + 2},  // vertical placement needs a single line
        {"||\n|", DT_CENTER, 10 + (60 - 6) / 2 + 2 - 3, 10 + 2},
    };
    for (const Case& k : cases) {
        Canvas c(80, 60, 0);
        SetTextColor(c.dc, RGB(255, 255, 255));
        SetBkMode(c.dc, TRANSPARENT);
        RECT r{10, 10, 70, 50};
        EXPECT_GT(DrawTextA(c.dc, k.text, -1, &r, k.format), 0) << k.text;
        int x, y;
        firstLit(c, 80, 60, &x, &y);
        EXPECT_EQ(x, k.wantX) << k.text << " " << k.format;
        EXPECT_EQ(y, k.wantY) << k.text << " " << k.format;
    }
    // Clipped to the rectangle unless asked not to; the rectangle for a text.
    Canvas c(80, 20, 0);
    SetTextColor(c.dc, RGB(255, 255, 255));
    RECT narrow{0, 0, 9, 12};
    DrawTextA(c.dc, "MMMM", -1, &narrow, DT_LEFT);
    for (int y = 0; y < 20; ++y)
        for (int x = 9; x < 80; ++x) EXPECT_EQ(c.pixels[size_t(y) * 80 + size_t(x)] & 0xFFFFFF, 0u);
    RECT wide{0, 0, 9, 12};
    DrawTextA(c.dc, "MMMM", -1, &wide, DT_LEFT | DT_NOCLIP);
    EXPECT_EQ(GetPixel(c.dc, 18, 2), RGB(255, 255, 255));  // 'M' lights its first column
    RECT calc{5, 5, 5, 5};
    EXPECT_EQ(DrawTextA(c.dc, "ab\nlonger", -1, &calc, DT_CALCRECT), 24);
    EXPECT_EQ(calc.right, 5 + 6 * 6);
    EXPECT_EQ(calc.bottom, 5 + 24);
    HFONT font = CreateFontA(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial Narrow");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(SelectObject(c.dc, font), nullptr);  // the stock font was selected
    EXPECT_TRUE(DeleteObject(font));
}

TEST(GdiBitmaps, StretchBltTakesTheSourcePixelUnderEachCentre) {
    Canvas src(4, 2, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) SetPixel(src.dc, x, y, RGB(BYTE(10 * x), BYTE(100 + y), 0));
    struct Case {
        int x, y, w, h, sx, sy, sw, sh;
        POINT probe;      // a destination pixel
        POINT from;       // the source pixel it must show; x -1: left untouched
    } cases[] = {
        {0, 0, 8, 4, 0, 0, 4, 2, {7, 3}, {3, 1}},     // doubled
        {0, 0, 8, 4, 0, 0, 4, 2, {2, 1}, {1, 0}},
        {0, 0, 2, 1, 0, 0, 4, 2, {1, 0}, {3, 1}},     // halved: the centre 3.0, 1.0 falls on pixel 3, 1
        {0, 0, 4, 2, 0, 0, 4, 2, {3, 1}, {3, 1}},     // same size: a plain copy
        {3, 0, -4, 2, 0, 0, 4, 2, {0, 0}, {3, 0}},    // mirrored
        {0, 0, 4, 2, 2, 0, 4, 2, {3, 0}, {-1, 0}},    // past the source's edge: untouched
        {-2, 0, 4, 2, 0, 0, 4, 2, {0, 0}, {2, 0}},    // clipped at the destination's edge
    };
    for (const auto& c : cases) {
        Canvas dst(8, 4, 0x12345678u);
        EXPECT_EQ(SetStretchBltMode(dst.dc, COLORONCOLOR), BLACKONWHITE);
        ASSERT_TRUE(StretchBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, c.sw, c.sh, SRCCOPY));
        const COLORREF want = c.from.x < 0 ? GetPixel(Canvas(1, 1, 0x12345678u).dc, 0, 0)
                                           : GetPixel(src.dc, c.from.x, c.from.y);
        EXPECT_EQ(GetPixel(dst.dc, c.probe.x, c.probe.y), want) << c.x << "," << c.w << " " << c.sx;
    }
    Canvas dst(8, 4, 0);
    EXPECT_FALSE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 4, 2, 0x00EE0086 /* SRCPAINT */));
    EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 1 << 30, 1 << 30, src.dc, 0, 0, 4, 2, SRCCOPY));  // only the visible part
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), GetPixel(src.dc, 0, 0));
    EXPECT_EQ(SetStretchBltMode(dst.dc, 9), 0);
}

// A layer context collects what is drawn over transparent pixels and tells
// its bounds; the first read hands the context to its owner for the real
// pixels.
TEST(GdiCanvas, LayerContextsTrackWhatIsDrawnAndResolveBeforeReading) {
    std::vector<uint32_t> layer(size_t(40) * 20, 0), real(size_t(40) * 20, 0xFF00FF00u);
    struct Owner : qel::gdi::LayerOwner {
        std::vector<uint32_t>* real;
        int resolves = 0;
        void resolve(HDC dc) override {
            ++resolves;
            qel::gdi::Pixels p;
            p.data = real->data();
            p.width = 40;
            p.height = 20;
            p.pitch = 160;
            qel::gdi::retargetDC(dc, p);
        }
    } owner;
    owner.real = &real;
    qel::gdi::Pixels p;
    p.data = layer.data();
    p.width = 40;
    p.height = 20;
    p.pitch = 160;
    p.aMask = 0xFF000000;
    HDC dc = qel::gdi::createLayerDC(p, &owner);
    RECT r = qel::gdi::changedRect(dc);
    EXPECT_EQ(r.right, r.left);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    TextOutA(dc, 10, 5, "Hi", 2);
    MoveToEx(dc, 2, 18, nullptr);
    LineTo(dc, 6, 18);
    r = qel::gdi::changedRect(dc);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.bottom, 19);
    EXPECT_LE(r.right, 10 + 2 * qel::gdi::kCharWidth);
    EXPECT_GE(r.top, 5);
    EXPECT_EQ(layer[size_t(18) * 40 + 3], 0xFF000000u);  // drawn pixels are opaque in the layer
    EXPECT_EQ(layer[0], 0u);                               // the rest stays transparent
    EXPECT_TRUE(qel::gdi::isLayerDC(dc));
    EXPECT_EQ(owner.resolves, 0);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0));  // read: resolved first, from the real pixels
    EXPECT_EQ(owner.resolves, 1);
    EXPECT_FALSE(qel::gdi::isLayerDC(dc));
    GetPixel(dc, 1, 1);
    EXPECT_EQ(owner.resolves, 1);
    qel::gdi::deleteDC(dc);
}

}  // namespace
