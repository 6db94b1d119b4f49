// The scenarios of the behaviour core: idle bodies, a colocated body on a
// moving carrier, saved queues, and the fights of the bodies moved onto the lab.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/behaviour/colocate.h"
#include "game/bodies/blaster.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/idleentries.h"
#include "game/world/testing/battle.h"
#include "game/world/testing/savedworld.h"
#include "platform/math/detm.h"
#include "tools/qel-lab/lab/minefieldscenario.h"
#include "tools/qel-lab/lab/minesscenario.h"
#include "tools/qel-lab/lab/carrierscenarios.h"
#include "tools/qel-lab/lab/capturerepairscenario.h"
#include "tools/qel-lab/lab/workscenarios.h"
#include "tools/qel-lab/lab/carrierscenario.h"
#include "tools/qel-lab/lab/fastdockscenarios.h"
#include "tools/qel-lab/lab/aiscenarios.h"
#include "tools/qel-lab/lab/aiworld.h"
#include "tools/qel-lab/lab/shipaiscenario.h"
#include "tools/qel-lab/lab/harvestscenario.h"
#include "tools/qel-lab/lab/hidescenario.h"
#include "tools/qel-lab/lab/combatscenarios.h"
#include "tools/qel-lab/lab/doctrinescenario.h"
#include "tools/qel-lab/lab/followscenarios.h"
#include "tools/qel-lab/lab/formationscenarios.h"
#include "tools/qel-lab/lab/interiordockscenario.h"
#include "tools/qel-lab/lab/groupattackscenario.h"
#include "tools/qel-lab/lab/asteroidscenarios.h"
#include "tools/qel-lab/lab/sunscenarios.h"
#include "tools/qel-lab/lab/orbitscenarios.h"
#include "tools/qel-lab/lab/scanjumpscenarios.h"
#include "tools/qel-lab/lab/peripheryscenarios.h"
#include "tools/qel-lab/lab/playersscenarios.h"
#include "tools/qel-lab/lab/researchscenarios.h"
#include "tools/qel-lab/lab/scriptedbattle.h"
#include "tools/qel-lab/lab/scriptscenarios.h"
#include "tools/qel-lab/lab/miniscenario.h"
#include "tools/qel-lab/lab/newworldscenario.h"
#include "tools/qel-lab/lab/scriptunitscenarios.h"
#include "tools/qel-lab/lab/triggerscenarios.h"
#include "tools/qel-lab/lab/tutorialscenario.h"
#include "tools/qel-lab/lab/viewerscenario.h"
#include "tools/qel-lab/lab/turretscenarios.h"
#include "tools/qel-lab/lab/lab.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/moviescenarios.h"
#include "tools/qel-lab/lab/movescenarios.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

// The ship world of the behaviour core's scenarios, with a carrier type: a
// scenario file's world, the game's shared objects loaded.
class ShipWorld : public LabScenarioGround, public LabShipWorld {
public:
    // C++ destroys members of a derived class before its bases, so this type would vanish while
    // the ship world still held ships made from it. That is why the destructor empties the world
    // itself instead of leaving it to LabShipWorld.
    TestUnitType carrierType{SHIP_CAPITAL, DESTROYER, 400.0f, 4.0f, 2.5f, 6.0f, 8.0f};
    // Bases are built in the order the class lists them, whatever the order here: the ground
    // stands before the ship world is made and is torn down after it. Keep that order when a base
    // is added.
    ShipWorld() : LabScenarioGround(11), LabShipWorld(11) {}
    // The carrier type goes before the base clears the world.
    ~ShipWorld() override { world.vClear(); }
};

// --- idle: bodies set drifting come to rest -----------------------------------------------------------

class IdleScenario : public ShipWorld {
public:
    // Spreads the ships over a random box, alternating between players 0 and 1 by i % 2, and gives
    // each a random drift. For every ship the place is drawn before the speed, from the same
    // random source, so adding, removing or swapping a draw changes all the ships that follow.
    IdleScenario() {
        for (int i = 0; i < 40; ++i) {
            const D3DVECTOR at = rGetRandomD3DVECTOR<D3DVECTOR>(-800.0f, 800.0f);
            // The second point lies one unit further along z, so every ship starts with the same
            // facing and differs in place, side and drift alone.
            cssShip* ship = pAdd(fighter, i % 2, at, at + D3DVECTOR(0, 0, 1));
            ship->rTranslationSpeed = rGetRandomD3DVECTOR<D3DVECTOR>(-4.0f, 4.0f);
            m_fStartSpeed = std::max(m_fStartSpeed, Magnitude(ship->rTranslationSpeed));
        }
    }
    // Returns the reason for a failure, or an empty string when all is well; the other scenarios
    // here follow the same convention. A problem of the ground is reported first, since results on
    // a bad ground would mislead.
    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        float fastest = 0.0f;
        for (const cssShip* s : ships) {
            // strcmp gives 0 for equal names, so anything else means the ship has changed its
            // mission. This holds from the first check on, while the speed is judged later.
            if (std::strcmp(s->pGetCurrentMissionName(), "MISSION_FREE") != 0) return "a ship left its idle mission";
            // Just the fastest ship counts: if it has come to rest, all the others have too.
            fastest = std::max(fastest, Magnitude(s->rTranslationSpeed));
        }
        // The ships get 400 ticks to brake. The table lists 600 for this scenario, so a full run
        // reaches the test with 200 ticks to spare. The small limit accepts a remnant of speed
        // instead of asking for an exact zero.
        if (ticks >= 400 && fastest > 1e-3f)
            return LabFormat("after %.0f ticks a ship still drifts at %g per tick", ticks, fastest);
        return {};
    }

private:
    float m_fStartSpeed = 0.0f;
};

// --- colocate: a body holds its place on a moving, turning carrier ---------------------------------

class ColocateScenario : public ShipWorld {
public:
    cssShip* carrier;
    cssShip* rider;
    // The largest distance between the rider and its expected place so far. It only grows, so a
    // slip of a single tick still fails a check made much later.
    float fWorst = 0.0f;
    // Where the carrier stood before the first tick; Check measures its travel from here.
    D3DVECTOR rStart;

    // Sets up the pair and writes the rider's starting place into its colocate command as an
    // offset in the carrier's own frame. From then on the offset stays fixed while the carrier
    // moves, and vObserve tests the rider against it.
    ColocateScenario() {
        carrier = pAdd(carrierType, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        // The carrier is steered by the scenario (a held mission leaves its
        // motion alone).
        if (cssMission* m = carrier->prGiveMission(MISSION_PATROL)) m->iMissionFlow |= FLOW_HELD;
        // The carrier stands at the origin, so the rider's offset is (30, 12, -40): to one side, a
        // little above and behind. The second point is 100 units ahead of the rider on z.
        rider = pAdd(fighter, 0, D3DVECTOR(30, 12, -40), D3DVECTOR(30, 12, 60));
        rider->prGiveMission(MISSION_COLOCATE, carrier, carrier);
        // If the mission has put no colocate command in the queue the offsets are left alone here;
        // vObserve then finds no command either and turns that into a failure.
        auto* k = dynamic_cast<cssCommandColocate*>(rider->prFindCommand(COMMAND_COLOCATE));
        if (k) {
            // The rider's place and facing in the carrier's frame.
            const D3DMATRIX& r = carrier->RotationMatrix;
            // The offset in world axes, still to be turned into the carrier's frame.
            const D3DVECTOR d = rider->TranslationVector - carrier->TranslationVector;
            // The third row of a rotation matrix is the body's forward axis, so this is a point
            // 100 units ahead of the rider, seen from the carrier. With the rider facing along z
            // it is (30, 12, -40) + (0, 0, 100) = (30, 12, 60).
            const D3DVECTOR f = d + D3DVECTOR(rider->RotationMatrix._31, rider->RotationMatrix._32,
                                              rider->RotationMatrix._33) * 100.0f;
            // Taking the dot product with each row of the carrier's rotation undoes that rotation,
            // because its rows are perpendicular unit vectors. It is the reverse of the rTurned
            // step in vObserve; if one of them changes its convention, the other must follow.
            k->rRefMoveOffset = D3DVECTOR(d.x * r._11 + d.y * r._12 + d.z * r._13,
                                          d.x * r._21 + d.y * r._22 + d.z * r._23,
                                          d.x * r._31 + d.y * r._32 + d.z * r._33);
            // The facing point goes through the same change of frame as the place, so the rider
            // turns with the carrier as well as moving with it.
            k->rRefFaceOffset = D3DVECTOR(f.x * r._11 + f.y * r._12 + f.z * r._13,
                                          f.x * r._21 + f.y * r._22 + f.z * r._23,
                                          f.x * r._31 + f.y * r._32 + f.z * r._33);
        }
        rStart = carrier->TranslationVector;
    }

    // Writes the carrier's motion first and then runs the world, so the tick that follows already
    // uses the new speeds. The speeds depend on the update counter alone, which makes the path
    // repeatable.
    void vTick() override {
        // A slow weave: speed and turning change with the tick.
        const float t = static_cast<float>(world.iUpdateCounter);
        // At counter 0 the speed is (1.5, 0.25, 1.0). The x part swings between -1.5 and 1.5,
        // while z stays between 0.5 and 1.5 and so always carries the ship forward: at least 50
        // units along z in 100 ticks, which is the distance Check asks for.
        carrier->rTranslationSpeed = D3DVECTOR(1.5f * detm::cosf(t * 0.01f), 0.25f, 1.0f + 0.5f * detm::sinf(t * 0.02f));
        // The y turn is constant and the strongest, the x turn swings both ways. Together they
        // exercise the rider's place about more than one axis.
        carrier->rRotationSpeed = D3DVECTOR(0.004f * detm::sinf(t * 0.013f), 0.012f, 0.003f);
        // A turn under way (an accelerated transform brakes a slow turn to a stop).
        carrier->rRotationAccel = D3DVECTOR(0.0001f, 0.0001f, 0.0001f);
        // Must come last: speeds written after the world's tick would not count until the next
        // one.
        world.vTick();
    }

    // Runs beside the ticks and compares the rider's real place with the one worked out from the
    // carrier's present place, rotation and scale.
    void vObserve(int ticks) override {
        // The rider is placed after the carrier in the update order from the
        // second tick on (its first update finds it ahead of the carrier).
        if (ticks < 2) return;
        // The command is looked up afresh each time and no pointer is kept, since a command may
        // leave the queue between two ticks.
        auto* k = dynamic_cast<cssCommandColocate*>(rider->prFindCommand(COMMAND_COLOCATE));
        if (!k) {
            // A value far above any limit marks the loss for good: later calls take the maximum,
            // so even a command that came back could not hide it.
            fWorst = 1e30f;
            return;
        }
        // The stored offset is scaled, turned into world axes and added to the carrier's place.
        // For an unscaled, unturned carrier at (100, 0, 0) the offset (30, 12, -40) gives (130,
        // 12, -40).
        const D3DVECTOR expected =
            carrier->TranslationVector + rTurned(k->rRefMoveOffset * carrier->ScaleVector, carrier->RotationMatrix);
        fWorst = std::max(fWorst, Magnitude(rider->TranslationVector - expected));

    }

    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        // Tested before the distance, so a missing command is named as the cause and the marker
        // value 1e30 is not printed as a distance.
        if (!rider->prFindCommand(COMMAND_COLOCATE)) return "the rider lost its colocate command";
        // The limit leaves room for float rounding and nothing more: the rider has to sit on its
        // place, not trail behind the carrier.
        if (fWorst > 1e-4f) return LabFormat("the rider strayed %g from its place", fWorst);
        // Without this and the next test the scenario could pass with a carrier that stands still,
        // where holding a place proves nothing.
        if (ticks >= 100 && Magnitude(carrier->TranslationVector - rStart) < 50.0f) return "the carrier did not move";
        // Both entries must look unturned. For a plain turn about y, _31 has the size of the
        // angle's sine and _11 is its cosine, so the pair means less than about 2.9 degrees. _31
        // alone would not do: after half a turn it is 0 again, but _11 is then -1.
        if (ticks >= 100 && std::fabs(carrier->RotationMatrix._31) < 0.05f && std::fabs(carrier->RotationMatrix._11 - 1.0f) < 0.01f)
            return "the carrier did not turn";
        return {};
    }
};

// --- queues: queues of free, none and colocate commands save and load in both forms ----------------

class QueuesScenario : public ShipWorld {
public:
    // Builds four ships whose queues cover different shapes: an untouched idle one, a colocate
    // with joined and shared commands, a hand-made mission behind a patrol, and two given missions
    // on one ship. Check then sends them through the streams.
    QueuesScenario() {
        cssShip* idle = pAdd(fighter, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        cssShip* rider = pAdd(fighter, 0, D3DVECTOR(20, 0, 0), D3DVECTOR(20, 0, 1));
        cssShip* planned = pAdd(fighter, 1, D3DVECTOR(-20, 0, 0), D3DVECTOR(-20, 0, 1));
        cssShip* guard = pAdd(fighter, 1, D3DVECTOR(0, 20, 0), D3DVECTOR(0, 20, 1));
        (void)idle;
        // The ships crowd one spot to hold their queues: they do not collide.
        for (cssShip* ship : {idle, rider, planned, guard}) ship->IsCollidable = 0;
        // A colocate group with a suspended none joining it, then a group of
        // the shared free command (as a way out of a door holds it).
        rider->prGiveMission(MISSION_COLOCATE, idle, idle);
        if (cssOrder* o = rider->prFindOrder(ORDER_COLOCATE)) {
            // Command 0 is the order's first, expected to be the colocate; the cast gives null for
            // any other class, and then the offset is left unset.
            auto* k = dynamic_cast<cssCommandColocate*>(o->prGetCommand(0));
            // The rider stands at (20, 0, 0) and the idle ship at the origin, so this offset
            // matches the place it already has and gives it nowhere to go.
            if (k) k->rRefMoveOffset = D3DVECTOR(20, 0, 0);
            auto* none = new cssCommandNone(COMMAND_NONE);
            none->iCommandFlow = FLOW_HELD | FLOW_JOIN_TAIL;
            // The order of the two calls matters: the none carries FLOW_JOIN_TAIL and has to
            // follow the colocate it joins, with the shared free command behind both.
            o->iAddCommand(none);
            o->iAddCommand(prSharedFreeCommand());
        }
        // A mission no planner knows yet, then a protected held none behind it.
        planned->prGiveMission(MISSION_PATROL);
        // Put together by hand from the inside out, command into order, order into mission,
        // mission into ship, so that the flags and the order type are exactly the ones chosen
        // here.
        auto* m = new cssMission(MISSION_GUARD);
        auto* o = new cssOrder(ORDER_NONE);
        auto* none = new cssCommandNone(COMMAND_NONE);
        none->iCommandFlow = FLOW_HELD | FLOW_PROTECTED;
        o->iAddCommand(none);
        m->iAddOrder(o);
        planned->iAddMission(m);
        // A defend beside a colocate.
        guard->prGiveMission(MISSION_DEFEND);
        // The second reference is null, unlike the rider's, so the streams also have to carry a
        // missing reference.
        guard->prGiveMission(MISSION_COLOCATE, idle, nullptr);
    }

    // The queues of every ship in one form.
    std::string Queues(bool compact) const {
        cssStream s(1 << 14);
        // The mode and the separators must match those in bLoadQueues, or the reader would split
        // the data differently from the way it was written.
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        // The queues follow one another in the order of the ships list, and nothing is written
        // here to say which ship comes next. Loading has to walk the same list in the same order.
        for (const cssShip* ship : ships) ship->vSaveMissions(s);
        return LabStreamData(s);
    }

    // Reads the queues back into the same ships and stops at the first one refused. Ships ahead of
    // it have been loaded by then, those behind it have not been touched.
    bool bLoadQueues(const std::string& data, bool compact) {
        cssStream s(16);
        s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        for (cssShip* ship : ships)
            if (!ship->bLoadMissions(s, true)) return false;
        return true;
    }

    // Changes the first occurrence only and works on its own copy of the text. When the pattern is
    // not found the text comes back unchanged, which the caller uses to notice a failed edit.
    static std::string Replace(std::string t, const std::string& from, const std::string& to) {
        const size_t at = t.find(from);
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return t;
    }

    // Saves, loads and saves again at every check, so the scenario goes on running with queues
    // that came out of a stream. A fault in a loaded queue can therefore also show up in later
    // ticks.
    std::string Check(int) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        // Check is const, but loading writes into the ships. The cast is bearable because a load
        // of the ships' own saved queues should leave them as they were, which is the very thing
        // tested.
        auto* self = const_cast<QueuesScenario*>(this);
        // Each form makes its own round trip, the text form starting from the queues the compact
        // one has just loaded.
        for (bool compact : {true, false}) {
            const std::string before = Queues(compact);
            if (!self->bLoadQueues(before, compact)) return std::string("the saved queues did not load: ") + pcLastBehaviourReport();
            // Comparing the two saves as strings covers everything the stream holds without naming
            // fields. What is not written to the stream cannot be noticed this way.
            if (Queues(compact) != before)
                return compact ? "the compact queues saved again differ" : "the text queues saved again differ";
        }
        // Hand-edited streams: an unknown command and a type without a class
        // are refused with a message, and the queues stay as they were.
        const std::string text = Queues(false);
        // The first pair changes the name and leaves the number 0. The second changes number and
        // name together, so the two agree with each other and the refusal has to come from the
        // type itself.
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"COMMAND_NONE\"", "\"COMMAND_NOTHING\""},
                                       {" iCommand: 0  CommandName: \"COMMAND_NONE\"",
                                        " iCommand: 53  CommandName: \"COMMAND_CAMERA_MOVE\""}}) {
            const std::string edited = Replace(text, from, to);
            // If the text form ever changes its spacing or names, the pattern stops matching.
            // Without this test the unedited text would load and the loader would be blamed for
            // accepting a bad queue.
            if (edited == text) return "the hand edit found nothing to edit";
            // The count is taken just before the load, so reports from earlier work do not pass
            // for the one expected here.
            const int reports = iBehaviourReportCount();
            if (self->bLoadQueues(edited, false)) return "a hand-edited queue with " + to + " loaded";
            if (iBehaviourReportCount() == reports) return "a refused queue gave no message";
            // Ships ahead of the edited queue have reloaded their own unedited text, and the
            // refused ship must have kept its old queue. If it had been cleared before the
            // refusal, this comparison would show it.
            if (Queues(false) != text) return "a refused queue changed the world";
        }
        // An empty queue would save and load as empty and pass the round trip, so it needs a test
        // of its own.
        for (const cssShip* s : ships)
            if (s->iMissionCount() < 1) return "a queue went empty";
        return {};
    }
};

// --- The fights of the bodies ------------------------------------------------------------------

class BattleLab : public LabScenario {
public:
    // Holds the world, the players and their ships. It is declared before iBoltsBefore and so is
    // built first.
    BattleScenario battle;
    // The bolt counter belongs to the class cssBlaster, not to one world, so scenarios run earlier
    // in the same process have raised it already. Keeping its value from the start lets Check ask
    // whether this battle fired. Bolts made while the battle was being set up are not counted as
    // shots.
    int64_t iBoltsBefore;
    // The world's checksum after tick 1, or 0 until vObserve has seen that tick. Like iBoltsBefore
    // it is not handed to the save, which gets the battle alone.
    uint64_t uFirst = 0;
    // Places the sides by a ring distance and takes the number of players; the other constructor
    // takes engagement sites in place of both.
    BattleLab(int players, int fighters, int destroyers, float ring, int32_t seed)
        : battle(players, fighters, destroyers, ring, seed), iBoltsBefore(cssBlaster::iConstructed) {}
    BattleLab(int fighters, int destroyers, const BattleSites& sites, int32_t seed)
        : battle(fighters, destroyers, sites, seed), iBoltsBefore(cssBlaster::iConstructed) {}
    WorldHarness& World() override { return battle.world; }
    void vTick() override { battle.vTick(); }
    // The reference is taken after the first tick, so the later comparison shows change made by
    // running and not by the setup.
    void vObserve(int ticks) override {
        if (ticks == 1) uFirst = battle.world.uChecksum();
    }
    // The whole world with every bolt, missile and pooled body, then the
    // ships of each slot and their targets.
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveBattle(s, battle)) return false;
        // The stream keeps its own record of failed writes, so a battle that was walked to its end
        // can still have been cut short; both results are needed.
        return !s.bWriteFailed();
    }
    // Gives up at once if the battle does not load; the queueing of destroyed bodies runs only
    // after a complete load.
    bool bLoad(cssStream& s) override {
        if (!Lab_bLoadBattle(s, battle)) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
private:
};

// The duel's battle stands in a scenario file's world, the game's shared
// objects loaded.
class DuelScenario : public LabScenarioGround, public BattleLab {
public:
    // Two players with two fighters and one destroyer each, so six ships in all. The ground base
    // is listed first and has loaded the shared objects before the battle makes its ships.
    DuelScenario() : LabScenarioGround(5), BattleLab(2, 2, 1, 2500.0f, 5) {}
    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        // Fails only while both sides have ships left. One side gone is the expected end, and both
        // gone passes as well. The table gives the duel 6000 ticks, so a shorter run never gets
        // this far.
        if (ticks >= 6000 && battle.iAlive(0) > 0 && battle.iAlive(1) > 0)
            return LabFormat("both sides still fight after %.0f ticks (%.0f alive)", ticks,
                          battle.iAlive(0) + battle.iAlive(1));
        // By tick 1500 the fleets must have met and fired. An unchanged counter means that no
        // blaster bolt has been made since the battle was built.
        if (ticks >= 1500 && cssBlaster::iConstructed == iBoltsBefore) return "no blaster fired";
        return {};
    }
};

// With 200 fighters and 50 destroyers a side, the eight players named in the table bring 2000
// ships. The main use of the scenario is its checksum at tick 3000, which ties the behaviour of
// the whole simulation to one number.
class BigBattleScenario : private LabScenarioGround, public BattleLab {
public:
    // In squadrons at the engagement sites of a 300,000-unit battlefield.
    BigBattleScenario() : LabScenarioGround(3), BattleLab(200, 50, BattleSites{}, 3) {}
    std::string Check(int ticks) const override {
        if (ticks >= 100 && cssBlaster::iConstructed == iBoltsBefore) return "no blaster fired";
        // At tick 1 the checksum is the reference itself and must be equal, hence the ticks > 1.
        // Later an equal value means the simulation stands still.
        if (battle.world.uChecksum() == uFirst && ticks > 1) return "the world did not change";
        // The world every build reached after 3000 ticks, on a scenario
        // file's world under the loaded sky, its shots made from the loaded
        // weapon and effect definitions.
        constexpr uint64_t kPinned = 0x00dfd65d3ddf23f0ull;
        // Compared at exactly this tick, since the value belongs to one moment of the battle. Any
        // change to the seed, the ship counts, the loaded definitions or the order of the
        // simulation's work can move it. The run length in the table must stay at 3000 or more for
        // the test to happen.
        if (ticks == 3000 && battle.world.uChecksum() != kPinned) {
            // The message needs 81 bytes with its closing zero: 48 characters of text, two numbers
            // of 16 digits and the end. The 016 in the format keeps leading zeros, which the
            // pinned value has, and the casts give %llx the type it requires on every platform.
            char text[96];
            std::snprintf(text, sizeof text, "the battle's checksum after 3000 ticks is %016llx, not %016llx",
                          static_cast<unsigned long long>(battle.world.uChecksum()),
                          static_cast<unsigned long long>(kPinned));
            // The local array is copied into the returned std::string before it goes out of scope.
            return text;
        }
        return {};
    }
    // The fiercest fight of the battlefield, from behind and above, where
    // the shots fly; the densest knot of ships before any two sides meet.
    bool bFrameShot(LabShotFrame* frame) const override {
        return Lab_bFrameFight(battle.world, battle.world.players.iCount(), 0.45f, frame);
    }
};

// Turns a scenario class into a plain function without arguments, so the classes of this file fit
// the same table column as the LabMake functions of the others. The class needs a default
// constructor, and no world is built until the function is called.
template <class S>
std::unique_ptr<LabScenario> Make() {
    return std::make_unique<S>();
}

}  // namespace

// The table of all scenarios, a row giving name, description, ticks and maker. It is built at the
// first call and then lives until the program ends, so references and pointers into it stay valid.
// Rows copied from other files' arrays are thereby read at that call and not during start-up.
// Where a Check waits for a certain tick, as the duel and the battle do, the row's ticks must
// reach it.
const std::vector<LabScenarioInfo>& LabScenarios() {
    static const std::vector<LabScenarioInfo> list = {
        {"idle", "40 ships set drifting come to rest under their idle mission", 600, &Make<IdleScenario>},
        {"colocate", "a ship holds its place on a moving, turning carrier", 1000, &Make<ColocateScenario>},
        {"queues", "queues of free, none and colocate commands save and load in both forms", 200,
         &Make<QueuesScenario>},
        {"duel", "two fighters and a destroyer a side fight it out", 6000, &Make<DuelScenario>},
        {"battle", "eight players of 250 ships fight for 3000 ticks", 3000, &Make<BigBattleScenario>},
        {"reach", "a fighter flies to a nav point 5000 away and stops there", 1500, &LabMakeReach},
        {"chase", "a fighter reaches a moving freighter and matches its speed", 1500, &LabMakeChase},
        {"patrol", "a fighter patrols three nav points in turn", 3000, &LabMakePatrol},
        {"crowd", "50 ships cross 40 asteroids to mirrored goals without a touch", 2000, &LabMakeCrowd},
        {"crowd-blind", "the crowd without avoidance: ships touch asteroids", 1200, &LabMakeBlindCrowd},
        {"formation-shapes", "every shape lays out 7 and 20 members as the ring rule says", 700,
         &LabMakeFormationShapes},
        {"formation-fly", "a formation of ten flies as one shape to a nav point and loses member 2", 1600,
         &LabMakeFormationFly},
        {"doctrine", "aggressive fighters attack the enemy the weight table ranks first; neutral ones go back to their anchor",
         1800, &LabMakeDoctrine},
        {"formation-join", "fighters join formations by both procedures, ranked, snapped and mid-destruction", 1800, &LabMakeFormationJoin},
        {"orbit", "a move-to ends in an orbit about a planet; snapped riders stay on their orbit points", 1400, &LabMakeOrbit},
        LabFollowScenarios[0], LabFollowScenarios[1], LabFollowScenarios[2],
        {"dogfight", "two fighters with manoeuvres attack a lone one and kill it", 3000, &LabMakeDogfight},
        {"build-queue", "a builder with 2 berths builds two orders at once, one done by time, one by cost", 200,
         &LabMakeBuildQueue},
        {"pods", "a dying troop transport launches its two pods, which deploy and then explode", 300, &LabMakePods},
        {"cloak", "a fighter and an infantry unit cloak; the infantry unit's timers run at half speed", 400,
         &LabMakeCloak},
        {"bounce", "enemy ships that meet bounce apart and damage each other; friends pass through", 500,
         &LabMakeBounce},
        {"turrets", "a destroyer's turret keeps its gun on three attacking fighters inside its arcs", 1500, &LabMakeTurrets},
        {"defend", "a defending destroyer hands its mounts targets every period + 1 ticks", 1000, &LabMakeDefend},
        {"explode-formation", "an explode order destroys a formation's three members in one tick", 120,
         &LabMakeExplodeFormation},
        LabCarrierScenarios[0],
        LabFastDockScenarios[0],
        LabFastDockScenarios[1],
        LabFastDockScenarios[2],
        LabHarvestScenarios[0],
        LabHideScenarios[0],
        LabInteriorDockScenarios[0],
        {"group-attack", "seven fighters sent against three targets split into groups of 3, 3 and 1 on targets 0, 1, 2", 300, &LabMakeGroupAttack},
        {"players-8", "eight players in four teams: relations, shared detection, key bodies and starter ships", 400,
         &LabMakePlayersEight},
        {"capture", "a battle of four players whose ships change hands; the player lists stay sound every tick", 5000,
         &LabMakeCapture},
        LabCaptureRepairScenario,
        {"events", "alert lines and voices: throttles, the full list, expiry and the messages switch", 3500,
         &LabMakeEvents},
        {"research", "a player researches the fighter and builds it; its teammate shares the research and resources",
         300, &LabMakeResearch},
        {"spy", "spies report every 50 ticks: each of the nine outcomes comes up over a long run", 6000, &LabMakeSpy},
        {"script-orders", "scripted orders: the ships head for a target, a ship is revealed; a countdown stops one "
         "and sends another to a point", 400, &LabMakeScriptOrders},
        {"script-groups", "scripted groups: six fighters form up under their lowest doctrine, the computer's ships "
         "change doctrine; later an escort forms from a body list", 400, &LabMakeScriptGroups},
        {"script-players", "scripted players: resources, support units, computer control, technology and research "
         "change; later the players become friends", 300, &LabMakeScriptPlayers},
        {"script-resources", "script conditions: resources given while a player holds the least, a doctrine held, "
         "research running and done, a unit built", 300, &LabMakeScriptResources},
        {"mission-won", "a scripted kill of the patrol completes objective 1; the mission ends the campaign with VICTORY",
         200, &LabMakeMissionWon},
        {"mission-lost", "the mission's countdown of 600 ticks runs out: its objectives fail and DEFEAT", 700,
         &LabMakeMissionLost},
        {"mission-lost-destroyer", "the destroyer is shot down: the mission's objectives fail and DEFEAT", 200,
         &LabMakeMissionLostDestroyer},
        {"system-victory", "one side loses every ship: the system triggers give it DEFEAT, then the other VICTORY", 250,
         &LabMakeSystemVictory},
        {"tutorial", "a scripted lesson: the message box with Next, a box that closes itself, the build screen; each "
         "close is used up by one trigger", 400, &LabMakeTutorial},
        {"script-units",
         "raiders in a trap are killed one a pass; then a defector is stolen, a decoy removed without a loss and a "
         "wreck exploded",
         60, &LabMakeScriptUnits},
        {"script-state",
         "a hazard zone hurts one ship down to its last hull point under NO KILLS and spares an invincible one; a "
         "dock zone mends a third",
         120, &LabMakeScriptState},
        {"script-zones",
         "a beacon zone follows the moving flagship; its escorts hide during fades and the flagship once the "
         "beacon holds it",
         60, &LabMakeScriptZones},
        {"script-detection",
         "an intruder closing on a picket is detected the pass after it comes within reach; nothing docked; a "
         "player without means to harvest",
         200, &LabMakeScriptDetection},
        {"scripted-battle",
         "a battle run by its script: the Red fighters sent at the Bastion, the Blue fighters formed up until they "
         "see the Red, tenders made at a countdown, a front that hurts, a dock that mends, a subsidy and a bounty; "
         "the Blue's last ship gone gives the Red VICTORY",
         1200, &LabMakeScriptedBattle},
        {"energy-sphere", "a destroyer's energy sphere grows, damages the enemy in its reach and no asteroid, and ends",
         300, &LabMakeEnergySphere},
        {"commando",
         "a troop transport sends its three pods one per update to free spots on a disabled destroyer; each puts "
         "out its commando bound for it; the first lands, boards it in order and captures it; a character without "
         "state machines stays where it is",
         402, &LabMakeCommando},
        {"portal",
         "a scout jumps through its parented portal pair, which closes 70 ticks later; a timed pair closes on "
         "time; a scripted slip gate sends a freighter to its parking line and closes",
         402, &LabMakePortal},
        {"scan-jump",
         "a science vessel scans a cluster rock by rock, each known to its team 100 ticks after the scanner came up, "
         "and flushes out an enemy hiding there; a wing waits for its joiner, then every member jumps on one tick "
         "and no portal or nav point keeps a user",
         402, &LabMakeScanJump},
        {"satellites",
         "a wing's two heavy fighters with doors set out a satellite each that circles the rock they were sent to, "
         "its light fighter none; a heavy fighter sent to a nav point sets out one that circles nothing",
         402, &LabMakeSatellites},
        {"sky",
         "three star fields nest at their fog factors, the newest flashing, over two dust layers; the mist follows "
         "its field's drifting centre",
         402, &LabMakeSky},
        {"new-world",
         "a new game's world made from the sample data as the game makes it: a sun, a star field of 400 stars, the "
         "fog, the default field of 60 rocks with its mist ring circling the sun, two planets and the space ports "
         "players 1 and 2 start at; the rocks go round, the planets keep their places",
         402, &LabMakeNewWorld},
        {"asteroid-box",
         "200 rocks of a box field about a planet find free places: none ever overlaps another body or leaves the "
         "box's ellipsoid",
         402, &LabMakeAsteroidBox},
        {"asteroid-track",
         "a ring of 150 rocks on orbital tracks about a planet, made twice from one random state, takes the same "
         "places and keeps its orbits",
         402, &LabMakeAsteroidTrack},
        {"asteroid-cluster",
         "a cluster of twelve rock pieces turns and drifts past a mine, carrying its pieces at their offsets; the "
         "pieces meet the mine, and the cluster ends with its last piece, its field with it",
         402, &LabMakeAsteroidCluster},
        {"minefield",
         "four mines laid around a rock ram and blow up four raiders that come in one after another, never go for "
         "their own side's sweeper parked among them, and the field ends with its last mine",
         402, &LabMakeMinefield},
        {"mines",
         "a mine layer lays its six mines at a nav point inside a field already there, one on the first update and "
         "one on every fourth after, then sweeps the field nearest mine first until the empty field ends",
         402, &LabMakeMines},
        {"crash-burn",
         "a planet burns the fighter inside its end radius at once, catches one two radii out (powered down, sent "
         "to it, pulled in) until it burns, and leaves one far out alone",
         402, &LabMakeCrashBurn},
        {"two-viewers",
         "a network game seen by player 0: the letterbox, fades and camera glides of both players' triggers stage "
         "this computer's view only, while the sun burns on and a shared switch is set; the same digests as "
         "two-viewers-peer",
         402, &LabMakeTwoViewers},
        {"two-viewers-peer",
         "the two-viewers game seen by player 1: its own letterbox, fades and glide, the same digests as two-viewers",
         402, &LabMakeTwoViewersPeer},
        {"sun-zones",
         "the sun's two zones follow it and take the world's sun damage (twice it in the inner one) from the "
         "fighters inside by the zones' formula, and nothing from one outside",
         402, &LabMakeSunZones},
        {"base-upgrade",
         "a selected Vazod mine circling a planet, a freighter on its way to it, grows into Vazod base 1: owner, "
         "resources, orbit and selection kept, nothing left pointing at the old rock",
         402, &LabMakeBaseUpgrade},
        {"build",
         "a container raises a Vazod mine on a rich rock; a freighter bound for the rock heads for the mine; the "
         "finished mine uses the container up and sends out one cargo ship loaded from its resources",
         900, &LabMakeBuild},
        {"escort-tow",
         "two escorts take station about a freighter in one escort formation; a tug tows a gun platform to its "
         "place and lets it go",
         1500, &LabMakeEscortTow},
        {"tow-port",
         "two tugs tow a space port into a carrier's external parking and retire: the port stays as the parking's "
         "member and the tow is removed",
         900, &LabMakeTowPort},
        {"tow-point",
         "two tugs tow a space port to a point and deliver it: the port keeps the place with its own reach, the tugs "
         "retire and the tow is removed",
         900, &LabMakeTowPoint},
        {"mini-scenario",
         "m1 goes into the mini scenario m2 and back: the campaign switch carried by the \".prv\", m1 resumed from "
         "its save, the save deleted",
         400, &LabMakeMiniScenario},
        {"movie-replay",
         "600 frames of ships on their way and two camera sets recorded, saved with and without the settings block, "
         "loaded and played back: every frame's digest of the script's bodies as recorded",
         1800, &LabMakeMovieReplay},
        {"event-play", "a trigger plays an event script: its ships come, fly, take a camera set and a text, and go",
         120, &LabMakeEventPlay},
        {"ai-fleets", "two computer players adopt their fleets into main forces and send their capital ships to "
         "the world's navigation points; the aggressive one wins the battle by the system triggers", 8000,
         &LabMakeAIFleets},
        {"ai-skirmish", "two computer players, aggressive against defensive, with a spaceport, a shipyard, three "
         "fighters and a cargo ship each and resource asteroids between them: both research, build by role, form "
         "patrol and guard groups, send their main forces out, retreat from stronger sightings and fight until the "
         "system triggers defeat the aggressive one",
         20000, &LabMakeAISkirmish},
        {"ai-skirmish-full", "two computer players with bases research, build fighters and destroyers through their "
         "build queues, form patrol and guard groups and a main force, and fight until the system triggers decide",
         12000, &LabMakeAISkirmishFull},
        {"ai-expansion", "an aggressive computer player against an expansionist one that wants cargo ships and has a "
         "mining plant: both build through their builders' queues by their plans, and the expansionist's mix holds "
         "its cargo ships",
         6000, &LabMakeAIExpansion},
        {"ship-ai", "a computer player's ships think: two cargo ships harvest within the quota and the third "
         "retires, a science vessel escorts a fighter, a container builds, and fighters found an attack group", 1500,
         &LabMakeShipAI},
        {"ai-8", "eight computer players in four teams, three personalities, adopt their 250 units each into their "
         "main forces and send their capital ships out; nothing hangs and no body is left over", 100, &LabMakeAIEight},
        {"ai-battle", "eight computer players of the three sample personalities, 250 ships each, fight: attack groups of "
         "the personality's size, patrols within their range, cargo ships within their quota, carriers that call "
         "their wings in before they jump, a home guard on doctrines 0 to 5", 100, &LabMakeAIBattle},
    };
    return list;
}

// Searches from the top for an exact match, capitals included, and returns a pointer into the
// lasting table, which the caller must not free. Of two rows with one name the later could not be
// reached, so names have to be unique.
const LabScenarioInfo* pFindLabScenario(const std::string& name) {
    for (const LabScenarioInfo& i : LabScenarios())
        if (name == i.pcName) return &i;
    // An unknown name gives null, which the caller has to test before use.
    return nullptr;
}
