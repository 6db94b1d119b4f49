// Bitmap fonts: a 256 x 256 texture of glyphs and a glyph table, drawn as one
// textured screen-space quad per glyph at any text height. The current font,
// text height and colour are global state that callers set before drawing.
#pragma once

#include "platform/gfx/ddraw.h"

constexpr int FONT_MAX_FONTS = 4;
constexpr int FONT_GLYPHS = 256;
constexpr int FONT_TABLE_SIZE = FONT_GLYPHS * 16;  // "fontx.dat"
constexpr int FONT_BITMAP_SIDE = 256;

// Font_iDrawTextEx flags.
constexpr int FONT_CENTER = 1;
constexpr int FONT_BOX = 2;
constexpr int FONT_SHADOW = 4;

struct BitmapGlyph {
    int iWidth;  // advance in pixels at the native height; -1: the font lacks it
    float tu0, tv0, tu1, tv1;
};

struct BitmapFont {
    LPDIRECTDRAWSURFACE4 pSurface = nullptr;
    LPDIRECT3DTEXTURE2 pTexture = nullptr;
    int iHeight = 0;  // native height
    int iCount = FONT_GLYPHS;
    BitmapGlyph glyphs[FONT_GLYPHS] = {};
};

// Loads "fontx.dat" (a member of the open archives) and "fontx.bmp" once;
// 1 when a font is loaded, 0 after a reported failure.
int Font_iLoadFonts();
// Loads one more font from a glyph table member and a bitmap (at most four);
// the new font becomes current. Null after a reported failure.
BitmapFont* Font_pLoadFont(const char* glyphTable, const char* bitmap);
void Font_vFreeFonts();
int Font_iGetFontCount();
BitmapFont* Font_pGetCurrentFont();

void Font_vSetColor(DWORD argb);
DWORD Font_dwGetColor();
void Font_vSetMode(int mode);
BitmapFont* Font_pSelectSize(float height);
float Font_fGetSize();
float Font_fGetCharWidth(int ch);
float Font_fGetTextWidth(const char* text, int length = -1);
void Font_vSetTextStates();
int Font_iDrawText(const char* text, int x, int y, int flags, int length = -1);
int Font_iDrawTextEx(const char* text, float x, float y, int flags, int length, float z, float w);
bool Font_bDrawTextInRect(const char* text, int x, int y, int reveal, int fade, bool cursor);

// Parses a 4096-byte glyph table into `font` (native height from the blank's
// record); false when the table is short or the blank is missing.
bool Font_bParseGlyphTable(const unsigned char* data, int size, BitmapFont* font);

// The blink of a text caret drawn by the fonts: the interface installs the
// phase of its blinking (0 to 1 and back); the caret shows while the phase is
// at most 0.6. Nothing installed: the caret always shows.
class FontCaret {
public:
    virtual ~FontCaret() = default;
    virtual float fBlinkPhase() { return 0.0f; }
};
