// The front end's pixel pass: its 16- and 24-bit forms, and an off-screen
// surface loaded through both pixel callbacks.
#include "game/frontend/surfacepixels.h"
#include "game/shell/device/dibimage.h"
#include "game/shell/device/offscreen.h"
#include "game/shell/device/surfacepng.h"
#include "game/shell/testing/device_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

bool bAlways(BYTE*) { return true; }
bool bNever(BYTE*) { return false; }
bool bIsMagenta(BYTE* p) { return p[0] == 0xFF && p[1] == 0x00 && p[2] == 0xFF; }
void vToBlack(BYTE* p) { p[0] = p[1] = p[2] = 0; }
void vToRed(BYTE* p) {
    p[0] = 0;
    p[1] = 0;
    p[2] = 0xFF;
}

uint16_t pixel16(const DibImage& img) { return static_cast<uint16_t>(img.row(0)[0] | (img.row(0)[1] << 8)); }

struct PassCase {
    int bits;
    uint32_t before;  // 16-bit value, or 0x00RRGGBB
    SurfacePixelTest test;
    SurfacePixelApply apply;
    uint32_t after;
};

TEST(PixelPassTest, PixelsComeBackAsTheDepthKeepsThem) {
    const PassCase cases[] = {
        {16, 0x7FFF, bNever, vToBlack, 0x7BDE},    // packed back with the low bit of each channel cleared
        {16, 0x7FFF, bAlways, vToBlack, 0x0000},
        {16, 0x001F, bAlways, vToRed, 0x7800},     // pure blue becomes red (5-5-5, low bit cleared)
        {24, 0xFF00FF, bIsMagenta, vToBlack, 0x000000},
        {24, 0xFE00FF, bIsMagenta, vToBlack, 0xFE00FF},  // not exactly magenta: kept
        {32, 0xFF00FF, bAlways, vToBlack, 0xFF00FF},     // other depths untouched
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << std::hex << c.before);
        DibImage img;
        ASSERT_TRUE(Dib_bCreate(&img, 3, 2, c.bits));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                BYTE* p = img.row(y) + x * (c.bits / 8);
                for (int b = 0; b < c.bits / 8 && b < 3; ++b) p[b] = static_cast<BYTE>(c.before >> (8 * b));
            }
        Anim2D_vProcessBitmapPixels(&img, c.test, c.apply);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const BYTE* p = img.row(y) + x * (c.bits / 8);
                uint32_t v = 0;
                for (int b = 0; b < c.bits / 8 && b < 3; ++b) v |= uint32_t(p[b]) << (8 * b);
                EXPECT_EQ(v, c.after) << x << "," << y;
            }
        if (c.bits == 16) { EXPECT_EQ(pixel16(img), c.after); }
    }
}

// A 32 x 32 sprite: a green ring on a magenta ground. Through both pixel
// callbacks the magenta becomes black, which the black colour key leaves out
// of the blit; with one callback or none the magenta stays.
TEST(PixelPassTest, OffscreenSurfaceLoadsThroughBothPixelCallbacks) {
    devtest::TempFolder folder;
    devtest::Device dev(qel::gfx::BackendKind::Recording, 96, 48);
    ASSERT_TRUE(dev.ok());
    FE_vInstallPixelPass();
    cssDXFramework* fw = dev.fw();
    ASSERT_TRUE(devtest::writeBmp("sprite.bmp", 32, 32, [](int x, int y) {
        const int dx = x - 16, dy = y - 16, r2 = dx * dx + dy * dy;
        return r2 >= 64 && r2 < 144 ? 0x00C000u : 0xFF00FFu;
    }));
    devtest::fillBackBuffer(fw, 0x00204080u);

    SurfaceBitmap keyed, testOnly, plain;
    ASSERT_EQ(fw->LoadSurfBitmap4(&keyed, "sprite.bmp", SURFBITMAP_KEY_BLACK, 0, bIsMagenta, vToBlack), 1);
    ASSERT_EQ(fw->LoadSurfBitmap4(&testOnly, "sprite.bmp", SURFBITMAP_KEY_BLACK, 0, bIsMagenta, nullptr), 1);
    ASSERT_EQ(fw->LoadSurfBitmap4(&plain, "sprite.bmp", SURFBITMAP_KEY_BLACK, 0), 1);
    fw->vBltFast(&keyed, 0, 8, DDBLTFAST_SRCCOLORKEY);
    fw->vBltFast(&testOnly, 32, 8, DDBLTFAST_SRCCOLORKEY);
    fw->vBltFast(&plain, 64, 8, DDBLTFAST_SRCCOLORKEY);
    if (const char* shots = std::getenv("QEL_SHOT_DIR"))
        Surface_bSavePng(fw->m_pddsBackBuffer, RECT{0, 0, 96, 48}, std::string(shots) + "/offscreen_pixel_pass.png");

    EXPECT_EQ(devtest::pixelAt(fw->m_pddsBackBuffer, 16, 8 + 16), 0x204080u);   // keyed out: the ground shows
    EXPECT_EQ(devtest::pixelAt(fw->m_pddsBackBuffer, 16 + 10, 8 + 16), 0x00C000u);  // the ring
    EXPECT_EQ(devtest::pixelAt(fw->m_pddsBackBuffer, 32 + 16, 8 + 16), 0xFF00FFu);
    EXPECT_EQ(devtest::pixelAt(fw->m_pddsBackBuffer, 64 + 16, 8 + 16), 0xFF00FFu);
    keyed.pSurface->Release();
    testOnly.pSurface->Release();
    plain.pSurface->Release();
    qel::Installed<SurfacePixelPass>::install(nullptr);
}

}  // namespace
