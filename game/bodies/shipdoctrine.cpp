// The ship's per-tick systems operation and the reactions of its doctrine to
// the hostile its computer's proximity check finds: fighters attack, ram,
// hold their anchor, fall back or retreat as their doctrine says.
//
// Not here yet: the doctrine groups (they need the players' formations), the
// targets added to a running attack (the attack command's list belongs to
// the behaviour above the bodies), and the capital ships', troop transports'
// and builders' own reactions; those ships react as "any other" ship does.
#include <vector>

#include "game/bodies/aireactions.h"
#include "game/bodies/computer.h"
#include "game/bodies/ship.h"
#include "game/foundation/profiler.h"
#include "game/foundation/vecmath.h"

namespace {
constexpr int kSectionShip = 78;  // the profiler's "Ship" under "Doctrine"

BodyPlayers& Players() { return qel::Installed<BodyPlayers>::get(); }

// The first queued mission that is neither a defend nor the free mission
// (the head mission when all are).
cssMission* pFirstBusy(cssTransformAI* b) {
    for (int i = 0; i < b->iMissionCount(); ++i) {
        cssMission* m = b->pGetMission(i);
        if (m->iType != MISSION_DEFEND && m->iType != MISSION_FREE) return m;
    }
    return b->pGetMission(0);
}

bool bIdleType(const cssMission* m) { return !m || m->iType == MISSION_DEFEND || m->iType == MISSION_FREE; }

// A mission built here and inserted one below the head's priority.
cssMission* pInsert(cssShip* s, int type, cssBodyTransform* target) {
    auto* m = new cssMission(type, target, target, nullptr, s);
    s->vInsertMission(m, s->iGetCurrentPriority() - 1);
    return m;
}
}  // namespace

bool cssShip::bUpdateShip() {
    ProfileSectionScope section(kSectionShip);
    cssBodyComputer* c = pComputer.get();
    if (c) {
        if (c->iProximityCountdown > 0)
            --c->iProximityCountdown;
        else
            c->iProximityCountdown = static_cast<int32_t>(g_BodyTuning.fDocProxCheck);
        if (c->iDoctrineWait > 0) return false;
    }
    if (!bUpdSystems() || !c || iOwner < 0) return false;
    if (bIsInSpecialFormation(this)) {
        const cssBodyTransform* f = prGetParent(0);
        if (!f || f->iGetFormationUsage() != 6) return false;
    }
    if (prFindMission(MISSION_JUMP)) return false;
    if (c->pAIOrder && prFindMission(MISSION_FAST_DOCK)) return false;
    cssMission* first = pFirstBusy(this);
    AIReactionServices& services = AIServices();
    const int autonomy = services.iShipAutonomy(iOwner);
    const bool free = bIsFree(this);
    if (!free && autonomy == 2) return true;
    const bool held = first && !bIdleType(first) && first->iMissionSource == 2;
    if (held || c->bDoctrineRequest) {
        if (!c->prCheckProximityForAI(this)) c->bDoctrineRequest = c->iDoctrineWait = 0;
        if (held) return true;
    }
    if (autonomy != 0 && !free) return true;
    const int type = iGetUnitType();
    if (type >= 75 && type <= 87) {
        vFighterDoctrineAI(first);
    } else if (c->prCheckProximityForAI(this)) {
        c->bDoctrineRequest = 1;
        if (c->iDoctrine == 5) iReactToThreat(this, -1, nullptr, false);
    }
    return true;
}

void cssShip::vFighterDoctrineAI(cssMission*) {
    cssBodyComputer* c = pComputer.get();
    if (!pWeapon || !c) return;
    cssBodyTransform* h = c->prCheckProximityForAI(this);
    if (h) c->bDoctrineRequest = 1;
    const int doctrine = c->iDoctrine;
    AIReactionServices& services = AIServices();
    // The hold value (the field after the doctrine) keeps a neutral ship engaged.
    if ((doctrine == 2 && c->iUnused <= 0) || !h) {
        c->iUnused = 0;
        if ((doctrine != 1 && doctrine != 2) || bIsNullVector(c->prOrgDocPosition)) return;
        D3DVECTOR anchor = c->prOrgDocPosition;
        services.bClampToWorldBounds(anchor);
        if (iMissionCount() > 1) {
            vRemoveMission(pGetMission(0), false);
        } else if (!g_AIReactionTuning.bDoctrineReturnToPosition && !Players().bIsComputer(iOwner)) {
            c->prOrgDocPosition = D3DVECTOR(0, 0, 0);
            return;
        }
        if (cssBodyTransform* nav = services.prCreateNavPoint(iOwner, anchor))
            pInsert(this, MISSION_REACHNAVPOINT, nav)->iMissionSource = 1;
        c->prOrgDocPosition = D3DVECTOR(0, 0, 0);
        return;
    }
    if (bIsInSpecialFormation(this) || prGetParent(0)) {
        // Splitting a fighter group off its formation comes with the
        // players' formations; until then the formation keeps it.
        return;
    }
    if (doctrine == 0) {
        const float maxHull = fMaxHull();
        const float health = maxHull > 0.0f ? fHull() / maxHull : 1.0f;
        if (!prFindMission(MISSION_ATTACK) && !prFindMission(MISSION_KAMIKAZE) && bCanTakeOrder(MISSION_ATTACK)) {
            pInsert(this, MISSION_ATTACK, h);
        } else if (!prFindMission(MISSION_KAMIKAZE) && health < services.fKamikazeFactor(iOwner) &&
                   bCanTakeOrder(MISSION_KAMIKAZE) && fRadiusMax * 10.0f <= h->fRadiusMax) {
            pInsert(this, MISSION_KAMIKAZE, h);
        }
    } else if (doctrine == 1 || doctrine == 2) {
        const cssMission* head = pGetMission(0);
        if (!prFindMission(MISSION_ATTACK) && !(head && head->iMissionSource == 1)) {
            if (bIsNullVector(c->prOrgDocPosition)) c->prOrgDocPosition = h->TranslationVector;
            if (bCanTakeOrder(MISSION_ATTACK)) pInsert(this, MISSION_ATTACK, h);
        }
    } else if (doctrine == 4) {
        c->vCheckFallBack(this, h);
    } else if (doctrine == 5) {
        iReactToThreat(this, -1, nullptr, false);
    }
    // (Doctrine 3 weighs the combat values of both sides: it comes with the
    // combat value table; such a fighter holds its course.)
    for (int i = 0; i < iMissionCount(); ++i) {
        cssMission* m = pGetMission(i);
        if (!bIdleType(m)) {
            m->iMissionSource = 1;
            break;
        }
    }
    c->bDoctrineRequest = 1;
}
