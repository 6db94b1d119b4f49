// The attack command: its target list (the cap, the purge, the first of
// equal scores), the re-choice rhythm, the attacker counts, the manoeuvre
// and weapon figures, and its saved form with the older versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/behaviour/attack.h"
#include "game/behaviour/movecommands.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/targeting.h"
#include "game/bodies/weapons.h"
#include "game/bodies/testing/scenario.h"
#include "game/bodies/testing/textedit.h"
#include "game/bodies/testing/worldharness.h"
#include "game/foundation/qelstream.h"
#include "game/shell/config/settings.h"

namespace {

class Attack : public ::testing::Test {
protected:
    CombatUnitTypes types;
    WorldHarness world{2};
    ~Attack() override { world.vClear(); }

    cssShip* pShip(int owner, const D3DVECTOR& at, TestUnitType* type = nullptr) {
        cssShip* s = world.pAddShip(&types.fighterModel, &(type ? type : &types.fighter)->type, owner, at,
                                    at + D3DVECTOR(0, 0, 1));
        s->iFogowar = 0xFFFFFFFFu;
        return s;
    }
    // An attacker at the origin with its attack on the given enemies (the first is the target).
    cssCommandAttack* pAttack(cssShip* a, const std::vector<cssShip*>& enemies) {
        a->prGiveMission(MISSION_ATTACK, enemies[0], enemies[0]);
        auto* c = dynamic_cast<cssCommandAttack*>(a->prFindCommand(COMMAND_ATTACK));
        if (c)
            for (size_t i = 1; i < enemies.size(); ++i) c->bAddTarget(enemies[i]);
        return c;
    }
    std::string Queue(const cssTransformAI* body, bool compact) {
        cssStream s(4096);
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        body->vSaveMissions(s);
        return sStreamWritten(s);
    }
    bool bLoad(cssTransformAI* body, const std::string& data, bool compact) {
        cssStream s(16);
        s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        return body->bLoadMissions(s, true);
    }
};

TEST_F(Attack, TheListKeeps128TargetsAndRefusesMoreAndRepeats) {
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
    std::vector<cssShip*> enemies;
    for (int i = 0; i < 130; ++i) enemies.push_back(pShip(1, D3DVECTOR(0, 10.0f * static_cast<float>(i), 400)));
    cssCommandAttack* c = pAttack(a, enemies);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->iTargetsNbr, cssCommandAttack::kMaxTargets);
    EXPECT_EQ(c->prGetTarget(127), enemies[127]);
    EXPECT_FALSE(c->bAddTarget(enemies[129]));
    EXPECT_EQ(c->prGetTarget(128), nullptr);
    // A list given whole keeps its first 128 attackable entries.
    std::vector<cssBodyTransform*> list(enemies.begin(), enemies.end());
    c->vSetTargetList(&list, false, a);
    EXPECT_EQ(c->iTargetsNbr, cssCommandAttack::kMaxTargets);
    EXPECT_EQ(c->prGetTarget(0), enemies[0]);
    // A null entry ends the list.
    list[2] = nullptr;
    c->vSetTargetList(&list, false, a);
    EXPECT_EQ(c->iTargetsNbr, 2);
}

// Each way a listed target stops being one: dropped at the next choice, its
// slot left empty and passed over, the slot count kept.
TEST_F(Attack, AChoiceDropsTargetsThatCannotBeAttackedAndKeepsTheirSlots) {
    struct Case {
        const char* what;
        void (*spoil)(cssShip* target, cssShip* attacker);
    };
    const Case cases[] = {
        {"destroyed", [](cssShip* t, cssShip*) { t->bDestroy(false); }},
        {"cloaked", [](cssShip* t, cssShip*) { t->bCloaked = 1; }},
        {"same team", [](cssShip* t, cssShip* a) { t->iTeamId = a->iTeamId; }},
        {"not fully detected", [](cssShip* t, cssShip* a) { t->iFogowar &= ~(3u << (a->iTeamId * 2)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
        std::vector<cssShip*> enemies = {pShip(1, D3DVECTOR(0, 0, 300)), pShip(1, D3DVECTOR(50, 0, 800)),
                                         pShip(1, D3DVECTOR(-50, 0, 900))};
        cssCommandAttack* c = pAttack(a, enemies);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->iTargetsNbr, 3);
        k.spoil(enemies[0], a);
        cssBodyTransform* chosen = c->prChooseTarget();
        EXPECT_NE(chosen, nullptr);
        EXPECT_NE(chosen, enemies[0]);
        EXPECT_EQ(c->prGetTarget(0), nullptr);
        EXPECT_EQ(c->iTargetsNbr, 3);
        EXPECT_NE(c->iTargetCurrent, 0);
        world.vClear();
    }
}

TEST_F(Attack, OfEquallyScoredTargetsTheEarlierInTheListWins) {
    for (bool swap : {false, true}) {
        cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
        // Two like ships in one place score alike.
        cssShip* left = pShip(1, D3DVECTOR(0, 0, 500));
        cssShip* right = pShip(1, D3DVECTOR(0, 0, 500));
        cssCommandAttack* c = pAttack(a, swap ? std::vector<cssShip*>{right, left} : std::vector<cssShip*>{left, right});
        ASSERT_NE(c, nullptr);
        // The attack on the first raised its attacker count, which scores: level them.
        left->pComputer->aiIsAttacked[0] = right->pComputer->aiIsAttacked[0] = 0;
        ASSERT_EQ(fGetEngagementValue(a, left, -1), fGetEngagementValue(a, right, -1));
        EXPECT_EQ(c->prChooseTarget(), swap ? right : left);
        EXPECT_EQ(c->iTargetCurrent, 0);
        world.vClear();
    }
}

// With the default settings a target is held 4 ticks (a choice every 5th);
// heavy fighters hold theirs 100, and so does a formation of heavy fighters
// alone, but one other member brings the formation back to 4.
TEST_F(Attack, TheReChoiceRhythmFollowsTheUnitTypes) {
    TestUnitType heavy(SHIP_FIGHTER, HEAVY_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f);
    cssShip* light = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* h1 = pShip(0, D3DVECTOR(100, 0, 0), &heavy);
    cssShip* h2 = pShip(0, D3DVECTOR(200, 0, 0), &heavy);
    cssShip* enemy = pShip(1, D3DVECTOR(0, 0, 3000));
    cssCommandAttack* c = pAttack(light, {enemy});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->iGetRetargetPeriod(light), 4);
    EXPECT_EQ(c->iGetRetargetPeriod(h1), 100);
    auto* heavies = new cssFormation(0, 0, D3DVECTOR(150, 0, 0), D3DVECTOR(150, 0, 1), {h1, h2}, 0);
    EXPECT_EQ(c->iGetRetargetPeriod(heavies, heavies), 100);
    ASSERT_TRUE(heavies->bAddMember(light));
    EXPECT_EQ(c->iGetRetargetPeriod(heavies, heavies), 4);
    // In flight the counter runs 0 to 4 and the choice comes every fifth tick.
    std::vector<int32_t> seen;
    for (int t = 0; t < 12; ++t) {
        world.vTick();
        if (auto* now = cssCommandAttack::pFindActive(light)) seen.push_back(now->iFrameCounter);
    }
    ASSERT_GE(seen.size(), 10u);
    const size_t first = static_cast<size_t>(std::find(seen.begin(), seen.end(), 0) - seen.begin());
    ASSERT_LT(first + 5, seen.size());
    for (size_t i = 1; i <= 5; ++i) EXPECT_EQ(seen[first + i], i < 5 ? static_cast<int32_t>(i) : 0) << i;
    world.vClear();  // before the heavy type goes
}

TEST_F(Attack, TheAttackerCountsReturnToZeroWhenAttacksEnd) {
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* b = pShip(0, D3DVECTOR(50, 0, 0));
    std::vector<cssShip*> enemies = {pShip(1, D3DVECTOR(0, 0, 600)), pShip(1, D3DVECTOR(80, 0, 700))};
    pAttack(a, enemies);
    pAttack(b, {enemies[1], enemies[0]});
    for (int t = 0; t < 40; ++t) world.vTick();
    int counted = 0;
    for (cssShip* e : enemies) counted += e->pComputer->aiIsAttacked[0];
    EXPECT_EQ(counted, 2);
    a->vClearMissions(true);
    b->vClearMissions(true);
    for (cssShip* e : enemies) EXPECT_EQ(e->pComputer->aiIsAttacked[0], 0);
}

TEST_F(Attack, BreakOffDistancesAndTheManoeuvreScale) {
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* e = pShip(1, D3DVECTOR(0, 0, 600));
    cssCommandAttack* c = pAttack(a, {e});
    ASSERT_NE(c, nullptr);
    const float radii = a->fRadiusMax + e->fRadiusMax;
    c->fMaxBlasterRange = 1000.0f;
    c->fMaxBeamRange = 0.0f;
    EXPECT_FLOAT_EQ(c->fGetBreakOffDistance(radii), 1.25f * (1000.0f + radii));
    // Only missiles: the manoeuvre path's size decides.
    c->fMaxBlasterRange = 0.0f;
    c->prFollow->iMarkersNbr = 2;
    c->prFollow->rMarkersScale = D3DVECTOR(300, 300, 300);
    c->prFollow->rMarkersMeanDist = 1.2f;
    EXPECT_FLOAT_EQ(c->fGetBreakOffDistance(radii), 0.75f * e->ScaleVector.x * 2.0f * 300.0f * 1.2f);
    // A small ship without blaster or beam reach: the reach is raised to 2500.
    c->prFollow->vClearPath();
    c->fMaxRange = 900.0f;
    c->vStartManeuver();
    EXPECT_FLOAT_EQ(c->fMaxRange, 2500.0f);
    EXPECT_FLOAT_EQ(c->prFollow->rMarkersScale.x, 2500.0f);
    ASSERT_EQ(c->prFollow->Markers.size(), 2u);
    // Race 4 flies three times as wide.
    c->prFollow->vClearPath();
    a->iRaceId = 4;
    c->vStartManeuver();
    EXPECT_FLOAT_EQ(c->prFollow->rMarkersScale.x, 7500.0f);
}

TEST_F(Attack, AnAttackerWithoutBlastersOrMissilesLeadsByOneTick) {
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* e = pShip(1, D3DVECTOR(0, 0, 600));
    cssCommandAttack* c = pAttack(a, {e});
    ASSERT_NE(c, nullptr);
    e->rTranslationSpeed = D3DVECTOR(3, 0, 0);
    c->fMinBlasterRange = c->fMaxBlasterRange = c->fMinMissileRange = c->fMaxMissileRange = 0.0f;
    c->vUpdLead();
    EXPECT_FLOAT_EQ(c->prMove->rRefFaceOffset.x, 3.0f / e->ScaleVector.x);
}

TEST_F(Attack, TheSavedFormRoundTripsWithEmptySlotsInBothForms) {
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
    std::vector<cssShip*> enemies = {pShip(1, D3DVECTOR(0, 0, 600)), pShip(1, D3DVECTOR(80, 0, 700)),
                                     pShip(1, D3DVECTOR(-80, 0, 700))};
    cssCommandAttack* c = pAttack(a, enemies);
    ASSERT_NE(c, nullptr);
    for (int t = 0; t < 7; ++t) world.vTick();
    enemies[1]->iTeamId = a->iTeamId;
    c = cssCommandAttack::pFindActive(a);
    ASSERT_NE(c, nullptr);
    c->prChooseTarget();
    ASSERT_EQ(c->prGetTarget(1), nullptr);
    c->iOldAngle = -1;
    cssBodyTransform* target = c->prGetMoveTarget();
    for (bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        const std::string saved = Queue(a, compact);
        a->prGiveMission(MISSION_FREE);
        ASSERT_TRUE(bLoad(a, saved, compact));
        auto* again = cssCommandAttack::pFindActive(a);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->iTargetsNbr, 3);
        EXPECT_EQ(again->prGetTarget(1), nullptr);
        EXPECT_EQ(again->prGetTarget(2), enemies[2]);
        EXPECT_EQ(again->prAgressor.get(), a);
        EXPECT_EQ(again->iOldAngle, -1);
        ASSERT_NE(again->prMove, nullptr);
        EXPECT_EQ(again->prGetMoveTarget(), target);
        EXPECT_EQ(Queue(a, compact), saved);
    }
}

// Older blocks: version 3 has no iOldAngle, version 2 no present flags for
// the follow and move blocks, version 1 a further follow block after the move.
TEST_F(Attack, HandWrittenOlderBlocksLoad) {
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* e = pShip(1, D3DVECTOR(0, 0, 600));
    pAttack(a, {e});
    world.vTick();
    const std::string v4 = Queue(a, false);
    std::string v3 = ReplaceFirst(v4, "      iOldAngle: 0\n", "");
    v3 = ReplaceFirst(v3, " 4\n      rPosOffset:", " 3\n      rPosOffset:");
    std::string v2 = ReplaceFirst(v3, " prFollow: 1 Command: ", " prFollow: ");
    v2 = ReplaceFirst(v2, " prMove: 1 Command: ", " prMove: ");
    v2 = ReplaceFirst(v2, " 3\n      rPosOffset:", " 2\n      rPosOffset:");
    std::string v1 = ReplaceFirst(v2, " prShadow: 0", " prFollow: 0\n prShadow: 0");
    v1 = ReplaceFirst(v1, " 2\n      rPosOffset:", " 1\n      rPosOffset:");
    for (const std::string& old : {v3, v2, v1}) {
        a->prGiveMission(MISSION_FREE);
        bSaveOutOfSyncWarned = false;
        ASSERT_TRUE(bLoad(a, old, false)) << old;
        EXPECT_TRUE(bSaveOutOfSyncWarned);
        auto* again = cssCommandAttack::pFindActive(a);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->prGetMoveTarget(), e);
        EXPECT_EQ(again->iOldAngle, 0);
        // It goes on attacking.
        world.vTick();
        EXPECT_NE(cssCommandAttack::pFindActive(a), nullptr);
    }
}

TEST_F(Attack, ABrokenTargetCountIsRefused) {
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* e = pShip(1, D3DVECTOR(0, 0, 600));
    pAttack(a, {e});
    const std::string v4 = Queue(a, false);
    EXPECT_FALSE(bLoad(a, ReplaceFirst(v4, "      iTargetsNbr: 1\n", "      iTargetsNbr: -3\n"), false));
}

}  // namespace

namespace {

// A formation attack that splits hands every member an attack of its own on
// the target, in front of what the member was doing; one that does not
// split keeps fighting as one body and ends cleanly.
TEST_F(Attack, ASplittingFormationAttackGivesEveryMemberItsOwnAttack) {
    std::vector<cssBodyTransform*> members = {pShip(0, D3DVECTOR(0, 0, 0)), pShip(0, D3DVECTOR(40, 0, 0)),
                                              pShip(0, D3DVECTOR(80, 0, 0))};
    cssShip* e = pShip(1, D3DVECTOR(0, 0, 900));
    auto* f = new cssFormation(0, 0, D3DVECTOR(40, 0, 0), D3DVECTOR(40, 0, 1), members, 0);
    f->iFormationUsage = 3;
    f->iJoiningCount = 0;
    for (cssBodyTransform* m : members)
        if (m->iMissionCount() == 0 || m->pGetMission(0)->orders.empty()) m->prGiveMission(MISSION_BELONG, f, f);
    for (int split : {1, 0}) {
        SCOPED_TRACE(split);
        auto* c = new cssCommandAttack(COMMAND_ATTACK, e, e, nullptr, f);
        EXPECT_EQ(c->prFormationAgressor.pGet(), f);
        c->bFormationSplit = split;
        ASSERT_NE(c->prMove, nullptr);
        if (split) {
            EXPECT_TRUE(c->bRetarget());
            for (cssBodyTransform* m : members) {
                const cssMission* mission = m->pGetMission(0);
                ASSERT_NE(mission, nullptr);
                const auto* own = dynamic_cast<const cssCommandAttack*>(mission->orders.front().commands.ptr(0));
                ASSERT_NE(own, nullptr);
                EXPECT_EQ(own->prGetMoveTarget(), e);
                EXPECT_EQ(own->prAgressor.get(), m);
            }
        } else {
            // One body: a tick steers the formation and the command stays.
            EXPECT_FALSE(c->bUpd(1.0f, f, 0));
        }
        delete c;
        // The members' three attacks count; the formation's own is gone.
        EXPECT_EQ(e->pComputer->aiIsAttacked[0], 3);
    }
    for (cssBodyTransform* m : members) m->vClearMissions(true);
    EXPECT_EQ(e->pComputer->aiIsAttacked[0], 0);
}

}  // namespace

namespace {

// Large ships are rammed with the default factors; a factor of 0 makes the
// attackers reach for a point at 80 per cent of their shortest reach, with
// no approach tolerance.
TEST_F(Attack, AZeroApproachFactorTurnsTheRamRunIntoAReach) {
    TestUnitType dreadnaught(SHIP_CAPITAL, DREADNAUGHT, 400.0f, 4.0f, 2.5f, 6.0f, 8.0f);
    const float old = g_Settings.Bodies.fDreadnaughtAproachFactor;
    for (float factor : {1.1f, 0.0f}) {
        SCOPED_TRACE(factor);
        g_Settings.Bodies.fDreadnaughtAproachFactor = factor;
        cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
        cssShip* d = pShip(1, D3DVECTOR(0, 0, 3000), &dreadnaught);
        cssCommandAttack* c = pAttack(a, {d});
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->prMove, nullptr);
        if (factor != 0.0f) {
            EXPECT_EQ(c->prMove->iType, COMMAND_RAM);
        } else {
            EXPECT_EQ(c->prMove->iType, COMMAND_REACH);
            float shortest = 1e6f;
            for (int j = 0; j < a->pWeapon->iMountCount; ++j) {
                float lo = 0.0f, hi = 0.0f;
                if (!a->pWeapon->pGetStats(j)) continue;
                a->pWeapon->vGetMountRange(j, &lo, &hi);
                shortest = std::min(shortest, hi);
            }
            const float z = -(shortest + d->fRadiusMax) * 0.8f / d->ScaleVector.z;
            EXPECT_NEAR(c->prMove->rRefMoveOffset.z, z, 1e-3f);
            EXPECT_EQ(c->prMove->stcMove::bForever, 1);
            c->vUpdApproachTolerance(a, a->fRadiusMax + d->fRadiusMax);
            EXPECT_EQ(c->prMove->stcMove::fTolerance, 0.0f);
        }
        world.vClear();
    }
    g_Settings.Bodies.fDreadnaughtAproachFactor = old;
}

}  // namespace
