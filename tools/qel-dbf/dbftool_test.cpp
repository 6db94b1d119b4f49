/*
 * Checks the qel-dbf functions directly, without the command line: CSV parsing, writing and
 * dumping tables, and listing units. Most tests write a table or a set into the fixture's folder,
 * read it back and compare the exact text, so the output layout is fixed here. Others place links
 * at chosen names beforehand and check that the files behind them stay as they were.
 */
#include "tools/qel-dbf/dbftool.h"

#include "game/foundation/big_file.h"
#include "game/tables/tables_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using namespace tables_test;

TEST(DbfToolCsv, QuotesCommasAndEmptyValues) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    };
    // The third line ends in a carriage return, which must not become part of the value x. The
    // last case shows that an empty line is one empty value and not none.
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
    // The quote never closes, so the comma belongs to the value and the line is refused with a
    // reason.
    EXPECT_FALSE(dbftool::ParseCsvLine("\"open,1", fields, error));
    EXPECT_FALSE(error.empty());
}

// Adds nothing to the fixture, whose `folder` and `tables` the tests below use.
class DbfTool : public TableFolderTest {};

TEST_F(DbfTool, WriteThenDumpShowsTheRowsInOrder) {
    // The heading, the '#' line and the empty line must all be skipped, which leaves two records.
    // The quoted comma must not split the second name.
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
    // In the text form tabs separate the values, so the name with a comma appears without quotes.
    EXPECT_EQ(dump.str(), "# " + out +
                              ": 2 records, 3 fields\nNAME\tRANGE\tJAMRANGE\nSEN-S\t2000\t0\nSEN, long\t4000.5\t12\n");
    // The game reads what the tool wrote.
    ASSERT_EQ(LoadSensorTable(tables, folder), 1);
    // 4000.5 has an exact float value, so comparing for equality is sound.
    EXPECT_EQ(pFindSensorByName(tables.pSensors, "SEN, long")->fRange, 4000.5f);
}

TEST_F(DbfTool, BadTextWritesNothing) {
    std::string error;
    const std::string out = qel::fs::join(folder, "new.dbf");
    // Four values for a schema of three fields.
    EXPECT_FALSE(dbftool::WriteFromCsv(kSensorSchema, "a,1,2,3\n", out, error));
    EXPECT_NE(error.find("4 values"), std::string::npos) << error;
    // 65 characters are one more than the name field holds.
    EXPECT_FALSE(dbftool::WriteFromCsv(kSensorSchema, std::string(65, 'x') + ",1\n", out, error));
    EXPECT_NE(error.find("longer than 64"), std::string::npos) << error;
    // Both refusals come before a table is created, so not even an empty file may exist.
    EXPECT_FALSE(qel::fs::exists(out));
    EXPECT_FALSE(dbftool::Dump(out, std::cout, error));
}

// Links planted at every name the writer ever used leave their target as it
// was; the written table is a file of its own.
TEST_F(DbfTool, WriteNeverFollowsAPlantedLink) {
    const std::string victim = folder + "/victim.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // links are made.
    std::ofstream(victim) << "keep";
    const std::string out = folder + "/out.dbf";
    // The target name is itself one of the links, so the finished table has to take the link's
    // place instead of being written through it.
    for (const char* name : {"out.dbf", "out.dbf.part.dbf", "out.dbf.part.create.dbf", "out.part.dbf", "out.create.dbf"})
        std::filesystem::create_symlink(victim, folder + "/" + name);
    std::string error;
    ASSERT_TRUE(dbftool::WriteFromCsv(kSensorSchema, "SEN-S,2000,0\n", out, error)) << error;
    std::ifstream in(victim);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "keep");
    // symlink_status looks at the entry itself without following it, so this fails if out.dbf is
    // still a link.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(out)));
    std::ostringstream dump;
    EXPECT_TRUE(dbftool::Dump(out, dump, error)) << error;
}

// The archive is unpacked into a fresh private folder: a folder or link
// waiting under the old predictable scratch name is not used, and what it
// leads to is not deleted.
TEST_F(DbfTool, UnitsNeverUnpacksIntoAPlantedFolder) {
    writeSampleSet(folder);
    std::vector<std::string> files;
    for (const TableFile& f : AllTableFiles()) files.push_back(qel::fs::join(folder, f.file));
    const std::string archive = qel::fs::join(folder, "dbf.res");
    ASSERT_TRUE(BigFile_bPackFiles(files, archive.c_str()));
    const std::filesystem::path victimDir = std::filesystem::path(folder) / "victim";
    std::filesystem::create_directories(victimDir);
    std::ofstream(victimDir / "frame.dbf") << "a victim's own file";
    // ListUnits runs inside the test's own process, so getpid gives the number that such a name
    // would carry.
    const std::filesystem::path planted =
        std::filesystem::temp_directory_path() / ("qel-dbf-" + std::to_string(::getpid()));
    // Clears a leftover of an earlier run, since creating the link fails when the name is taken.
    // If the leftover is a link, only the link is removed.
    std::filesystem::remove_all(planted);
    std::filesystem::create_directory_symlink(victimDir, planted);
    std::ostringstream out;
    std::string error;
    EXPECT_TRUE(dbftool::ListUnits(archive, out, error)) << error;
    EXPECT_TRUE(std::filesystem::exists(victimDir / "frame.dbf"));
    // Removes the link and not the folder it leads to, which goes with the fixture's folder.
    std::filesystem::remove(planted);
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
    // Weapon slots that are empty do not appear, while empty defence and sensor slots are shown as
    // "-". The expected line covers both.
    EXPECT_NE(text.find("race 0: 2 unit types\n  Vazod Fighter\tmodel lfgt01\tframe Fighter Frame\tpower plant PP-S\t"
                        "engine ENG-S\tweapons 1:BL1\tdefences 1:SOL 2:-\tsensors 1:- 2:SEN-S\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("race 1: 1 unit types\n  Zavuruzi Fighter"), std::string::npos) << text;
    EXPECT_NE(text.find("world objects: 2 unit types"), std::string::npos) << text;
    // The same from the folder of tables.
    std::ostringstream fromFolder;
    ASSERT_TRUE(dbftool::ListUnits(folder, fromFolder, error));
    // Both sources must give the same text to the letter, order of the units included.
    EXPECT_EQ(fromFolder.str(), text);
}

}  // namespace
