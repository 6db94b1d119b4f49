// The program's own bitmaps come before bitmap files of the same name.
#include "game/shell/app/qel.h"
#include "game/shell/device/offscreen.h"
#include "game/shell/testing/device_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t pixelAt(IDirectDrawSurface4* s, int x, int y) {
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    uint32_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
    s->Unlock(nullptr);
    return v & 0xFFFFFFu;
}

TEST(ProgramBitmapsTest, ThePointerCursorComesFromTheProgramBeforeAFile) {
    devtest::TempFolder folder;
    devtest::Device dev(qel::gfx::BackendKind::Recording, 64, 48);
    ASSERT_TRUE(dev.ok());
    cssDXFramework* fw = dev.fw();
    // A file of the same name that is not the cursor.
    ASSERT_TRUE(devtest::writeBmp("PointBitmap", 8, 8, [](int, int) { return 0xFF0000u; }));
    App_vInstallBitmapResources();
    SurfaceBitmap cursor;
    ASSERT_EQ(fw->LoadSurfBitmap4(&cursor, "PointBitmap", SURFBITMAP_KEY_BLACK, 0), 1);
    EXPECT_EQ(cursor.iWidth, 32);
    EXPECT_EQ(cursor.iHeight, 32);
    DDBLTFX fx;
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x00123456u;
    ASSERT_EQ(fw->m_pddsBackBuffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    fw->vBltFast(&cursor, 10, 5, DDBLTFAST_SRCCOLORKEY);
    EXPECT_EQ(pixelAt(fw->m_pddsBackBuffer, 10, 5), 0x202020u);      // the tip's outline
    EXPECT_EQ(pixelAt(fw->m_pddsBackBuffer, 12, 9), 0xFFFFFFu);      // inside the arrow
    EXPECT_EQ(pixelAt(fw->m_pddsBackBuffer, 10 + 20, 5), 0x123456u);  // beside it: keyed out
    cursor.pSurface->Release();
    qel::Installed<BitmapResources>::install(nullptr);
    // Without the program's table the file is loaded.
    SurfaceBitmap file;
    ASSERT_EQ(fw->LoadSurfBitmap4(&file, "PointBitmap", 0, 0), 1);
    EXPECT_EQ(file.iWidth, 8);
    file.pSurface->Release();
}

}  // namespace
