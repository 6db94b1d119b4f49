// Bitmap fonts (see fonts.h).
#include "game/shell/device/fonts.h"

#include "game/foundation/installed.h"

#include "game/foundation/big_file.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/shell/device/draw2d.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/device/dibimage.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/statecache_hooks.h"
#include "platform/base/byteorder.h"
#include "platform/base/strings.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Loads bitmap fonts and draws text as one textured quad per glyph. Loading reads a glyph table
// from the archives, turns it into widths and texture coordinates, builds a texture from the
// bitmap, and registers the font only when all of that worked. Measuring and drawing both work
// from the current font, height and colour held in s_Font, so callers select these first. They
// also share the same glyph scaling, which keeps measured and drawn widths in step. Plain boxes,
// underlines and the cursor go through the 2D primitives, with the font texture unbound around
// them.
const char* const kSource = "fonts";
constexpr int kProfileDrawText = 91;

// The font module's state: the loaded fonts by slot, their names, and the
// current font, height, colour and drawing mode.
struct FontState {
    BitmapFont* fonts[FONT_MAX_FONTS] = {};
    char names[FONT_MAX_FONTS][128] = {};
    int count = 0;
    BitmapFont* current = nullptr;
    float height = 14.0f;
    DWORD color = 0xFFFFFFFFu;
    int mode = 0;
};
FontState s_Font;

// The mask keeps the index within one byte. Code 0x92, the right single quote of Windows-1252, is
// drawn with the ASCII apostrophe, 39.
const BitmapGlyph* glyphOf(const BitmapFont* font, int ch) {
    ch &= 0xFF;
    if (ch == 0x92) ch = 39;
    return &font->glyphs[ch];
}

// Scaled advance of a drawable glyph; 0 for a glyph the font lacks.
float scaledWidth(const BitmapFont* font, const BitmapGlyph* g) {
    // A negative width marks a missing glyph, and the height test protects the division. A glyph
    // 10 wide in a font 20 high, drawn at height 14, advances 7.
    if (!font || g->iWidth < 0 || font->iHeight <= 0) return 0.0f;
    return static_cast<float>(g->iWidth) * s_Font.height / static_cast<float>(font->iHeight);
}


// Separate left and right colours let Gouraud shading run a gradient across a single glyph, which
// the fading text relies on.
void drawQuad(const BitmapGlyph* g, float left, float top, float right, float bottom, float z, float w,
              DWORD colorLeft, DWORD colorRight) {
    cssDXFramework* fw = g_pDXFramework;
    if (!fw || !fw->m_pd3dDevice) return;
    D3DTLVERTEX v[4] = {
        MakeTLVertex(left, bottom, z, w, colorLeft, g->tu0, g->tv1),
        MakeTLVertex(left, top, z, w, colorLeft, g->tu0, g->tv0),
        MakeTLVertex(right, bottom, z, w, colorRight, g->tu1, g->tv1),
        MakeTLVertex(right, top, z, w, colorRight, g->tu1, g->tv0),
    };
    fw->m_pd3dDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, D3DDP_WAIT);
}

// Binds the current font's texture to stage 0. It has to be called again after clearTexture,
// before the next glyph is drawn.
void setFontTexture() {
    if (!s_Font.current) return;
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, QEL_TSS_TEXTUREHANDLE,
                           reinterpret_cast<D3DSTATEVALUE>(s_Font.current->pTexture), 0);
}

void clearTexture() { DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, QEL_TSS_TEXTUREID, 0, 0); }

// The texture interface came from QueryInterface and holds its own reference, so both pointers are
// released. Null members are skipped, which lets the loader pass in a font that failed part way.
void freeFont(BitmapFont* f) {
    if (!f) return;
    if (f->pTexture) f->pTexture->Release();
    if (f->pSurface) f->pSurface->Release();
    delete f;
}

// The font texture from the bitmap's coverage bytes.
bool loadBitmap(BitmapFont* font, const char* name) {
    DibImage img;
    OpenArchives.pcLastFoundArchive.clear();
    if (!Dib_bLoadBMP(&img, name)) {
        DataWarning(name, "font bitmap %s: missing or damaged; no text is drawn", BigFile_sMemberLabel(name).c_str());
        FatalError(kSource, __LINE__, ERR_READ, 0, "%s", name);
        return false;
    }
    cssDXFramework* fw = g_pDXFramework;
    if (!fw || !fw->m_pDD) {
        FatalError(kSource, __LINE__, ERR_DIRECTX, D3DFWERR_NOTINITIALIZED, "%s", "");
        return false;
    }
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    // Lets Direct3D manage when the texture occupies video memory.
    d.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    d.dwWidth = d.dwHeight = FONT_BITMAP_SIDE;
    d.ddpfPixelFormat = Textr_FormatA4R4G4B4();
    HRESULT hr = fw->m_pDD->CreateSurface(&d, &font->pSurface, nullptr);
    if (FAILED(hr)) {
        // Nulled so that freeFont does not release a pointer from a failed call.
        font->pSurface = nullptr;
        FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
        return false;
    }
    DDSURFACEDESC2 ld;
    ld.dwSize = sizeof ld;
    hr = font->pSurface->Lock(nullptr, &ld, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
    if (FAILED(hr)) {
        FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
        return false;
    }
    // Takes the smaller of texture and image in each direction, so a small bitmap is not read past
    // its end and a large one is cropped.
    const int rows = std::min(FONT_BITMAP_SIDE, img.height());
    const int cols = std::min(FONT_BITMAP_SIDE, img.width());
    for (int y = 0; y < rows; ++y) {
        BYTE* out = static_cast<BYTE*>(ld.lpSurface) + y * ld.lPitch;
        for (int x = 0; x < cols; ++x) {
            WORD v = Textr_wCoverageToA4R4G4B4(Textr_bCoverageAt(img, x, y), true);
            // Each 16-bit texel is written low byte first, whatever the byte order of the host.
            out[x * 2] = static_cast<BYTE>(v);
            out[x * 2 + 1] = static_cast<BYTE>(v >> 8);
        }
    }
    font->pSurface->Unlock(nullptr);
    Dib_bDestroy(&img);
    hr = font->pSurface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&font->pTexture));
    if (FAILED(hr)) {
        font->pTexture = nullptr;
        FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
        return false;
    }
    return true;
}

}  // namespace

// The table holds one 16-byte record per character: left, top, right and bottom as signed
// little-endian integers. The first pass stores pixel values, the second turns them into texture
// coordinates. A false return can leave the font partly filled, so the caller must discard it, as
// Font_pLoadFont does.
bool Font_bParseGlyphTable(const unsigned char* data, int size, BitmapFont* font) {
    if (!data || !font || size < FONT_TABLE_SIZE) return false;
    // Record 32, the space, sets the height for the whole font, so the table is rejected if that
    // record is marked missing. The bottom of any other record serves only as the missing marker.
    const unsigned char* blank = data + 32 * 16;
    if (qel::readLE32Signed(blank + 12) == -1) return false;
    font->iCount = FONT_GLYPHS;
    font->iHeight = qel::readLE32Signed(blank + 12) - qel::readLE32Signed(blank + 4);
    if (font->iHeight <= 0) return false;
    for (int i = 0; i < FONT_GLYPHS; ++i) {
        const unsigned char* r = data + i * 16;
        BitmapGlyph& g = font->glyphs[i];
        const int32_t left = qel::readLE32Signed(r), top = qel::readLE32Signed(r + 4), right = qel::readLE32Signed(r + 8), bottom = qel::readLE32Signed(r + 12);
        // A bottom of -1 marks a character the font lacks. The width of -1 carries this on to the
        // measuring and drawing code.
        if (bottom == -1) {
            g.tu0 = g.tv0 = -1.0f;
            g.iWidth = -1;
        } else {
            g.tu0 = static_cast<float>(left);
            g.tv0 = static_cast<float>(top);
            g.iWidth = right - left;
        }
        // Moves the left edge of 'B' one pixel right. It has to happen before the second pass,
        // which derives tu1 from tu0, so both edges shift and the width stays the same.
        if (i == 66) g.tu0 += 1.0f;
    }
    for (BitmapGlyph& g : font->glyphs) {
        // The far edges are computed first because they need tu0 and tv0 still in pixels. Left 51
        // and width 51 give tu1 = 102/255 = 0.4, then tu0 = 0.2.
        g.tu1 = (g.tu0 + static_cast<float>(g.iWidth)) / 255.0f;
        g.tv1 = (g.tv0 + static_cast<float>(font->iHeight)) / 255.0f;
        g.tu0 /= 255.0f;
        g.tv0 /= 255.0f;
    }
    return true;
}

BitmapFont* Font_pLoadFont(const char* glyphTable, const char* bitmap) {
    // A full slot table returns null without a warning or an error report.
    if (s_Font.count >= FONT_MAX_FONTS) return nullptr;
    unsigned char* data = nullptr;
    int size = 0;
    // Cleared so that a name found here after a failed lookup comes from this lookup. The warning
    // below then says "damaged" instead of "in no open archive".
    OpenArchives.pcLastFoundArchive.clear();
    if (!BigFile_FindMember(pBaseName(glyphTable), &data, &size) || !data) {
        const std::string label = BigFile_sMemberLabel(pBaseName(glyphTable));
        DataWarning(pBaseName(glyphTable), "font %s: %s; no text is drawn", label.c_str(),
                    data || !OpenArchives.pcLastFoundArchive.empty() ? "damaged" : "in no open archive");
        FatalError(kSource, __LINE__, ERR_READ, 0, "%s", glyphTable);
        return nullptr;
    }
    auto* font = new (std::nothrow) BitmapFont();
    if (!font) {
        FatalError(kSource, __LINE__, ERR_MEMORY, 0, "%s", "");
        return nullptr;
    }
    const bool parsed = Font_bParseGlyphTable(data, size, font);
    if (!parsed) {
        DataWarning(pBaseName(glyphTable), "font %s: damaged; no text is drawn",
                    BigFile_sMemberLabel(pBaseName(glyphTable)).c_str());
        FatalError(kSource, __LINE__, ERR_READ, 0, "%s", glyphTable);
        freeFont(font);
        return nullptr;
    }
    if (!loadBitmap(font, bitmap)) {
        freeFont(font);
        return nullptr;
    }
    // The slot is filled only after table and bitmap have both loaded, so every slot below count
    // holds a complete font. The newest font becomes the current one.
    qel::copyText(s_Font.names[s_Font.count], sizeof s_Font.names[s_Font.count], pBaseName(bitmap));
    s_Font.fonts[s_Font.count++] = font;
    s_Font.current = font;
    return font;
}

int Font_iLoadFonts() {
    // Any font already loaded counts as success, so repeated calls do not load a second copy.
    if (s_Font.count > 0) return 1;
    char path[256];
    // The archive lookup uses only the base name of this path; the full path appears in the error
    // report.
    qel::formatText(path, sizeof path, "%s\\%s\\%s", g_Settings.data_directory, g_Settings.ui_art, "fontx.dat");
    return Font_pLoadFont(path, "fontx.bmp") ? 1 : 0;
}

// Resetting count lets Font_iLoadFonts load again, and the null current font makes the draw
// functions return early until then.
void Font_vFreeFonts() {
    for (int i = 0; i < s_Font.count; ++i) {
        freeFont(s_Font.fonts[i]);
        s_Font.fonts[i] = nullptr;
        s_Font.names[i][0] = '\0';
    }
    s_Font.count = 0;
    s_Font.current = nullptr;
}

int Font_iGetFontCount() { return s_Font.count; }
BitmapFont* Font_pGetCurrentFont() { return s_Font.current; }

void Font_vSetColor(DWORD argb) { s_Font.color = argb; }
DWORD Font_dwGetColor() { return s_Font.color; }
void Font_vSetMode(int mode) { s_Font.mode = mode; }

// Picks the font whose own height is nearest; scaling makes up the difference. On a tie the
// earlier slot wins: with heights 12 and 16, a request for 14 takes whichever was loaded first.
// The requested height is stored even when no font is loaded.
BitmapFont* Font_pSelectSize(float height) {
    s_Font.height = height;
    float best = 10000.0f;
    for (int i = 0; i < s_Font.count; ++i) {
        float d = std::abs(static_cast<float>(s_Font.fonts[i]->iHeight) - height);
        if (d < best) {
            best = d;
            s_Font.current = s_Font.fonts[i];
        }
    }
    return s_Font.current;
}

float Font_fGetSize() { return s_Font.height; }

// Follows the rules of Font_iDrawTextEx: a tab has no width because it only requests an underline,
// and a space is half the text height whatever the font.
float Font_fGetCharWidth(int ch) {
    ch &= 0xFF;
    if (ch == 9) return 0.0f;
    if (ch == 32) return s_Font.height * 0.5f;
    if (!s_Font.current) return 0.0f;
    return scaledWidth(s_Font.current, glyphOf(s_Font.current, ch));
}

// A negative length measures up to the terminator; otherwise the end of the string or the length
// stops it, whichever comes first.
float Font_fGetTextWidth(const char* text, int length) {
    if (!text) return 0.0f;
    float width = 0.0f;
    for (int i = 0; (length < 0 || i < length) && text[i]; ++i) width += Font_fGetCharWidth(static_cast<unsigned char>(text[i]));
    return width;
}

void Font_vSetTextStates() {
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    DeviceState_vSetStatic(STATEKIND_LIGHT, D3DLIGHTSTATE_MATERIAL, 0);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_ZENABLE, 0);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_COLORKEYENABLE, 0);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_SPECULARENABLE, 0);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    DeviceState_vSetStatic(STATEKIND_LIGHT, D3DLIGHTSTATE_COLORVERTEX, 0);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, D3DTSS_COLORARG1, D3DTA_TEXTURE, 0);
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, D3DTSS_COLORARG2, D3DTA_DIFFUSE, 0);
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, D3DTSS_ALPHAARG1, D3DTA_TEXTURE, 0);
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE, 0);
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, D3DTSS_MINFILTER, D3DTFN_LINEAR, 0);
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, D3DTSS_MAGFILTER, D3DTFG_LINEAR, 0);
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, D3DTSS_ADDRESS, D3DTADDRESS_BORDER, 0);
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, D3DTSS_COLOROP, D3DTOP_MODULATE, 0);
    // Opaque text takes its alpha from the texture alone; otherwise the vertex alpha scales it.
    // The choice is made from the colour at the time of this call, so the colour must be set
    // beforehand.
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, D3DTSS_ALPHAOP,
                           (s_Font.color >> 24) == 0xFF ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE, 0);
}

int Font_iDrawText(const char* text, int x, int y, int flags, int length) {
    return Font_iDrawTextEx(text, static_cast<float>(x), static_cast<float>(y), flags, length, 0.5f, 0.5f);
}

int Font_iDrawTextEx(const char* text, float x, float y, int flags, int length, float z, float w) {
    if (!text || !s_Font.current) return 0;
    // Read once, so the start and stop calls stay paired even if the profiler is switched during
    // the draw.
    const bool profiled = bProfilerOn != 0;
    if (profiled) vStartProfileSection(kProfileDrawText);
    Font_vSetTextStates();
    // Only a caller that passes its own depth or w gets depth testing; the default pair of 0.5
    // leaves it off.
    if (z != 0.5f || w != 0.5f) DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_ZENABLE, 1);
    const float top = y, bottom = y + s_Font.height;
    // With centring, x is the middle of the text. This comes before the box so that the box
    // follows the shifted start.
    if (flags & FONT_CENTER) x -= Font_fGetTextWidth(text, length) * 0.5f;
    if (flags & FONT_BOX) {
        // The font texture is unbound for the plain rectangle. The box is drawn before the glyphs
        // so that they land on top of it.
        clearTexture();
        const float width = Font_fGetTextWidth(text, length);
        vDrawRect2Df(x - 2.0f, top - 2.0f, x + width + 2.0f, bottom + 2.0f, 0x80000000u, 0.05f, 0.05f);
    }
    setFontTexture();
    bool underline = false;
    for (int i = 0; (length < 0 || i < length) && text[i]; ++i) {
        const int ch = static_cast<unsigned char>(text[i]);
        if (ch == 32) {
            x += s_Font.height * 0.5f;
            continue;
        }
        if (ch == 9) {
            // The request stays pending over spaces and missing glyphs, and then underlines just
            // the next glyph drawn.
            underline = true;
            continue;
        }
        const BitmapGlyph* g = glyphOf(s_Font.current, ch);
        // A character the font lacks is neither drawn nor measured.
        if (g->iWidth < 0) continue;
        const float right = x + scaledWidth(s_Font.current, g);
        // Drawn before the glyph so that the glyph covers it: black, one pixel right and down,
        // with the alpha of the text colour.
        if (flags & FONT_SHADOW) {
            const DWORD shadow = s_Font.color & 0xFF000000u;
            drawQuad(g, x + 1.0f, top + 1.0f, right + 1.0f, bottom + 1.0f, z, w, shadow, shadow);
        }
        drawQuad(g, x, top, right, bottom, z, w, s_Font.color, s_Font.color);
        if (underline) {
            underline = false;
            // The line needs the texture unbound, and the following glyphs need it bound again.
            clearTexture();
            vDrawLine2Df(x + 1.0f, bottom - 2.0f, right - 1.0f, bottom - 2.0f, s_Font.color, 0.05f, 0.05f);
            setFontTexture();
        }
        x = right;
    }
    if (profiled) vStopProfileSection(kProfileDrawText);
    return 0;
}

// Draws text that is gradually revealed. Glyphs starting within the first reveal pixels have the
// full colour, and those beyond fade towards white over fade pixels before drawing stops. The
// distance counts glyph widths across all lines, but not spaces. Lines break only at newline
// characters. Returns true once the entire text is drawn and reveal covers its full width, so a
// caller can tell that the reveal has finished.
bool Font_bDrawTextInRect(const char* text, int x, int y, int reveal, int fade, bool cursor) {
    if (!text || !s_Font.current) return false;
    Font_vSetTextStates();
    const float z = 0.05f, w = 0.05f;
    setFontTexture();
    const float startX = static_cast<float>(x);
    float px = startX, top = static_cast<float>(y);
    float drawn = 0.0f;
    bool stopped = false;
    // A fade of zero or less becomes 1, which keeps the divisions below valid.
    const float r = static_cast<float>(reveal), f = static_cast<float>(fade > 0 ? fade : 1);
    auto faded = [&](float p) -> DWORD {
        p = std::min(1.0f, std::max(0.0f, p));
        DWORD out = 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            DWORD c = (s_Font.color >> shift) & 0xFF;
            // Moves each channel towards 255 by the fraction p: 64 at p = 0.5 becomes 64 + 95 =
            // 159. Alpha is always opaque in the result.
            c = c + static_cast<DWORD>(static_cast<float>(255 - c) * p);
            out |= std::min<DWORD>(c, 255) << shift;
        }
        return out;
    };
    int i = 0;
    for (; text[i]; ++i) {
        const int ch = static_cast<unsigned char>(text[i]);
        if (ch == 32) {
            px += s_Font.height * 0.5f;
            continue;
        }
        if (ch == 10) {
            px = startX;
            top += s_Font.height;
            continue;
        }
        const BitmapGlyph* g = glyphOf(s_Font.current, ch);
        if (g->iWidth < 0) continue;
        const float gw = scaledWidth(s_Font.current, g);
        const float bottom = top + s_Font.height;
        DWORD left = s_Font.color, right = s_Font.color;
        // With reveal 100 and fade 50, a glyph 10 wide starting at 110 gets 0.2 on its left and
        // 0.4 on its right. The right value equals the left value of the next glyph, so the
        // gradient runs on without steps.
        if (drawn > r) {
            left = faded((drawn - r) / f);
            right = faded((drawn - r + gw) / f);
        }
        drawQuad(g, px + 1.0f, top + 1.0f, px + gw + 1.0f, bottom + 1.0f, z, w, 0xFF000000u, 0xFF000000u);
        drawQuad(g, px, top, px + gw, bottom, z, w, left, right);
        px += gw;
        drawn += gw;
        // Tested after drawing, so the glyph that crosses the end of the fade is still shown in
        // full.
        if (drawn > r + f) {
            stopped = true;
            ++i;
            break;
        }
    }
    // The cursor shows during the part of the blink phase up to 0.6, at the position where the
    // text stopped.
    if (cursor && qel::Installed<FontCaret>::get().fBlinkPhase() <= 0.6f) {
        const int sw = g_pDXFramework ? static_cast<int>(g_pDXFramework->m_dwRenderWidth) : 0;
        // This replaces the text states, so it must come after the last glyph. Both text drawing
        // functions set their states again on entry.
        vSet2DRenderStates();
        // The vertical insets scale with the screen width in whole pixels: 2 and 5 at a width of
        // 1024, 1 and 3 at 640.
        vDrawRect2Df(px + 2.0f, top + static_cast<float>(sw * 2 / 1024), px + s_Font.height / 2.0f,
                     top + s_Font.height - static_cast<float>(sw * 5 / 1024), s_Font.color, z, w);
    }
    const bool whole = !stopped && text[i] == '\0';
    return whole && r >= drawn;
}

int cssDXFramework::iDrawTextf(int x, int y, DWORD colorref, const char* format, ...) {
    char text[300];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 299 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!m_pd3dDevice) return 0;
    // Inside an open frame the scene is already begun: draw into it.
    const bool began = SUCCEEDED(m_pd3dDevice->BeginScene());
    iSetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    iSetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 0);
    iSetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    iSetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    iSetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    iSetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    iSetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    iSetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    iSetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    iSetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    iSetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    iSetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Size and colour are module state and stay changed after this call, so later text must select
    // its own.
    Font_pSelectSize(14.0f);
    // Reorders a COLORREF, which has red in the low byte, into opaque ARGB: 0x000000FF becomes
    // 0xFFFF0000.
    Font_vSetColor(0xFF000000u | ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF));
    Font_iDrawTextEx(text, static_cast<float>(x), static_cast<float>(y), 0, -1, 0.5f, 0.5f);
    // Ends only a scene begun here; an enclosing frame still has drawing to do in its own.
    if (began) m_pd3dDevice->EndScene();
    return 0;
}
