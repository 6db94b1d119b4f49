#include "game/behaviour/minecommands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/formation.h"
#include "game/bodies/mine.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/bodymodel.h"
#include "game/foundation/list.h"
#include "game/tables/tables.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/scene/motion/collisions.h"
#include "game/scene/motion/movejournal.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace {

// Mine layers of pace 3 (capacity 3.9, cut) and sweepers of pace 0 of
// player 0, nav points, and fields made in place.
class MineCommands : public ::testing::Test {
protected:
    WorldHarness world{2};
    const EffectModels& fx = SharedEffectModels();
    ArmedTypes armed;
    TestUnitType layerType{SHIP_CORVETTE, MINE_LAYER, 400.0f, 0.0f, 10.0f, 3.0f, 8.0f};
    TestUnitType sweeperType{SHIP_CORVETTE, MINE_LAYER2, 400.0f, 0.0f, 10.0f, 3.0f, 8.0f};
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 0.0f, 12.0f, 4.0f, 2.0f};
    cssBodyModel marker;

    MineCommands() {
        layerType.frame.fCargoCapacity = 3.9f;
        sweeperType.frame.fCargoCapacity = 0.0f;
        marker.name = "marker";
        marker.fRadius = 1.0f;
    }
    ~MineCommands() override { world.vClear(); }

    cssShip* pShip(TestUnitType& type, const D3DVECTOR& at, int mines) {
        cssShip* s = world.pAddShip(&armed.fighterModel, &type.type, 0, at, at + D3DVECTOR(0, 0, 1));
        s->frameStats[0].iNumberOfMines = mines;
        return s;
    }
    cssNavPoint* pNav(const D3DVECTOR& at) { return new cssNavPoint(0, &marker, nullptr, 1, at, at + D3DVECTOR(0, 0, 1)); }
    // A field of places at the points (its box 1000 about the origin).
    cssMineGroup* pField(const std::vector<D3DVECTOR>& points) {
        auto* g = new cssMineGroup();
        g->fMinX = g->fMinY = g->fMinZ = -1000.0f;
        g->fMaxX = g->fMaxY = g->fMaxz = 1000.0f;
        for (const D3DVECTOR& p : points) g->pAddPlace(p);
        g->vFill(&fx.mine, nullptr, false);
        for (size_t i = 0; i < points.size(); ++i) vSetPosition(*g->places[i]->pMine(), points[i]);
        return g;
    }
    // The updates (from 1) on which the field gained a mine, up to and
    // including the one on which the command was done; `doneAt` is that one.
    static std::vector<int> LaidOn(cssCommandDeployMines& lay, cssTransformAI* body, int most, int* doneAt) {
        std::vector<int> laid;
        *doneAt = -1;
        for (int u = 1; u <= most; ++u) {
            const int before = lay.pGroup()->iMineCount();
            const bool done = lay.bUpd(1.0f, body, 0);
            if (lay.pGroup()->iMineCount() > before) laid.push_back(u);
            if (done) {
                *doneAt = u;
                break;
            }
        }
        return laid;
    }
};

// A layer of pace 3 lays on the first update (the counter starts at the
// pace), then on every fourth while it has mines, and is done on the update
// after its last.
TEST_F(MineCommands, ALayerLaysOnTheFirstUpdateThenEveryFourthUntilItsMinesRunOut) {
    cssShip* layer = pShip(layerType, D3DVECTOR(0, 0, 0), 3);
    cssCommandDeployMines lay(COMMAND_DEPLOYMINES, 300.0f, pNav(D3DVECTOR(0, 0, 0)), layer);
    ASSERT_NE(lay.pGroup(), nullptr);
    EXPECT_EQ(lay.iTickToDeploy, 3);
    int doneAt = 0;
    EXPECT_EQ(LaidOn(lay, layer, 20, &doneAt), (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(doneAt, 10);
    EXPECT_EQ(layer->frameStats[0].iNumberOfMines, 0);
    // Each mine was laid by the ship and leaves it before heading home.
    for (const auto& p : lay.pGroup()->places)
        if (cssMine* m = p->pMine()) {
            EXPECT_EQ(m->iTeamId, layer->iTeamId);
        }
}

// Two layers of one formation share the counter, so every visit counts; a
// formation whose last member lays nothing is done on its first update,
// though its first member laid a mine in it.
TEST_F(MineCommands, TheShipsOfAFormationShareOneCounterAndTheLastMemberDecides) {
    struct Case {
        bool secondLays;
        std::vector<int> laid;
        int doneAt;
    };
    for (const Case& c : {Case{true, {1, 3, 5}, -1}, Case{false, {1}, 1}}) {
        cssShip* a = pShip(layerType, D3DVECTOR(0, 0, 0), 6);
        cssShip* b = c.secondLays ? pShip(layerType, D3DVECTOR(40, 0, 0), 6) : pShip(fighterType, D3DVECTOR(40, 0, 0), 0);
        std::vector<cssBodyTransform*> members = {a, b};
        auto* f = new cssFormation(0, 0, D3DVECTOR(20, 0, 0), D3DVECTOR(20, 0, 1), members, 0);
        cssCommandDeployMines lay(COMMAND_DEPLOYMINES, 300.0f, pNav(D3DVECTOR(5000, 0, 0)), f);
        int doneAt = 0;
        EXPECT_EQ(LaidOn(lay, f, 6, &doneAt), c.laid) << c.secondLays;
        EXPECT_EQ(doneAt, c.doneAt) << c.secondLays;
        // The second layer never came round to the counter's top.
        if (c.secondLays) {
            EXPECT_EQ(b->frameStats[0].iNumberOfMines, 6);
        }
        world.vClear();
    }
}

// At a nav point strictly inside a field's box the layer lays into that
// field; on the box's face or outside every box it makes a field of its own:
// a box of the radius about the point, the density 3, the layout at a point,
// the layer's owner and team, and the command counted as laying into it.
TEST_F(MineCommands, ANavPointInsideAFieldsBoxReusesItElsewhereAFieldIsMade) {
    cssShip* layer = pShip(layerType, D3DVECTOR(5000, 0, 0), 6);
    layer->iTeamId = 3;
    cssCommandDeployMines first(COMMAND_DEPLOYMINES, 300.0f, pNav(D3DVECTOR(100, 0, 0)), layer);
    cssMineGroup* g = first.pGroup();
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->fMinX, -200.0f);
    EXPECT_FLOAT_EQ(g->fMaxX, 400.0f);
    EXPECT_FLOAT_EQ(g->fMinY, -300.0f);
    EXPECT_FLOAT_EQ(g->fMaxz, 300.0f);
    EXPECT_EQ(g->iDensity, 3);
    EXPECT_EQ(g->iPattern, cssMineGroup::kPatternAtPoint);
    EXPECT_EQ(g->iOwner, 0);
    EXPECT_EQ(g->iTeamId, 3);
    EXPECT_EQ(g->prAttached.get(), nullptr);
    EXPECT_FALSE(g->places.empty());
    EXPECT_EQ(g->iDeploying, 1);
    {
        cssCommandDeployMines inside(COMMAND_DEPLOYMINES, 50.0f, pNav(D3DVECTOR(399, -299, 299)), layer);
        EXPECT_EQ(inside.pGroup(), g);
        EXPECT_EQ(g->iDeploying, 2);
        cssCommandDeployMines onTheFace(COMMAND_DEPLOYMINES, 50.0f, pNav(D3DVECTOR(400, 0, 0)), layer);
        EXPECT_NE(onTheFace.pGroup(), g);
        cssCommandDeployMines byTheField(COMMAND_DEPLOYMINES, 50.0f, g, layer);
        EXPECT_EQ(byTheField.pGroup(), g);
    }
    EXPECT_EQ(g->iDeploying, 1);
}

// Around a body the field rides on it, its half edge twice the body's
// radius; around a rock grown into a mine or a base it is 500. A second
// layer at the same body lays into the same field.
TEST_F(MineCommands, AFieldAroundABodyRidesOnItAndAGrownRockGivesFiveHundred) {
    cssBodyModel rockModel;
    rockModel.name = "rock";
    rockModel.fRadius = 80.0f;
    struct Case {
        int32_t state;
        float half;
    };
    for (const Case& c : {Case{cssAsteroid::RESOURCES, 160.0f}, Case{cssAsteroid::MINE, 500.0f},
                          Case{cssAsteroid::BASE, 500.0f}}) {
        auto* rock = new cssAsteroid(&rockModel, nullptr, D3DVECTOR(1000, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
        rock->iAsteroidClass = c.state;
        cssShip* layer = pShip(layerType, D3DVECTOR(0, 0, 0), 6);
        cssCommandDeployMines lay(COMMAND_DEPLOYMINES, 10.0f, rock, layer);
        cssMineGroup* g = lay.pGroup();
        ASSERT_NE(g, nullptr);
        EXPECT_FLOAT_EQ(lay.fRadius, c.half) << c.state;
        EXPECT_FLOAT_EQ(g->fMaxX - g->fMinX, 2.0f * c.half) << c.state;
        EXPECT_EQ(g->iPattern, cssMineGroup::kPatternAroundBody);
        EXPECT_EQ(g->prAttached.get(), rock);
        cssCommandDeployMines again(COMMAND_DEPLOYMINES, 10.0f, rock, layer);
        EXPECT_EQ(again.pGroup(), g);
        world.vClear();
    }
}

// A laying command that ends while its field holds no mine takes the field
// with it; a field with a mine stays, one layer fewer.
TEST_F(MineCommands, AFieldWithoutAMineDiesWithItsCommand) {
    for (const bool laid : {false, true}) {
        cssShip* layer = pShip(layerType, D3DVECTOR(0, 0, 0), 6);
        auto* lay = new cssCommandDeployMines(COMMAND_DEPLOYMINES, 300.0f, pNav(D3DVECTOR(0, 0, 0)), layer);
        cssMineGroup* g = lay->pGroup();
        BodyRef<cssMineGroup> held(g);
        if (laid) lay->bUpd(1.0f, layer, 0);
        delete lay;
        EXPECT_EQ(g->bDestroyed != 0, !laid) << laid;
        EXPECT_EQ(g->iDeploying, 0);
        held.vSet(nullptr);
        world.vClear();
    }
}

// In the text form every labelled field of the laying and sweeping records
// is followed by a blank (a reference ends " ] ", then the blank), and both
// load back and save again byte for byte in both forms.
TEST_F(MineCommands, TheLayingAndSweepingRecordsPutABlankAfterEveryField) {
    cssShip* layer = pShip(layerType, D3DVECTOR(0, 0, 0), 3);
    cssMineGroup* g = pField({D3DVECTOR(10, 0, 0)});
    cssCommandDeployMines lay(COMMAND_DEPLOYMINES, 300.0f, pNav(D3DVECTOR(0, 0, 0)), layer);
    cssCommandMinesweep sweep(COMMAND_MINESWEEP, g, layer);
    const std::string laid = sSavedBytes(false, [&](cssStream& s) { lay.vSave(s); });
    EXPECT_NE(laid.find(" ]    prMineGroup : "), std::string::npos) << laid;
    EXPECT_NE(laid.find(" ]    iTickToDeploy : "), std::string::npos) << laid;
    EXPECT_NE(laid.find(" ]    iTickToDeploy : 3   fRadius : 300. "), std::string::npos) << laid;
    EXPECT_EQ(laid.substr(laid.size() - 6), " 300. ") << laid;
    const std::string swept = sSavedBytes(false, [&](cssStream& s) { sweep.vSave(s); });
    EXPECT_NE(swept.find(" ]    iTickToSweep : "), std::string::npos) << swept;
    EXPECT_EQ(swept.back(), ' ') << swept;
    EXPECT_NE(swept[swept.size() - 2], ' ') << swept;  // the value, then one blank
    // Saved, loaded into `back` and saved again: the same bytes.
    auto roundTrip = [](const cssCommand& saved, cssCommand& back, bool compact) {
        const std::string bytes = sSavedBytes(compact, [&](cssStream& s) { saved.vSave(s); });
        EXPECT_TRUE(bLoadedBytes(compact, bytes, [&](cssStream& s) {
            back.vLoad(s);
            return !s.bFailed();
        }));
        EXPECT_EQ(sSavedBytes(compact, [&](cssStream& s) { back.vSave(s); }), bytes) << compact;
    };
    for (bool compact : {false, true}) {
        cssCommandDeployMines layBack(COMMAND_DEPLOYMINES, 0, 0);
        roundTrip(lay, layBack, compact);
        cssCommandMinesweep sweepBack(COMMAND_MINESWEEP, 0, 0);
        roundTrip(sweep, sweepBack, compact);
    }
}

// A sweeper of pace 0 takes one mine each update, the nearest first (of
// equally near ones the first in the list): mines at 10, 5, 7 and 5 go as
// 5, 5, 7, 10; then, with no mine left, it is done.
TEST_F(MineCommands, ASweeperTakesTheNearestMineFirstOnePerUpdate) {
    cssShip* sweeper = pShip(sweeperType, D3DVECTOR(0, 0, 0), 0);
    cssMineGroup* g =
        pField({D3DVECTOR(10, 0, 0), D3DVECTOR(0, 5, 0), D3DVECTOR(0, 0, 7), D3DVECTOR(-5, 0, 0)});
    std::vector<cssMine*> mines;
    for (const auto& p : g->places) mines.push_back(p->pMine());
    cssCommandMinesweep sweep(COMMAND_MINESWEEP, g, sweeper);
    EXPECT_EQ(sweep.prGetTarget(), g);
    std::vector<int> order;
    bool done = false;
    for (int u = 1; u <= 6 && !done; ++u) {
        done = sweep.bUpd(1.0f, sweeper, 0);
        for (size_t i = 0; i < mines.size(); ++i)
            if (mines[i] && mines[i]->bDestroyed) {
                order.push_back(static_cast<int>(i));
                mines[i] = nullptr;
            }
        if (done) {
            EXPECT_EQ(u, 5);
        }
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 0}));
}

// A body that sweeps nothing (no sweeper among it) ends the sweep at once;
// so does a field that is gone or no field at all.
TEST_F(MineCommands, ASweepWithoutASweeperOrAFieldEndsAtOnce) {
    cssShip* fighter = pShip(fighterType, D3DVECTOR(0, 0, 0), 0);
    cssShip* sweeper = pShip(sweeperType, D3DVECTOR(0, 0, 0), 0);
    cssMineGroup* g = pField({D3DVECTOR(10, 0, 0)});
    cssCommandMinesweep byFighter(COMMAND_MINESWEEP, g, fighter);
    EXPECT_TRUE(byFighter.bUpd(1.0f, fighter, 0));
    cssCommandMinesweep atNothing(COMMAND_MINESWEEP, fighter, sweeper);
    EXPECT_TRUE(atNothing.bUpd(1.0f, sweeper, 0));
    cssCommandMinesweep atGone(COMMAND_MINESWEEP, g, sweeper);
    g->bDestroy(false);
    EXPECT_TRUE(atGone.bUpd(1.0f, sweeper, 0));
}

// A field's mine at home lets an enemy sweeper be while the sweeper's sweep
// of that very field runs (of either mine-layer kind); the sweeper of
// another field is rammed.
TEST_F(MineCommands, AFieldsMinesLetTheSweeperOfThatFieldBe) {
    struct Case {
        int kind;
        bool sweepsThisField;
        bool rammed;
    };
    for (const Case& c : {Case{MINE_LAYER, true, false}, Case{MINE_LAYER2, true, false},
                          Case{MINE_LAYER, false, true}}) {
        SCOPED_TRACE(c.kind * 10 + c.sweepsThisField);
        cssMineGroup* g = pField({D3DVECTOR(100, 0, 0)});
        cssMineGroup* other = pField({D3DVECTOR(0, 0, 9000)});
        g->fRadiusMax = other->fRadiusMax = 1000.0f;
        cssMine* mine = g->places[0]->pMine();
        mine->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
        vSetPosition(*mine, D3DVECTOR(100, 0, 0));
        TestUnitType& type = c.kind == MINE_LAYER ? layerType : sweeperType;
        cssShip* enemy = world.pAddShip(&armed.fighterModel, &type.type, 1, D3DVECTOR(300, 0, 0), D3DVECTOR(0, 0, 0));
        cssMineGroup* swept = c.sweepsThisField ? g : other;
        // The sweep order: its approach ends at once (well within its
        // tolerance) and the sweep runs.
        enemy->prGiveMission(MISSION_MINESWEEP, swept, swept, {}, 1, 1);
        enemy->vUpdate(1.0f, nullptr);
        ASSERT_NE(enemy->pGetCurrentCommand(), nullptr);
        ASSERT_EQ(enemy->pGetCurrentCommand()->iType, COMMAND_MINESWEEP);
        ASSERT_EQ(enemy->pGetCurrentCommand()->prGetTarget(), swept);
        stcProximity seen;
        seen.prOther = enemy;
        seen.fDist2 = 200.0f * 200.0f;
        mine->vSetProximities(&seen);
        mine->vUpdate(1.0f, nullptr);
        mine->vClearProximities();
        EXPECT_EQ(mine->prTarget.get() == enemy, c.rammed);
        world.vClear();
    }
}

// A troop transport's deploy releases the pods of the silo named (or of
// every silo for -1) and is done at once; any other body releases nothing
// and is done at once too.
TEST_F(MineCommands, ATroopTransportReleasesTheSiloNamedAndIsDone) {
    TestUnitType transportType{SHIP_CAPITAL, TROOP_TRANSPORT, 100.0f, 1.0f, 3.0f, 2.0f, 5.0f};
    TestUnitType podType{SHIP_FIGHTER, TROOP_TRANSPORT_POD, 10.0f, 1.0f, 6.0f, 2.0f, 1.0f};
    std::snprintf(podType.type.acName, sizeof podType.type.acName, "POD");
    std::snprintf(podType.type.acModelName, sizeof podType.type.acModelName, "podunit");
    cssNode* oldList = pGetUnitTypeList(0);
    cssNode* list = nullptr;
    auto* node = new cssNode(list, &podType.type, true);
    vSetUnitTypeList(list, 0);
    cssBodyModel model;
    model.name = "transport";
    model.fRadius = 40.0f;
    for (int i = 0; i < 2; ++i) {
        BodyNode pod = MakeNode(NumberedNodeName("POD", i + 1).c_str(), MESHALIAS_NONE, D3DVECTOR(0, 0, 0),
                                D3DVECTOR(1, 1, 1));
        pod.partName = pod.name;
        pod.rBarrelPivot = D3DVECTOR(i == 0 ? -20.0f : 20.0f, 0, 0);
        pod.rTip = D3DVECTOR(i == 0 ? -30.0f : 30.0f, 0, 0);
        pod.bHasTip = 1;
        model.nodes.push_back(pod);
    }
    struct Case {
        bool transport;
        int32_t which;
        bool first, second;  // the silos still stocked afterwards
    };
    for (const Case& c : {Case{true, 1, true, false}, Case{true, -1, false, false}, Case{false, -1, true, true}}) {
        SCOPED_TRACE(c.which);
        TestUnitType& type = c.transport ? transportType : fighterType;
        cssShip* t = world.pAddShip(&model, &type.type, 0, D3DVECTOR(100, 0, 0), D3DVECTOR(100, 0, 1));
        ASSERT_TRUE(t->pSubSystem && t->pSubSystem->pDetachable);
        const cssBodyDetachable& pods = *t->pSubSystem->pDetachable;
        ASSERT_EQ(pods.iSlots(), 2);
        cssCommandDeploy deploy(COMMAND_DEPLOYING, c.which);
        EXPECT_TRUE(deploy.bUpd(1.0f, t, 0));
        EXPECT_EQ(pods.bVisible(0), c.first);
        EXPECT_EQ(pods.bVisible(1), c.second);
        world.vClear();
    }
    vSetUnitTypeList(oldList, 0);
    delete node;
    cssCommandDeploy none(COMMAND_DEPLOYING, -1);
    EXPECT_TRUE(none.bUpd(1.0f, nullptr, 0));
}

}  // namespace
