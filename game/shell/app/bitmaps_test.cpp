// The program's own bitmaps come before bitmap files of the same name.
#include "game/shell/app/qel.h"
#include "game/shell/device/offscreen.h"
#include "game/shell/testing/device_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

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
    devtest::fillBackBuffer(fw, 0x00123456u);
    fw->vBltFast(&cursor, 10, 5, DDBLTFAST_SRCCOLORKEY);
    EXPECT_EQ(devtest::pixelAt(fw->m_pddsBackBuffer, 10, 5), 0x202020u);      // the tip's outline
    EXPECT_EQ(devtest::pixelAt(fw->m_pddsBackBuffer, 12, 9), 0xFFFFFFu);      // inside the arrow
    EXPECT_EQ(devtest::pixelAt(fw->m_pddsBackBuffer, 10 + 20, 5), 0x123456u);  // beside it: keyed out
    cursor.pSurface->Release();
    qel::Installed<BitmapResources>::install(nullptr);
    // Without the program's table the file is loaded.
    SurfaceBitmap file;
    ASSERT_EQ(fw->LoadSurfBitmap4(&file, "PointBitmap", 0, 0), 1);
    EXPECT_EQ(file.iWidth, 8);
    file.pSurface->Release();
}

}  // namespace
