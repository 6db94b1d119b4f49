/*
 * Exercises the table functions on real files in a private temporary directory, then the number
 * conversions on plain text. The fixture's helpers create a table from rows of text, walk it to
 * collect the first field, and read a file's raw bytes, so a test can compare both the records and
 * the exact file. Shapelib serves as an independent second reader and writer. Later tests cover
 * working copies, damaged or unsuitable input, and links lying in the way. Tables share one error
 * context and are opened one after another, each closed or discarded before the next.
 */
#include "platform/dbf/dbf.h"

#include <gtest/gtest.h>
#include <shapefil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

// One record of this table takes 39 bytes: a deletion flag, then 10 + 14 + 14 bytes of fields. The
// damaged-image test relies on these widths.
const DbfFieldDef kFields[] = {{"NAME", 'C', 10, 0}, {"COUNT", 'N', 14, 0}, {"VALUE", 'N', 14, 7}};

class Dbf : public ::testing::Test {
protected:
    // The test name and the process id keep tests that run in parallel out of each other's
    // directory. Removing the directory first clears what an aborted run with the same id may have
    // left, since some tests count the directory's entries.
    void SetUp() override {
        dir = stdfs::temp_directory_path() /
              ("qel_dbf_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        stdfs::remove_all(dir);
        stdfs::create_directories(dir);
        code4initLow(&c4, nullptr, 6300);
    }
    void TearDown() override { stdfs::remove_all(dir); }

    std::string path(const char* name = "t.dbf") const { return (dir / name).string(); }

    // A table with the rows given as field texts.
    void make(const std::vector<std::vector<const char*>>& rows, const char* name = "t.dbf") {
        // An ASSERT that fails in here returns from this helper only; the calling test carries on
        // and meets the missing or partial table itself.
        DATA4* d = d4create(&c4, path(name).c_str(), kFields, 3);
        ASSERT_NE(d, nullptr) << c4.errorText;
        for (const auto& row : rows) {
            ASSERT_GT(d4appendBlank(d), 0);
            // A row may hold fewer texts than there are fields; the remaining fields keep the
            // blanks of the appended record. The index is raised by one because field positions
            // start at 1.
            for (size_t j = 0; j < row.size(); ++j) Field4(d4fieldJ(d, int(j + 1))).assign(row[j]);
            ASSERT_EQ(d4writeLow(d, -1, 0), 0);
        }
        ASSERT_EQ(d4close(d), 0);
    }

    // Leaves the table at end of file, so a caller must use d4top or d4go before it touches a
    // field again.
    std::vector<std::string> names(DATA4* d) {
        std::vector<std::string> out;
        Field4 f;
        for (d4top(d); !d4eof(d); d4skip(d, 1)) {
            f.init(d4fieldJ(d, 1));
            out.push_back(f.text());
        }
        return out;
    }

    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::vector<unsigned char> bytes(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    stdfs::path dir;
    // Holds the text of the latest failure, which the assertions print; a successful call does not
    // clear it.
    CODE4 c4;
};

TEST_F(Dbf, WrittenTablesReadBackHereAndThroughShapelib) {
    make({{"alpha", "12", "0.5"}, {"beta", "-7", "1.e-05"}});
    DATA4* d = d4open(&c4, path().c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4recCount(d), 2);
    EXPECT_EQ(names(d), (std::vector<std::string>{"alpha", "beta"}));
    ASSERT_EQ(d4go(d, 2), 0);
    Field4 f(d4fieldJ(d, 2));
    EXPECT_EQ(c4atol(f.text().c_str(), -1), -7);
    f.init(d4fieldJ(d, 3));
    EXPECT_FLOAT_EQ(c4atof(f.text().c_str(), -1), 1e-5f);
    // A written number fills the field from its first byte, padded with blanks.
    f.init(d4fieldJ(d, 2));
    // Width 14 holds the two characters of "-7" followed by 12 blanks.
    EXPECT_EQ(std::string(f.ptr(), size_t(f.len())), "-7            ");
    d4close(d);

    DBFHandle h = DBFOpen(path().c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetRecordCount(h), 2);
    EXPECT_EQ(DBFGetFieldCount(h), 3);
    char name[12];
    int width = 0, decimals = 0;
    // Shapelib counts records and fields from 0, so field 2 here is VALUE, which d4fieldJ reaches
    // as position 3.
    DBFGetFieldInfo(h, 2, name, &width, &decimals);
    EXPECT_STREQ(name, "VALUE");
    EXPECT_EQ(width, 14);
    // Shapelib returns a pointer into a buffer of its own that a later read may overwrite, so each
    // text is compared before the next is fetched.
    EXPECT_STREQ(DBFReadStringAttribute(h, 0, 0), "alpha");
    EXPECT_STREQ(DBFReadStringAttribute(h, 1, 2), "1.e-05");
    DBFClose(h);
}

TEST_F(Dbf, ReadsTablesShapelibWrote) {
    DBFHandle h = DBFCreate(path("s.dbf").c_str());
    ASSERT_NE(h, nullptr);
    DBFAddField(h, "NAME", FTString, 8, 0);
    DBFAddField(h, "N", FTInteger, 6, 0);
    DBFWriteStringAttribute(h, 0, 0, "one");
    DBFWriteIntegerAttribute(h, 0, 1, 42);
    DBFWriteStringAttribute(h, 1, 0, "two");
    DBFWriteIntegerAttribute(h, 1, 1, -3);
    // Record 1 in shapelib's count is the second one, "two"; the walk below must therefore give
    // only "one" and "three".
    DBFMarkRecordDeleted(h, 1, 1);
    DBFWriteStringAttribute(h, 2, 0, "three");
    DBFClose(h);

    DATA4* d = d4open(&c4, path("s.dbf").c_str());
    ASSERT_NE(d, nullptr) << c4.errorText;
    // Deleted records are passed over by the walk.
    EXPECT_EQ(names(d), (std::vector<std::string>{"one", "three"}));
    d4top(d);
    Field4 f(d4fieldJ(d, 2));
    EXPECT_EQ(c4atol(f.text().c_str(), -1), 42);  // right-aligned numbers read too
    EXPECT_EQ(d4fieldJ(d, 3), nullptr);
    d4close(d);
}

TEST_F(Dbf, TextsAreCutToTheFieldAndZeroEndedFieldsRead) {
    make({{"abcdefghijklmnop", "1", "1"}});
    DATA4* d = d4open(&c4, path().c_str());
    d4top(d);
    Field4 f(d4fieldJ(d, 1));
    // Of the 16 letters written, the 10 that fit NAME remain.
    EXPECT_EQ(f.text(), "abcdefghij");
    // A field ended by a zero byte, as older writers leave them.
    std::memcpy(f.ptr(), "12\0xxxxxxx", 10);
    // The literal spells out exactly 10 bytes, two digits, a zero and seven letters, so the copy
    // stays inside NAME and does not run into COUNT. The text must end at the zero although other
    // characters follow it.
    EXPECT_EQ(f.text(), "12");
    std::memset(f.ptr(), ' ', 10);
    EXPECT_EQ(f.text(), "");
    d4close(d);
}

TEST_F(Dbf, DeleteAllPackThenAppend) {
    make({{"a", "1", "1"}, {"b", "2", "2"}, {"c", "3", "3"}});
    DATA4* d = d4open(&c4, path().c_str());
    d4go(d, 2);
    d4delete(d);
    ASSERT_EQ(d4pack(d), 0);
    EXPECT_EQ(d4recCount(d), 2);
    // Packing leaves no current record; the walk works because it starts with d4top.
    EXPECT_EQ(names(d), (std::vector<std::string>{"a", "c"}));
    // The current record is marked before the skip, so the walk has to move on correctly from a
    // record that is itself deleted.
    for (d4top(d); !d4eof(d); d4skip(d, 1)) d4delete(d);
    ASSERT_EQ(d4pack(d), 0);
    EXPECT_EQ(d4recCount(d), 0);
    EXPECT_TRUE(d4eof(d));
    // Numbering starts again at 1 once packing has emptied the table.
    ASSERT_EQ(d4appendBlank(d), 1);
    Field4(d4fieldJ(d, 1)).assign("new");
    d4writeLow(d, -1, 0);
    d4close(d);
    d = d4open(&c4, path().c_str());
    EXPECT_EQ(names(d), (std::vector<std::string>{"new"}));
    d4close(d);
    EXPECT_FALSE(stdfs::exists(path() + ".tmp"));
}

TEST_F(Dbf, AWorkingCopyReplacesTheTableOnlyWhenClosed) {
    make({{"old", "1", "1"}});
    const auto before = bytes(path());
    DATA4* d = d4openCopy(&c4, path().c_str());
    ASSERT_NE(d, nullptr) << c4.errorText;
    d4top(d);
    Field4(d4fieldJ(d, 1)).assign("changed");
    d4writeLow(d, -1, 0);
    d4closeDiscard(d);
    EXPECT_EQ(bytes(path()), before);

    d = d4openCopy(&c4, path().c_str());
    d4top(d);
    Field4(d4fieldJ(d, 1)).assign("changed");
    d4writeLow(d, -1, 0);
    // The record has been written, but only to the copy; the table's own bytes change when d4close
    // renames the copy over it.
    EXPECT_EQ(bytes(path()), before);  // not yet
    ASSERT_EQ(d4close(d), 0);
    d = d4open(&c4, path().c_str());
    EXPECT_EQ(names(d), (std::vector<std::string>{"changed"}));
    d4close(d);
    EXPECT_EQ(stdfs::directory_iterator(dir) == stdfs::directory_iterator(), false);
    // A single entry means that only the table is left: neither the discarded copy nor the renamed
    // one remains beside it.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()), 1);
}

TEST_F(Dbf, BadFilesAreRefusedWithAReason) {
    make({{"a", "1", "1"}, {"b", "2", "2"}});
    const auto good = bytes(path());
    struct Case {
        const char* what;
        std::vector<unsigned char> image;
        const char* reason;
    };
    // Works on a fresh copy of the good image, so each patched case differs from a valid table in
    // one byte only.
    auto patched = [&](size_t at, unsigned char v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    // Offsets follow the dBASE header, whose numbers are little-endian. Byte 7 is the top byte of
    // the record count, so 0x10 turns 2 records into 268435458. Byte 9 is the high byte of the
    // header length, making it at least 65280. Byte 10 changes the record length from 39 to 99.
    // Descriptors start at byte 32, with the type at offset 11 and the width at offset 16. Cutting
    // 30 bytes takes away less than one 39-byte record, so a partly missing record must be noticed
    // too.
    const std::vector<Case> cases = {
        {"empty", {}, "shorter"},
        {"truncated records", std::vector<unsigned char>(good.begin(), good.end() - 30), "truncated"},
        {"header length past the end", patched(9, 0xFF), "header length"},
        {"record length not the fields' widths", patched(10, 99), "record length"},
        {"unknown field type", patched(32 + 11, 'Z'), "unknown type"},
        {"zero width", patched(32 + 16, 0), "no width"},
        {"record count too large", patched(7, 0x10), "truncated"},
    };
    for (const Case& c : cases) {
        // The stream is a temporary, destroyed at the end of this statement, so the image is
        // flushed and closed before d4open reads it.
        std::ofstream(path("bad.dbf"), std::ios::binary).write(reinterpret_cast<const char*>(c.image.data()),
                                                               std::streamsize(c.image.size()));
        EXPECT_EQ(d4open(&c4, path("bad.dbf").c_str()), nullptr) << c.what;
        EXPECT_EQ(c4.errorCode, DBF4_ERR_FORMAT) << c.what;
        // The code is the same for every case; only the text shows that the intended check refused
        // the image and not some other one.
        EXPECT_NE(c4.errorText.find(c.reason), std::string::npos) << c.what << ": " << c4.errorText;
    }
    EXPECT_EQ(d4open(&c4, path("missing.dbf").c_str()), nullptr);
    EXPECT_EQ(c4.errorCode, DBF4_ERR_OPEN);
}

// Links planted at every name the writer ever used (the table itself, and
// the fixed work names of earlier versions) and at the table: creating,
// writing a work table, changing a copy and packing leave the link targets
// untouched, and the table ends up a regular file of its own.
TEST_F(Dbf, PlantedLinksNeverReceiveATable) {
    const std::string victim = (dir / "victim.txt").string();
    { std::ofstream(victim) << "keep me"; }
    const char* planted[] = {"t.create.dbf", "t.new.dbf", "t.part.dbf", "t.dbf.part.dbf", "t.dbf.part.create.dbf",
                             "t.part.create.dbf"};
    const auto plant = [&] {
        for (const char* name : planted) {
            // Removes the link itself and not its target; create_symlink would throw if the name
            // were still taken.
            stdfs::remove(dir / name);
            stdfs::create_symlink(victim, dir / name);
        }
    };
    const auto untouched = [&](const char* step) {
        std::ifstream in(victim);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "keep me") << step;
        // symlink_status does not follow links, so a table name that still pointed at some regular
        // file would fail here.
        EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(path()))) << step;
        for (const char* name : planted) EXPECT_TRUE(stdfs::is_symlink(stdfs::symlink_status(dir / name))) << step;
    };

    plant();
    // Only this first step starts with a link at the table's own name; make has to replace it with
    // a regular file, which the later steps then work on.
    stdfs::create_symlink(victim, path());
    make({{"A", "1", "1"}});
    untouched("create");

    plant();
    DATA4* d = d4createWork(&c4, path().c_str(), kFields, 3);
    ASSERT_NE(d, nullptr) << c4.errorText;
    ASSERT_GT(d4appendBlank(d), 0);
    Field4(d4fieldJ(d, 1)).assign("B");
    ASSERT_EQ(d4writeLow(d, -1, 0), 0);
    ASSERT_EQ(d4close(d), 0) << c4.errorText;
    untouched("work table");

    d = d4openCopy(&c4, path().c_str());
    ASSERT_NE(d, nullptr) << c4.errorText;
    d4top(d);
    d4delete(d);
    // Two replacements follow each other: the pack rewrites the working copy, then d4close puts
    // that copy over the table.
    ASSERT_EQ(d4pack(d), 0) << c4.errorText;
    ASSERT_EQ(d4close(d), 0) << c4.errorText;
    untouched("copy and pack");
    d = d4open(&c4, path().c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4recCount(d), 0);
    d4close(d);
}

// A work table dropped or interrupted leaves the old table as it was and no
// work file behind.
TEST_F(Dbf, DiscardedWorkTableLeavesTheOldOne) {
    make({{"OLD", "1", "1"}});
    const auto before = bytes(path());
    DATA4* d = d4createWork(&c4, path().c_str(), kFields, 3);
    ASSERT_NE(d, nullptr);
    // Gives the work table a record, so that the discard has content to drop.
    d4appendBlank(d);
    d4closeDiscard(d);
    EXPECT_EQ(bytes(path()), before);
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()), 1);
}

// A pipe, a device or a folder in place of a table is refused at once, with
// the table's name in the error.
TEST_F(Dbf, OnlyRegularFilesAreOpened) {
    // Opening a pipe for reading normally blocks until a writer appears, and /dev/zero never
    // reaches an end, so a plain open and read could hang on either.
    ASSERT_EQ(::mkfifo(path("fifo.dbf").c_str(), 0600), 0);
    stdfs::create_symlink("/dev/zero", dir / "zero.dbf");
    stdfs::create_directories(dir / "folder.dbf");
    for (const char* name : {"fifo.dbf", "zero.dbf", "folder.dbf"}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(d4open(&c4, path(name).c_str()), nullptr) << name;
        EXPECT_EQ(d4openCopy(&c4, path(name).c_str()), nullptr) << name;
        // Both calls fail and the later error replaces the earlier, so this looks at the text left
        // by d4openCopy.
        EXPECT_NE(c4.errorText.find(name), std::string::npos) << c4.errorText;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << name;
    }
}

// The cases sit on both sides of the switch in notation: 1e6 has exponent 6 and stays fixed, 1e7
// has exponent 7 and gets an exponent. 123456789 is rounded to seven digits as 1.234568e+08, and
// 1e300 is clamped to the largest float.
TEST(DbfText, FloatsHaveSevenSignificantDigitsInTheGeneralForm) {
    const std::pair<double, const char*> cases[] = {
        {0.5, "0.5"},          {100.0, "100."},        {0.00001, "1.e-05"}, {1e7, "1.e+07"},
        {1e6, "1000000."},     {-2.25, "-2.25"},       {0.0, "0."},         {1.0 / 3.0, "0.3333333"},
        {123456789.0, "1.234568e+08"}, {std::nan(""), "0."}, {1e300, "3.402823e+38"},
    };
    for (const auto& [value, text] : cases) {
        char out[24];
        f4formatFloat(value, out);
        EXPECT_STREQ(out, text) << value;
        // 14 is the width of the VALUE field, so a formatted number fits there uncut. The longest
        // form, such as -3.402823e+38, takes 13 characters.
        EXPECT_LE(std::strlen(out), 14u);
    }
}

TEST(DbfText, NumbersReadAsTheRuntimeLibraryDoes) {
    EXPECT_EQ(c4atol("  12abc", -1), 12);
    EXPECT_EQ(c4atol("", -1), 0);
    EXPECT_EQ(c4atol("x1", -1), 0);
    // The clamp is to the int range, so the result is the same where long has 64 bits.
    EXPECT_EQ(c4atol("99999999999", -1), 2147483647);
    // A length of 2 ends the number after "12"; the -1 in the other calls reads up to the
    // terminating zero.
    EXPECT_EQ(c4atol("123", 2), 12);
    EXPECT_FLOAT_EQ(c4atof(" 2.5e1", -1), 25.0f);
    EXPECT_EQ(c4atof("1e39", -1), FLT_MAX);
    EXPECT_EQ(c4atof("nan", -1), 0.0f);
}

}  // namespace
