// The generated interface and logo archives, loaded by the game's own
// loaders: the font drawn on the GL device (EGL, and SDL when a display is
// there), the logos with their digests.
#include "tools/qeldatagen/gen_ui.h"

#include "game/foundation/md5.h"
#include "game/shell/testing/device_test_support.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

using qel::gfx::BackendKind;

// A PNG of RGB rows, for a person to look at.
bool writePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        // PNG wants a filter byte ahead of each row; 0 means the row is stored unfiltered. A row
        // 400 pixels wide becomes 1201 bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + y * w * 3, rgb.begin() + (y + 1) * w * 3);
    }
    // The bound is the worst case. compress2 replaces it with the size really used, and the buffer
    // is cut to that afterwards so no stray bytes reach the IDAT chunk.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
    packed.resize(packedSize);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        uint32_t n = static_cast<uint32_t>(data.size());
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
        // Taken after the length has been written, because the checksum covers the type and the
        // data but not the length. Both numbers are stored with the high byte first.
        size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        uint32_t crc = static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    };
    // The last three bytes stay zero: deflate compression, the standard filter set, no
    // interlacing.
    std::vector<uint8_t> ihdr(13, 0);
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = static_cast<uint8_t>(uint32_t(w) >> (24 - 8 * i));
        ihdr[4 + i] = static_cast<uint8_t>(uint32_t(h) >> (24 - 8 * i));
    }
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // RGB
    chunk("IHDR", ihdr);
    chunk("IDAT", packed);
    chunk("IEND", {});
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

// The 32-bit surface as RGB rows.
std::vector<uint8_t> readRgb(IDirectDrawSurface4* s, int& w, int& h) {
    DDSURFACEDESC2 d;
    // DirectDraw checks the structure size on entry, so it is set before the lock.
    d.dwSize = sizeof d;
    std::vector<uint8_t> rgb;
    // On failure w and h keep the caller's values and the result is empty; drawTextFrame starts
    // them at 0, so its size check then fails.
    if (s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK) return rgb;
    w = static_cast<int>(d.dwWidth);
    h = static_cast<int>(d.dwHeight);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v;
            // Rows are stepped by the surface pitch, which can be larger than w * 4. The shifts
            // below take red, green and blue from a value laid out as 0x00RRGGBB.
            std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
            rgb.push_back(static_cast<uint8_t>(v >> 16));
            rgb.push_back(static_cast<uint8_t>(v >> 8));
            rgb.push_back(static_cast<uint8_t>(v));
        }
    s->Unlock(nullptr);
    return rgb;
}

// Where screenshots go besides the test's own folder (QEL_SCREENSHOT_DIR).
void keepScreenshot(const std::string& name, int w, int h, const std::vector<uint8_t>& rgb) {
    ASSERT_TRUE(writePng(name, w, h, rgb));
    // The result of the extra copy is ignored on purpose of the flow: a folder that cannot be
    // written does not fail the test.
    if (const char* dir = std::getenv("QEL_SCREENSHOT_DIR")) writePng(std::string(dir) + "/" + name, w, h, rgb);
}

// Each test starts from freshly generated archives below a relative "qeldata" folder, with the
// global settings pointed at them. Settings use backslashes like the game's own paths, while the
// file names built in the tests use forward slashes.
struct UiAssetsTest : ::testing::Test {
    devtest::TempFolder folder;
    void SetUp() override {
        ASSERT_TRUE(GenUiAssets("qeldata"));
        qel::copyText(g_Settings.data_directory, sizeof g_Settings.data_directory, "qeldata");
        qel::copyText(g_Settings.ui_art, sizeof g_Settings.ui_art, "qeldata\\textures\\ui");
        qel::copyText(g_Settings.logos_directory, sizeof g_Settings.logos_directory, "qeldata\\textures\\logos");
    }
    void TearDown() override {
        // g_Settings outlives the test, so the folders are emptied again to keep later tests from
        // looking into this one's data.
        g_Settings.data_directory[0] = g_Settings.ui_art[0] = g_Settings.logos_directory[0] = '\0';
    }
    // Static so that drawTextFrame, which is no member of the fixture, can call it. Each
    // successful open is matched by a BigFile_Close(nullptr) in the caller.
    static bool openUi() { return BigFile_Open("qeldata\\textures\\ui\\Ingame_ui.res") != nullptr; }
};

TEST_F(UiAssetsTest, ArchivesHoldTheFontAndTheLogosInTheirFormats) {
    std::vector<unsigned char> table = GenFontTable();
    ASSERT_EQ(table.size(), 4096u);
    BitmapFont font;
    ASSERT_TRUE(Font_bParseGlyphTable(table.data(), int(table.size()), &font));
    EXPECT_EQ(font.iHeight, kGenFontCellHeight);
    EXPECT_EQ(font.glyphs['A'].iWidth, kGenFontCellWidth);
    // Codes 0x92 and 127 both lie beyond 126, the last one drawn; 127 is the first code past the
    // end.
    EXPECT_EQ(font.glyphs[0x92].iWidth, -1);
    EXPECT_EQ(font.glyphs[127].iWidth, -1);
    DibImage img;
    std::vector<unsigned char> bmp = GenFontBitmap();
    ASSERT_TRUE(Dib_bLoadBMPFromMemory(&img, bmp.data(), bmp.size()));
    EXPECT_EQ(img.width(), 256);
    EXPECT_EQ(img.height(), 256);
    EXPECT_EQ(img.header.biBitCount, 24);
    // The stem of '!' (cell 12..24 of the first row) is full coverage.
    EXPECT_EQ(img.row(5)[(12 + 7) * 3], 255);
    // Column 0 of the cell is blank: glyphs start at column 2 and their soft edge reaches back to
    // column 1 only. In the check above, column 7 is the right half of doubled glyph column 2.
    EXPECT_EQ(img.row(5)[(12 + 0) * 3], 0);
    for (int n = 1; n <= 20; ++n) {
        std::vector<unsigned char> logo = GenLogoBitmap(n);
        ASSERT_EQ(logo.size(), 12342u) << n;
        DibImage l;
        ASSERT_TRUE(Dib_bLoadBMPFromMemory(&l, logo.data(), logo.size())) << n;
        EXPECT_EQ(l.width(), 64);
        EXPECT_EQ(l.height(), 64);
    }
    ASSERT_TRUE(openUi());
    unsigned char* data = nullptr;
    int size = 0;
    EXPECT_TRUE(BigFile_FindMember("fontx.dat", &data, &size));
    EXPECT_EQ(size, 4096);
    BigFile_Close(nullptr);
}

// Covers the logo table from loading to freeing: which files are accepted, how digests are looked
// up, what happens when the table is full, and that the textures go away with the logos.
TEST_F(UiAssetsTest, LogosLoadWithTheirDigests) {
    devtest::Device dev(BackendKind::Recording);
    ASSERT_TRUE(dev.ok());
    const std::string folder = "qeldata/textures/logos/";
    // Three custom logos, one file a byte too long, one of the right size that
    // is no bitmap.
    for (int i = 0; i < 3; ++i) {
        std::vector<unsigned char> logo = GenLogoBitmap(20 - i);
        // Byte 100 lies behind the 54 bytes of headers, so the file keeps its size and still
        // parses as a bitmap; only its picture and digest change.
        logo[100] ^= 0x5A;  // a different picture
        ASSERT_TRUE(qel::fs::writeFileAtomic(folder + "mine" + std::to_string(i) + ".bmp", logo.data(), logo.size()));
    }
    std::vector<unsigned char> tooLong = GenLogoBitmap(1);
    // Makes 12343 bytes, one more than a logo file may have.
    tooLong.push_back(0);
    ASSERT_TRUE(qel::fs::writeFileAtomic(folder + "long.bmp", tooLong.data(), tooLong.size()));
    ASSERT_TRUE(Logos_bLoadAll());
    // The 20 built-in logos and the three "mine" files; "long.bmp" is left out without making the
    // load fail.
    ASSERT_EQ(Logos_iGetCount(), 23);
    int builtIn = 0, custom = 0;
    for (int i = 0; i < Logos_iGetCount(); ++i) {
        const LogoEntry* e = Logos_pGetLogo(i);
        (e->bStatus == LOGO_BUILTIN ? builtIn : custom)++;
        EXPECT_GT(e->iTexture, 0) << i;
    }
    EXPECT_EQ(builtIn, 20);
    EXPECT_EQ(custom, 3);
    // The digest of built-in logo 1 is the MD5 of its member's bytes.
    std::vector<unsigned char> one = GenLogoBitmap(1);
    unsigned char digest[16];
    MD5_vHashBuffer(one.data(), one.size(), digest);
    EXPECT_EQ(std::memcmp(Logos_pGetLogo(0)->abDigest, digest, 16), 0);
    EXPECT_EQ(Logos_iFindByDigest(digest), LOGO_BUILTIN);
    std::vector<unsigned char> mine = devtest::readFile(folder + "mine0.bmp");
    MD5_vHashBuffer(mine.data(), mine.size(), digest);
    EXPECT_EQ(Logos_iFindByDigest(digest), LOGO_CUSTOM);
    unsigned char unknown[16] = {1, 2, 3};
    // An unknown digest gives the same answer as a known custom logo, so the return value alone
    // does not tell whether the logo is present.
    EXPECT_EQ(Logos_iFindByDigest(unknown), LOGO_CUSTOM);
    // Built-in logos come from the archive, which is closed again.
    EXPECT_EQ(Textr_pGetSlot(Logos_pGetLogo(0)->iTexture)->iArchive, 0);
    EXPECT_EQ(OpenArchives.iNormalCount, 0);

    // A received logo is added until the table is full.
    EXPECT_FALSE(Logos_bAddLogoFile((folder + "long.bmp").c_str()));
    while (Logos_iGetCount() < LOGOS_MAX) ASSERT_TRUE(Logos_bAddLogoFile((folder + "mine1.bmp").c_str()));
    // The same file was accepted repeatedly in the loop above, so duplicates are allowed and it is
    // the full table that refuses it here.
    EXPECT_FALSE(Logos_bAddLogoFile((folder + "mine1.bmp").c_str()));
    Logos_vFreeAll();
    EXPECT_EQ(Logos_iGetCount(), 0);
    // Freeing the logos must release their textures as well. The lookup uses the bare file name,
    // without the folder.
    EXPECT_EQ(Textr_iFindTexture("mine1.bmp"), -1);
}

TEST_F(UiAssetsTest, WithoutTheArchiveNoLogoLoads) {
    devtest::Device dev(BackendKind::Recording);
    ASSERT_TRUE(dev.ok());
    std::vector<unsigned char> logo = GenLogoBitmap(3);
    ASSERT_TRUE(qel::fs::writeFileAtomic("qeldata/textures/logos/mine.bmp", logo.data(), logo.size()));
    // Removes the archive SetUp has just written. A valid custom logo stays in the folder, so the
    // test shows that custom logos alone are not enough and that the failed load leaves the table
    // empty.
    std::remove("qeldata/textures/logos/logos.res");
    EXPECT_FALSE(Logos_bLoadAll());
    EXPECT_EQ(Logos_iGetCount(), 0);
}

// Draws a cleared frame and debug text, checks the text against the font's
// own coverage and keeps a screenshot.
void drawTextFrame(cssDXFramework* fw, const char* shot) {
    // The archive only needs to be open while the fonts load, so it is closed before anything is
    // drawn. A failed ASSERT leaves this function alone; the caller carries on with its clean-up.
    ASSERT_TRUE(UiAssetsTest::openUi());
    ASSERT_EQ(Font_iLoadFonts(), 1);
    BigFile_Close(nullptr);
    ASSERT_EQ(fw->iBeginFrame(), S_OK);
    const int w = static_cast<int>(fw->m_dwRenderWidth), h = static_cast<int>(fw->m_dwRenderHeight);
    D3DRECT r{0, 0, w, h};
    ASSERT_EQ(fw->m_pvViewport->Clear2(1, &r, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0), D3D_OK);
    // "!" at native height, white, at (40, 30).
    Font_pSelectSize(16);
    Font_vSetColor(0xFFFFFFFFu);
    Font_iDrawText("!", 40, 30, 0);
    ASSERT_EQ(fw->iEndFrame(), S_OK);
    // These lines are drawn after the scene has ended. Their colour has red in the low byte, so
    // 0x0000FFFF is yellow, unlike the clear colour, which has red above green and blue.
    fw->iDrawTextf(10, 60, 0x0000FFFFu, "QEL device text %d x %d", w, h);
    fw->iDrawTextf(10, 80, 0x00FFFFFFu, "The quick brown fox jumps over the lazy dog.");
    int sw = 0, sh = 0;
    // The back buffer is read before iShowFrame, since its contents cannot be relied on once the
    // frame has been shown.
    std::vector<uint8_t> rgb = readRgb(fw->m_pddsBackBuffer, sw, sh);
    ASSERT_EQ(sw, w);
    auto at = [&](int x, int y) { return rgb.data() + (size_t(y) * size_t(sw) + size_t(x)) * 3; };
    // The stem of '!' covers whole texels at (7, 5) of its cell: white.
    EXPECT_GE(at(47, 35)[0], 240);
    // The '!' is drawn at (40, 30) at native height, so cell texel (7, 5) lands on (47, 35). Red
    // and blue are both checked, to tell white from a tinted glyph.
    EXPECT_GE(at(47, 35)[2], 240);
    // Between the stem and the dot only the soft edge shows.
    EXPECT_LT(at(47, 42)[0], 128);
    // Outside every text the cleared colour stays exact.
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(at(x, y)[2], 0x40) << x << "," << y;
    // The last text line starts at y = 80, so rows from 100 down lie below it. Red of the clear
    // colour 0xFF203040 is 0x20; the rows above the text were checked by their blue, 0x40.
    for (int y = 100; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(at(x, y)[0], 0x20) << x << "," << y;
    // The yellow debug line is there.
    int yellow = 0;
    // Looks only at the rows of the first debug line. High red and green with low blue leaves out
    // both the white text and the background, and a count is used because the exact glyph shapes
    // are not known here.
    for (int y = 60; y < 76; ++y)
        for (int x = 10; x < 200; ++x)
            if (at(x, y)[0] > 200 && at(x, y)[1] > 200 && at(x, y)[2] < 100) ++yellow;
    EXPECT_GT(yellow, 50);
    keepScreenshot(shot, sw, sh, rgb);
    ASSERT_EQ(fw->iShowFrame(), DD_OK);
}

TEST_F(UiAssetsTest, DebugTextIsReadableOnTheEglDevice) {
    if (!qel::gfx::eglAvailable()) GTEST_SKIP() << "EGL surfaceless not available";
    devtest::Device dev(BackendKind::Egl, 400, 120);
    ASSERT_TRUE(dev.ok());
    drawTextFrame(dev.fw(), "device_text_egl.png");
}

TEST_F(UiAssetsTest, DebugTextIsReadableInTheSdlWindow) {
    // An EGL context made earlier in the same process rules this test out, so it skips when it
    // does not run alone.
    if (qel::gfx::eglContextMade()) GTEST_SKIP() << "runs in its own process (CTest runs every test alone)";
    const char* h = std::getenv("QEL_HEADLESS");
    // The value is copied because setenv may invalidate the string getenv returned; from here on h
    // only tells whether the variable was set.
    const std::string saved = h ? h : "";
    setenv("QEL_HEADLESS", "0", 1);
    // Any window state from before is shut down first, so that the checks below run with the
    // changed variable.
    qel::window::shutdown();
    // init is tried only when the window layer does not already report itself headless; either
    // outcome ends in a skip, not a failure.
    const bool headless = qel::window::isHeadless() || !qel::window::init();
    if (headless) {
        if (h) setenv("QEL_HEADLESS", saved.c_str(), 1);
        qel::window::shutdown();
        GTEST_SKIP() << "no display";
    }
    {
        qel::gfx::resetInjections();
        // The backend is chosen before the framework is built, because the device is created
        // through it.
        qel::gfx::setBackend(BackendKind::Sdl);
        FrameworkConfig_vRestoreDefaults();
        g_Settings.Video.screen_width = 400;
        g_Settings.Video.screen_height = 120;
        g_Settings.Video.center_window = 1;
        AppMode = 2;
        Textr_vCreateTable();
        auto fw = std::make_unique<cssDXFramework>(devtest::Device::instance());
        // A raw global pointer to an object the local fw owns, so it has to be cleared by hand
        // once fw is reset.
        g_pDXFramework = fw.get();
        ASSERT_EQ(fw->Initialize3DEnvironment(devtest::Device::instance()), S_OK);
        drawTextFrame(fw.get(), "device_text_sdl.png");
        // Taken down in reverse: the fonts, then the texture table, then the framework whose
        // device they were made with.
        Font_vFreeFonts();
        Textr_vDestroyTable();
        fw.reset();
        g_pDXFramework = nullptr;
        D3DEnum_FreeResources();
        qel::gfx::setBackend(BackendKind::Automatic);
        FrameworkConfig_vRestoreDefaults();
    }
    qel::window::shutdown();
    if (h)
        setenv("QEL_HEADLESS", saved.c_str(), 1);
    else
        unsetenv("QEL_HEADLESS");
}

}  // namespace
