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
    const TableSchema* schema = pFindSchema(file);
    ASSERT_NE(schema, nullptr) << file;
    const std::string path = qel::fs::join(folder, file);
    ASSERT_TRUE(bCreateTable(path, *schema));
    CODE4 c4;
    code4initLow(&c4, nullptr, 6300);
    DATA4* d = d4open(&c4, path.c_str());
    ASSERT_NE(d, nullptr) << c4.errorText;
    for (const Row& row : rows) {
        ASSERT_GT(d4appendBlank(d), 0);
        for (size_t j = 0; j < row.size(); ++j) Field4(d4fieldJ(d, int(j + 1))).assign(row[j].c_str());
        ASSERT_EQ(d4writeLow(d, -1, 0), 0);
    }
    ASSERT_EQ(d4close(d), 0);
}

// A fresh folder per test with every table of the set present and empty;
// the game's lists and reports are cleared before and after.
class TableFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("qel_tables_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        folder = dir.string();
        ASSERT_TRUE(bCreateEmptyTableSet(folder));
        FreeGameTables();
        vClearTableReports();
    }
    void TearDown() override {
        FreeGameTables();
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

template <class R>
std::vector<R*> inListOrder(cssNode* list) {
    std::vector<R*> out;
    for (cssNode* n = list; n; n = n->pNext) out.push_back(static_cast<R*>(n->pData));
    return out;
}

}  // namespace tables_test
