// Intelligence reports: "spy.txt" read and refused, the roll of a period,
// each outcome and its fallback, the texts' macros.
#include "game/players/spyreports.h"

#include <cstring>
#include <string>

#include "game/players/players.h"
#include "game/players/research_test_support.h"
#include "game/world/testing/savedbytes.h"

namespace {

// Reports whose every list holds one text naming its list.
cssSpyReports NamedReports(int period) {
    cssSpyReports r;
    r.iPeriod = period;
    // The list number in the text shows which list a posted line was drawn from, and a single text
    // in each list means the draw can't change the line.
    for (int k = 0; k < kSpyTextLists; ++k) r.aTexts[k] = {"list " + std::to_string(k + 1) + " <PLAYER> <NUMBER>"};
    return r;
}

class SpyReports : public ResearchWorld {
protected:
    cssSpyReports saved = g_SpyReports;
    PlayersStandinLogRecord savedLog = PlayersStandinLog;
    ~SpyReports() override {
        g_SpyReports = saved;
        PlayersStandinLog = savedLog;
    }
    // The lines posted since the last call, as "type player: text".
    std::vector<std::string> Posted() {
        std::vector<std::string> out;
        for (const auto& post : PlayersStandinLog.posts)
            out.push_back(std::to_string(post.type) + " " + std::to_string(post.player) + ": " + post.text);
        // Emptying the log lets a bare call to Posted() throw away earlier lines before the step
        // under test.
        PlayersStandinLog.posts.clear();
        return out;
    }
    // The next draw of the game stream, without taking it.
    static int iPeek(int a, int b) {
        // The state is put back after the draw, so the code under test gets the same value,
        // provided this is the first draw it makes and the range is the same.
        const int32_t state = GameRandomState;
        const int v = iGetRandomInt(a, b);
        GameRandomState = state;
        return v;
    }
};

// Writes and reads both stream forms, then feeds broken files that stop the reader at different
// stages: the period, the thresholds, a count, a missing list and a text.
TEST_F(SpyReports, TheFileReadsBackAsWrittenAndABadOneChangesNothing) {
    cssSpyReports written = NamedReports(50);
    for (int k = 0; k < kSpyChances; ++k) written.afChance[k] = 0.1f * static_cast<float>(k + 1);
    // Covers quotes inside a text and an empty text, which must still count as one of the three.
    written.aTexts[3] = {"a \"quoted\" word", "", "two"};
    for (bool compact : {false, true}) {
        const std::string bytes = sSavedBytes(compact, [&](cssStream& s) { written.vWrite(s); });
        cssSpyReports read;
        ASSERT_TRUE(bLoadedBytes(compact, bytes, [&](cssStream& s) { return read.bRead(s); })) << compact;
        EXPECT_EQ(read.iPeriod, 50);
        EXPECT_FLOAT_EQ(read.afChance[7], 0.8f);
        EXPECT_EQ(read.aTexts[3].size(), 3u);
        // Double quotes delimit a text in the file, so inner ones come back as single quotes.
        EXPECT_EQ(read.aTexts[3][0], "a 'quoted' word");
        EXPECT_EQ(read.aTexts[16][0], written.aTexts[16][0]);
    }
    // 300 characters exceed the 255 that a text may have.
    const std::string longText(300, 'x');
    const struct {
        const char* name;
        std::string text;
    } bad[] = {
        {"negative period", "-5 0 0 0 0 0 0 0 0"},
        {"short thresholds", "10 0.5 0.5"},
        {"negative count", "10 1 1 1 1 1 1 1 1 -1"},
        {"huge count", "10 1 1 1 1 1 1 1 1 2000000000 \"a\""},
        {"missing lists", "10 1 1 1 1 1 1 1 1 1 \"a\" 0"},
        {"long text", "10 1 1 1 1 1 1 1 1 1 \"" + longText + "\""},
        {"unterminated text", "10 1 1 1 1 1 1 1 1 1 \"abc"},
    };
    for (const auto& b : bad) {
        // The object starts with period 7 and one text in each list, so any value left behind by a
        // refused read would show.
        cssSpyReports r = NamedReports(7);
        EXPECT_FALSE(bLoadedBytes(false, b.text, [&](cssStream& s) { return r.bRead(s); })) << b.name;
        EXPECT_EQ(r.iPeriod, 7) << b.name;
        EXPECT_EQ(r.aTexts[0].size(), 1u) << b.name;
    }
}

TEST_F(SpyReports, ThresholdsPickTheFirstOutcomeAboveTheDraw) {
    cssSpyReports r;
    // With 0.5 followed by seven times 1.0, a draw of exactly 0.5 passes the first threshold and
    // gives 1, and 1.0 is below none of them and gives 8. Outcomes 2 to 7 have no share.
    r.afChance[0] = 0.5f;
    for (int k = 1; k < kSpyChances; ++k) r.afChance[k] = 1.0f;
    const struct {
        float f;
        int outcome;
    } cases[] = {{0.0f, 0}, {0.49f, 0}, {0.5f, 1}, {0.99f, 1}, {1.0f, 8}};
    for (const auto& c : cases) EXPECT_EQ(r.iOutcomeFor(c.f), c.outcome) << c.f;
}

TEST_F(SpyReports, APeriodRollsAgainstTheLivingSpies) {
    vAllocate(2);
    g_SpyReports = NamedReports(50);
    cssPlayer& spy = P(0);
    spy.iSpyUnits = 10;
    int reports = 0, quiet = 0;
    for (int32_t i = 1; i < 60; ++i) {
        // The multiplication is unsigned so that it wraps and spreads the small loop numbers over
        // the whole range of seeds.
        const int32_t seed = static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u);
        GameRandomState = seed;
        // Set again in each round, because vTick takes one off each time.
        spy.iDeadSpys = 4;
        Posted();
        research.iTick = 100;  // a multiple of the period
        // The roll is the first draw vTick makes on a period, so this is the value it will
        // compare.
        const int roll = iPeek(1, 100);
        g_SpyReports.vTick(spy);
        EXPECT_EQ(spy.iDeadSpys, 3);  // lowered first, so 7 living spies
        const bool reported = !Posted().empty();
        EXPECT_EQ(reported, roll <= 7) << "seed " << seed << " roll " << roll;
        (reported ? reports : quiet) += 1;
    }
    // Both results must turn up among the seeds; otherwise the comparison above would have checked
    // only one side.
    EXPECT_GT(reports, 0);
    EXPECT_GT(quiet, 0);
    // Off the period nothing is drawn; no victim of another team, no report.
    research.iTick = 101;
    // An unchanged state proves that no draw was taken, which a missing report alone would not
    // show.
    const int32_t state = GameRandomState;
    g_SpyReports.vTick(spy);
    EXPECT_EQ(GameRandomState, state);
    P(1).bIsSpyable = 0;
    // 100 living spies pass any roll from 1 to 100, so the silence below can only come from the
    // lack of a victim.
    spy.iSpyUnits = 100;
    spy.iDeadSpys = 0;
    research.iTick = 150;
    g_SpyReports.vTick(spy);
    EXPECT_TRUE(Posted().empty());
}

// The steps share one world and build on each other: the dead counts, the current item and the
// detection marks carry over, so their order matters.
TEST_F(SpyReports, OutcomesActOnTheVictimAndFallBackToNothingFound) {
    vAllocate(2);
    g_SpyReports = NamedReports(50);
    cssPlayer& spy = P(0);
    cssPlayer& victim = P(1);
    std::snprintf(victim.acPlayerName, sizeof victim.acPlayerName, "Vic");
    std::snprintf(spy.acPlayerName, sizeof spy.acPlayerName, "Spy");
    vGiveTree(spy, {{1, "shields"}, {2, "armor", 50, 10, 1}});
    vGiveTree(victim, {{1, "shields"}, {2, "armor", 50, 10, 1}, {7, "proto", 10, 10, 6}});
    TestUnitType fighter(SHIP_FIGHTER, 75, 60, 1, 6, 3, 2);
    // The unlocked design makes item 7 a prototype, but it is not yet done or current, so the
    // prototype outcomes still find nothing.
    victim.prFindResearch(7)->apUnlocks = {&fighter.type};

    // Nothing current, no ships, nothing stolen: each falls back to outcome 0.
    for (int outcome : {kSpyShipClass, kSpyResearchTime, kSpyResearchDestroyed, kSpyTechStolen, kSpyPrototype})
        EXPECT_EQ(g_SpyReports.iReport(outcome, spy, victim), kSpyNothing) << outcome;
    // Five outcomes give five lines, all to the spy, since a fallback tells the victim nothing.
    const std::vector<std::string> fallback = Posted();
    ASSERT_EQ(fallback.size(), 5u);
    EXPECT_EQ(fallback[0], "42 0: list 1 <PLAYER> <NUMBER>");  // no macros in outcome 0

    // Spies caught with one spy: n is 1.
    victim.iSpyUnits = 1;
    // Leaves enough units for the later draw of 2 to 5 to stand uncut.
    victim.iSupportUnits = 20;
    EXPECT_EQ(g_SpyReports.iReport(kSpiesCaught, spy, victim), kSpiesCaught);
    EXPECT_EQ(victim.iSpyUnits, 0);
    // One spy caught adds n + 1, here 2, to the dead spies, but only n to the dead units checked
    // next.
    EXPECT_EQ(victim.iDeadSpys, 2);
    EXPECT_EQ(victim.iDeadUnits, 1);
    // Each line names the other player: the spy reads "Vic" and the victim reads "Spy".
    EXPECT_EQ(Posted(), (std::vector<std::string>{"42 0: list 14 Vic 1", "43 1: list 15 Spy 1"}));
    EXPECT_EQ(g_SpyReports.iReport(kSpiesCaught, spy, victim), kSpyNothing);  // no spy left
    Posted();

    // Support units killed: 2 to 5, at most research plus free units.
    victim.iDeadUnits = 0;
    const int drawn = iPeek(2, 5);
    EXPECT_EQ(g_SpyReports.iReport(kSpySupportUnitsKilled, spy, victim), kSpySupportUnitsKilled);
    EXPECT_EQ(victim.iDeadUnits, drawn);

    // A current prototype: its research time shortened, then destroyed.
    victim.prCurrentResearch = victim.prFindResearch(7);
    const int32_t state = GameRandomState;
    // The same range as in iReportResearchTime, drawn from the same state, gives the factor the
    // report will use.
    const float factor = fGetRandomFloat(0.1f, 0.9f);
    GameRandomState = state;
    EXPECT_EQ(g_SpyReports.iReport(kSpyResearchTime, spy, victim), kSpyResearchTime);
    EXPECT_FLOAT_EQ(victim.prFindResearch(7)->TIME_RESEARCH, 10.0f * factor);
    EXPECT_EQ(g_SpyReports.iReport(kSpyResearchDestroyed, spy, victim), kSpyResearchDestroyed);
    EXPECT_EQ(victim.prCurrentResearch, nullptr);

    // A done prototype is reported once: the report marks it detected.
    victim.prFindResearch(7)->bResearched = 1;
    EXPECT_EQ(g_SpyReports.iReport(kSpyPrototype, spy, victim), kSpyPrototype);
    EXPECT_EQ(victim.prFindResearch(7)->aiDetected[0], 1);
    // Item 7 is the victim's only prototype, so once it is marked for this spy nothing is left to
    // report.
    EXPECT_EQ(g_SpyReports.iReport(kSpyPrototype, spy, victim), kSpyNothing);

    // A technology the victim has done is stolen: done, applied, the caches moved on.
    victim.prFindResearch(2)->bResearched = 1;
    // The flag was set directly on the item, so the victim is told of the change before its
    // finished items are listed.
    victim.vResearchChanged();
    // The bonus is put on the spy's own item, so its effect on fBuildSpeedUp below shows that this
    // node was completed and not the victim's.
    spy.prFindResearch(2)->afBonus[24] = 3.0f;
    const uint32_t generation = spy.uResearchGeneration;
    EXPECT_EQ(g_SpyReports.iReport(kSpyTechStolen, spy, victim), kSpyTechStolen);
    EXPECT_TRUE(spy.prFindResearch(2)->bResearched);
    EXPECT_FLOAT_EQ(spy.fBuildSpeedUp, 3.0f);
    EXPECT_NE(spy.uResearchGeneration, generation);

    // The most advanced ship.
    cssShip* ship = Unit(fighter, victim);
    victim.prShips.vPush(ship);
    std::snprintf(fighter.type.acName, sizeof fighter.type.acName, "Wasp");
    // Index 5 is list 6, the spy's list for the ship class.
    g_SpyReports.aTexts[5] = {"<SHIPNAME> is a <CLASSNAME>"};
    Posted();
    EXPECT_EQ(g_SpyReports.iReport(kSpyShipClass, spy, victim), kSpyShipClass);
    EXPECT_EQ(Posted()[0], "42 0: Wasp is a Fighter");
}

// A destroyed prototype loses its progress and its payments: they are
// no longer held back from the victim's resources, and the next item runs
// its full time instead of finishing on the old payments.
TEST_F(SpyReports, ADestroyedPrototypeReleasesItsPaymentsAndTheNextItemRunsItsFullTime) {
    // Pays for part of one item, destroys it, and then times a second item of the same cost and
    // length.
    vAllocate(2);
    g_SpyReports = NamedReports(50);
    cssPlayer& spy = P(0);
    cssPlayer& victim = P(1);
    g_Simulation.bQueues = 1;
    g_Simulation.bOverrideResources = 0;
    g_Simulation.fQueueFactor = 1.0f;
    g_GameOptions.fResearchSpeed = 1.0f;
    TestUnitType fighter(SHIP_FIGHTER, 75, 60, 1, 6, 3, 2);
    vGiveTree(victim, {{7, "proto", 100, 10, 6}, {8, "other", 100, 10, 0}});
    victim.prFindResearch(7)->apUnlocks = {&fighter.type};
    victim.iResearchUnits = 1;  // level 1: one step per tick
    victim.fResources = 1000.0f;
    ASSERT_TRUE(victim.bStartResearch(victim.prFindResearch(7), 1));
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(victim.bUpdateResearch());
    // Each tick pays a tenth of the cost of 100, so six ticks hold back 60 and leave 940 of the
    // 1000 available.
    EXPECT_FLOAT_EQ(victim.fResearchResources, 60.0f);
    EXPECT_FLOAT_EQ(victim.fGetAvailableResources(), 940.0f);

    EXPECT_EQ(g_SpyReports.iReport(kSpyResearchDestroyed, spy, victim), kSpyResearchDestroyed);
    EXPECT_EQ(victim.prCurrentResearch, nullptr);
    EXPECT_FALSE(victim.prFindResearch(7)->bResearched);
    EXPECT_FLOAT_EQ(victim.fResearchResources, 0.0f);
    // Payments are only held back until an item is finished, so the stock itself never fell and
    // all 1000 become available again.
    EXPECT_FLOAT_EQ(victim.fResources, 1000.0f);  // nothing was taken
    EXPECT_FLOAT_EQ(victim.fGetAvailableResources(), 1000.0f);

    ASSERT_TRUE(victim.bStartResearch(victim.prFindResearch(8), 1));
    // The count starts at 1 and grows with each unfinished update, so it ends as the number of the
    // finishing one. Had the 60 been kept, the item would be done before the tenth.
    int ticks = 1;
    while (!victim.bUpdateResearch() && ticks < 20) ++ticks;
    EXPECT_EQ(ticks, 10);
    EXPECT_TRUE(victim.prFindResearch(8)->bResearched);
    // Finishing takes the full 100 from the stock and empties the held payments.
    EXPECT_FLOAT_EQ(victim.fResources, 900.0f);
    EXPECT_FLOAT_EQ(victim.fResearchResources, 0.0f);
}

TEST_F(SpyReports, ResearchLevelReportsTheTopOfTheDrawnFieldOrNothing) {
    vAllocate(2);
    g_SpyReports = NamedReports(50);
    // Index 1 is list 2, the spy's line for the research level.
    g_SpyReports.aTexts[1] = {"<RESEARCHFIELD> <RESEARCHLEVEL> <RESEARCHNAME>"};
    cssPlayer& spy = P(0);
    cssPlayer& victim = P(1);
    // Field 3: a chain 1 -> 2 -> 3 of which 1 and 2 are done.
    vGiveTree(victim, {{1, "e1", 10, 1, 3}, {2, "e2", 10, 1, 3, {1}}, {3, "e3", 10, 1, 3, {2}}});
    victim.prFindResearch(1)->bResearched = victim.prFindResearch(2)->bResearched = 1;
    // A level that differs from the other items shows that the line describes item 2 and not item
    // 1, where the search begins.
    victim.prFindResearch(2)->LEVEL_RESEARCH = 4;
    EXPECT_EQ(pFindResearchTop(victim.prFindResearch(1), 3), victim.prFindResearch(2));
    // Item 1 has no follower in group 2, so the walk ends where it started.
    EXPECT_EQ(pFindResearchTop(victim.prFindResearch(1), 2), victim.prFindResearch(1));
    int found = 0;
    for (int32_t i = 1; i < 40; ++i) {
        const int32_t seed = static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u);
        GameRandomState = seed;
        // A report in an earlier round marked the top item; without clearing, a later draw of
        // field 3 would skip it.
        for (cssNode* n = victim.prResearchTree; n; n = n->pNext) static_cast<cssResearchNode*>(n->pData)->aiDetected[0] = 0;
        // The starting field is the first draw of the report, so it can be known beforehand.
        const int field = iPeek(0, 5);
        Posted();
        const int outcome = g_SpyReports.iReport(kSpyResearchLevel, spy, victim);
        // Another field finds nothing and reports nothing, though field 3 would have.
        EXPECT_EQ(outcome, field == 3 ? kSpyResearchLevel : kSpyNothing) << seed;
        if (outcome == kSpyResearchLevel) {
            ++found;
            // Field 3 is "Explosives", 4 is the level set above, and e2 is the highest finished
            // item of the chain.
            EXPECT_EQ(Posted()[0], "42 0: Explosives 4 The e2");
            EXPECT_EQ(victim.prFindResearch(2)->aiDetected[0], 1);
        }
    }
    EXPECT_GT(found, 0);
}

TEST_F(SpyReports, MacrosReplaceTheirFirstOccurrenceWithinTheLineBound) {
    cssPlayer p(0);
    std::snprintf(p.acPlayerName, sizeof p.acPlayerName, "Ann");
    cssResearchNode item;
    std::snprintf(item.acName, sizeof item.acName, "Lasers");
    item.LEVEL_RESEARCH = 3;
    // Lies outside the six fields, so the field macro must vanish and not stay in the text.
    item.GROUP_RESEARCH = 9;
    const cssSpyReports& r = g_SpyReports;
    const struct {
        const char* text;
        int number;
        const char* expected;
    } cases[] = {
        {"<PLAYER> and <PLAYER>", 0, "Ann and <PLAYER>"},
        {"<RESEARCHNAME>/<PROTOTYPENAME>/<RESEARCHLEVEL>", 0, "Lasers/Lasers/3"},
        {"[<RESEARCHFIELD>]", 0, "[]"},  // no field for group 9
        {"<NUMBER> lost", 0, "<NUMBER> lost"},
        {"<NUMBER> lost", 4, "4 lost"},
        {"<RACE> <SHIPNAME>", 0, "<RACE> <SHIPNAME>"},  // no race record, no type
    };
    char out[kSpyTextSize];
    for (const auto& c : cases) {
        ExpandReportMacros(c.text, out, sizeof out, &p, &item, nullptr, c.number, r);
        EXPECT_STREQ(out, c.expected) << c.text;
    }
    const std::string longLine(250, 'a');
    // 250 letters and two names of 6 would make 262 characters even if both macros were replaced,
    // so the line is cut to 255.
    ExpandReportMacros((longLine + "<RESEARCHNAME><RESEARCHNAME>").c_str(), out, sizeof out, &p, &item, nullptr, 0, r);
    EXPECT_EQ(std::strlen(out), static_cast<size_t>(kSpyTextSize - 1));
    // Three characters and the terminator: "Ann" fits exactly, although the macro it replaces
    // would not.
    char tiny[4];
    ExpandReportMacros("<PLAYER>", tiny, sizeof tiny, &p, nullptr, nullptr, 0, r);
    EXPECT_STREQ(tiny, "Ann");
}

}  // namespace
