// The docking bays: which door a body takes, which door slot it may hold,
// taking bodies in and letting them out, the parking places of a base, and
// the bays record in both stream forms (an old record included).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "game/bodies/dockmanager.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/collisions.h"
#include "game/world/testing/carrierworld.h"

namespace {

// A carrier of so many doors (and, with plots, one berth and one interior
// with its plots) with its bays.
struct BaysWorld : CarrierWorld {
    cssDockManager* bays = nullptr;

    explicit BaysWorld(int doors, int unitType = CARRIER, int plots = 0)
        : CarrierWorld(CarrierSpecOf(doors, 0, plots > 0 ? 1 : 0, plots > 0 ? 1 : 0, plots), unitType) {
        bays = pBaysOf(carrier);
    }
    cssShip* Fighter(const D3DVECTOR& at) { return Ship(fighterType, at, D3DVECTOR(1, 0, 0)); }
    cssShip* Capital(const D3DVECTOR& at) { return Ship(capitalType, at, D3DVECTOR(1, 0, 0)); }
    // In front of door d of the test carrier (its doors stand along z on the +x side).
    static D3DVECTOR NearDoor(int d) { return D3DVECTOR(300.0f, 0.0f, -120.0f + 60.0f * static_cast<float>(d)); }
};

TEST(DockBays, DoorChoiceSplitsFightersOthersAndHarvesters) {
    enum Kind { FIGHTER, CAPITAL, HARVEST, REFIT };
    struct Case {
        int doors;
        Kind kind;
        int near;  // the door the body waits in front of
        int door;
    };
    const Case cases[] = {
        // Five doors: fighters 0 and 1, other bodies 2 and 3, harvesting and refitting bodies 4.
        {5, FIGHTER, 0, 0}, {5, FIGHTER, 1, 1}, {5, FIGHTER, 4, 1}, {5, CAPITAL, 0, 2}, {5, CAPITAL, 3, 3},
        {5, CAPITAL, 4, 3}, {5, HARVEST, 0, 4}, {5, REFIT, 1, 4},
        // Three doors: 0 / 1 / 2.
        {3, FIGHTER, 2, 0}, {3, CAPITAL, 0, 1}, {3, HARVEST, 0, 2}, {3, REFIT, 0, 2},
        // Two doors: door 1 serves only harvesting and refitting bodies.
        {2, FIGHTER, 1, 0}, {2, CAPITAL, 1, 0}, {2, HARVEST, 0, 1}, {2, REFIT, 0, 1},
        // One door serves everybody.
        {1, CAPITAL, 0, 0}, {1, HARVEST, 0, 0},
    };
    for (const Case& c : cases) {
        BaysWorld w(c.doors);
        ASSERT_NE(w.bays, nullptr);
        EXPECT_EQ(w.bays->iNumDoors, c.doors);
        const D3DVECTOR at = BaysWorld::NearDoor(c.near);
        cssShip* body = c.kind == FIGHTER ? w.Fighter(at) : w.Capital(at);
        if (c.kind == HARVEST) body->iAddMission(new cssMission(MISSION_HARVEST));
        if (c.kind == REFIT) body->iAddMission(new cssMission(MISSION_REFIT));
        EXPECT_EQ(w.bays->iChooseDoor(body), c.door) << c.doors << " doors, kind " << c.kind << " near " << c.near;
    }
}

TEST(DockBays, ADockedBodyTakesTheFirstDoorOfItsRange) {
    BaysWorld w(5);
    cssShip* f = w.Fighter(BaysWorld::NearDoor(1));
    EXPECT_EQ(w.bays->iChooseDoor(f), 1);
    w.bays->vInsertBody(f);
    EXPECT_EQ(w.bays->iChooseDoor(f), 0);
}

TEST(DockBays, ACapitalShipTakesOnlySlotFourOneAtATime) {
    BaysWorld w(3);
    cssShip* first = w.Capital(BaysWorld::NearDoor(1));
    cssShip* second = w.Capital(BaysWorld::NearDoor(1));
    EXPECT_EQ(w.bays->iReserveDoorSlot(first, 1, 1), 4);
    EXPECT_EQ(w.bays->pGetReservation(1, 4, 0), first);
    EXPECT_EQ(w.bays->pGetReservation(1, 4, 1), first);
    EXPECT_EQ(w.bays->iReserveDoorSlot(second, 1, 1), -1);
    // Another door's slot 4 is free.
    EXPECT_EQ(w.bays->iReserveDoorSlot(second, 0, 1), 4);
    w.bays->vReleaseDoorSlots(second, 0);
    w.bays->vReleaseDoorSlots(second, 1);
    // Releasing the other column does not free the inbound one.
    w.bays->vReleaseDoorSlots(first, 0);
    EXPECT_EQ(w.bays->iReserveDoorSlot(second, 1, 1), -1);
    w.bays->vReleaseDoorSlots(first, 1);
    EXPECT_EQ(w.bays->iReserveDoorSlot(second, 1, 1), 4);
}

TEST(DockBays, SmallCraftTakeSlotsZeroToThree) {
    BaysWorld w(3);
    int slots[5];
    for (int i = 0; i < 5; ++i) slots[i] = w.bays->iReserveDoorSlot(w.Fighter(BaysWorld::NearDoor(0)), 0, 1);
    EXPECT_EQ(slots[0], 0);
    EXPECT_EQ(slots[1], 1);
    EXPECT_EQ(slots[2], 2);
    EXPECT_EQ(slots[3], 3);
    EXPECT_EQ(slots[4], -1);  // slot 4 is the large ships'
    // Bad doors and columns are refused, not read out of the table.
    cssShip* f = w.Fighter(BaysWorld::NearDoor(0));
    EXPECT_EQ(w.bays->iReserveDoorSlot(f, 3, 1), -1);
    EXPECT_EQ(w.bays->iReserveDoorSlot(f, -1, 1), -1);
    EXPECT_EQ(w.bays->iReserveDoorSlot(f, 0, 2), -1);
}

TEST(DockBays, DoorPathsRunThroughTheDoorAndBack) {
    BaysWorld w(3);
    D3DVECTOR in[8], out[8];
    const int nIn = w.bays->iBuildDoorPath(1, 4, true, in, 8);
    const int nOut = w.bays->iBuildDoorPath(1, 4, false, out, 8);
    ASSERT_EQ(nIn, 2);  // the door's centre, then its inner point (the test door has no path points)
    ASSERT_EQ(nOut, 2);
    D3DVECTOR a, b;
    ASSERT_TRUE(w.bays->bGetDoorPoints(1, &a, &b));
    EXPECT_FLOAT_EQ(in[1].x, a.x);
    EXPECT_FLOAT_EQ(out[1].x, b.x);
    EXPECT_GT(b.x, in[0].x);  // the outer point lies outside the hull (+x side)
    EXPECT_LT(a.x, in[0].x + 0.01f);  // the door's pivot lies on the hull, at the entry
    // Slots 0 to 3 stand apart on the door; slot 4 at its centre.
    D3DVECTOR entry, offsets[5];
    for (int s = 0; s < 5; ++s) ASSERT_TRUE(w.bays->bGetDoorSlotPoints(1, s, &entry, &offsets[s]));
    EXPECT_EQ(Magnitude(offsets[4]), 0.0f);
    for (int s = 0; s < 4; ++s)
        for (int t = s + 1; t < 4; ++t) EXPECT_GT(Magnitude(offsets[s] - offsets[t]), 1.0f) << s << " " << t;
    // A door without its entry node gives no path.
    EXPECT_EQ(w.bays->iBuildDoorPath(5, 0, true, in, 8), 0);
}

// A door node of other than four vertices spreads slots 0 to 3 on a circle
// in its own plane, 72 degrees apart, at 0.35 times its half diagonal.
TEST(DockBays, SlotsOfADoorOfManyVerticesLieOnACircleInItsPlane) {
    BaysWorld w(3);
    // The carrier's own copy of the node of door 1.
    BodyNode* door = nullptr;
    for (BodyNode& n : w.carrier->model.pGetModel(0)->nodes)
        if (n.name.rfind("ENRG02", 0) == 0) door = &n;
    ASSERT_NE(door, nullptr);
    // A hexagon of radius 40 around (200, 0, 0) in a plane turned 30 degrees
    // about z off the plane x = 200 (so its box's thinnest side is not its plane).
    const D3DVECTOR normal(0.8660254f, 0.5f, 0.0f), u(-0.5f, 0.8660254f, 0.0f), v(0.0f, 0.0f, 1.0f);
    door->iVertexCount = 6;
    door->points.clear();
    door->rMin = D3DVECTOR(1e9f, 1e9f, 1e9f);
    door->rMax = D3DVECTOR(-1e9f, -1e9f, -1e9f);
    for (int i = 0; i < 6; ++i) {
        const float a = 1.0471976f * static_cast<float>(i);
        const D3DVECTOR p = D3DVECTOR(200.0f, 0.0f, 0.0f) + u * (40.0f * std::sin(a)) + v * (40.0f * std::cos(a));
        door->points.push_back(p);
        door->rMin = D3DVECTOR(std::min(door->rMin.x, p.x), std::min(door->rMin.y, p.y), std::min(door->rMin.z, p.z));
        door->rMax = D3DVECTOR(std::max(door->rMax.x, p.x), std::max(door->rMax.y, p.y), std::max(door->rMax.z, p.z));
    }
    const D3DVECTOR centre = (door->rMin + door->rMax) * 0.5f;
    const float radius = 0.35f * Magnitude(door->rMax - centre);
    D3DVECTOR entry, offsets[4];
    for (int s = 0; s < 4; ++s) {
        ASSERT_TRUE(w.bays->bGetDoorSlotPoints(1, s, &entry, &offsets[s]));
        EXPECT_NEAR(fDotProduct(offsets[s], normal), 0.0f, 1e-3f) << s;  // in the door's plane
        EXPECT_NEAR(Magnitude(offsets[s]), radius, 1e-3f) << s;
    }
    EXPECT_LT(Magnitude(entry - centre), 1e-3f);
    for (int s = 0; s < 3; ++s) {
        const float cosine = fDotProduct(offsets[s], offsets[s + 1]) / (radius * radius);
        EXPECT_NEAR(cosine, std::cos(1.2566371f), 1e-4f) << s;
    }
}

TEST(DockBays, TakingInAndLettingOutSwitchTheBodyOffAndOn) {
    BaysWorld w(3);
    cssShip* f = w.Fighter(BaysWorld::NearDoor(0));
    f->rTranslationSpeed = D3DVECTOR(1, 2, 3);
    // Contacts of the last collision pass.
    stcContact contact;
    stcProximity near;
    auto vTouch = [&] {
        f->pContacts = f->pStrongestContact = &contact;
        f->vSetProximities(&near);
        f->iContactCount = 1;
    };
    vTouch();
    ASSERT_EQ(f->bKeepLevel, 1);
    w.bays->vInsertBody(f);
    w.bays->vInsertBody(f);  // twice stands once
    ASSERT_EQ(w.bays->dockedBodies.size(), 1u);
    EXPECT_TRUE(w.bays->bIsDocked(f));
    EXPECT_EQ(f->pDockedIn.pGet(), w.carrier);
    EXPECT_EQ(f->iDisplayFlag, 0);  // no parking: hidden
    EXPECT_EQ(f->IsCollidable, 0);
    EXPECT_EQ(f->bIsPoweredup, 0);
    EXPECT_EQ(f->rTranslationSpeed.x, 0.0f);
    EXPECT_EQ(f->bKeepLevel, 0);  // steers two axes only
    EXPECT_EQ(f->pContacts, nullptr);
    EXPECT_EQ(f->pGetProximities(), nullptr);
    EXPECT_EQ(f->pStrongestContact, nullptr);
    EXPECT_EQ(f->iContactCount, 0);
    EXPECT_FALSE(w.bays->bParksBody(f));
    vTouch();
    w.bays->vRemoveBody(f);
    EXPECT_FALSE(w.bays->bIsDocked(f));
    EXPECT_EQ(f->pDockedIn.pGet(), nullptr);
    EXPECT_EQ(f->iDisplayFlag, 1);
    EXPECT_EQ(f->IsCollidable, 1);
    EXPECT_EQ(f->bIsPoweredup, 1);
    EXPECT_EQ(f->bKeepLevel, 1);
    EXPECT_EQ(f->pContacts, nullptr);
    EXPECT_EQ(f->pGetProximities(), nullptr);
    EXPECT_EQ(f->iContactCount, 0);
}

TEST(DockBays, AFormationIsTakenInByItsMembers) {
    BaysWorld w(3);
    std::vector<cssBodyTransform*> members;
    for (int i = 0; i < 3; ++i) members.push_back(w.Fighter(D3DVECTOR(300.0f + 20.0f * i, 0, 0)));
    auto* f = new cssFormation(0, 0, D3DVECTOR(300, 0, 0), D3DVECTOR(300, 0, 10), members, 0);
    w.bays->vInsertBody(f);
    EXPECT_EQ(w.bays->dockedBodies.size(), 3u);
    EXPECT_FALSE(w.bays->bIsDocked(f));
    // A formation waits for slot 4 like a large ship.
    EXPECT_EQ(w.bays->iReserveDoorSlot(f, 0, 1), 4);
    w.bays->vRemoveBody(f);
    EXPECT_TRUE(w.bays->dockedBodies.empty());
}

TEST(DockBays, AFormationOfThreeHundredIsTakenInByItsFirstTwoHundredFiftySix) {
    BaysWorld w(3);
    std::vector<cssBodyTransform*> members;
    for (int i = 0; i < 300; ++i)
        members.push_back(w.Fighter(D3DVECTOR(300.0f + 20.0f * static_cast<float>(i % 20), 20.0f * static_cast<float>(i / 20), 0)));
    auto* f = new cssFormation(0, 0, D3DVECTOR(300, 0, 0), D3DVECTOR(300, 0, 10), members, 0);
    ASSERT_EQ(f->iMemberCount(), 300);
    w.bays->vInsertBody(f);
    ASSERT_EQ(w.bays->dockedBodies.size(), 256u);
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(w.bays->dockedBodies[i].get(), f->pGetMember(static_cast<int>(i))) << i;
    EXPECT_FALSE(w.bays->bIsDocked(f->pGetMember(256)));
    w.bays->vRemoveBody(f);
    EXPECT_TRUE(w.bays->dockedBodies.empty());
}

TEST(DockBays, DestroyedBodiesLeaveTheBaysInTheUpkeep) {
    BaysWorld w(3);
    cssShip* a = w.Fighter(BaysWorld::NearDoor(0));
    cssShip* b = w.Fighter(BaysWorld::NearDoor(0));
    w.bays->vInsertBody(a);
    w.bays->vInsertBody(b);
    a->bDestroy(false);
    w.bays->vUpdateBays();
    ASSERT_EQ(w.bays->dockedBodies.size(), 1u);
    EXPECT_EQ(w.bays->dockedBodies[0].get(), b);
    w.bays->vReleaseAll();
    EXPECT_TRUE(w.bays->dockedBodies.empty());
    EXPECT_EQ(b->IsCollidable, 1);
}

TEST(DockBays, OnlyBasesWithPlotsPark) {
    BaysWorld ship(3, CARRIER, 3);
    EXPECT_FALSE(ship.bays->bHasParking());
    BaysWorld base(1, 41, 7);
    ASSERT_NE(base.bays, nullptr);
    EXPECT_EQ(base.bays->iNumParkingAreas, 6);  // seven plots give six areas
    cssShip* f = base.Fighter(D3DVECTOR(0, 0, 500));
    cssShip* c = base.Capital(D3DVECTOR(0, 0, 600));
    EXPECT_TRUE(base.bays->bParksBody(f));
    EXPECT_FALSE(base.bays->bParksBody(c));
    // The places fill area by area, place by place, and lie on the circle.
    int area = -1, place = -1;
    for (int i = 0; i < 17; ++i) {
        base.bays->vReserveParkingPlace(base.Fighter(D3DVECTOR(0, 0, 500)), &area, &place);
        EXPECT_EQ(area, i / 16);
        EXPECT_EQ(place, i % 16);
    }
    const D3DVECTOR p = base.bays->rGetParkingPlacePoint(1, 3);
    const D3DVECTOR d = p - base.bays->rParkCentre;
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), base.bays->fParkRadius, 1e-3f);
    EXPECT_EQ(d.y, 0.0f);
    // A full base gives -1, -1.
    for (int i = 17; i < 6 * 16; ++i) base.bays->vReserveParkingPlace(base.Fighter(D3DVECTOR(0, 0, 500)), &area, &place);
    base.bays->vReserveParkingPlace(f, &area, &place);
    EXPECT_EQ(area, -1);
    EXPECT_EQ(place, -1);
}

TEST(DockBays, ParkedBodiesRideWithTheBaseAndTurnToTheCentre) {
    BaysWorld base(1, 41, 2);
    cssShip* f = base.Fighter(D3DVECTOR(0, 0, 500));
    base.bays->vAddBody(f);
    ASSERT_TRUE(base.bays->bIsDocked(f));
    EXPECT_EQ(f->iDisplayFlag, 1);  // a parked body stays visible
    int area = -1, place = -1;
    ASSERT_TRUE(base.bays->bFindParkingPlace(f, &area, &place));
    const D3DVECTOR centre = base.bays->rParkCentre;
    for (int i = 0; i < 200; ++i) base.bays->vUpdateBays();
    const D3DVECTOR p = base.bays->rGetParkingPlacePoint(area, place);
    D3DVECTOR in = centre - p;
    fNormalize(in);
    const D3DVECTOR forward(f->RotationMatrix._31, f->RotationMatrix._32, f->RotationMatrix._33);
    EXPECT_GT(fDotProduct(forward, in), 0.99f);
    EXPECT_NEAR(Magnitude(f->TranslationVector - (p + in * f->fRadiusMax)), 0.0f, 1e-3f);
    // A parked body whose carrier link was cleared is not moved.
    f->pDockedIn = nullptr;
    f->TranslationVector = D3DVECTOR(9, 9, 9);
    base.bays->vUpdateBays();
    EXPECT_EQ(f->TranslationVector.x, 9.0f);
}

std::string BaysText(const cssStream& s) { return std::string(s.pcGetData(), static_cast<size_t>(s.iGetLength())); }

TEST(DockBays, TheRecordRoundTripsInBothForms) {
    for (const bool compact : {true, false}) {
        BaysWorld base(3, 41, 2);
        cssShip* docked = base.Fighter(D3DVECTOR(0, 0, 500));
        cssShip* parked = base.Fighter(D3DVECTOR(0, 0, 600));
        cssShip* coming = base.Capital(BaysWorld::NearDoor(2));
        base.bays->vInsertBody(docked);
        base.bays->vAddBody(parked);
        base.bays->iReserveDoorSlot(coming, 2, 1);
        base.bays->vReleaseDoorSlots(coming, 0);
        cssStream out(1 << 16);
        out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        base.bays->vSaveBays(out);
        const std::string data = BaysText(out);
        if (!compact) {
            // The labels carry no digits: the text reader would take them for values.
            size_t at = 0;
            int lines = 0;
            while (at < data.size()) {
                const size_t end = data.find('\n', at);
                const std::string line = data.substr(at, end - at);
                const size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    ++lines;
                    for (size_t i = 0; i < colon; ++i) EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(line[i]))) << line;
                }
                at = end == std::string::npos ? data.size() : end + 1;
            }
            EXPECT_EQ(lines, 8 * 5 * 2 + 1 + 2 + 1 + 2 * 16);
        }
        cssDockManager loaded;
        loaded.vInitBays(base.carrier, base.carrier->pDoor);
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        ASSERT_TRUE(loaded.bLoadBays(in)) << compact;
        EXPECT_FALSE(in.bFailed());
        ASSERT_EQ(loaded.dockedBodies.size(), 2u);
        EXPECT_EQ(loaded.dockedBodies[0].get(), docked);
        EXPECT_EQ(loaded.dockedBodies[1].get(), parked);
        EXPECT_EQ(loaded.pGetReservation(2, 4, 1), coming);
        EXPECT_EQ(loaded.pGetReservation(2, 4, 0), nullptr);
        int area = -1, place = -1;
        EXPECT_TRUE(loaded.bFindParkingPlace(parked, &area, &place));
        EXPECT_EQ(area, 0);
        EXPECT_EQ(place, 0);
        // Saved again, the record is the same.
        cssStream again(1 << 16);
        again.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        loaded.vSaveBays(again);
        EXPECT_EQ(BaysText(again), data);
        loaded.dockedBodies.clear();
    }
}

// The bays load after their bodies' own records, which hold how each body
// stands: a docked body told to leave powers up while it still waits inside.
TEST(DockBays, LoadingLeavesTheDockedBodiesAsTheirRecordsHaveThem) {
    for (const bool compact : {true, false}) {
        BaysWorld w(3);
        cssShip* leaving = w.Fighter(D3DVECTOR(0, 0, 500));
        w.bays->vInsertBody(leaving);
        EXPECT_EQ(leaving->bIsPoweredup, 0);
        leaving->bSetPowerLevel(leaving, 0.05f, 0);
        ASSERT_EQ(leaving->bIsPoweredup, 1);
        cssStream out(1 << 16);
        out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        w.bays->vSaveBays(out);
        const std::string data = BaysText(out);
        cssDockManager loaded;
        loaded.vInitBays(w.carrier, w.carrier->pDoor);
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        ASSERT_TRUE(loaded.bLoadBays(in)) << compact;
        EXPECT_TRUE(loaded.bIsDocked(leaving));
        EXPECT_EQ(leaving->pDockedIn, w.carrier);
        EXPECT_EQ(leaving->bIsPoweredup, 1) << compact;
        EXPECT_EQ(leaving->fPowerRate, 0.05f) << compact;
        loaded.dockedBodies.clear();
    }
}

TEST(DockBays, AnOldRecordLoadsWithEmptyReservations) {
    BaysWorld w(3);
    cssShip* f = w.Fighter(BaysWorld::NearDoor(0));
    cssShip* held = w.Fighter(BaysWorld::NearDoor(0));
    w.bays->iReserveDoorSlot(held, 0, 1);
    // Version 1: one number per door slot, the docked list, no parking.
    std::string text = "1\n";
    for (int i = 0; i < 40; ++i) text += "reservation : 7\n";
    text += "numDockedBodies : 1\n  dockedBodies : [ Type: 0 Id: " + std::to_string(f->BodyId) + " ]\n";
    cssStream in(16);
    in.bOpenBuffer(0, text.data(), text.size(), STREAM_SEPARATORS);
    ASSERT_TRUE(w.bays->bLoadBays(in));
    for (int d = 0; d < 8; ++d)
        for (int s = 0; s < 5; ++s)
            for (int c = 0; c < 2; ++c) EXPECT_EQ(w.bays->pGetReservation(d, s, c), nullptr);
    EXPECT_TRUE(w.bays->bIsDocked(f));
}

TEST(DockBays, ABadCountIsRefusedAndChangesNothing) {
    BaysWorld w(3);
    cssShip* held = w.Fighter(BaysWorld::NearDoor(0));
    w.bays->iReserveDoorSlot(held, 0, 1);
    for (const char* count : {"-1", "99999999"}) {
        std::string text = "3\n";
        for (int i = 0; i < 80; ++i) text += "reservation : [ Type: -1 Id: -1 ]\n";
        text += std::string("numDockedBodies : ") + count + "\n";
        cssStream in(16);
        in.bOpenBuffer(0, text.data(), text.size(), STREAM_SEPARATORS);
        EXPECT_FALSE(w.bays->bLoadBays(in)) << count;
        EXPECT_TRUE(in.bFailed());
        EXPECT_EQ(w.bays->pGetReservation(0, 0, 1), held);
    }
}

}  // namespace

namespace {

// Every body taken in or let out moves the docking count on; one that was
// already in moves nothing.
TEST(DockBays, TakingInAndLettingOutMoveTheDockingCount) {
    BaysWorld w(3);
    cssShip* f = w.Fighter(BaysWorld::NearDoor(0));
    const uint64_t before = Bodies_uDockingChanges();
    w.bays->vInsertBody(f);
    const uint64_t docked = Bodies_uDockingChanges();
    EXPECT_NE(docked, before);
    w.bays->vInsertBody(f);
    EXPECT_EQ(Bodies_uDockingChanges(), docked);
    w.bays->vRemoveBody(f);
    EXPECT_NE(Bodies_uDockingChanges(), docked);
}

}  // namespace
