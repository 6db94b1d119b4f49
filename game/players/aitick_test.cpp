// The computer player's tick: what stops it, the group sizes it draws and in
// which order, how it adopts new units into roles and measures its fleet,
// the manpower re-planning, and the groups' services (the world clamp, the
// guard draw, the main force's attack point, the artillery and taunts),
// pinned by tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/behaviour/joinformation.h"
#include "game/behaviour/movecommands.h"
#include "game/bodies/aireactions.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/bodies.h"
#include "game/bodies/computer.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/playercomputer.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/profiler.h"
#include "game/foundation/testing/allocationcount.h"
#include "game/players/aitick.h"
#include "game/players/personality.h"
#include "game/players/players.h"
#include "game/players/research_test_support.h"
#include "game/players/seams.h"
#include "game/scene/motion/missionservices.h"
#include "game/tables/combat.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/navpointmaker.h"

namespace {

// The research services with a world box and a kind of game.
class TickServices : public ResearchServices {
public:
    D3DVECTOR boxMin{0.0f, 0.0f, 0.0f}, boxMax{0.0f, 0.0f, 0.0f};
    int iGameType = 0;
    void vGetWorldBox(D3DVECTOR& lo, D3DVECTOR& hi) override {
        lo = boxMin;
        hi = boxMax;
    }
    int iScenarioGameType() override { return iGameType; }
};

// The navigation points the groups ask for, recorded (none is made).
class NavRecorder : public AIReactionServices {
public:
    std::vector<D3DVECTOR> points;
    cssBodyTransform* prCreateNavPoint(int, const D3DVECTOR& at) override {
        points.push_back(at);
        return nullptr;
    }
};

class AITick : public ResearchWorld {
protected:
    TickServices tick;
    qel::Installed<PlayerServices>::Scope tickScope{&tick};
    AIPersonality personality;
    ArmedTypes armed;
    TestUnitType threat{SHIP_FIGHTER, 76, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    TestUnitType carrier89{SHIP_CAPITAL, 89, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    TestUnitType hauler{SHIP_CAPITAL, 57, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    std::vector<int32_t> savedCombat{g_aiCombatTable, g_aiCombatTable + kTypePairCells};
    int savedPause = g_Settings.bPause;
    int savedEditorPause = g_Settings.bScenarioEditorPause;
    cssPlayer* p = nullptr;

    void SetUp() override {
        vAllocate(2);
        personality.vSetDefaults();  // the file defaults after their clamps
        armed.fighter.type.iIndex = 1;
        armed.destroyer.type.iIndex = 2;
        threat.type.iIndex = 3;
        carrier89.type.iIndex = 4;
        hauler.type.iIndex = 5;
        p = &P(0);
        p->bIsAI = 1;
        p->prPersonality = &personality;
        p->prThreatUnitType = &threat.type;
        p->iTeamId = 0;
        P(1).iTeamId = 1;
        P(1).prPersonality = &personality;
        p->iSupportUnits = 40;
        GameRandomState = 12345;
    }
    void TearDown() override {
        for (int i = 0; i < 2; ++i) {
            P(i).prPersonality = nullptr;
            P(i).prThreatUnitType = nullptr;
        }
        world.vClear();
        std::copy(savedCombat.begin(), savedCombat.end(), g_aiCombatTable);
        g_Settings.bPause = savedPause;
        g_Settings.bScenarioEditorPause = savedEditorPause;
    }
    // The combat value of a type against the threat type.
    void vWorth(const TestUnitType& t, int value) {
        g_aiCombatTable[uTypePairCell(t.type.iCategory, t.type.iIndex, threat.type.iCategory, threat.type.iIndex)] =
            value;
    }
    // A ship of the player, filed, at the point.
    cssShip* Ship(cssPlayer& owner, TestUnitType& type, const D3DVECTOR& at, const cssBodyModel* m = nullptr) {
        cssShip* s = world.pMakeShip(m ? m : &model, &type.type, owner.iPlayerId, at, at + D3DVECTOR(0, 0, 1));
        s->iTeamId = owner.iTeamId;
        s->iRaceId = owner.iRaceId;
        owner.vAddBodyTransform(s);
        return s;
    }
    cssShip* Fighter(cssPlayer& owner, const D3DVECTOR& at) { return Ship(owner, armed.fighter, at, &armed.fighterModel); }
    // A builder of the player at the origin with the door given, whose
    // sub-system keeps the hangars outside it (the door outlives it); its
    // first hangar, null when it has none.
    cssFormation* BuilderHangar(cssBodyDoor& door, cssShip** builder) {
        *builder = Ship(*p, hauler, D3DVECTOR(0, 0, 0));
        (*builder)->pDoor = &door;
        (*builder)->vBindSubSystem();
        cssBodySubSystem* sub = (*builder)->pSubSystem.get();
        return sub && !sub->ppExternalParkings.empty() ? sub->ppExternalParkings.front().get() : nullptr;
    }
    // A spaceport of the player's at the point, filed among its bases.
    cssShip* Spaceport(const D3DVECTOR& at) {
        cssShip* port = Ship(*p, hauler, at);
        p->prShips.bRemove(port);
        port->iTransformType = TRANSFORMTYPE_SPACEPORT;
        p->prBases.vPush(port);
        return port;
    }
    // The main force's values: a fighter worth 10, a destroyer and the
    // threshold design 50 each, and a working record.
    void vMainForceValues(const TestUnitType& threshold) {
        vWorth(armed.fighter, 10);
        vWorth(armed.destroyer, 50);
        vWorth(threshold, 50);
        p->prAIState = std::make_unique<stcAIState>();
    }
    static stcAIOrder& Order(cssBodyTransform* b) {
        if (!b->pComputer->pAIOrder) b->pComputer->pAIOrder = std::make_unique<stcAIOrder>();
        return *b->pComputer->pAIOrder;
    }
};

// The formation a body's join mission leads into (null when none).
const cssFormation* pJoiningInto(const cssBodyTransform* b) {
    const cssMission* m = b->prFindMission(MISSION_JOINFORMATION);
    if (!m) return nullptr;
    for (const cssOrder& o : m->orders)
        if (const auto* join = dynamic_cast<const cssOrderJoinFormation*>(&o)) return join->prJoinForm.pGet();
    return nullptr;
}

// A combat design of unit type id 80 taking `manpower` support units, the
// only design of the race while it lives; every design counts as one the
// player may build.
struct PlanDesign {
    RaceListsScope races;
    cssFrameStats frame;
    cssUnitType type;
    cssScopedValue<int> overrideTree{g_Simulation.bOverrideResearchTree, 1};
    PlanDesign(int race, int manpower) : races(race) {
        frame.iSpecType = 80;
        type.pFrame = &frame;
        type.iSU = manpower;
        races.vAddType(&type);
    }
};

// The race's only design, a destroyer (unit type id 90): its worth is the
// main force's threshold.
struct DestroyerDesign {
    RaceListsScope races;
    TestUnitType unit{SHIP_CAPITAL, 90, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    explicit DestroyerDesign(int race) : races(race) {
        unit.type.iIndex = 6;
        races.vAddType(&unit.type);
    }
};

// Nothing of the tick happens for a player out of the game, while the AI or
// the world is paused, or while this machine's fade holds the planning: no
// record is made and the game stream is not drawn.
// The planning's shared walks over the players' lists read as fresh
// snapshots would, whatever happens to the lists between two steps: bodies
// made and filed, taken out, destroyed, a list cleared, another list
// changed; without a hold every walk is a fresh snapshot in the caller's
// buffer.
TEST_F(AITick, SharedPlanWalksReadAsFreshSnapshots) {
    cssPlayer& own = P(0);
    cssPlayer& other = P(1);
    std::vector<cssShip*> ships;
    for (int i = 0; i < 4; ++i) {
        ships.push_back(Unit(threat, other));
        other.prShips.vPush(ships.back());
    }
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"nothing changes", [] {}},
        {"a ship made and filed",
         [&] {
             ships.push_back(Unit(threat, other));
             other.prShips.vPush(ships.back());
         }},
        {"a ship taken out", [&] { other.prShips.bRemove(ships[1]); }},
        {"a ship destroyed", [&] { ships[2]->bDestroy(true); }},
        {"the list cleared", [&] { other.prShips.vClear(); }},
        {"another player's list changed", [&] { own.prShips.vPush(Unit(threat, own)); }},
    };
    for (const Case& c : cases) {
        std::vector<cssBodyTransform*> buffer;
        {
            AIPlanWalksHold hold;
            const std::vector<cssBodyTransform*> before = rAIPlanWalk(other.prShips, buffer);
            EXPECT_EQ(before, other.prShips.Snapshot()) << c.what;
            EXPECT_TRUE(buffer.empty()) << c.what << ": a held walk keeps its own snapshot";
            c.change();
            EXPECT_EQ(rAIPlanWalk(other.prShips, buffer), other.prShips.Snapshot()) << c.what;
            EXPECT_EQ(rAIPlanWalk(own.prShips, buffer), own.prShips.Snapshot()) << c.what;
        }
        const std::vector<cssBodyTransform*>& fresh = rAIPlanWalk(other.prShips, buffer);
        EXPECT_EQ(&fresh, &buffer) << c.what;
        EXPECT_EQ(fresh, other.prShips.Snapshot()) << c.what;
    }
}

TEST_F(AITick, TheGatesStopTheWholeTick) {
    struct Case {
        const char* name;
        int victory, overrideAi, pause, editorPause, fadeHold;
        bool fade, network;
        bool runs;
    };
    const Case cases[] = {
        {"open", 0, 0, 0, 0, 0, false, false, true},
        {"defeated", 2, 0, 0, 0, 0, false, false, false},
        {"AI overridden", 0, 1, 0, 0, 0, false, false, false},
        {"paused", 0, 0, 1, 0, 0, false, false, false},
        {"editor paused", 0, 0, 0, 1, 0, false, false, false},
        {"fade holds the planning", 0, 0, 0, 0, 1, true, false, false},
        {"a fade without the switch", 0, 0, 0, 0, 0, true, false, true},
        {"no fade holds a network game", 0, 0, 0, 0, 1, true, true, true},
    };
    for (const Case& c : cases) {
        p->prAIState.reset();
        p->iVictoryState = c.victory;
        g_Simulation.bOverrideAi = c.overrideAi;
        g_Settings.bPause = c.pause;
        g_Settings.bScenarioEditorPause = c.editorPause;
        g_Simulation.bPauseAiWidescreen = c.fadeHold;
        research.bFade = c.fade;
        tick.bFade = c.fade;
        tick.bNetwork = c.network;
        const int32_t before = GameRandomState;
        p->vAITick();
        EXPECT_EQ(p->prAIState != nullptr, c.runs) << c.name;
        EXPECT_EQ(GameRandomState != before, c.runs) << c.name;
    }
}

// The whole tick is timed as the profiler's "AI" section, once per tick.
TEST_F(AITick, TheTickIsTimedAsTheAISection) {
    cssScopedValue<unsigned char> profiling{bProfilerOn, 1};
    int aiSection = -1;
    for (int id = 0; id < kProfilerSectionCount && aiSection < 0; ++id)
        if (std::string(Profiler_pGetSection(id)->acName) == "AI") aiSection = id;
    ASSERT_EQ(aiSection, 60);
    const int before = Profiler_pGetSection(aiSection)->iCount;
    const int formations = Profiler_pGetSection(66)->iCount;
    p->vAITick();
    EXPECT_EQ(Profiler_pGetSection(aiSection)->iCount, before + 1);
    EXPECT_EQ(Profiler_pGetSection(66)->iCount, formations) << "the formation structure section is another's";
}

// The first tick draws every group size in the order main force, strike,
// artillery, guard, patrol, saboteur, each between its Min and Max; the
// defaults' clamps make the main force 5 and the patrol 3 to 5.
TEST_F(AITick, TheFirstTickDrawsTheGroupSizesInOrder) {
    const int32_t start = GameRandomState;
    p->vAITick();
    ASSERT_TRUE(p->prAIState);
    const stcAIState& ai = *p->prAIState;
    const int32_t after = GameRandomState;
    GameRandomState = start;
    const int main = iGetRandomInt(5, 5), strike = iGetRandomInt(5, 5), artil = iGetRandomInt(5, 5);
    const int guard = iGetRandomInt(4, 5), patrol = iGetRandomInt(3, 5), saboteur = iGetRandomInt(5, 5);
    EXPECT_EQ(GameRandomState, after) << "the empty world's tick draws nothing else";
    EXPECT_EQ(ai.aiGroupSize[kGroupMainForce], 5);
    EXPECT_EQ(ai.aiGroupSize[kGroupMainForce], main);
    EXPECT_EQ(ai.aiGroupSize[kGroupStrike], strike);
    EXPECT_EQ(ai.aiGroupSize[kGroupArtil], artil);
    EXPECT_EQ(ai.aiGroupSize[kGroupGuard], guard);
    EXPECT_EQ(ai.aiGroupSize[kGroupPatrol], patrol);
    EXPECT_EQ(ai.aiGroupSize[kGroupSaboteur], saboteur);
    EXPECT_GE(patrol, 3);
    EXPECT_LE(patrol, 5);
    // Sizes already drawn are kept: the next tick draws none.
    const int32_t second = GameRandomState;
    p->vAITick();
    EXPECT_EQ(GameRandomState, second);
    EXPECT_EQ(ai.iDestructionProbeTime, -2);
    EXPECT_EQ(ai.iReevaluateStage, 2);
}

// New units are adopted into roles: an idle one with no role becomes MAIN
// FORCE with role 3 and doctrine 1 (the first armed one leads the main
// force), a busy one only takes role 3, an idle carrier of type 89 goes
// MINING SUPPORT with role 1; a role already given stays. The fleet is the
// sum of their combat values and the role shares follow the counts.
TEST_F(AITick, UnitsAreAdoptedIntoRolesAndMeasured) {
    vWorth(armed.fighter, 10);
    vWorth(carrier89, 7);
    vWorth(hauler, 3);
    cssShip* idle = Fighter(*p, D3DVECTOR(0, 0, 0));
    cssShip* busy = Fighter(*p, D3DVECTOR(100, 0, 0));
    busy->prGiveMission(MISSION_REACH, idle, idle);
    busy->pComputer->iDoctrine = 6;
    cssShip* miner = Ship(*p, carrier89, D3DVECTOR(200, 0, 0));
    cssShip* guard = Ship(*p, hauler, D3DVECTOR(300, 0, 0));
    Order(guard).iTypeBuilt = kRoleGuard;
    Order(guard).iAction = kAIGuard;
    guard->pComputer->iDoctrine = 4;
    p->vAITick();

    struct Case {
        const char* name;
        cssShip* ship;
        int role, action, doctrine;
    };
    const Case cases[] = {
        {"idle without role", idle, kRoleAttack, kAIMainForce, 1},
        {"busy without role", busy, kRoleAttack, kAINone, 6},
        {"idle type 89", miner, kRolePatrol, kAIMiningSupport, 1},
        {"role given before", guard, kRoleGuard, kAIGuard, 4},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.ship->pComputer->pAIOrder) << c.name;
        EXPECT_EQ(c.ship->pComputer->pAIOrder->iTypeBuilt, c.role) << c.name;
        EXPECT_EQ(c.ship->pComputer->pAIOrder->iAction, c.action) << c.name;
        EXPECT_EQ(c.ship->pComputer->iDoctrine, c.doctrine) << c.name;
    }
    const stcAIState& ai = *p->prAIState;
    EXPECT_EQ(ai.prMainForceLeader.pGet(), idle);
    EXPECT_EQ(ai.iFleetStrength, 10 + 10 + 7 + 3);
    const float shares[7] = {0.25f, 0.25f, 0.5f, 0, 0, 0, 0};
    for (int k = 0; k < 7; ++k) EXPECT_FLOAT_EQ(ai.afRoleShare[k], shares[k]) << k;
    EXPECT_EQ(ai.tick.aiTypeCount[0], 4) << "slot 0 starts with the number of ships";
    EXPECT_EQ(ai.tick.aiTypeCount[57 - 49], 1);
    EXPECT_EQ(ai.tick.aiTypeCount[89 - 49], 1);
}

// With no units counted every role share is 0; a destroyed leader hands
// over to the nearest living armed attack ship within the squared distance.
TEST_F(AITick, NoUnitsNoSharesAndADeadLeaderIsReplaced) {
    p->vAITick();
    for (float share : p->prAIState->afRoleShare) EXPECT_EQ(share, 0.0f);

    cssShip* leader = Fighter(*p, D3DVECTOR(0, 0, 0));
    cssShip* far = Fighter(*p, D3DVECTOR(4000, 0, 0));    // 1.6e7: too far
    cssShip* near = Fighter(*p, D3DVECTOR(3000, 0, 0));   // 9e6: in reach
    for (cssShip* s : {leader, far, near}) Order(s).iTypeBuilt = kRoleAttack;
    p->prAIState->prMainForceLeader.vSet(leader);
    leader->bDestroy(true);
    p->vAITick();
    EXPECT_EQ(p->prAIState->prMainForceLeader.pGet(), near);
    (void)far;
}

// Shift and the yaw key held in the editor: a body whose transform-AI slot
// runs moves along x, which shows which bodies behaved.
class YawKeys : public DeveloperKeys {
public:
    bool bCommandPressed(int command) override { return command == 54; }
    bool bShiftDown() override { return true; }
    bool bScenarioEditMode() override { return true; }
};

// The units' own behaviour at the end of the tick: for a human player only
// the ships that carry an AI order; for a computer player every ship.
TEST_F(AITick, TheUnitsBehaveAfterThePlanning) {
    YawKeys keys;
    qel::Installed<DeveloperKeys>::Scope keysScope(&keys);
    cssShip* ordered = Fighter(P(1), D3DVECTOR(0, 0, 0));
    Order(ordered);
    cssShip* plain = Fighter(P(1), D3DVECTOR(100, 0, 0));
    cssShip* computers = Fighter(*p, D3DVECTOR(200, 0, 0));
    const float step = ordered->rPositionInc.x;
    ASSERT_NE(step, 0.0f);
    P(1).vAITick();
    p->vAITick();
    EXPECT_FLOAT_EQ(ordered->TranslationVector.x, step);
    EXPECT_FLOAT_EQ(plain->TranslationVector.x, 100.0f);
    EXPECT_FLOAT_EQ(computers->TranslationVector.x, 200.0f + step);
    EXPECT_FALSE(P(1).prAIState) << "a human player gets no working record";
    EXPECT_TRUE(computers->pComputer->pAIOrder) << "a computer player's ship is given an order record";
}

// Manpower re-planning: the plan is copied every 1250 ticks; manpower the
// player cannot use (spies with no spyable enemy, research with nothing
// left, and at level 3 the capacity above 200 and the wanted research and
// spies) goes to the combat designs that fit.
TEST_F(AITick, ManpowerReplanningSpendsWhatThePlanCannotUse) {
    PlanDesign design(p->iRaceId, 1);
    for (int level = 0; level < 4; ++level) {
        personality.aiManPlan[level][49] = 10;
        personality.aiManPlan[level][50] = 10;
    }
    struct Case {
        const char* name;
        bool spyableEnemy, researchLeft;
        int capacity;
        int added[4];  // designs of type 80 added per level
    };
    const Case cases[] = {
        {"capacity 250 keeps research and spies: level 3 gains 30", true, true, 250, {0, 0, 0, 30}},
        {"capacity 210 adds nothing", true, true, 210, {0, 0, 0, 0}},
        {"no spyable enemy frees the spies", false, true, 210, {10, 10, 10, 10}},
        {"nothing left to research frees research too", false, false, 250, {20, 20, 20, 70}},
    };
    for (const Case& c : cases) {
        P(1).bIsSpyable = c.spyableEnemy ? 1 : 0;
        if (c.researchLeft)
            vGiveTree(*p, {{1, "drive", 100.0f}});
        else
            vGiveTree(*p, {});
        p->iSupportUnits = c.capacity;
        p->prAIState = std::make_unique<stcAIState>();
        p->vAIReplanManpower();
        const stcAIState& ai = *p->prAIState;
        EXPECT_EQ(ai.iEvaluateManpower, kManpowerReplanTicks) << c.name;
        for (int level = 0; level < 4; ++level) {
            EXPECT_EQ(ai.aiWantedUnits[level][80 - 49], c.added[level]) << c.name << " level " << level;
            EXPECT_EQ(ai.aiWantedUnits[level][50], c.spyableEnemy ? 10 : 0) << c.name;
            EXPECT_EQ(ai.aiWantedUnits[level][49], c.researchLeft ? 10 : 0) << c.name;
        }
    }
    // Between re-plannings only the countdown moves.
    p->prAIState->aiWantedUnits[0][80 - 49] = 99;
    p->vAIReplanManpower();
    EXPECT_EQ(p->prAIState->iEvaluateManpower, kManpowerReplanTicks - 1);
    EXPECT_EQ(p->prAIState->aiWantedUnits[0][80 - 49], 99);
}

// The designs the research tree still offers keep their planned count
// whatever manpower they take; only a design the tree never offers gives
// its share back. (Listing the offered designs with a manpower limit of 0
// left out every design that takes any, and the plan wanted nothing.)
TEST_F(AITick, ReplanningKeepsTheTreesDesignsOfAnyManpower) {
    for (int manpower : {0, 1, 4}) {
        PlanDesign design(p->iRaceId, manpower);
        cssScopedValue<int> treeDecides{g_Simulation.bOverrideResearchTree, 0};
        personality.aiManPlan[0][80 - 49] = 6;
        for (bool offered : {true, false}) {
            vGiveTree(*p, {{1, "drive", 100.0f}});
            if (offered) {
                Item(*p, 1)->bResearchable = 1;
                Item(*p, 1)->apUnlocks.push_back(&design.type);
                p->vResearchChanged();
            }
            p->prAIState = std::make_unique<stcAIState>();
            p->vAIReplanManpower();
            EXPECT_EQ(p->prAIState->aiWantedUnits[0][80 - 49], offered ? 6 : 0)
                << "manpower " << manpower << (offered ? ", offered" : ", not offered");
        }
        vGiveTree(*p, {});
    }
}

// What the re-planning adds with several designs of the race. With no
// enemy seen every group weighs the same, so a design's value is fixed by
// its type: 75 0.25, 78 0.55, 81 and 82 1.35, 86 0.675, 90 and 91 1.525. The
// best three that fit the freed manpower and lie from 75 up to U are kept, a
// later equal value behind the earlier (82 behind 81), and one of them is
// drawn with iGetRandomInt(0, min(kept - 1, 2)). U is the highest type from
// 97 down to 72 the level still wants, else the highest type the tree
// offers; type 91 takes two units and never fits the one freed.
TEST_F(AITick, ReplanningDrawsAmongTheBestThreeUpToTheUpperType) {
    cssScopedValue<int> overrideTree{g_Simulation.bOverrideResearchTree, 1};
    RaceListsScope races(p->iRaceId);
    const struct {
        int type, manpower;
    } designs[] = {{75, 1}, {78, 1}, {81, 1}, {86, 1}, {82, 1}, {90, 1}, {91, 2}};
    constexpr int kDesigns = 7;
    cssFrameStats frames[kDesigns];
    cssUnitType types[kDesigns];
    for (int i = 0; i < kDesigns; ++i) {
        frames[i].iSpecType = designs[i].type;
        types[i].pFrame = &frames[i];
        types[i].iSU = designs[i].manpower;
        types[i].iIndex = 10 + i;
        races.vAddType(&types[i]);
    }
    struct Case {
        const char* name;
        int wantedType;            // the plan's one combat entry (0: none)
        std::vector<int> kept;     // the kept designs' types, in order
    };
    const Case cases[] = {
        {"U is the wanted 82: the tie keeps 81 first", 82, {81, 82, 78}},
        {"nothing wanted: U is the tree's highest, 91", 0, {90, 81, 82}},
        {"U 78: two kept", 78, {78, 75}},
        {"U 76: one kept", 76, {75}},
    };
    for (const Case& c : cases) {
        personality.aiManPlan[0][51] = 1;  // one unit freed at level 0
        if (c.wantedType) personality.aiManPlan[0][c.wantedType - 49] = 1;
        bool seen[3] = {};
        for (int32_t seed = 1; seed <= 40; ++seed) {
            GameRandomState = seed * 104729;
            const int i = iGetRandomInt(0, std::min(static_cast<int>(c.kept.size()) - 1, 2));
            const int32_t after = GameRandomState;
            seen[i] = true;
            GameRandomState = seed * 104729;
            p->prAIState = std::make_unique<stcAIState>();
            p->vAIReplanManpower();
            EXPECT_EQ(GameRandomState, after) << c.name << ": one draw";
            for (int t = 72; t <= 97; ++t) {
                const int planned = t == c.wantedType ? 1 : 0;
                EXPECT_EQ(p->prAIState->aiWantedUnits[0][t - 49], planned + (t == c.kept[i] ? 1 : 0))
                    << c.name << ", type " << t << ", seed " << seed;
            }
        }
        for (size_t k = 0; k < c.kept.size(); ++k) EXPECT_TRUE(seen[k]) << c.name << ": kept " << k << " is drawn";
        if (c.wantedType) personality.aiManPlan[0][c.wantedType - 49] = 0;
    }
}

// A design that takes no manpower never uses any up: the distribution ends
// instead of drawing it for ever.
TEST_F(AITick, ReplanningEndsWhenOnlyFreeDesignsFit) {
    PlanDesign design(p->iRaceId, 0);
    personality.aiManPlan[0][51] = 5;  // the spare entry is freed
    p->prAIState = std::make_unique<stcAIState>();
    const int32_t before = GameRandomState;
    p->vAIReplanManpower();
    EXPECT_EQ(p->prAIState->aiWantedUnits[0][80 - 49], 0);
    EXPECT_EQ(GameRandomState, before);
}

// The upgrade selection pays for a new builder ship when the player lost
// its own, even while a teammate's lives nearer the key body (the spawn then
// asks for the player's own: see the starter ship's tests); while its own
// lives it spends nothing on one.
TEST_F(AITick, ALostBuilderShipIsReplacedThoughATeammateHasOne) {
    PlanDesign yardDesign(p->iRaceId, 1);
    yardDesign.frame.iSpecType = SHIPYARD;
    yardDesign.type.fCost = 100.0f;
    TestUnitType yard{SHIP_CAPITAL, SHIPYARD, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    yard.type.iIndex = 6;
    P(1).iTeamId = 0;
    vGiveTree(*p, {{1, "yards", 100.0f}});
    Item(*p, 1)->bResearched = 1;
    Item(*p, 1)->apUnlocks.push_back(&yardDesign.type);
    p->vResearchChanged();
    p->prKeyBody.vSet(Fighter(*p, D3DVECTOR(0, 0, 0)));
    cssShip* mates = Ship(P(1), yard, D3DVECTOR(0, 0, 500));
    p->prAIState = std::make_unique<stcAIState>();
    int counts[49] = {};
    counts[CARGO1 - 49] = 1;  // with no cargo ship nothing is replaced
    EXPECT_FLOAT_EQ(p->fAIUpgradeSelection(1000.0f, counts), 100.0f) << "a teammate's builder ship is not the player's";
    mates->bDestroy(true);
    Ship(*p, yard, D3DVECTOR(0, 0, 5000));
    EXPECT_FLOAT_EQ(p->fAIUpgradeSelection(1000.0f, counts), 0.0f) << "its own lives";
}

// A lost builder ship is replaced by one ship, though the player may build
// several builder-ship designs: the first listed decides, and its cost is
// the one spent.
TEST_F(AITick, OneBuilderShipReplacesTheLostOneThoughSeveralDesignsOfferIt) {
    cssFrameStats laterFrame;
    laterFrame.iSpecType = SHIPYARD2;
    cssUnitType laterYard;
    laterYard.pFrame = &laterFrame;
    laterYard.iSU = 1;
    laterYard.fCost = 150.0f;
    PlanDesign yardDesign(p->iRaceId, 1);
    yardDesign.frame.iSpecType = SHIPYARD;
    yardDesign.type.fCost = 100.0f;
    yardDesign.races.vAddType(&laterYard);
    vGiveTree(*p, {{1, "yards", 100.0f}});
    Item(*p, 1)->bResearched = 1;
    Item(*p, 1)->apUnlocks.push_back(&yardDesign.type);
    Item(*p, 1)->apUnlocks.push_back(&laterYard);
    p->vResearchChanged();
    p->prKeyBody.vSet(Fighter(*p, D3DVECTOR(0, 0, 0)));
    p->prAIState = std::make_unique<stcAIState>();
    int counts[49] = {};
    counts[CARGO1 - 49] = 1;
    cssUnitType* listed[101] = {};
    const int n = p->iListBuildableDesigns(listed, 101, 0, -1);
    ASSERT_EQ(n, 2);
    EXPECT_FLOAT_EQ(p->fAIUpgradeSelection(5000.0f, counts), listed[0]->fCost) << "one ship, of the first design";
}

// The world clamp keeps a margin of fPatrolTrim times the larger of the
// smaller horizontal extent and the vertical one; without a box in x the
// play area decides.
TEST_F(AITick, TheWorldClampKeepsAMarginFromTheEdges) {
    tick.boxMin = D3DVECTOR(0, 0, 0);
    tick.boxMax = D3DVECTOR(100000, 100000, 20000);
    struct Case {
        D3DVECTOR in, out;
    };
    const Case cases[] = {
        {{-5, 50000, 30000}, {10000, 50000, 10000}},
        {{95000, 5000, 0}, {90000, 10000, 10000}},
        {{50000, 50000, 10000}, {50000, 50000, 10000}},
    };
    for (const Case& c : cases) {
        D3DVECTOR v = c.in;
        p->vClampToWorld(v);
        EXPECT_FLOAT_EQ(v.x, c.out.x);
        EXPECT_FLOAT_EQ(v.y, c.out.y);
        EXPECT_FLOAT_EQ(v.z, c.out.z);
    }
    tick.boxMax = D3DVECTOR(0, 100000, 20000);
    D3DVECTOR v(-5, 500000, 30000);
    p->vClampToWorld(v);  // the play area is off: the point stays
    EXPECT_FLOAT_EQ(v.x, -5.0f);
    EXPECT_FLOAT_EQ(v.y, 500000.0f);
}

// The guard draw: bases first, then unarmed ships in list order, one weight
// each; guarded bodies and armed ships are no candidates. Whatever the
// candidates, exactly one number is drawn.
TEST_F(AITick, TheGuardTargetIsDrawnOverBasesThenUnarmedShips) {
    p->prAIState = std::make_unique<stcAIState>();
    cssShip* base = Spaceport(D3DVECTOR(0, 0, 0));
    cssShip* a = Ship(*p, hauler, D3DVECTOR(10, 0, 0));
    cssShip* b = Ship(*p, hauler, D3DVECTOR(20, 0, 0));
    Fighter(*p, D3DVECTOR(30, 0, 0));  // armed: never a candidate
    // The ship list is newest first: b, then a.
    const std::vector<cssBodyTransform*> walk = {base, b, a};
    for (int32_t seed : {1, 7, 99, 1234, 40000}) {
        GameRandomState = seed;
        const int r = iGetRandomInt(1, 3);
        GameRandomState = seed;
        EXPECT_EQ(p->prPickGuardTarget(), walk[static_cast<size_t>(r - 1)]) << seed;
    }
    // A guarded body drops out of the draw.
    cssShip* guardian = Fighter(*p, D3DVECTOR(40, 0, 0));
    Order(guardian).iAction = kAIGuard;
    Order(guardian).prTarget.vSet(base);
    EXPECT_TRUE(p->bIsGuarded(base));
    EXPECT_FALSE(p->bIsGuarded(a));
    for (int32_t seed : {3, 8, 500}) {
        GameRandomState = seed;
        const int r = iGetRandomInt(1, 2);
        GameRandomState = seed;
        EXPECT_EQ(p->prPickGuardTarget(), r == 1 ? static_cast<cssBodyTransform*>(b) : a) << seed;
    }
    // No candidate: none, and the one draw still made.
    for (cssShip* s : {a, b}) Order(Fighter(*p, D3DVECTOR(50, 0, 0))).prTarget.vSet(s);
    for (cssBodyTransform* g : p->prShips.Snapshot())
        if (g->pComputer && g->pComputer->pAIOrder && g->pComputer->pAIOrder->prTarget.get())
            g->pComputer->pAIOrder->iAction = kAIGuard;
    GameRandomState = 77;
    iGetRandomInt(1, 0);
    const int32_t oneDraw = GameRandomState;
    GameRandomState = 77;
    EXPECT_EQ(p->prPickGuardTarget(), nullptr);
    EXPECT_EQ(GameRandomState, oneDraw);
}

// A rich mine (an asteroid base of sub-kind 3 holding resources) weighs 1
// plus its resources in thousands plus its distance from the gather point in
// ten thousands; a guarded mine's bonus still counts in the total though the
// mine is no candidate, and a draw beyond the candidates takes the first.
TEST_F(AITick, TheGuardDrawFavoursARichMine) {
    p->prAIState = std::make_unique<stcAIState>();
    TestUnitType rockType{WORLD_OBJECT, IS_ASTEROID, 500.0f, 0.0f, 0.0f, 0.0f, 100.0f};
    auto mine = [&](const D3DVECTOR& at, float resources) {
        auto* rock = new cssAsteroid(&model, &rockType.type, at, D3DVECTOR(0, 0, 0), nullptr, nullptr);
        rock->iAsteroidClass = cssAsteroid::MINE;
        rock->vSetResources(resources);
        rock->iOwner = p->iPlayerId;
        rock->iTeamId = p->iTeamId;
        p->prBases.vPush(rock);
        return rock;
    };
    cssShip* port = Spaceport(D3DVECTOR(0, 0, 0));
    cssAsteroid* rich = mine(D3DVECTOR(0, 0, 25000), 5500.0f);    // 1 + 5 + 2
    cssAsteroid* guarded = mine(D3DVECTOR(0, 0, -15000), 3000.0f);  // its 3 + 1 in the total only
    cssAsteroid* spent = mine(D3DVECTOR(0, 0, 90000), 0.0f);       // empty: 1
    cssShip* hauled = Ship(*p, hauler, D3DVECTOR(10, 0, 0));
    cssShip* guardian = Fighter(*p, D3DVECTOR(40, 0, 0));
    Order(guardian).iAction = kAIGuard;
    Order(guardian).prTarget.vSet(guarded);
    std::vector<std::pair<cssBodyTransform*, int>> weights;  // the candidates in walk order
    for (cssBodyTransform* b : p->prBases.Snapshot()) {
        if (b == port) weights.emplace_back(b, 1);
        if (b == rich) weights.emplace_back(b, 8);
        if (b == spent) weights.emplace_back(b, 1);
    }
    weights.emplace_back(hauled, 1);
    constexpr int kTotal = 1 + 8 + 4 + 1 + 1;
    bool beyond = false, richTaken = false;
    for (int32_t seed = 1; seed <= 60; ++seed) {
        GameRandomState = seed * 7919;
        const int r = iGetRandomInt(1, kTotal);
        cssBodyTransform* expected = weights.front().first;
        int sum = 0;
        for (const auto& [body, weight] : weights) {
            sum += weight;
            if (sum >= r) {
                expected = body;
                break;
            }
        }
        beyond = beyond || r > sum;
        richTaken = richTaken || expected == rich;
        GameRandomState = seed * 7919;
        EXPECT_EQ(p->prPickGuardTarget(), expected) << "seed " << seed << ", draw " << r;
    }
    EXPECT_TRUE(beyond) << "some draw falls on the guarded mine's share";
    EXPECT_TRUE(richTaken);
}

// A guard unit of a computer player that has nothing to guard takes what the
// player's guard draw picks (its bases and unarmed ships), never another
// body of the player's such as an armed ship or itself; the draw is the one
// number the step takes from the game stream.
TEST_F(AITick, AGuardUnitGuardsWhatTheGuardDrawPicks) {
    qel::Installed<PlayerComputer>::Scope computerScope{&Players_rComputer()};
    NavRecorder nav;
    qel::Installed<AIReactionServices>::Scope navScope(&nav);
    p->prAIState = std::make_unique<stcAIState>();
    cssShip* base = Spaceport(D3DVECTOR(0, 0, 0));
    cssShip* cargo = Ship(*p, hauler, D3DVECTOR(20000, 0, 0));
    cssShip* escort = Fighter(*p, D3DVECTOR(0, 20000, 0));  // armed: never guarded
    cssShip* guardian = Fighter(*p, D3DVECTOR(0, 0, 20000));
    Order(guardian).iTypeBuilt = kRoleGuard;
    Order(guardian).iAction = kAIGuard;
    bool baseTaken = false, cargoTaken = false;
    for (int32_t seed = 1; seed <= 40; ++seed) {
        Order(guardian).vReleaseTarget();
        GameRandomState = seed * 104729;
        cssBodyTransform* expected = p->prPickGuardTarget();
        const int32_t afterDraw = GameRandomState;
        GameRandomState = seed * 104729;
        Players_Computer().prPickGuardTarget(p->iPlayerId);
        EXPECT_EQ(GameRandomState, afterDraw) << seed;
        GameRandomState = seed * 104729;
        guardian->vUpdateAI();
        cssBodyTransform* taken = Order(guardian).prTarget.get();
        EXPECT_EQ(taken, expected) << "seed " << seed;
        EXPECT_NE(taken, escort) << "seed " << seed;
        EXPECT_NE(taken, guardian) << "seed " << seed;
        baseTaken = baseTaken || taken == base;
        cargoTaken = cargoTaken || taken == cargo;
    }
    EXPECT_TRUE(baseTaken);
    EXPECT_TRUE(cargoTaken);
}

// The main force goes a step of 30000 towards the weakest enemy's nearest
// known body; a large body in the way pushes the point out to 2 radii plus
// the step (a planet of radius 4000 puts it at 38000). A retreating leader
// or a player weaker than a destroyer's worth sends nothing.
TEST_F(AITick, TheMainForceAttackPointClearsLargeBodies) {
    NavRecorder nav;
    qel::Installed<AIReactionServices>::Scope navScope(&nav);
    // The threshold: the worth of the race's first destroyer design.
    DestroyerDesign design90(p->iRaceId);
    vMainForceValues(design90.unit);
    cssShip* leader = Ship(*p, armed.destroyer, D3DVECTOR(0, 0, 0), &armed.destroyerModel);
    Order(leader).iTypeBuilt = kRoleAttack;
    Order(Ship(*p, armed.destroyer, D3DVECTOR(0, 100, 0), &armed.destroyerModel)).iTypeBuilt = kRoleArtil;
    cssShip* goal = Fighter(P(1), D3DVECTOR(0, 0, 100000));
    goal->iFogowar = 0xffffffffu;
    p->prAIState->prMainForceLeader.vSet(leader);

    struct Case {
        const char* name;
        bool planet, retreat, weak;
        float z;  // the attack point; 0: nothing sent
    };
    const Case cases[] = {
        {"open space", false, false, false, 30000.0f},
        {"a planet at the point", true, false, false, 38000.0f},
        {"retreating", false, true, false, 0.0f},
        {"weaker than a destroyer", false, false, true, 0.0f},
    };
    for (const Case& c : cases) {
        nav.points.clear();
        tick.bodies.clear();
        cssBody* planet = nullptr;
        if (c.planet) {
            planet = world.pAddMarker(TRANSFORMTYPE_PLANET, 4000.0f, D3DVECTOR(0, 0, 31000));
            planet->fRadiusMax = 4000.0f;
            planet->IsCollidable = 1;
            tick.bodies.push_back(planet);
        }
        Order(leader).iAction = c.retreat ? kAIRetreat : kAIMainForce;
        vWorth(design90.unit, c.weak ? 101 : 100);  // the two destroyers are worth 100
        p->vAIMainForceAttack();
        if (c.z == 0.0f) {
            EXPECT_TRUE(nav.points.empty()) << c.name;
        } else {
            ASSERT_EQ(nav.points.size(), 2u) << c.name << ": both capital ships near the leader";
            for (const D3DVECTOR& at : nav.points) {
                EXPECT_NEAR(at.z, c.z, 2000.0f) << c.name;
                EXPECT_NEAR(at.x, 0.0f, 2000.0f) << c.name;
            }
        }
        if (planet) planet->bDestroy(true);
    }
}

// The main force keeps to its slowest gathered attack unit: every capital
// ship sent gets the smallest speed and acceleration limits of the attack
// ships idle about the leader (a far one and another role do not count),
// and a ship whose cloak is off and ready switches it on; one recharging,
// or without a cloak, does not.
TEST_F(AITick, TheMainForceKeepsToItsSlowestShipAndCloaks) {
    NavPointMaker nav(world);
    DestroyerDesign design90(p->iRaceId);
    vMainForceValues(design90.unit);
    struct Unit {
        const char* name;
        bool capital;
        int role;
        float x, speed, accel;
        float cloakTime;  // the frame's cloaking time (0: no cloak)
        float timer;      // the cloak's timer (-1: ready)
        bool sent, cloaked;
    };
    const Unit units[] = {
        {"the leader, without a cloak", true, kRoleAttack, 0.0f, 300.0f, 2.0f, 0.0f, -1.0f, true, false},
        {"a capital ship with its cloak ready", true, kRoleAttack, 300.0f, 200.0f, 1.0f, 30.0f, -1.0f, true, true},
        {"a capital ship recharging its cloak", true, kRoleAttack, 600.0f, 250.0f, 1.5f, 30.0f, 5.0f, true, false},
        {"an artillery ship (not in the limits)", true, kRoleArtil, 900.0f, 5.0f, 0.01f, 0.0f, -1.0f, true, false},
        {"the slowest gathered fighter", false, kRoleAttack, 1200.0f, 80.0f, 0.25f, 0.0f, -1.0f, false, false},
        {"a slow ship beyond the gathering", false, kRoleAttack, 9000.0f, 10.0f, 0.05f, 0.0f, -1.0f, false, false},
    };
    std::vector<cssShip*> ships;
    for (const Unit& u : units) {
        cssShip* s = u.capital ? Ship(*p, armed.destroyer, D3DVECTOR(u.x, 0, 0), &armed.destroyerModel)
                               : Fighter(*p, D3DVECTOR(u.x, 0, 0));
        Order(s).iTypeBuilt = u.role;
        s->fTranslationSpeedMax = u.speed;
        s->fTranslationAccelMax = u.accel;
        ASSERT_FALSE(s->frameStats.empty()) << u.name;
        s->frameStats[0].fCloakingDuration = u.cloakTime;
        s->fCloakDuration = u.timer;
        ships.push_back(s);
    }
    p->prAIState->prMainForceLeader.vSet(ships[0]);
    cssShip* goal = Fighter(P(1), D3DVECTOR(0, 0, 100000));
    goal->iFogowar = 0xffffffffu;

    p->vAIMainForceAttack();
    ASSERT_EQ(nav.made.size(), 4u);
    for (size_t i = 0; i < ships.size(); ++i) {
        const Unit& u = units[i];
        auto* move = dynamic_cast<cssCommandMove*>(ships[i]->prFindCommand(COMMAND_REACH_NAVPOINT));
        EXPECT_EQ(move != nullptr, u.sent) << u.name;
        if (move) {
            EXPECT_FLOAT_EQ(move->fMaxSpeed, 80.0f) << u.name;
            EXPECT_FLOAT_EQ(move->fMaxAccel, 0.25f) << u.name;
        }
        EXPECT_EQ(ships[i]->bCloaked, u.cloaked ? 1 : 0) << u.name;
    }
}

// When no attack unit is gathered about the leader to set the pace (here
// the leader is an artillery ship, which the main force sends but whose
// role does not set the pace), the ships sent keep their own limits: the
// move carries no speed limits rather than a made-up ceiling, which would
// replace each ship's own engine limits.
TEST_F(AITick, TheMainForceWithoutAPaceKeepsEachShipsOwnLimits) {
    NavPointMaker nav(world);
    DestroyerDesign design90(p->iRaceId);
    vMainForceValues(design90.unit);
    cssShip* leader = Ship(*p, armed.destroyer, D3DVECTOR(0, 0, 0), &armed.destroyerModel);
    Order(leader).iTypeBuilt = kRoleArtil;
    leader->fTranslationSpeedMax = 120.0f;
    leader->fTranslationAccelMax = 0.75f;
    p->prAIState->prMainForceLeader.vSet(leader);
    cssShip* goal = Fighter(P(1), D3DVECTOR(0, 0, 100000));
    goal->iFogowar = 0xffffffffu;

    p->vAIMainForceAttack();
    ASSERT_EQ(nav.made.size(), 1u);
    auto* move = dynamic_cast<cssCommandMove*>(leader->prFindCommand(COMMAND_REACH_NAVPOINT));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->fMaxSpeed, 0.0f) << "no limit: the ship's own";
    EXPECT_EQ(move->fMaxAccel, 0.0f);
    EXPECT_EQ(leader->fTranslationSpeedMax, 120.0f);
    EXPECT_EQ(leader->fTranslationAccelMax, 0.75f);
}

// The main force sends capital ships and formations that are themselves
// idle or on their way to a point: a capital attack ship held by an idle
// formation (its membership keeps it busy) stays with its formation; only
// the speed limits look at a ship's formation.
TEST_F(AITick, TheMainForceLeavesABusyMemberOfAnIdleFormation) {
    NavPointMaker nav(world);
    DestroyerDesign design90(p->iRaceId);
    vMainForceValues(design90.unit);
    cssShip* leader = Ship(*p, armed.destroyer, D3DVECTOR(0, 0, 0), &armed.destroyerModel);
    cssShip* member = Ship(*p, armed.destroyer, D3DVECTOR(300, 0, 0), &armed.destroyerModel);
    for (cssShip* s : {leader, member}) Order(s).iTypeBuilt = kRoleAttack;
    auto* group = new cssFormation(p->iPlayerId, FORMATION_ARROW, D3DVECTOR(300, 0, 0), D3DVECTOR(0, 0, 1),
                                   std::vector<cssBodyTransform*>{member}, 0);
    ASSERT_EQ(member->prGetParent(0), group);
    ASSERT_TRUE(cssBodyTransform::bIsFree(group));
    ASSERT_FALSE(cssBodyTransform::bIsFree(member));
    p->prAIState->prMainForceLeader.vSet(leader);
    cssShip* goal = Fighter(P(1), D3DVECTOR(0, 0, 100000));
    goal->iFogowar = 0xffffffffu;

    p->vAIMainForceAttack();
    EXPECT_NE(leader->prFindCommand(COMMAND_REACH_NAVPOINT), nullptr) << "the idle leader is sent";
    EXPECT_EQ(member->prFindCommand(COMMAND_REACH_NAVPOINT), nullptr) << "the busy member keeps its own mission";
    EXPECT_EQ(member->prGetParent(0), group);
    EXPECT_EQ(nav.made.size(), 1u);
}

// The main force steps out only while its leader is idle; the leader's
// formation stands in for it only when that formation is in state 3. A
// leader that has banded into an ordinary group (state 1) is a member, and
// a member is never idle, so the group stays home though it is idle itself;
// a formation of state 3 that is idle goes, and one that is busy or
// retreating holds the main force back.
TEST_F(AITick, OnlyALeadersFormationOfStateThreeSpeaksForItsIdleness) {
    DestroyerDesign design90(p->iRaceId);
    vMainForceValues(design90.unit);
    cssShip* goal = Fighter(P(1), D3DVECTOR(0, 0, 100000));
    goal->iFogowar = 0xffffffffu;
    struct Case {
        const char* name;
        int state;
        bool busy, retreating, sent;
    };
    const Case cases[] = {
        {"an idle ordinary group", 1, false, false, false},
        {"an idle formation of state 3", 3, false, false, true},
        {"a busy formation of state 3", 3, true, false, false},
        {"a retreating formation of state 3", 3, false, true, false},
    };
    for (const Case& c : cases) {
        NavPointMaker nav(world);
        cssShip* leader = Ship(*p, armed.destroyer, D3DVECTOR(0, 0, 0), &armed.destroyerModel);
        cssShip* member = Ship(*p, armed.destroyer, D3DVECTOR(300, 0, 0), &armed.destroyerModel);
        for (cssShip* s : {leader, member}) Order(s).iTypeBuilt = kRoleAttack;
        auto* group = new cssFormation(p->iPlayerId, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                       std::vector<cssBodyTransform*>{leader, member}, 0);
        group->iFormationUsageType = c.state;
        Order(group).iTypeBuilt = kRoleAttack;
        Order(group).iAction = c.retreating ? kAIRetreat : kAIMainForce;
        p->vAddBodyTransform(group);
        if (c.busy) group->prGiveMission(MISSION_REACH, goal, goal);
        ASSERT_EQ(leader->prGetParent(0), group) << c.name;
        ASSERT_FALSE(cssBodyTransform::bIsFree(leader)) << c.name << ": a member is busy";
        ASSERT_EQ(cssBodyTransform::bIsFree(group), !c.busy) << c.name;
        p->prAIState->prMainForceLeader.vSet(leader);

        p->vAIMainForceAttack();
        EXPECT_EQ(nav.made.size(), c.sent ? 1u : 0u) << c.name;
        EXPECT_EQ(group->prFindCommand(COMMAND_REACH_NAVPOINT) != nullptr, c.sent) << c.name;
        for (cssBodyTransform* b : std::initializer_list<cssBodyTransform*>{leader, member, group}) b->bDestroy(true);
        p->prAIState->prMainForceLeader.vReset();
    }
}

// A leader destroyed with no armed attack ship near where it fell leaves
// the main force without one: an attack ship farther off, a nearer one of
// another role or without weapons, is not named, and busy ships that
// already have their roles are not named on later ticks either (only an
// idle ship adopted without a role, or an armed attack unit waiting in a
// builder's hangar, becomes a new leader).
TEST_F(AITick, ALeaderFallenFarFromItsForceLeavesItLeaderless) {
    p->vAITick();
    cssShip* leader = Fighter(*p, D3DVECTOR(0, 0, 0));
    cssShip* far = Fighter(*p, D3DVECTOR(3200, 0, 0));  // 1.024e7: just beyond reach
    cssShip* otherRole = Fighter(*p, D3DVECTOR(100, 0, 0));
    cssShip* unarmed = Ship(*p, hauler, D3DVECTOR(200, 0, 0));
    Order(leader).iTypeBuilt = Order(far).iTypeBuilt = Order(unarmed).iTypeBuilt = kRoleAttack;
    Order(otherRole).iTypeBuilt = kRoleGuard;
    for (cssShip* s : {leader, far, otherRole, unarmed}) {
        cssShip* to = s == far ? otherRole : far;
        s->prGiveMission(MISSION_REACH, to, to);
    }
    p->prAIState->prMainForceLeader.vSet(leader);
    leader->bDestroy(true);
    p->vAITick();
    EXPECT_EQ(p->prAIState->prMainForceLeader.pGet(), nullptr);
    p->vAITick();
    EXPECT_EQ(p->prAIState->prMainForceLeader.pGet(), nullptr) << "busy attack ships are never named later";
}

// The artillery waits for its countdown, holds while a unit is away from its
// point, and a base that covers every point the draw can give ends the
// round instead of holding the tick.
TEST_F(AITick, ArtilleryIsBoundedByACoveringBase) {
    NavRecorder nav;
    qel::Installed<AIReactionServices>::Scope navScope(&nav);
    p->prAIState = std::make_unique<stcAIState>();
    stcAIState& ai = *p->prAIState;
    ai.fPatrolRadius = 1000.0f;
    cssShip* gun = Ship(*p, armed.destroyer, D3DVECTOR(0, 0, 0), &armed.destroyerModel);
    Order(gun).iTypeBuilt = kRoleArtil;
    cssShip* base = Ship(*p, hauler, D3DVECTOR(0, 0, 0));
    p->prShips.bRemove(base);
    p->prBases.vPush(base);

    base->fRadiusMax = 100000.0f;  // covers the whole draw
    ai.iActiveArtil = 1;
    p->vAIDeployArtillery();
    EXPECT_TRUE(nav.points.empty());
    EXPECT_EQ(ai.iActiveArtil, kArtilleryTicks);

    p->vAIDeployArtillery();  // counting down
    EXPECT_EQ(ai.iActiveArtil, kArtilleryTicks - 1);

    base->fRadiusMax = 10.0f;
    ai.iActiveArtil = 0;
    p->vAIDeployArtillery();
    ASSERT_EQ(nav.points.size(), 1u);
    EXPECT_LE(std::fabs(nav.points[0].x), 3000.0f);

    // A unit away from its point holds the deployment.
    gun->TranslationVector = D3DVECTOR(6000, 0, 0);
    nav.points.clear();
    ai.iActiveArtil = 0;
    p->vAIDeployArtillery();
    EXPECT_TRUE(nav.points.empty());
    EXPECT_EQ(ai.iActiveArtil, kArtilleryTicks);
}

// The artillery moves at its slowest capital gun's pace; a loose artillery
// fighter is neither sent nor counted.
TEST_F(AITick, TheArtilleryKeepsToItsSlowestGun) {
    NavPointMaker nav(world);
    p->prAIState = std::make_unique<stcAIState>();
    p->prAIState->fPatrolRadius = 1000.0f;
    struct Gun {
        bool capital;
        float x, speed, accel;
    } guns[] = {{true, 0.0f, 100.0f, 1.0f}, {true, 100.0f, 60.0f, 0.5f}, {false, 200.0f, 10.0f, 0.1f}};
    std::vector<cssShip*> ships;
    for (const Gun& g : guns) {
        cssShip* s = g.capital ? Ship(*p, armed.destroyer, D3DVECTOR(g.x, 0, 0), &armed.destroyerModel)
                               : Fighter(*p, D3DVECTOR(g.x, 0, 0));
        Order(s).iTypeBuilt = kRoleArtil;
        s->fTranslationSpeedMax = g.speed;
        s->fTranslationAccelMax = g.accel;
        ships.push_back(s);
    }
    p->prAIState->iActiveArtil = 0;
    p->vAIDeployArtillery();
    ASSERT_EQ(nav.made.size(), 2u);
    for (size_t i = 0; i < ships.size(); ++i) {
        auto* move = dynamic_cast<cssCommandMove*>(ships[i]->prFindCommand(COMMAND_REACH_NAVPOINT));
        ASSERT_EQ(move != nullptr, guns[i].capital) << i;
        if (!move) continue;
        EXPECT_FLOAT_EQ(move->fMaxSpeed, 60.0f) << i;
        EXPECT_FLOAT_EQ(move->fMaxAccel, 0.5f) << i;
    }
}

// Taunting: an enemy at exactly the taunt factor of the own strength is
// taunted by the idle attack ships; a little stronger, none is.
TEST_F(AITick, TauntingPicksAnEnemyAtMostATenthAsStrong) {
    p->prAIState = std::make_unique<stcAIState>();
    vWorth(armed.fighter, 100);
    vWorth(hauler, 10);
    cssShip* taunter = Fighter(*p, D3DVECTOR(0, 0, 0));
    Order(taunter).iTypeBuilt = kRoleAttack;
    cssShip* enemy = Ship(P(1), hauler, D3DVECTOR(0, 0, 90000));
    struct Case {
        int enemyWorth;
        bool taunted;
    };
    for (const Case& c : {Case{10, true}, Case{11, false}}) {
        vWorth(hauler, c.enemyWorth);
        Order(taunter).iAction = kAINone;
        Order(taunter).iEnemy = 0;
        p->vAITaunt();
        EXPECT_EQ(Order(taunter).iAction == kAITaunt, c.taunted) << c.enemyWorth;
        EXPECT_EQ(Order(taunter).iEnemy, c.taunted ? 1 : 0) << c.enemyWorth;
    }
    (void)enemy;
    // Only on multiples of the taunt period.
    tick.iTick = 1;
    Order(taunter).iAction = kAINone;
    vWorth(hauler, 10);
    p->vAITaunt();
    EXPECT_EQ(Order(taunter).iAction, kAINone);
}

// The first type of ship is sent whatever the budget: with a taunt factor
// above 1 a victim as strong as the player or stronger leaves no budget,
// and the idle attack fighters still go.
TEST_F(AITick, TauntingSendsTheFirstTypeEvenWithNoBudgetLeft) {
    p->prAIState = std::make_unique<stcAIState>();
    personality.fTauntFactor = 2.0f;
    vWorth(armed.fighter, 100);
    cssShip* taunter = Fighter(*p, D3DVECTOR(0, 0, 0));
    Order(taunter).iTypeBuilt = kRoleAttack;
    Ship(P(1), hauler, D3DVECTOR(0, 0, 90000));
    for (int enemyWorth : {100, 150}) {
        vWorth(hauler, enemyWorth);
        Order(taunter).iAction = kAINone;
        Order(taunter).iEnemy = 0;
        p->vAITaunt();
        EXPECT_EQ(Order(taunter).iAction, kAITaunt) << enemyWorth;
        EXPECT_EQ(Order(taunter).iEnemy, 1) << enemyWorth;
    }
}

// Regrouping, every 250 ticks: in a formation standing near its gather
// point, each member of another unit type than its leader is swapped for a
// ship of the leader's type and role near its own gather point: a free ship
// outside any formation joins and the member leaves for a point ahead of
// it; a ship of another mixed formation trades places with it; a ship of a
// uniform formation, a busy one, one of another role or far from its point
// is passed over. The member that comes to stand at the swapped member's
// place is examined next.
TEST_F(AITick, RegroupingSwapsOddMembersForShipsOfTheLeadersType) {
    NavPointMaker nav(world);
    personality.fGatherDistance = 5000.0f;
    p->bCanBuild = 1;
    TestUnitType& D = armed.destroyer;
    TestUnitType& F = armed.fighter;
    enum Where { kFree, kBusy, kFar, kOtherRole, kMixed, kUniform, kInF };
    struct Case {
        const char* name;
        std::vector<TestUnitType*> members;  // of F: member 0 the leader
        std::vector<Where> candidates;       // destroyers of the player
        bool formationFar;                   // F's leader far from its point
        int state;                           // F's formation state
        // Expected: per member of F after the round, whether it left; per
        // candidate, whether it was sent to join F.
        std::vector<bool> left;
        std::vector<bool> joined;
    } cases[] = {
        {"a free ship swaps in", {&D, &F, &D}, {kFree}, false, 3, {false, true, false}, {true}},
        {"a mixed formation trades", {&D, &F}, {kMixed}, false, 3, {false, true}, {true}},
        {"a uniform formation keeps its ship", {&D, &F}, {kUniform}, false, 3, {false, false}, {false}},
        {"a busy ship stays", {&D, &F}, {kBusy}, false, 3, {false, false}, {false}},
        {"a ship far from its point stays", {&D, &F}, {kFar}, false, 3, {false, false}, {false}},
        {"a ship of another role stays", {&D, &F}, {kOtherRole}, false, 3, {false, false}, {false}},
        // The ship list is walked from the ship filed last.
        {"the first fitting ship of the list is taken", {&D, &F}, {kFree, kFree, kBusy}, false, 3, {false, true},
         {false, true, false}},
        {"the next member is examined after a swap", {&D, &F, &F}, {kFree, kFree}, false, 3,
         {false, true, true}, {true, true}},
        {"a formation far from its point is left", {&D, &F}, {kFree}, true, 3, {false, false}, {false}},
        {"a formation not yet formed is left", {&D, &F}, {kFree}, false, 2, {false, false}, {false}},
        {"a uniform formation has nothing to swap", {&D, &D}, {kFree}, false, 3, {false, false}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.vClear();
        nav.made.clear();
        p->prAIState = std::make_unique<stcAIState>();
        stcAIState& ai = *p->prAIState;
        // The attack role's points: 3 for fighters, 5 for capital ships.
        ai.rMainForceLocation[3] = ai.rMainForceLocation[5] = D3DVECTOR(0, 0, 0);
        const D3DVECTOR base = c.formationFar ? D3DVECTOR(0, 0, 20000) : D3DVECTOR(0, 0, 0);
        std::vector<cssBodyTransform*> members;
        for (size_t k = 0; k < c.members.size(); ++k) {
            TestUnitType* t = c.members[k];
            cssShip* s = Ship(*p, *t, base + D3DVECTOR(200.0f * static_cast<float>(k), 0, 0),
                              t == &D ? &armed.destroyerModel : &armed.fighterModel);
            Order(s).iTypeBuilt = kRoleAttack;
            members.push_back(s);
        }
        auto* group = new cssFormation(p->iPlayerId, FORMATION_ARROW, base, base + D3DVECTOR(0, 0, 1), members, 0);
        group->iFormationUsageType = c.state;
        group->pComputer->iDoctrine = 3;
        Order(group).iTypeBuilt = kRoleAttack;
        p->vAddBodyTransform(group);
        std::vector<cssShip*> candidates;
        std::vector<cssFormation*> others;
        for (size_t k = 0; k < c.candidates.size(); ++k) {
            const Where w = c.candidates[k];
            const D3DVECTOR at = w == kFar ? D3DVECTOR(-6000, 0, 0) : D3DVECTOR(-1000.0f - 300.0f * k, 0, 500);
            cssShip* s = Ship(*p, D, at, &armed.destroyerModel);
            Order(s).iTypeBuilt = w == kOtherRole ? kRolePatrol : kRoleAttack;
            if (w == kBusy) s->prGiveMission(MISSION_REACH, group, group);
            if (w == kMixed || w == kUniform) {
                cssShip* mate = Ship(*p, w == kMixed ? F : D, at + D3DVECTOR(0, 0, 200),
                                     w == kMixed ? &armed.fighterModel : &armed.destroyerModel);
                Order(mate).iTypeBuilt = kRoleAttack;
                auto* q = new cssFormation(p->iPlayerId, FORMATION_ARROW, at, at + D3DVECTOR(0, 0, 1),
                                           std::vector<cssBodyTransform*>{mate, s}, 0);
                q->iFormationUsageType = 1;  // not examined itself
                q->pComputer->iDoctrine = 5;
                p->vAddBodyTransform(q);
                others.push_back(q);
            }
            candidates.push_back(s);
        }
        ASSERT_EQ(members[0]->prGetParent(0), group);
        ASSERT_TRUE(cssBodyTransform::bIsInSpecialFormation(members[0]));

        ai.iEvaluateFormations = 0;
        p->vAIRegroupFormations();
        EXPECT_EQ(ai.iEvaluateFormations, kFormationRegroupTicks);
        int leaving = 0;
        for (size_t k = 0; k < members.size(); ++k) {
            SCOPED_TRACE(k);
            const bool left = members[k]->prGetParent(0) != group;
            EXPECT_EQ(left, c.left[k]);
            if (!left) continue;
            if (others.empty()) {
                // Out of the formation, on its way to a point ahead of it.
                ++leaving;
                EXPECT_NE(members[k]->prFindMission(MISSION_REACHNAVPOINT), nullptr);
            } else {
                // Into the other formation, under that formation's doctrine.
                EXPECT_EQ(pJoiningInto(members[k]), others[0]);
                EXPECT_EQ(members[k]->pComputer->iDoctrine, 5);
            }
        }
        EXPECT_EQ(static_cast<int>(nav.made.size()), leaving);
        for (size_t k = 0; k < candidates.size(); ++k) {
            SCOPED_TRACE(k);
            const bool joined = pJoiningInto(candidates[k]) == group;
            EXPECT_EQ(joined, c.joined[k]);
            if (joined) {
                EXPECT_EQ(candidates[k]->pComputer->iDoctrine, 3);
            }
        }
    }
}

// The regrouping counts down: it looks at the formations when the count
// has run out, then waits 250 ticks; a player that may not build never
// regroups.
TEST_F(AITick, RegroupingWaitsForItsCountdown) {
    NavPointMaker nav(world);
    p->prAIState = std::make_unique<stcAIState>();
    stcAIState& ai = *p->prAIState;
    cssShip* leader = Ship(*p, armed.destroyer, D3DVECTOR(0, 0, 0), &armed.destroyerModel);
    cssShip* odd = Ship(*p, armed.fighter, D3DVECTOR(200, 0, 0), &armed.fighterModel);
    cssShip* free = Ship(*p, armed.destroyer, D3DVECTOR(-1000, 0, 0), &armed.destroyerModel);
    for (cssShip* s : {leader, odd, free}) Order(s).iTypeBuilt = kRoleAttack;
    auto* group = new cssFormation(p->iPlayerId, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                   std::vector<cssBodyTransform*>{leader, odd}, 0);
    group->iFormationUsageType = 3;
    p->vAddBodyTransform(group);
    p->bCanBuild = 0;
    ai.iEvaluateFormations = 0;
    p->vAIRegroupFormations();
    EXPECT_EQ(ai.iEvaluateFormations, 0) << "no count without building";
    EXPECT_EQ(odd->prGetParent(0), group);
    p->bCanBuild = 1;
    const struct {
        int before, after;
        bool swapped;
    } steps[] = {{2, 1, false}, {1, 0, false}, {0, kFormationRegroupTicks, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.before);
        ai.iEvaluateFormations = step.before;
        p->vAIRegroupFormations();
        EXPECT_EQ(ai.iEvaluateFormations, step.after);
        EXPECT_EQ(odd->prGetParent(0) != group, step.swapped);
    }
}

// Forming groups at a builder: four units of the patrol role wait in its
// hangar with a patrol size of 3 to 5; a patrol formation is made and takes
// three of them, the fourth waits, and the next size is to be drawn.
// Attack, strike, artillery and taunt units take their order kinds.
// The units waiting at a builder are those in its hangars, the parkings
// outside it that its sub-system keeps: a launched unit glides out into one
// and is idle there. A unit on a plot behind the doors is docked, not idle,
// and no group takes it.
TEST_F(AITick, APatrolGroupFormsFromTheUnitsWaitingAtABuilder) {
    vCreateFormationDefinitions();
    p->prAIState = std::make_unique<stcAIState>();
    stcAIState& ai = *p->prAIState;
    ai.aiGroupSize[kGroupPatrol] = 5;
    ai.aiGroupSize[kGroupGuard] = 5;
    cssBodyModel carrierModel = CarrierModel(CarrierSpecOf(0, 0, 1, 1, 1));
    cssBodyDoor door(&carrierModel, 0, "carrier");
    cssShip* builder = nullptr;
    cssFormation* hangar = BuilderHangar(door, &builder);
    ASSERT_NE(hangar, nullptr);
    cssFixedFormation* plot = door.pGetPlotFormation(0, 0);
    ASSERT_EQ(hangar->iFormationUsageType, 1) << "a hangar is a parking at rest";
    ASSERT_GE(plot->iFormationUsageType, 3) << "a plot behind the doors docks";
    std::vector<cssShip*> patrol, others;
    const int roles[] = {kRoleAttack, kRoleStrike, kRoleArtil, kRoleTaunt};
    for (int i = 0; i < 4; ++i) {
        cssShip* u = Fighter(*p, D3DVECTOR(10.0f * static_cast<float>(i), 0, 0));
        Order(u).iTypeBuilt = kRolePatrol;
        hangar->bAddMember(u);
        patrol.push_back(u);
        cssShip* o = Fighter(*p, D3DVECTOR(10.0f * static_cast<float>(i), 50, 0));
        Order(o).iTypeBuilt = roles[i];
        hangar->bAddMember(o);
        others.push_back(o);
    }
    // Two more patrol units docked on the plot: with them the patrol count
    // would reach the maximum of five, and the group would take five.
    std::vector<cssShip*> docked;
    for (int i = 0; i < 2; ++i) {
        cssShip* d = Fighter(*p, D3DVECTOR(10.0f * static_cast<float>(i), -50, 0));
        Order(d).iTypeBuilt = kRolePatrol;
        plot->bAddMember(d);
        docked.push_back(d);
        ASSERT_FALSE(cssBodyTransform::bIsFree(d)) << "a docked unit is not idle";
    }
    for (cssShip* u : patrol) ASSERT_TRUE(cssBodyTransform::bIsFree(u)) << "units in a hangar wait idle";
    const int formationsBefore = p->prFormations.iCount();
    p->aiDefaultFormation[5] = FORMATION_ARROW;
    p->vAIFormGroups(builder);

    ASSERT_EQ(p->prFormations.iCount(), formationsBefore + 1) << "one patrol, no guard group";
    cssBodyTransform* f = p->prFormations.Snapshot().front();
    ASSERT_TRUE(f->pComputer && f->pComputer->pAIOrder);
    EXPECT_EQ(f->pComputer->pAIOrder->iTypeBuilt, kRolePatrol);
    EXPECT_EQ(f->pComputer->pAIOrder->iAction, kAIPatrol);
    EXPECT_EQ(f->pComputer->iDoctrine, 3);
    // The taken units left the hangar for the new formation (joined, or on
    // their way with the join order).
    int joining = 0;
    for (cssShip* u : patrol) {
        if (u->prGetParent(0) != f && !u->prFindMission(MISSION_JOINFORMATION)) continue;
        ++joining;
        EXPECT_EQ(u->pComputer->iDoctrine, 3);
        const auto& parked = hangar->pGetMembers();
        EXPECT_EQ(std::count(parked.begin(), parked.end(), u), 0) << "released from the hangar";
    }
    EXPECT_EQ(joining, 3) << "the patrol minimum, of the four in the hangar";
    for (cssShip* d : docked) {
        EXPECT_EQ(d->prGetParent(0), plot) << "the docked units stay on their plot";
        EXPECT_FALSE(d->prFindMission(MISSION_JOINFORMATION));
    }
    EXPECT_EQ(ai.aiGroupSize[kGroupPatrol], 0) << "the next size is drawn anew";
    EXPECT_EQ(ai.aiGroupSize[kGroupGuard], 4) << "below the guard maximum the size is the minimum";
    const int actions[] = {kAIMainForce, kAIStrike, kAIArtil, kAITaunt};
    const int doctrines[] = {1, 1, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Order(others[static_cast<size_t>(i)]).iAction, actions[i]) << i;
        EXPECT_EQ(others[static_cast<size_t>(i)]->pComputer->iDoctrine, doctrines[i]) << i;
    }
    EXPECT_EQ(ai.prMainForceLeader.pGet(), others[0]) << "an armed attack unit in a hangar leads";
    for (cssShip* u : patrol) hangar->bRemoveMember(u);
    for (cssShip* o : others) hangar->bRemoveMember(o);
    for (cssShip* d : docked) plot->bRemoveMember(d);
    builder->pDoor = nullptr;
}

// A patrol group forms only with a size to fill: a size entry used up by
// an earlier builder in the same tick (the units waiting reach the maximum,
// so the entry is not set to the minimum again) and a minimum of 0 form
// nothing, where an empty formation would be made at every visit.
TEST_F(AITick, AGroupSizeOfZeroFormsNoGroup) {
    vCreateFormationDefinitions();
    p->aiDefaultFormation[5] = FORMATION_ARROW;
    cssBodyModel carrierModel = CarrierModel(CarrierSpecOf(0, 0, 1, 1, 1));
    cssBodyDoor door(&carrierModel, 0, "carrier");
    cssShip* builder = nullptr;
    cssFormation* hangar = BuilderHangar(door, &builder);
    ASSERT_NE(hangar, nullptr);
    const int savedMin = personality.iPatrolMin, savedMax = personality.iPatrolMax;
    struct Case {
        const char* what;
        int min, max, entry, units;
        int formed, joining;
    } cases[] = {
        {"a size used up this tick", 3, 4, 0, 4, 0, 0},
        {"a minimum of 0", 0, 5, 5, 2, 0, 0},
        {"a size to fill", 3, 5, 5, 4, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->prAIState = std::make_unique<stcAIState>();
        p->prAIState->aiGroupSize[kGroupPatrol] = c.entry;
        p->prAIState->aiGroupSize[kGroupGuard] = 5;
        personality.iPatrolMin = c.min;
        personality.iPatrolMax = c.max;
        std::vector<cssShip*> units;
        for (int i = 0; i < c.units; ++i) {
            cssShip* u = Fighter(*p, D3DVECTOR(10.0f * static_cast<float>(i), 0, 0));
            Order(u).iTypeBuilt = kRolePatrol;
            hangar->bAddMember(u);
            units.push_back(u);
        }
        const int before = p->prFormations.iCount();
        p->vAIFormGroups(builder);
        EXPECT_EQ(p->prFormations.iCount(), before + c.formed);
        int joining = 0;
        for (cssShip* u : units) joining += u->prFindMission(MISSION_JOINFORMATION) ? 1 : 0;
        EXPECT_EQ(joining, c.joining);
        for (cssShip* u : units) {
            hangar->bRemoveMember(u);
            u->bDestroy(true);
        }
        for (cssBodyTransform* f : p->prFormations.Snapshot()) f->bDestroy(true);
    }
    personality.iPatrolMin = savedMin;
    personality.iPatrolMax = savedMax;
    builder->pDoor = nullptr;
}

// A guard fighter launched from its spaceport by the bays glides out into
// the spaceport's hangar and waits there for its group, though an enemy
// stands within reach: its doctrine may send it against the enemy (and it
// comes back to wait), but the hangar is no group for it to split from.
// (Split from it, the fighter found no group of its role and was sent
// home, left its bay again at once as an idle ship, and went in and out
// for as long as the enemy stayed.)
TEST_F(AITick, ALaunchedFighterWaitsInItsSpaceportsHangarWhileAnEnemyIsNear) {
    vCreateFormationDefinitions();
    g_Simulation.bFastDocking = 1;
    TestUnitType spaceport{STRUCTURE, SPACEPORT, 3000.0f, 10.0f, 0.0f, 0.0f, 100.0f};
    cssBodyModel portModel = CarrierModel(CarrierSpecOf(1, 0, 1, 2, 4));
    struct Case {
        const char* what;
        int doctrine;
        bool attacks;
    } cases[] = {{"aggressive", DOCTRINE_AGGRESSIVE, true},
                 {"guarding its anchor", 1, true},
                 {"weighing the odds", 3, true},
                 {"falling back", 4, false},
                 {"evasive", DOCTRINE_EVASIVE, false}};
    for (const Case& c : cases) {
        cssShip* port = Ship(*p, spaceport, D3DVECTOR(0, 0, 0), &portModel);
        ASSERT_NE(port->pDoor, nullptr);
        port->pDoor->vInitBodyDoors(port);
        port->pComputer->fUpgradeProgress = 1.0f;
        // An unarmed enemy beyond the hangar, seen by both sides.
        cssShip* enemy = Ship(P(1), threat, D3DVECTOR(0, 0, 2000));
        BodyHandle unit;
        unit.vSet(p->prLaunchUnit(&armed.fighterModel, &armed.fighter.type, port, 0, 0));
        ASSERT_NE(unit.pGet(), nullptr) << c.what;
        for (cssBodyTransform* b : {static_cast<cssBodyTransform*>(port), static_cast<cssBodyTransform*>(enemy),
                                    unit.pGet()})
            b->iFogowar = 0xFFFFFFFFu;
        Order(unit.pGet()).iTypeBuilt = kRoleGuard;
        unit.pGet()->pComputer->iDoctrine = c.doctrine;
        ASSERT_TRUE(port->pSubSystem && !port->pSubSystem->ppExternalParkings.empty()) << c.what;
        std::vector<cssFormation*> hangars;
        for (const auto& h : port->pSubSystem->ppExternalParkings) hangars.push_back(h.get());
        auto waits = [&hangars](cssBodyTransform* b) {
            const auto* parent = dynamic_cast<const cssFormation*>(b->prGetParent(0));
            return parent && std::find(hangars.begin(), hangars.end(), parent) != hangars.end();
        };
        int out = -1, docking = 0, attacking = 0;
        for (int t = 0; t < 1500 && bLivingBody(unit.pGet()); ++t) {
            world.vTick();
            cssBodyTransform* u = unit.pGet();
            if (!bLivingBody(u)) break;
            if (out < 0 && waits(u)) out = t;
            if (out < 0) continue;
            if (u->prFindMission(MISSION_FAST_DOCK)) ++docking;
            if (u->prFindMission(MISSION_ATTACK)) ++attacking;
            EXPECT_FALSE(u->prGetParent(0) && !waits(u)) << c.what << ": taken into a group at tick " << t;
        }
        ASSERT_GE(out, 0) << c.what << ": the fighter never reached the hangar";
        EXPECT_EQ(docking, 0) << c.what << ": sent back into its bay";
        EXPECT_EQ(attacking > 0, c.attacks) << c.what;
        EXPECT_TRUE(bLivingBody(unit.pGet()) && waits(unit.pGet())) << c.what << ": it waits in the hangar";
        world.vClear();
    }
}

// Looking over the units that wait in a builder's hangars, as every tick
// does at every builder, allocates nothing once the tick's buffers have
// grown, though too few wait to form a group.
TEST_F(AITick, LookingOverABuildersHangarsAllocatesNothing) {
    if (!bCountsAllocations) GTEST_SKIP() << "the sanitizer build keeps its own allocation functions";
    vCreateFormationDefinitions();
    p->prAIState = std::make_unique<stcAIState>();
    p->prAIState->aiGroupSize[kGroupPatrol] = 5;
    p->prAIState->aiGroupSize[kGroupGuard] = 5;
    cssBodyModel carrierModel = CarrierModel(CarrierSpecOf(0, 0, 2, 1, 1));
    cssBodyDoor door(&carrierModel, 0, "carrier");
    cssShip* builder = Ship(*p, hauler, D3DVECTOR(0, 0, 0));
    builder->pDoor = &door;
    builder->vBindSubSystem();
    ASSERT_TRUE(builder->pSubSystem && builder->pSubSystem->ppExternalParkings.size() >= 2u);
    cssFormation* hangar = builder->pSubSystem->ppExternalParkings.front().get();
    cssShip* waiting = Fighter(*p, D3DVECTOR(10, 0, 0));
    Order(waiting).iTypeBuilt = kRolePatrol;
    hangar->bAddMember(waiting);
    const int formationsBefore = p->prFormations.iCount();
    for (int t = 0; t < 3; ++t) p->vAIFormGroups(builder);
    int64_t allocations = 0;
    {
        AllocationCount count;
        for (int t = 0; t < 100; ++t) p->vAIFormGroups(builder);
        allocations = count.iCount();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(p->prFormations.iCount(), formationsBefore) << "one waiting unit forms no group";
    hangar->bRemoveMember(waiting);
    builder->pDoor = nullptr;
}

// Once its buffers have grown, a computer player's tick allocates nothing:
// adopted ships, the enemies' mix, the regrouping at its
// period and the human player's walk included, and so do the body searches
// the units of both players make in it.
TEST_F(AITick, ASteadyTickAllocatesNothing) {
    if (!bCountsAllocations) GTEST_SKIP() << "the sanitizer build keeps its own allocation functions";
    vWorth(armed.fighter, 10);
    for (int i = 0; i < 6; ++i) Fighter(*p, D3DVECTOR(100.0f * static_cast<float>(i), 0, 0));
    for (int i = 0; i < 4; ++i) Fighter(P(1), D3DVECTOR(100.0f * static_cast<float>(i), 0, 90000));
    Order(P(1).prShips.Snapshot().front());  // a human player's ship with an AI order
    // A base of each player for the searches to walk.
    for (int i = 0; i < 2; ++i) {
        cssShip* base = Ship(P(i), hauler, D3DVECTOR(0, 5000, 90000.0f * static_cast<float>(i)));
        P(i).prShips.bRemove(base);
        P(i).prBases.vPush(base);
    }
    tick.bodies = {};
    for (cssBodyTransform* b : p->prShips.Snapshot()) tick.bodies.push_back(b);
    std::vector<cssBodyTransform*> searchers = {p->prShips.Snapshot().front(), P(1).prShips.Snapshot().front()};
    int found = 0;
    auto both = [&] {
        ++tick.iTick;
        p->vAITick();
        P(1).vAITick();
        for (int i = 0; i < 2; ++i) {
            cssPlayer& owner = P(i);
            cssBodyTransform* unit = searchers[static_cast<size_t>(i)];
            found += owner.prFindNearestBase(unit, false) != nullptr;
            found += owner.prFindNearestUsableBody(unit) != nullptr;
            found += owner.prFindNearestAsteroid(unit) != nullptr;
            found += owner.prFindHarvestTarget(unit, 2) != nullptr;
            found += owner.prFindNearestForeignAsteroid(unit, false, false, 0.0f, 0.0f, 0.0f, 0.0f) != nullptr;
        }
    };
    for (int t = 0; t < 3; ++t) both();
    p->prAIState->iEvaluateFormations = 0;  // the regrouping runs in the counted ticks
    int64_t allocations = 0;
    {
        AllocationCount count;
        for (int t = 0; t < 300; ++t) both();
        allocations = count.iCount();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(found, 2 * 303) << "each player's unit finds its nearest usable ship, every tick";
    EXPECT_EQ(p->prAIState->iFleetStrength, 60);
    EXPECT_EQ(p->prAIState->aiEnemyUnits[1][0], 4);
}

// The allocations made inside the planning's brackets (the units' own
// behaviour left out).
class PlanningAllocations : public PlanningWatch {
public:
    int64_t iAllocations = 0;
    void vBegin() override { m_Count = std::make_unique<AllocationCount>(); }
    void vEnd() override {
        iAllocations += m_Count->iCount();
        m_Count.reset();
    }

private:
    std::unique_ptr<AllocationCount> m_Count;
};

// Ships forming groups move bodies between a player's lists: its formations
// grow by one after another while its ships stay. The planning's walks have
// room for all of the player's bodies, so neither player's planning
// allocates while they do, though no list held that many formations before.
TEST_F(AITick, ThePlanningAllocatesNothingWhileShipsFormGroups) {
    if (!bCountsAllocations) GTEST_SKIP() << "the sanitizer build keeps its own allocation functions";
    vWorth(armed.fighter, 10);
    constexpr int kShips = 24;
    std::vector<cssShip*> ships;
    for (int i = 0; i < kShips; ++i) ships.push_back(Fighter(*p, D3DVECTOR(1000.0f * static_cast<float>(i), 0, 0)));
    for (int i = 0; i < 4; ++i) Fighter(P(1), D3DVECTOR(100.0f * static_cast<float>(i), 0, 90000));
    auto both = [&] {
        ++tick.iTick;
        p->vAITick();
        P(1).vAITick();
    };
    for (int t = 0; t < 3; ++t) both();
    ASSERT_EQ(p->prFormations.iCount(), 0);
    PlanningAllocations watch;
    qel::Installed<PlanningWatch>::Scope watchScope{&watch};
    for (cssShip* s : ships) {
        auto* group = new cssFormation(p->iPlayerId, FORMATION_ARROW, s->TranslationVector,
                                       s->TranslationVector + D3DVECTOR(0, 0, 1), std::vector<cssBodyTransform*>{s}, 0);
        p->vAddBodyTransform(group);
        both();
    }
    EXPECT_EQ(p->prFormations.iCount(), kShips);
    EXPECT_EQ(watch.iAllocations, 0);
    EXPECT_EQ(p->prAIState->aiEnemyUnits[1][0], 4) << "the planning ran";
}

// The gather points lie along the line from the world's middle through the
// builder: inward, or outward when the inward point lies in a body.
TEST(AIGatherPoints, PointsLieAlongTheLineThroughTheBuilder) {
    D3DVECTOR points[8] = {};
    vPlaceGatherPoints(points, D3DVECTOR(100000, 0, 0), 100.0f, 5000.0f, false);
    EXPECT_FLOAT_EQ(points[3].x, 100000.0f - (11000.0f + 400.0f));
    EXPECT_FLOAT_EQ(points[5].x, 100000.0f - (16500.0f + 400.0f));
    EXPECT_FLOAT_EQ(points[6].x, 100000.0f - 400.0f);
    vPlaceGatherPoints(points, D3DVECTOR(0, 0, -1000), 10.0f, 5000.0f, true);
    EXPECT_FLOAT_EQ(points[3].z, -1000.0f - 11040.0f);
    EXPECT_FLOAT_EQ(points[3].x, 0.0f);
    // A builder at the middle: the direction is the zero point itself.
    vPlaceGatherPoints(points, D3DVECTOR(0, 0, 0), 10.0f, 5000.0f, true);
    EXPECT_FLOAT_EQ(points[5].x, 0.0f);
}

TEST(AIRoles, RolesAndQueuedOrdersAreCounted) {
    int counters[8] = {};
    BuildOrder waiting, started;
    waiting.iTypeToBuild = kRoleGuard;
    started.iTypeToBuild = kRoleGuard;
    started.fTime = 1.0f;
    CountQueuedRoles(waiting, counters);
    CountQueuedRoles(started, counters);
    BuildOrder noRole;
    noRole.iTypeToBuild = -1;
    CountQueuedRoles(noRole, counters);
    EXPECT_EQ(counters[0], 2);
    EXPECT_EQ(counters[kRoleGuard], 1);
    EXPECT_STREQ(pAIOrderKindName(kAIConverge), "CONVERGE FOR ATTACK");
    EXPECT_STREQ(pAIOrderKindName(kAIMiningSupport), "MINING SUPPORT");
    EXPECT_STREQ(pAIOrderKindName(21), "");
}

}  // namespace
