// The built-in system triggers: sun damage while a sun burns, and victory
// and defeat for every player. Their objects are not registered and the
// list is never saved.
#include <cstdio>

#include "game/bodies/zone.h"
#include "game/foundation/list.h"
#include "game/bodies/body.h"
#include "game/players/playertable.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"

namespace {

// Builds a trigger for the players firstOwner..lastOwner and hangs it in SystemTriggerList.
// Numbers below 0 or from kTriggerPlayers on are skipped, and a lastOwner below firstOwner gives a
// trigger that no player owns.
stcTrigger* pSystemTrigger(const char* label, int firstOwner, int lastOwner) {
    auto* t = new stcTrigger;
    std::snprintf(t->acLabel, sizeof t->acLabel, "%s", label);
    for (int p = firstOwner; p <= lastOwner && p < kTriggerPlayers; ++p)
        if (p >= 0) t->Player[p] = 1;
    new cssNode(SystemTriggerList, t, true);
    return t;
}

template <class C>
C* pSystemCondition(stcTrigger* t, int id) {
    auto* c = new C;
    c->ConditionID = id;
    t->pConditions = c;
    return c;
}

template <class A>
A* pSystemAction(stcTrigger* t, int id) {
    auto* a = new A;
    a->ActionID = id;
    // Walks to the end so that the actions keep the order of the calls; the former last one takes
    // the new id in nextid, beside its pNext pointer.
    cssTriggerAction** link = &t->pActions;
    cssTriggerAction* last = nullptr;
    while (*link) {
        last = *link;
        link = &(*link)->pNext;
    }
    *link = a;
    if (last) last->nextid = id;
    return a;
}

void vSystemSunTrigger(const char* label, int alwaysId, int damageId, int preserveId, const char* zone, float damage,
                 int shields, int players) {
    // With no players the last owner is -1, so the trigger is still built but has no owner.
    stcTrigger* t = pSystemTrigger(label, 0, players - 1);
    pSystemCondition<cssAlwaysCondition>(t, alwaysId);
    auto* hurt = pSystemAction<cssDamageUnitInZoneAction>(t, damageId);
    std::snprintf(hurt->Zone, sizeof hurt->Zone, "%s", zone);
    hurt->Damage = damage;
    hurt->Formula = 1;
    hurt->bSolarShieldsProtect = shields;
    pSystemAction<cssPreserveAction>(t, preserveId);
}

}  // namespace

void vCreateSystemTriggers() {
    RunnerServices& services = Runner_Services();
    SystemZoneList.vDestroyAll();
    while (SystemTriggerList) {
        // Takes the head each time: the loop moves on only because vFreeChains takes the node out
        // of the list, so that call has to come before the delete.
        auto* t = static_cast<stcTrigger*>(SystemTriggerList->pData);
        t->vFreeChains();  // unlinks its node
        delete t;
    }
    vCreateSunZones();
    const int players = iNumPlayers < kMaxPlayers ? iNumPlayers : kMaxPlayers;
    if (services.bHasLiveSun()) {
        const float damage = services.fSunDamage();
        vSystemSunTrigger("SYSTEM SUN DAMAGE", 1, 1, 2, "SunZoneLv1", damage, 1, players);
        // The second zone gets twice the damage and a shield flag of 0: 5 in the first is 10 here.
        // Conditions and actions are numbered apart, so condition 2 goes with actions 3 and 4.
        vSystemSunTrigger("SYSTEM SUN DAMAGE2", 2, 3, 4, "SunZoneLv2", 2.0f * damage, 0, players);
    }
    for (int i = 0; i < players; ++i) {
        stcTrigger* t = pSystemTrigger("SYSTEM VICTORY", i, i);
        // The ids run 0, 1001, 2002 here and 0, 1000, 2000 for the defeats below.
        auto* opponents = pSystemCondition<cssOpponentsCondition>(t, 1001 * i);
        opponents->NumOfOpponents = 0;
        opponents->Player = -1;
        pSystemAction<cssVictoryAction>(t, 1001 * i);
    }
    for (int i = 0; i < players; ++i) {
        stcTrigger* t = pSystemTrigger("SYSTEM DEFEAT", i, i);
        pSystemCondition<cssGameOverCondition>(t, 1000 * i);
        pSystemAction<cssDefeatAction>(t, 1000 * i);
    }
}
