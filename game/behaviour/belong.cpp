#include "game/behaviour/belong.h"

#include "game/behaviour/attack.h"

#include <algorithm>

#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "platform/math/detm.h"

namespace {
// A row vector turned by a rotation matrix (its rows are the local axes).
D3DVECTOR rTurn(const D3DVECTOR& v, const D3DMATRIX& r) {
    return D3DVECTOR(v.x * r._11 + v.y * r._21 + v.z * r._31, v.x * r._12 + v.y * r._22 + v.z * r._32,
                     v.x * r._13 + v.y * r._23 + v.z * r._33);
}
D3DVECTOR rClamp(const D3DVECTOR& v, float limit) {
    const float l = Magnitude(v);
    return l > limit && l > 0.0f ? v * (limit / l) : v;
}
}  // namespace

// --- The orbit command ----------------------------------------------------------------------------

cssCommandOrbit::cssCommandOrbit(int32_t type, cssWorldTransform* reference) : cssCommandStandin(type) {
    prTarget.vSet(reference);
    bSnapped = type == COMMAND_ORBIT_POSsnap_FACEsnap ? 1 : 0;
}

cssCommandOrbit::cssCommandOrbit(int32_t type, int32_t id, int32_t priority) : cssCommandStandin(type, id, priority) {}

void cssCommandOrbit::vInitSlot(const stcSlotTemplate& s, cssTransformAI*, cssWorldTransform* formation) {
    slot = s;
    bHasSlot = 1;
    if (formation) prTarget.vSet(formation);
}

D3DVECTOR cssCommandOrbit::rGoal() const {
    const cssWorldTransform* f = prTarget.get();
    if (!f) return D3DVECTOR(0, 0, 0);
    const D3DVECTOR local = slot.rOffset();
    return f->TranslationVector + (slot.bRotating ? rTurn(local, f->RotationMatrix) : local);
}

bool cssCommandOrbit::bReleaseDeadRefs() {
    cssWorldTransform* f = prTarget.get();
    if (f && f->bDestroyed) {
        prTarget.vSet(nullptr);
        return true;
    }
    return !f;
}

bool cssCommandOrbit::bCheckLevel(cssTransformAI* body) {
    cssWorldTransform* f = prTarget.get();
    if (!body || !f) return true;
    if (bDoCheckLevel) {
        BehaviourWorld& world = qel::Installed<BehaviourWorld>::get();
        // Bodies are transform-AI objects; other references keep no level.
        auto* ref = f->iTransformType >= TRANSFORMTYPE_BODYTRANSFORM ? static_cast<cssTransformAI*>(f) : nullptr;
        const int refLevel = ref ? world.iLevel(ref) : -1;
        if (world.iLevel(body) != refLevel + 1) world.vAttach(body, f);
    }
    return false;
}

bool cssCommandOrbit::bUpd(float dt, cssTransformAI* body, int) {
    bFirstUpd = 0;
    if (bReleaseDeadRefs() || bCheckLevel(body)) return true;
    if (!bHasSlot) {
        body->cssWorldTransform::vUpdMotion(dt, nullptr);
        return false;
    }
    cssWorldTransform* f = prTarget.get();
    const D3DVECTOR goal = rGoal();
    const D3DVECTOR forward(f->RotationMatrix._31, f->RotationMatrix._32, f->RotationMatrix._33);
    if (bSnapped || iType == COMMAND_ORBIT_POSsnap_FACEsnap) {
        // Locked to the slot: the body stands where the slot is and faces the formation's way.
        const D3DVECTOR old = body->TranslationVector;
        body->TranslationVector = goal;
        body->rPositionOld = goal;
        body->vUpdTranslationMatrix();
        body->rTranslationSpeed = goal - old;
        body->cssRotation::vCopy(*f);
        body->rRotationSpeed = f->rRotationSpeed;
        return false;
    }
    // Steered: the formation's speed plus a closing speed that shrinks as
    // the slot comes near, within what the body's engine gives.
    const D3DVECTOR gap = goal - body->TranslationVector;
    const float maxSpeed = std::max(body->fTranslationSpeedMax, 0.0f);
    const float maxAccel = std::max(body->fTranslationAccelMax * body->fTrnInc, 0.0f);
    // The closing speed that can still be braked over the gap.
    const float gapLength = Magnitude(gap);
    const float brake = maxAccel > 0.0f ? detm::sqrtf(2.0f * maxAccel * gapLength) : 0.0f;
    const D3DVECTOR closing = gapLength > 0.0f ? gap * (std::min({brake, gapLength * 0.5f, maxSpeed}) / gapLength)
                                               : D3DVECTOR(0, 0, 0);
    const D3DVECTOR wanted = rClamp(f->rTranslationSpeed + closing, maxSpeed);
    const D3DVECTOR change = rClamp(wanted - body->rTranslationSpeed, maxAccel);
    body->rTranslationAccel = D3DVECTOR(0, 0, 0);
    body->rTranslationSpeed = body->rTranslationSpeed + change;
    // Facing: the formation's way, from a point far ahead of the body.
    const D3DVECTOR ahead = body->TranslationVector + forward * 10000.0f;
    body->iFaceTarget(&ahead, &body->TranslationVector, nullptr, nullptr, nullptr, 0.0f);
    body->cssWorldTransform::vUpdMotion(dt, nullptr);
    return false;
}

void cssCommandOrbit::vSave(cssStream& s) const {
    vSaveHeader(s, 1);
    vSaveBase(s);
    s << "  target_id : " << qel::Installed<BehaviourWorld>::get().Reference(prTarget.get()) << "\n";
    s << "  rAngles : " << slot.rAngles << "  fDistance : " << slot.fDistance << "\n";
    s << "  bRotating : " << slot.bRotating << "  bPlaceAtOnce : " << slot.bPlaceAtOnce
      << "  bKeepDistance : " << slot.bKeepDistance << "  bSnapped : " << bSnapped << "  bHasSlot : " << bHasSlot << "\n";
    s.vSaveEnd();
}

void cssCommandOrbit::vLoad(cssStream& s) {
    iLoadHeader(s, 1);
    vLoadBase(s);
    cssObjectRef target;
    stcSlotTemplate read;
    int32_t snapped = 0, has = 0;
    s >> target >> read.rAngles >> read.fDistance >> read.bRotating >> read.bPlaceAtOnce >> read.bKeepDistance >>
        snapped >> has;
    if (s.bFailed()) return;
    slot = read;
    bSnapped = snapped;
    bHasSlot = has;
    prTarget.vSet(qel::Installed<BehaviourWorld>::get().pFindByReference(target));
    s.vLoadEnd();
}

// --- The join command -----------------------------------------------------------------------------

cssCommandJoinFormation::cssCommandJoinFormation(cssWorldTransform* formation)
    : cssCommandStandin(COMMAND_JOINFORMATION) {
    prTarget.vSet(formation);
    vCount(true);
}

cssCommandJoinFormation::cssCommandJoinFormation(int32_t type, int32_t id, int32_t priority)
    : cssCommandStandin(type, id, priority) {}

cssCommandJoinFormation::~cssCommandJoinFormation() { vCount(false); }

void cssCommandJoinFormation::vCount(bool on) {
    auto* f = dynamic_cast<cssFormation*>(prTarget.get());
    if (on && !bCounted && f) {
        ++f->iJoiningCount;
        bCounted = 1;
    } else if (!on && bCounted) {
        if (f && f->iJoiningCount > 0) --f->iJoiningCount;
        bCounted = 0;
    }
}

bool cssCommandJoinFormation::bUpd(float dt, cssTransformAI* body, int) {
    bFirstUpd = 0;
    auto* f = dynamic_cast<cssFormation*>(prTarget.get());
    auto* b = dynamic_cast<cssBodyTransform*>(body);
    if (!f || f->bDestroyed || !b) {
        vCount(false);
        return true;
    }
    // Close enough to take a slot: the body joins (its belong mission moves
    // it onto the slot from the next tick).
    const float reach = f->fGetRadiusMaxWith(b) + b->fRadiusMax;
    if (SquareMagnitude(f->TranslationVector - b->TranslationVector) <= reach * reach) {
        vCount(false);
        if (f->iGetMemberIndex(b) < 0) f->bAddMember(b, -1);
        return true;
    }
    const D3DVECTOR gap = f->TranslationVector - b->TranslationVector;
    const float maxAccel = b->fTranslationAccelMax * b->fTrnInc;
    const D3DVECTOR wanted = rClamp(f->rTranslationSpeed + gap * 0.05f, b->fTranslationSpeedMax);
    b->rTranslationAccel = D3DVECTOR(0, 0, 0);
    b->rTranslationSpeed = b->rTranslationSpeed + rClamp(wanted - b->rTranslationSpeed, maxAccel);
    b->iFaceTarget(&f->TranslationVector, &b->TranslationVector, nullptr, nullptr, nullptr, 0.0f);
    b->cssWorldTransform::vUpdMotion(dt, nullptr);
    return false;
}

void cssCommandJoinFormation::vSave(cssStream& s) const {
    vSaveHeader(s, 1);
    vSaveBase(s);
    s << "  target_id : " << qel::Installed<BehaviourWorld>::get().Reference(prTarget.get()) << "\n";
    s.vSaveEnd();
}

void cssCommandJoinFormation::vLoad(cssStream& s) {
    iLoadHeader(s, 1);
    vLoadBase(s);
    cssObjectRef target;
    s >> target;
    if (s.bFailed()) return;
    prTarget.vSet(qel::Installed<BehaviourWorld>::get().pFindByReference(target));
    // A loaded join counts again with its formation.
    vCount(true);
    s.vLoadEnd();
}

namespace {
template <class C>
cssCommand* MakeLoaded(int32_t type, int32_t id, int32_t priority, const cssOrder&) {
    return new C(type, id, priority);
}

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
};
}  // namespace

void Behaviour_vRegisterFormationCommands() {
    static AttackTargetView view;
    qel::Installed<FormationCommandView>::install(&view);
    for (int32_t t : {COMMAND_ORBIT, COMMAND_ORBIT_POSsnap_FACEno, COMMAND_ORBIT_POSsnap_FACEsnap})
        vRegisterCommandClass(t, &MakeLoaded<cssCommandOrbit>);
    vRegisterCommandClass(COMMAND_JOINFORMATION, &MakeLoaded<cssCommandJoinFormation>);
}
