// The script actions on units, groups and players and the conditions on a
// player's standing, on a small world of real players and bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/bodies/simulation.h"
#include "game/bodies/zone.h"
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/players/research.h"
#include "game/scene/motion/mission.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptunits.h"
#include "game/scripting/scriptworld.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerrunner.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/scriptclass_testing.h"
#include "game/shell/config/game_options.h"
#include "game/tables/combat.h"
#include "game/tables/research.h"
#include "game/tables/tables.h"
#include "game/world/testing/carrierworld.h"
#include "game/world/testing/navpointmaker.h"
#include "game/world/testing/worldharness.h"

namespace {

// For calls where the set of trigger owners is not what the test is about; the alignment test
// passes a mask of its own.
const int kEveryOwner[8] = {1, 1, 1, 1, 1, 1, 1, 1};

// The world's bodies and the tick, as the world would answer them.
class OrderWorld : public RunnerServices, public ScriptWorldServices {
public:
    // The list the scripts walk, kept apart from the harness's own world: a body added straight
    // through the harness must be pushed here too. The stamp of this list stays at the default 0,
    // so the scripts keep nothing they found in it between two questions.
    std::vector<cssBodyTransform*> bodies;
    // Stands still unless a test sets it, as the hyperspace test does to bring a jump before or
    // past its recharge.
    int iTick = 0;
    void vGetWorldBodies(std::vector<cssBodyTransform*>& out) override { out = bodies; }
    int iUpdateTick() override { return iTick; }
};

// The groups of the players as the interface would keep them.
class GroupSets : public PlayerServices {
public:
    // Keyed by the pointer value alone. The sets are never dereferenced here, which lets a test
    // use invented pointers as keys.
    std::map<CUIBodySet*, std::vector<cssBodyTransform*>> sets;
    // Asking for an unknown set creates an empty entry, so it answers an empty list.
    void vGetBodySetMembers(CUIBodySet* set, std::vector<cssBodyTransform*>& out) override { out = sets[set]; }
    void vAddToBodySet(CUIBodySet* set, cssBodyTransform* body) override { sets[set].push_back(body); }
    bool bRemoveFromBodySet(CUIBodySet* set, cssBodyTransform* body) override {
        // std::erase takes out every copy of the body and answers how many there were; 0 means the
        // body was not in the set.
        return std::erase(sets[set], body) != 0;
    }
    void vClearBodySet(CUIBodySet* set) override { sets[set].clear(); }
};


void vSetText(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text); }

// Looks at this body's own queue only. When a grouped ship's order went to its formation, the ship
// itself counts 0.
int iCountMissions(const cssTransformAI* body, int type) {
    int n = 0;
    for (int i = 0; i < body->iMissionCount(); ++i)
        if (body->pGetMission(i)->iType == type) ++n;
    return n;
}

// The members a new formation was set up with (they become its members as
// they arrive).
int iGathered(cssBodyTransform* body) {
    // -1 marks a body that is no formation, or null, so it cannot be mistaken for an empty
    // formation, which gives 0. While a formation still gathers, its gathering list is counted,
    // because the member count lags behind until the ships arrive.
    auto* f = dynamic_cast<cssFormation*>(body);
    return !f ? -1 : f->bHasGathering ? static_cast<int>(f->gathering.size()) : f->iMemberCount();
}

class ScriptOrders : public ::testing::Test {
protected:
    // Three players, so 0 to 2 are the valid indexes and 3 is the first one outside. Declared
    // first, the harness is built before the members below and destroyed after them.
    WorldHarness world{3};
    NavPointMaker navPoints{world};
    OrderWorld services;
    // One object answers for both interfaces. The scopes are declared after it, so they are undone
    // before it goes away.
    qel::Installed<RunnerServices>::Scope runnerScope{&services};
    qel::Installed<ScriptWorldServices>::Scope worldScope{&services};
    // The ships are given the addresses of these types and of the model, so the types and the
    // model must outlive the ships. The destructor clears the world in its body, before any member
    // is destroyed.
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 2.0f, 1.0f, 10.0f};
    TestUnitType capitalType{SHIP_CAPITAL, DESTROYER, 3000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    cssBodyModel model;

    ScriptOrders() {
        world.bFeedSound = false;
        model.name = "hull";
        model.fRadius = 20.0f;
        // The trigger lists are global: what an earlier test left behind must not run or count in
        // this one.
        vFreeAllTriggers();
    }
    ~ScriptOrders() override {
        // Also frees the triggers and the registered copies a test made and did not free itself.
        vFreeAllTriggers();
        world.vClear();
    }

    // Adds the ship to the harness and to the list the scripts walk. The last vector is one unit
    // further along z, which gives each ship the same heading; a null type means a fighter.
    cssShip* Ship(int owner, const D3DVECTOR& at, TestUnitType* type = nullptr) {
        cssShip* s = world.pAddShip(&model, &(type ? type : &fighterType)->type, owner, at, at + D3DVECTOR(0, 0, 1));
        s->IsCollidable = 1;
        services.bodies.push_back(s);
        return s;
    }

    // MAKE FORMATION BY NAME of player 0's ships that match `unit`: the one
    // formation it made (null, with a failure, when it made another count).
    cssFormation* pMakeFormationByName(const char* unit) {
        // The count before the call is kept because a test may already have formations of its own.
        const int before = aprPlayers[0]->prFormations.iCount();
        auto make = Action<cssMakeFormationByNameAction>(ACTION_MAKEFORMATIONBYNAME);
        make->iPlayer = 0;
        SET_UNIT(*make, Unit, unit);
        make->bExecute(kEveryOwner);
        EXPECT_EQ(aprPlayers[0]->prFormations.iCount(), before + 1);
        // EXPECT only records the failure and goes on. Without this return the caller would be
        // handed a formation that some earlier step had made.
        if (aprPlayers[0]->prFormations.iCount() != before + 1) return nullptr;
        // The newest formation stands first in the list, so the front is the one just made.
        return dynamic_cast<cssFormation*>(aprPlayers[0]->prFormations.Snapshot().front());
    }
};

// --- Unit orders ------------------------------------------------------------------------------------

TEST_F(ScriptOrders, MoveUnitToAPointSendsEachMoverToItsOwnNavPoint) {
    cssShip* a = Ship(0, D3DVECTOR(0, 0, 0));
    cssShip* b = Ship(0, D3DVECTOR(100, 0, 0));
    cssShip* lone = Ship(0, D3DVECTOR(0, 300, 0));
    Ship(1, D3DVECTOR(0, 0, 500));  // another player's: not moved
    auto* group = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(50, 0, 0), D3DVECTOR(50, 0, 100), {a, b}, 0);
    // If the ship were not in the group, the checks on the group's queue below would prove nothing
    // about grouped movers.
    ASSERT_EQ(a->prGetParent(0), group);
    auto move = Action<cssMoveUnitsAction>(ACTION_MOVE_UNIT);
    move->iPlayer = 0;
    SET_UNIT(*move, Unit, "all");
    move->location = D3DVECTOR(1000, 0, 0);
    EXPECT_TRUE(move->bExecute(kEveryOwner));
    // The group moves for each of its two members, one nav point each (the
    // second order replaces the first in its queue); the lone ship for itself.
    EXPECT_EQ(group->pGetMission(0)->iType, MISSION_REACHNAVPOINT);
    // 3 is the source the script orders in these tests leave on the missions they give.
    EXPECT_EQ(group->pGetMission(0)->iMissionSource, 3);
    EXPECT_EQ(iCountMissions(lone, MISSION_REACHNAVPOINT), 1);
    // The member's own queue stays free of the order, which went to its group instead.
    EXPECT_EQ(iCountMissions(a, MISSION_REACHNAVPOINT), 0);
    // One for a, one for b and one for the lone ship. The first two both went to the group, whose
    // queue keeps only the later order, yet both nav points were made.
    EXPECT_EQ(navPoints.made.size(), 3u);
    EXPECT_EQ(lone->pGetMission(0)->iMissionSource, 3);
    for (cssBodyTransform* nav : navPoints.made) EXPECT_EQ(nav->TranslationVector, D3DVECTOR(1000, 0, 0));
}

// With bNow the ships are placed at once and keep their arrangement. Their centre starts at (40,
// 0, 20), so for the location (5000, 0, 0) each is shifted by (4960, 0, -20), and the first ship
// ends at (4960, 0, -20).
TEST_F(ScriptOrders, MoveUnitNowSetsTheShipsAroundTheLocationWithoutMissions) {
    cssShip* ships[3] = {Ship(0, D3DVECTOR(0, 0, 0)), Ship(0, D3DVECTOR(90, 30, 0)), Ship(0, D3DVECTOR(30, -30, 60))};
    // A new ship may already have missions queued, so the later check compares with these counts
    // and not with zero.
    std::vector<int> queued;
    for (cssShip* s : ships) queued.push_back(s->iMissionCount());
    const D3DVECTOR offset = ships[1]->TranslationVector - ships[0]->TranslationVector;
    // The second round names a target that nobody bears. It starts from the places where the first
    // round left the ships.
    for (const char* target : {"", "nobody"}) {
        auto move = Action<cssMoveUnitsAction>(ACTION_MOVE_UNIT);
        move->iPlayer = 0;
        SET_UNIT(*move, Unit, "all");
        SET_UNIT(*move, TargetUnit, target);
        move->location = D3DVECTOR(5000, 0, 0);
        move->bNow = 1;
        move->bExecute(kEveryOwner);
        D3DVECTOR centre(0, 0, 0);
        for (cssShip* s : ships) centre += s->TranslationVector;
        centre /= 3.0f;
        if (target[0]) {
            // With a target the target branch runs: nobody matches, nothing moves.
            EXPECT_NEAR(centre.x, 5000.0f, 0.01f);
            continue;
        }
        EXPECT_NEAR(centre.x, 5000.0f, 0.01f);
        EXPECT_NEAR(centre.y, 0.0f, 0.01f);
        EXPECT_NEAR(centre.z, 0.0f, 0.01f);
        const D3DVECTOR after = ships[1]->TranslationVector - ships[0]->TranslationVector;
        // The distance between two ships must survive the placement: the group is shifted as a
        // whole and not gathered on one point.
        EXPECT_NEAR(after.x, offset.x, 0.01f);
        EXPECT_NEAR(after.y, offset.y, 0.01f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ships[i]->iMissionCount(), queued[static_cast<size_t>(i)]);
            // The old position is set along with the new one, so the placement leaves no
            // difference between the two that would read as travel.
            EXPECT_EQ(ships[i]->rPositionOld, ships[i]->TranslationVector);
        }
    }
    // Placing the ships at once needs no nav point, unlike the flight in the test before.
    EXPECT_TRUE(navPoints.made.empty());
}

// Two zones of the same name lie 2000 away on opposite sides of the ship, so a text that matches
// one matches both and only the flag decides how many are used.
TEST_F(ScriptOrders, MoveUnitTowardsZonesFliesThroughOneOrEvery) {
    cssShip* s = Ship(0, D3DVECTOR(0, 0, 0));
    cssZone* z1 = new cssZone(&model, nullptr, 100.0f, D3DVECTOR(2000, 0, 0), &ZoneList);
    // The zone gets its name twice: vSetName serves the lookup by zone name, while acName is the
    // body name that unit texts such as the target unit match.
    z1->vSetName("Gate");
    vSetText(z1->acName, sizeof z1->acName, "Gate");
    cssZone* z2 = new cssZone(&model, nullptr, 100.0f, D3DVECTOR(-2000, 0, 0), &ZoneList);
    z2->vSetName("Gate");
    vSetText(z2->acName, sizeof z2->acName, "Gate");
    // The target search walks the world's bodies, so the zones must stand in that list as well as
    // in ZoneList.
    services.bodies.push_back(z1);
    services.bodies.push_back(z2);
    for (int every : {0, 1}) {
        // Clears what the round before gave the ship, so the count below speaks for this round
        // alone.
        s->prGiveMission(MISSION_FREE);
        auto move = Action<cssMoveUnitsAction>(ACTION_MOVE_UNIT);
        move->iPlayer = 0;
        // iNumPlayers is the first index past the table.
        move->iPlayer2 = iNumPlayers;  // names no player: every body is a target
        SET_UNIT(*move, Unit, "all");
        SET_UNIT(*move, TargetUnit, "Gate");
        move->flag_addinit = every;
        move->bExecute(kEveryOwner);
        // Without the flag the first zone's mission is put first and the search
        // stops; with it every zone is given one through the queue's own rules
        // (a given mission replaces the one before it).
        EXPECT_EQ(iCountMissions(s, MISSION_FLYTHROUGH1), 1) << every;
        EXPECT_EQ(s->pGetMission(0)->iMissionSource, 3) << every;
    }
}

// The same order is given three times: with the target outside the zone, with it inside, and with
// the mover as the only body there. Only the second may add a mission.
TEST_F(ScriptOrders, MoveUnitToUnitInZoneTakesOnlyATargetInsideThatIsNotAMover) {
    cssShip* mover = Ship(0, D3DVECTOR(0, 0, 0));
    vSetText(mover->acName, sizeof mover->acName, "Red 1");
    cssShip* outside = Ship(1, D3DVECTOR(9000, 0, 0));
    vSetText(outside->acName, sizeof outside->acName, "Blue 1");
    cssZone* zone = new cssZone(&model, nullptr, 500.0f, D3DVECTOR(3000, 0, 0), &ZoneList);
    zone->vSetName("Field");
    auto move = Action<cssMoveUnitsToUnitInZoneAction>(ACTION_MOVE_UNIT_TO_UNIT_IN_ZONE);
    move->iPlayer = 0;
    move->iPlayer2 = 1;
    vSetText(move->acZone, sizeof move->acZone, "Field");
    SET_UNIT(*move, Unit, "Red 1");
    SET_UNIT(*move, TargetUnit, "Blue 1");
    move->bExecute(kEveryOwner);
    // The target at x 9000 is 6000 from the zone's centre at x 3000, far beyond its radius of 500.
    EXPECT_EQ(iCountMissions(mover, MISSION_REACH), 0);
    // Now the target is 100 from the centre, well inside.
    outside->TranslationVector = D3DVECTOR(3100, 0, 0);
    move->bExecute(kEveryOwner);
    EXPECT_EQ(iCountMissions(mover, MISSION_REACH), 1);
    // A moving unit is never its own target, even inside the zone.
    mover->TranslationVector = D3DVECTOR(3000, 0, 0);
    SET_UNIT(*move, TargetUnit, "all");
    move->iPlayer2 = -1;
    // The mover is the only body left to find and stands at the zone's centre. Only the rule
    // against targeting itself can keep the order from being given.
    services.bodies = {mover};
    move->bExecute(kEveryOwner);
    // Still the one mission of the step before; this run added none.
    EXPECT_EQ(iCountMissions(mover, MISSION_REACH), 1);
}

// An empty zone text names no zone, also while the world holds a zone that
// was never given a name: the moves and the gathering then act anywhere,
// and MOVE UNIT TO UNIT IN ZONE finds no target.
TEST_F(ScriptOrders, AnEmptyZoneTextNamesNoZoneBesideAnUnnamedOne) {
    cssShip* a = Ship(0, D3DVECTOR(0, 0, 0));
    cssShip* b = Ship(0, D3DVECTOR(100, 0, 0));
    vSetText(a->acName, sizeof a->acName, "Red 1");
    vSetText(b->acName, sizeof b->acName, "Red 1");
    // The target stands exactly at the centre of the unnamed zone. If the empty text matched that
    // zone, the unit order further down would find its target and give a mission.
    cssShip* target = Ship(1, D3DVECTOR(9000, 0, 0));
    vSetText(target->acName, sizeof target->acName, "Blue 1");
    cssZone* unnamed = new cssZone(&model, nullptr, 500.0f, D3DVECTOR(9000, 0, 0), &ZoneList);
    // Guards the premise: an empty text could only be confused with a zone whose own name is empty
    // too.
    ASSERT_STREQ(unnamed->ZoneName, "");
    services.bodies.push_back(unnamed);

    auto move = Action<cssMoveUnitsAction>(ACTION_MOVE_UNIT);
    move->iPlayer = 0;
    SET_UNIT(*move, Unit, "all");
    move->location = D3DVECTOR(1000, 0, 0);
    move->bExecute(kEveryOwner);
    // Both ships are thousands of units from the unnamed zone. Were the empty text taken for that
    // zone, they would count as outside it and stay where they are.
    EXPECT_EQ(iCountMissions(a, MISSION_REACHNAVPOINT), 1);
    EXPECT_EQ(iCountMissions(b, MISSION_REACHNAVPOINT), 1);

    auto toUnit = Action<cssMoveUnitsToUnitInZoneAction>(ACTION_MOVE_UNIT_TO_UNIT_IN_ZONE);
    toUnit->iPlayer = 0;
    toUnit->iPlayer2 = 1;
    SET_UNIT(*toUnit, Unit, "Red 1");
    SET_UNIT(*toUnit, TargetUnit, "Blue 1");
    toUnit->bExecute(kEveryOwner);
    // This action needs a zone to look in, so the empty text leaves it without a target, where the
    // plain move above simply drops the zone limit.
    EXPECT_EQ(iCountMissions(a, MISSION_REACH), 0);
    EXPECT_EQ(iCountMissions(b, MISSION_REACH), 0);

    cssFormation* made = pMakeFormationByName("all");
    ASSERT_NE(made, nullptr);
    // Both ships gather although neither lies in the unnamed zone.
    EXPECT_EQ(iGathered(made), 2);
}

TEST_F(ScriptOrders, HyperspaceWaitsForTheJumpToRecharge) {
    struct Case {
        // A jump is allowed again once the recharge has passed since the last one. Used at tick 50
        // with a recharge of 100, the jump is still barred at 120 and free at 151. A last jump of
        // 0 means never used, so tick 10 is enough even though it is below the recharge.
        int bJump, lastJump, recharge, tick;
        bool jumps;
    } cases[] = {
        {0, 0, 0, 100, false},   // the type cannot jump
        {1, 0, 100, 10, true},   // never jumped
        {1, 50, 100, 120, false}, // used and not recharged
        {1, 50, 100, 151, true}, // recharged
    };
    for (const Case& c : cases) {
        cssShip* s = Ship(0, D3DVECTOR(0, 0, 0));
        // The jump values live in this record, so the case cannot be set up without it.
        ASSERT_NE(s->pUnitDyn, nullptr);
        s->pUnitDyn->bJump = c.bJump;
        s->pUnitDyn->lLastJump = c.lastJump;
        s->pUnitDyn->lJumpRecharge = c.recharge;
        // The action reads the time through iUpdateTick(), so setting the tick here replaces
        // running the world that long.
        services.iTick = c.tick;
        vSetText(s->acName, sizeof s->acName, "Jumper");
        auto jump = Action<cssHyperspaceAction>(ACTION_HYPER_SPACE);
        jump->Player = 0;
        SET_UNIT(*jump, Unit, "Jumper");
        jump->location = D3DVECTOR(0, 9000, 0);
        jump->bExecute(kEveryOwner);
        EXPECT_EQ(iCountMissions(s, MISSION_JUMP), c.jumps ? 1 : 0) << c.lastJump << " " << c.tick;
        s->bDestroy(true);
        world.vTick();
    }
}

TEST_F(ScriptOrders, ScanRevealsToTheWholeTeamOnly) {
    // Players 0 and 1 share a team and player 2 is on another. The scan is ordered for player 1,
    // so the mark for player 0 can only come from the shared team.
    aprPlayers[1]->iTeamId = aprPlayers[0]->iTeamId;
    aprPlayers[2]->iTeamId = 7;
    cssShip* target = Ship(2, D3DVECTOR(0, 0, 0));
    cssShip* other = Ship(2, D3DVECTOR(10, 0, 0));
    vSetText(target->acName, sizeof target->acName, "Spy");
    // The owner's own mark may already be set for a new ship, so the test asks that it stays as it
    // was and not that it is 0.
    const int ownerSees = target->aiScanned[2];
    auto scan = Action<cssScanAction>(ACTION_SCAN_BODY);
    scan->iPlayer = 1;
    SET_UNIT(*scan, acBody, "Spy");
    scan->bExecute(kEveryOwner);
    EXPECT_EQ(target->aiScanned[0], 1);
    EXPECT_EQ(target->aiScanned[1], 1);
    EXPECT_EQ(target->aiScanned[2], ownerSees);
    // This ship has the same owner but not the name "Spy", so the scan must pass it by.
    EXPECT_EQ(other->aiScanned[0], 0);
}

// Ship a flies in a group and b alone. For a the order has to reach the group's queue, for b its
// own.
TEST_F(ScriptOrders, StopUnitFreesTheShipOrItsGroup) {
    cssShip* a = Ship(0, D3DVECTOR(0, 0, 0));
    cssShip* b = Ship(0, D3DVECTOR(50, 0, 0));
    auto* group = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(20, 0, 0), D3DVECTOR(20, 0, 100), {a}, 0);
    // Gives the lone ship something to stop, so the free mission found afterwards replaced a real
    // one.
    b->prGiveMission(MISSION_REACH, a, a);
    auto stop = Action<cssStopUnitAction>(ACTION_STOP_UNIT);
    stop->iPlayer = 0;
    SET_UNIT(*stop, Unit, "all");
    stop->bExecute(kEveryOwner);
    EXPECT_EQ(b->pGetMission(0)->iType, MISSION_FREE);
    EXPECT_EQ(group->pGetMission(0)->iType, MISSION_FREE);
    EXPECT_EQ(group->pGetMission(0)->iMissionSource, 3);
}

TEST_F(ScriptOrders, APlayerOutsideTheTableMovesNothing) {
    cssShip* s = Ship(0, D3DVECTOR(0, 0, 0));
    const int before = s->iMissionCount();
    // -1 lies below the table, 3 is the first index past the three players, and 8 and 1000 lie
    // further out.
    for (int player : {-1, 3, 8, 1000}) {
        auto move = Action<cssMoveUnitsAction>(ACTION_MOVE_UNIT);
        move->iPlayer = player;
        SET_UNIT(*move, Unit, "all");
        // The action still answers true: an order that cannot apply counts as carried out and does
        // not report a failure.
        EXPECT_TRUE(move->bExecute(kEveryOwner));
        auto stop = Action<cssStopUnitAction>(ACTION_STOP_UNIT);
        stop->iPlayer = player;
        SET_UNIT(*stop, Unit, "all");
        EXPECT_TRUE(stop->bExecute(kEveryOwner));
        EXPECT_STREQ(stop->pcDescribe(), "   -Player \"NA\" stops Unit \"all\"");
    }
    // Checked once after all the rounds: neither action may have touched the ship of player 0 for
    // any of the indexes.
    EXPECT_EQ(s->iMissionCount(), before);
}

// A race's unit-type list for the time of a test.
struct RaceTypeList {
    int iRace;
    // The list the race had before, put back at the end so that the change lasts only as long as
    // this object.
    cssNode* pOld;
    cssNode* pHead = nullptr;
    std::vector<cssNode*> nodes;
    // Saves the old list before its own takes its place. This object owns the nodes; the unit
    // types belong to the caller and must outlive it.
    RaceTypeList(int race, std::initializer_list<cssUnitType*> types) : iRace(race), pOld(pGetUnitTypeList(race)) {
        // Nothing here assigns pHead after its null start: each new node links itself in through
        // it, so the last type of the list ends up at the head.
        for (cssUnitType* t : types) nodes.push_back(new cssNode(pHead, t, true));
        vSetUnitTypeList(pHead, race);
    }
    ~RaceTypeList() {
        // The old list goes back before the nodes are deleted, so the race never points to a freed
        // node.
        vSetUnitTypeList(pOld, iRace);
        // Deleted from the newest to the oldest, the reverse of the order in which they were
        // linked.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) delete *it;
    }
};

TEST_F(ScriptOrders, BuildUnitLaunchesFromTheFirstMatchingBuilder) {
    vSetText(fighterType.type.acName, sizeof fighterType.type.acName, "Fighter");
    // The race offers this one type only, which is why "Bomber" in the table below finds nothing.
    RaceTypeList races(1, {&fighterType.type});
    char race[64] = {};
    pCopyCategoryName(1, race, sizeof race);
    // Lower-cased to show that the race name matches in any letter case. The cast to unsigned char
    // is needed because tolower is undefined for negative values.
    for (char* c = race; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    // The yard launches out of its hangar; the hulk has none and launches
    // nothing.
    CarrierSpec hangar = CarrierSpecOf(0, 0, 1, 1, 2);
    hangar.fSize = 60.0f;
    cssBodyModel yardModel = CarrierModel(hangar);
    // Added without the Ship helper, which would give it the fixture's plain model; so it has to
    // be pushed into the scripts' list by hand.
    cssShip* builder = world.pAddShip(&yardModel, &capitalType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    services.bodies.push_back(builder);
    vSetText(builder->acName, sizeof builder->acName, "Yard");
    cssShip* hulk = Ship(0, D3DVECTOR(0, 0, 500), &capitalType);
    vSetText(hulk->acName, sizeof hulk->acName, "Hulk");
    struct Case {
        const char* unit;
        const char* builder;
        int amount;
        int built;
    } cases[] = {
        {"%s - Fighter", "Yard", 2, 2},    // the race in another letter case
        {"%s - Fighter", "Yard", 0, 0},
        {"%s - Fighter", "Yard", -1, 0},
        {"%s - Bomber", "Yard", 2, 0},     // no such type
        {"Nowhere - Fighter", "Yard", 2, 0},
        {"%s - Fighter", "Dock", 2, 0},    // no such builder
        {"%s - Fighter", "Hulk", 2, 0},    // a builder without an interior
    };
    for (const Case& c : cases) {
        // The ships of earlier cases stay with the player, so each case measures only the
        // difference it made.
        const int before = aprPlayers[0]->prShips.iCount();
        auto build = Action<cssBuildUnitAction>(ACTION_BUILD_UNIT);
        build->Player = 0;
        // The pattern takes the race name in place of %s. The "Nowhere" pattern has no such place,
        // and printf ignores the spare argument.
        std::snprintf(build->Unit, sizeof build->Unit, c.unit, race);
        SET_UNIT(*build, acBuildUnit, c.builder);
        build->iAmount = c.amount;
        // True in each case, also where nothing is built; only the ship count tells them apart.
        EXPECT_TRUE(build->bExecute(kEveryOwner));
        EXPECT_EQ(aprPlayers[0]->prShips.iCount() - before, c.built) << build->Unit << " " << c.amount;
    }
    // An empty text names no race and no type, and the answer is null.
    EXPECT_EQ(Script_pRaceUnitType(""), nullptr);
}

// A carrier of player 0 at the origin, the base a recovery team starts from.
class ScriptRecovery : public ::testing::Test, protected CarrierWorld {
protected:
    TestUnitType heroType{SHIP_FIGHTER, 44, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    // 55 is what iGetUnitType() answers for the recovery craft; the tests use it to tell that
    // craft from its escorts.
    TestUnitType recoveryType{SHIP_FIGHTER, 55, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    // The team's crafts are launched only when the player may build them:
    // the research override lets it build every design (the world has no
    // research tree).
    const int iOldOverride = g_Simulation.bOverrideResearchTree;
    // iOldOverride is initialised before this body runs, so it holds the value from before the
    // switch is set to 1.
    ScriptRecovery() : CarrierWorld(CarrierSpec()) {
        world.bFeedSound = false;
        g_Simulation.bOverrideResearchTree = 1;
        vFreeAllTriggers();
    }
    ~ScriptRecovery() override {
        vFreeAllTriggers();
        // Also covers the test that sets the override to 0 for one of its cases.
        g_Simulation.bOverrideResearchTree = iOldOverride;
    }

    // Player 0's race lists the fighter type as "Escort" and the recovery
    // craft while `races` lives; the escort's unit-type text.
    std::unique_ptr<RaceTypeList> races;
    // Lists both types for the race player 0 already has, so the craft can be found for that
    // player, and answers the text in the "race - type" form that BUILD UNIT reads too. The list
    // stays in place until the fixture ends.
    std::string sEscortOfPlayer0() {
        vSetText(fighterType.type.acName, sizeof fighterType.type.acName, "Escort");
        const int race = aprPlayers[0]->iRaceId;
        races = std::make_unique<RaceTypeList>(race, std::initializer_list<cssUnitType*>{&fighterType.type,
                                                                                        &recoveryType.type});
        char raceName[64] = {};
        pCopyCategoryName(race, raceName, sizeof raceName);
        return std::string(raceName) + " - Escort";
    }
};

TEST_F(ScriptRecovery, ATeamLaunchesForTheEjectedHeroAndItsEscortGuardsIt) {
    const std::string escort = sEscortOfPlayer0();
    // The hero stays alive through both rounds, so each round sends a team of its own.
    cssShip* hero = Ship(heroType, D3DVECTOR(0, 0, 1200), D3DVECTOR(0, 0, 1), 0);
    for (int escorts : {0, 2}) {
        // Ships from the round before are still there. Comparing with this snapshot picks out the
        // ones this round launched.
        const std::vector<cssBodyTransform*> before = aprPlayers[0]->prShips.Snapshot();
        auto send = Action<cssSendRecoveryAction>(ACTION_SEND_RECOVERY);
        send->iPlayer = 0;
        send->iNumber = escorts;
        std::snprintf(send->acBody, sizeof send->acBody, "%s", escort.c_str());
        EXPECT_TRUE(send->bExecute(kEveryOwner));
        std::vector<cssBodyTransform*> made;
        for (cssBodyTransform* b : aprPlayers[0]->prShips.Snapshot())
            if (std::find(before.begin(), before.end(), b) == before.end()) made.push_back(b);
        // One recovery craft plus its escorts: 1 ship in the first round and 3 in the second.
        ASSERT_EQ(made.size(), static_cast<size_t>(1 + escorts)) << escorts;
        cssBodyTransform* recovery = nullptr;
        for (cssBodyTransform* b : made)
            if (b->iGetUnitType() == 55) recovery = b;
        ASSERT_NE(recovery, nullptr);
        ASSERT_TRUE(recovery->pComputer && recovery->pComputer->pAIOrder);
        EXPECT_EQ(recovery->pComputer->pAIOrder->iAction, 17);
        // The orders form a chain: the recovery craft is bound to the hero, and each escort,
        // further down, to the recovery craft and not to the hero.
        EXPECT_EQ(recovery->pComputer->pAIOrder->prTarget.get(), hero);
        EXPECT_EQ(recovery->bIsClickable, 0);
        EXPECT_EQ(dynamic_cast<cssShip*>(recovery)->bAICreated, 1);
        // Only an escort turns the recovery craft to ALWAYS ATTACK.
        EXPECT_EQ(recovery->pComputer->iGetDoctrine() == 1, escorts > 0) << escorts;
        for (cssBodyTransform* b : made) {
            if (b == recovery) continue;
            ASSERT_TRUE(b->pComputer && b->pComputer->pAIOrder);
            EXPECT_EQ(b->pComputer->pAIOrder->iAction, 19);
            EXPECT_EQ(b->pComputer->pAIOrder->prTarget.get(), recovery);
        }
    }
    // Without a hero nobody is sent.
    hero->bDestroy(true);
    const int before = aprPlayers[0]->prShips.iCount();
    auto send = Action<cssSendRecoveryAction>(ACTION_SEND_RECOVERY);
    send->iPlayer = 0;
    send->iNumber = 1;
    std::snprintf(send->acBody, sizeof send->acBody, "%s", escort.c_str());
    send->bExecute(kEveryOwner);
    EXPECT_EQ(aprPlayers[0]->prShips.iCount(), before);
}

// The team is launched with the design check: a player that may not build
// the crafts (no research override and no research tree) sends nobody.
TEST_F(ScriptRecovery, NobodyIsSentInCraftsThePlayerMayNotBuild) {
    const std::string escort = sEscortOfPlayer0();
    // The hero is there in both cases, so the override is the only thing that differs between
    // them.
    Ship(heroType, D3DVECTOR(0, 0, 1200), D3DVECTOR(0, 0, 1), 0);
    struct Case {
        const char* name;
        int override;
        int sent;
    };
    const Case cases[] = {
        {"override: the recovery craft and its escort", 1, 2},
        {"no override and no tree: nobody", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Simulation.bOverrideResearchTree = c.override;
        const int before = aprPlayers[0]->prShips.iCount();
        // One escort is asked for, so a full team is 2 ships.
        auto send = Action<cssSendRecoveryAction>(ACTION_SEND_RECOVERY);
        send->iPlayer = 0;
        send->iNumber = 1;
        std::snprintf(send->acBody, sizeof send->acBody, "%s", escort.c_str());
        // The action answers true even when the design check lets nobody go.
        EXPECT_TRUE(send->bExecute(kEveryOwner));
        EXPECT_EQ(aprPlayers[0]->prShips.iCount(), before + c.sent);
    }
}

TEST_F(ScriptOrders, DescribeTextsOfTheOrders) {
    vSetText(aprPlayers[0]->acPlayerName, sizeof aprPlayers[0]->acPlayerName, "Ann");
    auto build = Action<cssBuildUnitAction>(ACTION_BUILD_UNIT);
    build->Player = 0;
    build->iAmount = 3;
    vSetText(build->Unit, sizeof build->Unit, "Rudiri - Fighter");
    // The builder was never set, and its text shows as "all".
    EXPECT_STREQ(build->pcDescribe(),
                 "   -Player \"Ann\" Builds Amount \"3\"  of Unittype \"Rudiri - Fighter\" in Unit \"all\"");
    auto move = Action<cssMoveUnitsAction>(ACTION_MOVE_UNIT);
    move->iPlayer = 0;
    vSetText(move->Unit, sizeof move->Unit, "all");
    move->location = D3DVECTOR(1, 2.5f, 3);
    // Fields left unset show fillers: "zone", "targetunit", "any" for the second player and "no"
    // for Now. The numbers drop trailing zeros, so 3.0 shows as "3".
    EXPECT_STREQ(move->pcDescribe(), "   -Player \"Ann\" moves Unit \"all\" (in Zone \"zone\") to Location "
                                     "\"1, 2.5, 3\" or to TargetUnit \"targetunit\" Owned by Player2 \"any\" (Now \"no\")");
    auto dock = Action<cssDockWithAction>(ACTION_DOCK_WITH);
    dock->Player = 0;
    dock->Dock = 0;
    vSetText(dock->Unit, sizeof dock->Unit, "all");
    // Dock 0 reads as docking with the nearest carrier, and no carrier name is shown.
    EXPECT_STREQ(dock->pcDescribe(), "   -Player \"Ann\"'s Unit \"all\" Docks \"with nearest carrier\"");
    auto recovery = Action<cssSendRecoveryAction>(ACTION_SEND_RECOVERY);
    recovery->iPlayer = 0;
    recovery->iNumber = 2;
    // The unit-type text has no filler: left empty, it shows as an empty pair of quotes.
    EXPECT_STREQ(recovery->pcDescribe(),
                 "   -Player \"Ann\" sends recovery team to EjectedHero \"any\" with an escort of \"2\" UnitType \"\"");
}

// --- Formations, groups and doctrines -----------------------------------------------------------

TEST_F(ScriptOrders, MakeFormationByNameMakesAnEmptyFormationWhenNothingMatches) {
    // No ship exists in this test, so nothing can match; the helper still insists that exactly one
    // formation was made.
    cssFormation* f = pMakeFormationByName("nobody");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->iMemberCount(), 0);
    // With no member to take a doctrine from, the formation keeps the 9 it started with.
    EXPECT_EQ(f->pComputer->iGetDoctrine(), 9);
}

TEST_F(ScriptOrders, MakeFormationSplitsAtTheMaximumSizeAndTakesTheLowestDoctrine) {
    // These settings are global, so the values found are kept to be put back for later tests.
    const int oldMax = g_Simulation.iMaxFormationSize, oldUse = g_Simulation.bUseGoodFormations;
    g_Simulation.iMaxFormationSize = 20;
    g_Simulation.bUseGoodFormations = 1;
    // 45 fighters at a maximum of 20 make two full formations and one of 5.
    for (int i = 0; i < 45; ++i) {
        cssShip* s = Ship(0, D3DVECTOR(static_cast<float>(i) * 40.0f, 0, 0));
        if (s->pComputer) s->pComputer->iDoctrine = i == 3 ? 2 : 5;
    }
    Ship(0, D3DVECTOR(0, 500, 0), &capitalType);  // a capital ship does not join
    const int before = aprPlayers[0]->prFormations.iCount();
    auto make = Action<cssMakeFormationByNameAction>(ACTION_MAKEFORMATIONBYNAME);
    make->iPlayer = 0;
    SET_UNIT(*make, Unit, "all");
    make->bExecute(kEveryOwner);
    std::vector<cssBodyTransform*> made = aprPlayers[0]->prFormations.Snapshot();
    // Three formations: a fourth would mean the capital ship had been given one of its own.
    ASSERT_EQ(static_cast<int>(made.size()), before + 3);
    // Newest first: the last formation made holds the five left over.
    std::vector<int> sizes;
    // Read from the back, so the sizes come out in the order in which the formations were made.
    for (int i = 2; i >= 0; --i) sizes.push_back(iGathered(made[static_cast<size_t>(i)]));
    EXPECT_EQ(sizes, (std::vector<int>{20, 20, 5}));
    // The first formation starts from NO DOCTRINE and takes its members'
    // lowest (5); the later ones keep the doctrine a formation starts with.
    EXPECT_EQ(made[2]->pComputer->iGetDoctrine(), 5);
    EXPECT_EQ(made[0]->pComputer->iGetDoctrine(), made[1]->pComputer->iGetDoctrine());
    g_Simulation.iMaxFormationSize = oldMax;
    g_Simulation.bUseGoodFormations = oldUse;
}

TEST_F(ScriptOrders, MakeFormationClampsTheGroupsPaceToItsTopSpeed) {
    cssShip* a = Ship(0, D3DVECTOR(0, 0, 0));
    cssShip* b = Ship(0, D3DVECTOR(100, 0, 0));
    // Far above what a formation can fly, so its pace has to come out at the upper limit and not
    // at the ships' own speed.
    for (cssShip* s : {a, b}) s->rTranslationSpeed = D3DVECTOR(0, 0, 1.0e6f);
    auto make = Action<cssMakeFormationAction>(ACTION_MAKEFORMATION);
    make->iPlayer = 0;
    make->Bodies = {BodyReference(a), BodyReference(b), BodyReference(a)};
    make->bExecute(kEveryOwner);
    auto* f = dynamic_cast<cssFormation*>(aprPlayers[0]->prFormations.Snapshot().front());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(iGathered(f), 2);  // the repeated reference counts once
    // The tolerance grows with the top speed, because float rounding does too.
    EXPECT_NEAR(f->rTranslationSpeed.z, f->fTranslationSpeedMax, f->fTranslationSpeedMax * 1e-5f);
    // Both ships share one heading, and the formation takes it over.
    EXPECT_NEAR(f->RotationMatrix._33, a->RotationMatrix._33, 1e-5f);
}

TEST_F(ScriptOrders, CopiesOfBodyListsLeaveTheDestroyedBodiesOut) {
    cssShip* kept = Ship(0, D3DVECTOR(0, 0, 0));
    cssShip* lost = Ship(0, D3DVECTOR(100, 0, 0));
    cssObjectRef nobody = BodyReference(kept);
    // Starts from a valid reference and changes only the id, so the id alone keeps it from finding
    // a body.
    nobody.iId = 1 << 30;  // an id no body bears
    ASSERT_EQ(pFindBodyByReference(nobody), nullptr);
    // The references are taken while both ships live, and the lost one comes first, so leaving it
    // out moves the others up.
    const std::vector<cssObjectRef> listed = {BodyReference(lost), BodyReference(kept), nobody};
    lost->bDestroy(true);
    // The ship is marked destroyed but still exists, as no tick has run since. That is a different
    // state from a reference that finds no body at all, and the copies treat the two differently.
    ASSERT_TRUE(lost->bDestroyed);
    auto make = Action<cssMakeFormationAction>(ACTION_MAKEFORMATION);
    make->Bodies = listed;
    auto group = Action<cssMakeGroupAction>(ACTION_MAKE_GROUP);
    group->Bodies = listed;
    // The copies are registered: the fixture's end frees them with the rest.
    auto* makeCopy = static_cast<cssMakeFormationAction*>(make->pClone());
    auto* groupCopy = static_cast<cssMakeGroupAction*>(group->pClone());
    // The copies take the living body and the reference that names none
    // now (as a read record keeps it); the originals keep all three.
    for (const std::vector<cssObjectRef>* copied : {&makeCopy->Bodies, &groupCopy->Bodies}) {
        // Three references less the destroyed ship, the other two in their old order.
        ASSERT_EQ(copied->size(), 2u);
        EXPECT_EQ(pFindBodyByReference((*copied)[0]), kept);
        EXPECT_EQ(pFindBodyByReference((*copied)[1]), nullptr);
    }
    // Copying leaves the originals as they were, destroyed body included.
    EXPECT_EQ(make->Bodies.size(), 3u);
    EXPECT_EQ(group->Bodies.size(), 3u);
}

TEST_F(ScriptOrders, SetDoctrineReachesOrdinaryGroupsButNotDockingOnes) {
    cssShip* flying = Ship(0, D3DVECTOR(0, 0, 0));
    cssShip* parked = Ship(0, D3DVECTOR(500, 0, 0));
    auto* wing = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100), {flying}, 0);
    auto* dock = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(500, 0, 0), D3DVECTOR(500, 0, 100), {parked}, 0);
    // Marks this group as a docking one, the only difference between it and the wing that matters
    // here.
    dock->iFormationUsage = 1;
    for (cssBodyTransform* b : std::vector<cssBodyTransform*>{flying, parked, wing, dock})
        ASSERT_TRUE(b->pComputer) << b->acName;
    // A value other than the 3 the action sets, so an untouched group can be told from a changed
    // one.
    dock->pComputer->iChangeDoctrine(5);
    auto set = Action<cssSetDoctrineAction>(ACTION_SET_DOCTRINE);
    // In this action Function holds the player's index and Seconds the doctrine, as the describe
    // text at the end shows.
    set->Function = 0;
    set->Seconds = 3;
    SET_UNIT(*set, acUnit, "all");
    set->bExecute(kEveryOwner);
    EXPECT_EQ(flying->pComputer->iGetDoctrine(), 3);
    EXPECT_EQ(wing->pComputer->iGetDoctrine(), 3);
    // The ship itself is still reached although its group is passed over: the exception is for the
    // docking group and not for its members.
    EXPECT_EQ(parked->pComputer->iGetDoctrine(), 3);
    EXPECT_EQ(dock->pComputer->iGetDoctrine(), 5);
    EXPECT_STREQ(set->pcDescribe(), "   -Set Player \"Player 1\"'s Unit \"all\"'s Doctrine \"ATTACK IF ATTACKED\"");
}

TEST_F(ScriptOrders, MakeGroupTakesTheOwnersShipsAfterTheyLeaveTheOtherGroups) {
    GroupSets sets;
    qel::Installed<PlayerServices>::Scope setsScope{&sets};
    cssPlayer& owner = *aprPlayers[0];
    // The player's real group pointers, put back before the fixture takes the world down.
    CUIBodySet* saved[10];
    for (int g = 0; g < 10; ++g) {
        saved[g] = owner.prGroups[g];
        // The values 1 to 10 are keys for GroupSets and not real objects. They differ from each
        // other and from null, and nothing may dereference them.
        owner.prGroups[g] = reinterpret_cast<CUIBodySet*>(static_cast<intptr_t>(g + 1));
    }
    cssShip* mine = Ship(0, D3DVECTOR(0, 0, 0));
    cssShip* theirs = Ship(1, D3DVECTOR(10, 0, 0));
    cssShip* old = Ship(0, D3DVECTOR(20, 0, 0));
    // Group 2 holds a ship of player 1 as well, to show that a listed ship leaves its old group
    // even when it may not join the new one.
    sets.sets[owner.prGroups[2]] = {mine, theirs};
    sets.sets[owner.prGroups[4]] = {old};
    auto group = Action<cssMakeGroupAction>(ACTION_MAKE_GROUP);
    group->iPlayer = 0;
    group->iNumber = 4;
    group->Bodies = {BodyReference(theirs), BodyReference(mine)};
    group->bExecute(kEveryOwner);
    // Both listed ships left the group, including the one that then stays out of group 4.
    EXPECT_EQ(sets.sets[owner.prGroups[2]], std::vector<cssBodyTransform*>{});
    // Group 4 was emptied first, so the old ship is gone; the ship of player 1 was refused, and
    // only the owner's own remains.
    EXPECT_EQ(sets.sets[owner.prGroups[4]], std::vector<cssBodyTransform*>{mine});
    // Outside the ten groups nothing changes.
    group->iNumber = 10;
    group->bExecute(kEveryOwner);
    EXPECT_EQ(sets.sets[owner.prGroups[4]], std::vector<cssBodyTransform*>{mine});
    for (int g = 0; g < 10; ++g) owner.prGroups[g] = saved[g];
}

// --- Players, AI and research -------------------------------------------------------------------

class ScriptPlayers : public ScriptOrders {
protected:
    // A research tree for player 0: 1 <- 2 <- 3 (3 needs 2, 2 needs 1), and
    // two items carrying technology (4, 7), the first not yet found.
    void vGiveTree() {
        cssPlayer& p = *aprPlayers[0];
        vFreeResearchList(p.prResearchTree);
        // The list was just freed, so a pointer to its current item must not be kept.
        p.prCurrentResearch = nullptr;
        for (int id = 1; id <= 4; ++id) {
            auto* item = new cssResearchNode;
            item->ID_RESEARCH = id;
            std::snprintf(item->acName, sizeof item->acName, "Item %d", id);
            if (id == 2 || id == 3) item->aiPrevIds = {id - 1};
            if (id == 4) item->iTechSize = 4, item->iTechType = 7;
            // Starts at 0 so that a test can see which items the action opens.
            item->bResearchable = 0;
            vAppendResearchNode(p.prResearchTree, item);
        }
        auto* twin = new cssResearchNode;
        twin->ID_RESEARCH = 5;
        twin->iTechSize = 4, twin->iTechType = 7;
        // The same technology as item 4, but already found. Standing later in the list, it must
        // not decide the answer.
        twin->bTechFound = 1;
        vAppendResearchNode(p.prResearchTree, twin);
        // Linked only after the last append, so that each prerequisite id can find its item.
        vLinkResearchNodes(p.prResearchTree);
    }
};

TEST_F(ScriptPlayers, SetResourcesFollowsItsTable) {
    const int oldDifficulty = g_pGameOptions->iAIDifficulty;
    struct Case {
        // Where resources are set, added, subtracted or divided, the total moves by the same
        // difference: 300 divided by 3 leaves 100, and the total drops by 200 to 800. Multiplying
        // differs, as the total gains the whole result. For a computer player an added 1000
        // becomes 500 at difficulty 0 and 1500 at difficulty 4.
        int function, amount, isAI, difficulty;
        float resources, total;  // after, starting from 300 and a total of 1000
    } cases[] = {
        {0, 0, 0, 2, 0.0f, 700.0f},        // set: the total loses the available 300
        {1, 1000, 0, 0, 1300.0f, 2000.0f}, // add for a human: as given
        {1, 1000, 1, 0, 800.0f, 1500.0f},  // a computer at difficulty 0 gets half
        {1, 1000, 1, 4, 1800.0f, 2500.0f}, // at difficulty 4 one and a half
        {2, 100, 0, 2, 200.0f, 900.0f},
        {3, 1, 0, 2, 300.0f, 1300.0f},     // multiply by 1: the total gains the resources
        {4, 3, 0, 2, 100.0f, 800.0f},
        {4, 0, 0, 2, 300.0f, 1000.0f},     // divide by nothing: unchanged
        {5, 10, 0, 2, 300.0f, 1000.0f},    // no such function
    };
    for (const Case& c : cases) {
        cssPlayer& p = *aprPlayers[0];
        // Each case starts from the same 300 and 1000, so the rows do not depend on their order.
        p.fResources = 300.0f;
        p.fTotalResources = 1000.0f;
        p.fResearchResources = 0.0f;
        p.bIsAI = c.isAI;
        g_pGameOptions->iAIDifficulty = c.difficulty;
        auto set = Action<cssSetResourcesAction>(ACTION_SET_RESOURCES);
        set->Player = 0;
        set->Function = c.function;
        set->Amount = c.amount;
        // True for the unknown function 5 as well, which changes nothing.
        EXPECT_TRUE(set->bExecute(kEveryOwner));
        EXPECT_FLOAT_EQ(p.fResources, c.resources) << c.function << " " << c.amount;
        EXPECT_FLOAT_EQ(p.fTotalResources, c.total) << c.function << " " << c.amount;
    }
    g_pGameOptions->iAIDifficulty = oldDifficulty;
    aprPlayers[0]->bIsAI = 0;
}

TEST_F(ScriptPlayers, AISetToHumanDropsTheComputersOrders) {
    cssShip* s = Ship(1, D3DVECTOR(0, 0, 0));
    cssShip* target = Ship(0, D3DVECTOR(50, 0, 0));
    ASSERT_TRUE(s->pComputer);
    // The order is put in by hand, so there is something to lose when the player becomes human.
    s->pComputer->pAIOrder = std::make_unique<stcAIOrder>();
    s->pComputer->pAIOrder->prTarget.vSet(target);
    aprPlayers[1]->bIsAI = 1;
    auto set = Action<cssAISetAction>(ACTION_AI_SET);
    set->Player = 1;
    set->iAI = 1;
    set->bExecute(kEveryOwner);
    // Setting a computer player to computer again keeps its orders; only the change to human drops
    // them.
    EXPECT_TRUE(s->pComputer->pAIOrder);
    set->iAI = 0;
    set->bExecute(kEveryOwner);
    EXPECT_EQ(aprPlayers[1]->bIsAI, 0);
    EXPECT_FALSE(s->pComputer->pAIOrder);
    EXPECT_STREQ(set->pcDescribe(), "   -Set Player \"Player 2\" is AI \"no\"");
}

TEST_F(ScriptPlayers, AlignmentSetsTheRelationToEachOwnerOfTheTrigger) {
    // Relations may carry over from the setup, so the ones checked below start from 0.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) aprPlayers[i]->abIsNeutral[k] = 0;
    auto align = Action<cssAlignmentAction>(ACTION_ALIGNMENT);
    align->Player = 0;
    align->iAlignment = 1;
    // Players 1 and 2 own the trigger and player 0 does not; the slots left out are 0. Player 0 is
    // the one whose relation to them is set.
    const int owners[8] = {0, 1, 1};
    align->bExecute(owners);
    EXPECT_EQ(aprPlayers[0]->abIsNeutral[1], 1);
    EXPECT_EQ(aprPlayers[0]->abIsNeutral[2], 1);
    // The two owners are not set neutral to each other.
    EXPECT_EQ(aprPlayers[1]->abIsNeutral[2], 0);
    EXPECT_EQ(aprPlayers[2]->abIsNeutral[1], 0);
}

TEST_F(ScriptPlayers, SetResearchMarksThePrerequisitesAndRecomputesTheBonuses) {
    vGiveTree();
    cssShip* s = Ship(0, D3DVECTOR(0, 0, 0));
    cssPlayer& p = *aprPlayers[0];
    auto set = Action<cssSetResearchAction>(ACTION_SET_RESEARCH);
    set->iPlayer = 0;
    set->iOnOff = 1;
    // Item 3 needs 2, and 2 needs 1, so marking 3 has to carry through the chain to all three.
    set->iResearchId = 3;
    // Read before the run, because the action clears iOnOff when it executes, and the text depends
    // on it.
    EXPECT_STREQ(set->pcDescribe(), "   -Player \"Player 1\" has \"researched\" \"Item 3\"");
    const uint32_t generation = p.uResearchGeneration;
    set->bExecute(kEveryOwner);
    for (int id : {1, 2, 3}) EXPECT_EQ(p.prFindResearch(id)->bResearched, 1) << id;
    EXPECT_EQ(p.prFindResearch(4)->bResearched, 0);
    EXPECT_EQ(set->iOnOff, 0);
    // Only a change of the counter is asked for, not by how much it moves.
    EXPECT_NE(p.uResearchGeneration, generation);
    (void)s;

    auto able = Action<cssSetResearchabilityAction>(ACTION_SET_RESEARCHABILITY);
    able->iPlayer = 0;
    able->iResearchId = 2;
    // Cleared so that the action's own mark can be seen afterwards.
    p.bDesignCacheDirty = 0;
    able->bExecute(kEveryOwner);
    EXPECT_EQ(p.prFindResearch(1)->bResearchable, 1);
    EXPECT_EQ(p.prFindResearch(2)->bResearchable, 1);
    // Opening reaches back to what item 2 needs, but not forward to item 3, which needs it.
    EXPECT_EQ(p.prFindResearch(3)->bResearchable, 0);
    EXPECT_EQ(p.bDesignCacheDirty, 1);

    // An id the tree lacks: nothing, and the text says so.
    able->iResearchId = 99;
    // Set by hand so that a run that finds no item can be told by the value staying 1.
    able->iOnOff = 1;
    able->bExecute(kEveryOwner);
    EXPECT_EQ(able->iOnOff, 1);
    EXPECT_STREQ(able->pcDescribe(), "   -Player \"Player 1\" may \"research\" \"ERROR\"");
}

TEST_F(ScriptPlayers, SetResearchGivesATeamBaseItsOwnersBonusesOnly) {
    vGiveTree();
    cssPlayer& owner = *aprPlayers[0];
    cssPlayer& mate = *aprPlayers[1];
    mate.iTeamId = owner.iTeamId;
    // The teammate (asked after the owner) has researched a bonus for every class.
    vFreeResearchList(mate.prResearchTree);
    mate.prCurrentResearch = nullptr;
    auto* armour = new cssResearchNode;
    armour->ID_RESEARCH = 40;
    armour->bResearched = 1;
    armour->afBonus[0] = 0.5f;
    vAppendResearchNode(mate.prResearchTree, armour);
    vLinkResearchNodes(mate.prResearchTree);
    // A base of the owner, filed as bases are: in every teammate's base list.
    cssShip* base = Ship(0, D3DVECTOR(0, 0, 0), &capitalType);
    cssShip* mateShip = Ship(1, D3DVECTOR(100, 0, 0));
    ASSERT_TRUE(base->pComputer && mateShip->pComputer);
    // The same base stands in both players' lists, so a pass over the mate's bases meets it too.
    owner.prBases.vPush(base);
    mate.prBases.vPush(base);
    auto set = Action<cssSetResearchAction>(ACTION_SET_RESEARCH);
    set->iPlayer = 0;
    set->iResearchId = 1;
    set->bExecute(kEveryOwner);
    // The mate is handled after the owner. If its bonuses were given to whatever stands in its
    // base list, they would overwrite this 0 with 0.5.
    EXPECT_FLOAT_EQ(base->pComputer->afTechBonus[0], 0.0f);
    // The mate's own ship does get the 0.5, which shows that the pass over the mate took place.
    EXPECT_FLOAT_EQ(mateShip->pComputer->afTechBonus[0], 0.5f);
    // The base was filed by hand, so it is taken out by hand before the world is cleared.
    owner.prBases.bRemove(base);
    mate.prBases.bRemove(base);
}

TEST_F(ScriptPlayers, TechnologyActionAndConditionGoByTheFirstItemCarryingIt) {
    vGiveTree();
    auto has = Condition<cssTechnologyCondition>(CONDITION_TECHNOLOGY);
    has->iPlayer = 0;
    has->iSize = 4, has->iType = 7;
    EXPECT_FALSE(has->bEvaluate(kEveryOwner));  // item 4 first, not found (item 5 is)
    has->iType = 8;
    EXPECT_TRUE(has->bEvaluate(kEveryOwner));  // nobody carries it
    auto give = Action<cssTechnologyAction>(ACTION_TECHNOLOGY);
    give->iPlayer = 0;
    give->iSize = 4, give->iType = 7;
    // Marks the first item with this size and type, item 4, as found; the same condition then
    // holds.
    give->bExecute(kEveryOwner);
    has->iType = 7;
    EXPECT_TRUE(has->bEvaluate(kEveryOwner));
}

// --- Standing conditions ------------------------------------------------------------------------

TEST_F(ScriptPlayers, LeastAndMostResourcesHoldOnTies) {
    struct Case {
        // The viewpoint is player 0 throughout. With 200 against 100 and 300 it holds neither the
        // least nor the most, while an equal amount at either end is enough to hold.
        float r0, r1, r2;
        bool least0, most0;
    } cases[] = {
        {100, 100, 100, true, true},
        {50, 100, 100, true, false},
        {200, 100, 300, false, false},
        {300, 100, 300, false, true},
    };
    for (const Case& c : cases) {
        const float r[3] = {c.r0, c.r1, c.r2};
        for (int i = 0; i < 3; ++i) aprPlayers[i]->fResources = r[i], aprPlayers[i]->fResearchResources = 0.0f;
        auto least = Condition<cssLeastResourcesCondition>(CONDITION_LEAST_RESOURCES);
        auto most = Condition<cssMostResourcesCondition>(CONDITION_MOST_RESOURCES);
        least->Player = most->Player = 0;
        EXPECT_EQ(least->bEvaluate(kEveryOwner), c.least0) << c.r0;
        EXPECT_EQ(most->bEvaluate(kEveryOwner), c.most0) << c.r0;
    }
    auto least = Condition<cssLeastResourcesCondition>(CONDITION_LEAST_RESOURCES);
    // 5 names no player in a world of three: the condition fails and the text shows "NA".
    least->Player = 5;
    EXPECT_FALSE(least->bEvaluate(kEveryOwner));
    EXPECT_STREQ(least->pcDescribe(), "   -Player \"NA\" Has the least Resources");
}

TEST_F(ScriptPlayers, ResourceConditionsOfAPassSeeWhatAnEarlierTriggerChanged) {
    for (int i = 0; i < 3; ++i) aprPlayers[i]->fResources = 100.0f, aprPlayers[i]->fResearchResources = 0.0f;
    ::Switch[7] = 0;
    // Player 0 holds the least (a tie) and is given 1000; a later trigger of
    // the same pass asks again and must find it no longer the least.
    auto* first = static_cast<cssLeastResourcesCondition*>(pNewCondition(CONDITION_LEAST_RESOURCES));
    first->Player = 0;
    // Raw objects and not Action<>, whose pointer would delete them at the end of the test: the
    // triggers take them over, and the fixture frees the triggers.
    auto* give = static_cast<cssSetResourcesAction*>(pNewAction(ACTION_SET_RESOURCES));
    give->Player = 0, give->Function = 1, give->Amount = 1000;
    pAppendNewTrigger(TriggerList, "give", {0}, {first}, {give});
    auto* again = static_cast<cssLeastResourcesCondition*>(pNewCondition(CONDITION_LEAST_RESOURCES));
    again->Player = 0;
    auto* mark = static_cast<cssSetSwitchAction*>(pNewAction(ACTION_SET_SWITCH));
    mark->Switch = 7, mark->iSwitchLevel = 1;
    // Appended after "give", so it is evaluated later in the same pass.
    pAppendNewTrigger(TriggerList, "mark", {0}, {again}, {mark});
    // A single pass runs both triggers; an answer kept from the first condition would be out of
    // date for the second.
    iRunTriggers(TriggerList);
    EXPECT_FLOAT_EQ(aprPlayers[0]->fResources, 1100.0f);
    // Player 0 now has 1100 against 100 and 100, so the second condition fails and the switch is
    // never set.
    EXPECT_EQ(::Switch[7], 0);
}

TEST_F(ScriptPlayers, ResearchAndResearchingFollowTheTree) {
    vGiveTree();
    cssPlayer& p = *aprPlayers[0];
    auto done = Condition<cssResearchCondition>(CONDITION_RESEARCH);
    auto running = Condition<cssResearchingCondition>(CONDITION_RESEARCHING);
    done->iPlayer = running->iPlayer = 0;
    done->iResearchId = running->iResearchId = 2;
    EXPECT_FALSE(done->bEvaluate(kEveryOwner));
    EXPECT_FALSE(running->bEvaluate(kEveryOwner));
    // The player's current item is what makes research count as running; the item's own marks stay
    // unchanged.
    p.prCurrentResearch = p.prFindResearch(2);
    EXPECT_TRUE(running->bEvaluate(kEveryOwner));
    // Completed: no longer running, researched.
    p.prCurrentResearch = nullptr;
    p.prFindResearch(2)->bResearched = 1;
    EXPECT_FALSE(running->bEvaluate(kEveryOwner));
    EXPECT_TRUE(done->bEvaluate(kEveryOwner));
    EXPECT_STREQ(running->pcDescribe(), "   -Player \"Player 1\" his researching \"Item 2\"");
    done->iResearchId = 77;
    // An id the tree lacks counts as not researched, and its name shows as "ERROR".
    EXPECT_FALSE(done->bEvaluate(kEveryOwner));
    EXPECT_STREQ(done->pcDescribe(), "   -Player \"Player 1\" has researched \"ERROR\"");
}

TEST_F(ScriptPlayers, BuildHoldsOnceTheViewingPlayerMadeAUnit) {
    const int oldViewer = iViewingPlayer;
    // The condition has no player field of its own and goes by the viewing player, here player 1.
    vSetViewingPlayer(1);
    auto build = Condition<cssBuildCondition>(CONDITION_BUILD);
    aprPlayers[1]->prBuilt.clear();
    EXPECT_FALSE(build->bEvaluate(kEveryOwner));
    aprPlayers[0]->prBuilt.push_back(&fighterType.type);
    // A unit built by player 0 does not count while player 1 is viewing.
    EXPECT_FALSE(build->bEvaluate(kEveryOwner));
    aprPlayers[1]->prBuilt.push_back(&fighterType.type);
    EXPECT_TRUE(build->bEvaluate(kEveryOwner));
    // The lists hold pointers to the fixture's unit type, so they are emptied before it goes away.
    aprPlayers[0]->prBuilt.clear();
    aprPlayers[1]->prBuilt.clear();
    vSetViewingPlayer(oldViewer);
}

TEST_F(ScriptPlayers, DoctrineHoldsWhenAMatchingShipFliesUnderIt) {
    cssShip* s = Ship(0, D3DVECTOR(0, 0, 0));
    vSetText(s->acName, sizeof s->acName, "Lead");
    // Set through the computer's own call, so the ship flies under 2 and the condition can be
    // tried with that value and with another.
    s->pComputer->iChangeDoctrine(2);
    auto doctrine = Condition<cssDoctrineCondition>(CONDITION_DOCTRINE);
    doctrine->Player = 0;
    SET_UNIT(*doctrine, Unit, "Lead");
    doctrine->iDoctrine = 2;
    EXPECT_TRUE(doctrine->bEvaluate(kEveryOwner));
    doctrine->iDoctrine = 3;
    EXPECT_FALSE(doctrine->bEvaluate(kEveryOwner));
    // The doctrine matches again, but the only ship called "Lead" belongs to player 0.
    doctrine->Player = 1;
    doctrine->iDoctrine = 2;
    EXPECT_FALSE(doctrine->bEvaluate(kEveryOwner));
    EXPECT_STREQ(doctrine->pcDescribe(), "   -Player \"Player 2\"'s Unit \"Lead\"'s has Doctrine \"NEUTRAL\"");
}

TEST_F(ScriptPlayers, NoClassOfThesePartsSaysItIsNotBuilt) {
    // The notes are counted globally, so those of earlier tests are cleared first.
    vResetNotBuiltNotes();
    const int actions[] = {ACTION_AI_SET, ACTION_ALIGNMENT, ACTION_BUILD_UNIT, ACTION_DOCK_WITH, ACTION_HYPER_SPACE,
                           ACTION_MAKEFORMATION, ACTION_MAKEFORMATIONBYNAME, ACTION_MOVE_UNIT,
                           ACTION_MOVE_UNIT_TO_UNIT_IN_ZONE, ACTION_SCAN_BODY, ACTION_SET_DOCTRINE, ACTION_SET_MOOD,
                           ACTION_SET_RESEARCH, ACTION_SET_RESEARCHABILITY, ACTION_SET_RESOURCES,
                           ACTION_SET_SUPPORT_UNITS, ACTION_STOP_UNIT, ACTION_MAKE_GROUP, ACTION_SEND_RECOVERY,
                           ACTION_TECHNOLOGY};
    const int conditions[] = {CONDITION_LEAST_RESOURCES, CONDITION_MOST_RESOURCES, CONDITION_RESEARCH,
                              CONDITION_BUILD, CONDITION_DOCTRINE, CONDITION_RESEARCHING, CONDITION_TECHNOLOGY};
    // No player owns the trigger. With the objects' fields left as created, each class has to cope
    // with a request that names almost nothing.
    const int none[8] = {};
    for (int type : actions) {
        std::unique_ptr<cssTriggerAction> a(pNewAction(type));
        // Having nothing to act on is no failure: the action still answers true.
        EXPECT_TRUE(a->bExecute(none)) << type;
        EXPECT_NE(std::string(a->pcDescribe()).find("   -"), std::string::npos);
    }
    for (int type : conditions) {
        std::unique_ptr<cssTriggerCondition> c(pNewCondition(type));
        // The answer is left open; evaluating is only meant to bring out a note, if the class
        // would leave one.
        c->bEvaluate(none);
    }
    EXPECT_EQ(iNotBuiltNotes(), 0);
}

}  // namespace
