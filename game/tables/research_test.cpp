// Research trees: the ".rst" stream of every version, the research text file,
// linking and the recursive flag setters.
#include "game/tables/research.h"
#include "game/foundation/datawarning.h"

#include "game/shell/config/settings.h"
#include "game/tables/tables_test_support.h"
#include "platform/base/strings.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tables_test::TableFolderTest;

// Checks reading, writing and linking of research trees by building items in memory or laying out
// streams by hand, passing them through the loaders and comparing the items, links and bytes that
// result. The fixture puts three unit types into the game tables. It also holds the `source`
// lists, which a test builds with makeTrees and releases with freeSource, and the `trees` and
// `players` that loads fill and TearDown frees. Several tests load a good file first, so that a
// refused load has something it must leave alone.
std::string bytes(const cssStream& s) { return std::string(s.pcGetData(), size_t(s.iGetLength())); }

// One item as a file of `version` lays it out (the game writes version 6
// only; the older layouts are written here by hand).
struct OldItem {
    const char* name = "Hull Plating";
    const char* intName = "HULL1";
    const char* description = "Thicker hulls";
    int id = 1, group = 2, level = 3;
    float time = 10.5f, cost = 250;
    // A new cssResearchNode starts with bResearchable at 1, so a 0 after loading can only have
    // come from the stream.
    int researched = 0, researchable = 0;
    // The two lists are written with separate counts, so a test that sets prerequisites also has
    // to set one condition id for each.
    std::vector<int> prev, cond;
    std::vector<std::pair<const char*, int>> unlocks, needs;
    // Two values are far fewer than the 27 bonus slots of an item, so a read must also cope with a
    // short list.
    std::vector<float> bonus{1.5f, 2.5f};
    int after = 7;
    std::vector<int> detected{1, 0, 1};
};

// The version tests show when a field enters or leaves the layout: name and description only below
// 3, the condition list from 2, the level from 4, the detected list from 5 and the help text from
// 6. The order of the writes is the file order, so moving one breaks the read of everything after
// it.
void writeOld(cssStream& s, int version, const OldItem& n) {
    auto quoted = [&](const char* label, const char* text) {
        s << label;
        s.vWriteQuoted(text);
        s << "\n";
    };
    if (version < 3) quoted(" RESEARCH NAME: ", n.name);
    quoted(" INT_NAME_RESEARCH: ", n.intName);
    if (version < 3) quoted(" RESEARCH DESCRITION: ", n.description);
    s << " ID_RESEARCH: " << int32_t(n.id) << " GROUP_RESEARCH: " << int32_t(n.group);
    if (version > 3) s << " LEVEL_RESEARCH: " << int32_t(n.level);
    s << " TIME_RESEARCH: " << n.time << " COST_RESEARCH: " << n.cost;
    s << " IS_RESERCHED_RESEARCH: " << int32_t(n.researched) << " IS_RESERCHABLE_RESEARCH: " << int32_t(n.researchable);
    s << " bNeedCondition: " << int32_t(1) << " iIcon: " << int32_t(4) << "\n";
    // Older layouts hold an integer in the place where version 6 has the help text. The value 99
    // is unlike the others written here, so it would show up if a reader stored it in iRunTime,
    // which is expected to stay 0.
    if (version < 6)
        s << " iUnused: " << int32_t(99) << "\n";
    else
        quoted(" acHelp: ", "help");
    s << " bTechFound: " << int32_t(1) << " iTechSize: " << int32_t(2) << " iTechType: " << int32_t(3) << "\n";
    // The cast matters because size() returns a size_t, while the counts in this stream are 32-bit
    // integers like the other whole numbers.
    s << " PREV_RESEARCH: " << int32_t(n.prev.size());
    for (int id : n.prev) s << " " << int32_t(id);
    if (version >= 2) {
        s << " PREV_RESEARCH_COND: " << int32_t(n.cond.size());
        for (int id : n.cond) s << " " << int32_t(id);
    }
    for (int k = 0; k < 2; ++k) {
        // Unlocks and needs share one layout, a count followed by pairs of quoted name and
        // category, so one loop writes both.
        const auto* list = k == 0 ? &n.unlocks : &n.needs;
        s << (k == 0 ? " Unlocks: " : " Needs: ") << int32_t(list->size());
        for (const auto& [name, category] : *list) {
            s << " ";
            s.vWriteQuoted(name);
            s << " " << int32_t(category);
        }
    }
    // The count covers the bonuses only. With the defaults the values are 2, then 1.5 and 2.5,
    // then the separate number 7, which has no label of its own.
    s << " Bonus: " << int32_t(n.bonus.size());
    for (float b : n.bonus) s << " " << b;
    s << " " << int32_t(n.after) << "\n";
    if (version > 4) {
        s << " Detected: " << int32_t(n.detected.size());
        for (int d : n.detected) s << " " << int32_t(d);
    }
    s << "\n";
}

// An empty tree still writes its count of 0, so the number of trees after " Players: " always
// matches the blocks that follow.
void writeOldFile(cssStream& s, int version, const std::vector<std::vector<OldItem>>& trees) {
    s << " Version: " << int32_t(version) << "\n Players: " << int32_t(trees.size()) << "\n";
    for (const auto& tree : trees) {
        s << " Count: " << int32_t(tree.size()) << "\n";
        for (const OldItem& n : tree) writeOld(s, version, n);
    }
}

// The pointers are the list's own items, not copies, so they can be compared with link pointers.
// They must be fetched again after a load that replaces the list.
std::vector<cssResearchNode*> items(cssNode* list) { return tables_test::inListOrder<cssResearchNode>(list); }

class ResearchTest : public TableFolderTest {
protected:
    void SetUp() override {
        TableFolderTest::SetUp();
        bSaveOutOfSyncWarned = true;  // the version warning is not what these check
        fighter = new cssUnitType();
        qel::copyText(fighter->acName, sizeof fighter->acName, "Vazod Fighter");
        pAddNodeData(fighter, g_GameTables.apUnitTypes[0]);
        port = new cssUnitType();
        qel::copyText(port->acName, sizeof port->acName, "Zavuruzi Port");
        port->iCategory = 1;
        pAddNodeData(port, g_GameTables.apUnitTypes[1]);
        // This type has category -1 but stands in the list at kWorldObjectCategory. A stream entry
        // of "Rock" with -1 therefore tests that the reader maps the negative category to that
        // list.
        rock = new cssUnitType();
        qel::copyText(rock->acName, sizeof rock->acName, "Rock");
        rock->iCategory = -1;
        pAddNodeData(rock, g_GameTables.apUnitTypes[kWorldObjectCategory]);
    }
    void TearDown() override {
        // The lists go before the base class tears down its part, and the warning flag is put back
        // because it is a global that other tests share.
        vFreeResearchTrees(trees);
        for (cssNode*& p : players) vFreeResearchList(p);
        bSaveOutOfSyncWarned = false;
        TableFolderTest::TearDown();
    }

    // Reads `s` (written in `flags`) as the default research file.
    bool loadDefault(const cssStream& s, int flags) {
        cssStream in;
        // The bytes carry no note of their form that this helper looks at, so `flags` has to be
        // the value `s` was opened with.
        in.bOpenBuffer(flags, s.pcGetData(), size_t(s.iGetLength()), STREAM_SEPARATORS);
        return bLoadResearchTrees(in, trees);
    }

    // Two trees: race 0 with three items (3 needs 1 and 2), race 1 with one.
    void makeTrees() {
        auto item = [](int id, const char* intName, std::vector<int32_t> prev) {
            cssResearchNode* n = new cssResearchNode();
            n->ID_RESEARCH = id;
            qel::copyText(n->acIntName, sizeof n->acIntName, intName);
            qel::formatText(n->acName, sizeof n->acName, "Name %d", id);
            // The double quotes inside the description are deliberate: the text file delimits its
            // strings with the same character, and the text test expects them to come out as
            // single quotes.
            qel::formatText(n->acDescription, sizeof n->acDescription, "About \"%s\"", intName);
            // The condition ids are sized before `prev` is moved on the next line. In the other
            // order size() would be 0 and the item would have prerequisites without condition ids.
            n->aiPrevCondIds.assign(prev.size(), 5);
            n->aiPrevIds = std::move(prev);
            // These are the last slots of both arrays, 26 of 27 bonuses and 7 of 8 detected
            // values, so a list written or read one short would be noticed.
            n->afBonus[26] = 0.125f;
            n->aiDetected[7] = 3;
            qel::copyText(n->acHelp, sizeof n->acHelp, "page 1");
            return n;
        };
        vAppendResearchNode(source[0], item(1, "HULL", {}));
        vAppendResearchNode(source[0], item(2, "ENGINE", {}));
        cssResearchNode* third = item(3, "FIGHTER", {1, 2});
        // One type from category 0 and one world object in the same list check that the order
        // survives even when the types come from different tables.
        third->apUnlocks = {fighter, rock};
        third->apNeeds = {port};
        third->LEVEL_RESEARCH = 2;
        third->TIME_RESEARCH = 12.5f;
        third->iTechSize = 4;
        vAppendResearchNode(source[0], third);
        vAppendResearchNode(source[1], item(10, "ZAV", {}));
    }
    void freeSource() {
        for (cssNode*& l : source) vFreeResearchList(l);
    }

    cssUnitType* fighter = nullptr;
    cssUnitType* port = nullptr;
    cssUnitType* rock = nullptr;
    cssNode* source[2] = {};
    cssResearchTrees trees;
    std::vector<cssNode*> players;
};

// The trees are written, loaded and written again, and the two outputs must be equal byte for
// byte. That also covers fields with no check of their own, while the single checks show which
// field was lost. The second pass of the loop loads over the trees of the first.
TEST_F(ResearchTest, VersionSixRoundTripsByteForByteInBothForms) {
    makeTrees();
    for (int flags : {0, int(STREAM_COMPACT)}) {
        SCOPED_TRACE(flags);
        cssStream out;
        out.bOpen(flags, nullptr, STREAM_SEPARATORS);
        vSaveResearchTrees(out, source, 2);
        ASSERT_TRUE(loadDefault(out, flags));
        ASSERT_EQ(trees.iCount, 2);
        auto t0 = items(trees.apDefault[0]);
        ASSERT_EQ(t0.size(), 3u);
        EXPECT_STREQ(t0[2]->acIntName, "FIGHTER");
        EXPECT_EQ(t0[2]->LEVEL_RESEARCH, 2);
        EXPECT_EQ(t0[2]->TIME_RESEARCH, 12.5f);
        EXPECT_EQ(t0[2]->iTechSize, 4);
        EXPECT_EQ(t0[2]->afBonus[26], 0.125f);
        EXPECT_EQ(t0[2]->aiDetected[7], 3);
        EXPECT_STREQ(t0[2]->acHelp, "page 1");
        EXPECT_EQ(t0[2]->apUnlocks, (std::vector<cssUnitType*>{fighter, rock}));
        EXPECT_EQ(t0[2]->apNeeds, (std::vector<cssUnitType*>{port}));
        EXPECT_EQ(t0[2]->aiPrevCondIds, (std::vector<int32_t>{5, 5}));
        // Names and descriptions are not part of the stream.
        EXPECT_STREQ(t0[2]->acName, "");
        cssStream again;
        again.bOpen(flags, nullptr, STREAM_SEPARATORS);
        const cssNode* read[2] = {trees.apDefault[0], trees.apDefault[1]};
        vSaveResearchTrees(again, read, 2);
        EXPECT_EQ(bytes(again), bytes(out));
    }
    freeSource();
}

TEST_F(ResearchTest, TheTextFormShowsTheLabelsInOrder) {
    makeTrees();
    cssStream out;
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    // Adding 1 to `source` with a count of 1 hands over the race 1 tree alone, which has a single
    // item and so gives a short text.
    vSaveResearchTrees(out, source + 1, 1);
    const std::string text = bytes(out);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind(" Version: 6\n Players: 1\n Count: 1\n INT_NAME_RESEARCH: \"ZAV\"\n ID_RESEARCH: 10\n", 0), 0u)
        << text;
    // Each search begins where the previous label was found, so a label that stands earlier in the
    // text than the one before it fails the test. The last entry spans several lines, to fix the
    // place of the unlabelled number between the bonuses and the detected list.
    size_t at = 0;
    for (const char* label : {" GROUP_RESEARCH: 0", " LEVEL_RESEARCH: 1", " TIME_RESEARCH: 0.", " COST_RESEARCH: 0.",
                              " IS_RESERCHED_RESEARCH: 0", " IS_RESERCHABLE_RESEARCH: 1", " bNeedCondition: 0",
                              " iIcon: 0", " acHelp: \"page 1\"", " bTechFound: 0", " iTechSize: -1", " iTechType: -1",
                              " PREV_RESEARCH: 0", " PREV_RESEARCH_COND: 0", " Unlocks: 0", " Needs: 0", " Bonus: 27 0.",
                              " 0.125\n 0\n Detected: 8 0 0 0 0 0 0 0 3\n"}) {
        const size_t found = text.find(label, at);
        ASSERT_NE(found, std::string::npos) << label << " in " << text;
        at = found;
    }
    freeSource();
}

TEST_F(ResearchTest, EveryOlderVersionReadsWithItsOwnLayout) {
    OldItem a;
    a.prev = {};
    OldItem b;
    b.id = 2;
    b.intName = "FIGHTER";
    b.researched = 1;
    b.prev = {1};
    // Version 1 has no condition list, so the 9 is written from version 2 on and the version 1
    // read must give 0 instead.
    b.cond = {9};
    b.unlocks = {{"Vazod Fighter", 0}, {"Rock", -1}};
    b.needs = {{"Zavuruzi Port", 1}};
    b.detected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // the first 8 are kept
    for (int version = 1; version <= 6; ++version) {
        for (int flags : {0, int(STREAM_COMPACT)}) {
            SCOPED_TRACE(testing::Message() << "version " << version << " form " << flags);
            cssStream s;
            s.bOpen(flags, nullptr, STREAM_SEPARATORS);
            writeOldFile(s, version, {{a, b}});
            ASSERT_TRUE(loadDefault(s, flags));
            auto t = items(trees.apDefault[0]);
            ASSERT_EQ(t.size(), 2u);
            const cssResearchNode& n = *t[1];
            EXPECT_STREQ(n.acIntName, "FIGHTER");
            EXPECT_STREQ(n.acName, version < 3 ? "Hull Plating" : "");
            EXPECT_STREQ(n.acDescription, version < 3 ? "Thicker hulls" : "");
            EXPECT_EQ(n.LEVEL_RESEARCH, version > 3 ? 3 : 1);
            EXPECT_EQ(n.TIME_RESEARCH, 10.5f);
            EXPECT_EQ(n.COST_RESEARCH, 250.0f);
            EXPECT_EQ(n.bNeedCondition, 1);
            EXPECT_EQ(n.iIcon, 4);
            EXPECT_STREQ(n.acHelp, version == 6 ? "help" : "");
            EXPECT_EQ(n.iRunTime, 0);  // the dropped int
            EXPECT_EQ(n.iTechType, 3);
            EXPECT_EQ(n.aiPrevIds, std::vector<int32_t>{1});
            // Even for version 1 there is one condition id for the one prerequisite: the two lists
            // stay parallel whatever the file holds.
            EXPECT_EQ(n.aiPrevCondIds, std::vector<int32_t>{version < 2 ? 0 : 9});
            EXPECT_EQ(n.apUnlocks, (std::vector<cssUnitType*>{fighter, rock}));
            EXPECT_EQ(n.apNeeds, std::vector<cssUnitType*>{port});
            EXPECT_EQ(n.afBonus[0], 1.5f);
            EXPECT_EQ(n.afBonus[1], 2.5f);
            // Only two bonuses are in the stream, so the third slot shows that the rest keep their
            // default of 0.
            EXPECT_EQ(n.afBonus[2], 0.0f);
            EXPECT_EQ(n.iAfterBonus, 7);
            EXPECT_EQ(n.aiDetected[0], version > 4 ? 1 : 0);
            EXPECT_EQ(n.aiDetected[7], version > 4 ? 8 : 0);
            // The default file keeps the researchable flag as saved.
            EXPECT_EQ(n.bResearched, 1);
            EXPECT_EQ(n.bResearchable, 0);
            // Linked: item 2 follows item 1; the working copy is linked too.
            EXPECT_EQ(n.apPrev, std::vector<cssResearchNode*>{t[0]});
            EXPECT_EQ(t[0]->apFollowers, std::vector<cssResearchNode*>{t[1]});
            auto w = items(trees.apWorking[0]);
            ASSERT_EQ(w.size(), 2u);
            // The working copy must be made of other objects, and the next check shows that its
            // links point to items of the copy and not back into the default tree.
            EXPECT_NE(w[1], t[1]);
            EXPECT_EQ(w[1]->apPrev, std::vector<cssResearchNode*>{w[0]});
        }
    }
}

TEST_F(ResearchTest, AScenarioTreeMakesResearchedItemsResearchableAndFillsTheWorkingCopies) {
    OldItem a;
    a.researched = 1;
    OldItem c = a;
    c.researched = 0;
    cssStream s;
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    // Player 0 gets a researched item, player 1 the same item not researched, and player 2 both.
    // All are written with the researchable flag at 0, so a 1 after loading was set by the loader.
    writeOldFile(s, 6, {{a}, {c}, {a, c}});
    cssStream in;
    in.bOpenBuffer(0, s.pcGetData(), size_t(s.iGetLength()), STREAM_SEPARATORS);
    ASSERT_TRUE(bLoadResearchTreeNodes(in, players, trees));
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(items(players[0])[0]->bResearchable, 1);
    EXPECT_EQ(items(players[1])[0]->bResearchable, 0);
    // Both items of this tree have id 1, since `c` is a copy of `a`. The count of 2 shows that a
    // repeated id does not make the reader drop an item.
    EXPECT_EQ(iCountNodes(players[2]), 2);
    // Players 0 and 1 have working copies; a third player does not.
    EXPECT_EQ(iCountNodes(trees.apWorking[0]), 1);
    EXPECT_EQ(iCountNodes(trees.apWorking[1]), 1);
    EXPECT_EQ(trees.apWorking[2], nullptr);

    // With the research option off nothing is read and nothing changes.
    g_Settings.Scenario.load_research_tree = 0;
    // The first stream has been read to its end, so a new one is opened over the same bytes.
    // Otherwise the refusal could come from the used-up stream and not from the setting.
    cssStream again;
    again.bOpenBuffer(0, s.pcGetData(), size_t(s.iGetLength()), STREAM_SEPARATORS);
    EXPECT_FALSE(bLoadResearchTreeNodes(again, players, trees));
    EXPECT_EQ(players.size(), 3u);
    // The settings are global, so the value is put back for the tests that follow.
    g_Settings.Scenario.load_research_tree = 1;
}

TEST_F(ResearchTest, BadCountsAndCutFilesAreRefusedAndTheTreesInUseStay) {
    makeTrees();
    cssStream good;
    good.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
    vSaveResearchTrees(good, source, 2);
    ASSERT_TRUE(loadDefault(good, STREAM_COMPACT));
    // A load that went through would put a new list here, so comparing this pointer shows whether
    // the trees were replaced, even by ones with equal contents.
    cssNode* const kept = trees.apDefault[0];

    // Every cut of the file is refused.
    for (int cut = 0; cut < good.iGetLength(); cut += 7) {
        cssStream in;
        // The lengths tried are 0, 7, 14 and so on, so the first pass reads an empty stream and
        // later ones end in the middle of a field or between two.
        in.bOpenBuffer(STREAM_COMPACT, good.pcGetData(), size_t(cut), STREAM_SEPARATORS);
        EXPECT_FALSE(bLoadResearchTrees(in, trees)) << cut;
        EXPECT_EQ(trees.apDefault[0], kept);
    }
    struct Case {
        const char* what;
        std::string text;
    };
    // Most counts are one past their limit: 100 prerequisites against 99, 601 unit types against
    // 600 and 1001 bonuses against 1000. The item texts list bare values in version 6 order. After
    // the tech type of -1 come the prerequisite, condition, unlock, need and bonus counts, so "0 0
    // 601" reaches the unlocks and "0 0 0 0 1001" the bonuses.
    const std::vector<Case> cases = {
        {"negative item count", " Version: 6 Players: 1 Count: -1"},
        {"huge item count", " Version: 6 Players: 1 Count: 2000000000"},
        {"negative tree count", " Version: 6 Players: -2"},
        {"too many prerequisites", " Version: 6 Players: 1 Count: 1 \"X\" 1 0 1 0. 0. 0 1 0 0 \"\" 0 -1 -1 100"},
        {"too many unit types", " Version: 6 Players: 1 Count: 1 \"X\" 1 0 1 0. 0. 0 1 0 0 \"\" 0 -1 -1 0 0 601"},
        {"too many bonuses", " Version: 6 Players: 1 Count: 1 \"X\" 1 0 1 0. 0. 0 1 0 0 \"\" 0 -1 -1 0 0 0 0 1001"},
        {"text too long", " Version: 6 Players: 1 Count: 1 \"" + std::string(300, 'x') + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vClearTableReports();
        cssStream in;
        in.bOpenBuffer(0, c.text.data(), c.text.size(), STREAM_SEPARATORS);
        EXPECT_FALSE(bLoadResearchTrees(in, trees));
        EXPECT_EQ(trees.apDefault[0], kept);
    }
    // More than three default trees: the first three are read.
    cssStream four;
    four.bOpen(0, nullptr, STREAM_SEPARATORS);
    // The two trees in the middle are empty but count as trees, so the limit of three is reached
    // before the fourth block, which is the one ignored.
    writeOldFile(four, 6, {{OldItem{}}, {}, {}, {OldItem{}}});
    ASSERT_TRUE(loadDefault(four, 0));
    EXPECT_EQ(trees.iCount, 3);
    EXPECT_TRUE(reported("ignored"));
    freeSource();
}

TEST_F(ResearchTest, UnknownUnitTypesAndCategoriesAreDropped) {
    OldItem a;
    // Only the last entry fits. The first name is in no table, and the fighter stands in category
    // 0, so asking for it under 1 or 6 finds nothing. A dropped entry must not stop the read of
    // those after it.
    a.unlocks = {{"No Such Ship", 0}, {"Vazod Fighter", 1}, {"Vazod Fighter", 6}, {"Vazod Fighter", 0}};
    cssStream s;
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    writeOldFile(s, 6, {{a}});
    ASSERT_TRUE(loadDefault(s, 0));
    EXPECT_EQ(items(trees.apDefault[0])[0]->apUnlocks, std::vector<cssUnitType*>{fighter});
    EXPECT_TRUE(reported("No Such Ship"));
}

TEST_F(ResearchTest, LinkingDropsUnknownIdsAndCyclesAndTheSettersVisitEachItemOnce) {
    auto item = [](int id, std::vector<int32_t> prev) {
        cssResearchNode* n = new cssResearchNode();
        n->ID_RESEARCH = id;
        // No condition ids are set, so the linker is given items whose condition list is shorter
        // than their prerequisite list.
        n->aiPrevIds = std::move(prev);
        return n;
    };
    cssNode* list = nullptr;
    // 1 <- 2 <- 3, 3 also needs 42 (unknown) and itself; 1 needs 3 (a cycle).
    vAppendResearchNode(list, item(1, {3}));
    vAppendResearchNode(list, item(2, {1}));
    vAppendResearchNode(list, item(3, {2, 42, 3, 1}));
    vLinkResearchNodes(list);
    auto n = items(list);
    // Links are made in list order: 1 needs 3 and 2 needs 1 are kept; 3
    // needing 2 (or 1) would close 3 -> 2 -> 1 -> 3 and is dropped, as are
    // the unknown 42 and 3 itself.
    EXPECT_EQ(n[0]->aiPrevIds, std::vector<int32_t>{3});
    EXPECT_EQ(n[1]->aiPrevIds, std::vector<int32_t>{1});
    EXPECT_EQ(n[2]->aiPrevIds, std::vector<int32_t>{});
    EXPECT_EQ(n[2]->aiPrevCondIds.size(), 0u);
    EXPECT_EQ(n[2]->aiFollowerIds, std::vector<int32_t>{1});
    EXPECT_TRUE(reported("prerequisite 42 names no research item"));
    EXPECT_TRUE(reported("its own prerequisite"));

    vSetResearchableTree(n[2], 0);  // 3 -> 1 -> 2
    for (auto* x : n) EXPECT_EQ(x->bResearchable, 0);
    vSetResearchedPrereqs(n[1], 1);  // 2 -> 1 -> 3
    for (auto* x : n) EXPECT_EQ(x->bResearched, 1);

    // A cycle built by hand (not through linking) still ends.
    n[1]->apFollowers.push_back(n[2]);
    n[2]->apPrev.push_back(n[1]);
    // From item 1 the followers now run 1 -> 2 -> 3 -> 1 and the prerequisites 1 -> 3 -> 2 -> 1.
    // Both walks come back to their start, so they end only if visited items are skipped, and the
    // loop below checks that none was missed.
    vSetResearchedTree(n[0], 0);
    vSetResearchablePrereqs(n[0], 1);
    for (auto* x : n) {
        EXPECT_EQ(x->bResearched, 0);
        EXPECT_EQ(x->bResearchable, 1);
    }
    // Relinking starts afresh.
    vLinkResearchNodes(list);
    // Item 3 names no prerequisite id any more, so relinking drops the hand-made link to 2 and
    // leaves item 1 as its one follower. Had the old links been kept, the count would be 2.
    EXPECT_EQ(n[2]->apFollowers.size(), 1u);
    vFreeResearchList(list);
}

TEST_F(ResearchTest, ACopyIsUnlinkedAndSharesTheUnitTypes) {
    cssNode* list = nullptr;
    cssResearchNode* a = new cssResearchNode();
    a->ID_RESEARCH = 1;
    cssResearchNode* b = new cssResearchNode();
    b->ID_RESEARCH = 2;
    b->aiPrevIds = {1};
    b->iRunTime = 5;
    b->apUnlocks = {fighter};
    qel::copyText(b->acDescription, sizeof b->acDescription, "long text");
    vAppendResearchNode(list, a);
    vAppendResearchNode(list, b);
    vLinkResearchNodes(list);
    // The list is linked before the copy is made, so `b` has a resolved prerequisite that the copy
    // must leave out while it keeps the id.
    cssResearchNode copy(*b);
    EXPECT_TRUE(copy.apPrev.empty());
    EXPECT_EQ(copy.aiPrevIds, std::vector<int32_t>{1});
    EXPECT_EQ(copy.iRunTime, 5);
    EXPECT_EQ(copy.apUnlocks, std::vector<cssUnitType*>{fighter});
    EXPECT_STREQ(copy.acDescription, "long text");
    EXPECT_EQ(pFindResearchNodeById(2, list), b);
    EXPECT_EQ(pFindResearchNodeById(3, list), nullptr);
    // Emptying the copy's list leaves the fighter itself alone, since the type belongs to the game
    // tables.
    copy.vFree();
    EXPECT_TRUE(copy.apUnlocks.empty());
    vFreeResearchList(list);
}

TEST_F(ResearchTest, TheTextFileGivesNamesAndDescriptionsPerRace) {
    makeTrees();
    const std::string path = (dir / "restree.txt").string();
    ASSERT_TRUE(bWriteResearchTreeText(path.c_str(), source[0], source[1]));
    std::string text;
    ASSERT_TRUE(qel::fs::readTextFile(path, text));
    EXPECT_EQ(text.rfind(" Version: 1\r\n Players: 2\r\n\r\n\"---------------RUDIRI TREE--------------------\""
                         "\"VAZTREE\"\r\n RESEARCH NAME: \"Name 1\"\r\n RESEARCH DESCRITION: \"About 'HULL'\"\r\n\r\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\"---------------ZAVURUZI TREE--------------------\"\"ZAVTREE\""), std::string::npos);

    // Read into default trees (without names) and their working copies.
    cssStream s;
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    vSaveResearchTrees(s, source, 2);
    // The stream holds no names, so the texts checked after the next call can only have come from
    // the text file.
    ASSERT_TRUE(loadDefault(s, 0));
    vReadResearchTreeFile(path.c_str(), trees);
    EXPECT_STREQ(items(trees.apDefault[0])[2]->acName, "Name 3");
    EXPECT_STREQ(items(trees.apWorking[0])[2]->acDescription, "About 'FIGHTER'");
    EXPECT_STREQ(items(trees.apDefault[1])[0]->acName, "Name 10");
    EXPECT_EQ(pFindResearchNodeByName("Name 2", trees.apDefault[0]), items(trees.apDefault[0])[1]);

    // Players: race 1 reads the second section; race 2 has none and keeps
    // its texts; a missing file changes nothing.
    cssNode* zav = pCopyResearchList(trees.apDefault[0]);
    // This list has the three items of race 0 but is read below as race 1. The name is cleared
    // first, so that "Name 10" must come from that section.
    items(zav)[0]->acName[0] = 0;
    cssNode* other = pCopyResearchList(trees.apDefault[0]);
    // One call serves both players, so a race without a section must not keep the other player's
    // texts from being read.
    vReadResearchTreeFile(path.c_str(), std::vector<cssResearchPlayerTree>{{1, zav, nullptr}, {2, other, nullptr}});
    EXPECT_STREQ(items(zav)[0]->acName, "Name 10");
    EXPECT_STREQ(items(zav)[1]->acName, "Name 2");  // the section has one item only
    EXPECT_STREQ(items(other)[0]->acName, "Name 1");
    vReadResearchTreeFile((dir / "none.txt").string().c_str(),
                          std::vector<cssResearchPlayerTree>{{0, zav, nullptr}});
    EXPECT_STREQ(items(zav)[0]->acName, "Name 10");
    vFreeResearchList(zav);
    vFreeResearchList(other);
    freeSource();
}

TEST_F(ResearchTest, FilesAreWrittenAndReadInTheCompactForm) {
    makeTrees();
    const std::string path = (dir / "default.rst").string();
    ASSERT_TRUE(bSaveResearchTreeFile(path.c_str(), STREAM_COMPACT, source, 2));
    ASSERT_TRUE(bLoadDefaultResearchFile(path.c_str(), STREAM_COMPACT, trees));
    EXPECT_EQ(iCountNodes(trees.apDefault[0]), 3);
    // A missing file returns false, and the three items of the earlier load are still there
    // afterwards.
    EXPECT_FALSE(bLoadDefaultResearchFile((dir / "missing.rst").string().c_str(), STREAM_COMPACT, trees));
    EXPECT_EQ(iCountNodes(trees.apDefault[0]), 3);
    freeSource();
}

// The research files come out of the races archive into the temporary
// folder: one there but unusable is named to the player once, with the
// default settings, and changes nothing.
TEST_F(ResearchTest, AnUnusableResearchFileIsNamedOnce) {
    makeTrees();
    const std::string good = (dir / "good.rst").string();
    ASSERT_TRUE(bSaveResearchTreeFile(good.c_str(), STREAM_COMPACT, source, 2));
    ASSERT_TRUE(bLoadDefaultResearchFile(good.c_str(), STREAM_COMPACT, trees));
    std::ofstream(dir / "junk.rst", std::ios::binary) << "\x01\x02junk";
    std::filesystem::create_directories(dir / "folder.rst");
    std::filesystem::create_directories(dir / "folder.txt");
    // Opening a pipe for reading normally waits until something opens it for writing, and nothing
    // does so here. A reader that simply opened the path would hang the test, so it has to notice
    // that this is no regular file.
    ASSERT_EQ(::mkfifo((dir / "pipe.rst").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    cssNode* const kept = trees.apDefault[0];
    const std::string keptName = items(kept)[0]->acName;
    for (const char* name : {"junk.rst", "folder.rst", "pipe.rst", "folder.txt", "pipe.txt"}) {
        SCOPED_TRACE(name);
        // Warnings are cleared for each name, so the count of 1 below belongs to this file and an
        // earlier warning cannot hide a repeated or absent one.
        vClearDataWarnings();
        const std::string path = (dir / name).string();
        ::testing::internal::CaptureStderr();
        // A stream file is read twice and a text file four times, through both forms of the text
        // reader, yet one warning is expected for all of them together.
        for (int i = 0; i < 2; ++i) {
            if (std::filesystem::path(name).extension() == ".rst") {
                EXPECT_FALSE(bLoadDefaultResearchFile(path.c_str(), STREAM_COMPACT, trees));
            } else {
                vReadResearchTreeFile(path.c_str(), trees);
                vReadResearchTreeFile(path.c_str(), std::vector<cssResearchPlayerTree>{{0, trees.apWorking[0], nullptr}});
            }
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(iDataWarningCount(), 1) << said;
        EXPECT_NE(said.find(path), std::string::npos) << said;
        // The first and the last place of the path in the output are the same only when it appears
        // once.
        EXPECT_EQ(said.find(path), said.rfind(path)) << "named twice: " << said;
        EXPECT_EQ(trees.apDefault[0], kept);
        EXPECT_EQ(items(trees.apDefault[0])[0]->acName, keptName);
    }
    vClearDataWarnings();
    freeSource();
}

}  // namespace
