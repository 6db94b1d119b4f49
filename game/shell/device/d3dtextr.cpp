// The texture table (see d3dtextr.h).
#include "game/shell/device/d3dtextr.h"

#include "game/foundation/big_file.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/qelerror.h"
#include "game/shell/device/dibimage.h"
#include "game/shell/device/framewrk.h"
#include "platform/base/byteorder.h"
#include "platform/base/pixelmask.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "platform/fs/safe_open.h"
#include "platform/gfx/gfx.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>


namespace {

const char* const kSource = "d3dtextr";

// Once made, the table has TEXTR_MAX_TEXTURES entries and does not grow, so slot addresses stay
// good until it is destroyed. Handle h is entry h - 1, and a slot with iRefCount 0 is free.
std::vector<TextureSlot> s_slots;         // empty until Textr_vCreateTable
// Slots refer to these by index, so entries may be renamed but not removed or reordered.
std::vector<std::string> s_archives;      // archive names the textures came from
bool s_missingWritten = false;            // "MissingTextures.txt" written in this run

// Null for a handle out of range and while there is no table. A free slot is returned like any
// other, so callers check iRefCount themselves.
TextureSlot* slotOf(int handle) {
    if (s_slots.empty() || handle < 1 || handle > TEXTR_MAX_TEXTURES) return nullptr;
    return &s_slots[static_cast<size_t>(handle - 1)];
}

// Accepts both kinds of slash and returns a pointer into name, not a copy: "ui\logos/1.bmp" gives
// "1.bmp".
const char* baseName(const char* name) {
    const char* b = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/') b = p + 1;
    return b;
}

const char* extensionOf(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : "";
}

// The pointers are cleared, so a second call does nothing. The texture and the surface each hold a
// reference of their own.
void releaseSurfaces(TextureSlot& s) {
    if (s.pTexture) s.pTexture->Release();
    if (s.pSurface) s.pSurface->Release();
    s.pTexture = nullptr;
    s.pSurface = nullptr;
}

// Names a texture that could not be loaded; one found in an archive (and
// damaged there) as the archive's member, "logos.res:1.bmp".
void nameUnloaded(const char* name) {
    const std::string label = BigFile_sMemberLabel(name);
    DataWarning(label.c_str(), "texture %s: missing or damaged", label.c_str());
}

void noteMissing(const char* name) {
    nameUnloaded(name);
    // The second argument is true until a name has been written in this run. If the log cannot be
    // opened the flag stays unset, and the next missing file asks the same way.
    FILE* f = qel::fs::openLog("MissingTextures.txt", !s_missingWritten);
    if (!f) return;
    s_missingWritten = true;
    std::fprintf(f, "%s\r\n", name);
    std::fclose(f);
}

// One image pixel as an opaque D3DCOLOR.
D3DCOLOR imagePixel(const DibImage& img, int x, int y) {
    const BYTE* row = img.row(y);
    const int bits = img.header.biBitCount;
    // An index beyond the colour table gives opaque black, so a damaged image cannot read past the
    // table.
    auto fromTable = [&](int index) -> D3DCOLOR {
        if (index < 0 || static_cast<size_t>(index) >= img.colours.size()) return 0xFF000000u;
        const RGBQUAD& q = img.colours[static_cast<size_t>(index)];
        return 0xFF000000u | (DWORD(q.rgbRed) << 16) | (DWORD(q.rgbGreen) << 8) | q.rgbBlue;
    };
    switch (bits) {
        // The leftmost pixel is in the highest bit: x = 10 is bit 5 of byte 1.
        case 1: return fromTable((row[x >> 3] >> (7 - (x & 7))) & 1);
        // Even columns are in the high half of the byte, odd ones in the low half.
        case 4: return fromTable((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
        case 8: return fromTable(row[x]);
        case 16: {
            WORD v = qel::readLE16(row + x * 2);
            // Five bits each for red, green and blue. Repeating the top bits below stretches the
            // range fully: 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
            DWORD r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
            return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
        }
        case 24: return 0xFF000000u | (DWORD(row[x * 3 + 2]) << 16) | (DWORD(row[x * 3 + 1]) << 8) | row[x * 3];
        // Four bytes a pixel, with blue first. The fourth byte is ignored and the result is
        // opaque.
        default: return 0xFF000000u | (DWORD(row[x * 4 + 2]) << 16) | (DWORD(row[x * 4 + 1]) << 8) | row[x * 4];
    }
}

using qel::packChannel;
DWORD packPixel(const DDPIXELFORMAT& pf, D3DCOLOR c) {
    DWORD v = packChannel((c >> 16) & 0xFF, pf.dwRBitMask) | packChannel((c >> 8) & 0xFF, pf.dwGBitMask) |
              packChannel(c & 0xFF, pf.dwBBitMask);
    // Formats without alpha may leave the alpha mask meaningless, so it is used only when the flag
    // is set.
    if (pf.dwFlags & DDPF_ALPHAPIXELS) v |= packChannel((c >> 24) & 0xFF, pf.dwRGBAlphaBitMask);
    return v;
}

void storePixel(BYTE* p, DWORD bits, DWORD v) {
    // Sixteen-bit pixels are written low byte first, whatever the processor's own order.
    if (bits == 16) {
        p[0] = static_cast<BYTE>(v);
        p[1] = static_cast<BYTE>(v >> 8);
    } else {
        std::memcpy(p, &v, 4);
    }
}
DWORD loadPixel(const BYTE* p, DWORD bits) {
    if (bits == 16) return DWORD(p[0]) | (DWORD(p[1]) << 8);
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

// What TextureSearchCallback looks for, and the format it found. format means something only once
// found is true.
struct FormatSearch {
    bool palettised = false;
    DWORD bits = 16;
    bool alpha = false;
    bool found = false;
    DDPIXELFORMAT format;
};

// Called once for each format the device offers. The first match stops the enumeration, so the
// device's own order decides between equal candidates.
HRESULT TextureSearchCallback(DDPIXELFORMAT* pf, void* context) {
    auto* s = static_cast<FormatSearch*>(context);
    if (!pf) return D3DENUMRET_OK;
    if (pf->dwFlags & (DDPF_LUMINANCE | DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV)) return D3DENUMRET_OK;
    if (s->palettised) {
        if (pf->dwFlags & DDPF_PALETTEINDEXED8) {
            s->format = *pf;
            s->found = true;
            return D3DENUMRET_CANCEL;
        }
        return D3DENUMRET_OK;
    }
    if (pf->dwRGBBitCount < 16) return D3DENUMRET_OK;
    if (pf->dwFlags & DDPF_FOURCC) return D3DENUMRET_OK;
    // Alpha must match both ways: a search without alpha also refuses formats that have it.
    if (((pf->dwFlags & DDPF_ALPHAPIXELS) != 0) != s->alpha) return D3DENUMRET_OK;
    if (pf->dwRGBBitCount != s->bits) return D3DENUMRET_OK;
    s->format = *pf;
    s->found = true;
    return D3DENUMRET_CANCEL;
}

bool lockLevel(IDirectDrawSurface4* level, DWORD flags, DDSURFACEDESC2& d) {
    d = DDSURFACEDESC2();
    d.dwSize = sizeof d;
    HRESULT hr;
    // A surface still in use by the blitter is not an error; the lock is tried until it is free.
    // Other failures are reported once, here, so callers just return.
    do {
        hr = level->Lock(nullptr, &d, flags, nullptr);
    } while (hr == DDERR_WASSTILLDRAWING);
    if (FAILED(hr)) {
        FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
        return false;
    }
    return true;
}

// Fills one level of the texture from the image.
bool fillLevel(IDirectDrawSurface4* level, const DibImage& img, int flags) {
    const int w = img.width(), h = img.height();
    // The fixed formats are written straight into the level, pixel for pixel and without
    // stretching. Only the area that image and level share is written.
    if (flags & TEXTR_FIXED_4444) {
        DDSURFACEDESC2 d;
        if (!lockLevel(level, DDLOCK_WAIT | DDLOCK_WRITEONLY, d)) return false;
        const int rows = std::min<int>(h, static_cast<int>(d.dwHeight));
        const int cols = std::min<int>(w, static_cast<int>(d.dwWidth));
        for (int y = 0; y < rows; ++y) {
            // Rows are lPitch bytes apart, which can be more than the width needs.
            BYTE* out = static_cast<BYTE*>(d.lpSurface) + y * d.lPitch;
            for (int x = 0; x < cols; ++x) {
                // The image serves as a coverage mask here: its blue becomes alpha, and the colour
                // is plain white or black.
                WORD v = Textr_wCoverageToA4R4G4B4(Textr_bCoverageAt(img, x, y), (flags & TEXTR_KEY_WHITE) != 0);
                out[x * 2] = static_cast<BYTE>(v);
                out[x * 2 + 1] = static_cast<BYTE>(v >> 8);
            }
        }
        level->Unlock(nullptr);
        return true;
    }
    if (flags & TEXTR_FIXED_8888) {
        DDSURFACEDESC2 d;
        if (!lockLevel(level, DDLOCK_WAIT | DDLOCK_WRITEONLY, d)) return false;
        const int rows = std::min<int>(h, static_cast<int>(d.dwHeight));
        const int cols = std::min<int>(w, static_cast<int>(d.dwWidth));
        for (int y = 0; y < rows; ++y) {
            BYTE* out = static_cast<BYTE*>(d.lpSurface) + y * d.lPitch;
            // A 32-bit image already has the layout of the level, so whole rows are copied and
            // their alpha is kept. Other depths go through imagePixel and become opaque.
            if (img.header.biBitCount == 32) {
                std::memcpy(out, img.row(y), static_cast<size_t>(cols) * 4);
            } else {
                for (int x = 0; x < cols; ++x) storePixel(out + x * 4, 32, imagePixel(img, x, y));
            }
        }
        level->Unlock(nullptr);
        return true;
    }
    // Through a temporary surface of the image's size in the level's format,
    // stretched onto the whole level.
    DDSURFACEDESC2 ld;
    ld.dwSize = sizeof ld;
    level->GetSurfaceDesc(&ld);
    const DDPIXELFORMAT& pf = ld.ddpfPixelFormat;
    IDirectDraw4* dd = nullptr;
    if (FAILED(level->GetDDInterface(reinterpret_cast<void**>(&dd))) || !dd) {
        FatalError(kSource, __LINE__, ERR_DIRECTX, DDERR_INVALIDOBJECT, "%s", "");
        return false;
    }
    DDSURFACEDESC2 td;
    td.dwSize = sizeof td;
    td.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    // System memory, because the surface is filled by the processor and used for a single copy.
    td.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    td.dwWidth = static_cast<DWORD>(w);
    td.dwHeight = static_cast<DWORD>(h);
    td.ddpfPixelFormat = pf;
    IDirectDrawSurface4* temp = nullptr;
    HRESULT hr = dd->CreateSurface(&td, &temp, nullptr);
    // GetDDInterface gave a reference, which is returned as soon as the surface has been
    // requested.
    dd->Release();
    if (FAILED(hr) || !temp) {
        FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
        return false;
    }
    DDSURFACEDESC2 d;
    if (!lockLevel(temp, DDLOCK_WAIT | DDLOCK_WRITEONLY, d)) {
        temp->Release();
        return false;
    }
    const DWORD bits = pf.dwRGBBitCount;
    for (int y = 0; y < h; ++y) {
        BYTE* out = static_cast<BYTE*>(d.lpSurface) + y * d.lPitch;
        for (int x = 0; x < w; ++x) storePixel(out + x * (bits / 8), bits, packPixel(pf, imagePixel(img, x, y)));
    }
    temp->Unlock(nullptr);
    // Null rectangles mean the whole of both surfaces, so the copy stretches or shrinks the image
    // to the level's size. Smaller mipmap levels are filled this way too.
    hr = level->Blt(nullptr, temp, nullptr, DDBLT_WAIT, nullptr);
    temp->Release();
    if (FAILED(hr)) {
        FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
        return false;
    }
    // Colour key into alpha.
    if ((pf.dwFlags & DDPF_ALPHAPIXELS) && (flags & (TEXTR_KEY_WHITE | TEXTR_KEY_BLACK))) {
        // Comes after the copy, when the level has its final pixels. They are read as well as
        // written, so the lock is not write-only.
        if (!lockLevel(level, DDLOCK_WAIT, d)) return false;
        const DWORD colourBits = pf.dwRBitMask | pf.dwGBitMask | pf.dwBBitMask;
        // White is every colour bit set, black is none. When both flags are given, white wins.
        const DWORD key = (flags & TEXTR_KEY_WHITE) ? colourBits : 0;
        for (DWORD y = 0; y < d.dwHeight; ++y) {
            BYTE* row = static_cast<BYTE*>(d.lpSurface) + y * d.lPitch;
            for (DWORD x = 0; x < d.dwWidth; ++x) {
                BYTE* p = row + x * (bits / 8);
                DWORD c = loadPixel(p, bits) & colourBits;
                // A pixel of the key colour is stored without alpha and so is transparent; the
                // others get full alpha. In a 4-4-4-4 format with a white key, 0x0FFF stays 0x0FFF
                // and 0x0F00 becomes 0xFF00.
                storePixel(p, bits, c == key ? c : (c | pf.dwRGBAlphaBitMask));
            }
        }
        level->Unlock(nullptr);
    }
    return true;
}

// Builds the slot's surfaces from an image; false after a report.
bool buildSurfaces(TextureSlot& slot, const DibImage& img) {
    cssDXFramework* fw = g_pDXFramework;
    if (!fw || !fw->m_pd3dDevice || !fw->m_pDD) {
        FatalError(kSource, __LINE__, ERR_DIRECTX, D3DFWERR_NOTINITIALIZED, "%s", "");
        return false;
    }
    D3DDEVICEDESC hw, sw;
    hw.dwSize = sw.dwSize = sizeof(D3DDEVICEDESC);
    HRESULT hr = fw->m_pd3dDevice->GetCaps(&hw, &sw);
    if (FAILED(hr)) {
        FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
        return false;
    }
    // An empty hardware description means a software device, and then the software capabilities
    // count.
    const DWORD texCaps = hw.dwFlags ? hw.dpcTriCaps.dwTextureCaps : sw.dpcTriCaps.dwTextureCaps;
    const int flags = slot.iLoadFlags;
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_TEXTURESTAGE;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    d.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    d.dwTextureStage = 0;
    DWORD w = static_cast<DWORD>(img.width()), h = static_cast<DWORD>(img.height());
    if (w == 0 || h == 0) return false;
    // Sizes are rounded up, never down: 100 by 60 becomes 128 by 64, and 128 by 128 if the device
    // also wants squares.
    if (texCaps & D3DPTEXTURECAPS_POW2) {
        DWORD p = 1;
        while (p < w) p <<= 1;
        w = p;
        p = 1;
        while (p < h) p <<= 1;
        h = p;
    }
    if (texCaps & D3DPTEXTURECAPS_SQUAREONLY) w = h = std::max(w, h);
    d.dwWidth = w;
    d.dwHeight = h;
    int levels = 0;
    const DWORD larger = std::max(w, h);
    // Textures of 64 and below get no chain, and levels stays 0.
    if ((flags & TEXTR_MIPMAP) && larger > 64) {
        // One level for each halving down to 16: a larger side of 256 gives 256, 128, 64, 32 and
        // 16, so five levels.
        for (DWORD side = larger; side >= 16; side >>= 1) ++levels;
        d.dwFlags |= DDSD_MIPMAPCOUNT;
        d.dwMipMapCount = static_cast<DWORD>(levels);
        d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    }
    slot.iMipLevels = levels;
    // Pixel format.
    if (flags & TEXTR_FIXED_4444) {
        d.ddpfPixelFormat = Textr_FormatA4R4G4B4();
    } else if (flags & TEXTR_FIXED_8888) {
        d.ddpfPixelFormat = Textr_FormatA8R8G8B8();
    } else {
        const bool keyed = (flags & (TEXTR_KEY_WHITE | TEXTR_KEY_BLACK)) != 0;
        const bool few = img.header.biBitCount <= 8;
        FormatSearch search;
        // Images of up to 8 bits ask for a palette format, unless a colour key is wanted: that
        // needs a format with alpha.
        search.palettised = few && !keyed;
        search.bits = (flags & TEXTR_PREFER_32) ? 32 : 16;
        search.alpha = few && keyed;
        fw->m_pd3dDevice->EnumTextureFormats(TextureSearchCallback, &search);
        // Many devices offer no palette formats, so the search falls back to plain 16-bit colour
        // without alpha.
        if (!search.found && search.palettised) {
            search.palettised = false;
            search.bits = 16;
            search.alpha = false;
            fw->m_pd3dDevice->EnumTextureFormats(TextureSearchCallback, &search);
        }
        if (!search.found) {
            FatalError(kSource, __LINE__, ERR_DIRECTX, DDERR_INVALIDPIXELFORMAT, "%s", "");
            return false;
        }
        d.ddpfPixelFormat = search.format;
    }
    // Surface and texture interface, three attempts each.
    IDirectDrawSurface4* surface = nullptr;
    for (int attempt = 0; attempt < 3; ++attempt) {
        hr = fw->m_pDD->CreateSurface(&d, &surface, nullptr);
        if (SUCCEEDED(hr)) break;
        surface = nullptr;
        // Lost surfaces can make the creation fail, so they are restored before the next attempt.
        fw->m_pDD->RestoreAllSurfaces();
    }
    if (!surface) {
        FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
        return false;
    }
    IDirect3DTexture2* texture = nullptr;
    for (int attempt = 0; attempt < 3 && !texture; ++attempt) {
        hr = surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&texture));
        if (FAILED(hr)) texture = nullptr;
    }
    if (!texture) {
        FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
        surface->Release();
        return false;
    }
    // From here on the slot owns both references, and a later failure is undone with
    // releaseSurfaces.
    slot.pSurface = surface;
    slot.pTexture = texture;
    // Fill every level.
    IDirectDrawSurface4* level = surface;
    // The walk below holds one reference to the current level. This extra one lets the first level
    // be released like the others, which GetAttachedSurface hands out with a reference.
    level->AddRef();
    const int count = levels ? levels : 1;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        ok = fillLevel(level, img, flags);
        if (!ok || i + 1 == count) break;
        DDSCAPS2 caps;
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        IDirectDrawSurface4* next = nullptr;
        hr = level->GetAttachedSurface(&caps, &next);
        if (FAILED(hr) || !next) {
            FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
            ok = false;
            break;
        }
        level->Release();
        level = next;
    }
    level->Release();
    if (!ok) {
        releaseSurfaces(slot);
        return false;
    }
    // Memory of all levels.
    DDSURFACEDESC2 got;
    got.dwSize = sizeof got;
    // Asks the surface for its real size and format, which need not be what was requested.
    surface->GetSurfaceDesc(&got);
    int64_t size = 0;
    DWORD lw = got.dwWidth, lh = got.dwHeight;
    for (int i = 0; i < count; ++i) {
        // Summed in 64 bits. Five levels from 256 by 256 at 16 bits take 131072 + 32768 + 8192 +
        // 2048 + 512 = 174592 bytes.
        size += int64_t(lw) * lh * got.ddpfPixelFormat.dwRGBBitCount / 8;
        lw = std::max<DWORD>(1, lw / 2);
        lh = std::max<DWORD>(1, lh / 2);
    }
    slot.iSize = static_cast<int>(std::min<int64_t>(size, INT32_MAX));
    return true;
}

// Loads the slot's file and builds its surfaces.
bool loadSlot(TextureSlot& slot) {
    // Serves first loads and reloads alike, so old surfaces go first. Name, flags and reference
    // count stay, and so the handle remains good over a reload.
    releaseSurfaces(slot);
    slot.iSize = 0;
    const char* name = slot.acFileName;
    const char* ext = extensionOf(name);
    DibImage img;
    // Textr_iAddTexture reads this after the load. A name left by an earlier load would be taken
    // for this texture's archive.
    OpenArchives.pcLastFoundArchive.clear();
    if (qel::stricmp(ext, "bmp") == 0) {
        if (!Dib_bLoadBMP(&img, name)) {
            noteMissing(name);
            return false;
        }
    } else if (qel::stricmp(ext, "tga") == 0) {
        if (!Dib_bLoadTGA(&img, name)) {
            nameUnloaded(name);
            FatalError(kSource, __LINE__, ERR_READ, 0, "%s", name);
            return false;
        }
    } else {
        return false;
    }
    bool ok = buildSurfaces(slot, img);
    // The pixels are in the surfaces by now, or the build has failed; either way the image is no
    // longer needed.
    Dib_bDestroy(&img);
    return ok;
}

}  // namespace

BYTE Textr_bCoverageAt(const DibImage& img, int x, int y) {
    const int bits = img.header.biBitCount;
    // With 24 or 32 bits the first byte of a pixel is its blue, so it is read directly.
    if (bits >= 24) return img.row(y)[x * (bits / 8)];
    return static_cast<BYTE>(imagePixel(img, x, y) & 0xFF);  // the blue of the pixel's colour
}

// Turns coverage into alpha over a fixed colour. White text keeps the top four bits: 128 gives
// 0x8FFF, with the two ends exact. Otherwise the colour is black and the alpha is inverted,
// because dark image pixels are the text.
WORD Textr_wCoverageToA4R4G4B4(BYTE b, bool whiteText) {
    if (whiteText) {
        if (b == 0) return 0;
        if (b == 255) return 0xFFFF;
        return static_cast<WORD>(((b / 16) << 12) | 0x0FFF);
    }
    // Cutting the product to 16 bits leaves an alpha of 15 minus the top four bits: 0 gives
    // 0xF000, 0x40 gives 5 * 0xF000 = 0x4B000 and so 0xB000, and 255 gives 0.
    return static_cast<WORD>(((b >> 4) + 1) * 0xF000u);
}

DDPIXELFORMAT Textr_FormatA4R4G4B4() { return qel::gfx::formatA4R4G4B4(); }

DDPIXELFORMAT Textr_FormatA8R8G8B8() { return qel::gfx::formatA8R8G8B8(); }

void Textr_vCreateTable() {
    // A second call must not wipe a table in use, as its surfaces would never be released.
    if (!s_slots.empty()) return;
    TextureSlot zero;
    std::memset(&zero, 0, sizeof zero);
    s_slots.assign(TEXTR_MAX_TEXTURES, zero);
    s_archives.clear();
    s_missingWritten = false;
}

bool Textr_bTableMade() { return !s_slots.empty(); }

// Releases every surface whatever its reference count. All handles are void afterwards, and
// texture pointers fetched earlier must not be used.
void Textr_vDestroyTable() {
    for (TextureSlot& s : s_slots) releaseSurfaces(s);
    s_slots.clear();
    s_slots.shrink_to_fit();
    s_archives.clear();
    s_missingWritten = false;
}

// Returns a handle, or -1 when there is none. Folders and case are ignored, so "ui/a.bmp" and
// "hud\A.BMP" are the same texture. The search goes through the whole table; keep the handle
// instead of asking often.
int Textr_iFindTexture(const char* name) {
    if (!name || s_slots.empty()) return -1;
    const char* base = baseName(name);
    for (int i = 0; i < TEXTR_MAX_TEXTURES; ++i) {
        const TextureSlot& s = s_slots[static_cast<size_t>(i)];
        if (s.iRefCount > 0 && qel::stricmp(baseName(s.acFileName), base) == 0) return i + 1;
    }
    return -1;
}

// Returns a handle from 1 up, or 0 on failure. A name already in the table only gains a reference:
// the file is not read again and the flags given now are ignored. Each successful call needs its
// own Textr_vReleaseTexture.
int Textr_iAddTexture(const char* name, int flags) {
    if (!name || !*name || s_slots.empty()) return 0;
    int found = Textr_iFindTexture(name);
    if (found > 0) {
        ++s_slots[static_cast<size_t>(found - 1)].iRefCount;
        return found;
    }
    int free = -1;
    for (int i = 0; i < TEXTR_MAX_TEXTURES; ++i)
        if (s_slots[static_cast<size_t>(i)].iRefCount == 0) {
            free = i;
            break;
        }
    if (free < 0) {
        StuffOut("Texture table full: %s not loaded", name);
        return 0;
    }
    TextureSlot& s = s_slots[static_cast<size_t>(free)];
    std::memset(&s, 0, sizeof s);
    qel::copyText(s.acFileName, sizeof s.acFileName, name);
    // Index 0 is a real archive, so -1 has to mark a loose file; the cleared slot would point at
    // the first archive.
    s.iArchive = -1;
    s.iLoadFlags = flags;
    s.iRefCount = 1;
    if (!loadSlot(s)) return 0;
    const std::string& archive = OpenArchives.pcLastFoundArchive;
    if (!archive.empty()) {
        int index = -1;
        for (size_t i = 0; i < s_archives.size(); ++i)
            if (qel::stricmp(s_archives[i].c_str(), archive.c_str()) == 0) index = static_cast<int>(i);
        if (index >= 0) {
            // An archive already listed: the slot keeps only the base name.
            s.iArchive = index;
            // The base name lies inside acFileName itself, so it goes through a buffer and is not
            // copied onto its own source.
            char base[TEXTR_NAME_SIZE];
            qel::copyText(base, sizeof base, baseName(s.acFileName));
            qel::copyText(s.acFileName, sizeof s.acFileName, base);
        } else if (static_cast<int>(s_archives.size()) < TEXTR_MAX_ARCHIVES) {
            s_archives.push_back(archive);
            s.iArchive = static_cast<int>(s_archives.size()) - 1;
        }
        // Beyond the list's room the slot stays a loose file of its full name.
    }
    return free + 1;
}

// Without a buffer the result points into the slot and is good only while the texture stays. With
// one, the name is copied and cut to size. An unused handle gives null and an empty buffer.
const char* Textr_pGetTextureName(int handle, char* buffer, size_t size) {
    TextureSlot* s = slotOf(handle);
    if (!s || s->iRefCount == 0) {
        if (buffer && size) buffer[0] = '\0';
        return nullptr;
    }
    const char* base = baseName(s->acFileName);
    if (!buffer) return base;
    if (size) qel::copyText(buffer, size, base);
    return buffer;
}

LPDIRECT3DTEXTURE2 Textr_pGetSurfaceByName(const char* name) {
    int h = Textr_iFindTexture(name);
    return h > 0 ? s_slots[static_cast<size_t>(h - 1)].pTexture : nullptr;
}

LPDIRECT3DTEXTURE2 Textr_pGetSurface(int handle) {
    TextureSlot* s = slotOf(handle);
    return s && s->iRefCount > 0 ? s->pTexture : nullptr;
}

void Textr_vReleaseTexture(int handle) {
    TextureSlot* s = slotOf(handle);
    if (!s || s->iRefCount <= 0) return;
    // The surfaces stay until the last user has let go.
    if (--s->iRefCount > 0) return;
    releaseSurfaces(*s);
    // Clearing the slot makes it free, so its handle may later stand for a different texture.
    std::memset(s, 0, sizeof *s);
}

// First half of a display reload. Names, flags and counts remain, and Textr_vReloadAll rebuilds
// the surfaces from them under the same handles.
void Textr_vReleaseAllSurfaces() {
    for (TextureSlot& s : s_slots)
        if (s.iRefCount > 0) releaseSurfaces(s);
}

void Textr_vReloadAll() {
    if (s_slots.empty()) return;
    // Loose files come first, before this function opens any archive.
    for (TextureSlot& s : s_slots)
        if (s.iRefCount > 0 && s.iArchive < 0) loadSlot(s);
    for (size_t a = 0; a < s_archives.size(); ++a) {
        // Each archive is opened once for all its textures and closed before the next. If it does
        // not open, its slots are still tried.
        BigFileArchive* archive = BigFile_Open(s_archives[a].c_str());
        for (TextureSlot& s : s_slots)
            if (s.iRefCount > 0 && s.iArchive == static_cast<int>(a)) loadSlot(s);
        if (archive) BigFile_Close(archive);
    }
}

void Textr_vApplyFolderModes() {
    if (!qel::Installed<TextureFolderModes>::bInstalled()) return;
    // The names change in place, so the indices held by the slots stay right. The new names take
    // effect at the next Textr_vReloadAll.
    for (std::string& name : s_archives) {
        char text[MAX_PATH];
        qel::copyText(text, sizeof text, name.c_str());
        qel::Installed<TextureFolderModes>::get().vApply(text, sizeof text);
        name = text;
    }
}

int Textr_iGetMaxTextures() { return TEXTR_MAX_TEXTURES; }

// Adds the sizes worked out when the surfaces were built and stops at INT32_MAX. Shared textures
// count once.
int Textr_iGetTotalSize() {
    int64_t total = 0;
    for (const TextureSlot& s : s_slots)
        if (s.iRefCount > 0) total += s.iSize;
    return static_cast<int>(std::min<int64_t>(total, INT32_MAX));
}

// index counts from 0 and is not a handle: index 0 describes handle 1. False for a free slot and
// for one whose surfaces are released. The two names point into the table's own storage, so copy
// them to keep them.
bool Textr_bGetTextureInfo(int index, TextureInfo* info) {
    if (!info || index < 0 || index >= static_cast<int>(s_slots.size())) return false;
    const TextureSlot& s = s_slots[static_cast<size_t>(index)];
    if (s.iRefCount == 0 || !s.pSurface) return false;
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    s.pSurface->GetSurfaceDesc(&d);
    info->pcName = baseName(s.acFileName);
    info->pcArchive = s.iArchive >= 0 ? baseName(s_archives[static_cast<size_t>(s.iArchive)].c_str()) : nullptr;
    info->iWidth = static_cast<int>(d.dwWidth);
    info->iHeight = static_cast<int>(d.dwHeight);
    info->iBits = static_cast<int>(d.ddpfPixelFormat.dwRGBBitCount);
    info->iMipLevels = s.iMipLevels;
    info->iSize = s.iSize;
    return true;
}

// Also returns free slots, so check iRefCount before relying on the contents.
const TextureSlot* Textr_pGetSlot(int handle) { return slotOf(handle); }

int Textr_iGetArchiveCount() { return static_cast<int>(s_archives.size()); }

const char* Textr_pGetArchiveName(int index) {
    if (index < 0 || index >= static_cast<int>(s_archives.size())) return nullptr;
    return s_archives[static_cast<size_t>(index)].c_str();
}
