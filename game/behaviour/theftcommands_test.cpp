// Troops that capture a disabled enemy, commandos that sabotage it, and a
// builder that repairs a disabled ship of its side; their saved blocks in
// both stream forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/behaviour/theftcommands.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodysystems.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/simulation.h"
#include "game/bodies/subsystem.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace {

// Effects that make a repair beam as a plain marker body and note its end.
struct RepairBeamEffects : RecordingEffects {
    // Has to be set before a beam is asked for; the fixture's constructor does it.
    WorldHarness* pWorld = nullptr;
    int iMade = 0;
    std::vector<cssBodyTransform*> ended;
    D3DVECTOR rNozzle{0, 0, 0};
    // The beam is a real body in the world, so the command's handle has something to hold. The
    // count and the nozzle are kept for the checks, and the target is ignored.
    cssBodyTransform* prCreateRepairBeam(int owner, cssBodyTransform* source, const D3DVECTOR& nozzle,
                                         cssBodyTransform*) override {
        ++iMade;
        rNozzle = nozzle;
        cssBody* beam = pWorld->pAddMarker(TRANSFORMTYPE_BEAM, 1.0f, source->TranslationVector);
        beam->iOwner = owner;
        return beam;
    }
    // The beam is only noted and not destroyed, so its pointer can be compared after the command
    // is deleted.
    void vEndRepairBeam(cssBodyTransform* beam) override { ended.push_back(beam); }
};

// The invincibility switch set for a test and put back after it.
struct InvincibleSwitch {
    // The member is initialised before the constructor's body runs, so it holds the old value and
    // not the new one.
    int iWas = g_BodyTuning.bInvincible;
    explicit InvincibleSwitch(int on) { g_BodyTuning.bInvincible = on; }
    ~InvincibleSwitch() { g_BodyTuning.bInvincible = iWas; }
};

// The order of the members matters: the effects are declared before the scope that installs them,
// so they are still alive when the scope ends.
class TheftCommands : public ::testing::Test {
protected:
    WorldHarness world{3};
    RepairBeamEffects effects;
    qel::Installed<BodyEffects>::Scope effectsScope{&effects};
    // Victims: a destroyer whose model has a hull node and a second part.
    TestUnitType victimType{SHIP_CAPITAL, DESTROYER, 100.0f, 0.0f, 3.0f, 1.0f, 20.0f};
    TestUnitType transportType{SHIP_CORVETTE, TROOP_TRANSPORT, 50.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType podType{SHIP_FIGHTER, TROOP_TRANSPORT_POD, 10.0f, 0.0f, 6.0f, 3.0f, 1.0f};
    TestUnitType commandoType{SHIP_FIGHTER, COMMANDO, 10.0f, 0.0f, 6.0f, 3.0f, 1.0f};
    TestUnitType builderType{SHIP_CORVETTE, BUILDER, 50.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType carrierType{SHIP_CAPITAL, LIGHT_CARRIER, 100.0f, 0.0f, 3.0f, 1.0f, 20.0f};
    cssWeaponStats repairTool;
    cssBodyModel victimModel, plainModel, builderModel;

    // The hull box from (-10, -4, -20) to (10, 6, 30) gives a centre of (0, 1, 5) and a longest
    // side of 50, the numbers the centre point test expects. The plain model keeps no nodes, so it
    // has neither a centre point nor system parts to hit.
    TheftCommands() {
        effects.pWorld = &world;
        victimModel.name = "victim";
        victimModel.fRadius = 40.0f;
        victimModel.nodes.resize(3);
        victimModel.nodes[0].rMin = D3DVECTOR(-10, -4, -20);
        victimModel.nodes[0].rMax = D3DVECTOR(10, 6, 30);
        plainModel.name = "plain";
        plainModel.fRadius = 10.0f;
        builderModel.name = "builder";
        builderModel.fRadius = 10.0f;
        // The name begins with the alias that vMakeBeam looks up, and the alias type has to match
        // as well. The middle of the box is (2, 3, 4).
        BodyNode nozzle;
        nozzle.name = "NOZL01";
        nozzle.iAliasType = MESHALIAS_TRANSFORM;
        nozzle.rMin = D3DVECTOR(1, 2, 3);
        nozzle.rMax = D3DVECTOR(3, 4, 5);
        builderModel.nodes.push_back(nozzle);
        repairTool.iType = WEAPON_REPAIR_BEAM;
    }
    // The world is declared first and would be destroyed last, after the unit types and models its
    // ships were given by address. Clearing it here removes the ships while those still exist.
    ~TheftCommands() override { world.vClear(); }

    cssShip* pShip(TestUnitType& type, const cssBodyModel& model, int owner, const D3DVECTOR& at) {
        return world.pAddShip(&model, &type.type, owner, at, at + D3DVECTOR(0, 0, 1));
    }
    // A disabled victim of player 0 with a capture amount to wear down.
    cssShip* pVictim(float captureAmount, const cssBodyModel* model = nullptr) {
        cssShip* v = pShip(victimType, model ? *model : victimModel, 0, D3DVECTOR(0, 0, 0));
        v->bSetDisabled(1, 0);
        v->pComputer->fCaptureAmount = captureAmount;
        return v;
    }
    // The rates go into the first frame stats entry, the one bBoard reads.
    cssShip* pBoarder(TestUnitType& type, int owner, float captureRate, float disableRate) {
        cssShip* b = pShip(type, plainModel, owner, D3DVECTOR(0, 50, 0));
        b->frameStats[0].fCaptureRate = captureRate;
        b->frameStats[0].fDisableRate = disableRate;
        return b;
    }
    // The command run once on its body, with the queue walk's deferred deletion.
    static bool bRun(cssCommand& c, cssTransformAI* body) {
        cssQueueWalk walk;
        return c.bUpd(1.0f, body, 0);
    }
    // The saved bytes serve both as input for a load and as the value two commands are compared
    // by.
    static std::string Saved(const cssCommand& c, bool compact) {
        return sSavedBytes(compact, [&c](cssStream& s) { c.vSave(s); });
    }
    static bool bLoad(cssCommand& c, const std::string& data, bool compact) {
        return bLoadedBytes(compact, data, [&c](cssStream& s) {
            c.vLoad(s);
            return !s.bFailed();
        });
    }
    // Counts over the whole recording, so a test with several cases has to clear the calls between
    // them.
    int iExplosions() const {
        int n = 0;
        for (const RecordingEffects::Call& call : effects.calls) n += call.kind == RecordingEffects::Call::EXPLOSION;
        return n;
    }
};

TEST_F(TheftCommands, ATransportCapturesADisabledEnemyOnTheThirdUpdate) {
    // A capture amount of 10 at a rate of 4 leaves 6, then 2, then -2, so the third update
    // captures. The energy of 7 at a rate of 3 goes to 4 and then 1.
    cssShip* victim = pVictim(10.0f);
    victim->pComputer->fDisabledAmount = 7.0f;
    cssShip* transport = pBoarder(transportType, 1, 4.0f, 3.0f);
    transport->rTranslationSpeed = D3DVECTOR(2, 0, 0);
    cssCommandSteal steal(COMMAND_STEAL, victim);
    EXPECT_FALSE(bRun(steal, transport));
    // It holds still while it works.
    EXPECT_EQ(Magnitude(transport->rTranslationSpeed), 0.0f);
    EXPECT_FLOAT_EQ(victim->pComputer->fCaptureAmount, 6.0f);
    EXPECT_FLOAT_EQ(victim->pComputer->fDisabledAmount, 4.0f);
    EXPECT_FALSE(bRun(steal, transport));
    // After two updates a capture amount of 2 is left, so the ship still belongs to player 0.
    EXPECT_EQ(victim->iOwner, 0);
    // The energy does not sink below nothing.
    EXPECT_FLOAT_EQ(victim->pComputer->fDisabledAmount, 1.0f);
    EXPECT_TRUE(bRun(steal, transport));
    EXPECT_EQ(victim->iOwner, 1);
    // A transport is used up when it gives up, not when it succeeds.
    EXPECT_FALSE(transport->bDestroyed);
}

TEST_F(TheftCommands, TroopsGiveUpAtTheirOwnSideOrAFightingEnemyAndACommandoStays) {
    // The last case differs from the others: without a computer the command is not done and the
    // transport survives, because bBoard goes on waiting.
    struct Case {
        const char* what;
        TestUnitType* type;
        int owner;
        bool disabled, computer;
        bool done, destroyed;
    } cases[] = {
        {"transport at its own side", &transportType, 0, true, true, true, true},
        {"commando at its own side", &commandoType, 0, true, true, true, false},
        {"transport at a fighting enemy", &transportType, 1, false, true, true, true},
        {"pod at a fighting enemy", &podType, 1, false, true, true, true},
        {"commando at a fighting enemy", &commandoType, 1, false, true, true, false},
        {"transport at a victim without a computer", &transportType, 1, true, false, false, false},
    };
    for (const Case& c : cases) {
        cssShip* victim = pVictim(10.0f);
        // pVictim always disables its ship, so the fighting cases switch it back on.
        if (!c.disabled) victim->bSetDisabled(0, 0);
        if (!c.computer) victim->pComputer.reset();
        cssShip* boarder = pBoarder(*c.type, c.owner, 4.0f, 1.0f);
        cssCommandSteal steal(COMMAND_STEAL, victim);
        EXPECT_EQ(bRun(steal, boarder), c.done) << c.what;
        EXPECT_EQ(boarder->bDestroyed, c.destroyed) << c.what;
        EXPECT_EQ(victim->iOwner, 0) << c.what;
        // An untouched amount of 10 shows that the boarder gave up before any wearing down.
        if (c.computer) {
            EXPECT_FLOAT_EQ(victim->pComputer->fCaptureAmount, 10.0f) << c.what;
        }
    }
}

TEST_F(TheftCommands, AStealEndsWhenItsVictimIsGoneOrDropped) {
    cssShip* victim = pVictim(10.0f);
    cssShip* transport = pBoarder(transportType, 1, 4.0f, 1.0f);
    cssCommandSteal steal(COMMAND_STEAL, victim, 2);
    // A boarding given up hands its victim on (here: to nobody).
    EXPECT_FALSE(steal.bRetarget(transport, nullptr, nullptr));
    EXPECT_TRUE(steal.bRetarget(victim, nullptr, nullptr));
    EXPECT_EQ(steal.prGetTarget(), nullptr);
    // With the handle empty the next update has nothing to board and reports the command as done.
    EXPECT_TRUE(bRun(steal, transport));
    cssCommandSteal gone(COMMAND_STEAL, victim);
    // The second way to end: the handle still names the victim, but the victim is marked
    // destroyed. The update also lets go of it, as the null target below shows.
    victim->bDestroy(false);
    EXPECT_TRUE(bRun(gone, transport));
    EXPECT_EQ(gone.prGetTarget(), nullptr);
}

TEST_F(TheftCommands, APodUsesItsCommandoAndGoesBackToItsTransport) {
    // The race decides between the two light carrier cases: id 1 is still within the limit for the
    // waiting mission, id 2 is beyond it. The order of the expected missions matters, since the
    // vectors are compared as a whole.
    struct Case {
        const char* what;
        TestUnitType* victim;
        int race;
        std::vector<int32_t> missions;
    } cases[] = {
        {"destroyer", &victimType, 0, {MISSION_REATTACH}},
        {"light carrier", &carrierType, 1, {MISSION_WAITON_EXIT, MISSION_REATTACH}},
        {"light carrier of another race", &carrierType, 2, {MISSION_REATTACH}},
    };
    for (const Case& c : cases) {
        cssShip* victim = pShip(*c.victim, victimModel, 0, D3DVECTOR(0, 0, 0));
        victim->iRaceId = c.race;
        victim->bSetDisabled(1, 0);
        // A rate of 4 against an amount of 3 leaves -1, so a single update captures.
        victim->pComputer->fCaptureAmount = 3.0f;
        cssShip* pod = pBoarder(podType, 1, 4.0f, 1.0f);
        // Set to something other than zero so that the clearing done by the capture can be seen.
        pod->pUnitDyn->fSpecial[0] = 1.0f;
        // The steal sits in an order of the pod's own mission, as it would in play, because the
        // capture adds missions to that same pod while the command runs.
        auto* order = new cssOrder(ORDER_STEAL);
        auto* steal = new cssCommandSteal(COMMAND_STEAL, victim);
        order->iAddCommand(steal);
        auto* mission = new cssMission(MISSION_BOARD);
        mission->iAddOrder(order);
        pod->vReplaceMissions(mission);
        EXPECT_TRUE(steal->bFirstUpdatePending()) << c.what;
        EXPECT_TRUE(bRun(*steal, pod)) << c.what;
        EXPECT_EQ(victim->iOwner, 1) << c.what;
        EXPECT_EQ(pod->pUnitDyn->fSpecial[0], 0.0f) << c.what;
        std::vector<int32_t> missions;
        // The boarding mission was put there by the test, so it is left out and only the missions
        // added by the capture remain.
        for (const cssMission& m : pod->Missions())
            if (m.iType != MISSION_BOARD) missions.push_back(m.iType);
        EXPECT_EQ(missions, c.missions) << c.what;
    }
    // The first update started the boarding script once.
    int scripts = 0;
    for (const RecordingEffects::Call& call : effects.calls)
        scripts += call.kind == RecordingEffects::Call::SCRIPT && call.iValue == 1;
    // Three cases with one update each make three boarding scripts. Filtering on the value 1
    // leaves out scripts of other numbers, such as the sabotage's 0.
    EXPECT_EQ(scripts, 3);
}

TEST_F(TheftCommands, ACapturingTransportForgetsItsLaunchedPods) {
    // An amount of 1 against a rate of 4 captures at the first update.
    cssShip* victim = pVictim(1.0f);
    cssShip* transport = pBoarder(transportType, 1, 4.0f, 1.0f);
    cssShip* pod = pBoarder(podType, 1, 1.0f, 1.0f);
    transport->pSubSystem = std::make_unique<cssBodySubSystem>();
    transport->pSubSystem->pDetachable = std::make_unique<cssBodyDetachable>();
    // One launched pod is entered by hand, so there is something to forget.
    transport->pSubSystem->pDetachable->prDeploys.resize(1);
    transport->pSubSystem->pDetachable->prDeploys[0].vSet(pod);
    cssCommandSteal steal(COMMAND_STEAL, victim);
    EXPECT_TRUE(bRun(steal, transport));
    // The list itself has to be empty; an entry with a cleared handle would not pass.
    EXPECT_TRUE(transport->pSubSystem->pDetachable->prDeploys.empty());
    EXPECT_EQ(victim->iOwner, 1);
}

// The sabotage blows its charge through the invincibility switch, and the
// switch is as it was afterwards whichever way the steal ends.
TEST_F(TheftCommands, TheInvincibilitySwitchIsBackOnEveryPathOfASteal) {
    // The plain model stands for the victim without parts: it has no centre point, so no charge is
    // blown, yet the sabotage still completes.
    struct Case {
        const char* what;
        bool parts;       // the victim has system parts (model nodes)
        bool victimGone;  // destroyed before the update
        int explosions;
    } cases[] = {
        {"sabotage", true, false, 1},
        {"no system part", false, false, 0},
        {"victim gone", true, true, 0},
    };
    // Both settings are tried, since code that always left the switch on, or always off, would
    // pass with one of them.
    for (int on : {0, 1}) {
        InvincibleSwitch invincible(on);
        for (const Case& c : cases) {
            // The explosions are counted from the start of the recording, so the calls of the
            // previous case must go first.
            effects.calls.clear();
            cssShip* victim = pVictim(2.0f, c.parts ? &victimModel : &plainModel);
            // 2 less 4 is below zero, so the commando reaches the sabotage in its only update.
            cssShip* commando = pBoarder(commandoType, 1, 4.0f, 1.0f);
            cssCommandSteal steal(COMMAND_STEAL, victim);
            if (c.victimGone) victim->bDestroy(false);
            EXPECT_TRUE(bRun(steal, commando)) << c.what;
            EXPECT_EQ(g_BodyTuning.bInvincible, on) << c.what;
            EXPECT_EQ(BodySystems_bInvincible(), on != 0) << c.what;
            EXPECT_EQ(iExplosions(), c.explosions) << c.what << " " << on;
            EXPECT_FALSE(commando->bDestroyed) << c.what;
            // The checks below read what a sabotage leaves behind, and a victim destroyed
            // beforehand was never sabotaged.
            if (c.victimGone) continue;
            // Sabotaged, not taken.
            EXPECT_EQ(victim->iOwner, 0) << c.what;
            EXPECT_FLOAT_EQ(victim->pComputer->fCaptureAmount, -1.0f) << c.what;
            // The sabotage asks for two systems, so the first two are marked and the third is not,
            // although the model has three nodes. Without nodes none is marked.
            EXPECT_EQ(victim->abSystemHit[0], c.parts ? 1 : 0) << c.what;
            EXPECT_EQ(victim->abSystemHit[1], c.parts ? 1 : 0) << c.what;
            EXPECT_EQ(victim->abSystemHit[2], 0) << c.what;
        }
    }
}

TEST_F(TheftCommands, TheCentrePointIsTheMiddleOfTheHullNode) {
    // The ship stands at (5, 5, 5) but the expected centre is (0, 1, 5): the point is relative to
    // the body and does not include its position.
    cssShip* victim = pShip(victimType, victimModel, 0, D3DVECTOR(5, 5, 5));
    // Starting from a value that cannot be the answer shows that the call really wrote the centre.
    D3DVECTOR centre(9, 9, 9);
    float size = 0.0f;
    ASSERT_TRUE(Body_bCentrePoint(victim, &centre, &size));
    EXPECT_LT(Magnitude(centre - D3DVECTOR(0, 1, 5)), 1e-6f);
    // The box measures 20 by 10 by 50, and the size is its longest side.
    EXPECT_FLOAT_EQ(size, 50.0f);
    cssShip* plain = pShip(victimType, plainModel, 0, D3DVECTOR(0, 0, 0));
    // Reset to the odd value, because a failed call is expected to leave the centre as it was.
    centre = D3DVECTOR(9, 9, 9);
    EXPECT_FALSE(Body_bCentrePoint(plain, &centre, &size));
    EXPECT_LT(Magnitude(centre - D3DVECTOR(9, 9, 9)), 1e-6f);
}

TEST_F(TheftCommands, ABuilderRepairsADisabledShipToFullHullAndReEnablesIt) {
    // Both cases need the same number of updates: the tool decides whether a beam is shown, not
    // how fast the hull fills.
    struct Case {
        const char* what;
        bool tool;
        int beams;
    } cases[] = {{"with a repair tool", true, 1}, {"without a repair tool", false, 0}};
    for (const Case& c : cases) {
        effects.iMade = 0;
        effects.ended.clear();
        // The tool is put in the special weapon, the last place pRepairTool looks.
        builderType.type.pSpecialWeapon = c.tool ? &repairTool : nullptr;
        cssShip* ship = pShip(victimType, plainModel, 1, D3DVECTOR(0, 0, 0));
        ship->bSetDisabled(1, 0);
        // From 91 a repair of 4 at each update gives 95 and 99, and the third update stops at the
        // full 100.
        ship->frameStats[0].Hull = 91.0f;
        cssShip* builder = pShip(builderType, builderModel, 1, D3DVECTOR(0, 40, 0));
        builder->frameStats[0].fAutoRepairRate = 4.0f;
        // Made on the heap so that the test can choose the moment its destructor ends the beam.
        auto* repair = new cssCommandRepair(COMMAND_REPAIR, ship);
        // Starts at 1 because the loop's condition has already run the command once before the
        // first increment. The limit of 10 keeps a repair that never finishes from hanging the
        // test.
        int updates = 1;
        while (!bRun(*repair, builder) && updates < 10) ++updates;
        EXPECT_EQ(updates, 3) << c.what;
        EXPECT_FLOAT_EQ(ship->fHull(), 100.0f) << c.what;
        EXPECT_EQ(ship->pComputer->bIsDisabled, 0) << c.what;
        EXPECT_EQ(effects.iMade, c.beams) << c.what;
        if (c.tool) {
            EXPECT_LT(Magnitude(effects.rNozzle - D3DVECTOR(2, 3, 4)), 1e-6f);
        }
        // Fetched before the delete, since afterwards there is no command left to ask.
        cssWorldTransform* beam = repair->prGetBeam();
        delete repair;
        // The beam is told to end with the command.
        EXPECT_EQ(effects.ended.size(), static_cast<size_t>(c.beams)) << c.what;
        if (c.beams) {
            EXPECT_EQ(effects.ended[0], beam);
        }
    }
    builderType.type.pSpecialWeapon = nullptr;
}

TEST_F(TheftCommands, ARepairEndsAtOnceWithoutABuilderOrAReachableTarget) {
    cssShip* ship = pShip(victimType, plainModel, 1, D3DVECTOR(0, 0, 0));
    ship->bSetDisabled(1, 0);
    ship->frameStats[0].Hull = 50.0f;
    cssShip* builder = pShip(builderType, builderModel, 1, D3DVECTOR(0, 40, 0));
    builder->frameStats[0].fAutoRepairRate = 4.0f;
    // Despite the variable's name this is a transport. It has the same repair rate as the builder,
    // so only its unit type can be what stops the repair.
    cssShip* fighter = pBoarder(transportType, 1, 0.0f, 0.0f);
    fighter->frameStats[0].fAutoRepairRate = 4.0f;
    cssCommandRepair notABuilder(COMMAND_REPAIR, ship);
    EXPECT_TRUE(bRun(notABuilder, fighter));
    // Here the builder is the right one, and the target is what fails the check.
    ship->bCanBeAttacked = 0;
    cssCommandRepair unreachable(COMMAND_REPAIR, ship);
    EXPECT_TRUE(bRun(unreachable, builder));
    // An unchanged hull shows that both commands ended before adding any repair.
    EXPECT_FLOAT_EQ(ship->fHull(), 50.0f);
    EXPECT_EQ(ship->pComputer->bIsDisabled, 1);
}

TEST_F(TheftCommands, BothBlocksLoadBackToTheSameBytesInBothForms) {
    cssShip* victim = pVictim(10.0f);
    cssShip* transport = pBoarder(transportType, 1, 4.0f, 1.0f);
    cssShip* commando = pBoarder(commandoType, 1, 4.0f, 1.0f);
    cssCommandSteal fresh(COMMAND_STEAL, victim, 3);
    cssCommandSteal started(COMMAND_STEAL, victim, -1);
    // A commando clears the first-update flag, so this command is saved with the flag down. The
    // amount falls from 10 to 6 and the victim is not taken yet.
    bRun(started, commando);
    cssCommandSteal transportOnly(COMMAND_STEAL, victim, 5);
    // A transport leaves the flag up, which gives a started command whose flag is still pending.
    // The amount falls to 2, so the victim is still not captured when the blocks are saved.
    bRun(transportOnly, transport);
    cssShip* ship = pShip(victimType, plainModel, 1, D3DVECTOR(0, 0, 0));
    cssCommandRepair repair(COMMAND_REPAIR, ship);
    for (bool compact : {false, true}) {
        for (cssCommandSteal* s : {&fresh, &started, &transportOnly}) {
            const std::string bytes = Saved(*s, compact);
            // The literal 0 is an int, so this picks the constructor with id and priority and not
            // the one with a victim. The victim below can therefore only have come from the block.
            cssCommandSteal loaded(COMMAND_STEAL, 0, 0);
            ASSERT_TRUE(bLoad(loaded, bytes, compact)) << compact;
            // Saving again and comparing bytes also covers the fields of the base block that are
            // not checked one by one.
            EXPECT_EQ(Saved(loaded, compact), bytes) << compact;
            EXPECT_EQ(loaded.prGetTarget(), victim);
            EXPECT_EQ(loaded.iMarkerRef, s->iMarkerRef);
            // The first-update flag comes back with the base block's.
            EXPECT_EQ(loaded.bFirstUpdatePending(), s->bFirstUpdatePending()) << compact;
        }
        // This repair was never run, so its beam handle is saved empty.
        const std::string bytes = Saved(repair, compact);
        cssCommandRepair loaded(COMMAND_REPAIR, 0, 0);
        ASSERT_TRUE(bLoad(loaded, bytes, compact)) << compact;
        EXPECT_EQ(Saved(loaded, compact), bytes) << compact;
        EXPECT_EQ(loaded.prGetTarget(), ship);
    }
    EXPECT_TRUE(fresh.bFirstUpdatePending());
    EXPECT_FALSE(started.bFirstUpdatePending());
    EXPECT_TRUE(transportOnly.bFirstUpdatePending());
    // The text form as written.
    const std::string text = Saved(fresh, false);
    EXPECT_NE(text.find("  StealObject : "), std::string::npos);
    // Every labelled field is followed by a blank.
    EXPECT_NE(text.find(" ]    iMarkerRef : 3 "), std::string::npos) << text;
    // The marker is the last field, so its blank ends the whole block.
    EXPECT_EQ(text.substr(text.size() - 3), " 3 ") << text;
    const std::string repaired = Saved(repair, false);
    EXPECT_NE(repaired.find(" ]    RepairBeam : "), std::string::npos) << repaired;
    // The closing bracket of the empty beam handle is followed by two blanks, and nothing comes
    // after them.
    EXPECT_EQ(repaired.substr(repaired.size() - 4), " ]  ") << repaired;
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the block opens with version 1 on a line of its own.
    EXPECT_EQ(text.rfind(" 1\n", 0), 0u) << text;
}

}  // namespace
