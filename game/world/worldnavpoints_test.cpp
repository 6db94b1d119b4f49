// The navigation points the world makes when the bodies and the computer
// players ask for one: a computer player's main force in a world gets a
// point of its owner at its attack point, of the navigation points' model
// and its world-object unit type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "game/bodies/navpoint.h"
#include "game/foundation/list.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/players/aitick.h"
#include "game/players/personality.h"
#include "game/players/research_test_support.h"
#include "game/tables/combat.h"
#include "game/world/testing/armed.h"
#include "game/world/worldservices.h"

namespace {

// The world objects' table holds one row while the scope lives.
class WorldObjectRowScope {
public:
    // Held in the scope object itself and public, so the test can compare a point's unit type with
    // its address. That address is good only while the scope lives.
    cssUnitType row;
    explicit WorldObjectRowScope(const char* modelName) {
        saved = g_GameTables.apUnitTypes[kWorldObjectCategory];
        // Empties the list without freeing it, so the new node is its only one; the old head waits
        // in saved.
        g_GameTables.apUnitTypes[kWorldObjectCategory] = nullptr;
        std::snprintf(row.acName, sizeof row.acName, "%s", "Nav Point");
        // The model's name is what ties this row to the points, so it must be the name of their
        // shared model.
        std::snprintf(row.acModelName, sizeof row.acModelName, "%s", modelName);
        // The node links itself in at the head it is given, so its pointer isn't kept here; the
        // destructor reaches it through the table.
        new cssNode(g_GameTables.apUnitTypes[kWorldObjectCategory], &row, true);
    }
    ~WorldObjectRowScope() {
        // The row is a member and not a heap block of its own, so the nodes let go of it before
        // the list is deleted.
        for (cssNode* n = g_GameTables.apUnitTypes[kWorldObjectCategory]; n; n = n->pNext) n->pData = nullptr;
        iDeleteNodeList(g_GameTables.apUnitTypes[kWorldObjectCategory]);
        g_GameTables.apUnitTypes[kWorldObjectCategory] = saved;
    }
    // A copy would free the list and put the saved head back a second time, while the node still
    // pointed to the first object's row.
    WorldObjectRowScope(const WorldObjectRowScope&) = delete;
    WorldObjectRowScope& operator=(const WorldObjectRowScope&) = delete;

private:
    cssNode* saved = nullptr;
};

// Adds the computer player's side to the research world: the world's reaction services, a
// personality and a threat type. The players point into this object, which sets the order of its
// destructor.
class WorldNavPoints : public ResearchWorld {
protected:
    WorldReactionServices reactions;
    qel::Installed<AIReactionServices>::Scope reactionsScope{&reactions};
    AIPersonality personality;
    ArmedTypes armed;
    TestUnitType threat{SHIP_FIGHTER, 76, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    // A copy of the whole combat table, which is global and which vWorth writes to.
    std::vector<int32_t> savedCombat{g_aiCombatTable, g_aiCombatTable + kTypePairCells};

    // The players' pointers to members go first, then the ships, while their types still live, and
    // last the combat table gets its old values back.
    ~WorldNavPoints() override {
        for (int i = 0; i < iNumPlayers; ++i) {
            aprPlayers[i]->prPersonality = nullptr;
            aprPlayers[i]->prThreatUnitType = nullptr;
        }
        world.vClear();
        std::copy(savedCombat.begin(), savedCombat.end(), g_aiCombatTable);
    }
    // Sets what a type is worth against the threat. The cell is worked out from the category and
    // index of both, so these must be set before the call.
    void vWorth(const TestUnitType& t, int value) {
        g_aiCombatTable[uTypePairCell(t.type.iCategory, t.type.iIndex, threat.type.iCategory, threat.type.iIndex)] =
            value;
    }
    cssShip* Ship(cssPlayer& owner, TestUnitType& type, const D3DVECTOR& at, const cssBodyModel* m) {
        cssShip* s = world.pMakeShip(m, &type.type, owner.iPlayerId, at, at + D3DVECTOR(0, 0, 1));
        // Team and race are set before the ship is filed, so the owner is given a ship that
        // already matches it.
        s->iTeamId = owner.iTeamId;
        s->iRaceId = owner.iRaceId;
        owner.vAddBodyTransform(s);
        return s;
    }
};

TEST_F(WorldNavPoints, TheMainForceGetsItsPointInTheWorld) {
    WorldObjectRowScope navRow(NavPoint_pSharedModel()->name.c_str());
    vAllocate(2);
    cssPlayer& p = P(0);
    p.bIsAI = 1;
    p.iTeamId = 0;
    P(1).iTeamId = 1;
    personality.fMainForceActivationFactor = 1.25f;
    personality.fGatherDistance = 5000.0f;
    p.prPersonality = &personality;
    P(1).prPersonality = &personality;
    p.prThreatUnitType = &threat.type;
    // Distinct indices, set before the worths are written, keep the fighter's 10 and the
    // destroyer's 50 in cells of their own.
    armed.fighter.type.iIndex = 1;
    armed.destroyer.type.iIndex = 2;
    threat.type.iIndex = 3;
    vWorth(armed.fighter, 10);
    vWorth(armed.destroyer, 50);
    // The threshold: the race's first destroyer design, worth what the leader is.
    TestUnitType design90{SHIP_CAPITAL, 90, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    // Apart from 1, 2 and 3, so the design's worth does not land in another type's cell.
    design90.type.iIndex = 6;
    vWorth(design90, 50);
    RaceListsScope races(p.iRaceId);
    races.vAddType(&design90.type);

    p.prAIState = std::make_unique<stcAIState>();
    cssShip* leader = Ship(p, armed.destroyer, D3DVECTOR(0, 0, 0), &armed.destroyerModel);
    leader->pComputer->pAIOrder = std::make_unique<stcAIOrder>();
    leader->pComputer->pAIOrder->iTypeBuilt = kRoleAttack;
    leader->pComputer->pAIOrder->iAction = kAIMainForce;
    // The leader is named by hand, so the call below starts with a force that already has one.
    p.prAIState->prMainForceLeader.vSet(leader);
    // Farther off than one step of 30000, so the point must fall short of the goal.
    cssShip* goal = Ship(P(1), armed.fighter, D3DVECTOR(0, 0, 100000), &armed.fighterModel);
    // Sets all 32 bits, so the bit of whichever player is asked about is set.
    goal->iFogowar = 0xffffffffu;
    // The list is shared by the whole program, so the test checks its growth and not its size.
    const size_t pointsBefore = cssNavPoint::NavPoints().size();

    p.vAIMainForceAttack();

    const cssMission* m = leader->prFindMission(MISSION_REACHNAVPOINT);
    ASSERT_NE(m, nullptr) << "the leader is sent to a point";
    ASSERT_EQ(cssNavPoint::NavPoints().size(), pointsBefore + 1);
    // New points stand at the front; the count above, one more than before, makes this the one
    // just made.
    cssNavPoint* nav = cssNavPoint::NavPoints().front();
    const cssCommand* c = m->prGetCommand(0);
    ASSERT_NE(c, nullptr);
    // The mission must lead to this very object, not merely to a point at the same place.
    EXPECT_EQ(c->prGetTarget(), nav);
    EXPECT_EQ(nav->iOwner, 0);
    EXPECT_EQ(nav->iTransformType, TRANSFORMTYPE_NAVPOINT);
    // Compared by name, because a body keeps its own copy of the model.
    EXPECT_EQ(nav->model.name, NavPoint_pSharedModel()->name);
    EXPECT_EQ(nav->pUnitType, &navRow.row) << "the world-object row of the points' model";
    EXPECT_EQ(nav->IsCollidable, 0);
    // A step of 30000 towards the goal, spread by at most 2000 on each axis.
    EXPECT_NEAR(nav->TranslationVector.z, 30000.0f, 2000.0f);
    EXPECT_NEAR(nav->TranslationVector.x, 0.0f, 2000.0f);
    EXPECT_NEAR(nav->TranslationVector.y, 0.0f, 2000.0f);
    EXPECT_FLOAT_EQ(nav->ScaleVector.x, 1.0f);
    EXPECT_FLOAT_EQ(nav->ScaleVector.z, 1.0f);
}

}  // namespace
