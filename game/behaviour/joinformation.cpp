#include "game/behaviour/joinformation.h"

#include <algorithm>
#include <cstring>

#include "game/behaviour/fastdock.h"
#include "game/behaviour/recipes.h"
#include "game/bodies/body.h"
#include "game/bodies/bodymodel.h"
#include "game/bodies/servers.h"
#include "game/bodies/ship.h"
#include "game/bodies/subsystem.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"

namespace {
D3DVECTOR rDivide(const D3DVECTOR& v, const D3DVECTOR& by) { return D3DVECTOR(v.x / by.x, v.y / by.y, v.z / by.z); }
float fDot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

cssFormation* pAsFormation(cssWorldTransform* w) {
    return w && w->iTransformType == TRANSFORMTYPE_FORMATION ? dynamic_cast<cssFormation*>(w) : nullptr;
}

// The slot offset of a member: its belong orbit's radius along the orbit's
// third row, in the formation's scale.
D3DVECTOR rSlotOffset(const cssCommandOrbit& belong, const cssFormation& f) {
    return rDivide(rMatrixRow(belong.RotationMatrix, 2) * belong.fGetDistance(), f.ScaleVector);
}

// Unit types whose launches the deployed command knows.
}  // namespace

// --- The join-formation command -------------------------------------------------------------------

cssCommandJoinFormation::cssCommandJoinFormation(int32_t type, cssWorldTransform* formation, cssWorldTransform* face,
                                                 int32_t useOld, cssTransformAI* body)
    : cssCommandMove(type, formation, face, nullptr, body), bUseOld(useOld) {
    cssFormation* f = pAsFormation(formation);
    if (!f) return;
    const float radius = body ? body->fRadiusMax : 0.0f;
    bComputeStopDistance = 0;
    fStopDistance = 2.0f * f->fRadiusMax + radius;
    stcMove::fTolerance = fStopDistance;
    if (f->bIsKind(1, 2)) {
        // A docking formation: avoid along its forward axis, taken in the
        // frame of the body it docks at.
        bUseOffsetDir = 1;
        const D3DVECTOR forward = rMatrixRow(f->RotationMatrix, 2);
        const cssCommand* c = f->pGetCurrentCommand();
        const cssWorldTransform* ref = c ? c->prGetTarget() : nullptr;
        rOffsetDir = ref ? D3DVECTOR(fDot(forward, rMatrixRow(ref->RotationMatrix, 0)),
                                     fDot(forward, rMatrixRow(ref->RotationMatrix, 1)),
                                     fDot(forward, rMatrixRow(ref->RotationMatrix, 2)))
                         : forward;
    }
}

cssCommandJoinFormation::cssCommandJoinFormation(int32_t type, int32_t id, int32_t priority)
    : cssCommandMove(type, id, priority), bUseOld(0) {}

bool cssCommandJoinFormation::bSnapping(const cssFormation& f) const {
    return g_JoinSettings.bFormationSnapped != 0 && f.iFormationUsage != 1;
}

bool cssCommandJoinFormation::bBind(cssFormation& f, cssBodyTransform& b) {
    if (!f.pGetBelongCommand(&b)) {
        // Joining under a mission that brings the body in (a fast dock whose
        // command joins the door's formation, else a join-formation mission):
        // the belong mission goes right after it, ahead of whatever the body
        // has queued behind. The older procedure knows only the join mission.
        cssMission* bringing = nullptr;
        const int32_t head = b.iMissionCount() > 0 ? b.pGetMission(0)->iPriority : 0;
        for (int pass = bUseOld ? 1 : 0; pass < 2 && !bringing; ++pass)
            for (int i = 0; i < b.iMissionCount(); ++i) {
                cssMission* m = b.pGetMission(i);
                if (!m || m->iPriority != head) break;
                if (pass == 0 && m->iType == MISSION_FAST_DOCK) {
                    for (const cssOrder& o : m->orders)
                        for (const cssCommand& c : o.commands)
                            if (const auto* dock = dynamic_cast<const cssCommandFastDock*>(&c); dock && dock->pCommandJoin)
                                bringing = m;
                } else if (pass == 1 && m->iType == MISSION_JOINFORMATION) {
                    bringing = m;
                }
                if (bringing) break;
            }
        f.bAddMember(&b, -1);
        if (cssMission* belong = bringing ? f.pGetMemberMission(&b) : nullptr)
            b.vSetMissionPriority(belong, bringing->iPriority + 1);
    }
    if (!dynamic_cast<cssCommandOrbit*>(f.pGetBelongCommand(&b))) {
        vBehaviourReport("cssCommandJoinFormation::bUpd: Can't find belong command");
        return false;
    }
    return true;
}

void cssCommandJoinFormation::vLevelFormation(cssFormation& f) const {
    if (f.iMemberCount() == 0) return;
    D3DVECTOR forward(0.0f, 0.0f, 0.0f);
    for (cssBodyTransform* m : f.pGetMembers())
        if (m) forward += rMatrixRow(m->RotationMatrix, 2);
    forward = forward * (1.0f / static_cast<float>(f.iMemberCount()));
    if (fNormalize(forward) <= 1e-8f) forward = D3DVECTOR(0.0f, 0.0f, 1.0f);
    const D3DVECTOR up(0.0f, 1.0f, 0.0f);
    D3DVECTOR right, upRow;
    rCrossProduct(right, up, forward);
    if (fNormalize(right) < 0.0001f) {
        rCrossProduct(upRow, forward, D3DVECTOR(0.0f, 0.0f, 1.0f));
        rCrossProduct(right, upRow, forward);
        fNormalize(right);
    } else {
        rCrossProduct(upRow, forward, right);
    }
    vSetMatrixRow(f.RotationMatrix, 0, right);
    vSetMatrixRow(f.RotationMatrix, 1, upRow);
    vSetMatrixRow(f.RotationMatrix, 2, forward);
    f.cssRotation::bIsIdentity = 0;
    f.vGetEulerAngles(&f.RotationVector, EULER_XYZ_R);
    f.rAnglesOld = f.RotationVector;
}

bool cssCommandJoinFormation::bUpd(float dt, cssTransformAI* body, int) {
    bFirstUpd = 0;
    cssFormation* f = pAsFormation(MovingObject());
    cssBodyTransform* b = pAsBody(body);
    if (!f || !b) return true;
    if (cssCommandMove::bReleaseDeadRefs()) return true;
    // A body that would close a chain of formations on itself (the formation
    // is the body itself or stands somewhere below it) never gets in:
    // the join ends at once, and with it the order that counts it as a
    // joiner. Left on, the formation would wait for it, and it for the
    // formation, for ever.
    if (!bReachingDone && f->bClosesLoop(b)) {
        vBehaviourReport("cssCommandJoinFormation::bUpd: A formation cannot join itself or one of its own members");
        return true;
    }
    if (bDoCheckLevel && cssCommandMove::bCheckLevel(body)) return true;
    const bool snapping = bSnapping(*f);
    const float radius = b->fRadiusMax;
    const float speed = Magnitude(b->rTranslationSpeed);
    const float speedFactor = speed >= 1.0f ? speed : 1.0f;
    auto* belong = dynamic_cast<cssCommandOrbit*>(f->pGetBelongCommand(b));
    D3DVECTOR slot(0.0f, 0.0f, 0.0f);

    if (!bReachingDone) {
        if (!bUseOld) {
            bComputeStopDistance = 0;
            fStopDistance = 2.0f * f->fRadiusMax + radius;
            stcMove::fTolerance = fStopDistance;
        }
    } else {
        if (!belong) return true;
        if (snapping) stcMove::bIsSnapped = 1;
        slot = rSlotOffset(*belong, *f);
        rRefMoveOffset = slot;
        if (snapping)
            rRefFaceOffset = D3DVECTOR(0.0f, 0.0f, 100.0f * f->fRadiusMax);
        else
            rRefFaceOffset = bUseOld ? slot + D3DVECTOR(0.1f, 0.1f, 0.1f) : D3DVECTOR(slot.x, slot.y, radius * speedFactor);
    }
    if (!bUseOld) iMoveInSync = 0;
    // A group homing on its place in another group gives up after its
    // bound: it is a member already, and its belong command flies it on.
    const bool bGaveUpHoming = bReachingDone && b->iTransformType == TRANSFORMTYPE_FORMATION &&
                               f->iFormationUsage > 1 && ++iHomingTicks > kMostGroupHomingTicks;
    if (!bFaceAndMove(dt, body, 0, 0) && !bGaveUpHoming) {
        b->vUpdScaling();
        return false;
    }

    if (!bReachingDone) {
        // Bodies of the ranked list bind in its order: each when exactly as
        // many members as its index stand in the formation. A ranked body
        // before it that is gone or left no longer holds it up.
        if (!bUseOld && f->bHasGathering && !f->ranked.empty()) {
            if (f->ranked.size() < static_cast<size_t>(f->iMemberCount())) {
                f->ranked.clear();
            } else {
                const auto at = std::find(f->ranked.begin(), f->ranked.end(), b);
                if (at != f->ranked.end()) {
                    const int index = static_cast<int>(at - f->ranked.begin());
                    bool waiting = false;
                    for (auto it = f->ranked.begin(); it != at && !waiting; ++it)
                        waiting = *it && !(*it)->bDestroyed && f->iGetMemberIndex(*it) < 0;
                    if (waiting && index != f->iMemberCount()) {
                        b->vUpdScaling();
                        return false;
                    }
                }
            }
        }
        if (!bBind(*f, *b)) return true;
        belong = dynamic_cast<cssCommandOrbit*>(f->pGetBelongCommand(b));
        if (!bUseOld && f->bHasGathering && !f->ranked.empty())
            f->vSetFormationSize(f->fFormRadiusMax);
        slot = rSlotOffset(*belong, *f);
        bMovingDone = 0;
        bComputeStopDistance = 0;
        fStopDistance = bUseOld ? 4.0f * radius : radius;
        stcMove::fTolerance = snapping ? 0.25f * radius : fStopDistance;
        stcMove::bIsOffsetRelative = 1;
        rRefMoveOffset = slot;
        rRefFaceOffset = bUseOld ? slot + D3DVECTOR(0.1f, 0.1f, 0.1f) : D3DVECTOR(slot.x, slot.y, radius * speedFactor);
        bReachingDone = 1;
        b->vUpdScaling();
        return false;
    }

    b->vUpdScaling();
    if (bUseOld) vLevelFormation(*f);
    if (!snapping) return true;
    if (bGaveUpHoming) return true;
    if (!stcFace::bFacingDone && Magnitude(rDeltaAng) >= 0.1f) return false;
    // Settled: the member stays snapped on its slot, facing the formation's way.
    belong->vSetType(COMMAND_ORBIT_POSsnap_FACEsnap);
    belong->bFaceRefFacing = 1;
    return true;
}

namespace {
using J = cssCommandJoinFormation;
const qel::RecordDescription<J>& JoinFields() {
    static const qel::RecordDescription<J> d(
        2, {qel::field<&J::bReachingDone, J>(" bReachingDone: "), qel::field<&J::bUseOld, J>(" bUseOld: "),
            qel::field<&J::iHomingTicks, J>(" iHomingTicks: ", 0, 2)});
    return d;
}
}  // namespace

void cssCommandJoinFormation::vSave(cssStream& s) const {
    vSaveHeader(s, 2);
    cssCommandMove::vSave(s);
    JoinFields().vDumpFields(*this, s, 2);
    // The record ends its line: the next record's version stands apart from
    // the last field in the text form.
    s << "\n";
}

void cssCommandJoinFormation::vLoad(cssStream& s) {
    // The move record is read into parts of its own and taken only when the
    // fields after it were read too (they are the last of the record).
    // A record of version 1 has no homing count: the homing starts over.
    const int32_t version = iLoadHeader(s, 2) == 1 ? 1 : 2;
    qel::RecordRead move;
    if (!bReadMove(s, move) || !JoinFields().bLoadFields(*this, s, version)) {
        s.vSetFailed();
        return;
    }
    vTakeMove(move);
    // The body on its way in stays a joiner: its place in the joining list
    // comes back with the formation, and making it a member here would add it
    // twice once it binds. Its parent is the one its own record carries: a
    // body handed to the formation's joining list as a whole (vSetMembers)
    // gets the formation as its parent only when it binds, and a reload
    // keeps it so.
}

// --- The deployed command -------------------------------------------------------------------------

cssCommandDeployed::cssCommandDeployed(int32_t type, cssWorldTransform* carrier, cssWorldTransform* face,
                                       int32_t silo, cssTransformAI* body)
    : cssCommandMove(type, carrier, face, nullptr, body), iDetach(silo) {
    bIsAvoiding = 0;
    vFindLaunchNode();
}

cssCommandDeployed::cssCommandDeployed(int32_t type, int32_t id, int32_t priority)
    : cssCommandMove(type, id, priority) {}

void cssCommandDeployed::vFindLaunchNode() {
    m_bHasNode = false;
    D3DVECTOR p, d;
    m_bHasNode = bLaunchNode(&p, &d);
}

bool cssCommandDeployed::bLaunchNode(D3DVECTOR* position, D3DVECTOR* direction) const {
    auto* carrier = dynamic_cast<cssBody*>(MovingObject());
    if (!carrier) return false;
    const int unitType = carrier->iGetUnitType();
    const BodyNode* node = nullptr;
    if (unitType == MINE_LAYER || unitType == MINE_LAYER2) {
        const std::vector<BodyNode*> meshes =
            cssBodyComponentLookup::ppvGetMeshes(const_cast<cssBodyModel*>(&carrier->model), "MINE", 0xFFFFFFFFu);
        for (const BodyNode* n : meshes)
            if (n && n->name == "MINE") {
                node = n;
                break;
            }
        if (!node && !meshes.empty()) node = meshes.front();
    } else if (bIsTroopTransport(unitType)) {
        // The transports launch from the pod silo the command names.
        const cssBodyDetachable* pods = carrier->pSubSystem ? carrier->pSubSystem->pDetachable.get() : nullptr;
        if (!pods || iDetach < 0 || iDetach >= pods->iSlots()) return false;
        node = pods->ppPods[static_cast<size_t>(iDetach)];
    }
    if (!node) return false;
    // The node's line (pivot to tip, else along the carrier's forward axis)
    // taken into the world by the carrier.
    const D3DVECTOR pivot = node->bHasTip ? node->rBarrelPivot : node->rPivot;
    D3DVECTOR along = node->bHasTip ? node->rTip - node->rBarrelPivot : D3DVECTOR(0.0f, 0.0f, 1.0f);
    const D3DVECTOR scaled(pivot.x * carrier->ScaleVector.x, pivot.y * carrier->ScaleVector.y,
                           pivot.z * carrier->ScaleVector.z);
    *position = carrier->TranslationVector + rTurned(scaled, carrier->RotationMatrix);
    *direction = rTurned(along, carrier->RotationMatrix);
    return true;
}

bool cssCommandDeployed::bUpd(float dt, cssTransformAI* body, int) {
    bFirstUpd = 0;
    if (bCheckLevel(body)) return true;
    cssWorldTransform* carrier = MovingObject();
    if (!carrier || !m_bHasNode || !body) return false;
    auto thrust = [body](const D3DVECTOR& u) {
        if (body->bIsAccelerated)
            body->rTranslationAccel = u * (body->fTranslationAccelMax * body->fTrnInc);
        else
            body->rTranslationSpeed = u * (body->fTranslationSpeedMax * body->fTrnInc);
    };
    // The carrier is gone mid-launch: straight on. A pod that a dying
    // carrier launched from its silo holds itself (its launch mark) and
    // leaves along the whole silo line all the same.
    const auto* launched = dynamic_cast<const cssShip*>(body);
    const bool bLaunchMarked = launched && launched->prSpecialRef.get() == body;
    if (carrier->bDestroyed && !bLaunchMarked) {
        thrust(rMatrixRow(body->RotationMatrix, 2));
        body->vUpdTranslation(dt, nullptr);
        return true;
    }
    auto* ref = dynamic_cast<cssTransformAI*>(carrier);
    const int carrierLevel = ref ? Behaviour_World().iLevel(ref) : -1;
    if (Behaviour_World().iLevel(body) < carrierLevel + 1) {
        Behaviour_World().vAttach(body, carrier);
        return false;
    }
    D3DVECTOR p, u;
    if (!bLaunchNode(&p, &u)) return false;
    fNormalize(u);
    const D3DVECTOR before = body->TranslationVector;
    thrust(u);
    body->vUpdTranslation(dt, nullptr);
    body->vUpdTranslationMatrix();
    body->rTranslationSpeed = u * Magnitude(body->rTranslationSpeed);
    fClearanceDistance += Magnitude(body->TranslationVector - before);
    // Facing along the launch line.
    const D3DVECTOR up = rMatrixRow(body->RotationMatrix, 1);
    vSetLookDirection(body->RotationMatrix, u, up, true);
    body->vGetEulerAngles(&body->RotationVector, EULER_XYZ_R);
    body->rAnglesOld = body->RotationVector;
    const D3DVECTOR at = p + u * (1.0f + fClearanceDistance);
    vSetWorldPosition(*body, at);
    body->rPositionOld = at;
    body->vUpdWorldMatrix();
    if (fClearanceDistance > carrier->fRadiusMax + body->fRadiusMax) {
        body->rTranslationSpeed += carrier->rTranslationSpeed;
        return true;
    }
    return false;
}

namespace {
using D = cssCommandDeployed;
const qel::RecordDescription<D>& DeployedFields() {
    static const qel::RecordDescription<D> d(1, {qel::field<&D::fClearanceDistance, D>(" fClearanceDistance: "),
                                                 qel::field<&D::iDetach, D>(" iDetach: ")});
    return d;
}
}  // namespace

void cssCommandDeployed::vSave(cssStream& s) const {
    vSaveHeader(s, 1);
    cssCommandMove::vSave(s);
    DeployedFields().vDumpFields(*this, s, 1);
    // The record ends its line: the next record's version stands apart from
    // the last field in the text form.
    s << "\n";
}

void cssCommandDeployed::vLoad(cssStream& s) {
    // The move record is read into parts of its own and taken only when the
    // fields after it were read too (they are the last of the record).
    iLoadHeader(s, 1);
    qel::RecordRead move;
    if (!bReadMove(s, move) || !DeployedFields().bLoadFields(*this, s, 1)) {
        s.vSetFailed();
        return;
    }
    vTakeMove(move);
    vFindLaunchNode();
}

// --- The move-to order ----------------------------------------------------------------------------

cssOrderMoveTo::cssOrderMoveTo(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                               cssTransformAI* body)
    : cssOrder(type) {
    Behaviour_bCreateOrder(*this, t1, t2, t3, body);
}

bool cssOrderMoveTo::bUpd(float dt, cssTransformAI* body, int value) {
    const cssCommand* first = prGetCommand(0);
    if (cssOrder::bUpd(dt, body, value)) return true;
    cssCommand* now = prGetCommand(0);
    if (!now || now == first) return false;
    if (now->iType != COMMAND_ORBIT && now->iType != COMMAND_ORBIT_POSsnap_FACEno &&
        now->iType != COMMAND_ORBIT_POSsnap_FACEsnap)
        return false;
    auto* orbit = dynamic_cast<cssCommandOrbit*>(now);
    if (!orbit || !body) return false;
    // The move has just ended: the orbit starts where the unit stands. The
    // template takes no position of its own (a kept one would be the
    // default radius, and the unit would fly out to it): the radius is the
    // unit's distance from what it orbits, its frame the unit's bearing.
    cssOrbit tmpl(0, 0, -1.0f);
    tmpl.vSetAngularSpeed(0.0f, 0.0005f, 0.0f);
    orbit->vInitOrbit(&tmpl, body, orbit->MovingObj.get());
    orbit->bIsRefRelative = 0;
    return false;
}

void cssOrderMoveTo::vSave(cssStream& s) const {
    s << int32_t{1} << "\n";
    cssOrder::vSave(s);
}

void cssOrderMoveTo::vLoad(cssStream& s) {
    int32_t version = 0;
    s >> version;
    if (s.bFailed()) return;
    bCheckSaveVersion(version, 1);
    cssOrder::vLoad(s);
    s.vLoadEnd();
}

// --- The join-formation order ---------------------------------------------------------------------

cssOrderJoinFormation::cssOrderJoinFormation(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2,
                                             const cssTargetArg& t3, cssTransformAI* body)
    : cssOrder(type) {
    Behaviour_bCreateOrder(*this, t1, t2, t3, body);
    cssFormation* f = pAsFormation(t1.pObject());
    if (!f) return;
    prJoinForm.vSet(f);
    ++f->iJoiningCount;
    if (cssBodyTransform* b = pAsBody(body)) f->vTakeJoiner(b);
}

cssOrderJoinFormation::~cssOrderJoinFormation() {
    // A formation already deleted reads null: its count is never touched then.
    if (cssFormation* f = prJoinForm.pGet())
        if (f->iJoiningCount > 0) --f->iJoiningCount;
    prJoinForm.vReset();
}

void cssOrderJoinFormation::vSave(cssStream& s) const {
    s << int32_t{1} << "\n";
    cssOrder::vSave(s);
    s << "  JoinForm: " << Steering_Reference(prJoinForm.pGet()) << "\n";
}

void cssOrderJoinFormation::vLoad(cssStream& s) {
    int32_t version = 0;
    s >> version;
    if (s.bFailed()) return;
    bCheckSaveVersion(version, 1);
    cssOrder::vLoad(s);
    if (s.bFailed()) return;
    s.vLoadEnd();
    cssObjectRef ref;
    s >> ref;
    if (s.bFailed()) return;
    if (cssFormation* f = pAsFormation(pFindBodyByReference(ref))) {
        prJoinForm.vSet(f);
        ++f->iJoiningCount;
        // The formation counts its joiner again, as when the order was given
        // (the body is the one its join command moves).
        for (const cssCommand& c : commands) {
            const auto* join = dynamic_cast<const cssCommandJoinFormation*>(&c);
            if (cssBodyTransform* b = join ? pAsBody(join->rBodyRefId.pGet()) : nullptr) {
                f->vTakeJoiner(b);
                break;
            }
        }
    }
}

// --- Factories ------------------------------------------------------------------------------------

cssOrder* Behaviour_prNewOrder(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                               cssTransformAI* body) {
    if (type == ORDER_MOVETO) return new cssOrderMoveTo(type, t1, t2, t3, body);
    if (type == ORDER_JOINFORMATION) return new cssOrderJoinFormation(type, t1, t2, t3, body);
    auto* o = new cssOrder(type);
    Behaviour_bCreateOrder(*o, t1, t2, t3, body);
    return o;
}
