/*
 * Writes and reads back what the player sees while scripts run, partly from the interface manager
 * and partly from the script view's globals. Both functions go through the values in one fixed
 * order, so a field added to one must be added at the same place in the other. References to
 * bodies become indexes on saving and are looked up again on loading, which needs the bodies of
 * the saved world to be there already.
 */
#include "tools/qel-lab/lab/labview.h"

#include <cstdint>

#include "game/foundation/qelstream.h"
#include "game/interface/interface.h"
#include "game/scripting/scriptview.h"
#include "tools/qel-lab/lab/lab.h"

namespace {

// The most bodies a kept view names in a lab world.
constexpr int32_t kLabKeptViewBodies = 512;

void vWriteVector(cssStream& s, const D3DVECTOR& v) { s << " " << v.x << " " << v.y << " " << v.z; }
void vReadVector(cssStream& s, D3DVECTOR& v) { s >> v.x >> v.y >> v.z; }

}  // namespace

void Lab_vSaveView(cssStream& s, const CUIManager& ui) {
    const CUICamera& c = ui.m_Camera;
    const stcCameraGlide& g = c.Glide;
    s << " view:";
    vWriteVector(s, c.rViewEye);
    vWriteVector(s, c.rViewLook);
    s << " " << c.fRotatedX << " " << c.fRotatedY << " " << c.iMode;
    s << " " << g.bGliding << " " << g.bSpline << " " << g.iSelect << " " << g.iFrames << " " << g.iTurnFrames << " "
      << g.iDone << " " << g.fProgress << " " << g.fTurn;
    for (const D3DVECTOR* v : {&g.rStart, &g.rControl, &g.rEnd, &g.rStartLook, &g.rEndLook}) vWriteVector(s, *v);
    // Pointers mean nothing in another run, so the glide's body and the focus body are written as
    // indexes, which the load turns back with Lab_pBodyAt.
    s << " " << Lab_iBodyIndex(g.prBody.pGet()) << " " << Lab_iBodyIndex(ui.prGetFocusBody()) << " "
      << int32_t{ui.m_bFollowsSelection} << "\n";
    const stcScreenFade& f = ui.m_ScreenFade;
    s << " fade: " << f.bRunning << " " << f.iDir << " " << f.iMode << " " << f.iDuration << " " << f.iDelay << " "
      << f.iCount;
    const stcLetterbox& l = ui.m_Letterbox;
    s << " letterbox: " << l.iState << " " << l.iMode << " " << l.iDuration << " " << l.iCount;
    // This 0 or 1 tells the load whether the kept shot follows; when it is 0, the near clip value
    // comes next.
    s << " kept: " << int32_t{pSavedGlideShot ? 1 : 0};
    if (pSavedGlideShot) {
        s << " " << pSavedGlideShot->iMode;
        vWriteVector(s, pSavedGlideShot->rPosition);
        vWriteVector(s, pSavedGlideShot->rAngles);
        vWriteVector(s, pSavedGlideShot->rLookAt);
        s << " " << pSavedGlideShot->bFollow << " " << static_cast<int32_t>(pSavedGlideShot->aiBodies.size());
        for (int32_t id : pSavedGlideShot->aiBodies) s << " " << id;
    }
    s << " fNearClipOverride: " << fNearClipOverride << "\n";
}

// Most values go straight into the live manager, so after a false return the view may be half old
// and half loaded.
bool Lab_bLoadView(cssStream& s, CUIManager& ui) {
    CUICamera& c = ui.m_Camera;
    stcCameraGlide& g = c.Glide;
    D3DVECTOR eye, look;
    vReadVector(s, eye);
    vReadVector(s, look);
    int32_t mode = 0, glideBody = -1, focus = -1, follow = 0;
    s >> c.fRotatedX >> c.fRotatedY >> mode;
    s >> g.bGliding >> g.bSpline >> g.iSelect >> g.iFrames >> g.iTurnFrames >> g.iDone >> g.fProgress >> g.fTurn;
    for (D3DVECTOR* v : {&g.rStart, &g.rControl, &g.rEnd, &g.rStartLook, &g.rEndLook}) vReadVector(s, *v);
    s >> glideBody >> focus >> follow;
    c.vPlace(eye, look);
    c.iMode = mode;
    g.prBody.vSet(Lab_pBodyAt(glideBody));
    ui.vSetFocusBody(Lab_pBodyAt(focus));
    ui.m_bFollowsSelection = static_cast<unsigned char>(follow);
    stcScreenFade& f = ui.m_ScreenFade;
    s >> f.bRunning >> f.iDir >> f.iMode >> f.iDuration >> f.iDelay >> f.iCount;
    stcLetterbox& l = ui.m_Letterbox;
    s >> l.iState >> l.iMode >> l.iDuration >> l.iCount;
    int32_t kept = 0;
    s >> kept;
    // The shot this run had kept is freed even when the save holds none, or a later glide reset
    // could return to a view from before the load.
    Script_vFreeSavedGlideShot();
    if (kept) {
        auto* shot = new stcViewShot;
        int32_t count = 0;
        s >> shot->iMode;
        vReadVector(s, shot->rPosition);
        vReadVector(s, shot->rAngles);
        vReadVector(s, shot->rLookAt);
        s >> shot->bFollow >> count;
        // The limit and the failure check keep a damaged count from growing the list without end.
        for (int32_t i = 0; i < count && i < kLabKeptViewBodies && !s.bFailed(); ++i) {
            int32_t id = 0;
            s >> id;
            shot->aiBodies.push_back(id);
        }
        // The global takes over the new shot, and Script_vFreeSavedGlideShot releases it later.
        pSavedGlideShot = shot;
    }
    s >> fNearClipOverride;
    return !s.bFailed();
}
