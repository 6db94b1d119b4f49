// The bodies' per-tick AI in the world's tick: who thinks, and when not.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/shell/config/settings.h"
#include "game/world/worldbodylist.h"
#include "game/world/testing/worldharness.h"

namespace {

// A body that counts its thoughts.
struct ThinkingBody : cssBody {
    int iThoughts = 0;
    ThinkingBody(cssBodyModel* model, int owner) : cssBody(model, nullptr, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {}
    void vUpdateAI() override { ++iThoughts; }
};

struct BodiesAI : ::testing::Test {
    WorldHarness world{2};
    cssBodyModel model;
    BodiesAI() {
        model.name = "thinker";
        model.fRadius = 10.0f;
        world.players[1].bIsAI = 1;
    }
    ~BodiesAI() override { world.vClear(); }
};

TEST_F(BodiesAI, EveryBodyThinksOncePerTick) {
    auto* human = new ThinkingBody(&model, 0);
    auto* ordered = new ThinkingBody(&model, 0);
    auto* computer = new ThinkingBody(&model, 1);
    auto* nobody = new ThinkingBody(&model, -1);
    ordered->pComputer = std::make_unique<cssBodyComputer>();
    ordered->pComputer->pAIOrder = OwnedAIOrder(new stcAIOrder());
    world.vTick();
    world.vTick();
    // Whose body it is, the body decides itself (a human player's ships
    // ask for a computer player's order).
    EXPECT_EQ(human->iThoughts, 2);
    EXPECT_EQ(ordered->iThoughts, 2);
    EXPECT_EQ(computer->iThoughts, 2);
    EXPECT_EQ(nobody->iThoughts, 2);
    // Nothing thinks in a paused or frozen world, nor once destroyed.
    for (int mode = 0; mode < 2; ++mode) {
        g_Settings.bPause = mode == 0;
        bWorldFrozen = mode == 1;
        world.vTick();
        g_Settings.bPause = 0;
        bWorldFrozen = 0;
        EXPECT_EQ(computer->iThoughts, 2) << mode;
    }
    computer->bDestroy(true);
    ordered->bDestroy(true);
    world.vTick();
    EXPECT_EQ(human->iThoughts, 3);
    EXPECT_EQ(ordered->iThoughts, 2);
}

}  // namespace
