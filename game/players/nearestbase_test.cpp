// The players' searches: the nearest base that can take a unit in, and the
// nearest body of a kind and unit type, over a world of carriers made in code.
#include <gtest/gtest.h>

#include "game/bodies/computer.h"
#include "game/players/nearestbase.h"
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

}  // namespace
