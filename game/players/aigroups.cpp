// The computer player's groups and what it sends them to do: patrol and
// guard formations formed at the builders, the main force sent against the
// weakest enemy, artillery spread around its point, attack units sent to
// taunt a much weaker enemy, and formations cleaned of members of another
// unit type; and two services for the units' own behaviour: a body to
// guard, and a point kept inside the world.
#include <algorithm>
#include <cmath>

#include "game/bodies/aireactions.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/computer.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/portal.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/weapons.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/players/aitick.h"
#include "game/players/personality.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"

namespace {

// Artillery points drawn inside a base are drawn again, at most this many
// times; a base covering every point the draw can give ends the deployment
// for this round instead of holding the tick.
constexpr int kArtilleryRedraws = 64;
// How far one order moves the main force: the attack point lies this far from the leader along the
// line to the goal, even when the goal itself is nearer.
constexpr float kAttackStep = 30000.0f;
// Bounds of the random offset that each ship or formation gets on top of the shared target, so
// that they do not all head for the same spot.
constexpr float kNavScatter = 2000.0f;

// A null body, a body without a computer and a computer without an order all give null, so callers
// need to test the result alone. The order stays owned by the computer.
stcAIOrder* pGroupOrder(cssBodyTransform* b) { return b && b->pComputer ? b->pComputer->pAIOrder.get() : nullptr; }

// Whether the point lies strictly inside the radius of one of the living bases.
bool bInsideAnyBase(const std::vector<cssBodyTransform*>& bases, const D3DVECTOR& point) {
    for (const cssBodyTransform* b : bases)
        if (bLivingBody(b) && SquareMagnitude(point - b->TranslationVector) < b->fRadiusMax * b->fRadiusMax) return true;
    return false;
}

// Idle, or heading for a navigation point itself.
bool bIdleOrNavigatingItself(cssBodyTransform* b) {
    if (cssBodyTransform::bIsFree(b)) return true;
    // The mission at index 0 is the one that counts: a navigation mission waiting behind another
    // one does not make the body available.
    const cssMission* head = b->pGetMission(0);
    return head && head->iType == MISSION_REACHNAVPOINT;
}

// Idle, or heading for a navigation point (itself or its formation): the
// speed limits count a ship whose group is on its way.
bool bIdleOrNavigating(cssBodyTransform* b) {
    if (bIdleOrNavigatingItself(b)) return true;
    // A group member can carry a mission of its own that is neither idle nor navigation, so when
    // its own state says no, the state of its formation decides.
    cssBodyTransform* f = b->prGetParent(0);
    if (f && f->iTransformType == TRANSFORMTYPE_FORMATION) {
        if (cssBodyTransform::bIsFree(f)) return true;
        const cssMission* fh = f->pGetMission(0);
        return fh && fh->iType == MISSION_REACHNAVPOINT;
    }
    return false;
}

// The containers units wait in at a builder: a portal's interior (its
// parking formation), else the builder's hangars, the parkings outside it
// that its sub-system keeps. A unit launched from a builder glides out and
// joins one of them, and there it counts as idle; the interior plots behind
// the doors hold units that are docked, never idle.
void vWaitingContainers(cssBodyTransform* builder, std::vector<cssFormation*>& out) {
    // Cleared before the early returns, so that a null builder or one without hangars gives an
    // empty list and not the containers of the builder asked about before.
    out.clear();
    if (!builder) return;
    if (builder->iTransformType == TRANSFORMTYPE_PORTAL) {
        auto* portal = dynamic_cast<cssPortal*>(builder);
        // A portal ends here in either case: without a living parking formation the list stays
        // empty, and no hangars are looked for.
        if (cssFormation* f = portal ? portal->pGetParking() : nullptr; f && !f->bDestroyed) out.push_back(f);
        return;
    }
    cssBody* body = builder->pBodyOrNull();
    if (!body || !body->pSubSystem) return;
    for (const CountedRef<cssFixedFormation>& f : body->pSubSystem->ppExternalParkings)
        if (f.get() && !f.get()->bDestroyed) out.push_back(f.get());
}

// The units waiting at a builder, container by container (the containers
// listed in the buffer given).
void vWaitingUnits(cssBodyTransform* builder, std::vector<cssBodyTransform*>& out,
                   std::vector<cssFormation*>& containers) {
    // Both buffers are overwritten. Callers pass the ones in the tick record, so a list from an
    // earlier call must not be used after this one.
    out.clear();
    vWaitingContainers(builder, containers);
    for (cssFormation* f : containers) cssBodyDoor::vAppendLiveMembers(f, out);
}

// Where a new group stands: at the builder's interior or first hangar.
D3DVECTOR rGroupPlace(cssBodyTransform* builder, std::vector<cssFormation*>& containers) {
    vWaitingContainers(builder, containers);
    // The front container is the portal's parking or the first living hangar; with neither, the
    // group stands at the builder's own position.
    return containers.empty() ? builder->TranslationVector : containers.front()->TranslationVector;
}

// Whether a unit found in a container may be given orders here: alive, with a computer, owned by
// this player and with nothing to do. Units of another owner in the same container are left alone.
bool bWaits(cssBodyTransform* u, int player) {
    return bLivingBody(u) && u->pComputer && u->iOwner == player && cssBodyTransform::bIsFree(u);
}

// Both ends belong to the range: 75 and 88 can join a patrol or guard group, 74 and 89 cannot.
bool bGroupFighter(int type) { return type >= 75 && type <= 88; }

// The slowest speed and acceleration limits among a group's bodies: every
// unit sent out with them keeps to the slowest one's pace, so the group
// arrives together. With no body taken the pair is empty and each body
// keeps its own limits.
class GroupSpeedLimits {
public:
    // The first body sets both limits; m_bAny tells that case apart from a real limit of zero.
    // After that each limit falls independently: bodies with speed 100 and acceleration 20, and
    // speed 150 and acceleration 10, give the pair 100 and 10, which neither of them has alone.
    void vTake(const cssBodyTransform* b) {
        if (!b) return;
        if (!m_bAny || b->fTranslationSpeedMax < m_fSpeed) m_fSpeed = b->fTranslationSpeedMax;
        if (!m_bAny || b->fTranslationAccelMax < m_fAccel) m_fAccel = b->fTranslationAccelMax;
        m_bAny = true;
    }
    cssTargetArg Arg() const { return m_bAny ? cssTargetArg::Floats(m_fSpeed, m_fAccel) : cssTargetArg(); }

private:
    bool m_bAny = false;
    float m_fSpeed = 0.0f, m_fAccel = 0.0f;
};

// A navigation point of the owner at the point, clamped into the world,
// and the mission to it with the group's speed limits.
void vSendToPoint(cssBodyTransform* body, D3DVECTOR at, const GroupSpeedLimits& limits) {
    // The point is a copy, so clamping leaves the caller's value alone. If no navigation point can
    // be made, the body gets no mission from here.
    AIServices().bClampToWorldBounds(at);
    cssBodyTransform* nav = AIServices().prCreateNavPoint(body->iOwner, at);
    if (nav) body->prGiveMission(MISSION_REACHNAVPOINT, nav, nav, limits.Arg());
}

// Switches the body's cloak on when it is off and ready.
void vCloakIfReady(cssBodyTransform* b) {
    if (cssBodySubSystem::bCloakReady(b)) cssBodySubSystem::vSetCloak(b, true);
}

}  // namespace

// --- Forming groups --------------------------------------------------------------------------------

void cssPlayer::vAIFormGroups(cssBodyTransform* builder) {
    // Works in two passes over the units waiting at one builder. The first counts them by role and
    // gives attack, strike, artillery and taunt units their doctrine and action directly. The
    // second creates a patrol and a guard formation when enough units of the role wait, and
    // vAIFillFormation moves them in.
    stcAIState* ai = prAIState.get();
    if (!ai || !prPersonality || !bLivingBody(builder)) return;
    std::vector<cssBodyTransform*>& waiting = ai->tick.waiting;
    vWaitingUnits(builder, waiting, ai->tick.containers);
    if (waiting.empty()) return;
    const bool portal = builder->iTransformType == TRANSFORMTYPE_PORTAL;

    // Indexed by role, 1 to 7, with slot 0 left empty; the range test on iTypeBuilt below keeps
    // the index within the array.
    int roles[8] = {};
    for (cssBodyTransform* u : waiting) {
        if (!bWaits(u, iPlayerId)) continue;
        const stcAIOrder* order = pGroupOrder(u);
        const int type = u->iGetUnitType();
        // Counted before the portal test, so fighters waiting in a portal still count towards a
        // patrol or guard group although they get no action of their own here.
        if (bGroupFighter(type) && order && order->iTypeBuilt >= 1 && order->iTypeBuilt <= 7) ++roles[order->iTypeBuilt];
        if (portal && (u->iGetUnitClass() != SHIP_CAPITAL || bGroupFighter(type))) continue;
        stcAIOrder* o = pGroupOrder(u);
        if (!o) continue;
        switch (o->iTypeBuilt) {
            case kRoleAttack:
                u->pComputer->iDoctrine = 1;
                o->iAction = kAIMainForce;
                // The first armed attack unit seen away from a portal becomes the leader while
                // none is held. vAIMainForceAttack does nothing without a living leader, so this
                // choice is what lets the main force move.
                if (!portal && !ai->prMainForceLeader.pGet() && bAIArmed(u)) ai->prMainForceLeader.vSet(u);
                break;
            case kRoleStrike:
                u->pComputer->iDoctrine = 1;
                o->iAction = kAIStrike;
                break;
            case kRoleArtil:
                u->pComputer->iDoctrine = 1;
                o->iAction = kAIArtil;
                break;
            case kRoleTaunt:
                u->pComputer->iDoctrine = 0;
                o->iAction = kAITaunt;
                break;
            // Patrol and guard units pass through unchanged: they are given work by joining a
            // formation in the second pass.
            default: break;
        }
    }

    const D3DVECTOR at = rGroupPlace(builder, ai->tick.containers);
    const D3DVECTOR facing = at + D3DVECTOR(0.0f, 0.0f, 1.0f);
    struct GroupRule {
        int role, entry, min, max, slot, doctrine, action;
    };
    const GroupRule rules[] = {
        {kRolePatrol, kGroupPatrol, prPersonality->iPatrolMin, prPersonality->iPatrolMax, 5, 3, kAIPatrol},
        {kRoleGuard, kGroupGuard, prPersonality->iGuardMin, prPersonality->iGuardMax, 3, 1, kAIGuard},
    };
    for (const GroupRule& r : rules) {
        // With a minimum of 3 and a maximum of 6, four waiting units set the wanted size to 3, and
        // a group of three is formed from them. At six or more the stored size is used as it
        // stands.
        if (roles[r.role] < r.max) ai->aiGroupSize[r.entry] = r.min;
        // A size of zero or less forms nothing. That is the value vAIFillFormation leaves behind,
        // and a personality whose minimum is 0 sets it too.
        if (roles[r.role] < ai->aiGroupSize[r.entry] || ai->aiGroupSize[r.entry] <= 0) continue;
        cssBodyTransform* f = prCreateFormation(aiDefaultFormation[r.slot], at, facing, {}, 0, 0);
        if (!f) continue;
        if (f->pComputer) {
            // The order and doctrine have to be in place before the fill, which writes the origin
            // into the order and copies the doctrine to every unit that joins.
            if (!f->pComputer->pAIOrder) f->pComputer->pAIOrder = std::make_unique<stcAIOrder>();
            stcAIOrder& o = *f->pComputer->pAIOrder;
            o.iTypeBuilt = r.role;
            o.iAction = r.action;
            f->pComputer->iDoctrine = r.doctrine;
        }
        // The fill lists the waiting units again into the same buffer, so the list walked above is
        // no longer valid afterwards. The counts stay right for the second rule, because each rule
        // takes units of its own role.
        vAIFillFormation(f, builder, r.entry, r.role);
    }
}

// Moves up to the wanted number of waiting fighters of one role out of the builder's containers
// and into the formation. The entry selects the wanted size and must lie from 0 to kAIGroupKinds -
// 1, otherwise nothing happens. When fewer units fit than wanted, the group is simply smaller.
void cssPlayer::vAIFillFormation(cssBodyTransform* formation, cssBodyTransform* builder, int groupEntry, int role) {
    stcAIState* ai = prAIState.get();
    if (!ai || !formation || groupEntry < 0 || groupEntry >= kAIGroupKinds) return;
    // The origin keeps the place where the formation was created; it has to be stored before the
    // first member's position replaces it below.
    if (stcAIOrder* o = pGroupOrder(formation)) o->rOrigin = formation->TranslationVector;
    formation->iOwner = iPlayerId;
    formation->prGiveMission(MISSION_FREE);

    std::vector<cssBodyTransform*>& waiting = ai->tick.waiting;
    vWaitingUnits(builder, waiting, ai->tick.containers);
    const int size = ai->aiGroupSize[groupEntry];
    int taken = 0;
    for (cssBodyTransform* u : waiting) {
        if (taken >= size) break;
        const stcAIOrder* order = pGroupOrder(u);
        if (!bWaits(u, iPlayerId) || !bGroupFighter(u->iGetUnitType()) || !order || order->iTypeBuilt != role)
            continue;
        // The formation moves to its first unit, so that unit has no way to go and the others
        // gather around it. The position is written directly, hence the matrix update.
        if (taken == 0) {
            formation->TranslationVector = u->TranslationVector;
            formation->vUpdWorldMatrix();
        }
        // Released from its parking, then sent to join.
        if (auto* parking = dynamic_cast<cssFormation*>(u->prGetParent(0))) parking->bRemoveMember(u);
        u->prGiveMission(MISSION_JOINFORMATION, formation, formation);
        if (u->pComputer && formation->pComputer) u->pComputer->iDoctrine = formation->pComputer->iGetDoctrine();
        ++taken;
    }
    // The size is used up. Until a new one is set, vAIFormGroups forms no further group of this
    // kind.
    ai->aiGroupSize[groupEntry] = 0;
}

// --- The main force ---------------------------------------------------------------------------------

void cssPlayer::vAIMainForceAttack() {
    // Sends the gathered attack and artillery units one step towards the weakest enemy. The steps
    // build on each other: target player, goal body within reach, attack point, common speed
    // limits, and only then the orders. A missing leader, target or goal ends the round before any
    // unit has been given an order.
    stcAIState* ai = prAIState.get();
    if (!ai || !prPersonality) return;
    cssBodyTransform* leader = ai->prMainForceLeader.pGet();
    if (!bLivingBody(leader)) return;
    cssBodyTransform* parent = leader->prGetParent(0);
    // Only a formation of usage type 3 speaks for its leader. With any other parent, such as a
    // parking, the leader's own state is what must be free.
    cssBodyTransform* group =
        parent && parent->iTransformType == TRANSFORMTYPE_FORMATION && parent->iGetFormationUsageType() == 3 ? parent
                                                                                                            : nullptr;
    if (!cssBodyTransform::bIsFree(group ? group : leader)) return;
    // A retreat of the leader or of its group holds back the whole force. The group may be null
    // here, which pGroupOrder accepts.
    if (const stcAIOrder* o = pGroupOrder(leader); o && o->iAction == kAIRetreat) return;
    if (const stcAIOrder* o = pGroupOrder(group); o && o->iAction == kAIRetreat) return;

    // The weakest living enemy with any strength.
    std::vector<cssBodyTransform*>& walk = ai->tick.walk;
    int own = 0;
    int targetStrength = 0;
    cssPlayer* target = nullptr;
    for (int i = 0; i < iNumPlayers; ++i) {
        cssPlayer* p = aprPlayers[i];
        if (!p || p->iVictoryState != 0) continue;
        int strength = 0;
        TypeValueRun threat([this](const cssUnitType* type) { return iThreatValue(type); });
        for (cssBodyTransform* s : rAIPlanWalk(p->prShips, walk))
            if (bLivingBody(s)) strength += threat(s->pUnitType);
        // The own strength is summed in the same walk and has to be stored before the team test
        // below drops this player.
        if (p == this) own = strength;
        // Leaving out enemies of zero strength also keeps targetStrength above zero, which the
        // division for the reach depends on.
        if (p->iTeamId == iTeamId || strength == 0) continue;
        // Strictly less, so of two equally weak enemies the one earlier in the player table is
        // attacked.
        if (!target || strength < targetStrength) {
            target = p;
            targetStrength = strength;
        }
    }
    // The force has to be worth at least one plain ship of type 90 of the player's own race. The
    // first such design in the list without a special kind or a hero sets the bar; equal strength
    // is enough. If the race has no such design the bar stays at 0.
    int threshold = 0;
    for (cssNode* n = pGetUnitTypeList(iRaceId); n; n = n->pNext) {
        const auto* design = static_cast<const cssUnitType*>(n->pData);
        if (design && design->pFrame && design->pFrame->iSpecType == 90 && design->pFrame->iSpecialKind == 0 &&
            !design->pHero) {
            threshold = iThreatValue(design);
            break;
        }
    }
    if (!target || threshold > own) return;

    // The target's nearest known body to the gather point within reach.
    D3DVECTOR lo, hi;
    Players_Services().vGetWorldBox(lo, hi);
    float extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    // A world box without any size would give a reach of zero, so the default extent stands in for
    // it.
    if (extent == 0.0f) extent = kDefaultWorldExtent;
    // The stronger the player is against the target, the further it looks. With an own strength of
    // 600 against 300, a factor of 0.25 and a longest world side of 200000, the reach is 2 * 0.25
    // * 200000 = 100000.
    const float reach = static_cast<float>(own) / static_cast<float>(targetStrength) *
                        prPersonality->fMainForceActivationFactor * extent;
    const D3DVECTOR& gather = ai->rMainForceLocation[3];
    cssBodyTransform* goal = nullptr;
    float best = reach * reach;
    // Team numbers outside 0 to 15 are read as team 0, which keeps the shift below at 30 bits or
    // less.
    const unsigned team = static_cast<unsigned>(iTeamId >= 0 && iTeamId < 16 ? iTeamId : 0);
    auto consider = [&](const PlayerBodyList& list) {
        list.vSnapshotInto(walk);
        for (cssBodyTransform* b : walk) {
            // The fog word holds two bits for each team, and either one makes the body known: team
            // 3 looks at bits 6 and 7. Bodies the team does not know are never chosen as goal.
            if (!bLivingBody(b) || ((b->iFogowar >> (2 * team)) & 3u) == 0) continue;
            const float d2 = SquareMagnitude(b->TranslationVector - gather);
            // A body exactly at the reach is accepted only while there is no goal yet; afterwards
            // it has to be strictly nearer. The best distance carries over between the three
            // lists, so at equal distance a base comes before a satellite and a satellite before a
            // ship.
            if (d2 < best || (!goal && d2 <= best)) {
                best = d2;
                goal = b;
            }
        }
    };
    consider(target->prBases);
    consider(target->prSatellites);
    consider(target->prShips);
    if (!goal) return;

    // The attack point a step towards the goal, pushed out of large bodies.
    const D3DVECTOR from = leader->TranslationVector;
    D3DVECTOR dir = goal->TranslationVector - from;
    const float length = Magnitude(dir);
    // A leader standing exactly on the goal keeps a zero direction instead of dividing by zero,
    // and the attack point is then its own position.
    if (length > 0.0f) dir = dir * (1.0f / length);
    D3DVECTOR offset = dir * kAttackStep;
    D3DVECTOR attack = from + offset;
    Players_Services().vGetWorldBodies(ai->tick.world);
    for (cssBodyTransform* b : ai->tick.world) {
        // Bodies with a radius below 1000 are not worth a detour and are ignored.
        if (!bAIPresentInPlay(b) || b->fRadiusMax < 1000.0f) continue;
        if (SquareMagnitude(attack - b->TranslationVector) < b->fRadiusMax * b->fRadiusMax) {
            // Lengthens the step by at least the body's diameter, enough to leave it on the far
            // side. For a radius of 3000 the factor is (6000 + 30000) / 30000 = 1.2, so a step of
            // 30000 becomes 36000. A later body stretches the already longer step; earlier bodies
            // are not tested again.
            offset = offset * ((2.0f * b->fRadiusMax + kAttackStep) / kAttackStep);
            attack = from + offset;
        }
    }

    // The speed limits of the attack ships and groups gathered about the
    // leader, idle or on their way to a point.
    const float g = prPersonality->fGatherDistance;
    GroupSpeedLimits limits;
    // Members on their way with a formation count as well, so a slow ship inside a group holds
    // down the common pace although the order goes to the group and not to that ship.
    auto gathered = [&](cssBodyTransform* b) {
        const stcAIOrder* o = pGroupOrder(b);
        return bLivingBody(b) && o && o->iTypeBuilt == kRoleAttack && bIdleOrNavigating(b) &&
               SquareMagnitude(b->TranslationVector - from) <= g * g;
    };
    prShips.vSnapshotInto(walk);
    for (cssBodyTransform* s : walk)
        if (gathered(s)) limits.vTake(s);
    prFormations.vSnapshotInto(walk);
    for (cssBodyTransform* f : walk)
        if (gathered(f)) limits.vTake(f);

    prShips.vSnapshotInto(walk);
    for (cssBodyTransform* s : walk) {
        const stcAIOrder* o = pGroupOrder(s);
        // Only capital ships are sent singly; smaller ships move with their formation in the loop
        // after this one.
        if (!bLivingBody(s) || !o || s->iGetUnitClass() != SHIP_CAPITAL) continue;
        if (o->iTypeBuilt != kRoleAttack && o->iTypeBuilt != kRoleArtil) continue;
        // Ships are called from further away than the pace was measured: at a gather distance of
        // 5000, up to 7500 from the leader. Formations below use a fixed 15000 instead, whatever
        // the personality says.
        if (SquareMagnitude(s->TranslationVector - from) > (1.5f * g) * (1.5f * g) || !bIdleOrNavigatingItself(s))
            continue;
        vSendToPoint(s, attack + rGetRandomD3DVECTOR<D3DVECTOR>(-kNavScatter, kNavScatter), limits);
        vCloakIfReady(s);
    }
    prFormations.vSnapshotInto(walk);
    for (cssBodyTransform* f : walk) {
        const stcAIOrder* o = pGroupOrder(f);
        if (!bLivingBody(f) || !o || (o->iTypeBuilt != kRoleAttack && o->iTypeBuilt != kRoleArtil)) continue;
        if (SquareMagnitude(f->TranslationVector - from) > 15000.0f * 15000.0f || !bIdleOrNavigatingItself(f)) continue;
        vSendToPoint(f, attack + rGetRandomD3DVECTOR<D3DVECTOR>(-kNavScatter, kNavScatter), limits);
        // The mission goes to the formation but the cloak is a matter for each member. The walk
        // ends at the first null member.
        for (int i = 0; cssBodyTransform* m = f->pGetMemberAt(i); ++i) vCloakIfReady(m);
    }
}

// --- Artillery ------------------------------------------------------------------------------------------

void cssPlayer::vAIDeployArtillery() {
    // Moves the player's artillery to a common random point around its gather point at index 6,
    // but only when every artillery ship has arrived at its own gather point.
    stcAIState* ai = prAIState.get();
    if (!ai || !prPersonality) return;
    // Counts down once per call, and the work is done at zero or below. A round that finds no
    // artillery fit to be sent leaves the count there, so the next call looks again; every other
    // outcome starts a full period.
    --ai->iActiveArtil;
    if (ai->iActiveArtil > 0) return;

    std::vector<cssBodyTransform*>& walk = ai->tick.walk;
    prShips.vSnapshotInto(walk);
    bool any = false;
    const float g = prPersonality->fGatherDistance;
    for (cssBodyTransform* s : walk) {
        const stcAIOrder* o = pGroupOrder(s);
        if (!bLivingBody(s) || !o || o->iTypeBuilt != kRoleArtil) continue;
        D3DVECTOR point;
        ai->vGetGatherPoint(point, s);
        // One artillery ship still too far away puts off the deployment of all of them by a whole
        // period, so that they leave together.
        if (SquareMagnitude(s->TranslationVector - point) > g * g) {
            ai->iActiveArtil = kArtilleryTicks;
            return;
        }
        // A single ship below capital class is no reason to deploy, because orders go only to
        // capital ships and to formations.
        if (s->prGetParent(0) || s->iGetUnitClass() == SHIP_CAPITAL) any = true;
    }
    if (!any) return;

    // A point around the artillery point outside every base of the player.
    prBases.vSnapshotInto(ai->tick.bases);
    const float r = ai->fPatrolRadius;
    D3DVECTOR target;
    bool clear = false;
    for (int tries = 0; tries < kArtilleryRedraws && !clear; ++tries) {
        target = ai->rMainForceLocation[6] + rGetRandomD3DVECTOR<D3DVECTOR>(-r, r);
        clear = !bInsideAnyBase(ai->tick.bases, target);
    }
    // Without a clear point nobody is sent, but the countdown below still starts again, so the
    // next attempt comes a full period later.
    if (clear) {
        // The artillery's speed limits: its capital ships, its ships in
        // groups, and its groups.
        GroupSpeedLimits limits;
        for (cssBodyTransform* s : walk) {
            const stcAIOrder* o = pGroupOrder(s);
            if (bLivingBody(s) && o && o->iTypeBuilt == kRoleArtil &&
                (s->iGetUnitClass() == SHIP_CAPITAL || s->prGetParent(0)))
                limits.vTake(s);
        }
        // A second buffer is needed here: walk still holds the ships, and they are sent only after
        // the limits are complete.
        prFormations.vSnapshotInto(ai->tick.formations);
        for (cssBodyTransform* f : ai->tick.formations) {
            const stcAIOrder* o = pGroupOrder(f);
            if (bLivingBody(f) && o && o->iTypeBuilt == kRoleArtil) limits.vTake(f);
        }
        auto send = [&](cssBodyTransform* b) {
            D3DVECTOR at = target + rGetRandomD3DVECTOR<D3DVECTOR>(-kNavScatter, kNavScatter);
            // This clamp keeps the personality's margin to the edge of the world; the one inside
            // vSendToPoint covers only the world bounds themselves. It follows the scatter, which
            // could carry the point back into the margin.
            vClampToWorld(at);
            vSendToPoint(b, at, limits);
        };
        for (cssBodyTransform* s : walk) {
            const stcAIOrder* o = pGroupOrder(s);
            if (bLivingBody(s) && o && o->iTypeBuilt == kRoleArtil && s->iGetUnitClass() == SHIP_CAPITAL) send(s);
        }
        prFormations.vSnapshotInto(walk);
        for (cssBodyTransform* f : walk) {
            const stcAIOrder* o = pGroupOrder(f);
            if (bLivingBody(f) && o && o->iTypeBuilt == kRoleArtil) send(f);
        }
    }
    ai->iActiveArtil = kArtilleryTicks;
}

// --- Taunting -------------------------------------------------------------------------------------------

void cssPlayer::vAITaunt() {
    // At every multiple of iTauntTime, turns fighters of the attack, strike and artillery roles
    // against the weakest enemy that is weak enough. Ships are taken by rising unit type until the
    // surplus of strength over that enemy is spent.
    stcAIState* ai = prAIState.get();
    if (!ai || !prPersonality || prPersonality->iTauntTime == 0) return;
    const int tick = Players_Services().iUpdateTick();
    // A period of zero has been turned away above, so the remainder is defined. With a period of
    // 500 this acts at ticks 0, 500, 1000 and so on.
    if (tick % prPersonality->iTauntTime != 0) return;

    std::vector<cssBodyTransform*>& walk = ai->tick.walk;
    TypeValueRun threat([this](const cssUnitType* type) { return iThreatValue(type); });
    int own = 0;
    for (cssBodyTransform* s : rAIPlanWalk(prShips, walk))
        if (bLivingBody(s)) own += threat(s->pUnitType);
    // Without any strength of its own the player has nothing to send, and the ratio below would
    // divide by zero.
    if (own == 0) return;
    cssPlayer* victim = nullptr;
    int victimStrength = 0;
    for (int i = 0; i < iNumPlayers; ++i) {
        cssPlayer* p = aprPlayers[i];
        if (!p || p == this || p->iVictoryState != 0 || p->iTeamId == iTeamId) continue;
        int sum = 0;
        for (cssBodyTransform* s : rAIPlanWalk(p->prShips, walk))
            if (bAIPresentInPlay(s)) sum += threat(s->pUnitType);
        if (sum == 0) continue;
        // With an own strength of 1000 and a factor of 0.25, an enemy of strength 250 can still be
        // taunted and one of 251 cannot.
        if (static_cast<float>(sum) / static_cast<float>(own) > prPersonality->fTauntFactor) continue;
        if (!victim || sum < victimStrength) {
            victim = p;
            victimStrength = sum;
        }
    }
    if (!victim) return;

    int budget = own - victimStrength;
    // Shares its buffer with the strength sums above, so the own ships are listed only after the
    // victim has been found.
    const std::vector<cssBodyTransform*>& ships = rAIPlanWalk(prShips, walk);
    // The first type is always sent; after each type the walk stops once
    // the budget is spent.
    for (int type = 75; type <= 87; ++type) {
        for (cssBodyTransform* s : ships) {
            stcAIOrder* o = pGroupOrder(s);
            if (!bLivingBody(s) || !o || s->iGetUnitType() != type) continue;
            if (o->iTypeBuilt != kRoleAttack && o->iTypeBuilt != kRoleStrike && o->iTypeBuilt != kRoleArtil) continue;
            // An order was found for this ship, which means it has a computer, so no further null
            // test is needed.
            if (s->pComputer->prCheckProximityForAI(s)) continue;
            s->prGiveMission(MISSION_FREE);
            s->pComputer->iDoctrine = 0;
            o->iAction = kAITaunt;
            o->iEnemy = victim->iPlayerId;
            budget -= iThreatValue(s->pUnitType);
        }
        // Tested between types, never within one. With 750 to spend and eight ships of type 75
        // worth 100 each, all eight go, the budget ends at -50 and type 76 is not looked at.
        if (budget <= 0) break;
    }
}

// --- Regrouping formations --------------------------------------------------------------------------

void cssPlayer::vAIRegroupFormations() {
    // Brings formations to a single unit type. The first member sets the type; each member of
    // another type is exchanged for a ship of that type and the same role, either an idle one or
    // one from another formation that is mixed itself.
    stcAIState* ai = prAIState.get();
    if (!ai || !bCanBuild || !prPersonality) return;
    // The test uses the count from before the decrement: from a count of 2, two calls return and
    // the third does the work.
    const int was = ai->iEvaluateFormations--;
    if (was > 0) return;
    ai->iEvaluateFormations = kFormationRegroupTicks;

    const float g2 = prPersonality->fGatherDistance * prPersonality->fGatherDistance;
    auto nearGather = [&](cssBodyTransform* b) {
        D3DVECTOR p;
        ai->vGetGatherPoint(p, b);
        return SquareMagnitude(b->TranslationVector - p) <= g2;
    };
    std::vector<cssBodyTransform*>& formations = ai->tick.formations;
    prFormations.vSnapshotInto(formations);
    // Both lists are snapshots in buffers of their own, so ships that change formation during the
    // swaps do not disturb the two nested walks.
    std::vector<cssBodyTransform*>& ships = ai->tick.ships;
    prShips.vSnapshotInto(ships);
    for (cssBodyTransform* fb : formations) {
        auto* f = dynamic_cast<cssFormation*>(fb);
        if (!f || f->bDestroyed || f->iFormationUsageType <= 2) continue;
        cssBodyTransform* m0 = f->pGetMember(0);
        // The first member stands for the whole group: only if it lives and is near its gather
        // point is the formation looked at, so groups under way are not pulled apart.
        if (!bLivingBody(m0) || !nearGather(m0) || !cssBodyTransform::bIsInSpecialFormation(m0)) continue;
        const stcAIOrder* o0 = pGroupOrder(m0);
        const int type0 = m0->iGetUnitType();
        // Each member is looked at once; a swap puts the new member in its
        // place, which is looked at next (bounded by the members seen).
        const int limit = 2 * f->iMemberCount() + 2;
        // The index moves on only when nothing was swapped, and the step limit ends the walk even
        // if replacements keep failing to match: five members allow 12 steps.
        for (int i = 1, steps = 0; i < f->iMemberCount() && steps < limit; ++steps) {
            cssBodyTransform* mi = f->pGetMember(i);
            if (!mi || mi->iGetUnitType() == type0) {
                ++i;
                continue;
            }
            bool swapped = false;
            for (cssBodyTransform* s : ships) {
                const stcAIOrder* so = pGroupOrder(s);
                if (!bLivingBody(s) || s == mi || !so || !o0 || so->iTypeBuilt != o0->iTypeBuilt ||
                    s->iGetUnitType() != type0 || !nearGather(s))
                    continue;
                cssBodyTransform* q = s->prGetParent(0);
                auto* qf = q && q->iTransformType == TRANSFORMTYPE_FORMATION ? dynamic_cast<cssFormation*>(q) : nullptr;
                if ((!qf || qf == f) && cssBodyTransform::bIsFree(s)) {
                    f->bRemoveMember(mi);
                    // The member put out gets a point two formation radii away along its own z
                    // axis, 800 for a radius of 400, so that it clears the place before the
                    // replacement arrives. If no navigation point can be made it is just released.
                    D3DVECTOR at = mi->TranslationVector +
                                   D3DVECTOR(mi->RotationMatrix._31, mi->RotationMatrix._32, mi->RotationMatrix._33) *
                                       (2.0f * f->fRadiusMax);
                    AIServices().bClampToWorldBounds(at);
                    if (cssBodyTransform* nav = AIServices().prCreateNavPoint(iPlayerId, at))
                        mi->prGiveMission(MISSION_REACHNAVPOINT, nav, nav, {}, 0);
                    s->prGiveMission(MISSION_JOINFORMATION, f, f);
                    if (s->pComputer && f->pComputer) s->pComputer->iDoctrine = f->pComputer->iGetDoctrine();
                    swapped = true;
                    break;
                }
                if (qf && qf != f) {
                    // A formation that is uniform already must not be broken up to mend this one.
                    // Only when it holds a type other than the wanted ship's does it give that
                    // ship away.
                    bool mixed = false;
                    for (int k = 0; cssBodyTransform* m = qf->pGetMember(k); ++k)
                        if (m->iGetUnitType() != s->iGetUnitType()) mixed = true;
                    if (!mixed) continue;
                    // Both ships leave their formations before either is told to join, so each
                    // group takes in one for the one it lost. Each ship then takes over the
                    // doctrine of its new formation.
                    qf->bRemoveMember(s);
                    f->bRemoveMember(mi);
                    mi->prGiveMission(MISSION_JOINFORMATION, qf, qf);
                    if (mi->pComputer && qf->pComputer) mi->pComputer->iDoctrine = qf->pComputer->iGetDoctrine();
                    s->prGiveMission(MISSION_JOINFORMATION, f, f);
                    if (s->pComputer && f->pComputer) s->pComputer->iDoctrine = f->pComputer->iGetDoctrine();
                    swapped = true;
                    break;
                }
            }
            // No replacement was found, so the odd member stays where it is and the next one is
            // looked at.
            if (!swapped) ++i;
        }
    }
}

// --- Services for the units' own behaviour ----------------------------------------------------------

bool cssPlayer::bIsGuarded(cssBodyTransform* body) {
    // A null or destroyed body is reported as guarded, so that nobody is sent to it.
    if (!body || body->bDestroyed) return true;
    auto guards = [&](cssBodyTransform* b) {
        const stcAIOrder* o = pGroupOrder(b);
        return bLivingBody(b) && o && o->iAction == kAIGuard && o->prTarget.get() == body;
    };
    // The walk keeps its buffer in the working record when there is one.
    std::vector<cssBodyTransform*> own;
    // The buffer must be this one and not bases or candidates: prPickGuardTarget calls here while
    // it is still walking those two.
    std::vector<cssBodyTransform*>& walk = prAIState ? prAIState->tick.guards : own;
    prFormations.vSnapshotInto(walk);
    for (cssBodyTransform* f : walk)
        if (guards(f)) return true;
    prShips.vSnapshotInto(walk);
    for (cssBodyTransform* s : walk)
        if (guards(s)) return true;
    return false;
}

// A weighted draw in two walks: the first adds up the weights, the second returns the candidate at
// which the running sum reaches the number drawn. Bases and unarmed ships weigh 1, and a rich mine
// adds its bonus. With a plain base, a mine of bonus 5 and one ship, in that order, the total is
// 8: a draw of 1 gives the base, 2 to 7 the mine and 8 the ship.
cssBodyTransform* cssPlayer::prPickGuardTarget() {
    stcAIState* ai = prAIState.get();
    const D3DVECTOR gather = ai ? ai->rMainForceLocation[3] : D3DVECTOR(0.0f, 0.0f, 0.0f);
    // The clamp reports whether it had to move the point, so a body is inside when nothing
    // changed. It works on a copy and the body stays in place.
    auto inside = [](cssBodyTransform* b) {
        D3DVECTOR p = b->TranslationVector;
        return !AIServices().bClampToWorldBounds(p);
    };
    // The bonus of a rich mine: its resources in thousands plus its
    // distance from the gather point in ten thousands.
    auto bonus = [&](cssBodyTransform* b) {
        if (b->iGetAsteroidState() != cssAsteroid::MINE) return 0;
        const auto* rock = dynamic_cast<const cssAsteroid*>(b);
        const float res = rock ? rock->fResources() : 0.0f;
        if (res <= 0.0f || !inside(b)) return 0;
        // Each part is cut to a whole number by itself: 2500 resources at a distance of 25000 give
        // 2 + 2 = 4. An empty mine or one outside the world has no bonus, however far away it
        // lies.
        return static_cast<int>(res / 1000.0f) + static_cast<int>(Magnitude(b->TranslationVector - gather) / 10000.0f);
    };
    // Used only when there is no working record; they have to outlive the references below, which
    // may refer to them.
    std::vector<cssBodyTransform*> ownBases, ownShips;
    std::vector<cssBodyTransform*>& bases = ai ? ai->tick.bases : ownBases;
    std::vector<cssBodyTransform*>& ships = ai ? ai->tick.candidates : ownShips;
    prBases.vSnapshotInto(bases);
    prShips.vSnapshotInto(ships);
    auto candidateBase = [&](cssBodyTransform* b) {
        return bLivingBody(b) && b->iTransformType != TRANSFORMTYPE_SATELLITE && !bIsGuarded(b) && inside(b);
    };
    auto candidateShip = [&](cssBodyTransform* s) {
        return bLivingBody(s) && !bAIArmed(s) && !bIsGuarded(s) && inside(s);
    };
    int total = 0;
    for (cssBodyTransform* b : bases) {
        if (!b) continue;
        if (candidateBase(b)) total += 1;
        total += bonus(b);
    }
    for (cssBodyTransform* s : ships)
        if (candidateShip(s)) total += 1;

    const int r = iGetRandomInt(1, total);
    cssBodyTransform* first = nullptr;
    int sum = 0;
    for (cssBodyTransform* b : bases) {
        if (!b || !candidateBase(b)) continue;
        if (!first) first = b;
        sum += 1 + bonus(b);
        if (sum >= r) return b;
    }
    for (cssBodyTransform* s : ships) {
        if (!candidateShip(s)) continue;
        if (!first) first = s;
        sum += 1;
        if (sum >= r) return s;
    }
    // Reached when the draw lies beyond the weights walked or when nothing qualified: the answer
    // is the first candidate, or null if there was none.
    return first;
}

bool cssPlayer::bInsideOwnBase(const D3DVECTOR& point) const { return bInsideAnyBase(prBases.Snapshot(), point); }

// Keeps a point away from the edge of the world by a margin taken from the personality, or by none
// without a personality.
void cssPlayer::vClampToWorld(D3DVECTOR& point) {
    D3DVECTOR lo, hi;
    Players_Services().vGetWorldBox(lo, hi);
    // A box with both x limits at zero counts as not set. The world bounds service then does the
    // clamping, without a margin.
    if (lo.x == 0.0f && hi.x == 0.0f) {
        AIServices().bClampToWorldBounds(point);
        return;
    }
    const float trim = prPersonality ? prPersonality->fPatrolTrim : 0.0f;
    // The margin is a share of the larger of two lengths: the shorter of the x and y sides, and
    // the z side. Sides of 200000, 100000 and 150000 with a trim of 0.1 give 15000, applied on all
    // three axes.
    const float m = std::max(std::min(hi.x - lo.x, hi.y - lo.y), hi.z - lo.z) * trim;
    // The upper limit is applied last and wins when the margin is more than half a side: on an
    // axis from 0 to 20000 with a margin of 15000 every point ends at 5000.
    point.x = std::min(std::max(point.x, lo.x + m), hi.x - m);
    point.y = std::min(std::max(point.y, lo.y + m), hi.y - m);
    point.z = std::min(std::max(point.z, lo.z + m), hi.z - m);
}
