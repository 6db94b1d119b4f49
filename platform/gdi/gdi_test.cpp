#include "platform/gdi/gdi.h"
#include "platform/gdi/glyphs5x7.h"

#include <gtest/gtest.h>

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

}  // namespace
