#include "tools/qeldatagen/gen_research.h"

#include "game/foundation/qelstream.h"
#include "game/players/spyreports.h"
#include "game/tables/research.h"
#include "platform/fs/fs.h"
#include "tools/qeldatagen/gen_tables.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <utility>

namespace {

namespace stdfs = std::filesystem;

TEST(GenResearch, WritesBothRacesTreesThatTheGameReadsWithoutAReport) {
    const stdfs::path root = stdfs::temp_directory_path() / ("qel_genresearch_" + std::to_string(::getpid()));
    stdfs::remove_all(root);
    stdfs::create_directories(root / "races");
    ASSERT_TRUE(GenResearch(root.string()));
    const std::string rst = (root / "races" / "default.rst").string();
    const std::string text = (root / "races" / "restree.txt").string();
    ASSERT_TRUE(qel::fs::exists(rst));

    // Read as at player allocation: tables first, then the research files.
    cssGameTables sample;
    BuildSampleTables(sample);
    std::swap(sample, g_GameTables);
    vClearTableReports();
    cssResearchTrees trees;
    ASSERT_TRUE(bLoadDefaultResearchFile(rst.c_str(), STREAM_COMPACT, trees));
    vReadResearchTreeFile(text.c_str(), trees);
    EXPECT_TRUE(TableReports().empty()) << TableReports().front();
    ASSERT_EQ(trees.iCount, 2);
    for (int race = 0; race < 2; ++race) {
        SCOPED_TRACE(race);
        cssResearchNode* fighter = pFindResearchNodeByName("Fighter Craft", trees.apDefault[race]);
        ASSERT_NE(fighter, nullptr);
        ASSERT_EQ(fighter->apUnlocks.size(), 1u);
        EXPECT_EQ(fighter->apUnlocks[0]->iCategory, race);
        EXPECT_EQ(std::string(fighter->apUnlocks[0]->acName), race == 0 ? "Vazod Fighter" : "Zavuruzi Fighter");
        cssResearchNode* port = pFindResearchNodeById(4, trees.apWorking[race]);
        ASSERT_NE(port, nullptr);
        EXPECT_STREQ(port->acName, "Space Port");
        ASSERT_EQ(port->apPrev.size(), 2u);
        EXPECT_EQ(port->apPrev[1]->ID_RESEARCH, 2);
        std::string problem;
        EXPECT_TRUE(bCheckSampleResearch(g_GameTables, race, trees.apDefault[race], problem)) << problem;
        // The check finds a missing row: a tree without the zero-cost successor.
        cssNode* lacking = pCopyResearchList(trees.apDefault[race]);
        vLinkResearchNodes(lacking);
        pFindResearchNodeById(10, lacking)->COST_RESEARCH = 5.0f;
        EXPECT_FALSE(bCheckSampleResearch(g_GameTables, race, lacking, problem));
        EXPECT_EQ(problem, "no zero-cost successor");
        vFreeResearchList(lacking);
        // Every item of the sample may be researched, and a design whose only
        // item may not be is found out.
        for (cssNode* n = trees.apDefault[race]; n; n = n->pNext)
            EXPECT_EQ(static_cast<cssResearchNode*>(n->pData)->bResearchable, 1)
                << static_cast<cssResearchNode*>(n->pData)->acName;
        cssNode* blocked = pCopyResearchList(trees.apDefault[race]);
        vLinkResearchNodes(blocked);
        pFindResearchNodeById(4, blocked)->bResearchable = 0;
        EXPECT_FALSE(bCheckSampleResearch(g_GameTables, race, blocked, problem));
        EXPECT_EQ(problem.rfind("no item unlocks ", 0), 0u) << problem;
        vFreeResearchList(blocked);
    }
    // "spy.txt" goes into the races archive beside the trees, as the game reads it.
    cssSpyReports spies;
    ASSERT_TRUE(spies.bLoadFile((root / "races" / "spy.txt").string().c_str()));
    EXPECT_EQ(spies.iPeriod, 50);
    for (const auto& list : spies.aTexts) EXPECT_FALSE(list.empty());
    // The text file is the game's own form, with a section per race.
    std::string written;
    ASSERT_TRUE(qel::fs::readTextFile(text, written));
    EXPECT_NE(written.find("\"VAZTREE\""), std::string::npos);
    EXPECT_NE(written.find("\"ZAVTREE\""), std::string::npos);

    // Generating again gives the same bytes.
    std::string first;
    ASSERT_TRUE(qel::fs::readTextFile(rst, first));
    ASSERT_TRUE(GenResearch(root.string()));
    std::string second;
    ASSERT_TRUE(qel::fs::readTextFile(rst, second));
    EXPECT_EQ(first, second);

    vFreeResearchTrees(trees);
    std::swap(sample, g_GameTables);
    vFreeTableSet(sample);
    stdfs::remove_all(root);
}

}  // namespace
