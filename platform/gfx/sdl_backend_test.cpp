// The SDL backend on SDL's off-screen video driver (no display needed):
// a cleared back buffer blitted onto the window reaches the window's pixels.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/gfx/ddraw.h"
#include "platform/gfx/gfx.h"

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

// Set in SetUp before the backend is selected and cleared first in TearDown, so the pointer does
// not outlast a test.
extern SDL_Window* g_fakeSdlWindow;

namespace {

class SdlBackendTest : public ::testing::Test {
protected:
    // One window for the whole run: the GL driver stays loaded until the
    // process ends.
    static SDL_Window* sharedWindow() {
        // Runs once, at the first call. A null from a failed start is kept too, so later calls do
        // not try again.
        static SDL_Window* w = [] {
            // SDL reads the variable when the video subsystem starts, so it has to be set before
            // that; the 1 replaces a value already in the environment.
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return static_cast<SDL_Window*>(nullptr);
            // The attributes apply to windows and contexts created afterwards, so they come before
            // SDL_CreateWindow.
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            return SDL_CreateWindow("qel test", 0, 0, 64, 48, SDL_WINDOW_OPENGL);
        }();
        return w;
    }
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        // SDL's GL driver threads outlive the test and break LeakSanitizer's
        // exit scan; the SDL path runs in the plain build.
        GTEST_SKIP() << "SDL GL window not used under AddressSanitizer";
#endif
        window_ = sharedWindow();
        if (!window_) GTEST_SKIP() << "no SDL window with OpenGL: " << SDL_GetError();
        g_fakeSdlWindow = window_;
        qel::gfx::resetInjections();
        qel::gfx::setInventory(nullptr);
        qel::gfx::setBackend(qel::gfx::BackendKind::Sdl);
    }
    // Runs after a skipped SetUp as well, where it only puts back the initial settings.
    void TearDown() override {
        g_fakeSdlWindow = nullptr;
        qel::gfx::setBackend(qel::gfx::BackendKind::Automatic);
        qel::gfx::setInventory(nullptr);
        EXPECT_EQ(qel::gfx::liveObjects(), 0);
    }
    SDL_Window* window_ = nullptr;
};

TEST_F(SdlBackendTest, BlitToThePrimaryDrawsIntoTheWindow) {
    IDirectDraw* dd1 = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd1, nullptr), DD_OK);
    IDirectDraw4* dd = nullptr;
    ASSERT_EQ(dd1->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd)), S_OK);
    dd1->Release();
    IDirect3D3* d3d = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d)), S_OK);
    HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(1));
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_NORMAL), DD_OK);

    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    // A primary surface is described by its caps alone; width and height are not the caller's to
    // give.
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface4* primary = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
    // The descriptor is reused, so the flags now announce the size fields too.
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    d.dwWidth = 64;
    d.dwHeight = 48;
    IDirectDrawSurface4* back = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &back, nullptr), DD_OK);
    IDirect3DDevice3* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, back, &device, nullptr), D3D_OK);
    IDirect3DViewport3* viewport = nullptr;
    ASSERT_EQ(d3d->CreateViewport(&viewport, nullptr), D3D_OK);
    ASSERT_EQ(device->AddViewport(viewport), D3D_OK);
    D3DVIEWPORT2 vp;
    vp.dwSize = sizeof vp;
    vp.dwWidth = 64;
    vp.dwHeight = 48;
    ASSERT_EQ(viewport->SetViewport2(&vp), D3D_OK);

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    D3DRECT r{0, 0, 64, 48};
    ASSERT_EQ(viewport->Clear2(1, &r, D3DCLEAR_TARGET, 0xFF40C020u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window_, &wx, &wy);
    // The primary surface is addressed in screen coordinates, so the destination starts at the
    // window's position and not at 0,0.
    RECT dst{wx, wy, wx + 64, wy + 48};
    ASSERT_EQ(primary->Blt(&dst, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);

    // The window's surface holds the frame.
    unsigned char px[4] = {};
    // Framebuffer 0 is the window's own. The read relies on the backend's context still being
    // current after the Blt.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL counts rows from the bottom, which makes no difference with a single colour. The bytes
    // come as red, green, blue, alpha, so 0xFF40C020 reads 0x40, 0xC0, 0x20.
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 0x40);
    EXPECT_EQ(px[1], 0xC0);
    EXPECT_EQ(px[2], 0x20);

    // These have to go before TearDown, which expects no live objects.
    viewport->Release();
    device->Release();
    back->Release();
    primary->Release();
    d3d->Release();
    dd->Release();
}

}  // namespace
