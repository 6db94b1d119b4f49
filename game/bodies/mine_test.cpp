#include "game/bodies/mine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/behaviour/steering.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodyworld.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/testing/forwardingunits.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/scene/motion/movejournal.h"
#include "game/scene/motion/order.h"
#include "game/shell/config/settings.h"
#include "game/tables/tables.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedworld.h"
#include "game/world/testing/worldharness.h"

namespace {

// A field of one place at the origin (a box of 1000 about it) holding one
// mine of player 0 at home, and the unit types of the raiders it meets.
class Mines : public ::testing::Test {
protected:
    WorldHarness world{2};
    const EffectModels& fx = SharedEffectModels();
    ArmedTypes armed;
    TestUnitType mineType{FRAME_WEAPON, MINE_BODY, 1.0f, 0.0f, 40.0f, 8.0f, 1.0f};
    TestUnitType layerType{SHIP_CORVETTE, MINE_LAYER, 400.0f, 0.0f, 10.0f, 3.0f, 8.0f};
    cssWeaponStats mineWeapon;
    cssMineGroup* field = nullptr;

    Mines() {
        std::strcpy(mineType.type.acName, "Test Mine");
        vSetWeaponRow(mineWeapon, "MN1", WEAPON_MINE, 80.0f, 0.0f, 0.0f);
        mineWeapon.fMaxRange = 600.0f;
        mineType.type.aWeaponSlots[0].pWeapon = &mineWeapon;
    }
    ~Mines() override { world.vClear(); }

    cssMineGroup* pField(int places, int owner = 0) {
        field = new cssMineGroup();
        field->iOwner = owner;
        field->iTeamId = owner;
        field->iPattern = cssMineGroup::kPatternAtPoint;
        field->iDensity = 1;
        field->fMinX = field->fMinY = field->fMinZ = -1000.0f;
        field->fMaxX = field->fMaxY = field->fMaxz = 1000.0f;
        field->vLayOutPlaces();
        for (int i = 1; i < places; ++i) field->pAddPlace(D3DVECTOR(100.0f * static_cast<float>(i), 0.0f, 0.0f));
        field->vFill(&fx.mine, &mineType.type, true);
        return field;
    }
    // The mine of a place, brought home: idle at its place, nothing to do.
    cssMine* pHomeMine(int place) {
        cssMine* mine = field->places[static_cast<size_t>(place)]->pMine();
        mine->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
        D3DVECTOR home;
        if (mine->bHome(&home)) vSetPosition(*mine, home);
        return mine;
    }
    // One update of the mine with the body in its proximity list at the
    // distance given.
    static void vSeeOnce(cssMine* mine, cssBodyTransform* body, float distance) {
        stcProximity p;
        p.prOther = body;
        p.fDist2 = distance * distance;
        mine->vSetProximities(&p);
        mine->vUpdate(1.0f, nullptr);
        mine->vClearProximities();
        mine->pContacts = nullptr;
    }
};

// A mine leaves its player when it is deleted: no player's list keeps it.
TEST_F(Mines, ADeletedMineLeavesItsPlayer) {
    struct Removals : ForwardingPlayerUnits {
        std::vector<const cssBodyTransform*> removed;
        void vRemoveBody(int player, cssBodyTransform* body, int destroy) override {
            removed.push_back(body);
            ForwardingPlayerUnits::vRemoveBody(player, body, destroy);
        }
    } units;
    const qel::Installed<PlayerUnits>::Scope scope(&units);
    pField(1);
    cssMine* mine = field->places[0]->pMine();
    ASSERT_NE(mine, nullptr);
    const cssBodyTransform* gone = mine;
    delete mine;
    EXPECT_EQ(std::count(units.removed.begin(), units.removed.end(), gone), 1);
}

TEST_F(Mines, AFieldLaysItsPlacesAndFillsThemWithMinesOfItsOwner) {
    pField(3);
    // A mine remembers the chase view, eight times a body's default distance out.
    const CUIBodyCamera& view = field->places[0]->pMine()->bodyCamera;
    EXPECT_EQ(view.iMode, 3);
    EXPECT_FLOAT_EQ(view.rOffset.z,
                    -(g_Settings.Scene.cam_dis * field->places[0]->pMine()->fRadiusMax * 8.0f * 5.0f));
    EXPECT_FLOAT_EQ(view.fFOV, g_Settings.Scene.field_of_vision);
    EXPECT_FLOAT_EQ(view.rAngles.x, g_Settings.Scene.cam_pitch);
    ASSERT_EQ(field->places.size(), 3u);
    EXPECT_EQ(field->iIsComplete, 1);
    EXPECT_EQ(field->iMineCount(), 3);
    EXPECT_GT(field->fRadiusMax, 900.0f);
    for (const auto& p : field->places) {
        cssMine* mine = p->pMine();
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->pGroup(), field);
        EXPECT_EQ(mine->pPlace, p.get());
        EXPECT_EQ(mine->iOwner, 0);
        EXPECT_EQ(mine->iMineGroup, field->iGroupId);
        EXPECT_EQ(mine->IsCollidable, 0);
        EXPECT_FLOAT_EQ(mine->fMaxDistance, 600.0f);  // the range of its first weapon
        // On its way home: a reach towards the field.
        ASSERT_NE(mine->pCurrentCommand(), nullptr);
        EXPECT_EQ(mine->pCurrentCommand()->prGetTarget(), field);
    }
    // A full field takes no more.
    EXPECT_FALSE(field->bAddMine(&fx.mine, &mineType.type, 0, 0, 0, nullptr));
    // Ring layout around a body: 4k places on ring k inside the box.
    auto* ring = new cssMineGroup();
    ring->iPattern = cssMineGroup::kPatternAroundBody;
    ring->iDensity = 2;
    ring->fMinX = ring->fMinY = ring->fMinZ = -300.0f;
    ring->fMaxX = ring->fMaxY = ring->fMaxz = 300.0f;
    ring->vLayOutPlaces();
    ASSERT_EQ(ring->places.size(), 12u);
    EXPECT_NEAR(Magnitude(ring->places[0]->rOffset), 100.0f, 1e-3f);
    EXPECT_NEAR(Magnitude(ring->places[11]->rOffset), 200.0f, 1e-3f);
}

// A mine laid by a ship leaves from the ship's "MINE" chute, flies out
// first and then home, and takes the layer's mine bonus (its stat 10).
TEST_F(Mines, ALaidMineLeavesTheLayersChuteFirst) {
    pField(2);
    field->places[1]->pMine()->bDestroy(false);
    world.vTick();
    cssBodyModel layerModel = armed.fighterModel;
    layerModel.nodes.push_back(MakeNode("MINE01", MESHALIAS_TRANSFORM, {-1, -1, -12}, {1, 1, -10}));
    cssShip* layer = world.pAddShip(&layerModel, &layerType.type, 0, {300, 0, 0}, {300, 0, 10});
    ASSERT_NE(layer->pComputer, nullptr);
    layer->pComputer->afTechBonus[10] = 1.5f;
    // The layer under way: the mine leaves with its motion (an acceleration
    // taken over ends with the mine's first matrix rebuild, as any does).
    layer->rPositionInc = D3DVECTOR(5, 6, 7);
    layer->rTranslationSpeed = D3DVECTOR(1, 2, 3);
    ASSERT_TRUE(field->bAddMine(&fx.mine, &mineType.type, 300, 0, 0, layer));
    cssMine* mine = field->places[1]->pMine();
    ASSERT_NE(mine, nullptr);
    EXPECT_FLOAT_EQ(mine->fBonus, 1.5f);
    EXPECT_EQ(mine->TranslationVector, D3DVECTOR(300, 0, 0));  // the given place overrides the chute's
    EXPECT_EQ(mine->rPositionInc, layer->rPositionInc);
    EXPECT_EQ(mine->rTranslationSpeed, layer->rTranslationSpeed);
    ASSERT_GE(mine->iMissionCount(), 2);
    EXPECT_EQ(mine->pGetMission(0)->iType, MISSION_DEPLOYED);
    EXPECT_EQ(mine->pCurrentCommand()->prGetTarget(), layer);
    // Thrown out of the chute (a box 2 wide about (0, 0, -11)): the ejection
    // vector is ten times its extents, the exit point twice them less its centre.
    const auto* face = dynamic_cast<const stcFace*>(mine->pCurrentCommand());
    const auto* move = dynamic_cast<const stcMove*>(mine->pCurrentCommand());
    ASSERT_NE(face, nullptr);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(face->rRefFaceOffset, D3DVECTOR(20, 20, 20));
    EXPECT_EQ(move->rRefMoveOffset, D3DVECTOR(4, 4, 15));
    EXPECT_EQ(mine->pGetMission(1)->iType, MISSION_REACH);
    // The blast of a laid mine carries the bonus.
    EXPECT_FLOAT_EQ(mine->fBlastDamage(false), 80.0f * 1.5f);
    // A full field takes no more.
    EXPECT_FALSE(field->bAddMine(&fx.mine, &mineType.type, 300, 0, 0, layer));
}

// What a mine at home goes for, seen once at a distance.
TEST_F(Mines, AMineAtHomeRamsOnlyTheEnemiesItMay) {
    struct Case {
        const char* what;
        int kind;          // the seen body: a ship, a satellite or a rock
        int owner;         // its owner (team = owner)
        int mineRace;
        bool disabled;
        float distance;
        bool rams;
    } const cases[] = {
        {"an enemy ship close by", TRANSFORMTYPE_SHIP, 1, 0, false, 500.0f, true},
        {"a ship of the mine's own side", TRANSFORMTYPE_SHIP, 0, 0, false, 500.0f, false},
        {"an enemy ship outside the field", TRANSFORMTYPE_SHIP, 1, 0, false, 1200.0f, false},
        {"a rock", TRANSFORMTYPE_ASTEROID, 1, 0, false, 300.0f, false},
        {"a disabled enemy, race-0 mine", TRANSFORMTYPE_SHIP, 1, 0, true, 500.0f, true},
        {"a disabled enemy, race-1 mine", TRANSFORMTYPE_SHIP, 1, 1, true, 500.0f, false},
        {"an enemy satellite, race-0 mine", TRANSFORMTYPE_SATELLITE, 1, 0, false, 500.0f, true},
        {"an enemy satellite, race-1 mine", TRANSFORMTYPE_SATELLITE, 1, 1, false, 500.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pField(1);
        cssMine* mine = pHomeMine(0);
        mine->iRaceId = c.mineRace;
        cssBodyTransform* seen = nullptr;
        if (c.kind == TRANSFORMTYPE_SHIP) {
            cssShip* ship = world.pAddShip(&armed.fighterModel, &armed.fighter.type, c.owner, {500, 0, 0}, {0, 0, 0});
            if (c.disabled) ship->pComputer->bIsDisabled = 1;
            seen = ship;
        } else {
            seen = world.pAddMarker(c.kind, 20.0f, {300, 0, 0});
            seen->iTeamId = c.owner;
        }
        vSeeOnce(mine, seen, c.distance);
        EXPECT_EQ(mine->prTarget.get() == seen, c.rams);
        EXPECT_EQ(mine->iIsStarted, c.rams ? 1 : 0);
        EXPECT_EQ(mine->IsCollidable, c.rams ? 1 : 0);
        if (c.rams) {
            EXPECT_EQ(mine->pGetMission(0)->iType, MISSION_RAM);
        }
        world.vClear();
    }
}

// Of two enemies the nearer is rammed; a layer sweeping this very field is
// let be, one sweeping another is not.
TEST_F(Mines, TheNearestEnemyIsRammedButNotTheSweeperOfTheField) {
    pField(1);
    cssMine* mine = pHomeMine(0);
    cssShip* far = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, {600, 0, 0}, {0, 0, 0});
    cssShip* sweeper = world.pAddShip(&armed.fighterModel, &layerType.type, 1, {200, 0, 0}, {0, 0, 0});
    auto* other = new cssMineGroup();
    auto sweep = [&](cssMineGroup* target) {
        auto* m = new cssMission(MISSION_MINESWEEP);
        auto* o = new cssOrder(ORDER_MINESWEEP);
        auto* c = new cssCommandStandin(COMMAND_MINESWEEP);
        c->prTarget.vSet(target);
        o->iAddCommand(c);
        m->iAddOrder(o);
        sweeper->vReplaceMissions(m);
    };
    stcProximity nearRecord, farRecord;
    nearRecord.prOther = sweeper;
    nearRecord.fDist2 = 200.0f * 200.0f;
    farRecord.prOther = far;
    farRecord.fDist2 = 600.0f * 600.0f;
    nearRecord.pNext = &farRecord;
    const auto look = [&]() {
        mine->vSetProximities(&nearRecord);
        mine->vUpdate(1.0f, nullptr);
        mine->vClearProximities();
        return mine->prTarget.get();
    };
    sweep(field);
    EXPECT_EQ(look(), far);
    mine = pHomeMine(0);
    mine->prTarget.vSet(nullptr);
    mine->iIsStarted = mine->iIsMoved = 0;
    sweep(other);
    EXPECT_EQ(look(), sweeper);
}

// A contact below level 4 leaves the mine be; one of level 4 or more sets
// it off: the ship takes the mine weapon's energy from the blast, the mine
// goes and its blast knows its field.
TEST_F(Mines, AContactOfLevelFourSetsTheMineOffAgainstTheShip) {
    pField(2);
    cssMine* mine = pHomeMine(0);
    cssMine* neighbour = pHomeMine(1);
    TestUnitType tough{SHIP_FIGHTER, LIGHT_FIGHTER, 500.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    cssShip* ship = world.pAddShip(&armed.fighterModel, &tough.type, 1, {30, 0, 0}, {0, 0, 0});
    stcContact touch;
    touch.prOther = ship;
    touch.iKind = 1;
    mine->pContacts = &touch;
    mine->vUpdate(1.0f, nullptr);
    EXPECT_FALSE(mine->bDestroyed);
    touch.iKind = 4;
    mine->pContacts = &touch;
    mine->vUpdate(1.0f, nullptr);
    mine->pContacts = nullptr;
    EXPECT_TRUE(mine->bDestroyed);
    EXPECT_FLOAT_EQ(mine->fRadiusMax, 80.0f);
    EXPECT_FLOAT_EQ(ship->fHull(), 500.0f - 80.0f);
    // The blast: from a mine of this field, which spares its neighbour.
    cssExplosion* blast = nullptr;
    for (cssBodyTransform* e : ExplosionList())
        if (auto* x = dynamic_cast<cssExplosion*>(e); x && x->prParent.get() == mine) blast = x;
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(blast->bFromMine, 1);
    EXPECT_EQ(blast->iMineGroup, field->iGroupId);
    const float before = neighbour->fHull();
    neighbour->bTakeDamage(50.0f, blast);
    EXPECT_EQ(neighbour->fHull(), before);
    // The blast body ends at its first update, the ship it went off against
    // touching it or not: the ship is hit once, by the mine.
    stcContact ring;
    ring.prOther = ship;
    ring.iKind = 7;
    ring.fDist2 = 0.0f;
    blast->pContacts = &ring;
    blast->vUpdate(1.0f, nullptr);
    blast->pContacts = nullptr;
    EXPECT_TRUE(blast->bDestroyed);
    EXPECT_FLOAT_EQ(ship->fHull(), 500.0f - 80.0f);
}

// A ram that misses goes off past its range (half the blast); a ram whose
// target went turns back for its place.
TEST_F(Mines, ARamPastItsRangeExplodesAndOneThatLostItsTargetGoesHome) {
    pField(2);
    cssMine* miss = pHomeMine(0);
    cssMine* back = pHomeMine(1);
    cssShip* a = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, {5000, 0, 0}, {0, 0, 0});
    cssShip* b = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, {0, 0, 500}, {0, 0, 0});
    vSeeOnce(miss, a, 500.0f);
    vSeeOnce(back, b, 500.0f);
    ASSERT_EQ(miss->pCurrentCommand()->iType, COMMAND_FLYTHROUGH1);
    for (int i = 0; i < 200 && !miss->bDestroyed; ++i) {
        miss->rTranslationSpeed = D3DVECTOR(25.0f, 0.0f, 0.0f);
        miss->vUpdate(1.0f, nullptr);
    }
    EXPECT_TRUE(miss->bDestroyed);
    EXPECT_GT(miss->fTravelledDistance, 600.0f);
    EXPECT_FLOAT_EQ(miss->fRadiusMax, 40.0f);
    b->bDestroy(false);
    back->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);  // the ram ended with its target
    vSetPosition(*back, D3DVECTOR(0, 0, 400));
    back->vUpdate(1.0f, nullptr);
    EXPECT_EQ(back->prTarget.get(), nullptr);
    EXPECT_EQ(back->iIsStarted, 1);
    EXPECT_EQ(back->iIsMoved, 0);
    EXPECT_EQ(back->IsCollidable, 0);
    // Back at its place, where it stays.
    back->vUpdate(1.0f, nullptr);
    D3DVECTOR home;
    ASSERT_TRUE(back->bHome(&home));
    EXPECT_LT(Magnitude(back->TranslationVector - home), 1e-3f);
    EXPECT_EQ(back->prTarget.get(), nullptr);
}

// A mine whose ram is over while its target lives (it missed, and the ram
// ran out) flies back to its place too, and no longer holds the target;
// left out on its attack it would stay where the ram ended for good.
TEST_F(Mines, AMineWhoseRamEndedWithItsTargetAliveGoesHome) {
    pField(1);
    cssMine* mine = pHomeMine(0);
    cssShip* a = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, {0, 0, 500}, {0, 0, 0});
    vSeeOnce(mine, a, 500.0f);
    ASSERT_EQ(mine->iIsMoved, 1);
    mine->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);  // the ram ended, the target lives
    vSetPosition(*mine, D3DVECTOR(0, 0, 400));
    mine->vUpdate(1.0f, nullptr);
    EXPECT_FALSE(a->bDestroyed);
    EXPECT_EQ(mine->prTarget.get(), nullptr);
    EXPECT_EQ(mine->iIsMoved, 0);
    EXPECT_EQ(mine->IsCollidable, 0);
    // Back at its place, where it stays.
    mine->vUpdate(1.0f, nullptr);
    D3DVECTOR home;
    ASSERT_TRUE(mine->bHome(&home));
    EXPECT_LT(Magnitude(mine->TranslationVector - home), 1e-3f);
    EXPECT_EQ(mine->iIsMoved, 0);
}

// The contact blast of a mine without a unit type is the plain 100 (half
// of it past its range), whatever its layer's bonus; with a unit type the
// bonus scales it.
TEST_F(Mines, APlainMinesBlastTakesNoBonus) {
    pField(1);
    cssMine* mine = pHomeMine(0);
    mine->fBonus = 2.0f;
    EXPECT_FLOAT_EQ(mine->fBlastDamage(false), 80.0f * 2.0f);
    mine->pUnitType = nullptr;
    EXPECT_FLOAT_EQ(mine->fBlastDamage(false), 100.0f);
    EXPECT_FLOAT_EQ(mine->fBlastDamage(true), 50.0f);
}

// Laid mines stand together just ahead of their field in the list of all
// bodies, the mine of the last place first, whatever was made between: a
// field that loads makes its mines there again.
TEST_F(Mines, LaidMinesStandAheadOfTheirFieldInTheListOfBodies) {
    field = new cssMineGroup();
    field->pAddPlace(D3DVECTOR(10, 0, 0));
    field->pAddPlace(D3DVECTOR(20, 0, 0));
    cssShip* layer = world.pAddShip(&armed.fighterModel, &layerType.type, 0, {0, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(field->bAddMine(&fx.mine, &mineType.type, 0, 0, 0, layer));
    ASSERT_TRUE(field->bAddMine(&fx.mine, &mineType.type, 0, 0, 0, layer));
    const auto& all = cssBodyTransform::AllBodyTransforms();
    auto at = std::find(all.begin(), all.end(), field);
    ASSERT_NE(at, all.end());
    ASSERT_GE(at - all.begin(), 2);
    EXPECT_EQ(*(at - 1), field->places[0]->pMine());
    EXPECT_EQ(*(at - 2), field->places[1]->pMine());
    EXPECT_LT(std::find(all.begin(), all.end(), layer), at - 2);
}

// Only a version-1 field record holds the offset from the body it rides
// on: a record of another version is read without it (and with a warning),
// so the places after it still come back.
TEST_F(Mines, AFieldRecordOfAnotherVersionHoldsNoOffset) {
    field = new cssMineGroup();
    field->pAddPlace(D3DVECTOR(10, 0, 0));
    field->pAddPlace(D3DVECTOR(20, 0, 0));
    field->rOffset = D3DVECTOR(7.5f, 8.5f, 9.5f);
    cssStream out(1 << 16);
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    field->vDump(out);
    std::string data = sStreamWritten(out);
    ASSERT_EQ(data.substr(0, 2), "1\n") << data.substr(0, 40);
    const size_t at = data.find("rOffset: ");
    ASSERT_NE(at, std::string::npos);
    const size_t end = data.find(')', at);
    ASSERT_NE(end, std::string::npos) << data.substr(at, 40);
    data.erase(at, end + 1 - at);
    data[0] = '2';
    auto* back = new cssMineGroup();
    cssStream in(16);
    in.bOpenBuffer(0, data.data(), data.size(), STREAM_SEPARATORS);
    back->vLoad(in);
    ASSERT_FALSE(in.bFailed()) << in.pcFailure();
    EXPECT_EQ(back->rOffset, D3DVECTOR(0, 0, 0));
    ASSERT_EQ(back->places.size(), 2u);
    EXPECT_EQ(back->places[1]->rOffset, D3DVECTOR(20, 0, 0));
    EXPECT_TRUE(bSaveOutOfSyncWarned);
    bSaveOutOfSyncWarned = false;  // the loader finished
}

// The field's life: it rides on its rock, ends with its last mine unless a
// layer still lays into it, and goes with its rock, mines and all.
TEST_F(Mines, AFieldRidesItsRockAndEndsWithItsLastMineOrItsRock) {
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 100.0f, {0, 0, 0});
    pField(2);
    field->vAttachTo(rock);
    vSetPosition(*rock, D3DVECTOR(50, 0, 0));
    rock->vRotateY(1.5707964f);
    field->vUpdate(1.0f, nullptr);
    EXPECT_NEAR(field->TranslationVector.x, 50.0f, 1e-3f);
    cssMine* first = pHomeMine(0);
    cssMine* second = pHomeMine(1);
    first->bDestroy(false);
    field->iDeploying = 1;
    second->bDestroy(false);
    field->vUpdate(1.0f, nullptr);
    EXPECT_FALSE(field->bDestroyed);  // a layer still lays into it
    field->iDeploying = 0;
    field->vUpdate(1.0f, nullptr);
    EXPECT_TRUE(field->bDestroyed);

    pField(1);
    field->vAttachTo(rock);
    cssMine* mine = field->places[0]->pMine();
    rock->bDestroy(false);
    field->vUpdate(1.0f, nullptr);
    EXPECT_TRUE(field->bDestroyed);
    EXPECT_TRUE(mine->bDestroyed);
    EXPECT_EQ(field->prAttached.get(), nullptr);
}

// A mine saved outside any field stands alone: it idles where it is.
TEST_F(Mines, AStandAloneMineIdlesWhereItStands) {
    auto* mine = new cssMine(&fx.mine, &mineType.type, 0, D3DVECTOR(10, 20, 30), nullptr, nullptr);
    cssShip* ship = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, {10, 20, 60}, {0, 0, 0});
    EXPECT_EQ(mine->pGroup(), nullptr);
    vSeeOnce(mine, ship, 30.0f);
    EXPECT_EQ(mine->prTarget.get(), nullptr);
    EXPECT_EQ(mine->TranslationVector, D3DVECTOR(10, 20, 30));
}

// A field with its mines, one ramming, round-trips through a saved world in
// both forms; the text form carries the labels.
TEST_F(Mines, AFieldAndItsMinesRoundTripThroughASavedWorld) {
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 100.0f, {0, 0, 0});
    pField(3);
    field->vAttachTo(rock);
    field->places[2]->mine.pGet()->bDestroy(false);
    world.vTick();  // the destroyed mine goes
    cssMine* ram = pHomeMine(0);
    cssShip* ship = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, {300, 0, 0}, {0, 0, 0});
    vSeeOnce(ram, ship, 300.0f);
    ram->fTravelledDistance = 12.5f;
    ASSERT_EQ(ram->prTarget.get(), ship);
    SavedWorldCatalogue catalogue;
    cssBodyModel marker;
    marker.name = "marker";
    catalogue.models = {&fx.mine, MineGroup_pSharedModel(), &armed.fighterModel, &marker};
    catalogue.unitTypes = {&mineType.type, &armed.fighter.type};
    const int32_t groupId = field->iGroupId;
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        const std::string saved = SaveWorld(catalogue, compact);
        if (!compact) {
            for (const char* label : {"iDensity: ", "fMaxz: ", "iDeploying: ", "rOffset: ", "\"Test Mine\"",
                                      "iMineId: ", "fTravelledDistance: ", "fBonus: ", "prAttached: ", "prTarget: "})
                EXPECT_NE(saved.find(label), std::string::npos) << label;
        }
        world.vClear();
        ASSERT_TRUE(bLoadWorld(saved, catalogue, compact));
        ASSERT_EQ(cssMineGroup::GroupList().size(), 1u);
        cssMineGroup* g = cssMineGroup::GroupList().front();
        EXPECT_EQ(g->iGroupId, groupId);
        ASSERT_EQ(g->places.size(), 3u);
        EXPECT_EQ(g->places[2]->pMine(), nullptr);
        EXPECT_NE(g->prAttached.get(), nullptr);
        cssMine* m = g->places[0]->pMine();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->pGroup(), g);
        EXPECT_EQ(m->pPlace, g->places[0].get());
        EXPECT_EQ(m->pUnitType, &mineType.type);
        EXPECT_EQ(m->iIsStarted, 1);
        EXPECT_FLOAT_EQ(m->fTravelledDistance, 12.5f);
        ASSERT_NE(m->prTarget.get(), nullptr);
        EXPECT_EQ(m->prTarget.get()->iTransformType, TRANSFORMTYPE_SHIP);
        EXPECT_EQ(m->pCurrentCommand()->iType, COMMAND_FLYTHROUGH1);
        EXPECT_EQ(g->places[1]->pMine()->iMineGroup, g->iGroupId);
        // Saved again, the world reads the same.
        EXPECT_EQ(SaveWorld(catalogue, compact), saved);
    }
}

// A field loaded from a scenario whose play area was centred takes its box
// less the centring offset; its place in the world stays as saved.
TEST_F(Mines, ALoadedFieldsBoxFollowsTheCentringOfThePlayArea) {
    pField(1);
    const D3DVECTOR at = field->TranslationVector;
    SavedWorldCatalogue catalogue;
    catalogue.models = {&fx.mine, MineGroup_pSharedModel()};
    catalogue.unitTypes = {&mineType.type};
    struct Centred : BodyLoadPlacement {
        D3DVECTOR rPlayAreaOffset() override { return D3DVECTOR(100.0f, 0.0f, -50.0f); }
    } centred;
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        const std::string saved = SaveWorld(catalogue, compact);
        world.vClear();
        {
            qel::Installed<BodyLoadPlacement>::Scope scope{&centred};
            ASSERT_TRUE(bLoadWorld(saved, catalogue, compact));
        }
        ASSERT_EQ(cssMineGroup::GroupList().size(), 1u);
        cssMineGroup* g = cssMineGroup::GroupList().front();
        EXPECT_FLOAT_EQ(g->fMinX, -1100.0f);
        EXPECT_FLOAT_EQ(g->fMaxX, 900.0f);
        EXPECT_FLOAT_EQ(g->fMinY, -1000.0f);
        EXPECT_FLOAT_EQ(g->fMinZ, -950.0f);
        EXPECT_FLOAT_EQ(g->fMaxz, 1050.0f);
        EXPECT_EQ(g->TranslationVector, at);
        // Back to the box as saved for the other form.
        g->fMinX += 100.0f;
        g->fMaxX += 100.0f;
        g->fMinZ -= 50.0f;
        g->fMaxz -= 50.0f;
        field = g;
    }
}

// A damaged record: a place count past the bound refuses the field and
// leaves no mine behind.
TEST_F(Mines, AFieldRecordWithTooManyPlacesIsRefused) {
    pField(1);
    SavedWorldCatalogue catalogue;
    catalogue.models = {&fx.mine, MineGroup_pSharedModel()};
    catalogue.unitTypes = {&mineType.type};
    std::string saved = SaveWorld(catalogue, false);
    const size_t at = saved.find("rOffset: ");
    ASSERT_NE(at, std::string::npos);
    const size_t line = saved.find('\n', at);
    saved.replace(line - 1, 1, "9999999");
    world.vClear();
    const size_t minesBefore = cssMine::MineList().size();
    EXPECT_FALSE(bLoadWorld(saved, catalogue, false));
    world.vClear();
    EXPECT_EQ(cssMine::MineList().size(), minesBefore);
}

// At a base a body buys mines for its stock while its owner can pay; an
// escape pod hands its hero back and leaves its player without going up.
TEST_F(Mines, RestockingBuysMinesAndAPodHandsItsHeroBack) {
    TestUnitType layer{SHIP_CORVETTE, MINE_LAYER, 100.0f, 0.0f, 5.0f, 2.0f, 4.0f};
    layer.frame.iMines = 5;
    mineType.type.fCost = 30.0f;
    std::strcpy(mineType.type.acModelName, fx.mine.name.c_str());
    cssGameTables saved = g_GameTables;
    g_GameTables.apUnitTypes[0] = nullptr;
    pAddNodeData(&mineType.type, g_GameTables.apUnitTypes[0]);
    cssShip* ship = world.pAddShip(&armed.fighterModel, &layer.type, 0, {0, 0, 0}, {0, 0, 1});
    ASSERT_NE(ship->pComputer, nullptr);
    ASSERT_EQ(ship->frameStats[0].iNumberOfMines, 5);  // a new body comes stocked
    ship->frameStats[0].iNumberOfMines = 1;
    ship->iRaceId = 0;
    Players_Resources().vSetResources(0, 100.0f);
    ASSERT_EQ(Mine_pUnitTypeForRace(0), &mineType.type);
    EXPECT_FLOAT_EQ(Players_Resources().fAvailableResources(0), 100.0f);
    cssBodySystems::vDeployMines(ship);
    EXPECT_EQ(ship->frameStats[0].iNumberOfMines, 4);  // three bought, 10 left
    EXPECT_FLOAT_EQ(Players_Resources().fResources(0), 10.0f);
    Players_Resources().vSetResources(0, 1000.0f);
    cssBodySystems::vDeployMines(ship);
    EXPECT_EQ(ship->frameStats[0].iNumberOfMines, 5);  // up to the stock
    ship->pComputer->iCapture = 1;
    ship->frameStats[0].iNumberOfMines = 0;
    cssBodySystems::vDeployMines(ship);
    EXPECT_EQ(ship->frameStats[0].iNumberOfMines, 0);  // being captured: nothing

    TestUnitType podType{SHIP_SPECIAL, ESCAPE_POD, 5.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    cssShip* pod = world.pAddShip(&armed.fighterModel, &podType.type, 0, {0, 0, 0}, {0, 0, 1});
    const size_t filed = world.players.Bodies(0).size();
    cssBodySystems::vDeployMines(pod);
    EXPECT_EQ(world.players.Bodies(0).size(), filed - 1);
    EXPECT_FALSE(pod->bDestroyed);
    iDeleteNodeList(g_GameTables.apUnitTypes[0]);
    g_GameTables = saved;
}

}  // namespace
