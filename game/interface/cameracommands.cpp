// The script camera commands: the glide, the chase and the circle of the
// player camera, their saved records and their rows in the registry.
#include "game/interface/cameracommands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "game/behaviour/commandrecord.h"
#include "game/behaviour/commandsabove.h"
#include "game/bodies/body.h"
#include "game/bodies/servers.h"
#include "game/foundation/matrix.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/interface/interface.h"
#include "game/scene/motion/transform.h"
#include "game/scene/motion/transformai_names.h"
#include "game/shell/config/settings.h"
#include "platform/math/d3dx.h"

namespace {

constexpr float kCameraDegToRad = 0.017453292f;
// The turn of a glide ends after this share of it, unless the view keeps its focus.
constexpr float kCameraTurnShare = 0.6f;
// An orbit is facing its body once the turn's quaternions agree this well.
constexpr float kCameraAlignedDot = 0.995f;
constexpr float kCameraAlignTurn = 0.05f;
constexpr float kCameraBoundsRadius = 1000.0f;

// What every glide of the one player camera shares: whether it circles the
// focus centre (a kept view that follows its bodies), whether the view keeps
// its focus, the start distance and the two unit directions it turns between.
struct CameraSetGlideState {
    bool bOrbitGlide = false;
    bool bKeepFocus = false;
    float fStartDist = 0.0f;
    D3DVECTOR rD1{0.0f, 0.0f, 0.0f};
    D3DVECTOR rD2{0.0f, 0.0f, 0.0f};
};
CameraSetGlideState s_CameraSetGlide;

// One update of a glide parameter over that many updates. A float sum of
// n steps of 1/n falls just short of 1 for about half of all n, which would
// end the glide an update late: within half a step of the end it is the end.
float fGlideStep(float t, float frames) {
    t += 1.0f / frames;
    return t >= 1.0f - 0.5f / frames ? 1.0f : t;
}

// Set and track go on while the pause word is 0 or 4; an orbit only at 0.
bool bCameraRunning(bool orbit) {
    const int pause = g_Settings.bPause;
    return pause == 0 || (!orbit && pause == 4);
}

D3DVECTOR rCameraUnit(D3DVECTOR v) {
    fNormalize(v);
    return v;
}
D3DVECTOR rCameraCross(const D3DVECTOR& a, const D3DVECTOR& b) {
    D3DVECTOR out;
    rCrossProduct(out, a, b);
    return out;
}
float fQuaternionDot(const cssQuaternion& a, const cssQuaternion& b) {
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}
cssQuaternion qOfMatrix(const D3DMATRIX& m) {
    cssQuaternion q;
    q.vFromMatrix(m);
    return q;
}
// The wanted turn on the side of `from` (negated when they point apart).
cssQuaternion qNearSide(const cssQuaternion& from, cssQuaternion wanted) {
    if (fQuaternionDot(from, wanted) < 0.0f) wanted = cssQuaternion(-wanted.w, -wanted.x, -wanted.y, -wanted.z);
    return wanted;
}
D3DMATRIX mOfQuaternion(const cssQuaternion& q) {
    D3DMATRIX m = D3DMatrixIdentity();
    q.pToMatrix(&m);
    return m;
}
// The turn that looks from `from` at `at`: rows right = (0, 1, 0) x F, up = F x right, F.
D3DMATRIX mLookFrom(const D3DVECTOR& from, const D3DVECTOR& at) {
    const D3DVECTOR f = rCameraUnit(at - from);
    const D3DVECTOR r = rCameraUnit(rCameraCross(D3DVECTOR(0.0f, 1.0f, 0.0f), f));
    const D3DVECTOR u = rCameraUnit(rCameraCross(f, r));
    D3DMATRIX m = D3DMatrixIdentity();
    m._11 = r.x, m._12 = r.y, m._13 = r.z;
    m._21 = u.x, m._22 = u.y, m._23 = u.z;
    m._31 = f.x, m._32 = f.y, m._33 = f.z;
    return m;
}

// The player camera the command drives, and its manager; null when the
// command runs on anything else.
CUICamera* pDrivenCamera(cssTransformAI* body) {
    auto* camera = dynamic_cast<CUICamera*>(body);
    if (!camera || !g_pUIManager || &g_pUIManager->m_Camera != camera) return nullptr;
    // The player camera keeps its eye in world space in every mode: the eye is its place.
    camera->Pos = camera->rViewEye;
    return camera;
}
cssBodyTransform* pLiveTarget(const cssHandle<cssWorldTransform>& h) {
    auto* b = dynamic_cast<cssBodyTransform*>(h.pGet());
    return b && !b->bDestroyed ? b : nullptr;
}
// The look-at point follows the forward axis at the view distance.
void vLookAlongForward(CUICamera& camera, float distance) {
    camera.fViewDist = distance;
    camera.vSetLookPoint(camera.Pos + camera.rForward() * distance);
}

}  // namespace

// --- The glide ------------------------------------------------------------------------------------

cssCommandCameraSet::cssCommandCameraSet(int32_t type) : cssCommand(type) {}

cssCommandCameraSet::cssCommandCameraSet(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

cssCommandCameraSet::cssCommandCameraSet(const CUICameraShot& shot, int32_t frames, bool stick)
    : cssCommand(COMMAND_CAMERA_SET), prShot(std::make_unique<CUICameraShot>(shot)), numFrames(frames),
      bStick(stick ? 1 : 0) {}

cssCommandCameraSet::cssCommandCameraSet(cssWorldTransform* body, float distance, int32_t frames, bool stick)
    : cssCommand(COMMAND_CAMERA_SET), numFrames(frames), bStick(stick ? 1 : 0) {
    dstBody.vSet(body);
    dstDist = distance;
    if (distance == kRadiusDistance && body) dstDist = body->fRadiusMax * kRadiusFactor;
}

cssCommandCameraSet::~cssCommandCameraSet() { dstBody.vSet(nullptr); }

bool cssCommandCameraSet::bRefersTo(const cssWorldTransform* object) const {
    return object && object == dstBody.pGet();
}

void cssCommandCameraSet::vStart(CUICamera& camera, CUIManager* ui) {
    CameraSetGlideState& g = s_CameraSetGlide;
    camera.bAutoTurn = 0;
    // The view distance: the way from the eye to the point it looks at.
    camera.fViewDist = Magnitude(camera.rViewLook - camera.rViewEye);
    camera.iMode = CAMERA_MODE_FREE;
    g.bOrbitGlide = false;
    g.bKeepFocus = false;
    auto aim = [&] {
        D3DVECTOR centre(0.0f, 0.0f, 0.0f);
        float radius = kCameraBoundsRadius;
        ui->bGetFocusBounds(centre, radius);
        camera.vSetTarget(centre, radius);
        camera.vSetMinDistance(1.0f);
    };
    if (!prShot) {
        cssBodyTransform* body = pLiveTarget(dstBody);
        if (bStick) {
            // The members of a group formation the body flies in, else the body.
            std::vector<cssBodyTransform*> stick;
            cssBodyTransform* parent = body->pGetParent();
            if (parent && parent->iGetFormationUsage() == 3) {
                for (int i = 0; cssBodyTransform* m = parent->pGetMemberAt(i); ++i)
                    if (m->iTransformType > 8) stick.push_back(m);
            } else {
                stick.push_back(body);
            }
            ui->vSetSelection(stick);
        }
        ui->vSetFocusSet({body});
        ui->m_bFollowsSelection = 1;
        aim();
        camera.vSetLookPoint(body->TranslationVector);
    } else if (!prShot->aiBodies.empty() && prShot->bFollow) {
        g.bOrbitGlide = true;
        std::vector<cssBodyTransform*> recorded;
        for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
            if (b && !b->bDestroyed)
                for (int32_t id : prShot->aiBodies)
                    if (b->iBodyTransformId == id) {
                        recorded.push_back(b);
                        break;
                    }
        bool inFocus = ui->m_bFollowsSelection != 0;
        const std::vector<cssBodyTransform*> focus = ui->FocusSet();
        for (cssBodyTransform* b : recorded)
            if (std::find(focus.begin(), focus.end(), b) == focus.end()) inFocus = false;
        g.bKeepFocus = inFocus;
        ui->m_bFollowsSelection = 1;
        ui->vSetFocusSet(recorded);
        aim();
        camera.vSetLookPoint(ui->m_rFocusCentre);
        g.rD1 = ui->m_rFocusCentre - camera.Pos;
        g.rD2 = prShot->rLookAt - prShot->rPosition;
        g.fStartDist = Magnitude(g.rD1);
        dstDist = Magnitude(g.rD2);
        fNormalize(g.rD1);
        fNormalize(g.rD2);
    } else {
        ui->m_bFollowsSelection = 0;
        ui->m_rFocusCentre = prShot->rLookAt;
    }
    rStart = camera.Pos;
    qStart = qOfMatrix(camera.RotationMatrix);
    fPosT = 0.0f;
    fRotT = 0.0f;
}

void cssCommandCameraSet::vPositionStep(CUICamera& camera, CUIManager* ui, cssWorldTransform* body) {
    const CameraSetGlideState& g = s_CameraSetGlide;
    const float t = bEase ? fEaseInOut(fPosT) : fPosT;
    D3DVECTOR pos;
    if (prShot && g.bOrbitGlide) {
        const float s = 1.0f - t;
        const float length = s * g.fStartDist + t * dstDist;
        D3DVECTOR u = g.bKeepFocus ? camera.rForward() : g.rD1 * s + g.rD2 * t;
        if (Magnitude(u) >= 1e-8f) fNormalize(u);
        pos = ui->m_rFocusCentre - u * length;
    } else {
        const D3DVECTOR base = prShot ? prShot->rPosition : body->TranslationVector;
        D3DVECTOR end = base;
        if (!prShot) {
            if (dstBodyOffset == D3DVECTOR(0.0f, 0.0f, 0.0f))
                end = base + rCameraUnit(rStart - base) * dstDist;
            else
                rTransformCoord(end, dstBodyOffset, body->WorldMatrix);
        }
        if (midHDist == 0.0f && midVDist == 0.0f) {
            const float t2 = 1.0f - (1.0f - t) * (1.0f - t);
            pos = rStart * (1.0f - t2) + end * t2;
        } else {
            const D3DVECTOR d = base - rStart;
            const D3DVECTOR h = rCameraUnit(rCameraCross(d, D3DVECTOR(0.0f, 1.0f, 0.0f))) * midHDist;
            const D3DVECTOR v = rCameraUnit(rCameraCross(d, D3DVECTOR(1.0f, 0.0f, 0.0f))) * midVDist;
            const D3DVECTOR mid = (base + rStart) / 2.0f + h + v;
            if (!prShot) end = base - rCameraUnit(base - mid) * dstDist;
            const std::array<D3DVECTOR, 3> keys{rStart, mid, end};
            pos = rStart;
            bSplineInterpolate(3, keys.data(), t, pos);
        }
    }
    camera.vSetEye(pos);
}

void cssCommandCameraSet::vRotationStep(CUICamera& camera, cssWorldTransform* body) {
    D3DMATRIX wanted = D3DMatrixIdentity();
    if (prShot) {
        MatrixRotateX(&wanted, prShot->rAngles.x);
        MatrixRotateY(&wanted, prShot->rAngles.y);
        MatrixRotateZ(&wanted, prShot->rAngles.z);
    } else {
        wanted = mLookFrom(camera.Pos, body->TranslationVector);
    }
    const cssQuaternion qW = qNearSide(qStart, qOfMatrix(wanted));
    cssQuaternion q = qW;
    if (fRotT != 1.0f) QuaternionSlerp(&q, bEase ? fEaseInOut(fRotT) : fRotT, qStart, qW);
    camera.vSetRotation(mOfQuaternion(q));
}

void cssCommandCameraSet::vFinish(CUICamera& camera, CUIManager* ui) {
    if (!prShot)
        camera.iMode = CAMERA_MODE_WORLD;
    else if (s_CameraSetGlide.bOrbitGlide)
        camera.iMode = prShot->iMode;
    else
        ui->vRestoreCameraShot(*prShot);
    if (bStick) ui->vSetSelection(ui->FocusSet());
    vLookAlongForward(camera, Magnitude(camera.rViewLook - camera.Pos));
}

bool cssCommandCameraSet::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    CUICamera* camera = pDrivenCamera(body);
    cssBodyTransform* target = pLiveTarget(dstBody);
    // Nothing to glide to: the kept view is missing and the body is gone.
    if (!camera || (!prShot && !target)) return true;
    CUIManager* ui = g_pUIManager;
    if (fPosT == 0.0f) vStart(*camera, ui);
    if (bCameraRunning(false)) {
        const float frames = static_cast<float>(numFrames < 1 ? 1 : numFrames);
        const float turnFrames = s_CameraSetGlide.bKeepFocus ? frames : std::ceil(kCameraTurnShare * frames);
        fPosT = fGlideStep(fPosT, frames);
        fRotT = fGlideStep(fRotT, std::max(1.0f, turnFrames));
    }
    if (prShot) {
        vRotationStep(*camera, target);
        vPositionStep(*camera, ui, target);
    } else {
        vPositionStep(*camera, ui, target);
        vRotationStep(*camera, target);
    }
    vLookAlongForward(*camera, Magnitude(camera->Pos - ui->m_rFocusCentre));
    if (fPosT < 1.0f) return false;
    vFinish(*camera, ui);
    return true;
}

namespace {
using CameraSet = cssCommandCameraSet;

// The destination block as read: the kept view, or the body, its distance and offset.
struct CameraSetDestination {
    std::unique_ptr<CUICameraShot> shot;
    cssObjectRef body;
    float dist = 0.0f;
    D3DVECTOR offset{0.0f, 0.0f, 0.0f};
};

void vDumpCameraSetDestination(const CameraSet& c, cssStream& s) {
    s << " Settings: " << int32_t{c.prShot ? 1 : 0} << "\n";
    if (c.prShot) {
        UI_vWriteCameraShot(*c.prShot, s);
        return;
    }
    s << " dstBody: " << BodyReference(dynamic_cast<const cssBodyTransform*>(c.dstBody.pGet())) << "\n";
    s << " dstDist: " << c.dstDist << "\n";
    s << " dstBodyOffset: " << c.dstBodyOffset << "\n";
}

bool bReadCameraSetDestination(const CameraSet&, cssStream& s, int, CameraSetDestination& out) {
    int32_t withShot = 0;
    if (!qel::bReadRecordLabel(s, " Settings: ")) return false;
    s >> withShot;
    if (s.bFailed()) return false;
    if (withShot != 0 && withShot != 1) {
        s.vFail("Settings %d is neither 0 nor 1", withShot);
        return false;
    }
    if (withShot) {
        out.shot = std::make_unique<CUICameraShot>();
        return UI_bReadCameraShot(s, *out.shot);
    }
    if (!qel::bReadRecordLabel(s, " dstBody: ")) return false;
    s >> out.body;
    if (!qel::bReadRecordLabel(s, " dstDist: ")) return false;
    s >> out.dist;
    if (!qel::bReadRecordLabel(s, " dstBodyOffset: ")) return false;
    s >> out.offset;
    return !s.bFailed();
}

void vTakeCameraSetDestination(CameraSet& c, CameraSetDestination& read) {
    c.prShot = std::move(read.shot);
    // A loaded glide holds its body counted, as a new one does.
    c.dstBody.vSet(c.prShot ? nullptr : pFindBodyByReference(read.body));
    c.dstDist = c.prShot ? 0.0f : read.dist;
    c.dstBodyOffset = c.prShot ? D3DVECTOR(0.0f, 0.0f, 0.0f) : read.offset;
}
}  // namespace

const qel::RecordDescription<cssCommandCameraSet>& cssCommandCameraSet::Record() {
    using C = cssCommandCameraSet;
    constexpr unsigned E = qel::kRecordEndsLine;
    static const qel::RecordDescription<C> d(
        1, CommandBaseParent<C>(true),
        {qel::held<C, CameraSetDestination>(&vDumpCameraSetDestination, &bReadCameraSetDestination,
                                            &vTakeCameraSetDestination),
         qel::field<&C::numFrames>(" numFrames: ", E), qel::field<&C::midHDist>(" midHDist", E),
         qel::field<&C::midVDist>(" midVDist", E), qel::field<&C::bStick>("")});
    return d;
}

void cssCommandCameraSet::vSave(cssStream& s) const { Record().vDump(*this, s); }

void cssCommandCameraSet::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) s.vSetFailed();
}

// --- The chase --------------------------------------------------------------------------------------

bool cssCommandCameraTrack::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    CUICamera* camera = pDrivenCamera(body);
    const cssBodyTransform* target = pLiveTarget(prTarget);
    // A chase without its body (gone, or a chase loaded from a save, which
    // keeps none) ends.
    if (!camera || !target) return true;
    g_pUIManager->m_bFollowsSelection = 0;
    camera->iMode = CAMERA_MODE_FREE;
    const D3DVECTOR at = target->TranslationVector;
    if (bCameraRunning(false)) {
        const D3DVECTOR u = rCameraUnit(at - camera->Pos);
        const D3DVECTOR wanted = at - u * fTrackDist;
        camera->vSetEye(camera->Pos * (1.0f - fMoveFactor) + wanted * fMoveFactor);
        const cssQuaternion now = qOfMatrix(camera->RotationMatrix);
        const cssQuaternion turn = qNearSide(now, qOfMatrix(mLookFrom(camera->Pos, at)));
        cssQuaternion q;
        QuaternionSlerp(&q, fTurnFactor, now, turn);
        camera->vSetRotation(mOfQuaternion(q));
    }
    vLookAlongForward(*camera, Magnitude(at - camera->Pos));
    return false;
}

// --- The circle -------------------------------------------------------------------------------------

bool cssCommandCameraOrbit::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    CUICamera* camera = pDrivenCamera(body);
    cssBodyTransform* target = pLiveTarget(prTarget);
    // A circle without its body (gone, or one loaded from a save) ends.
    if (!camera || !target) return true;
    CUIManager* ui = g_pUIManager;
    camera->iMode = CAMERA_MODE_FREE;
    const D3DVECTOR at = target->TranslationVector;
    if (bFirst) {
        bFirst = 0;
        fStartDist = Magnitude(camera->Pos - at);
        ui->vSetFocusSet({target});
        ui->m_bFollowsSelection = 1;
    }
    const float share = fTotalAngle > 0.0f ? std::fabs(fTurned) / fTotalAngle : 1.0f;
    float length = fEndDist == 0.0f ? fStartDist : fStartDist + (fEndDist - fStartDist) * share;
    const bool running = bCameraRunning(true);
    D3DVECTOR place = camera->Pos;
    if (running) {
        D3DVECTOR out = camera->Pos - at;
        if (bAligned) {
            D3DXMATRIX turn;
            const D3DXVECTOR3 axis(0.0f, 1.0f, 0.0f);
            D3DXMatrixRotationAxis(&turn, &axis, fStepAngle * kCameraDegToRad);
            out = out * turn;
        }
        place = at + rCameraUnit(out) * length;
    } else {
        length = camera->fViewDist;
    }
    camera->vSetEye(place);
    D3DMATRIX look = D3DMatrixIdentity();
    pBuildLookAtMatrix(&look, at - place, D3DVECTOR(0.0f, 1.0f, 0.0f));
    if (running && !bAligned) {
        const cssQuaternion now = qOfMatrix(camera->RotationMatrix);
        const cssQuaternion wanted = qNearSide(now, qOfMatrix(look));
        cssQuaternion q = wanted;
        if (fQuaternionDot(now, wanted) > kCameraAlignedDot)
            bAligned = 1;
        else
            QuaternionSlerp(&q, kCameraAlignTurn, now, wanted);
        camera->vSetRotation(mOfQuaternion(q));
    } else if (running) {
        camera->vSetRotation(look);
    }
    vLookAlongForward(*camera, length);
    if (!running) return false;
    fTurned += fStepAngle;
    if (std::fabs(fTurned) <= fTotalAngle) return false;
    camera->iMode = CAMERA_MODE_WORLD;
    return true;
}

// --- The kept view's stream form ----------------------------------------------------------------------

void UI_vWriteCameraShot(const CUICameraShot& shot, cssStream& s) {
    s << int32_t{3} << "\n";
    s << "\n Camera: \n";
    s << shot.iMode << " " << shot.rPosition << " " << shot.rAngles << " " << shot.fFOV << " ";
    s << static_cast<int32_t>(shot.aiBodies.size()) << " " << shot.bFollow << shot.rLookAt;
    for (int32_t id : shot.aiBodies) s << id << "\n";
}

bool UI_bReadCameraShot(cssStream& s, CUICameraShot& out) {
    int32_t version = 0;
    s >> version;
    if (s.bFailed()) return false;
    bCheckSaveVersion(version, 3);
    CUICameraShot read;
    int32_t count = 0;
    if (!qel::bReadRecordLabel(s, "\n Camera: \n")) return false;
    s >> read.iMode >> read.rPosition >> read.rAngles >> read.fFOV >> count;
    if (version >= 2) s >> read.bFollow >> read.rLookAt;
    if (s.bFailed()) return false;
    if (count < 0 || count > kCameraShotMaxBodies) {
        s.vFail("a kept view of %d bodies", count);
        return false;
    }
    read.aiBodies.resize(static_cast<size_t>(count));
    for (int32_t& id : read.aiBodies) {
        if (version >= 3) {
            s >> id;
        } else {
            // Older views kept object references, of which the number stays.
            cssObjectRef ref;
            s >> ref;
            id = ref.iId;
        }
    }
    if (s.bFailed()) return false;
    out = std::move(read);
    return true;
}

// --- The rows ---------------------------------------------------------------------------------------

namespace {

// The glide of ORDER_CAMERA_SET: toward a body when the third value is not
// 0 (the first the body, the second the distance, the third the frames),
// else to the kept view of the first value over the second's frames.
cssCommand* prMakeCameraSet(const cssTargetArg& a1, const cssTargetArg& a2, const cssTargetArg& a3) {
    if (a3.iValue() != 0)
        return new cssCommandCameraSet(a1.pObject(), static_cast<float>(a2.iValue()), a3.iValue(), false);
    static const CUICameraShot kNoView;
    const CUICameraShot* shot = a1.pCameraShot();
    return new cssCommandCameraSet(shot ? *shot : kNoView, a2.iValue(), false);
}

class InterfaceCommandClasses final : public CommandClassesAbove {
public:
    InterfaceCommandClasses() {
        vRow(COMMAND_CAMERA_SET, "cssCommandCameraSet", POOL_CAMERA_SET, &MakeLoadedCommand<cssCommandCameraSet>);
        vRow(COMMAND_CAMERA_TRACK, "cssCommandCameraTrack", POOL_CAMERA_TRACK,
             &MakeLoadedCommand<cssCommandCameraTrack>);
        vRow(COMMAND_CAMERA_ORBIT, "cssCommandCameraOrbit", POOL_CAMERA_ORBIT,
             &MakeLoadedCommand<cssCommandCameraOrbit>);
    }
    const CommandRow* pCommandRow(int32_t type) const override {
        for (const CommandRow& r : m_Rows)
            if (r.iType == type) return &r;
        return nullptr;
    }
    cssCommand* prMakeOrderCommand(int32_t orderType, const cssTargetArg& a1, const cssTargetArg& a2,
                                   const cssTargetArg& a3, cssTransformAI*) override {
        switch (orderType) {
            case ORDER_CAMERA_SET: return prMakeCameraSet(a1, a2, a3);
            case ORDER_CAMERA_TRACK: return new cssCommandCameraTrack();
            case ORDER_CAMERA_ORBIT: return new cssCommandCameraOrbit();
            default: return nullptr;
        }
    }

private:
    void vRow(int32_t type, const char* cls, int32_t pool, CommandLoadConstructor make) {
        CommandRow& r = m_Rows[m_iRows++];
        r = MissionRegistry().rCommandRow(type);
        r.pcClass = cls;
        r.iPool = pool;
        r.pMake = make;
        r.eRecord = SavedRecord::Own;
    }
    std::array<CommandRow, 3> m_Rows{};
    int m_iRows = 0;
};

}  // namespace

void UI_vInstallCameraCommands() {
    static InterfaceCommandClasses classes;
    qel::Installed<CommandClassesAbove>::install(&classes);
}
