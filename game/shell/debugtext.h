// Text of the developer overlays, drawn straight into a surface's pixels with
// a built-in 5 x 7 font (letters shown as capitals): the overlays' stand-in
// for GDI text on the back buffer.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/ddraw.h"

struct OverlayText {
    int x = 0;
    int y = 0;
    std::string text;
    DWORD rgb = 0xFFFFFF;  // 0xRRGGBB
    bool shadow = true;    // a black copy one pixel right and down first
};

// Glyph rows (bit 4 is the left column) of a character; a box for one the
// font lacks.
const unsigned char* DebugText_pGlyph(char c);
constexpr int kDebugTextAdvance = 6;

// Draws the texts into the surface (locked once); false when the surface
// cannot be locked (nothing drawn).
bool DebugText_bDraw(IDirectDrawSurface4* surface, const std::vector<OverlayText>& texts);
