// The jump order's open-portal command and the jump mission's hand-back of
// its portal.
#include "game/behaviour/portalcommand.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/behaviour/glide.h"
#include "game/behaviour/missionclasses.h"
#include "game/behaviour/recipes_test_support.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/formation.h"
#include "game/bodies/portal.h"
#include "game/foundation/ticks.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"

namespace portalcommandtests {

class OpenPortal : public RecipeWorld {
protected:
    OpenPortal() {
        // S's drive: a parented pair of the effects' portal 0, growing fast.
        fighterType.type.bJump = 1;
        S->pUnitDyn->iPortalID = 0;
        S->pUnitDyn->fJumpTime = -1.0f;
        S->pUnitDyn->fJumpGrowth = 10.0f;
        S->pUnitDyn->lJumpRecharge = 1000;
    }
    static std::vector<cssPortal*> LivePortals() {
        std::vector<cssPortal*> out;
        for (cssPortal* p : cssPortal::AllPortals())
            if (!p->bDestroyed) out.push_back(p);
        return out;
    }
    cssMissionJump* pJump() const { return dynamic_cast<cssMissionJump*>(S->pGetMission(0)); }
};

TEST_F(OpenPortal, AJumpOpensItsPairOnceAndHandsItBackWhenItEnds) {
    S->prGiveMission(MISSION_JUMP, A, A);
    ASSERT_NE(pJump(), nullptr);
    world.vTick();
    const std::vector<cssPortal*> pair = LivePortals();
    ASSERT_EQ(pair.size(), 2u);
    cssPortal* entry = dynamic_cast<cssPortal*>(pJump()->prPortal.get());
    ASSERT_NE(entry, nullptr);
    cssPortal* exit = entry->pGetOther();
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(entry->iParRef, 1);
    EXPECT_EQ(exit->iParRef, 1);
    EXPECT_EQ(entry->pGetParent(), S);
    // The command turns S to the entry and a glide into its centre waits
    // behind it in the same order.
    auto* command = dynamic_cast<cssCommandOpenPortal*>(S->prFindCommand(COMMAND_OPEN_PORTAL));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->prPortal.get(), entry);
    EXPECT_EQ(command->prRefFace(), entry);
    EXPECT_NE(S->prFindCommand(COMMAND_FAST_FOLLOW), nullptr);
    // A second tick opens nothing more.
    world.vTick();
    EXPECT_EQ(LivePortals().size(), 2u);
    // Given other work before the entry opened: the pair loses its user, the
    // entry counts as open, and with its parent still set the pair closes.
    ASSERT_FALSE(entry->bDone);
    S->prGiveMission(MISSION_FREE);
    EXPECT_EQ(entry->iParRef, 0);
    EXPECT_EQ(exit->iParRef, 0);
    EXPECT_EQ(entry->bDone, 1);
    EXPECT_EQ(exit->ring.state, CUIHighlightRing::kClosed);
    for (int t = 0; t < 60 && !LivePortals().empty(); ++t) world.vTick();
    EXPECT_TRUE(LivePortals().empty());
}

// A jumper whose drive opens no gate of its own takes an open-portal effect
// slot as its pair opens, and frees it once the entry is open.
TEST_F(OpenPortal, TheJumperHoldsAnOpenPortalSlotUntilTheEntryIsOpen) {
    struct Slots : RecordingEffects {
        std::vector<const cssBodyTransform*> added, removed;
        void vAddPortalSlot(cssBodyTransform* body, cssBodyTransform*) override { added.push_back(body); }
        void vRemovePortalSlot(cssBodyTransform* body) override { removed.push_back(body); }
    } slots;
    slots.pModels = world.effects.pModels;
    qel::Installed<BodyEffects>::Scope scope{&slots};
    S->prGiveMission(MISSION_JUMP, A, A);
    world.vTick();
    ASSERT_EQ(slots.added, (std::vector<const cssBodyTransform*>{S}));
    EXPECT_TRUE(slots.removed.empty());
    cssPortal* entry = dynamic_cast<cssPortal*>(pJump()->prPortal.get());
    ASSERT_NE(entry, nullptr);
    for (int t = 0; t < 300 && S->prFindCommand(COMMAND_OPEN_PORTAL); ++t) {
        EXPECT_TRUE(slots.removed.empty() || entry->bDone);
        world.vTick();
    }
    EXPECT_EQ(S->prFindCommand(COMMAND_OPEN_PORTAL), nullptr);
    EXPECT_EQ(slots.added.size(), 1u);
    EXPECT_EQ(slots.removed, (std::vector<const cssBodyTransform*>{S}));
}

TEST_F(OpenPortal, ADriveStillRechargingEndsTheCommandWithoutAPair) {
    UpdateCounter = 300;
    S->pUnitDyn->lLastJump = 100;
    S->prGiveMission(MISSION_JUMP, A, A);
    world.vTick();
    EXPECT_TRUE(LivePortals().empty());
    EXPECT_EQ(S->prFindCommand(COMMAND_OPEN_PORTAL), nullptr);
    EXPECT_EQ(S->pUnitDyn->lLastJump, 100);
    UpdateCounter = 0;
}

TEST_F(OpenPortal, AFormationWaitsForItsJoinersThenEveryMemberJumpsOnOneTick) {
    cssShip* second = world.pAddShip(&model, &fighterType.type, 0, D3DVECTOR(50, 0, 0), D3DVECTOR(50, 0, 1));
    auto* inner = new cssFormation(0, 10, D3DVECTOR(50, 0, 0), D3DVECTOR(50, 0, 100),
                                   std::vector<cssBodyTransform*>{second}, 0);
    auto* f = new cssFormation(0, 10, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100),
                               std::vector<cssBodyTransform*>{S, inner}, 0);
    f->prGiveMission(MISSION_JUMP, A, A);
    ASSERT_NE(f->prFindCommand(COMMAND_OPEN_PORTAL), nullptr);
    f->iJoiningCount = 1;
    world.vTick();
    for (cssShip* ship : {S, second}) EXPECT_EQ(ship->prFindCurrentMission(MISSION_JUMP), nullptr);
    EXPECT_NE(f->prFindCommand(COMMAND_OPEN_PORTAL), nullptr);
    f->iJoiningCount = 0;
    world.vTick();
    // Members of member formations too, each with its own jump mission.
    for (cssShip* ship : {S, second}) EXPECT_NE(ship->prFindCurrentMission(MISSION_JUMP), nullptr);
    EXPECT_EQ(f->prFindCommand(COMMAND_OPEN_PORTAL), nullptr);
}

}  // namespace portalcommandtests
