#include "tools/qel-dbf/dbftool.h"

#include "game/foundation/big_file.h"
#include "game/tables/tables_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace tables_test;

TEST(DbfToolCsv, QuotesCommasAndEmptyValues) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"\"Vazod, the first\",12,", {"Vazod, the first", "12", ""}},
        {"\"say \"\"hi\"\"\",x\r", {"say \"hi\"", "x"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> fields;
        std::string error;
        ASSERT_TRUE(dbftool::ParseCsvLine(c.line, fields, error)) << c.line;
        EXPECT_EQ(fields, c.fields) << c.line;
    }
    std::vector<std::string> fields;
    std::string error;
    EXPECT_FALSE(dbftool::ParseCsvLine("\"open,1", fields, error));
    EXPECT_FALSE(error.empty());
}

class DbfTool : public TableFolderTest {};

TEST_F(DbfTool, WriteThenDumpShowsTheRowsInOrder) {
    const std::string csv =
        "NAME,RANGE,JAMRANGE\n"
        "# sensors\n"
        "SEN-S,2000,0\n"
        "\n"
        "\"SEN, long\",4000.5,12\n";
    std::string error;
    const std::string out = qel::fs::join(folder, "sensor.dbf");
    ASSERT_TRUE(dbftool::WriteFromCsv(kSensorSchema, csv, out, error)) << error;
    std::ostringstream dump;
    ASSERT_TRUE(dbftool::Dump(out, dump, error));
    EXPECT_EQ(dump.str(), "# " + out +
                              ": 2 records, 3 fields\nNAME\tRANGE\tJAMRANGE\nSEN-S\t2000\t0\nSEN, long\t4000.5\t12\n");
    // The game reads what the tool wrote.
    ASSERT_EQ(LoadSensorTable(tables, folder), 1);
    EXPECT_EQ(pFindSensorByName(tables.pSensors, "SEN, long")->fRange, 4000.5f);
}

TEST_F(DbfTool, BadTextWritesNothing) {
    std::string error;
    const std::string out = qel::fs::join(folder, "new.dbf");
    EXPECT_FALSE(dbftool::WriteFromCsv(kSensorSchema, "a,1,2,3\n", out, error));
    EXPECT_NE(error.find("4 values"), std::string::npos) << error;
    EXPECT_FALSE(dbftool::WriteFromCsv(kSensorSchema, std::string(65, 'x') + ",1\n", out, error));
    EXPECT_NE(error.find("longer than 64"), std::string::npos) << error;
    EXPECT_FALSE(qel::fs::exists(out));
    EXPECT_FALSE(dbftool::Dump(out, std::cout, error));
}

TEST_F(DbfTool, UnitsListsRacesWithTheirComponentsFromAnArchive) {
    writeSampleSet(folder);
    std::vector<std::string> files;
    for (const TableFile& f : AllTableFiles()) files.push_back(qel::fs::join(folder, f.file));
    const std::string archive = qel::fs::join(folder, "dbf.res");
    ASSERT_TRUE(BigFile_bPackFiles(files, archive.c_str()));
    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(dbftool::ListUnits(archive, out, error)) << error;
    const std::string text = out.str();
    EXPECT_NE(text.find("race 0: 2 unit types\n  Vazod Fighter\tmodel lfgt01\tframe Fighter Frame\tpower plant PP-S\t"
                        "engine ENG-S\tweapons 1:BL1\tdefences 1:SOL 2:-\tsensors 1:- 2:SEN-S\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("race 1: 1 unit types\n  Zavuruzi Fighter"), std::string::npos) << text;
    EXPECT_NE(text.find("world objects: 2 unit types"), std::string::npos) << text;
    // The same from the folder of tables.
    std::ostringstream fromFolder;
    ASSERT_TRUE(dbftool::ListUnits(folder, fromFolder, error));
    EXPECT_EQ(fromFolder.str(), text);
}

}  // namespace
