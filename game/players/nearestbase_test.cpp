// The players' searches: the nearest base that can take a unit in, and the
// nearest body of a kind and unit type, over a world of carriers made in code.
#include <gtest/gtest.h>

#include <vector>

#include "game/behaviour/fastdock.h"
#include "game/behaviour/missionclasses.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/asteroidcluster.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/playercomputer.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/sensors.h"
#include "game/players/launch.h"
#include "game/players/nearestbase.h"
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/players/seams.h"
#include "game/world/testing/carrierworld.h"

namespace {

class NearestBase : public ::testing::Test, protected CarrierWorld {
protected:
    TestUnitType builderType{SHIP_CAPITAL, 34, 3000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    TestUnitType bomberType{4, 57, 900.0f, 1.0f, 2.0f, 1.0f, 20.0f};
    cssBodyModel plainModel;  // no doors: no interior
    cssShip* S;

    // The fixture's carrier stands at the origin; S 1000 ahead of it.
    NearestBase() : CarrierWorld(CarrierSpec()) {
        world.bFeedSound = false;
        plainModel.name = "plain";
        plainModel.fRadius = 20.0f;
        S = Fighter(D3DVECTOR(0, 0, 1000));
    }
    cssShip* Carrier(const D3DVECTOR& at, int owner = 0) {
        return world.pAddShip(&carrierModel, &carrierType.type, owner, at, at + D3DVECTOR(0, 0, 1));
    }
};

TEST_F(NearestBase, TheNearestFinishedCarrierOfTheOwnerThatTakesTheUnitIn) {
    cssShip* near = Carrier(D3DVECTOR(0, 0, 1400));
    EXPECT_EQ(Players_prFindNearestBase(S, true), near);
    // Each case makes the nearer carrier unfit; the one at the origin remains.
    struct Case {
        const char* what;
        void (*spoil)(cssShip* near);
    } cases[] = {
        {"under construction", [](cssShip* c) { c->pComputer->fUpgradeProgress = 0.5f; }},
        {"another player's", [](cssShip* c) { c->iOwner = 1; }},
        {"destroyed", [](cssShip* c) { c->bDestroy(false); }},
    };
    for (const Case& c : cases) {
        cssShip* spoilt = Carrier(D3DVECTOR(0, 0, 1300));
        ASSERT_EQ(Players_prFindNearestBase(S, true), spoilt) << c.what;
        ASSERT_NE(spoilt->pComputer, nullptr);
        c.spoil(spoilt);
        EXPECT_EQ(Players_prFindNearestBase(S, true), near) << c.what;
    }
    // A ship without an interior is no base, however near.
    world.pAddShip(&plainModel, &carrierType.type, 0, D3DVECTOR(0, 0, 1050), D3DVECTOR(0, 0, 1100));
    EXPECT_EQ(Players_prFindNearestBase(S, false), near);
    // A carrier does not dock at itself, and nobody finds a base of nobody.
    EXPECT_EQ(Players_prFindNearestBase(near, false), carrier);
    EXPECT_EQ(Players_prFindNearestBase(nullptr, false), nullptr);
}

TEST_F(NearestBase, AUnitOfClassFourGoesToItsBuilderShipOnceItIsBuilt) {
    cssShip* bomber = Ship(bomberType, D3DVECTOR(2000, 0, 0), D3DVECTOR(0, 0, 1));
    // The builder has no interior; it counts only for units of class 4.
    cssShip* builder =
        world.pAddShip(&plainModel, &builderType.type, 0, D3DVECTOR(2000, 0, 300), D3DVECTOR(2000, 0, 400));
    EXPECT_EQ(Players_prFindNearestBase(bomber, true), builder);
    EXPECT_EQ(Players_prFindNearestBase(Fighter(D3DVECTOR(2000, 0, 100)), true), carrier);
    ASSERT_NE(builder->pComputer, nullptr);
    builder->pComputer->fUpgradeProgress = 0.25f;
    EXPECT_EQ(Players_prFindNearestBase(bomber, true), carrier);
}

TEST_F(NearestBase, TheNearestBodyOfAKindAndTypeWithTheOwnerRestriction) {
    world.players[1].iTeamId = 0;  // player 1 is player 0's teammate
    cssShip* mateBuilder =
        world.pAddShip(&plainModel, &builderType.type, 1, D3DVECTOR(0, 0, 1100), D3DVECTOR(0, 0, 1200));
    cssShip* mateFighter = Fighter(D3DVECTOR(0, 0, 900), 1);
    // From the carrier: unit type 34 accepts a teammate's builder; other
    // types only the owner's own unless unrestricted.
    EXPECT_EQ(Players_prFindNearestBody(carrier, TRANSFORMTYPE_SHIP, 34, true), mateBuilder);
    EXPECT_EQ(Players_prFindNearestBody(carrier, TRANSFORMTYPE_SHIP, LIGHT_FIGHTER, true), S);
    EXPECT_EQ(Players_prFindNearestBody(carrier, TRANSFORMTYPE_SHIP, LIGHT_FIGHTER, false), mateFighter);
    mateFighter->bDestroy(false);
    EXPECT_EQ(Players_prFindNearestBody(carrier, TRANSFORMTYPE_SHIP, LIGHT_FIGHTER, false), S);
    // Of a kind nobody is: none.
    EXPECT_EQ(Players_prFindNearestBody(carrier, TRANSFORMTYPE_CHARACTER, -1, false), nullptr);
    EXPECT_EQ(Players_prFindNearestBody(nullptr, TRANSFORMTYPE_SHIP, -1, false), nullptr);
}

// The computer player's own builder ship: a teammate's type 34, however
// near, is not its own; its own type 35 is taken before any type 36.
TEST_F(NearestBase, TheOwnBuilderShipIsNeverATeammates) {
    world.players[1].iTeamId = 0;
    TestUnitType builder2{SHIP_CAPITAL, SHIPYARD2, 3000.0f, 0.0f, 3.0f, 1.0f, 20.0f};
    TestUnitType builder3{SHIP_CAPITAL, SHIPYARD3, 3000.0f, 0.0f, 3.0f, 1.0f, 20.0f};
    cssShip* mate = world.pAddShip(&plainModel, &builderType.type, 1, D3DVECTOR(0, 0, 1100), D3DVECTOR(0, 0, 1200));
    EXPECT_EQ(Players_prFindBuilderShip(carrier), mate) << "a restricted search of type 34 takes a teammate's";
    EXPECT_EQ(Players_prFindOwnBuilderShip(carrier, 0), nullptr);
    cssShip* own3 = world.pAddShip(&plainModel, &builder3.type, 0, D3DVECTOR(0, 0, 1300), D3DVECTOR(0, 0, 1400));
    EXPECT_EQ(Players_prFindOwnBuilderShip(carrier, 0), own3);
    cssShip* own2 = world.pAddShip(&plainModel, &builder2.type, 0, D3DVECTOR(0, 0, 5000), D3DVECTOR(0, 0, 5100));
    EXPECT_EQ(Players_prFindOwnBuilderShip(carrier, 0), own2) << "type 35 before 36, however far";
    EXPECT_EQ(Players_prFindOwnBuilderShip(carrier, 1), mate);
    EXPECT_EQ(Players_prFindOwnBuilderShip(nullptr, 0), nullptr);
}

// A rock of the class holding the resources, known to team 0 unless hidden.
class BodySearches : public NearestBase {
protected:
    TestUnitType rockType{WORLD_OBJECT, IS_ASTEROID, 500.0f, 0.0f, 0.0f, 0.0f, 100.0f};
    cssBodyModel rockModel;
    cssPlayer& me = *Players_prPlayer(0);
    int savedFastDocking = g_Simulation.bFastDocking;

    cssBodyModel midRockModel, bigRockModel;

    BodySearches() {
        rockModel.name = "rock";
        rockModel.fRadius = 30.0f;
        midRockModel.name = "midrock";
        midRockModel.fRadius = 100.0f;
        bigRockModel.name = "bigrock";
        bigRockModel.fRadius = 200.0f;
    }
    ~BodySearches() override { g_Simulation.bFastDocking = savedFastDocking; }
    cssAsteroid* Rock(const D3DVECTOR& at, int kind, float resources, bool known = true, int owner = -1) {
        auto* a = new cssAsteroid(&rockModel, &rockType.type, at, D3DVECTOR(0, 0, 0), nullptr, nullptr);
        a->iAsteroidClass = kind;
        a->vSetResources(resources);
        a->iOwner = owner;
        a->iTeamId = owner < 0 ? -1 : owner;
        if (known) a->uDetection |= 3u;
        return a;
    }
};

// Over a list of two resource rocks holding 50 and 150 with a minimum of
// 100: the first rock holding anything is taken while nothing else is,
// and a rock above the minimum replaces it only when strictly nearer.
TEST_F(BodySearches, AnAsteroidAboveTheMinimumReplacesTheFallbackOnlyWhenNearer) {
    struct Case {
        const char* what;
        float poorZ, richZ;  // distances from the reference S (at z 1000)
        bool richFirst;
        bool richKnown;
        float poorResources;
        const char* expected;  // "poor", "rich" or "none"
    } cases[] = {
        {"equal distance, poor first", 3000, 3000, false, true, 50, "poor"},
        {"rich nearer", 3000, 2000, false, true, 50, "rich"},
        {"rich farther", 2000, 3000, false, true, 50, "poor"},
        {"equal distance, rich first", 3000, 3000, true, true, 50, "rich"},
        {"rich unknown to the team", 3000, 2000, false, false, 50, "poor"},
        {"poor rock empty", 2000, 3000, false, true, 0, "rich"},
        {"nothing known holds anything", 2000, 3000, false, false, 0, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cssAsteroid* poor = Rock(D3DVECTOR(0, 0, 1000 + c.poorZ), cssAsteroid::RESOURCES, c.poorResources);
        cssAsteroid* rich = Rock(D3DVECTOR(0, 0, 1000 + c.richZ), cssAsteroid::RESOURCES, 150, c.richKnown);
        const std::vector<cssBodyTransform*> list =
            c.richFirst ? std::vector<cssBodyTransform*>{rich, poor} : std::vector<cssBodyTransform*>{poor, rich};
        cssBodyTransform* found =
            me.prFindAsteroid(S, TRANSFORMTYPE_ASTEROID, cssAsteroid::RESOURCES, -1, false, 100.0f, -1, &list);
        const std::string name = found == poor ? "poor" : found == rich ? "rich" : "none";
        EXPECT_EQ(name, c.expected);
        // Only resource rocks are looked at, and only for the asteroid kind.
        EXPECT_EQ(me.prFindAsteroid(S, TRANSFORMTYPE_ASTEROID, cssAsteroid::MINE, -1, false, 0.0f, -1, &list), nullptr);
        EXPECT_EQ(me.prFindAsteroid(S, TRANSFORMTYPE_SHIP, cssAsteroid::RESOURCES, -1, false, 0.0f, -1, &list),
                  nullptr);
        poor->bDestroy(false);
        rich->bDestroy(false);
    }
}

// With the restrict flag a rock must be the reference owner's or its
// team's; the nearest resource rock of the world is any rock's.
TEST_F(BodySearches, TheRestrictFlagKeepsToTheOwnersRocks) {
    cssAsteroid* foreign = Rock(D3DVECTOR(0, 0, 1500), cssAsteroid::RESOURCES, 500, true, 1);
    cssAsteroid* own = Rock(D3DVECTOR(0, 0, 4000), cssAsteroid::RESOURCES, 500, true, 0);
    const std::vector<cssBodyTransform*> list{foreign, own};
    EXPECT_EQ(me.prFindAsteroid(S, TRANSFORMTYPE_ASTEROID, cssAsteroid::RESOURCES, -1, true, 100.0f, -1, &list), own);
    EXPECT_EQ(me.prFindAsteroid(S, TRANSFORMTYPE_ASTEROID, cssAsteroid::RESOURCES, -1, false, 100.0f, -1, &list),
              foreign);
    EXPECT_EQ(me.prFindNearestAsteroid(S), foreign);
    EXPECT_EQ(me.prFindNearestAsteroid(nullptr), nullptr);
}

// The habitat walk starts after the current body and wraps once: the only
// habitat comes back to itself; without one there is none.
// A scan looks over a cluster's pieces that the player has not scanned and
// that are of at least the size class asked (0 below radius 45, 1 below
// 150, else 2), and takes the nearest. Seeing a piece is not scanning it.
TEST_F(BodySearches, TheScanTargetIsTheNearestUnscannedPieceOfTheSizeAsked) {
    auto* cluster = new cssAsteroidCluster(&rockModel, nullptr, D3DVECTOR(0, 0, 5000), nullptr);
    auto piece = [&](const cssBodyModel& model, float z, bool scanned) {
        auto* a = new cssAsteroid(&model, &rockType.type, D3DVECTOR(0, 0, z), D3DVECTOR(0, 0, 0), nullptr, nullptr);
        if (scanned) a->aiScanned[me.iPlayerId] = 1;
        cluster->vAddMember(a, D3DVECTOR(0, 0, z - 5000.0f));
        return a;
    };
    cssAsteroid* small = piece(rockModel, 1100.0f, false);
    piece(midRockModel, 1150.0f, true);  // scanned: nothing to scan
    cssAsteroid* mid = piece(midRockModel, 1300.0f, false);
    cssAsteroid* big = piece(bigRockModel, 1400.0f, false);
    ASSERT_FLOAT_EQ(big->fRadiusMax, 200.0f);
    const struct {
        int minimum;
        cssBodyTransform* expected;
    } cases[] = {{0, small}, {1, mid}, {2, big}, {3, nullptr}};
    for (const auto& c : cases) EXPECT_EQ(me.prFindScanTarget(S, cluster, c.minimum), c.expected) << c.minimum;
    // A piece the team sees, or that another player scanned, is still to scan.
    mid->uDetection |= 3u;
    mid->aiScanned[(me.iPlayerId + 1) % 8] = 1;
    EXPECT_EQ(me.prFindScanTarget(S, cluster, 1), mid);
    // Only a cluster has pieces to scan.
    EXPECT_EQ(me.prFindScanTarget(S, big, 0), nullptr);
}

// The autoscan's search passes over the rocks the player has scanned, so a
// scan goes on to the next rock rather than back to the one just done; a
// rock the team only sees is still foreign ground to scan.
TEST_F(BodySearches, TheNearestForeignRockSkipsWhatThePlayerHasScanned) {
    cssAsteroid* near = Rock(D3DVECTOR(0, 0, 1500), cssAsteroid::RESOURCES, 500, true, 1);
    cssAsteroid* far = Rock(D3DVECTOR(0, 0, 4000), cssAsteroid::RESOURCES, 500, false, 1);
    EXPECT_EQ(me.prFindNearestForeignAsteroid(S, false, false, 0.0f, 0, 0, 0), near);
    near->aiScanned[me.iPlayerId] = 1;
    EXPECT_EQ(me.prFindNearestForeignAsteroid(S, false, false, 0.0f, 0, 0, 0), far);
    far->aiScanned[me.iPlayerId] = 1;
    EXPECT_EQ(me.prFindNearestForeignAsteroid(S, false, false, 0.0f, 0, 0, 0), nullptr);
}

// Effects whose debris holds the artifact pairs and the material the test
// gives it.
struct DebrisEffects : BodyEffects {
    std::vector<std::pair<const cssBodyTransform*, std::pair<int32_t, int32_t>>> pairs;
    std::vector<std::pair<const cssBodyTransform*, float>> materials;
    template <class Value>
    static const Value* pOf(const std::vector<std::pair<const cssBodyTransform*, Value>>& list,
                            const cssBodyTransform* debris) {
        for (const auto& [d, value] : list)
            if (d == debris) return &value;
        return nullptr;
    }
    bool bGetDebrisArtifact(const cssBodyTransform* debris, int32_t* size, int32_t* type) override {
        const std::pair<int32_t, int32_t>* pair = pOf(pairs, debris);
        if (!pair) return false;
        *size = pair->first;
        *type = pair->second;
        return true;
    }
    bool bGetDebrisMaterial(const cssBodyTransform* debris, float* material) override {
        const float* m = pOf(materials, debris);
        if (!m) return false;
        *material = *m;
        return true;
    }
};

// The debris a unit salvages an artifact from: the nearest living piece the
// player knows whose two material words (the artifact's technology pair)
// are both set. How much material or strength a piece has left decides
// nothing.
TEST_F(BodySearches, TheNearestDebrisIsTheNearestKnownPieceHoldingAnArtifact) {
    DebrisEffects effects;
    qel::Installed<BodyEffects>::Scope effectsScope{&effects};
    auto piece = [&](float z, int32_t size, int32_t type, bool known, float strength) {
        cssBody* d = world.pAddMarker(TRANSFORMTYPE_PARTICLE_DEBRIS, 5.0f, D3DVECTOR(0, 0, z));
        if (known) d->iFogowar |= 3u << (2 * me.iTeamId);
        d->fDebrisStrength = strength;
        effects.pairs.push_back({d, {size, type}});
        return d;
    };
    cssBody* holder = piece(1400.0f, 3, 4, true, 0.0f);
    piece(1050.0f, -1, -1, true, 500.0f);  // much material, no artifact
    piece(1030.0f, 2, 1, false, 0.0f);     // not known to the player
    piece(1020.0f, 5, -1, true, 0.0f);     // one word only
    piece(1010.0f, -1, 7, true, 0.0f);
    EXPECT_EQ(me.prFindNearestDebris(S), holder);
    EXPECT_EQ(Players_Computer().prFindNearestDebris(S), holder) << "the units reach it through their owner";
    cssBody* nearer = piece(1200.0f, 0, 0, true, 0.0f);
    EXPECT_EQ(me.prFindNearestDebris(S), nearer) << "technology pair 0, 0 is an artifact";
    nearer->bDestroy(false);
    EXPECT_EQ(me.prFindNearestDebris(S), holder) << "a destroyed piece is passed over";
    EXPECT_EQ(me.prFindNearestDebris(nullptr), nullptr);
}

// A search for debris by kind: a piece must hold material, nobody of
// another team may hide at it, and the material the searching owner's
// salvage ships (cargo ships picking it up) have room for is spoken for: a
// piece with less than nothing left is passed over, one with exactly
// nothing left is not. Each case puts one piece 100 before the reference
// and an open piece 1000 before it.
TEST_F(BodySearches, DebrisByKindHoldsMaterialNobodyHidesAtOrHasTaken) {
    DebrisEffects effects;
    qel::Installed<BodyEffects>::Scope effectsScope{&effects};
    TestUnitType cargoType{SHIP_MINING, CARGO1, 300.0f, 0.0f, 3.0f, 1.0f, 20.0f};
    cargoType.frame.fCargoCapacity = 100.0f;
    struct Salvager {
        int owner;
        float load;
        bool atFar;  // picks up the far piece instead
    };
    struct Case {
        const char* what;
        float material;
        int hider;  // the player whose ship hides at the near piece; -1 none
        std::vector<Salvager> salvagers;
        bool nearFound;
    };
    const Case cases[] = {
        {"a piece holding material", 50.0f, -1, {}, true},
        {"a piece holding nothing", 0.0f, -1, {}, false},
        {"another team hides at it", 50.0f, 1, {}, false},
        {"the own team hides at it", 50.0f, 0, {}, true},
        {"two salvage ships take more than it holds", 150.0f, -1, {{0, 0.0f, false}, {0, 0.0f, false}}, false},
        {"two salvage ships take exactly what it holds", 200.0f, -1, {{0, 0.0f, false}, {0, 0.0f, false}}, true},
        {"a loaded salvage ship has less room", 150.0f, -1, {{0, 0.0f, false}, {0, 60.0f, false}}, true},
        {"another player's salvage ship", 50.0f, -1, {{1, 0.0f, false}}, true},
        {"a salvage ship at another piece", 50.0f, -1, {{0, 0.0f, true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        effects.materials.clear();
        auto piece = [&](float z, float material) {
            cssBody* d = world.pAddMarker(TRANSFORMTYPE_PARTICLE_DEBRIS, 5.0f, D3DVECTOR(0, 0, z));
            d->fDebrisStrength = 1000.0f;  // what the salvage orders plan by
            effects.materials.push_back({d, material});
            return d;
        };
        cssBody* farPiece = piece(2000.0f, 10.0f);
        cssBody* nearPiece = piece(1100.0f, c.material);
        std::vector<cssBodyTransform*> made{farPiece, nearPiece};
        if (c.hider >= 0) {
            cssShip* hider = Fighter(D3DVECTOR(0, 500, 1100), c.hider);
            hider->prGiveMission(MISSION_HIDE, nearPiece, nearPiece);
            ASSERT_EQ(Mission_pHidingPlace(hider), nearPiece);
            made.push_back(hider);
        }
        for (const Salvager& v : c.salvagers) {
            cssBody* at = v.atFar ? farPiece : nearPiece;
            cssShip* ship = Ship(cargoType, D3DVECTOR(0, -500, 1100), D3DVECTOR(0, 0, 1), v.owner);
            ship->frameStats[0].ResourcesOnBoard = v.load;
            ship->prGiveMission(MISSION_HARVEST, at);
            const cssOrder* order = ship->prFindOrder(ORDER_PICK_UP_DEBRIS_RESOURCES);
            ASSERT_NE(order, nullptr);
            ASSERT_EQ(order->prFindCommand(COMMAND_PICK_UP_RESOURCES)->prGetTarget(), at);
            made.push_back(ship);
        }
        EXPECT_EQ(Players_prFindNearestBody(S, TRANSFORMTYPE_PARTICLE_DEBRIS, -1, false),
                  c.nearFound ? nearPiece : farPiece);
        for (cssBodyTransform* b : made) b->bDestroy(false);
    }
}

TEST_F(BodySearches, TheNextHabitatWrapsOnceAroundThePlayersBodies) {
    me.vSetCurrentBody(carrier);
    EXPECT_EQ(me.prNextHabitat(), carrier);
    me.vSetCurrentBody(S);
    EXPECT_EQ(me.prNextHabitat(), carrier);
    carrier->pComputer->fUpgradeProgress = 0.5f;  // not finished: no habitat
    EXPECT_EQ(me.prNextHabitat(), nullptr);
    carrier->pComputer->fUpgradeProgress = 1.0f;
    cssShip* second = Carrier(D3DVECTOR(0, 0, 9000));
    me.vSetCurrentBody(carrier);
    EXPECT_EQ(me.prNextHabitat(), second);
    me.vSetCurrentBody(second);
    EXPECT_EQ(me.prNextHabitat(), carrier);
    me.vSetCurrentBody(nullptr);
}

// The walk goes over the player's bodies in filing order, each formation
// followed by its members: a carrier in a group stands twice, at its own
// place and after its group, and the walk goes on from the first place of
// the current body.
TEST_F(BodySearches, TheNextHabitatWalksAGroupsMembersAfterTheGroup) {
    cssShip* a = Carrier(D3DVECTOR(0, 0, 9000));
    cssShip* b = Carrier(D3DVECTOR(0, 0, 12000));
    auto* group = new cssFormation(0, FORMATION_ARROW, b->TranslationVector, b->TranslationVector + D3DVECTOR(0, 0, 1),
                                   std::vector<cssBodyTransform*>{b}, 0);
    me.vAddToBodyTransforms(group);
    ASSERT_EQ(b->prGetParent(0), group);
    cssShip* stranger = Carrier(D3DVECTOR(0, 0, 15000), 1);
    struct Case {
        const char* what;
        cssBodyTransform* current;
        cssBodyTransform* expected;
    } cases[] = {
        {"none: the first habitat", nullptr, carrier},
        {"the fixture's fighter", S, a},
        {"the first of the two", a, b},
        {"the grouped one: again, after its group", b, b},
        {"its group: the member after it", group, b},
        {"another player's: the first habitat", stranger, carrier},
    };
    for (const Case& c : cases) {
        me.vSetCurrentBody(c.current);
        EXPECT_EQ(me.prNextHabitat(), c.expected) << c.what;
    }
    // Past the last place of the grouped one the walk wraps to the first.
    b->pComputer->fUpgradeProgress = 0.5f;
    me.vSetCurrentBody(a);
    EXPECT_EQ(me.prNextHabitat(), carrier) << "the unfinished one is passed over at both places";
    me.vSetCurrentBody(nullptr);
}

// Docking at the nearest base: the fast-dock mission with fast docking, a
// dock mission at the end of the queue otherwise and always for a character.
TEST_F(BodySearches, DockingTakesTheFastRoadExceptForCharacters) {
    struct Case {
        int fastDocking;
        int kind;
        int32_t expected;
    } cases[] = {
        {0, TRANSFORMTYPE_SHIP, MISSION_DOCK},
        {1, TRANSFORMTYPE_SHIP, MISSION_FAST_DOCK},
        {1, TRANSFORMTYPE_CHARACTER, MISSION_DOCK},
        {0, TRANSFORMTYPE_CHARACTER, MISSION_DOCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fastDocking * 100 + c.kind);
        g_Simulation.bFastDocking = c.fastDocking;
        cssShip* unit = Fighter(D3DVECTOR(0, 0, 700));
        unit->iTransformType = c.kind;
        ASSERT_EQ(me.iDockAtNearestBase(unit), 1);
        const cssMission* last = unit->pGetMission(unit->iMissionCount() - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->iType, c.expected);
        unit->iTransformType = TRANSFORMTYPE_SHIP;
        unit->bDestroy(false);
    }
    // Without a base, or for no body, nothing is ordered.
    EXPECT_EQ(me.iDockAtNearestBase(nullptr), 0);
    cssShip* stranger = Fighter(D3DVECTOR(0, 0, 700), 1);
    EXPECT_EQ(Players_prPlayer(1)->iDockAtNearestBase(stranger), 0);
}

// Launching: a carrier without an interior launches nothing, even with
// fast docking; with fast docking the unit comes into the bays and undocks
// from there; otherwise it stands on a plot of the door and is ordered out.
TEST_F(BodySearches, ANewUnitComesOutOfItsCarrierByTheRoadItsCarrierHas) {
    cssShip* plain = world.pAddShip(&plainModel, &carrierType.type, 0, D3DVECTOR(4000, 0, 0), D3DVECTOR(4000, 0, 1));
    const int ships = me.prShips.iCount();
    for (int fast : {0, 1}) {
        g_Simulation.bFastDocking = fast;
        EXPECT_EQ(me.prLaunchUnit(&fighterModel, &fighterType.type, plain, 0, 0), nullptr) << fast;
    }
    EXPECT_EQ(me.prShips.iCount(), ships);  // and no body was made

    g_Simulation.bFastDocking = 1;
    cssBodyTransform* bayed = me.prLaunchUnit(&fighterModel, &fighterType.type, carrier, 1, 0);
    ASSERT_NE(bayed, nullptr);
    EXPECT_TRUE(door->pDockManager->bIsDocked(bayed));
    EXPECT_NE(bayed->prFindMission(MISSION_FAST_UNDOCK), nullptr);
    EXPECT_EQ(me.prGetCurrentBody(), bayed);

    g_Simulation.bFastDocking = 0;
    cssBodyTransform* parked = me.prLaunchUnit(&fighterModel, &fighterType.type, carrier, 0, 0);
    ASSERT_NE(parked, nullptr);
    cssBodyTransform* parking = parked->pGetParent();
    ASSERT_NE(parking, nullptr);
    EXPECT_EQ(parking->iGetFormationUsage(), 1);
    EXPECT_GE(door->iGetInteriorOf(parking), 0);
    EXPECT_NE(parked->prFindMission(MISSION_WAITON_EXIT), nullptr);
    int tick = -2;
    EXPECT_EQ(Players_prLastExitingBody(&tick), parked);
    EXPECT_EQ(tick, 0);
    me.vSetCurrentBody(nullptr);
    // Nothing to launch, or nothing to launch from: none.
    EXPECT_EQ(me.prLaunchUnit(nullptr, &fighterType.type, carrier, 0, 0), nullptr);
    EXPECT_EQ(me.prLaunchUnit(&fighterModel, &fighterType.type, nullptr, 0, 0), nullptr);
}

// A boarding pod keeps no hold (model codes keep berths only for docks,
// bases and shipyards), yet it is launched from to put its commando out: a
// pod without an interior sets its unit beside itself, powered up; any
// other builder without one launches nothing.
TEST_F(BodySearches, APodWithoutAHoldPutsItsUnitOutBesideItself) {
    cssShip* pod = world.pAddShip(&plainModel, &carrierType.type, 0, D3DVECTOR(4000, 0, 0), D3DVECTOR(4000, 0, 1));
    const int carrierId = carrierType.frame.iSpecType;
    for (int type : {61, 63, carrierId}) {
        SCOPED_TRACE(type);
        carrierType.frame.iSpecType = type;
        const int ships = me.prShips.iCount();
        cssBodyTransform* unit = me.prLaunchUnit(&fighterModel, &fighterType.type, pod, 0, 0);
        if (type == carrierId) {
            EXPECT_EQ(unit, nullptr);
            EXPECT_EQ(me.prShips.iCount(), ships);
            continue;
        }
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(me.prShips.iCount(), ships + 1);
        EXPECT_EQ(unit->pGetParent(), nullptr);
        const D3DVECTOR d = unit->TranslationVector - pod->TranslationVector;
        EXPECT_GT(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), pod->fRadiusMax + unit->fRadiusMax);
        unit->bDestroy(false);
    }
    carrierType.frame.iSpecType = carrierId;
}

// The plot is chosen before the unit is made: with every hangar held by a
// body docking at its berth there is none, and no body is made; once a
// berth is free the unit stands on a plot behind it.
TEST_F(BodySearches, NoFreePlotLaunchesNothingAndMakesNoBody) {
    std::vector<cssBodyTransform*> held;
    for (int i = 0; i < static_cast<int>(door->ppDocked.size()); ++i) {
        cssShip* docking = Fighter(D3DVECTOR(0, 0, 3000.0f + 100.0f * static_cast<float>(i)));
        ASSERT_TRUE(door->bSetDocked(docking, i));
        held.push_back(docking);
    }
    const int ships = me.prShips.iCount();
    EXPECT_EQ(me.prLaunchUnit(&fighterModel, &fighterType.type, carrier, 1, 0), nullptr);
    EXPECT_EQ(me.prShips.iCount(), ships);
    EXPECT_EQ(me.prGetCurrentBody(), nullptr);
    ASSERT_FALSE(held.empty());
    door->pTakeDocked(static_cast<int>(held.size()) - 1);
    cssBodyTransform* unit = me.prLaunchUnit(&fighterModel, &fighterType.type, carrier, 0, 0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(me.prShips.iCount(), ships + 1);
    EXPECT_EQ(door->iGetInteriorOf(unit->pGetParent()), static_cast<int>(held.size()) - 1);
}

// The views the players ask the interface to follow, recorded.
class FollowRecorder : public PlayerServices {
public:
    std::vector<cssBodyTransform*> followed;
    void vFollowReplacedBody2(cssBodyTransform* body) override { followed.push_back(body); }
};

// A character launched out of its pod (unit type 61 or 63) through the door
// takes the pod's place in the view of the player it belongs to; a ship out
// of a pod, a character out of another carrier, or another player's
// character leaves the view alone.
TEST_F(BodySearches, ACharacterOutOfItsPodIsFollowedByItsPlayersView) {
    TestUnitType characterType{SHIP_FIGHTER, 64, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    const int carrierId = carrierType.frame.iSpecType;
    struct Case {
        const char* what;
        int carrierType, viewing;
        bool character, followed;
    } cases[] = {
        {"a character out of a pod of type 61", 61, 0, true, true},
        {"a character out of a pod of type 63", 63, 0, true, true},
        {"a character out of a carrier", carrierId, 0, true, false},
        {"a ship out of a pod", 61, 0, false, false},
        {"another player's view", 61, 1, true, false},
    };
    for (const Case& c : cases) {
        FollowRecorder ui;
        qel::Installed<PlayerServices>::Scope uiScope{&ui};
        carrierType.frame.iSpecType = c.carrierType;
        iViewingPlayer = c.viewing;
        cssBodyTransform* unit =
            me.prLaunchUnit(&fighterModel, c.character ? &characterType.type : &fighterType.type, carrier, 1, 0);
        ASSERT_NE(unit, nullptr) << c.what;
        EXPECT_EQ(unit->iTransformType == TRANSFORMTYPE_CHARACTER, c.character) << c.what;
        EXPECT_EQ(ui.followed, c.followed ? std::vector<cssBodyTransform*>{unit} : std::vector<cssBodyTransform*>{})
            << c.what;
    }
    carrierType.frame.iSpecType = carrierId;
    iViewingPlayer = 0;
    me.vSetCurrentBody(nullptr);
}

// A unit launched onto a plot of its carrier is let out through the door
// and flies clear of the hull. Its wait for the way out (aimed at the
// carrier, with its interior) runs beside its place in the parking, in the
// group the unit works on now: the door lets out only a body whose wait is
// current, and a wait queued behind the parking's would never be.
TEST_F(BodySearches, ALaunchedUnitLeavesItsCarrier) {
    cssBodyTransform* unit = me.prLaunchUnit(&fighterModel, &fighterType.type, carrier, 0, 0);
    ASSERT_NE(unit, nullptr);
    auto* parking = dynamic_cast<cssFormation*>(unit->pGetParent());
    ASSERT_NE(parking, nullptr);
    const cssMission* membership = parking->pGetMemberMission(unit);
    const cssMission* wait = unit->prFindMission(MISSION_WAITON_EXIT);
    ASSERT_TRUE(membership && wait);
    EXPECT_EQ(wait->iPriority, membership->iPriority);
    EXPECT_EQ(wait->iPriority, unit->iGetCurrentPriority());
    const cssCommand* waiting = unit->prFindActiveCommand(COMMAND_WAITON_EXIT);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->prGetTarget(), carrier);
    EXPECT_EQ(door->iGetInteriorOf(parking), 0);
    for (int t = 0; t < 300; ++t) world.vTick();
    EXPECT_EQ(unit->pGetParent(), nullptr);
    const D3DVECTOR d = unit->TranslationVector - carrier->TranslationVector;
    EXPECT_GT(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), carrier->fRadiusMax);
}

// A body outside any parking cannot be ordered out.
TEST_F(BodySearches, AnUnparkedBodyIsNotOrderedOut) {
    cssShip* free = Fighter(D3DVECTOR(0, 0, 700));
    EXPECT_EQ(me.bBodyExit(free), 0);
    EXPECT_EQ(free->prFindMission(MISSION_WAITON_EXIT), nullptr);
    EXPECT_EQ(me.bBodyExit(nullptr), 0);
}

// The player's key body counts as a base when it has an interior, and the
// team's finished base asteroids do too.
TEST_F(BodySearches, TheKeyBodyIsABaseForItsPlayer) {
    cssShip* home = Carrier(D3DVECTOR(0, 0, 1200));
    me.prKeyBody.vSet(home);
    EXPECT_EQ(me.prFindNearestBase(S, false), home);
    EXPECT_EQ(me.prFindNearestBase(home, false), carrier);  // never its own base
    me.prKeyBody.vSet(nullptr);
}

// A harvester of a plain doctrine takes the nearest mine by the asteroid
// search (the near poor mine is its first fallback); one of doctrine 6
// keeps to mines holding more than half a load and weighs the foreign units
// of a mine's proximity list (this tick's neighbours) within its sensor
// range (a fighter 5, a capital ship 11), and takes the far mine nobody
// threatens. A unit beside the mine that the collision pass did not list
// (one docked, or made after the pass) is no threat yet, nor is a listed
// one beyond the sensor range.
TEST_F(BodySearches, TheHarvestTargetAvoidsThreatenedMines) {
    fighterType.frame.fCargoCapacity = 100.0f;  // a half load is 50
    cssShip* harvester = S;
    me.aiSubDoctrine[6] = 6;  // doctrine 6 stands for no plain doctrine
    cssAsteroid* near = Rock(D3DVECTOR(0, 0, 3000), cssAsteroid::MINE, 500, true, 0);
    cssAsteroid* far = Rock(D3DVECTOR(0, 0, 20000), cssAsteroid::MINE, 500, true, 0);
    cssAsteroid* poor = Rock(D3DVECTOR(0, 0, 1500), cssAsteroid::MINE, 40, true, 0);
    for (cssAsteroid* mine : {near, far, poor}) {
        me.vAddBodyTransform(mine);
        mine->pSensor = std::make_unique<cssBodySensor>();
        mine->pSensor->ppSensorRanges.resize(1);
        mine->pSensor->ppSensorRanges[0].fRange = 5000.0f;
    }
    struct Case {
        const char* what;
        int doctrine;
        int enemyClass;  // -1: no enemy near the near mine
        bool listed;     // in the near mine's proximity list
        float listedDistance;
        cssAsteroid* expected;
    } cases[] = {
        {"plain doctrine, threatened", 0, SHIP_FIGHTER, true, 500.0f, poor},
        {"doctrine 6, safe", 6, -1, false, 0.0f, near},
        {"doctrine 6, a fighter near", 6, SHIP_FIGHTER, true, 500.0f, far},
        {"doctrine 6, a capital ship near", 6, SHIP_CAPITAL, true, 500.0f, far},
        {"doctrine 6, a fighter at the sensor range", 6, SHIP_FIGHTER, true, 5000.0f, far},
        {"doctrine 6, a listed fighter beyond the sensor range", 6, SHIP_FIGHTER, true, 5001.0f, near},
        {"doctrine 6, a fighter beside the mine not listed", 6, SHIP_FIGHTER, false, 0.0f, near},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harvester->pComputer->iDoctrine = c.doctrine;
        cssShip* enemy = nullptr;
        if (c.enemyClass == SHIP_FIGHTER) enemy = Fighter(D3DVECTOR(0, 0, 3500), 1);
        if (c.enemyClass == SHIP_CAPITAL) enemy = Ship(capitalType, D3DVECTOR(0, 0, 3500), D3DVECTOR(0, 0, 1), 1);
        stcProximity record;
        record.prOther = enemy;
        record.fDist2 = c.listedDistance * c.listedDistance;
        near->vSetProximities(c.listed ? &record : nullptr);
        EXPECT_EQ(me.prFindHarvestTarget(harvester, 2), c.expected);
        near->vClearProximities();
        if (enemy) enemy->bDestroy(false);
    }
    // A destroyed neighbour still listed counts for nothing.
    harvester->pComputer->iDoctrine = 6;
    cssShip* gone = Fighter(D3DVECTOR(0, 0, 3500), 1);
    gone->bDestroy(false);
    stcProximity record;
    record.prOther = gone;
    record.fDist2 = 250000.0f;
    near->vSetProximities(&record);
    EXPECT_EQ(me.prFindHarvestTarget(harvester, 2), near);
    near->vClearProximities();
    // A foreign group listed beside the mine is no unit: only its members
    // count, each on its own record.
    cssShip* member = Fighter(D3DVECTOR(0, 0, 3500), 1);
    auto* group = new cssFormation(1, FORMATION_ARROW, member->TranslationVector,
                                   member->TranslationVector + D3DVECTOR(0, 0, 1),
                                   std::vector<cssBodyTransform*>{member}, 0);
    ASSERT_EQ(group->iOwner, 1);
    record.prOther = group;
    near->vSetProximities(&record);
    EXPECT_EQ(me.prFindHarvestTarget(harvester, 2), near);
    stcProximity memberRecord;
    memberRecord.prOther = member;
    memberRecord.fDist2 = 250000.0f;
    record.pNext = &memberRecord;
    EXPECT_EQ(me.prFindHarvestTarget(harvester, 2), far);
    near->vClearProximities();
    group->bDestroy(false);
    member->bDestroy(false);
    // No claim limit: the plain search, whatever the doctrine.
    Fighter(D3DVECTOR(0, 0, 3500), 1);
    EXPECT_EQ(me.prFindHarvestTarget(harvester, -1), poor);
    EXPECT_EQ(me.prFindHarvestTarget(nullptr, 2), nullptr);
}

}  // namespace
