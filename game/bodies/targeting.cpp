#include "game/bodies/targeting.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/bodies/aireactions.h"
#include "game/bodies/body.h"
#include "game/bodies/engagement.h"
#include "game/bodies/sensors.h"
#include "game/bodies/turret.h"
#include "game/bodies/weapons.h"
#include "game/foundation/vecmath.h"

CombatTargeting g_CombatTargeting;

void vGetWeaponWeights(int c, WeaponWeights* out, const WeaponWeights* x) {
    WeaponWeights w;
    if (c < 0 || c > 5) {
        *out = w;
        return;
    }
    const auto& t = g_CombatTargeting.afWeights;
    w.angle = t[0][c];
    w.angleZero = t[1][c];
    w.distance = t[2][c];
    w.cls = t[3][c];
    w.hits = t[4][c];
    w.weapons = t[5][c];
    if (x) {
        w.angle *= x->angle;
        w.angleZero *= x->angleZero;
        w.distance *= x->distance;
        w.hits *= x->hits;
        w.weapons *= x->weapons;
        w.cls *= x->cls;
    }
    *out = w;
}

bool bHasLoadedTorpedo(const cssBodyWeapon* w) {
    if (!w) return false;
    // The torpedo tubes follow the guns and missile mounts (mine mounts come
    // last); a tube's first draw flag is its loaded mark, cleared when it fires.
    const int first = w->iGunCount() + w->iMissileMounts;
    for (int i = first; i < first + w->iTorpedoMounts; ++i) {
        const BodyNode* tube = i >= 0 ? w->pGetWeaponMount(i) : nullptr;
        if (tube && (tube->uDrawFlags & 1u)) return true;
    }
    return false;
}

namespace {
bool bCarriesMissiles(const cssBodyTransform* b) {
    return b->pFrameRecord && b->pFrameRecord->iMissiles != 0 && !b->frameStats.empty() &&
           b->frameStats[0].iNumberOfMissiles > 0 && b->pWeapon && b->pWeapon->bUseMissiles;
}
}  // namespace

int iGetWeaponClass(int kind, bool turreted, const cssBodyTransform* body) {
    const cssBodyWeapon* w = body ? body->pWeapon.get() : nullptr;
    if (w && w->iTorpedoMounts > 0 && w->bUseMissiles) {
        if (bHasLoadedTorpedo(w)) return WEAPONCLASS_MISSILE;
    } else if (body && bCarriesMissiles(body)) {
        return WEAPONCLASS_MISSILE;
    }
    switch (kind) {
        case 0:
        case 1: return turreted ? WEAPONCLASS_TURRETED : WEAPONCLASS_FIXED;
        case 2:
        case 3:
        case 4: return WEAPONCLASS_MISSILE;
        case 6: return WEAPONCLASS_ENERGY_SPHERE;
        case 7:
        case 8:
        case 9: return turreted ? WEAPONCLASS_TURRETED_TRACKING_BEAM : WEAPONCLASS_FIXED_TRACKING_BEAM;
        default: return -1;
    }
}

namespace {
// What an attacker fights with when it is not its unit type that counts: its
// missiles, or its torpedoes (a corvette's missiles count as torpedoes).
constexpr int kMissileAttacker = kUnitTypeIdCount, kTorpedoAttacker = kUnitTypeIdCount + 1;
// Target groups (columns) by unit type: the light, medium, advanced and heavy
// fighters, the light carriers, the destroyers, and the larger ships.
int iTargetGroup(int t) {
    if (t >= LIGHT_FIGHTER && t <= LIGHT_FIGHTER3) return 0;
    if (t >= MEDIUM_FIGHTER && t <= MEDIUM_FIGHTER3) return 1;
    if (t >= ADVANCED_FIGHTER && t <= ADVANCED_FIGHTER4) return 2;
    if (t >= HEAVY_FIGHTER && t <= HEAVY_FIGHTER3) return 3;
    if (t >= LIGHT_CARRIER && t <= LIGHT_CARRIER2) return 4;
    if (t >= DESTROYER && t <= DESTROYER2) return 5;
    if (t >= BATTLE_CRUISER && t <= DREADNAUGHT) return 6;
    return -1;
}
// Attacker rows: the four fighter groups, the carriers and larger ships, then
// the missile and the torpedo attackers.
int iAttackerRow(int k) {
    if (k >= LIGHT_FIGHTER && k <= LIGHT_FIGHTER3) return 0;
    if (k >= MEDIUM_FIGHTER && k <= MEDIUM_FIGHTER3) return 1;
    if (k >= ADVANCED_FIGHTER && k <= ADVANCED_FIGHTER4) return 2;
    if (k >= HEAVY_FIGHTER && k <= HEAVY_FIGHTER3) return 3;
    if (k >= LIGHT_CARRIER && k <= DREADNAUGHT) return 4;
    if (k == kMissileAttacker) return 5;
    if (k == kTorpedoAttacker) return 6;
    return -1;
}
// One table entry: the value when the target has torpedo mounts (only for
// entries that look at them), else when it carries missiles, else plain.
// An entry that looks only at missiles gives its plain value to a target
// with torpedoes and no missiles.
struct Affinity {
    float t, m, plain;
    bool bByTorpedoes;
    float fFor(bool torpedoes, bool missiles) const {
        if (bByTorpedoes && torpedoes) return t;
        return missiles ? m : plain;
    }
};
constexpr Affinity A(float v) { return {v, v, v, false}; }
constexpr Affinity M(float m, float e) { return {e, m, e, false}; }
constexpr Affinity TM(float tm, float e) { return {tm, tm, e, true}; }
constexpr Affinity T3(float t, float m, float e) { return {t, m, e, true}; }
constexpr Affinity kAffinity[7][7] = {
    {A(1.0f), M(0.9f, 0.8f), TM(0.7f, 0.6f), M(0.5f, 0.4f), A(0.2f), A(0.3f), A(0.1f)},
    {A(0.4f), M(1.0f, 0.9f), TM(0.6f, 0.5f), M(0.8f, 0.7f), A(0.2f), A(0.3f), A(0.1f)},
    {A(0.4f), M(0.8f, 0.5f), T3(1.0f, 0.9f, 0.6f), M(1.0f, 0.7f), A(0.2f), A(0.3f), A(0.1f)},
    {A(0.1f), M(0.3f, 0.2f), TM(0.5f, 0.2f), M(0.8f, 0.7f), A(0.9f), A(1.0f), A(0.6f)},
    {A(0.1f), M(0.5f, 0.3f), T3(1.0f, 0.6f, 0.3f), M(1.0f, 0.4f), A(0.8f), A(0.9f), A(0.7f)},
    {A(0.1f), M(0.5f, 0.2f), T3(0.6f, 0.4f, 0.3f), A(1.0f), A(0.8f), A(0.9f), A(0.7f)},
    {A(0.1f), M(0.6f, 0.5f), T3(0.4f, 0.4f, 0.3f), M(0.8f, 0.7f), A(0.9f), A(1.0f), A(0.8f)},
};
}  // namespace

namespace {
// The attacker's row of the affinity table: its unit type, or what it fights
// with when its missiles or torpedoes count (-1 outside the ship types).
int iAffinityRow(const cssBodyTransform* a) {
    int k = a->iGetUnitType();
    const cssBodyWeapon* w = a->pWeapon.get();
    if (w && w->iTorpedoMounts > 0 && w->bUseMissiles) {
        if (bHasLoadedTorpedo(w)) k = kTorpedoAttacker;
    } else if (bCarriesMissiles(a)) {
        k = a->iGetUnitClass() == SHIP_CORVETTE ? kTorpedoAttacker : kMissileAttacker;
    }
    if (a->iTransformType == TRANSFORMTYPE_FORMATION) {
        // A formation fights with its members' torpedoes and missiles.
        auto* f = const_cast<cssBodyTransform*>(a);
        for (int i = 0; const cssBodyTransform* m = f->pGetMemberAt(i); ++i) {
            const cssBodyWeapon* mw = m->pWeapon.get();
            if (mw && mw->iTorpedoMounts > 0 && mw->bUseMissiles) {
                if (bHasLoadedTorpedo(mw)) {
                    k = kTorpedoAttacker;
                    break;
                }
            } else if (bCarriesMissiles(m)) {
                k = m->iGetUnitClass() == SHIP_CORVETTE ? kTorpedoAttacker : kMissileAttacker;
                break;
            }
        }
    }
    return iAttackerRow(k);
}

// The affinity of the attacker, whose row is given, for target b.
float fAffinityFor(const cssBodyTransform* a, int row, const cssBodyTransform* b) {
    if (!a || !b || a->bDestroyed || b->bDestroyed) return -6.0f;
    if (b->iGetUnitType() == BUILDER) {
        const cssMission* head = b->pGetMission(0);
        if (head && head->iType == MISSION_BOARD) return 1.0f;
    }
    if (!b->pWeapon) return -6.0f;
    const int col = iTargetGroup(b->iGetUnitType());
    if (row < 0 || col < 0) return 0.0f;
    const bool T = b->pWeapon->iTorpedoMounts > 0;
    const bool Mi = b->pFrameRecord && b->pFrameRecord->iMissiles != 0;
    return kAffinity[row][col].fFor(T, Mi);
}
}  // namespace

float fGetClassAffinity(const cssBodyTransform* a, const cssBodyTransform* b) {
    if (!a || !b || a->bDestroyed || b->bDestroyed) return -6.0f;
    return fAffinityFor(a, iAffinityRow(a), b);
}

namespace {
// The axis of a mount's part in the world: the forward axis of the turret
// level it rides (the part turns with it), or of the hull for a mount on
// the hull. Unlike the barrel it ignores where the part's tip points.
D3DVECTOR rMountAxis(const cssBodyTransform* body, const BodyNode* mount) {
    const cssTurretLevel* level = body->pWeapon && mount ? body->pWeapon->turrets.pLevelOfNode(mount) : nullptr;
    D3DVECTOR z = level ? rMatrixRow(level->WorldMatrix, 2) : rMatrixRow(body->RotationMatrix, 2);
    if (!bIsNullVector(z)) fNormalize(z);
    return z;
}
}  // namespace

namespace {
// The first mount with a weapon row among the first 80 (0 when none).
int iFirstRowMount(const cssBodyWeapon* w) {
    for (int k = 0; k < w->iMountCount && k < 80; ++k)
        if (w->pGetStats(k)) return k;
    return 0;
}

// The shooter's side of the engagement value of mount i: what does not
// depend on the target, worked out once for a pass over many targets.
void vPrepareMount(const cssBodyTransform* S, int i, EngagementShooter& e) {
    const cssBodyWeapon* w = S->pWeapon.get();
    e.turreted = w->bIsNonGunMount(S, i);
    const int c = iGetWeaponClass(w->iGetMountKind(i), e.turreted, S);
    if (c < 0) {
        e.mode = EngagementShooter::kBase;
        e.fValue = -1000.0f;
        return;
    }
    float lo = 0.0f;
    e.R = 0.0f;
    w->vGetMountRange(i, &lo, &e.R);
    if (e.R == 0.0f) {
        e.mode = EngagementShooter::kBase;
        e.fValue = 0.0f;
        return;
    }
    vGetWeaponWeights(c, &e.W);
    const BodyNode* mount = w->pGetWeaponMount(i);
    cssBodyWeapon::vGetMountFrame(S, mount, &e.P, &e.F0);
    if (!bIsNullVector(e.F0)) fNormalize(e.F0);
    // A fixed mount is judged twice by its barrel; a turret's second term
    // reads its mount's axis (the shooter is a body, never a formation).
    if (e.turreted) e.Z = rMountAxis(S, mount);
    e.shooter = S;
    e.iRow = iAffinityRow(S);
    e.mode = EngagementShooter::kTarget;
}

}  // namespace

void vPrepareEngagement(const cssBodyTransform* S, int i, EngagementShooter& e) {
    e = EngagementShooter{};
    e.body = S;
    if (!S) return;
    const bool formation = S->iTransformType == TRANSFORMTYPE_FORMATION;
    if (!S->pWeapon && !formation) return;
    if (formation && !S->pWeapon) {
        // The first member with weapon rows shoots for the formation.
        const cssBodyTransform* shooter = nullptr;
        auto* f = const_cast<cssBodyTransform*>(S);
        for (int k = 0; const cssBodyTransform* m = f->pGetMemberAt(k); ++k)
            if (m->pWeapon && !m->pWeapon->ppWeaponStats.empty()) {
                shooter = m;
                break;
            }
        if (!shooter) {
            e.mode = EngagementShooter::kFixed;
            e.fValue = -1000.0f;
            return;
        }
        vPrepareMount(shooter, i < 0 ? iFirstRowMount(shooter->pWeapon.get()) : i, e);
    } else {
        const cssBodyWeapon* w = S->pWeapon.get();
        if (i < 0) {
            if (w->iMountCount == 0) {
                e.mode = EngagementShooter::kFixed;
                e.fValue = -1000.0f;
                return;
            }
            i = iFirstRowMount(w);
        }
        vPrepareMount(S, i, e);
    }
}

float EngagementCandidate::fValue() const {
    if (m_eKind == kMinusOne) return -1.0f;
    if (m_eKind == kFixed) return m_e.fValue;
    float v = m_eKind == kShared ? m_fTerms : m_fTerms + m_e.W.cls * fAffinityFor(m_e.shooter, m_e.iRow, m_pT);
    const float f = g_CombatTargeting.fMultiTargetFactor;
    const cssBodyTransform* S = m_e.body;
    if (m_pT->pComputer && S->iOwner >= 0 && S->iOwner < 8) {
        const int n = m_pT->pComputer->aiIsAttacked[S->iOwner];
        if (n > 0 && f > 0.0f && f <= 1.0f) v = ((1.0f - f) + 1.0f) * v / static_cast<float>(n + 1);
    }
    return v;
}

float fEngagementValue(const EngagementShooter& e, const cssBodyTransform* T) {
    return EngagementCandidate(e, T).fValue();
}

bool bEngagementCannotPass(const EngagementShooter& e, const cssBodyTransform* T, float lead) {
    return EngagementCandidate(e, T).bCannotPass(lead);
}

float fGetEngagementValue(const cssBodyTransform* S, const cssBodyTransform* T, int i) {
    if (!S || !T || T->iTransformType < 3) return -1.0f;
    EngagementShooter e;
    vPrepareEngagement(S, i, e);
    return fEngagementValue(e, T);
}

namespace {
bool bIsCandidate(const cssBodyTransform* body, const cssBodyTransform* e, float dist2, float range) {
    if (!e || e->bDestroyed || e->iTransformType <= 2 || dist2 > range * range) return false;
    const int k = e->iTransformType;
    const bool kind = (k >= TRANSFORMTYPE_SPACEPORT && k <= TRANSFORMTYPE_MISSILE) ||
                      (k == TRANSFORMTYPE_ASTEROID && e->iTeamId >= 0);
    if (!kind || e->iTeamId == body->iTeamId || !e->pComputer) return false;
    const cssBodyComputer* c = e->pComputer.get();
    return !(c->bIsDisabled && body->iOwner >= 0 && body->iOwner < 8 && c->abBeCaptured[body->iOwner]);
}

// Calls `visit` for each record of the body's proximity list, in the list's
// order, that lies within `range`: a record farther out is no candidate and is
// passed over on its own distance, before its body is read. The list is read
// a batch at a time, the neighbours' kinds fetched ahead.
template <class Visit>
void vForEachNear(const cssBodyTransform& body, float range, Visit&& visit) {
    constexpr int kBatch = 64;
    stcProximityItem batch[kBatch];
    const float range2 = range * range;
    ProximityWalk walk(body);
    const stcProximityItem* run = nullptr;
    for (int n; (n = walk.iNextRun(run, batch, kBatch)) > 0;) {
        // The candidates gather at the front of the batch (`run` may be it).
        int kept = 0;
        for (int k = 0; k < n; ++k) {
            if (run[k].fDist2 > range2) continue;
            if (cssWorldTransform* w = run[k].prOther) __builtin_prefetch(&w->iTransformType);
            batch[kept++] = run[k];
        }
        for (int k = 0; k < kept; ++k) visit(batch[k]);
    }
}

// The target score of candidate E for mount i (facing of the barrel and of
// the mount's axis, distance, damage taken, class affinity).
float fTargetScore(const cssBodyTransform* body, const cssBodyWeapon* w, int i, const cssBodyTransform* e,
                   const WeaponWeights& W, float R) {
    D3DVECTOR P, F;
    const BodyNode* mount = w->pGetWeaponMount(i);
    cssBodyWeapon::vGetMountFrame(body, mount, &P, &F);
    if (!bIsNullVector(F)) fNormalize(F);
    const D3DVECTOR Z = body->iTransformType > 8 ? rMountAxis(body, mount) : D3DVECTOR(0, 0, 0);
    D3DVECTOR D = e->TranslationVector - P;
    const float len = Magnitude(D);
    if (len >= 1e-8f) D = D * (1.0f / len);
    const float d = len - (e->fRadiusMax + body->fRadiusMax);
    const float a0 = fEngagementFacing(D, F), a1 = fEngagementFacing(D, Z);
    const float a2 = d <= 30.0f * R ? 1.0f - d / (30.0f * R) : -6.0f;
    const float max = e->fMaxHull() + (e->pFrameRecord ? e->pFrameRecord->fArmor : 0.0f);
    const float now = e->fHull() + (e->frameStats.empty() ? 0.0f : e->frameStats[0].fArmor);
    // A frame without hull or armour has no damage term.
    const float a3 = max > 0.0f ? 1.0f - now / max : 0.0f;
    const float a5 = fGetClassAffinity(body, e);
    return W.hits * a3 + W.distance * a2 + W.angleZero * a1 + W.angle * a0 + W.cls * a5 + W.weapons * 0.0f;
}

// Steps 1 to 3 of both choosers: the weights and the reach of mount i.
bool bMountTerms(const cssBodyTransform* body, int i, const WeaponWeights* x, WeaponWeights* W, float* R) {
    const cssBodyWeapon* w = body ? body->pWeapon.get() : nullptr;
    if (!body || !body->bHasProximities() || !body->pSensor || !w || !w->pGetStats(i) || !w->pGetWeaponMount(i))
        return false;
    const int c = iGetWeaponClass(w->iGetMountKind(i), w->bIsNonGunMount(body, i), body);
    if (c < 0) return false;
    vGetWeaponWeights(c, W, x);
    // The reach of the mount's own copy of its row: what upgrades have made
    // of it, and no reach where the row gives none.
    const cssWeaponDynamicStats* dyn = w->pGetDynStats(i);
    *R = dyn ? dyn->fMaxRange : 0.0f;
    return *R != 0.0f;
}
}  // namespace

float fGetTargetScore(cssBodyTransform* body, int i, const cssBodyTransform* candidate, const WeaponWeights* x) {
    WeaponWeights W;
    float R = 0.0f;
    if (!candidate || !bMountTerms(body, i, x, &W, &R)) return -9.99999e30f;
    return fTargetScore(body, body->pWeapon.get(), i, candidate, W, R);
}

cssBodyTransform* pSelectTarget(cssBodyTransform* body, int i, const WeaponWeights* x) {
    WeaponWeights W;
    float R = 0.0f;
    if (!bMountTerms(body, i, x, &W, &R)) return nullptr;
    const float range = body->pSensor->fGetRange();
    cssBodyTransform* best = nullptr;
    float bestScore = -9.99999e30f;
    vForEachNear(*body, range, [&](const stcProximityItem& p) {
        // Every kind from the body transform's on is a body transform (the
        // kinds below it are never candidates).
        cssWorldTransform* w = p.prOther;
        auto* e = w && w->iTransformType >= TRANSFORMTYPE_BODYTRANSFORM ? static_cast<cssBodyTransform*>(w) : nullptr;
        if (!bIsCandidate(body, e, p.fDist2, range)) return;
        const float score = fTargetScore(body, body->pWeapon.get(), i, e, W, R);
        if (score > bestScore) {
            bestScore = score;
            best = e;
        }
    });
    return best;
}

namespace {
// Can the turret of mount i reach the candidate? A turret already running a
// weapon attack answers by that command's own arcs; otherwise the arcs of
// its parts decide.
bool bMountCanAim(const cssBodyTransform* body, int i, const cssBodyTransform* e) {
    const cssTurretLevel* turret = body->pWeapon->pGetMountBody(i);
    const cssCommand* head = turret ? turret->pGetCurrentCommand() : nullptr;
    if (head && head->iType == COMMAND_WEAPONATTACK) {
        const int aims = qel::Installed<TargetingCommands>::get().iWeaponAttackAims(*head, e);
        if (aims >= 0) return aims != 0;
    }
    float d = 0.0f;
    return bCanAim(i, body, e, &d);
}
}  // namespace

cssBodyTransform* pSelectTarget2(cssBodyTransform* body, int i, const WeaponWeights* x, int aimMode) {
    WeaponWeights W;
    float R = 0.0f;
    if (!bMountTerms(body, i, x, &W, &R) || !body->pComputer) return nullptr;
    const float range = body->pSensor->fGetRange();
    const bool exclusive = g_CombatTargeting.bExclusiveCapTarg != 0;
    const float capFactor = g_CombatTargeting.fCapTargFac;
    // The capital attack's preference: its listed targets count more.
    const cssCommand* capital =
        capFactor != 1.0f && !exclusive ? body->prFindCommand(COMMAND_CAPITAL_ATTACK) : nullptr;
    // One list kept between calls: the chooser runs for every mount every
    // few ticks and allocates nothing once the list has grown.
    static std::vector<cssBodyTransform*> listed;
    listed.clear();
    if (capital) qel::Installed<TargetingCommands>::get().vCapitalTargets(*capital, listed);
    const bool turreted = body->pWeapon->bIsNonGunMount(body, i);
    const bool aiming = aimMode != 0 || exclusive;
    cssBodyTransform *best = nullptr, *aimable = nullptr;
    float bestScore = -9.99999e30f, aimScore = -9.99999e30f;
    vForEachNear(*body, range, [&](const stcProximityItem& p) {
        cssWorldTransform* w = p.prOther;
        auto* e = w && w->iTransformType >= TRANSFORMTYPE_BODYTRANSFORM ? static_cast<cssBodyTransform*>(w) : nullptr;
        if (!bIsCandidate(body, e, p.fDist2, range) || !CanBeAttacked(body, e, true)) return;
        float score = fTargetScore(body, body->pWeapon.get(), i, e, W, R);
        if (capital) {
            if (std::find(listed.begin(), listed.end(), e) != listed.end()) {
                const float a5 = fGetClassAffinity(body, e);
                if (a5 < 0.0f) score -= a5 * W.cls;
                score *= capFactor;
            } else if (capFactor <= 0.0f) {
                score = -1000.0f;
            }
        }
        if (score > bestScore) {
            bestScore = score;
            best = e;
        }
        if (!aiming || score <= aimScore) return;
        bool take = exclusive;
        if (!take && aimMode == 1 && turreted) take = bMountCanAim(body, i, e);
        if (take) {
            aimScore = score;
            aimable = e;
        }
    });
    if (aiming && aimable) return aimable;
    return best;
}

bool bIsInLineOfFire(const cssBodyTransform* body, const cssBodyTransform* target, float k) {
    const D3DMATRIX& R = body->RotationMatrix;
    const D3DVECTOR f(R._31, R._32, R._33);
    const D3DVECTOR d = target->TranslationVector - body->TranslationVector;
    const D3DVECTOR c(d.y * f.z - d.z * f.y, d.z * f.x - d.x * f.z, d.x * f.y - d.y * f.x);
    const float r = k * target->fRadiusMax;
    return r * r > c.x * c.x + c.y * c.y + c.z * c.z;
}

namespace {
bool bTiny(const D3DVECTOR& v) {
    return v.x > -1e-8f && v.x < 1e-8f && v.y > -1e-8f && v.y < 1e-8f && v.z > -1e-8f && v.z < 1e-8f;
}
float fDot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float fClamp1(float x) { return x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x; }
}  // namespace

float fGetInterceptTime(const cssBodyTransform* shooter, const cssBodyTransform* target, float vx, float vy,
                        float vz) {
    const D3DVECTOR s = target->rTranslationSpeed;
    const D3DVECTOR u = shooter->rTranslationSpeed + D3DVECTOR(vx, vy, vz);
    const D3DVECTOR r = shooter->TranslationVector - target->TranslationVector;
    if (bTiny(s) || bTiny(shooter->rTranslationSpeed) || bTiny(r)) return 0.0f;
    const cssRotation frame(s, r, false, false);
    const D3DMATRIX& M = frame.RotationMatrix;
    const D3DVECTOR e1(M._11, M._12, M._13), e2(M._21, M._22, M._23), e3(M._31, M._32, M._33);
    const float H = std::fabs(fDot(e2, r)), I = std::fabs(fDot(e3, r)), J = fDot(e2, s);
    const float K = Magnitude(u);
    // A shot that does not move never arrives.
    if (K == 0.0f) return -1.0f;
    const float u1 = std::fabs(fDot(e1, u)), u2 = std::fabs(fDot(e2, u)), u3 = std::fabs(fDot(e3, u));
    if (u1 >= u2 && u1 >= u3) return -1.0f;
    const float L = (H * fDot(e3, s) - I * J) / K;
    const float a = I * I + H * H, b = -2.0f * H * L, c = L * L - I * I;
    const float disc = b * b - 4.0f * a * c;
    if (disc <= 0.0f || a == 0.0f) return -1.0f;
    auto time = [&](float x) {
        const float den = K * detm::sqrtf(1.0f - x * x) - J;
        return den != 0.0f ? H / den : -9999999.0f;
    };
    if (disc < 1e-7f) {
        const float x = fClamp1(-b / (2.0f * a));
        const float den = K * detm::sqrtf(1.0f - x * x) - J;
        return den != 0.0f ? H / den : -1.0f;
    }
    const float root = detm::sqrtf(disc);
    const float t1 = time(fClamp1((root - b) / (2.0f * a)));
    const float t2 = time(fClamp1((-root - b) / (2.0f * a)));
    if (t1 > 0.0f && t2 > 0.0f) return std::min(std::max(t1, t2), 10000.0f);
    if (t1 > 0.0f) return t1;
    if (t2 > 0.0f) return t2;
    return -1.0f;
}

// --- Turret arcs --------------------------------------------------------------------------------

namespace {
constexpr float kTwoPi = 6.2831855f;

// The arc from a minimum to a maximum angle (through the wrap when a > b).
float fSpan(float a, float b) { return a > b ? kTwoPi - (a - b) : b - a; }
}  // namespace

// The forward row of the frame built from a direction and up (0, 1, 0),
// turned about its own axis (x or y) by an angle.
D3DVECTOR rTurnedForward(const D3DVECTOR& forward, const D3DVECTOR& angles) {
    const cssRotation frame(forward, D3DVECTOR(0, 1, 0), true, false);
    const cssRotation turn(angles);
    const D3DMATRIX& t = turn.RotationMatrix;
    const D3DMATRIX& f = frame.RotationMatrix;
    return rMatrixRow(f, 0) * t._31 + rMatrixRow(f, 1) * t._32 + rMatrixRow(f, 2) * t._33;
}

bool bCanAim(int i, const cssBodyTransform* body, const cssBodyTransform* target, float* distance) {
    if (!body || !target || body->iTransformType < TRANSFORMTYPE_BODY || !body->pWeapon) return false;
    const BodyNode* mount = body->pWeapon->pGetWeaponMount(i);
    const BodyNode* a1 = pGetParentNode(body, mount);
    const BodyNode* a2 = pGetParentNode(body, a1);
    if (!mount || !a1 || !a2 || !a1->bHasArcs || !a2->bHasArcs) return false;
    D3DVECTOR pivot, barrel;
    cssBodyWeapon::vGetMountFrame(body, mount, &pivot, &barrel);
    const D3DVECTOR v = target->TranslationVector - (pivot + barrel);
    if (distance) *distance = Magnitude(v);
    const D3DMATRIX& R = body->RotationMatrix;
    D3DVECTOR n(fDot(v, rMatrixRow(R, 0)), fDot(v, rMatrixRow(R, 1)), fDot(v, rMatrixRow(R, 2)));
    if (bIsNullVector(n)) return false;
    fNormalize(n);
    const bool a1x = a1->rAngleMin.x != a1->rAngleMax.x, a2y = a2->rAngleMin.y != a2->rAngleMax.y;
    // Layout Y turns in yaw below and pitch above, layout P the other way;
    // a turret of neither layout is not known to reach anything.
    if (a1x != a2y) return false;
    const bool yaw = a1x;
    const cssRotation rest(a2->rAngleInit);
    const float half1 = 0.5f * (yaw ? fSpan(a2->rAngleMin.y, a2->rAngleMax.y) : fSpan(a2->rAngleMin.x, a2->rAngleMax.x));
    const float half2 = 0.5f * (yaw ? fSpan(a1->rAngleMin.x, a1->rAngleMax.x) : fSpan(a1->rAngleMin.y, a1->rAngleMax.y));
    D3DVECTOR flat = yaw ? D3DVECTOR(n.x, 0.0f, n.z) : D3DVECTOR(0.0f, n.y, n.z);
    // Straight along the turned-away axis the first arc decides nothing: no aim.
    if (bIsNullVector(flat)) return false;
    fNormalize(flat);
    if (fUnitAngle(flat, rMatrixRow(rest.RotationMatrix, 2)) > half1) return false;
    const D3DVECTOR turn = yaw ? D3DVECTOR(a1->rAngleInit.x, 0, 0) : D3DVECTOR(0, a1->rAngleInit.y, 0);
    D3DVECTOR f = rTurnedForward(flat, turn);
    if (!bIsNullVector(f)) fNormalize(f);
    return fUnitAngle(f, n) <= half2;
}
