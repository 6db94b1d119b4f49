// The scripted screen fade and the letterbox bars over the player's 3D view:
// the bars 48/1024 of the screen width high at the top and the bottom, the
// cover (black, a grey noise layer, or two closing doors) between them while
// they are shown.
#include <algorithm>

#include "game/interface/interface.h"
#include "game/shell/device/draw2d.h"
#include "game/shell/device/framewrk.h"

void CUIManager::vDrawFade() {
    if (!g_pDXFramework) return;
    const float w = static_cast<float>(g_pDXFramework->m_dwRenderWidth);
    const float h = static_cast<float>(g_pDXFramework->m_dwRenderHeight);
    if (w <= 0.0f || h <= 0.0f) return;
    const float bar = w * kLetterboxBarFraction;
    auto black = [](int alpha) { return static_cast<DWORD>(std::clamp(alpha, 0, 255)) << 24; };
    auto grey = [](int alpha) { return (static_cast<DWORD>(std::clamp(alpha, 0, 255)) << 24) | 0x808080u; };
    vSet2DRenderStates();
    // The cover lies between the bars while they are shown.
    const bool bars = m_Letterbox.iBarAlpha() > 0 || m_Letterbox.bCoverBetweenBars();
    const float top = bars ? bar : 0.0f, bottom = bars ? h - bar : h;
    if (const int a = m_Letterbox.iCoverAlpha(); a >= 0)
        vDrawRect2Df(0.0f, m_Letterbox.bCoverBetweenBars() ? top : 0.0f, w,
                     m_Letterbox.bCoverBetweenBars() ? bottom : h,
                     m_Letterbox.bNoisyCover() ? grey(a) : black(a), 0.0f, 1.0f);
    if (const int a = m_ScreenFade.iCoverAlpha(); a >= 0) {
        if (m_ScreenFade.iMode == 2) {
            const float door = 0.5f * w * m_ScreenFade.fDoorFraction();
            vDrawRect2Df(0.0f, top, door, bottom, black(255), 0.0f, 1.0f);
            vDrawRect2Df(w - door, top, w, bottom, black(255), 0.0f, 1.0f);
        } else {
            vDrawRect2Df(0.0f, top, w, bottom, m_ScreenFade.iMode == 1 ? grey(a) : black(a), 0.0f, 1.0f);
        }
    }
    if (const int a = m_Letterbox.iBarAlpha(); a > 0) {
        vDrawRect2Df(0.0f, 0.0f, w, bar, black(a), 0.0f, 1.0f);
        vDrawRect2Df(0.0f, h - bar, w, h, black(a), 0.0f, 1.0f);
    }
}
