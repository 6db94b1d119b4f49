// The resource transfers: what a cargo ship takes from a source or debris,
// what its owner is paid at home, and the transfers' saved blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/behaviour/planner.h"
#include "game/behaviour/resourcecommands.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/bodyevents.h"
#include "game/bodies/computer.h"
#include "game/bodies/ship.h"
#include "game/foundation/qelstream.h"
#include "game/scene/motion/missionservices.h"
#include "game/behaviour/world_test_support.h"
#include "game/world/testing/worldharness.h"

namespace {

// The world's body list as installed, with the game's difficulty set.
class DifficultyWorld : public ForwardingBehaviourWorld {
public:
    explicit DifficultyWorld(int difficulty) : m_iDifficulty(difficulty) {}
    int iDifficulty() const override { return m_iDifficulty; }

private:
    int m_iDifficulty;
};

// Player 0 owns the harvester and player 1 the sources, so the events of the two sides stay apart.
// The tests call bUpd directly, one call for one update, without a mission around it.
class ResourceTransfers : public ::testing::Test {
protected:
    TestUnitType cargoType{SHIP_MINING, CARGO1, 60.0f, 1.0f, 3.0f, 2.0f, 4.0f};
    TestUnitType plantType{STRUCTURE, MINING_PLANT, 500.0f, 1.0f, 0.0f, 0.0f, 40.0f};
    // The model and the unit types are declared before the world and so are destroyed after it,
    // while the ships made from them are already gone.
    cssBodyModel model;
    WorldHarness world{2};
    cssShip* harvester = nullptr;

    ResourceTransfers() {
        model.name = "fixture";
        model.fRadius = 6.0f;
        // Every expected amount below rests on this capacity of 100, with no bonus from a
        // computer.
        cargoType.frame.fCargoCapacity = 100.0f;
        harvester = world.pAddShip(&model, &cargoType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    }
    // Clears the world while all members of the fixture still exist.
    ~ResourceTransfers() override { world.vClear(); }

    // Gives a reference, so that the tests both set and read the hold through it.
    float& OnBoard() { return harvester->frameStats[0].ResourcesOnBoard; }
    cssShip* pSource(float held) {
        cssShip* s = world.pAddShip(&model, &plantType.type, 1, D3DVECTOR(0, 0, 300), D3DVECTOR(0, 0, 0));
        s->frameStats[0].fFrameResources = held;
        return s;
    }
    int iEmptiedEvents() const {
        int n = 0;
        // Events of player 1 only, since the emptied event is posted to the owner of the source.
        for (int e : world.players.EventsOf(1)) n += e == EVENT_RESOURCE_EMPTIED;
        return n;
    }
};

TEST_F(ResourceTransfers, ASourceGivesWhatFitsInOneUpdate) {
    struct Row {
        const char* what;
        float held, onBoard;
        float heldAfter, onBoardAfter;
        int emptied;
    };
    // The room is 60 in each row but the third, where it is 0. The last two rows both move
    // nothing, one for want of room and one for want of stock, and neither may post an event.
    const Row rows[] = {
        {"a source of 25 is emptied", 25.0f, 40.0f, 0.0f, 65.0f, 1},
        {"a source of 500 fills the hold", 500.0f, 40.0f, 440.0f, 100.0f, 0},
        {"a full hold takes nothing", 500.0f, 100.0f, 500.0f, 100.0f, 0},
        {"an empty source posts nothing", 0.0f, 40.0f, 0.0f, 40.0f, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The world lives through all rows, so events of an earlier row would be counted again.
        world.players.events.clear();
        cssShip* source = pSource(r.held);
        OnBoard() = r.onBoard;
        cssCommandPickUpResources pick(COMMAND_PICK_UP_RESOURCES, source);
        EXPECT_TRUE(pick.bUpd(1.0f, harvester, 0));
        EXPECT_FLOAT_EQ(source->frameStats[0].fFrameResources, r.heldAfter);
        EXPECT_FLOAT_EQ(OnBoard(), r.onBoardAfter);
        EXPECT_EQ(iEmptiedEvents(), r.emptied);
        source->bDestroy(true);
    }
}

TEST_F(ResourceTransfers, DebrisGivesOneUnitAnUpdateUntilItIsGone) {
    cssBody* debris = world.pAddMarker(TRANSFORMTYPE_PARTICLE_DEBRIS, 20.0f, D3DVECTOR(0, 0, 200));
    // Not a whole number, so that the last update has to take a part of a unit.
    debris->fDebrisStrength = 2.5f;
    OnBoard() = 0.0f;
    cssCommandPickUpResources pick(COMMAND_PICK_UP_RESOURCES, debris);
    // The debris goes from 2.5 to 1.5, 0.5 and -0.5; the third update therefore takes 0.5 instead
    // of 1.
    const float expected[] = {1.0f, 2.0f, 2.5f};
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick + 1);
        // Also false in the third update, which destroys the debris: the hold has 2.5 of 100, and
        // only a full hold ends the command there.
        EXPECT_FALSE(pick.bUpd(1.0f, harvester, 0));
        EXPECT_FLOAT_EQ(OnBoard(), expected[tick]);
        EXPECT_EQ(debris->bDestroyed, tick == 2);
    }
    // The destroyed debris ends the command.
    EXPECT_TRUE(pick.bUpd(1.0f, harvester, 0));
    // The reference is dropped before any transfer, which is why the hold below stays at 2.5.
    EXPECT_EQ(pick.TargetObject.get(), nullptr);
    EXPECT_FLOAT_EQ(OnBoard(), 2.5f);
}

TEST_F(ResourceTransfers, AHoldFilledAtDebrisEndsTheCommandAndMarksTheProgress) {
    cssBody* debris = world.pAddMarker(TRANSFORMTYPE_PARTICLE_DEBRIS, 20.0f, D3DVECTOR(0, 0, 200));
    debris->fDebrisStrength = 10.0f;
    // The progress is written only where the debris has a computer, so the test gives it one.
    debris->pComputer = std::make_unique<cssBodyComputer>();
    // Two units short of full: the first update brings 99 and a progress of 0, the second 100 and
    // a progress of 1.
    OnBoard() = 98.0f;
    cssCommandPickUpResources pick(COMMAND_PICK_UP_RESOURCES, debris);
    EXPECT_FALSE(pick.bUpd(1.0f, harvester, 0));
    EXPECT_FLOAT_EQ(debris->pComputer->fUpgradeProgress, 0.0f);
    EXPECT_TRUE(pick.bUpd(1.0f, harvester, 0));
    EXPECT_FLOAT_EQ(OnBoard(), 100.0f);
    EXPECT_FLOAT_EQ(debris->pComputer->fUpgradeProgress, 1.0f);
    // Two updates took two units, and the rest stays in space for another ship.
    EXPECT_FLOAT_EQ(debris->fDebrisStrength, 8.0f);
    EXPECT_FALSE(debris->bDestroyed);
}

TEST_F(ResourceTransfers, ADropOffPaysTheOwnerByTheDifficulty) {
    struct Row {
        const char* what;
        bool computer;
        int difficulty;
        float paid;
    };
    // With 100 on board the paid amount reads as the factor in percent. Difficulties 2 and 9 both
    // take the default factor, and the human row shows that the difficulty does not count there.
    const Row rows[] = {
        {"a computer player at difficulty 4", true, 4, 150.0f},
        {"a computer player at difficulty 0", true, 0, 50.0f},
        {"a computer player at difficulty 1", true, 1, 75.0f},
        {"a computer player at difficulty 2", true, 2, 100.0f},
        {"a computer player at difficulty 3", true, 3, 125.0f},
        {"a computer player at an unknown difficulty", true, 9, 100.0f},
        {"a human player at difficulty 4", false, 4, 100.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        DifficultyWorld difficulty(r.difficulty);
        // Declared after the world it installs, so it ends first and the installed world does not
        // outlast its object.
        qel::Installed<BehaviourWorld>::Scope scope(&difficulty);
        cssPlayer& owner = world.players[0];
        owner.bIsAI = r.computer ? 1 : 0;
        owner.fResources = 1000.0f;
        owner.fTotalResources = 0.0f;
        // Filled again for each row, because the drop-off before it left the hold empty.
        OnBoard() = 100.0f;
        cssCommandDropOffResources drop(COMMAND_DROP_OFF_RESOURCES);
        EXPECT_TRUE(drop.bUpd(1.0f, harvester, 0));
        EXPECT_FLOAT_EQ(owner.fResources, 1000.0f + r.paid);
        // The same in all rows: the total takes the load itself, not the scaled payment.
        EXPECT_FLOAT_EQ(owner.fTotalResources, 100.0f);
        EXPECT_FLOAT_EQ(OnBoard(), 0.0f);
        // Nothing on board changes nothing, and is done.
        cssCommandDropOffResources again(COMMAND_DROP_OFF_RESOURCES);
        EXPECT_TRUE(again.bUpd(1.0f, harvester, 0));
        EXPECT_FLOAT_EQ(owner.fResources, 1000.0f + r.paid);
    }
    world.players[0].bIsAI = 0;
}

TEST_F(ResourceTransfers, NoOwnedBodyOrAForeignTypeEndsWithoutATransfer) {
    cssShip* source = pSource(50.0f);
    OnBoard() = 0.0f;
    // The source and the hauler would both do; only the command type is wrong, and bUpd must
    // refuse it.
    cssCommandPickUpResources wrongType(COMMAND_DROP_OFF_RESOURCES, source);
    EXPECT_TRUE(wrongType.bUpd(1.0f, harvester, 0));
    // Resource_pHauler asks for TRANSFORMTYPE_BODY or above at its end, so a marker of this type
    // is no hauler.
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_BODYTRANSFORM, 5.0f, D3DVECTOR(0, 0, 50));
    cssCommandPickUpResources notOwned(COMMAND_PICK_UP_RESOURCES, source);
    EXPECT_TRUE(notOwned.bUpd(1.0f, rock, 0));
    // Checked once for both commands, since they share the source and neither may touch it.
    EXPECT_FLOAT_EQ(source->frameStats[0].fFrameResources, 50.0f);
    EXPECT_FLOAT_EQ(OnBoard(), 0.0f);
}

TEST_F(ResourceTransfers, AMineCountsItsPickUpCommandsWhileTheyLive) {
    cssAsteroid* mine = new cssAsteroid(&model, &plantType.type, D3DVECTOR(0, 0, 400), D3DVECTOR(0, 0, 0), nullptr,
                                        nullptr);
    // Set before the commands are made: the constructor looks at the class once and counts only at
    // a mine.
    mine->iAsteroidClass = cssAsteroid::MINE;
    {
        cssCommandPickUpResources a(COMMAND_PICK_UP_RESOURCES, mine);
        // Made on the heap so that it can end before the other one; the count then goes 2, 1 and,
        // when the block closes, 0.
        auto* b = new cssCommandPickUpResources(COMMAND_PICK_UP_RESOURCES, mine);
        EXPECT_EQ(mine->iPickUpCommands, 2);
        delete b;
        EXPECT_EQ(mine->iPickUpCommands, 1);
    }
    EXPECT_EQ(mine->iPickUpCommands, 0);
}

TEST_F(ResourceTransfers, TheTransfersRoundTripInBothForms) {
    cssShip* source = pSource(50.0f);
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        cssCommandPickUpResources pick(COMMAND_PICK_UP_RESOURCES, source);
        // This operation and the priority below belong to the base block, so they show that it is
        // saved along with the command's own fields.
        pick.iCommandOp = 2;
        cssCommandDropOffResources drop(COMMAND_DROP_OFF_RESOURCES);
        drop.iPriority = 3;
        cssStream out(1 << 12);
        out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        pick.vSave(out);
        // Both blocks go into one stream and are read back in the same order, so a pick-up that
        // read too little or too much would spoil the drop-off after it.
        drop.vSave(out);
        ASSERT_FALSE(out.bFailed());
        const std::string data = sStreamWritten(out);
        // The labels are looked for in the text form only.
        if (!compact) {
            EXPECT_NE(data.find("  TargetObject : "), std::string::npos);
            EXPECT_NE(data.find("  Beam : "), std::string::npos);
        }
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        // Made with the constructor for loading, without a target and with priority 0, so what is
        // checked below can only come from the stream.
        cssCommandPickUpResources pickBack(COMMAND_PICK_UP_RESOURCES, 0, 0);
        cssCommandDropOffResources dropBack(COMMAND_DROP_OFF_RESOURCES, 0, 0);
        pickBack.vLoad(in);
        dropBack.vLoad(in);
        ASSERT_FALSE(in.bFailed());
        EXPECT_EQ(pickBack.TargetObject.get(), source);
        // No update ran, so no beam was made; an empty reference must come back empty.
        EXPECT_EQ(pickBack.Beam.get(), nullptr);
        EXPECT_EQ(pickBack.iCommandOp, 2);
        EXPECT_EQ(dropBack.iPriority, 3);
    }
}

}  // namespace
