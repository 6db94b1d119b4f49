// Text of the developer overlays on the back buffer through its GDI device
// context: every text with a transparent background, most first in black one
// pixel right and down, then in its colour.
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

// Draws the texts through the surface's device context; the context's text
// colour and background mode are restored before it is released. False when
// the surface gives no device context (nothing drawn).
bool DebugText_bDraw(IDirectDrawSurface4* surface, const std::vector<OverlayText>& texts);
