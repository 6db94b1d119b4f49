// Test helpers: tiny tables written at test time. Not linked by the game.
#pragma once

#include "game/tables/schema.h"
#include "game/tables/tables.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tables_test {

using Row = std::vector<std::string>;

// Writes `file` (a table of the set, by its schema) into the folder with
// these rows, each a list of column texts from column 1.
inline void writeTable(const std::string& folder, const std::string& file, const std::vector<Row>& rows) {
    // A failed ASSERT returns from this helper only; the calling test goes on with the failure
    // recorded and the table possibly absent or half written.
    const TableSchema* schema = pFindSchema(file);
    ASSERT_NE(schema, nullptr) << file;
    const std::string path = qel::fs::join(folder, file);
    // Creating the table anew drops the rows it had, so a test can call writeSampleSet first and
    // then replace single tables.
    ASSERT_TRUE(bCreateTable(path, *schema));
    CODE4 c4;
    code4initLow(&c4, nullptr, 6300);
    DATA4* d = d4open(&c4, path.c_str());
    ASSERT_NE(d, nullptr) << c4.errorText;
    for (const Row& row : rows) {
        ASSERT_GT(d4appendBlank(d), 0);
        // Index j of the row is column j + 1 of the table. Columns past the end of a short row
        // keep the blanks of the appended record.
        for (size_t j = 0; j < row.size(); ++j) Field4(d4fieldJ(d, int(j + 1))).assign(row[j].c_str());
        ASSERT_EQ(d4writeLow(d, -1, 0), 0);
    }
    ASSERT_EQ(d4close(d), 0);
}

// A small world: the six component kinds, two races and the world objects.
inline void writeSampleSet(const std::string& folder) {
    // Column 4 is the frame's resources: 0.5 is converted by a unit's cost, while 500 is above 1
    // and stays. The 7 in the port's column 22 is the cloaking duration that makes it a cloak
    // frame.
    writeTable(folder, "frame.dbf",
               {{"Fighter Frame", "10", "20", "0.5", "1", "2", "4", "2", "75"},
                {"Port Frame", "100", "200", "500", "9", "9", "2", "1", "32", "0", "1", "0", "0", "0", "0", "0", "0",
                 "0", "0", "0", "0", "7", "0", "0", "0", "0", "50"},
                {"Rock", "1", "1", "5", "1", "1", "0", "0", "19"}});
    // Column 17 is the type: 0 for BL1, which ends there, and 8 for BB, which therefore also fills
    // the bubble columns 22 to 27.
    writeTable(folder, "weapon.dbf",
               {{"BL1", "Blaster", "1", "2", "3", "4", "5", "6", "7", "8", "9", "100", "12", "1", "13", "1", "0"},
                {"BB", "Bubble", "1", "0", "0", "1", "0", "1", "1", "0", "0", "10", "0", "1", "0", "1", "8", "0", "0",
                 "1", "1", "2.5", "61", "62", "0.25", "0.5", "31"}});
    writeTable(folder, "defense.dbf",
               {{"SH", "1", "2", "3", "4", "0"}, {"SOL", "1", "2", "3", "4", "0", "0", "0", "0", "1"}});
    writeTable(folder, "sensor.dbf", {{"SEN-S", "1000", "200"}});
    writeTable(folder, "engine.dbf", {{"ENG-S", "50", "5"}});
    writeTable(folder, "pwrplnt.dbf", {{"PP-S", "300", "2"}});
    writeTable(folder, "QELMSHIP.dbf",
               {{"Vazod Fighter", "fighter", "", "0", "0", "0", "0", "0", "100", "5", "1", "0", "lfgt01", "PP-S",
                 "ENG-S", "fighter frame", "BL1", "NONE", "100", "0", "1", "help1"},
                {"Vazod Port", "port", "", "0", "0", "0", "0", "0", "1000", "0", "0", "0", "sprt01", "PP-S", "NONE",
                 "Port Frame", "NONE", "NONE", "100", "0", "1", ""}});
    writeTable(folder, "QELMLOD.dbf", {{"Vazod Fighter", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}});
    writeTable(folder, "MSHIPGUN.dbf", {{"Vazod Fighter", "BL1", "1", "3", "2", "4", "1"}});
    writeTable(folder, "MSHIPSHD.dbf", {{"Vazod Fighter", "SOL", "1"}, {"Vazod Port", "SH", "2"}});
    writeTable(folder, "MSHIPSEN.dbf", {{"Vazod Fighter", "SEN-S", "2"}});
    // This ship shares "Fighter Frame" with the race-0 fighter, so tests can see what a second
    // unit does to a shared frame. Its recharge of 4000000000 fits 32 bits only when unsigned.
    writeTable(folder, "QELASHIP.dbf",
               {{"Zavuruzi Fighter", "", "", "1", "4000000000", "2", "3", "7", "90", "0", "0", "0.25", "elfgt01",
                 "PP-S", "ENG-S", "Fighter Frame", "NONE", "BB", "50", "0", "0", ""}});
    writeTable(folder, "WORLDOBJ.dbf", {{"Sun", "", "", "SUN", "NONE"}, {"Asteroid", "", "", "AST1", "Rock"}});
    writeTable(folder, "WORLDLOD.dbf", {{"Sun", "100"}});
    writeTable(folder, "HeroM.dbf", {{"Ace", "0", "1", "5", "1", "2"}, {"Loner", "-1", "1"}});
}

// A fresh folder per test with every table of the set present and empty;
// the game's lists and reports are cleared before and after.
class TableFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name and the process id keep tests that run at the same time in separate
        // folders.
        dir = std::filesystem::temp_directory_path() /
              ("qel_tables_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        folder = dir.string();
        // A missing table makes bReadTableSet return false, so every table must exist even when a
        // test fills only a few. If this fails, googletest skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(bCreateEmptyTableSet(folder));
        FreeGameTables();
        vClearTableReports();
    }
    void TearDown() override {
        FreeGameTables();
        // The records stay allocated until they are freed here. TearDown also runs after a failed
        // ASSERT, so a test that loads into this set needs no cleanup of its own.
        vFreeTableSet(tables);
        vClearTableReports();
        std::filesystem::remove_all(dir);
    }
    bool reported(const std::string& part) const {
        for (const std::string& r : TableReports())
            if (r.find(part) != std::string::npos) return true;
        return false;
    }

    std::filesystem::path dir;
    std::string folder;
    cssGameTables tables;
};

// R must be the record type the list really holds, since the cast from pData is unchecked. The
// pointers still belong to the list and end with it; a null list gives an empty vector.
template <class R>
std::vector<R*> inListOrder(cssNode* list) {
    std::vector<R*> out;
    for (cssNode* n = list; n; n = n->pNext) out.push_back(static_cast<R*>(n->pData));
    return out;
}

}  // namespace tables_test
