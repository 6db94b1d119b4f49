// The 2D overlay helpers on the recording device, and their pixels on EGL.
#include "game/shell/device/draw2d.h"

#include "game/shell/testing/device_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qel::gfx::BackendKind;

// Checks the overlay primitives in two ways. The first test reads back the vertices that a
// recording device captured, covering strip order, texture inset and line clipping. The second
// draws a blended rectangle through EGL and reads the back buffer, covering the blend result and
// which edge pixels are filled.
TEST(Draw2DTest, RectangleAndLineVertices) {
    devtest::TempFolder folder;
    devtest::Device dev(BackendKind::Recording, 320, 240);
    ASSERT_TRUE(dev.ok());
    ASSERT_EQ(dev.fw()->m_pd3dDevice->BeginScene(), D3D_OK);
    // Dropping earlier calls makes the rectangle draw 0 and the clipped line draw 1.
    qel::gfx::clearRecordedCalls();
    vDrawRect2Df(10, 20, 30, 40, 0x80FF0000u, 0.25f, 0.5f);
    vDrawLine2Df(-10, 10, 330, 10, 0xFF00FF00u, 0.1f, 0.1f);  // clipped to the screen
    vDrawLine2Df(-10, -10, -5, -20, 0xFF00FF00u, 0.1f, 0.1f);  // wholly outside: nothing
    dev.fw()->m_pd3dDevice->EndScene();
    const auto& d = qel::gfx::recordedDraws();
    // Three calls leave two draws, because the line wholly outside returns before DrawPrimitive.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].type, D3DPT_TRIANGLESTRIP);
    EXPECT_FLOAT_EQ(d[0].tl(0).sx, 10);
    EXPECT_FLOAT_EQ(d[0].tl(0).sy, 40);
    // Vertex 3 is the top right corner, the last of the strip.
    EXPECT_FLOAT_EQ(d[0].tl(3).sx, 30);
    EXPECT_FLOAT_EQ(d[0].tl(3).sy, 20);
    EXPECT_FLOAT_EQ(d[0].tl(1).tu, 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(d[0].tl(2).tu, 1.0f - 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(d[0].tl(0).sz, 0.25f);
    EXPECT_FLOAT_EQ(d[0].tl(0).rhw, 0.5f);
    EXPECT_EQ(d[0].tl(2).color, 0x80FF0000u);
    EXPECT_EQ(d[1].type, D3DPT_LINELIST);
    EXPECT_FLOAT_EQ(d[1].tl(0).sx, 0);
    // The right limit is the width minus one, 320 - 1.
    EXPECT_FLOAT_EQ(d[1].tl(1).sx, 319);
    EXPECT_FLOAT_EQ(d[1].tl(1).sy, 10);
}

TEST(Draw2DTest, PlainRectanglesShowTheirVertexColourBlended) {
    if (!qel::gfx::eglAvailable()) GTEST_SKIP() << "EGL surfaceless not available";
    devtest::TempFolder folder;
    devtest::Device dev(BackendKind::Egl, 64, 48);
    ASSERT_TRUE(dev.ok());
    cssDXFramework* fw = dev.fw();
    ASSERT_EQ(fw->iBeginFrame(), S_OK);
    D3DRECT r{0, 0, 64, 48};
    // An opaque blue background makes the share of the destination readable in the blue channel.
    fw->m_pvViewport->Clear2(1, &r, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    vSet2DRenderStates();
    // Half-transparent red over blue; covers the pixels 10..19 x 10..14.
    vDrawRect2Df(10, 10, 20, 15, 0x80FF0000u, 0.5f, 1.0f);
    ASSERT_EQ(fw->iEndFrame(), S_OK);
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    ASSERT_EQ(fw->m_pddsBackBuffer->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    auto at = [&](int x, int y) {
        uint32_t v;
        // Rows are lPitch bytes apart, which may exceed the width times 4. The mask below drops
        // the alpha byte from the comparison.
        std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
        return v & 0xFFFFFFu;
    };
    // src x a + dst x (1 - a), a = 0x80 / 255.
    const float a = 128.0f / 255.0f;
    // With a = 128/255 this gives red 128 and blue 127; the tolerance of 1 below allows for the
    // renderer's rounding.
    const uint32_t red = static_cast<uint32_t>(255.0f * a + 0.5f), blue = static_cast<uint32_t>(255.0f * (1 - a) + 0.5f);
    const uint32_t mixed = at(10, 10);
    EXPECT_NEAR(double((mixed >> 16) & 0xFF), double(red), 1.0);
    EXPECT_NEAR(double(mixed & 0xFF), double(blue), 1.0);
    EXPECT_EQ(at(19, 14), mixed);
    // The right and bottom edges are exclusive: a rectangle ending at x 20 and y 15 leaves column
    // 20 and row 15 blue.
    EXPECT_EQ(at(20, 14), 0x0000FFu);
    EXPECT_EQ(at(19, 15), 0x0000FFu);
    EXPECT_EQ(at(9, 10), 0x0000FFu);
    fw->m_pddsBackBuffer->Unlock(nullptr);
}

}  // namespace
