// Sightings and the threat response: how seen enemy ships cluster, how a
// sighting is lost, the danger level of the combat music, and what a
// computer player's units do about a sighting it weighs.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/bodies/weapons.h"
#include "game/players/personality.h"
#include "game/players/playerworld_test_support.h"
#include "game/shell/audio/music.h"
#include "game/tables/combat.h"

namespace {

// Player 0 is a computer player of team 0; players 1 and 2 are enemies of
// team 1. Enemy ships are worth their combat-table value against player
// 0's threat type.
class Sightings : public PlayerWorld {
protected:
    TestUnitType enemyType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType ownType{SHIP_CAPITAL, DESTROYER, 3000.0f, 0.0f, 3.0f, 1.0f, 20.0f};
    TestUnitType threat{SHIP_CAPITAL, DESTROYER, 3000.0f, 0.0f, 3.0f, 1.0f, 20.0f};
    AIPersonality personality;
    int32_t savedEnemyCell = 0, savedOwnCell = 0;
    int savedSightings = g_Settings.Debug.player_sightings;
    AudioSettings savedAudio = g_Settings.Audio;
    stcAIState* ai = nullptr;

    void SetUp() override {
        vAllocate(3);
        P(0).iTeamId = 0;
        P(1).iTeamId = 1;
        P(2).iTeamId = 1;
        enemyType.type.iCategory = 1;
        enemyType.type.iIndex = 5;
        ownType.type.iCategory = 0;
        ownType.type.iIndex = 6;
        threat.type.iCategory = 0;
        threat.type.iIndex = 7;
        for (int i = 0; i < 3; ++i) P(i).prThreatUnitType = &threat.type;
        savedEnemyCell = Cell(enemyType) = Cell(enemyType);
        savedOwnCell = Cell(ownType);
        Cell(enemyType) = 10;
        Cell(ownType) = 100;
        personality.fGatherDistance = 5000.0f;
        P(0).bIsAI = 1;
        P(0).prPersonality = &personality;
        P(0).prAIState = std::make_unique<stcAIState>();
        ai = P(0).prAIState.get();
    }
    void TearDown() override {
        Cell(enemyType) = savedEnemyCell;
        Cell(ownType) = savedOwnCell;
        g_Settings.Debug.player_sightings = savedSightings;
        g_Settings.Audio = savedAudio;
        P(0).prPersonality = nullptr;
    }
    int32_t& Cell(TestUnitType& t) {
        return g_aiCombatTable[uTypePairCell(t.type.iCategory, t.type.iIndex, threat.type.iCategory,
                                             threat.type.iIndex)];
    }
    // An enemy ship of player `owner` at x on the x axis, fully known to team 0.
    cssShip* Enemy(float x, int owner = 1, bool known = true) {
        cssShip* s = Unit(enemyType, P(owner));
        vSetWorldPosition(*s, D3DVECTOR(x, 0, 0));
        if (known) s->uDetection |= 3u;  // team 0's two bits
        P(owner).vAddBodyTransform(s);
        return s;
    }
    // An own unit with an AI order of the action at x.
    cssShip* Own(float x, int action) {
        cssShip* s = Unit(ownType, P(0));
        vSetWorldPosition(*s, D3DVECTOR(x, 0, 0));
        P(0).vAddBodyTransform(s);
        s->pComputer->pAIOrder.reset(new stcAIOrder);
        s->pComputer->pAIOrder->iAction = action;
        return s;
    }
    static int Action(cssBodyTransform* b) { return b->pComputer->pAIOrder->iAction; }
    std::vector<int> Values(const std::vector<stcSighting>& list) {
        std::vector<int> out;
        for (const stcSighting& s : list) out.push_back(s.iFleetValue);
        return out;
    }
};

// Enemy ships within 30000 of a sighting add to it and move it to
// themselves; the newest sighting stands first and is met first.
TEST_F(Sightings, EnemyShipsClusterWithin30000) {
    struct Case {
        const char* what;
        std::vector<float> xs;          // in the order the ships are met
        std::vector<int> values;        // the sightings, newest first
        std::vector<float> locations;   // their x
    } cases[] = {
        {"29000 apart: one", {0, 29000}, {20}, {29000}},
        {"31000 apart: two", {0, 31000}, {10, 10}, {31000, 0}},
        // P and Q 40000 apart, R within 30000 of both: R joins Q's, the newer.
        {"P, Q, R", {0, 40000, 20000}, {20, 10}, {20000, 0}},
        {"none", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        P(0).prAISightings.clear();
        std::vector<cssShip*> ships;
        // The ship list is newest first: file in reverse to meet in order.
        for (size_t i = c.xs.size(); i-- > 0;) ships.push_back(Enemy(c.xs[i]));
        P(0).vAISightingsTick(&threat.type);
        EXPECT_EQ(Values(P(0).prAISightings), c.values);
        ASSERT_EQ(P(0).prAISightings.size(), c.locations.size());
        for (size_t i = 0; i < c.locations.size(); ++i)
            EXPECT_EQ(P(0).prAISightings[i].rLocation.x, c.locations[i]);
        for (cssShip* s : ships) P(1).iRemoveBody(s, 0);
    }
}

// Only ships fully known to the team, alive and working count; a
// teammate's ships never do.
TEST_F(Sightings, OnlyVisibleEnemyShipsAreSeen) {
    cssShip* hidden = Enemy(0, 1, false);
    cssShip* disabled = Enemy(50000);
    disabled->pComputer->bIsDisabled = 1;
    cssShip* partly = Enemy(100000, 2, false);
    partly->uDetection |= 1u;
    P(0).vAISightingsTick(&threat.type);
    EXPECT_TRUE(P(0).prAISightings.empty());
    (void)hidden;
    Enemy(150000, 2);
    P(0).vAISightingsTick(&threat.type);
    EXPECT_EQ(Values(P(0).prAISightings), std::vector<int>{10});
}

// A sighting whose ship is destroyed is marked lost and gone on the next
// pass; with nothing seen every sighting goes.
TEST_F(Sightings, ALostShipEndsItsSighting) {
    cssShip* a = Enemy(0);
    Enemy(100000);
    P(0).vAISightingsTick(&threat.type);
    ASSERT_EQ(P(0).prAISightings.size(), 2u);
    P(1).iRemoveBody(a, 0);
    ASSERT_EQ(P(0).prAISightings.front().bLostShips, 1);  // the newest: a was met last
    EXPECT_EQ(P(0).prAISightings.back().bLostShips, 0);
    P(0).vAISightingsTick(&threat.type);
    ASSERT_EQ(P(0).prAISightings.size(), 1u);
    EXPECT_EQ(P(0).prAISightings[0].rLocation.x, 100000.0f);
}

// The general list is kept only while "player_sightings" is on; it counts
// bases 30, the space port 30, a platform 5 and other satellites 0, and a
// lost ship marks its sighting.
TEST_F(Sightings, TheGeneralListFollowsItsSwitch) {
    TestUnitType portType{SHIP_SATELLITE, SPACEPORT, 100.0f, 0.0f, 0.0f, 0.0f, 10.0f};
    TestUnitType platformType{SHIP_SATELLITE, MISSILE_PLATFORM, 100.0f, 0.0f, 0.0f, 0.0f, 10.0f};
    TestUnitType spyType{SHIP_SATELLITE, SPY_SATELLITE, 100.0f, 0.0f, 0.0f, 0.0f, 10.0f};
    cssShip* ship = Enemy(0);
    for (auto [type, x] : {std::pair{&portType, 200000.0f}, {&platformType, 400000.0f}, {&spyType, 600000.0f}}) {
        cssShip* s = Unit(*type, P(1), TRANSFORMTYPE_SATELLITE);
        vSetWorldPosition(*s, D3DVECTOR(x, 0, 0));
        s->uDetection |= 3u;
        P(1).vAddBodyTransform(s);
    }
    g_Settings.Debug.player_sightings = 0;
    P(0).vCheckSightings();
    EXPECT_TRUE(P(0).prSightings.empty());
    g_Settings.Debug.player_sightings = 1;
    P(0).vCheckSightings();
    EXPECT_EQ(Values(P(0).prSightings), (std::vector<int>{30, 5, 10}));
    P(0).vSetSightings(ship);
    EXPECT_EQ(P(0).prSightings.back().bLostShips, 1);
    EXPECT_EQ(P(0).prSightings.back().iFleetValue, 0);
    P(0).vCheckSightings();
    EXPECT_EQ(Values(P(0).prSightings), (std::vector<int>{30, 5, 10}));
}

// The danger level with the default thresholds (5/5, 30/30, 100/100): the
// highest band both sides of a near pair reach.
TEST_F(Sightings, TheDangerLevelOfNearSightings) {
    struct Case {
        int own, enemy;
        float apart;
        int level;
    } cases[] = {
        {120, 40, 1000, 2}, {120, 100, 1000, 3}, {10, 10, 1000, 1}, {4, 100, 1000, 0},
        {120, 100, 30000, 0}, {100, 29, 29999, 1}, {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own * 1000 + c.enemy);
        P(0).prSightings.assign(1, stcSighting{});
        P(0).prSightings[0].iFleetValue = c.own;
        P(1).prSightings.assign(1, stcSighting{});
        P(1).prSightings[0].iFleetValue = c.enemy;
        P(1).prSightings[0].rLocation = D3DVECTOR(c.apart, 0, 0);
        EXPECT_EQ(P(0).iSightingDangerLevel(), c.level);
    }
    P(1).prSightings.clear();
    P(0).prSightings.clear();
}

// The viewing player's combat music: at each danger level the music master
// volume (a percent) takes the level's setting, while the music's own volume
// stays as the player set it; a level above 0 switches to the battle mood
// and level 0 back to the mood before it. Out of game mode, or while the
// screen fades, the music is left alone.
TEST_F(Sightings, TheCombatMusicSetsTheMasterVolumeByTheDangerLevel) {
    const MusicGlobals savedMusic = g_Music;
    const int savedMode = g_Settings.game_mode;
    cssPlayer* savedViewer = prViewingPlayer;
    g_Settings.Audio.small_volume = 20;
    g_Settings.Audio.medium_volume = 50;
    g_Settings.Audio.large_volume = 90;
    g_Settings.Debug.player_sightings = 1;
    g_Settings.game_mode = 2;
    prViewingPlayer = &P(0);
    for (int i = 0; i < 12; ++i) Enemy(100.0f * static_cast<float>(i));  // one own sighting worth 120
    Music_vSetVolume(77);
    Music_vSetMasterVolume(100);
    Music_iSetMood(1);
    struct Step {
        int enemy;    // the enemy's sighting beside it
        int percent;  // the master volume after the check
        int mood;
    } steps[] = {
        {10, 20, 3},   // level 1
        {40, 50, 3},   // level 2
        {100, 90, 3},  // level 3
        {0, 20, 1},    // level 0: the mood before the battle again
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.enemy);
        P(1).prSightings.assign(1, stcSighting{});
        P(1).prSightings[0].iFleetValue = s.enemy;
        P(1).prSightings[0].rLocation = D3DVECTOR(1000, 0, 0);
        P(0).vCheckSightings();
        ASSERT_EQ(Values(P(0).prSightings), std::vector<int>{120});
        EXPECT_FLOAT_EQ(g_Music.fMaster, static_cast<float>(s.percent) / 100.0f);
        EXPECT_EQ(Music_iGetVolume(), 77) << "the music's own volume is the player's";
        EXPECT_EQ(Music_iGetMood(), s.mood);
    }
    // Outside game mode nothing is touched.
    g_Settings.game_mode = 1;
    P(1).prSightings[0].iFleetValue = 100;
    P(0).vCheckSightings();
    EXPECT_FLOAT_EQ(g_Music.fMaster, 0.2f);
    EXPECT_EQ(Music_iGetMood(), 1);

    P(1).prSightings.clear();
    P(0).prSightings.clear();
    prViewingPlayer = savedViewer;
    g_Settings.game_mode = savedMode;
    Music_vSetMasterVolume(static_cast<int>(savedMusic.fMaster * 100.0f + 0.5f));
    Music_vSetVolume(savedMusic.iVolume);
    Music_iSetMood(savedMusic.iMood);
}

// A sighting worth more than twice the fleet: units far from their gather
// point (15000 with a gather distance of 5000) retreat, except guards and
// fast-dockers; units on a task of action 5 and up retreat only from a
// sighting within 100000.
TEST_F(Sightings, AStrongerSightingSendsFarUnitsHome) {
    ai->iFleetStrength = 4;
    ai->rMainForceLocation[3] = D3DVECTOR(0, 1, 0);  // the player's gather points are placed
    for (float x : {150000.0f, 155000.0f}) Enemy(x);  // one sighting of 20 at 155000
    struct Unit {
        const char* what;
        float x;
        int action;
        bool fastDock;
        bool retreats;
    } units[] = {
        {"near home", 10000, 3, false, false},
        {"far, patrolling", 20000, 3, false, true},
        {"far, guarding", 20000, 1, false, false},
        {"far, fast-docking", 20000, 3, true, false},
        {"far, main force, sighting too far", 20000, 5, false, false},
        {"far, main force, sighting near", 90000, 5, false, true},
        {"far, attacking", 90000, 10, false, true},
        {"far, past attack", 90000, 11, false, false},
    };
    std::vector<cssShip*> ships;
    for (const Unit& u : units) {
        ships.push_back(Own(u.x, u.action));
        if (u.fastDock) ships.back()->prGiveMission(MISSION_FAST_DOCK, ships.back(), {}, {}, 0, 0);
    }
    P(0).vAISightingsTick(&threat.type);
    ASSERT_EQ(P(0).prAISightings.size(), 1u);
    for (size_t i = 0; i < ships.size(); ++i) {
        SCOPED_TRACE(units[i].what);
        EXPECT_EQ(Action(ships[i]) == 15, units[i].retreats);
        if (units[i].retreats) {
            EXPECT_EQ(ships[i]->pComputer->iGetDoctrine(), 9);
        }
    }
}

// Before a player's first gather points are placed (its builders' step
// places them later in its first tick), no unit stands far from them: a
// stronger sighting then sends no unit home, wherever it stands. Once they
// are placed, the unit far from them retreats.
TEST_F(Sightings, NoRetreatBeforeTheGatherPointsArePlaced) {
    ai->iFleetStrength = 4;
    for (float x : {150000.0f, 155000.0f}) Enemy(x);
    cssShip* far = Own(90000, 5);
    cssShip* patrol = Own(20000, 3);
    const int missions = far->iMissionCount();
    P(0).vAISightingsTick(&threat.type);
    ASSERT_EQ(P(0).prAISightings.size(), 1u);
    EXPECT_EQ(Action(far), 5);
    EXPECT_EQ(Action(patrol), 3);
    EXPECT_EQ(far->iMissionCount(), missions) << "no mission of its own was given";
    ai->rMainForceLocation[3] = D3DVECTOR(500, 0, 0);
    P(0).vAISightingsTick(&threat.type);
    EXPECT_EQ(Action(far), 15);
    EXPECT_EQ(Action(patrol), 15);
}

// A sighting the fleet can take: armed capital ships on strike duty near
// it are committed to converge on it (doctrine 0, action 9, its location
// their goal) and the fleet strength drops by what they bring.
TEST_F(Sightings, ASightingTheFleetCanTakeDrawsStrikeShips) {
    ai->iFleetStrength = 1000;
    Enemy(100000);
    Enemy(101000);  // a sighting worth 20 at 100000
    cssShip* striker = Own(0, 7);
    striker->pWeapon = std::make_unique<cssBodyWeapon>();
    striker->pWeapon->bHasWeapons = 1;
    cssShip* unarmed = Own(0, 7);
    P(0).vAISightingsTick(&threat.type);
    ASSERT_EQ(P(0).prAISightings.size(), 1u);
    EXPECT_EQ(Action(striker), 9);
    EXPECT_EQ(striker->pComputer->pAIOrder->rDest.x, 100000.0f);
    EXPECT_EQ(striker->pComputer->iGetDoctrine(), 0);
    EXPECT_EQ(Action(unarmed), 7);
    EXPECT_EQ(ai->iFleetStrength, 900);
}

// Two sightings the fleet can take in one tick and one strike ship: the
// first sighting weighed commits it, and the second is weighed with the
// ship already converging (its order read afresh): nothing is left to send
// to the second, which stays a threat, so a patrolling ship far from home
// retreats. The strike ship is sent once and the fleet strength drops once.
TEST_F(Sightings, AShipCommittedToOneSightingIsNotCountedForTheNext) {
    ai->iFleetStrength = 1000;
    ai->rMainForceLocation[3] = D3DVECTOR(0, 1, 0);  // the player's gather points are placed
    for (float x : {100000.0f, 101000.0f, -100000.0f, -101000.0f}) Enemy(x);
    cssShip* striker = Own(0, 7);
    striker->pWeapon = std::make_unique<cssBodyWeapon>();
    striker->pWeapon->bHasWeapons = 1;
    cssShip* patrol = Own(20000, 3);
    P(0).vAISightingsTick(&threat.type);
    ASSERT_EQ(P(0).prAISightings.size(), 2u);
    EXPECT_EQ(Action(striker), 9);
    EXPECT_EQ(striker->pComputer->pAIOrder->rDest.x, P(0).prAISightings[0].rLocation.x);
    EXPECT_EQ(ai->iFleetStrength, 900);
    EXPECT_EQ(Action(patrol), 15);
}

// What is left after the units already attacking it: at or below a fifth
// of the sighting it is nothing; nothing to send, and half of it or less
// left in the plan, it is nothing too.
TEST_F(Sightings, TheAssessmentOfASighting) {
    struct Case {
        const char* what;
        int value;
        int fleet;
        int attackers;  // own ships attacking (100 each), their goal the sighting
        int result;
    } cases[] = {
        {"beyond twice the fleet", 500, 200, 0, 500},
        {"answered by the attackers", 150, 1000, 2, -50},
        {"nothing to send", 150, 1000, 0, 150},
        {"nothing at all", 0, 1000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ai->iFleetStrength = c.fleet;
        std::vector<cssShip*> attackers;
        for (int i = 0; i < c.attackers; ++i) {
            attackers.push_back(Own(0, 10));
            attackers.back()->pComputer->pAIOrder->rDest = D3DVECTOR(100000, 0, 0);
        }
        stcSighting s;
        s.iFleetValue = c.value;
        s.rLocation = D3DVECTOR(100000, 0, 0);
        EXPECT_EQ(P(0).iAssessSighting(s), c.result);
        for (cssShip* a : attackers) P(0).iRemoveBody(a, 0);
    }
}

}  // namespace
