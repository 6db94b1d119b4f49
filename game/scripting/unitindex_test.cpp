// The pass index of the bodies' names, of the docked bodies and of the
// players' lists: whatever an action of an earlier trigger does in the same
// pass (a body made, named, destroyed, deleted, docked or undocked, or
// handed to another player), a later trigger sees the world as it stands
// then, as a walk over every body would; and nothing is kept from one pass
// to the next.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "game/bodies/bodylisthook.h"
#include "game/bodies/dockmanager.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/bodies/ship.h"
#include "game/bodies/zone.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/scene/motion/movejournal.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptbodies.h"
#include "game/scripting/scriptclass_testing.h"
#include "game/scripting/scriptunits.h"
#include "game/scripting/scriptworld.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/scripting/unitindex.h"
#include "game/world/testing/carrierworld.h"

namespace {

// The world's list as the game answers it, counted as the game counts it.
class CountedWorld : public RunnerServices {
public:
    void vGetWorldBodies(std::vector<cssBodyTransform*>& out) override { out = cssBodyTransform::AllBodyTransforms(); }
    uint64_t uWorldBodiesStamp() override { return Bodies_uListChanges(); }
};

// An action that runs a piece of the test.
class TestStep : public cssTriggerAction {
public:
    explicit TestStep(std::function<void()> step) : m_Step(std::move(step)) {}
    bool bExecute(const int*) override {
        m_Step();
        return true;
    }

private:
    std::function<void()> m_Step;
};

template <class T>
T* pNew(int type) {
    return static_cast<T*>(pNewAction(type));
}

cssTriggerAction* pExplode(const char* unit) {
    auto* a = pNew<cssExplodeBodyAction>(ACTION_EXPLODE_BODY);
    SET_UNIT(*a, acUnit, unit);
    return a;
}

cssTriggerCondition* pScannedBy0(const char* unit) {
    auto* c = static_cast<cssScannedCondition*>(pNewCondition(CONDITION_SCANNED));
    c->iPlayer = 0;
    SET_UNIT(*c, acUnit, unit);
    return c;
}

cssTriggerCondition* pDocked(const char* unit, const char* target) {
    auto* c = static_cast<cssDockedCondition*>(pNewCondition(CONDITION_DOCKED));
    c->iMode = 1;
    SET_UNIT(*c, acUnit, unit);
    SET_UNIT(*c, acTarget, target);
    return c;
}

cssTriggerCondition* pAlways() { return pNewCondition(CONDITION_ALWAYS); }

class PassIndex : public ::testing::TestWithParam<bool> {
protected:
    CarrierWorld w{CarrierSpecOf(3, 0, 0, 0, 0)};
    CountedWorld counted;
    qel::Installed<RunnerServices>::Scope countedScope{&counted};
    int iKeptFastDocking = g_Simulation.bFastDocking;

    PassIndex() {
        vFreeAllTriggers();
        Scripting_vBeginWorld();
        UnitIndex_vSetEnabled(GetParam());
        g_Simulation.bFastDocking = 1;
    }
    ~PassIndex() override {
        UnitIndex_vSetEnabled(true);
        g_Simulation.bFastDocking = iKeptFastDocking;
        vFreeAllTriggers();
        Scripting_vEndWorld();
    }

    cssShip* Named(const char* name, float x) {
        cssShip* ship = w.Fighter(D3DVECTOR(x, 2000, 0));
        std::snprintf(ship->acName, sizeof ship->acName, "%s", name);
        return ship;
    }
    // A trigger of player 0 at the end of the scenario's list.
    static void vAdd(std::vector<cssTriggerCondition*> conditions, std::vector<cssTriggerAction*> actions) {
        pAppendNewTrigger(TriggerList, "", {1}, conditions, actions);
    }
    static void vRunPass() { ASSERT_EQ(iRunTriggers(TriggerList), 0); }
};

// Each test runs with the index and without it: the same outcome both ways.
INSTANTIATE_TEST_SUITE_P(IndexedAndWalked, PassIndex, ::testing::Bool());

TEST_P(PassIndex, ABodyMadeEarlierInThePassIsFoundByItsName) {
    cssShip* made = nullptr;
    vAdd({pAlways()}, {pExplode("Late"), new cssPreserveAction});  // asks for the name: none bears it yet
    vAdd({pAlways()}, {new TestStep([&] { made = Named("Late", 0); })});
    vAdd({pAlways()}, {pExplode("Late")});
    vRunPass();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->bDestroyed);
}

TEST_P(PassIndex, ABodyDestroyedEarlierInThePassMatchesNoLaterCondition) {
    cssShip* guest = Named("Guest", 0);
    guest->aiScanned[0] = 1;
    vAdd({pScannedBy0("Guest")}, {pSetSwitch(1, 1)});
    vAdd({pAlways()}, {pExplode("Guest")});
    vAdd({pScannedBy0("Guest")}, {pSetSwitch(2, 1)});
    vRunPass();
    EXPECT_TRUE(guest->bDestroyed);
    EXPECT_EQ(Switch[1], 1);
    EXPECT_EQ(Switch[2], 0);
}

TEST_P(PassIndex, ABodyDeletedEarlierInThePassIsNotLookedAt) {
    cssShip* gone = Named("Gone", 0);
    gone->aiScanned[0] = 1;
    vAdd({pScannedBy0("Gone")}, {pSetSwitch(1, 1)});
    vAdd({pAlways()}, {new TestStep([&] { delete gone; })});
    vAdd({pScannedBy0("Gone")}, {pSetSwitch(2, 1)});
    vRunPass();
    EXPECT_EQ(Switch[1], 1);
    EXPECT_EQ(Switch[2], 0);
}

TEST_P(PassIndex, ABodyRenamedBetweenTwoPassesIsFoundByItsNewName) {
    cssShip* ship = Named("Early", 0);
    vAdd({pAlways()}, {pExplode("Late"), new cssPreserveAction});
    vRunPass();
    EXPECT_FALSE(ship->bDestroyed);
    std::snprintf(ship->acName, sizeof ship->acName, "Late");
    vRunPass();
    EXPECT_TRUE(ship->bDestroyed);
}

// A ship handed to player 1 earlier in the pass is among player 1's ships
// for a later trigger, though player 1's ships were walked (and kept) before
// it came; the ship left behind in player 0's list is not touched.
TEST_P(PassIndex, AShipStolenEarlierInThePassIsWalkedWithItsNewOwnersShips) {
    cssShip* lone = Named("Lone", 0);
    cssShip* stays = Named("Stays", 100);
    lone->bPersistant = stays->bPersistant = 0;
    auto persist = [](const char* unit) {
        auto* a = pNew<cssSetPersistAction>(ACTION_SET_PERSIST);
        SET_UNIT(*a, Unit, unit);
        a->Player = 1;
        a->bPersist = 1;
        return a;
    };
    auto* steal = pNew<cssStealUnitAction>(ACTION_STEAL);
    SET_UNIT(*steal, Unit, "Lone");
    steal->iPlayer = 1;
    vAdd({pAlways()}, {persist("all")});
    vAdd({pAlways()}, {steal});
    vAdd({pAlways()}, {persist("Lone")});
    vRunPass();
    EXPECT_EQ(lone->iOwner, 1);
    EXPECT_EQ(lone->bPersistant, 1);
    EXPECT_EQ(stays->bPersistant, 0);
}

// The players' lists as the scripts take them in a pass are the lists as
// they stand at each step: after a ship is filed, after one leaves the list,
// after one of them is destroyed (it stays) and after one is deleted (it
// goes), in the order of the list; after a ship was filed with another
// player too, and after that ship was deleted while the other player's list
// still held it. Kept only inside a pass with the index on.
TEST_P(PassIndex, ThePlayersListsAsTheScriptsTakeThemAreTheListsAsTheyStand) {
    cssPlayer& owner = *aprPlayers[0];
    cssPlayer& other = *aprPlayers[1];
    cssShip* first = Named("First", 0);
    cssShip* second = Named("Second", 100);
    std::vector<std::vector<cssBodyTransform*>> taken, standing;
    bool kept = false;
    auto look = [&] {
        for (const cssPlayer* player : {&owner, &other}) {
            taken.push_back(Script_vLiving(player->prShips));
            taken.push_back(Script_vLiving(player->prShips));  // the kept one, asked again
            standing.push_back(player->prShips.Snapshot());
            standing.push_back(player->prShips.Snapshot());
        }
        kept = UnitIndex_pListSnapshot(owner.prShips) != nullptr;
    };
    cssShip* third = nullptr;
    const std::vector<std::function<void()>> steps = {
        [&] { third = Named("Third", 200); },
        [&] { owner.prShips.bRemove(second); },
        [&] { third->bDestroy(true); },
        [&] { delete first; },
        [&] { other.prShips.vPush(second); },
        // Deleted while player 1's list still holds it: only its handle there tells.
        [&] { delete second; },
    };
    vAdd({pAlways()}, {new TestStep(look)});
    for (const std::function<void()>& step : steps) {
        vAdd({pAlways()}, {new TestStep(step)});
        vAdd({pAlways()}, {new TestStep(look)});
    }
    vRunPass();
    ASSERT_EQ(taken.size(), 4 * (steps.size() + 1));
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], standing[i]) << "look " << i / 4;
    EXPECT_EQ(kept, GetParam());
    EXPECT_EQ(UnitIndex_pListSnapshot(owner.prShips), nullptr);  // outside a pass
}

// The world's list as the scripts take it in a pass is the list as it
// stands at each step (a ship made, one destroyed, one deleted); a walk's
// list taken before a step stays as it was taken whatever the step did to
// the world's list, as its own copy would. Shared only inside a pass with
// the index on.
TEST_P(PassIndex, TheWorldsBodiesAsTheScriptsTakeThemAreTheListAsItStands) {
    cssShip* first = Named("First", 0);
    cssShip* second = Named("Second", 100);
    std::vector<std::vector<cssBodyTransform*>> taken, standing;
    std::vector<ScriptBodies> walks;
    std::vector<std::vector<cssBodyTransform*>> walked;
    bool shared = false;
    auto look = [&] {
        taken.push_back(Script_WorldBodies());
        taken.push_back(Script_WorldBodies());  // the kept one, asked again
        standing.push_back(cssBodyTransform::AllBodyTransforms());
        standing.push_back(cssBodyTransform::AllBodyTransforms());
        walks.push_back(Script_WorldBodies());
        walked.push_back(walks.back().rList());
        shared = UnitIndex_World() != nullptr;
    };
    const std::vector<std::function<void()>> steps = {
        [&] { Named("Third", 200); },
        [&] { second->bDestroy(true); },
        [&] { delete first; },
    };
    vAdd({pAlways()}, {new TestStep(look)});
    for (const std::function<void()>& step : steps) {
        vAdd({pAlways()}, {new TestStep(step)});
        vAdd({pAlways()}, {new TestStep(look)});
    }
    vRunPass();
    ASSERT_EQ(taken.size(), 2 * (steps.size() + 1));
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], standing[i]) << "look " << i / 2;
    for (size_t i = 0; i < walks.size(); ++i) EXPECT_EQ(walks[i].rList(), walked[i]) << "walk " << i;
    EXPECT_NE(walked.front(), walked.back());
    EXPECT_EQ(shared, GetParam());
    EXPECT_EQ(UnitIndex_World(), nullptr);  // outside a pass
}

// Radiation walks the world's list as it stands at its trigger: a ship made
// earlier in the pass is hurt, a ship deleted earlier is not looked at.
TEST_P(PassIndex, RadiationHurtsTheShipsOfTheWorldAsItStandsAtItsTrigger) {
    cssShip* gone = Named("Gone", 0);
    cssShip* made = nullptr;
    auto radiation = [] {
        auto* a = pNew<cssDamageFarForAsteroidAction>(ACTION_DAMAGE_NOT_NEAR_ASTEROID);
        a->Damage = 5.0f;
        a->Formula = 0;
        return a;
    };
    vAdd({pAlways()}, {radiation()});  // takes the world's list before the changes
    vAdd({pAlways()}, {new TestStep([&] {
        made = Named("Made", 100);
        delete gone;
    })});
    vAdd({pAlways()}, {radiation()});
    vRunPass();
    ASSERT_NE(made, nullptr);
    ASSERT_FALSE(made->frameStats.empty());
    EXPECT_FLOAT_EQ(made->frameStats[0].Hull, made->fMaxHull() - 5.0f);
}

// Docked by the bays earlier in the pass, undocked earlier in a later pass:
// the condition with a target (the carriers of the docked bodies) and the
// one without (the docked bodies themselves) see each change.
TEST_P(PassIndex, DockingAndUndockingEarlierInThePassAreSeen) {
    cssShip* fighter = w.Fighter(D3DVECTOR(300, 0, -120));
    cssDockManager* bays = pBaysOf(w.carrier);
    ASSERT_NE(bays, nullptr);
    const char* kCarrier = "CARRIER";
    const char* kFighter = "LIGHT_FIGHTER";
    auto vSteps = [&](std::function<void()> step, int first) {
        vAdd({pDocked(kCarrier, kFighter)}, {pSetSwitch(first, 1)});
        vAdd({pDocked(kFighter, "")}, {pSetSwitch(first + 1, 1)});
        vAdd({pAlways()}, {new TestStep(std::move(step))});
        vAdd({pDocked(kCarrier, kFighter)}, {pSetSwitch(first + 2, 1)});
        vAdd({pDocked(kFighter, "")}, {pSetSwitch(first + 3, 1)});
    };
    vSteps([&] { bays->vInsertBody(fighter); }, 10);
    vRunPass();
    EXPECT_EQ(fighter->pDockedIn.pGet(), w.carrier);
    EXPECT_EQ(Switch[10] + Switch[11], 0);
    EXPECT_EQ(Switch[12], 1);
    EXPECT_EQ(Switch[13], 1);

    // Undocked: the docked list of the pass must not hold the fighter on.
    auto undocked = [](const char* unit, const char* target) {
        auto* c = static_cast<cssDockedCondition*>(pDocked(unit, target));
        c->iMode = 0;
        return c;
    };
    vAdd({pDocked(kCarrier, kFighter)}, {pSetSwitch(20, 1)});
    vAdd({pDocked(kFighter, "")}, {pSetSwitch(21, 1)});
    vAdd({pAlways()}, {new TestStep([&] { bays->vRemoveBody(fighter); })});
    vAdd({undocked(kCarrier, kFighter)}, {pSetSwitch(22, 1)});
    vAdd({undocked(kFighter, "")}, {pSetSwitch(23, 1)});
    vRunPass();
    EXPECT_EQ(fighter->pDockedIn.pGet(), nullptr);
    EXPECT_EQ(Switch[20] + Switch[21], 2);
    EXPECT_EQ(Switch[22], 1);
    EXPECT_EQ(Switch[23], 1);
}

// The pass index compares the first eight letters of the names before it
// asks a body whether it bears one: names that agree there, that are shorter
// than eight letters, or that one is the beginning of the other are told
// apart all the same; a body made in the pass, or named by a script in it,
// after the first look for a name is found by the next look for its name.
TEST_P(PassIndex, NamesAgreeingInTheirFirstLettersAreToldApart) {
    const char* kNames[] = {"Cruiser Alpha", "Cruiser Beta", "Cruiser", "Cruiser ", "Cruise", "C", "abcdefgh",
                            "abcdefghi", "abcdefgh", "Cruiser Alpha"};
    float x = 0.0f;
    for (const char* name : kNames) Named(name, x += 40.0f);
    const auto vLookFor = [&](const char* name) {
        stcUnitSpecifier parsed;
        vParseUnitSpecifier(name, parsed);
        std::vector<cssBodyTransform*> walked;
        for (cssBodyTransform* body : cssBodyTransform::AllBodyTransforms())
            if (body && bUnitBearsName(body, name)) walked.push_back(body);
        const std::vector<cssBodyTransform*>* found = UnitIndex_pNamed(name, parsed);
        ASSERT_EQ(found != nullptr, GetParam()) << name;
        if (found) {
            EXPECT_EQ(*found, walked) << name;
        }
    };
    UnitIndex_vBeginPass();
    for (const char* name : {"Cruiser Alpha", "Cruiser", "Cruiser Alph", "abcdefgh", "abcdefghi", "C", "Nobody"})
        vLookFor(name);
    cssShip* made = Named("Cruiser Gamma", x += 40.0f);
    vLookFor("Cruiser Gamma");
    std::snprintf(made->acName, sizeof made->acName, "%s", "Cruiser Delta");
    UnitIndex_vNoteRenamed();
    vLookFor("Cruiser Delta");
    vLookFor("Cruiser Gamma");
    UnitIndex_vEndPass();
}

// --- Zones: the bodies in a zone's box, kept for the pass ----------------------------------------

// The world says, as the game's does, that every move goes through the move
// journal: the pass index keeps what it finds in a zone's box.
class JournalledWorld : public ScriptWorldServices {
public:
    bool bMovesJournalled() override { return true; }
};

// A small zone "Pen" far from the ships, DAMAGE UNIT IN ZONE on it before
// and after a step of the same pass; the ship takes 10 from each damage
// that finds it inside.
class PassZones : public PassIndex {
protected:
    JournalledWorld journalled;
    qel::Installed<ScriptWorldServices>::Scope journalledScope{&journalled};
    cssBodyModel zoneModel;
    cssZone* pen = nullptr;
    cssShip* ship = nullptr;
    float fHullBefore = 0.0f;

    PassZones() {
        zoneModel.name = "pen";
        zoneModel.fRadius = 1.0f;
        pen = new cssZone(&zoneModel, nullptr, 100.0f, D3DVECTOR(5000, 0, 0), &ZoneList);
        pen->vSetName("Pen");
        ship = w.Fighter(D3DVECTOR(0, 2000, 0));
        ship->IsCollidable = 1;
        fHullBefore = ship->fHull();
    }
    static cssTriggerAction* pDamagePen() {
        auto* a = pNew<cssDamageUnitInZoneAction>(ACTION_DAMAGE_UNIT_IN_ZONE);
        std::snprintf(a->Zone, sizeof a->Zone, "Pen");
        a->Damage = 10.0f;
        a->Formula = 0;
        a->bSolarShieldsProtect = 0;
        return a;
    }
    // Damage, the step, damage again, in one pass; the damage the ship took.
    float fDamageAround(cssTriggerAction* step) {
        vAdd({pAlways()}, {pDamagePen()});
        vAdd({pAlways()}, {step});
        vAdd({pAlways()}, {pDamagePen()});
        [] { vRunPass(); }();
        return fHullBefore - ship->fHull();
    }
};

INSTANTIATE_TEST_SUITE_P(IndexedAndWalked, PassZones, ::testing::Bool());

// Each way a body comes into the zone, or leaves it, between two damages
// of one pass: the second damage sees the body where it is then.
TEST_P(PassZones, ALaterTriggerOfThePassSeesTheZoneAsAnEarlierActionLeftIt) {
    // MOVE UNIT placing the ship (alone: the carrier stays) in the zone at once.
    std::snprintf(ship->acName, sizeof ship->acName, "Penned");
    auto* move = pNew<cssMoveUnitsAction>(ACTION_MOVE_UNIT);
    SET_UNIT(*move, Unit, "Penned");
    move->iPlayer = 0;
    move->location = D3DVECTOR(5000, 0, 0);
    move->bNow = 1;
    EXPECT_FLOAT_EQ(fDamageAround(move), 10.0f);
}

TEST_P(PassZones, AZoneMovedOntoABodyEarlierInThePassHurtsIt) {
    auto* move = pNew<cssMoveZoneAction>(ACTION_MOVE_ZONE);
    std::snprintf(move->Zone, sizeof move->Zone, "Pen");
    move->Location = D3DVECTOR(0, 2000, 0);
    EXPECT_FLOAT_EQ(fDamageAround(move), 10.0f);
}

TEST_P(PassZones, ABodyMovedOutOrSwitchedOffEarlierInThePassIsSpared) {
    vSetPosition(*ship, D3DVECTOR(5000, 0, 0));
    EXPECT_FLOAT_EQ(fDamageAround(new TestStep([&] { vSetPosition(*ship, D3DVECTOR(0, 2000, 0)); })), 10.0f);
    vFreeAllTriggers();
    vSetPosition(*ship, D3DVECTOR(5000, 0, 0));
    fHullBefore = ship->fHull();
    EXPECT_FLOAT_EQ(fDamageAround(new TestStep([&] { ship->IsCollidable = 0; })), 10.0f);
}

// A body made inside the zone earlier in the pass (put in front of the
// world's list), and one moved in by a step that sets its position
// through the journal: both are hurt by the later damage.
TEST_P(PassZones, ABodyMadeOrMovedIntoTheZoneEarlierInThePassIsHurt) {
    cssShip* made = nullptr;
    vAdd({pAlways()}, {pDamagePen()});
    vAdd({pAlways()}, {new TestStep([&] {
             made = w.Fighter(D3DVECTOR(5000, 0, 0));
             made->IsCollidable = 1;
             vSetPosition(*ship, D3DVECTOR(5010, 0, 0));
         })});
    vAdd({pAlways()}, {pDamagePen()});
    vRunPass();
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(fHullBefore - ship->fHull(), 10.0f);
    EXPECT_FLOAT_EQ(made->fMaxHull() - made->fHull(), 10.0f);
}

// Bodies made in front of the world's list after the zone's bodies were
// looked up by their moves, and moves after that: each moved body is seen
// for itself where it stands (the bodies that were there before moved back
// in the list by as many as were made).
TEST_P(PassZones, MovesAfterBodiesWereMadeInFrontAreSeenForTheRightBodies) {
    const D3DVECTOR in(5000, 0, 0), out(0, 2000, 0);
    cssShip* other = w.Fighter(D3DVECTOR(0, 2500, 0));
    other->IsCollidable = 1;
    vSetPosition(*ship, in);
    fHullBefore = ship->fHull();
    const float otherBefore = other->fHull();
    std::vector<cssShip*> made;
    vAdd({pAlways()}, {pDamagePen()});
    vAdd({pAlways()}, {new TestStep([&] { vSetPosition(*ship, in + D3DVECTOR(5, 0, 0)); })});
    vAdd({pAlways()}, {pDamagePen()});
    vAdd({pAlways()}, {new TestStep([&] {
             for (int k = 0; k < 3; ++k) {
                 made.push_back(w.Fighter(D3DVECTOR(0, 3000.0f + 100.0f * static_cast<float>(k), 0)));
                 made.back()->IsCollidable = 1;
             }
             vSetPosition(*other, in + D3DVECTOR(0, 10, 0));
             vSetPosition(*ship, out);
         })});
    vAdd({pAlways()}, {pDamagePen()});
    vRunPass();
    EXPECT_FLOAT_EQ(fHullBefore - ship->fHull(), 20.0f);
    EXPECT_FLOAT_EQ(otherBefore - other->fHull(), 10.0f);
    ASSERT_EQ(made.size(), 3u);
    for (cssShip* m : made) EXPECT_FLOAT_EQ(m->fMaxHull() - m->fHull(), 0.0f);
}

// REPAIR UNIT IN ZONE and SET POWER UP IN ZONE only set values of the
// bodies they visit: each takes the bodies inside as they stand when its
// trigger runs, after steps of the same pass moved one in and one out.
TEST_P(PassZones, RepairAndPowerUpTakeTheBodiesInsideAsTheyStandAtTheirTrigger) {
    cssShip* inside = w.Fighter(D3DVECTOR(5000, 0, 0));
    inside->IsCollidable = 1;
    ASSERT_TRUE(inside->pComputer && ship->pComputer);
    for (cssShip* s : {inside, ship}) s->frameStats[0].Hull = s->fMaxHull() - 50.0f;
    const float keptBonus = inside->pComputer->afPowerUpBonus[0];
    auto repair = [] {
        auto* a = pNew<cssRepairUnitInZoneAction>(ACTION_REAPAIR_UNIT_IN_ZONE);
        std::snprintf(a->Zone, sizeof a->Zone, "Pen");
        a->Repair = 5.0f;
        a->Formula = 0;
        return a;
    };
    auto* powerUp = pNew<cssSetPowerUpInZoneAction>(ACTION_SET_POWER_UP_IN_ZONE);
    std::snprintf(powerUp->Zone, sizeof powerUp->Zone, "Pen");
    powerUp->iType = 0;
    powerUp->fPowerUp = keptBonus + 2.0f;
    vAdd({pAlways()}, {repair()});
    vAdd({pAlways()}, {new TestStep([&] { vSetPosition(*ship, D3DVECTOR(5010, 0, 0)); })});
    vAdd({pAlways()}, {repair()});
    vAdd({pAlways()}, {new TestStep([&] { vSetPosition(*inside, D3DVECTOR(0, 2000, 0)); })});
    vAdd({pAlways()}, {repair(), powerUp});
    vRunPass();
    EXPECT_FLOAT_EQ(inside->fMaxHull() - inside->fHull(), 40.0f);
    EXPECT_FLOAT_EQ(ship->fMaxHull() - ship->fHull(), 40.0f);
    EXPECT_EQ(inside->pComputer->afPowerUpBonus[0], keptBonus);
    EXPECT_EQ(ship->pComputer->afPowerUpBonus[0], keptBonus + 2.0f);
}

// The move journal starts a new round (as the notice index does at its
// first build of a tick) between two damages of one pass, before or after
// the ship moves, or with nothing moved at all: the second damage finds the
// ship where it stands, kept or found anew, as the plain walk does.
TEST_P(PassZones, ANewRoundOfTheJournalLosesNoMoveOfTheZonesBodies) {
    struct Case {
        const char* what;
        bool bInsideFirst;  // the ship starts in the zone
        std::function<void(cssShip*)> step;
        float fDamage;
    };
    const auto newRound = [] { cssMoveJournal::rGet().vNewRound(); };
    const D3DVECTOR in(5000, 0, 0), out(0, 2000, 0);
    const Case cases[] = {
        {"a new round, nothing moved, the ship outside", false, [&](cssShip*) { newRound(); }, 0.0f},
        {"a new round, nothing moved, the ship inside", true, [&](cssShip*) { newRound(); }, 20.0f},
        {"moved in, then a new round", false,
         [&](cssShip* s) {
             vSetPosition(*s, in);
             newRound();
         },
         10.0f},
        {"a new round, then moved in", false,
         [&](cssShip* s) {
             newRound();
             vSetPosition(*s, in);
         },
         10.0f},
        {"moved out, then two new rounds", true,
         [&](cssShip* s) {
             vSetPosition(*s, out);
             newRound();
             newRound();
         },
         10.0f},
        {"two new rounds, then moved out", true,
         [&](cssShip* s) {
             newRound();
             newRound();
             vSetPosition(*s, out);
         },
         10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vFreeAllTriggers();
        vSetPosition(*ship, c.bInsideFirst ? in : out);
        fHullBefore = ship->fHull();
        EXPECT_FLOAT_EQ(fDamageAround(new TestStep([&] { c.step(ship); })), c.fDamage);
    }
}

// A hit the walk deals moves a body it has still to reach into the zone
// (the alert of the first victim moves the fixture's ship, which comes later
// in the world's list, into the zone): the ship is asked in its turn, where
// it is then, and is hurt too.
class AlertMoves : public CountedWorld {
public:
    std::function<void(cssBodyTransform*)> onAlert;
    void vSetUnderAttack(cssBodyTransform* body) override {
        if (onAlert) onAlert(body);
    }
};

TEST_P(PassZones, ABodyAHitOfTheWalkMovesIntoTheZoneIsHurtInItsTurn) {
    AlertMoves alerts;
    const qel::Installed<RunnerServices>::Scope alertScope{&alerts};
    cssShip* first = w.Fighter(D3DVECTOR(5000, 0, 0));
    first->IsCollidable = 1;
    alerts.onAlert = [&](cssBodyTransform* body) {
        if (body == first) vSetPosition(*ship, D3DVECTOR(5000, 10, 0));
    };
    vAdd({pAlways()}, {pDamagePen()});
    vRunPass();
    EXPECT_FLOAT_EQ(first->fMaxHull() - first->fHull(), 10.0f);
    EXPECT_FLOAT_EQ(fHullBefore - ship->fHull(), 10.0f);
}

}  // namespace

namespace {

// A hit the walk deals changes the zone itself before the walk reaches the
// fixture's ship: the zone's centre written in place (no move the journal
// would list) or its radii grown. The ship is asked in its turn against the
// zone as it stands then, as the walk over every body asks it.
TEST_P(PassZones, AZoneAHitOfTheWalkChangesIsAskedAsItStandsThen) {
    struct Case {
        const char* what;
        std::function<void(cssZone&)> change;
        float fDamage;
    };
    // The ship stands at (0, 2000, 0), the zone at (5000, 0, 0) with radii 100.
    const Case cases[] = {
        {"centre set in place onto the ship", [](cssZone& z) { z.TranslationVector = D3DVECTOR(0, 2000, 0); }, 10.0f},
        {"radii grown over the ship", [](cssZone& z) { z.ScaleVector = D3DVECTOR(6000, 6000, 6000); }, 10.0f},
        {"radii grown short of the ship", [](cssZone& z) { z.ScaleVector = D3DVECTOR(200, 200, 200); }, 0.0f},
        {"nothing changed", [](cssZone&) {}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vFreeAllTriggers();
        pen->TranslationVector = D3DVECTOR(5000, 0, 0);
        pen->ScaleVector = D3DVECTOR(100, 100, 100);
        vSetPosition(*ship, D3DVECTOR(0, 2000, 0));
        fHullBefore = ship->fHull();
        AlertMoves alerts;
        const qel::Installed<RunnerServices>::Scope alertScope{&alerts};
        cssShip* first = w.Fighter(D3DVECTOR(5000, 0, 0));
        first->IsCollidable = 1;
        bool changed = false;
        alerts.onAlert = [&](cssBodyTransform* body) {
            if (body != first || changed) return;
            changed = true;
            c.change(*pen);
        };
        const float firstBefore = first->fHull();
        vAdd({pAlways()}, {pDamagePen()});
        vRunPass();
        EXPECT_FLOAT_EQ(firstBefore - first->fHull(), 10.0f);
        EXPECT_FLOAT_EQ(fHullBefore - ship->fHull(), c.fDamage);
    }
}

}  // namespace
