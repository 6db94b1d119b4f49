#include "game/behaviour/belong.h"

#include <algorithm>

#include "game/behaviour/attack.h"
#include "game/behaviour/commandrecord.h"
#include "game/behaviour/joinformation.h"
#include "game/behaviour/movecommands.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "platform/math/detm.h"

namespace {
}  // namespace

// --- Construction ---------------------------------------------------------------------------------

cssCommandOrbit::cssCommandOrbit(int32_t type, cssWorldTransform* moving, cssWorldTransform* face,
                                 const cssOrbit* tmpl, cssTransformAI* body)
    : cssCommand(type), stcFace(face), cssOrbit(1, 0, -1.0f) {
    MovingObj.vSet(moving);
    stcFace::bIsOffsetRelative = 0;
    if (tmpl && body) vFitToBody(*tmpl, body);
}

cssCommandOrbit::cssCommandOrbit(int32_t type, int32_t id, int32_t priority)
    : cssCommand(type, id, priority), cssOrbit(1, 0, -1.0f) {
    stcFace::bIsOffsetRelative = 0;
}

cssCommandOrbit::~cssCommandOrbit() { MovingObj.vSet(nullptr); }

// --- References -----------------------------------------------------------------------------------

bool cssCommandOrbit::bRefersTo(const cssWorldTransform* object) const {
    return object && (object == prRefFace() || object == MovingObj.get());
}

bool cssCommandOrbit::bReleaseDeadRefs() {
    if (cssWorldTransform* f = prRefFace(); f && f->bDestroyed) vReleaseFace();
    cssWorldTransform* m = MovingObj.get();
    if (m && m->bDestroyed) {
        MovingObj.vSet(nullptr);
        return true;
    }
    return false;
}

bool cssCommandOrbit::bCheckLevel(cssTransformAI* body) {
    if (!body) {
        vBehaviourReport("cssCommandOrbit::bCheckLevel: No reference");
        return false;
    }
    cssWorldTransform* m = MovingObj.get();
    if (!m) return true;
    if (bDoCheckLevel) {
        auto* ref = dynamic_cast<cssTransformAI*>(m);
        const int refLevel = ref ? Behaviour_World().iLevel(ref) : -1;
        if (Behaviour_World().iLevel(body) != refLevel + 1) Behaviour_World().vAttach(body, m);
    }
    return false;
}

void cssCommandOrbit::vFitToBody(const cssOrbit& tmpl, cssTransformAI* body) {
    cssWorldTransform* m = MovingObj.get();
    vInitOrbit(&tmpl, body, m);
    // A frame laid through the body's position is in world axes; an orbit
    // that turns with its reference takes it in the reference's axes, so that
    // the body starts where it stands.
    if (!m || bCreatePos || !bIsRefRelative) return;
    for (int r = 0; r < 3; ++r) {
        const D3DVECTOR world = rMatrixRow(RotationMatrix, r);
        D3DVECTOR local;
        ::rRotateVector(m->RotationMatrix, local, world);
        RotationMatrix.m[r][0] = local.x;
        RotationMatrix.m[r][1] = local.y;
        RotationMatrix.m[r][2] = local.z;
    }
    vGetEulerAngles(&RotationVector, EULER_XYZ_R);
    rAnglesOld = RotationVector;
}

void cssCommandOrbit::vSetTarget(cssWorldTransform*, float, float, float, cssWorldTransform*, float, float, float, int,
                                 cssTransformAI* body) {
    if (!body) return;
    // A fresh default orbit measured from where the body stands: it keeps
    // its offset, stops turning and counts its turns again.
    const cssOrbit fresh(0, 0, -1.0f);
    vFitToBody(fresh, body);
}

void cssCommandOrbit::vTakePushed(int32_t facing, cssWorldTransform* reference, cssTransformAI* body) {
    MovingObj.vSet(reference);
    if (body && body->iTransformType < TRANSFORMTYPE_BODYTRANSFORM) bDoCheckLevel = 0;
    if (body && reference) {
        const cssOrbit fresh(0, 0, -1.0f);
        vFitToBody(fresh, body);
    }
    bFace = facing;  // after the fitting, which takes the template's
}

bool cssCommandOrbit::bTurnsDone(float, cssTransformAI*) const { return cssOrbit::bTurnsDone(); }

// --- The step -------------------------------------------------------------------------------------

D3DVECTOR cssCommandOrbit::rOrbitPoint(const D3DVECTOR& orbitOffset) const {
    const cssWorldTransform* m = MovingObj.get();
    if (!m) return orbitOffset;
    return m->TranslationVector + (bIsRefRelative ? rTurned(orbitOffset, m->RotationMatrix) : orbitOffset);
}

void cssCommandOrbit::vFreeOrbitStep(float dt, cssTransformAI* body) {
    cssWorldTransform* m = MovingObj.get();
    if (prRefFace()) {
        bFaceRefFacing = bFace;
        if (bFaceAlongOrbit) {
            // The body's place about the reference, a little ahead along the orbit.
            D3DVECTOR rel = body->TranslationVector - m->TranslationVector;
            rel = D3DVECTOR(rel.x / m->ScaleVector.x, rel.y / m->ScaleVector.y, rel.z / m->ScaleVector.z);
            cssRotation turn(D3DVECTOR(0.0f, -0.2617994f, 0.0f));
            turn.iRotationMode = 1;
            turn.vUpdRotationMatrixYXZ();
            rRefFaceOffset = rTurned(rel, turn.RotationMatrix);
        }
        if (bFaceAway) rRefFaceOffset = rRefFaceOffset * -1.0f;
        bFaceTarget(dt, body, 0);
    }
    D3DVECTOR orbitOffset;
    vAdvance(&orbitOffset, dt);
    const D3DVECTOR point = rOrbitPoint(orbitOffset);
    // Keeps pace with a moving reference. The hard brake of a formation
    // member is left out of this step: braked ten times over it reverses the
    // member's speed every tick and leaves it shaking in place beside its slot.
    const cssScopedValue<int32_t> noHardBrake(body->bDoesBreakFast, 0);
    body->iMoveTo(point, 0.0f, m->rTranslationSpeed, 0.0f, nullptr);
}

bool cssCommandOrbit::bUpd(float dt, cssTransformAI* body, int) {
    bFirstUpd = 0;
    if (bReleaseDeadRefs() || (bDoCheckLevel && bCheckLevel(body))) return true;
    cssWorldTransform* m = MovingObj.get();
    if (!body || !m) return true;
    if (m->iTransformType == TRANSFORMTYPE_FORMATION) {
        body->bDoesStopJiggle = 1;
        body->bDoesBreakFast = 1;
    }
    if (iType == COMMAND_ORBIT) {
        vFreeOrbitStep(dt, body);
        body->cssWorldTransform::vUpdMotion(dt, nullptr);
        return bTurnsDone(dt, body);
    }
    D3DVECTOR orbitOffset;
    vAdvance(&orbitOffset, dt);
    const D3DVECTOR point = rOrbitPoint(orbitOffset);
    body->rTranslationSpeed = point - body->TranslationVector;
    body->rPositionOld = point;
    vSetWorldPosition(*body, point);
    if (iType == COMMAND_ORBIT_POSsnap_FACEno)
        body->cssRotation::vUpdRotation();
    else if (prRefFace())
        bFaceSnapped(dt, body, 0);
    return bTurnsDone(dt, body);
}

// --- The formation's seam -------------------------------------------------------------------------

void cssCommandOrbit::vInitSlot(const stcSlotTemplate& slot, cssTransformAI* body, cssWorldTransform* formation) {
    if (formation) MovingObj.vSet(formation);
    cssWorldTransform* f = MovingObj.get();
    if (!body || !f) return;
    // The slot as a template orbit: its direction as the frame's third row,
    // its distance as the radius, laid in the formation's frame when the
    // slot turns with the formation.
    cssOrbit tmpl(1, 0, -1.0f);
    tmpl.vSetDistance(slot.fDistance);
    D3DVECTOR dir = slot.rOffset();
    if (fNormalize(dir) > 1e-8f) {
        vSetLookDirection(tmpl, dir, D3DVECTOR(0.0f, 1.0f, 0.0f), true);
        tmpl.vGetEulerAngles(&tmpl.RotationVector, EULER_XYZ_R);
    }
    tmpl.bCreatePos = 1;
    tmpl.bCreateRefPos = slot.bPlaceAtOnce;
    tmpl.bCreateRefRelativePos = slot.bRotating;
    vInitOrbit(&tmpl, body, f);
    bIsRefRelative = slot.bRotating;
    // A member looks the formation's way: along its forward axis, plus a face
    // offset in world axes. An attack turns every member on its target by
    // that offset (the target's offset from the member, which outweighs the
    // unit axis) and clears it again when it ends.
    bFace = 1;
    bFaceRefFacing = 1;
    rRefFaceOffset = D3DVECTOR(0.0f, 0.0f, 0.0f);
    stcFace::bIsOffsetRelative = 0;
    bFacingDone = 0;
}

const stcSlotTemplate& cssCommandOrbit::Slot() const {
    const D3DVECTOR dir = rMatrixRow(RotationMatrix, 2);
    rGetAnglesToVector(m_Slot.rAngles, dir);
    m_Slot.fDistance = fGetDistance();
    m_Slot.bRotating = bIsRefRelative;
    m_Slot.bPlaceAtOnce = bCreateRefPos;
    m_Slot.bKeepDistance = 1;
    return m_Slot;
}

void cssCommandOrbit::vSetSnapped(int32_t snapped) {
    // A snapped member stands on its slot and takes its formation's facing.
    if (snapped) {
        bFaceRefFacing = 1;
        rRefFaceOffset = D3DVECTOR(0.0f, 0.0f, 0.0f);
    }
}

// --- The saved record -----------------------------------------------------------------------------

const qel::RecordDescription<cssCommandOrbit>& cssCommandOrbit::OrbitCommandRecord() {
    using C = cssCommandOrbit;
    using qel::field;
    static const qel::RecordDescription<C> d = [] {
        qel::RecordDescription<C> r(
            1, CommandBaseParent<C>(true),
            {field<&C::IsStarted, C>("      IsStarted: "),
             qel::value<C, cssObjectRef>(
                 "      MovingObj: ", [](const C& c) { return Steering_Reference(c.MovingObj.get()); },
                 [](C& c, const cssObjectRef& ref) { c.MovingObj.vSet(pFindBodyByReference(ref)); }),
             field<&C::offset, C>(" offset "), field<&C::bIsRefRelative, C>(" \n"),
             field<&C::bFaceAlongOrbit, C>(" ", qel::kRecordEndsLine),
             qel::part<C, stcFace>(&stcFace::Record, [](C& c) -> stcFace& { return c; }),
             qel::part<C, cssOrbit>(&cssOrbit::Record, [](C& c) -> cssOrbit& { return c; })});
        r.lead(" ");
        return r;
    }();
    return d;
}

void cssCommandOrbit::vSave(cssStream& s) const { OrbitCommandRecord().vDump(*this, s); }

void cssCommandOrbit::vLoad(cssStream& s) {
    if (!OrbitCommandRecord().bLoad(*this, s)) s.vSetFailed();
}

// --- The formations' view ------------------------------------------------------------------------

namespace {
// The targets of the attack commands as the formations see them.
class AttackTargetView : public FormationCommandView {
public:
    int iAttackTargets(const cssCommand& command, cssBodyTransform** out, int max) override {
        const auto* attack = dynamic_cast<const cssCommandAttack*>(&command);
        if (!attack) return 0;
        int n = 0;
        const int count = std::min(attack->iTargetsNbr, static_cast<int32_t>(attack->Target.size()));
        for (int i = 0; i < count && n < max; ++i)
            if (cssBodyTransform* t = attack->Target[static_cast<size_t>(i)].pLive()) out[n++] = t;
        // A formation carries no weapons of its own, so its list may stay
        // empty: the target it approaches is then the one to split against.
        if (n == 0 && max > 0)
            if (cssBodyTransform* t = attack->prGetMoveTarget(); t && !t->bDestroyed) out[n++] = t;
        return n;
    }

    bool bMoveTargetOffset(const cssCommand& command, cssWorldTransform** target, D3DVECTOR* offset) override {
        const auto* move = dynamic_cast<const cssCommandMove*>(&command);
        cssWorldTransform* t = move ? move->MovingObject() : nullptr;
        if (!t) return false;
        if (target) *target = t;
        if (offset) *offset = move->rRefMoveOffset;
        return true;
    }

    void vHoldAtOffset(cssCommand& command, const D3DVECTOR& offset) override {
        auto* move = dynamic_cast<cssCommandMove*>(&command);
        if (!move) return;
        move->rRefMoveOffset = offset;
        move->rPositionNew = D3DVECTOR(-1000000.0f, 0.0f, 0.0f);
        move->stcMove::bIsOffsetRelative = 1;
        move->stcMove::bForever = 1;
    }
};
}  // namespace

FormationCommandView& Behaviour_rFormationCommandView() {
    static AttackTargetView view;
    return view;
}
