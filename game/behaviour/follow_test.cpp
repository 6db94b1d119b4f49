// The follow path (densifying, distances, lines, templates, its saved
// block), the follow command in both modes over a moving, turning carrier,
// the shadow band, the bounded capital attack points, the guard set-up and
// the maneuver point lists.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/behaviour/follow.h"
#include "game/behaviour/followdraw.h"
#include "game/behaviour/maneuver.h"
#include "game/behaviour/recipes.h"
#include "game/behaviour/shadow.h"
#include "game/bodies/formation.h"
#include "game/bodies/simulation.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/worldharness.h"

namespace {

// Runs one save callback into a fresh stream and returns what it wrote as a string, so that two
// saves can be compared byte for byte. The compact form may contain zero bytes; a std::string
// carries its length, so they survive.
std::string Saved(bool compact, const std::function<void(cssStream&)>& save) {
    cssStream out(1 << 14);
    out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    save(out);
    return sStreamWritten(out);
}

// Takes the same compact choice and separators flag that Saved() wrote with; a different pair
// would read the text as another format. The length goes along with the pointer, so nothing
// depends on a terminating zero.
void vOpen(cssStream& in, bool compact, const std::string& data) {
    in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
}

// --- The path -----------------------------------------------------------------------------------

TEST(FollowPath, DensifyingInsertsMarkersPerShortestLeg) {
    // The legs are 10 and 20. The shortest takes the 2 added markers, giving steps of 10/3; the
    // other is twice as long and takes 4, giving steps of 4. With the 3 originals that makes 9.
    const D3DVECTOR m[] = {{0, 0, 0}, {0, 0, 10}, {0, 0, 30}};
    const int old = g_Settings.Debug.added_markers;
    g_Settings.Debug.added_markers = 2;
    stcFollow path;
    path.vInsertMarkers(3, m, nullptr);
    // The setting is global, so it goes back before the first ASSERT, which would leave the test
    // on failure and carry the 2 into later tests.
    g_Settings.Debug.added_markers = old;
    ASSERT_EQ(path.iMarkersNbr, 9);
    const float z[] = {0, 10.0f / 3, 20.0f / 3, 10, 14, 18, 22, 26, 30};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(path.pMarkers[i].z, z[i], 1e-5f) << i;
    // The densified copy comes without distances; a caller that needs them runs
    // iComputeDistances() afterwards.
    EXPECT_EQ(path.pMarkersDist, nullptr);

    // Legs of no length take no markers and divide by nothing.
    const D3DVECTOR still[] = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
    path.vInsertMarkers(3, still, nullptr);
    // The shortest leg is the divisor when added markers are shared out, and here it is zero. The
    // three originals must come back unchanged in number, whatever the setting asks for.
    EXPECT_EQ(path.iMarkersNbr, 3);
    // A huge ratio of legs stays within the path's bound.
    const D3DVECTOR far[] = {{0, 0, 0}, {0, 0, 1e-3f}, {0, 0, 1e6f}};
    // The second leg is about a billion times the first, far beyond the 1 << 20 markers allowed.
    // The cap must not cost the end point, so the last marker is checked for its exact value.
    path.vInsertMarkers(3, far, nullptr);
    EXPECT_LE(path.iMarkersNbr, stcFollow::kMaxMarkers);
    EXPECT_EQ(path.pMarkers[path.iMarkersNbr - 1].z, 1e6f);
}

TEST(FollowPath, DistancesLinesAndTemplates) {
    // One marker has no leg, so there is nothing to measure: the distance array stays absent and
    // the mean is 0 instead of a division by zero legs.
    const D3DVECTOR one[] = {{5, 5, 5}};
    stcFollow single(1, 0, 1, one);
    single.iComputeDistances();
    EXPECT_EQ(single.pMarkersDist, nullptr);
    EXPECT_EQ(single.rMarkersMeanDist, 0.0f);

    stcFollow line;
    // Asked for 1, the line still gets 3 markers; 5000 is cut to kMaxLineMarkers. The count
    // returned is the real one, and it must be used to index the last marker.
    for (int c : {1, 3, 7, 5000}) {
        const int n = line.iMakeLine(c);
        EXPECT_EQ(n, c < 3 ? 3 : (c > 1024 ? 1024 : c));
        EXPECT_EQ(line.pMarkers[0].z, -1.0f);
        EXPECT_EQ(line.pMarkers[n - 1].z, 1.0f);
    }
    // Three markers between -1 and 1 stand at -1, 0 and 1, so both legs and their mean are 1.
    line.iMakeLine(3);
    line.iComputeDistances();
    EXPECT_EQ(line.rMarkersMeanDist, 1.0f);

    // The legs are 5 (a 3-4-5 triangle) and 12. Entry i of the distances is the leg that ends at
    // marker i, and the mean divides by the two legs, not the three markers: 17 / 2 = 8.5.
    const D3DVECTOR m[] = {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}};
    stcFollow back(0, 1, 3, m);
    stcFollow copy;
    copy.vCopyFrom(&back, 0, nullptr);
    EXPECT_EQ(copy.bMarkersDir, 0);
    EXPECT_EQ(copy.bIsMarkerRelative, 1);
    ASSERT_NE(copy.pMarkersDist, nullptr);
    EXPECT_EQ(copy.pMarkersDist[1], 5.0f);
    EXPECT_EQ(copy.pMarkersDist[2], 12.0f);
    EXPECT_EQ(copy.rMarkersMeanDist, 8.5f);
    // The copy still holds a backward, relative, three-marker path here, so this also shows that
    // old state is cleared and not merely left unset.
    copy.vCopyFrom(nullptr, 0, nullptr);
    EXPECT_EQ(copy.iMarkersNbr, 0);
    EXPECT_EQ(copy.bMarkersDir, 1);
}

TEST(FollowPath, SavedBlockRoundTripsAndRefusesBadCounts) {
    const D3DVECTOR m[] = {{0, 0, 0}, {0, 0, 10}, {4, 0, 10}};
    stcFollow path(0, 1, 3, m);
    path.iComputeDistances();
    // The fields get values unlike their defaults, so a field lost on the way would come back as
    // the default and be noticed.
    path.iCurrentMarker = 1;
    path.rMarkersScale = D3DVECTOR(2, 3, 4);
    path.rMarkersOffset = D3DVECTOR(-1, 0.5f, 7);
    path.iFastMode = 1;
    path.bMode = 1;
    for (bool compact : {true, false}) {
        const std::string data = Saved(compact, [&](cssStream& s) { path.vSave(s); });
        cssStream in(16);
        vOpen(in, compact, data);
        stcFollow back;
        back.vLoad(in);
        ASSERT_FALSE(in.bFailed()) << compact;
        // Saving again and comparing covers the whole block at once, but a field missing from both
        // saves would go unseen. The direct checks below close that gap for the ones they name.
        EXPECT_EQ(Saved(compact, [&](cssStream& s) { back.vSave(s); }), data);
        EXPECT_EQ(back.iMarkersNbr, 3);
        EXPECT_EQ(back.pMarkers[2].x, 4.0f);
        EXPECT_EQ(back.pMarkersDist[0], 0.0f);
        EXPECT_EQ(back.pMarkersDist[2], 4.0f);
        EXPECT_EQ(back.rMarkersOffset.z, 7.0f);
        EXPECT_EQ(back.bMarkersDir, 0);
    }
    // A count no path holds is refused and leaves the path as it was.
    std::string text = Saved(false, [&](cssStream& s) { path.vSave(s); });
    // The text form is used because it spells out field names that can be searched for and edited.
    // The 14 replaced characters are exactly the length of the search string.
    const size_t at = text.find("iMarkersNbr: 3");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 14, "iMarkersNbr: -5");
    cssStream in(16);
    vOpen(in, false, text);
    stcFollow kept;
    kept.vLoad(in);
    EXPECT_TRUE(in.bFailed());
    // These 3 markers are the default line that the constructor made. The altered block says -5,
    // so the count cannot have come from it.
    EXPECT_EQ(kept.iMarkersNbr, 3);
}

// --- The follow command -------------------------------------------------------------------------

class Following : public ::testing::Test {
protected:
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType carrierType{SHIP_CAPITAL, LIGHT_CARRIER, 600.0f, 1.0f, 2.0f, 3.0f, 20.0f};
    cssBodyModel model;
    // Members are destroyed in reverse order, so the world, declared last, goes before the model
    // and the types whose addresses pShip() hands to it. Keep it below them.
    WorldHarness world{2};

    Following() {
        model.name = "fixture";
        model.fRadius = 6.0f;
        world.bFeedSound = false;
    }
    ~Following() override { world.vClear(); }
    // The callers pass facing as a point ahead of the ship in world space, such as (100, 0, 1) for
    // a ship at (100, 0, 0), and not as a direction.
    cssShip* pShip(TestUnitType& t, const D3DVECTOR& at, const D3DVECTOR& facing, int owner = 0) {
        return world.pAddShip(&model, &t.type, owner, at, facing);
    }
    // A carrier that drifts and turns by itself.
    cssShip* pCarrier() {
        cssShip* c = pShip(carrierType, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        c->rTranslationSpeed = D3DVECTOR(0.5f, 0, 0.3f);
        c->rRotationSpeed = D3DVECTOR(0, 0.002f, 0);
        return c;
    }
};

TEST_F(Following, FastModeStandsOnOneMarkerPerTick) {
    cssShip* carrier = pCarrier();
    cssShip* s = pShip(fighterType, D3DVECTOR(100, 0, 0), D3DVECTOR(100, 0, 1));
    const D3DVECTOR m[] = {{0, 0, 100}, {0, 0, 200}, {50, 0, 250}, {50, 20, 300}};
    stcFollow path(1, 1, 4, m);
    const int old = g_Settings.Debug.added_markers;
    // With no added markers the fast mode keeps the template's 4, so each tick can be matched to
    // one known marker. The setting matters while the command is constructed and is restored right
    // after.
    g_Settings.Debug.added_markers = 0;
    auto* c = new cssCommandFollow(COMMAND_FOLLOW, carrier, carrier, &path, s, 1);
    g_Settings.Debug.added_markers = old;
    ASSERT_EQ(c->iMarkersNbr, 4);
    int finished = -1;
    for (int t = 1; t <= 4 && finished < 0; ++t) {
        // The carrier moves before the command runs, so the expected position below belongs to its
        // new place and heading. The qualified call runs the base class motion without virtual
        // dispatch.
        carrier->cssWorldTransform::vUpdMotion(1.0f, nullptr);
        const D3DVECTOR before = s->TranslationVector;
        // Must be read before bUpd(), which moves iCurrentMarker on to the next marker.
        const D3DVECTOR expected = c->rGetMarkerPosition(c->iCurrentMarker);
        if (c->bUpd(1.0f, s, 0)) finished = t;
        EXPECT_NEAR(Magnitude(s->TranslationVector - expected), 0.0f, 1e-3f) << t;
        // Fast mode places the body directly, so its speed has to be set to the jump just made.
        // With a tick of 1, speed and displacement are the same number.
        EXPECT_NEAR(Magnitude(s->rTranslationSpeed - (s->TranslationVector - before)), 0.0f, 1e-3f) << t;
    }
    // The tick that stands on the last marker is also the one that reports the end, so four
    // markers take four ticks and not five.
    EXPECT_EQ(finished, 4);
    delete c;
}

TEST_F(Following, SteeredTolerancesFollowTheTurn) {
    cssShip* s = pShip(fighterType, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    // The path goes along z, turns a right angle at marker 1 and runs straight through marker 2.
    // The legs are all 100 long, so tolerances read directly as percentages of a leg.
    const D3DVECTOR m[] = {{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {200, 0, 100}};
    stcFollow path(1, 0, 4, m);
    auto* c = new cssCommandFollow(COMMAND_FOLLOW, nullptr, nullptr, &path, s, 0);
    // Standing on the first marker (tolerance at least 0.5) moves on at once.
    EXPECT_FALSE(c->bUpd(1.0f, s, 0));
    EXPECT_EQ(c->iCurrentMarker, 1);
    // From here marker 1 is 600 away, well outside its tolerance of 100, so the step computes the
    // tolerance without passing the marker.
    s->TranslationVector = D3DVECTOR(0, 0, -500);
    c->bUpd(1.0f, s, 0);
    EXPECT_NEAR(c->stcMove::fTolerance, 100.0f, 1e-3f);  // a right angle: a whole leg
    // The marker is set by hand to reach the straight stretch. The ship is again 600 short of it
    // and its speed is cleared, so nothing from the previous step carries over.
    c->iCurrentMarker = 2;
    s->TranslationVector = D3DVECTOR(-500, 0, 100);
    s->rTranslationSpeed = D3DVECTOR(0, 0, 0);
    c->bUpd(1.0f, s, 0);
    EXPECT_NEAR(c->stcMove::fTolerance, 25.0f, 1e-3f);  // straight on: a quarter leg
    // Faster than the limit along the leg: full braking.
    s->TranslationVector = D3DVECTOR(-500, 0, 100);
    s->rTranslationSpeed = D3DVECTOR(50, 0, 0);
    // The ship's own maximum is twice the 50 it flies at, so the braking expected below cannot
    // come from exceeding that maximum.
    s->fTranslationSpeedMax = 100.0f;
    const D3DVECTOR v = s->rTranslationSpeed;
    // Avoidance is cleared before the step so that the change of speed comes from the leg alone.
    c->stcAvoidance::bIsAvoiding = 0;
    c->bUpd(1.0f, s, 0);
    const float aMax = s->fTranslationAccelMax;
    EXPECT_NEAR(s->rTranslationSpeed.x, v.x - aMax, 1e-3f);
    delete c;
}

TEST_F(Following, SavedMidPathItContinuesAlike) {
    cssShip* carrier = pCarrier();
    cssShip* s = pShip(fighterType, D3DVECTOR(300, 0, -200), D3DVECTOR(300, 0, 1));
    const D3DVECTOR m[] = {{0, 0, 100}, {0, 50, 300}, {100, 50, 400}, {100, 0, 700}};
    stcFollow path(1, 1, 4, m);
    // The command is created through the mission queue here, since the save under test covers the
    // whole queue and not a single command.
    s->prGiveMission(MISSION_FOLLOW, carrier, carrier, cssTargetArg::Path(&path));
    auto* c = dynamic_cast<cssCommandFollow*>(s->prFindCommand(COMMAND_FOLLOW));
    ASSERT_NE(c, nullptr);
    // Forty ticks put the walk into a state that a freshly given mission would not have, so a load
    // that merely restarted the command would differ in the second save.
    for (int t = 0; t < 40; ++t) world.vTick();
    for (bool compact : {true, false}) {
        const std::string data = Saved(compact, [&](cssStream& out) { s->vSaveMissions(out); });
        cssStream in(16);
        vOpen(in, compact, data);
        ASSERT_TRUE(s->bLoadMissions(in, true)) << pcLastBehaviourReport();
        EXPECT_EQ(Saved(compact, [&](cssStream& out) { s->vSaveMissions(out); }), data) << compact;
    }
    // The command is looked up again because the queue has been loaded twice since c was found,
    // and c may no longer belong to it.
    auto* back = dynamic_cast<cssCommandFollow*>(s->prFindCommand(COMMAND_FOLLOW));
    ASSERT_NE(back, nullptr);
    // The followed object comes back as the same live carrier, so the saved reference was resolved
    // and not just kept as a number.
    EXPECT_EQ(back->Followed(), carrier);
    EXPECT_EQ(back->iMarkersNbr, 4);
}

// The drawn path: the markers still to pass in walking order, in world
// positions that move and turn with the carrier, thinned evenly when the
// path is longer than the drawing takes (current and last markers kept).
TEST_F(Following, TheDrawnPathIsWhatIsLeftInWalkingOrderAndBounded) {
    cssShip* carrier = pCarrier();
    carrier->RotationVector = D3DVECTOR(0, 0.5f, 0);
    // The rotation matrix is derived from the rotation vector; without this call the marker
    // positions would still use the old heading.
    carrier->vUpdRotationMatrix();
    cssShip* s = pShip(fighterType, D3DVECTOR(300, 0, -200), D3DVECTOR(300, 0, 1));
    const D3DVECTOR m[] = {{0, 0, 100}, {0, 50, 300}, {100, 50, 400}, {100, 0, 700}};
    struct Case {
        int32_t dir, current, max;
        std::vector<int> want;  // marker indexes drawn
    };
    // Backward from marker 1 leaves 1 and 0, so the last marker of that walk is 0. With room for
    // two out of four, the current and the last remain; with room for none, nothing is written.
    const Case cases[] = {
        {1, 0, 256, {0, 1, 2, 3}}, {1, 2, 256, {2, 3}}, {0, 3, 256, {3, 2, 1, 0}},
        {0, 1, 256, {1, 0}},       {1, 0, 2, {0, 3}},   {1, 0, 0, {}},
    };
    for (const Case& k : cases) {
        stcFollow path(k.dir, 1, 4, m);
        const std::unique_ptr<cssCommandFollow> c(new cssCommandFollow(COMMAND_FOLLOW, carrier, carrier, &path, s, 0));
        c->iCurrentMarker = k.current;
        // Eight entries are enough although max says 256, because at most four markers are left on
        // this path. A longer path in the table needs a larger array.
        D3DVECTOR out[8];
        ASSERT_EQ(Follow_iPathPoints(*c, out, k.max), static_cast<int>(k.want.size())) << k.dir << k.current;
        for (size_t i = 0; i < k.want.size(); ++i)
            EXPECT_NEAR(Magnitude(out[i] - c->rGetMarkerPosition(k.want[i])), 0.0f, 1e-4f) << i;
    }
    // A long path: at most the drawing's share, evenly spread, the last kept.
    std::vector<D3DVECTOR> line(100000);
    // Each marker's z is its own index, so the drawn points show which markers were picked. Floats
    // hold whole numbers of this size exactly.
    for (size_t i = 0; i < line.size(); ++i) line[i] = D3DVECTOR(0, 0, static_cast<float>(i));
    stcFollow longPath(1, 0, static_cast<int32_t>(line.size()), line.data());
    const std::unique_ptr<cssCommandFollow> c(new cssCommandFollow(COMMAND_FOLLOW, nullptr, nullptr, &longPath, s, 0));
    c->iCurrentMarker = 10;
    std::vector<D3DVECTOR> out(kMaxDrawnPathMarkers);
    ASSERT_EQ(Follow_iPathPoints(*c, out.data(), kMaxDrawnPathMarkers), kMaxDrawnPathMarkers);
    EXPECT_EQ(out.front().z, 10.0f);
    EXPECT_EQ(out.back().z, 99999.0f);
    // Strictly rising z means that thinning neither repeats a marker nor goes back.
    for (size_t i = 1; i < out.size(); ++i) ASSERT_GT(out[i].z, out[i - 1].z);
}

TEST_F(Following, AFollowedCarrierDestroyedEndsTheWalk) {
    cssShip* carrier = pCarrier();
    cssShip* s = pShip(fighterType, D3DVECTOR(300, 0, -200), D3DVECTOR(300, 0, 1));
    const D3DVECTOR m[] = {{0, 0, 100}, {0, 0, 300}};
    stcFollow path(1, 1, 2, m);
    auto* c = new cssCommandFollow(COMMAND_FOLLOW, carrier, carrier, &path, s, 0);
    // Setting the flag by hand stands for the carrier's loss. The next step must drop the
    // reference, report the end and leave the ship in place; the flag is reset below before the
    // fixture clears the world.
    carrier->bDestroyed = 1;
    const D3DVECTOR before = s->TranslationVector;
    EXPECT_TRUE(c->bUpd(1.0f, s, 0));
    EXPECT_EQ(c->Followed(), nullptr);
    EXPECT_EQ(s->TranslationVector.x, before.x);
    carrier->bDestroyed = 0;
    delete c;
}

// --- Shadow and guard ---------------------------------------------------------------------------

class Shadowing : public ::testing::Test {
protected:
    ArmedTypes armed;
    WorldHarness world{2};
    Shadowing() { world.bFeedSound = false; }
    ~Shadowing() override { world.vClear(); }
    cssShip* pFighter(const D3DVECTOR& at, int owner = 0) {
        return world.pAddShip(&armed.fighterModel, &armed.fighter.type, owner, at, at + D3DVECTOR(0, 0, 1));
    }
    cssShip* pDestroyer(const D3DVECTOR& at, int owner = 0) {
        return world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, owner, at, at + D3DVECTOR(0, 0, 1));
    }
};

TEST_F(Shadowing, TheBandIsClosedBelowAndOpenAbove) {
    cssShip* target = pFighter(D3DVECTOR(0, 0, 0));
    cssShip* s = pFighter(D3DVECTOR(0, 0, 10000));
    auto* c = new cssCommandShadow(COMMAND_SHADOW, target, target, nullptr, 0, s);
    const float r = c->fRange(s, target);
    // With a range of 0 the reset fOldRange would equal r in each case and look like a move.
    ASSERT_GT(r, 0.0f);
    // A ship at 0.9 of the range stays, while one at exactly 1.0 moves, so the two edges are
    // treated differently. At 0.5 it is too close and moves as well.
    for (auto [d, moves] : {std::pair{0.9f, false}, std::pair{1.0f, true}, std::pair{0.95f, false},
                            std::pair{0.5f, true}}) {
        s->TranslationVector = D3DVECTOR(0, 0, d * r);
        s->rTranslationSpeed = D3DVECTOR(0, 0, 0);
        s->rTranslationAccel = D3DVECTOR(0, 0, 0);
        // The command writes the current range here when it picks a new place, so after a reset to
        // 0 a value of r shows that it decided to move. Offset and speeds are reset too, so each
        // distance is judged on its own.
        c->fOldRange = 0.0f;
        c->rRefMoveOffset = D3DVECTOR(0, 0, 0);
        c->bUpd(1.0f, s, 0);
        EXPECT_EQ(c->fOldRange == r, moves) << d;
    }
    delete c;
}

TEST_F(Shadowing, CapitalAttackPointsAreBoundedAndInTheBand) {
    const int32_t seed = GameRandomState;
    for (float span : {0.0f, 0.017453292f, 1.0f}) {
        for (int i = 0; i < 20; ++i) {
            // For a range of 1000 the drawn offset must be longer than 0.3 and shorter than 0.65
            // of it, whatever the span. Several draws are made because each is random.
            const D3DVECTOR o = cssCommandShadow::rDrawAttackPoint(1000.0f, span);
            const float l = Magnitude(o);
            EXPECT_GT(l, 300.0f) << span;
            EXPECT_LT(l, 650.0f) << span;
        }
    }
    EXPECT_EQ(cssCommandShadow::rDrawAttackPoint(0.0f, 1.0f).x, 0.0f);
    // The draws advance the global random state; restoring it keeps them from shifting the
    // sequence that follows.
    GameRandomState = seed;

    // A capital attack whose one target is gone ends at its next step.
    cssShip* d = pDestroyer(D3DVECTOR(0, 0, 0));
    cssShip* t = pDestroyer(D3DVECTOR(0, 0, 3000), 1);
    auto* c = new cssCommandShadow(COMMAND_CAPITAL_ATTACK, t, t, nullptr, 0, d);
    EXPECT_EQ(c->iTargetsNbr, 1);
    t->bDestroyed = 1;
    EXPECT_TRUE(c->bUpd(1.0f, d, 0));
    EXPECT_EQ(c->iTargetsNbr, 0);
    t->bDestroyed = 0;
    delete c;
}

TEST_F(Shadowing, ACapitalAttackWithNoSpanDrawsItsPointsAndGoesOn) {
    const float oldSpan = g_Settings.Bodies.fCapitalAttackSpan;
    const int oldStay = g_Settings.Bodies.capital_stay_on_target;
    g_Settings.Bodies.fCapitalAttackSpan = 0.0f;
    g_Settings.Bodies.capital_stay_on_target = 5;
    cssShip* d = pDestroyer(D3DVECTOR(0, 0, 0));
    // A ship of the same side: its range is half the first sensor's (the
    // test ships carry no second sensor), within the weapons' reach.
    cssShip* t = pDestroyer(D3DVECTOR(0, 0, 300));
    auto* c = new cssCommandShadow(COMMAND_CAPITAL_ATTACK, t, t, nullptr, 0, d);
    const float r = c->fRange(d, t);
    // The target is 300 away, so this requires it to lie within 0.65 of the range, which is the
    // outer edge of the attack band.
    ASSERT_GT(r, 300.0f / 0.65f);
    int drawn = 0;
    for (int tick = 0; tick < 40; ++tick) {
        EXPECT_FALSE(c->bUpd(1.0f, d, 0));
        // No point has been drawn yet in the ticks spent waiting, so there is nothing to measure.
        if (bIsNullVector(c->rRefMoveOffset)) continue;
        ++drawn;
        // No point leans out of the plane by less than no angle: the draw is
        // brought into the plane, half way into the band.
        EXPECT_EQ(c->rRefMoveOffset.y, 0.0f);
        // The middle of the band is (0.3 + 0.65) / 2 = 0.475 of the range; the tolerance is one
        // hundredth of the range.
        EXPECT_NEAR(Magnitude(c->rRefMoveOffset), 0.475f * r, 1e-2f * r);
    }
    // Without this the test would pass even if no tick had drawn a point and both checks above had
    // been skipped.
    EXPECT_GT(drawn, 0);
    g_Settings.Bodies.fCapitalAttackSpan = oldSpan;
    g_Settings.Bodies.capital_stay_on_target = oldStay;
    delete c;
}

// The ticks a capital attack run has waited on a large target are not in
// its record: a save keeps them beside it, and the run that is loaded and
// given them back draws its next attack point in the tick the running one
// would have, not a whole wait later.
TEST_F(Shadowing, ACapitalAttackRunKeepsItsWaitingThroughASave) {
    const int oldStay = g_Settings.Bodies.capital_stay_on_target;
    const int32_t seed = GameRandomState;
    g_Settings.Bodies.capital_stay_on_target = 10;
    cssShip* d = pDestroyer(D3DVECTOR(0, 0, 0));
    cssShip* t = pDestroyer(D3DVECTOR(0, 0, 300));
    ASSERT_NE(d->prGiveMission(MISSION_CAPITAL_ATTACK, t, t), nullptr);
    auto* c = dynamic_cast<cssCommandShadow*>(d->prFindCommand(COMMAND_CAPITAL_ATTACK));
    ASSERT_NE(c, nullptr);
    ASSERT_GT(c->fRange(d, t), 300.0f / 0.65f);
    // The tick of the wait's end at which the run draws its point (0: none within 20).
    auto drawnAfter = [&] {
        // The limit of 20 lies beyond a full wait of 11 ticks, so a lost count shows up as 11 and
        // not as 0.
        for (int tick = 1; tick <= 20; ++tick) {
            c->bUpd(1.0f, d, 0);
            if (!bIsNullVector(c->rRefMoveOffset)) return tick;
        }
        return 0;
    };
    for (bool compact : {false, true}) {
        // The first pass ends with a point drawn, so offset and count are cleared to begin the
        // second wait from zero.
        c->rRefMoveOffset = D3DVECTOR(0, 0, 0);
        c->iStayCount = 0;
        for (int tick = 0; tick < 7; ++tick) EXPECT_FALSE(c->bUpd(1.0f, d, 0));
        ASSERT_TRUE(bIsNullVector(c->rRefMoveOffset));
        const std::vector<int32_t> stays = Shadow_StayCounts(*d);
        // The braces make a list with one entry of value 7, not seven entries: the ship's queue
        // holds one such command, which has waited 7 ticks.
        ASSERT_EQ(stays, std::vector<int32_t>{7});
        const std::string saved = Saved(compact, [&](cssStream& out) { c->vSave(out); });
        cssStream in(1);
        vOpen(in, compact, saved);
        // Loads into the same command, so the pointer c stays valid and the queue keeps its single
        // entry for the counts to be matched against.
        c->vLoad(in);
        ASSERT_FALSE(in.bFailed()) << compact;
        EXPECT_EQ(c->iStayCount, 0) << "the record itself keeps no waiting";
        ASSERT_TRUE(Shadow_bRestoreStayCounts(*d, stays));
        // Waited 7 of more than 10 ticks: the point comes in the 4th.
        EXPECT_EQ(drawnAfter(), 4) << compact;
    }

    // Counts that do not fit the queue are refused and change nothing.
    c->iStayCount = 3;
    // The queue expects exactly one count, and not a negative one. The cases are too few, too many
    // and below zero; the 3 set above must survive each.
    for (const std::vector<int32_t>& wrong : {std::vector<int32_t>{}, std::vector<int32_t>{1, 2},
                                              std::vector<int32_t>{-1}}) {
        EXPECT_FALSE(Shadow_bRestoreStayCounts(*d, wrong)) << wrong.size();
        EXPECT_EQ(c->iStayCount, 3);
    }
    EXPECT_TRUE(Shadow_StayCounts(*t).empty());
    g_Settings.Bodies.capital_stay_on_target = oldStay;
    GameRandomState = seed;
}

TEST_F(Shadowing, GuardsMakeOneFormationAndFormationsBreakUp) {
    cssShip* ward = pDestroyer(D3DVECTOR(0, 0, 0));
    cssShip* a = pFighter(D3DVECTOR(500, 0, 0));
    cssShip* b = pFighter(D3DVECTOR(-500, 0, 0));
    // The list of formations is shared by the whole program, so the test measures growth and does
    // not assume that it starts empty.
    const size_t before = cssFormation::AllFormations().size();
    a->prGiveMission(MISSION_GUARD, ward, ward);
    b->prGiveMission(MISSION_GUARD, ward, ward);
    ASSERT_EQ(cssFormation::AllFormations().size(), before + 1);
    cssFormation* f = cssFormation::AllFormations().back();
    EXPECT_EQ(f->iFormationUsage, 5);
    ASSERT_NE(f->pGetMission(0), nullptr);
    EXPECT_EQ(f->pGetMission(0)->iType, MISSION_GUARDING);
    // The guards themselves carry a join mission, while the guarding mission belongs to the
    // formation they share.
    EXPECT_NE(a->prFindMission(MISSION_JOINFORMATION), nullptr);
    EXPECT_NE(b->prFindMission(MISSION_JOINFORMATION), nullptr);

    // A capital ship takes the post itself, for good.
    cssShip* big = pDestroyer(D3DVECTOR(0, 0, 3000));
    big->prGiveMission(MISSION_GUARD, ward, ward);
    auto* post = dynamic_cast<cssCommandMove*>(big->prFindCommand(COMMAND_GUARDING));
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->stcMove::bForever, 1);
    EXPECT_EQ(post->iMoveInSync, 0);

    // A formation told to guard breaks up into single guards.
    cssShip* c1 = pFighter(D3DVECTOR(2000, 0, 0), 1);
    cssShip* c2 = pFighter(D3DVECTOR(2100, 0, 0), 1);
    auto* group = new cssFormation(1, FORMATION_ARROW, D3DVECTOR(2050, 0, 0), D3DVECTOR(2050, 0, 1),
                                   std::vector<cssBodyTransform*>{c1, c2}, 0);
    group->prGiveMission(MISSION_GUARD, ward, ward);
    // Both members leave and each gets its own guard mission, so the order is handed on and not
    // lost with the group.
    EXPECT_EQ(group->iMemberCount(), 0);
    EXPECT_NE(c1->prFindMission(MISSION_GUARD), nullptr);
    EXPECT_NE(c2->prFindMission(MISSION_GUARD), nullptr);
}

// The combat settings' formation size switch: while it is on, a guard joins
// only a guard formation with fewer members than the maximum; off, every
// guard formation about the ward takes one more. In scenario edit mode the
// guards become members at once, so the counts show at once.
TEST_F(Shadowing, TheFormationSizeSwitchCapsTheGuardFormations) {
    struct Case {
        int on, max;
        size_t formations;
    };
    DebugSettings debug = g_Settings.Debug;
    const int edit = g_Settings.Scenario.flag_scenario_edit_mode;
    g_Settings.Scenario.flag_scenario_edit_mode = 1;
    // Three guards are given each time. Switched off, they share one formation despite a maximum
    // of 2. Switched on, a maximum of 2 splits them 2 + 1, 3 keeps them together and 1 gives each
    // its own.
    for (const Case& k : {Case{0, 2, 1}, Case{1, 2, 2}, Case{1, 3, 1}, Case{1, 1, 3}}) {
        g_Simulation.bUseGoodFormations = k.on;
        g_Simulation.iMaxFormationSize = k.max;
        cssShip* ward = pDestroyer(D3DVECTOR(0, 0, 0));
        const size_t before = cssFormation::AllFormations().size();
        for (int i = 0; i < 3; ++i)
            pFighter(D3DVECTOR(500.0f + 100.0f * i, 0, 0))->prGiveMission(MISSION_GUARD, ward, ward);
        EXPECT_EQ(cssFormation::AllFormations().size(), before + k.formations) << k.on << " " << k.max;
        // Clearing after each case keeps its ships from being counted or joined in the next.
        world.vClear();
    }
    g_Settings.Scenario.flag_scenario_edit_mode = edit;
    g_Settings.Debug = debug;
}

// --- Maneuvers ----------------------------------------------------------------------------------

TEST(Maneuver, PointListsFillEmptyAndRoundTrip) {
    stcManeuver m;
    std::strcpy(m.name, "kept");
    // A point list ends with a null entry, so this one is empty. The result must still be an
    // allocated list that holds the terminator, and a null name leaves the old name alone.
    cssWorldTransform* none[] = {nullptr};
    m.vSetPointList(none, nullptr);
    ASSERT_NE(m.points, nullptr);
    EXPECT_EQ(m.points[0], nullptr);
    EXPECT_STREQ(m.name, "kept");

    const D3DVECTOR p0(1, 2, 3), p1(-4, 5, 6.5f);
    const D3DVECTOR* list[] = {&p0, &p1, nullptr};
    const std::string longName(150, 'x');
    m.vCopyPointList(list, longName.c_str());
    // A name of 150 characters is cut to 99. The call after this one shows that quotation marks
    // are removed from a name and the rest is kept.
    EXPECT_EQ(std::string(m.name), std::string(99, 'x'));
    m.vCopyPointList(list, "Sweep \"left\"");
    EXPECT_STREQ(m.name, "Sweep left");
    for (bool compact : {true, false}) {
        const std::string data = Saved(compact, [&](cssStream& s) { m.vSave(s); });
        cssStream in(16);
        vOpen(in, compact, data);
        stcManeuver back;
        ASSERT_TRUE(back.bLoad(in)) << compact;
        EXPECT_STREQ(back.name, "Sweep left");
        // The count covers the points before the terminator, so three list entries give 2.
        ASSERT_EQ(back.iPointCount(), 2);
        EXPECT_EQ(back.points[1]->z, 6.5f);
    }
    stcManeuver empty;
    const std::string zero = Saved(false, [&](cssStream& s) { empty.vSave(s); });
    cssStream in(16);
    vOpen(in, false, zero);
    // The maneuver still holds two points here, so loading an empty one must replace them with a
    // list that has just the terminator.
    ASSERT_TRUE(m.bLoad(in));
    ASSERT_NE(m.points, nullptr);
    EXPECT_EQ(m.points[0], nullptr);
}

}  // namespace
