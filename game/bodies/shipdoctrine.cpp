// The ship's per-tick systems operation and the reactions of its doctrine to
// the hostile its computer's proximity check finds: fighters attack, ram,
// hold their anchor, fall back or retreat as their doctrine says; capital
// ships do the same with their capital attack (a dreadnaught may ram);
// builders go to repair a damaged ship of their own side; every other ship
// only marks itself engaged (and an evasive one retreats).
//
// Not here yet: the doctrine groups and a fighter's split from its parking
// group (they need the players' formations and the formations' doctrine),
// the targets added to a running attack (the attack command's list belongs
// to the behaviour above the bodies), and the troop transports' boarding (it
// needs the detachable pods and the parking slots).
#include <vector>

#include "game/bodies/aireactions.h"
#include "game/bodies/computer.h"
#include "game/bodies/sensors.h"
#include "game/bodies/ship.h"
#include "game/bodies/weapons.h"
#include "game/foundation/profiler.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/tables/combat.h"
#include "game/tables/records.h"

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

// A belong mission ties the ship to a body of its own team.
bool bBoundToOwnSide(const cssShip* s) {
    for (const cssMission& m : s->Missions()) {
        if (m.iType != MISSION_BELONG || m.orders.empty() || m.orders.front().commands.empty()) continue;
        const auto* t = dynamic_cast<const cssBodyTransform*>(pCommandTarget(m.orders.front().commands.front()));
        if (t && t->iTeamId == s->iTeamId) return true;
    }
    return false;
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
    if (type == BUILDER) {
        vBuilderDoctrineAI();
    } else if (type == TROOP_TRANSPORT || type == TROOP_TRANSPORT2) {
        if (!prFindMission(MISSION_BOARD) && !prFindMission(MISSION_JOINFORMATION) && !bBoundToOwnSide(this))
            vTroopTransportDoctrineAI();
    } else if (type >= 75 && type <= 87) {
        vFighterDoctrineAI(first);
    } else if (type >= 88 && type <= 97) {
        vCapitalDoctrineAI(first);
    } else {
        vNoticeThreat();
    }
    return true;
}

void cssShip::vNoticeThreat() {
    cssBodyComputer* c = pComputer.get();
    if (!c || !c->prCheckProximityForAI(this)) return;
    c->bDoctrineRequest = 1;
    if (c->iDoctrine == 5) iReactToThreat(this, -1, nullptr, false);
}

void cssShip::vTroopTransportDoctrineAI() {
    // Boarding a disabled enemy needs the pods and parking slots: until
    // they are built the transport only notices the threat.
    vNoticeThreat();
}

void cssShip::vBuilderDoctrineAI() {
    cssBodyComputer* c = pComputer.get();
    if (!c) return;
    vNoticeThreat();
    if (!bIsFree(this)) return;
    // The nearest damaged ship, satellite or space port of its own side
    // that is out of any attack, within reach.
    const float r = pSensor && !pSensor->ppSensorRanges.empty() ? pSensor->ppSensorRanges[0].fRange : 30000.0f;
    const float reach2 = 2.0f * r * r;
    cssBodyTransform* best = nullptr;
    float bestD2 = 0.0f;
    for (const stcProximity* p = pProximities; p; p = p->pNext) {
        auto* b = dynamic_cast<cssBodyTransform*>(p->prOther);
        if (!b || b == this || b->bDestroyed || b->iOwner < 0 || b->iTeamId != iTeamId) continue;
        if (b->iTransformType < TRANSFORMTYPE_SPACEPORT || b->iTransformType > TRANSFORMTYPE_SHIP) continue;
        if (!b->pUnitType || !(b->fHull() < b->fMaxHull())) continue;
        const float d2 = SquareMagnitude(b->TranslationVector - TranslationVector);
        if (d2 > reach2 || !bIsOutOfAttack(b)) continue;
        if (!best || d2 < bestD2) best = b, bestD2 = d2;
    }
    if (!best || !bCanTakeOrder(MISSION_BOARD)) return;
    auto* m = new cssMission(MISSION_BOARD, best, best, nullptr, this);
    vInsertMission(m, iGetCurrentPriority() - 1);
    if (cssMission* head = pGetMission(0)) head->iMissionSource = 1;
    c->bDoctrineRequest = 1;
}

void cssShip::vFighterDoctrineAI(cssMission* firstBusy) {
    if (!pWeapon) return;
    vDoctrineReaction(firstBusy, false);
}

void cssShip::vCapitalDoctrineAI(cssMission* firstBusy) { vDoctrineReaction(firstBusy, true); }

void cssShip::vDoctrineReaction(cssMission* firstBusy, bool capital) {
    cssBodyComputer* c = pComputer.get();
    if (!c) return;
    cssBodyTransform* h = c->prCheckProximityForAI(this);
    if (h) c->bDoctrineRequest = 1;
    const int doctrine = c->iDoctrine;
    AIReactionServices& services = AIServices();
    // Back to the anchor. The hold value (the field after the doctrine)
    // keeps a neutral ship engaged.
    if ((doctrine == 2 && c->iUnused <= 0) || !h) {
        c->iUnused = 0;
        if ((doctrine != 1 && doctrine != 2) || bIsNullVector(c->prOrgDocPosition)) return;
        D3DVECTOR anchor = c->prOrgDocPosition;
        services.bClampToWorldBounds(anchor);
        c->prOrgDocPosition = D3DVECTOR(0, 0, 0);
        const bool defending = prFindMission(MISSION_DEFEND) != nullptr;
        const bool dropHead = capital ? iMissionCount() > (defending ? 2 : 1) : iMissionCount() > 1;
        const bool mayReturn = g_AIReactionTuning.bDoctrineReturnToPosition || Players().bIsComputer(iOwner);
        if (dropHead) {
            vRemoveMission(pGetMission(0), false);
            if (cssBodyTransform* nav = services.prCreateNavPoint(iOwner, anchor))
                pInsert(this, MISSION_REACHNAVPOINT, nav)->iMissionSource = 1;
        } else if (mayReturn) {
            if (cssBodyTransform* nav = services.prCreateNavPoint(iOwner, anchor)) {
                if (capital) {
                    prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
                    if (cssMission* head = pGetMission(0)) head->iMissionSource = 1;
                } else {
                    pInsert(this, MISSION_REACHNAVPOINT, nav)->iMissionSource = 1;
                }
            }
        }
        return;
    }
    if (!capital && (bIsInSpecialFormation(this) || prGetParent(0))) {
        // Splitting a fighter group off its formation comes with the
        // players' formations; until then the formation keeps it.
        return;
    }
    // A capital ship reacts only while its guns are mounted.
    if (!capital || (pWeapon && pWeapon->bHasWeapons)) {
        if (capital) {
            const cssMission* capitalAttack = prFindMission(MISSION_CAPITAL_ATTACK);
            if (iGetUnitType() == DREADNAUGHT && prFindMission(MISSION_RAM)) return;
            if (iGetUnitType() == DREADNAUGHT && capitalAttack) {
                if (fGetRandomFloat(0.0f, 1.0f) <= g_BodySettings.fDreadnaughtRamFactor && bCanTakeOrder(MISSION_RAM))
                    pInsert(this, MISSION_RAM, h);
                return;
            }
        }
        const int attack = capital ? MISSION_CAPITAL_ATTACK : MISSION_ATTACK;
        if (doctrine == 0) {
            const float maxHull = fMaxHull();
            const float health = maxHull > 0.0f ? fHull() / maxHull : 1.0f;
            if (!prFindMission(attack) && !prFindMission(MISSION_KAMIKAZE) && bCanTakeOrder(MISSION_ATTACK)) {
                pInsert(this, attack, h);
            } else if (capital && prFindMission(attack)) {
                vReaimCapitalAttack(prFindMission(attack), h);
            } else if (!prFindMission(MISSION_KAMIKAZE) && health < services.fKamikazeFactor(iOwner) &&
                       bCanTakeOrder(MISSION_KAMIKAZE) && fRadiusMax * 10.0f <= h->fRadiusMax) {
                pInsert(this, MISSION_KAMIKAZE, h);
            }
        } else if (doctrine == 1 || doctrine == 2) {
            const cssMission* head = pGetMission(0);
            const cssMission* second = pGetMission(1);
            const bool retreating = (head && head->iMissionSource == 1) || (capital && second && second->iMissionSource == 1);
            if (!prFindMission(attack) && !retreating) {
                if (bIsNullVector(c->prOrgDocPosition)) c->prOrgDocPosition = h->TranslationVector;
                if (bCanTakeOrder(MISSION_ATTACK)) pInsert(this, attack, h);
            } else if (capital && prFindMission(attack) && firstBusy && firstBusy->iType == attack) {
                vReaimCapitalAttack(firstBusy, h);
            }
        } else if (doctrine == 3) {
            // Weighs both sides: the combat values of the bodies around
            // against the owner's reference unit type.
            if (iCombatBalance() >= 0) {
                iReactToThreat(this, -1, nullptr, false);
            } else if (!prFindMission(attack) && bCanTakeOrder(MISSION_ATTACK)) {
                pInsert(this, attack, h);
            }
        } else if (doctrine == 4) {
            c->vCheckFallBack(this, h);
        } else if (doctrine == 5) {
            iReactToThreat(this, -1, nullptr, false);
        }
    }
    for (int i = 0; i < iMissionCount(); ++i) {
        cssMission* m = pGetMission(i);
        if (!bIdleType(m)) {
            m->iMissionSource = 1;
            break;
        }
    }
    c->bDoctrineRequest = 1;
}

void cssShip::vReaimCapitalAttack(cssMission* capitalAttack, cssBodyTransform* h) {
    // A capital attack on a lesser target turns to the hostile. One already
    // on the hostile is left running (turning it anew every tick would
    // start its approach over and over).
    if (!capitalAttack || capitalAttack->iType != MISSION_CAPITAL_ATTACK) return;
    const cssCommand* command = capitalAttack->prGetCommand(0);
    if (command && pCommandTarget(*command) == h) return;
    if (!bCanEngageCapitalTarget(this, capitalAttack, true, pGetMission(1)) || !bCanTakeOrder(MISSION_ATTACK)) return;
    vRemoveMission(capitalAttack, true);
    pInsert(this, MISSION_CAPITAL_ATTACK, h);
}

int cssShip::iCombatBalance() const {
    // The combat values of the bodies around against the owner's reference
    // unit type: enemies on one side, friends (starting at 1) on the other.
    const cssUnitType* reference = Players().pReferenceUnitType(iOwner);
    int32_t enemy = 0, friends = 1;
    for (const stcProximity* p = pProximities; p; p = p->pNext) {
        const auto* b = dynamic_cast<const cssBodyTransform*>(p->prOther);
        if (!b || b->bDestroyed || b->iOwner < 0 || !b->pUnitType) continue;
        if (iTeamId >= 0 && ((b->iFogowar >> (2 * iTeamId)) & 3) != 3) continue;
        const int32_t v = reference ? iGetCombatValue(b->pUnitType->iCategory, b->pUnitType->iIndex,
                                                      reference->iCategory, reference->iIndex)
                                    : 0;
        if (b->iTeamId != iTeamId)
            enemy += v;
        else
            friends += v;
    }
    return enemy >= friends ? 1 : -1;
}
