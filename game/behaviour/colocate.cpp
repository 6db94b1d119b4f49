#include "game/behaviour/colocate.h"

#include "game/behaviour/attack.h"
#include "game/behaviour/defendcommands.h"
#include "game/bodies/servers.h"
#include "game/foundation/profiler.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"

namespace {
bool bIsZero(const D3DVECTOR& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// A row vector turned by a rotation matrix (its rows are the local axes).
D3DVECTOR rTurn(const D3DVECTOR& v, const D3DMATRIX& r) {
    return D3DVECTOR(v.x * r._11 + v.y * r._21 + v.z * r._31, v.x * r._12 + v.y * r._22 + v.z * r._32,
                     v.x * r._13 + v.y * r._23 + v.z * r._33);
}
}  // namespace

cssCommandColocate::cssCommandColocate(int32_t type, cssWorldTransform* move, cssWorldTransform* face,
                                       int32_t saveRef, cssTransformAI*)
    : cssCommand(type), bSaveRef(saveRef ? 1 : 0) {
    vHold(move, face);
}

cssCommandColocate::cssCommandColocate(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

cssCommandColocate::~cssCommandColocate() {
    m_Move.vReset();
    m_Face.vReset();
}

void cssCommandColocate::vHold(cssWorldTransform* move, cssWorldTransform* face) {
    m_Move.vReset();
    m_Face.vReset();
    m_Move.bCounted = m_Face.bCounted = bSaveRef != 0;
    m_Move.vSet(move);
    m_Face.vSet(face);
}

bool cssCommandColocate::bRefersTo(const cssWorldTransform* object) const {
    return object && m_Move.pGet() == object;
}

bool cssCommandColocate::bReleaseDeadRefs() {
    if (cssWorldTransform* f = m_Face.pGet(); f && f->bDestroyed) m_Face.vReset();
    if (m_Face.bWasSet() && !m_Face.pGet()) m_Face.vReset();
    cssWorldTransform* m = m_Move.pGet();
    if ((m && m->bDestroyed) || (!m && m_Move.bWasSet())) {
        m_Move.vReset();
        return true;
    }
    return false;
}

bool cssCommandColocate::bCheckLevel(cssTransformAI* body) {
    if (!body) {
        vBehaviourReport("cssCommandColocate::bCheckLevel: No reference");
        return false;
    }
    cssWorldTransform* move = m_Move.pGet();
    if (!move) return true;
    if (bDoCheckLevel) {
        BehaviourWorld& world = qel::Installed<BehaviourWorld>::get();
        auto* ref = dynamic_cast<cssTransformAI*>(move);
        const int refLevel = ref ? world.iLevel(ref) : -1;
        if (world.iLevel(body) != refLevel + 1) world.vAttach(body, move);
    }
    return false;
}

bool cssCommandColocate::bUpd(float, cssTransformAI* body, int) {
    const ProfileSectionScope section(22);  // "    Update Command Colocate"
    if (bReleaseDeadRefs() || bCheckLevel(body)) return true;
    if (!body) return false;
    cssWorldTransform* move = m_Move.pGet();
    D3DVECTOR p = move->TranslationVector;
    if (!bIsZero(rRefMoveOffset)) p = p + rTurn(rRefMoveOffset * move->ScaleVector, move->RotationMatrix);
    const D3DVECTOR oldPosition = body->TranslationVector;
    const D3DVECTOR oldSpeed = body->rTranslationSpeed;
    body->TranslationVector = p;
    body->rPositionOld = p;
    body->vUpdTranslationMatrix();
    body->rTranslationSpeed = p - oldPosition;
    body->rTranslationAccel = body->rTranslationSpeed - oldSpeed;
    cssWorldTransform* face = m_Face.pGet();
    if (bFaceSnap && face) {
        if (!bIsZero(rRefFaceOffset)) {
            if (rRefFaceOffset.x == rRefMoveOffset.x && rRefFaceOffset.y == rRefMoveOffset.y &&
                rRefFaceOffset.z == rRefMoveOffset.z)
                rRefFaceOffset.y += 0.001f;
            const D3DVECTOR forward =
                rTurn(rRefFaceOffset, face->RotationMatrix) - rTurn(rRefMoveOffset, move->RotationMatrix);
            const D3DVECTOR up = bRefFaceUp ? rTurn(rRefFaceUp, face->RotationMatrix)
                                            : D3DVECTOR(move->RotationMatrix._21, move->RotationMatrix._22,
                                                        move->RotationMatrix._23);
            vSetLookDirection(body->RotationMatrix, forward, up, false);
            body->vGetEulerAngles(&body->RotationVector, EULER_YXZ_R);
            body->rAnglesOld = body->RotationVector;
            body->rRotationSpeed = rTurn(move->rRotationSpeed, body->RotationMatrix);
            body->rRotationAccel = rTurn(move->rRotationAccel, body->RotationMatrix);
        } else {
            body->cssRotation::vCopy(*move);
            body->rRotationSpeed = move->rRotationSpeed;
            body->rRotationAccel = move->rRotationAccel;
        }
    }
    return false;
}

namespace {
cssObjectRef Reference(cssWorldTransform* w) { return BodyReference(dynamic_cast<cssBodyTransform*>(w)); }
}  // namespace

void cssCommandColocate::vSave(cssStream& s) const {
    vSaveHeader(s, 1);
    vSaveBase(s);
    s << "  move_id : " << Reference(m_Move.pGet()) << "\n";
    s << "  face_id : " << Reference(m_Face.pGet()) << "\n";
    s << "  rRefMoveOffset : " << rRefMoveOffset << "\n";
    s << "  rRefFaceOffset : " << rRefFaceOffset << "\n";
    s << "  bRefFaceUp : " << bRefFaceUp << "\n";
    s << "  rRefFaceUp : " << rRefFaceUp << "\n";
    s << "  bSaveRef : " << bSaveRef << "\n";
    s << "  bFaceSnap : " << bFaceSnap << "\n";
    s << "  bFaceSnapReturn : " << bFaceSnapReturn << "\n";
    s.vSaveEnd();
}

void cssCommandColocate::vLoad(cssStream& s) {
    // Read whole into locals, then taken.
    iLoadHeader(s, 1);
    BaseRecord base;
    if (!bReadBase(s, base)) return;
    cssObjectRef move, face;
    decltype(rRefMoveOffset) moveOffset{};
    decltype(rRefFaceOffset) faceOffset{};
    decltype(bRefFaceUp) faceUp{};
    decltype(rRefFaceUp) faceUpDir{};
    decltype(bSaveRef) saveRef{};
    decltype(bFaceSnap) snap{};
    decltype(bFaceSnapReturn) snapReturn{};
    s >> move >> face >> moveOffset >> faceOffset >> faceUp >> faceUpDir >> saveRef >> snap >> snapReturn;
    if (s.bFailed()) return;
    vTakeBase(base);
    rRefMoveOffset = moveOffset;
    rRefFaceOffset = faceOffset;
    bRefFaceUp = faceUp;
    rRefFaceUp = faceUpDir;
    bSaveRef = saveRef;
    bFaceSnap = snap;
    bFaceSnapReturn = snapReturn;
    vHold(pFindBodyByReference(move), pFindBodyByReference(face));
    s.vLoadEnd();
}
