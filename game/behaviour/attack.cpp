#include "game/behaviour/attack.h"

#include <algorithm>
#include <cmath>

#include "game/bodies/servers.h"
#include "game/bodies/targeting.h"
#include "game/bodies/weapons.h"
#include "game/foundation/vecmath.h"

AttackTuning g_AttackTuning;

namespace {
constexpr float kFixedCone = 0.2617994f;  // 15 degrees

float fDistance(const cssBodyTransform* a, const cssBodyTransform* b) {
    return Magnitude(b->TranslationVector - a->TranslationVector);
}

// Divides axis by axis by a scaling vector (an axis of scale 0 stays).
D3DVECTOR rUnscale(const D3DVECTOR& v, const D3DVECTOR& s) {
    return D3DVECTOR(s.x != 0.0f ? v.x / s.x : v.x, s.y != 0.0f ? v.y / s.y : v.y, s.z != 0.0f ? v.z / s.z : v.z);
}

// The weapon families of the attack's ranges: (kind, raising kinds).
bool bKindRange(const cssBodyWeapon* w, int kind, float* lo, float* hi) {
    *lo = *hi = 0.0f;
    return w->bGetRangeBand(kind, lo, hi);
}
void vFamilyRange(const cssBodyWeapon* w, int kind, std::initializer_list<int> raisers, float* lo, float* hi) {
    bKindRange(w, kind, lo, hi);
    for (int k : raisers) {
        float a = 0.0f, b = 0.0f;
        if (!bKindRange(w, k, &a, &b)) continue;
        *lo = std::max(*lo, a);
        *hi = std::max(*hi, b);
    }
}
}  // namespace

cssCommandAttack::cssCommandAttack(cssBodyTransform* move, cssBodyTransform* face, cssBodyTransform* body)
    : cssCommand(COMMAND_ATTACK), Target(kMaxTargets) {
    std::vector<cssBodyTransform*> list;
    if (move) list.push_back(move);
    vSetTargetList(list, false, body);
    if (move) {
        bHasMove = true;
        prMove.MovingObject.vSet(move);
        prMove.prRefFace.vSet(face);
        vSetAgressor(face, move, body);
    }
    if (cssBodyTransform* chosen = prChooseTarget()) vSwitchTarget(chosen);
}

cssCommandAttack::cssCommandAttack(int32_t type, int32_t id, int32_t priority)
    : cssCommand(type, id, priority), Target(kMaxTargets) {}

// Ending gives the targets their attacker counts back and stands the
// weapons down; while the world is torn down nothing is left to tell.
cssCommandAttack::~cssCommandAttack() {
    if (!g_bDestroyingBodies) bEnd();
}

cssCommand* cssCommandAttack::MakeCommand(cssBodyTransform* move, cssBodyTransform* face, cssBodyTransform* body) {
    return new cssCommandAttack(move, face, body);
}

bool cssCommandAttack::bRefersTo(const cssWorldTransform* object) const {
    if (!object) return false;
    if (prMove.MovingObject.get() == object || prMove.prRefFace.get() == object) return true;
    for (const auto& t : Target)
        if (t.get() == object) return true;
    return false;
}

cssCommandAttack* cssCommandAttack::pFindActive(const cssTransformAI* body) {
    return body ? dynamic_cast<cssCommandAttack*>(body->prFindActiveCommand(COMMAND_ATTACK)) : nullptr;
}

bool cssCommandAttack::bAttackable(const cssBodyTransform* a, const cssBodyTransform* t) {
    if (!t || t->bDestroyed) return false;
    if (t->iTransformType < 3 || !a || !a->pComputer) return true;
    // The target refuses attacks, or is disabled and to be captured by the attacker's player.
    if (!t->bCanBeAttacked) return false;
    const cssBodyComputer* c = t->pComputer.get();
    return !(c && c->bIsDisabled && a->iOwner >= 0 && a->iOwner < 8 && c->abBeCaptured[a->iOwner]);
}

void cssCommandAttack::vChangeAttackCount(cssBodyTransform* t, int delta) const {
    const cssBodyTransform* a = prAgressor.get();
    if (!t || !t->pComputer || !a || a->iOwner < 0 || a->iOwner >= 8) return;
    int32_t& n = t->pComputer->aiIsAttacked[a->iOwner];
    // A count never goes below 0: a retarget moves the command without
    // counting the new target, its end still lowers it.
    n = std::max(0, n + delta);
}

void cssCommandAttack::vSetTargetList(const std::vector<cssBodyTransform*>& list, bool retarget,
                                      cssBodyTransform* body) {
    for (auto& slot : Target) slot.vSet(nullptr);
    iTargetsNbr = 0;
    iTargetCurrent = 0;
    if (list.empty() || !body) return;
    for (cssBodyTransform* t : list) {
        if (iTargetsNbr >= kMaxTargets) break;
        if (bAttackable(body, t)) Target[static_cast<size_t>(iTargetsNbr++)].vSet(t);
    }
    if (retarget && iTargetsNbr > 0) {
        cssBodyTransform* t = Target[static_cast<size_t>(iTargetCurrent)].get();
        vSetTarget(t, t, body);
    }
}

bool cssCommandAttack::bAddTarget(cssBodyTransform* t) {
    if (!t || iTargetsNbr >= kMaxTargets || !bAttackable(prAgressor.get(), t)) return false;
    for (int i = 0; i < iTargetsNbr; ++i)
        if (Target[static_cast<size_t>(i)].get() == t) return false;
    Target[static_cast<size_t>(iTargetsNbr++)].vSet(t);
    return true;
}

cssBodyTransform* cssCommandAttack::prGetTarget(int index) const {
    if (index < 0) index = iTargetCurrent;
    if (index >= iTargetsNbr) return nullptr;
    return Target[static_cast<size_t>(index)].get();
}

cssBodyTransform* cssCommandAttack::prChooseTarget() {
    if (iTargetCurrent >= iTargetsNbr) return nullptr;
    cssBodyTransform* a = prAgressor.get();
    const int team = a ? a->iTeamId : -1;
    for (int i = 0; i < iTargetsNbr; ++i) {
        BodyRef<cssBodyTransform>& slot = Target[static_cast<size_t>(i)];
        cssBodyTransform* t = slot.get();
        if (!t) continue;
        bool keep = !t->bDestroyed && bAttackable(a, t) && t->iTeamId != team;
        if (keep && g_BodyTuning.bFogOfWar && team >= 0 && team < 16)
            keep = ((t->iFogowar >> (team * 2)) & 3u) == 3u;
        if (!keep) slot.vSet(nullptr);
    }
    int winner = -1;
    float best = -1000000.0f;
    for (int i = 0; i < iTargetsNbr; ++i) {
        cssBodyTransform* t = Target[static_cast<size_t>(i)].get();
        if (!t) continue;
        if (!a || !a->pComputer) {
            winner = i;
            break;
        }
        const float v = fGetEngagementValue(a, t, -1);
        if (winner < 0 || v > best) {
            // The starting best is minus one million: a lower score never wins.
            if (v <= best) continue;
            best = v;
            winner = i;
        }
    }
    if (winner < 0) return nullptr;
    iTargetCurrent = winner;
    return Target[static_cast<size_t>(winner)].get();
}

void cssCommandAttack::vSetTarget(cssBodyTransform* face, cssBodyTransform* move, cssBodyTransform* body) {
    if (!move) {
        bHasMove = false;
        iFrameCounter = 0;
        return;
    }
    prMove = Approach();
    bHasMove = true;
    prMove.MovingObject.vSet(move);
    prMove.prRefFace.vSet(face);
    vSetAgressor(face, move, body);
    iFrameCounter = 0;
}

void cssCommandAttack::vSetAgressor(cssBodyTransform* face, cssBodyTransform*, cssBodyTransform* body) {
    prAgressor.vSet(body);
    iFrameCounter = 0;
    if (bHasMove) {
        bUpdWeapons(prAgressor.get(), face, false);
        vUpdApproach();
    }
}

void cssCommandAttack::vSwitchTarget(cssBodyTransform* t) {
    const int32_t done = prMove.bMovingDone;
    vSetTarget(t, t, prAgressor.get());
    vChangeAttackCount(t, +1);
    prMove.bMovingDone = done;
}

bool cssCommandAttack::bRetarget() {
    cssBodyTransform* a = prAgressor.get();
    if (cssBodyTransform* p = prMove.prRefFace.get(); p && !p->bDestroyed) {
        if (p->iTransformType < 3) return false;
        if (!a || !a->pComputer || bAttackable(a, p)) return false;
    }
    cssBodyTransform* t = prChooseTarget();
    if (!t) return false;
    vSetTarget(t, t, a);
    return true;
}

int cssCommandAttack::iGetRetargetPeriod(const cssBodyTransform* b) const {
    const int type = b ? b->iGetUnitType() : -1;
    if (b && b->iTransformType >= TRANSFORMTYPE_BODY && type >= 85 && type <= 87)
        return g_AttackTuning.iCapitalStayOnTarget;
    return g_AttackTuning.iSameTargetFrames;
}

bool cssCommandAttack::bEnd() {
    if (cssBodyTransform* a = prAgressor.get()) {
        vChangeAttackCount(prGetTarget(-1), -1);
        bUpdWeapons(a, a, true);
        prAgressor.vSet(nullptr);
    }
    vSetTargetList({}, true, nullptr);
    return true;
}

bool cssCommandAttack::bUpdWeapons(cssBodyTransform*, cssBodyTransform*, bool) {
    cssBodyTransform* q = prAgressor.get();
    if (!q || q->bDestroyed || !q->pWeapon) return false;
    const cssBodyWeapon* w = q->pWeapon.get();
    bKindRange(w, WEAPON_PARTICLE, &fMinBlasterRange, &fMaxBlasterRange);
    vFamilyRange(w, WEAPON_BEAM, {WEAPON_LIGHTNING, WEAPON_TRACKING_BEAM, WEAPON_BUBBLE_BEAM}, &fMinBeamRange,
                 &fMaxBeamRange);
    vFamilyRange(w, WEAPON_MISSILE, {WEAPON_MISSILE_SPHERE}, &fMinMissileRange, &fMaxMissileRange);
    bKindRange(w, WEAPON_TORPEDO, &fMinTorpedoRange, &fMaxTorpedoRange);
    fMinRange = std::max(fMinBlasterRange, fMinBeamRange);
    if (fMinRange == 0.0f) fMinRange = std::max(fMinMissileRange, fMinTorpedoRange);
    fMaxRange = std::max(fMaxBlasterRange, fMaxBeamRange);
    if (fMaxRange == 0.0f) fMaxRange = std::max(fMaxMissileRange, fMaxTorpedoRange);
    rPosOffset = D3DVECTOR(0, 0, 0);
    // Turret targets go to mounts that sit on turrets; the mounts of the
    // bodies hang from the hull, so the fixed weapons are fired here.
    if (cssBodyTransform* t = prMove.MovingObject.get())
        prMove.fTolerance = (t->fRadiusMax + q->fRadiusMax) * 2.8f + fMinRange;
    return true;
}

void cssCommandAttack::vFireFixedWeapons() {
    cssBodyTransform* s = prAgressor.get();
    cssBodyTransform* t = prMove.MovingObject.get();
    if (!s || !t || !s->pWeapon || s->bDestroyed || t->bDestroyed) return;
    cssBodyWeapon* w = s->pWeapon.get();
    const int n = std::min(w->iMountCount, 80);
    int first = -1;
    for (int j = 0; j < n && first < 0; ++j)
        if (w->pGetStats(j)) first = j;
    if (first < 0) return;
    const float d = fDistance(s, t);
    const float k = g_AttackTuning.fTargetingRadiusFactor;
    if (w->iGetMountKind(first) == WEAPON_ENERGY_SPHERE) {
        for (int j = 0; j < n; ++j)
            if (w->pGetStats(j)) w->bFireIfInRange(j, s, t, d);
        return;
    }
    const bool lined = s->pComputer && bIsInLineOfFire(s, t, k);
    if (!bIsMoving || s->iTransformType < 3 || t->iTransformType < 3) {
        if (!lined) return;
        for (int j = 0; j < n; ++j)
            if (w->pGetStats(j)) w->bFireIfInRange(j, s, t, d);
        return;
    }
    const float e = std::max(std::fabs(prMove.rDeltaAng.x), std::fabs(prMove.rDeltaAng.y));
    if (e >= kFixedCone) return;
    const float hull = t->frameStats.empty() ? 0.0f : t->frameStats[0].Hull;
    for (int j = 0; j < n; ++j) {
        const cssWeaponStats* stats = w->pGetStats(j);
        if (!stats) continue;
        // Missile restraint: no missile at a target that is nearly done.
        if (stats->iType == WEAPON_MISSILE && stats->fEnergy * g_AttackTuning.fMissilePowerFactor > hull) return;
        if (prMove.bFacingDone || lined) w->bFireIfInRange(j, s, t, d);
    }
}

void cssCommandAttack::vUpdApproach() {
    cssBodyTransform* a = prAgressor.get();
    cssBodyTransform* t = prMove.MovingObject.get();
    if (!a || !t) return;
    prMove.fStopDistance = std::max(fMinRange, 2.8f * (t->fRadiusMax + a->fRadiusMax));
    vUpdLead();
}

void cssCommandAttack::vUpdLead() {
    cssBodyTransform* r = prMove.prRefFace.get();
    cssBodyTransform* a = prAgressor.get();
    if (!r || !a) return;
    float t = 40.0f;
    if (fMinBlasterRange == fMaxBlasterRange && fMaxBlasterRange <= 0.0f && fMinMissileRange == fMaxMissileRange &&
        fMaxMissileRange <= 0.0f)
        t = 1.0f;
    const D3DVECTOR dv = r->rTranslationSpeed - a->rTranslationSpeed;
    prMove.rRefFaceOffset = rUnscale(dv * t, r->ScaleVector);
    if (fMinRange == 0.0f) {
        prMove.fFaceTolerance = 0.08726646f;
    } else {
        const float w = fDistance(a, r) / fMinRange;
        prMove.fFaceTolerance = w <= 1.0f ? 0.08726646f * (1.0f - w) : 0.0f;
    }
    if (t == 1.0f) return;
    float v = 0.0f;
    if (const cssBodyWeapon* w = a->pWeapon.get()) {
        for (int pass = 0; pass < 2 && v == 0.0f; ++pass)
            for (int j = 0; j < w->iMountCount; ++j) {
                const int kind = w->iGetMountKind(j);
                const bool match = pass == 0 ? kind == WEAPON_PARTICLE : (kind >= 2 && kind <= 4);
                if (match)
                    if (const cssWeaponDynamicStats* d = w->pGetDynStats(j)) v = d->fMaxSpeed;
            }
    }
    if (a->pComputer) {
        const D3DMATRIX& m = a->RotationMatrix;
        const D3DVECTOR extra = D3DVECTOR(m._31, m._32, m._33) * v + a->rTranslationSpeed;
        t = fGetInterceptTime(a, r, extra.x, extra.y, extra.z);
    }
    if (t >= 0.0f) prMove.rRefFaceOffset = rUnscale(dv * t, r->ScaleVector);
}

void cssCommandAttack::vUpdApproachTolerance(cssBodyTransform* b, float a) {
    cssBodyTransform* t = prMove.MovingObject.get();
    if (!t) return;
    const float r = t->fRadiusMax;
    prMove.fTolerance = (r + b->fRadiusMax) * 2.8f + a * 2.5f + fMinRange;
    if (b->iGetUnitType() >= 85) prMove.fTolerance += b->fRadiusMax * 5.0f;
    prMove.fStopDistance = fMinRange;
    const bool large = (t->iTransformType == TRANSFORMTYPE_SHIP &&
                        (t->iGetUnitClass() == SHIP_CAPITAL || t->iGetUnitType() == CARGO1 ||
                         t->iGetUnitType() == CARGO2)) ||
                       (t->iTransformType == TRANSFORMTYPE_SATELLITE && t->iGetUnitType() == SPACEPORT) ||
                       t->iTransformType == TRANSFORMTYPE_ASTEROID;
    if (!large) return;
    const int type = t->iGetUnitType();
    // The approach factors of the settings (their defaults).
    float q = 5.0f;
    if (t->iTransformType == TRANSFORMTYPE_SATELLITE)
        q = 1.5f;
    else if (t->iTransformType == TRANSFORMTYPE_ASTEROID)
        q = 0.1f;
    else if (type >= 97)
        q = 1.1f;
    else if (type == 96)
        q = 1.75f;
    else if (type >= 92)
        q = 2.1f;
    else if (type >= 90)
        q = 2.5f;
    else if (type >= 88)
        q = 2.5f;
    prMove.fTolerance = 11.2f * r + r * q;
}

void cssCommandAttack::vUpdMove(float dt, cssBodyTransform* b) {
    cssBodyTransform* t = prMove.MovingObject.get();
    cssBodyTransform* f = prMove.prRefFace.get();
    if (f) {
        float distance = 0.0f;
        D3DVECTOR angles(0, 0, 0);
        prMove.bFacingDone = b->iFaceTarget(&f->TranslationVector, &b->TranslationVector, &distance, &angles,
                                            &prMove.rRefFaceOffset, prMove.fFaceTolerance);
        prMove.rDeltaAng = angles;
        prMove.fFaceDistance = distance;
    }
    if (t) {
        const float d = fDistance(b, t);
        if (d <= prMove.fTolerance) prMove.bMovingDone = 1;
        // A ram run: at full speed up to the stop distance from the target's surface.
        if (b->iSteerTo(t->TranslationVector, prMove.fStopDistance + t->fRadiusMax + b->fRadiusMax,
                        t->rTranslationSpeed, 0.0f, nullptr))
            b->cssTranslation::vBrake();
    }
    b->cssWorldTransform::vUpdMotion(dt, nullptr);
}

bool cssCommandAttack::bUpd(float dt, cssTransformAI* object, int) {
    auto* b = dynamic_cast<cssBodyTransform*>(object);
    if (!b || !bHasMove) return bEnd();
    cssBodyTransform* t = prMove.MovingObject.pLive();
    cssBodyTransform* p = prMove.prRefFace.pLive();
    bool lost = !t || !p;
    if (!lost && t->iTransformType >= 3 && b->pComputer && !bAttackable(b, t))
        lost = !(t->iTransformType >= TRANSFORMTYPE_BODY && t->bCloaked);
    if (lost && !bRetarget()) return bEnd();
    b->bDoesStopJiggle = 1;
    b->bDoesBreakFast = 1;
    const int period = iGetRetargetPeriod(b);
    if (iFrameCounter++ >= period) {
        iFrameCounter = 0;
        cssBodyTransform* current = prMove.MovingObject.get();
        vChangeAttackCount(current, -1);
        cssBodyTransform* chosen = prChooseTarget();
        if (!chosen) return bEnd();
        vChangeAttackCount(current, +1);
        if (chosen != current) {
            vChangeAttackCount(current, -1);
            vSwitchTarget(chosen);
        }
    }
    vUpdApproach();
    t = prMove.MovingObject.get();
    cssBodyTransform* a = prAgressor.get();
    if (!t || !a) return bEnd();
    const D3DVECTOR scaled = prMove.rRefFaceOffset * t->ScaleVector;
    if (Magnitude(scaled) > fDistance(t, a)) prMove.rRefFaceOffset = prMove.rRefFaceOffset * -1.0f;
    vUpdApproachTolerance(b, t->fRadiusMax + a->fRadiusMax);
    // Combat manoeuvres are off ("body_UseCombatManeuvers" 0): the attacker
    // stays in its approach and fires whenever it is lined up.
    vFireFixedWeapons();
    bIsMoving = 1;
    if (!b->bDestroyed) vUpdMove(dt, b);
    bCheckEnemyMove = 0;
    return false;
}
