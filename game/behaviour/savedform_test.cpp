// The saved form of the commands and parts whose records are described
// field by field: the bytes they write in both stream forms are those saved
// games hold (each pinned by its checksum, the nav-point move's text in
// full), a record loads back into a fresh object that saves the same bytes,
// and a record with a field that is not what it should be leaves the
// object it was loaded into as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/behaviour/attack.h"
#include "game/behaviour/belong.h"
#include "game/behaviour/colocate.h"
#include "game/behaviour/fastdock.h"
#include "game/behaviour/follow.h"
#include "game/behaviour/glide.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/request.h"
#include "game/behaviour/shadow.h"
#include "game/behaviour/waitcommands.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/turret.h"
#include "game/foundation/qelstream.h"
#include "game/world/testing/scenario.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace {

// The bytes a pin covers: a turret level's queue holds the shared idle
// command, whose id is the next free one when it was made, so its queue is
// left out (the queue's own tests cover it).
std::string Pinnable(const std::string& name, std::string bytes, bool compact) {
    // Records of the other kinds go through whole, so their pins cover each byte written.
    if (name != "turret level") return bytes;
    // The cut begins at the first v01 in the record. What comes before it stays in the pin.
    const size_t from = bytes.find("v01");
    // The cut ends so that the tail after the queue still counts: the text form keeps everything
    // from the iRetargetFrames label on, the compact form, which has no labels to search for,
    // keeps its last five bytes.
    const size_t to = compact ? bytes.size() - 5 : bytes.find(" iRetargetFrames:");
    // If a marker is missing or they stand in the wrong order, the bytes go back uncut. Otherwise
    // erase would throw on a start past the end, or to - from would wrap to a huge count and drop
    // the whole tail. The uncut record then shows up as a checksum mismatch.
    if (from == std::string::npos || to == std::string::npos || to < from) return bytes;
    return bytes.erase(from, to - from);
}

// A saved thing: a command, or a turret level.
struct Saveable {
    // Both closures hold the same object through a shared pointer, so saving after a load shows
    // what the load put there. Neither returns a result; a refused load is known by the stream's
    // failed state.
    std::function<void(cssStream&)> save;
    std::function<void(cssStream&)> load;
};

// Four ships in a live world give the records bodies to name, and the two static helpers turn a
// save or load closure into bytes or a yes or no. Commands made in a test are gone by the end of
// its body, before the destructor clears the world they point into.
class SavedForm : public ::testing::Test {
public:
    // Declared before the world because members are destroyed in reverse order: the ships are made
    // with pointers to these models and types, which must outlast them.
    CombatUnitTypes types;
    WorldHarness world{2};
    std::vector<cssShip*> ships;
    // The body of the destructor runs before any member is destroyed, so the world is emptied
    // while the types are still there.
    ~SavedForm() override { world.vClear(); }

    // A nav point of the world (the world deletes it).
    cssNavPoint* pNavPoint(const D3DVECTOR& at) {
        // Static because the nav point is given its address and lives on after this call returns.
        // Later calls write the same name and radius again, so points made earlier see no change.
        static cssBodyModel marker;
        marker.name = "marker";
        marker.fRadius = 1.0f;
        // The last position is the point moved 1000 along z: a point at (500, 0, 0) gets (500, 0,
        // 1000).
        return new cssNavPoint(0, &marker, nullptr, 1, at, at + D3DVECTOR(0, 0, 1000));
    }

    // The ships stand at x = 0, 100, 200 and 300, and i % 2 gives them the sides 0, 1, 0, 1. Tests
    // pick them by index, so the order here matters.
    void SetUp() override {
        for (int i = 0; i < 4; ++i)
            ships.push_back(world.pAddShip(&types.fighterModel, &types.fighter.type, i % 2,
                                           D3DVECTOR(100.0f * i, 0, 0), D3DVECTOR(100.0f * i, 0, 1)));
    }

    // The stream is opened without a name and its written bytes are taken back as a string. The
    // separators are those bLoad opens with, so the text form is split on reading as it was
    // written.
    static std::string Saved(const std::function<void(cssStream&)>& save, bool compact) {
        cssStream s(4096);
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        save(s);
        return sStreamWritten(s);
    }
    // The stream reads straight from the caller's string, which has to stay alive until the load
    // is done. The load closure returns nothing, so the answer comes from the stream: true when
    // nothing marked it failed.
    static bool bLoad(const std::function<void(cssStream&)>& load, const std::string& data, bool compact) {
        cssStream s(16);
        s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        load(s);
        return !s.bFailed();
    }
};

// The target goes in first and the fields are set by hand after it, so whatever vSetTarget puts in
// them is overwritten and the saved values are fixed. The target may be null, as in the pass that
// checks the pins.
void vTintMove(stcMove& m, cssWorldTransform* target) {
    m.vSetTarget(target, 1.5f, 2.0f, 3.0f);
    m.bIsAvoiding = 0;
    m.bUseOffsetDir = 1;
    m.rOffsetDir = D3DVECTOR(0.5f, 0, 0.25f);
    m.rPositionNew = D3DVECTOR(7.0f, 8, 9);
    m.rOffsetOld = D3DVECTOR(-1.0f, 0, 2);
    m.fStopDistance = 11.0f;
    m.fTolerance = 3.0f;
    m.fMoveDistance = 42.5f;
    m.bMovingDone = 1;
    m.bForever = 1;
    m.bComputeToleranceToRadius = 1;
    m.fMaxSpeed = 40.0f;
    m.fMaxAccel = 4.0f;
}

// Same order as for the move: target first, then the fields. The frame is a second body beside the
// target, and callers pass null where the record is to have none.
void vTintFace(stcFace& f, cssWorldTransform* target, cssWorldTransform* frame) {
    f.vSetTarget(target, 4.0f, 5.0f, 6.0f);
    f.prRefBody.vSet(frame);
    f.iTypeOfFace = 2;
    f.fTolerance = 0.25f;
    f.bFacingDone = 1;
    f.bFaceAway = 1;
    f.rDeltaAng = D3DVECTOR(0.1f, 0, 0);
    f.fFaceDistance = 12.0f;
    f.bForceNoUp = 1;
}

// What each record saves today, text and compact: the checksums of the
// bytes, made before the records were described field by field.
struct Pinned {
    // Compared with the maker's name at the same index, so a row out of order is reported by name
    // and not just as a wrong checksum.
    const char* name;
    uint64_t text, compact;
};

// A list of makers builds one filled object per kind. The loop at the end saves it, loads the
// bytes into a blank object of that kind and saves again, in both forms, first without bodies and
// then with them. The checksums are compared in the first pass alone; the round trip is checked in
// both.
TEST_F(SavedForm, EachRecordWritesTheBytesSavedGamesHoldAndReadsThemBack) {
    // Pinned without references (body ids depend on the bodies made
    // before), and loaded back with references to the world's bodies.
    bool refs = false;
    // Reads refs when it is called, not when the makers are listed, so flipping the flag in the
    // loop changes what each maker builds next. The null it gives is still a cssShip pointer,
    // which matters where a constructor can take a body or a number.
    auto ship = [this, &refs](int k) -> cssShip* { return refs ? ships[static_cast<size_t>(k)] : nullptr; };
    cssNavPoint* navPoint = pNavPoint(D3DVECTOR(500, 0, 0));
    // Returns the concrete type, so a caller can wrap it as a record of its own or hand it to
    // another command as its nested move. The id is 50 in both cases.
    auto move = [&ship](int type) {
        auto c = std::make_unique<cssCommandMove>(type, 50, 2);
        vTintMove(*c, ship(1));
        vTintFace(*c, ship(2), ship(3));
        c->iTolerence = 3;
        c->bReturnWhenFaced = 1;
        c->bFaceBeforeMove = 0;
        c->iRamLocked = 1;
        c->rBodyRefId.vSet(ship(0));
        return c;
    };
    // The commands inside the attack get fixed ids as well, 50, 61 and 62 beside its own 60,
    // because a nested record is part of the bytes the pin covers.
    auto attack = [&ship, &move]() {
        auto c = std::make_unique<cssCommandAttack>(COMMAND_ATTACK, 60, 3);
        c->rPosOffset = D3DVECTOR(1, 2, 3);
        c->prAgressor.vSet(ship(0));
        c->bIsMoving = 0;
        c->bCheckEnemyMove = 1;
        c->bFormationSplit = 1;
        // The count matches the two slots filled below, and the current index, 1, stays under it.
        c->iTargetsNbr = 2;
        c->Target[0].vSet(ship(1));
        c->Target[1].vSet(ship(3));
        c->iTargetCurrent = 1;
        // release makes the unique_ptr let go, so the attack's raw pointer is the one left holding
        // the move. Without it the move would be deleted at the end of this statement.
        c->prMove = move(COMMAND_RAM).release();
        auto* shadow = new cssCommandShadow(COMMAND_SHADOW, 61, 1);
        shadow->rOldVec = D3DVECTOR(0, 1, 0);
        shadow->fOldRange = 900.0f;
        c->prShadow = shadow;
        c->fMaxRange = 1000.0f;
        c->fMinBeamRange = 50.0f;
        c->fMaxTorpedoRange = 2500.0f;
        // The follow command is already there after construction, so its id came from the running
        // counter. Left alone, it would depend on how many commands were made earlier and the
        // checksum would change with the tests run before.
        c->prFollow->Command = 62;  // its own id, not the next free one
        c->iFrameCounter = 17;
        c->iOldAngle = 45;
        return c;
    };
    // Functions and not finished objects, so each pass builds its own with the refs value of that
    // moment.
    std::vector<std::pair<const char*, std::function<Saveable()>>> makers;
    // Holds commands and turret levels alike: a shared_ptr to void still deletes by the type it
    // was made from. The objects live until the test body ends.
    std::vector<std::shared_ptr<void>> keep;
    // A request of each saved shape: a door animation, an attach, one that
    // sets another command's offsets, a resource request and a target request.
    const std::pair<const char*, int32_t> requestKinds[] = {
        {"request door animation", COMMAND_REQUEST_UVANIM},
        {"request attach", COMMAND_REQUEST_ATTACH},
        {"request offsets", COMMAND_REQUEST_INIT_COLOCATE},
        {"request resources", COMMAND_REQUEST_REPAIR_FULL},
        {"request target", COMMAND_REQUEST_DOCK},
    };
    // Moves the command from its unique_ptr to a shared one, since a std::function has to be
    // copyable and both closures need the same command.
    auto command = [&keep](std::unique_ptr<cssCommand> c) {
        std::shared_ptr<cssCommand> held(c.release());
        keep.push_back(held);
        return Saveable{[held](cssStream& s) { held->vSave(s); }, [held](cssStream& s) { held->vLoad(s); }};
    };
    // Makes the blank object a record is loaded into, chosen by name. The filled values must not
    // appear here, or a field the load skips would go unnoticed. A name with no branch falls
    // through to the turret level, so a new kind needs a branch as well as a maker and a pin.
    auto fresh = [&](const char* name) -> Saveable {
        const std::string n = name;
        if (n == "move") return command(std::make_unique<cssCommandMove>(COMMAND_REACH, 0, 0));
        if (n == "face") return command(std::make_unique<cssCommandFace>(COMMAND_FACE, 0, 0));
        if (n == "move part") return command(std::make_unique<cssCommandMov>(COMMAND_MOV, 0, 0));
        if (n == "nav point move")
            return command(std::make_unique<cssCommandMoveNavPoint>(COMMAND_REACH_NAVPOINT, 0, 0));
        if (n == "shadow") return command(std::make_unique<cssCommandShadow>(COMMAND_SHADOW, 0, 0));
        if (n == "attack") return command(std::make_unique<cssCommandAttack>(COMMAND_ATTACK, 0, 0));
        if (n == "fast dock") return command(std::make_unique<cssCommandFastDock>(COMMAND_FAST_DOCK, 0, 0));
        if (n == "fast undock") return command(std::make_unique<cssCommandFastUndock>(COMMAND_FAST_UNDOCK, 0, 0));
        if (n == "colocate") return command(std::make_unique<cssCommandColocate>(COMMAND_COLOCATE, 0, 0));
        if (n == "fast follow") return command(std::make_unique<cssCommandFastFollow>());
        if (n == "follow") return command(std::make_unique<cssCommandFollow>(COMMAND_FOLLOW, 0, 0));
        if (n == "wait frames") return command(std::make_unique<cssCommandWait>(COMMAND_WAITON_FRAME, 0, 0));
        if (n == "wait door") return command(std::make_unique<cssCommandWait>(COMMAND_WAITON_ALIAS, 0, 0));
        if (n == "orbit") return command(std::make_unique<cssCommandOrbit>(COMMAND_ORBIT, 0, 0));
        // The blank request is made with the type of the saved one, so both have the same saved
        // shape.
        for (const auto& [kind, type] : requestKinds)
            if (n == kind) return command(std::make_unique<cssCommandRequest>(type, 0, 0));
        auto level = std::make_shared<cssTurretLevel>(nullptr, -1, -1);
        keep.push_back(level);
        return Saveable{[level](cssStream& s) { level->vSaveLevel(s); },
                        [level](cssStream& s) {
                            // bLoadLevel reports refusal by its return value, while bLoad looks at
                            // the stream, so the result is passed on to the stream here.
                            if (!level->bLoadLevel(s)) s.vSetFailed();
                        }};
    };
    makers.push_back({"move", [&] { return command(move(COMMAND_REACH)); }});
    makers.push_back({"face", [&] {
                          auto c = std::make_unique<cssCommandFace>(COMMAND_FACE, 30, 1);
                          vTintFace(*c, ship(1), nullptr);
                          // Has to follow vTintFace, which sets this field to 2.
                          c->iTypeOfFace = 0;
                          return command(std::move(c));
                      }});
    makers.push_back({"move part", [&] {
                          auto c = std::make_unique<cssCommandMov>(COMMAND_MOV, 40, 1);
                          vTintMove(*c, ship(2));
                          return command(std::move(c));
                      }});
    makers.push_back({"nav point move", [&] {
                          auto c = std::make_unique<cssCommandMoveNavPoint>(COMMAND_REACH_NAVPOINT, 45, 1);
                          // The ship helper covers ships alone, so the nav point checks refs
                          // itself. It too is null in the pinned pass.
                          c->prNavpoint.vSet(refs ? navPoint : nullptr);
                          return command(std::move(c));
                      }});
    makers.push_back({"shadow", [&] {
                          auto c = std::make_unique<cssCommandShadow>(COMMAND_SHADOW, 70, 1);
                          vTintMove(*c, ship(3));
                          c->rOldVec = D3DVECTOR(1, 0, 0);
                          c->fOldRange = 750.0f;
                          // The count goes with the array made on the next line; both say two.
                          c->iTargetsNbr = 2;
                          c->aprTargets = new TargetRef[2];
                          c->aprTargets[0].vSet(ship(2));
                          c->aprTargets[1].vSet(ship(0));
                          return command(std::move(c));
                      }});
    makers.push_back({"attack", [&] { return command(attack()); }});
    makers.push_back({"fast dock", [&] {
                          auto c = std::make_unique<cssCommandFastDock>(COMMAND_FAST_DOCK, 90, 1);
                          c->srcBody.vSet(ship(0));
                          c->dstBody.vSet(ship(1));
                          c->flags = 2;
                          c->state = 3;
                          c->doorIndex = 1;
                          c->doorSlotIndex = 2;
                          c->moveMaxSpecified = 1;
                          c->moveMax.fMaxAccel = 6.0f;
                          c->moveMax.fMaxSpeed = 60.0f;
                          // The nested move is the one the move record uses, COMMAND_REACH with id
                          // 50, handed over by release as in the attack.
                          c->pCommandMove = move(COMMAND_REACH).release();
                          return command(std::move(c));
                      }});
    makers.push_back({"fast undock", [&] {
                          auto c = std::make_unique<cssCommandFastUndock>(COMMAND_FAST_UNDOCK, 100, 1);
                          c->carrierBody.vSet(ship(1));
                          c->undockBody.vSet(ship(0));
                          c->flags = 1;
                          c->state = 4;
                          c->doorIndex = 0;
                          c->doorSlotIndex = 3;
                          return command(std::move(c));
                      }});
    makers.push_back({"turret level", [&] {
                          auto level = std::make_shared<cssTurretLevel>(nullptr, -1, -1);
                          keep.push_back(level);
                          level->RotationVector = D3DVECTOR(0.5f, 1.0f, 0);
                          level->rAnglesOld = level->RotationVector;
                          level->rRotationSpeed = D3DVECTOR(0.01f, 0, 0);
                          level->fRotationSpeedMax = 0.06f;
                          level->fRotationAccelMax = 0.012f;
                          level->iPause = 4;
                          level->fRotAccOrg = 0.5f;
                          level->fRotSpdOrg = 0.75f;
                          // This value stays in the pin: the text cut stops just before its label.
                          level->iRetargetFrames = 9;
                          return Saveable{[level](cssStream& s) { level->vSaveLevel(s); },
                                          [level](cssStream& s) {
                                              if (!level->bLoadLevel(s)) s.vSetFailed();
                                          }};
                      }});
    makers.push_back({"colocate", [&] {
                          auto c = std::make_unique<cssCommandColocate>(COMMAND_COLOCATE, ship(0), ship(1), 1, nullptr);
                          // The constructor that takes the two ships has no parameter for an id,
                          // so the id is set afterwards to keep the record the same from run to
                          // run.
                          c->Command = 110;
                          c->rRefMoveOffset = D3DVECTOR(1.5f, -2, 3);
                          c->rRefFaceOffset = D3DVECTOR(0, 4, 0.25f);
                          c->bRefFaceUp = 1;
                          c->rRefFaceUp = D3DVECTOR(0, 0, 1);
                          c->bFaceSnap = 0;
                          c->bFaceSnapReturn = 1;
                          return command(std::move(c));
                      }});
    makers.push_back({"fast follow", [&] {
                          // The count passed below, 3, has to match this array.
                          const D3DVECTOR points[3] = {D3DVECTOR(1, 0, 0), D3DVECTOR(0, 2.5f, 0), D3DVECTOR(0, 0, 3)};
                          auto c = std::make_unique<cssCommandFastFollow>(ship(0), ship(1), 3, points, 2.5f);
                          c->Command = 111;
                          // 0.375 and 0.0625 are 3/8 and 1/16, exact in a float, so no rounding
                          // enters these two fields.
                          c->progress = 0.375f;
                          c->progressDelta = 0.0625f;
                          return command(std::move(c));
                      }});
    makers.push_back({"follow", [&] {
                          auto c = std::make_unique<cssCommandFollow>(COMMAND_FOLLOW, 112, 2);
                          vTintMove(*c, ship(0));
                          vTintFace(*c, ship(1), nullptr);
                          // The two calls come before the marker fields are set by hand, so
                          // nothing they do can overwrite those values.
                          c->iMakeLine(4);
                          c->iComputeDistances();
                          c->iCurrentMarker = 2;
                          c->bMarkersDir = 1;
                          c->rMarkersScale = D3DVECTOR(2, 3, 4);
                          c->rMarkersOffset = D3DVECTOR(-1, 0, 1);
                          c->iFastMode = 1;
                          c->bMode = 1;
                          return command(std::move(c));
                      }});
    makers.push_back({"wait frames", [&] {
                          auto c = std::make_unique<cssCommandWait>(COMMAND_WAITON_FRAME, 113, 1);
                          c->iNumberOfFrames = 37;
                          return command(std::move(c));
                      }});
    makers.push_back({"wait door", [&] {
                          // With refs off, the second argument is a null ship pointer and still
                          // picks the constructor that takes a body, unlike the wait above, which
                          // gives a number there.
                          auto c = std::make_unique<cssCommandWait>(COMMAND_WAITON_ALIAS, ship(2), 3);
                          c->Command = 114;
                          return command(std::move(c));
                      }});
    makers.push_back({"orbit", [&] {
                          auto c = std::make_unique<cssCommandOrbit>(COMMAND_ORBIT, 115, 1);
                          c->IsStarted = 1;
                          c->MovingObj.vSet(ship(0));
                          c->offset = D3DVECTOR(1, 2, 3);
                          c->bIsRefRelative = 0;
                          c->bFaceAlongOrbit = 1;
                          vTintFace(*c, ship(1), nullptr);
                          // Called after vTintFace and before the turn fields, so the turn values
                          // below are the ones that get saved whatever this call sets.
                          c->vSetDistance(600.0f);
                          c->fTurnToDo = 2.0f;
                          c->fTurnDone = 0.5f;
                          c->fTurnInc = 0.01f;
                          c->fPlaneAngX = 0.25f;
                          return command(std::move(c));
                      }});
    for (const auto& [kind, type] : requestKinds) {
        // A plain copy, because C++17 does not let a lambda capture a structured binding. It is
        // captured by value since the maker runs long after this turn of the loop has ended.
        const int32_t t = type;
        makers.push_back({kind, [&, t] {
                              std::unique_ptr<cssCommandRequest> c;
                              if (t == COMMAND_REQUEST_INIT_COLOCATE) {
                                  // This kind is built from another command, with the fixed id 77,
                                  // where the other four take two ships. It does not call the ship
                                  // helper, so the refs flag does not change how it is made.
                                  cssCommandWait waited(COMMAND_WAITON_FRAME, 77, 1);
                                  c = std::make_unique<cssCommandRequest>(t, &waited, 2, 5);
                              } else {
                                  c = std::make_unique<cssCommandRequest>(t, ship(0), 2, 5, ship(1));
                              }
                              // Neither constructor above is given an id, so all the request
                              // records share this one.
                              c->Command = 116;
                              return command(std::move(c));
                          }});
    }
    // The rows follow the order in which the makers were added, requests last. A sum that no
    // longer matches means the bytes written have changed from those in saved games already made,
    // so a new value here is a change of format.
    const Pinned pinned[] = {
        {"move", 9679597836497892478ull, 12319669500433333122ull},
        {"face", 6815396894804871514ull, 3465787074398712393ull},
        {"move part", 11451258349984615708ull, 283415729530880424ull},
        {"nav point move", 10854754075217492403ull, 832775068946895829ull},
        {"shadow", 17892748099499184045ull, 878746194786187110ull},
        {"attack", 17330717914442957350ull, 4549860024172960195ull},
        {"fast dock", 6323688455159399928ull, 12505488568875794905ull},
        {"fast undock", 2288631428619089116ull, 16468289049315226819ull},
        {"turret level", 17132564835437477546ull, 10412201834478798277ull},
        {"colocate", 13533822228165825845ull, 6312610840779767885ull},
        {"fast follow", 12187443779797344819ull, 1469487692815018119ull},
        {"follow", 14929374847742175376ull, 6942439779937696722ull},
        {"wait frames", 13223102022043662688ull, 10504096580830776853ull},
        {"wait door", 3273932837754947618ull, 7461722951583943585ull},
        {"orbit", 17340599678716454967ull, 1741203355518478602ull},
        {"request door animation", 5285835569542259261ull, 4565276664513129710ull},
        {"request attach", 6704534630067066349ull, 8019369287717510967ull},
        {"request offsets", 152465006061676941ull, 2958376446576031774ull},
        {"request resources", 9106368877127436851ull, 199864966329116497ull},
        {"request target", 12129605785653745865ull, 10084564819651168590ull},
    };
    // An ASSERT, since the loop indexes the pins by the maker's index and would read past the
    // table if a maker had no row. There are 15 makers added by hand and 5 from the request kinds,
    // 20 in all.
    ASSERT_EQ(std::size(pinned), makers.size());
    for (bool withRefs : {false, true}) {
        // Set before any maker runs in this pass, because the makers read it when called.
        refs = withRefs;
        SCOPED_TRACE(refs ? "references" : "no references");
        for (size_t k = 0; k < makers.size(); ++k) {
            const char* name = makers[k].first;
            SCOPED_TRACE(name);
            // Built once and saved in both forms, so the text and compact bytes describe the same
            // object.
            const Saveable saved = makers[k].second();
            for (bool compact : {false, true}) {
                SCOPED_TRACE(compact ? "compact" : "text");
                const std::string bytes = Saved(saved.save, compact);
                // The trimmed bytes serve the checksum alone; the load and the comparison below
                // use the full record, with the turret level's queue in it.
                const uint64_t sum = uSavedChecksum(Pinnable(name, bytes, compact));
                if (!refs) {
                    EXPECT_STREQ(pinned[k].name, name);
                    EXPECT_EQ(sum, compact ? pinned[k].compact : pinned[k].text);
                }
                // A new blank for each form, so values read from the text record cannot hide a
                // field the compact load leaves out.
                const Saveable loaded = fresh(name);
                EXPECT_TRUE(bLoad(loaded.load, bytes, compact));
                // Comparing bytes covers each field the record holds without naming it, so a field
                // added to a record is checked here too.
                EXPECT_EQ(Saved(loaded.save, compact), bytes);
            }
        }
    }
}

// A nav-point move loaded into a command that already heads for a nav
// point: the point counts the command once, as before the load, and a point
// it headed for before no longer counts it.
TEST_F(SavedForm, ANavPointMoveLoadedAgainCountsItsCommandOnce) {
    // Both points serve both turns of the loop, so each turn has to bring their counts back to
    // zero before the next one begins.
    cssNavPoint* first = pNavPoint(D3DVECTOR(500, 0, 0));
    cssNavPoint* second = pNavPoint(D3DVECTOR(-500, 0, 0));
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        // Making a command with a nav point already counts it there, which the two ASSERTs below
        // confirm before any load takes place.
        auto heading = std::make_unique<cssCommandMoveNavPoint>(COMMAND_REACH_NAVPOINT, first, first, nullptr, ships[0]);
        auto other = std::make_unique<cssCommandMoveNavPoint>(COMMAND_REACH_NAVPOINT, second, second, nullptr, ships[1]);
        ASSERT_EQ(NavPoint_iHeadingCount(first), 1);
        ASSERT_EQ(NavPoint_iHeadingCount(second), 1);
        // Names the first point, so either command that loads it must end up heading there.
        const std::string record = Saved([&](cssStream& s) { heading->vSave(s); }, compact);
        // Loaded into the command it came from: still one.
        EXPECT_TRUE(bLoad([&](cssStream& s) { heading->vLoad(s); }, record, compact));
        // The load has to drop the old hold and take the new one: 1 - 1 + 1 = 1. Taking the new
        // one alone would give 2.
        EXPECT_EQ(NavPoint_iHeadingCount(first), 1);
        // The use count is kept apart from the heading count, so it is checked too.
        EXPECT_EQ(first->iUseCount, 1);
        // Loaded into the command heading for the second point: it moves over.
        EXPECT_TRUE(bLoad([&](cssStream& s) { other->vLoad(s); }, record, compact));
        // The first point goes from 1 to 2 and the second from 1 to 0, since the other command
        // changes sides while the first keeps its hold.
        EXPECT_EQ(NavPoint_iHeadingCount(first), 2);
        EXPECT_EQ(NavPoint_iHeadingCount(second), 0);
        EXPECT_EQ(second->iUseCount, 0);
        // Destroying the two commands must give back both holds, taking the first point from 2 to
        // 0. A hold left by a load would remain here and break the count of 1 expected at the
        // start of the compact turn.
        heading.reset();
        other.reset();
        EXPECT_EQ(NavPoint_iHeadingCount(first), 0);
        EXPECT_EQ(first->iUseCount, 0);
    }
}

}  // namespace
