// The response of a body to one contact: the pairs that pass through each
// other, the collision damage both sides take, the cloaks that break, and the
// change of speed that makes them glance off or bounce apart.
#include "game/bodies/collide.h"

#include <algorithm>

#include "game/bodies/body.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/subsystem.h"
#include "game/scene/motion/collisions.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "platform/math/detm.h"

CollideTuning g_CollideTuning;

namespace {

constexpr float kCollideEpsilon = 1e-8f;

bool bCollideZero(float v) { return v <= kCollideEpsilon && v >= -kCollideEpsilon; }
bool bCollideZero(const D3DVECTOR& v) { return bCollideZero(v.x) && bCollideZero(v.y) && bCollideZero(v.z); }
float fCollideLength(const D3DVECTOR& v) { return detm::sqrtf(v.x * v.x + v.y * v.y + v.z * v.z); }
D3DVECTOR rCollideCross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return D3DVECTOR(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The head mission of a body, past a head defend mission when one follows.
cssMission* pCollideHeadMission(const cssBodyTransform* b, bool skipDefend) {
    if (!b || b->iMissionCount() == 0) return nullptr;
    cssMission* m = b->pGetMission(0);
    if (skipDefend && m && m->iType == MISSION_DEFEND && b->iMissionCount() > 1) m = b->pGetMission(1);
    return m;
}

bool bCollidePassesThrough(const cssMission* m) {
    if (!m) return false;
    const int t = m->iType;
    return t == MISSION_ENTER_INTERIOR || t == MISSION_DOCK_INTERIOR ||
           (t >= MISSION_EXIT_INTERIOR && t <= MISSION_REFIT) || t == MISSION_DEPLOYED;
}

// The first command of a mission's first order; null when it has none.
const cssCommand* pCollideFirstCommand(const cssMission* m) { return m ? m->prGetCommand(0) : nullptr; }

// The head mission (past a head defend mission) reattaches and its first
// command aims at `other`.
bool bCollideReattachesTo(const cssBodyTransform* b, const cssWorldTransform* other) {
    const cssMission* m = pCollideHeadMission(b, true);
    if (!m || m->iType != MISSION_REATTACH) return false;
    const cssCommand* c = pCollideFirstCommand(m);
    return c && c->prGetTarget() == other;
}

// A docking formation (kind 1) whose colocation aims at `other`.
bool bCollideDockingFormationAt(const cssBodyTransform* f, const cssWorldTransform* other) {
    if (!f || f->iGetFormationUsage() != 1) return false;
    const cssCommand* c = f->prFindActiveCommand(COMMAND_COLOCATE);
    return c && c->prGetTarget() == other;
}

// The head mission joins a formation and its first command's formation is
// `other`, or is a docking formation (kind 1) whose colocation aims at `other`.
bool bCollideJoins(const cssBodyTransform* b, const cssWorldTransform* other) {
    const cssMission* m = pCollideHeadMission(b, false);
    if (!m || m->iType != MISSION_JOINFORMATION) return false;
    const cssCommand* c = pCollideFirstCommand(m);
    if (!c || c->iType != COMMAND_JOINFORMATION) return false;
    const cssWorldTransform* joined = c->prGetTarget();
    if (joined == other) return true;
    return bCollideDockingFormationAt(dynamic_cast<const cssBodyTransform*>(joined), other);
}

// A docking formation (kind 1) above the body whose colocation aims at `other`.
// The walk is bounded: a parent chain may close on itself.
bool bCollideDockingAbove(cssBodyTransform* b, const cssWorldTransform* other) {
    int link = 0;
    for (cssBodyTransform* p = b ? b->pGetParent() : nullptr; p && link < cssBodyTransform::kMaxParentLinks;
         p = p->pGetParent(), ++link) {
        if (bCollideDockingFormationAt(p, other)) return true;
    }
    return false;
}

int iCollideAttachLevel(const cssBodyTransform* b) { return qel::Installed<BehaviourWorld>::get().iLevel(b); }

bool bCollideTouchesPortal(const cssBodyTransform* m) {
    for (const stcContact* c = m->pContacts; c; c = c->pNext)
        if (c->iKind >= 7 && c->prOther && c->prOther->iTransformType == TRANSFORMTYPE_PORTAL) return true;
    return false;
}

// A contact with a body still in play (one destroyed earlier in the tick is
// no longer there to touch).
bool bCollideWithLiving(const stcContact* c) {
    const auto* other = c ? dynamic_cast<const cssBodyTransform*>(c->prOther) : nullptr;
    return other && !other->bDestroyed;
}

// The speed ratio of the glance and the bounce: the mass ratio (0 below
// 0.01) with the mass switch on, else 10.
float fCollideMassRatio(const cssBodyTransform* num, const cssBodyTransform* den) {
    if (!g_Settings.Bodies.flag_use_ship_collision_mass) return 10.0f;
    const float r = den->fMass != 0.0f ? num->fMass / den->fMass : 0.0f;
    return r < 0.01f ? 0.0f : r;
}

D3DVECTOR rCollideCapped(const D3DVECTOR& v, float limit) {
    const float length = fCollideLength(v);
    if (length > limit && length > 0.0f) return v * (limit / length);
    return v;
}

// The glance direction: 0.9 x (b x v) with b = normalise(v x n), n the unit
// vector from M to where T will be; false on a degenerate geometry.
bool bCollideGlance(const cssBodyTransform* t, const cssBodyTransform* m, float depth, D3DVECTOR* g) {
    const D3DVECTOR v = t->rTranslationSpeed;
    D3DVECTOR p = t->TranslationVector + v * depth - m->TranslationVector;
    if (bCollideZero(p)) return false;
    const float pl = fCollideLength(p);
    const D3DVECTOR n = bCollideZero(pl) ? p : p / pl;
    D3DVECTOR b = rCollideCross(v, n);
    if (bCollideZero(b)) return false;
    b = b / fCollideLength(b);
    *g = rCollideCross(b, v) * 0.9f;
    return !bCollideZero(*g);
}

}  // namespace

float fAsteroidDamageFactor(const cssBodyTransform* asteroid) {
    float f = g_Settings.Bodies.asteroid_damage_factor;
    const auto* body = dynamic_cast<const cssBody*>(asteroid);
    const OrbitGroup* group = body ? pFindOrbitGroup(body->iOrbitGroupId) : nullptr;
    if (group && group->Params) f *= group->Params->fDamageFactor;
    return f;
}

float fContactStrength(const stcContact* c) { return c ? detm::sqrtf(c->fRelSpeed2 > 0.0f ? c->fRelSpeed2 : 0.0f) : 0.0f; }
float fContactDepth(const stcContact* c) {
    return c ? cssCollisions::fGetContactTime(const_cast<stcContact*>(c)) : 0.0f;
}

bool bCollisionAnswered(const cssBodyTransform* self, const stcContact* c) {
    if (!self || !bCollideWithLiving(c)) return false;
    return (self->sDetailFlags != 1 && c->prOther->sDetailFlags != 1) || c->iKind >= 7;
}

bool bCollisionExempt(cssBodyTransform* t, cssBodyTransform* m) {
    // Every test below only reads, and any one of them exempts the pair, so
    // they run cheapest first: the kind of the other body before the rest,
    // the walk over its contacts (long in a crowd) last.
    const int kind = m->iTransformType;
    if (kind != TRANSFORMTYPE_SHIP && kind != TRANSFORMTYPE_PARTICLE_DEBRIS && kind != TRANSFORMTYPE_ASTEROID &&
        kind != TRANSFORMTYPE_SATELLITE)
        return true;
    const bool sameTeam = t->iTeamId == m->iTeamId;
    if (sameTeam) {
        if (!g_Settings.Bodies.friendly_collision) return true;
        if (t->iGetUnitClass() == STRUCTURE || m->iGetUnitClass() == STRUCTURE) return true;
    }
    cssBodyTransform* tp = t->pGetParent();
    cssBodyTransform* mp = m->pGetParent();
    if (!g_CollideTuning.bCheckBox2 && tp && tp == mp) return true;
    if (t->iGetUnitType() == DESTRUCTION_PROBE || m->iGetUnitType() == DESTRUCTION_PROBE) return true;
    if (bCollidePassesThrough(pCollideHeadMission(t, true)) || bCollidePassesThrough(pCollideHeadMission(m, true)) ||
        bCollidePassesThrough(pCollideHeadMission(tp, false)) || bCollidePassesThrough(pCollideHeadMission(mp, false)))
        return true;
    if (bCollideReattachesTo(t, m) || bCollideReattachesTo(m, t)) return true;
    if (bCollideJoins(t, m) || bCollideJoins(m, t) || bCollideJoins(tp, m) || bCollideJoins(mp, t)) return true;
    if (tp) {
        const cssMission* build = pCollideHeadMission(tp, false);
        const cssCommand* c = build && build->iType == MISSION_BUILD ? pCollideFirstCommand(build) : nullptr;
        if (c && (c->iType == COMMAND_REACH || c->iType == COMMAND_BUILD || c->iType == COMMAND_FOLLOW) &&
            c->prGetTarget() == m)
            return true;
    }
    if (bCollideDockingAbove(t, m) || bCollideDockingAbove(m, t)) return true;
    if (t->prNoColDamage.get() == m || m->prNoColDamage.get() == t) return true;
    if ((tp && tp->prNoColDamage.get() == m) || (mp && mp->prNoColDamage.get() == t)) return true;
    if (t->prFindCommand(COMMAND_FAST_DOCK) && m->prFindCommand(COMMAND_FAST_DOCK)) return true;
    if (t->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS && m->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS) {
        BodyEffects& effects = qel::Installed<BodyEffects>::get();
        if (effects.pDebrisSource(t) == effects.pDebrisSource(m)) return true;
    }
    const auto* tb = dynamic_cast<const cssBody*>(t);
    const auto* mb = dynamic_cast<const cssBody*>(m);
    if (tb && mb && (tb->pDockedIn.pGet() == mb || mb->pDockedIn.pGet() == tb)) return true;
    return bCollideTouchesPortal(m);
}

void cssBody::vCollide(stcContact* contact) {
    auto* m = contact ? dynamic_cast<cssBodyTransform*>(contact->prOther) : nullptr;
    if (!m || m == this || bCollisionExempt(this, m)) return;
    cssBodyTransform* t = this;
    const float K = g_Settings.Bodies.collision_damage_factor;
    const float d = fContactStrength(contact);
    const float depth = fContactDepth(contact);
    float x = d * t->fMass * K;
    const bool otherTeam = t->iTeamId != m->iTeamId;
    if (m->iTransformType == TRANSFORMTYPE_SHIP || m->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS) {
        if (m->iTransformType == TRANSFORMTYPE_SHIP && otherTeam) cssBodySubSystem::vSetCloak(m, false);
        if (t->iTransformType == TRANSFORMTYPE_SHIP && otherTeam) cssBodySubSystem::vSetCloak(t, false);
        if (t->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS || m->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS)
            x *= g_Settings.Bodies.debris_damage_factor;
        if (!m->bDestroyed) {
            const bool exposed = contact->iKind == 7 && (t->sHullExposed == 1 || m->sHullExposed == 1);
            m->bTakeDamage(x, t, 1, exposed ? 1 : 0);
            if (m->bDestroyed && iCollideAttachLevel(t) < iCollideAttachLevel(m))
                t->bTakeDamage(d * m->fMass * K / 10.0f, m, 1, 1);
        }
        if (m->bDestroyed || bCollideZero(t->rTranslationSpeed)) return;
        D3DVECTOR g;
        if (!bCollideGlance(t, m, depth, &g)) return;
        const float r = fCollideMassRatio(m, t);
        const D3DVECTOR v = t->rTranslationSpeed;
        const float s = fCollideLength(v - m->rTranslationSpeed);
        D3DVECTOR v2 = v + g * (s * t->fTrnInc * K * r * 0.05f);
        const float limit = std::min(2.0f * fCollideLength(v), t->fTranslationSpeedMax);
        v2 = rCollideCapped(v2, limit);
        t->rTranslationSpeed = v2;
        if (bCollideZero(m->rTranslationSpeed)) {
            const float r2 = fCollideMassRatio(t, m);
            const D3DVECTOR pushed = g * (-(s * m->fTrnInc * r2 * 0.05f));
            m->rTranslationSpeed = rCollideCapped(pushed, std::min(2.0f * fCollideLength(v2), m->fTranslationSpeedMax));
        }
        return;
    }
    // An asteroid or a satellite.
    if (m->iTransformType == TRANSFORMTYPE_ASTEROID) x *= fAsteroidDamageFactor(m);
    if (t->iTransformType == TRANSFORMTYPE_SHIP && !otherTeam) cssBodySubSystem::vSetCloak(t, false);
    if (otherTeam || g_BodyTuning.bFriendlyFire) {
        const float hit = m->iTransformType == TRANSFORMTYPE_SATELLITE ? d * t->fMass * K : x;
        t->bTakeDamage(hit, m, 1, 1);
        m->bTakeDamage(hit, t, 1, 1);
    }
    if (m->bDestroyed) return;
    if (bCollideZero(t->rTranslationSpeed)) {
        t->rTranslationSpeed = m->rTranslationSpeed * 1.5f;
        return;
    }
    D3DVECTOR g;
    if (!bCollideGlance(t, m, depth, &g)) return;
    const D3DVECTOR rel = t->rTranslationSpeed - m->rTranslationSpeed;
    if (bCollideZero(rel)) return;
    const float u = fCollideLength(rel) * t->fTrnInc;
    t->rTranslationSpeed = rCollideCapped(g * (u * K * 0.05f), t->fTranslationSpeedMax);
}

void cssBody::vRespondToContacts() {
    if (!g_Settings.Bodies.flag_ship_collision || bDestroyed) return;
    stcContact* chosen = bCollideWithLiving(pStrongestContact) ? pStrongestContact : nullptr;
    for (stcContact* c = pContacts; c && !chosen; c = c->pNext)
        if (c->iKind >= 4 && bCollideWithLiving(c)) chosen = c;
    if (chosen) vCollide(chosen);
}
