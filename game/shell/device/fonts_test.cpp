// Bitmap fonts on the recording device: widths, selection, the drawn quads.
#include "game/shell/device/fonts.h"
#include "game/shell/testing/device_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qel::gfx::BackendKind;

// Glyph widths of the test fonts: 'A' 10, 'B' 8, the apostrophe 3, the
// blank 5, 'x' 6; everything else missing.
void testWidths(int (&w)[256]) {
    for (int& v : w) v = 0;
    w[32] = 5;
    w['A'] = 10;
    w['B'] = 8;
    w['\''] = 3;
    w['x'] = 6;
}

// Packs a font of native height `height` as "<name>.dat" / "<name>.bmp".
void addFont(std::vector<BigFileSource>& members, const std::string& name, int height) {
    int widths[256];
    testWidths(widths);
    members.push_back({name + ".dat", devtest::glyphTable(height, widths)});
    ASSERT_TRUE(devtest::writeBmp(name + ".bmp", 256, 256, [](int x, int) { return x % 2 ? 0xFFFFFFu : 0u; }));
    members.push_back({name + ".bmp", devtest::readFile(name + ".bmp")});
}

struct FontTest : ::testing::Test {
    devtest::TempFolder folder;
    std::unique_ptr<devtest::Device> dev;

    void SetUp() override {
        dev = std::make_unique<devtest::Device>(BackendKind::Recording);
        ASSERT_TRUE(dev->ok());
    }
    void TearDown() override { dev.reset(); }
    void openFonts(std::initializer_list<int> heights) {
        std::vector<BigFileSource> members;
        int i = 0;
        for (int h : heights) addFont(members, i == 0 ? "fontx" : "font" + std::to_string(i), h), ++i;
        ASSERT_TRUE(devtest::writeArchive("Ingame_ui.res", members));
        ASSERT_NE(BigFile_Open("Ingame_ui.res"), nullptr);
    }
    std::vector<qel::gfx::RecordedDraw> draws() { return qel::gfx::recordedDraws(); }
};

TEST_F(FontTest, LoadsOnceAndMeasuresGlyphsAtTheTextHeight) {
    openFonts({14});
    ASSERT_EQ(Font_iLoadFonts(), 1);
    ASSERT_EQ(Font_iLoadFonts(), 1);
    EXPECT_EQ(Font_iGetFontCount(), 1);
    BitmapFont* f = Font_pGetCurrentFont();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->iHeight, 14);
    // Texture coordinates over 255, the quirk of 'B' included (cells in code
    // order: blank 0..5, apostrophe 5..8, 'A' 8..18, 'B' 18..26).
    EXPECT_FLOAT_EQ(f->glyphs['A'].tu0, 8.0f / 255.0f);
    EXPECT_FLOAT_EQ(f->glyphs['A'].tu1, 18.0f / 255.0f);
    EXPECT_FLOAT_EQ(f->glyphs['B'].tu0, 19.0f / 255.0f);
    EXPECT_FLOAT_EQ(f->glyphs['B'].tu1, 27.0f / 255.0f);
    EXPECT_FLOAT_EQ(f->glyphs['B'].tv1, 14.0f / 255.0f);
    EXPECT_EQ(f->glyphs['z'].iWidth, -1);
    struct Case {
        float height;
        int ch;
        float width;
    } cases[] = {
        {14, 'A', 10}, {14, 'B', 8}, {28, 'A', 20}, {28, 'B', 16}, {14, ' ', 7}, {28, ' ', 14},
        {14, '\t', 0}, {14, 0x92, 3}, {14, '\'', 3},
        {14, 'z', 0},  // a missing glyph measures nothing
    };
    for (const Case& c : cases) {
        Font_pSelectSize(c.height);
        EXPECT_FLOAT_EQ(Font_fGetCharWidth(c.ch), c.width) << c.ch << " at " << c.height;
    }
    Font_pSelectSize(14);
    EXPECT_FLOAT_EQ(Font_fGetTextWidth("AB x\tz"), 10 + 8 + 7 + 6);
    EXPECT_FLOAT_EQ(Font_fGetTextWidth("AB x", 2), 18);
    EXPECT_FLOAT_EQ(Font_fGetTextWidth(""), 0);
}

TEST_F(FontTest, NearestNativeHeightIsSelectedFirstOfEqualsWinning) {
    openFonts({10, 14, 20, 28});
    ASSERT_NE(Font_pLoadFont("fontx.dat", "fontx.bmp"), nullptr);
    ASSERT_NE(Font_pLoadFont("font1.dat", "font1.bmp"), nullptr);
    ASSERT_NE(Font_pLoadFont("font2.dat", "font2.bmp"), nullptr);
    ASSERT_NE(Font_pLoadFont("font3.dat", "font3.bmp"), nullptr);
    EXPECT_EQ(Font_pLoadFont("font3.dat", "font3.bmp"), nullptr);  // four at most
    struct Case {
        float asked;
        int native;
    } cases[] = {{17, 14}, {100, 28}, {1, 10}, {24, 20}, {14, 14}};
    for (const Case& c : cases) EXPECT_EQ(Font_pSelectSize(c.asked)->iHeight, c.native) << c.asked;
}

TEST_F(FontTest, DrawnQuadsFollowTheTextLayout) {
    openFonts({14});
    ASSERT_EQ(Font_iLoadFonts(), 1);
    IDirect3DTexture2* fontTexture = Font_pGetCurrentFont()->pTexture;
    const unsigned texId = qel::gfx::textureId(fontTexture);
    ASSERT_NE(texId, 0u);
    Font_pSelectSize(14);
    Font_vSetColor(0xFF102030u);
    ASSERT_EQ(dev->fw()->m_pd3dDevice->BeginScene(), D3D_OK);

    // Centred "AB" at x = 100: starts half the width (9) to the left.
    qel::gfx::clearRecordedCalls();
    Font_iDrawText("AB", 100, 40, FONT_CENTER);
    auto d = draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_FLOAT_EQ(d[0].tl(0).sx, 91.0f);
    EXPECT_FLOAT_EQ(d[1].tl(0).sx, 101.0f);
    EXPECT_FLOAT_EQ(d[1].tl(2).sx, 109.0f);
    // Order of the four vertices: (left, bottom), (left, top), (right, bottom), (right, top).
    EXPECT_FLOAT_EQ(d[0].tl(0).sy, 54.0f);
    EXPECT_FLOAT_EQ(d[0].tl(1).sy, 40.0f);
    EXPECT_FLOAT_EQ(d[0].tl(0).tv, Font_pGetCurrentFont()->glyphs['A'].tv1);
    EXPECT_EQ(d[0].tl(0).color, 0xFF102030u);
    EXPECT_EQ(d[0].textures[0], texId);
    EXPECT_EQ(d[0].type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(d[0].fvf, D3DFVF_TLVERTEX);
    EXPECT_FLOAT_EQ(d[0].tl(0).sz, 0.5f);

    // The box comes first, untextured, 2 pixels beyond the text.
    qel::gfx::clearRecordedCalls();
    Font_iDrawText("A", 10, 20, FONT_BOX);
    d = draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].textures[0], 0u);
    EXPECT_FLOAT_EQ(d[0].tl(1).sx, 8.0f);
    EXPECT_FLOAT_EQ(d[0].tl(1).sy, 18.0f);
    EXPECT_FLOAT_EQ(d[0].tl(2).sx, 22.0f);
    EXPECT_FLOAT_EQ(d[0].tl(2).sy, 36.0f);
    EXPECT_EQ(d[0].tl(0).color, 0x80000000u);
    EXPECT_EQ(d[1].textures[0], texId);

    // A tab underlines the next glyph only and adds no width; the shadow
    // comes one pixel right and lower in black.
    qel::gfx::clearRecordedCalls();
    Font_iDrawText("\tAx", 0, 0, FONT_SHADOW);
    d = draws();
    ASSERT_EQ(d.size(), 5u);  // shadow A, A, underline, shadow x, x
    EXPECT_FLOAT_EQ(d[0].tl(1).sx, 1.0f);
    EXPECT_EQ(d[0].tl(0).color, 0xFF000000u);
    EXPECT_FLOAT_EQ(d[1].tl(1).sx, 0.0f);
    EXPECT_EQ(d[2].type, D3DPT_LINELIST);
    EXPECT_EQ(d[2].textures[0], 0u);
    EXPECT_FLOAT_EQ(d[2].tl(0).sx, 1.0f);
    EXPECT_FLOAT_EQ(d[2].tl(1).sx, 9.0f);
    EXPECT_FLOAT_EQ(d[2].tl(0).sy, 12.0f);
    EXPECT_FLOAT_EQ(d[4].tl(1).sx, 10.0f);
    EXPECT_EQ(d[4].textures[0], texId);

    // 0x92 draws the apostrophe; a missing glyph draws nothing and takes no room.
    qel::gfx::clearRecordedCalls();
    Font_iDrawText("\x92z", 0, 0, 0);
    d = draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FLOAT_EQ(d[0].tl(0).tu, Font_pGetCurrentFont()->glyphs['\''].tu0);
    EXPECT_FLOAT_EQ(d[0].tl(2).sx, 3.0f);
    dev->fw()->m_pd3dDevice->EndScene();
}

TEST_F(FontTest, ProgressiveTextFadesTowardWhiteAndStopsBeyondTheFade) {
    openFonts({14});
    ASSERT_EQ(Font_iLoadFonts(), 1);
    Font_pSelectSize(14);
    Font_vSetColor(0xFF000000u);
    ASSERT_EQ(dev->fw()->m_pd3dDevice->BeginScene(), D3D_OK);
    qel::gfx::clearRecordedCalls();
    EXPECT_FALSE(Font_bDrawTextInRect("AAAA", 0, 0, 0, 20, false));
    auto d = qel::gfx::recordedDraws();
    // Each glyph twice (black shadow, then itself); after the third glyph the
    // drawn width (30) exceeds reveal + fade (20) and drawing stops.
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(d[0].tl(0).color, 0xFF000000u);
    EXPECT_EQ(d[1].tl(0).color, 0xFF000000u);  // first glyph: nothing drawn before it yet
    // Second glyph: left p = 10/20, right p = 20/20.
    EXPECT_EQ(d[3].tl(0).color, 0xFF7F7F7Fu);
    EXPECT_EQ(d[3].tl(2).color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(d[3].tl(0).sz, 0.05f);
    // Third glyph: wholly past the fade, white on both sides.
    EXPECT_EQ(d[5].tl(0).color, 0xFFFFFFFFu);
    // Fully revealed text returns true.
    qel::gfx::clearRecordedCalls();
    EXPECT_TRUE(Font_bDrawTextInRect("AB\nA", 0, 0, 1000, 20, false));
    d = qel::gfx::recordedDraws();
    ASSERT_EQ(d.size(), 6u);
    EXPECT_FLOAT_EQ(d[5].tl(1).sx, 0.0f);   // the line feed starts again at x
    EXPECT_FLOAT_EQ(d[5].tl(1).sy, 14.0f);  // one line lower
    dev->fw()->m_pd3dDevice->EndScene();
}

TEST_F(FontTest, DebugTextDrawsInItsOwnSceneWithTheColourSwapped) {
    openFonts({14});
    ASSERT_EQ(Font_iLoadFonts(), 1);
    qel::gfx::clearRecordedCalls();
    dev->fw()->iDrawTextf(5, 6, 0x00112233u, "%s%d", "A", 7);
    EXPECT_EQ(qel::gfx::countCalls("BeginScene"), 1);
    EXPECT_EQ(qel::gfx::countCalls("EndScene"), 1);
    auto d = qel::gfx::recordedDraws();
    ASSERT_EQ(d.size(), 1u);  // '7' is missing in the test font
    EXPECT_EQ(d[0].tl(0).color, 0xFF332211u);
    EXPECT_FLOAT_EQ(Font_fGetSize(), 14.0f);
    // The log shows the states, the font's texture bind and the glyph quad.
    const std::string tex = "SetTexture 0 tex" + std::to_string(qel::gfx::textureId(Font_pGetCurrentFont()->pTexture));
    EXPECT_EQ(qel::gfx::countCalls(tex), 1);
    EXPECT_EQ(qel::gfx::countCalls("SetRenderState 27 1"), 2);  // own states, then the text states
    EXPECT_EQ(qel::gfx::countCalls("SetTextureStageState 0 1 4"), 2);
    EXPECT_EQ(qel::gfx::countCalls("DrawPrimitive 5 1c4 4"), 1);
    // A long text is cut to the buffer, not written beyond it.
    std::string longText(1000, 'A');
    qel::gfx::clearRecordedCalls();
    dev->fw()->iDrawTextf(0, 0, 0, "%s", longText.c_str());
    EXPECT_EQ(qel::gfx::recordedDraws().size(), 299u);
}

TEST_F(FontTest, MissingGlyphTableIsReportedAndNoFontLoads) {
    EXPECT_EQ(Font_iLoadFonts(), 0);
    EXPECT_EQ(Font_iGetFontCount(), 0);
    EXPECT_EQ(Font_iDrawText("A", 0, 0, 0), 0);
    unsigned char shortTable[100] = {};
    BitmapFont f;
    EXPECT_FALSE(Font_bParseGlyphTable(shortTable, sizeof shortTable, &f));
}

}  // namespace
