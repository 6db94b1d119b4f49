// The table set at start-up (from "dbf.res"), save and reload.
#include "game/tables/tables.h"
#include "game/tables/combat.h"
#include "game/tables/research.h"
#include "game/tables/tables_test_support.h"

#include "game/foundation/big_file.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"

#include <fstream>
#include <iterator>

namespace {

using namespace tables_test;

// The start-up settings pointing at a table folder inside the test folder.
class TableSet : public TableFolderTest {
protected:
    // The base SetUp runs first because folder and dir, used below, come from it. The settings are
    // global, so the old values are kept for TearDown before they are overwritten.
    void SetUp() override {
        TableFolderTest::SetUp();
        kept = {g_Settings.flag_read_dbf, g_Settings.flag_write_dbf};
        qel::copyText(keptWorking, sizeof keptWorking, g_Settings.working_directory);
        qel::copyText(keptLocation, sizeof keptLocation, g_Settings.dbf_location);
        qel::copyText(g_Settings.working_directory, sizeof g_Settings.working_directory, folder.c_str());
        // The leading separator is deliberate: TableFolder() must join it to the working directory
        // and still give the folder that tableDir names.
        qel::copyText(g_Settings.dbf_location, sizeof g_Settings.dbf_location, "\\qeldata\\dbf");
        g_Settings.flag_read_dbf = 1;
        g_Settings.flag_write_dbf = 0;
        tableDir = dir / "qeldata" / "dbf";
        std::filesystem::create_directories(tableDir);
    }
    // The hooks go first: a test installs a RecordingHooks that is local to its body and already
    // destroyed when TearDown runs, so the installed pointer must not outlive it.
    void TearDown() override {
        installTableReloadHooks(nullptr);
        g_Settings.flag_read_dbf = kept.first;
        g_Settings.flag_write_dbf = kept.second;
        qel::copyText(g_Settings.working_directory, sizeof g_Settings.working_directory, keptWorking);
        qel::copyText(g_Settings.dbf_location, sizeof g_Settings.dbf_location, keptLocation);
        TableFolderTest::TearDown();
    }
    // Packs the sample set (all but `leaveOut`) into qeldata/dbf/dbf.res.
    void packSample(const std::string& leaveOut = "") {
        // The loose tables are written to the test's root folder and not to tableDir, so any .dbf
        // found in tableDir later was put there by the test or by the start-up.
        writeSampleSet(folder);
        std::vector<std::string> files;
        for (const TableFile& f : AllTableFiles())
            if (f.file != leaveOut) files.push_back(qel::fs::join(folder, f.file));
        // A failed ASSERT leaves only this helper; the calling test goes on without an archive.
        ASSERT_TRUE(BigFile_bPackFiles(files, (tableDir / "dbf.res").c_str()));
    }
    // Compares the extension, so dbf.res itself is not counted.
    size_t dbfFilesLeft() const {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(tableDir))
            if (e.path().extension() == ".dbf") ++n;
        return n;
    }

    std::pair<int, int> kept;
    char keptWorking[MAX_PATH];
    char keptLocation[256];
    std::filesystem::path tableDir;
};

TEST_F(TableSet, StartUpReadsTheArchiveAndDeletesWhatItUnpacked) {
    packSample();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load begins.
    std::ofstream(tableDir / "notes.dbf") << "a modder's own file";
    LoadGameTables();
    ASSERT_NE(pGetUnitTypeByName("Vazod Fighter", 0), nullptr);
    // Reaching the frame through the type shows that the name in the unit row was resolved to a
    // loaded component.
    EXPECT_STREQ(pGetUnitTypeByName("Vazod Fighter", 0)->pFrame->acName, "Fighter Frame");
    EXPECT_NE(pGetUnitTypeByName("Zavuruzi Fighter", 1), nullptr);
    EXPECT_NE(pGetUnitTypeByName("Sun", kWorldObjectCategory), nullptr);
    EXPECT_EQ(TableReports(), std::vector<std::string>{});
    EXPECT_EQ(dbfFilesLeft(), 1u);  // only the file that was not unpacked
    EXPECT_TRUE(std::filesystem::exists(tableDir / "dbf.res"));
}

// A table a modder edited in the table folder under an archive member's name
// is neither overwritten nor deleted by the start-up (the archive's is read).
TEST_F(TableSet, ALooseTableInTheFolderIsKept) {
    packSample();
    const std::string loose = (tableDir / AllTableFiles().front().file).string();
    std::ofstream(loose, std::ios::binary) << "a modder's edited table";
    LoadGameTables();
    EXPECT_NE(pGetUnitTypeByName("Vazod Fighter", 0), nullptr);
    std::ifstream in(loose, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "a modder's edited table");
}

// A damaged table in the archive is named where the player sees it, with the
// default settings (no trace switch on), once.
TEST_F(TableSet, ADamagedTableIsNamedWithDefaultSettings) {
    writeSampleSet(folder);
    const std::string damaged = AllTableFiles().front().file;
    // Overwrites one good sample table before packing, so the archive itself is well formed and
    // only this member is unreadable.
    std::ofstream(std::filesystem::path(folder) / damaged, std::ios::binary | std::ios::trunc) << "junk, not a table";
    std::vector<std::string> files;
    for (const TableFile& f : AllTableFiles()) files.push_back(qel::fs::join(folder, f.file));
    ASSERT_TRUE(BigFile_bPackFiles(files, (tableDir / "dbf.res").c_str()));
    vClearTableReports();
    ::testing::internal::CaptureStderr();
    LoadGameTables();
    const std::string shown = ::testing::internal::GetCapturedStderr();
    // Named as the archive's member, not by the private folder it was unpacked into.
    EXPECT_NE(shown.find("dbf.res:" + damaged), std::string::npos) << shown;
    EXPECT_EQ(shown.find("qel-tables-"), std::string::npos) << shown;
    EXPECT_NE(shown.find("not usable"), std::string::npos) << shown;
    size_t times = 0;
    // Moves on by the name's length after a hit; without that step find would return the same
    // position for ever.
    for (size_t at = 0; (at = shown.find(damaged, at)) != std::string::npos; at += damaged.size()) ++times;
    EXPECT_EQ(times, 1u) << shown;
}

TEST_F(TableSet, NothingIsReadWhenReadingIsOff) {
    packSample();
    // The archive is in place, so empty lists can only come from the switch.
    g_Settings.flag_read_dbf = 0;
    LoadGameTables();
    for (int c = 0; c < kUnitCategories; ++c) EXPECT_EQ(pGetUnitTypeList(c), nullptr);
    EXPECT_EQ(g_GameTables.pWeapons, nullptr);
}

TEST_F(TableSet, AnArchiveWithoutATableReadsTheRestAndSaysWhich) {
    // LoadUnitTables opens all five tables of a race before it reads a row, so this one missing
    // table stops the load at race 3 while races 0 to 2 are already in their lists.
    packSample("ALSHPSEN.dbf");  // race 3's sensor loadout
    LoadGameTables();
    EXPECT_TRUE(reported("ALSHPSEN.dbf"));
    EXPECT_NE(pGetUnitTypeList(0), nullptr);
    EXPECT_NE(pGetUnitTypeList(1), nullptr);
    EXPECT_EQ(pGetUnitTypeList(kWorldObjectCategory), nullptr);  // read after race 4
    EXPECT_NE(g_GameTables.pWeapons, nullptr);
    // The unpacked tables are removed even when the load stops half-way.
    EXPECT_EQ(dbfFilesLeft(), 0u);
}

TEST_F(TableSet, AMissingOrDamagedArchiveIsReported) {
    LoadGameTables();
    EXPECT_TRUE(reported("dbf.res is missing or damaged"));
    EXPECT_EQ(g_GameTables.pFrames, nullptr);
    std::ofstream(tableDir / "dbf.res", std::ios::binary) << "BIG1 but nothing after it";
    // Without clearing, the report from the first load would satisfy the second check.
    vClearTableReports();
    LoadGameTables();
    EXPECT_TRUE(reported("dbf.res is missing or damaged"));
}

// Plays the part of a game object that holds a unit type across a reload, and counts the other two
// calls.
struct RecordingHooks : TableReloadHooks {
    cssUnitType* held = nullptr;  // a body's type
    int bound = 0, recreated = 0;
    // Takes whatever the remap gives for the old pointer, so held shows whether the reload
    // translated it.
    void vRepointUnitTypes(const UnitTypeRemap& remap) override { held = remap.pFind(held); }
    void vBindUnitModels() override { ++bound; }
    void vRecreateComponents() override { ++recreated; }
};

TEST_F(TableSet, AReloadWithoutTablesKeepsTheTablesInUse) {
    packSample();
    LoadGameTables();
    RecordingHooks hooks;
    installTableReloadHooks(&hooks);
    cssUnitType* fighter = pGetUnitTypeByName("Vazod Fighter", 0);
    hooks.held = fighter;
    // The start-up deleted the unpacked tables: nothing can be read back.
    EXPECT_FALSE(ReloadGameTables());
    EXPECT_TRUE(reported("tables in use are kept"));
    // Compares addresses, not names: a list rebuilt from the same tables would fail here.
    EXPECT_EQ(pGetUnitTypeByName("Vazod Fighter", 0), fighter);
    EXPECT_EQ(hooks.held, fighter);
    EXPECT_EQ(hooks.recreated, 0);
}

TEST_F(TableSet, AReloadHandsEveryHolderItsNewType) {
    packSample();
    LoadGameTables();
    RecordingHooks hooks;
    installTableReloadHooks(&hooks);
    cssHero* ace = pGetHeroListItem(0, "Ace");
    ASSERT_NE(ace, nullptr);
    // A world object is held here and a race type goes into the research item below, so the remap
    // is tested on both kinds of list.
    hooks.held = pGetUnitTypeByName("Asteroid", kWorldObjectCategory);
    // The start-up computed the combat values: the one armed and shielded
    // type against itself.
    cssUnitType* fighter = pGetUnitTypeByName("Vazod Fighter", 0);
    EXPECT_GE(iGetCombatValue(0, fighter->iIndex, 0, fighter->iIndex), 1);
    EXPECT_EQ(iGetCombatValue(0, pGetUnitTypeByName("Vazod Port", 0)->iIndex, 0, fighter->iIndex), 0);
    // A research item that unlocks two types.
    cssResearchNode* item = new cssResearchNode();
    item->apUnlocks = {fighter, hooks.held};
    vAppendResearchNode(g_ResearchTrees.apDefault[0], item);
    // A reload reads loose tables from the folder, not the archive, so a full set has to be
    // created and filled first.
    ASSERT_TRUE(bCreateEmptyTableSet(tableDir.string()));
    writeSampleSet(tableDir.string());
    // Replaces the sample's world objects with one row whose model is AST2; finding that name
    // after the reload proves that the new row was read.
    writeTable(tableDir.string(), "WORLDOBJ.dbf", {{"Asteroid", "", "", "AST2", "NONE"}});
    ASSERT_TRUE(ReloadGameTables());
    ASSERT_NE(hooks.held, nullptr);
    EXPECT_EQ(hooks.held, pGetUnitTypeByName("Asteroid", -1));
    EXPECT_STREQ(hooks.held->acModelName, "AST2");
    EXPECT_EQ(hooks.bound, 1);
    EXPECT_EQ(hooks.recreated, 1);
    EXPECT_EQ(pGetHeroListItem(0, "Ace"), ace);  // heroes are not re-read
    // The unlock list keeps its order: entry 0 is the new fighter and entry 1 the new asteroid.
    EXPECT_EQ(item->apUnlocks, (std::vector<cssUnitType*>{pGetUnitTypeByName("Vazod Fighter", 0), hooks.held}));
    // The trees are global, so the item added above would otherwise stay for later tests.
    vFreeResearchTrees(g_ResearchTrees);
}

TEST_F(TableSet, SavingNeedsTheWriteSwitchAndTheTables) {
    packSample();
    LoadGameTables();
    EXPECT_FALSE(SaveGameTables());  // switched off
    g_Settings.flag_write_dbf = 1;
    EXPECT_FALSE(SaveGameTables());  // the tables were deleted after reading
    // A failed save turns the write switch off, which is why it is set again before the next
    // attempt.
    EXPECT_EQ(g_Settings.flag_write_dbf, 0);
    EXPECT_TRUE(reported("frame.dbf"));
    // Saving opens existing tables, so empty ones must be there before it can succeed.
    ASSERT_TRUE(bCreateEmptyTableSet(tableDir.string()));
    g_Settings.flag_write_dbf = 1;
    EXPECT_TRUE(SaveGameTables());
    // Read into a separate set, so the check sees what is on disk and not the tables still in
    // memory. That set has to be freed by the test.
    cssGameTables back;
    ASSERT_TRUE(bReadTableSet(back, tableDir.string()));
    EXPECT_NE(pFindUnitTypeByName(back.apUnitTypes[1], "Zavuruzi Fighter"), nullptr);
    vFreeTableSet(back);
}

TEST_F(TableSet, TheFolderIsAPathJoinWithOrWithoutALeadingSeparator) {
    EXPECT_EQ(TableFolder(), qel::fs::join(folder, "qeldata\\dbf"));
    qel::copyText(g_Settings.dbf_location, sizeof g_Settings.dbf_location, "qeldata\\dbf");
    EXPECT_EQ(TableFolder(), qel::fs::join(folder, "qeldata\\dbf"));
}

}  // namespace
