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

D3DCOLOR imageColor(const DibImage& img, int x, int y) {
    const BYTE* row = img.row(y);
    switch (img.header.biBitCount) {
        case 1:
        case 4:
        case 8: {
            int index = img.header.biBitCount == 8 ? row[x]
                        : img.header.biBitCount == 4 ? ((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4))
                                                     : ((row[x >> 3] >> (7 - (x & 7))) & 1);
            if (index >= static_cast<int>(img.colours.size())) return 0;
            const RGBQUAD& q = img.colours[static_cast<size_t>(index)];
            return (DWORD(q.rgbRed) << 16) | (DWORD(q.rgbGreen) << 8) | q.rgbBlue;
        }
        case 16: {
            WORD v = static_cast<WORD>(row[x * 2] | (row[x * 2 + 1] << 8));
            DWORD r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
            return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
        }
        case 24: return (DWORD(row[x * 3 + 2]) << 16) | (DWORD(row[x * 3 + 1]) << 8) | row[x * 3];
        default: return (DWORD(row[x * 4 + 2]) << 16) | (DWORD(row[x * 4 + 1]) << 8) | row[x * 4];
    }
}

DWORD pack(const DDPIXELFORMAT& pf, D3DCOLOR c) {
    auto channel = [](DWORD v8, DWORD mask) -> DWORD {
        if (!mask) return 0;
        int shift = 0, bits = 0;
        while (!((mask >> shift) & 1u)) ++shift;
        for (DWORD m = mask >> shift; m & 1u; m >>= 1) ++bits;
        DWORD v = bits >= 8 ? v8 << (bits - 8) : v8 >> (8 - bits);
        return (v << shift) & mask;
    };
    return channel((c >> 16) & 0xFF, pf.dwRBitMask) | channel((c >> 8) & 0xFF, pf.dwGBitMask) |
           channel(c & 0xFF, pf.dwBBitMask);
}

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

// Stretches the image over the whole surface.
bool fill(IDirectDrawSurface4* s, const DibImage& img) {
    s->Restore();
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    if (FAILED(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr))) return false;
    const int iw = img.width(), ih = img.height();
    const DWORD bytes = d.ddpfPixelFormat.dwRGBBitCount / 8;
    for (DWORD y = 0; y < d.dwHeight; ++y) {
        const int sy = static_cast<int>((static_cast<int64_t>(y) * ih) / std::max<DWORD>(d.dwHeight, 1));
        BYTE* row = static_cast<BYTE*>(d.lpSurface) + y * d.lPitch;
        for (DWORD x = 0; x < d.dwWidth; ++x) {
            const int sx = static_cast<int>((static_cast<int64_t>(x) * iw) / std::max<DWORD>(d.dwWidth, 1));
            DWORD v = pack(d.ddpfPixelFormat, imageColor(img, sx, sy));
            std::memcpy(row + x * bytes, &v, bytes);
        }
    }
    s->Unlock(nullptr);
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

int cssDXFramework::LoadSurfBitmap4(SurfaceBitmap* bitmap, const char* name, int colorKey, DWORD caps) {
    StuffOut("cssDXFramework::LoadSurfBitmap4: Loading %s bitmap", name ? name : "");
    if (!bitmap || !name) {
        FatalError(kSource, __LINE__, ERR_MEMORY, 0, "%s", "");
        return 0;
    }
    const DibImage* picture = qel::Installed<BitmapResources>::get().pFind(name);
    DibImage file;
    if (!picture) {
        if (!Dib_bLoadBMP(&file, name)) {
            FatalError(kSource, __LINE__, ERR_READ, 0, "%s", name);
            return 0;
        }
        picture = &file;
    }
    bitmap->iWidth = picture->width();
    bitmap->iHeight = picture->height();
    IDirectDrawSurface4* s = nullptr;
    HRESULT hr = createPlain(m_pDD, bitmap->iWidth, bitmap->iHeight, caps, &s);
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
    fill(s, *picture);
    if (colorKey == SURFBITMAP_KEY_BLACK) {
        DDCOLORKEY key;
        key.dwColorSpaceLowValue = key.dwColorSpaceHighValue = 0;
        s->SetColorKey(DDCKEY_SRCBLT, &key);
    }
    Dib_bDestroy(&file);
    return 1;
}

void cssDXFramework::vBltFast(SurfaceBitmap* bitmap, int x, int y, DWORD flags) {
    if (!bitmap || !bitmap->pSurface || !m_pddsBackBuffer) return;
    HRESULT hr = m_pddsBackBuffer->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y), bitmap->pSurface, nullptr,
                                           flags | DDBLTFAST_WAIT);
    if (FAILED(hr)) FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
}
