/*
 * Keeps a camera placed around a target in one of seven modes and derives the view matrix and the
 * world eye from it. The mode decides what the local transform means: a world position, an offset
 * from the target, or a distance behind the target along the camera's own z. A motion step runs
 * the missions, then vPlace and vUpdView turn local state into Pos and into the eye, direction and
 * up vectors. Switching modes rewrites the local state from Pos, so Pos has to be current first.
 * Drawing is handed to the installed CameraRenderer, and loading keeps mode and field of view in
 * range.
 */
#include "game/scene/camera.h"

#include "game/foundation/record.h"

#include "game/foundation/installed.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/projection.h"
#include "game/scene/motion/orbit.h"
#include "game/scene/motion/sceneconfig.h"
#include "game/foundation/dxmath.h"

namespace {
// Row vector times the 3x3 block.
D3DVECTOR times(const D3DVECTOR& v, const D3DMATRIX& m) {
    D3DVECTOR out;
    return vRotateVector(m, out, v);
}
// Undoes times() for a pure rotation, whose transpose is its inverse. vWorldToLocal relies on this
// to reverse vLocalToWorld.
D3DVECTOR timesTransposed(const D3DVECTOR& v, const D3DMATRIX& m) {
    D3DVECTOR out;
    return rRotateVector(m, out, v);
}
}  // namespace

// The direction is worked out from the two points before the matrix is built, because
// vUpdViewMatrix reads rDir and not rLookAt.
cssVisualization::cssVisualization(const D3DVECTOR& eye, const D3DVECTOR& lookAt, const D3DVECTOR& up)
    : rEye(eye), bDefaultView(0), rLookAt(lookAt), rUp(up) {
    rDir = lookAt - eye;
    fNormalize(rDir);
    vUpdViewMatrix();
}

// Built from direction, eye and up with no roll. Changing rLookAt alone therefore leaves the
// matrix as it was.
void cssVisualization::vUpdViewMatrix() { DXMath_pSetViewMatrixWithRoll(&mView, &rDir, &rEye, &rUp, 0.0f); }

cssCameraTransform::cssCameraTransform(cssWorldTransform* target, int) : cssTransformAI(0, 1) {
    iTransformType = TRANSFORMTYPE_CAMERATRANSFORM;
    sDetailFlags = 0;
    iMode = g_SceneConfig.cam_mode;
    // Mode -1 asks for the configured mode, and 5.0 scales the distance: with cam_dis 2 and a
    // target radius of 10 the camera stands 100 away. With no target, vSetup falls back to free
    // mode at distance 10.
    vSetup(target, -1, 5.0f);
    fRotInc = 1.0f;
    fTrnInc = 2.0f;
}

cssCameraTransform::~cssCameraTransform() = default;

void cssCameraTransform::vHoldTarget(cssWorldTransform* target) { prTarget.vSet(target); }

// Turns the camera free while keeping its current view. A target that is destroyed but still
// readable goes through the normal mode switch, which gets it as an argument because prGetTarget
// would lead back here.
void cssCameraTransform::vLoseTarget() {
    cssWorldTransform* t = prTarget.pGet();
    if (iMode != CAMERA_MODE_FREE) {
        if (t) {
            vSwitchMode(CAMERA_MODE_FREE, t);  // its last state is still readable
        } else {
            // Deleted before the camera saw it go: keep the last view built.
            D3DVECTOR right, up;
            // Rebuilds an orthogonal frame from the last direction and up vector. With up (0,1,0)
            // and direction (0,0,1), right becomes (1,0,0) and up comes out as (0,1,0) again.
            rCrossProduct(right, rUp, rDir);
            // If up and direction are parallel the product has no length, so the old rotation
            // stays and just the position and mode change.
            if (fNormalize(right) > 1e-8f) {
                rCrossProduct(up, rDir, right);
                RotationMatrix = D3DMatrixIdentity();
                RotationMatrix._11 = right.x, RotationMatrix._12 = right.y, RotationMatrix._13 = right.z;
                RotationMatrix._21 = up.x, RotationMatrix._22 = up.y, RotationMatrix._23 = up.z;
                RotationMatrix._31 = rDir.x, RotationMatrix._32 = rDir.y, RotationMatrix._33 = rDir.z;
                // The matrix was written directly, so the identity flag must be cleared and the
                // angles read back from it. Otherwise a later rebuild from the angles would lose
                // this orientation.
                cssRotation::bIsIdentity = 0;
                vGetEulerAngles(&RotationVector, EULER_XYZ_R);
                rAnglesOld = RotationVector;
            }
            vSetLocalPosition(Pos);
            iMode = CAMERA_MODE_FREE;
            // Matches the XYZ order of the angles just extracted; 1 would rebuild them in YXZ
            // order.
            iRotationMode = 0;
        }
    }
    prTarget.vReset();
}

// More than a getter: when a target that was set is gone or destroyed, this call switches the
// camera to free mode and rewrites its local state. Callers should read iMode, the rotation and
// the position after it, not before.
cssWorldTransform* cssCameraTransform::prGetTarget() {
    if (prTarget.bWasSet() && (!prTarget || prTarget->bDestroyed)) vLoseTarget();
    return prTarget.pGet();
}

const char* cssCameraTransform::pGetModeName(int mode) {
    switch (mode) {
        case CAMERA_MODE_FREE: return "CAMERA_MODE_FREE";
        case CAMERA_MODE_FREE_REL: return "CAMERA_MODE_FREE_REL";
        case CAMERA_MODE_TRACK: return "CAMERA_MODE_TRACK";
        case CAMERA_MODE_PLAN: return "CAMERA_MODE_PLAN";
        case CAMERA_MODE_WORLD: return "CAMERA_MODE_WORLD";
        case CAMERA_MODE_FLYBY: return "CAMERA_MODE_FLYBY";
        case CAMERA_MODE_FLYBY_YUP: return "CAMERA_MODE_FLYBY_YUP";
        default: return nullptr;
    }
}

void cssCameraTransform::vSetLocalPosition(const D3DVECTOR& p) { vSetWorldPosition(*this, p); }

// The same three angles give different matrices in the two orders, so iRotationMode has to agree
// with the order the angles were made for.
void cssCameraTransform::vRebuildRotation() {
    if (iRotationMode == 1)
        vUpdRotationMatrixYXZ();
    else
        vUpdRotationMatrix();
}

// Starts the camera afresh on a target. A destroyed target counts as none and gives a free camera.
void cssCameraTransform::vSetup(cssWorldTransform* target, int mode, float distFactor) {
    vHoldTarget(target && !target->bDestroyed ? target : nullptr);
    if (!prTarget) {
        iRotationMode = 0;
        fViewDist = 10.0f;
        iMode = CAMERA_MODE_FREE;
    } else {
        const cssWorldTransform& t = *prTarget.pGet();
        fViewDist = g_SceneConfig.cam_dis * t.fRadiusMax * distFactor;
        // A negative argument means the configured mode, and the result is then forced into 0 to
        // 6: 9 becomes 0, and a configured -2 becomes 6.
        if (mode < 0) mode = g_SceneConfig.cam_mode;
        if (mode > 6) mode = 0;
        if (mode < 0) mode = 6;
        iMode = mode;
        D3DVECTOR a(g_SceneConfig.cam_pitch, g_SceneConfig.cam_yaw, g_SceneConfig.cam_roll);
        // These modes keep their rotation in world axes, so the target's angles are added to start
        // out facing its way. Track and plan apply the target's rotation later, when the view is
        // built, and world mode ignores it.
        if (mode == 0 || mode == 1 || mode == 5 || mode == 6) a += t.RotationVector;
        a = D3DVECTOR(fWrapAngle(a.x), fWrapAngle(a.y), fWrapAngle(a.z));
        RotationVector = a;
        rAnglesOld = a;
        iRotationMode = (mode == 3 || mode == 4) ? 1 : 0;
        vRebuildRotation();
        const D3DVECTOR back(0.0f, 0.0f, -fViewDist);
        if (mode == 0) {
            const D3DVECTOR p = t.TranslationVector + back;
            vSetLocalPosition(p);
            Pos = p;
        } else if (mode <= 4) {
            // Modes 1 to 4 store a position relative to the target, so the bare distance goes in
            // and vPlace works out Pos. Modes 0, 5 and 6 store a world position, so they add the
            // target's position and can set Pos at once.
            vSetLocalPosition(back);
        } else {
            const D3DVECTOR p = t.TranslationVector + back;
            vSetLocalPosition(p);
            Pos = p;
        }
    }
    vUpdate(1.0f, nullptr);
}

// Steps the transform AI just for a free camera whose current command is COMMAND_FREE. An empty
// queue does nothing here, although vUpdMotion treats it as COMMAND_FREE.
void cssCameraTransform::vUpdAI() {
    if (iMode != CAMERA_MODE_FREE && iMode != CAMERA_MODE_FREE_REL) return;
    const cssCommand* head = pGetCurrentCommand();
    if (head && head->iType == COMMAND_FREE) cssTransformAI::vUpd(1.0f);
}

// Local z is the source and fViewDist follows it: z = -50 gives 50. At z = 3 the camera would have
// passed its target, so it is put back to z = -0.1, and speed and acceleration are cleared so that
// they don't carry it through again.
void cssCameraTransform::vClampViewDist() {
    fViewDist = -TranslationVector.z;
    if (fViewDist < 0.1f) {
        fViewDist = 0.1f;
        TranslationVector.z = -0.1f;
        vUpdTranslationMatrix();
        rTranslationSpeed = D3DVECTOR(0.0f, 0.0f, 0.0f);
        rTranslationAccel = D3DVECTOR(0.0f, 0.0f, 0.0f);
    }
}

D3DVECTOR cssCameraTransform::rOrbitEye(const cssWorldTransform& t) const {
    // The eye rides an orbit about its target: the camera's own frame laid
    // about the target, the view distance behind the way it looks.
    cssOrbit orbit(1, 0, -1.0f);
    // The negative distance puts the eye behind the view direction. For an unrotated camera and
    // target, with the target at (100,0,0) and a distance of 50, the eye is at (100,0,-50).
    orbit.vSetDistance(-fViewDist);
    orbit.RotationMatrix = RotationMatrix;
    D3DVECTOR out;
    return ::vTransformPoint(t, out, orbit.rOffset());  // target position + offset x Rt
}

// Works out Pos, the eye in world space, from the local state. Without a target the camera is
// placed as if free, whatever iMode says, so the other cases can rely on t.
void cssCameraTransform::vPlace(cssWorldTransform* t) {
    const int mode = t ? iMode : CAMERA_MODE_FREE;
    switch (mode) {
        case CAMERA_MODE_FREE: Pos = TranslationVector; break;
        case CAMERA_MODE_FREE_REL: Pos = t->TranslationVector + TranslationVector; break;
        case CAMERA_MODE_TRACK:
        case CAMERA_MODE_PLAN:
            // Has to come first, since rOrbitEye reads the fViewDist set here.
            vClampViewDist();
            Pos = rOrbitEye(*t);
            break;
        case CAMERA_MODE_WORLD:
            vClampViewDist();
            // Row 2 is the camera's forward axis. The target's rotation plays no part, so the
            // camera follows the target's position without swinging round as it turns.
            Pos = t->TranslationVector + rMatrixRow(RotationMatrix, 2) * -fViewDist;
            break;
        case CAMERA_MODE_FLYBY:
        case CAMERA_MODE_FLYBY_YUP: {
            // The camera stays put and turns to watch the target, so the distance is measured and
            // not kept.
            fViewDist = Magnitude(t->TranslationVector - TranslationVector);
            Pos = TranslationVector;
            D3DVECTOR fwd = t->TranslationVector - Pos;
            // A camera exactly on its target has no direction to normalize, so it looks along +z.
            if (bIsNullVector(fwd))
                fwd = D3DVECTOR(0.0f, 0.0f, 1.0f);
            else
                fNormalize(fwd);
            // FLYBY carries on the camera's present up vector and with it any roll; FLYBY_YUP
            // holds to the world's y axis.
            const D3DVECTOR up = mode == CAMERA_MODE_FLYBY ? rMatrixRow(RotationMatrix, 1) : D3DVECTOR(0.0f, 1.0f, 0.0f);
            vSetLookDirection(RotationMatrix, fwd, up, true);
            break;
        }
        default: break;
    }
}

// Steps the camera and then refreshes Pos by the rule of its mode. The target is fetched first
// because losing it turns the mode to free, which the next test must see.
void cssCameraTransform::vUpdMotion(float dt, D3DMATRIX* frame) {
    cssWorldTransform* t = prGetTarget();
    if (iMode == CAMERA_MODE_FREE || iMode == CAMERA_MODE_FREE_REL || !t) {
        vUpdMissions(dt, frame);
        // Asked again in case the target was lost during the step; vPlace takes null as free.
        vPlace(prGetTarget());
        return;
    }
    const cssCommand* head = pGetCurrentCommand();
    // An empty queue counts as COMMAND_FREE, so head is not null in the orbit branch below.
    const int type = head ? head->iType : COMMAND_FREE;
    // While paused, a camera under orders brakes and steps its plain motion, bypassing the
    // missions. A camera on COMMAND_FREE still moves during a pause.
    if ((g_SceneConfig.bPause & 1) && type != COMMAND_FREE) {
        cssTranslation::vBrake();
        cssWorldTransform::vUpdMotion(dt, frame);
        vUpdView();
        vPlace(t);
    } else if (type == COMMAND_FREE) {
        vUpdMissions(dt, frame);
        vUpdView();
        vPlace(prGetTarget());
    } else if (type == COMMAND_ORBIT || type == COMMAND_ORBIT_POSsnap_FACEno) {
        // With a facing flag of 0 the camera is pointed at its target here, ahead of the step, so
        // that the step starts from the new angles.
        if (head->iGetFacingFlag() == 0) {
            D3DVECTOR a;
            rGetAnglesToVector(a, t->TranslationVector - TranslationVector);
            RotationVector = D3DVECTOR(fWrapAngle(a.x), fWrapAngle(a.y), fWrapAngle(a.z));
        }
        vUpdMissions(dt, frame);
        Pos = rOrbitEye(*t);
    } else {
        vUpdMissions(dt, frame);
        // The mode is read again because the step may have set the camera free, and then the orbit
        // position no longer applies.
        if (iMode != CAMERA_MODE_FREE && iMode != CAMERA_MODE_FREE_REL) Pos = rOrbitEye(*t);
    }
}

// Rebuilds the world matrix, then the view vectors and the view matrix by mode.
void cssCameraTransform::vUpdView() {
    vUpdWorldMatrix();
    cssWorldTransform* t = prGetTarget();
    // Read after prGetTarget, which may have rebuilt the rotation on losing the target.
    const D3DVECTOR fwd = rMatrixRow(RotationMatrix, 2), up = rMatrixRow(RotationMatrix, 1);
    const D3DVECTOR& P = TranslationVector;
    // A mode that needs a target but has none becomes -1, which keeps the previous view vectors
    // and view matrix.
    const int mode = (t || iMode == CAMERA_MODE_FREE) ? iMode : -1;
    switch (mode) {
        case CAMERA_MODE_FREE:
            rDir = fwd;
            // Free cameras have no target to look at, so a point 1000 ahead stands in: from
            // (0,0,5) facing +z it is (0,0,1005).
            rLookAt = P + fwd * 1000.0f;
            rUp = up;
            rEye = P;
            break;
        case CAMERA_MODE_FREE_REL:
            rDir = fwd;
            rEye = t->TranslationVector + P;
            rLookAt = rEye + fwd * 1000.0f;
            rUp = up;
            break;
        case CAMERA_MODE_TRACK:
        case CAMERA_MODE_PLAN:
            // In track and plan the camera's axes are held in the target's frame, so the target's
            // rotation is applied to bring them into world space.
            rDir = times(fwd, t->RotationMatrix);
            rLookAt = t->TranslationVector;
            rUp = times(up, t->RotationMatrix);
            rEye = rOrbitEye(*t);
            break;
        case CAMERA_MODE_WORLD:
            rDir = fwd;
            rLookAt = t->TranslationVector;
            rUp = up;
            rEye = t->TranslationVector - fwd * fViewDist;
            break;
        case CAMERA_MODE_FLYBY:
        case CAMERA_MODE_FLYBY_YUP:
            // Faces the target as of the last vPlace, which does the turning for the flyby modes.
            rDir = fwd;
            rLookAt = t->TranslationVector;
            rUp = up;
            rEye = P;
            break;
        default: return;  // only the matrices are rebuilt
    }
    vUpdViewMatrix();
}

// Applies the camera's rotation, then in track and plan the target's, then adds Pos. That order
// matters, as the camera's rotation is relative to the target there. A mode outside the table
// leaves the point untouched.
void cssCameraTransform::vLocalToWorld(D3DVECTOR* p) {
    cssWorldTransform* t = prGetTarget();
    D3DVECTOR v = times(*p, RotationMatrix);
    switch (iMode) {
        case CAMERA_MODE_TRACK:
        case CAMERA_MODE_PLAN:
            if (t) v = times(v, t->RotationMatrix);
            [[fallthrough]];
        case CAMERA_MODE_FREE:
        case CAMERA_MODE_FREE_REL:
        case CAMERA_MODE_WORLD:
        case CAMERA_MODE_FLYBY:
        case CAMERA_MODE_FLYBY_YUP: *p = v + Pos; break;
        default: break;
    }
}

D3DVECTOR cssCameraTransform::rLocalToWorld(const D3DVECTOR& p) {
    D3DVECTOR v = p;
    vLocalToWorld(&v);
    return v;
}

// Reverses vLocalToWorld step by step in the opposite order. With no rotation and Pos at
// (0,0,-50), the world origin becomes (0,0,50), straight ahead.
void cssCameraTransform::vWorldToLocal(D3DVECTOR* p) {
    if (iMode < CAMERA_MODE_FREE || iMode > CAMERA_MODE_FLYBY_YUP) return;
    cssWorldTransform* t = prGetTarget();
    D3DVECTOR v = *p - Pos;
    if ((iMode == CAMERA_MODE_TRACK || iMode == CAMERA_MODE_PLAN) && t) v = timesTransposed(v, t->RotationMatrix);
    *p = timesTransposed(v, RotationMatrix);
}

D3DVECTOR cssCameraTransform::rWorldToLocal(const D3DVECTOR& p) {
    D3DVECTOR v = p;
    vWorldToLocal(&v);
    return v;
}

// Wraps at both ends so that stepping by one cycles through the modes: 7 becomes 0 and -1 becomes
// 6. Unlike in vSetup, a negative number does not mean the configured mode.
void cssCameraTransform::vSetMode(int n) {
    if (n > 6) n = 0;
    if (n < 0) n = 6;
    vSwitchMode(n, prGetTarget());
}

// Converts rotation, angles and local position from the old mode's meaning to the new one's.
// Asking for the present mode changes nothing.
void cssCameraTransform::vSwitchMode(int n, cssWorldTransform* t) {
    if (n > 6) n = 0;
    if (n < 0) n = 6;
    if (n == iMode) return;
    // The other modes are all defined by a target, so without one the request is dropped and the
    // old mode stays.
    if (n != CAMERA_MODE_FREE && !t) return;
    const int from = iMode;
    const D3DVECTOR position = TranslationVector;
    // From the free modes the eye is the local position (mode 0) or the
    // target plus the offset (mode 1); distances are measured from the eye.
    auto eyeDist = [&]() {
        // For FREE_REL this comes down to the length of the offset: (0,3,-4) gives 5.
        const D3DVECTOR eye = (from == CAMERA_MODE_FREE_REL && t) ? t->TranslationVector + position : position;
        return Magnitude(t->TranslationVector - eye);
    };
    // Takes a world rotation into the target's frame by multiplying with the target's transposed
    // matrix; absolute() is the way back.
    auto relative = [&]() {
        D3DMATRIX tt;
        t->vGetTransposed(&tt);
        vMultiply3(tt);
    };
    auto absolute = [&]() { vMultiply3(t->RotationMatrix); };
    // Reads the angles out of the rotation matrix, so it has to follow relative() or absolute()
    // where either is used.
    auto angles = [&](int code) { vGetEulerAngles(&RotationVector, code); };
    // Puts the camera at -fViewDist on local z, the form vClampViewDist reads back, so a newly
    // measured distance has to be stored before the call.
    auto back = [&]() { vSetLocalPosition(D3DVECTOR(0.0f, 0.0f, -fViewDist)); };
    auto resetRotation = [&]() {
        RotationVector = D3DVECTOR(0.0f, 0.0f, 0.0f);
        rAnglesOld = RotationVector;
        RotationMatrix = D3DMatrixIdentity();
        cssRotation::bIsIdentity = 1;
    };
    const bool toFlyby = n == CAMERA_MODE_FLYBY || n == CAMERA_MODE_FLYBY_YUP;
    const bool fromFlyby = from == CAMERA_MODE_FLYBY || from == CAMERA_MODE_FLYBY_YUP;

    if (from == CAMERA_MODE_FREE || from == CAMERA_MODE_FREE_REL || fromFlyby) {
        const int f = fromFlyby ? 5 : from;
        if (n == CAMERA_MODE_FREE) {
            if (f == CAMERA_MODE_FREE_REL) {
                fViewDist = eyeDist();
                vSetLocalPosition(Pos);
            }  // 5, 6 -> 0: mode only
        } else if (n == CAMERA_MODE_FREE_REL) {
            fViewDist = eyeDist();
            // Turns the world eye into an offset: Pos (110,0,0) with the target at (100,0,0) gives
            // (10,0,0).
            vSetLocalPosition(Pos - t->TranslationVector);
        } else if (n == CAMERA_MODE_TRACK) {
            relative();
            angles(EULER_XYZ_R);
            back();
        } else if (n == CAMERA_MODE_PLAN) {
            relative();
            angles(EULER_YXZ_R);
            fViewDist = eyeDist();
            back();
        } else if (n == CAMERA_MODE_WORLD) {
            angles(EULER_YXZ_R);
            // Dropping the roll keeps the horizon level in world mode.
            RotationVector.z = 0.0f;
            fViewDist = eyeDist();
            back();
        } else if (toFlyby && !fromFlyby) {
            angles(EULER_YXZ_R);
            if (n == CAMERA_MODE_FLYBY_YUP) RotationVector.z = 0.0f;
            fViewDist = eyeDist();
            vSetLocalPosition(Pos);
        }  // between the two flyby modes: mode only
    } else if (from == CAMERA_MODE_TRACK) {
        if (n == CAMERA_MODE_FREE || toFlyby) {
            // The rotation was relative to the target, so the target's is multiplied in to keep
            // the camera facing the same way once it stands in world axes. Pos, the eye so far,
            // becomes the local position.
            absolute();
            angles(EULER_XYZ_R);
            vSetLocalPosition(Pos);
        } else if (n == CAMERA_MODE_FREE_REL) {
            absolute();
            angles(EULER_XYZ_R);
            vSetLocalPosition(Pos - t->TranslationVector);
        } else if (n == CAMERA_MODE_PLAN) {
            // Track and plan share the target's frame and the distance layout, so just the angles
            // are re-read, in the order plan rebuilds them.
            angles(EULER_YXZ_R);
        } else if (n == CAMERA_MODE_WORLD) {
            // World mode starts square to the world axes, at the distance already held; the old
            // viewing direction is not kept.
            resetRotation();
        }
    } else if (from == CAMERA_MODE_PLAN) {
        if (n == CAMERA_MODE_FREE || toFlyby) {
            absolute();
            angles(EULER_XYZ_R);
            rAnglesOld = RotationVector;
            vSetLocalPosition(Pos);
        } else if (n == CAMERA_MODE_FREE_REL) {
            absolute();
            angles(EULER_XYZ_R);
            rAnglesOld = RotationVector;
            vSetLocalPosition(Pos - t->TranslationVector);
        } else if (n == CAMERA_MODE_WORLD) {
            resetRotation();
        }  // to TRACK: mode only
    } else if (from == CAMERA_MODE_WORLD) {
        if (n == CAMERA_MODE_FREE || toFlyby) {
            // World mode's rotation is already in world axes, so no absolute() is needed here.
            angles(EULER_YXZ_R);
            vSetLocalPosition(Pos);
        } else if (n == CAMERA_MODE_FREE_REL) {
            angles(EULER_YXZ_R);
            vSetLocalPosition(Pos - t->TranslationVector);
        } else if (n == CAMERA_MODE_TRACK) {
            relative();
            const D3DVECTOR c = RotationVector, ta = t->RotationVector;
            RotationVector = D3DVECTOR(fWrapAngle(c.x - ta.x), fWrapAngle(c.y - ta.y), fWrapAngle(c.z - ta.z));
        } else if (n == CAMERA_MODE_PLAN) {
            relative();
            angles(EULER_YXZ_R);
        }
    }
    iMode = n;
    // Plan and world rebuild their matrix in YXZ order, the others in XYZ. vRebuildRotation and
    // vSetPosAngles go by this.
    iRotationMode = (n == CAMERA_MODE_PLAN || n == CAMERA_MODE_WORLD) ? 1 : 0;
}

void cssCameraTransform::vCopyFrom(const cssCameraTransform& o) {
    // transform parts
    vCopyTranslation(o);
    vCopyRotation(o);
    vCopyScaling(o);
    WorldMatrix = o.WorldMatrix;
    // transform AI
    missions = o.missions;
    // view part
    static_cast<cssVisualization&>(*this) = o;
    // camera fields
    iMode = o.iMode;
    fViewDist = o.fViewDist;
    Pos = o.Pos;
    // The cast is needed because prGetTarget is not const: it can set the source camera free if
    // its target is gone.
    vHoldTarget(const_cast<cssCameraTransform&>(o).prGetTarget());
}

// The base is set up without a target, which makes a free camera; its position is then replaced by
// one cam_dis back from the origin.
cssCamera::cssCamera() : cssCameraTransform(nullptr, 1) {
    vSetLocalPosition(D3DVECTOR(0.0f, 0.0f, -g_SceneConfig.cam_dis));
    Pos = D3DVECTOR(0.0f, 0.0f, 0.0f);
    fFOV = g_SceneConfig.field_of_vision;
    bInInterior = 0;
}

// The angles are read in the order of the present mode, so the same numbers can face another way
// in plan or world mode.
void cssCamera::vSetPosAngles(const D3DVECTOR& position, const D3DVECTOR& angles) {
    vSetLocalPosition(position);
    RotationVector = angles;
    rAnglesOld = angles;
    if (iRotationMode == 1)
        vUpdRotationMatrixYXZ();
    else
        vUpdRotationMatrix();
}

void cssCamera::vCopy(const cssCamera& other) {
    vCopyFrom(other);
    fFrontClip = other.fFrontClip;
    fFOV = other.fFOV;
    bInInterior = other.bInInterior;
}

// A negative value asks for the configured field of view. The limits are applied afterwards, so
// they hold for the configured value too.
void cssCamera::vSetFOV(float f) {
    if (f < 0.0f) f = g_SceneConfig.field_of_vision;
    if (f < kFOVMin) f = kFOVMin;
    if (f > kFOVMax) f = kFOVMax;
    fFOV = f;
}

// The change is in degrees while fFOV is in radians: 10 adds about 0.1745. Zero is not "no change"
// but a return to the configured value.
void cssCamera::vChangeFOV(float degrees) {
    if (degrees == 0.0f)
        vSetFOV(-1.0f);
    else
        vSetFOV(fFOV + degrees * 0.017453292f);
}

namespace {
// Dump and load share this one description, so a change to the field list alters both. The local
// static is built on the first call, which avoids depending on the order in which globals are set
// up.
const qel::RecordDescription<cssCameraTransform>& CameraTransformRecord() {
    using C = cssCameraTransform;
    using qel::field;
    static const qel::RecordDescription<C> d =
        qel::RecordDescription<C>(1, qel::partParent<C, cssWorldTransform>(&cssWorldTransform::Record, false),
                                  {field<&C::iMode>(" iMode: "), field<&C::fViewDist>(" fViewDist: "),
                                   field<&C::Pos>(" Pos: ", qel::kRecordEndsLine)})
            .lead(" ");
    return d;
}

// The camera transform's record read whole (nothing changes), and taken
// with its mode kept inside the table.
bool bReadCameraTransform(const cssCameraTransform& o, cssStream& s, qel::RecordRead& out) {
    return CameraTransformRecord().bRead(const_cast<cssCameraTransform&>(o), s, out);
}

void vTakeCameraTransform(cssCameraTransform& c, qel::RecordRead& read) {
    CameraTransformRecord().vTake(c, read);
    // a mode from outside the table would reach no placement rule
    if (c.iMode < CAMERA_MODE_FREE || c.iMode > CAMERA_MODE_FLYBY_YUP) c.iMode = CAMERA_MODE_FREE;
}

const qel::RecordDescription<cssCamera>& CameraRecord() {
    using C = cssCamera;
    static const qel::RecordDescription<C> d = [] {
        qel::RecordParent<C> parent = qel::partParent<C, cssCameraTransform>(&CameraTransformRecord, false);
        // Replaces the plain handling of the parent part with the read and take pair above, so
        // that a cssCamera load gets the same mode check as a cssCameraTransform load.
        parent.vHold<qel::RecordRead>(
            [](const C& o, cssStream& s, qel::RecordRead& out) { return bReadCameraTransform(o, s, out); },
            [](C& o, qel::RecordRead& read) { vTakeCameraTransform(o, read); });
        parent.dumpAfter = [](const C&, cssStream& s) { s << "==   End Camera\n"; };
        return qel::RecordDescription<C>(1, parent, {qel::field<&C::fFOV>("== Begin Camera:FOV ")});
    }();
    return d;
}
}  // namespace

void cssCameraTransform::vDump(cssStream& s) { CameraTransformRecord().vDump(*this, s); }

// Reads the whole record aside first and takes it over just when that worked, so a broken stream
// marks itself failed and leaves the camera as it was.
void cssCameraTransform::vLoad(cssStream& s) {
    qel::RecordRead read;
    if (!bReadCameraTransform(*this, s, read)) {
        s.vSetFailed();
        return;
    }
    vTakeCameraTransform(*this, read);
}

void cssCamera::vDump(cssStream& s) { CameraRecord().vDump(*this, s); }

void cssCamera::vLoad(cssStream& s) {
    if (!CameraRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // Unlike in vSetFOV, a negative value from the stream ends at the lower limit and not at the
    // configured default.
    if (!(fFOV >= kFOVMin)) fFOV = kFOVMin;  // NaN too
    if (fFOV > kFOVMax) fFOV = kFOVMax;
}

// The camera passes itself and the arguments on to whichever renderer is installed, so drawing can
// be replaced without touching the camera, as a test does to record frames.
void cssCamera::vRenderWorld(cssScene* scene, cssNode* bodies) {
    qel::Installed<CameraRenderer>::get().vRenderWorld(*this, scene, bodies);
}

void cssCamera::vRenderFrame(cssScene* scene, cssBody* body) {
    qel::Installed<CameraRenderer>::get().vRenderFrame(*this, scene, body);
}

cssNode* cssCamera::pCollectDrawBodies(cssScene* scene, cssNode* bodies) {
    return qel::Installed<CameraRenderer>::get().pCollectDrawBodies(*this, scene, bodies);
}
