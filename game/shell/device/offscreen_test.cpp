// Off-screen surfaces of the framework on the recording device.
#include "game/shell/device/offscreen.h"
#include "game/shell/testing/device_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qel::gfx::BackendKind;

uint32_t pixelAt(IDirectDrawSurface4* s, int x, int y) {
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    uint32_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
    s->Unlock(nullptr);
    return v & 0xFFFFFFu;
}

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
    DDBLTFX fx;
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x00123456u;
    ASSERT_EQ(fw->m_pddsBackBuffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    fw->vBltFast(&cursor, 10, 5, DDBLTFAST_SRCCOLORKEY);
    EXPECT_EQ(pixelAt(fw->m_pddsBackBuffer, 13, 8), 0xFF0000u);    // on the diagonal
    EXPECT_EQ(pixelAt(fw->m_pddsBackBuffer, 14, 8), 0x123456u);    // black: transparent
    // Without the key the black pixels are copied.
    fw->vBltFast(&cursor, 10, 5, DDBLTFAST_NOCOLORKEY);
    EXPECT_EQ(pixelAt(fw->m_pddsBackBuffer, 14, 8), 0u);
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

}  // namespace
