/*
 * Aims and fires one weapon mount of a body, and turns its turret back once the attack is over. An
 * update first settles the target in bRetarget, then bUpdWeapon picks a firing rule from the
 * weapon's kind and from what the mount sits on: the body itself, a gun or a turret. A turret's
 * levels turn through face commands that the attack gives them and reads back for the distance and
 * for whether the turn is done. Shots go out through vFireAt, which records them in bIsFiring for
 * mounts riding this one. Ending the attack frees the levels and queues a reset mission on the
 * mount's body. vSetWeapon must have bound an owner before an update can do more than end the
 * command.
 */
#include "game/behaviour/weaponcommands.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "game/behaviour/attack.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/commandrecord.h"
#include "game/bodies/servers.h"
#include "game/bodies/targeting.h"
#include "game/bodies/turret.h"
#include "game/bodies/weapons.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/rotation.h"
#include "game/scene/motion/transformai.h"
#include "platform/math/detm.h"

namespace {
constexpr float kTwoPi = 6.2831855f;
// Both cones are half angles in radians, held against the larger of the approach move's two
// remaining turn angles. The fixed cone decides whether a hull-mounted gun fires at all; the
// special cone only decides which distance is used.
constexpr float kFixedCone = 0.2617994f;    // 15 degrees
constexpr float kSpecialCone = 0.7853982f;  // 45 degrees
constexpr float kMissileRestraint = 10.0f;  // times the weapon's energy against the target's hull
// Binding a mount to an attack or a reset sets the engaged mode. The end of the attack and the
// reset's update set the free one.
constexpr int kMountEngaged = 18, kMountFree = 17;

float fDistance(const cssBodyTransform* a, const cssBodyTransform* b) {
    return Magnitude(b->TranslationVector - a->TranslationVector);
}

float fDot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A null vector comes back unchanged, so callers get zeros rather than a division by a zero
// length.
D3DVECTOR rUnit(const D3DVECTOR& v) {
    D3DVECTOR u = v;
    if (!bIsNullVector(u)) fNormalize(u);
    return u;
}

// Equal limits mean the part cannot turn about that axis. The limits may stand in either order,
// since an arc can run through zero, so they are compared for inequality and not for size.
bool bHasXRange(const BodyNode* n) { return n && n->rAngleMin.x != n->rAngleMax.x; }
bool bHasYRange(const BodyNode* n) { return n && n->rAngleMin.y != n->rAngleMax.y; }

// The node's name begins with "GUN" (any case).
// The mount's lingering effect (a beam still alive).
bool bHasLiveShot(const cssBodyWeapon* w, int i) {
    if (i < 0 || static_cast<size_t>(i) >= w->ppLiveShots.size()) return false;
    const cssBodyTransform* shot = w->ppLiveShots[static_cast<size_t>(i)].get();
    return shot && !shot->bDestroyed;
}

// Only the first three characters count: "gun" and "GunLeft" match, "TurretGun" does not.
bool bIsGunNode(const BodyNode* n) { return n && strncasecmp(n->name.c_str(), "GUN", 3) == 0; }

const cssBody* pAsModelBody(const cssBodyTransform* b) { return dynamic_cast<const cssBody*>(b); }

// Gives null for a body without a model, for the root (negative parent index) and for an index
// past the node list, so callers can climb the tree until null without checks of their own. The
// pointer reaches into the model's node list and is not owned.
const BodyNode* pParentNode(const cssBodyTransform* body, const BodyNode* node) {
    const cssBody* b = pAsModelBody(body);
    if (!b || !node || node->iParent < 0 || static_cast<size_t>(node->iParent) >= b->model.nodes.size())
        return nullptr;
    return &b->model.nodes[static_cast<size_t>(node->iParent)];
}

}  // namespace

// Width in radians of an arc running upwards from minimum to maximum. When minimum is the larger,
// the arc passes through the full turn: from 5.5 to 0.5 gives 6.283 - 5.0 = 1.283.
float fTurretSpan(float minimum, float maximum) {
    return minimum <= maximum ? maximum - minimum : kTwoPi - (minimum - maximum);
}

// Climbs from the mount towards the root. Slot 0 is the mount's own node, slot 1 the level nearest
// to it, and higher slots lie further out. The root has no parent and so never counts as a level.
// Without a body or weapon the result is empty.
TurretLevels TurretLevels::Find(const cssBodyTransform* body, int mount) {
    TurretLevels t;
    if (!body || !body->pWeapon) return t;
    const BodyNode* m = body->pWeapon->pGetWeaponMount(mount);
    t.apNode[0] = m;
    // Every node above the mount that itself has a parent is a level.
    for (const BodyNode* n = pParentNode(body, m); n && pParentNode(body, n); n = pParentNode(body, n)) {
        // The check comes before the store, so a turret with exactly kMaxTurretLevels levels is
        // complete, and only one more sets the truncated flag.
        if (t.iLevels == kMaxTurretLevels) {
            t.bTruncated = true;
            break;
        }
        t.apNode[++t.iLevels] = n;
    }
    return t;
}

// --- Weapon attack ------------------------------------------------------------------------------

cssCommandWeaponAttack::cssCommandWeaponAttack(cssBodyTransform* target, cssBodyTransform* body, int mount)
    : cssCommand(COMMAND_WEAPONATTACK) {
    vSetWeapon(target, body, mount);
}

cssCommandWeaponAttack::cssCommandWeaponAttack(int32_t type, int32_t id, int32_t priority)
    : cssCommand(type, id, priority) {}

cssCommandWeaponAttack::~cssCommandWeaponAttack() {
    // While the turret's levels are freed the command only lets go.
    const cssBodyTransform* b = prWeaponOwner.get();
    // bEnd hands missions to the levels and changes the mount's mode, which must not happen while
    // bodies are being destroyed, a world is loading or the levels are going away. After a regular
    // bEnd the owner is already empty, so this second call has no mount left to touch.
    const bool loading = qel::Installed<BehaviourWorld>::get().bLoading();
    if (!g_bDestroyingBodies && !loading && !(b && b->pWeapon && b->pWeapon->turrets.bTearingDown)) bEnd();
}

cssCommand* cssCommandWeaponAttack::MakeCommand(cssBodyTransform* target, cssBodyTransform* body, int mount) {
    return new cssCommandWeaponAttack(target, body, mount);
}

bool cssCommandWeaponAttack::bRefersTo(const cssWorldTransform* object) const {
    return object && (prCurrentTarget.get() == object || prWeaponOwner.get() == object);
}

// The first call binds owner and mount and works out how the mount is carried. Later calls only
// change the target and turn the levels to it; they ignore the mount argument, so a command keeps
// its mount for life. An unsuitable body leaves everything as it was.
void cssCommandWeaponAttack::vSetWeapon(cssBodyTransform* t, cssBodyTransform* b, int mount) {
    if (!b || b->iTransformType < TRANSFORMTYPE_BODY || !b->pWeapon) return;
    // Must be read before the owner is set on the next line, or no call would ever count as the
    // first.
    const bool first = !prWeaponOwner.get();
    prWeaponOwner.vSet(b);
    if (prCurrentTarget.get() != t) prCurrentTarget.vSet(t);
    if (!first) {
        if (bIsAttached && !bIsAttachedToGun) vPointLevels(t, b);
        return;
    }
    cssBodyWeapon* w = b->pWeapon.get();
    iWeaponID = mount;
    fWeaponEffectSize = w->fGetMuzzleSize(mount, b);
    w->vGetMountRange(mount, &fMinRange, &fMaxRange);
    const int kind = w->iGetMountKind(mount);
    bIsSpecialGun = (kind == WEAPON_LIGHTNING || kind == WEAPON_TRACKING_BEAM || kind == WEAPON_BUBBLE_BEAM) ? 1 : 0;
    w->vSetMountMode(mount, kMountEngaged);
    const BodyNode* parent = pParentNode(b, w->pGetWeaponMount(mount));
    bIsAttached = 0;
    bIsAttachedToGun = 0;
    // A parent part without a body of its own means the mount is fixed to the hull: both flags
    // stay 0 and aiming depends on the whole body's turn.
    if (!parent || !parent->bHasBody) return;
    bIsAttached = 1;
    // A mount on a gun has no levels to steer. It fires along with that gun, so the binding of
    // arcs and the pointing of levels are skipped.
    if (bIsGunNode(parent)) {
        bIsAttachedToGun = 1;
        return;
    }
    // The next update asks for a target at once.
    rTargetFrames() = g_CombatSettings.iTurretSameTargetFrames;
    vBindLevels(b);
    vPointLevels(t, b);
}

// Here the face argument is the target and the move argument the body carrying the weapon. If move
// is no body, the present owner stays. The mount is looked up from the transform that runs the
// command, and iWeaponID stands in when that finds none.
void cssCommandWeaponAttack::vSetTarget(cssWorldTransform* face, float, float, float, cssWorldTransform* move, float,
                                        float, float, int, cssTransformAI* body) {
    auto* b = dynamic_cast<cssBodyTransform*>(move);
    if (!b) b = prWeaponOwner.get();
    int mount = iWeaponID;
    if (b && b->pWeapon && body) {
        const int m = b->pWeapon->iGetMountOfTransform(body);
        if (m >= 0) mount = m;
    }
    vSetWeapon(dynamic_cast<cssBodyTransform*>(face), b, mount);
}

cssWorldTransform* cssCommandWeaponAttack::prGetTarget() const { return prCurrentTarget.get(); }

// Returns a reference so that callers can count in place. The storage depends on the present owner
// and mount, so fetch it anew after either changes rather than keeping the reference.
int32_t& cssCommandWeaponAttack::rTargetFrames() {
    // A mount with a turret body keeps the count there (saved with its level).
    const cssBodyTransform* b = prWeaponOwner.get();
    cssTurretLevel* m = b && b->pWeapon ? b->pWeapon->pGetMountBody(iWeaponID) : nullptr;
    return m ? m->iRetargetFrames : iTargetFrames;
}

// Fills the array with the live bodies of the turret: the mount's body in slot 0, then its levels
// outwards from slot 1. The return value counts the levels only, so 0 can still come with a mount
// body in slot 0. Unused slots are null.
int cssCommandWeaponAttack::iLevelBodies(cssTurretLevel* out[TurretLevels::kMaxTurretLevels + 1]) const {
    for (int k = 0; k <= TurretLevels::kMaxTurretLevels; ++k) out[k] = nullptr;
    const cssBodyTransform* b = prWeaponOwner.get();
    if (!b || !b->pWeapon) return 0;
    const cssTurretLevels& t = b->pWeapon->turrets;
    out[0] = t.pMountBody(iWeaponID);
    int n = 0;
    for (cssTurretLevel* l = t.pParentOf(out[0]); l && n < TurretLevels::kMaxTurretLevels; l = t.pParentOf(l))
        out[++n] = l;
    return n;
}

// Gives level k's face command only when it points at this attack's target. A level busy with a
// reset faces the owner instead, so it yields null and cannot be taken for one that is aimed.
cssCommandFace* cssCommandWeaponAttack::pLevelFace(int k) const {
    cssTurretLevel* levels[TurretLevels::kMaxTurretLevels + 1];
    const int n = iLevelBodies(levels);
    if (k < 1 || k > n) return nullptr;
    cssCommand* c = levels[k]->pGetCurrentCommand();
    auto* face = c && c->iType == COMMAND_FACE ? dynamic_cast<cssCommandFace*>(c) : nullptr;
    return face && face->prRefFace() && face->prRefFace() == prCurrentTarget.get() ? face : nullptr;
}

void cssCommandWeaponAttack::vPointLevels(cssBodyTransform* t, cssBodyTransform* b) {
    if (!t || !b || !b->pWeapon) return;
    cssTurretLevel* levels[TurretLevels::kMaxTurretLevels + 1];
    const int n = iLevelBodies(levels);
    for (int k = 1; k <= n; ++k) {
        cssTurretLevel* L = levels[k];
        cssCommand* c = L->pGetCurrentCommand();
        auto* face = c && c->iType == COMMAND_FACE ? dynamic_cast<cssCommandFace*>(c) : nullptr;
        // A level already turning to this target is left alone, so its bFacingDone and
        // fFaceDistance survive repeated calls.
        if (face && face->prRefFace() == t) continue;
        if (!face) {
            L->prGiveMission(MISSION_FACE, t, t, b, 1, 1);
            c = L->pGetCurrentCommand();
            face = c && c->iType == COMMAND_FACE ? dynamic_cast<cssCommandFace*>(c) : nullptr;
            if (!face) continue;
        } else {
            // A running face command is redirected in place. The old offset and the finished flag
            // must go, or the level would count as facing the new target before it had turned.
            face->rRefFaceOffset = D3DVECTOR(0, 0, 0);
            face->bFacingDone = 0;
            face->stcFace::vSetTarget(t, 0.0f, 0.0f, 0.0f);
        }
        // Type 1 is for a level that turns about X alone; every other level gets type 2. The reset
        // command chooses in the same way.
        face->iTypeOfFace = L->bHasXRange() && !L->bHasYRange() ? 1 : 2;
        face->fTolerance = 0.0f;
        // The face must outlive the moment it first lines up, because the target keeps moving and
        // bUpdTurret reads the command again on each update.
        face->bForever = 1;
        face->bDoCheckLevel = 0;
    }
}

// A reset gives its face missions with the owner itself as the object to face, so a face command
// that refers to the owner marks a level on its way back.
bool cssCommandWeaponAttack::bIsTurretResetting() const {
    const cssBodyTransform* b = prWeaponOwner.get();
    cssTurretLevel* levels[TurretLevels::kMaxTurretLevels + 1];
    const int n = iLevelBodies(levels);
    for (int k = 1; k <= n; ++k) {
        const cssCommand* c = levels[k]->pGetCurrentCommand();
        if (b && c && c->iType == COMMAND_FACE && c->bRefersTo(b)) return true;
    }
    return false;
}

bool cssCommandWeaponAttack::bIsTurretAtLimit() const {
    cssTurretLevel* levels[TurretLevels::kMaxTurretLevels + 1];
    const int n = iLevelBodies(levels);
    for (int k = 1; k <= n; ++k)
        if (levels[k]->bAtLimit()) return true;
    return false;
}

// Puts a reset in front of this attack within the same order, so the attack stays queued behind
// it. The value of base is passed on: 1 asks for the middle of the arcs. With check set, nothing
// is added while a level is already resetting. False means no reset was added.
bool cssCommandWeaponAttack::bResetTurret(int base, bool check) {
    cssBodyTransform* b = prWeaponOwner.get();
    if (!b || !b->pWeapon) return false;
    if (check && bIsTurretResetting()) return false;
    cssTurretLevel* levels[TurretLevels::kMaxTurretLevels + 1];
    iLevelBodies(levels);
    cssTurretLevel* mountBody = levels[0];
    if (!mountBody) return false;
    // The order of the mount's body that holds this command.
    for (int i = 0; i < mountBody->iMissionCount(); ++i) {
        cssMission* m = mountBody->pGetMission(i);
        for (size_t j = 0; m && j < m->orders.size(); ++j) {
            cssOrder* o = m->orders.ptr(j);
            for (size_t k = 0; o && k < o->commands.size(); ++k) {
                if (o->commands.ptr(k) != this) continue;
                auto* reset = new cssCommandWeaponReset(b, iWeaponID, base);
                // One less than the first command's priority puts the reset ahead of the whole
                // order. Once inserted the order holds it; only a refused one is deleted here.
                if (o->bInsertMission(reset, o->commands.ptr(0)->iPriority - 1)) return true;
                delete reset;
                return false;
            }
        }
    }
    return false;
}

// Derives the aiming data that bAim uses. Level 2 is the base that carries level 1, and bBaseInY
// tells whether that base turns about Y. The half arcs are half of each span: limits of -0.5 and
// 1.5 give 1.0. A turret with fewer than two levels gets arcs of zero.
void cssCommandWeaponAttack::vBindLevels(cssBodyTransform* b) {
    const TurretLevels levels = TurretLevels::Find(b, iWeaponID);
    if (levels.bTruncated)
        vBehaviourReport("cssCommandWeaponAttack: the turret of mount %d has more than %d levels", iWeaponID,
                         TurretLevels::kMaxTurretLevels);
    // The arcs, from the first two levels: one turning about X and one about Y.
    const BodyNode* l1 = levels.iLevels >= 1 ? levels.apNode[1] : nullptr;
    const BodyNode* l2 = levels.iLevels >= 2 ? levels.apNode[2] : nullptr;
    fArcXHalf = fArcYHalf = 0.0f;
    bBaseInY = 0;
    if (!l1 || !l2) return;
    if (!bHasXRange(l1) && !bHasYRange(l2)) {
        bBaseInY = 0;
        fArcXHalf = 0.5f * fTurretSpan(l2->rAngleMin.x, l2->rAngleMax.x);
        fArcYHalf = 0.5f * fTurretSpan(l1->rAngleMin.y, l1->rAngleMax.y);
    } else if (bHasXRange(l1) && bHasYRange(l2)) {
        bBaseInY = 1;
        fArcXHalf = 0.5f * fTurretSpan(l1->rAngleMin.x, l1->rAngleMax.x);
        fArcYHalf = 0.5f * fTurretSpan(l2->rAngleMin.y, l2->rAngleMax.y);
    } else {
        // Neither arrangement: no arcs (nothing lies inside them).
        return;
    }
    // The base's starting rotation gives the direction its arc is measured from; row 2 of the
    // matrix is its forward axis.
    const cssRotation base(l2->rAngleInit);
    rDirZeroBase = rMatrixRow(base.RotationMatrix, 2);
}

// Tests whether the turret's arcs can reach the target, whichever way the levels point right now.
// The base's arc is tested first, then that of the level it carries, each widened by the angle the
// target's radius fills. The distance is written once owner, target and mount node are found, even
// if the answer is then false.
bool cssCommandWeaponAttack::bAim(const cssBodyTransform* t, float* distance) const {
    const cssBodyTransform* b = prWeaponOwner.get();
    if (!b || !t || !b->pWeapon) return false;
    const TurretLevels levels = TurretLevels::Find(b, iWeaponID);
    const BodyNode* m = levels.apNode[0];
    if (!m) return false;
    D3DVECTOR pivot, barrel;
    cssBodyWeapon::vGetMountFrame(b, m, &pivot, &barrel);
    const D3DVECTOR D = t->TranslationVector - (pivot + barrel);
    float d = Magnitude(D);
    const D3DMATRIX& R = b->RotationMatrix;
    // The dot products with the matrix rows bring the offset into the owner's own frame, where the
    // arcs are defined, so the hull's heading drops out of the test.
    const D3DVECTOR l(fDot(D, rMatrixRow(R, 0)), fDot(D, rMatrixRow(R, 1)), fDot(D, rMatrixRow(R, 2)));
    if (d == 0.0f) d = Magnitude(l);
    if (distance) *distance = d;
    const D3DVECTOR lu = std::fabs(d) <= 1e-8f ? l : l * (1.0f / d);
    const float r = t->fRadiusMax;
    // The muzzle lies inside the target's sphere, so any direction hits. Leaving here also keeps
    // the ratio below from passing 1.
    if (r > d) return true;
    float a = 0.0f;
    if (std::fabs(d) > 1e-8f) {
        const float ratio = r / d;
        // Half the angle the target fills as seen from the muzzle. Radius 10 at distance 20 gives
        // asin(0.5) = 0.52, so a half arc of 0.79 accepts a centre up to 1.31 radians off.
        a = ratio >= 1.0f ? 1.57f : std::fabs(detm::asinf(ratio));
    }
    const BodyNode* l1 = levels.iLevels >= 1 ? levels.apNode[1] : nullptr;
    const float firstHalf = bBaseInY ? fArcYHalf : fArcXHalf;
    const float secondHalf = bBaseInY ? fArcXHalf : fArcYHalf;
    // Only the part of the direction that the base can follow is kept. A base turning about Y
    // ignores height, so a target high above does not count against its arc.
    const D3DVECTOR v = rUnit(bBaseInY ? D3DVECTOR(lu.x, 0.0f, lu.z) : D3DVECTOR(0.0f, lu.y, lu.z));
    if (a + firstHalf < fUnitAngle(v, rDirZeroBase)) return false;
    D3DVECTOR turnAngles(0, 0, 0);
    // The carried level's starting angle shifts the centre of its arc. It is applied to the
    // direction the base would take, and the result is compared with the true direction to the
    // target.
    if (l1) turnAngles = bBaseInY ? D3DVECTOR(l1->rAngleInit.x, 0, 0) : D3DVECTOR(0, l1->rAngleInit.y, 0);
    const D3DVECTOR forward = rTurnedForward(v, turnAngles);
    return !(a + secondHalf < fUnitAngle(forward, lu));
}

// Keeps the present target for a number of updates, then asks the owner's computer for a new
// choice. False means there is no owner, no computer or no target to be had, and bUpdWeapon then
// ends the attack.
bool cssCommandWeaponAttack::bRetarget() {
    if (cssBodyTransform* t = prCurrentTarget.get(); t && !t->bDestroyed)
        if (rTargetFrames()++ < g_CombatSettings.iTurretSameTargetFrames) return true;
    rTargetFrames() = 0;
    cssBodyTransform* b = prWeaponOwner.get();
    if (!b || !b->pComputer) return false;
    cssBodyTransform* choice = pSelectTarget2(b, iWeaponID, nullptr, 1);
    if (!choice) return false;
    if (choice != prCurrentTarget.get()) {
        vSetWeapon(choice, b, iWeaponID);
        // A turret's new binding asks again on the next update.
        if (bIsAttached && !bIsAttachedToGun) rTargetFrames() = g_CombatSettings.iTurretSameTargetFrames;
    }
    return true;
}

// Can be called again without harm: the first call empties the owner, and a later one finds
// nothing to release. The levels are found through the owner, so the handles must be cleared last.
bool cssCommandWeaponAttack::bEnd() {
    if (cssBodyTransform* b = prWeaponOwner.get(); b && b->pWeapon) {
        // A turret stands down: its first two levels go free and the mount's
        // body resets it. Not for a body that left play (its queues are
        // ending) nor while the levels are freed.
        const bool standDown = bIsAttached && !bIsAttachedToGun && !b->bDestroyed && !b->pWeapon->turrets.bTearingDown;
        if (standDown) {
            cssTurretLevel* levels[TurretLevels::kMaxTurretLevels + 1];
            const int n = iLevelBodies(levels);
            for (int k = 1; k <= n && k <= 2; ++k) levels[k]->prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, 1, 1);
            if (levels[0]) levels[0]->iAddMission(new cssMission(MISSION_WEAPONRESET, nullptr, b, nullptr, levels[0]));
        }
        b->pWeapon->vStopBeam(iWeaponID);
        b->pWeapon->vSetMountMode(iWeaponID, kMountFree);
    }
    prCurrentTarget.vSet(nullptr);
    prWeaponOwner.vSet(nullptr);
    return true;
}

// Finds the attack whose approach move steers the owner: its own first, then that of an enclosing
// formation. The flag tells the caller which, since a member still joining its formation must hold
// fire.
cssCommandAttack* cssCommandWeaponAttack::pFindDrivingAttack(cssBodyTransform* owner, bool* fromFormation) {
    if (fromFormation) *fromFormation = false;
    if (!owner) return nullptr;
    if (cssCommandAttack* a = cssCommandAttack::pFindActive(owner)) return a;
    // The enclosing formations outwards: the first whose attack keeps the
    // formation whole (a splitting attack drives its members' own attacks).
    int link = 0;
    // The link limit ends the climb even if the parent chain were to loop.
    for (cssBodyTransform* f = owner->pGetParent(); f && link < cssBodyTransform::kMaxParentLinks;
         f = f->pGetParent(), ++link) {
        cssCommandAttack* a = cssCommandAttack::pFindActive(f);
        if (a && !a->bFormationSplit) {
            if (fromFormation) *fromFormation = true;
            return a;
        }
    }
    return nullptr;
}

// The one place where this command fires. The owner and its weapon must exist, which bUpdWeapon
// checks beforehand. A cloaked owner holds fire, and bIsFiring is set only when the weapon reports
// a shot.
void cssCommandWeaponAttack::vFireAt(cssBodyTransform* b, cssBodyTransform* t, float d) {
    if (!b->bCloaked && b->pWeapon->bFireIfInRange(iWeaponID, b, t, d)) bIsFiring = 1;
}

void cssCommandWeaponAttack::vFireWithGun(cssBodyTransform* b, cssBodyTransform* t) {
    // The gun this mount rides: the body on the mount's parent part.
    const BodyNode* gun = pParentNode(b, b->pWeapon->pGetWeaponMount(iWeaponID));
    cssTurretLevel* gunBody = b->pWeapon->turrets.pLevelOfNode(gun);
    auto* a = gunBody ? dynamic_cast<cssCommandWeaponAttack*>(gunBody->prFindActiveCommand(COMMAND_WEAPONATTACK))
                      : nullptr;
    // The riding mount follows the gun's latest result, so it stays silent whenever the gun's own
    // attack is missing or did not fire.
    if (!a || !a->bIsFiring) return;
    const cssCommandFace* first = a->pLevelFace(1);
    vFireAt(b, t, first ? first->fFaceDistance : fDistance(b, t));
}

// Tries two ways to fire: every level faces the target, or the target's sphere crosses the
// barrel's line even though the turn is unfinished. Both need the target inside the arcs. If
// neither works, it looks for a turret that is stuck. The result is always false, so a turret
// never ends the attack from here.
bool cssCommandWeaponAttack::bUpdTurret(cssBodyTransform* b, cssBodyTransform* t, float f) {
    cssTurretLevel* levels[TurretLevels::kMaxTurretLevels + 1];
    const int n = iLevelBodies(levels);
    // A level that went free (its face ended with an earlier target, or an
    // ending weapon attack stood it down) turns towards this target again;
    // a level that runs a reset is left to it.
    for (int k = 1; k <= n; ++k) {
        const cssCommand* c = levels[k]->pGetCurrentCommand();
        if (!c || c->iType != COMMAND_FACE) {
            vPointLevels(t, b);
            break;
        }
    }
    const cssCommandFace* first = pLevelFace(1);
    const float distance = first ? first->fFaceDistance : fDistance(b, t);
    // Every level faces the target.
    bool facing = n > 0;
    for (int k = 1; k <= n && facing; ++k) {
        const cssCommandFace* face = pLevelFace(k);
        facing = face && face->bFacingDone;
    }
    // Never at a target outside the arcs (the levels report the facing of
    // their last step, before the target moved on).
    const bool inside = bAim(t, nullptr);
    if (facing && inside) {
        vFireAt(b, t, distance);
        return false;
    }
    // The target crosses the mount's firing line (ahead of the muzzle).
    D3DVECTOR pivot, barrel;
    cssBodyWeapon::vGetMountFrame(b, b->pWeapon->pGetWeaponMount(iWeaponID), &pivot, &barrel);
    const D3DVECTOR along = rUnit(barrel);
    const D3DVECTOR toTarget = t->TranslationVector - pivot;
    const float ahead = fDot(toTarget, along);
    // What remains after removing the part along the barrel is the sideways miss. Target radius 8,
    // effect size 2 and factor 0.5 give a reach of 5, so a miss of 4 fires. Comparing squares
    // saves a root.
    const D3DVECTOR off = toTarget - along * ahead;
    const float reach = (t->fRadiusMax + fWeaponEffectSize) * f;
    if (inside && ahead > 0.0f && reach * reach > fDot(off, off)) {
        vFireAt(b, t, distance);
        return false;
    }
    // Stuck at a limit while the target lies inside the arcs: one reset
    // towards the base direction, unless one already runs. A level counts
    // as stuck when it stands at a limit still turning into it while every
    // level it rides has done its part (faces the target or stands at a
    // limit itself): a barrel pressed against its stop while the base still
    // swings round is on its way, not stuck.
    if (inside && !bIsTurretResetting() && bIsTurretAtLimit()) {
        bool stuck = false, above = true;
        // Runs from the outermost level inwards. With two levels, a base that is still turning and
        // not at a limit sets above to false, and the loop stops before it judges the barrel.
        for (int k = n; k >= 1 && above && !stuck; --k) {
            const cssCommandFace* face = pLevelFace(k);
            const bool done = face && face->bFacingDone;
            if (levels[k]->bAtLimit() && !done) stuck = true;
            above = done || levels[k]->bAtLimit();
        }
        if (stuck) bResetTurret(1, false);
    }
    return false;
}

bool cssCommandWeaponAttack::bUpd(float dt, cssTransformAI* object, int) {
    // The qualified call below bypasses any override, so the carrying body gets only the plain
    // world motion for this step.
    const bool done = bUpdWeapon();
    // The mount decides whether it fires; the body carrying the command moves on.
    if (!done && object) object->cssWorldTransform::vUpdMotion(dt, nullptr);
    return done;
}

// True means the command is finished. The order of the tests matters: energy spheres and special
// guns have their own rules and leave early, then turrets and gun riders, and what remains is a
// gun fixed to the hull.
bool cssCommandWeaponAttack::bUpdWeapon() {
    if (!bRetarget()) return bEnd();
    // Cleared on each update so that bIsFiring tells of this update alone; mounts riding this gun
    // read it.
    bIsFiring = 0;
    cssBodyTransform* b = prWeaponOwner.get();
    if (!b || b->bDestroyed || !b->pWeapon) return bEnd();
    cssBodyTransform* t = prCurrentTarget.get();
    if (!t || t->bDestroyed) return true;
    cssBodyWeapon* w = b->pWeapon.get();
    bool fromFormation = false;
    cssCommandAttack* a = pFindDrivingAttack(b, &fromFormation);
    if (a && !a->prMove) a = nullptr;  // an attack without its approach move drives nothing yet
    const cssWeaponStats* stats = w->pGetStats(iWeaponID);
    const int kind = stats ? stats->iType : -1;
    // The larger of the two turns the approach move still has to make, in radians. Without a
    // driving attack it is 0, so tests on it only mean something where an attack is known to
    // exist.
    const float e = a ? std::max(std::fabs(a->prMove->rDeltaAng.x), std::fabs(a->prMove->rDeltaAng.y)) : 0.0f;
    const bool turret = bIsAttached && !bIsAttachedToGun;
    float aimed = 0.0f;
    // This kind fires without any test of aim. Only the source of the distance differs: the first
    // level's face, the approach move or a direct measurement.
    if (stats && kind == WEAPON_ENERGY_SPHERE) {
        if (const cssCommandFace* first = bIsAttached ? pLevelFace(1) : nullptr)
            vFireAt(b, t, first->fFaceDistance);
        else if (!bIsAttached && a)
            vFireAt(b, t, a->prMove->fFaceDistance);
        else
            vFireAt(b, t, fDistance(b, t));
        return false;
    }
    if (stats && bIsSpecialGun) {
        if (bIsAttachedToGun) {
            vFireWithGun(b, t);
            return false;
        }
        if (bIsAttached) {
            // A turret's beam lives as long as the target stays inside the arcs: no second shot
            // while one is alive, and the live one is stopped as soon as the target leaves them.
            if (bAim(t, &aimed)) {
                if (!bHasLiveShot(w, iWeaponID)) vFireAt(b, t, aimed);
            } else if (bHasLiveShot(w, iWeaponID)) {
                w->vStopBeam(iWeaponID);
            }
            return false;
        }
        if (a) vFireAt(b, t, e < kSpecialCone ? a->prMove->fFaceDistance : fDistance(b, t));
        return false;
    }
    const float f = kind == WEAPON_BEAM ? g_CombatSettings.fBeamTargetingRadiusFactor
                                        : g_CombatSettings.fTargetingRadiusFactor;
    if (turret) return bUpdTurret(b, t, f);
    if (bIsAttachedToGun) {
        vFireWithGun(b, t);
        return false;
    }
    // Computed before the attack is looked at, because it serves twice: as the only condition when
    // no attack drives the body, and as a substitute for a finished turn when one does.
    const bool lined = b->pComputer && bIsInLineOfFire(b, t, f);
    if (!a) {
        if (lined) vFireAt(b, t, fDistance(b, t));
        return false;
    }
    if (!a->bIsMoving || b->iTransformType < 3 || t->iTransformType < 3) return false;
    if (fromFormation && b->prFindActiveCommand(COMMAND_JOINFORMATION)) return false;
    if (e >= kFixedCone) return false;
    const float hull = t->frameStats.empty() ? 0.0f : t->frameStats[0].Hull;
    // Missiles are held back from weak targets: a weapon energy of 50 fires only at a hull of 500
    // or more. A target without frame stats counts as hull 0, so a missile with positive energy is
    // not spent on it.
    if (kind == WEAPON_MISSILE && stats && stats->fEnergy * kMissileRestraint > hull) return false;
    if (!a->prMove->bFacingDone && !lined) return false;
    vFireAt(b, t, a->prMove->fFaceDistance);
    return false;
}

namespace {
using WA = cssCommandWeaponAttack;

// The list's order and labels are the layout of the saved block, and vSave and vLoad share it, so
// a change here changes the format. The description is built on first use and kept. The owner goes
// out under two labels; on loading, one fills the temporary carrier pointer and the other the
// owner handle.
const qel::RecordDescription<WA>& WeaponAttackRecord() {
    using qel::field;
    static const qel::RecordDescription<WA> d = [] {
        const qel::RecordParent<WA> parent = CommandBaseParent<WA>(false);
        qel::RecordDescription<WA> r(
            WA::kVersion, parent,
            {field<&WA::bIsAttached>(" bIsAttached: "), field<&WA::bIsAttachedToGun>(" bIsAttachedToGun: "),
             field<&WA::bIsFiring>(" bIsFiring: "), field<&WA::fMinRange>(" fMinRange: "),
             field<&WA::fMaxRange>(" fMaxRange: "),
             // The body that carries the mount, saved as the owner; the owner itself is read below.
             qel::value<WA, cssObjectRef>(
                 " WeaponOwnerID: ", [](const WA& c) { return BodyReference(c.prWeaponOwner.get()); },
                 [](WA& c, const cssObjectRef& ref) { c.pLoadedCarrier = pFindBodyByReference(ref); }),
             field<&WA::iWeaponID>(" WeaponID: "),
             bodyReference<&WA::prCurrentTarget>(" rCurrentTargetID: "),
             qel::value<WA, cssObjectRef>(
                 " rAgressorID: ", [](const WA& c) { return BodyReference(c.prWeaponOwner.get()); },
                 [](WA& c, const cssObjectRef& ref) { c.prWeaponOwner.vSet(pFindBodyByReference(ref)); }),
             field<&WA::bIsSpecialGun>(" bIsSpecialGun: "), field<&WA::fWeaponEffectSize>(" fWeaponEffectSize: "),
             field<&WA::rDirZeroBase>(" rDirZeroBase: "), field<&WA::bBaseInY>(" bBaseInY: "),
             field<&WA::fArcXHalf>(" fArcXHalf: "), field<&WA::fArcYHalf>(" fArcYHalf: "),
             qel::text<WA>(" \n")});
        r.lead(" ");
        return r;
    }();
    return d;
}
}  // namespace

void cssCommandWeaponAttack::vSave(cssStream& s) const { WeaponAttackRecord().vDump(*this, s); }

void cssCommandWeaponAttack::vLoad(cssStream& s) {
    pLoadedCarrier = nullptr;
    if (!WeaponAttackRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // The command's own count is not part of the record, so it starts again from zero.
    iTargetFrames = 0;
    // The carrier's mount is engaged again.
    if (pLoadedCarrier && pLoadedCarrier->pWeapon) pLoadedCarrier->pWeapon->vSetMountMode(iWeaponID, kMountEngaged);
    pLoadedCarrier = nullptr;
}

// --- Weapon reset -------------------------------------------------------------------------------

cssCommandWeaponReset::cssCommandWeaponReset(cssBodyTransform* body, int mount, int base)
    : cssCommand(COMMAND_WEAPONRESET) {
    vSetWeapon(body, mount, base);
}

cssCommandWeaponReset::cssCommandWeaponReset(int32_t type, int32_t id, int32_t priority)
    : cssCommand(type, id, priority) {}

cssCommand* cssCommandWeaponReset::MakeCommand(cssBodyTransform* body, int mount, int base) {
    return new cssCommandWeaponReset(body, mount, base);
}

bool cssCommandWeaponReset::bRefersTo(const cssWorldTransform* object) const {
    return object && prWeaponOwner.get() == object;
}

// Does the real work of a reset at the moment it is made: each level gets its face missions here,
// and the later update only frees the mount. If the body, mount or parent part is unsuitable, the
// owner stays empty and the update simply finishes.
void cssCommandWeaponReset::vSetWeapon(cssBodyTransform* b, int mount, int base) {
    if (!b || !b->pWeapon || !b->pWeapon->pGetWeaponMount(mount)) return;
    // A mount that rides a gun turns with that gun: nothing to reset.
    const BodyNode* parent = pParentNode(b, b->pWeapon->pGetWeaponMount(mount));
    if (!parent || bIsGunNode(parent)) return;
    prWeaponOwner.vSet(b);
    iWeaponID = mount;
    b->pWeapon->vSetMountMode(mount, kMountEngaged);
    const cssTurretLevels& t = b->pWeapon->turrets;
    int k = 0;
    for (cssTurretLevel* L = t.pParentOf(t.pMountBody(mount)); L && k < TurretLevels::kMaxTurretLevels;
         L = t.pParentOf(L), ++k) {
        const int mode = L->bHasXRange() && !L->bHasYRange() ? 1 : 2;
        // The rest direction (where the part started) and the base direction
        // (the middle of its arcs).
        const D3DVECTOR rest = L->rRestForward();
        const D3DVECTOR baseDirection = L->rBaseForward();
        auto face = [&](const D3DVECTOR& direction) {
            // The level faces its own carrier, with the wanted direction as an offset that is not
            // relative. The reference to the carrier is also how a running reset is recognised.
            auto* m = new cssMission(MISSION_FACE, b, b, b, L);
            cssCommand* c = m->prGetCommand(0);
            if (auto* f = c && c->iType == COMMAND_FACE ? dynamic_cast<cssCommandFace*>(c) : nullptr) {
                f->iTypeOfFace = mode;
                f->bIsOffsetRelative = 0;
                // A zero direction cannot be faced, so straight ahead takes its place.
                f->rRefFaceOffset = bIsNullVector(direction) ? D3DVECTOR(0, 0, 1) : direction;
                f->bDoCheckLevel = 0;
            }
            // One below the current priority puts the mission ahead of what the level is doing. A
            // level with no missions has no priority to go by, so it gets -2.
            L->vInsertMission(m, L->iMissionCount() > 0 ? L->iGetCurrentPriority() - 1 : -2);
        };
        face(base == 1 ? baseDirection : rest);
        // A wide level swings through its base direction on its way to rest
        // (put in front, so it runs first): the straight way back could lead
        // out of its arcs.
        const float span = L->bHasXRange() ? fTurretSpan(L->pNode->rAngleMin.x, L->pNode->rAngleMax.x)
                                           : fTurretSpan(L->pNode->rAngleMin.y, L->pNode->rAngleMax.y);
        // Limits of 0.5 and 4.0 span 3.5, more than half a turn, so the base direction is added.
        // With limits of 0.5 and 2.0 the level goes straight to rest. When base is 1, the first
        // face already leads there.
        if (base == 0 && span >= 3.1415927f) face(baseDirection);
    }
}

// The mount is free again and its lingering effect ends; the levels turn
// back through the face missions given when the reset was made.
bool cssCommandWeaponReset::bUpd(float dt, cssTransformAI* object, int) {
    if (cssBodyTransform* b = prWeaponOwner.get(); b && !b->bDestroyed && b->pWeapon) {
        if (b->iTransformType >= 3) b->pWeapon->vStopBeam(iWeaponID);
        b->pWeapon->vSetMountMode(iWeaponID, kMountFree);
    }
    // Lets go of the body before finishing. The command is done after a single update, while the
    // levels may still be turning under their own missions.
    prWeaponOwner.vSet(nullptr);
    if (object) object->cssWorldTransform::vUpdMotion(dt, nullptr);
    return true;
}

namespace {
using WR = cssCommandWeaponReset;
// Shared by vSave and vLoad. Only the mount and its owner are stored; the turns under way belong
// to the levels' own missions.
const qel::RecordDescription<WR>& WeaponResetRecord() {
    static const qel::RecordDescription<WR> d = [] {
        const qel::RecordParent<WR> parent = CommandBaseParent<WR>(false);
        qel::RecordDescription<WR> r(
            WR::kVersion, parent,
            {qel::field<&WR::iWeaponID>("iWeaponID: ", qel::kRecordEndsLine),
             bodyReference<&WR::prWeaponOwner>("rWeaponOwnerID: ", qel::kRecordEndsLine)});
        r.lead(" ");
        return r;
    }();
    return d;
}

}  // namespace

void cssCommandWeaponReset::vSave(cssStream& s) const { WeaponResetRecord().vDump(*this, s); }

void cssCommandWeaponReset::vLoad(cssStream& s) {
    // A record that cannot be read marks the whole stream as failed, so the caller learns of it
    // through the stream.
    if (!WeaponResetRecord().bLoad(*this, s)) s.vSetFailed();
}
