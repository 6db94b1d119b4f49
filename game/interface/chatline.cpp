/*
 * Runs a one-line text field whose box is centred and sized from the render width. Opening empties
 * the text; each typed character then edits its end, lays the box out again and scrolls the shown
 * part so that the end fits. Drawing uses the positions left by the last layout. Submitting looks
 * at the first character to choose between a cheat, a console command and chat, and it neither
 * clears the text nor closes the line.
 */
#include "game/interface/chatline.h"

#include "game/shell/device/draw2d.h"
#include "game/interface/interface.h"
#include "game/shell/config/netlink.h"
#include "game/players/players.h"
#include "game/shell/device/fonts.h"
#include "game/shell/device/framewrk.h"
#include "game/scripting/moviescripter.h"
#include "game/shell/devtools/profiler_dialog.h"

#include <cstdio>
#include <cstring>

int UI_iScreenWidth() {
    if (g_pDXFramework && g_pDXFramework->m_dwRenderWidth > 0) return static_cast<int>(g_pDXFramework->m_dwRenderWidth);
    return 1024;
}

namespace {

// W x n / 1024, truncated.
int scaled(int W, int n) { return static_cast<int>(static_cast<float>(W) * static_cast<float>(n) / 1024.0f); }

// Folds only the letters A to Z. The loop stops at the end of the shorter string, so the last
// comparison is true only if both ended together: "profile " with a trailing blank does not match.
bool equalsNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

const char* raceName(int race) {
    if (race == 0) return "Vazod";
    if (race == 1) return "Zavuruzi";
    return "";
}

}  // namespace

CUIChatLine::CUIChatLine() { vLayout(); }

void CUIChatLine::vLayout() {
    const int W = UI_iScreenWidth();
    m_iMinWidth = scaled(W, 200);
    m_iMaxWidth = scaled(W, 500);
    m_iTextHeight = scaled(W, 16);
    // The size is selected before measuring, since the width of the text depends on it.
    Font_pSelectSize(static_cast<float>(m_iTextHeight));
    int field = static_cast<int>(Font_fGetTextWidth(m_szText, -1));
    if (field < m_iMinWidth) field = m_iMinWidth;
    if (field > m_iMaxWidth) field = m_iMaxWidth;
    m_iFieldWidth = field;
    // At a width of 1280 an empty line gives 250 + 10 = 260. The left edge is then (1024 - 260) /
    // 2 = 382, scaled by 1.25 and truncated to 477, and the right edge is 737.
    const int d = field + scaled(W, 8);
    // The centring treats the pixel sizes as units of 1/1024 of the screen, so
    // the box is centred on a 1024 x 768 screen.
    m_iLeft = static_cast<int>(static_cast<float>(W) * static_cast<float>((1024 - d) / 2) / 1024.0f);
    m_iRight = m_iLeft + d;
    const int b = scaled(W, 30);
    m_iTop = static_cast<int>(static_cast<float>((768 - b) / 2) * static_cast<float>(W) / 1024.0f);
    m_iBottom = m_iTop + b;
    m_iTextInsetX = 2;
    m_iTextInsetY = (b - m_iTextHeight) / 2;
}

void CUIChatLine::vOpen() {
    m_szText[0] = 0;
    m_iFirstShown = 0;
    vLayout();
}

float CUIChatLine::fTailWidth() const {
    // Selects its own size again, so the result does not depend on what was drawn or measured
    // last.
    Font_pSelectSize(static_cast<float>(m_iTextHeight));
    return Font_fGetTextWidth(m_szText + m_iFirstShown, -1);
}

// The box grows with the text up to its maximum width; beyond that the shown
// part starts further in, so that the end of the line and the caret stay in
// the field.
void CUIChatLine::vScrollToCaret() {
    const int length = static_cast<int>(std::strlen(m_szText));
    // This only ever moves the start forward or back to the text's end; the step back after a
    // deletion is made in bOnChar.
    if (m_iFirstShown > length) m_iFirstShown = length;
    while (m_iFirstShown < length && fTailWidth() > static_cast<float>(m_iFieldWidth)) ++m_iFirstShown;
}

void CUIChatLine::vDraw(float blink) const {
    vDrawPanelBoxf(static_cast<float>(m_iLeft - 2), static_cast<float>(m_iTop - 2), static_cast<float>(m_iRight + 2),
                   static_cast<float>(m_iBottom + 2));
    Font_pSelectSize(static_cast<float>(m_iTextHeight));
    Font_vSetColor(0xFFFFFFFFu);
    const int x = m_iLeft + m_iTextInsetX;
    const int y = m_iTop + m_iTextInsetY;
    Font_iDrawText(m_szText + m_iFirstShown, x, y, 0, -1);
    if (blink >= 0.5f) {
        const float cx = static_cast<float>(x) + fTailWidth();
        vSet2DRenderStates();
        vDrawRect2Df(cx, static_cast<float>(y), cx + 2.0f, static_cast<float>(y + m_iTextHeight), 0xFFFFFFFFu, 0.05f,
                     0.05f);
    }
}

bool CUIChatLine::bOnChar(unsigned int ch) {
    const int length = static_cast<int>(std::strlen(m_szText));
    if (ch == 8) {
        if (length > 0) m_szText[length - 1] = 0;
        // Showing one character more at the front makes up for the one removed at the end, so the
        // field stays filled.
        if (m_iFirstShown > 0) --m_iFirstShown;
    } else if (ch >= 32 && ch < 127 && length < kMaxText) {
        // The length is at most 126 here, so the terminator lands at index 127 at the latest, the
        // last place in the buffer.
        m_szText[length] = static_cast<char>(ch);
        m_szText[length + 1] = 0;
    }
    // The layout has to come first, because scrolling compares the text with the new field width.
    vLayout();
    vScrollToCaret();
    return true;
}

void CUIChatLine::vSubmit() {
    const bool network = netLink().bNetworkGame();
    if (m_szText[0] == '$') {
        // In a network game the line is dropped and does not go out as chat either.
        if (!network) bRunChatCheat(m_szText + 1);
        return;
    }
    if (m_szText[0] == '/' || m_szText[0] == '\\') {
        const char* command = m_szText + 1;
        if (equalsNoCase(command, "players")) {
            if (!network) return;
            const int count = netLink().iPlayerCount();
            for (int k = 1; k <= count; ++k) {
                const NetPlayer* p = netLink().pPlayer(k - 1);
                if (!p) continue;
                // The extra zero byte ends a name that fills its whole field without a terminator.
                char name[sizeof p->szName + 1] = {};
                std::memcpy(name, p->szName, sizeof p->szName);
                char line[160];
                std::snprintf(line, sizeof line, "Player %d: %s : %s", k, p->bComputer ? "AI" : name,
                              raceName(p->iRace));
                cssGameEvents::iPostMessage(57, line, -1, k);
            }
            return;
        }
        // This prefix is compared with its case, unlike the whole-word commands, so "/Team attack"
        // falls through to chat.
        if (std::strncmp(command, "team ", 5) == 0) {
            if (network && command[5]) netLink().vSendChat(-2, command + 5);
            return;
        }
        if (equalsNoCase(command, "random") || equalsNoCase(command, "crash")) return;
        if (equalsNoCase(command, "profile")) {
            Profiler_ShowDialog();
            return;
        }
        // The Movie Scripter records this computer's commands into a script:
        // a developer's tool of a game alone.
        if (equalsNoCase(command, "moviescripter")) {
            if (!network) vOpenMovieScripterPaused();
            return;
        }
        // Any other console line is chat, its slash included.
    }
    if (m_szText[0] && network) netLink().vSendChat(-1, m_szText);
}
