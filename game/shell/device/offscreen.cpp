// Off-screen surfaces of the framework: plain pictures copied to the back
// buffer without the 3D device.
#include "game/shell/device/offscreen.h"

#include "game/foundation/qelerror.h"
#include "game/shell/device/dibimage.h"
#include "game/shell/device/framewrk.h"

#include <algorithm>
#include <cstring>


namespace {

const char* const kSource = "framewrk";

// Clears the result before anything can fail, so the early return without a DirectDraw object
// leaves the caller a null pointer. The plain off-screen capability is added to whatever the
// caller asks for.
HRESULT createPlain(IDirectDraw4* dd, int w, int h, DWORD caps, IDirectDrawSurface4** out) {
    *out = nullptr;
    if (!dd) return D3DFWERR_NOTINITIALIZED;
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    d.ddsCaps.dwCaps = caps | DDSCAPS_OFFSCREENPLAIN;
    d.dwWidth = static_cast<DWORD>(w);
    d.dwHeight = static_cast<DWORD>(h);
    return dd->CreateSurface(&d, out, nullptr);
}

// Fills the surface from the picture: the front end's pixel pass (with both
// callbacks) on a copy, then the copy stretched over the whole surface
// through the two drawing contexts. A null picture or surface, or a surface
// without a drawing context, is reported (kind 4) and fills nothing.
bool fill(IDirectDrawSurface4* s, const DibImage* picture, SurfacePixelTest test, SurfacePixelApply apply) {
    if (!s || !picture || !picture->bValid) {
        FatalError(kSource, __LINE__, ERR_MEMORY, 0, "%s", "no bitmap or surface to fill");
        return false;
    }
    // A lost surface needs its memory back before it can be drawn on. Its old contents do not
    // matter, because the stretch below covers the whole surface.
    s->Restore();
    DibImage img = *picture;  // the resource stays untouched; the copy gets its own context
    // One callback without the other runs no pass, and the pixels are then drawn as they are.
    if (test && apply) qel::Installed<SurfacePixelPass>::get().vProcess(&img, test, apply);
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    HDC dc = nullptr;
    if (FAILED(s->GetSurfaceDesc(&d)) || FAILED(s->GetDC(&dc)) || !dc) {
        FatalError(kSource, __LINE__, ERR_MEMORY, 0, "%s", "no bitmap or surface to fill");
        return false;
    }
    // The target size comes from the surface itself. For a surface made by LoadSurfBitmap4 it
    // equals the picture's size, so a 32 x 32 picture is copied one to one.
    const RECT from{0, 0, img.width(), img.height()};
    const RECT to{0, 0, static_cast<LONG>(d.dwWidth), static_cast<LONG>(d.dwHeight)};
    Dib_vStretchRectToDC(&img, &from, dc, &to);
    // DirectDraw keeps the surface locked while its drawing context is out, so later blits depend
    // on this release.
    s->ReleaseDC(dc);
    return true;
}

}  // namespace

LPDIRECTDRAWSURFACE4 cssDXFramework::pCreateOffscreenSurface(int width, int height, DWORD caps) {
    IDirectDrawSurface4* s = nullptr;
    HRESULT hr = createPlain(m_pDD, width, height, caps, &s);
    if (FAILED(hr)) {
        FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
        return nullptr;
    }
    return s;
}

// Returns 1 as soon as the surface exists, even if filling it failed, and 0 otherwise. On success
// the caller owns pSurface and has to release it.
int cssDXFramework::LoadSurfBitmap4(SurfaceBitmap* bitmap, const char* name, int colorKey, DWORD caps,
                                    SurfacePixelTest test, SurfacePixelApply apply) {
    StuffOut("cssDXFramework::LoadSurfBitmap4: Loading %s bitmap", name ? name : "");
    if (!bitmap || !name) {
        FatalError(kSource, __LINE__, ERR_MEMORY, 0, "%s", "");
        return 0;
    }
    const DibImage* picture = qel::Installed<BitmapResources>::get().pFind(name);
    // Declared outside the branch because picture may point at it until the fill is done.
    DibImage file;
    if (!picture) {
        if (!Dib_bLoadBMP(&file, name)) {
            FatalError(kSource, __LINE__, ERR_READ, 0, "%s", name);
            return 0;
        }
        picture = &file;
    }
    // The size is stored before the surface is made, so after a failed creation the width and
    // height are set although pSurface is null.
    bitmap->iWidth = picture->width();
    bitmap->iHeight = picture->height();
    IDirectDrawSurface4* s = nullptr;
    HRESULT hr = createPlain(m_pDD, bitmap->iWidth, bitmap->iHeight, caps, &s);
    // This branch only reports; leaving the function is left to the null test that follows.
    if (FAILED(hr)) {
        FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "W=%d, h=%d", bitmap->iWidth, bitmap->iHeight);
        FatalError(kSource, __LINE__, ERR_MESSAGE, 0, "Unable to create offscreensurf (%dx%d)", bitmap->iWidth,
                   bitmap->iHeight);
    }
    if (!s) {
        FatalError(kSource, __LINE__, ERR_MESSAGE, 0, "Unable to create surface3 for %s", name);
        bitmap->pSurface = nullptr;
        return 0;
    }
    bitmap->pSurface = s;
    fill(s, picture, test, apply);
    if (colorKey == SURFBITMAP_KEY_BLACK) {
        DDCOLORKEY key;
        // Equal low and high values make a range of one colour, black. The key takes effect only
        // in blits that ask for it, such as vBltFast with DDBLTFAST_SRCCOLORKEY.
        key.dwColorSpaceLowValue = key.dwColorSpaceHighValue = 0;
        s->SetColorKey(DDCKEY_SRCBLT, &key);
    }
    Dib_bDestroy(&file);
    return 1;
}

// The null source rectangle means the whole bitmap. DDBLTFAST_WAIT is added to the caller's flags
// so that a busy blitter is waited for instead of being returned as an error.
void cssDXFramework::vBltFast(SurfaceBitmap* bitmap, int x, int y, DWORD flags) {
    if (!bitmap || !bitmap->pSurface || !m_pddsBackBuffer) return;
    HRESULT hr = m_pddsBackBuffer->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y), bitmap->pSurface, nullptr,
                                           flags | DDBLTFAST_WAIT);
    if (FAILED(hr)) FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
}
