// The formation's per-tick doctrine upkeep: the body's own upkeep gate,
// then, for a fleet group (kind 3 and up) that is not waiting for joiners,
// the running attack takes on the hostiles around the group, a group that
// has calmed down (no hostile within reach any more) is no longer marked
// engaged, and the group's doctrine answers the hostile within reach: it
// attacks, returns to where its last engagement began, falls back or flees.
#include "game/bodies/proximityeach.h"
#include "game/bodies/aireactions.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playerdoctrines.h"
#include "game/bodies/playertable.h"
#include "game/bodies/shipai.h"
#include "game/bodies/targeting.h"
#include "game/foundation/profiler.h"
#include "game/foundation/vecmath.h"
#include "game/tables/records.h"

namespace {

// A body around the group that its running attack may take on: alive, with
// a computer that is neither a fresh capture nor disabled and marked to be
// captured by the group's owner, uncloaked, owned by another team, open to
// attack, fully known to the group's team, inside the play area, and a ship,
// a character or an asteroid taken as a base.
bool bGroupAttackCandidate(const cssFormation* f, const cssBodyTransform* b) {
    if (!b || b->bDestroyed || b->iTransformType < TRANSFORMTYPE_BODY || !b->pComputer) return false;
    const cssBodyComputer* c = b->pComputer.get();
    if (c->iCapture == 1) return false;
    if (c->bIsDisabled && f->iOwner >= 0 && f->iOwner < 8 && c->abBeCaptured[f->iOwner]) return false;
    if (b->fCloakDuration != -1.0f || b->iOwner < 0 || b->iTeamId == f->iTeamId) return false;
    if (!CanBeAttacked(f, b, true)) return false;
    if (f->iTeamId >= 0 && ((b->iFogowar >> (2 * f->iTeamId)) & 3u) != 3u) return false;
    if (!AIServices().bIsInPlayArea(b->TranslationVector)) return false;
    const int kind = b->iTransformType;
    return kind == TRANSFORMTYPE_SHIP || kind == TRANSFORMTYPE_CHARACTER ||
           (kind == TRANSFORMTYPE_ASTEROID && b->iGetAsteroidState() > 2);
}

void vSetGroupEngaged(cssFormation* f, int32_t engaged) {
    if (f->pComputer) f->pComputer->bDoctrineRequest = engaged;
    for (cssBodyTransform* m : f->pGetMembers())
        if (m && !m->bDestroyed && m->pComputer) m->pComputer->bDoctrineRequest = engaged;
}

// The doctrines the group's rules name besides those of the menu.
constexpr int kGroupAlwaysAttack = 1, kGroupAttackIfAttacked = 3, kGroupFallBack = 4;

// The first queued mission that is neither a defend nor the free mission.
cssMission* pGroupFirstBusy(cssTransformAI* b) {
    for (int i = 0; i < b->iMissionCount(); ++i) {
        cssMission* m = b->pGetMission(i);
        if (m->iType != MISSION_DEFEND && m->iType != MISSION_FREE) return m;
    }
    return nullptr;
}

// The hull share of a body (1 without a hull record).
float fGroupHullShare(const cssBodyTransform* b) {
    const float most = b->fMaxHull();
    return most > 0.0f ? b->fHull() / most : 1.0f;
}

}  // namespace

void cssFormation::vAttackThreat(cssBodyTransform* h) {
    if (!h || !bCanTakeOrder(MISSION_ATTACK)) return;
    auto* m = new cssMission(MISSION_ATTACK, h, h, nullptr, this);
    vInsertMission(m, iGetCurrentPriority() - 1);
}

bool cssFormation::bReturnToEngagementStart() {
    cssBodyComputer* c = pComputer.get();
    if (!c || bIsNullVector(c->prOrgDocPosition)) return false;
    AIReactionServices& services = AIServices();
    D3DVECTOR at = c->prOrgDocPosition;
    services.bClampToWorldBounds(at);
    if (iMissionCount() > 1) {
        vRemoveMission(pGetMission(0), false);
        if (cssBodyTransform* nav = services.prCreateNavPoint(iOwner, at)) {
            auto* m = new cssMission(MISSION_REACHNAVPOINT, nav, nav, nullptr, this);
            vInsertMission(m, iGetCurrentPriority() - 1);
            m->iMissionSource = 1;
        }
    } else if (g_BodyTuning.bDoctrineReturnToPosition || Players_Table().bIsComputer(iOwner)) {
        if (cssBodyTransform* nav = services.prCreateNavPoint(iOwner, at)) {
            prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
            if (cssMission* head = pGetMission(0)) head->iMissionSource = 1;
        }
    }
    c->prOrgDocPosition = D3DVECTOR(0, 0, 0);
    return true;
}

int cssFormation::iGroupCombatBalance() const {
    // The owner's reference unit type against each known body around.
    const CombatSums sums = rSumCombatAround(*this, Players_Doctrines().pReferenceUnitType(iOwner), true, 0);
    return sums.enemy < sums.own ? -1 : 1;
}

void cssFormation::vDoctrineReaction() {
    cssBodyComputer* c = pComputer.get();
    if (!c) return;
    cssBodyTransform* h = c->prCheckProximityForAI(this);
    if (h) vSetGroupEngaged(this, 1);
    auto doctrine = [&](int d) { return c->bHasDoctrine(this, d); };
    // Calm, or a neutral group whose engagement timer ran out: back to where
    // the engagement began, and nothing else this tick.
    if ((doctrine(DOCTRINE_NEUTRAL) && c->iUnused <= 0) || !h) {
        c->iUnused = 0;
        if (doctrine(kGroupAlwaysAttack) || doctrine(DOCTRINE_NEUTRAL)) bReturnToEngagementStart();
        return;
    }
    const bool attacking = prFindMission(MISSION_ATTACK) != nullptr;
    if (doctrine(DOCTRINE_AGGRESSIVE)) {
        // The small and badly damaged leave the group to ram.
        const std::vector<cssBodyTransform*> list = members;
        const float ram = AIServices().fKamikazeFactor(iOwner);
        for (cssBodyTransform* m : list)
            if (m && !m->bDestroyed && m->iTransformType != TRANSFORMTYPE_FORMATION && m->fRadiusMax * 10.0f <= h->fRadiusMax &&
                fGroupHullShare(m) < ram)
                bRemoveMember(m);
        if (!attacking) vAttackThreat(h);
    }
    if (doctrine(kGroupAlwaysAttack) || doctrine(DOCTRINE_NEUTRAL)) {
        const cssMission* head = pGetMission(0);
        if (!attacking && !(head && head->iMissionSource == 1)) {
            if (bIsNullVector(c->prOrgDocPosition)) c->prOrgDocPosition = h->TranslationVector;
            vAttackThreat(h);
        }
    }
    if (doctrine(kGroupAttackIfAttacked)) {
        if (iGroupCombatBalance() < 0) {
            if (!attacking) vAttackThreat(h);
        } else {
            iReactToThreat(this, -1, nullptr, false);
        }
    }
    if (doctrine(kGroupFallBack)) c->vCheckFallBack(this, h);
    if (doctrine(DOCTRINE_EVASIVE)) iReactToThreat(this, -1, nullptr, false);
    if (cssMission* busy = pGroupFirstBusy(this)) busy->iMissionSource = 1;
    vSetGroupEngaged(this, 1);
}

void cssFormation::vAddAttackTargets() {
    cssMission* head = pGetMission(0);
    if (!head || head->iType != MISSION_ATTACK) return;
    cssCommand* attack = head->prGetCommand(0);
    if (!attack || attack->iType != COMMAND_ATTACK) return;
    TargetingCommands& commands = qel::Installed<TargetingCommands>::get();
    // A full list refuses every body: the walk would ask each neighbour
    // its questions for nothing, every tick of a long fight.
    if (!commands.bTakesAttackTargets(*attack)) return;
    Proximity_vEach(*this, [&](const stcProximityItem& p) {
        auto* b = dynamic_cast<cssBodyTransform*>(p.prOther);
        if (bGroupAttackCandidate(this, b)) commands.bAddAttackTarget(*attack, b);
    });
}

bool cssFormation::bUpdateFormation() {
    ProfileSectionScope section(kProfileDoctrineFormation);
    cssBodyComputer* c = pComputer.get();
    if (c && c->iDoctrineWait >= 1) return false;
    if (!bUpdSystems()) return false;
    // Docking, parking and portal groups have no doctrine of their own; a
    // group waiting for its joiners does not fight yet.
    if (iFormationUsage == 1 || iFormationUsage == 2) return true;
    if (bWaitForJoiners && iJoiningCount > 0) return false;
    if (!c) return true;
    if (!bIsFree(this) && AIServices().iShipAutonomy(iOwner) == 2) return true;
    // The running attack takes on the hostiles around, every "Doc Prox
    // check" + 1 ticks.
    if (c->iProximityCountdown > 0) {
        --c->iProximityCountdown;
    } else {
        c->iProximityCountdown = static_cast<int32_t>(g_BodyTuning.fDocProxCheck);
        vAddAttackTargets();
    }
    // Calming down: with no hostile within reach the group and its members
    // are no longer engaged.
    const cssMission* head = pGetMission(0);
    const bool held = head && head->iMissionSource == 2;
    if ((held && head->iType != MISSION_DEFEND && head->iType != MISSION_FREE) || c->bDoctrineRequest) {
        if (!c->prCheckProximityForAI(this)) {
            vSetGroupEngaged(this, 0);
            c->iDoctrineWait = 0;
        }
    }
    if (held) return true;
    // Tows and escorts follow their charge; other groups answer a hostile
    // by their doctrine while they are idle or their owner lets them.
    if (iFormationUsage == 4 || iFormationUsage == 6) return true;
    if (AIServices().iShipAutonomy(iOwner) == 0 || bIsFree(this)) vDoctrineReaction();
    return true;
}
