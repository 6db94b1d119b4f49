/*
 * Checks scanners spawned through the server in a small test world: their place in the body list,
 * size, owner event, animation, visibility, pooling, records and debug lines. Each test builds its
 * own WorldHarness, spawns a scanner with or without its two bodies and, where it needs steps,
 * uses vUpdate for riding and ending, vAnimateParts for the parts alone, or a tick of the whole
 * world. The expected numbers rest on the shared scanner model, whose cylinder measures 2 x 2 x 20
 * and whose sweep radius comes out as 10.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/bodies/bodyevents.h"
#include "game/bodies/scanner.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/testing/levelledworld.h"
#include "game/bodies/testing/stufflines.h"
#include "game/foundation/qelstream.h"
#include "game/scene/motion/missionservices.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/worldharness.h"

namespace {
const cssBodyModel& ScannerModel() { return SharedEffectModels().scanner; }

// Matches the body by pointer, so creation events of the other bodies in the world do not count.
int iCreatedEventsFor(const WorldHarness& world, int player, const cssBodyTransform* body) {
    int n = 0;
    for (const PostedEvent& e : world.players.events)
        n += e.iEvent == EVENT_UNIT_CREATED && e.iPlayer == player && e.pBody == body ? 1 : 0;
    return n;
}
}  // namespace

TEST(Scanner, StandsOneLevelBelowItsScannedBodyInTheBodyList) {
    WorldHarness world(3);
    LevelledWorld levels;
    // Installed before the spawn, because placing the scanner already asks Behaviour_World for
    // levels and attaches to it.
    const qel::Installed<BehaviourWorld>::Scope scope(&levels);
    cssBody* scanned = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {100, 20, -5});
    cssBody* scanning = world.pAddMarker(TRANSFORMTYPE_SHIP, 5.0f, {0, 0, 0});
    // Only the scanned body is listed at first, at level 3. The scanner is not at 4 yet, so the
    // spawn has to attach it, once.
    levels.levels.emplace_back(scanned, 3);
    cssScanner* s = cssBodyServer::pSpawnScanner(&ScannerModel(), nullptr, 0, scanned, scanning);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(levels.attached.size(), 1u);
    EXPECT_EQ(levels.attached[0].first, s);
    EXPECT_EQ(levels.attached[0].second, scanned);
    EXPECT_EQ(levels.iLevel(s), 4);
    // Riding along at its level it is not moved again; when the scanned body
    // changes level, the scanner follows it down.
    s->vUpdate(1.0f, nullptr);
    EXPECT_EQ(levels.attached.size(), 1u);
    levels.levels[0].second = 6;
    // The body is now at 6 and the scanner still at 4 instead of 7, so this update attaches it a
    // second time.
    s->vUpdate(1.0f, nullptr);
    ASSERT_EQ(levels.attached.size(), 2u);
    EXPECT_EQ(levels.iLevel(s), 7);
}

// The scanner's display switch off hides it and nothing more: it still rides
// its scanned body and ends with it, the same in every player's world.
TEST(Scanner, SwitchedOffItIsHiddenButStillRidesAndEndsWithItsBody) {
    WorldHarness world(3);
    const int saved = g_Settings.Bodies.flag_scanner;
    // Set before the spawn, since vPlace reads the switch at that moment.
    g_Settings.Bodies.flag_scanner = 0;
    cssBody* scanned = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {100, 20, -5});
    cssBody* scanning = world.pAddMarker(TRANSFORMTYPE_SHIP, 5.0f, {0, 0, 0});
    cssScanner* s = cssBodyServer::pSpawnScanner(&ScannerModel(), nullptr, 0, scanned, scanning);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->iDisplayFlag, 0);
    scanned->TranslationVector = D3DVECTOR(50, 0, 0);
    s->vUpdate(1.0f, nullptr);
    EXPECT_EQ(s->TranslationVector.x, 50.0f);
    scanned->bDestroy(false);
    s->vUpdate(1.0f, nullptr);
    EXPECT_TRUE(s->bDestroyed);
    EXPECT_EQ(s->prParent.get(), nullptr);
    g_Settings.Bodies.flag_scanner = saved;
}

TEST(Scanner, SitsOnTheScannedBodySizedToItsBoxAndPostsItsEventForTheScanningOwner) {
    WorldHarness world(3);
    cssBody* scanned = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {100, 20, -5});
    // Replacing the nodes by a single one fixes the model box at 8 x 4 x 20, so the expected scale
    // can be worked out by hand.
    scanned->model.nodes = {MakeHolderNode("HULL01", {MESHALIAS_NONE}, {-4, -2, -10}, {4, 2, 10})};
    scanned->vSetScale(D3DVECTOR(2, 1, 1));
    scanned->iOwner = 1;
    cssBody* scanning = world.pAddMarker(TRANSFORMTYPE_SHIP, 5.0f, {0, 0, 0});
    // The scanned body's owner 1, the scanning body's owner 2 and the argument 0 all differ, so
    // the event counts below show which one was used.
    scanning->iOwner = 2;
    cssScanner* s = cssBodyServer::pSpawnScanner(&ScannerModel(), nullptr, 0, scanned, scanning);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->iTransformType, TRANSFORMTYPE_SCANNER);
    EXPECT_EQ(s->prParent.get(), scanned);
    EXPECT_EQ(s->prScanning.get(), scanning);
    EXPECT_EQ(s->TranslationVector.x, 100.0f);
    EXPECT_EQ(s->TranslationVector.y, 20.0f);
    // Box 8 x 4 x 20 over the cylinder's 2 x 2 x 20 with scale (2, 1, 1):
    // x = 8, y = 2, z = 1, r = sqrt(68); X wider than Y: (2r - y, r, z).
    const float r = std::sqrt(68.0f);
    EXPECT_NEAR(s->ScaleVector.x, 2.0f * r - 2.0f, 1e-4f);
    EXPECT_NEAR(s->ScaleVector.y, r, 1e-4f);
    EXPECT_NEAR(s->ScaleVector.z, 1.0f, 1e-6f);
    EXPECT_EQ(s->fScaTrfmRad, 10.0f);
    EXPECT_EQ(s->iScaTrfmDir, 1);
    ASSERT_NE(s->cylinder.pNode, nullptr);
    EXPECT_EQ(s->cylinder.rScale.z, 0.0001f);
    ASSERT_NE(s->caps[1].pNode, nullptr);
    EXPECT_EQ(s->caps[1].pNode->name, "CTIP02");
    ASSERT_EQ(s->rings.size(), 2u);
    EXPECT_EQ(s->rings[0].rScale.x, 1.2f);
    EXPECT_EQ(iCreatedEventsFor(world, 2, s), 1);
    EXPECT_EQ(iCreatedEventsFor(world, 0, s), 0);
    EXPECT_NE(std::find(ScannerList().begin(), ScannerList().end(), s), ScannerList().end());
}

TEST(Scanner, WithoutBothBodiesKeepsNoReferenceIsNotPlacedAndPostsForTheOwnerArgument) {
    WorldHarness world(2);
    cssBody* scanned = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {100, 0, 0});
    // One body alone counts as none: vPlace needs both before it keeps references or moves and
    // sizes the scanner.
    cssScanner* s = cssBodyServer::pSpawnScanner(&ScannerModel(), nullptr, 1, scanned, nullptr);
    EXPECT_EQ(s->prParent.get(), nullptr);
    EXPECT_EQ(s->prScanning.get(), nullptr);
    EXPECT_EQ(s->TranslationVector.x, 0.0f);
    EXPECT_EQ(s->ScaleVector.x, 1.0f);
    EXPECT_EQ(iCreatedEventsFor(world, 1, s), 1);
    // No scanning body: it stays visible.
    world.vTick();
    EXPECT_EQ(s->bIsVisibleInScenario, 1);
}

TEST(Scanner, RingsSweepAThirdOfAUnitPerUnitOfTimeAndTurnBackBeyondTheRadius) {
    WorldHarness world(2);
    cssScanner* s = cssBodyServer::pSpawnScanner(&ScannerModel(), nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(s->fScaTrfmRad, 10.0f);
    // The step is 10 / 30 = 1/3 per unit of time. The dt of 3 further down adds a whole 1 to it,
    // which gives 4/3 and shows that the sweep is linear in dt.
    s->vAnimateParts(1.0f);
    EXPECT_NEAR(s->rings[0].fZ, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(s->rings[0].fZOld, 0.0f, 1e-6f);
    s->vAnimateParts(3.0f);
    EXPECT_NEAR(s->rings[0].fZ, 4.0f / 3.0f, 1e-5f);
    float top = 0.0f;
    int turns = 0, last = 1;
    // From 4/3 the top is about 27 steps away and each crossing after it takes about 60, so 200
    // steps leave room for the two turns asked for.
    for (int t = 0; t < 200; ++t) {
        s->vAnimateParts(1.0f);
        top = std::max(top, std::fabs(s->rings[0].fZ));
        if (s->iScaTrfmDir != last) ++turns, last = s->iScaTrfmDir;
    }
    // A ring passes the radius by at most one step before it turns.
    EXPECT_GT(top, 10.0f);
    EXPECT_LE(top, 10.0f + 1.0f / 3.0f + 1e-4f);
    EXPECT_GE(turns, 2);
    // The rings spin.
    EXPECT_GT(s->rings[1].fSpinSpeed, 0.0f);
}

TEST(Scanner, CylinderAndCapsGrowToFullHeightAndComeToRest) {
    WorldHarness world(2);
    cssScanner* s = cssBodyServer::pSpawnScanner(&ScannerModel(), nullptr, 0, nullptr, nullptr);
    int steps = 0;
    // The height goes 0.0001, 0.015, 2.25 and is cut to 1, so two steps are enough. The limit of
    // 10 keeps the loop finite if a cylinder never comes to rest.
    while (s->cylinder.iState != kScannerPartAtRest && steps < 10) {
        s->vAnimateParts(1.0f);
        ++steps;
    }
    EXPECT_LT(steps, 10);
    EXPECT_EQ(s->cylinder.rScale.z, 1.0f);
    EXPECT_EQ(s->cylinder.iFinished, 1);
    for (const ScannerPart& cap : s->caps) {
        EXPECT_EQ(cap.iState, kScannerPartAtRest);
        EXPECT_EQ(cap.rScale.x, 1.0f);
        EXPECT_EQ(cap.rScale.z, 1.0f);
    }
    // At rest it is told it finished once only.
    s->vAnimateParts(1.0f);
    EXPECT_EQ(s->cylinder.iFinished, 1);
    // The node is shown again after the cut, so it carries 1 and not the 2.25 of the last growth.
    EXPECT_EQ(s->cylinder.pNode->fx.rBodyScale.z, 1.0f);
}

TEST(Scanner, EndsWithItsScannedBodyIntoItsPoolAndIsHandedOutAgainRespawned) {
    WorldHarness world(2);
    cssBody* scanned = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {0, 0, 0});
    cssBody* scanning = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {0, 0, 50});
    scanning->iOwner = 1;
    cssScanner* s = cssBodyServer::pSpawnScanner(&ScannerModel(), nullptr, 1, scanned, scanning);
    // It rides the scanned body; a scanning body without a scan command hides it.
    scanned->TranslationVector = D3DVECTOR(7, 0, 0);
    world.vTick();
    EXPECT_EQ(s->TranslationVector.x, 7.0f);
    EXPECT_EQ(s->bIsVisibleInScenario, 0);
    scanned->bDestroy(false);
    world.vTick();
    EXPECT_TRUE(s->bDestroyed);
    EXPECT_EQ(s->prParent.get(), nullptr);
    EXPECT_EQ(s->prScanning.get(), nullptr);
    ASSERT_EQ(ScannerServer->iFreeCount, 1);
    world.vTick();
    cssBody* other = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {0, 0, 300});
    cssScanner* again = cssBodyServer::pSpawnScanner(&ScannerModel(), nullptr, 1, other, scanning);
    // The pool hands back the same object, so the checks from here on cover what a respawn has to
    // reset: the destroyed flag, the scanned body, the place and the growth of the parts.
    EXPECT_EQ(again, s);
    EXPECT_FALSE(again->bDestroyed);
    EXPECT_EQ(again->prParent.get(), other);
    EXPECT_EQ(again->iOwner, 1);
    EXPECT_EQ(again->cylinder.iState, kScannerPartMoving);
    EXPECT_EQ(again->TranslationVector.z, 300.0f);
}

TEST(Scanner, RecordsRoundTripAndALoadedScannerStartsAtRest) {
    WorldHarness world(2);
    cssBody* scanned = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {0, 0, 0});
    cssBody* scanning = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {0, 0, 50});
    cssScanner* s = cssBodyServer::pSpawnScanner(&ScannerModel(), nullptr, 0, scanned, scanning);
    // Both values differ from the default of 1, so finding them after the load shows that they
    // came from the record. Apart from 1, -1 is the only direction vLoad lets through.
    s->fTurnFactor = 2.5f;
    s->iScaTrfmDir = -1;
    cssStream out(1 << 16);
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    s->vDump(out);
    s->vSaveReferences(out);
    std::string data(out.pcGetData(), static_cast<size_t>(out.iGetLength()));
    while (!data.empty() && data.back() == '\0') data.pop_back();
    for (const char* label : {" fTurnFactor: ", " fGrowFactor: ", " iScaTrfmDir: ", " fScaTrfmRad: ", " prParent: ",
                              " prScanning: "})
        EXPECT_NE(data.find(label), std::string::npos) << label;
    // Built in the loader's form, with no bodies and its parts at rest, then filled in the order
    // written: the record first, the references second.
    auto* loaded = new cssScanner(&ScannerModel(), nullptr, 0);
    cssStream in(16);
    in.bOpenBuffer(0, data.data(), data.size(), STREAM_SEPARATORS);
    ASSERT_TRUE((loaded->vLoad(in), !in.bFailed()));
    ASSERT_TRUE((loaded->vLoadReferences(in), !in.bFailed()));
    EXPECT_EQ(loaded->fTurnFactor, 2.5f);
    EXPECT_EQ(loaded->fGrowFactor, 100.0f);
    EXPECT_EQ(loaded->iScaTrfmDir, -1);
    EXPECT_EQ(loaded->fScaTrfmRad, 10.0f);
    EXPECT_EQ(loaded->prParent.get(), scanned);
    EXPECT_EQ(loaded->prScanning.get(), scanning);
    EXPECT_EQ(loaded->cylinder.iState, kScannerPartAtRest);
    ASSERT_EQ(loaded->rings.size(), 2u);
    EXPECT_EQ(loaded->rings[0].iState, kScannerPartAtRest);
    // A cut record is refused and the scanner keeps what it had.
    auto* cut = new cssScanner(&ScannerModel(), nullptr, 0);
    // Cut before the last field, so the text still holds fTurnFactor as 2.5. That the scanner
    // keeps 1 afterwards shows that a record which fails late changes none of the earlier fields
    // either.
    const std::string head = data.substr(0, data.find(" fScaTrfmRad: "));
    cssStream bad(16);
    bad.bOpenBuffer(0, head.data(), head.size(), STREAM_SEPARATORS);
    cut->vLoad(bad);
    EXPECT_TRUE(bad.bFailed());
    EXPECT_EQ(cut->fTurnFactor, 1.0f);
}

// The debug file gets a scanner's "removed" line before its "destroyed"
// one, both naming its identity.
TEST(Scanner, WritesItsRemovedLineBeforeItsDestroyedLine) {
    // Declared outside the inner block, so it outlives the world and can be asked for the lines
    // after the world is gone.
    StuffLines stuff;
    int32_t identity = -1;
    {
        WorldHarness world(1);
        cssScanner* s = cssBodyServer::pSpawnScanner(&ScannerModel(), nullptr, 0, nullptr, nullptr);
        ASSERT_NE(s, nullptr);
        // Kept aside now, because s is not to be used once the world has been cleared.
        identity = s->iIdentity;
        world.vClear();
    }
    const std::string tail = "owner = 0, ID = " + std::to_string(identity);
    // Vectors compare in order, so the test also fails when the two lines come the wrong way
    // round.
    const std::vector<std::string> expected = {"Scanner removed: " + tail, "Scanner destroyed: " + tail};
    EXPECT_EQ(stuff.Lines("Scanner "), expected);
}
