// The steering parts and the move commands on lab ships: arrival, facing,
// goto's thrust, ram's impact, the fly-through lead, avoidance terms, and
// the saved forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "game/behaviour/movecommands.h"
#include "game/behaviour/recipes.h"
#include "game/bodies/formation.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/satellite.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/worldharness.h"

namespace {

// The test framework builds a new fixture for each test, so a test may change fighterType or the
// world without the next one seeing it. Rows inside one test do share the fixture, which is why
// several loops end with world.vClear().
class Moving : public ::testing::Test {
protected:
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel model;
    // Declared last and therefore destroyed first: the ships are made with the addresses of model
    // and fighterType.type, so both must outlive the world.
    WorldHarness world{2};

    Moving() {
        model.name = "fixture";
        model.fRadius = 6.0f;
        world.bFeedSound = false;
    }
    // The world is emptied while the model and the unit type still exist, even when a test
    // returned early on a failed ASSERT.
    ~Moving() override { world.vClear(); }
    // The tests pass facing as a point ahead of the ship, not as a direction: a ship at (50, 0, 0)
    // that is to look along +z gets (50, 0, 1).
    cssShip* pShip(const D3DVECTOR& at, const D3DVECTOR& facing, int owner = 0) {
        return world.pAddShip(&model, &fighterType.type, owner, at, facing);
    }
    // The radius of 1.0 is the start value that the nav point growth tests add the ships' radii
    // to.
    cssBody* pNav(const D3DVECTOR& at) { return world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, at); }
};

// A round trip: the missions are saved, loaded back into the same ship and saved again, and the
// two texts must be equal. This catches a field that is written but not read back without listing
// the fields here.
TEST_F(Moving, MoveCommandsSaveAndLoadInBothForms) {
    cssShip* s = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssBody* nav = pNav(D3DVECTOR(0, 0, 2000));
    s->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
    // Some ticks pass first so that the saved state is that of a mission under way and not one
    // just given.
    for (int t = 0; t < 5; ++t) world.vTick();
    for (bool compact : {true, false}) {
        cssStream out(1 << 14);
        out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        s->vSaveMissions(out);
        const std::string data = sStreamWritten(out);
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        ASSERT_TRUE(s->bLoadMissions(in, true)) << pcLastBehaviourReport();
        cssStream again(1 << 14);
        again.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        s->vSaveMissions(again);
        EXPECT_EQ(sStreamWritten(again), data) << compact;
    }
    // Both loads replaced the ship's missions while the nav point stayed. The count is still 1
    // only if each replaced command gave up its place and each loaded one took its own; a slip on
    // either side would leave it too high or too low.
    EXPECT_EQ(NavPoint_iHeadingCount(nav), 1);
}


// A contact record that the collision pass would have made this tick.
struct ContactScope {
    // The ship is given the address of this member, so the record must stay alive for as long as
    // the ship points at it.
    stcContact contact;
    cssShip* ship;
    // Fills the contact list and the summary of the strongest contact alike, so that code reading
    // either one sees the same body and level.
    ContactScope(cssShip* s, cssWorldTransform* other, int level) : ship(s) {
        contact.iKind = level;
        contact.prOther = other;
        s->pContacts = &contact;
        s->pStrongestContact = &contact;
        s->prStrongestOther = other;
        s->usStrongestKind = static_cast<uint16_t>(level);
    }
    // The record dies with the scope, so the ship's pointers to it are cleared here; otherwise the
    // next update would read a dead object.
    ~ContactScope() {
        ship->pContacts = nullptr;
        ship->pStrongestContact = nullptr;
        ship->prStrongestOther = nullptr;
        ship->usStrongestKind = 0;
    }
};

// A ram is done when the contact is with its own target, the level is at least 4 and the move is
// not set to go on forever. Each false row breaks one of these: level 3, the other ship, and
// bForever at 1.
TEST_F(Moving, RamEndsOnAContactOfLevelFourWithItsTarget) {
    cssShip* s = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* target = pShip(D3DVECTOR(0, 0, 300), D3DVECTOR(0, 0, 400), 1);
    cssShip* other = pShip(D3DVECTOR(50, 0, 300), D3DVECTOR(0, 0, 400), 1);
    const struct {
        cssWorldTransform* with;
        int level;
        int forever;
        bool done;
    } rows[] = {{target, 4, 0, true}, {target, 7, 0, true}, {target, 3, 0, false},
                {other, 4, 0, false}, {target, 4, 1, false}};
    // A new command is made for each row, so nothing one ram remembers, such as iRamLocked, can
    // decide the next row.
    for (const auto& row : rows) {
        cssCommandMove ram(COMMAND_RAM, target, target, nullptr, s);
        ram.stcMove::bForever = row.forever;
        const ContactScope contact(s, row.with, row.level);
        EXPECT_EQ(ram.bUpd(1.0f, s, 0), row.done) << row.level << " " << row.forever;
    }
    // Without a contact the ram aims beyond its target on the line of approach.
    cssCommandMove ram(COMMAND_RAM, target, target, nullptr, s);
    // The contact scopes have ended by now, so the ship touches nothing and the ram has to steer.
    EXPECT_FALSE(ram.bUpd(1.0f, s, 0));
    // The ship comes from the origin and the target lies on +z, so the offset points along +z too.
    // For a radius of 6 it is 11.2 * 6 = 67.2, which puts the goal behind the target as seen from
    // the ship.
    EXPECT_FLOAT_EQ(ram.rRefMoveOffset.z, 11.2f * target->fRadiusMax);
    // The offset follows the line of approach in world axes. Were it relative, the target's own
    // heading would turn it.
    EXPECT_EQ(ram.stcMove::bIsOffsetRelative, 0);
    EXPECT_EQ(ram.iMoveInSync, 2);
}

// The chaser flies at 5 along +z. A target moving the same way at 3 is led by twice its radius, so
// for a radius of 6 the goal is 400 + 12 = 412. A target that comes closer or stands still is
// aimed at directly, at 400.
TEST_F(Moving, FlyThroughLeadsATargetItChasesAndAimsAtOneItMeets) {
    const struct {
        float targetSpeed;
        bool lead;
    } rows[] = {{3.0f, true}, {-3.0f, false}, {0.0f, false}};
    for (const auto& row : rows) {
        cssShip* s = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        cssShip* target = pShip(D3DVECTOR(0, 0, 400), D3DVECTOR(0, 0, 800), 1);
        // The speeds are written by hand because the lead depends on how both bodies move, and no
        // tick has run to build them up.
        s->rTranslationSpeed = D3DVECTOR(0, 0, 5);
        target->rTranslationSpeed = D3DVECTOR(0, 0, row.targetSpeed);
        cssCommandMove run(COMMAND_FLYTHROUGH1, target, target, nullptr, s);
        EXPECT_FALSE(run.bFlyThrough1(1.0f, s));
        const float ahead = row.lead ? 2.0f * target->fRadiusMax : 0.0f;
        EXPECT_FLOAT_EQ(run.rPositionNew.z, 400.0f + ahead) << row.targetSpeed;
        // Full thrust at the goal.
        EXPECT_FLOAT_EQ(Magnitude(s->rTranslationAccel), s->fTranslationAccelMax);
        // Removes this row's ships so they cannot act as obstacles in the next; s and target must
        // not be used after it.
        world.vClear();
    }
}

// The marks are indexed by owner. The ship belongs to owner 0, so the first fly-through clears
// entry 0 and leaves entry 1, while the second fly-through touches neither.
TEST_F(Moving, TheFirstFlyThroughClearsItsTargetsCaptureMarkForItsOwnerOnly) {
    cssShip* s = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* target = pShip(D3DVECTOR(0, 0, 400), D3DVECTOR(0, 0, 800), 1);
    ASSERT_NE(target->pComputer, nullptr);
    for (int32_t type : {COMMAND_FLYTHROUGH1, COMMAND_FLYTHROUGH2}) {
        // Both marks are set again for each type, since the first round clears one of them.
        target->pComputer->abBeCaptured[0] = 1;
        target->pComputer->abBeCaptured[1] = 1;
        cssCommandMove run(type, target, target, nullptr, s);
        run.bUpd(1.0f, s, 0);
        EXPECT_EQ(target->pComputer->abBeCaptured[0], type == COMMAND_FLYTHROUGH1 ? 0 : 1) << type;
        EXPECT_EQ(target->pComputer->abBeCaptured[1], 1) << type;
    }
}

// Losing the target must not be taken for an impact: the mission falls back to free, no explode
// command is queued and the ship itself survives. The 3000 between the two ships keeps a real
// contact out of the test.
TEST_F(Moving, ARamOrKamikazeWhoseTargetIsDestroyedGoesFreeWithoutExploding) {
    for (int32_t mission : {MISSION_RAM, MISSION_KAMIKAZE}) {
        cssShip* s = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        cssShip* target = pShip(D3DVECTOR(0, 0, 3000), D3DVECTOR(0, 0, 4000), 1);
        ASSERT_NE(s->prGiveMission(mission, target, target), nullptr);
        // This tick makes the given mission the current one, which the ASSERT below confirms; the
        // tick after the destruction is where the mission notices that its target is gone.
        world.vTick();
        ASSERT_EQ(s->pGetCurrentMissionName(), std::string(pcMissionName(mission)));
        target->bDestroy(true);
        world.vTick();
        EXPECT_EQ(s->pGetCurrentMissionName(), std::string("MISSION_FREE")) << pcMissionName(mission);
        EXPECT_EQ(s->prFindCommand(COMMAND_EXPLODE), nullptr) << pcMissionName(mission);
        EXPECT_FALSE(s->bDestroyed) << pcMissionName(mission);
        world.vClear();
    }
}

// Covers the two ends of the range: a target straight ahead gets the full acceleration and one
// straight behind gets none, so the ship turns first instead of flying off the wrong way.
TEST_F(Moving, GotoGivesNoThrustTowardsATargetStraightBehind) {
    const struct {
        D3DVECTOR at;
        float factor;
    } rows[] = {{{0, 0, -500}, 0.0f}, {{0, 0, 500}, 1.0f}};
    for (const auto& row : rows) {
        cssShip* s = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        cssBody* nav = pNav(row.at);
        cssCommandMove go(COMMAND_GOTO, nav, nav, nullptr, s);
        EXPECT_FALSE(go.bUpd(1.0f, s, 0));
        EXPECT_NEAR(Magnitude(s->rAppliedAccel), row.factor * s->fTranslationAccelMax, 1e-5f) << row.at.z;
        world.vClear();
    }
}

TEST_F(Moving, PointMovesArriveWithinStopAndToleranceAndObjectMovesStopShort) {
    cssShip* s = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    {
        // A point within the stop distance (0.1) and the tolerance (1.0): done at once.
        cssCommandMov mov(COMMAND_MOV, nullptr);
        // With a null object the three numbers are the point itself. It lies 1.0 from the ship at
        // the origin, just within reach of arrival.
        mov.stcMove::vSetTarget(nullptr, 0.0f, 0.0f, 1.0f);
        EXPECT_TRUE(mov.bUpd(1.0f, s, 0));
        // A move set to go on forever does not report done even where it has already arrived.
        mov.bForever = 1;
        EXPECT_FALSE(mov.bUpd(1.0f, s, 0));
        // The same point keeps the result; a new point clears it.
        mov.bMovingDone = 1;
        mov.stcMove::vSetTarget(nullptr, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(mov.bMovingDone, 1);
        mov.stcMove::vSetTarget(nullptr, 0.0f, 0.0f, 50.0f);
        EXPECT_EQ(mov.bMovingDone, 0);
    }
    // A move to an object with no offset stops at 2.8 times both radii.
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_BODY, 10.0f, D3DVECTOR(0, 0, 1000));
    cssCommandMove reach(COMMAND_REACH, rock, rock, nullptr, s);
    EXPECT_FALSE(reach.bUpd(1.0f, s, 0));
    // For a ship radius of 6 this is (10 + 6) * 2.8 = 44.8, far less than the 1000 to the rock, so
    // the first step is not done.
    EXPECT_FLOAT_EQ(reach.fStopDistance, (10.0f + s->fRadiusMax) * 2.8f);
    // The speed limits of a move hold for its step alone.
    const float limits[2] = {2.0f, 0.25f};
    const float speed = s->fTranslationSpeedMax, accel = s->fTranslationAccelMax;
    cssCommandMove slow(COMMAND_REACH, rock, rock, limits, s);
    slow.bUpd(1.0f, s, 0);
    EXPECT_LE(Magnitude(s->rAppliedAccel), 0.25f + 1e-6f);
    // Compared exactly and not within a tolerance: the ship must get back the very values it had
    // before the step, or each limited move would wear its limits down.
    EXPECT_EQ(s->fTranslationSpeedMax, speed);
    EXPECT_EQ(s->fTranslationAccelMax, accel);
    // A move without a face target is done at its first step.
    cssCommandMove blind(COMMAND_REACH, rock, nullptr, nullptr, s);
    // Done although the rock is still 1000 away, so the result comes from the missing face target
    // and not from arrival.
    EXPECT_TRUE(blind.bUpd(1.0f, s, 0));
}

// Calls the avoidance part directly with the path, its length and its unit direction, which the
// caller has to work out. The signs follow from a ship looking along +z with its right on +x.
TEST_F(Moving, ObstacleTermsStepAsideOfThePath) {
    cssShip* s = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    const D3DVECTOR goal(0, 0, 1000);
    const D3DVECTOR d = goal - s->TranslationVector;
    const float dist = Magnitude(d);
    const D3DVECTOR dir = d / dist;
    stcAvoidance avoid(1);
    // The rocks have radius 40 and the ship 6, so they touch at 46: x = 5 blocks the path, x = 200
    // does not, and 46.05 abeam is just at the edge. The rock behind sits at x = 0.5 so that its
    // zero term comes from being behind and not from lying exactly on the line.
    const struct {
        D3DVECTOR at;
        float radius;
        int side;  // sign of the term's x, 0: no term
    } rows[] = {
        {{0, 0, 100}, 40.0f, 0},     // exactly on the line: no side to step to
        {{5, 0, 100}, 40.0f, -1},    // slightly right of it: step left
        {{-5, 0, 100}, 40.0f, 1},    // slightly left: step right
        {{200, 0, 100}, 40.0f, 0},   // the path passes it by
        {{0.5f, 0, -300}, 40.0f, 0}, // behind
        {{46.05f, 0, 0}, 40.0f, -1}, // touching abeam: pushed apart
    };
    for (const auto& row : rows) {
        cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, row.radius, row.at);
        // The call is handed this row's rock by name; rocks from earlier rows stay in the world.
        const D3DVECTOR t = avoid.rAvoidObstacle(s, rock, d, dist, dir);
        if (row.side == 0)
            EXPECT_TRUE(t.x == 0.0f && t.y == 0.0f && t.z == 0.0f) << row.at.x << " " << row.at.z;
        else
            EXPECT_GT(t.x * static_cast<float>(row.side), 0.0f) << row.at.x << " " << row.at.z;
    }
}

// The size rule works one way: a mover of radius 80 leaves a self-propelled body of radius 6 to
// get out of its way, while the small one still steers around the large one.
TEST_F(Moving, ALargeMoverIgnoresASmallSelfPropelledOne) {
    cssBodyModel smallModel;
    smallModel.name = "small";
    smallModel.fRadius = 6.0f;
    smallModel.nodes = {MakeNode("BOOS01", MESHALIAS_GLOW, {}, {})};  // it moves itself
    // The small ship stands 3 off the big one's line. Exactly on the line the term would be zero
    // anyway and would prove nothing about size.
    cssShip* small = world.pAddShip(&smallModel, &fighterType.type, 1, D3DVECTOR(3, 0, 100), D3DVECTOR(3, 0, 200));
    cssBodyModel bigModel;
    bigModel.name = "big";
    bigModel.fRadius = 80.0f;
    cssShip* big = world.pAddShip(&bigModel, &fighterType.type, 0, D3DVECTOR(0, 0, -200), D3DVECTOR(0, 0, 1));
    const D3DVECTOR d(0, 0, 1200);
    stcAvoidance avoid(1);
    EXPECT_TRUE(bIsNullVector(avoid.rAvoidObstacle(big, small, d, 1200.0f, D3DVECTOR(0, 0, 1))));
    // The same bodies and path now give a term, so the zero above came from the size ratio alone.
    avoid.bUseSizeRatio = 0;
    EXPECT_FALSE(bIsNullVector(avoid.rAvoidObstacle(big, small, d, 1200.0f, D3DVECTOR(0, 0, 1))));
    // The small one steers around the large one.
    const D3DVECTOR e = D3DVECTOR(0, 0, -1200);
    stcAvoidance own(1);
    EXPECT_FALSE(bIsNullVector(own.rAvoidObstacle(small, big, e, 1200.0f, D3DVECTOR(0, 0, -1))));
}

TEST_F(Moving, SnappedFacingAwayTakesTheTargetsHeadingTurnedAbout) {
    cssShip* s = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* t = pShip(D3DVECTOR(100, 0, 0), D3DVECTOR(200, 0, 0), 1);
    cssCommandFace face(COMMAND_FACE, t);
    face.bIsSnapped = 1;
    face.bFaceRefFacing = 1;
    face.bFaceAway = 1;
    // Copied first, since the snap overwrites the ship's rotation within the update.
    const D3DVECTOR before = s->RotationVector;
    EXPECT_TRUE(face.bUpd(1.0f, s, 0));
    // The target faces +x: turned about y by pi, the body faces -x.
    EXPECT_NEAR(s->RotationMatrix._31, -t->RotationMatrix._31, 1e-5f);
    EXPECT_NEAR(s->RotationMatrix._33, -t->RotationMatrix._33, 1e-5f);
    // A snapped turn still leaves a rotation speed: the angle covered in this step, here with a
    // step of 1.
    EXPECT_FLOAT_EQ(s->rRotationSpeed.y, s->RotationVector.y - before.y);
}

TEST_F(Moving, NavPointsCountTheBodiesHeadingForThemAndGrow) {
    cssShip* a = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* b = pShip(D3DVECTOR(50, 0, 0), D3DVECTOR(50, 0, 1));
    cssBody* nav = pNav(D3DVECTOR(0, 0, 3000));
    a->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
    b->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
    // The count rises as the missions are given, before any tick runs.
    EXPECT_EQ(NavPoint_iHeadingCount(nav), 2);
    EXPECT_FLOAT_EQ(nav->fRadiusMax, 1.0f + a->fRadiusMax + b->fRadiusMax);
    // The new mission ends the old one and its move command, which gives back that ship's place in
    // the count.
    a->prGiveMission(MISSION_FREE);
    EXPECT_EQ(NavPoint_iHeadingCount(nav), 1);
    EXPECT_FLOAT_EQ(nav->fRadiusMax, 1.0f + a->fRadiusMax + b->fRadiusMax);  // it only grows
    b->prGiveMission(MISSION_FREE);
    EXPECT_EQ(NavPoint_iHeadingCount(nav), 0);
}


TEST_F(Moving, ANavPointGrowsByEachDistinctBodyOfAFormationHeadingForIt) {
    vCreateFormationDefinitions();
    cssShip* a = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* b = pShip(D3DVECTOR(50, 0, 0), D3DVECTOR(50, 0, 1));
    cssShip* c = pShip(D3DVECTOR(100, 0, 0), D3DVECTOR(100, 0, 1));
    // The inner formation is itself a member of the outer one, so the bodies must be gathered
    // through both levels: a, then b and c.
    auto* inner = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {b, c}, 0);
    auto* outer = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {a, inner}, 0);
    cssBodyTransform* bodies[4] = {};
    ASSERT_EQ(outer->iGetUniqueBodies(bodies, 4), 3);
    EXPECT_EQ(bodies[0], a);
    EXPECT_EQ(bodies[1], b);
    EXPECT_EQ(bodies[2], c);
    // The result is the number of bodies written, not the number there are, so a caller with a
    // short array cannot learn the true total from it.
    EXPECT_EQ(outer->iGetUniqueBodies(bodies, 2), 2);  // no more than the room
    cssBody* nav = pNav(D3DVECTOR(0, 0, 3000));
    // The three ships count, not the member formation's own radius.
    delete new cssCommandMoveNavPoint(COMMAND_REACH_NAVPOINT, nav, nav, nullptr, outer);
    EXPECT_FLOAT_EQ(nav->fRadiusMax, 1.0f + a->fRadiusMax + b->fRadiusMax + c->fRadiusMax);
}

// Any joining member holds the formation back, whether 1 or 2, unless the switch lets it go. While
// held, the move keeps running and is not reported as done.
TEST_F(Moving, AFormationWaitsForItsJoiningMembersBeforeItMoves) {
    vCreateFormationDefinitions();
    cssBody* nav = pNav(D3DVECTOR(0, 0, 3000));
    // Case: joining count, the developer switch that lets it go; moves.
    const struct {
        int32_t joining, letGo;
        bool moves;
    } cases[] = {{1, 0, false}, {2, 0, false}, {0, 0, true}, {1, 1, true}};
    for (const auto& c : cases) {
        cssShip* a = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {a}, 0);
        f->iJoiningCount = c.joining;
        g_SteeringTuning.bUserDefined4 = c.letGo;
        cssCommandMove move(COMMAND_REACH, nav, nav, nullptr, f);
        // The world is not ticked, so any change of position comes from the command's own updates.
        for (int t = 0; t < 20; ++t) EXPECT_FALSE(move.bUpd(1.0f, f, 0));
        // The switch is global and is put back by hand. The checks before it are EXPECTs, which do
        // not leave the test early, so this line is reached even when one fails.
        g_SteeringTuning.bUserDefined4 = 0;
        EXPECT_EQ(f->TranslationVector.z > 0.0f, c.moves) << c.joining << " " << c.letGo;
        // No member is really joining; the number was set by hand and is taken back before the
        // formation is left in the world.
        f->iJoiningCount = 0;
    }
}

TEST_F(Moving, EndingAGroupsGuardingMakesItAnOrdinaryGroupAndItsMembersStopGuarding) {
    vCreateFormationDefinitions();
    cssShip* a = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* b = pShip(D3DVECTOR(50, 0, 0), D3DVECTOR(50, 0, 1));
    cssShip* ward = pShip(D3DVECTOR(0, 0, 2000), D3DVECTOR(0, 0, 3000));
    auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {a, b}, 0);
    f->iFormationUsage = 5;
    {
        // A member of a guard group keeps its guard mission queued behind its
        // belong mission; here it is given one while it stays in the group
        // (a mission of its own would take it out).
        const cssScopedValue<int32_t> stay(Bodies_QueueServices().bDetachOnNewMission, 0);
        ASSERT_NE(a->prGiveMission(MISSION_GUARD, ward, ward, {}, 0), nullptr);
    }
    ASSERT_NE(a->prFindMission(MISSION_GUARD), nullptr);
    // Another kind of move ending leaves the group as it is.
    delete new cssCommandMove(COMMAND_REACH, ward, ward, nullptr, f);
    EXPECT_EQ(f->iFormationUsage, 5);
    EXPECT_NE(a->prFindMission(MISSION_GUARD), nullptr);
    // The same target and group as before, with only the type changed: now the usage goes from 5
    // to 3 and the members lose their guard missions.
    delete new cssCommandMove(COMMAND_GUARDING, ward, ward, nullptr, f);
    EXPECT_EQ(f->iFormationUsage, 3);
    EXPECT_EQ(a->prFindMission(MISSION_GUARD), nullptr);
    EXPECT_EQ(f->iMemberCount(), 2);  // the members stay in the group
    // A guarding ship (no group) changes nothing when its guarding ends.
    delete new cssCommandMove(COMMAND_GUARDING, ward, ward, nullptr, b);
    EXPECT_EQ(f->iFormationUsage, 3);
}

// The aim point is 5000 away, so done can only come from the contact. Touching the rock at level 7
// ends the move when the point is a missile point; level 4, enough for a ram, is not enough here.
TEST_F(Moving, AMissileAimPointIsReachedOnTouchingABody) {
    cssShip* s = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* rock = pShip(D3DVECTOR(0, 0, 20), D3DVECTOR(0, 0, 40), 1);
    // Static so that the model still exists when the fixture's destructor clears the world, after
    // this test's locals are gone.
    static cssBodyModel marker;
    marker.name = "marker";
    marker.fRadius = 1.0f;
    auto* point = new cssNavPoint(0, &marker, nullptr, 1, D3DVECTOR(0, 0, 5000), D3DVECTOR(0, 0, 6000));
    cssCommandMoveNavPoint command(COMMAND_REACH_NAVPOINT, point, point, nullptr, s);
    struct Case {
        int missilePoint, level;
        bool done;
    };
    // One command serves all cases, with the finished one first, so the later false results also
    // show that an earlier done is not remembered.
    for (const Case& c : {Case{1, 7, true}, Case{1, 4, false}, Case{0, 7, false}}) {
        point->bIsMissilePoint = c.missilePoint;
        ContactScope touch(s, rock, c.level);
        EXPECT_EQ(command.bUpd(1.0f, s, 0), c.done) << c.missilePoint << " " << c.level;
    }
    // A destroyed body touched is no aim reached.
    point->bIsMissilePoint = 1;
    // Only the flag is set, so the contact stays as it was and the flag alone makes the
    // difference; it is put back afterwards.
    rock->bDestroyed = true;
    ContactScope touch(s, rock, 7);
    EXPECT_FALSE(command.bUpd(1.0f, s, 0));
    rock->bDestroyed = false;
}

TEST_F(Moving, ABodyWaitsToFaceItsTargetBeforeItThrustsUnlessTheSettingSaysNever) {
    // Turning is limited before the ships are made, so that the quarter turn cannot be finished
    // within the single step tested.
    fighterType.engine.fRotSpeed = 4.0f;
    fighterType.engine.fRotThrust = 1.0f;
    for (int32_t setting : {1, 0}) {
        // The setting is global; the scoped value gives it back at the end of each round.
        const cssScopedValue<int> wait(g_Settings.Bodies.face_before_move, setting);
        cssShip* s = pShip(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        cssBody* nav = pNav(D3DVECTOR(2000, 0, 0));  // a quarter turn away
        cssCommandMove reach(COMMAND_REACH, nav, nav, nullptr, s);
        EXPECT_FALSE(reach.bUpd(1.0f, s, 0));
        EXPECT_EQ(Magnitude(s->rAppliedAccel) > 0.0f, setting == 0) << setting;
        world.vClear();
    }
}

// Two things must hold: the formation's usage is 4 and the satellite is its first member. The
// second case breaks the usage, the third the order, and in both the tow arrives without placing
// the satellite.
TEST_F(Moving, ATowThatReachesItsPointPutsTheSatelliteItLeadsInPlace) {
    vCreateFormationDefinitions();
    struct Case {
        int iUsage;
        bool bSatelliteFirst;
        bool bInPlace;
    };
    for (const Case& c : {Case{4, true, true}, Case{3, true, false}, Case{4, false, false}}) {
        cssShip* tug = pShip(D3DVECTOR(0, 0, -60), D3DVECTOR(0, 0, 1));
        auto* satellite = new cssSatellite(&model, &fighterType.type, 0, D3DVECTOR(0, 0, 60), D3DVECTOR(0, 0, 100),
                                           D3DVECTOR(0, 0, 0));
        ASSERT_EQ(satellite->iTransformType, TRANSFORMTYPE_SATELLITE);
        // It starts out of place, so a set flag at the end can only come from the tow.
        ASSERT_EQ(satellite->bIsInPlace, 0);
        std::vector<cssBodyTransform*> load = {satellite, tug};
        if (!c.bSatelliteFirst) std::swap(load[0], load[1]);
        auto* tow = new cssFormation(0, FORMATION_TOWING_LINE, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), load, 0);
        tow->iFormationUsage = c.iUsage;
        // The point lies where the tow already is: the step is done at once.
        cssBody* point = pNav(D3DVECTOR(0, 0, 0));
        cssCommandMove command(COMMAND_TOW_REACH, point, point, nullptr, tow);
        bool done = false;
        // Stops at the first done, so a finished command is not stepped again; the limit of 50
        // keeps a command that never ends from hanging the test.
        for (int t = 0; t < 50 && !done; ++t) done = command.bUpd(1.0f, tow, 0);
        ASSERT_TRUE(done) << c.iUsage << c.bSatelliteFirst;
        EXPECT_EQ(satellite->bIsInPlace != 0, c.bInPlace) << c.iUsage << c.bSatelliteFirst;
        world.vClear();
    }
}

}  // namespace
