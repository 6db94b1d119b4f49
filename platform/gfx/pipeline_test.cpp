// The GL device's pixels against the device's own formulas: covered pixels of
// pre-transformed rectangles, the viewport's clip volume, lighting, texture
// stages, blending, depth, culling and address modes. Skipped without EGL.
#include "platform/gfx/ddraw.h"
#include "platform/gfx/gfx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using qel::gfx::BackendKind;

// A made-up non-null handle for SetCooperativeLevel; no window stands behind it and nothing here
// dereferences it.
HWND fakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234)); }

D3DSTATEVALUE floatBits(float f) {
    DWORD v;
    std::memcpy(&v, &f, 4);
    return v;
}

struct Rgb {
    int r, g, b;
};

// Drops the alpha byte: 0x80C04020 gives 192, 64, 32.
Rgb rgbOf(uint32_t c) { return Rgb{static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)}; }

::testing::AssertionResult near(uint32_t got, float r, float g, float b, int tolerance = 2) {
    Rgb x = rgbOf(got);
    // The expectation is clamped before rounding because callers hand in raw formula results: a
    // sum of 1.2 is expected as 255, a difference of -0.4 as 0. 0.5 becomes 127.5 and rounds to
    // 128.
    auto to8 = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    int er = to8(r), eg = to8(g), eb = to8(b);
    // Each channel has to be within the tolerance by itself; errors of 2 in all three still pass,
    // one error of 3 does not.
    if (std::abs(x.r - er) <= tolerance && std::abs(x.g - eg) <= tolerance && std::abs(x.b - eb) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << x.r << "," << x.g << "," << x.b << ") expected (" << er << ","
                                         << eg << "," << eb << ")";
}

// A 32-bit render target with a Z buffer, a device and a viewport on EGL.
class PipelineTest : public ::testing::Test {
protected:
    static constexpr DWORD W = 64;
    static constexpr DWORD H = 48;
    IDirectDraw4* dd = nullptr;
    IDirect3D3* d3d = nullptr;
    IDirectDrawSurface4* target = nullptr;
    IDirectDrawSurface4* zbuf = nullptr;
    IDirect3DDevice3* dev = nullptr;
    IDirect3DViewport3* vp = nullptr;
    // References taken inside a test body. TearDown releases them last to first, so a texture
    // interface goes before the surface it was queried from.
    std::vector<IUnknown*> extra;

    // Builds the chain DirectDraw, Direct3D, target with Z buffer, device, viewport, each step
    // using the one before. A failed ASSERT leaves the later pointers null, which TearDown allows
    // for.
    void SetUp() override {
        // The skip returns from SetUp at once, so the members stay null and TearDown has nothing
        // to release.
        if (!qel::gfx::eglAvailable()) GTEST_SKIP() << "EGL surfaceless not available";
        qel::gfx::resetInjections();
        qel::Installed<qel::gfx::InventorySource>::install(nullptr);
        // The backend is chosen before DirectDrawCreate, so the objects below are made with EGL
        // already selected.
        qel::gfx::setBackend(BackendKind::Egl);
        IDirectDraw* dd1 = nullptr;
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd1, nullptr), DD_OK);
        // QueryInterface adds a reference of its own, so dd1 can be released straight away while
        // dd keeps the object alive.
        ASSERT_EQ(dd1->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd)), S_OK);
        dd1->Release();
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d)), S_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(fakeWindow(), DDSCL_NORMAL), DD_OK);
        target = makeSurface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, W, H, nullptr);
        DDPIXELFORMAT z = qel::gfx::zBufferFormat(24);
        zbuf = makeSurface(DDSCAPS_ZBUFFER, W, H, &z);
        // The Z buffer is attached before the device is created on the target. The test keeps its
        // own references to both surfaces and gives them back in TearDown.
        ASSERT_EQ(target->AddAttachedSurface(zbuf), DD_OK);
        ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &dev, nullptr), D3D_OK);
        ASSERT_EQ(d3d->CreateViewport(&vp, nullptr), D3D_OK);
        ASSERT_EQ(dev->AddViewport(vp), D3D_OK);
        // The volume runs from x -1 to 1 and from y 1 down to -1, mapped onto the whole target.
        setViewport(0, 0, W, H, -1.0f, 1.0f, 2.0f, 2.0f);
        ASSERT_EQ(dev->SetCurrentViewport(vp), D3D_OK);
        // With culling off the tests need not care about the winding of their triangles; the
        // culling test sets its own modes.
        dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        clear(0xFF000000u);
    }
    // Releases in the reverse order of creation. The null checks cover a SetUp that was skipped or
    // stopped halfway.
    void TearDown() override {
        for (auto it = extra.rbegin(); it != extra.rend(); ++it) (*it)->Release();
        if (vp) vp->Release();
        if (dev) dev->Release();
        if (zbuf) zbuf->Release();
        if (target) target->Release();
        if (d3d) d3d->Release();
        if (dd) dd->Release();
        // The count is read after the last Release, so a reference that a test body forgot shows
        // up here as a failure of that test.
        if (!IsSkipped()) {
            EXPECT_EQ(qel::gfx::liveObjects(), 0);
        }
        qel::gfx::setBackend(BackendKind::Automatic);
    }

    // ASSERT macros return without a value and do not compile in a function with a result, so a
    // failed creation is reported with EXPECT and the test goes on with whatever s holds.
    IDirectDrawSurface4* makeSurface(DWORD caps, DWORD w, DWORD h, const DDPIXELFORMAT* pf) {
        DDSURFACEDESC2 d;
        d.dwSize = sizeof d;
        // Without pf the format is left to the implementation. The target is made that way, and
        // pixel() and covered() read it as four bytes per pixel.
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (pf ? DDSD_PIXELFORMAT : 0);
        d.ddsCaps.dwCaps = caps;
        d.dwWidth = w;
        d.dwHeight = h;
        if (pf) d.ddpfPixelFormat = *pf;
        IDirectDrawSurface4* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        return s;
    }
    // cx and cy name the top left corner of the clip volume, and y falls from there by ch: cy 1
    // with ch 2 spans 1 to -1. Depth is fixed at 0 to 1.
    void setViewport(DWORD x, DWORD y, DWORD w, DWORD h, float cx, float cy, float cw, float ch) {
        D3DVIEWPORT2 v;
        v.dwSize = sizeof v;
        v.dwX = x;
        v.dwY = y;
        v.dwWidth = w;
        v.dwHeight = h;
        v.dvClipX = cx;
        v.dvClipY = cy;
        v.dvClipWidth = cw;
        v.dvClipHeight = ch;
        v.dvMinZ = 0.0f;
        v.dvMaxZ = 1.0f;
        // A failed ASSERT in a helper leaves only the helper; the calling test carries on with its
        // next line and is marked as failed.
        ASSERT_EQ(vp->SetViewport2(&v), D3D_OK);
    }
    // Also sets depth back to 1.0, so that a rectangle drawn afterwards passes LESSEQUAL whatever
    // was drawn before.
    void clear(D3DCOLOR c) {
        D3DRECT r{0, 0, static_cast<LONG>(W), static_cast<LONG>(H)};
        ASSERT_EQ(vp->Clear2(1, &r, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c, 1.0f, 0), D3D_OK);
    }
    // A 4x4 A8R8G8B8 texture of one colour.
    IDirect3DTexture2* solidTexture(D3DCOLOR c) {
        DDPIXELFORMAT pf;
        pf.dwSize = QEL_DDPIXELFORMAT_SIZE;
        // The masks describe 0xAARRGGBB, the layout of a D3DCOLOR, so the colour can be copied
        // into the texels unchanged.
        pf.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
        pf.dwRGBBitCount = 32;
        pf.dwRBitMask = 0xFF0000;
        pf.dwGBitMask = 0xFF00;
        pf.dwBBitMask = 0xFF;
        pf.dwRGBAlphaBitMask = 0xFF000000u;
        IDirectDrawSurface4* s = makeSurface(DDSCAPS_TEXTURE, 4, 4, &pf);
        // Both the surface and the texture interface are owned by extra, so the caller must not
        // release the returned pointer. The surface is pushed first and therefore released last.
        extra.push_back(s);
        DDSURFACEDESC2 d;
        d.dwSize = sizeof d;
        EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
        // Rows are lPitch bytes apart, which may be more than the 16 bytes of four texels, so
        // addresses are built from the pitch and not from the width.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) std::memcpy(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, &c, 4);
        s->Unlock(nullptr);
        IDirect3DTexture2* t = nullptr;
        EXPECT_EQ(s->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&t)), S_OK);
        extra.push_back(t);
        return t;
    }
    // Locks the target for a single read, so it must not be called while the target is locked. Row
    // 0 is the top row.
    uint32_t pixel(int x, int y) {
        DDSURFACEDESC2 d;
        d.dwSize = sizeof d;
        EXPECT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
        target->Unlock(nullptr);
        // Alpha is masked off, so results compare with plain 0xRRGGBB values.
        return v & 0x00FFFFFFu;
    }
    // Every pixel that differs from `background`.
    std::vector<std::pair<int, int>> covered(uint32_t background) {
        DDSURFACEDESC2 d;
        d.dwSize = sizeof d;
        EXPECT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
        // Filled row by row from the top, left to right. Tests rely on that order: front() is the
        // first covered pixel of the top row, back() the last one of the bottom row.
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < static_cast<int>(H); ++y)
            for (int x = 0; x < static_cast<int>(W); ++x) {
                uint32_t v;
                std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
                // Alpha is left out of the comparison, so a background of 0 matches a target
                // cleared to 0xFF000000.
                if ((v & 0xFFFFFFu) != (background & 0xFFFFFFu)) out.push_back({x, y});
            }
        target->Unlock(nullptr);
        return out;
    }
    // Draws a rectangle given in target pixels, with the texture coordinates spread from its left
    // top to its right bottom corner. It opens and closes a scene of its own, so it must not be
    // called between BeginScene and EndScene.
    void tlRect(float l, float t, float r, float b, D3DCOLOR c, float z = 0.5f, float u0 = 0, float v0 = 0,
                float u1 = 1, float v1 = 1) {
        D3DTLVERTEX v[4];
        // Corner order for a strip: top left, top right, bottom left, bottom right, which gives
        // the triangles 0-1-2 and 1-2-3 sharing the diagonal.
        float xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b}, us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
        for (int i = 0; i < 4; ++i) {
            v[i].sx = xs[i];
            v[i].sy = ys[i];
            v[i].sz = z;
            // A constant rhw of 1 keeps the interpolation of colour and texture coordinates free
            // of perspective.
            v[i].rhw = 1.0f;
            v[i].color = c;
            v[i].tu = us[i];
            v[i].tv = vs[i];
        }
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, D3DDP_WAIT), D3D_OK);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
    }
};

// Pixel centres lie on whole coordinates here. From 10 to 13 the centres 10, 11 and 12 are inside,
// as 13 falls on the excluded right edge; from 10.5 to 12.5 they are 11 and 12.
TEST_F(PipelineTest, PreTransformedRectanglesCoverThePixelsWhoseCentresTheyContain) {
    struct Case {
        float l, t, r, b;
        int x0, y0, x1, y1;  // covered pixels, inclusive; x1 < x0 for none
    } cases[] = {
        {10, 10, 13, 12, 10, 10, 12, 11},          // integer edges: left and top in, right and bottom out
        {10, 10, 11, 11, 10, 10, 10, 10},          // one pixel
        {10.5f, 10.5f, 12.5f, 11.5f, 11, 11, 12, 11},
        {9.5f, 9.5f, 10.5f, 10.5f, 10, 10, 10, 10},  // the half-pixel-centred pixel
        {10, 10, 10, 20, 1, 0, 0, 0},              // zero width: nothing
        {-5, -5, 2, 1, 0, 0, 1, 0},                // clipped at the target's corner
    };
    for (const Case& c : cases) {
        clear(0xFF000000u);
        tlRect(c.l, c.t, c.r, c.b, 0xFFFFFFFFu);
        std::vector<std::pair<int, int>> expected;
        // The extra test on x1 and x0 leaves the list empty for the zero-width case. The loops run
        // in the same order as covered(), since the vectors are compared element by element.
        for (int y = c.y0; y <= c.y1 && c.x1 >= c.x0; ++y)
            for (int x = c.x0; x <= c.x1; ++x) expected.push_back({x, y});
        EXPECT_EQ(covered(0), expected) << c.l << "," << c.t << " - " << c.r << "," << c.b;
    }
}

TEST_F(PipelineTest, PreTransformedVerticesAreClippedByTheViewportOnly) {
    // The last column is 8 + 16 - 1 = 23 and the last row 4 + 8 - 1 = 11. The rectangle spans the
    // whole target, so a pixel let through outside the viewport would change the count.
    setViewport(8, 4, 16, 8, -1.0f, 1.0f, 2.0f, 2.0f);
    tlRect(0, 0, static_cast<float>(W), static_cast<float>(H), 0xFFFFFFFFu);
    auto cells = covered(0);
    ASSERT_EQ(cells.size(), 16u * 8u);
    EXPECT_EQ(cells.front(), std::make_pair(8, 4));
    EXPECT_EQ(cells.back(), std::make_pair(23, 11));
}

TEST_F(PipelineTest, TransformedVerticesGoThroughTheViewportClipVolume) {
    // The game's viewport: clip Y h/w, clip height 2h/w. A quad from x -0.5 to
    // 0.5 and y -0.25 to 0.5 lands on columns (x+1)/2 W and rows
    // (0.75 - y)/1.5 H.
    const float aspect = static_cast<float>(H) / static_cast<float>(W);
    // For 64x48 the aspect is 0.75, so y runs from 0.75 at the top to -0.75 at the bottom. No
    // transform is set, and the expected pixels hold for identity matrices.
    setViewport(0, 0, W, H, -1.0f, aspect, 2.0f, 2.0f * aspect);
    D3DLVERTEX v[4];
    float xs[4] = {-0.5f, 0.5f, -0.5f, 0.5f}, ys[4] = {0.5f, 0.5f, -0.25f, -0.25f};
    for (int i = 0; i < 4; ++i) {
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = 0.5f;
        v[i].color = 0xFFFFFFFFu;
    }
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, v, 4, 0), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    auto cells = covered(0);
    // The edges come to columns 16 and 48 and rows 8 and 32. The right and bottom ones are
    // exclusive, hence the - 1: pixels (16,8) to (47,31), 32 x 24 = 768 of them. Rounding absorbs
    // float error in the divisions.
    const int x0 = static_cast<int>(std::lround((1.0f - 0.5f) / 2.0f * W));
    const int x1 = static_cast<int>(std::lround((1.0f + 0.5f) / 2.0f * W)) - 1;
    const int y0 = static_cast<int>(std::lround((aspect - 0.5f) / (2.0f * aspect) * H));
    const int y1 = static_cast<int>(std::lround((aspect + 0.25f) / (2.0f * aspect) * H)) - 1;
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.front(), std::make_pair(x0, y0));
    EXPECT_EQ(cells.back(), std::make_pair(x1, y1));
    EXPECT_EQ(cells.size(), static_cast<size_t>((x1 - x0 + 1) * (y1 - y0 + 1)));
}

// The lit colour of the device: emissive + ambient x material ambient + sum of
// light colour x N.L x attenuation x spot factor x material diffuse.
struct LightCase {
    // Printed with a failed comparison to tell which light was wrong.
    const char* name;
    D3DLIGHT2 light;
};

// Draws the same quad once per light and works out the expected colour on the CPU at one corner.
// As the four corners are lit alike, the interpolated colour in the middle of the quad has to
// equal it.
TEST_F(PipelineTest, LitQuadHasTheColourOfTheLightingEquation) {
    D3DMATERIAL m;
    m.dwSize = QEL_D3DMATERIAL_SIZE;
    // The channels differ in material and light colour, so that a swapped channel or a mixed-up
    // material term changes the result.
    m.diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    m.ambient = {0.5f, 0.5f, 1.0f, 1.0f};
    m.emissive = {0.05f, 0.0f, 0.1f, 0.0f};
    IDirect3DMaterial3* mat = nullptr;
    ASSERT_EQ(d3d->CreateMaterial(&mat, nullptr), D3D_OK);
    // Handed over before the next ASSERT, so the material is released even if the test stops
    // early.
    extra.push_back(mat);
    ASSERT_EQ(mat->SetMaterial(&m), D3D_OK);
    D3DMATERIALHANDLE h = 0;
    ASSERT_EQ(mat->GetHandle(dev, &h), D3D_OK);
    EXPECT_NE(h, 0u);
    dev->SetLightState(D3DLIGHTSTATE_MATERIAL, h);
    // The value 0x20 is repeated as amb in the expected colour below; the two must change
    // together.
    const D3DCOLOR ambient = 0xFF202020u;
    dev->SetLightState(D3DLIGHTSTATE_AMBIENT, ambient);
    // With identity matrices the model, world and view positions are the same, so the formula can
    // use vertex and light positions directly. The quad then reaches about 3 columns and 2 rows
    // around the target's centre.
    D3DMATRIX id = D3DMatrixIdentity();
    dev->SetTransform(D3DTRANSFORMSTATE_WORLD, &id);
    dev->SetTransform(D3DTRANSFORMSTATE_VIEW, &id);
    dev->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &id);

    // Fields shared by the cases. Position, direction and cone angles are filled in by the cases
    // that use them.
    auto base = [](DWORD type) {
        D3DLIGHT2 l;
        l.dwSize = QEL_D3DLIGHT2_SIZE;
        l.dltType = type;
        l.dcvColor = {0.9f, 0.7f, 0.5f, 1.0f};
        l.dvRange = 100.0f;
        l.dvAttenuation0 = 1.0f;
        l.dvFalloff = 1.0f;
        // A light without the active flag would add nothing to the colour.
        l.dwFlags = D3DLIGHT_ACTIVE;
        return l;
    };
    std::vector<LightCase> cases;
    {
        D3DLIGHT2 l = base(D3DLIGHT_DIRECTIONAL);
        // A unit vector along the light's travel. The vector to the light is (0, 0.6, -0.8), so
        // N.L is 0.8 and red comes to 0.05 + 0.125 x 0.5 + 0.9 x 0.8 x 0.8, about 0.69.
        l.dvDirection = D3DVECTOR(0.0f, -0.6f, 0.8f);
        cases.push_back({"directional", l});
    }
    {
        D3DLIGHT2 l = base(D3DLIGHT_POINT);
        // A corner is about 2.005 away, which gives an attenuation of 1 / (0.5 + 0.501 + 0.503),
        // about 0.665.
        l.dvPosition = D3DVECTOR(0.0f, 0.0f, -1.5f);
        l.dvAttenuation0 = 0.5f;
        l.dvAttenuation1 = 0.25f;
        l.dvAttenuation2 = 0.125f;
        cases.push_back({"point", l});
    }
    {
        D3DLIGHT2 l = base(D3DLIGHT_POINT);
        l.dvPosition = D3DVECTOR(0.0f, 0.0f, -1.5f);
        // At a distance of about 2.005 the attenuation is 0, which leaves emissive and ambient:
        // red is about 0.11.
        l.dvRange = 1.0f;  // the corners are farther: out of range
        cases.push_back({"point out of range", l});
    }
    {
        D3DLIGHT2 l = base(D3DLIGHT_SPOT);
        l.dvPosition = D3DVECTOR(0.0f, 0.0f, -1.0f);
        l.dvDirection = D3DVECTOR(0.0f, 0.0f, 1.0f);
        // Theta and phi are the full angles of the inner and outer cone, so their halves are
        // compared. A corner has a cosine of about 0.9956 to the axis, above cos 0.2 = 0.980, and
        // gets the full factor of 1.
        l.dvTheta = 0.4f;
        l.dvPhi = 1.4f;
        l.dvFalloff = 2.0f;
        cases.push_back({"spot", l});
    }
    {
        D3DLIGHT2 l = base(D3DLIGHT_PARALLELPOINT);
        // The position counts only as a direction from the origin: (0, 3, -4) has length 5 and
        // gives (0, 0.6, -0.8), the same N.L of 0.8 as the directional case.
        l.dvPosition = D3DVECTOR(0.0f, 3.0f, -4.0f);
        cases.push_back({"parallel point", l});
    }
    // A quad at z 0.5 whose corners (+-0.1, +-0.1) are symmetric about the
    // lights' axis, so that all four vertices get one colour.
    const float hs = 0.1f, qz = 0.5f;
    for (const LightCase& c : cases) {
        IDirect3DLight* light = nullptr;
        ASSERT_EQ(d3d->CreateLight(&light, nullptr), D3D_OK);
        // A copy, since SetLight takes a pointer to a non-const light and c is const. The formula
        // below reads the same copy.
        D3DLIGHT2 l = c.light;
        ASSERT_EQ(light->SetLight(&l), D3D_OK);
        ASSERT_EQ(vp->AddLight(light), D3D_OK);
        clear(0xFF000000u);
        D3DVERTEX v[4];
        float xs[4] = {-hs, hs, -hs, hs}, ys[4] = {hs, hs, -hs, -hs};
        for (int i = 0; i < 4; ++i) {
            v[i].x = xs[i];
            v[i].y = ys[i];
            v[i].z = qz;
            // The normal points towards smaller z, where the lights are.
            v[i].nz = -1.0f;
        }
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, v, 4, 0), D3D_OK);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        // Taken out of the viewport before the next case, otherwise the lights would add up. The
        // Release then drops the reference from CreateLight.
        ASSERT_EQ(vp->DeleteLight(light), D3D_OK);
        light->Release();

        // The equation at a corner.
        const float px = hs, py = hs, pz = qz;
        // The unit vector from the surface to the light. Attenuation and spot factor stay 1 for
        // the two kinds whose light is parallel.
        float lx, ly, lz, att = 1.0f, spot = 1.0f;
        if (l.dltType == D3DLIGHT_DIRECTIONAL) {
            float n = std::sqrt(l.dvDirection.x * l.dvDirection.x + l.dvDirection.y * l.dvDirection.y +
                                l.dvDirection.z * l.dvDirection.z);
            lx = -l.dvDirection.x / n;
            ly = -l.dvDirection.y / n;
            lz = -l.dvDirection.z / n;
        } else if (l.dltType == D3DLIGHT_PARALLELPOINT) {
            float n = std::sqrt(l.dvPosition.x * l.dvPosition.x + l.dvPosition.y * l.dvPosition.y +
                                l.dvPosition.z * l.dvPosition.z);
            lx = l.dvPosition.x / n;
            ly = l.dvPosition.y / n;
            lz = l.dvPosition.z / n;
        } else {
            float dx = l.dvPosition.x - px, dy = l.dvPosition.y - py, dz = l.dvPosition.z - pz;
            float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            lx = dx / d;
            ly = dy / d;
            lz = dz / d;
            att = d > l.dvRange ? 0.0f : 1.0f / (l.dvAttenuation0 + l.dvAttenuation1 * d + l.dvAttenuation2 * d * d);
            if (l.dltType == D3DLIGHT_SPOT) {
                // Cosine between the cone's axis and the ray from light to corner; the minus turns
                // the vector to the light round. It needs a direction of length 1, as the spot
                // case has.
                float rho = -(l.dvDirection.x * lx + l.dvDirection.y * ly + l.dvDirection.z * lz);
                float ct = std::cos(l.dvTheta / 2), cp = std::cos(l.dvPhi / 2);
                // Full light inside the inner cone, none outside the outer one, and in between a
                // fall from 1 to 0 shaped by the falloff exponent.
                spot = rho > ct ? 1.0f : rho <= cp ? 0.0f : std::pow((rho - cp) / (ct - cp), l.dvFalloff);
            }
        }
        // The dot product with the normal (0, 0, -1) reduces to -lz; a light behind the surface
        // gives 0, not a negative amount.
        float ndl = std::max(0.0f, -lz);
        float k = ndl * att * spot;
        const float amb = 0x20 / 255.0f;
        float r = m.emissive.r + amb * m.ambient.r + l.dcvColor.r * k * m.diffuse.r;
        float g = m.emissive.g + amb * m.ambient.g + l.dcvColor.g * k * m.diffuse.g;
        float b = m.emissive.b + amb * m.ambient.b + l.dcvColor.b * k * m.diffuse.b;
        EXPECT_TRUE(near(pixel(W / 2, H / 2), r, g, b)) << c.name;
    }
}

TEST_F(PipelineTest, UnlitVertexDrawnWithoutLightingIsWhite) {
    D3DMATRIX id = D3DMatrixIdentity();
    dev->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &id);
    D3DVERTEX v[3];
    // One triangle that covers the whole clip square: its long side runs from (3,1) to (-1,-3)
    // through the corner (1,-1).
    float xs[3] = {-1, 3, -1}, ys[3] = {1, 1, -3};
    for (int i = 0; i < 3; ++i) {
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = 0.5f;
        v[i].nz = -1;
    }
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    // D3DVERTEX carries no colour and the flag turns lighting off, so the diffuse colour has to
    // fall back to white.
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, v, 3, D3DDP_DONOTLIGHT), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(pixel(5, 5), 0xFFFFFFu);
}

TEST_F(PipelineTest, TextureStagesCombineAsTheOperationsSay) {
    // The channels and alphas differ among the three colours, so that reading the wrong argument
    // or channel gives another result.
    const D3DCOLOR diffuse = 0x80C04020u, tex = 0x40608090u, factor = 0xC0103050u;
    IDirect3DTexture2* t = solidTexture(tex);
    ASSERT_EQ(dev->SetTexture(0, t), D3D_OK);
    dev->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, factor);
    auto ch = [](D3DCOLOR c, int shift) { return ((c >> shift) & 0xFF) / 255.0f; };
    struct Case {
        DWORD op, a1, a2;
        float (*f)(float a1, float a2, float texAlpha);
    } cases[] = {
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, [](float a, float b, float) { return a * b; }},
        {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, [](float a, float b, float) { return 2 * a * b; }},
        {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, [](float a, float b, float) { return a + b; }},
        {D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_DIFFUSE, [](float a, float b, float) { return a + b - 0.5f; }},
        {D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, [](float a, float b, float) { return a - b; }},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, [](float a, float, float) { return a; }},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, [](float, float b, float) { return b; }},
        {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, [](float a, float, float) { return a; }},
        {D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_DIFFUSE, [](float a, float b, float) { return a * b; }},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, [](float a, float, float) { return a; }},
        {D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         [](float a, float b, float ta) { return a * ta + b * (1 - ta); }},
        {D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_DIFFUSE, [](float a, float b, float) { return a + b - a * b; }},
    };
    // The stage's operation and both arguments are set anew for each case. MODULATE of texture and
    // diffuse, for example, has red 0x60 x 0xC0: 0.376 x 0.753 = 0.283, or 72.
    for (const Case& c : cases) {
        dev->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, c.a1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, c.a2);
        clear(0xFF000000u);
        tlRect(0, 0, static_cast<float>(W), static_cast<float>(H), diffuse);
        auto argOf = [&](DWORD a, int shift) {
            // The mask strips modifier bits before the source is compared; a source other than
            // texture or factor is taken as diffuse. The complement comes afterwards: texture red
            // 0x60 becomes 1 - 0.376 = 0.624.
            float v = (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE   ? ch(tex, shift)
                      : (a & D3DTA_SELECTMASK) == D3DTA_TFACTOR ? ch(factor, shift)
                                                                : ch(diffuse, shift);
            return (a & D3DTA_COMPLEMENT) ? 1 - v : v;
        };
        float rgb[3];
        for (int i = 0; i < 3; ++i) {
            // Shifts 16, 8 and 0 pick red, green and blue. The texture's alpha is passed along for
            // each channel, as BLENDTEXTUREALPHA weighs the colours with it.
            int shift = 16 - 8 * i;
            rgb[i] = c.f(argOf(c.a1, shift), argOf(c.a2, shift), ch(tex, 24));
        }
        EXPECT_TRUE(near(pixel(3, 3), rgb[0], rgb[1], rgb[2])) << "op " << c.op << " args " << c.a1 << "," << c.a2;
    }
    // A disabled first stage ends the cascade: the diffuse colour shows.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // There is no clear before this rectangle; it replaces the last one at the same depth because
    // LESSEQUAL accepts equal values.
    tlRect(0, 0, static_cast<float>(W), static_cast<float>(H), diffuse);
    EXPECT_TRUE(near(pixel(3, 3), ch(diffuse, 16), ch(diffuse, 8), ch(diffuse, 0)));
    // No texture on a modulating stage: the vertex colour.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // The second argument is still diffuse from the last case, so the empty stage has to count as
    // 1 in the product.
    dev->SetTexture(0, nullptr);
    tlRect(0, 0, static_cast<float>(W), static_cast<float>(H), diffuse);
    EXPECT_TRUE(near(pixel(3, 3), ch(diffuse, 16), ch(diffuse, 8), ch(diffuse, 0)));
    // An unknown operation is refused.
    EXPECT_EQ(dev->SetTextureStageState(0, D3DTSS_COLOROP, 99), DDERR_INVALIDPARAMS);
}

TEST_F(PipelineTest, BlendFactorsFollowTheBlendTable) {
    const D3DCOLOR dst = 0xFF4080C0u, src = 0x60C02010u;
    auto ch = [](D3DCOLOR c, int shift) { return ((c >> shift) & 0xFF) / 255.0f; };
    // The destination alpha is 1 because dst is cleared with an alpha of 0xFF.
    const float sa = ch(src, 24), da = 1.0f;
    struct Case {
        DWORD s, d;
    } cases[] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO},        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {D3DBLEND_ONE, D3DBLEND_ONE},         {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},  {D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE},    {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO},
        {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
    };
    // The factor for one channel: s and d are that channel's source and destination values, while
    // the alphas are captured. BOTHSRCALPHA alone depends on the side it is used for.
    auto factor = [&](DWORD f, float s, float d, bool source) -> float {
        switch (f) {
            case D3DBLEND_ZERO: return 0;
            case D3DBLEND_ONE: return 1;
            case D3DBLEND_SRCCOLOR: return s;
            case D3DBLEND_INVSRCCOLOR: return 1 - s;
            case D3DBLEND_SRCALPHA: return sa;
            case D3DBLEND_INVSRCALPHA: return 1 - sa;
            case D3DBLEND_DESTCOLOR: return d;
            case D3DBLEND_INVDESTCOLOR: return 1 - d;
            case D3DBLEND_DESTALPHA: return da;
            case D3DBLEND_BOTHSRCALPHA: return source ? sa : 1 - sa;
            default: return 0;
        }
    };
    // Stage 0 passes vertex colour and alpha through unchanged, so that src itself reaches the
    // blending.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    for (const Case& c : cases) {
        dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, c.s);
        dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, c.d);
        clear(dst);
        tlRect(0, 0, static_cast<float>(W), static_cast<float>(H), src);
        float out[3];
        for (int i = 0; i < 3; ++i) {
            int shift = 16 - 8 * i;
            float s = ch(src, shift), d = ch(dst, shift);
            // BOTHSRCALPHA as source factor sets both sides, so the ZERO in the table is ignored:
            // red is 0xC0 x 0.376 + 0x40 x 0.624, about 112.
            DWORD df = c.s == D3DBLEND_BOTHSRCALPHA ? static_cast<DWORD>(D3DBLEND_BOTHSRCALPHA) : c.d;
            // Sums above 1 are left as they are, since near() clamps them: ONE and ONE give red
            // 0xC0 + 0x40 = 256, expected as 255.
            out[i] = s * factor(c.s, s, d, true) + d * factor(df, s, d, false);
        }
        EXPECT_TRUE(near(pixel(5, 5), out[0], out[1], out[2])) << "blend " << c.s << "," << c.d;
    }
}

TEST_F(PipelineTest, DepthTestAlphaTestAndCulling) {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // LESSEQUAL: the nearer red stays in front of the later, farther green.
    tlRect(0, 0, 32, 32, 0xFFFF0000u, 0.3f);
    tlRect(0, 0, 32, 32, 0xFF00FF00u, 0.6f);
    EXPECT_EQ(pixel(4, 4), 0xFF0000u);
    dev->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_GREATER);
    // The rejected green left the depth at 0.3, so 0.6 is greater and blue replaces red.
    tlRect(0, 0, 32, 32, 0xFF0000FFu, 0.6f);
    EXPECT_EQ(pixel(4, 4), 0x0000FFu);
    // GREATER is still set, and after the next clear nothing lies beyond a depth of 1.0; with the
    // test left on, the rectangles below would not appear.
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);

    // Alpha test: GREATER than 0x80 passes 0x90, stops 0x70.
    clear(0xFF000000u);
    dev->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
    dev->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
    dev->SetRenderState(D3DRENDERSTATE_ALPHAREF, 0x80);
    tlRect(0, 0, 8, 8, 0x90FFFFFFu);
    tlRect(8, 0, 16, 8, 0x70FFFFFFu);
    EXPECT_EQ(pixel(2, 2), 0xFFFFFFu);
    EXPECT_EQ(pixel(10, 2), 0u);
    dev->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);

    // Culling: CCW removes triangles that run counter-clockwise on the screen.
    auto tri = [&](bool clockwise) {
        D3DTLVERTEX v[3];
        float xs[3] = {20, 40, 20}, ys[3] = {20, 20, 40};
        for (int i = 0; i < 3; ++i) {
            // Maps 0, 1, 2 to 0, 2, 1 for the reversed case: the same triangle from the same first
            // corner, wound the other way.
            int k = clockwise ? i : (3 - i) % 3;
            v[i].sx = xs[k];
            v[i].sy = ys[k];
            v[i].sz = 0.5f;
            v[i].rhw = 1;
            v[i].color = 0xFFFFFFFFu;
        }
        dev->BeginScene();
        dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0);
        dev->EndScene();
    };
    // The tested pixel (24,24) lies inside the triangle in either winding, so only culling can
    // leave it black.
    dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    clear(0xFF000000u);
    tri(true);  // (20,20) (40,20) (20,40): clockwise with y down
    EXPECT_EQ(pixel(24, 24), 0xFFFFFFu);
    clear(0xFF000000u);
    tri(false);
    EXPECT_EQ(pixel(24, 24), 0u);
    // No clear is needed here, since the culled triangle before left the target black.
    dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
    tri(false);
    EXPECT_EQ(pixel(24, 24), 0xFFFFFFu);
}

TEST_F(PipelineTest, BorderAddressShowsTheBorderColourOutsideTheTexture) {
    IDirect3DTexture2* t = solidTexture(0xFF00FF00u);
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_BORDER);
    dev->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0xFFFF0000u);
    // u from -1 to 1 across 32 columns: the left half is outside.
    tlRect(0, 0, 32, 8, 0xFFFFFFFFu, 0.5f, -1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(pixel(4, 4), 0xFF0000u);
    EXPECT_EQ(pixel(28, 4), 0x00FF00u);
    dev->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    // Now -0.75 wraps round to 0.25 and hits the green texture. The rectangle overwrites the
    // earlier one at equal depth.
    tlRect(0, 0, 32, 8, 0xFFFFFFFFu, 0.5f, -1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(pixel(4, 4), 0x00FF00u);
}

TEST_F(PipelineTest, MipFilterSamplesTheSmallerLevelsOfAChain) {
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_MIPMAPCOUNT;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    d.dwWidth = d.dwHeight = 64;
    // Four levels: 64, 32, 16 and 8 texels wide.
    d.dwMipMapCount = 4;
    IDirectDrawSurface4* s = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
    extra.push_back(s);
    DDSCAPS2 caps;
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    IDirectDrawSurface4* level1 = nullptr;
    // Returns the next smaller level with a reference added, hence the Release below.
    ASSERT_EQ(s->GetAttachedSurface(&caps, &level1), DD_OK);
    DDSURFACEDESC2 ld;
    ld.dwSize = sizeof ld;
    level1->GetSurfaceDesc(&ld);
    EXPECT_EQ(ld.dwWidth, 32u);
    level1->Release();
    // A one-texel black and white checker: every smaller level is grey.
    ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
    // Only the largest level is written; the test expects the smaller ones to be derived from it.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t c = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
            std::memcpy(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, &c, 4);
        }
    s->Unlock(nullptr);
    IDirect3DTexture2* t = nullptr;
    ASSERT_EQ(s->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&t)), S_OK);
    extra.push_back(t);
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Without mip filtering a point sample is black or white.
    tlRect(0, 0, 4, 4, 0xFFFFFFFFu);
    // The texels are grey scale, so one channel is enough.
    const int v0 = rgbOf(pixel(1, 1)).g;
    EXPECT_TRUE(v0 == 0 || v0 == 255) << v0;
    // 64 texels over 4 pixels are 16 per pixel, which asks for level 4; the chain ends at level 3,
    // so the 8x8 one is sampled. Black and white average to 127.5, hence the slightly wider
    // tolerance.
    dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    tlRect(0, 0, 4, 4, 0xFFFFFFFFu);
    EXPECT_TRUE(near(pixel(1, 1), 0.5f, 0.5f, 0.5f, 3));
}

TEST_F(PipelineTest, LinearVertexFogBlendsTowardsTheFogColour) {
    D3DMATRIX id = D3DMatrixIdentity();
    dev->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &id);
    dev->SetRenderState(D3DRENDERSTATE_FOGENABLE, TRUE);
    dev->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0xFF0000FFu);
    dev->SetLightState(D3DLIGHTSTATE_FOGMODE, D3DFOG_LINEAR);
    // Start and end are floats and go in as bit patterns; the integer 1 would be read as a tiny
    // fraction.
    dev->SetLightState(D3DLIGHTSTATE_FOGSTART, floatBits(0.0f));
    dev->SetLightState(D3DLIGHTSTATE_FOGEND, floatBits(1.0f));
    D3DLVERTEX v[3];
    float xs[3] = {-1, 3, -1}, ys[3] = {1, 1, -3};
    for (int i = 0; i < 3; ++i) {
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = 0.25f;  // fog factor (1 - 0.25) / 1
        v[i].color = 0xFFFFFFFFu;
    }
    dev->BeginScene();
    dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 3, 0);
    dev->EndScene();
    // A quarter of the white is replaced by blue: red and green are 0.75 x 1 + 0.25 x 0, while
    // blue stays at 1.
    EXPECT_TRUE(near(pixel(5, 5), 0.75f, 0.75f, 1.0f));
}

}  // namespace
