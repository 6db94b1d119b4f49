// The formation's per-tick doctrine upkeep: the body's own upkeep gate,
// then, for a fleet group (kind 3 and up) that is not waiting for joiners,
// the running attack takes on the hostiles around the group, and a group
// that has calmed down (no hostile within reach any more) is no longer
// marked engaged.
//
// Not here yet: the doctrine rules that start an attack, hold, return to
// the anchor, fall back or flee when a hostile comes near.
#include "game/bodies/aireactions.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/targeting.h"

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

}  // namespace

void cssFormation::vAddAttackTargets() {
    cssMission* head = pGetMission(0);
    if (!head || head->iType != MISSION_ATTACK) return;
    cssCommand* attack = head->prGetCommand(0);
    if (!attack || attack->iType != COMMAND_ATTACK) return;
    TargetingCommands& commands = qel::Installed<TargetingCommands>::get();
    for (const stcProximity* p = pProximities; p; p = p->pNext) {
        auto* b = dynamic_cast<cssBodyTransform*>(p->prOther);
        if (bGroupAttackCandidate(this, b)) commands.bAddAttackTarget(*attack, b);
    }
}

bool cssFormation::bUpdateFormation() {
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
    return true;
}
