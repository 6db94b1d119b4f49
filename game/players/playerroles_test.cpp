// The program's players answer every role the body code asks them through,
// from the real table and records: a role its installer left out would
// answer with the silent defaults (no players, no events, nothing to spend)
// and nothing else would show it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "game/bodies/bodyevents.h"
#include "game/bodies/simulation.h"
#include "game/players/personality.h"
#include "game/players/playerroles.h"
#include "game/players/players.h"
#include "game/players/playerworld_test_support.h"
#include "game/shell/config/settings.h"

namespace {

// The roles as the program installs them, over a player world; each scope
// puts back what was there before (the harness's stand-in).
class PlayerRolesTest : public PlayerWorld {
protected:
    qel::Installed<PlayerTable>::Scope table{nullptr};
    qel::Installed<PlayerView>::Scope view{nullptr};
    qel::Installed<PlayerDoctrines>::Scope doctrines{nullptr};
    qel::Installed<PlayerSearches>::Scope searches{nullptr};
    qel::Installed<PlayerUnits>::Scope units{nullptr};
    qel::Installed<PlayerResources>::Scope resources{nullptr};
    qel::Installed<PlayerResearch>::Scope research{nullptr};
    qel::Installed<PlayerStatistics>::Scope statistics{nullptr};
    qel::Installed<PlayerEvents>::Scope events{nullptr};
    qel::Installed<ComputerServices>::Scope computers{nullptr};
    qel::Installed<GameEventsHost>::Scope eventsHost{nullptr};
    TestUnitType fighterType{2, 75, 100.0f, 0.0f, 100.0f, 10.0f, 1.0f};

    PlayerRolesTest() { Players_vInstall(); }
};

TEST_F(PlayerRolesTest, TheProgramsInstallerInstallsTheRealPlayersForEveryRole) {
    PlayerRoles& roles = Players_rRoles();
    const struct Case {
        const char* role;
        const void* installed;
        const void* expected;
    } cases[] = {
        {"table", &Players_Table(), static_cast<PlayerTable*>(&roles)},
        {"view", &Players_View(), static_cast<PlayerView*>(&roles)},
        {"doctrines", &Players_Doctrines(), static_cast<PlayerDoctrines*>(&roles)},
        {"searches", &Players_Searches(), static_cast<PlayerSearches*>(&roles)},
        {"units", &Players_Units(), static_cast<PlayerUnits*>(&roles)},
        {"resources", &Players_Resources(), static_cast<PlayerResources*>(&roles)},
        {"research", &Players_Research(), static_cast<PlayerResearch*>(&roles)},
        {"statistics", &Players_Statistics(), static_cast<PlayerStatistics*>(&roles)},
        {"events", &Players_Events(), static_cast<PlayerEvents*>(&roles)},
        {"computers", &Players_Computers(), static_cast<ComputerServices*>(&roles)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.installed, c.expected) << c.role;
}

// The table's answers are the records' as allocation made them; a player
// index outside the world (or no world at all) has none.
TEST_F(PlayerRolesTest, TheTableAnswersFromTheRecords) {
    PlayerTable& t = Players_Table();
    EXPECT_EQ(t.iPlayerCount(), 0);  // between worlds
    EXPECT_FALSE(t.bHasPlayer(0));
    EXPECT_EQ(Players_View().iViewingPlayer(), -1);

    vAllocate(3);
    P(1).bIsAI = 1;
    P(2).iLogo = 5;
    EXPECT_EQ(t.iPlayerCount(), 3);
    const struct Case {
        int player;
        bool has;
        int team, race, logo;
        bool computer;
    } cases[] = {
        {0, true, 0, 0, 0, false},
        {1, true, 1, 1, 1, true},
        {2, true, 0, 0, 5, false},  // player 2 joins player 0's team and race
        {3, false, -1, -1, -1, false},
        {-1, false, -1, -1, -1, false},
        {8, false, -1, -1, -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.bHasPlayer(c.player), c.has) << c.player;
        EXPECT_EQ(t.iTeam(c.player), c.team) << c.player;
        EXPECT_EQ(t.iRace(c.player), c.race) << c.player;
        EXPECT_EQ(t.iGetLogo(c.player), c.logo) << c.player;
        EXPECT_EQ(t.bIsComputer(c.player), c.computer) << c.player;
    }
    EXPECT_EQ(Players_View().iViewingPlayer(), 0);
    EXPECT_EQ(pGetViewingPlayer(), &P(0));
}

// A computer player's patrols wander within the patrol radius its planning
// keeps; a player without a working record has none.
TEST_F(PlayerRolesTest, ThePatrolRangeIsTheComputerPlayersPatrolRadius) {
    vAllocate(2);
    P(1).bIsAI = 1;
    P(1).prAIState = std::make_unique<stcAIState>();
    P(1).prAIState->fPatrolRadius = 12500.0f;
    PlayerSearches& s = Players_Searches();
    EXPECT_EQ(s.fPatrolRange(1), 12500.0f);
    EXPECT_EQ(s.fPatrolRange(0), 0.0f);
    EXPECT_EQ(s.fPatrolRange(5), 0.0f);
    EXPECT_EQ(s.fPatrolRange(-1), 0.0f);
}

// A patrol or guard point drawn inside one of the player's bases is drawn
// again: the roles answer from the player's own living bases, strictly
// inside their radius.
TEST_F(PlayerRolesTest, APointInsideOneOfThePlayersOwnBasesIsInsideItsBase) {
    vAllocate(2);
    cssShip* base = Unit(fighterType, P(0));
    cssShip* theirs = Unit(fighterType, P(1));
    base->TranslationVector = D3DVECTOR(1000, 0, 0);
    theirs->TranslationVector = D3DVECTOR(-1000, 0, 0);
    for (cssShip* b : {base, theirs}) b->fRadiusMax = 500.0f;
    P(0).prBases.vPush(base);
    P(1).prBases.vPush(theirs);
    PlayerSearches& s = Players_Searches();
    const struct Case {
        int player;
        D3DVECTOR at;
        bool inside;
    } cases[] = {
        {0, D3DVECTOR(1000, 0, 0), true},     {0, D3DVECTOR(1000, 0, 499), true},
        {0, D3DVECTOR(1500, 0, 0), false},    // on the rim: not inside
        {0, D3DVECTOR(-1000, 0, 0), false},   // another player's base
        {1, D3DVECTOR(-1000, 0, 100), true},  {5, D3DVECTOR(1000, 0, 0), false},
        {-1, D3DVECTOR(1000, 0, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(s.bInsideOwnBase(c.player, c.at), c.inside) << c.player << " " << c.at.x;
    base->bDestroyed = 1;
    EXPECT_FALSE(s.bInsideOwnBase(0, D3DVECTOR(1000, 0, 0)));
    base->bDestroyed = 0;
}

// The fleet a new ship counts for the largest fleet is the ship list as it
// stands: a destroyed ship still filed counts, a character does not.
TEST_F(PlayerRolesTest, TheShipCountIsTheShipListsShipsDestroyedOnesStillFiledIncluded) {
    vAllocate(2);
    cssShip* first = Unit(fighterType, P(0));
    cssShip* wreck = Unit(fighterType, P(0));
    cssShip* pilot = Unit(fighterType, P(0), TRANSFORMTYPE_CHARACTER);
    for (cssShip* b : {first, wreck, pilot}) P(0).vAddBodyTransform(b);
    ASSERT_EQ(P(0).prShips.iCount(), 3);
    wreck->bDestroyed = 1;
    EXPECT_EQ(Players_Statistics().iShipCount(0), 2);
    EXPECT_EQ(Players_Statistics().iShipCount(1), 0);
    EXPECT_EQ(Players_Statistics().iShipCount(8), 0);
    wreck->bDestroyed = 0;
}

// A unit filed through the roles is in its owner's real lists; the key,
// current and default bodies are the record's; the statistics, resources
// and computers' values are the record's fields; removal without destroy
// unfiles only, and a deleted body reads null through the weak handles.
TEST_F(PlayerRolesTest, UnitsAndBodiesAnswerFromTheRecord) {
    vAllocate(2);
    cssShip* ship = Unit(fighterType, P(0));
    cssShip* other = Unit(fighterType, P(1));
    PlayerUnits& u = Players_Units();
    u.vAddBodyTransform(ship);
    u.vAddBodyTransform(ship);  // once only
    u.vAddBodyTransform(other);
    EXPECT_TRUE(P(0).prShips.bContains(ship));
    EXPECT_EQ(P(0).prShips.iCount(), 1);
    EXPECT_TRUE(P(1).bHoldsBody(other));
    EXPECT_FALSE(P(0).bHoldsBody(other));

    PlayerStatistics& s = Players_Statistics();
    EXPECT_EQ(s.iShipCount(0), 1);
    // Each new ship counted itself as built through the roles.
    EXPECT_EQ(P(0).iShipsBuilt, 1);
    EXPECT_EQ(P(1).iShipsBuilt, 1);
    s.vCountShipBuilt(0, 4);
    s.vCountShipBuilt(0, 2);
    s.vCountKill(0, KILL_SHIP);
    s.vCountKill(0, KILL_SATELLITE);
    s.vCountPodLaunched(1);
    EXPECT_EQ(P(0).iShipsBuilt, 3);
    EXPECT_EQ(P(0).iLargestFleet, 4);
    EXPECT_EQ(P(0).iShipsKilled, 1);
    EXPECT_EQ(P(0).basesDestroyed, 1);
    EXPECT_EQ(P(1).iShipsBuilt, 0);
    EXPECT_EQ(P(1).iShipsDestroyed, -1);

    P(0).prKeyBody.vSet(other);
    P(0).vSetCurrentBody(ship);
    P(1).vSetDefaultBody(ship);
    EXPECT_EQ(Players_Table().prGetKeyBody(0), other);
    EXPECT_EQ(Players_View().prGetCurrentBody(0), ship);
    EXPECT_EQ(Players_View().prGetCurrentBody(1), nullptr);
    EXPECT_EQ(Players_View().prGetDefaultBody(1), ship);
    EXPECT_EQ(Players_Table().prGetKeyBody(5), nullptr);

    PlayerResources& r = Players_Resources();
    P(0).fResources = 50.0f;
    EXPECT_FLOAT_EQ(r.fResources(0), 50.0f);
    r.vSetResources(0, 20.0f);
    r.vAddTotalSpent(0, 30.0f);
    EXPECT_FLOAT_EQ(P(0).fResources, 20.0f);
    EXPECT_FLOAT_EQ(P(0).resourcesSpentOnArmy, 30.0f);
    P(0).iFighterSupport = 1;
    EXPECT_FALSE(r.bBelowUnitLimitFor(0, &fighterType.type));  // one fighter of a limit of one
    P(1).iFighterSupport = 2;
    EXPECT_TRUE(r.bBelowUnitLimitFor(1, &fighterType.type));  // one of two
    P(0).bBuildPaused = 1;
    EXPECT_TRUE(r.bBuildHalted(0));
    EXPECT_FALSE(r.bBuildHalted(1));

    ComputerServices& c = Players_Computers();
    P(1).aiSubDoctrine[7] = 3;
    c.vSetDeadUnits(0, 4);
    c.vSetDeadUnits(9, 4);  // no such player: nothing happens
    EXPECT_EQ(c.iSubDoctrine(1, 7), 3);
    EXPECT_EQ(c.iSubDoctrine(1, 10), -1);
    EXPECT_EQ(c.iSubDoctrine(5, 7), -1);
    EXPECT_EQ(P(0).iDeadUnits, 4);
    EXPECT_EQ(c.iGetDeadUnits(0), 4);

    u.vRemoveBody(0, ship, 0);
    EXPECT_FALSE(P(0).bHoldsBody(ship));
    EXPECT_FALSE(ship->bDestroyed);
    u.vRemoveBody(1, other, 1);  // the player's removal: counted, unfiled, destroyed
    EXPECT_FALSE(P(1).bHoldsBody(other));
    EXPECT_TRUE(other->bDestroyed);
    P(0).vSetCurrentBody(nullptr);
    world.vClear();
    EXPECT_EQ(Players_Table().prGetKeyBody(0), nullptr);
    EXPECT_EQ(Players_View().prGetDefaultBody(1), nullptr);
}

// The doctrine tables are the record's; a doctrine slot without a shape
// (no personality seeded one) flies the built-in shape.
TEST_F(PlayerRolesTest, DoctrinesAnswerFromTheRecord) {
    vAllocate(2);
    P(1).iFighterDoctrine = 4;
    P(1).iCapitalDoctrine = 5;
    P(1).iSupportDoctrine = 6;
    P(1).afRetreatAtDamage[3] = 0.5f;
    P(1).aiRefit[3] = 1;
    P(1).aiRepairRange[3] = 700;
    P(1).afGroupAttackValue[2] = 3.0f;
    P(1).aiDefaultFormation[2] = 7;
    PlayerDoctrines& d = Players_Doctrines();
    EXPECT_EQ(d.iDefaultDoctrine(1, 0), 4);
    EXPECT_EQ(d.iDefaultDoctrine(1, 1), 5);
    EXPECT_EQ(d.iDefaultDoctrine(1, 2), 6);
    EXPECT_EQ(d.iDefaultDoctrine(1, 3), -1);
    EXPECT_EQ(d.iDefaultDoctrine(4, 0), -1);
    float retreat[10] = {};
    int32_t refit[10] = {}, repair[10] = {};
    ASSERT_TRUE(d.bDoctrineTables(1, retreat, refit, repair));
    EXPECT_FLOAT_EQ(retreat[3], 0.5f);
    EXPECT_EQ(refit[3], 1);
    EXPECT_EQ(repair[3], 700);
    EXPECT_FALSE(d.bDoctrineTables(4, retreat, refit, repair));
    EXPECT_FLOAT_EQ(d.fGroupAttackValue(1, 2), 3.0f);
    EXPECT_FLOAT_EQ(d.fGroupAttackValue(1, 10), 0.0f);
    EXPECT_EQ(d.iDefaultFormation(1, 2), 7);
    PlayerDoctrines builtIn;
    EXPECT_EQ(d.iDefaultFormation(1, 3), builtIn.iDefaultFormation(1, 3));
    EXPECT_EQ(d.iDefaultFormation(6, 2), builtIn.iDefaultFormation(6, 2));
    EXPECT_EQ(d.pReferenceUnitType(1), P(1).prThreatUnitType);
}

// A group attack value left to "attack_in_group" (-1, the personalities'
// default) is read from the shared simulation settings when a group is
// made: a local game follows this machine's setting, and under the network
// profile two machines with different settings make groups of one size.
TEST_F(PlayerRolesTest, AGroupAttackValueLeftToTheSettingReadsTheSharedRecord) {
    const int wasGroup = g_Settings.Debug.attack_in_group;
    char wasFolder[sizeof g_Settings.data_directory];
    std::memcpy(wasFolder, g_Settings.data_directory, sizeof wasFolder);
    const SimulationSettings wasSimulation = g_Simulation;
    std::snprintf(g_Settings.data_directory, sizeof g_Settings.data_directory, "%s", "/nonexistent-qel-ai-folder");
    const int local[2] = {2, 7};
    float shared[2] = {};
    for (int i = 0; i < 2; ++i) {
        g_Settings.Debug.attack_in_group = local[i];
        ASSERT_TRUE(bCreateAIPersonalities());  // no files: every value -1
        vAllocate(2);
        ASSERT_FLOAT_EQ(P(1).afGroupAttackValue[2], -1.0f);
        g_Simulation.vFillFromSettings(g_Settings);
        EXPECT_FLOAT_EQ(Players_Doctrines().fGroupAttackValue(1, 2), static_cast<float>(local[i]));
        g_Simulation.vApplyNetworkProfile();
        shared[i] = Players_Doctrines().fGroupAttackValue(1, 2);
    }
    EXPECT_FLOAT_EQ(shared[0], shared[1]);
    EXPECT_FLOAT_EQ(shared[0], static_cast<float>(SimulationSettings().iAttackInGroup));
    vDestroyAIPersonalities();
    g_Simulation = wasSimulation;
    g_Settings.Debug.attack_in_group = wasGroup;
    std::memcpy(g_Settings.data_directory, wasFolder, sizeof wasFolder);
}

}  // namespace
