// A formation that attacks as one turns every member onto its target
// through the members' belong commands: the face offset the attack hands
// them is in world axes, whichever way the formation itself has turned.
// Without an attack the members look the formation's way.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/behaviour/attack.h"
#include "game/behaviour/belong.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/worldharness.h"

namespace {

class FormationAim : public ::testing::Test {
protected:
    ArmedTypes types;
    WorldHarness world{2, 23};
    ~FormationAim() override { world.vClear(); }

    cssShip* pFighter(int owner, const D3DVECTOR& at, const D3DVECTOR& facing) {
        cssShip* s = world.pAddShip(&types.fighterModel, &types.fighter.type, owner, at, facing);
        s->iFogowar = 0xFFFFFFFFu;
        s->pComputer->iDoctrine = DOCTRINE_NONE;
        return s;
    }
    // Three fighters on the arrow at the origin, facing +Z.
    cssFormation* pGroup(std::vector<cssShip*>* crew) {
        std::vector<cssBodyTransform*> bodies;
        for (int i = 0; i < 3; ++i) {
            const D3DVECTOR at(60.0f * static_cast<float>(i) - 60.0f, 0.0f, 0.0f);
            crew->push_back(pFighter(0, at, at + D3DVECTOR(0, 0, 1)));
            bodies.push_back(crew->back());
        }
        return new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), bodies, 0);
    }
    static float fAimError(const cssBodyTransform* from, const D3DVECTOR& direction) {
        D3DVECTOR d = direction;
        fNormalize(d);
        return 1.0f - fDotProduct(rMatrixRow(from->RotationMatrix, 2), d);
    }
};

// The target stands off the group's bow: the group turns, and its members
// turn with their own offsets onto the target and hit it.
TEST_F(FormationAim, MembersOfATurnedGroupAimAtItsTargetAndHitIt) {
    std::vector<cssShip*> crew;
    cssFormation* f = pGroup(&crew);
    cssShip* target = pFighter(1, D3DVECTOR(-700.0f, 0.0f, 700.0f), D3DVECTOR(-700.0f, 0.0f, 701.0f));
    const float hull = target->fHull();
    ASSERT_GT(hull, 0.0f);
    ASSERT_NE(f->prGiveMission(MISSION_ATTACK, target, target), nullptr);
    // Once the group has turned towards the target, each member comes to
    // look straight at it (the members turn more slowly than the group).
    bool aimed = false;
    std::vector<bool> onTarget(crew.size(), false);
    auto allOn = [&onTarget] { return std::find(onTarget.begin(), onTarget.end(), false) == onTarget.end(); };
    for (int tick = 0; tick < 300 && !target->bDestroyed && !(allOn() && target->fHull() < hull); ++tick) {
        world.vTick();
        if (fAimError(f, target->TranslationVector - f->TranslationVector) < 1e-3f) aimed = true;
        if (!aimed) continue;
        for (size_t i = 0; i < crew.size(); ++i)
            if (fAimError(crew[i], target->TranslationVector - crew[i]->TranslationVector) < 1e-3f) onTarget[i] = true;
    }
    EXPECT_TRUE(aimed) << "the group never turned to its target";
    for (size_t i = 0; i < crew.size(); ++i) EXPECT_TRUE(onTarget[i]) << "member " << i << " never looked at the target";
    EXPECT_TRUE(target->bDestroyed || target->fHull() < hull) << "no member's shot hit the target";
}

// An idle member looks along its formation's forward axis, and keeps doing
// so while the formation turns.
TEST_F(FormationAim, IdleMembersLookTheirFormationsWay) {
    std::vector<cssShip*> crew;
    cssFormation* f = pGroup(&crew);
    for (cssShip* m : crew) {
        auto* belong = dynamic_cast<cssCommandOrbit*>(f->pGetBelongCommand(m));
        ASSERT_NE(belong, nullptr);
        EXPECT_EQ(belong->bFace, 1);
        EXPECT_EQ(belong->rRefFaceOffset, D3DVECTOR(0, 0, 0));
    }
    f->RotationVector = D3DVECTOR(0.0f, 0.6f, 0.0f);
    f->vUpdRotationMatrix();
    f->vUpdWorldMatrix();
    for (int tick = 0; tick < 200; ++tick) world.vTick();
    for (cssShip* m : crew) EXPECT_LT(fAimError(m, rMatrixRow(f->RotationMatrix, 2)), 1e-3f);
}

}  // namespace
