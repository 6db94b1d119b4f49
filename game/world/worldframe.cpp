// The world frame (its ticks, then its drawing) and the visibility of the
// bodies for the viewing camera.
#include "game/world/world.h"

#include <cmath>
#include <optional>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/installed.h"
#include "game/scene/camera.h"
#include "game/scene/viewport.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/framewrk.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/list.h"
#include "game/foundation/profiler.h"
#include "game/players/seams.h"
#include "game/scripting/scriptview.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldplayers.h"
#include "game/world/worldrender.h"
#include "game/world/worldtick.h"
#include "platform/time/time.h"

namespace {
// The near plane before the bodies pull it in: farther than anything drawn.
constexpr float kNoNearBody = 9999999.0f;
}  // namespace

int g_iWorldFrames = 0;
uint32_t dwNextFrameTime = 0;

namespace {
uint32_t dwSystemClock() { return GetTickCount(); }

inline void vTrace(const char* step) {
    if (g_pWorldTickTrace) g_pWorldTickTrace->emplace_back(step);
}

void vClearFramePause() { g_Settings.bPause &= ~(kPauseSoft | kPauseMatrix); }

// The frame-rate lock: a busy wait (no sleep) until the next frame is due,
// only while the game is not paused.
void vFrameRateLock() {
    const int limit = g_Settings.Debug.updates_per_sec_limit;
    if (limit == 0 || g_Settings.bPause != 0) return;
    vTrace("lock");
    // The clock wraps every 49.7 days: the time left is taken modulo 2^32,
    // and only a wait of at most one frame's length is a wait (a frame that
    // is already due shows as a huge time left).
    const uint32_t period = static_cast<uint32_t>(1000 / limit);
    for (;;) {
        const uint32_t left = dwNextFrameTime - g_pfnWorldClock();
        if (left == 0 || left > period) break;
    }
    dwNextFrameTime = g_pfnWorldClock() + period;
}

// The number of ticks this frame runs, from the pause word and the speed;
// speeds 0 and 1 soft-pause the frames that do not move the world.
int iFrameTicks(WorldFrameHooks& hooks) {
    if (hooks.bIsFadeActive() || g_Settings.bPause != 0) return 1;
    if (iGameSpeed == 0 || iGameSpeed == 1) {
        const int every = iGameSpeed == 0 ? 4 : 2;
        ++iSpeedFrameCount;
        if (iSpeedFrameCount % every != 0) g_Settings.bPause = kPauseSoft;
        return 1;
    }
    return World_iTicksAtSpeed(iGameSpeed);
}

// The ticks of a single-player frame.
void vRunFrameTicks() {
    WorldFrameHooks& hooks = qel::Installed<WorldFrameHooks>::get();
    vClearFramePause();
    vFrameRateLock();
    if (hooks.bSoftPause()) g_Settings.bPause |= kPauseSoft;
    const int matrixFrames = hooks.iMatrixFrames();
    if (g_Settings.bPause == 0 && matrixFrames > 0) {
        const int period = hooks.iMatrixPeriod();
        if (period == 0) {
            g_Settings.bPause = kPauseMatrix;
        } else {
            ++iSpeedFrameCount;
            if (iSpeedFrameCount % period != 0) g_Settings.bPause = kPauseMatrix;
        }
    }
    const int ticks = iFrameTicks(hooks);
    vTrace("vUpdateNavPoints");
    hooks.vUpdateNavPoints();
    vWorldUpdate(ticks);
    vClearFramePause();
}

}  // namespace

WorldClockFn g_pfnWorldClock = dwSystemClock;

namespace {

constexpr int kProfileUpdate = 13;  // the profiler's "Update"

cssNode* s_pDrawnBodies = nullptr;

// The live bodies of the world body list in its order, as a node list of
// their own: a body destroyed while the frame draws leaves the list it walks
// intact, and the list's removed entries and formations never reach the
// drawing.
cssNode* pSnapshotBodies(cssBodyList& list) {
    std::vector<cssBody*> bodies;
    for (cssNode* n = list.pStart(); n; n = n->pNext) {
        if (!n->pData || n->pData == cssBodyList::kRemovedEntry) continue;
        auto* body = dynamic_cast<cssBody*>(static_cast<cssBodyTransform*>(n->pData));
        if (body && !body->bDestroyed) bodies.push_back(body);
    }
    cssNode* head = nullptr;
    for (auto it = bodies.rbegin(); it != bodies.rend(); ++it) pAddNodeData(*it, head);
    return head;
}

// The list the frame draws, for as long as it draws: pWorldBodyList holds
// the snapshot meanwhile (what the passes read), then gets its own back.
class DrawnBodies {
public:
    DrawnBodies() : m_pSaved(pWorldBodyList) {
        if (g_pBodyList) {
            m_pOwned = pSnapshotBodies(*g_pBodyList);
            pWorldBodyList = m_pOwned;
        }
        s_pDrawnBodies = pWorldBodyList;
    }
    ~DrawnBodies() {
        s_pDrawnBodies = nullptr;
        if (g_pBodyList) {
            iDeleteNodeList(m_pOwned);
            pWorldBodyList = m_pSaved;
        }
    }
    DrawnBodies(const DrawnBodies&) = delete;
    DrawnBodies& operator=(const DrawnBodies&) = delete;
    cssNode* pGet() const { return s_pDrawnBodies; }

private:
    cssNode* m_pSaved;
    cssNode* m_pOwned = nullptr;
};

// Steps 3 and 4 of the frame: what the viewer sees, and what follows it.
void vUpdateView(WorldFrameHooks& hooks, cssNode* bodies) {
    vTrace("vChkBodiesVisibility");
    vChkBodiesVisibility(hooks.pMainScene(), bodies);
    vTrace("vUpdateBodyMarkers");
    hooks.vUpdateBodyMarkers();
    vTrace("vUpdateSunOcclusion");
    vUpdateSunOcclusion();
    // The hum and the chatter follow the bodies as they are now.
    Bodies_vFeedSound();
    vTrace("Audio_vUpdate");
    Audio_vUpdate();
}

// Steps 7 to 11, between the device's begin and end of frame.
void vDrawScene(WorldFrameHooks& hooks, WorldGameState& game) {
    WorldRenderPasses& effects = qel::Installed<WorldRenderPasses>::get();
    // Without a 3D view to clear it, the whole screen starts black.
    if (!hooks.pMainScene() && g_pDXFramework->m_pvViewport) {
        D3DRECT rect{0, 0, static_cast<LONG>(g_pDXFramework->m_dwRenderWidth),
                     static_cast<LONG>(g_pDXFramework->m_dwRenderHeight)};
        g_pDXFramework->m_pvViewport->Clear2(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000u, 1.0f, 0);
    }
    if (g_Settings.Bodies.fast_asteroids) g_Settings.Bodies.fast_asteroids_draw = effects.bHoloFadeActive() ? 0 : 1;
    const bool fullMap = hooks.bFullMap();
    if (fullMap) {
        vTrace("vDraw");
        hooks.vDrawInterface();
    } else {
        vTrace("vRender3D");
        Players_vRender3D(false);
        vTrace("vDraw3D");
        hooks.vDraw3D();
        vTrace("vDrawFade");
        hooks.vDrawFade();
        vTrace("vDraw");
        hooks.vDrawInterface();
    }
    vTrace("vRenderSecondaryScene");
    hooks.vRenderSecondaryScene();
    vTrace("vDrawFunkyText");
    hooks.vDrawFunkyText();
    vTrace("UpdScreenStatic");
    const int staticShown = effects.iUpdScreenStatic();
    vTrace("vDrawDebugLine");
    hooks.vDrawDebugLine(staticShown);
    if (!fullMap && g_Settings.Bodies.flag_show_trajectory) {
        vTrace("vDrawTrajectories");
        vDrawTrajectories();
    }
    vTrace("vDrawManeuverLines");
    game.vDrawManeuverLines();
}

// One frame: "Update" spans the frame's ticks and the view that follows
// them, opened once; then the drawing.
void vFrame(bool runTicks) {
    std::optional<ProfileSectionScope> update(std::in_place, kProfileUpdate);
    if (runTicks) vRunFrameTicks();
    WorldFrameHooks& hooks = qel::Installed<WorldFrameHooks>::get();
    WorldGameState& game = qel::Installed<WorldGameState>::get();
    // The drawn list is taken after the ticks, so it holds what they made.
    DrawnBodies drawn;
    vUpdateView(hooks, drawn.pGet());
    update.reset();
    // Without a device, or when it cannot begin a frame, nothing is drawn.
    if (!g_pDXFramework) return;
    vTrace("iBeginFrame");
    if (g_pDXFramework->iBeginFrame() != S_OK) return;
    vDrawScene(hooks, game);
    vTrace("iEndFrame");
    g_pDXFramework->iEndFrame();
    if (game.bNetworkGame()) {
        vTrace("vNetEndFrame");
        game.vNetEndFrame();
    }
}

}  // namespace

cssNode* World_pDrawnBodies() { return s_pDrawnBodies; }

void vWorldFrame() {
    ++g_iWorldFrames;
    vTrace("frame");
    vFrame(World_bRunning() && !qel::Installed<WorldGameState>::get().bNetworkGame());
}

void vWorldDrawFrame() { vFrame(false); }

void vChkBodiesVisibility(cssScene* scene, cssNode* bodies) {
    vResetVisibilityRecords();
    // The records are this check's alone: a body that gets none this time
    // must not keep the one it had, which now describes another body.
    for (cssNode* n = bodies; n; n = n->pNext)
        if (auto* body = static_cast<cssBody*>(n->pData)) body->pVisibility = nullptr;
    if (!scene || !bodies) return;
    cssCamera& camera = scene->Camera;
    // Every body in view pulls the near plane in to its nearest surface.
    scene->vSetNearPlane(kNoNearBody);
    for (cssNode* n = bodies; n; n = n->pNext) {
        auto* body = static_cast<cssBody*>(n->pData);
        if (!body || body->bDestroyed) continue;
        // Transforms without a model and formations are not drawn.
        if (body->iTransformType <= TRANSFORMTYPE_CAMERATRANSFORM || body->iTransformType == TRANSFORMTYPE_FORMATION)
            continue;
        const float dx = body->TranslationVector.x - camera.rEye.x, dy = body->TranslationVector.y - camera.rEye.y,
                    dz = body->TranslationVector.z - camera.rEye.z;
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        body->fClearance = dist - body->fRadiusMax;
        body->fDistanceFromCamera = dist;
        // The body's own test: fog of war, frustum, size on screen, level of
        // detail; it takes its visibility record when it is in view.
        body->bIsInView(&camera, scene);
        if (VisibilityRecord* record = body->pVisibility) {
            const float z = record->z > 0.01f ? record->z : 0.01f;
            record->fRadius = body->fRadiusMax / z * scene->fFocalLength;
        }
    }
    const float maxNear = g_Settings.Scene.max_near_clip;
    if (!(scene->fGetNearPlane() < maxNear)) scene->vSetNearPlane(maxNear);
    // A script's forced near clip holds through a letterboxed scene and, in
    // the game, is dropped in the first frame without the bars (the scenario
    // editor keeps it). One that would not lie before the far plane (or is no
    // distance at all: 0 or below) is not taken.
    if (!g_Settings.Scenario.flag_scenario_edit_mode && !qel::Installed<WorldFrameHooks>::get().bIsLetterboxActive())
        fNearClipOverride = 0.0f;
    if (fNearClipOverride > 0.0f && fNearClipOverride < scene->fGetFarPlane()) scene->vSetNearPlane(fNearClipOverride);
    if (!(scene->fGetFarPlane() > scene->fGetNearPlane()))
        FatalError("game\\World", __LINE__, ERR_MESSAGE, 0, "Error - vChkBodiesVisibility: Front clip bigger than back clip");
}
