/*
 * Pins a body to the place, and if asked the attitude, of a reference object by rewriting its
 * transform on every update. An update first drops destroyed references, then checks the body's
 * level against the move reference, and only after both steps reads that reference. The move
 * reference decides how long the command lives, while losing the face reference merely stops the
 * turning. Construction with references, retargeting and loading all end in one helper, which
 * takes both handles again as counted or weak according to bSaveRef.
 */
#include "game/behaviour/colocate.h"

#include "game/behaviour/attack.h"
#include "game/behaviour/commandrecord.h"
#include "game/behaviour/defendcommands.h"
#include "game/bodies/servers.h"
#include "game/foundation/profiler.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/movejournal.h"

namespace {
// An exact test: an offset that is merely tiny still counts as an offset.
bool bIsZero(const D3DVECTOR& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

}  // namespace

cssCommandColocate::cssCommandColocate(int32_t type, cssWorldTransform* move, cssWorldTransform* face,
                                       int32_t saveRef, cssTransformAI*)
    : cssCommand(type), bSaveRef(saveRef ? 1 : 0) {
    // vHold reads bSaveRef, so the flag has to be initialised before this call.
    vHold(move, face);
}

cssCommandColocate::cssCommandColocate(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

cssCommandColocate::~cssCommandColocate() {
    m_Move.vReset();
    m_Face.vReset();
}

// Both handles are emptied before bCounted changes, so that a reference is let go in the mode in
// which it was taken.
void cssCommandColocate::vHold(cssWorldTransform* move, cssWorldTransform* face) {
    m_Move.vReset();
    m_Face.vReset();
    m_Move.bCounted = m_Face.bCounted = bSaveRef != 0;
    m_Move.vSet(move);
    m_Face.vSet(face);
}

bool cssCommandColocate::bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR*) {
    // A null `from` is refused first, since it would otherwise match an empty handle.
    if (!from || (m_Move.pGet() != from && m_Face.pGet() != from)) return false;
    // The handle that does not match is given its own object again. With move A and face C,
    // retargeting A to B holds B and C.
    vHold(m_Move.pGet() == from ? to : m_Move.pGet(), m_Face.pGet() == from ? to : m_Face.pGet());
    return true;
}

bool cssCommandColocate::bRefersTo(const cssWorldTransform* object) const {
    return object && m_Move.pGet() == object;
}

// Returns true only when the move reference is gone, which ends the command in bUpd.
bool cssCommandColocate::bReleaseDeadRefs() {
    if (cssWorldTransform* f = m_Face.pGet(); f && f->bDestroyed) m_Face.vReset();
    if (m_Face.bWasSet() && !m_Face.pGet()) m_Face.vReset();
    cssWorldTransform* m = m_Move.pGet();
    // A null handle that was once set means its object has gone. One that was never set passes
    // here and is caught by bCheckLevel.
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
    // With nothing to follow the command is done, so callers past this check can rely on a move
    // reference.
    if (!move) return true;
    if (bDoCheckLevel) {
        BehaviourWorld& world = qel::Installed<BehaviourWorld>::get();
        auto* ref = dynamic_cast<cssTransformAI*>(move);
        // A reference that is no cssTransformAI counts as level -1, which puts the body at level
        // 0; under a reference at level 2 it belongs at 3.
        const int refLevel = ref ? world.iLevel(ref) : -1;
        if (world.iLevel(body) != refLevel + 1) world.vAttach(body, move);
    }
    return false;
}

bool cssCommandColocate::bUpd(float, cssTransformAI* body, int) {
    const ProfileSectionScope section(22);  // "    Update Command Colocate"
    // The order matters: bCheckLevel must see the handles after the dead ones are dropped. Once
    // the body is also known to be there, `move` below cannot be null.
    if (bReleaseDeadRefs() || bCheckLevel(body)) return true;
    if (!body) return false;
    cssWorldTransform* move = m_Move.pGet();
    D3DVECTOR p = move->TranslationVector;
    // The offset is in the reference's own frame: scaled, turned, then added. Offset (0, 0, 10) on
    // an unturned reference at (100, 0, 0) with scale 2 gives (100, 0, 20).
    if (!bIsZero(rRefMoveOffset)) p = p + rTurned(rRefMoveOffset * move->ScaleVector, move->RotationMatrix);
    // Place and speed are read before they are overwritten, as the new speed and acceleration are
    // differences from them.
    const D3DVECTOR oldPosition = body->TranslationVector;
    const D3DVECTOR oldSpeed = body->rTranslationSpeed;
    vSetPosition(*body, p);
    body->rPositionOld = p;
    body->vUpdTranslationMatrix();
    // Measured per update, not per second. Going from x = 5 to x = 8 with an old speed of 2 gives
    // speed 3 and acceleration 1.
    body->rTranslationSpeed = p - oldPosition;
    body->rTranslationAccel = body->rTranslationSpeed - oldSpeed;
    cssWorldTransform* face = m_Face.pGet();
    if (bFaceSnap && face) {
        if (!bIsZero(rRefFaceOffset)) {
            // With one unmoving frame for both references, equal offsets would cancel to a zero
            // forward vector. The nudge goes into the field itself, so it is kept and saved.
            if (rRefFaceOffset.x == rRefMoveOffset.x && rRefFaceOffset.y == rRefMoveOffset.y &&
                rRefFaceOffset.z == rRefMoveOffset.z)
                rRefFaceOffset.y += 0.001f;
            // Only the turned offsets enter, not the places of the two objects: unturned, face (0,
            // 0, 5) and move (0, 0, 2) look along (0, 0, 3).
            const D3DVECTOR forward =
                rTurned(rRefFaceOffset, face->RotationMatrix) - rTurned(rRefMoveOffset, move->RotationMatrix);
            const D3DVECTOR up = bRefFaceUp ? rTurned(rRefFaceUp, face->RotationMatrix)
                                            : D3DVECTOR(move->RotationMatrix._21, move->RotationMatrix._22,
                                                        move->RotationMatrix._23);
            vSetLookDirection(body->RotationMatrix, forward, up, false);
            // The angles are derived from the matrix just set, so this must follow
            // vSetLookDirection.
            body->vGetEulerAngles(&body->RotationVector, EULER_YXZ_R);
            body->rAnglesOld = body->RotationVector;
            body->rRotationSpeed = rTurned(move->rRotationSpeed, body->RotationMatrix);
            body->rRotationAccel = rTurned(move->rRotationAccel, body->RotationMatrix);
        } else {
            // Without a face offset the attitude comes from the move reference; the face reference
            // only has to exist.
            body->cssRotation::vCopy(*move);
            body->rRotationSpeed = move->rRotationSpeed;
            body->rRotationAccel = move->rRotationAccel;
        }
    }
    return false;
}

namespace {
// An object that is no cssBodyTransform is passed on as null.
cssObjectRef Reference(cssWorldTransform* w) { return BodyReference(dynamic_cast<cssBodyTransform*>(w)); }
}  // namespace

const qel::RecordDescription<cssCommandColocate>& cssCommandColocate::ColocateRecord() {
    using C = cssCommandColocate;
    constexpr unsigned kEnds = qel::kRecordEndsLine;
    static const qel::RecordDescription<C> d = [] {
        qel::RecordDescription<C> r(
            1, CommandBaseParent<C>(true),
            {qel::value<C, cssObjectRef>(
                 "  move_id : ", [](const C& c) { return Reference(c.m_Move.pGet()); },
                 [](C& c, const cssObjectRef& ref) { c.m_Move.vSet(pFindBodyByReference(ref)); }, kEnds),
             qel::value<C, cssObjectRef>(
                 "  face_id : ", [](const C& c) { return Reference(c.m_Face.pGet()); },
                 [](C& c, const cssObjectRef& ref) { c.m_Face.vSet(pFindBodyByReference(ref)); }, kEnds),
             qel::field<&C::rRefMoveOffset>("  rRefMoveOffset : ", kEnds),
             qel::field<&C::rRefFaceOffset>("  rRefFaceOffset : ", kEnds),
             qel::field<&C::bRefFaceUp>("  bRefFaceUp : ", kEnds), qel::field<&C::rRefFaceUp>("  rRefFaceUp : ", kEnds),
             // Whether the references are counted: taken after them, so they
             // are held again the way the flag says.
             qel::value<C, int32_t>(
                 "  bSaveRef : ", [](const C& c) { return c.bSaveRef; },
                 [](C& c, const int32_t& saveRef) {
                     c.bSaveRef = saveRef;
                     c.vHold(c.m_Move.pGet(), c.m_Face.pGet());
                 },
                 kEnds),
             qel::field<&C::bFaceSnap>("  bFaceSnap : ", kEnds),
             qel::field<&C::bFaceSnapReturn>("  bFaceSnapReturn : ", kEnds)});
        r.lead(" ");
        return r;
    }();
    return d;
}

void cssCommandColocate::vSave(cssStream& s) const { ColocateRecord().vDump(*this, s); }

void cssCommandColocate::vLoad(cssStream& s) {
    if (!ColocateRecord().bLoad(*this, s)) s.vSetFailed();
}
