// Off-screen surfaces of the framework on the recording device.
#include "game/foundation/qelerror.h"
#include "game/shell/device/dibimage.h"
#include "game/shell/device/offscreen.h"
#include "game/shell/testing/device_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using qel::gfx::BackendKind;

DibImage s_resource;
const DibImage* findResource(const char* name) { return std::strcmp(name, "cursor.bmp") == 0 ? &s_resource : nullptr; }

TEST(OffscreenTest, CursorBitmapWithBlackKeyBlitsOnlyItsColouredPixels) {
    devtest::TempFolder folder;
    devtest::Device dev(BackendKind::Recording, 64, 48);
    ASSERT_TRUE(dev.ok());
    cssDXFramework* fw = dev.fw();
    // A 32 x 32 cursor: a red diagonal on black.
    ASSERT_TRUE(devtest::writeBmp("cursor.bmp", 32, 32, [](int x, int y) { return x == y ? 0xFF0000u : 0u; }));
    SurfaceBitmap cursor;
    ASSERT_EQ(fw->LoadSurfBitmap4(&cursor, "cursor.bmp", SURFBITMAP_KEY_BLACK, 0), 1);
    EXPECT_EQ(cursor.iWidth, 32);
    EXPECT_EQ(cursor.iHeight, 32);
    ASSERT_NE(cursor.pSurface, nullptr);
    devtest::fillBackBuffer(fw, 0x00123456u);
    fw->vBltFast(&cursor, 10, 5, DDBLTFAST_SRCCOLORKEY);
    EXPECT_EQ(devtest::pixelAt(fw->m_pddsBackBuffer, 13, 8), 0xFF0000u);    // on the diagonal
    EXPECT_EQ(devtest::pixelAt(fw->m_pddsBackBuffer, 14, 8), 0x123456u);    // black: transparent
    // Without the key the black pixels are copied.
    fw->vBltFast(&cursor, 10, 5, DDBLTFAST_NOCOLORKEY);
    EXPECT_EQ(devtest::pixelAt(fw->m_pddsBackBuffer, 14, 8), 0u);
    cursor.pSurface->Release();

    // A program bitmap of the same name wins over the file.
    ASSERT_TRUE(Dib_bCreate(&s_resource, 8, 4, 24));
    struct ProgramBitmaps : BitmapResources {
        const DibImage* pFind(const char* name) override { return findResource(name); }
    } bitmaps;
    qel::Installed<BitmapResources>::install(&bitmaps);
    SurfaceBitmap fromResource;
    ASSERT_EQ(fw->LoadSurfBitmap4(&fromResource, "cursor.bmp", 0, 0), 1);
    EXPECT_EQ(fromResource.iWidth, 8);
    EXPECT_EQ(fromResource.iHeight, 4);
    fromResource.pSurface->Release();
    qel::Installed<BitmapResources>::install(nullptr);
    Dib_bDestroy(&s_resource);

    // A missing file loads nothing.
    SurfaceBitmap missing;
    EXPECT_EQ(fw->LoadSurfBitmap4(&missing, "nothing.bmp", 0, 0), 0);
    EXPECT_EQ(missing.pSurface, nullptr);
    IDirectDrawSurface4* plain = fw->pCreateOffscreenSurface(16, 8, 0);
    ASSERT_NE(plain, nullptr);
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    plain->GetSurfaceDesc(&d);
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN);
    plain->Release();
}

// A program bitmap without pixels still gets its surface (the caller may draw
// it), but the failed fill is reported as a fatal error of kind 4.
TEST(OffscreenTest, AFillWithoutPixelsIsReported) {
    devtest::TempFolder folder;
    devtest::Device dev(BackendKind::Recording, 64, 48);
    ASSERT_TRUE(dev.ok());
    static DibImage s_empty;  // a header, no pixels
    s_empty.header.biWidth = 4;
    s_empty.header.biHeight = 4;
    struct EmptyBitmaps : BitmapResources {
        const DibImage* pFind(const char*) override { return &s_empty; }
    } bitmaps;
    qel::Installed<BitmapResources>::Scope scope(&bitmaps);
    const int savedStuff = qel::Installed<DebugSwitches>::get().stuffout_on;
    qel::Installed<DebugSwitches>::get().stuffout_on = 1;
    SurfaceBitmap picture;
    EXPECT_EQ(dev.fw()->LoadSurfBitmap4(&picture, "empty", 0, 0), 1);
    qel::Installed<DebugSwitches>::get().stuffout_on = savedStuff;
    ASSERT_NE(picture.pSurface, nullptr);
    EXPECT_EQ(picture.iWidth, 4);
    picture.pSurface->Release();
    std::ifstream stuff("stuff.txt");
    std::string text((std::istreambuf_iterator<char>(stuff)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("FATAL ERROR:\n\nNot enough memory: no bitmap or surface to fill"), std::string::npos) << text;
}

}  // namespace
