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
#include "game/bodies/testing/worldharness.h"

namespace {

struct DoctrineGroup {
    WorldHarness world{2};
    TestUnitType fighter{SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    cssBodyModel model;
    std::vector<cssBodyTransform*> crew;
    cssFormation* f = nullptr;
    cssShip* first = nullptr;
    std::vector<stcProximity> around;

    DoctrineGroup() {
        vCreateFormationDefinitions();
        model.name = "ship";
        model.fRadius = 10.0f;
        for (int i = 0; i < 2; ++i) {
            const D3DVECTOR at(100.0f * static_cast<float>(i), 0.0f, 0.0f);
            crew.push_back(world.pAddShip(&model, &fighter.type, 0, at, at + D3DVECTOR(0, 0, 1)));
        }
        f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), crew, 0);
        first = pEnemy(D3DVECTOR(0, 0, 3000));
        f->prGiveMission(MISSION_ATTACK, first, first);
        f->bWaitForJoiners = 0;
    }
    ~DoctrineGroup() {
        f->pProximities = nullptr;
        world.vClear();
    }
    cssShip* pEnemy(const D3DVECTOR& at, int owner = 1) {
        cssShip* s = world.pAddShip(&model, &fighter.type, owner, at, D3DVECTOR(0, 0, 0));
        s->iFogowar = 0xFFFFFFFFu;
        return s;
    }
    // The formation's proximity list holds exactly these bodies.
    void vSurround(const std::vector<cssBodyTransform*>& bodies) {
        around.assign(bodies.size(), stcProximity{});
        for (size_t i = 0; i < bodies.size(); ++i) {
            around[i].prOther = bodies[i];
            around[i].fDist2 = 1e6f;
            around[i].pNext = i + 1 < bodies.size() ? &around[i + 1] : nullptr;
        }
        f->pProximities = around.empty() ? nullptr : &around[0];
    }
    cssCommandAttack* pAttack() const {
        return f->iMissionCount() > 0 ? dynamic_cast<cssCommandAttack*>(f->pGetMission(0)->prGetCommand(0)) : nullptr;
    }
    bool bTargets(const cssBodyTransform* b) const {
        const cssCommandAttack* a = pAttack();
        for (int i = 0; a && i < a->iTargetsNbr; ++i)
            if (a->prGetTarget(i) == b) return true;
        return false;
    }
};

TEST(FormationDoctrine, TheRunningAttackTakesOnOnlyTheHostilesItMayAttack) {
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
        EXPECT_TRUE(g.f->bUpdateFormation()) << c.pcWhat;
        EXPECT_EQ(g.bTargets(other), c.bTaken) << c.pcWhat;
        EXPECT_TRUE(g.bTargets(g.first)) << c.pcWhat;
        other->bDestroyed = 0;
    }
}

TEST(FormationDoctrine, TargetsAreTakenOnEveryProximityCheckOnly) {
    const float was = g_BodyTuning.fDocProxCheck;
    g_BodyTuning.fDocProxCheck = 2.0f;
    {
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
    g.f->pComputer->bDoctrineRequest = 1;
    for (cssBodyTransform* m : g.crew) m->pComputer->bDoctrineRequest = 1;
    g.f->pComputer->prProximityTarget.vSet(nullptr);
    EXPECT_TRUE(g.f->bUpdateFormation());
    EXPECT_EQ(g.f->pComputer->bDoctrineRequest, 0);
    for (cssBodyTransform* m : g.crew) EXPECT_EQ(m->pComputer->bDoctrineRequest, 0);
}

}  // namespace
