// The formation's doctrine upkeep: its running attack takes on the hostiles
// around the group (the bodies its proximity list holds that may be
// attacked), at the "Doc Prox check" rhythm; a group with no hostile within
// reach any more is no longer engaged.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/behaviour/attack.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/transformai.h"
#include "game/world/testing/fighterpair.h"
#include "game/world/testing/navpointmaker.h"
#include "game/world/testing/worldharness.h"

namespace {

// A group in mid-fight: its head mission is an attack on `first`, so `bUpdateFormation` goes on to
// `vAddAttackTargets`. The tests then choose which other bodies its proximity list offers to that
// attack.
struct DoctrineGroup : FighterPairGroup {
    cssShip* first = nullptr;
    // Storage for the list nodes. The formation only gets a pointer to the first one, so this
    // vector must outlive the formation's use of the list.
    std::vector<stcProximity> around;

    DoctrineGroup() {
        first = pEnemy(D3DVECTOR(0, 0, 3000));
        f->prGiveMission(MISSION_ATTACK, first, first);
        f->bWaitForJoiners = 0;
    }
    ~DoctrineGroup() {
        // `around` is destroyed right after this body runs, so the formation lets go of the nodes
        // first.
        f->vClearProximities();
        world.vClear();
    }
    cssShip* pEnemy(const D3DVECTOR& at, int owner = 1) {
        cssShip* s = world.pAddShip(&model, &fighter.type, owner, at, D3DVECTOR(0, 0, 0));
        // Each team has two bits in `iFogowar`, and a target counts as fully known only when both
        // are set. All ones makes the ship known to whichever team asks.
        s->iFogowar = 0xFFFFFFFFu;
        return s;
    }
    // The formation's proximity list holds exactly these bodies.
    void vSurround(const std::vector<cssBodyTransform*>& bodies) {
        // The vector gets its full size before any address is taken. Growing it inside the loop
        // could move the nodes and leave `pNext` dangling. An empty `bodies` ends in a null list.
        around.assign(bodies.size(), stcProximity{});
        for (size_t i = 0; i < bodies.size(); ++i) {
            around[i].prOther = bodies[i];
            around[i].fDist2 = 1e6f;
            around[i].pNext = i + 1 < bodies.size() ? &around[i + 1] : nullptr;
        }
        f->vSetProximities(around.empty() ? nullptr : &around[0]);
    }
    // Looks where `vAddAttackTargets` looks, at the first command of the head mission. Null means
    // that there is no mission or that this command is not an attack.
    cssCommandAttack* pAttack() const {
        return f->iMissionCount() > 0 ? dynamic_cast<cssCommandAttack*>(f->pGetMission(0)->prGetCommand(0)) : nullptr;
    }
    // Without a running attack this is false for every body, so a test expecting false must first
    // know that the attack exists.
    bool bTargets(const cssBodyTransform* b) const {
        const cssCommandAttack* a = pAttack();
        for (int i = 0; a && i < a->iTargetsNbr; ++i)
            if (a->prGetTarget(i) == b) return true;
        return false;
    }
};

TEST(FormationDoctrine, TheRunningAttackTakesOnOnlyTheHostilesItMayAttack) {
    // Each refused row spoils one condition of `bGroupAttackCandidate` and leaves the rest as in
    // the first row. For example, fog value 0x1 sets one bit of a pair, giving 1 where 3 is
    // needed.
    struct Case {
        const char* pcWhat;
        void (*vMake)(cssShip*);
        int iOwner;
        bool bTaken;
    };
    const Case cases[] = {
        {"a known hostile ship", [](cssShip*) {}, 1, true},
        {"a ship of the group's own team", [](cssShip*) {}, 0, false},
        {"a cloaked hostile", [](cssShip* s) { s->fCloakDuration = 5.0f; }, 1, false},
        {"a hostile only seen as a contact", [](cssShip* s) { s->iFogowar = 0x1u; }, 1, false},
        {"a fresh capture", [](cssShip* s) { s->pComputer->iCapture = 1; }, 1, false},
        {"a disabled hostile the owner means to capture",
         [](cssShip* s) {
             // The two flags refuse a body only together: a disabled hostile that the owner has
             // not marked for capture may still be attacked.
             s->pComputer->bIsDisabled = 1;
             s->pComputer->abBeCaptured[0] = 1;
         },
         1, false},
        {"a destroyed hostile", [](cssShip* s) { s->bDestroyed = 1; }, 1, false},
    };
    for (const Case& c : cases) {
        DoctrineGroup g;
        ASSERT_NE(g.pAttack(), nullptr) << c.pcWhat;
        cssShip* other = g.pEnemy(D3DVECTOR(500, 0, 2000), c.iOwner);
        c.vMake(other);
        g.vSurround({other});
        // One call is enough because the countdown of a new group is not above zero, so the check
        // runs on the first tick.
        EXPECT_TRUE(g.f->bUpdateFormation()) << c.pcWhat;
        EXPECT_EQ(g.bTargets(other), c.bTaken) << c.pcWhat;
        EXPECT_TRUE(g.bTargets(g.first)) << c.pcWhat;
        // Takes back what the destroyed row set, before the fixture clears the world.
        other->bDestroyed = 0;
    }
}

// The reload value is the number of ticks skipped. With 2, a check is followed by 2 -> 1 and 1 ->
// 0, and the next check comes on the third tick.
TEST(FormationDoctrine, TargetsAreTakenOnEveryProximityCheckOnly) {
    const float was = g_BodyTuning.fDocProxCheck;
    g_BodyTuning.fDocProxCheck = 2.0f;
    {
        // The tuning record is global and is put back after this block. The checks inside are
        // EXPECTs, since a failing ASSERT would return and leave the changed value to later tests.
        DoctrineGroup g;
        g.f->pComputer->iProximityCountdown = 1;
        cssShip* other = g.pEnemy(D3DVECTOR(500, 0, 2000));
        g.vSurround({other});
        // Counting down: 1 -> 0, nothing taken; then the check runs and reloads.
        EXPECT_TRUE(g.f->bUpdateFormation());
        EXPECT_FALSE(g.bTargets(other));
        EXPECT_EQ(g.f->pComputer->iProximityCountdown, 0);
        EXPECT_TRUE(g.f->bUpdateFormation());
        EXPECT_TRUE(g.bTargets(other));
        EXPECT_EQ(g.f->pComputer->iProximityCountdown, 2);
    }
    g_BodyTuning.fDocProxCheck = was;
}

TEST(FormationDoctrine, AGroupWaitingForJoinersOrOfADockingKindTakesNothing) {
    struct Case {
        int iUsage;
        int32_t bWait, iJoining;
        bool bResult;
    };
    // Both groups leave `bUpdateFormation` before the target check, but with different results:
    // usage 1 reports true, while waiting reports false. Waiting needs both the flag and a joining
    // count above zero.
    for (const Case& c : {Case{1, 0, 0, true}, Case{3, 1, 1, false}}) {
        DoctrineGroup g;
        g.f->iFormationUsage = c.iUsage;
        g.f->bWaitForJoiners = c.bWait;
        g.f->iJoiningCount = c.iJoining;
        cssShip* other = g.pEnemy(D3DVECTOR(500, 0, 2000));
        g.vSurround({other});
        EXPECT_EQ(g.f->bUpdateFormation(), c.bResult) << c.iUsage;
        EXPECT_FALSE(g.bTargets(other)) << c.iUsage;
        g.f->iJoiningCount = 0;
    }
}

TEST(FormationDoctrine, ACalmedGroupAndItsMembersAreNoLongerEngaged) {
    DoctrineGroup g;
    g.vSurround({});
    // The engaged mark is what makes the group ask for a hostile again. With the list empty and no
    // cached target it finds none, and `vSetGroupEngaged` clears the mark on the group and on its
    // living members.
    g.f->pComputer->bDoctrineRequest = 1;
    for (cssBodyTransform* m : g.crew) m->pComputer->bDoctrineRequest = 1;
    g.f->pComputer->prProximityTarget.vSet(nullptr);
    EXPECT_TRUE(g.f->bUpdateFormation());
    EXPECT_EQ(g.f->pComputer->bDoctrineRequest, 0);
    for (cssBodyTransform* m : g.crew) EXPECT_EQ(m->pComputer->bDoctrineRequest, 0);
}

}  // namespace

// --- The group's doctrine against a hostile ----------------------------------------------------------

namespace {

// An idle group of two fighters under a doctrine, and a hostile its
// computer sees (the cached answer of its proximity check).
struct ReactingGroup : FighterPairGroup {
    // The hostile is made large because an aggressive group sheds only members at most a tenth of
    // its radius: against 200, those up to 20.
    cssBodyModel big;
    cssShip* hostile = nullptr;
    NavPointMaker services{world};

    explicit ReactingGroup(int doctrine) {
        big.name = "big";
        big.fRadius = 200.0f;
        f->bWaitForJoiners = 0;
        f->pComputer->iDoctrine = doctrine;
        hostile = world.pAddShip(&big, &fighter.type, 1, D3DVECTOR(0, 0, 2500), D3DVECTOR(0, 0, 0));
        hostile->iFogowar = 0xFFFFFFFFu;
        vSee(hostile);
    }
    // The hostile was built on `big`, which is destroyed before the base's world, so the world is
    // emptied while the model still exists.
    ~ReactingGroup() { world.vClear(); }
    // The proximity check answers `h` for this tick.
    void vSee(cssBodyTransform* h) {
        // Null is an answer too: with the valid flag set it means that no hostile is within reach.
        f->pComputer->prProximityTarget.vSet(h);
        f->pComputer->bProximityValid = 1;
    }
    // An attack keeps a list of targets, so its first entry is read; other commands answer through
    // `pCommandTarget`. Null if the group has no mission or its head has no command.
    const cssBodyTransform* pHeadTarget() const {
        const cssMission* m = f->iMissionCount() > 0 ? f->pGetMission(0) : nullptr;
        const cssCommand* c = m ? m->prGetCommand(0) : nullptr;
        if (const auto* a = dynamic_cast<const cssCommandAttack*>(c)) return a->prGetTarget(0);
        return c ? dynamic_cast<const cssBodyTransform*>(pCommandTarget(*c)) : nullptr;
    }
};

}  // namespace

// Doctrine 4, falling back, has its own test below. Neutral with a timer of 0 takes the calm path
// although a hostile is there. Under doctrine 3 the group attacks only if the enemy sum is
// strictly smaller than its own; equal sums make it react to the threat instead.
TEST(FormationDoctrine, EachDoctrineAnswersAHostileInItsOwnWay) {
    struct Case {
        const char* pcWhat;
        int iDoctrine;
        int32_t iTimer;
        bool bAttacks;
    };
    const Case cases[] = {
        {"aggressive", 0, 0, true},
        {"always attack", 1, 0, true},
        {"neutral while its engagement lasts", 2, 5, true},
        {"neutral once its engagement ran out", 2, 0, false},
        {"attack if attacked, nothing known weighing for it", 3, 0, false},
        {"evasive", 5, 0, false},
        {"no doctrine", 9, 0, false},
    };
    for (const Case& c : cases) {
        ReactingGroup g(c.iDoctrine);
        // Despite its name, `iUnused` is the engagement timer that the neutral doctrine reads; the
        // calm path sets it back to 0.
        g.f->pComputer->iUnused = c.iTimer;
        g.f->bUpdateFormation();
        EXPECT_EQ(g.f->prFindMission(MISSION_ATTACK) != nullptr, c.bAttacks) << c.pcWhat;
        if (!c.bAttacks) continue;
        EXPECT_EQ(g.iHead(), MISSION_ATTACK) << c.pcWhat;
        EXPECT_EQ(g.pHeadTarget(), g.hostile) << c.pcWhat;
        // The attack is the group's engagement, and the group and its members are engaged.
        EXPECT_EQ(g.f->pGetMission(0)->iMissionSource, 1) << c.pcWhat;
        EXPECT_EQ(g.f->pComputer->bDoctrineRequest, 1) << c.pcWhat;
        for (cssBodyTransform* m : g.crew) EXPECT_EQ(m->pComputer->bDoctrineRequest, 1) << c.pcWhat;
    }
}

TEST(FormationDoctrine, AnAlwaysAttackingGroupReturnsToWhereItsEngagementBegan) {
    // Covers both branches of `bReturnToEngagementStart`. With the attack still queued there is
    // more than one mission, and the head is replaced; with it removed the group is idle and is
    // given a new mission.
    for (bool secondMission : {false, true}) {
        ReactingGroup g(1);
        // An idle group goes back only if its owner is a computer player or the tuning switch is
        // on. The branch with a queued attack asks for neither.
        g.world.players[0].bIsAI = 1;
        EXPECT_TRUE(g.f->bUpdateFormation());
        ASSERT_EQ(g.iHead(), MISSION_ATTACK);
        // Where the hostile stood is remembered once.
        EXPECT_FLOAT_EQ(g.f->pComputer->prOrgDocPosition.z, 2500.0f);
        // A second hostile does not start a second attack.
        EXPECT_TRUE(g.f->bUpdateFormation());
        // Counts through the whole queue, because finding one attack would not reveal a second.
        int attacks = 0;
        for (int i = 0; i < g.f->iMissionCount(); ++i) attacks += g.f->pGetMission(i)->iType == MISSION_ATTACK;
        EXPECT_EQ(attacks, 1);
        if (!secondMission) g.f->vRemoveMission(g.f->pGetMission(0), true);
        // Calm again: back to that place, once.
        g.vSee(nullptr);
        // With the mark already cleared the calming step is skipped, so this tick shows the return
        // alone.
        g.f->pComputer->bDoctrineRequest = 0;
        EXPECT_TRUE(g.f->bUpdateFormation()) << secondMission;
        ASSERT_EQ(g.services.made.size(), 1u) << secondMission;
        EXPECT_FLOAT_EQ(g.services.made[0]->TranslationVector.z, 2500.0f);
        EXPECT_EQ(g.iHead(), MISSION_REACHNAVPOINT) << secondMission;
        EXPECT_EQ(g.pHeadTarget(), g.services.made[0]) << secondMission;
        EXPECT_EQ(g.f->pGetMission(0)->iMissionSource, 1) << secondMission;
        // The running attack gave way to the return.
        EXPECT_EQ(g.f->prFindMission(MISSION_ATTACK), nullptr) << secondMission;
        // A null vector means that no place is remembered. That is why the next tick, equally
        // calm, makes no second point.
        EXPECT_TRUE(bIsNullVector(g.f->pComputer->prOrgDocPosition));
        EXPECT_TRUE(g.f->bUpdateFormation());
        EXPECT_EQ(g.services.made.size(), 1u);
    }
}

TEST(FormationDoctrine, AHumanPlayersIdleGroupStaysUnlessReturningIsSwitchedOn) {
    for (int on : {0, 1}) {
        ReactingGroup g(1);
        const int was = g_BodyTuning.bDoctrineReturnToPosition;
        g_BodyTuning.bDoctrineReturnToPosition = on;
        g.vSee(nullptr);
        // Set by hand, as this group never fought. The place is forgotten in both runs, even when
        // the group stays where it is.
        g.f->pComputer->prOrgDocPosition = D3DVECTOR(0, 0, 700);
        EXPECT_TRUE(g.f->bUpdateFormation());
        EXPECT_EQ(g.services.made.size(), on ? 1u : 0u) << on;
        EXPECT_EQ(g.iHead() == MISSION_REACHNAVPOINT, on == 1) << on;
        EXPECT_TRUE(bIsNullVector(g.f->pComputer->prOrgDocPosition)) << on;
        g_BodyTuning.bDoctrineReturnToPosition = was;
    }
}

TEST(FormationDoctrine, AnAggressiveGroupShedsItsSmallWrecksAndAttacks) {
    ReactingGroup g(0);
    // The hull share below which a small member leaves. The wreck's 0.2 is under 0.5, while the
    // sound member's full share is not.
    g.services.fRam = 0.5f;
    // Member 0 is down to a fifth of its hull; member 1 is sound.
    auto* wreck = static_cast<cssShip*>(g.crew[0]);
    ASSERT_FALSE(wreck->frameStats.empty());
    wreck->frameStats[0].Hull = wreck->fMaxHull() * 0.2f;
    EXPECT_TRUE(g.f->bUpdateFormation());
    EXPECT_LT(g.f->iGetMemberIndex(wreck), 0);
    EXPECT_GE(g.f->iGetMemberIndex(g.crew[1]), 0);
    EXPECT_EQ(g.iHead(), MISSION_ATTACK);
    // Against a hostile of its own size nobody leaves.
    ReactingGroup even(0);
    even.services.fRam = 0.5f;
    // Now only members of radius 1 or less would be small enough to leave, so the low hull set
    // below is not enough by itself.
    even.hostile->fRadiusMax = 10.0f;
    static_cast<cssShip*>(even.crew[0])->frameStats[0].Hull = 1.0f;
    EXPECT_TRUE(even.f->bUpdateFormation());
    EXPECT_EQ(even.f->iMemberCount(), 2);
}

TEST(FormationDoctrine, AFallingBackGroupMakesForAPointAwayFromTheHostile) {
    ReactingGroup g(4);
    // Equal speeds, so neither side is faster when `vCheckFallBack` compares the group with the
    // hostile.
    g.f->fSpeedValue = g.hostile->fSpeedValue;
    EXPECT_TRUE(g.f->bUpdateFormation());
    ASSERT_EQ(g.services.made.size(), 1u);
    // One sensor range of the group (its members' largest) from it, away from the hostile.
    EXPECT_FLOAT_EQ(g.services.made[0]->TranslationVector.z, -fAISensorRange(g.f));
    EXPECT_EQ(g.iHead(), MISSION_REACHNAVPOINT);
}

TEST(FormationDoctrine, TowsEscortsAndEngagedGroupsGiveNoDoctrineAnswer) {
    struct Case {
        const char* pcWhat;
        int iUsage;
        int32_t iHeadSource;
    };
    // Usage 3 is an ordinary fighting group, so in the last row only the mission source of 2 holds
    // it back. Tows and escorts are stopped by their usage, after the calming step.
    for (const Case& c : {Case{"a tow", 4, 0}, Case{"an escort", 6, 0}, Case{"a group held by its engagement", 3, 2}}) {
        ReactingGroup g(1);
        g.f->iFormationUsage = c.iUsage;
        // An idle group's head is the mission all idle bodies share: mark a
        // mission of its own.
        if (c.iHeadSource != 0) {
            g.f->prGiveMission(MISSION_REACH, g.hostile, g.hostile);
            ASSERT_NE(g.f->pGetMission(0), prSharedFreeMission()) << c.pcWhat;
            g.f->pGetMission(0)->iMissionSource = c.iHeadSource;
        }
        g.f->bUpdateFormation();
        EXPECT_EQ(g.f->prFindMission(MISSION_ATTACK), nullptr) << c.pcWhat;
        // Doctrine 1 would have stored the hostile's place here before attacking, so a null vector
        // shows that the reaction did not run at all.
        EXPECT_TRUE(bIsNullVector(g.f->pComputer->prOrgDocPosition)) << c.pcWhat;
    }
}
