/*
 * Drives the DirectDraw and Direct3D layer through its COM interfaces and checks the outcome by
 * pixels, result codes and the call log. Env opens the driver and holds the references,
 * WindowedScene builds a drawable set-up on top of it, and pixel32 reads results back through
 * Lock. GfxTest bodies run on both the Recording and the Egl backend, FacadeTest bodies on
 * Recording alone. Backend, inventory, injections and log are shared between tests, so the
 * fixtures set them before a body creates its DirectDraw object. Env is a local of the body, so
 * its destructor has released everything by the time TearDown counts live objects.
 */
#include "platform/gfx/ddraw.h"
#include "platform/gfx/gfx.h"
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Installs a copy of `inv` as the machine's inventory, until the next call or
// qel::Installed<qel::gfx::InventorySource>::install(nullptr).
void useFixedInventory(const qel::gfx::Inventory& inv) {
    // Static because the layer is handed a pointer and uses it after this function returns; a
    // local would dangle.
    static qel::gfx::FixedInventory fixed;
    // A later call overwrites the same object, so a reference obtained earlier from its
    // inventory() shows the new contents.
    fixed.held = inv;
    qel::Installed<qel::gfx::InventorySource>::install(&fixed);
}

using qel::gfx::BackendKind;

// No window stands behind this handle. It only has to be a non-null value for SetCooperativeLevel,
// as neither backend under test draws in a window. The cast goes through uintptr_t to give the
// number pointer width first.
HWND fakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234)); }

// Owns DirectDraw and the objects a test makes; releases in reverse order.
struct Env {
    IDirectDraw4* dd = nullptr;
    IDirect3D3* d3d = nullptr;
    // One entry stands for one reference to give back. IUnknown is enough, since Release is the
    // only call made through it.
    std::vector<IUnknown*> objects;

    // Asks for the first DirectDraw interface, trades it for version 4 and gets Direct3D from
    // that. A null driver selects the primary one. On failure the HRESULT goes back to the caller,
    // and whatever was obtained so far stays in the members for the destructor.
    HRESULT open(GUID* driver = nullptr) {
        IDirectDraw* dd1 = nullptr;
        HRESULT hr = DirectDrawCreate(driver, &dd1, nullptr);
        if (FAILED(hr)) return hr;
        hr = dd1->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd));
        // Comes before the check so that the first interface is given back on both paths; dd holds
        // its own reference.
        dd1->Release();
        if (FAILED(hr)) return hr;
        return dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d));
    }
    // Takes over the caller's reference without an AddRef and returns the pointer with its type
    // unchanged. The pointer must not be null, because the destructor calls Release on each entry
    // unchecked.
    template <class T>
    T* keep(T* p) {
        objects.push_back(p);
        return p;
    }
    // Optional parts of the description are flagged only when given. With w at 0 both sizes are
    // left out (h is then ignored), as a primary takes its size from the display mode; a null pf
    // leaves the format to the layer. On failure the test is marked failed and null comes back.
    IDirectDrawSurface4* surface(DWORD caps, DWORD w = 0, DWORD h = 0, const DDPIXELFORMAT* pf = nullptr) {
        DDSURFACEDESC2 d;
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = caps;
        if (w) {
            d.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT;
            d.dwWidth = w;
            d.dwHeight = h;
        }
        if (pf) {
            d.dwFlags |= DDSD_PIXELFORMAT;
            d.ddpfPixelFormat = *pf;
        }
        IDirectDrawSurface4* s = nullptr;
        // EXPECT rather than ASSERT: the fatal macros return from the function without a value,
        // which does not compile in one that returns a pointer.
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        return s ? keep(s) : nullptr;
    }
    ~Env() {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) (*it)->Release();
        // The two root interfaces go last, after the objects made through them. Either is null if
        // open() failed before reaching it.
        if (d3d) d3d->Release();
        if (dd) dd->Release();
    }
};

// Returns the pixel as 0xRRGGBB; the top byte is masked off, so tests need not care what the layer
// leaves there. Only fit for 32-bit surfaces, and x and y are not checked against the size. The
// surface must be neither locked nor lent out through GetDC, or the Lock is refused.
uint32_t pixel32(IDirectDrawSurface4* s, int x, int y) {
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    uint32_t v = 0;
    // lPitch counts bytes and may be larger than width * 4, so rows are stepped by it. With a
    // pitch of 256, pixel (10, 5) is at byte 5 * 256 + 10 * 4 = 1320.
    std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
    s->Unlock(nullptr);
    return v & 0x00FFFFFFu;
}

class GfxTest : public ::testing::TestWithParam<BackendKind> {
protected:
    void SetUp() override {
        // Must stay first: GTEST_SKIP returns from SetUp and the body is not run, but TearDown
        // still is, and its checks hold because nothing was created. The Recording runs never ask
        // for EGL.
        if (GetParam() == BackendKind::Egl && !qel::gfx::eglAvailable()) GTEST_SKIP() << "EGL surfaceless not available";
        // Also drops a failure set through QEL_GFX_FAIL, so the environment of the test run cannot
        // change the results.
        qel::gfx::resetInjections();
        qel::Installed<qel::gfx::InventorySource>::install(nullptr);
        // A DirectDraw object uses the backend that is set when it is created, so this has to
        // precede any Env::open().
        qel::gfx::setBackend(GetParam());
        qel::gfx::setRecording(true);
    }
    void TearDown() override {
        // A count other than zero means the body kept a reference, for instance by not passing a
        // new object to Env::keep.
        EXPECT_EQ(qel::gfx::liveObjects(), 0);
        qel::gfx::resetInjections();
        qel::gfx::setBackend(BackendKind::Automatic);
    }
};

// Builds the windowed set-up of the game: primary, off-screen 3D back buffer
// with a Z buffer, device and viewport.
struct WindowedScene {
    // Owns the references behind the pointers below, which are borrowed and end with the scene.
    Env env;
    IDirectDrawSurface4* primary = nullptr;
    IDirectDrawSurface4* back = nullptr;
    IDirect3DDevice3* device = nullptr;
    IDirect3DViewport3* viewport = nullptr;

    // The order of the steps matters: cooperative level, surfaces, Z buffer attached, device,
    // viewport. It returns void because the ASSERT macros require that.
    void build(DWORD w, DWORD h) {
        ASSERT_EQ(env.open(), DD_OK);
        // Without a cooperative level CreateSurface answers DDERR_NOCOOPERATIVELEVELSET.
        ASSERT_EQ(env.dd->SetCooperativeLevel(fakeWindow(), DDSCL_NORMAL), DD_OK);
        primary = env.surface(DDSCAPS_PRIMARYSURFACE);
        back = env.surface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, w, h);
        DDPIXELFORMAT z = qel::gfx::zBufferFormat(16);
        IDirectDrawSurface4* zbuf = env.surface(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, w, h, &z);
        // The Z buffer has the size of the back buffer and is attached before CreateDevice, since
        // a Direct3D device expects its depth surface to be on the render target by then.
        ASSERT_EQ(back->AddAttachedSurface(zbuf), DD_OK);
        ASSERT_EQ(env.d3d->CreateDevice(IID_IDirect3DHALDevice, back, &device, nullptr), D3D_OK);
        // Kept only after the ASSERT has passed, so a null pointer never enters the list.
        env.keep(device);
        ASSERT_EQ(env.d3d->CreateViewport(&viewport, nullptr), D3D_OK);
        env.keep(viewport);
        // A viewport has to belong to the device before it can be made the current one.
        ASSERT_EQ(device->AddViewport(viewport), D3D_OK);
        D3DVIEWPORT2 vp;
        vp.dwSize = sizeof vp;
        vp.dwWidth = w;
        vp.dwHeight = h;
        vp.dvMaxZ = 1.0f;
        // The viewport covers the whole back buffer. Clear2 is clipped to it, so a smaller one
        // would leave the tests' full-size clears incomplete.
        ASSERT_EQ(viewport->SetViewport2(&vp), D3D_OK);
        ASSERT_EQ(device->SetCurrentViewport(viewport), D3D_OK);
    }
};

TEST_P(GfxTest, ClearedFrameHasTheClearColourInsideTheRectanglesOnly) {
    WindowedScene s;
    s.build(64, 48);
    ASSERT_EQ(s.device->BeginScene(), D3D_OK);
    D3DRECT all{0, 0, 64, 48};
    ASSERT_EQ(s.viewport->Clear2(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0), D3D_OK);
    // Right and bottom are exclusive: this covers x 10 to 19 and y 5 to 14. The checks therefore
    // take (10, 5) and (19, 14) as the inner corners and (20, 14) and (19, 15) as the first pixels
    // outside.
    D3DRECT part{10, 5, 20, 15};
    ASSERT_EQ(s.viewport->Clear2(1, &part, D3DCLEAR_TARGET, 0xFFC08040u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(s.device->EndScene(), D3D_OK);
    EXPECT_EQ(pixel32(s.back, 0, 0), 0x102030u);
    EXPECT_EQ(pixel32(s.back, 63, 47), 0x102030u);
    EXPECT_EQ(pixel32(s.back, 10, 5), 0xC08040u);
    EXPECT_EQ(pixel32(s.back, 19, 14), 0xC08040u);
    EXPECT_EQ(pixel32(s.back, 20, 14), 0x102030u);
    EXPECT_EQ(pixel32(s.back, 19, 15), 0x102030u);
}

TEST_P(GfxTest, ClearIsClippedToTheViewport) {
    WindowedScene s;
    s.build(32, 32);
    D3DVIEWPORT2 vp;
    vp.dwSize = sizeof vp;
    vp.dwX = 8;
    vp.dwY = 8;
    vp.dwWidth = 8;
    vp.dwHeight = 8;
    // Replaces the full-size viewport from build(). It now spans 8 to 15 in both directions, so of
    // the 32 x 32 clear below only that square turns white and its neighbours at 7 and 16 keep
    // their initial 0.
    ASSERT_EQ(s.viewport->SetViewport2(&vp), D3D_OK);
    D3DRECT all{0, 0, 32, 32};
    ASSERT_EQ(s.viewport->Clear2(1, &all, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    EXPECT_EQ(pixel32(s.back, 7, 8), 0u);
    EXPECT_EQ(pixel32(s.back, 8, 8), 0xFFFFFFu);
    EXPECT_EQ(pixel32(s.back, 15, 15), 0xFFFFFFu);
    EXPECT_EQ(pixel32(s.back, 16, 15), 0u);
}

TEST_P(GfxTest, BltCopiesAndStretchesBetweenSurfaces) {
    WindowedScene s;
    s.build(16, 16);
    // Columns 0 to 7 become blue and 8 to 15 green, so a horizontal stretch shows where the
    // boundary moves.
    D3DRECT left{0, 0, 8, 16};
    D3DRECT right{8, 0, 16, 16};
    s.viewport->Clear2(1, &left, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    s.viewport->Clear2(1, &right, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    // Onto the primary (the screen) at (100, 50), twice the size.
    RECT dst{100, 50, 132, 82};
    RECT src{0, 0, 16, 16};
    // 16 pixels go onto 32, so screen column x shows source column (x - 100) / 2: 115 gives 7,
    // still blue, 116 gives 8, the first green, and 131 gives 15. Columns 99 and 132 lie just
    // outside and stay 0.
    ASSERT_EQ(s.primary->Blt(&dst, s.back, &src, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(pixel32(s.primary, 100, 50), 0x0000FFu);
    EXPECT_EQ(pixel32(s.primary, 115, 81), 0x0000FFu);
    EXPECT_EQ(pixel32(s.primary, 116, 50), 0x00FF00u);
    EXPECT_EQ(pixel32(s.primary, 131, 81), 0x00FF00u);
    EXPECT_EQ(pixel32(s.primary, 132, 50), 0u);
    EXPECT_EQ(pixel32(s.primary, 99, 50), 0u);
}

TEST_P(GfxTest, FlipShowsTheBackBufferAndSwapsTheChain) {
    Env env;
    ASSERT_EQ(env.open(), DD_OK);
    // Both the mode change and the flipping chain below are refused with DDERR_NOEXCLUSIVEMODE
    // unless exclusive mode is set first.
    ASSERT_EQ(env.dd->SetCooperativeLevel(fakeWindow(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT), DD_OK);
    ASSERT_EQ(env.dd->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    // No width or height is given: the chain takes them from the display mode, which the 640 x 480
    // checks on the back buffer confirm.
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    d.dwBackBufferCount = 1;
    IDirectDrawSurface4* front = nullptr;
    ASSERT_EQ(env.dd->CreateSurface(&d, &front, nullptr), DD_OK);
    env.keep(front);
    DDSCAPS2 caps;
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    IDirectDrawSurface4* back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    // GetAttachedSurface hands out a reference of its own, so the back buffer is released
    // separately from the front.
    env.keep(back);
    DDSURFACEDESC2 bd;
    bd.dwSize = sizeof bd;
    ASSERT_EQ(back->GetSurfaceDesc(&bd), DD_OK);
    EXPECT_EQ(bd.dwWidth, 640u);
    EXPECT_EQ(bd.dwHeight, 480u);
    EXPECT_TRUE(bd.ddsCaps.dwCaps & DDSCAPS_3DDEVICE);

    DDBLTFX fx;
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x00FF0000u;
    ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    // The interfaces keep their roles and the pixels change places: front now reads the red fill,
    // back the 0 that front held before.
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(pixel32(front, 320, 240), 0xFF0000u);
    EXPECT_EQ(pixel32(back, 320, 240), 0u);
    // The back buffer is not a flipping primary.
    EXPECT_EQ(back->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);
}

// GDI drawing on the back buffer lands as it would on the CPU pixels, and on
// the GPU nothing comes back unless a call reads pixels.
TEST_P(GfxTest, DrawingContextOfTheBackBufferReadsBackOnlyWhenItReads) {
    WindowedScene s;
    s.build(64, 32);
    D3DRECT all{0, 0, 64, 32};
    s.viewport->Clear2(1, &all, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    // Taken as a baseline, because the log is not cleared here; later checks look only at the
    // increase.
    const int readBacks = qel::gfx::countCalls("GetDC read-back");
    HDC dc = nullptr;
    ASSERT_EQ(s.back->GetDC(&dc), DD_OK);
    EXPECT_EQ(s.back->BltFast(0, 0, s.back, nullptr, 0), DDERR_SURFACEBUSY);  // held while drawing
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    // FillRect leaves out the right and bottom edge, so x 20 to 29 and y 4 to 9 turn green and
    // (30, 9) is still frame.
    RECT r{20, 4, 30, 10};
    FillRect(dc, &r, green);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    TextOutA(dc, 40, 10, "W", 1);
    ASSERT_EQ(s.back->ReleaseDC(dc), DD_OK);
    EXPECT_EQ(qel::gfx::countCalls("GetDC read-back"), readBacks);
    EXPECT_EQ(pixel32(s.back, 20, 4), 0x00FF00u);
    EXPECT_EQ(pixel32(s.back, 29, 9), 0x00FF00u);
    EXPECT_EQ(pixel32(s.back, 30, 9), 0x0000FFu);  // around the drawing the frame stays
    EXPECT_EQ(pixel32(s.back, 0, 0), 0x0000FFu);
    // Counts red pixels in the 6 x 12 area at (40, 10) instead of checking single ones, so the
    // test does not hang on the exact shape of the glyph.
    int red = 0;
    for (int y = 10; y < 22; ++y)
        for (int x = 40; x < 46; ++x) red += pixel32(s.back, x, y) == 0xFF0000u;
    EXPECT_GT(red, 5);
    // A context that reads sees the frame and what it drew before the read.
    ASSERT_EQ(s.back->GetDC(&dc), DD_OK);
    FillRect(dc, &r, green);
    EXPECT_EQ(GetPixel(dc, 25, 5), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 255));
    // Drawn after the reads, to check that writes following a read-back still reach the surface.
    SetPixel(dc, 1, 1, RGB(255, 255, 0));
    ASSERT_EQ(s.back->ReleaseDC(dc), DD_OK);
    // Two GetPixel calls in one context cost a single read-back on Egl. Recording keeps its pixels
    // on the CPU and logs none.
    EXPECT_EQ(qel::gfx::countCalls("GetDC read-back"), readBacks + (GetParam() == BackendKind::Egl ? 1 : 0));
    EXPECT_EQ(pixel32(s.back, 1, 1), 0xFFFF00u);
    EXPECT_EQ(pixel32(s.back, 25, 5), 0x00FF00u);
    // FillRect takes the brush as an argument and it was never selected into a context, so it can
    // go once the last fill is done.
    DeleteObject(green);
}

// A colour-keyed BltFast leaves the key's pixels out, for 32- and 16-bit
// sources, and follows a source whose pixels change.
TEST_P(GfxTest, ColourKeyedBltFastLeavesTheKeyOut) {
    // Each round builds its own scene, released at the end of the round. The checks append the bit
    // depth so that a failure tells which round it came from.
    for (DWORD bits : {32u, 16u}) {
        WindowedScene s;
        s.build(32, 32);
        D3DRECT all{0, 0, 32, 32};
        s.viewport->Clear2(1, &all, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
        DDPIXELFORMAT pf;
        pf.dwSize = QEL_DDPIXELFORMAT_SIZE;
        pf.dwFlags = DDPF_RGB;
        pf.dwRGBBitCount = bits;
        // For 16 bits this is 5-6-5: red in the top five bits, green in the middle six, blue in
        // the low five.
        pf.dwRBitMask = bits == 16 ? 0xF800 : 0x00FF0000;
        pf.dwGBitMask = bits == 16 ? 0x07E0 : 0x0000FF00;
        pf.dwBBitMask = bits == 16 ? 0x001F : 0x000000FF;
        IDirectDrawSurface4* cursor = s.env.surface(DDSCAPS_OFFSCREENPLAIN, 8, 8, &pf);
        ASSERT_NE(cursor, nullptr);
        DDBLTFX fx;
        fx.dwSize = sizeof fx;
        fx.dwFillColor = 0;
        ASSERT_EQ(cursor->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        // dwFillColor is a raw pixel of the destination's format and is not converted, hence a
        // separate white for each depth.
        fx.dwFillColor = bits == 16 ? 0xFFFFu : 0x00FFFFFFu;
        RECT white{2, 2, 4, 4};
        ASSERT_EQ(cursor->Blt(&white, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        DDCOLORKEY key;  // black
        // The key is stored on the source surface; a blit applies it only when it passes
        // DDBLTFAST_SRCCOLORKEY.
        ASSERT_EQ(cursor->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
        // Cursor pixel (2, 2) lands on (12, 12) and (3, 3) on (13, 13), both white. (0, 0) and (4,
        // 4) hold the key, so the blue frame shows at (10, 10) and (14, 14).
        ASSERT_EQ(s.back->BltFast(10, 10, cursor, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
        EXPECT_EQ(pixel32(s.back, 12, 12), 0xFFFFFFu) << bits;
        EXPECT_EQ(pixel32(s.back, 13, 13), 0xFFFFFFu) << bits;
        EXPECT_EQ(pixel32(s.back, 10, 10), 0x0000FFu) << bits;  // the key is left out
        EXPECT_EQ(pixel32(s.back, 14, 14), 0x0000FFu) << bits;
        // The source changes: the next blit shows the new pixels.
        fx.dwFillColor = bits == 16 ? 0xF800u : 0x00FF0000u;
        RECT corner{0, 0, 1, 1};
        ASSERT_EQ(cursor->Blt(&corner, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        // Source columns and rows 0 to 2. (20, 20) gets the new red corner and (22, 22) the white
        // of (2, 2). Source (3, 3) is white too but outside, so (23, 23) stays blue, while (21,
        // 20) stays blue because source (1, 0) is the key.
        RECT part{0, 0, 3, 3};
        ASSERT_EQ(s.back->BltFast(20, 20, cursor, &part, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
        EXPECT_EQ(pixel32(s.back, 20, 20), 0xFF0000u) << bits;
        EXPECT_EQ(pixel32(s.back, 22, 22), 0xFFFFFFu) << bits;
        EXPECT_EQ(pixel32(s.back, 23, 23), 0x0000FFu) << bits;  // outside the source rectangle
        EXPECT_EQ(pixel32(s.back, 21, 20), 0x0000FFu) << bits;
        // Without the key flag every pixel is copied.
        ASSERT_EQ(s.back->BltFast(0, 24, cursor, nullptr, DDBLTFAST_WAIT), DD_OK);
        EXPECT_EQ(pixel32(s.back, 1, 24), 0u) << bits;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, GfxTest, ::testing::Values(BackendKind::Recording, BackendKind::Egl),
                         [](const auto& info) {
                             // Becomes the last part of the test name, where gtest accepts only
                             // letters, digits and underscores and requires each name to be
                             // unique.
                             return std::string(info.param == BackendKind::Recording ? "Recording" : "Egl");
                         });

// Checks the rules of the interfaces, such as enumeration, result codes, injection and the log,
// for which the CPU backend is enough.
class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::gfx::resetInjections();
        qel::Installed<qel::gfx::InventorySource>::install(nullptr);
        qel::gfx::setBackend(BackendKind::Recording);
        qel::gfx::setRecording(true);
    }
    void TearDown() override {
        EXPECT_EQ(qel::gfx::liveObjects(), 0);
        qel::gfx::resetInjections();
        // Undoes useFixedInventory, so that an invented set of drivers does not reach the next
        // test.
        qel::Installed<qel::gfx::InventorySource>::install(nullptr);
        qel::gfx::setBackend(BackendKind::Automatic);
    }
};

TEST_F(FacadeTest, EnumerationReportsTheInventory) {
    qel::gfx::Inventory inv;
    qel::gfx::DriverSpec primary;
    primary.description = "Primary";
    primary.name = "display";
    primary.devices = {qel::gfx::hardwareDevice(), qel::gfx::softwareDevice()};
    primary.modes = {{640, 480, 16, 60}, {800, 600, 32, 60}};
    qel::gfx::DriverSpec second;
    // A driver that is not primary is reported with its GUID; the primary one, the default of
    // DriverSpec, is reported with a null pointer. hasGuid checks this difference.
    second.primary = false;
    second.guid = GUID{0x11111111, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
    second.description = "Second";
    second.name = "card2";
    inv.drivers = {primary, second};
    inv.desktop = {800, 600, 32, 60};
    // Has to come before the enumeration and before open(), which both draw on the installed
    // inventory.
    useFixedInventory(inv);

    struct Seen {
        std::vector<std::string> names;
        std::vector<bool> hasGuid;
    } seen;
    // The callbacks are lambdas without captures, because only those convert to plain function
    // pointers; results travel through the context pointer. Returning DDENUMRET_OK keeps the
    // enumeration going.
    DirectDrawEnumerateExA(
        [](GUID* guid, LPSTR, LPSTR name, void* ctx, HANDLE) -> BOOL {
            auto* s = static_cast<Seen*>(ctx);
            s->names.push_back(name);
            s->hasGuid.push_back(guid != nullptr);
            return DDENUMRET_OK;
        },
        &seen, DDENUM_ATTACHEDSECONDARYDEVICES);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"display", "card2"}));
    EXPECT_EQ(seen.hasGuid, (std::vector<bool>{false, true}));

    Env env;
    ASSERT_EQ(env.open(), DD_OK);
    std::vector<std::pair<DWORD, DWORD>> devices;  // hardware flags, software flags
    env.d3d->EnumDevices(
        [](GUID*, LPSTR, LPSTR, D3DDEVICEDESC* hw, D3DDEVICEDESC* sw, void* ctx) -> HRESULT {
            // A device fills in one of the two descriptions and leaves dwFlags at 0 in the other,
            // which is how callers tell hardware from software.
            static_cast<std::vector<std::pair<DWORD, DWORD>>*>(ctx)->push_back({hw->dwFlags, sw->dwFlags});
            return D3DENUMRET_OK;
        },
        &devices);
    // An ASSERT, since the lines below index both entries.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_NE(devices[0].first, 0u);
    EXPECT_EQ(devices[0].second, 0u);
    EXPECT_EQ(devices[1].first, 0u);
    EXPECT_NE(devices[1].second, 0u);

    std::vector<DWORD> bits;
    env.dd->EnumDisplayModes(0, nullptr, &bits, [](DDSURFACEDESC2* d, void* ctx) -> HRESULT {
        static_cast<std::vector<DWORD>*>(ctx)->push_back(d->ddpfPixelFormat.dwRGBBitCount);
        return DDENUMRET_OK;
    });
    EXPECT_EQ(bits, (std::vector<DWORD>{16, 32}));

    DDSURFACEDESC2 desktop;
    desktop.dwSize = sizeof desktop;
    ASSERT_EQ(env.dd->GetDisplayMode(&desktop), DD_OK);
    EXPECT_EQ(desktop.dwWidth, 800u);
    EXPECT_EQ(desktop.ddpfPixelFormat.dwRGBBitCount, 32u);

    // A GUID no driver has.
    GUID unknown{0x22222222, 0, 0, {}};
    IDirectDraw* dd = nullptr;
    EXPECT_EQ(DirectDrawCreate(&unknown, &dd, nullptr), DDERR_INVALIDDIRECTDRAWGUID);
}

TEST_F(FacadeTest, MachineInventoryOffersBothDepthsOfEveryMode) {
    const qel::gfx::Inventory& inv = qel::gfx::inventory();
    ASSERT_EQ(inv.drivers.size(), 1u);
    const auto& drv = inv.drivers[0];
    EXPECT_TRUE(drv.primary);
    EXPECT_TRUE(drv.caps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED);
    ASSERT_EQ(drv.devices.size(), 2u);
    ASSERT_FALSE(drv.modes.empty());
    // Modes come in pairs, the 16-bit one first. The even count is what keeps modes[i + 1] in
    // range in the loop.
    ASSERT_EQ(drv.modes.size() % 2, 0u);
    for (size_t i = 0; i < drv.modes.size(); i += 2) {
        EXPECT_EQ(drv.modes[i].bpp, 16u);
        EXPECT_EQ(drv.modes[i + 1].bpp, 32u);
        EXPECT_EQ(drv.modes[i].width, drv.modes[i + 1].width);
    }
}

TEST_F(FacadeTest, DeviceFailureInjectionHitsTheChosenKind) {
    struct Case {
        qel::gfx::DeviceFailure failure;
        bool hardwareOk;
        bool softwareOk;
    };
    const Case cases[] = {{qel::gfx::DeviceFailure::None, true, true},
                          {qel::gfx::DeviceFailure::Hardware, false, true},
                          {qel::gfx::DeviceFailure::Software, true, false},
                          {qel::gfx::DeviceFailure::All, false, false}};
    for (const Case& c : cases) {
        // Each setting replaces the one before: after the Hardware case, the Software case expects
        // the hardware device to work again.
        qel::gfx::injectFailure(c.failure);
        Env env;
        ASSERT_EQ(env.open(), DD_OK);
        ASSERT_EQ(env.dd->SetCooperativeLevel(fakeWindow(), DDSCL_NORMAL), DD_OK);
        IDirectDrawSurface4* target = env.surface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 8, 8);
        for (bool hardware : {true, false}) {
            IDirect3DDevice3* dev = nullptr;
            HRESULT hr = env.d3d->CreateDevice(hardware ? IID_IDirect3DHALDevice : IID_IDirect3DQelSoftDevice, target,
                                               &dev, nullptr);
            EXPECT_EQ(SUCCEEDED(hr), hardware ? c.hardwareOk : c.softwareOk) << static_cast<int>(c.failure);
            // Released at once, so both attempts start from the same target without a device and
            // nothing is left when Env ends.
            if (dev) dev->Release();
        }
    }
}

TEST_F(FacadeTest, FailureSwitchFromTheEnvironment) {
    // Covers a value in capitals, an unknown word and an unset variable. The unknown word follows
    // "all", so it also shows that a value not recognised clears the previous failure instead of
    // keeping it.
    const std::pair<const char*, qel::gfx::DeviceFailure> cases[] = {
        {"hardware", qel::gfx::DeviceFailure::Hardware}, {"SOFTWARE", qel::gfx::DeviceFailure::Software},
        {"all", qel::gfx::DeviceFailure::All},           {"sometimes", qel::gfx::DeviceFailure::None},
        {nullptr, qel::gfx::DeviceFailure::None},
    };
    for (const auto& [value, expected] : cases) {
        if (value)
            setenv("QEL_GFX_FAIL", value, 1);
        else
            unsetenv("QEL_GFX_FAIL");
        // The layer reads the variable by itself only once, so each change needs this call to take
        // effect.
        qel::gfx::readEnvironment();
        EXPECT_EQ(qel::gfx::injectedFailure(), expected) << (value ? value : "(unset)");
    }
    unsetenv("QEL_GFX_FAIL");
    // Reading again after the unset brings the layer back to no failure, not just the environment.
    qel::gfx::readEnvironment();
}

TEST_F(FacadeTest, InjectedResultsAndLostSurfaces) {
    WindowedScene s;
    s.build(8, 8);
    // Without a count the injection serves one call, so the second TestCooperativeLevel gives the
    // real answer.
    qel::gfx::injectResult(qel::gfx::Call::TestCooperativeLevel, DDERR_WRONGMODE);
    EXPECT_EQ(s.env.dd->TestCooperativeLevel(), DDERR_WRONGMODE);
    EXPECT_EQ(s.env.dd->TestCooperativeLevel(), DD_OK);

    // An injected call does nothing besides returning the result. The two failed BeginScene calls
    // open no scene, the third does, and only the fourth finds one already open.
    qel::gfx::injectResult(qel::gfx::Call::BeginScene, DDERR_SURFACELOST, 2);
    EXPECT_EQ(s.device->BeginScene(), DDERR_SURFACELOST);
    EXPECT_EQ(s.device->BeginScene(), DDERR_SURFACELOST);
    EXPECT_EQ(s.device->BeginScene(), D3D_OK);
    EXPECT_EQ(s.device->BeginScene(), D3DERR_SCENE_IN_SCENE);
    EXPECT_EQ(s.device->EndScene(), D3D_OK);

    qel::gfx::loseAllSurfaces();
    EXPECT_EQ(s.primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(s.primary->Blt(nullptr, s.back, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    // The device fails as well, because the back buffer it renders to is among the lost surfaces.
    EXPECT_EQ(s.device->BeginScene(), DDERR_SURFACELOST);
    EXPECT_EQ(s.env.dd->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(s.primary->IsLost(), DD_OK);
    EXPECT_EQ(s.primary->Blt(nullptr, s.back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
}

TEST_F(FacadeTest, SurfaceRulesAndSixteenBitPixels) {
    Env env;
    ASSERT_EQ(env.open(), DD_OK);
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface4* s = nullptr;
    // No cooperative level yet.
    EXPECT_EQ(env.dd->CreateSurface(&d, &s, nullptr), DDERR_NOCOOPERATIVELEVELSET);
    ASSERT_EQ(env.dd->SetCooperativeLevel(fakeWindow(), DDSCL_NORMAL), DD_OK);
    // A flipping chain needs exclusive mode; a display mode change too.
    d.dwFlags |= DDSD_BACKBUFFERCOUNT;
    d.dwBackBufferCount = 1;
    // The description is reused and extended: still a primary, now with a back buffer, which
    // normal mode does not allow.
    d.ddsCaps.dwCaps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    EXPECT_EQ(env.dd->CreateSurface(&d, &s, nullptr), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(env.dd->SetDisplayMode(640, 480, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
    // A single primary.
    env.surface(DDSCAPS_PRIMARYSURFACE);
    // Drops the back buffer request again; otherwise the call would fail for lack of exclusive
    // mode rather than for the second primary.
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    EXPECT_EQ(env.dd->CreateSurface(&d, &s, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);

    DDPIXELFORMAT pf;
    pf.dwSize = QEL_DDPIXELFORMAT_SIZE;
    pf.dwFlags = DDPF_RGB;
    pf.dwRGBBitCount = 16;
    IDirectDrawSurface4* plain = env.surface(DDSCAPS_OFFSCREENPLAIN, 5, 3, &pf);
    DDBLTFX fx;
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0xF81F;  // magenta in 5-6-5
    ASSERT_EQ(plain->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    DDSURFACEDESC2 ld;
    ld.dwSize = sizeof ld;
    ASSERT_EQ(plain->Lock(nullptr, &ld, DDLOCK_WAIT, nullptr), DD_OK);
    // Five pixels of two bytes need 10 bytes, and rows are padded to a multiple of four, so the
    // pitch is at least 12.
    EXPECT_GE(ld.lPitch, 10);
    EXPECT_EQ(ld.lPitch % 4, 0);
    // The refused Lock gets the same ld, and the lines below go on using the first lock's pointer
    // and pitch, so a refusal has to leave the structure untouched.
    EXPECT_EQ(plain->Lock(nullptr, &ld, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    // Row 2 is the last one, and bytes 8 and 9 are its last pixel, 4 * 2. The low byte comes
    // first, so 0xF81F is stored as 1F, F8.
    const auto* row = static_cast<const uint8_t*>(ld.lpSurface) + 2 * ld.lPitch;
    EXPECT_EQ(row[8], 0x1F);
    EXPECT_EQ(row[9], 0xF8);
    ASSERT_EQ(plain->Unlock(nullptr), DD_OK);
    EXPECT_EQ(plain->Unlock(nullptr), DDERR_NOTLOCKED);

    // A 32-bit copy converts the pixels.
    IDirectDrawSurface4* wide = env.surface(DDSCAPS_OFFSCREENPLAIN, 5, 3);
    ASSERT_EQ(wide->Blt(nullptr, plain, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Full 5-bit red and blue (0x1F) widen to 0xFF, not 0xF8, and green stays 0.
    EXPECT_EQ(pixel32(wide, 4, 2), 0xFF00FFu);
}

TEST_F(FacadeTest, SurfaceDrawingContextWritesIntoThePixels) {
    Env env;
    ASSERT_EQ(env.open(), DD_OK);
    ASSERT_EQ(env.dd->SetCooperativeLevel(fakeWindow(), DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface4* s = env.surface(DDSCAPS_OFFSCREENPLAIN, 32, 16);
    HDC dc = nullptr;
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    HDC second = nullptr;
    EXPECT_EQ(s->GetDC(&second), DDERR_SURFACEBUSY);
    SetTextColor(dc, RGB(0, 255, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 0, 0, "!", 1);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(dc, pen);
    MoveToEx(dc, 0, 15, nullptr);
    // LineTo does not draw its end point. Ending at 32 makes 31, the last column, the final pixel
    // drawn.
    LineTo(dc, 32, 15);
    ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
    // The pen is still selected into the context, and GDI does not allow deleting a selected pen,
    // so the context is released first.
    DeleteObject(pen);
    // The handle stopped being the surface's context with the first ReleaseDC, so giving it back
    // twice is refused.
    EXPECT_EQ(s->ReleaseDC(dc), DDERR_INVALIDPARAMS);
    EXPECT_EQ(pixel32(s, 2, 2), 0x00FF00u);  // the stem of '!'
    EXPECT_EQ(pixel32(s, 0, 2), 0u);
    EXPECT_EQ(pixel32(s, 31, 15), 0x0000FFu);
}

TEST_F(FacadeTest, RecordingLogsSceneAndPresentCalls) {
    WindowedScene s;
    s.build(8, 8);
    // Building the scene may log calls too; emptying the log lets the checks below count from
    // index 0.
    qel::gfx::clearRecordedCalls();
    s.device->BeginScene();
    D3DRECT r{0, 0, 8, 8};
    s.viewport->Clear2(1, &r, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    s.device->EndScene();
    RECT dst{10, 20, 18, 28};
    s.primary->Blt(&dst, s.back, nullptr, DDBLT_WAIT, nullptr);
    const auto& log = qel::gfx::recordedCalls();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "BeginScene");
    // rfind with position 0 tests for a prefix, so the rest of the line is left open. Flags 3 is
    // D3DCLEAR_TARGET (1) together with D3DCLEAR_ZBUFFER (2).
    EXPECT_EQ(log[1].rfind("Clear2 n=1 flags=3 color=ff000000", 0), 0u) << log[1];
    EXPECT_EQ(log[2], "EndScene");
    EXPECT_EQ(log[3], "Blt (10,20,18,28) <- (0,0,8,8) flags=01000000");
    // Four calls give five lines: a Blt onto the primary also puts the target rectangle on the
    // screen, logged as its own entry. The null source rectangle appears in the line before as the
    // whole 8 x 8 surface.
    EXPECT_EQ(log[4], "Present (10,20,18,28)");
}

}  // namespace
