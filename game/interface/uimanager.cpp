// The interface manager: the chat line's opening, sending and closing, the
// caret's blink, the 2D pass, typed characters, and the interface's answers to
// the layers below it.
#include "game/interface/interface.h"

#include <algorithm>

#include "game/bodies/navpoint.h"
#include "game/interface/cameracommands.h"
#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/shell/device/draw2d.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/input/keys.h"
#include "game/shell/config/runstate.h"
#include "game/shell/device/fonts.h"
#include "game/shell/input/di.h"
#include "game/foundation/installed.h"
#include "game/interface/uiaction.h"
#include "game/scene/viewport.h"
#include "game/scripting/moviecommands.h"
#include "game/scripting/moviescript.h"
#include "game/world/world.h"
#include "game/world/worldcreate.h"
#include "platform/time/time.h"
#include "platform/window/window.h"

// Connects the interface manager with the layers below it, which reach it only through hook
// interfaces. UI_vInstall registers static hook objects; those that need a manager look up
// g_pUIManager at each call and, while it is null, do nothing or answer false, 0, null or an empty
// list. The chat line turns on m_bChatLineOpen: bInput switches it, UI_bOnChar sends characters by
// it and vDraw draws by it. vWorldHook steps the blink phase that vDraw and the font caret then
// read.
CUIManager* g_pUIManager = nullptr;

// Registers the address of a member, so the manager must stay where it is while installed. It does
// not set g_pUIManager; whoever creates the manager does that.
CUIManager::CUIManager() { qel::Installed<SoundView>::install(&m_SoundView); }
CUIManager::~CUIManager() {
    // Clears the slot only if it still holds this manager's view. If A is built, then B, and A is
    // destroyed, B's view stays installed; without the clearing, the slot would point into a
    // destroyed object.
    if (qel::Installed<SoundView>::bInstalled() && &qel::Installed<SoundView>::get() == &m_SoundView)
        qel::Installed<SoundView>::install(nullptr);
}

void CUIManager::vRefreshSoundView() {
    m_SoundView.bFullMap = m_bFullMap != 0;
    m_SoundView.fSavedMapDistance = m_fSavedCameraDistance;
    m_SoundView.iViewingPlayer = iLocalPlayerIndex();
    // Without a scene the camera fields keep their last values, while the three map and player
    // fields above are already up to date.
    if (!pCurrentScene) return;
    cssCamera& camera = pCurrentScene->Camera;
    const D3DMATRIX& view = *camera.pGetViewMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m_SoundView.mCamera.m[r][c] = view.m[r][c];
    m_SoundView.vCameraPosition = camera.rEye;
    const D3DMATRIX& world = *camera.pGetMatrix();
    // Row 2 of the camera's own matrix is its forward axis. The view matrix copied above would not
    // serve here, because a view matrix holds the axes in its columns.
    m_SoundView.vCameraForward = D3DVECTOR{world.m[2][0], world.m[2][1], world.m[2][2]};
}
void CUIManager::vUpdate() {}

void CUIManager::vFollowReplacedBody2(cssBodyTransform* body) { m_Followed.vSet(body); }

bool CUIManager::bRemoveFromSelection(const cssBodyTransform* body) {
    // Null is turned away first, as it would otherwise match an entry whose handle gives null.
    if (!body) return false;
    const auto held = [body](const cssHandle<cssBodyTransform>& h) { return h.pGet() == body; };
    const auto it = std::find_if(m_Selection.begin(), m_Selection.end(), held);
    if (it == m_Selection.end()) return false;
    m_Selection.erase(it);
    return true;
}

namespace {
constexpr int kProfileInterface2D = 88;  // the profiler's "  2D" section of "UI"

// Key commands reach the interface only while the game window itself has the
// keyboard (not a tool dialog).
bool gameWindowHasFocus() {
    // GetFocus gives null when no window of the calling thread has the keyboard, and that counts
    // as no focus.
    HWND focus = GetFocus();
    return focus && g_pDXFramework && focus == g_pDXFramework->m_hWnd;
}
}  // namespace

// The chat key works as a toggle: it opens a closed line, and sends and closes an open one. The
// result is false on every path, so it tells the caller nothing about whether a key was used.
bool CUIManager::bInput() {
    // The load and save screen takes the keyboard, the name-body screen keeps
    // every hotkey off.
    if (m_bLoadScreenOpen || m_bNameBodyOpen) return false;
    if (Keys_bCommandTriggered(KEYCMD_CHAT) && !m_bTutorialMsgOpen && !m_bMessageBoxOpen && gameWindowHasFocus()) {
        if (m_bChatLineOpen) {
            m_ChatLine.vSubmit();
            m_bChatLineOpen = 0;
        } else {
            m_ChatLine.vOpen();
            m_bChatLineOpen = 1;
        }
    }
    // Closes the line without vSubmit, so the text is not sent. It comes after the chat key, so if
    // both are triggered in one call the line ends up closed.
    if (Keys_bCommandTriggered(KEYCMD_ESCAPE_SCREEN) && m_bChatLineOpen) m_bChatLineOpen = 0;
    return false;
}

void CUIManager::vCreateScenes() {}
void CUIManager::vDestroyScenes() {}
void CUIManager::vLayout() { m_ChatLine.vLayout(); }
void CUIManager::vSetFullMap(bool bFull) { m_bFullMap = bFull ? 1 : 0; }

void CUIManager::vWorldHook() {
    vRefreshSoundView();
    const uint32_t now = GetTickCount();
    // At most one step is taken per call, and only once more than 20 ms have passed. The phase
    // needs about 20 steps of 0.05 each way, so a full blink lasts at least some 0.8 seconds, and
    // longer when frames are slow.
    if (now > m_uBlinkTick) {
        m_uBlinkTick = now + 20;
        if (m_iBlinkDirection > 0) {
            m_fBlinkPhase += 0.05f;
            if (m_fBlinkPhase >= 1.0f) {
                // Repeated adding of 0.05 is not exact, so the phase is set to the limit as it
                // turns round and stays within 0 to 1.
                m_fBlinkPhase = 1.0f;
                m_iBlinkDirection = -1;
            }
        } else {
            m_fBlinkPhase -= 0.05f;
            if (m_fBlinkPhase <= 0.0f) {
                m_fBlinkPhase = 0.0f;
                m_iBlinkDirection = 1;
            }
        }
    }
}

void CUIManager::vDraw() {
    if (AppMode != 2) return;
    // Opened after the mode check, so skipped calls leave no entry in the profiler; it closes when
    // the function returns.
    ProfileSectionScope section(kProfileInterface2D);
    if (m_bChatLineOpen) m_ChatLine.vDraw(m_fBlinkPhase);
}

bool UI_bOnChar(unsigned int ch) {
    if (!g_pUIManager) return false;
    // The chat line's own answer is passed on; with the line closed the character is reported as
    // not taken.
    if (g_pUIManager->m_bChatLineOpen) return g_pUIManager->m_ChatLine.bOnChar(ch);
    return false;
}

void vDrawPanelBoxf(float x0, float y0, float x1, float y1) {
    // The states are set before anything is drawn. The fill comes first so that the four edges,
    // which run round the same rectangle from corner to corner, stay visible on top of it.
    vSet2DRenderStates();
    vDrawRect2Df(x0, y0, x1, y1, 0xE6101828u, 0.05f, 0.05f);
    const DWORD frame = 0xFF76AEC2u;
    vDrawLine2Df(x0, y0, x1, y0, frame, 0.05f, 0.05f);
    vDrawLine2Df(x1, y0, x1, y1, frame, 0.05f, 0.05f);
    vDrawLine2Df(x1, y1, x0, y1, frame, 0.05f, 0.05f);
    vDrawLine2Df(x0, y1, x0, y0, frame, 0.05f, 0.05f);
}

namespace {
// The interface's answers to the world frame, the input and the fonts.
class InterfaceHooks final : public WorldFrameHooks, public InputFocus, public FontCaret, public WaypointDisplay {
public:
    bool bShowsWaypoints() override {
        return g_pUIManager && (g_pUIManager->m_bWaypointMode || g_pUIManager->m_bShowWaypoints);
    }
    void vInterfaceWorldHook() override {
        if (g_pUIManager) g_pUIManager->vWorldHook();
    }
    void vDrawInterface() override {
        if (g_pUIManager) g_pUIManager->vDraw();
    }
    void vUpdateNavPoints() override {
        if (g_pUIManager) g_pUIManager->vUpdateNavPoints();
    }
    void vWorldHook2(bool lastTick) override {
        if (g_pUIManager) g_pUIManager->vWorldHook2(lastTick);
    }
    void vUpdateMapWorld() override {
        if (g_pUIManager) g_pUIManager->m_Map.vUpdateWorld();
    }
    bool bIsFadeActive() override { return g_pUIManager && g_pUIManager->bIsFadeActive(); }
    bool bIsLetterboxActive() override { return g_pUIManager && g_pUIManager->m_Letterbox.bActive(); }
    bool bSoftPause() override { return g_pUIManager && g_pUIManager->bSoftPause(); }
    int iMatrixFrames() override { return g_pUIManager ? g_pUIManager->m_iMatrixFrames : 0; }
    void vSetMatrixFrames(int frames) override {
        if (g_pUIManager) g_pUIManager->m_iMatrixFrames = frames;
    }
    int iMatrixPeriod() override { return g_pUIManager ? g_pUIManager->m_iMatrixPeriod : 0; }
    // The leading :: picks the free function; without it this method would call itself without
    // end. The same holds for vDrawFunkyText and vAddLoadingMessage below.
    void vAnimateHighlightRings() override { ::vAnimateHighlightRings(); }
    void vUpdateBodyMarkers() override {
        if (g_pUIManager) g_pUIManager->vUpdateBodyMarkers();
    }
    // Callers must be ready for null, both without a manager and with one that has no scene.
    cssScene* pMainScene() override { return g_pUIManager ? g_pUIManager->m_pScene : nullptr; }
    bool bFullMap() override { return g_pUIManager && g_pUIManager->m_bFullMap; }
    void vDraw3D() override {
        if (g_pUIManager) g_pUIManager->vDraw3D();
    }
    void vDrawFade() override {
        if (g_pUIManager) g_pUIManager->vDrawFade();
    }
    void vRenderSecondaryScene() override {
        if (g_pUIManager) g_pUIManager->vRenderSecondaryScene();
    }
    void vDrawFunkyText() override { ::vDrawFunkyText(); }
    void vDrawDebugLine(int flag) override {
        if (g_pUIManager) g_pUIManager->vDrawDebugLine(flag);
    }
    bool bTextEntryOpen() override {
        // The name and load screens count as well as the chat line; they are the same two that
        // make bInput ignore its keys.
        return g_pUIManager &&
               (g_pUIManager->m_bChatLineOpen || g_pUIManager->m_bNameBodyOpen || g_pUIManager->m_bLoadScreenOpen);
    }
    float fBlinkPhase() override { return g_pUIManager ? g_pUIManager->m_fBlinkPhase : 0.0f; }
};
// What the movie script asks of the interface: the camera reset and the
// interface state cleared, while a manager lives.
class InterfaceMovieCalls final : public MovieInterface {
public:
    void vResetCamera(int mode) override {
        if (g_pUIManager) g_pUIManager->vResetCamera(mode);
    }
    void vClearState() override {
        if (g_pUIManager) g_pUIManager->vClearState();
    }
};
// What world creation asks of the interface: the loading screen's lines.
class InterfaceWorldCalls final : public WorldInterfaceCalls {
public:
    void vAddLoadingMessage(const char* text) override { ::vAddLoadingMessage(text, 1); }
    bool bRemoveFromSelection(cssBodyTransform* body) override {
        return g_pUIManager && g_pUIManager->bRemoveFromSelection(body);
    }
    void vFollowReplacedBody2(cssBodyTransform* body) override {
        if (g_pUIManager) g_pUIManager->vFollowReplacedBody2(body);
    }
    bool bSelectBody(cssBodyTransform* body) override {
        return g_pUIManager && g_pUIManager->bSelectBody(body, true, false);
    }
    bool bSelectionHolds(const cssBodyTransform* body) override {
        return g_pUIManager && g_pUIManager->bSelectionHolds(body);
    }
    int iGetAsteroidStatus(const cssBodyTransform* asteroid) override {
        // Called on the class and not on a manager, so it answers even while none exists.
        return CUIManager::iGetAsteroidStatus(asteroid, -1);
    }
    std::vector<cssBodyTransform*> SecondBodySet() override {
        return g_pUIManager ? g_pUIManager->Candidates() : std::vector<cssBodyTransform*>{};
    }
};
}  // namespace

// The hook objects are local statics: built on the first call and kept until the program ends, so
// the slots never outlive them. A second call installs the same objects again. No manager has to
// exist yet, since the hooks look for it when they are called.
void UI_vInstall() {
    static InterfaceWorldCalls worldCalls;
    qel::Installed<WorldInterfaceCalls>::install(&worldCalls);
    static InterfaceHooks hooks;
    qel::Installed<WorldFrameHooks>::install(&hooks);
    // One object fills four slots, so the world frame, the input, the font caret and the waypoints
    // read the same manager state.
    qel::Installed<InputFocus>::install(&hooks);
    qel::Installed<FontCaret>::install(&hooks);
    qel::Installed<WaypointDisplay>::install(&hooks);
    qel::Installed<MovieCommands>::install(&UI_MovieCommands());
    static InterfaceMovieCalls movieCalls;
    qel::Installed<MovieInterface>::install(&movieCalls);
    UI_vInstallScriptCalls();
    qel::Installed<ScriptViewServices>::install(&UI_ScriptView());
    UI_vInstallCameraCommands();
}
