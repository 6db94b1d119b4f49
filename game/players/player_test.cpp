// The player table and record: allocation, viewing player, threat type,
// relations and teams, key bodies, heroes, pings, the per-tick update and
// the gather points, on small worlds made in code.
#include "game/players/playerworld_test_support.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/tables/combat.h"
#include "platform/fs/fs.h"

namespace {

using PlayersTable = PlayerWorld;

TEST_F(PlayersTable, AllocationBuildsRacesAndTeamsAndLoopsSeeOnlyThePlayersOfTheWorld) {
    struct Case {
        int players;
        int built;  // slots filled
    } cases[] = {{1, 2}, {2, 2}, {4, 4}, {8, 8}};
    for (const Case& c : cases) {
        vAllocate(c.players);
        int filled = 0;
        for (cssPlayer* p : aprPlayers) filled += p != nullptr;
        EXPECT_EQ(filled, c.built) << c.players;
        for (int i = 0; i < c.built; ++i) {
            EXPECT_EQ(P(i).iPlayerId, i);
            EXPECT_EQ(P(i).iRaceId, i % 2) << c.players << " players, player " << i;
            EXPECT_EQ(P(i).iTeamId, i % 2) << c.players << " players, player " << i;
            // Loops set the logo to the team: player 1 of a one-player world keeps its race's logo 0.
            const int logo = i < c.players ? P(i).iTeamId : 0;
            EXPECT_EQ(P(i).iLogo, logo) << c.players << " players, player " << i;
            EXPECT_STREQ(P(i).acPlayerName, ("Player " + std::to_string(i + 1)).c_str());
        }
        EXPECT_EQ(prViewingPlayer, aprPlayers[0]);
        vDestroyPlayers();
        EXPECT_EQ(prViewingPlayer, nullptr);
    }
    // A count from a file outside 1..8 is refused and changes nothing.
    ASSERT_TRUE(bSetNumPlayers(3, "test"));
    EXPECT_FALSE(bSetNumPlayers(0, "bad.plr"));
    EXPECT_FALSE(bSetNumPlayers(9, "bad.plr"));
    EXPECT_EQ(iNumPlayers, 3);
}

TEST_F(PlayersTable, TheConstructorAloneGivesPlayersFourToSevenTeamZero) {
    iNextPlayerNumber = 3;
    for (int id = 3; id < 8; ++id) {
        cssPlayer p(1);
        EXPECT_EQ(p.iPlayerId, id);
        EXPECT_EQ(p.iTeamId, id > 3 ? 0 : id);
        EXPECT_EQ(p.iLogo, 0);  // race 1
    }
    g_GameOptions.iSupportUnits = 47;
    g_GameOptions.iProbeSupport = 3;
    cssPlayer p(0);
    EXPECT_EQ(p.iLogo, 1);
    EXPECT_EQ(p.iSupportUnits, 47);
    EXPECT_EQ(p.iResearchUnits, 9);  // 47 x 0.2 truncated
    EXPECT_EQ(p.iProbeSupport, 3);
    EXPECT_EQ(p.aiSubDoctrine[9], 2);
}

TEST_F(PlayersTable, ANetworkGameViewsTheLocalPlayerAndMarksComputerSlots) {
    services.bNetwork = true;
    services.iLocal = 2;
    services.iNetCount = 3;
    services.computerSlots = {1};
    vAllocate(5);
    EXPECT_EQ(iViewingPlayer, 2);
    const int expected[5] = {0, 1, 0, 1, 1};  // slot 1 is a computer; 3 and 4 are beyond the game's players
    for (int i = 0; i < 5; ++i) EXPECT_EQ(P(i).bIsAI, expected[i]) << i;
    // Cycling never leaves the local player.
    vCycleViewingPlayer();
    EXPECT_EQ(iViewingPlayer, 2);
}

TEST_F(PlayersTable, CyclingWrapsAndKeepsACameraShotForThePlayerLeftBehind) {
    vAllocate(3);
    TestUnitType fighter{2, 75, 100, 0, 1, 1, 1};
    cssShip* current = Unit(fighter, P(1));
    P(1).vSetCurrentBody(current);
    services.selected.clear();
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        vCycleViewingPlayer();
        seen.push_back(iViewingPlayer);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    // The first visit to player 1 selects its current body; the second
    // restores the shot taken when the view left it.
    ASSERT_FALSE(services.selected.empty());
    EXPECT_EQ(services.selected.front(), current);
    ASSERT_EQ(services.restored.size(), 2u);  // players 0 and 1, coming back
    EXPECT_EQ(services.restored.back().second, 1);
    EXPECT_EQ(services.musicRaces, (std::vector<int>{0, 1, 0, 0, 1}));  // allocation, then each view
    P(1).vSetCurrentBody(nullptr);
}

TEST_F(PlayersTable, TheThreatTypeIsSeventyFiveOrTheLowestFromSeventyFiveUpOrTheFirst) {
    struct Case {
        const char* what;
        std::vector<int> ids;     // the race's unit type ids in list order; negative: hidden
        std::vector<bool> framed;
        int expected;  // index into ids, -1 none
    } cases[] = {
        {"75 ends the walk", {80, 75, 76}, {true, true, true}, 1},
        {"lower from 75 up replaces", {90, 80, 76, 77}, {true, true, true, true}, 2},
        {"below 75 never replaces", {20, 90, 80}, {true, true, true}, 0},
        {"unframed and hidden are skipped", {75, -75, 82}, {false, true, true}, 2},
        {"none", {75}, {false}, -1},
        {"empty race", {}, {}, -1},
    };
    for (const Case& c : cases) {
        RaceListsScope lists(3);
        std::vector<std::unique_ptr<TestUnitType>> types;
        for (size_t i = 0; i < c.ids.size(); ++i) {
            types.push_back(std::make_unique<TestUnitType>(2, c.ids[i] < 0 ? -c.ids[i] : c.ids[i], 1, 0, 1, 1, 1));
            if (c.ids[i] < 0) types.back()->type.iBeBuilt = 0;
            if (!c.framed[i]) types.back()->type.pFrame = nullptr;
            lists.vAddType(&types.back()->type);
        }
        cssPlayer p(3);
        EXPECT_EQ(p.prThreatUnitType, c.expected < 0 ? nullptr : &types[static_cast<size_t>(c.expected)]->type) << c.what;
        // Without a threat type every combat lookup gives 0.
        if (c.expected < 0 && !types.empty()) {
            EXPECT_EQ(p.iThreatValue(&types[0]->type), 0) << c.what;
        }
        // A player of a race without a threat type plays on: its updates run
        // with a unit of the race on its lists.
        if (c.expected < 0 && !types.empty()) {
            cssShip* ship = Unit(*types[0], p);
            p.vAddBodyTransform(ship);
            for (int t = 0; t < 5; ++t) p.vUpdate();
            p.iRemoveBody(ship, 0);
        }
    }
    // With one, the table's value of the pair.
    RaceListsScope lists(3);
    TestUnitType attacker{2, 80, 1, 0, 1, 1, 1}, threat{2, 75, 1, 0, 1, 1, 1};
    attacker.type.iCategory = threat.type.iCategory = 3;
    attacker.type.iIndex = 4;
    threat.type.iIndex = 9;
    lists.vAddType(&threat.type);
    cssPlayer p(3);
    const size_t cell = uTypePairCell(3, 4, 3, 9);
    ASSERT_LT(cell, kTypePairCells);
    const int32_t saved = g_aiCombatTable[cell];
    g_aiCombatTable[cell] = 321;
    EXPECT_EQ(p.iThreatValue(&attacker.type), 321);
    EXPECT_EQ(p.iThreatValue(nullptr), 0);
    g_aiCombatTable[cell] = saved;
}

class Relations : public PlayerWorld {
protected:
    TestUnitType fighter{2, 75, 100, 0, 1, 1, 1};
    TestUnitType keyType{4, 32, 100, 0, 1, 1, 1};
    TestUnitType baseType{4, 41, 100, 0, 1, 1, 1};
    cssShip* base[4] = {};
    cssShip* ship[4] = {};
    cssShip* key[4] = {};

    // Four players: 0 and 2 on team 0, 1 and 3 on team 1; player 2 is of
    // race 1, so team 0 has a research donor for player 3. Each player has
    // a ship, a key satellite and a base, filed in the base lists of the team.
    void vBuild() {
        vAllocate(4);
        P(2).iRaceId = 1;
        for (int i = 0; i < 4; ++i) {
            ship[i] = Unit(fighter, P(i));
            P(i).prShips.vPush(ship[i]);
            key[i] = Unit(keyType, P(i), TRANSFORMTYPE_SATELLITE);
            P(i).prSatellites.vPush(key[i]);
            base[i] = Unit(baseType, P(i), TRANSFORMTYPE_SATELLITE);
        }
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (P(i).iTeamId == P(j).iTeamId) P(i).prBases.vPush(base[j]);
    }
    static cssNode* Tree(std::vector<cssResearchNode*>& made, std::vector<std::pair<int, int>> flags) {
        cssNode* list = nullptr;
        int id = 1;
        for (auto [researchable, researched] : flags) {
            auto* n = new cssResearchNode;
            n->ID_RESEARCH = id++;
            n->bResearchable = researchable;
            n->bResearched = researched;
            vAppendResearchNode(list, n);
            made.push_back(n);
        }
        return list;
    }
};

TEST_F(Relations, AFriendAcrossTeamsTakesTheTeamItsDetectionItsDonorsResearchAndItsBases) {
    vBuild();
    std::vector<cssResearchNode*> own, donor;
    P(3).prResearchTree = Tree(own, {{1, 0}, {0, 0}, {1, 0}});
    P(2).prResearchTree = Tree(donor, {{1, 1}, {1, 0}, {1, 0}});
    P(3).prCurrentResearch = own[0];
    P(2).prCurrentResearch = donor[2];
    P(2).fResearchTime = 12.5f;
    cssBodyTransform* seen = ship[1];
    services.bodies = {seen, ship[0]};
    services.detected = {{seen, 3}};

    EXPECT_EQ(P(3).iSetRelation(&P(0), 0), 0);

    EXPECT_EQ(P(3).iTeamId, 0);
    EXPECT_EQ(P(3).abIsNeutral[0], 0);
    EXPECT_EQ(P(0).abIsNeutral[3], 0);
    // Detection: the whole new team (0 and 2) now sees what 3 saw; team 1 does not.
    EXPECT_EQ(services.detected, (std::set<std::pair<const cssBodyTransform*, int>>{{seen, 3}, {seen, 0}, {seen, 2}}));
    // Research: the running item is cancelled, the donor (player 2, race 1)
    // hands over its flags, done items complete, and its running item is
    // taken by id in player 3's own tree.
    EXPECT_EQ(services.cancelled, (std::vector<int>{1}));
    EXPECT_EQ(own[1]->bResearchable, 1);
    EXPECT_EQ(own[0]->bResearched, 1);
    EXPECT_EQ(services.completed, (std::vector<cssResearchNode*>{own[0]}));
    EXPECT_EQ(P(3).prCurrentResearch, own[2]);
    EXPECT_EQ(P(3).fResearchTime, 12.5f);
    EXPECT_EQ(P(3).bResearchOwner, 0);
    // Bases: 3 keeps its own and takes team 0's; player 1 loses 3's; 0 and 2 gain it.
    EXPECT_EQ(P(3).prBases.Snapshot(), (std::vector<cssBodyTransform*>{base[2], base[0], base[3]}));
    EXPECT_EQ(P(1).prBases.Snapshot(), (std::vector<cssBodyTransform*>{base[1]}));
    EXPECT_TRUE(P(0).prBases.bContains(base[3]));
    EXPECT_TRUE(P(2).prBases.bContains(base[3]));
    // Bodies: ships take the team, the key satellite keeps its own.
    EXPECT_EQ(ship[3]->iTeamId, 0);
    EXPECT_EQ(key[3]->iTeamId, 1);
    EXPECT_EQ(services.iDefendResets, 1);
}

TEST_F(Relations, FriendOrNeutralWithinATeamChangesOnlyTheFlags) {
    vBuild();
    services.bodies = {ship[1]};
    services.detected = {{ship[1], 2}};
    EXPECT_EQ(P(2).iSetRelation(&P(0), 1), 1);
    EXPECT_EQ(P(2).abIsNeutral[0], 1);
    EXPECT_EQ(P(0).abIsNeutral[2], 1);
    EXPECT_EQ(P(2).iTeamId, 0);
    EXPECT_EQ(services.detected.size(), 1u);
    EXPECT_EQ(P(2).prBases.iCount(), 2);
    EXPECT_TRUE(services.cancelled.empty());
    EXPECT_EQ(services.iDefendResets, 1);
}

TEST_F(Relations, AnEnemyTeammateMovesToTheNextFreeTeamWithItsOwnBases) {
    vBuild();
    g_GameOptions.flag_shared_ressources = 1;
    P(2).fResources = 300.0f;
    P(2).abIsNeutral[0] = P(0).abIsNeutral[2] = 1;
    EXPECT_EQ(P(2).iSetRelation(&P(0), 2), 2);
    EXPECT_EQ(P(2).iTeamId, 2);
    EXPECT_EQ(P(2).abIsNeutral[0], 0);
    EXPECT_EQ(P(0).abIsNeutral[2], 0);
    EXPECT_EQ(P(2).fResources, 0.0f);
    EXPECT_EQ(P(2).prBases.Snapshot(), (std::vector<cssBodyTransform*>{base[2]}));
    EXPECT_EQ(P(0).prBases.Snapshot(), (std::vector<cssBodyTransform*>{base[0]}));
    EXPECT_EQ(base[2]->iTeamId, 2);
    EXPECT_EQ(ship[2]->iTeamId, 2);
    EXPECT_EQ(key[2]->iTeamId, 2);
    EXPECT_EQ(services.iDefendResets, 1);
}

// A holder of what the teams were (the attacked-unit notice) trusts them
// while the team count stands: every way a team can change moves it, and
// reading a team does not.
TEST_F(Relations, EveryWayATeamChangesMovesTheTeamCountAndAReadDoesNot) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool moves;
    };
    const std::vector<Case> cases = {
        {"a read", [this] { EXPECT_EQ(static_cast<int>(P(2).iTeamId), P(2).iTeamId + 0); }, false},
        {"a comparison", [this] { EXPECT_FALSE(P(0).iTeamId == 7); }, false},
        {"a write", [this] { P(2).iTeamId = 3; }, true},
        {"a write of the same team", [this] { P(2).iTeamId = static_cast<int>(P(2).iTeamId); }, true},
        {"one team copied into another", [this] { P(1).iTeamId = P(0).iTeamId; }, true},
        {"two teams swapped", [this] { std::swap(P(1).iTeamId, P(2).iTeamId); }, true},
        {"an enemy teammate moving to a free team", [this] { P(2).iSetRelation(&P(0), 2); }, true},
        {"a player made", [] { cssPlayer made(0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vBuild();
        const uint64_t before = PlayerTeamId::uChanges();
        c.change();
        EXPECT_EQ(PlayerTeamId::uChanges() != before, c.moves);
    }
}

TEST_F(Relations, EnemyWithNoFreeTeamAndOutOfRangeRelations) {
    vBuild();
    P(2).iTeamId = 2;
    P(3).iTeamId = 3;  // teams 0..3 all in use; a fifth player joins team 0
    cssPlayer* fifth = aprPlayers[4] = new cssPlayer(0);
    ASSERT_TRUE(bSetNumPlayers(5, "test"));
    fifth->iTeamId = 0;
    fifth->abIsNeutral[0] = P(0).abIsNeutral[4] = 1;
    EXPECT_EQ(fifth->iSetRelation(&P(0), 2), 2);
    EXPECT_EQ(fifth->iTeamId, 0);
    EXPECT_EQ(fifth->abIsNeutral[0], 0);
    EXPECT_EQ(P(0).abIsNeutral[4], 0);
    EXPECT_EQ(P(0).prBases.iCount(), 2);
    EXPECT_EQ(services.iDefendResets, 0);  // not even the last step
    // Beyond 2: only the last step; below 0: nothing at all.
    P(1).iSetRelation(&P(0), 3);
    EXPECT_EQ(services.iDefendResets, 1);
    P(1).iSetRelation(&P(0), -1);
    EXPECT_EQ(services.iDefendResets, 1);
    EXPECT_EQ(P(1).iTeamId, 1);
}

TEST_F(Relations, StampingWritesOwnerTeamAndRaceIntoTheShips) {
    vBuild();
    ship[1]->iOwner = 7;
    ship[1]->iTeamId = 3;
    ship[1]->iRaceId = 4;
    P(1).vStampOwnership();
    EXPECT_EQ(ship[1]->iOwner, 1);
    EXPECT_EQ(ship[1]->iTeamId, 1);
    EXPECT_EQ(ship[1]->iRaceId, 1);
}

TEST_F(PlayersTable, KeyBodiesGoToTheLastMatchingSatelliteOfRaceAndTeam) {
    vAllocate(3);  // player 2: race 0, team 0
    TestUnitType keyType{4, 32, 100, 0, 1, 1, 1};
    TestUnitType other{4, 45, 100, 0, 1, 1, 1};
    cssShip* first = Unit(keyType, P(0), TRANSFORMTYPE_SATELLITE);
    cssShip* race1 = Unit(keyType, P(1), TRANSFORMTYPE_SATELLITE);
    cssShip* last = Unit(keyType, P(0), TRANSFORMTYPE_SATELLITE);
    cssShip* dead = Unit(keyType, P(0), TRANSFORMTYPE_SATELLITE);
    cssShip* notKey = Unit(other, P(0), TRANSFORMTYPE_SATELLITE);
    dead->bDestroy(false);
    services.satellites = {first, race1, last, dead, notKey};
    vAssignKeyBodies();
    EXPECT_EQ(P(0).prGetKeyBody(), last);
    EXPECT_EQ(P(2).prGetKeyBody(), last);  // one satellite, two players of race and team
    EXPECT_EQ(P(1).prGetKeyBody(), race1);
    EXPECT_EQ(P(0).prSatellites.Snapshot(), (std::vector<cssBodyTransform*>{last}));
    ASSERT_EQ(P(0).prBodyTransforms.size(), 1u);
    EXPECT_EQ(P(0).prBodyTransforms[0].pGet(), last);
    // Again: the old key bodies are taken out first, nothing doubles.
    vAssignKeyBodies();
    EXPECT_EQ(P(0).prSatellites.iCount(), 1);
    EXPECT_EQ(P(0).prBodyTransforms.size(), 1u);
    // A one-player world: player 1 is built but no loop sees it.
    vDestroyPlayers();
    vAllocate(1);
    vAssignKeyBodies();
    EXPECT_EQ(P(0).prGetKeyBody(), last);
    EXPECT_EQ(P(1).prGetKeyBody(), nullptr);
}

// Home ports their owners placed (filed as their satellites): the earlier
// match of the list stays filed as it was, the key body is listed once.
TEST_F(PlayersTable, KeyBodiesAmongTheOwnersFiledSatellitesLeaveTheirListsSound) {
    vAllocate(2);
    TestUnitType keyType{4, 32, 100, 0, 1, 1, 1};
    cssShip* older = Unit(keyType, P(0), TRANSFORMTYPE_SATELLITE);
    cssShip* newer = Unit(keyType, P(0), TRANSFORMTYPE_SATELLITE);
    P(0).vAddBodyTransform(older);
    P(0).vAddBodyTransform(newer);
    // The world's list is newest first: the older port is the last match.
    services.satellites = {newer, older};
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        vAssignKeyBodies();
        EXPECT_EQ(P(0).prGetKeyBody(), older);
        EXPECT_EQ(P(0).prSatellites.iCount(), 2);
        EXPECT_TRUE(P(0).prSatellites.bContains(newer));
        EXPECT_TRUE(P(0).prSatellites.bContains(older));
        EXPECT_EQ(P(0).prBodyTransforms.size(), 2u);
        std::vector<std::string> findings;
        EXPECT_TRUE(bAuditPlayerLists(&findings)) << (findings.empty() ? "" : findings.front());
    }
    // A player of the same race and team shares the port; the audit takes
    // the other owner of a key body as it is, and of no other body.
    P(1).iRaceId = P(0).iRaceId;
    P(1).iTeamId = P(0).iTeamId;
    vAssignKeyBodies();
    EXPECT_EQ(P(1).prGetKeyBody(), older);
    EXPECT_TRUE(bAuditPlayerLists());
    P(1).vAddToBodyTransforms(newer);
    std::vector<std::string> findings;
    EXPECT_FALSE(bAuditPlayerLists(&findings));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].find("has another owner"), std::string::npos) << findings[0];
}

TEST_F(PlayersTable, TheDefaultBodyIsTheGivenOneOrTheFirstLivingPlanetOfTheRace) {
    vAllocate(2);
    cssBody* planetOther = world.pAddMarker(TRANSFORMTYPE_SHIP, 100.0f, D3DVECTOR(0, 0, 0));
    cssBody* planetDead = world.pAddMarker(TRANSFORMTYPE_SHIP, 100.0f, D3DVECTOR(0, 0, 0));
    cssBody* planetOwn = world.pAddMarker(TRANSFORMTYPE_SHIP, 100.0f, D3DVECTOR(0, 0, 0));
    planetOther->iRaceId = 0;
    planetDead->iRaceId = planetOwn->iRaceId = 1;
    planetDead->bDestroy(false);
    services.planets = {planetOther, planetDead, planetOwn};
    P(1).vSetDefaultBody(nullptr);
    EXPECT_EQ(P(1).prGetDefaultBody(), planetOwn);
    P(1).vSetDefaultBody(planetOther);
    EXPECT_EQ(P(1).prGetDefaultBody(), planetOther);
    services.planets = {planetOther};
    P(1).vSetDefaultBody(nullptr);
    EXPECT_EQ(P(1).prGetDefaultBody(), nullptr);
}

class Heroes : public PlayerWorld {
protected:
    RaceListsScope lists{0};
    std::vector<std::unique_ptr<TestUnitType>> types;
    std::vector<std::unique_ptr<cssHero>> table;

    // A hero row of the race (id, level) and a hero design of a unit class linked to it.
    cssUnitType* HeroDesign(int id, int level, int unitClass) {
        table.push_back(std::make_unique<cssHero>());
        cssHero* h = table.back().get();
        std::snprintf(h->acName, sizeof h->acName, "Hero%d", id);
        h->iHeroId = id;
        h->iGroup = level;
        h->iIsAvailable = -1;
        lists.vAddHero(h);
        types.push_back(std::make_unique<TestUnitType>(unitClass, 80 + id, 100, 0, 1, 1, 1));
        types.back()->type.pHero = h;
        lists.vAddType(&types.back()->type);
        return &types.back()->type;
    }
    // The game stream's next draw in [a, b], without disturbing it.
    static int iPeek(int a, int b) {
        const int32_t seed = iGetRandomSeed();
        const int v = iGetRandomInt(a, b);
        vSetRandomSeed(seed);
        return v;
    }
};

TEST_F(Heroes, HeroesAreCopiedNewestFirstAndTheLevelIsOneDraw) {
    HeroDesign(1, 2, 2);
    HeroDesign(2, 5, 4);
    HeroDesign(3, 1, 2);
    cssPlayer p(0);
    const int expected = iPeek(0, 5);
    const int calls = iGetRandomCallCount();
    p.vInitHeroes();
    EXPECT_EQ(iGetRandomCallCount(), calls + 1);
    EXPECT_EQ(p.iHeroLevel, expected);
    ASSERT_EQ(p.prHeros.size(), 3u);
    EXPECT_EQ(p.prHeros[0]->iHeroId, 3);
    EXPECT_NE(p.prHeros[0].get(), table[2].get());  // a copy
    EXPECT_EQ(p.prFindHero(2)->iGroup, 5);
    EXPECT_EQ(p.prFindHeroByName("Hero1")->iHeroId, 1);
    EXPECT_EQ(p.prFindHeroByName("hero1"), nullptr);  // case counts
    EXPECT_EQ(p.prFindHero(9), nullptr);
}

TEST_F(Heroes, AnOfferDrawsAmongBuildableHeroesOfTheLevelPreferringAnotherClass) {
    cssUnitType* a = HeroDesign(1, 2, 2);
    cssUnitType* b = HeroDesign(2, 2, 4);
    cssUnitType* c = HeroDesign(3, 2, 4);
    cssUnitType* wrongLevel = HeroDesign(4, 1, 4);
    services.buildable = {a, b, c, wrongLevel};
    cssPlayer p(0);
    p.vInitHeroes();
    p.iHeroLevel = 2;
    p.iLastHeroClass = 2;
    // Another class than the last first: b and c (a is of class 2, the
    // fourth of another level).
    const int pick = iPeek(0, 1);
    p.vOfferHero();
    const int first = pick == 0 ? 2 : 3, second = pick == 0 ? 3 : 2;
    EXPECT_EQ(p.prFindHero(first)->iIsAvailable, 1);
    EXPECT_EQ(p.prFindHero(second)->iIsAvailable, -1);
    EXPECT_EQ(p.iLastHeroClass, 4);
    // Now a, the only one of another class.
    p.vOfferHero();
    EXPECT_EQ(p.prFindHero(1)->iIsAvailable, 1);
    EXPECT_EQ(p.iLastHeroClass, 2);
    p.vOfferHero();
    EXPECT_EQ(p.prFindHero(second)->iIsAvailable, 1);
    // Only heroes of the last class left but none unoffered: the walk
    // without the class rule finds none either, and nothing is drawn.
    const int calls = iGetRandomCallCount();
    p.vOfferHero();
    EXPECT_EQ(iGetRandomCallCount(), calls);
    EXPECT_EQ(p.prFindHero(4)->iIsAvailable, -1);
}

TEST_F(Heroes, WithOnlyTheLastClassLeftTheOfferTakesItAndUnbuildableHeroesAreNeverOffered) {
    cssUnitType* a = HeroDesign(1, 0, 2);
    HeroDesign(2, 0, 4);  // not buildable
    services.buildable = {a};
    cssPlayer p(0);
    p.vInitHeroes();
    ASSERT_EQ(p.iHeroLevel, 0);
    p.iLastHeroClass = 2;
    p.vOfferHero();
    EXPECT_EQ(p.prFindHero(1)->iIsAvailable, 1);
    EXPECT_EQ(p.prFindHero(2)->iIsAvailable, -1);
}

TEST_F(PlayersTable, PingsStayPackedAndReleaseTheirBodies) {
    vAllocate(2);
    cssBody* nav = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 10.0f, D3DVECTOR(0, 0, 0));
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, D3DVECTOR(0, 0, 0));
    cssPlayer& p = P(0);
    const int refs = rock->iRefCount;
    for (int i = 0; i < kPlayerMaxPings; ++i)
        ASSERT_NE(p.prAddPing(0, i % 2 ? rock : nav, D3DVECTOR(0, 0, 0), static_cast<uint32_t>(i)), nullptr);
    EXPECT_EQ(p.prAddPing(0, rock, D3DVECTOR(0, 0, 0), 99), nullptr);  // a 21st makes nothing
    EXPECT_EQ(rock->iRefCount, refs);  // pings hold their bodies weakly
    p.vRemovePingsOf(nav);
    ASSERT_EQ(p.iNumPings, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p.aprPings[i]->iColor, static_cast<uint32_t>(2 * i + 1));
    EXPECT_EQ(p.aprPings[10], nullptr);
    EXPECT_EQ(services.pingMarksCleared.size(), 10u);
    p.vClearPings();
    EXPECT_EQ(p.iNumPings, 0);
    EXPECT_EQ(rock->iRefCount, refs);
    EXPECT_EQ(services.pingMarksCleared.size(), 10u);  // only nav points carry a mark
}

TEST_F(PlayersTable, APingsPhaseRunsInThirtySecondsAndADeadBodysPingGoes) {
    vAllocate(1);
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, D3DVECTOR(0, 0, 0));
    cssBody* doomed = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, D3DVECTOR(0, 0, 0));
    cssPlayer& p = P(0);
    P(0).iSupportUnits = 100;
    stcPing* ping = p.prAddPing(0, rock, D3DVECTOR(0, 0, 0), 1);
    p.prAddPing(0, doomed, D3DVECTOR(0, 0, 0), 2);
    doomed->bDestroy(false);
    std::vector<float> phases;
    for (int t = 0; t < 34; ++t) {
        p.vUpdate();
        phases.push_back(ping->fAnimProgress);
    }
    EXPECT_EQ(p.iNumPings, 1);
    EXPECT_EQ(phases[0], 1.0f / 32.0f);
    EXPECT_EQ(phases[31], 1.0f);     // 32/32 has not passed 1.0
    EXPECT_EQ(phases[32], 0.0f);     // 33/32 has
    EXPECT_EQ(phases[33], 1.0f / 32.0f);
}

TEST_F(PlayersTable, TheTickTakesASupportDeficitFromSpiesFirst) {
    struct Case {
        int spies, research, missing, expectSpies, expectResearch;
    } cases[] = {{5, 10, 3, 2, 10}, {2, 10, 3, 0, 9}, {1, 2, 5, 0, 0}, {4, 4, 0, 4, 4}};
    vAllocate(1);
    TestUnitType heavy{4, 90, 100, 0, 1, 1, 1};
    heavy.type.iSU = 3;
    cssPlayer& p = P(0);
    p.iNextSuBack = 1000000;
    p.prShips.vPush(Unit(heavy, p));
    for (const Case& c : cases) {
        p.iSupportUnits = c.spies + c.research + 3 - c.missing;
        p.iSpyUnits = c.spies;
        p.iResearchUnits = c.research;
        p.vUpdate();
        EXPECT_EQ(p.iSpyUnits, c.expectSpies) << c.spies << "/" << c.research;
        EXPECT_EQ(p.iResearchUnits, c.expectResearch) << c.spies << "/" << c.research;
    }
}

TEST_F(PlayersTable, TheTickRunsItsStepsInOrderAndHonoursTheSwitches) {
    vAllocate(1);
    cssPlayer& p = P(0);
    p.iSupportUnits = 10;
    services.iTick = 0;
    p.vUpdate();
    EXPECT_EQ(services.calls, (std::vector<std::string>{"spies", "research", "events", "sightings"}));
    services.calls.clear();
    g_BodyTuning.bSkipSightings = 1;
    p.vUpdate();
    EXPECT_EQ(services.calls, (std::vector<std::string>{"spies", "research", "events"}));
    services.calls.clear();
    g_BodyTuning.bStopPlayerUpdates = 1;
    p.iSpyUnits = 20;  // the balance still runs
    p.iResearchUnits = 2;
    p.iDeadUnits = 0;
    p.vUpdate();
    EXPECT_TRUE(services.calls.empty());
    EXPECT_EQ(p.iSpyUnits, 8);
}

TEST_F(PlayersTable, ADeadSupportUnitComesBackAfterOneDrawnWait) {
    vAllocate(1);
    cssPlayer& p = P(0);
    p.iSupportUnits = 10;
    p.iDeadUnits = 1;
    p.fSuSpeedUp = 0.5f;  // waits 50 to 500 ticks
    services.iTick = 40;
    p.iNextSuBack = 41;
    p.vUpdate();
    EXPECT_EQ(p.iDeadUnits, 1);  // not yet
    services.iTick = 41;
    const int32_t seed = iGetRandomSeed();
    const int wait = iGetRandomInt(50, 500);
    vSetRandomSeed(seed);
    p.vUpdate();
    EXPECT_EQ(p.iDeadUnits, 0);
    EXPECT_EQ(p.iNextSuBack, 41 + wait);
    services.iTick = p.iNextSuBack;
    p.vUpdate();
    EXPECT_EQ(p.iDeadUnits, 0);  // never below 0
    // Scenario edit mode: no draw, no return.
    g_Settings.Scenario.flag_scenario_edit_mode = 1;
    p.iDeadUnits = 2;
    services.iTick = p.iNextSuBack;
    const int calls = iGetRandomCallCount();
    p.vUpdate();
    g_Settings.Scenario.flag_scenario_edit_mode = 0;
    EXPECT_EQ(p.iDeadUnits, 2);
    EXPECT_EQ(iGetRandomCallCount(), calls);
}

TEST_F(PlayersTable, AGroupThatEmptiesPostsEventFiftySix) {
    vAllocate(1);
    cssPlayer& p = P(0);
    p.iSupportUnits = 10;
    p.iNextSuBack = 1000000;
    services.groupCounts = {0, 3, 2, 0, 0, 0, 0, 0, 0, 0};
    services.groupAfter = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    p.vUpdate();
    EXPECT_EQ(services.postedEvents, (std::vector<std::vector<int>>{{56, 0, 1}}));
    p.vRefreshGroups();
    EXPECT_EQ(services.postedEvents.size(), 1u);
}

TEST_F(PlayersTable, TheGatherPointFollowsTheAIOrdersRole) {
    vAllocate(1);
    TestUnitType capital{4, 90, 100, 0, 1, 1, 1};
    TestUnitType small{2, 75, 100, 0, 1, 1, 1};
    stcAIState ai;
    for (int i = 0; i < 8; ++i) ai.rMainForceLocation[i] = D3DVECTOR(static_cast<float>(i), 0, 0);
    cssShip* big = Unit(capital, P(0));
    cssShip* fighter = Unit(small, P(0));
    ASSERT_TRUE(big->pComputer && fighter->pComputer);
    struct Case {
        cssShip* body;
        int typeBuilt;  // -2: no order record
        float x;        // the expected entry (-1: the zero vector)
    } cases[] = {{nullptr, -2, 3}, {big, -2, 3}, {big, -1, -1}, {big, 6, 6}, {big, 2, 5}, {fighter, 2, 3}, {fighter, 7, 7}};
    for (const Case& c : cases) {
        if (c.body) {
            c.body->pComputer->pAIOrder.reset();
            if (c.typeBuilt != -2) {
                c.body->pComputer->pAIOrder.reset(new stcAIOrder);
                c.body->pComputer->pAIOrder->iTypeBuilt = c.typeBuilt;
            }
        }
        D3DVECTOR out{9, 9, 9};
        ai.vGetGatherPoint(out, c.body);
        EXPECT_EQ(out.x, c.x < 0 ? 0.0f : c.x) << c.typeBuilt;
    }
    D3DVECTOR out{};
    ai.vGetAIPoint(out, 4);
    EXPECT_EQ(out.x, 4.0f);
    big->pComputer->pAIOrder.reset();
    fighter->pComputer->pAIOrder.reset();
}

TEST_F(PlayersTable, TheResearchDumpWritesBothFilesIntoTheTemporaryFolderWhole) {
    char saved[sizeof g_Settings.tmp_directory];
    std::memcpy(saved, g_Settings.tmp_directory, sizeof saved);
    const std::string folder = ::testing::TempDir() + "players_dump";
    qel::fs::makeDirectories(folder);
    std::snprintf(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, "%s", folder.c_str());
    vAllocate(1);
    std::vector<cssResearchNode*> made;
    auto* item = new cssResearchNode;
    item->ID_RESEARCH = 7;
    vAppendResearchNode(P(0).prResearchTree, item);
    g_BodyTuning.bDumpResearchTrees = 1;
    vDestroyPlayers();
    g_BodyTuning.bDumpResearchTrees = 0;
    std::memcpy(g_Settings.tmp_directory, saved, sizeof saved);
    std::string text;
    ASSERT_TRUE(qel::fs::readTextFile(folder + "/default.rst", text));
    EXPECT_NE(text.find(" Players: "), std::string::npos);
    ASSERT_TRUE(qel::fs::readTextFile(folder + "/restree.txt", text));
    EXPECT_EQ(aprPlayers[0], nullptr);
    EXPECT_EQ(aprPlayers[1], nullptr);
}

}  // namespace
