// A player's research: availability, the clock and its bands, completion
// with shared research and resources, bonuses and their description,
// learning from captured bodies, the design lists and their caches.
#include "game/players/research_test_support.h"

#include <cstring>
#include <string>

#include "platform/fs/fs.h"

namespace {

using Research = ResearchWorld;

TEST_F(Research, AvailabilityFollowsRequiredThenAlternativePrerequisitesNeedsAndTechnology) {
    vAllocate(2);
    cssPlayer& p = P(0);
    TestUnitType fighter(SHIP_FIGHTER, 75, 60, 1, 6, 3, 2), cargo(SHIP_CAPITAL, 57, 60, 1, 6, 3, 2);
    // Item 10: [1 required, 2 alternative, 3 required]: from the first
    // alternative on, every prerequisite is an alternative.
    vGiveTree(p, {{1, "p1"}, {2, "p2"}, {3, "p3"}, {10, "item", 100, 10, 0, {1, 2, 3}, {0, 1, 0}}});
    struct Case {
        bool d1, d2, d3, available;
    } cases[] = {
        {true, false, true, true},   {true, false, false, false}, {false, true, true, false},
        {false, false, false, false}, {true, true, false, true},  {false, true, false, false},
    };
    for (const Case& c : cases) {
        Item(p, 1)->bResearched = c.d1;
        Item(p, 2)->bResearched = c.d2;
        Item(p, 3)->bResearched = c.d3;
        EXPECT_EQ(p.bResearchAvailable(Item(p, 10), 0), c.available) << c.d1 << c.d2 << c.d3;
    }

    cssResearchNode* item = Item(p, 10);
    Item(p, 1)->bResearched = Item(p, 2)->bResearched = 1;
    EXPECT_TRUE(p.bResearchAvailable(item, 1));
    // Needs: 0 every type, 1 at least one (an empty list never), other values ignore the list.
    struct Need {
        int condition;
        std::vector<cssUnitType*> needs;
        bool builtFighter;
        bool available;
    } needs[] = {{0, {}, false, true},
                 {0, {&fighter.type, &cargo.type}, true, false},
                 {1, {&fighter.type, &cargo.type}, true, true},
                 {1, {&fighter.type}, false, false},
                 {1, {}, true, false},
                 {2, {&cargo.type}, false, true}};
    for (const Need& n : needs) {
        item->bNeedCondition = n.condition;
        item->apNeeds = n.needs;
        p.prBuilt.clear();
        if (n.builtFighter) p.bAddBuiltType(&fighter.type);
        EXPECT_EQ(p.bResearchAvailable(item, 0), n.available) << "need condition " << n.condition;
    }
    item->apNeeds.clear();
    item->bNeedCondition = 0;
    // A captured type counts as one built.
    EXPECT_TRUE(p.bAddCapturedType(&cargo.type));
    EXPECT_FALSE(p.bAddCapturedType(&cargo.type));
    EXPECT_TRUE(p.bHasBuiltOrCaptured(&cargo.type));
    // Both lists take a new type at their end, once, and no type at all.
    p.prBuilt.clear();
    EXPECT_TRUE(p.bAddBuiltType(&fighter.type));
    EXPECT_TRUE(p.bAddBuiltType(&cargo.type));
    EXPECT_FALSE(p.bAddBuiltType(&fighter.type));
    EXPECT_FALSE(p.bAddBuiltType(nullptr));
    EXPECT_EQ(p.prBuilt, (std::vector<cssUnitType*>{&fighter.type, &cargo.type}));
    EXPECT_TRUE(p.bAddCapturedType(&fighter.type));
    EXPECT_FALSE(p.bAddCapturedType(nullptr));
    EXPECT_EQ(p.prCaptured, (std::vector<cssUnitType*>{&cargo.type, &fighter.type}));
    EXPECT_EQ(p.iCountScriptList(), 2);
    p.prBuilt.clear();
    p.prCaptured.clear();

    // A technology must be found; a zero-cost or done item is never offered;
    // the researchable filter.
    item->iTechSize = 0;
    EXPECT_FALSE(p.bResearchAvailable(item, 0));
    item->bTechFound = 1;
    EXPECT_TRUE(p.bResearchAvailable(item, 0));
    item->bResearchable = 0;
    EXPECT_TRUE(p.bResearchAvailable(item, 0));
    EXPECT_FALSE(p.bResearchAvailable(item, 1));
    item->COST_RESEARCH = 0.0f;
    EXPECT_FALSE(p.bResearchAvailable(item, 0));

    cssResearchNode* list[kResearchListCapacity];
    EXPECT_EQ(p.iListAvailableResearch(list, kResearchListCapacity, 0), 1);  // p3 only: p1, p2 done
    EXPECT_EQ(list[0], Item(p, 3));
    EXPECT_EQ(list[1], nullptr);
}

TEST_F(Research, ManpowerBandsEndBelowTheirBounds) {
    const struct {
        float ratio, factor;
    } bands[] = {{0.0f, 0.0f},  {0.009f, 0.0f}, {0.01f, 0.25f}, {0.49f, 0.25f}, {0.5f, 0.5f},  {0.74f, 0.5f},
                 {0.75f, 0.75f}, {0.99f, 0.75f}, {1.0f, 1.0f},   {1.99f, 1.0f},  {2.0f, 1.25f}, {3.0f, 1.5f},
                 {4.0f, 1.75f},  {4.99f, 1.75f}, {5.0f, 2.0f},   {40.0f, 2.0f}};
    for (const auto& b : bands) EXPECT_EQ(fResearchManpowerFactor(b.ratio), b.factor) << b.ratio;

    // Through the clock: 2 units on an item of level 4 is ratio 0.5, factor
    // 0.5; speed 1 x speed-up 1 x queue factor 2 x 0.5 = 1 per tick.
    vAllocate(2);
    cssPlayer& p = P(0);
    g_Simulation.bQueues = 1;
    g_Simulation.fQueueFactor = 2.0f;
    vGiveTree(p, {{1, "a", 100, 10}});
    Item(p, 1)->LEVEL_RESEARCH = 4;
    p.iResearchUnits = 2;
    p.fResources = 1000.0f;
    ASSERT_TRUE(p.bStartResearch(Item(p, 1), 1));
    EXPECT_FALSE(p.bUpdateResearch());
    EXPECT_FLOAT_EQ(p.fResearchTime, 1.0f);
    EXPECT_FLOAT_EQ(p.fResearchResources, 10.0f);
    // Level 0 counts as 1 (no infinite ratio): 2 units, factor 1.25.
    Item(p, 1)->LEVEL_RESEARCH = 0;
    EXPECT_FALSE(p.bUpdateResearch());
    EXPECT_FLOAT_EQ(p.fResearchTime, 3.5f);
}

TEST_F(Research, AnItemCompletesWithEventCostCountersAndItsZeroCostSuccessor) {
    vAllocate(2);
    cssPlayer& p = P(0);
    g_Simulation.bQueues = 1;
    g_Simulation.fQueueFactor = 1.0f;
    vGiveTree(p, {{1, "base", 30, 3}, {2, "free", 0, 1, 0, {1}}, {3, "proto", 10, 1, 6}, {4, "next", 0, 1, 0, {2}}});
    Item(p, 1)->afBonus[25] = 1.5f;  // research rate
    Item(p, 2)->afBonus[21] = 4.0f;  // manpower
    p.iResearchUnits = 1;            // level 1: factor 1, one per tick
    p.fResources = 100.0f;

    ASSERT_TRUE(p.bStartResearch(Item(p, 1), 1));
    EXPECT_FALSE(p.bStartResearch(Item(p, 3), 1));  // one at a time
    EXPECT_FALSE(p.bUpdateResearch());
    EXPECT_FALSE(p.bUpdateResearch());
    EXPECT_FLOAT_EQ(p.fResearchResources, 20.0f);
    EXPECT_FLOAT_EQ(p.fResources, 100.0f);  // paid on completion
    EXPECT_TRUE(p.bUpdateResearch());
    EXPECT_TRUE(Item(p, 1)->bResearched);
    EXPECT_FLOAT_EQ(p.fResources, 70.0f);
    EXPECT_FLOAT_EQ(p.resourcesSpentOnTech, 30.0f);
    EXPECT_FLOAT_EQ(p.fResearchResources, 0.0f);
    EXPECT_EQ(p.prCurrentResearch, nullptr);
    EXPECT_EQ(p.iResearchDone, 1);
    EXPECT_EQ(research.iEvents(kEventResearchComplete, 0), 1);
    // Event 14 names the item by its id.
    for (const auto& e : research.postedEvents) {
        if (e[0] == kEventResearchComplete) {
            EXPECT_EQ(e[2], 1);
        }
    }
    // The free successor is done and applied, one level only; it counts nothing.
    EXPECT_TRUE(Item(p, 2)->bResearched);
    EXPECT_FALSE(Item(p, 4)->bResearched);
    EXPECT_EQ(p.iBonusSU, 4);
    EXPECT_FLOAT_EQ(p.fResearchSpeedUp, 1.5f);
    // A prototype counts apart; a done item cannot start again.
    ASSERT_TRUE(p.bStartResearch(Item(p, 3), 1));
    p.fResearchSpeedUp = 1.0f;
    EXPECT_TRUE(p.bUpdateResearch());
    EXPECT_EQ(p.protosResearched, 1);
    EXPECT_EQ(p.iResearchDone, 1);
    EXPECT_FALSE(p.bStartResearch(Item(p, 3), 1));
    EXPECT_FALSE(p.bUpdateResearch());  // nothing current
}

TEST_F(Research, TheClockStallsPausesAndFinishesByTheSwitches) {
    vAllocate(2);
    cssPlayer& p = P(0);
    g_Simulation.fQueueFactor = 1.0f;
    vGiveTree(p, {{1, "a", 50, 10}, {2, "instant", 5, 0}});
    p.iResearchUnits = 1;
    p.fResources = 100.0f;
    struct Case {
        const char* name;
        int queues, overrideResources;
        float resources;
        int units;
        bool completes;
        float time, paid, resourcesAfter;
        int stalls;
    } cases[] = {
        // Queues off: the whole item in the first tick, given the resources.
        {"queues off", 0, 0, 100, 1, true, 10, 0, 50, 0},
        {"queues off, poor", 0, 0, 40, 1, false, 0, 0, 40, 1},
        // Override: nothing paid while it runs, the whole cost at completion.
        {"override", 0, 1, 20, 1, true, 10, 0, -30, 0},
        {"one step", 1, 0, 100, 1, false, 1, 5, 100, 0},
        {"no manpower", 1, 0, 100, 0, false, 0, 0, 100, 1},
    };
    for (const Case& c : cases) {
        vGiveTree(p, {{1, "a", 50, 10}});
        research.postedEvents.clear();
        g_Simulation.bQueues = c.queues;
        g_Simulation.bOverrideResources = c.overrideResources;
        p.fResources = c.resources;
        p.fResearchResources = 0.0f;
        p.iResearchUnits = c.units;
        ASSERT_TRUE(p.bStartResearch(Item(p, 1), 1)) << c.name;
        EXPECT_EQ(p.bUpdateResearch(), c.completes) << c.name;
        EXPECT_FLOAT_EQ(p.fResearchTime, c.time) << c.name;
        EXPECT_FLOAT_EQ(p.fResearchResources, c.paid) << c.name;
        EXPECT_FLOAT_EQ(p.fResources, c.resourcesAfter) << c.name;
        EXPECT_EQ(research.iEvents(kEventResearchStalled, 0), c.stalls) << c.name;
        p.bCancelResearch(1);
    }
    g_Simulation.bOverrideResources = 0;
    g_Simulation.bQueues = 1;

    // The game options' research speed factor scales the step and its payment.
    vGiveTree(p, {{1, "a", 50, 10}});
    p.fResources = 100.0f;
    p.iResearchUnits = 1;
    g_GameOptions.fResearchSpeed = 2.0f;
    ASSERT_TRUE(p.bStartResearch(Item(p, 1), 1));
    EXPECT_FALSE(p.bUpdateResearch());
    EXPECT_FLOAT_EQ(p.fResearchTime, 2.0f);
    EXPECT_FLOAT_EQ(p.fResearchResources, 10.0f);
    p.bCancelResearch(1);
    g_GameOptions.fResearchSpeed = 1.0f;

    // Paid within 0.1 of the cost completes before the time is reached.
    vGiveTree(p, {{1, "a", 50, 10}});
    p.fResources = 100.0f;
    p.iResearchUnits = 1;
    ASSERT_TRUE(p.bStartResearch(Item(p, 1), 1));
    p.fResearchResources = 44.95f;
    EXPECT_TRUE(p.bUpdateResearch());
    // An item of no time completes at once, paid whole (no division by zero).
    vGiveTree(p, {{2, "instant", 5, 0}});
    p.fResources = 100.0f;
    ASSERT_TRUE(p.bStartResearch(Item(p, 2), 1));
    EXPECT_TRUE(p.bUpdateResearch());
    EXPECT_FLOAT_EQ(p.fResources, 95.0f);

    // Paused, defeated, edit mode and (with its switch) a fade stop the clock.
    vGiveTree(p, {{1, "a", 50, 10}});
    ASSERT_TRUE(p.bStartResearch(Item(p, 1), 1));
    p.bResearchPaused = 1;
    EXPECT_FALSE(p.bUpdateResearch());
    p.bResearchPaused = 0;
    p.iVictoryState = -1;
    EXPECT_FALSE(p.bUpdateResearch());
    p.iVictoryState = 0;
    research.bFade = true;
    g_Simulation.bPauseAiWidescreen = 1;
    EXPECT_FALSE(p.bUpdateResearch());
    research.bNetwork = true;  // a network game never reads this machine's screen
    EXPECT_FALSE(p.bUpdateResearch());
    EXPECT_FLOAT_EQ(p.fResearchTime, 1.0f);
    EXPECT_FLOAT_EQ(p.fResearchResources, 5.0f);
}

TEST_F(Research, StartingAndCancellingRefuseWhatTheyMayNotDo) {
    vAllocate(2);
    cssPlayer& p = P(0);
    vGiveTree(p, {{1, "a"}, {2, "b", 100, 10, 0, {1}}, {3, "c"}});
    Item(p, 3)->bResearchable = 0;
    EXPECT_FALSE(p.bCancelResearch(0));           // nothing to cancel
    EXPECT_FALSE(p.bStartResearch(Item(p, 2), 1));  // prerequisite not done
    EXPECT_FALSE(p.bStartResearch(Item(p, 3), 1));  // not researchable
    EXPECT_FALSE(p.bStartResearch(nullptr, 1));
    ASSERT_TRUE(p.bStartResearch(Item(p, 1), 0));  // started for it by another
    p.fResearchTime = 4.0f;
    p.fResearchResources = 12.0f;
    p.bResearchPaused = 1;
    EXPECT_FALSE(p.bCancelResearch(1));  // not its own
    EXPECT_TRUE(p.bCancelResearch(0));
    EXPECT_EQ(p.prCurrentResearch, nullptr);
    EXPECT_FLOAT_EQ(p.fResearchResources, 0.0f);
    EXPECT_EQ(p.bResearchPaused, 0);
    EXPECT_FLOAT_EQ(p.fResearchTime, 4.0f);  // the next start resets it
    ASSERT_TRUE(p.bStartResearch(Item(p, 1), 1));
    EXPECT_FLOAT_EQ(p.fResearchTime, 0.0f);
}

TEST_F(Research, TeammatesShareResearchAndResources) {
    vAllocate(4);  // players 0 and 2: race 0, team 0; 1 and 3: race 1, team 1
    g_GameOptions.flag_shared_research = 1;
    g_GameOptions.flag_shared_ressources = 1;
    g_Simulation.bQueues = 1;
    g_Simulation.fQueueFactor = 1.0f;
    for (int i = 0; i < 4; ++i) {
        vGiveTree(P(i), {{1, "a", 20, 2}});
        P(i).fResources = 100.0f;
        P(i).iResearchUnits = 1;
    }
    ASSERT_TRUE(P(0).bStartResearch(Item(P(0), 1), 1));
    ASSERT_EQ(P(2).prCurrentResearch, Item(P(2), 1));
    EXPECT_EQ(P(2).bResearchOwner, 0);
    EXPECT_EQ(P(1).prCurrentResearch, nullptr);  // another team
    P(2).bUpdateResearch();
    EXPECT_FLOAT_EQ(P(2).fResearchResources, 0.0f);  // the teammate reserves nothing
    EXPECT_FLOAT_EQ(P(2).fResearchTime, 1.0f);
    P(0).bUpdateResearch();
    EXPECT_FLOAT_EQ(P(0).fResearchResources, 10.0f);
    P(0).bUpdateResearch();
    EXPECT_TRUE(Item(P(0), 1)->bResearched);
    // Once the payer has paid the whole cost, the teammate still finishes:
    // it holds nothing against the shared resources.
    P(0).fResources = P(2).fResources = 5.0f;
    P(2).bUpdateResearch();
    EXPECT_TRUE(Item(P(0), 1)->bResearched);
    EXPECT_TRUE(Item(P(2), 1)->bResearched);
    EXPECT_FLOAT_EQ(P(2).fResources, 5.0f);  // the teammate paid nothing
    EXPECT_FLOAT_EQ(P(1).fResources, 100.0f);
    // The payer's new value reaches its teammate.
    vGiveTree(P(0), {{3, "c", 20, 1}});
    P(0).fResources = P(2).fResources = 100.0f;
    ASSERT_TRUE(P(0).bStartResearch(Item(P(0), 3), 1));
    P(0).bUpdateResearch();
    EXPECT_FLOAT_EQ(P(0).fResources, 80.0f);
    EXPECT_FLOAT_EQ(P(2).fResources, 80.0f);

    // Cancelling the owner's item cancels the teammate's.
    vGiveTree(P(0), {{2, "b", 20, 2}});
    vGiveTree(P(2), {{2, "b", 20, 2}});
    ASSERT_TRUE(P(0).bStartResearch(Item(P(0), 2), 1));
    ASSERT_TRUE(P(0).bCancelResearch(1));
    EXPECT_EQ(P(2).prCurrentResearch, nullptr);
}

TEST_F(Research, CompletionAppliesBonusesByClassAndNeverLowersThem) {
    vAllocate(2);
    cssPlayer& p = P(0);
    TestUnitType light(SHIP_FIGHTER, 75, 60, 1, 6, 3, 2), destroyer(SHIP_CAPITAL, 90, 60, 1, 6, 3, 2),
        cargo(SHIP_CORVETTE, 58, 60, 1, 6, 3, 2);
    cssShip* a = Unit(light, p);
    cssShip* b = Unit(destroyer, p);
    cssShip* c = Unit(cargo, p);
    for (cssShip* s : {a, b, c}) p.prShips.vPush(s);
    ASSERT_TRUE(a->pComputer && b->pComputer && c->pComputer);

    // The class table against three bodies: light fighter 75 (fighter),
    // destroyer 90 (capital), cargo 58 (corvette).
    const struct {
        int bonusClass;
        bool light, destroyer, cargo;
    } classes[] = {{0, true, true, true},    {1, true, false, false},  {2, false, false, false},
                   {4, false, false, false}, {5, false, true, false},  {8, true, false, false},
                   {9, false, false, true},  {10, false, true, false}, {11, false, false, true},
                   {12, false, false, false}, {-1, false, false, false}};
    for (const auto& k : classes) {
        cssResearchNode item;
        item.iAfterBonus = k.bonusClass;
        EXPECT_EQ(p.bTechClassApplies(a, &item), k.light) << k.bonusClass;
        EXPECT_EQ(p.bTechClassApplies(b, &item), k.destroyer) << k.bonusClass;
        EXPECT_EQ(p.bTechClassApplies(c, &item), k.cargo) << k.bonusClass;
    }

    vGiveTree(p, {{1, "armor"}, {2, "weak armor"}});
    cssResearchNode* strong = Item(p, 1);
    strong->iAfterBonus = 8;  // all fighters
    strong->afBonus[2] = 0.5f;
    strong->afBonus[22] = 0.25f;  // the player's research manpower
    strong->afBonus[24] = 2.0f;
    cssResearchNode* weak = Item(p, 2);
    weak->iAfterBonus = 0;
    weak->afBonus[2] = 0.2f;
    weak->afBonus[22] = 0.1f;
    strong->bResearched = 1;
    p.vCompleteResearch(strong);
    weak->bResearched = 1;
    p.vCompleteResearch(weak);
    EXPECT_FLOAT_EQ(a->pComputer->afTechBonus[2], 0.5f);
    EXPECT_FLOAT_EQ(b->pComputer->afTechBonus[2], 0.2f);
    EXPECT_FLOAT_EQ(a->pComputer->afTechBonus[22], 0.0f);  // player bonuses stay off existing bodies
    EXPECT_FLOAT_EQ(p.fBonusResearchSU, 0.25f);
    EXPECT_FLOAT_EQ(p.fBuildSpeedUp, 2.0f);

    // A body joining gets every done item of its class, all 27 slots.
    cssShip* joined = Unit(light, p);
    vClearTechBonuses(joined);
    p.vApplyTechBonuses(joined);
    EXPECT_FLOAT_EQ(joined->pComputer->afTechBonus[2], 0.5f);
    EXPECT_FLOAT_EQ(joined->pComputer->afTechBonus[22], 0.25f);
    vClearTechBonuses(joined);
    EXPECT_FLOAT_EQ(joined->pComputer->afTechBonus[2], 0.0f);
}

TEST_F(Research, TheDescriptionTellsTheGainOverTheOtherDoneItems) {
    vAllocate(2);
    cssPlayer& p = P(0);
    vGiveTree(p, {{1, "hull"}, {2, "better hull"}, {3, "other"}});
    cssResearchNode* described = Item(p, 2);
    described->iAfterBonus = 1;  // light fighters
    described->afBonus[3] = 0.5f;
    described->afBonus[19] = 1.0f;
    described->afBonus[21] = 3.0f;
    described->afBonus[23] = 0.2f;
    described->afBonus[26] = 1.0f;  // no line
    char text[512];
    // Nothing else done: every bonus in full, with the class name.
    ASSERT_TRUE(DescribeTechBonuses(&p, described, text, sizeof text));
    EXPECT_STREQ(text,
                 "+50% to hull of light fighters\ndebris harvesting available\n+3 manpower\n"
                 "+20% to max covert ops manpower\n");
    // An included class (all fighters) counts against it; another does not.
    Item(p, 1)->bResearched = 1;
    Item(p, 1)->iAfterBonus = 8;
    Item(p, 1)->afBonus[3] = 0.2f;
    Item(p, 1)->afBonus[21] = 1.0f;
    Item(p, 3)->bResearched = 1;
    Item(p, 3)->iAfterBonus = 10;
    Item(p, 3)->afBonus[3] = 0.45f;
    // Campaign play, or a game without covert operations, leaves their line out.
    for (int profile = 0; profile < 2; ++profile) {
        research.bProfile = profile == 1;
        g_GameOptions.bCovertOps = profile;
        ASSERT_TRUE(DescribeTechBonuses(&p, described, text, sizeof text));
        EXPECT_STREQ(text, "+30% to hull of light fighters\ndebris harvesting available\n+2 manpower\n");
    }
    // A small buffer keeps its bound.
    char small[12];
    ASSERT_TRUE(DescribeTechBonuses(&p, described, small, sizeof small));
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
    cssResearchNode none;
    EXPECT_FALSE(DescribeTechBonuses(&p, &none, text, sizeof text));
}

TEST_F(Research, ACapturedBodyTeachesOneDrawnCandidateOfItsChain) {
    vAllocate(2);
    TestUnitType fighter(SHIP_FIGHTER, 75, 60, 1, 6, 3, 2), other(SHIP_FIGHTER, 76, 60, 1, 6, 3, 2);
    std::snprintf(fighter.type.acName, sizeof fighter.type.acName, "Fighter");
    std::snprintf(other.type.acName, sizeof other.type.acName, "Other");
    const std::vector<TreeItem> tree = {{1, "engines"}, {2, "weapons"}, {3, "fighter", 50, 5, 0, {1, 2}},
                                        {4, "free", 0, 1, 0, {1}}};
    vGiveTree(P(0), tree);
    vGiveTree(P(1), tree);
    Item(P(1), 3)->apUnlocks = {&fighter.type};
    Item(P(0), 3)->apUnlocks = {&fighter.type};
    Item(P(0), 3)->bResearchable = 0;
    cssShip* captured = Unit(fighter, P(1));
    cssShip* unknown = Unit(other, P(1));
    // A body never captured has no former owner and teaches nothing, whoever
    // owns it now.
    EXPECT_EQ(P(0).iLearnTechFromBody(captured, 0), 0);
    EXPECT_EQ(P(1).iLearnTechFromBody(captured, 0), 0);
    P(0).vCaptureBody(captured);
    P(0).vCaptureBody(unknown);
    ASSERT_EQ(captured->iOwner, 0);
    ASSERT_EQ(captured->iFormerOwner, 1);

    // The chain is fighter, engines, weapons; of it engines and weapons are
    // available to player 0.
    cssResearchNode* chain[8];
    EXPECT_EQ(iCollectResearchChain(chain, Item(P(1), 3), 8, 0), 3);
    EXPECT_EQ(chain[1], Item(P(1), 1));
    EXPECT_EQ(iCollectResearchChain(chain, Item(P(1), 3), 2, 0), 2);
    EXPECT_EQ(P(0).iLearnTechFromBody(unknown, 1), 0);
    EXPECT_EQ(P(0).iLearnTechFromBody(captured, 0), 2);
    EXPECT_FALSE(Item(P(0), 3)->bResearchable);  // without applying nothing changes

    GameRandomState = 1234;
    const int32_t before = GameRandomState;
    const int expected = iGetRandomInt(0, 1);
    GameRandomState = before;
    EXPECT_EQ(P(0).iLearnTechFromBody(captured, 1), 2);
    const int learned = Item(P(0), 1)->bResearched ? 0 : 1;
    EXPECT_EQ(learned, expected);
    EXPECT_EQ(Item(P(0), 1)->bResearched + Item(P(0), 2)->bResearched, 1);  // one drawn, no more
    EXPECT_TRUE(Item(P(0), 3)->bResearchable);
    // Learning engines completes its free successor, counted with it.
    EXPECT_EQ(Item(P(0), 4)->bResearched, learned == 0);
    EXPECT_EQ(P(0).iResearchDone, learned == 0 ? 2 : 1);
    EXPECT_EQ(research.iEvents(kEventResearchComplete, 0), 0);
    // A former owner outside the world's players teaches nothing.
    captured->iFormerOwner = 5;
    EXPECT_EQ(P(0).iLearnTechFromBody(captured, 0), 0);

    // A free successor a script already marked done is not completed and
    // counted a second time.
    const std::vector<TreeItem> shortTree = {{1, "engines"}, {3, "fighter", 50, 5, 0, {1}}, {4, "free", 0, 1, 0, {1}}};
    vGiveTree(P(0), shortTree);
    vGiveTree(P(1), shortTree);
    Item(P(1), 3)->apUnlocks = {&fighter.type};
    Item(P(0), 4)->bResearched = 1;
    P(0).iResearchDone = 0;
    captured->iFormerOwner = 1;
    EXPECT_EQ(P(0).iLearnTechFromBody(captured, 1), 1);
    EXPECT_TRUE(Item(P(0), 1)->bResearched);
    EXPECT_EQ(P(0).iResearchDone, 1);
}

TEST_F(Research, DesignListsKeepDuplicatesAndFilterPerCall) {
    vAllocate(2);
    cssPlayer& p = P(0);
    TestUnitType cheap(SHIP_FIGHTER, 75, 60, 1, 6, 3, 2), dear(SHIP_CAPITAL, 90, 60, 1, 6, 3, 2);
    cheap.type.fCost = 10.0f;
    dear.type.fCost = 500.0f;
    cssUnitType frameless;
    vGiveTree(p, {{1, "a"}, {2, "b"}, {3, "c"}});
    Item(p, 1)->apUnlocks = {&cheap.type, &frameless};
    Item(p, 2)->apUnlocks = {&cheap.type, &dear.type};
    Item(p, 3)->apUnlocks = {&dear.type};
    Item(p, 3)->bResearchable = 0;
    Item(p, 1)->bResearched = Item(p, 2)->bResearched = 1;
    p.fResources = 100.0f;
    cssUnitType* list[kResearchListCapacity];
    EXPECT_EQ(p.iListBuildableDesigns(list, kResearchListCapacity, 0, -1), 3);
    EXPECT_EQ(list[0], &cheap.type);
    EXPECT_EQ(list[1], &cheap.type);
    EXPECT_EQ(list[2], &dear.type);
    EXPECT_EQ(p.iListBuildableDesigns(list, kResearchListCapacity, 1, -1), 2);  // affordable only
    EXPECT_EQ(p.iListBuildableDesigns(list, 2, 0, -1), 1);                     // the capacity holds the null
    EXPECT_EQ(list[1], nullptr);
    EXPECT_EQ(p.iListProspectiveDesigns(list, kResearchListCapacity, 0, -1), 3);
    cssResearchNode* items[kResearchListCapacity];
    EXPECT_EQ(p.iListCompletedResearch(items, kResearchListCapacity, 0), 2);
    Item(p, 1)->COST_RESEARCH = 0.0f;
    p.vResearchChanged();
    EXPECT_EQ(p.iListCompletedResearch(items, kResearchListCapacity, 1), 1);
    EXPECT_EQ(p.iListResearchableResearch(items, kResearchListCapacity), 2);

    EXPECT_TRUE(p.bCanBuildDesign(&dear.type));
    EXPECT_FALSE(p.bCanBuildDesign(&frameless));
    EXPECT_FALSE(p.bCanBuildDesign(nullptr));
    dear.type.iBeBuilt = 0;  // hidden
    EXPECT_FALSE(p.bCanBuildDesign(&dear.type));
    g_Simulation.bOverrideResearchTree = 1;
    EXPECT_TRUE(p.bCanBuildDesign(&dear.type));
    p.bCanBuild = 0;
    EXPECT_FALSE(p.bCanBuildDesign(&dear.type));
}

// Two players with the same tree stand for the same player on two machines:
// one machine's interface asks for the lists in the frame, then a script
// changes research in the same tick; both must answer alike afterwards.
TEST_F(Research, ListsDoNotDependOnWhetherTheInterfaceAskedFirst) {
    vAllocate(2);
    TestUnitType fighter(SHIP_FIGHTER, 75, 60, 1, 6, 3, 2);
    auto lists = [](cssPlayer& p) {
        cssUnitType* designs[kResearchListCapacity];
        cssResearchNode* items[kResearchListCapacity];
        std::vector<const void*> out;
        const int built = p.iListBuildableDesigns(designs, kResearchListCapacity, 0, -1);
        out.insert(out.end(), designs, designs + built);
        out.push_back(nullptr);
        const int prospective = p.iListProspectiveDesigns(designs, kResearchListCapacity, 0, -1);
        out.insert(out.end(), designs, designs + prospective);
        out.push_back(nullptr);
        const int done = p.iListCompletedResearch(items, kResearchListCapacity, 0);
        for (int i = 0; i < done; ++i) out.push_back(reinterpret_cast<const void*>(static_cast<intptr_t>(items[i]->ID_RESEARCH)));
        out.push_back(nullptr);
        const int researchable = p.iListResearchableResearch(items, kResearchListCapacity);
        for (int i = 0; i < researchable; ++i)
            out.push_back(reinterpret_cast<const void*>(static_cast<intptr_t>(items[i]->ID_RESEARCH)));
        return out;
    };
    struct Change {
        const char* name;
        void (*apply)(cssPlayer&);
    } changes[] = {
        {"a script completes an item", [](cssPlayer& p) {
             cssResearchNode* item = p.prFindResearch(2);
             item->bResearched = 1;
             p.vCompleteResearch(item);
         }},
        {"a script makes an item researchable", [](cssPlayer& p) {
             p.prFindResearch(3)->bResearchable = 1;
             p.bDesignCacheDirty = 1;
         }},
    };
    for (const Change& change : changes) {
        cssPlayer& asked = P(0);
        cssPlayer& quiet = P(1);
        for (cssPlayer* p : {&asked, &quiet}) {
            vGiveTree(*p, {{1, "a"}, {2, "b"}, {3, "c"}});
            p->prFindResearch(1)->bResearched = 1;
            p->prFindResearch(2)->apUnlocks = {&fighter.type};
            p->prFindResearch(3)->apUnlocks = {&fighter.type};
            p->prFindResearch(3)->bResearchable = 0;
        }
        research.iTick = 41;
        lists(asked);  // the frame's interface call, same update counter
        change.apply(asked);
        change.apply(quiet);
        EXPECT_EQ(lists(asked), lists(quiet)) << change.name;
        research.iTick = 42;
        EXPECT_EQ(lists(asked), lists(quiet)) << change.name;
    }
}

TEST_F(Research, EveryPlayerOfRacesZeroAndOneGetsALinkedCopyOfItsRaceTree) {
    cssResearchTrees saved = g_ResearchTrees;
    g_ResearchTrees = cssResearchTrees();
    g_ResearchTrees.apWorking[0] = pMakeTree({{1, "a"}, {2, "b", 10, 1, 0, {1}}});
    g_ResearchTrees.apDefault[0] = pMakeTree({{1, "a"}});
    g_ResearchTrees.iCount = 1;
    vAllocate(3);
    P(0).iResearchDone = 5;
    P(0).vInitDesigns(1);
    ASSERT_NE(P(0).prFindResearch(2), nullptr);
    EXPECT_EQ(P(0).prFindResearch(2)->apPrev[0], P(0).prFindResearch(1));
    EXPECT_NE(P(0).prFindResearch(1), pFindResearchNodeById(1, g_ResearchTrees.apWorking[0]));
    EXPECT_EQ(P(0).iResearchDone, 0);
    P(2).vInitDesigns(0);
    EXPECT_EQ(P(2).prFindResearch(2), nullptr);
    EXPECT_NE(P(2).prFindResearch(1), nullptr);
    P(1).vInitDesigns(1);  // race 1 has no tree here
    EXPECT_EQ(P(1).prResearchTree, nullptr);
    P(2).iRaceId = 3;
    P(2).vInitDesigns(1);
    EXPECT_EQ(P(2).prResearchTree, nullptr);
    vDestroyPlayers();
    vFreeResearchTrees(g_ResearchTrees);
    g_ResearchTrees = saved;
}

TEST_F(Research, ANewWorldReadsTheRaceTreesFromTheTemporaryFolderOnce) {
    cssResearchTrees saved = g_ResearchTrees;
    g_ResearchTrees = cssResearchTrees();
    char savedTmp[sizeof g_Settings.tmp_directory];
    std::memcpy(savedTmp, g_Settings.tmp_directory, sizeof savedTmp);
    const std::string folder = ::testing::TempDir() + "research_trees";
    qel::fs::makeDirectories(folder);
    std::snprintf(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, "%s", folder.c_str());
    cssNode* trees[2] = {pMakeTree({{1, "a"}, {2, "b", 10, 1, 0, {1}}}), pMakeTree({{5, "z"}})};
    const cssNode* out[2] = {trees[0], trees[1]};
    ASSERT_TRUE(bSaveResearchTreeFile((folder + "/default.rst").c_str(), STREAM_COMPACT, out, 2));
    ASSERT_TRUE(bSetNumPlayers(3, "test"));
    research.bNetwork = false;
    vAllocatePlayers(true);
    EXPECT_EQ(g_ResearchTrees.iCount, 2);
    ASSERT_NE(P(0).prFindResearch(2), nullptr);
    EXPECT_EQ(P(0).prFindResearch(2)->apPrev[0], P(0).prFindResearch(1));
    EXPECT_NE(P(1).prFindResearch(5), nullptr);
    EXPECT_NE(P(2).prFindResearch(1), nullptr);  // race 0 like player 0
    EXPECT_EQ(P(0).iMaxResearch, 2);
    // A later world takes the trees already read, even with the file gone.
    std::remove((folder + "/default.rst").c_str());
    vAllocatePlayers(true);
    EXPECT_NE(P(1).prFindResearch(5), nullptr);
    vDestroyPlayers();
    std::memcpy(g_Settings.tmp_directory, savedTmp, sizeof savedTmp);
    for (cssNode*& t : trees) vFreeResearchList(t);
    vFreeResearchTrees(g_ResearchTrees);
    g_ResearchTrees = saved;
}

}  // namespace
