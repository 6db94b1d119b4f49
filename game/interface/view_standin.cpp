// STAND-IN for the interface manager's view until the selection, the player
// camera's input and the head-up display are built: the selection and the
// candidate set as plain lists, the camera's focus, the per-update step of
// the screen fade, the letterbox and the glide (drawn by fadedraw.cpp), and
// the interface's answers to the scripts' view services. The
// holographic fade module and the particle scripts are the effects'; until
// they are built the calls are kept in g_ViewStandinLog.
#include <algorithm>

#include "game/bodies/body.h"
#include "game/foundation/vecmath.h"
#include "game/interface/interface.h"
#include "game/scene/viewport.h"
#include "game/shell/config/settings.h"

ViewStandinLog g_ViewStandinLog;

namespace {
// The living body of that number (a kept view records its bodies by number).
cssBodyTransform* pFindBodyByTransformId(int32_t id) {
    // A linear walk over the registered bodies. A body marked destroyed is passed over even while
    // it still stands in the list, so a number from an old shot gives null rather than a dying
    // body.
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
        if (b && !b->bDestroyed && b->iBodyTransformId == id) return b;
    return nullptr;
}
// The sets hold handles, so a body may vanish between two calls. Dead handles and destroyed bodies
// are left out and the order is kept, which means the result can be shorter than the set, and
// empty when everything in it has gone.
std::vector<cssBodyTransform*> LivingOf(const std::vector<cssHandle<cssBodyTransform>>& set) {
    std::vector<cssBodyTransform*> out;
    for (const auto& h : set)
        if (cssBodyTransform* b = h.pGet(); b && !b->bDestroyed) out.push_back(b);
    return out;
}
}  // namespace

std::vector<cssBodyTransform*> CUIManager::Selection() const { return LivingOf(m_Selection); }
std::vector<cssBodyTransform*> CUIManager::Candidates() const { return LivingOf(m_Candidates); }

// A body counts as held when it is only a candidate, not yet committed to the selection.
bool CUIManager::bSelectionHolds(const cssBodyTransform* body) const {
    if (!body) return false;
    for (const auto* set : {&m_Selection, &m_Candidates})
        for (const auto& h : *set)
            if (h.pGet() == body) return true;
    return false;
}

// The candidate set is always replaced first, so a null or destroyed body empties it. Without
// commit the selection stays as it was, and the answer tells whether a candidate was taken. With
// commit the candidates become the selection: an empty set clears the selection and returns false
// before the camera is touched, which also guards the use of body below.
bool CUIManager::bSelectBody(cssBodyTransform* body, bool commit, bool) {
    m_Candidates.clear();
    if (body && !body->bDestroyed) m_Candidates.emplace_back().vSet(body);
    if (!commit) return !m_Candidates.empty();
    m_Selection = m_Candidates;
    if (m_Selection.empty()) return false;
    m_bFollowsSelection = 1;
    m_Camera.vPlace(m_Camera.rViewEye, body->TranslationVector);
    return true;
}

// The focus becomes this one body, and the camera keeps its eye and turns to the body's position.
// A null or destroyed body leaves the focus empty and the camera where it was.
void CUIManager::vSetFocusBody(cssBodyTransform* body) {
    m_FocusSet.clear();
    if (body && !body->bDestroyed) m_FocusSet.emplace_back().vSet(body);
    if (cssBodyTransform* focus = prGetFocusBody()) m_Camera.vPlace(m_Camera.rViewEye, focus->TranslationVector);
}

cssBodyTransform* CUIManager::prGetFocusBody() const {
    for (const auto& h : m_FocusSet)
        if (cssBodyTransform* b = h.pGet(); b && !b->bDestroyed) return b;
    return nullptr;
}

std::vector<cssBodyTransform*> CUIManager::FocusSet() const { return LivingOf(m_FocusSet); }

void CUIManager::vSetFocusSet(const std::vector<cssBodyTransform*>& bodies) {
    m_FocusSet.clear();
    for (cssBodyTransform* b : bodies)
        if (b && !b->bDestroyed) m_FocusSet.emplace_back().vSet(b);
    // The radius is wanted by nobody here, only the centre. With no living body in the set the
    // bounds fail and m_rFocusCentre keeps its last value.
    float radius = 0.0f;
    bGetFocusBounds(m_rFocusCentre, radius);
}

// The centre is the plain mean of the positions and the radius reaches the far side of the
// furthest body. Bodies at x = 0 and x = 10 with radii 1 and 4 give centre 5 and reaches of 6 and
// 9, so the radius is 9. When no body lives, both outputs are left untouched, and callers rely on
// that for their defaults.
bool CUIManager::bGetFocusBounds(D3DVECTOR& centre, float& radius) const {
    const std::vector<cssBodyTransform*> bodies = FocusSet();
    if (bodies.empty()) return false;
    D3DVECTOR sum(0.0f, 0.0f, 0.0f);
    for (const cssBodyTransform* b : bodies) sum += b->TranslationVector;
    const D3DVECTOR mean = sum / static_cast<float>(bodies.size());
    float widest = 0.0f;
    for (const cssBodyTransform* b : bodies) {
        const float reach = Magnitude(b->TranslationVector - mean) + b->fRadiusMax;
        if (reach > widest) widest = reach;
    }
    centre = mean;
    radius = widest;
    return true;
}

void CUIManager::vSetSelection(const std::vector<cssBodyTransform*>& bodies) {
    m_Selection.clear();
    for (cssBodyTransform* b : bodies)
        if (b && !b->bDestroyed) m_Selection.emplace_back().vSet(b);
}

// The camera is put in free mode while its place, angles, target and look point are written, and
// the shot's own mode is set last. Bodies are found again by number and go to the focus set, not
// the selection.
void CUIManager::vRestoreCameraShot(const CUICameraShot& shot) {
    m_Camera.iMode = CAMERA_MODE_FREE;
    m_Camera.fFOV = shot.fFOV;
    m_Camera.vSetPosAngles(shot.rPosition, shot.rAngles);
    m_Camera.vSetEye(shot.rPosition);
    std::vector<cssBodyTransform*> found;
    for (int32_t id : shot.aiBodies)
        if (cssBodyTransform* b = pFindBodyByTransformId(id)) found.push_back(b);
    // A shot that lists no bodies cannot follow, whatever its flag says. If it lists some but none
    // still lives, the bounds below fail and the camera aims at the origin with radius 1000.
    const int32_t follow = shot.aiBodies.empty() ? 0 : shot.bFollow;
    vSetFocusSet(found);
    m_bFollowsSelection = static_cast<unsigned char>(follow != 0);
    D3DVECTOR centre(0.0f, 0.0f, 0.0f);
    float radius = 1000.0f;
    if (follow) {
        bGetFocusBounds(centre, radius);
    } else {
        centre = shot.rLookAt;
        radius = 1.0f;
    }
    m_Camera.vSetTarget(centre, radius);
    m_Camera.vSetMinDistance(1.0f);
    m_Camera.vSetLookPoint(centre);
    m_Camera.iMode = shot.iMode;
}

void CUIManager::vStartScreenFade(int dir, int mode, int duration, int delay) {
    m_ScreenFade.vStart(dir, mode, duration, delay);
}

// Stops the fade at once, wherever it stands, and tells whether one was running.
bool CUIManager::bEndScreenFade() {
    const bool ran = m_ScreenFade.bRunning != 0;
    m_ScreenFade.bRunning = 0;
    return ran;
}

void CUIManager::vLetterboxOn(int mode, int duration) { m_Letterbox.vOn(mode, duration); }
void CUIManager::vLetterboxOff(int mode, int duration) { m_Letterbox.vOff(mode, duration); }

bool CUIManager::bIsFadeActive() const { return m_ScreenFade.bRunning || m_Letterbox.bActive(); }

// Runs once per update. The glide steps first, since whether it still moves the camera decides
// which branch below applies, and the scene's camera is written last so that it gets this update's
// final place and turn.
void CUIManager::vStepView() {
    m_ScreenFade.vStep();
    m_Letterbox.vStep();
    if (m_Camera.bStepGlide() && m_Camera.iGlideSelect()) m_Candidates = m_Selection;
    // The camera keeps looking at its focus while no glide moves it.
    // A script camera command drives the camera through its mission queue,
    // and the follow stands aside while it does.
    if (m_Camera.bScripted()) {
        // While a script drives the camera, the follow only refreshes the focus centre and the
        // target radius for the missions; it does not place the camera itself.
        if (m_bFollowsSelection) bGetFocusBounds(m_rFocusCentre, m_Camera.fTargetRadius);
        m_Camera.vUpdMissions(1.0f, nullptr);
    } else if (!m_Camera.bGliding()) {
        if (cssBodyTransform* focus = prGetFocusBody()) m_Camera.vPlace(m_Camera.rViewEye, focus->TranslationVector);
    }
    // The player's 3D view draws through the scene's camera: it takes the player camera's place and turn.
    if (m_pScene) {
        m_pScene->Camera.vSetPosAngles(m_Camera.rViewEye, m_Camera.RotationVector);
        m_pScene->Camera.rLookAt = m_Camera.rViewLook;
    }
}

void CUIManager::vWorldHook2(bool) {
    vStepView();
    vTickTutorialMsg();
}

// --- The scripts' view services ----------------------------------------------------------------------

namespace {
// Holds no state: g_pUIManager is read at every call, so a manager may come and go between calls.
// With none, questions are answered by false, zero, null or an empty list, and commands do
// nothing. The holographic and particle calls need no manager, as they only go to the log.
class InterfaceScriptView final : public ScriptViewServices {
public:
    bool bSelectBody(cssBodyTransform* body, bool commit, bool apply) override {
        return g_pUIManager && g_pUIManager->bSelectBody(body, commit, apply);
    }
    void vSetFocusBody(cssBodyTransform* body) override {
        if (g_pUIManager) g_pUIManager->vSetFocusBody(body);
    }
    void vGetSelection(std::vector<cssBodyTransform*>& out) override {
        out = g_pUIManager ? g_pUIManager->Selection() : std::vector<cssBodyTransform*>{};
    }
    void vGetCandidates(std::vector<cssBodyTransform*>& out) override {
        out = g_pUIManager ? g_pUIManager->Candidates() : std::vector<cssBodyTransform*>{};
    }
    // The pointer leads into the manager itself and must not be kept beyond its life.
    cssCameraTransform* pViewCamera() override { return g_pUIManager ? &g_pUIManager->m_Camera : nullptr; }
    // The bodies recorded are the selected ones, by number, so the shot can outlast them. On false
    // the output has not been touched.
    bool bCaptureView(stcViewShot& out) override {
        if (!g_pUIManager) return false;
        const CUICamera& camera = g_pUIManager->m_Camera;
        out.iMode = camera.iMode;
        out.rPosition = camera.rViewEye;
        out.rAngles = camera.RotationVector;
        out.rLookAt = camera.rViewLook;
        out.bFollow = g_pUIManager->m_bFollowsSelection;
        out.aiBodies.clear();
        for (cssBodyTransform* b : g_pUIManager->Selection()) out.aiBodies.push_back(b->iBodyTransformId);
        return true;
    }
    void vGlideToBody(const stcBodyGlide& glide) override {
        if (g_pUIManager) g_pUIManager->m_Camera.vGlideToBody(glide);
    }
    void vGlideToView(const stcViewShot& view, int frames) override {
        if (!g_pUIManager) return;
        // A view whose bodies are all selected already turns the camera as fast as it moves.
        std::vector<int32_t> selected;
        for (cssBodyTransform* b : g_pUIManager->Selection()) selected.push_back(b->iBodyTransformId);
        // One body outside the selection is enough to clear this: with 3 selected, a view of 3 and
        // 7 is not quick. A view without bodies stays quick.
        bool quick = true;
        for (int32_t id : view.aiBodies)
            if (std::find(selected.begin(), selected.end(), id) == selected.end()) quick = false;
        g_pUIManager->m_Camera.vGlideToView(view, frames, quick);
        g_pUIManager->m_bFollowsSelection = static_cast<unsigned char>(view.bFollow != 0);
    }
    float fRotatedX() override { return g_pUIManager ? g_pUIManager->m_Camera.fRotatedX : 0.0f; }
    float fRotatedY() override { return g_pUIManager ? g_pUIManager->m_Camera.fRotatedY : 0.0f; }
    void vResetRotation() override {
        if (!g_pUIManager) return;
        g_pUIManager->m_Camera.fRotatedX = 0.0f;
        g_pUIManager->m_Camera.fRotatedY = 0.0f;
    }
    bool bFollowsSelection() override { return g_pUIManager && g_pUIManager->m_bFollowsSelection; }
    float fCameraDistance() override { return g_pUIManager ? g_pUIManager->m_Camera.fGetDistance() : 0.0f; }
    float fWorldRadius() override { return g_pUIManager ? g_pUIManager->m_fWorldRadius : 0.0f; }
    bool bFullMap() override { return g_pUIManager && g_pUIManager->m_bFullMap; }
    bool bWaypointMode() override { return g_pUIManager && g_pUIManager->m_bWaypointMode; }
    void vStartScreenFade(int dir, int mode, int duration, int delay) override {
        if (g_pUIManager) g_pUIManager->vStartScreenFade(dir, mode, duration, delay);
    }
    void vLetterboxOn(int mode, int duration) override {
        if (g_pUIManager) g_pUIManager->vLetterboxOn(mode, duration);
    }
    void vLetterboxOff(int mode, int duration) override {
        if (g_pUIManager) g_pUIManager->vLetterboxOff(mode, duration);
    }
    bool bIsFadeActive() override { return g_pUIManager && g_pUIManager->bIsFadeActive(); }
    void vHolographic(int operation) override { g_ViewStandinLog.holographic.push_back(operation); }
    // Reports success for each call, and logs -1 as the body's number when there is no body.
    bool bStartParticleScript(int index, cssBodyTransform* body, int identity) override {
        g_ViewStandinLog.started.push_back({index, body ? body->iBodyTransformId : -1, identity});
        return true;
    }
    void vEndParticleScripts(int identity) override { g_ViewStandinLog.ended.push_back(identity); }
};
}  // namespace

ScriptViewServices& UI_ScriptView() {
    static InterfaceScriptView view;
    return view;
}
