/*
 * Draws overlay texts in list order, so later ones cover earlier ones.
 */
#include "game/shell/device/debugtext.h"

#include "platform/gdi/gdi.h"

bool DebugText_bDraw(IDirectDrawSurface4* surface, const std::vector<OverlayText>& texts) {
    if (!surface) return false;
    HDC dc = nullptr;
    if (surface->GetDC(&dc) != DD_OK || !dc) return false;
    COLORREF oldColor = GetTextColor(dc);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    for (const OverlayText& t : texts) {
        int n = static_cast<int>(t.text.size());
        if (t.shadow) {
            SetTextColor(dc, RGB(0, 0, 0));
            TextOutA(dc, t.x + 1, t.y + 1, t.text.c_str(), n);
        }
        // COLORREF keeps red in its low byte, so the 0xRRGGBB value is taken apart and rebuilt:
        // 0xFF8000 gives 255, 128, 0, each cast dropping the bits above its byte.
        SetTextColor(dc, RGB(static_cast<BYTE>(t.rgb >> 16), static_cast<BYTE>(t.rgb >> 8), static_cast<BYTE>(t.rgb)));
        TextOutA(dc, t.x, t.y, t.text.c_str(), n);
    }
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    surface->ReleaseDC(dc);
    return true;
}
