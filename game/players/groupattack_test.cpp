// Group attacks: the group size from the combat table and the doctrine
// table, the uniform split of mixed formations, the cut of large formations,
// the targets each group starts on and the mission each kind of body gets.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/behaviour/attack.h"
#include "game/behaviour/joinformation.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/players/groupattack.h"
#include "game/players/playerservices.h"
#include "game/tables/combat.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/worldharness.h"

namespace {

// A world of two players: armed fighters and destroyers and unarmed
// haulers for player 0, targets of player 1. The group settings and the
// combat cells it writes are put back afterwards.
struct GroupAttackWorld {
    WorldHarness world{2};
    ArmedTypes armed;
    TestUnitType hauler{1, 57, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    TestUnitType enemy{SHIP_FIGHTER, 76, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    cssBodyModel plain;
    DebugSettings savedDebug = g_Settings.Debug;
    std::vector<int32_t> savedCombat{g_aiCombatTable, g_aiCombatTable + kTypePairCells};
    float values[kGroupAttackDoctrines] = {3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f};

    GroupAttackWorld() {
        vCreateFormationDefinitions();
        plain.name = "ship";
        plain.fRadius = 10.0f;
        armed.fighter.type.iIndex = 1;
        armed.destroyer.type.iIndex = 2;
        hauler.type.iIndex = 3;
        enemy.type.iIndex = 4;
        g_Simulation.iAttackInGroup = 3;
        g_Simulation.iMaxAttackGroup = 6;
        g_Simulation.bUseGroupAttack = 1;
    }
    ~GroupAttackWorld() {
        world.vClear();
        g_Settings.Debug = savedDebug;
        std::copy(savedCombat.begin(), savedCombat.end(), g_aiCombatTable);
    }
    // The combat value of the enemy type against an attacker type.
    void vSetCombat(const TestUnitType& attacker, int32_t value) {
        g_aiCombatTable[uTypePairCell(enemy.type.iCategory, enemy.type.iIndex, attacker.type.iCategory,
                                      attacker.type.iIndex)] = value;
    }
    cssShip* pFighter(float x) {
        return world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, D3DVECTOR(x, 0, 0), D3DVECTOR(x, 0, 1));
    }
    cssShip* pDestroyer(float x) {
        return world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, D3DVECTOR(x, 0, 0),
                              D3DVECTOR(x, 0, 1));
    }
    cssShip* pHauler(float x) {
        return world.pAddShip(&plain, &hauler.type, 0, D3DVECTOR(x, 0, 0), D3DVECTOR(x, 0, 1));
    }
    std::vector<cssBodyTransform*> Targets(int n) {
        std::vector<cssBodyTransform*> out;
        for (int i = 0; i < n; ++i) {
            const D3DVECTOR at(100.0f * static_cast<float>(i), 0.0f, 4000.0f);
            cssShip* t = world.pAddShip(&plain, &enemy.type, 1, at, at + D3DVECTOR(0, 0, -1));
            t->iFogowar = 0xffffffffu;  // fully detected by every team
            out.push_back(t);
        }
        return out;
    }
    cssFormation* pFormation(const std::vector<cssBodyTransform*>& members) {
        return new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), members, 0);
    }
};

// The attack command of a body's attack mission (null without one).
const cssCommandAttack* pGroupAttackCommand(const cssBodyTransform* b) {
    const cssMission* m = b->prFindMission(MISSION_ATTACK);
    return m ? dynamic_cast<const cssCommandAttack*>(m->prFindCommand(COMMAND_ATTACK)) : nullptr;
}

// The first listed target of a body's attack (null without one).
cssBodyTransform* pFirstListedTarget(const cssBodyTransform* b) {
    const cssCommandAttack* c = pGroupAttackCommand(b);
    return c ? c->prGetTarget(0) : nullptr;
}

// The formations made since a count of the global list was taken.
std::vector<cssFormation*> NewFormations(const std::vector<cssFormation*>& before) {
    std::vector<cssFormation*> out;
    for (cssFormation* f : cssFormation::AllFormations())
        if (std::find(before.begin(), before.end(), f) == before.end()) out.push_back(f);
    // The global list takes new formations at its head: oldest first here.
    std::reverse(out.begin(), out.end());
    return out;
}

TEST(GroupAttack, GroupSizeFollowsCombatValueDoctrineAndSettings) {
    struct Case {
        const char* name;
        int combat, attackInGroup, maxGroup, useGroupAttack;
        float value;
        int expected;
    } cases[] = {
        {"combat 1 x 3", 1, 3, 6, 1, 3.0f, 3},
        {"0.4 x combat 2 is raised to 1", 2, 3, 6, 1, 0.4f, 1},
        {"capped by max_attack_group", 5, 3, 6, 1, 3.0f, 6},
        {"attack_in_group 0 takes the doctrine value alone", 5, 0, 6, 1, 2.0f, 2},
        {"no combat value", 0, 3, 6, 1, 3.0f, 1},
        {"use_group_attack 0", 1, 3, 6, 0, 3.0f, 10000},
        {"a huge value stays within the cap", 1, 3, 6, 1, 1e30f, 6},
        {"-1 stands for attack_in_group", 1, 4, 6, 1, -1.0f, 4},
    };
    for (const Case& c : cases) {
        GroupAttackWorld w;
        g_Simulation.iAttackInGroup = c.attackInGroup;
        g_Simulation.iMaxAttackGroup = c.maxGroup;
        g_Simulation.bUseGroupAttack = c.useGroupAttack;
        w.vSetCombat(w.armed.fighter, c.combat);
        cssShip* a = w.pFighter(0);
        ASSERT_NE(a->pComputer, nullptr);
        a->pComputer->iDoctrine = 2;
        w.values[2] = c.value;
        EXPECT_EQ(iGroupAttackSize({a}, w.Targets(1), w.values), c.expected) << c.name;
    }
}

TEST(GroupAttack, TypesAreTheStrongestTargetAndTheWeakestAttacker) {
    GroupAttackWorld w;
    // Fighters (type 75) and a destroyer (90) attack: the fighter's value counts.
    w.vSetCombat(w.armed.fighter, 2);
    w.vSetCombat(w.armed.destroyer, 1);
    cssShip* d = w.pDestroyer(0);
    cssFormation* f = w.pFormation({w.pFighter(100), w.pFighter(200)});
    EXPECT_EQ(iGroupAttackSize({d, f}, w.Targets(2), w.values), 6);
    // No attacking unit: no group.
    cssFormation* empty = w.pFormation({});
    EXPECT_EQ(iGroupAttackSize({empty}, w.Targets(1), w.values), 0);
}

TEST(GroupAttack, TwelveUnitsInGroupsOfThreeStartOnConsecutiveTargets) {
    GroupAttackWorld w;
    w.vSetCombat(w.armed.fighter, 1);
    std::vector<cssBodyTransform*> ships;
    for (int i = 0; i < 12; ++i) ships.push_back(w.pFighter(100.0f * static_cast<float>(i)));
    const std::vector<cssBodyTransform*> targets = w.Targets(6);
    vDistributeGroupAttack(ships, targets, 0, w.values);
    for (int i = 0; i < 12; ++i) {
        const cssBodyTransform* s = ships[static_cast<size_t>(i)];
        EXPECT_EQ(pFirstListedTarget(s), targets[static_cast<size_t>(i / 3)]) << i;
        const cssCommandAttack* c = pGroupAttackCommand(s);
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(c->iTargetsNbr, 6) << i;
        // The list runs on from the start and wraps round.
        EXPECT_EQ(c->prGetTarget(5), targets[static_cast<size_t>((i / 3 + 5) % 6)]) << i;
    }
}

// The target each attacker starts on, for unit counts, group sizes and
// target counts where the groups share the targets out evenly, unevenly
// and not at all (more groups than targets: every group starts on 0).
TEST(GroupAttack, TheStartTargetsFollowTheGroupsAndTargetCounts) {
    struct Case {
        int units, q, targets;
        std::vector<int> starts;  // per attacker, in order
    };
    const Case cases[] = {
        {12, 3, 6, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}},
        {4, 2, 5, {0, 0, 2, 2}},
        {9, 3, 7, {0, 0, 0, 2, 2, 2, 4, 4, 4}},
        {6, 2, 2, {0, 0, 0, 0, 0, 0}},
        {5, 2, 6, {0, 0, 3, 3, 0}},
        {3, 6, 4, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        GroupAttackWorld w;
        std::fill(std::begin(w.values), std::end(w.values), 1.0f);
        w.vSetCombat(w.armed.fighter, c.q);
        std::vector<cssBodyTransform*> ships;
        for (int i = 0; i < c.units; ++i) ships.push_back(w.pFighter(100.0f * static_cast<float>(i)));
        const std::vector<cssBodyTransform*> targets = w.Targets(c.targets);
        vDistributeGroupAttack(ships, targets, 0, w.values);
        for (int i = 0; i < c.units; ++i)
            EXPECT_EQ(pFirstListedTarget(ships[static_cast<size_t>(i)]),
                      targets[static_cast<size_t>(c.starts[static_cast<size_t>(i)])])
                << c.units << " units, q " << c.q << ", " << c.targets << " targets, attacker " << i;
    }
}

TEST(GroupAttack, AFormationOfSevenInGroupsOfThreeBecomesThreeThreeAndOne) {
    GroupAttackWorld w;
    w.vSetCombat(w.armed.fighter, 1);
    std::vector<cssBodyTransform*> ships;
    for (int i = 0; i < 7; ++i) ships.push_back(w.pFighter(100.0f * static_cast<float>(i)));
    cssFormation* f = w.pFormation(ships);
    f->bKeepMembers = 1;
    const std::vector<cssFormation*> before = cssFormation::AllFormations();
    const std::vector<cssBodyTransform*> targets = w.Targets(2);
    vDistributeGroupAttack({f}, targets, 0, w.values);

    EXPECT_EQ(f->pGetMembers(), std::vector<cssBodyTransform*>(ships.begin(), ships.begin() + 3));
    const std::vector<cssFormation*> made = NewFormations(before);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->gathering, std::vector<cssBodyTransform*>(ships.begin() + 3, ships.begin() + 6));
    EXPECT_EQ(made[1]->gathering, std::vector<cssBodyTransform*>(ships.begin() + 6, ships.end()));
    for (size_t i = 3; i < 7; ++i) {
        EXPECT_EQ(ships[i]->pGetParent(), i < 6 ? made[0] : made[1]) << i;
        EXPECT_NE(ships[i]->prFindMission(MISSION_JOINFORMATION), nullptr) << i;
    }
    // The members that left are the old group's former members.
    ASSERT_EQ(f->OldMembers.size(), 4u);
    EXPECT_EQ(f->OldMembers[0].get(), ships[3]);
    // Two groups over two targets: the groups start on targets 0, 1 and 0.
    const cssFormation* groups[3] = {f, made[0], made[1]};
    const size_t starts[3] = {0, 1, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(groups[k]->bGroupAttack, 1) << k;
        EXPECT_EQ(groups[k]->iFormation, FORMATION_ARROW) << k;
        EXPECT_EQ(pFirstListedTarget(groups[k]), targets[starts[k]]) << k;
        ASSERT_NE(groups[k]->prFindMission(MISSION_ATTACK), nullptr) << k;
        EXPECT_EQ(groups[k]->prFindMission(MISSION_ATTACK)->bFirstUpd, 0) << k;
    }
    EXPECT_EQ(made[0]->bWaitForJoiners, 0);
    // The cut-off bodies stay on their way to their groups, which do not
    // dissolve while they come.
    for (int t = 0; t < 5; ++t) w.world.vTick();
    for (size_t i = 3; i < 7; ++i) EXPECT_NE(ships[i]->prFindMission(MISSION_JOINFORMATION), nullptr) << i;
    EXPECT_FALSE(made[0]->bDestroyed);
    EXPECT_EQ(made[0]->iJoiningCount, 3);
    EXPECT_EQ(made[1]->iJoiningCount, 1);
}

// The interface's selection as the players reach it, kept in order.
class SelectionServices : public PlayerServices {
public:
    std::vector<cssBodyTransform*> selection;
    bool bRemoveFromSelection(cssBodyTransform* body) override {
        auto it = std::find(selection.begin(), selection.end(), body);
        if (it == selection.end()) return false;
        selection.erase(it);
        return true;
    }
};

TEST(GroupAttack, MixedFormationsAreMadeUniformEvenWithoutGroupSizes) {
    GroupAttackWorld w;
    g_Simulation.bUseGroupAttack = 0;
    cssShip* a = w.pFighter(0);
    cssShip* d = w.pDestroyer(100);
    cssShip* b = w.pFighter(200);
    cssShip* h = w.pHauler(300);
    cssShip* loose = w.pFighter(400);
    cssFormation* f = w.pFormation({a, d, b, h});
    // The player has the whole group and another ship selected.
    SelectionServices ui;
    ui.selection = {a, d, b, h, loose};
    qel::Installed<PlayerServices>::Scope uiScope{&ui};
    ASSERT_NE(f->pComputer, nullptr);
    f->pComputer->iDoctrine = 1;
    f->bKeepMembers = 1;
    const std::vector<cssFormation*> before = cssFormation::AllFormations();
    const std::vector<cssBodyTransform*> targets = w.Targets(3);
    vDistributeGroupAttack({f}, targets, 7, w.values);

    // The fighters stay; the destroyer and the hauler leave for a group that
    // is split by type in its turn.
    EXPECT_EQ(f->pGetMembers(), (std::vector<cssBodyTransform*>{a, b}));
    const std::vector<cssFormation*> made = NewFormations(before);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->pGetMembers(), std::vector<cssBodyTransform*>{d});
    EXPECT_EQ(made[1]->pGetMembers(), std::vector<cssBodyTransform*>{h});
    // The origin keeps the two once (its keep-members flag had listed them
    // already); the destroyer's group, split again, lists the hauler.
    ASSERT_EQ(f->OldMembers.size(), 2u);
    EXPECT_EQ(f->OldMembers[0].get(), d);
    EXPECT_EQ(f->OldMembers[1].get(), h);
    ASSERT_EQ(made[0]->OldMembers.size(), 1u);
    EXPECT_EQ(made[0]->OldMembers[0].get(), h);
    for (const cssFormation* g : {f, made[0], made[1]}) {
        const cssMission* m = g->prFindMission(MISSION_ATTACK);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->iMissionSource, 7);
        EXPECT_EQ(g->pComputer->iGetDoctrine(), 1);
    }
    EXPECT_EQ(made[0]->TranslationVector.z, f->TranslationVector.z);
    // The members that left the group left the selection; the rest stay.
    EXPECT_EQ(ui.selection, (std::vector<cssBodyTransform*>{a, b, loose}));
}

// A formation split by unit type stays linked to the one it came from, also
// without the keep-members flag: the members split off are the origin's
// former members, left alone while the origin attacks and called back into
// it once its attack is over. A uniform formation links nothing.
TEST(GroupAttack, ASplitByTypeIsCalledBackAfterTheOriginsAttack) {
    GroupAttackWorld w;
    g_Simulation.bUseGroupAttack = 0;  // no cut for size
    cssShip* a = w.pFighter(0);
    cssShip* d = w.pDestroyer(100);
    cssShip* b = w.pFighter(200);
    cssShip* e = w.pDestroyer(300);
    cssFormation* f = w.pFormation({a, d, b, e});
    cssShip* u1 = w.pFighter(1000);
    cssShip* u2 = w.pFighter(1100);
    cssFormation* uniform = w.pFormation({u1, u2});
    ASSERT_EQ(f->bKeepMembers, 0);
    const std::vector<cssFormation*> before = cssFormation::AllFormations();
    vDistributeGroupAttack({f, uniform}, w.Targets(2), 0, w.values);
    const std::vector<cssFormation*> made = NewFormations(before);
    ASSERT_EQ(made.size(), 1u);
    cssFormation* split = made[0];
    EXPECT_EQ(split->pGetMembers(), (std::vector<cssBodyTransform*>{d, e}));
    ASSERT_EQ(f->OldMembers.size(), 2u);
    EXPECT_EQ(f->OldMembers[0].get(), d);
    EXPECT_EQ(f->OldMembers[1].get(), e);
    EXPECT_TRUE(split->OldMembers.empty());
    EXPECT_TRUE(uniform->OldMembers.empty());

    // While the origin attacks, the split group keeps its members.
    ASSERT_NE(f->prFindMission(MISSION_ATTACK), nullptr);
    w.world.vTick();
    EXPECT_EQ(f->OldMembers.size(), 2u);
    EXPECT_EQ(split->iGetMemberIndex(d), 0);
    // The origin's attack over, its next tick calls them back.
    f->vClearMissions(true);
    ASSERT_EQ(f->prFindMission(MISSION_ATTACK), nullptr);
    w.world.vTick();
    EXPECT_TRUE(f->OldMembers.empty());
    for (cssShip* s : {d, e}) {
        EXPECT_NE(s->pGetParent(), split);
        const cssMission* join = s->prFindMission(MISSION_JOINFORMATION);
        ASSERT_NE(join, nullptr);
        const cssFormation* into = nullptr;
        for (const cssOrder& o : join->orders)
            if (const auto* j = dynamic_cast<const cssOrderJoinFormation*>(&o)) into = j->prJoinForm.pGet();
        EXPECT_EQ(into, f);
    }
}

TEST(GroupAttack, EachKindOfBodyGetsItsMission) {
    GroupAttackWorld w;
    g_Simulation.bUseGroupAttack = 0;
    const std::vector<cssBodyTransform*> targets = w.Targets(2);
    cssShip* fighter = w.pFighter(0);
    cssShip* destroyer = w.pDestroyer(100);
    cssShip* hauler = w.pHauler(200);
    cssShip* disabled = w.pFighter(300);
    disabled->pComputer->bIsDisabled = 1;
    // The hauler was on its way somewhere: the reach goes ahead of that.
    cssMission* earlier = hauler->prGiveMission(MISSION_REACH, targets[1], targets[1]);
    ASSERT_NE(earlier, nullptr);
    vDistributeGroupAttack({fighter, destroyer, hauler, disabled}, targets, 5, w.values);

    ASSERT_NE(fighter->prFindMission(MISSION_ATTACK), nullptr);
    EXPECT_EQ(fighter->prFindMission(MISSION_ATTACK)->iMissionSource, 5);
    ASSERT_NE(destroyer->prFindMission(MISSION_CAPITAL_ATTACK), nullptr);
    EXPECT_EQ(destroyer->prFindMission(MISSION_CAPITAL_ATTACK)->iMissionSource, 5);
    EXPECT_EQ(destroyer->prFindMission(MISSION_ATTACK), nullptr);
    // An unarmed body reaches for its first target instead of attacking.
    EXPECT_EQ(hauler->prFindMission(MISSION_ATTACK), nullptr);
    const cssMission* reach = hauler->prFindMission(MISSION_REACH);
    ASSERT_NE(reach, nullptr);
    EXPECT_NE(reach, earlier);
    EXPECT_LT(reach->iPriority, earlier->iPriority);
    EXPECT_EQ(reach->iMissionSource, 5);
    EXPECT_EQ(pCommandTarget(*reach->prGetCommand(0)), targets[0]);
    // An armed body that cannot take an attack now gets nothing, not a reach.
    for (const cssMission& m : disabled->Missions()) {
        EXPECT_NE(m.iType, MISSION_ATTACK);
        EXPECT_NE(m.iType, MISSION_REACH);
    }
}

TEST(GroupAttack, NothingHappensWithoutAttackersOrTargets) {
    GroupAttackWorld w;
    cssShip* a = w.pFighter(0);
    vDistributeGroupAttack({}, w.Targets(1), 0, w.values);
    vDistributeGroupAttack({a}, {}, 0, w.values);
    for (const cssMission& m : a->Missions()) EXPECT_NE(m.iType, MISSION_ATTACK);
    // An empty formation counts no unit.
    cssFormation* empty = w.pFormation({});
    vDistributeGroupAttack({empty}, w.Targets(1), 0, w.values);
    EXPECT_EQ(empty->bGroupAttack, 0);
}

// The players stand-in sends the attack with the owner's doctrine table.
TEST(GroupAttack, ThePlayersUseTheOwnersGroupAttackValues) {
    GroupAttackWorld w;
    w.vSetCombat(w.armed.fighter, 1);
    w.world.players[0].afGroupAttackValue[0] = 1.0f;
    std::vector<cssBodyTransform*> ships;
    for (int i = 0; i < 2; ++i) ships.push_back(w.pFighter(100.0f * static_cast<float>(i)));
    for (cssBodyTransform* s : ships) s->pComputer->iDoctrine = 0;
    cssFormation* f = w.pFormation(ships);
    f->pComputer->iDoctrine = 0;
    const std::vector<cssFormation*> before = cssFormation::AllFormations();
    Players_Doctrines().vDistributeGroupAttack(0, {f}, w.Targets(2), 0);
    // Groups of one: the second fighter is cut off.
    EXPECT_EQ(f->iMemberCount(), 1);
    EXPECT_EQ(NewFormations(before).size(), 1u);
}

}  // namespace
