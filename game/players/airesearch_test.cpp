// The computer player's research: the score of an item under the plan and
// the personality, the choice with its reserve, and the research and spy
// split, pinned by tables.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/players/personality.h"
#include "game/players/research_test_support.h"

namespace {

// A design with a frame of the unit type id and class.
struct Design {
    cssFrameStats frame;
    cssUnitType type;
    Design(int unitType, int unitClass) {
        frame.iSpecType = unitType;
        frame.iType = unitClass;
        type.pFrame = &frame;
    }
};

class AIResearch : public ResearchWorld {
protected:
    AIPersonality personality;
    cssPlayer* p = nullptr;

    void SetUp() override {
        vAllocate(3);
        personality.iResearchLevel = 5;
        personality.fResearchCombatFactor = 1.0f;
        personality.fResearchSupportFactor = 1.0f;
        personality.fResearchCostFactor = 1.0f;
        personality.fResearchTimeFactor = 1.0f;
        personality.fResearchBonusFactor = 1.0f;
        personality.fResearchPadding = 400.0f;
        p = &P(0);
        p->bIsAI = 1;
        p->prPersonality = &personality;
        p->prAIState = std::make_unique<stcAIState>();
        p->iSupportUnits = 40;  // manpower level 0: nothing used
        p->iResearchUnits = 0;
        p->iSpyUnits = 0;
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) P(i).prPersonality = nullptr;
    }
    void vWant(int type, int count) { p->prAIState->aiWantedUnits[0][type - 49] = count; }
};

// An item of the cost and time, researchable and not done (nodes cannot be
// copied: each test makes its own).
std::unique_ptr<cssResearchNode> Node(float cost = 100.0f, float time = 10.0f) {
    auto n = std::make_unique<cssResearchNode>();
    n->COST_RESEARCH = cost;
    n->TIME_RESEARCH = time;
    n->bResearchable = 1;
    n->bResearched = 0;
    return n;
}


// The score of one item at depth 0 for the designs it unlocks, in order:
// wanted designs add (T div 10) x 1000 times 2 x combat (classes 2 to 4) or
// 1.5 x support; unwanted ones wipe or block as the plan says.
TEST_F(AIResearch, AnItemScoresWhatItUnlocksUnderThePlan) {
    Design fighter(75, 2), heavy(85, 2), eighty(80, 2), troop(60, 3), science(52, 5), cargo58(58, 7),
        platform(71, 9), frameless(90, 4), low(40, 4);
    frameless.type.pFrame = nullptr;
    vWant(75, 1);
    vWant(85, 2);
    struct Case {
        const char* name;
        std::vector<Design*> unlocks;
        int bonus;          // an index of a technology bonus set to 5 (-1 none)
        float expected;
    };
    const Case cases[] = {
        {"nothing unlocked", {}, -1, 10000.0f / 1000.0f},
        {"a wanted fighter", {&fighter}, -1, (10000.0f + 7000.0f * 2.0f) / 1000.0f},
        {"two wanted fighters", {&fighter, &heavy}, -1, (10000.0f + 14000.0f + 16000.0f) / 1000.0f},
        {"an unwanted type blocks", {&eighty}, 3, 0.0f},
        {"an unwanted science vessel blocks", {&science}, 3, 0.0f},
        {"counted, then an unwanted type wipes without blocking", {&fighter, &troop}, 3, 0.0f + 1.0f / 100.0f},
        {"counted, then an unwanted science vessel is only skipped", {&fighter, &science}, -1, 24.0f},
        {"blocked, then a counted design unblocks", {&eighty, &fighter}, -1, 7000.0f * 2.0f / 1000.0f},
        {"a platform always counts, as support", {&platform}, -1, (10000.0f + 7000.0f * 1.5f) / 1000.0f},
        {"cargo 57 unwanted blocks cargo 58 too", {&cargo58}, -1, 0.0f},
        {"a design without frame is passed over", {&frameless}, -1, 10.0f},
        {"types below 49 always count", {&low}, -1, (10000.0f + 4000.0f * 2.0f) / 1000.0f},
        {"a bonus other than 21 adds a hundredth", {}, 3, 10.0f + 0.01f},
    };
    for (const Case& c : cases) {
        auto n = Node();
        for (Design* d : c.unlocks) n->apUnlocks.push_back(&d->type);
        if (c.bonus >= 0) n->afBonus[c.bonus] = 5.0f;
        EXPECT_FLOAT_EQ(p->fScoreResearch(n.get(), 0), c.expected) << c.name;
    }
    // Cargo 58 counts once cargo 57 is wanted.
    vWant(57, 1);
    auto n = Node();
    n->apUnlocks.push_back(&cargo58.type);
    EXPECT_FLOAT_EQ(p->fScoreResearch(n.get(), 0), (10000.0f + 5000.0f * 1.5f) / 1000.0f);
    // The weights scale their parts.
    personality.fResearchCombatFactor = 3.0f;
    personality.fResearchCostFactor = 2.0f;
    personality.fResearchTimeFactor = 0.5f;
    n->apUnlocks = {&fighter.type};
    EXPECT_FLOAT_EQ(p->fScoreResearch(n.get(), 0), (10000.0f + 7000.0f * 6.0f) / 200.0f / 5.0f);
}

// What is not worth scoring: too deep, not researchable, done, free; and
// the look-ahead through followers with its damping, also past a blocked item.
TEST_F(AIResearch, FollowersAddTheirDampedScoresUpToTheResearchLevel) {
    auto n = Node();
    EXPECT_FLOAT_EQ(p->fScoreResearch(n.get(), 5), 0.0f);
    n->bResearchable = 0;
    EXPECT_FLOAT_EQ(p->fScoreResearch(n.get(), 0), 0.0f);
    n = Node();
    n->bResearched = 1;
    EXPECT_FLOAT_EQ(p->fScoreResearch(n.get(), 0), 0.0f);
    n = Node(0.0f);
    EXPECT_FLOAT_EQ(p->fScoreResearch(n.get(), 0), 0.0f);

    // A chain of seven: depths 0..4 count, each 10 / (25 d + 1).
    std::vector<std::unique_ptr<cssResearchNode>> chain;
    for (int i = 0; i < 7; ++i) chain.push_back(Node());
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->apFollowers.push_back(chain[i + 1].get());
    float expected = 0.0f;
    for (int d = 4; d >= 0; --d) expected = expected + 10.0f / static_cast<float>(25 * d + 1);
    EXPECT_FLOAT_EQ(p->fScoreResearch(chain[0].get(), 0), expected);
    personality.iResearchLevel = 2;
    EXPECT_FLOAT_EQ(p->fScoreResearch(chain[0].get(), 0), 10.0f + 10.0f / 26.0f);
    personality.iResearchLevel = 5;

    // A blocked item scores nothing itself, its followers still count.
    Design eighty(80, 2);
    auto blocked = Node();
    blocked->apUnlocks.push_back(&eighty.type);
    auto follower = Node(50.0f, 4.0f);
    blocked->apFollowers.push_back(follower.get());
    EXPECT_FLOAT_EQ(p->fScoreResearch(blocked.get(), 0), 10000.0f / 200.0f / 26.0f);
    // Without personality or working record nothing is worth anything.
    p->prAIState.reset();
    EXPECT_FLOAT_EQ(p->fScoreResearch(chain[0].get(), 0), 0.0f);
}

// Bonus 21 (support units) weighs what the other support units would be
// against the free ones; it can make a score negative.
TEST_F(AIResearch, TheManpowerBonusWeighsTheSupportUnits) {
    struct Case {
        int support, research, spies, dead;
        float bonus;
        int depth;
        bool wipe;   // the item's value wiped first (a counted fighter, then an unwanted troop ship)
        float expected;
    };
    // free = support - research - spies - dead (no units); c = free, 1 when 0.
    const Case cases[] = {
        {100, 0, 0, 0, 20.0f, 0, false, 10.0f + 120.0f / 100.0f / 100.0f},
        {100, 10, 5, 0, 20.0f, 0, false, 10.0f + 105.0f / 85.0f / 100.0f},
        {100, 0, 0, 100, 20.0f, 0, false, 10.0f + 120.0f / 1.0f / 1.0f},
        {100, 0, 0, 0, 20.0f, 1, false, (10.0f + 120.0f / 100.0f / 100.0f / 2.0f) / 26.0f},
        {40, 30, 30, 0, 2.0f, 0, true, 0.0f + -18.0f / -20.0f / 40.0f},
        {40, 30, 15, 0, 10.0f, 0, true, 0.0f + 5.0f / -5.0f / 40.0f},
    };
    Design fighter(75, 2), troop(60, 3);
    vWant(75, 1);
    for (const Case& c : cases) {
        p->iSupportUnits = c.support;
        p->iResearchUnits = c.research;
        p->iSpyUnits = c.spies;
        p->iDeadUnits = c.dead;
        // The manpower level counts research and spies: keep the plan at every level.
        for (int l = 0; l < 4; ++l) p->prAIState->aiWantedUnits[l][75 - 49] = 1;
        auto n = Node();
        if (c.wipe) n->apUnlocks = {&fighter.type, &troop.type};
        n->afBonus[21] = c.bonus;
        const float score = p->fScoreResearch(n.get(), c.depth);
        EXPECT_FLOAT_EQ(score, c.expected) << c.support << "/" << c.research << "/" << c.spies << "/" << c.dead;
    }
}

// The choice: the first of the best absolute scores, never a score of 0,
// only when cost and reserve fit, the reserve counting living team mates
// when resources are shared; nothing while research runs.
TEST_F(AIResearch, TheBestAvailableItemStartsWhenItsCostAndReserveFit) {
    vGiveTree(*p, {{1, "cheap", 100, 10}, {2, "same", 100, 10}, {3, "dear", 1000, 10}, {4, "done", 10, 1}});
    Item(*p, 4)->bResearched = 1;
    // Items 1 and 2 score 10 each, item 3 scores 1: the first listed wins.
    p->vAIResearch(499.0f);
    EXPECT_EQ(p->prCurrentResearch, nullptr);
    p->vAIResearch(500.0f);
    ASSERT_NE(p->prCurrentResearch, nullptr);
    EXPECT_EQ(p->prCurrentResearch->ID_RESEARCH, 1);
    // While it runs nothing else starts.
    p->vAIResearch(100000.0f);
    EXPECT_EQ(p->prCurrentResearch->ID_RESEARCH, 1);

    // Shared resources: two living team mates make the reserve 3 x 400.
    struct Case {
        int shared;
        int mateVictory;  // of player 2
        float spendable;
        bool starts;
    };
    const Case cases[] = {
        {0, 0, 500.0f, true}, {1, 0, 1299.0f, false}, {1, 0, 1300.0f, true}, {1, 1, 899.0f, false}, {1, 1, 900.0f, true},
    };
    for (const Case& c : cases) {
        vGiveTree(*p, {{1, "cheap", 100, 10}});
        for (int i = 1; i < 3; ++i) P(i).iTeamId = p->iTeamId;
        P(2).iVictoryState = c.mateVictory;
        g_GameOptions.flag_shared_ressources = c.shared;
        p->vAIResearch(c.spendable);
        EXPECT_EQ(p->prCurrentResearch != nullptr, c.starts) << c.shared << " " << c.mateVictory << " " << c.spendable;
    }

    // A negative score competes by its size; a 0 never wins.
    g_GameOptions.flag_shared_ressources = 0;
    vGiveTree(*p, {{1, "worthless", 100, 10}, {2, "negative", 100, 10}});
    Design eighty(80, 2), fighter(75, 2), troop(60, 3);
    vWant(75, 1);
    Item(*p, 1)->apUnlocks = {&eighty.type};
    Item(*p, 2)->apUnlocks = {&fighter.type, &troop.type};
    Item(*p, 2)->afBonus[21] = 10.0f;
    p->iSupportUnits = 40;
    p->iResearchUnits = 30;
    p->iSpyUnits = 15;
    for (int l = 0; l < 4; ++l) p->prAIState->aiWantedUnits[l][75 - 49] = 1;
    ASSERT_LT(p->fScoreResearch(Item(*p, 2), 0), 0.0f);
    p->vAIResearch(10000.0f);
    ASSERT_NE(p->prCurrentResearch, nullptr);
    EXPECT_EQ(p->prCurrentResearch->ID_RESEARCH, 2);
    vGiveTree(*p, {{1, "worthless", 100, 10}});
    Item(*p, 1)->apUnlocks = {&eighty.type};
    p->vAIResearch(10000.0f);
    EXPECT_EQ(p->prCurrentResearch, nullptr);
}

// The research and spy split, step by step, for given support units and
// wanted counts.
TEST_F(AIResearch, ResearchAndSpiesShareTheFreeSupportUnits) {
    struct Case {
        const char* name;
        int support, dead, research, spies;
        float spyShare;
        int wantedR, wantedS;
        int expectedR, expectedS;
    };
    const Case cases[] = {
        // free 10, research maximum 4: step 1 gives 4, step 4 clears them.
        {"no research wanted", 20, 10, 0, 0, 0.0f, 0, 0, 0, 0},
        {"research wanted beyond the maximum", 20, 10, 0, 0, 0.0f, 10, 0, 4, 0},
        {"plenty: the maximum and the wanted spies", 100, 0, 0, 0, 0.1f, 30, 6, 20, 6},
        {"little free: one researcher", 20, 17, 0, 0, 0.25f, 5, 2, 1, 2},
        {"spies capped by their maximum", 20, 0, 10, 0, 0.25f, 4, 8, 4, 5},
        {"nothing free at all", 20, 20, 0, 0, 0.25f, 5, 2, 0, 0},
    };
    for (const Case& c : cases) {
        p->iSupportUnits = c.support;
        p->iDeadUnits = c.dead;
        p->iResearchUnits = c.research;
        p->iSpyUnits = c.spies;
        p->fBonusSpySU = c.spyShare;
        for (int l = 0; l < 4; ++l) {
            p->prAIState->aiWantedUnits[l][49] = c.wantedR;
            p->prAIState->aiWantedUnits[l][50] = c.wantedS;
        }
        p->vAISetResearchAndSpies();
        EXPECT_EQ(p->iResearchUnits, c.expectedR) << c.name;
        EXPECT_EQ(p->iSpyUnits, c.expectedS) << c.name;
    }
}

// The manpower level from used support units, research and spies.
TEST_F(AIResearch, TheManpowerLevelBands) {
    const int cases[][3] = {{0, 0, 0}, {30, 19, 0}, {30, 20, 1}, {60, 39, 1}, {60, 40, 2}, {100, 49, 2}, {100, 50, 3}};
    for (const auto& c : cases) {
        p->iResearchUnits = c[0];
        p->iSpyUnits = c[1];
        EXPECT_EQ(p->iAIManpowerLevel(), c[2]) << c[0] << "+" << c[1];
    }
}

}  // namespace
