// The links between bodies (door occupants and docking slots, attachments,
// the carrier a body is docked in) are weak: once a linked body is destroyed
// by force and the deletion pass has run they read null, never freed memory.
#include <gtest/gtest.h>

#include "game/bodies/formation.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/reference.h"
#include "game/world/testing/worldharness.h"

namespace {

struct TwoShips {
    WorldHarness world{1};
    TestUnitType type{SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    cssBodyModel model;
    cssShip* carrier = nullptr;
    cssShip* guest = nullptr;
    TwoShips() {
        model.name = "ship";
        model.fRadius = 5.0f;
        carrier = world.pAddShip(&model, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        guest = world.pAddShip(&model, &type.type, 0, D3DVECTOR(20, 0, 0), D3DVECTOR(20, 0, 1));
    }
};

TEST(BodyLinks, ReadTheirBodyWhileItLivesAndNullAfterItsForcedDeletion) {
    TwoShips s;
    CarrierSpec spec;
    spec.iDoors = 0;
    spec.iBerths = 2;
    spec.iInteriors = 1;
    spec.iPlotsPerInterior = 1;
    cssBodyModel carrierModel = CarrierModel(spec);
    cssBodyDoor door(&carrierModel, 0, "carrier");
    ASSERT_TRUE(door.pGetPlotFormation(0, 0));
    door.pGetPlotFormation(0, 0)->bAddMember(s.guest);
    ASSERT_TRUE(door.bSetDocked(s.guest, 1));
    BodyAttachment attachment;
    attachment.iKind = 4;
    attachment.pBody = s.guest;
    s.carrier->pDockedIn = s.guest;

    EXPECT_EQ(cssBodyDoor::pGetInteriorBody(&door, 0, 0, 0), s.guest);
    EXPECT_EQ(cssBodyDoor::pGetDocked(&door, 0), nullptr);
    EXPECT_EQ(cssBodyDoor::pGetDocked(&door, 1), s.guest);
    EXPECT_EQ(attachment.pBody, s.guest);
    EXPECT_EQ(s.carrier->pDockedIn, s.guest);

    // A destroyed body stays readable until the deletion pass.
    s.guest->bDestroy(true);
    EXPECT_EQ(s.carrier->pDockedIn, s.guest);
    iFlushDeferredDeletes();
    EXPECT_EQ(cssBodyDoor::pGetInteriorBody(&door, 0, 0, 0), nullptr);
    EXPECT_EQ(cssBodyDoor::pGetDocked(&door, 1), nullptr);
    EXPECT_EQ(attachment.pBody, nullptr);
    EXPECT_EQ(s.carrier->pDockedIn, nullptr);
}

TEST(BodyLinks, CopiesFollowTheSameBodyAndClearWithIt) {
    TwoShips s;
    std::vector<BodyLink> links{s.guest, s.carrier};
    std::vector<BodyLink> copy = links;
    BodyLink moved;
    moved = copy[0];
    EXPECT_EQ(copy[0], s.guest);
    EXPECT_EQ(moved, s.guest);
    moved = nullptr;
    EXPECT_EQ(moved, nullptr);
    s.guest->bDestroy(true);
    iFlushDeferredDeletes();
    EXPECT_EQ(links[0], nullptr);
    EXPECT_EQ(copy[0], nullptr);
    EXPECT_EQ(copy[1], s.carrier);
}

}  // namespace
