// The attack command: its target list (the cap, the purge, the first of
// equal scores), the re-choice rhythm, the attacker counts, the manoeuvre
// and weapon figures, and its saved form with the older versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/behaviour/attack.h"
#include "game/behaviour/belong.h"
#include "game/behaviour/follow.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/shadow.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/targeting.h"
#include "game/bodies/weapons.h"
#include "game/bodies/testing/textedit.h"
#include "game/foundation/qelstream.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/scenario.h"
#include "game/world/testing/worldharness.h"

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
    // A fighter at the origin one tick into its attack on a fighter 600
    // ahead, and its queue's text form (the attack block of today, version 4).
    std::string AttackSavedAfterATick(cssShip** attacker, cssShip** enemy) {
        *attacker = pShip(0, D3DVECTOR(0, 0, 0));
        *enemy = pShip(1, D3DVECTOR(0, 0, 600));
        pAttack(*attacker, {*enemy});
        world.vTick();
        return Queue(*attacker, false);
    }
    // The line that opens the attack's saved follow command.
    static inline const std::string kFollowHead = " prFollow: 1 Command: ";
    // The body's queue saved, replaced by the free mission and loaded back:
    // its attack then (null when the load failed or none came back).
    cssCommandAttack* pReloaded(cssTransformAI* body, bool compact, std::string* saved) {
        *saved = Queue(body, compact);
        body->prGiveMission(MISSION_FREE);
        return bLoad(body, *saved, compact) ? cssCommandAttack::pFindActive(body) : nullptr;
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

TEST_F(Attack, AListTakesTargetsUntilItsSlotsAreTakenEmptiedOnesIncluded) {
    // What the walks over the hostiles around ask first: while the list has
    // a free slot a hostile can still be added; once all 128 are taken none
    // can, even after a choice has emptied slots of lost targets.
    TargetingCommands& commands = Behaviour_rTargetingCommands();
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
    std::vector<cssShip*> enemies;
    for (int i = 0; i < 130; ++i) enemies.push_back(pShip(1, D3DVECTOR(0, 10.0f * static_cast<float>(i), 400)));
    cssCommandAttack* c = pAttack(a, std::vector<cssShip*>(enemies.begin(), enemies.begin() + 127));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->iTargetsNbr, 127);
    EXPECT_TRUE(commands.bTakesAttackTargets(*c));
    EXPECT_TRUE(commands.bAddAttackTarget(*c, enemies[127]));
    EXPECT_FALSE(commands.bTakesAttackTargets(*c));
    EXPECT_FALSE(commands.bAddAttackTarget(*c, enemies[128]));
    enemies[5]->bDestroy(false);
    c->prChooseTarget();
    EXPECT_EQ(c->prGetTarget(5), nullptr);
    EXPECT_FALSE(commands.bTakesAttackTargets(*c));
    EXPECT_FALSE(commands.bAddAttackTarget(*c, enemies[129]));
    // A command that is no attack takes none.
    cssCommandStandin other(COMMAND_REACH);
    EXPECT_FALSE(commands.bTakesAttackTargets(other));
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
        {"cloaked", [](cssShip* t, cssShip*) {
             t->bCloaked = 1;
             t->fCloakDuration = 0.0f;
         }},
        {"hidden from the attacker's player", [](cssShip* t, cssShip* a) {
             t->pComputer->bCloakSwitch = 1;
             t->pComputer->abHiddenFrom[a->iOwner] = 1;
         }},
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
    c->prFollow->vFreeMarkers();
    c->fMaxRange = 900.0f;
    c->vStartManeuver();
    EXPECT_FLOAT_EQ(c->fMaxRange, 2500.0f);
    EXPECT_FLOAT_EQ(c->prFollow->rMarkersScale.x, 2500.0f);
    ASSERT_EQ(c->prFollow->iMarkersNbr, 2);
    ASSERT_TRUE(c->bHasManoeuvrePath());
    // Race 4 flies three times as wide.
    c->prFollow->vFreeMarkers();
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
        std::string saved;
        cssCommandAttack* again = pReloaded(a, compact, &saved);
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

// A version 1 block whose further follow block is present: the block (a
// whole follow with its type) is read and dropped, and the attack goes on
// with the follow and move it saved first. A block that ends inside it is
// refused.
TEST_F(Attack, AVersion1BlockReadsAndDropsItsFurtherFollowBlock) {
    cssShip *a = nullptr, *e = nullptr;
    // The version 4 block, turned into version 1 by hand.
    const std::string v4 = AttackSavedAfterATick(&a, &e);
    const size_t follow = v4.find(kFollowHead);
    const size_t move = v4.find(" prMove: 1 Command: ");
    ASSERT_NE(follow, std::string::npos);
    ASSERT_NE(move, std::string::npos);
    // The follow's type and own block, as the further block carries them.
    const std::string followBlock = v4.substr(follow + kFollowHead.size(), move - follow - kFollowHead.size());
    std::string v1 = ReplaceFirst(v4, "      iOldAngle: 0\n", "");
    v1 = ReplaceFirst(v1, kFollowHead, " prFollow: ");
    v1 = ReplaceFirst(v1, " prMove: 1 Command: ", " prMove: ");
    v1 = ReplaceFirst(v1, " prShadow: 0", kFollowHead + followBlock + " prShadow: 0");
    v1 = ReplaceFirst(v1, " 4\n      rPosOffset:", " 1\n      rPosOffset:");
    ASSERT_NE(v1.find(" 1\n      rPosOffset:"), std::string::npos);
    a->prGiveMission(MISSION_FREE);
    bSaveOutOfSyncWarned = false;
    ASSERT_TRUE(bLoad(a, v1, false)) << v1;
    EXPECT_TRUE(bSaveOutOfSyncWarned);
    auto* again = cssCommandAttack::pFindActive(a);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->prGetMoveTarget(), e);
    EXPECT_EQ(again->prAgressor.get(), a);
    ASSERT_NE(again->prFollow, nullptr);
    EXPECT_EQ(again->prFollow->iType, COMMAND_FOLLOW);
    EXPECT_EQ(again->iOldAngle, 0);
    // What follows the dropped block was read in its place: the ranges.
    EXPECT_GT(again->fMaxRange, 0.0f);
    // Saved again, it is the version 4 block it came from.
    EXPECT_EQ(Queue(a, false), v4);
    world.vTick();
    EXPECT_NE(cssCommandAttack::pFindActive(a), nullptr);
    // Cut inside the further follow block: refused, not read as something else.
    const size_t cut = v1.find(kFollowHead, v1.find(" prMove: "));
    ASSERT_NE(cut, std::string::npos);
    a->prGiveMission(MISSION_FREE);
    EXPECT_FALSE(bLoad(a, v1.substr(0, cut + kFollowHead.size() + 12), false));
}

// Before the follow command had its own saved form, a version 4 block kept
// its manoeuvre as a face block and a marker list under the follow's type.
// No saved game holds that form and the block cannot be told from the one
// of today by its version: it is refused as a broken block, and the body
// keeps the queue it had.
TEST_F(Attack, AManoeuvreBlockOfTheFormerShapeIsRefused) {
    cssShip *a = nullptr, *e = nullptr;
    const std::string v4 = AttackSavedAfterATick(&a, &e);
    const size_t follow = v4.find(kFollowHead);
    const size_t face = v4.find(" 1\n prRefFace: ", follow);
    const size_t faceEnd = v4.find(" bForceNoUp: ", face);
    const size_t move = v4.find(" prMove: 1 Command: ");
    ASSERT_NE(follow, std::string::npos);
    ASSERT_NE(face, std::string::npos);
    ASSERT_NE(faceEnd, std::string::npos);
    ASSERT_LT(faceEnd, move);
    const size_t afterFace = v4.find('\n', faceEnd) + 1;
    const std::string type = v4.substr(follow + kFollowHead.size(), v4.find('\n', follow) - follow - kFollowHead.size());
    const std::string former = v4.substr(0, follow) + kFollowHead + type + "\n 1\n" +
                               v4.substr(face, afterFace - face) +
                               " iMarkersNbr: 2 iCurrentMarker: 1 bMarkersDir: 0 rMarkersMeanDist: 0.8\n"
                               " rMarkersScale:  ( 300. , 300. , 300. )  rMarkersOffset:  ( 0. , 0. , 0. ) \n"
                               " nbMarkers: 2\n"
                               " Marker:  ( 0.7 , 0. , 0.7 )  Distance: 0.\n"
                               " Marker:  ( 1.5 , 0. , 1.3 )  Distance: 0.8\n" +
                               v4.substr(move);
    a->prGiveMission(MISSION_FREE);
    const std::string before = Queue(a, false);
    EXPECT_FALSE(bLoad(a, former, false)) << former;
    EXPECT_EQ(Queue(a, false), before);
    EXPECT_EQ(cssCommandAttack::pFindActive(a), nullptr);
    // The block of today loads in its place.
    EXPECT_TRUE(bLoad(a, v4, false));
    EXPECT_NE(cssCommandAttack::pFindActive(a), nullptr);
}

// A record refused after its manoeuvre and approach blocks were read (its
// ranges are cut off) leaves the command as it was: its own manoeuvre,
// approach, targets and ranges, nothing of the refused record.
TEST_F(Attack, ARecordRefusedHalfWayLeavesTheCommandAsItWas) {
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* e = pShip(1, D3DVECTOR(0, 0, 600));
    cssCommandAttack* c = pAttack(a, {e});
    ASSERT_NE(c, nullptr);
    world.vTick();
    c = cssCommandAttack::pFindActive(a);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->prFollow, nullptr);
    ASSERT_NE(c->prMove, nullptr);
    for (bool compact : {false, true}) {
        cssStream out(4096);
        out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        c->vSave(out);
        std::string block = sStreamWritten(out);
        // Cut where the ranges begin (in the compact form: a few bytes before the end).
        const size_t cut = compact ? block.size() - 40 : block.find("      fMaxRange: ");
        ASSERT_NE(cut, std::string::npos);
        block.resize(cut);
        const cssCommandFollow* follow = c->prFollow;
        const cssCommandMove* move = c->prMove;
        const float range = c->fMaxRange;
        const int32_t id = c->Command;
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, block.data(), block.size(), STREAM_SEPARATORS);
        c->vLoad(in);
        EXPECT_TRUE(in.bFailed()) << compact;
        EXPECT_EQ(c->prFollow, follow) << compact;
        EXPECT_EQ(c->prMove, move) << compact;
        EXPECT_EQ(c->prGetTarget(0), e) << compact;
        EXPECT_EQ(c->fMaxRange, range) << compact;
        EXPECT_EQ(c->Command, id) << compact;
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
TEST_F(Attack, AFormationLeadsByTheBlasterSpeedOfItsLastMemberWithBlasters) {
    std::vector<cssBodyTransform*> members = {pShip(0, D3DVECTOR(0, 0, 0)), pShip(0, D3DVECTOR(40, 0, 0))};
    cssShip* e = pShip(1, D3DVECTOR(0, 0, 900));
    e->rTranslationSpeed = D3DVECTOR(3, 0, 0);
    auto* f = new cssFormation(0, 0, D3DVECTOR(20, 0, 0), D3DVECTOR(20, 0, 1), members, 0);
    // The formation itself is the attacker body (kind below 9).
    cssCommandAttack c(COMMAND_ATTACK, e, e, nullptr, f);
    ASSERT_EQ(c.prFormationAgressor.pGet(), f);
    ASSERT_NE(c.prMove, nullptr);
    ASSERT_NE(f->pComputer, nullptr);
    c.fMinBlasterRange = 100.0f;
    c.fMaxBlasterRange = 1000.0f;
    float speed[2] = {};
    for (int i = 0; i < 2; ++i) {
        cssBodyWeapon* w = members[static_cast<size_t>(i)]->pWeapon.get();
        ASSERT_NE(w, nullptr);
        bool blaster = false;
        for (int j = 0; j < w->iMountCount; ++j)
            if (w->iGetMountKind(j) == WEAPON_PARTICLE && w->pGetDynStats(j)) {
                w->pGetDynStats(j)->fMaxSpeed = i == 0 ? 100.0f : 700.0f;
                blaster = true;
            }
        ASSERT_TRUE(blaster) << i;
        speed[i] = i == 0 ? 100.0f : 700.0f;
    }
    f->rTranslationSpeed = D3DVECTOR(0, 0, 5);
    c.vUpdLead();
    // The second (last) member's blaster speed gives the intercept time.
    const D3DVECTOR forward(f->RotationMatrix._31, f->RotationMatrix._32, f->RotationMatrix._33);
    auto intercept = [&](float v) {
        const D3DVECTOR shot = forward * v + f->rTranslationSpeed;
        return fGetInterceptTime(f, e, shot.x, shot.y, shot.z);
    };
    const float t = intercept(speed[1]);
    ASSERT_GT(t, 0.0f);
    ASSERT_GT(std::fabs(t - intercept(speed[0])), 0.01f);
    EXPECT_FLOAT_EQ(c.prMove->rRefFaceOffset.x, 3.0f * t / e->ScaleVector.x);
}

TEST_F(Attack, ASplittingFormationsMembersFaceAlongTheirOrbitOnlyWhileReleased) {
    std::vector<cssBodyTransform*> members = {pShip(0, D3DVECTOR(0, 0, 0)), pShip(0, D3DVECTOR(40, 0, 0))};
    cssShip* e = pShip(1, D3DVECTOR(0, 0, 900));
    auto* f = new cssFormation(0, 0, D3DVECTOR(20, 0, 0), D3DVECTOR(20, 0, 1), members, 0);
    cssCommandAttack c(COMMAND_ATTACK, e, e, nullptr, f);
    c.bFormationSplit = 1;
    for (const bool releasing : {false, true}) {
        ASSERT_TRUE(c.bUpdWeapons(f, releasing ? static_cast<cssBodyTransform*>(f) : e, releasing));
        for (cssBodyTransform* m : members) {
            auto* belong = dynamic_cast<cssCommandOrbit*>(f->pGetBelongCommand(m));
            ASSERT_NE(belong, nullptr);
            EXPECT_EQ(belong->bFace, releasing ? 1 : 0) << releasing;
            EXPECT_EQ(belong->prRefFace(), releasing ? static_cast<cssWorldTransform*>(f) : e) << releasing;
        }
    }
}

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

// The large-ship ladder as the tests walk it: unit types and the index of
// their rung's factor (-1: below the ladder), largest first.
struct LadderRung {
    int type;
    int rung;
};
constexpr LadderRung kLadderRungs[] = {
    {DREADNAUGHT, 0}, {HEAVY_CRUISER, 1}, {BATTLE_CRUISER, 2}, {BATTLE_CRUISER2, 2},   {CARRIER, 2},
    {FRIGATE, 2},     {DESTROYER, 3},     {DESTROYER2, 3},     {LIGHT_CARRIER, 4},     {LIGHT_CARRIER2, 4},
    {HEAVY_FIGHTER, -1}, {HEAVY_FIGHTER3, -1},
};

// The five factors of one kind of the ladder, rung by rung, put back as they
// were however a test ends.
struct LadderSettings {
    using Factor = float BodiesSettings::*;
    std::array<Factor, 5> factors;
    std::array<float, 5> saved{};
    explicit LadderSettings(const std::array<Factor, 5>& f) : factors(f) {
        for (size_t i = 0; i < factors.size(); ++i) saved[i] = g_Settings.Bodies.*factors[i];
    }
    ~LadderSettings() { vRestore(); }
    void vRestore() {
        for (size_t i = 0; i < factors.size(); ++i) g_Settings.Bodies.*factors[i] = saved[i];
    }
    float& fFactor(size_t i) { return g_Settings.Bodies.*factors[i]; }
};

// Each rung of the large-ship ladder answers to its own approach factor and
// to no other: with its factor at 0 a ship of the rung is reached for, with
// any other factor at 0 it is rammed; a type below the ladder is always rammed.
TEST_F(Attack, EachLargeShipRungAnswersToItsOwnApproachFactor) {
    LadderSettings settings({&BodiesSettings::fDreadnaughtAproachFactor, &BodiesSettings::fHeavyCruiserAproachFactor,
                             &BodiesSettings::fBattleCruiserAproachFactor, &BodiesSettings::fDestroyerAproachFactor,
                             &BodiesSettings::fCarrierAproachFactor});
    for (const LadderRung& r : kLadderRungs) {
        TestUnitType target(SHIP_CAPITAL, r.type, 400.0f, 4.0f, 2.5f, 6.0f, 8.0f);
        for (size_t i = 0; i < settings.factors.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "unit type " << r.type << ", factor " << i);
            settings.vRestore();
            settings.fFactor(i) = 0.0f;
            cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
            cssShip* t = pShip(1, D3DVECTOR(0, 0, 3000), &target);
            cssCommandAttack* c = pAttack(a, {t});
            ASSERT_NE(c, nullptr);
            ASSERT_NE(c->prMove, nullptr);
            EXPECT_EQ(c->prMove->iType, static_cast<int>(i) == r.rung ? COMMAND_REACH : COMMAND_RAM);
            world.vClear();
        }
    }
}

// The same ladder scales the manoeuvre path by each rung's own break-off
// factor: doubling the rung's factor doubles the path, whatever the others
// are; a type below the ladder flies the path of its weapons' reach.
TEST_F(Attack, EachLargeShipRungScalesTheManoeuvreByItsOwnBreakOffFactor) {
    LadderSettings settings({&BodiesSettings::fDreadnaughtBreakOffFactor, &BodiesSettings::fHeavyCruiserBreakOffFactor,
                             &BodiesSettings::fBattleCruiserBreakOffFactor, &BodiesSettings::fDestroyerBreakOffFactor,
                             &BodiesSettings::fCarrierBreakOffFactor});
    for (const LadderRung& r : kLadderRungs) {
        SCOPED_TRACE(testing::Message() << "unit type " << r.type);
        TestUnitType target(SHIP_CAPITAL, r.type, 400.0f, 4.0f, 2.5f, 6.0f, 8.0f);
        cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
        cssShip* t = pShip(1, D3DVECTOR(0, 0, 3000), &target);
        cssCommandAttack* c = pAttack(a, {t});
        ASSERT_NE(c, nullptr);
        float scale[2] = {};
        for (int k = 0; k < 2; ++k) {
            // Every other rung's factor far off, the rung's own 1 and then 2.
            for (size_t i = 0; i < settings.factors.size(); ++i) settings.fFactor(i) = 100.0f;
            if (r.rung >= 0) settings.fFactor(static_cast<size_t>(r.rung)) = static_cast<float>(k + 1);
            c->prFollow->vFreeMarkers();
            c->vStartManeuver();
            scale[k] = c->prFollow->rMarkersScale.x;
        }
        if (r.rung >= 0) {
            EXPECT_FLOAT_EQ(scale[1], 2.0f * scale[0]);
        } else {
            const float reach = std::max(c->fMaxBlasterRange, c->fMaxBeamRange);
            EXPECT_FLOAT_EQ(scale[0], reach > 0.0f ? reach : c->fMaxRange);
        }
        world.vClear();
    }
}

}  // namespace

namespace {

// A hidden-from flag hides a body only from its own player, and only while
// the cloak switch is on.
TEST_F(Attack, AHiddenFromFlagHidesOnlyFromThatPlayerWhileTheSwitchIsOn) {
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* e = pShip(1, D3DVECTOR(0, 0, 600));
    EXPECT_TRUE(cssCommandAttack::bAttackable(a, e));
    e->pComputer->abHiddenFrom[a->iOwner] = 1;
    EXPECT_TRUE(cssCommandAttack::bAttackable(a, e));
    e->pComputer->bCloakSwitch = 1;
    EXPECT_FALSE(cssCommandAttack::bAttackable(a, e));
    e->pComputer->abHiddenFrom[a->iOwner] = 0;
    e->pComputer->abHiddenFrom[5] = 1;
    EXPECT_TRUE(cssCommandAttack::bAttackable(a, e));
}

// With combat manoeuvres on, a finished approach flies the follow command
// on its two markers about the target; the path survives a save and reload
// in both forms, and flying beyond the break-off distance ends it.
TEST_F(Attack, AManoeuvreFliesTheFollowCommandAndBreaksOff) {
    const int32_t old = g_Settings.Bodies.body_UseCombatManeuvers;
    g_Settings.Bodies.body_UseCombatManeuvers = 1;
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* e = pShip(1, D3DVECTOR(0, 0, 600));
    cssCommandAttack* c = pAttack(a, {e});
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->prFollow, nullptr);
    EXPECT_FALSE(c->bHasManoeuvrePath());
    c->prMove->stcMove::bMovingDone = 1;
    world.vTick();
    c = cssCommandAttack::pFindActive(a);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->bHasManoeuvrePath());
    EXPECT_EQ(c->prFollow->iType, COMMAND_FOLLOW);
    EXPECT_EQ(c->prFollow->iMarkersNbr, 2);
    EXPECT_EQ(c->prFollow->stcFace::prRefFace(), e);
    EXPECT_EQ(c->prFollow->Followed(), nullptr);
    EXPECT_EQ(c->bIsMoving, 0);
    for (bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        std::string saved;
        cssCommandAttack* again = pReloaded(a, compact, &saved);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(again->bHasManoeuvrePath());
        EXPECT_EQ(again->prFollow->stcFace::prRefFace(), e);
        EXPECT_EQ(Queue(a, compact), saved);
    }
    // The target far beyond the break-off distance: the path goes, the approach comes back.
    e->TranslationVector = D3DVECTOR(0, 0, 20000);
    e->rPositionOld = e->TranslationVector;
    world.vTick();
    c = cssCommandAttack::pFindActive(a);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->bHasManoeuvrePath());
    EXPECT_EQ(c->bIsMoving, 1);
    EXPECT_EQ(c->prMove->stcMove::bMovingDone, 0);
    g_Settings.Bodies.body_UseCombatManeuvers = old;
}

// An energy-sphere attacker shadows its target while its weapon charges,
// then approaches; a plain fighter has no shadow.
TEST_F(Attack, AnEnergySphereAttackerShadowsItsTargetUntilCharged) {
    cssWeaponStats sphere;
    vSetWeaponRow(sphere, "SPHERE", WEAPON_ENERGY_SPHERE, 50.0f, 0.01f, 1.0f);
    sphere.fMinRange = 100.0f;
    sphere.fMaxRange = 1200.0f;
    TestUnitType sphereFighter(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f);
    sphereFighter.type.apSensor[0] = &types.sensor;
    sphereFighter.type.aWeaponSlots[0].pWeapon = &sphere;
    cssShip* plain = pShip(0, D3DVECTOR(-200, 0, 0));
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0), &sphereFighter);
    cssShip* e = pShip(1, D3DVECTOR(0, 0, 5000));
    ASSERT_NE(a->pWeapon, nullptr);
    cssCommandAttack* other = pAttack(plain, {e});
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->prShadow, nullptr);
    cssCommandAttack* c = pAttack(a, {e});
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->prShadow, nullptr);
    EXPECT_EQ(c->prShadow->iType, COMMAND_SHADOW);
    EXPECT_EQ(c->prShadow->MovingObject(), e);
    // Empty: it shadows.
    for (int t = 0; t < 3; ++t) {
        a->pWeapon->pfCharge[0] = 0.0f;
        world.vTick();
        c = cssCommandAttack::pFindActive(a);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->bIsMoving, 0);
        EXPECT_EQ(c->prShadow->stcMove::bMovingDone, 0);
    }
    // The shadow and its state go through a save and reload.
    std::string saved;
    ASSERT_NE(pReloaded(a, true, &saved), nullptr);
    EXPECT_EQ(Queue(a, true), saved);
    // Charged: the shadow is done and the approach takes over.
    a->pWeapon->pfCharge[0] = 1.0f;
    world.vTick();
    c = cssCommandAttack::pFindActive(a);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->prShadow->stcMove::bMovingDone, 1);
    a->pWeapon->pfCharge[0] = 1.0f;
    world.vTick();
    c = cssCommandAttack::pFindActive(a);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->bIsMoving, 1);
    world.vClear();  // before the sphere fighter's type goes
}

// A formation attack on a formation that splits holds the attacking group
// at its anchor; taking up the attack clears the group's re-form flag.
TEST_F(Attack, AHoldingFormationStaysAtItsAnchorAndItsReFormFlagIsCleared) {
    std::vector<cssBodyTransform*> members = {pShip(0, D3DVECTOR(0, 0, 0)), pShip(0, D3DVECTOR(40, 0, 0))};
    auto* f = new cssFormation(0, 0, D3DVECTOR(20, 0, 0), D3DVECTOR(20, 0, 1), members, 0);
    auto* g = new cssFormation(1, 0, D3DVECTOR(0, 0, 3000), D3DVECTOR(0, 0, 2999), {pShip(1, D3DVECTOR(0, 0, 3000))}, 0);
    g->iFogowar = 0xFFFFFFFFu;
    f->iFormationUsage = 3;
    f->iJoiningCount = 0;
    f->bReForm = 1;
    auto* c = new cssCommandAttack(COMMAND_ATTACK, g, g, nullptr, f);
    EXPECT_EQ(f->bReForm, 0);
    ASSERT_NE(c->prMove, nullptr);
    ASSERT_EQ(c->prFormationAgressor.pGet(), f);
    c->bFormationSplit = 1;
    const D3DVECTOR anchor(10.0f, 20.0f, 30.0f);
    f->rAnchorPosition = anchor;
    f->TranslationVector = D3DVECTOR(500, 0, 0);
    EXPECT_FALSE(c->bUpd(1.0f, f, 0));
    EXPECT_EQ(f->TranslationVector, anchor);
    EXPECT_EQ(f->rPositionOld, anchor);
    delete c;
    for (cssBodyTransform* m : members) m->vClearMissions(true);
}

}  // namespace

namespace {

// A running attack takes on the hostiles around its ship: an enemy in
// sight joins the list; a friend, an enemy not fully known and one whose
// cloak runs do not.
TEST_F(Attack, ARunningAttackTakesOnTheHostilesAround) {
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* target = pShip(1, D3DVECTOR(0, 0, 900));
    cssShip* near = pShip(1, D3DVECTOR(300, 0, 700));
    cssShip* hidden = pShip(1, D3DVECTOR(-300, 0, 700));
    cssShip* cloaked = pShip(1, D3DVECTOR(0, 300, 700));
    cssShip* friendly = pShip(0, D3DVECTOR(0, -300, 700));
    hidden->iFogowar = 0;
    cloaked->bCloaked = 1;
    cloaked->fCloakDuration = 0.0f;
    // Always attack: the attack it has keeps it busy (no doctrine, no reactions at all).
    a->pComputer->iDoctrine = 1;
    ASSERT_NE(pAttack(a, {target}), nullptr);
    world.vTick();
    cssCommandAttack* c = cssCommandAttack::pFindActive(a);
    ASSERT_NE(c, nullptr);
    std::vector<cssBodyTransform*> listed;
    for (int i = 0; i < c->iTargetsNbr; ++i)
        if (cssBodyTransform* t = c->prGetTarget(i)) listed.push_back(t);
    auto holds = [&listed](const cssBodyTransform* b) {
        return std::find(listed.begin(), listed.end(), b) != listed.end();
    };
    EXPECT_TRUE(holds(target));
    EXPECT_TRUE(holds(near));
    EXPECT_FALSE(holds(hidden));
    EXPECT_FALSE(holds(cloaked));
    EXPECT_FALSE(holds(friendly));
}

// Attacking fighters of one type and doctrine within sensor range gather
// into one group once they are as many as the owner's doctrine table asks;
// with no group size (or fewer ships) nothing is made.
TEST_F(Attack, AttackingFightersGatherIntoDoctrineGroups) {
    for (float size : {0.0f, 3.0f, 4.0f}) {
        SCOPED_TRACE(size);
        world.players[0].afGroupAttackValue[1] = size;
        cssShip* e = pShip(1, D3DVECTOR(0, 0, 5000));
        std::vector<cssShip*> fighters = {pShip(0, D3DVECTOR(0, 0, 0)), pShip(0, D3DVECTOR(200, 0, 0)),
                                          pShip(0, D3DVECTOR(-200, 0, 0))};
        for (cssShip* f : fighters) {
            f->pComputer->iDoctrine = 1;
            ASSERT_NE(pAttack(f, {e}), nullptr);
        }
        const size_t before = cssFormation::AllFormations().size();
        world.vTick();
        const size_t made = cssFormation::AllFormations().size() - before;
        if (size == 3.0f) {
            EXPECT_EQ(made, 1u);
            const cssBodyTransform* group = fighters[0]->prGetParent(0);
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->iTransformType, TRANSFORMTYPE_FORMATION);
            for (cssShip* f : fighters) {
                EXPECT_NE(f->prFindMission(MISSION_JOINFORMATION), nullptr);
                EXPECT_EQ(f->prGetParent(0), group);
            }
        } else {
            EXPECT_EQ(made, 0u);
            for (cssShip* f : fighters) EXPECT_NE(cssCommandAttack::pFindActive(f), nullptr);
        }
        world.vClear();
    }
    world.players[0].afGroupAttackValue[1] = 0.0f;
}

// A fighter in a parking group when a hostile comes leaves it with its free
// kin of the same type for a new group under its doctrine; members of other
// types stay.
TEST_F(Attack, AFighterLeavesItsParkingGroupWithItsKin) {
    cssShip* f1 = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* f2 = pShip(0, D3DVECTOR(60, 0, 0));
    cssShip* big = pShip(0, D3DVECTOR(-300, 0, 0), &types.destroyer);
    big->pComputer->iDoctrine = DOCTRINE_NONE;
    auto* parking = new cssFormation(0, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {f1, f2, big}, 0);
    parking->iFormationUsage = 1;
    parking->iFormationUsageType = 1;
    for (cssShip* m : {f1, f2, big}) {
        if (!parking->pGetBelongCommand(m)) m->prGiveMission(MISSION_BELONG, parking, parking);
        ASSERT_NE(parking->pGetBelongCommand(m), nullptr);
        ASSERT_GE(parking->iGetMemberIndex(m), 0);
    }
    for (cssShip* f : {f1, f2}) {
        ASSERT_TRUE(cssBodyTransform::bIsFree(f)) << f->pGetMission(0)->iType << " " << f->iMissionCount() << " "
                                                   << (f->iMissionCount() > 1 ? f->pGetMission(1)->iType : -1);
        f->pComputer->iDoctrine = 1;
    }
    cssShip* e = pShip(1, D3DVECTOR(0, 0, 1500));
    e->pComputer->iDoctrine = DOCTRINE_NONE;
    world.vTick();
    cssBodyTransform* group = f1->prGetParent(0);
    ASSERT_NE(group, nullptr);
    EXPECT_NE(group, parking);
    EXPECT_EQ(f2->prGetParent(0), group);
    EXPECT_EQ(parking->iGetMemberIndex(f1), -1);
    EXPECT_EQ(parking->iGetMemberIndex(f2), -1);
    EXPECT_GE(parking->iGetMemberIndex(big), 0);
    EXPECT_NE(f1->prFindMission(MISSION_JOINFORMATION), nullptr);
    ASSERT_NE(group->pComputer, nullptr);
    EXPECT_EQ(group->pComputer->iDoctrine, 1);
}

}  // namespace

namespace {

// The weapons of an attack: the reach of each family, and which fixed
// mounts it fires. The gunships carry four hull mounts whose weapon rows a
// test chooses; their weapon component writes down the mounts the attack
// asks to fire instead of firing them.
struct FiringRecorder : cssBodyWeapon {
    FiringRecorder(cssBodyModel* model, cssUnitType* type) : cssBodyWeapon(model, type) {}
    std::vector<int> fired;
    bool bFireIfInRange(int index, cssBodyTransform*, cssBodyTransform*, float) override {
        fired.push_back(index);
        return true;
    }
};

// One weapon row of a gunship: its kind (-1 for an empty slot), its reach
// and its energy.
struct RowSpec {
    int kind = -1;
    float lo = 0.0f, hi = 0.0f, energy = 10.0f;
};

class AttackWeapons : public Attack {
protected:
    static constexpr int kMounts = 4;
    cssWeaponStats rows[kMounts];  // outlive the ships that point at them
    cssBodyModel gunModel;
    TestUnitType gunType{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};

    AttackWeapons() {
        gunModel.name = "gunship";
        gunModel.fRadius = 8.0f;
        const char* names[kMounts] = {"GUN01", "GUN02", "GUN03", "GUN04"};
        for (const char* n : names)
            gunModel.nodes.push_back(MakeNode(n, MESHALIAS_TRANSFORM, D3DVECTOR(-0.5f, -0.5f, 3.5f),
                                              D3DVECTOR(0.5f, 0.5f, 4.5f)));
        for (int i = 0; i < kMounts; ++i) {
            vSetWeaponRow(rows[i], "GUN", WEAPON_PARTICLE, 10.0f, 0.1f, 0.5f);
            gunType.type.aWeaponSlots[i].pWeapon = &rows[i];
        }
        gunType.type.apSensor[0] = &types.sensor;
    }
    ~AttackWeapons() override { world.vClear(); }  // before the gunships' type goes

    cssShip* pGunship(const D3DVECTOR& at) {
        cssShip* s = world.pAddShip(&gunModel, &gunType.type, 0, at, at + D3DVECTOR(0, 0, 1));
        s->iFogowar = 0xFFFFFFFFu;
        return s;
    }
    // Sets the rows (the slots of kind -1 empty; the last slot must be
    // filled, so the list covers every mount).
    void vSetRows(const std::array<RowSpec, kMounts>& spec) {
        for (int i = 0; i < kMounts; ++i) {
            const RowSpec& r = spec[static_cast<size_t>(i)];
            if (r.kind >= 0) {
                vSetWeaponRow(rows[i], "GUN", r.kind, r.energy, 0.1f, 0.5f);
                rows[i].fMinRange = r.lo;
                rows[i].fMaxRange = r.hi;
            }
            gunType.type.aWeaponSlots[i].pWeapon = r.kind >= 0 ? &rows[i] : nullptr;
        }
    }
    // Gives the ships new weapon components of the current rows.
    std::vector<FiringRecorder*> Arm(const std::vector<cssBodyTransform*>& ships) {
        std::vector<FiringRecorder*> armed;
        for (cssBodyTransform* s : ships) {
            auto w = std::make_unique<FiringRecorder>(&gunModel, &gunType.type);
            EXPECT_EQ(w->bCountMismatch, 0);
            armed.push_back(w.get());
            s->pWeapon = std::move(w);
        }
        return armed;
    }
};

// The reach of each weapon family as the attack takes it from a lone
// attacker's weapons and from a formation's members, the shortest and
// longest reach it fights at, and the approach tolerance that follows.
TEST_F(AttackWeapons, TheReachOfEachFamilyAndTheAttacksRangesFollowTheMounts) {
    struct Case {
        const char* what;
        std::array<RowSpec, kMounts> rows;
        float blaster[2], beam[2], missile[2], torpedo[2];
        float minRange, maxRange;
    };
    const RowSpec none;
    const Case cases[] = {
        {"blasters and beams: the guns set both ends",
         {none, none, RowSpec{WEAPON_PARTICLE, 100, 1500}, RowSpec{WEAPON_BEAM, 200, 2500}},
         {100, 1500}, {200, 2500}, {0, 0}, {0, 0}, 200, 2500},
        {"guns and missiles: the missiles are left out of the ranges",
         {none, none, RowSpec{WEAPON_PARTICLE, 150, 700}, RowSpec{WEAPON_MISSILE, 500, 1400}},
         {150, 700}, {0, 0}, {500, 1400}, {0, 0}, 150, 700},
        {"only missiles and torpedoes: the larger of the two at each end",
         {none, none, RowSpec{WEAPON_MISSILE, 300, 3000}, RowSpec{WEAPON_TORPEDO, 400, 2000}},
         {0, 0}, {0, 0}, {300, 3000}, {400, 2000}, 400, 3000},
        {"a lightning gun reaching further than the beams raises the beams' far end only",
         {none, none, RowSpec{WEAPON_BEAM, 200, 2500}, RowSpec{WEAPON_LIGHTNING, 100, 3000}},
         {0, 0}, {200, 3000}, {0, 0}, {0, 0}, 200, 3000},
        {"a tracking beam with a longer least reach raises the beams' near end only",
         {none, none, RowSpec{WEAPON_BEAM, 200, 2500}, RowSpec{WEAPON_TRACKING_BEAM, 400, 2000}},
         {0, 0}, {400, 2500}, {0, 0}, {0, 0}, 400, 2500},
        {"a bubble beam alone is the beam family",
         {none, none, none, RowSpec{WEAPON_BUBBLE_BEAM, 300, 2600}},
         {0, 0}, {300, 2600}, {0, 0}, {0, 0}, 300, 2600},
        {"the three special guns together with a beam",
         {RowSpec{WEAPON_BEAM, 100, 1000}, RowSpec{WEAPON_LIGHTNING, 150, 1200},
          RowSpec{WEAPON_BUBBLE_BEAM, 120, 1800}, RowSpec{WEAPON_TRACKING_BEAM, 250, 1100}},
         {0, 0}, {250, 1800}, {0, 0}, {0, 0}, 250, 1800},
        {"a missile sphere raises the missiles",
         {none, none, RowSpec{WEAPON_MISSILE, 50, 1400}, RowSpec{WEAPON_MISSILE_SPHERE, 80, 1800}},
         {0, 0}, {0, 0}, {80, 1800}, {0, 0}, 80, 1800},
        {"a missile sphere alone is the missile family",
         {none, none, none, RowSpec{WEAPON_MISSILE_SPHERE, 80, 1800}},
         {0, 0}, {0, 0}, {80, 1800}, {0, 0}, 80, 1800},
        {"an energy sphere belongs to no family",
         {none, none, none, RowSpec{WEAPON_ENERGY_SPHERE, 100, 1200}},
         {0, 0}, {0, 0}, {0, 0}, {0, 0}, 0, 0},
    };
    ASSERT_EQ(g_AttackSwitches.bUseWA, 0);
    cssShip* lone = pGunship(D3DVECTOR(-500, 0, 0));
    std::vector<cssBodyTransform*> members = {pGunship(D3DVECTOR(0, 0, 0)), pGunship(D3DVECTOR(40, 0, 0))};
    cssShip* e = pShip(1, D3DVECTOR(0, 0, 900));
    auto* f = new cssFormation(0, 0, D3DVECTOR(20, 0, 0), D3DVECTOR(20, 0, 1), members, 0);
    ASSERT_EQ(f->pWeapon, nullptr);  // it answers from its members
    cssCommandAttack alone(COMMAND_ATTACK, e, e, nullptr, lone);
    cssCommandAttack group(COMMAND_ATTACK, e, e, nullptr, f);
    ASSERT_EQ(group.prFormationAgressor.pGet(), f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vSetRows(c.rows);
        Arm({lone, members[0], members[1]});
        for (cssCommandAttack* a : {&alone, &group}) {
            SCOPED_TRACE(a == &alone ? "a lone attacker" : "a formation");
            cssBodyTransform* q = a->prAgressor.get();
            a->rPosOffset = D3DVECTOR(1, 2, 3);
            ASSERT_TRUE(a->bUpdWeapons(q, e, false));
            EXPECT_EQ(a->fMinBlasterRange, c.blaster[0]);
            EXPECT_EQ(a->fMaxBlasterRange, c.blaster[1]);
            EXPECT_EQ(a->fMinBeamRange, c.beam[0]);
            EXPECT_EQ(a->fMaxBeamRange, c.beam[1]);
            EXPECT_EQ(a->fMinMissileRange, c.missile[0]);
            EXPECT_EQ(a->fMaxMissileRange, c.missile[1]);
            EXPECT_EQ(a->fMinTorpedoRange, c.torpedo[0]);
            EXPECT_EQ(a->fMaxTorpedoRange, c.torpedo[1]);
            EXPECT_EQ(a->fMinRange, c.minRange);
            EXPECT_EQ(a->fMaxRange, c.maxRange);
            EXPECT_EQ(a->rPosOffset, D3DVECTOR(0, 0, 0));
            ASSERT_NE(a->prMove, nullptr);
            EXPECT_FLOAT_EQ(a->prMove->stcMove::fTolerance, (e->fRadiusMax + q->fRadiusMax) * 2.8f + c.minRange);
        }
    }
    // Without weapons (and not a formation) nothing can be done.
    lone->pWeapon.reset();
    alone.fMinRange = 123.0f;
    EXPECT_FALSE(alone.bUpdWeapons(lone, e, false));
    EXPECT_EQ(alone.fMinRange, 123.0f);
}

// The fixed weapons of a formation's members while it attacks: all of them
// when lined up, none outside the 15-degree cone, none after a missile that
// would overkill what is left of the target, and the line of fire of each
// member while the formation still turns or stands.
TEST_F(AttackWeapons, AFormationsFixedWeaponsFireInsideTheConeAndHoldMissilesAtANearlyDoneTarget) {
    constexpr float kCone = 0.2617994f;  // 15 degrees
    const RowSpec blaster{WEAPON_PARTICLE, 150, 700, 10};
    const RowSpec missile{WEAPON_MISSILE, 50, 1400, 25};  // 25 x 3.0 = 75 of hull
    const RowSpec sphereMissile{WEAPON_MISSILE_SPHERE, 50, 1400, 25};
    const RowSpec energySphere{WEAPON_ENERGY_SPHERE, 100, 1200, 50};
    const RowSpec none;
    const std::array<RowSpec, kMounts> mixed = {blaster, blaster, missile, blaster};
    using Fired = std::vector<int>;
    const Fired all = {0, 1, 2, 3}, beforeMissile = {0, 1}, nothing = {};
    struct Case {
        const char* what;
        std::array<RowSpec, kMounts> rows;
        int moving;
        D3DVECTOR deltaAng;
        int facingDone;
        float hull;  // the target's hull left; below 0: no frame values
        Fired lead, wing;  // the member in the line of fire, and the one beside it
    };
    const Case cases[] = {
        {"lined up and facing: every mount", mixed, 1, {0.1f, -0.1f, 0}, 1, 200, all, all},
        {"a missile worth more than the hull left stops it and the mounts after it", mixed, 1, {0, 0, 0}, 1, 70,
         beforeMissile, beforeMissile},
        {"a hull of exactly three missiles' energy is not exceeded", mixed, 1, {0, 0, 0}, 1, 75, all, all},
        {"a target without frame values gets no missile", mixed, 1, {0, 0, 0}, 1, -1, beforeMissile,
         beforeMissile},
        {"a missile sphere is not held back", {blaster, blaster, sphereMissile, blaster}, 1, {0, 0, 0}, 1, 10, all,
         all},
        {"15 degrees off to the side: nothing", mixed, 1, {kCone, 0, 0}, 1, 200, nothing, nothing},
        {"15 degrees off, the other way up: nothing", mixed, 1, {0, -kCone, 0}, 1, 200, nothing, nothing},
        {"just inside the cone both ways", mixed, 1, {0.9999f * kCone, -0.9999f * kCone, 0}, 1, 200, all, all},
        {"the roll does not count", mixed, 1, {0, 0, 3.0f}, 1, 200, all, all},
        {"still turning: only the member in the line of fire", mixed, 1, {0.1f, 0, 0}, 0, 200, all, nothing},
        {"still turning, a nearly done target: the restraint holds too", mixed, 1, {0.1f, 0, 0}, 0, 70,
         beforeMissile, nothing},
        {"standing: neither cone nor restraint, the line of fire only", mixed, 0, {1.0f, 1.0f, 0}, 0, 70, all,
         nothing},
        {"an energy sphere first: every listed mount, whatever the facing", {none, energySphere, blaster, missile},
         1, {1.0f, 1.0f, 0}, 0, -1, {1, 2, 3}, {1, 2, 3}},
    };
    ASSERT_EQ(g_AttackSwitches.bUseWA, 0);
    ASSERT_EQ(g_Settings.Bodies.fMissilePowerFactor, 3.0f);
    ASSERT_EQ(g_Settings.Bodies.targeting_radius_factor, 1.0f);
    std::vector<cssBodyTransform*> members = {pGunship(D3DVECTOR(0, 0, 0)), pGunship(D3DVECTOR(40, 0, 0))};
    cssShip* e = pShip(1, D3DVECTOR(0, 0, 600));
    auto* f = new cssFormation(0, 0, D3DVECTOR(20, 0, 0), D3DVECTOR(20, 0, 1), members, 0);
    cssCommandAttack c(COMMAND_ATTACK, e, e, nullptr, f);
    ASSERT_NE(c.prMove, nullptr);
    ASSERT_EQ(c.prGetMoveTarget(), e);
    // The lead sits on the line to the target, its wing 40 beside it (the
    // target's radius is 8).
    for (cssBodyTransform* m : members) ASSERT_NE(m->pComputer, nullptr);
    ASSERT_TRUE(bIsInLineOfFire(members[0], e, 1.0f));
    ASSERT_FALSE(bIsInLineOfFire(members[1], e, 1.0f));
    ASSERT_FALSE(e->frameStats.empty());
    const std::vector<cssFrameDynamicStats> frame = e->frameStats;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        vSetRows(k.rows);
        const std::vector<FiringRecorder*> guns = Arm(members);
        e->frameStats = frame;
        if (k.hull < 0)
            e->frameStats.clear();
        else
            e->frameStats[0].Hull = k.hull;
        c.bIsMoving = k.moving;
        c.prMove->rDeltaAng = k.deltaAng;
        c.prMove->bFacingDone = k.facingDone;
        c.vFireFixedWeapons();
        EXPECT_EQ(guns[0]->fired, k.lead);
        EXPECT_EQ(guns[1]->fired, k.wing);
        // With "Use WA" on the attack fires no fixed weapon at all.
        for (FiringRecorder* g : guns) g->fired.clear();
        {
            const cssScopedValue<int32_t> wa(g_AttackSwitches.bUseWA, 1);
            c.vFireFixedWeapons();
        }
        EXPECT_EQ(guns[0]->fired, nothing);
        EXPECT_EQ(guns[1]->fired, nothing);
    }
    e->frameStats = frame;
}

}  // namespace
