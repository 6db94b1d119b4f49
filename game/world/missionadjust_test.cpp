// The world's mission adjustment: a body whose mission targets a body it may
// attack is sent against it by its owner (the group attack hands the attack
// out), unless its mission already is attack-like, is the AI's own (source
// 3) or its target may not be attacked.
#include <gtest/gtest.h>

#include "game/world/missionadjust.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/worldharness.h"

namespace {

// The interface's answers as the world asks them: a body may attack a body
// of another team; cancelling empties the queue but for the idle mission.
struct TeamChecks : WorldMissionChecks {
    int iCancelled = 0;
    bool bCanAttack(cssBodyTransform* body, cssBodyTransform* target) override {
        return body->iTeamId != target->iTeamId;
    }
    bool bCancelBodyOrders(cssBodyTransform* body, int) override {
        ++iCancelled;
        for (int i = body->iMissionCount() - 1; i >= 0; --i)
            if (body->pGetMission(i)->iType != MISSION_FREE) body->iRemoveMissionAt(i, true);
        return false;
    }
};

TEST(MissionAdjust, AMoveOntoAHostileBecomesTheOwnersGroupAttack) {
    struct Case {
        const char* pcWhat;
        int32_t iMission;
        int iTargetOwner;
        int32_t iSource;
        bool bAnswered;
        bool bReplanned;
    };
    const Case cases[] = {
        {"a reach onto a hostile", MISSION_REACH, 1, 4, true, true},
        {"a reach onto a friend", MISSION_REACH, 0, 4, true, false},
        {"an attack on a hostile stays", MISSION_ATTACK, 1, 4, true, false},
        {"the AI's own reach", MISSION_REACH, 1, 3, true, false},
        {"no interface answers", MISSION_REACH, 1, 4, false, false},
    };
    for (const Case& c : cases) {
        ArmedTypes types;
        WorldHarness world{2};
        cssShip* s = world.pAddShip(&types.fighterModel, &types.fighter.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        cssShip* t = world.pAddShip(&types.fighterModel, &types.fighter.type, c.iTargetOwner, D3DVECTOR(0, 0, 2000),
                                    D3DVECTOR(0, 0, 0));
        cssMission* m = s->prGiveMission(c.iMission, t, t, {}, 1, 1);
        ASSERT_NE(m, nullptr) << c.pcWhat;
        m->iMissionSource = c.iSource;
        // The attack carries the source mark of the queue's head (the armed
        // ship's standing defend).
        ASSERT_NE(s->pGetMission(0), m) << c.pcWhat;
        s->pGetMission(0)->iMissionSource = 5;
        TeamChecks checks;
        WorldMissionChecks unanswered;
        vAdjustMissions(c.bAnswered ? static_cast<WorldMissionChecks&>(checks) : unanswered);
        EXPECT_EQ(checks.iCancelled, c.bReplanned ? 1 : 0) << c.pcWhat;
        const cssMission* attack = s->prFindMission(MISSION_ATTACK);
        if (c.bReplanned) {
            ASSERT_NE(attack, nullptr) << c.pcWhat;
            EXPECT_EQ(attack->iMissionSource, 5) << c.pcWhat;
            EXPECT_EQ(s->prFindMission(c.iMission), nullptr) << c.pcWhat;
        } else {
            EXPECT_NE(s->prFindMission(c.iMission), nullptr) << c.pcWhat;
            if (c.iMission != MISSION_ATTACK) {
                EXPECT_EQ(attack, nullptr) << c.pcWhat;
            }
        }
        world.vClear();
    }
}

}  // namespace
