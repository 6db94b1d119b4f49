// A command's load reads its whole record before it takes any of it: a
// record cut short at its last value is refused, and the command it was
// loaded into keeps every value (parts, sub-commands, targets) it held.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/behaviour/attack.h"
#include "game/behaviour/belong.h"
#include "game/behaviour/colocate.h"
#include "game/behaviour/dockcommands.h"
#include "game/behaviour/fastdock.h"
#include "game/behaviour/follow.h"
#include "game/behaviour/glide.h"
#include "game/behaviour/joinformation.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/request.h"
#include "game/behaviour/shadow.h"
#include "game/behaviour/waitcommands.h"
#include "game/foundation/qelstream.h"
#include "game/world/testing/scenario.h"
#include "game/world/testing/worldharness.h"

namespace {

// Checks that loading a command is all or nothing. The fixture supplies a small world of four
// ships, two for each of two command variants, and helpers that save a command to a string, load
// one from a string and cut a record's last value off. The derived fixture builds a table of named
// cases whose factories make variant 0, to be saved, and variant 1, to be loaded into. The test
// takes each case through the text and compact forms, comparing commands by their saved strings.
// SetUp must have filled the ships before a factory runs, because the factories point commands at
// them.
class WholeLoad : public ::testing::Test {
public:
    // Declared before the world because the ships added to it point at these types. Members are
    // destroyed in reverse order, so the types outlive the world.
    CombatUnitTypes types;
    WorldHarness world{2};
    std::vector<cssShip*> ships;
    // The destructor body runs before any member is destroyed, so the world is cleared while the
    // unit types its ships were made from still exist.
    ~WholeLoad() override { world.vClear(); }

    void SetUp() override {
        // Four ships stand 100 apart on the x axis, and the third argument alternates 0, 1, 0, 1.
        // Ships 0 and 1 serve variant 0, ships 2 and 3 serve variant 1, so no ship is shared
        // between the two variants.
        for (int i = 0; i < 4; ++i)
            ships.push_back(world.pAddShip(&types.fighterModel, &types.fighter.type, i % 2,
                                           D3DVECTOR(100.0f * i, 0, 0), D3DVECTOR(100.0f * i, 0, 1)));
    }
    // Both arguments must be 0 or 1, as nothing checks the index: variant 1 with which 1 gives 2 *
    // 1 + 1 = 3, the last ship.
    cssShip* pShip(int variant, int which) const { return ships[static_cast<size_t>(2 * variant + which)]; }

    // The saved string serves as the command's whole state: two commands count as equal when their
    // records match, so a field that the save leaves out is not compared.
    static std::string Saved(const cssCommand& c, bool compact) {
        cssStream s(4096);
        // Save and load must open with the same form flag and the same separators argument, or the
        // record would be read differently from how it was written.
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        c.vSave(s);
        return sStreamWritten(s);
    }
    // vLoad returns nothing, so a refusal is learned from the stream's failed flag. The command
    // may be one that already holds values, which is how the test uses it.
    static bool bLoad(cssCommand& c, const std::string& data, bool compact) {
        cssStream s(16);
        // The stream is given the string's own bytes and length, so a cut record ends exactly
        // where CutLast left it. The string outlives the stream, which is local to this call.
        s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        c.vLoad(s);
        return !s.bFailed();
    }
    // The record without its last value: the text form loses its last
    // number (and what follows it), the compact form its end byte and the
    // last byte of its last value.
    static std::string CutLast(std::string data, bool compact) {
        // The compact bytes are cut by position and not by character, since a value byte there
        // could happen to look like a digit or a space.
        if (compact) {
            // A record of 40 bytes becomes 38. One shorter than 2 bytes becomes empty, because
            // subtracting 2 from its unsigned size would wrap round to a huge length.
            data.resize(data.size() >= 2 ? data.size() - 2 : 0);
            return data;
        }
        while (!data.empty() && !std::isdigit(static_cast<unsigned char>(data.back()))) data.pop_back();
        while (!data.empty() && !std::isspace(static_cast<unsigned char>(data.back()))) data.pop_back();
        // The first loop drops what follows the last digit, the second drops back to the
        // whitespace before it, so a sign or decimal point goes with its number: "3 -0.25 ;"
        // becomes "3 ". The casts to unsigned char are needed because the ctype calls are
        // undefined for negative values, and both loops stop on an empty string.
        return data;
    }
};

// Values of a move and a face part that tell the two variants apart.
void vTint(stcMove& m, cssWorldTransform* target, int v) {
    // The variant is added to each coordinate, so variant 0 aims at 1, 2, 3 and variant 1 at 2, 3,
    // 4. The target may be null, as the join and deployed cases pass it.
    m.vSetTarget(target, 1.0f + v, 2.0f + v, 3.0f + v);
    m.bIsAvoiding = v;
    // Some flags take v and others 1 - v, so neither variant has them all zero. A load that merely
    // cleared the flags would therefore not pass for either one. This needs v to be 0 or 1.
    m.bUseOffsetDir = 1 - v;
    m.rOffsetDir = D3DVECTOR(0.5f + v, 0, 0);
    // One differing component is enough to tell the variants apart: x is 7 or 8 while y and z stay
    // the same.
    m.rPositionNew = D3DVECTOR(7.0f + v, 8, 9);
    m.fStopDistance = 11.0f + v;
    m.fTolerance = 3.0f + v;
    m.bMovingDone = v;
    m.bForever = 1 - v;
    m.fMaxSpeed = 40.0f + v;
    m.fMaxAccel = 4.0f + v;
}
// The face overload. A command with both a move and a face part must be cast to the part meant,
// since a plain call would be ambiguous; a command with just one of them can be passed as it is.
void vTint(stcFace& f, cssWorldTransform* target, int v) {
    f.vSetTarget(target, 4.0f + v, 5.0f + v, 6.0f + v);
    f.fTolerance = 0.25f + v;
    f.bFacingDone = v;
    f.bFaceAway = 1 - v;
    f.rDeltaAng = D3DVECTOR(0.1f + v, 0, 0);
    f.fFaceDistance = 12.0f + v;
    f.bForceRefUp = v;
}

// One row of the table. The factory returns a fresh command at every call, so a command changed by
// one round does not carry over into the next.
struct Case {
    const char* name;
    // The command of a variant (0: the one saved, 1: the one loaded into).
    std::function<std::unique_ptr<cssCommand>(int)> make;
};

// Adds the table of commands to the fixture. The factories keep a pointer to the fixture, so the
// cases must not outlive the test that asked for them.
class WholeLoadTable : public WholeLoad {
public:
    std::vector<Case> Cases() {
        // The lambdas capture this pointer by value and look the ships up when they are called,
        // not when the table is built.
        WholeLoad* self = this;
        std::vector<Case> cases;
        cases.push_back({"colocate", [](int v) -> std::unique_ptr<cssCommand> {
                             auto c = std::make_unique<cssCommandColocate>(COMMAND_COLOCATE, 10 + v, 1 + v);
                             c->rRefMoveOffset = D3DVECTOR(1.0f + v, 2, 3);
                             c->rRefFaceOffset = D3DVECTOR(4.0f + v, 5, 6);
                             c->bRefFaceUp = v;
                             // The up vector is (0, 1, 0) for variant 0 and the zero vector for
                             // variant 1, opposite to the flag above it, which is 0 and then 1.
                             c->rRefFaceUp = D3DVECTOR(0, 1.0f - v, 0);
                             c->bFaceSnap = 1 - v;
                             c->bFaceSnapReturn = 0;
                             return c;
                         }});
        // This wait is built on a ship, while the next one is built from numbers alone, so both
        // ways of making the command are covered.
        cases.push_back({"wait on exit", [self](int v) -> std::unique_ptr<cssCommand> {
                             auto c = std::make_unique<cssCommandWait>(COMMAND_WAITON_EXIT, self->pShip(v, 0), 2 + v);
                             c->iPriority = 3 + v;
                             return c;
                         }});
        cases.push_back({"wait frames", [](int v) -> std::unique_ptr<cssCommand> {
                             auto c = std::make_unique<cssCommandWait>(COMMAND_WAITON_FRAME, 20 + v, 5 + v);
                             // 30 for the saved command and 40 for the held one.
                             c->iNumberOfFrames = 30 + 10 * v;
                             return c;
                         }});
        cases.push_back({"face", [self](int v) -> std::unique_ptr<cssCommand> {
                             auto c = std::make_unique<cssCommandFace>(COMMAND_FACE, 30 + v, 1 + v);
                             vTint(*c, self->pShip(v, 0), v);
                             return c;
                         }});
        cases.push_back({"move part", [self](int v) -> std::unique_ptr<cssCommand> {
                             auto c = std::make_unique<cssCommandMov>(COMMAND_MOV, 40 + v, 1 + v);
                             vTint(*c, self->pShip(v, 0), v);
                             return c;
                         }});
        // Shared by the plain move, the fast dock and the attack, which passes COMMAND_RAM as the
        // type. The move part aims at the variant's first ship and the face part at its second, so
        // mixing the two targets up would show in the record.
        auto move = [self](int type, int v) {
            auto c = std::make_unique<cssCommandMove>(type, 50 + v, 1 + v);
            vTint(static_cast<stcMove&>(*c), self->pShip(v, 0), v);
            vTint(static_cast<stcFace&>(*c), self->pShip(v, 1), v);
            c->iTolerence = 2 + v;
            c->bReturnWhenFaced = v;
            c->bFaceBeforeMove = 1 - v;
            c->iRamLocked = v;
            return c;
        };
        cases.push_back({"move", [move](int v) -> std::unique_ptr<cssCommand> {
                             return move(COMMAND_REACH, v);
                         }});
        cases.push_back({"follow", [self](int v) -> std::unique_ptr<cssCommand> {
                             auto c = std::make_unique<cssCommandFollow>(COMMAND_FOLLOW, 60 + v, 1 + v);
                             vTint(static_cast<stcMove&>(*c), self->pShip(v, 0), v);
                             vTint(static_cast<stcFace&>(*c), self->pShip(v, 1), v);
                             // The line is made with 3 for the saved command and 5 for the held
                             // one, and the distances are computed after it. The current marker is
                             // then set directly, to 1 or 2, so it holds whatever those calls did.
                             c->iMakeLine(3 + 2 * v);
                             c->iComputeDistances();
                             c->iCurrentMarker = 1 + v;
                             c->rMarkersScale = D3DVECTOR(2.0f + v, 2, 2);
                             c->iFastMode = v;
                             c->bMode = 1 - v;
                             return c;
                         }});
        // Both parts get a null target here, so a command without target objects is saved and
        // loaded too. The fast dock and undock cases reuse it as a sub-command.
        auto join = [](int v) {
            auto c = std::make_unique<cssCommandJoinFormation>(COMMAND_JOINFORMATION, 70 + v, 1 + v);
            vTint(static_cast<stcMove&>(*c), nullptr, v);
            vTint(static_cast<stcFace&>(*c), nullptr, v);
            c->iTolerence = 5 + v;
            c->bReachingDone = v;
            c->bUseOld = 1 - v;
            return c;
        };
        cases.push_back({"join formation", [join](int v) -> std::unique_ptr<cssCommand> {
                             return join(v);
                         }});
        // Mixes the two kinds of target in one command: the move part has none and the face part
        // has a ship.
        cases.push_back({"deployed", [self](int v) -> std::unique_ptr<cssCommand> {
                             auto c = std::make_unique<cssCommandDeployed>(COMMAND_DEPLOYED, 80 + v, 1 + v);
                             vTint(static_cast<stcMove&>(*c), nullptr, v);
                             vTint(static_cast<stcFace&>(*c), self->pShip(v, 1), v);
                             c->fClearanceDistance = 100.0f + v;
                             c->iDetach = v;
                             return c;
                         }});
        // Makes the fast follow command, alone or as the sub-command of a dock or undock. Each
        // variant has three points, and each point differs between variants in one coordinate.
        auto glide = [self](int v) {
            const D3DVECTOR points[3] = {D3DVECTOR(1.0f + v, 0, 0), D3DVECTOR(0, 2.0f + v, 0),
                                         D3DVECTOR(0, 0, 3.0f + v)};
            auto c = std::make_unique<cssCommandFastFollow>(self->pShip(v, 0), self->pShip(v, 1), 2 + v, points,
                                                            5.0f + v);
            // 0.25 for variant 0 and 0.75 for variant 1.
            c->progress = 0.25f + 0.5f * v;
            c->progressDelta = 0.125f + v;
            return c;
        };
        cases.push_back({"fast follow", [glide](int v) -> std::unique_ptr<cssCommand> {
                             return glide(v);
                         }});
        cases.push_back({"fast dock", [self, move, glide, join](int v) -> std::unique_ptr<cssCommand> {
                             auto c = std::make_unique<cssCommandFastDock>(COMMAND_FAST_DOCK, 90 + v, 1 + v);
                             c->srcBody.vSet(self->pShip(v, 0));
                             c->dstBody.vSet(self->pShip(v, 1));
                             c->flags = 2 + v;
                             c->state = 1 + v;
                             c->doorIndex = 3 + v;
                             c->moveMaxSpecified = v;
                             c->moveMax.fMaxAccel = 6.0f + v;
                             c->moveMax.fMaxSpeed = 60.0f + v;
                             // release() gives the sub-command up to the raw pointer; otherwise
                             // the temporary unique_ptr would delete it at the end of the
                             // statement and leave the dock command pointing at freed memory.
                             c->pCommandMove = move(COMMAND_REACH, v).release();
                             c->pCommandFollow = glide(v).release();
                             c->pCommandJoin = join(v).release();
                             return c;
                         }});
        // Like the fast dock but with two sub-commands instead of three, and with the ships' roles
        // set the other way round: the carrier is the variant's second ship, the undocking body
        // its first.
        cases.push_back({"fast undock", [self, glide, join](int v) -> std::unique_ptr<cssCommand> {
                             auto c = std::make_unique<cssCommandFastUndock>(COMMAND_FAST_UNDOCK, 100 + v, 1 + v);
                             c->carrierBody.vSet(self->pShip(v, 1));
                             c->undockBody.vSet(self->pShip(v, 0));
                             c->flags = 1 + v;
                             c->state = 2 + v;
                             c->doorIndex = 4 + v;
                             c->pCommandFollow = glide(v).release();
                             c->pCommandJoin = join(v).release();
                             return c;
                         }});
        cases.push_back({"orbit", [self](int v) -> std::unique_ptr<cssCommand> {
                             auto c = std::make_unique<cssCommandOrbit>(COMMAND_ORBIT, 110 + v, 1 + v);
                             c->IsStarted = 1 - v;
                             c->MovingObj.vSet(self->pShip(v, 0));
                             c->offset = D3DVECTOR(1.0f + v, 2, 3);
                             c->bIsRefRelative = v;
                             c->bFaceAlongOrbit = 1 - v;
                             vTint(static_cast<stcFace&>(*c), self->pShip(v, 1), v);
                             c->vSetDistance(500.0f + 100.0f * v);
                             // The turn values are assigned after vSetDistance, so they stand
                             // whatever that call may set: 2, 0.5 and 0.01 for variant 0, one more
                             // each for variant 1.
                             c->fTurnToDo = 2.0f + v;
                             c->fTurnDone = 0.5f + v;
                             c->fTurnInc = 0.01f + v;
                             c->fPlaneAngX = 0.25f + v;
                             return c;
                         }});
        cases.push_back({"nav point move", [self](int v) -> std::unique_ptr<cssCommand> {
                             auto c = std::make_unique<cssCommandMoveNavPoint>(COMMAND_REACH_NAVPOINT, 120 + v, 1 + v);
                             vTint(static_cast<stcMove&>(*c), self->pShip(v, 0), v);
                             vTint(static_cast<stcFace&>(*c), self->pShip(v, 1), v);
                             c->iTolerence = 2 + v;
                             // The nav point is the same ship the face part targets, while the
                             // move part targets the other one.
                             c->prNavpoint.vSet(self->pShip(v, 1));
                             return c;
                         }});
        auto shadow = [self](int v) {
            auto c = std::make_unique<cssCommandShadow>(COMMAND_SHADOW, 130 + v, 1 + v);
            vTint(static_cast<stcMove&>(*c), self->pShip(v, 0), v);
            vTint(static_cast<stcFace&>(*c), self->pShip(v, 1), v);
            c->rOldVec = D3DVECTOR(0, 1.0f + v, 0);
            c->fOldRange = 700.0f + v;
            c->iTargetsNbr = 1 + v;
            // The array's length must equal iTargetsNbr: one entry for variant 0, two for variant
            // 1. Loading therefore has to replace a longer list by a shorter one, and a refused
            // load has to keep the longer one.
            c->aprTargets = new TargetRef[static_cast<size_t>(1 + v)];
            // i % 2 keeps the second index of pShip at 0 or 1: variant 0 targets ship 0, variant 1
            // ships 2 and 3.
            for (int i = 0; i <= v; ++i) c->aprTargets[i].vSet(self->pShip(v, i % 2));
            return c;
        };
        cases.push_back({"shadow", [shadow](int v) -> std::unique_ptr<cssCommand> {
                             return shadow(v);
                         }});
        cases.push_back({"attack", [self, move, shadow](int v) -> std::unique_ptr<cssCommand> {
                             auto c = std::make_unique<cssCommandAttack>(COMMAND_ATTACK, 140 + v, 1 + v);
                             c->rPosOffset = D3DVECTOR(1.0f + v, 2, 3);
                             c->prAgressor.vSet(self->pShip(v, 0));
                             c->bFormationSplit = v;
                             c->iTargetsNbr = 1 + v;
                             for (int i = 0; i <= v; ++i) c->Target[static_cast<size_t>(i)].vSet(self->pShip(v, 1));
                             // The follow sub-command is written through without being made here,
                             // so the attack's constructor must already have supplied it.
                             c->prFollow->Command = 145 + v;
                             c->prMove = move(COMMAND_RAM, v).release();
                             // The saved attack has a shadow and the held one is given none. The
                             // whole load must therefore bring in a sub-command, while a refused
                             // load must not leave a half-read one behind.
                             if (v == 0) c->prShadow = shadow(v).release();
                             c->fMaxRange = 900.0f + v;
                             c->fMinTorpedoRange = 20.0f + v;
                             c->iFrameCounter = 3 + v;
                             c->iOldAngle = 10 + v;
                             return c;
                         }});
        // A request of each saved shape: its objects are taken with the
        // rest of the record, not as they are read.
        const std::pair<const char*, int32_t> requests[] = {
            {"request door animation", COMMAND_REQUEST_UVANIM},
            {"request attach", COMMAND_REQUEST_ATTACH},
            {"request offsets", COMMAND_REQUEST_INIT_COLOCATE},
            {"request resources", COMMAND_REQUEST_REPAIR_FULL},
            {"request target", COMMAND_REQUEST_DOCK},
        };
        for (const auto& [name, type] : requests) {
            // A plain copy for the lambda to capture, since C++17 does not let a lambda capture a
            // structured binding. Captured by value, it also outlives the local array of requests.
            const int32_t t = type;
            cases.push_back({name, [self, t](int v) -> std::unique_ptr<cssCommand> {
                                 std::unique_ptr<cssCommandRequest> c;
                                 // This shape is built from another command, the other four from a
                                 // pair of ships, so the factory has to choose the constructor by
                                 // type.
                                 if (t == COMMAND_REQUEST_INIT_COLOCATE) {
                                     cssCommandWait waited(COMMAND_WAITON_FRAME, 150 + v, 1);
                                     c = std::make_unique<cssCommandRequest>(t, &waited, 2 + v, 5 + v);
                                 } else {
                                     c = std::make_unique<cssCommandRequest>(t, self->pShip(v, 0), 2 + v, 5 + v,
                                                                             self->pShip(v, 1));
                                 }
                                 // Set after either constructor, so these two values are the same
                                 // for the five shapes and still differ between variants.
                                 c->Command = 160 + v;
                                 c->iPriority = 1 + v;
                                 return c;
                             }});
        }
        return cases;
    }
};

// Each command saved, its record cut at its last value and loaded into one
// of the same class holding other values: the load is refused and the
// command saves as it did before it (its whole record, sub-commands
// included). The record whole loads into it and saves back byte for byte.
TEST_F(WholeLoadTable, ARecordCutShortLeavesTheCommandAsItWas) {
    // 21 cases in two forms make 42 rounds, each with its own pair of commands.
    for (const Case& c : Cases()) {
        for (bool compact : {false, true}) {
            // Names the case and the form in a failure message, as the checks below are the same
            // lines for every round.
            SCOPED_TRACE(std::string(c.name) + (compact ? " compact" : " text"));
            const std::unique_ptr<cssCommand> saved = c.make(0);
            // A fresh pair for each form is needed because the end of a round overwrites the held
            // command with the saved one's values.
            const std::unique_ptr<cssCommand> held = c.make(1);
            const std::string record = Saved(*saved, compact);
            const std::string before = Saved(*held, compact);
            // Were the two records equal, the last comparison would pass even if a load did
            // nothing. An ASSERT leaves the test at once, so the remaining cases are not run.
            ASSERT_NE(record, before);
            EXPECT_FALSE(bLoad(*held, CutLast(record, compact), compact));
            EXPECT_EQ(Saved(*held, compact), before);
            // Loads into the same command that has just refused the cut record, so it also shows
            // that a refusal leaves the command able to load.
            EXPECT_TRUE(bLoad(*held, record, compact));
            EXPECT_EQ(Saved(*held, compact), record);
        }
    }
}

}  // namespace
