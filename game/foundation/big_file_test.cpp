/*
 * Exercises packing, opening, look-up, unpacking and extraction of archives on real files, then
 * checks how several data readers treat paths that are not regular files. The archive tests share
 * a fixture that gives each its own folder, with src for inputs and out for extraction, and that
 * resets the global archive state afterwards. Tests that need a damaged archive pack a good one,
 * read its image back, patch the masked records and write it out again. Layout and checksums are
 * worked out by helpers here, not by the code under test, so a packer mistake cannot confirm
 * itself.
 */
#include "game/foundation/big_file.h"

#include "game/foundation/md5.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

using Bytes = std::vector<unsigned char>;

// Returns an empty vector for a file that cannot be opened as well as for an empty one, so a test
// that cares about the difference has to check existence itself.
Bytes readAll(const stdfs::path& p) {
    Bytes out;
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return out;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// The ASSERT needs a void function and, on failure, leaves only this helper; the calling test goes
// on with its next line.
void writeAll(const stdfs::path& p, const Bytes& data) {
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << p;
    // An empty vector may hand out a null pointer, so nothing is written then and the file is just
    // created empty.
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

void writeText(const stdfs::path& p, const std::string& text) { writeAll(p, Bytes(text.begin(), text.end())); }

// Puts the bytes together by shifts, so the result does not depend on the host's byte order: 31 47
// 49 42 gives 0x42494731. The caller makes sure that four bytes exist at the offset.
uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// The reverse of le32, lowest byte first. It overwrites bytes in place and never grows the image.
void putLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// Reads and writes one unmasked word of a member record inside an image.
uint32_t recordWord(const Bytes& image, int member, int word) {
    // The header takes 12 bytes and each record 52, so word 11 of member 1 lies at 12 + 52 + 44 =
    // 108. Words 0 to 7 are the name, 8 the offset, 9 the packed size, 11 the unpacked size and 12
    // the checksum.
    return le32(image, size_t(12 + 52 * member + 4 * word)) ^ kBigFileRecordMask;
}
// XOR with the same mask both hides and reveals a word, so a value written here reads back
// unchanged through recordWord. The checksum covers packed data only, so editing a record does not
// invalidate it.
void setRecordWord(Bytes& image, int member, int word, uint32_t value) {
    putLe32(image, size_t(12 + 52 * member + 4 * word), value ^ kBigFileRecordMask);
}

// Adler-32 computed by hand, started from 0 as the format wants.
uint32_t adlerZero(const unsigned char* p, size_t n) {
    // The usual Adler-32 starts a at 1, which would give other values. From 0, "abc" takes a
    // through 97, 195, 294 and b through 97, 292, 586, so the result is 0x024A0126.
    uint32_t a = 0, b = 0;
    for (size_t i = 0; i < n; ++i) {
        a = (a + p[i]) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

// Gives each archive test a fresh folder and undoes what it did to the process-wide archive list,
// digest flag and mod override, which would otherwise leak into the next test.
class BigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, test name and process id together keep tests running in parallel processes out of
        // each other's folders.
        dir = stdfs::temp_directory_path() / (std::string("qel_big_") + info->test_suite_name() + "_" + info->name() +
                                              "_" + std::to_string(::getpid()));
        // A run that died before TearDown may have left a folder of this name, and stale files
        // would upset the tests that list the output folder.
        stdfs::remove_all(dir);
        stdfs::create_directories(dir / "src");
        stdfs::create_directories(dir / "out");
    }
    void TearDown() override {
        // Null closes every archive, including those a failed ASSERT left open, so the next test
        // starts with empty lists.
        BigFile_Close(nullptr);
        BigFile_vSetModOverride(false, nullptr);
        OpenArchives.bDigestUnpacked = false;
        OpenArchives.pcLastFoundArchive.clear();
        stdfs::remove_all(dir);
    }

    // Packs the given (name, content) files into dir/<archive>.
    std::string pack(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& files) {
        // The order of the files becomes the member order, which tests rely on when they address
        // members by index. Sources stay in src, so extracted files can be compared with them.
        std::vector<std::string> paths;
        for (const auto& [name, content] : files) {
            writeText(dir / "src" / name, content);
            paths.push_back((dir / "src" / name).string());
        }
        const std::string path = (dir / archive).string();
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns a string.
        EXPECT_TRUE(BigFile_bPackFiles(paths, path.c_str()));
        return path;
    }

    // Root of everything the running test creates; TearDown deletes it as a whole.
    stdfs::path dir;
};

// Produces the same lower-case text for the same seed and size. With seed 3 it begins a, d, g, and
// the pattern repeats every 182 characters, so long texts compress well while neighbouring letters
// still differ.
std::string bigText(int seed, size_t size) {
    std::string s;
    for (size_t i = 0; i < size; ++i) s.push_back(char('a' + (i * seed + i / 7) % 26));
    return s;
}

// Reads the file byte by byte against the format, so a change to the packer that the opener
// happens to accept is still noticed here.
TEST_F(BigFileTest, PackedArchiveHasTheFormatsLayout) {
    writeText(dir / "src" / "abc.txt", "abc");
    const std::string path = (dir / "one.res").string();
    ASSERT_TRUE(BigFile_bPackFile((dir / "src" / "abc.txt").c_str(), path.c_str()));
    const Bytes image = readAll(path);
    // One header and one record take 12 + 52 = 64 bytes, and the checks below index that far.
    ASSERT_GE(image.size(), 64u);
    EXPECT_EQ(image[0], 0x31);
    EXPECT_EQ(image[1], 0x47);
    EXPECT_EQ(image[2], 0x49);
    EXPECT_EQ(image[3], 0x42);
    EXPECT_EQ(le32(image, 4), image.size());
    EXPECT_EQ(le32(image, 8), 1u);
    // One byte more than the field, so the text ends in a zero even if all 32 name bytes were
    // used.
    char name[33] = {};
    for (int w = 0; w < 8; ++w) {
        const uint32_t v = recordWord(image, 0, w);
        std::memcpy(name + 4 * w, &v, 4);  // little-endian host
    }
    EXPECT_STREQ(name, "abc.txt");
    EXPECT_EQ(recordWord(image, 0, 8), 64u);  // the single member's data follows the one record
    const uint32_t packed = recordWord(image, 0, 9);
    // With a single member, its packed data must run to the very end of the file, without padding
    // or a trailer.
    EXPECT_EQ(64u + packed, image.size());
    EXPECT_EQ(recordWord(image, 0, 10), 0u);
    EXPECT_EQ(recordWord(image, 0, 11), 3u);
    // The checksum is taken over the packed stream, not over the three bytes "abc".
    EXPECT_EQ(recordWord(image, 0, 12), adlerZero(&image[64], packed));
    // The records really are masked: the raw name bytes are not the name.
    EXPECT_NE(std::memcmp(&image[12], "abc.", 4), 0);
}

// Follows one archive through open, look-up, unpack, free, renewed look-up, miss and close.
TEST_F(BigFileTest, RoundTripAndLookUpIgnoresFoldersAndCase) {
    const std::string big = bigText(3, 200000);
    // Three members of different size and case; the 200,000-byte one makes unpacking work on more
    // than a trivial stream.
    const std::string path = pack("data.res", {{"first.txt", "hello"}, {"ship.pod", big}, {"Mixed.Ini", "[a]\nb=1\n"}});
    BigFileArchive* archive = BigFile_Open(path.c_str());
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(OpenArchives.iNormalCount, 1);
    ASSERT_EQ(archive->members.size(), 3u);

    unsigned char* data = nullptr;
    int size = 0;
    // Neither the folders nor the upper case exist in the archive: only the last path element
    // counts, and it matches "ship.pod".
    ASSERT_TRUE(BigFile_FindMember("QelData\\Models\\SHIP.POD", &data, &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(size)), big);
    EXPECT_EQ(OpenArchives.pcLastFoundArchive, path);

    ASSERT_TRUE(BigFile_FindMember("some/folder/mixed.ini", &data, &size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(size)), "[a]\nb=1\n");

    // Freeing makes the member unpack again on the next look-up.
    BigFile_FreeMemberData(data);
    // Packing keeps the given order, so index 2 is Mixed.Ini. The free has to reset the member's
    // own pointer, or the next look-up would hand out released memory.
    EXPECT_EQ(archive->members[2].pData, nullptr);
    ASSERT_TRUE(BigFile_FindMember("mixed.ini", &data, &size));
    EXPECT_NE(data, nullptr);

    // Cleared first, so that the code read below can only come from this look-up.
    SetLastError(0);
    EXPECT_FALSE(BigFile_FindMember("missing.txt", &data, &size));
    // A miss also resets both outputs, which still held the data of the previous hit.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    BigFile_Close(archive);
    EXPECT_EQ(OpenArchives.iNormalCount, 0);
}

// Both archives hold the same name in different case, so the first one opened must win, while a
// name found only in the second is still reached.
TEST_F(BigFileTest, ArchivesAreSearchedInOpeningOrder) {
    const std::string a = pack("a.res", {{"same.txt", "from a"}});
    const std::string b = pack("b.res", {{"SAME.TXT", "from b"}, {"only_b.txt", "b"}});
    ASSERT_NE(BigFile_Open(a.c_str()), nullptr);
    ASSERT_NE(BigFile_Open(b.c_str()), nullptr);
    unsigned char* data;
    int size;
    ASSERT_TRUE(BigFile_FindMember("same.txt", &data, &size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(size)), "from a");
    ASSERT_TRUE(BigFile_FindMember("only_b.txt", &data, &size));
    // The path follows the archive that supplied the member, not the one opened last.
    EXPECT_EQ(OpenArchives.pcLastFoundArchive, b);
}

// Applies one damage at a time to a copy of a valid image, so each refusal can be put down to a
// single check.
TEST_F(BigFileTest, EveryOpeningCheckRefusesWithInvalidData) {
    const std::string path = pack("good.res", {{"one.txt", bigText(1, 3000)}, {"two.txt", bigText(2, 500)}});
    const Bytes good = readAll(path);
    // Proves that the undamaged image opens; without this, the refusals below could have some
    // other cause.
    ASSERT_NE(BigFile_Open(path.c_str()), nullptr);
    BigFile_Close(nullptr);
    // First byte after the two records, 12 + 104 = 116, which is the lowest offset that packed
    // data may have.
    const uint32_t dirEnd = 12 + 52 * 2;

    // Each damage is refused, and the problem names the member (-1: the
    // archive) and the check in words.
    struct Variant {
        const char* what;
        // Gets a fresh copy of the good image, so damages do not add up from one variant to the
        // next.
        std::function<void(Bytes&)> corrupt;
        int member;
        // A part of the expected wording, not the whole text, so numbers in the message may vary.
        const char* says;
    };
    const Variant variants[] = {
        {"bad magic", [](Bytes& b) { b[0] = 'X'; }, -1, "not a BIG1 archive"},
        {"total size one more", [](Bytes& b) { putLe32(b, 4, le32(b, 4) + 1); }, -1, "total size"},
        {"total size one less", [](Bytes& b) { putLe32(b, 4, le32(b, 4) - 1); }, -1, "total size"},
        {"file one byte longer", [](Bytes& b) { b.push_back(0); }, -1, "differs from the file size"},
        {"file one byte shorter", [](Bytes& b) { b.pop_back(); }, -1, "differs from the file size"},
        {"count zero", [](Bytes& b) { putLe32(b, 8, 0); }, -1, "member count 0"},
        {"count negative", [](Bytes& b) { putLe32(b, 8, 0xFFFFFFFFu); }, -1, "member count -1"},
        {"directory past the end", [](Bytes& b) { putLe32(b, 8, 1000); }, -1, "directory of 1000 members"},
        {"non-zero in-memory word", [](Bytes& b) { setRecordWord(b, 1, 10, 0x1234); }, 1, "in-memory word"},
        {"zero packed size", [](Bytes& b) { setRecordWord(b, 0, 9, 0); }, 0, "packed size 0"},
        {"negative packed size", [](Bytes& b) { setRecordWord(b, 0, 9, 0x80000000u); }, 0, "packed size"},
        {"zero unpacked size", [](Bytes& b) { setRecordWord(b, 1, 11, 0); }, 1, "unpacked size 0"},
        {"negative unpacked size", [](Bytes& b) { setRecordWord(b, 1, 11, 0xFFFFFFF0u); }, 1, "unpacked size"},
        {"unpacked size beyond what deflate can give", [](Bytes& b) { setRecordWord(b, 1, 11, 0x7FFFFFFF); }, 1,
         "can hold"},
        {"offset inside the directory", [dirEnd](Bytes& b) { setRecordWord(b, 0, 8, dirEnd - 1); }, 0,
         "inside the directory"},
        {"offset zero", [](Bytes& b) { setRecordWord(b, 0, 8, 0); }, 0, "inside the directory"},
        {"offset past the end", [](Bytes& b) { setRecordWord(b, 1, 8, uint32_t(b.size())); }, 1, "past the end"},
        {"offset plus size past the end", [](Bytes& b) { setRecordWord(b, 1, 9, recordWord(b, 1, 9) + 1); }, 1,
         "past the end"},
        {"offset plus size wraps 32 bits", [](Bytes& b) { setRecordWord(b, 1, 8, 0xFFFFFFF0u); }, 1, "past the end"},
        {"wrong checksum", [](Bytes& b) { setRecordWord(b, 0, 12, recordWord(b, 0, 12) ^ 1); }, 0, "checksum"},
        {"packed data changed", [dirEnd](Bytes& b) { b[dirEnd + 3] ^= 0x40; }, 0, "checksum"},
        {"unterminated name", [](Bytes& b) {
             // 0x41 is the letter A; eight such words fill all 32 bytes and leave no terminating
             // zero.
             for (int w = 0; w < 8; ++w) setRecordWord(b, 0, w, 0x41414141u);
         }, 0, "not terminated"},
    };
    for (const Variant& v : variants) {
        Bytes image = good;
        v.corrupt(image);
        const stdfs::path bad = dir / "bad.res";
        writeAll(bad, image);
        SetLastError(0);
        EXPECT_EQ(BigFile_Open(bad.c_str()), nullptr) << v.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << v.what;
        // A refused archive must not take up a place in the list.
        EXPECT_EQ(OpenArchives.iNormalCount, 0) << v.what;
        EXPECT_EQ(BigFile_LastProblem().iMember, v.member) << v.what;
        EXPECT_NE(BigFile_LastProblem().check.find(v.says), std::string::npos) << v.what << ": " << BigFile_LastProblem().check;
    }
    // Depends on the unterminated name being the last variant. The reported name stops at the 32
    // bytes of the field although no zero ends it.
    EXPECT_EQ(BigFile_LastProblem().name, std::string(32, 'A'));
    ASSERT_NE(BigFile_Open(path.c_str()), nullptr);
    EXPECT_TRUE(BigFile_LastProblem().check.empty());  // a good open leaves no problem behind
}

// Tries every shorter length, from an empty file to one missing only its last byte, and so cuts
// through the header, the records and both streams.
TEST_F(BigFileTest, TruncatedArchivesNeverOpen) {
    const std::string path = pack("t.res", {{"a.txt", bigText(5, 700)}, {"b.txt", "bb"}});
    const Bytes good = readAll(path);
    for (size_t cut = 0; cut < good.size(); ++cut) {
        Bytes image(good.begin(), good.begin() + long(cut));
        const stdfs::path bad = dir / "cut.res";
        writeAll(bad, image);
        EXPECT_EQ(BigFile_Open(bad.c_str()), nullptr) << cut;
    }
}

// A missing file has a code of its own, distinct from the invalid-data code that damaged archives
// give.
TEST_F(BigFileTest, MissingArchiveReportsFileNotFound) {
    SetLastError(0);
    EXPECT_EQ(BigFile_Open((dir / "nothing.res").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Opening the same path again takes another place rather than sharing the first, so one file is
// enough to fill all ten.
TEST_F(BigFileTest, AnEleventhArchiveIsRefused) {
    const std::string path = pack("x.res", {{"x.txt", "x"}});
    for (int i = 0; i < kBigFileMaxOpen; ++i) ASSERT_NE(BigFile_Open(path.c_str()), nullptr);
    EXPECT_EQ(BigFile_Open(path.c_str()), nullptr);
    // The refused open leaves the ten earlier archives in the list.
    EXPECT_EQ(OpenArchives.iNormalCount, kBigFileMaxOpen);
    BigFile_Close(nullptr);
    EXPECT_EQ(OpenArchives.iNormalCount, 0);
}

TEST_F(BigFileTest, UnpackingMustYieldExactlyTheRecordedSize) {
    const std::string path = pack("s.res", {{"a.txt", bigText(7, 1000)}, {"b.txt", bigText(8, 1000)}});
    Bytes image = readAll(path);
    // Only the record changes, not the packed bytes, so the checksum still matches and the archive
    // opens. The mismatch shows up only on unpacking: 1000 bytes in the stream against 999 and
    // then 1001 claimed.
    setRecordWord(image, 0, 11, 999);   // claims less than the stream holds
    setRecordWord(image, 1, 11, 1001);  // claims more
    writeAll(path, image);
    ASSERT_NE(BigFile_Open(path.c_str()), nullptr);
    for (const char* name : {"a.txt", "b.txt"}) {
        // Starts from a non-null value that is never dereferenced, so the null seen below must
        // have been stored by the look-up.
        unsigned char* data = reinterpret_cast<unsigned char*>(1);
        int size = 0;
        EXPECT_TRUE(BigFile_FindMember(name, &data, &size)) << name;  // found, but not unpacked
        EXPECT_EQ(data, nullptr) << name;
    }
}

TEST_F(BigFileTest, DigestOfTheLastUnpackedMember) {
    const std::string path = pack("logos.res", {{"1.bmp", "first logo"}, {"2.bmp", "second logo"}});
    ASSERT_NE(BigFile_Open(path.c_str()), nullptr);
    // Members are unpacked on first look-up, so the flag has to be on before the member is asked
    // for.
    OpenArchives.bDigestUnpacked = true;
    unsigned char* data;
    int size;
    ASSERT_TRUE(BigFile_FindMember("2.bmp", &data, &size));
    uint8_t expected[16];
    // Hashes the 11 characters of the content without a terminating zero, as the member holds
    // none.
    MD5_vHashBuffer("second logo", 11, expected);
    EXPECT_EQ(MD5_iCompare(expected, OpenArchives.abUnpackedDigest), 0);
}

// Covers an archive replaced by the mod, one without a replacement, a damaged replacement and the
// switch turned off, in that order on the same files.
TEST_F(BigFileTest, ModOverrideReplacesTheShippedArchive) {
    stdfs::create_directories(dir / "src");
    stdfs::create_directories(dir / "qeldata" / "races");
    // pack() creates no folders for the archive, so each target folder must exist beforehand.
    stdfs::create_directories(dir / "qeldata" / "dbf");
    stdfs::create_directories(dir / "mods" / "MyMod" / "races");
    // Each pack call writes its inputs to the same src folder again. This is harmless, since an
    // archive already written has its own copy of world.ini.
    pack("qeldata/races/ini.res", {{"world.ini", "shipped"}, {"spy.txt", "shipped spy"}});
    pack("qeldata/dbf/dbf.res", {{"WORLD.INI", "from dbf"}, {"units.dbf", "units"}});
    pack("mods/MyMod/races/ini.res", {{"world.ini", "modded"}});
    // Game paths: the data folder, then backslash-separated parts. The
    // replacement is the mod folder plus everything after the first backslash.
    const std::string races = (dir / "qeldata").string() + "\\races\\ini.res";
    const std::string dbf = (dir / "qeldata").string() + "\\dbf\\dbf.res";
    const std::string mod = (dir / "mods" / "MyMod").string();

    BigFile_vSetModOverride(true, mod.c_str());
    BigFileArchive* replaced = BigFile_Open(races.c_str());
    ASSERT_NE(replaced, nullptr);
    EXPECT_TRUE(replaced->bOverride);
    // The path recorded is the one actually opened, so members found there are attributed to the
    // mod's file.
    EXPECT_EQ(replaced->path, mod + "\\races\\ini.res");
    EXPECT_EQ(OpenArchives.iOverrideCount, 1);
    // The flag marks only the attempt itself and must be off again once the open returns, on
    // success and, as checked further down, on failure.
    EXPECT_FALSE(OpenArchives.bOpeningOverride);
    ASSERT_NE(BigFile_Open(dbf.c_str()), nullptr);  // no replacement: the shipped one
    EXPECT_EQ(OpenArchives.iNormalCount, 1);

    unsigned char* data;
    int size;
    ASSERT_TRUE(BigFile_FindMember("world.ini", &data, &size));  // the override list is searched first
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(size)), "modded");
    EXPECT_FALSE(BigFile_FindMember("spy.txt", &data, &size));  // the shipped races archive was never opened
    ASSERT_TRUE(BigFile_FindMember("units.dbf", &data, &size));
    BigFile_Close(nullptr);

    // A replacement that fails its checks fails the open; the shipped archive is not tried.
    Bytes broken = readAll(dir / "mods" / "MyMod" / "races" / "ini.res");
    // Byte 4 is the lowest byte of the stored total size. Flipping its lowest bit makes it differ
    // by one from the real file size.
    broken[4] ^= 1;
    writeAll(dir / "mods" / "MyMod" / "races" / "ini.res", broken);
    SetLastError(0);
    EXPECT_EQ(BigFile_Open(races.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_FALSE(OpenArchives.bOpeningOverride);

    // Switched off, the shipped archive opens and its members are found.
    BigFile_vSetModOverride(false, mod.c_str());
    // The mod folder is still passed and still holds the broken archive; with the switch off it
    // plays no part.
    ASSERT_NE(BigFile_Open(races.c_str()), nullptr);
    ASSERT_TRUE(BigFile_FindMember("spy.txt", &data, &size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(size)), "shipped spy");
}

// The cases sit on both sides of each limit. 1048575 bytes print as 1024.0 KB because the unit is
// chosen from the byte count before rounding; 5000 / 1024 = 4.88 becomes 4.9.
TEST_F(BigFileTest, FormatByteSizeSwitchesUnitsAtKilobyteAndMegabyte) {
    struct Case {
        int64_t size;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 bytes"},          {1023, "1023 bytes"},     {1024, "1.0 KB"},         {5000, "4.9 KB"},
        {10240, "10.0 KB"},      {1048575, "1024.0 KB"},   {1048576, "1.0 MB"},      {5 * 1048576 + 524288, "5.5 MB"},
    };
    for (const Case& c : cases) {
        char text[32];
        FormatByteSize(c.size, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.size;
    }
}

// Both kinds of slash separate, even mixed in one path, and a path ending in a separator gives an
// empty string.
TEST_F(BigFileTest, BaseNameTakesTheLastElement) {
    EXPECT_STREQ(pBaseName("a\\b\\c.res"), "c.res");
    EXPECT_STREQ(pBaseName("a/b\\c/d.bmp"), "d.bmp");
    EXPECT_STREQ(pBaseName("plain.txt"), "plain.txt");
    EXPECT_STREQ(pBaseName("folder\\"), "");
}

// Puts names into an image that the packer would refuse, by writing the eight name words directly.
void setMemberName(Bytes& image, int member, const std::string& name) {
    unsigned char bytes[32] = {};
    // Copies at most 31 bytes into a zeroed field, so the name stays terminated and the archive
    // still opens; only the later name checks can object.
    std::memcpy(bytes, name.data(), std::min<size_t>(name.size(), 31));
    for (int w = 0; w < 8; ++w) {
        uint32_t v = uint32_t(bytes[4 * w]) | (uint32_t(bytes[4 * w + 1]) << 8) | (uint32_t(bytes[4 * w + 2]) << 16) |
                     (uint32_t(bytes[4 * w + 3]) << 24);
        setRecordWord(image, member, w, v);
    }
}

// Lists one level only, with subfolders included by name. Directory order is unspecified, so the
// names are sorted before tests compare them.
std::vector<std::string> filesIn(const stdfs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Compares files byte for byte, then goes through the overwrite flag and a target folder that does
// not exist.
TEST_F(BigFileTest, ExtractAllWritesEveryMemberByteForByte) {
    std::string binary;
    // As 31 is odd, the cast runs through all 256 byte values, zeros and line ends included, which
    // would expose text-mode or string handling.
    for (int i = 0; i < 5000; ++i) binary.push_back(char(i * 31));
    const std::string path = pack("all.res", {{"a.txt", "alpha"}, {"b.bin", binary}, {"c.ini", bigText(9, 40000)}});
    ASSERT_TRUE(BigFile_bExtractAll(path.c_str(), (dir / "out").c_str(), false));
    EXPECT_EQ(filesIn(dir / "out"), (std::vector<std::string>{"a.txt", "b.bin", "c.ini"}));
    for (const char* name : {"a.txt", "b.bin", "c.ini"}) EXPECT_EQ(readAll(dir / "out" / name), readAll(dir / "src" / name)) << name;
    EXPECT_EQ(OpenArchives.iNormalCount, 0);  // opened for the call only

    // Without the overwrite flag an existing file stops the extraction and stays.
    writeText(dir / "out" / "b.bin", "mine");
    EXPECT_FALSE(BigFile_bExtractAll(path.c_str(), (dir / "out").c_str(), false));
    EXPECT_EQ(readAll(dir / "out" / "b.bin"), Bytes({'m', 'i', 'n', 'e'}));
    EXPECT_TRUE(BigFile_bExtractAll(path.c_str(), (dir / "out").c_str(), true));
    EXPECT_EQ(readAll(dir / "out" / "b.bin"), readAll(dir / "src" / "b.bin"));

    // The target folder has to exist already; extraction fails rather than creating it, even with
    // overwriting on.
    EXPECT_FALSE(BigFile_bExtractAll(path.c_str(), (dir / "no such folder").c_str(), true));
}

// The good member comes first in the archive, so an output folder without good.txt shows that
// every name is checked before the first file is written.
TEST_F(BigFileTest, HostileMemberNamesAreRefusedAndNothingIsWritten) {
    const char* names[] = {"../evil.txt", "..\\evil.txt", "/tmp/evil.txt", "sub/evil.txt", "sub\\evil.txt",
                           "C:evil.txt",  "",                "..",           ".",            "bad\x01name.txt"};
    // With the subfolder present, "sub/evil.txt" could really be written, so the refusal must come
    // from the name check and not from a missing folder.
    stdfs::create_directories(dir / "out" / "sub");
    for (const char* hostile : names) {
        const std::string path = pack("hostile.res", {{"good.txt", "good"}, {"placeholder.txt", "evil"}});
        Bytes image = readAll(path);
        setMemberName(image, 1, hostile);
        writeAll(path, image);
        SetLastError(0);
        EXPECT_FALSE(BigFile_bExtractAll(path.c_str(), (dir / "out").c_str(), true)) << hostile;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << hostile;
        EXPECT_EQ(filesIn(dir / "out"), std::vector<std::string>{"sub"}) << hostile;
        EXPECT_TRUE(filesIn(dir / "out" / "sub").empty()) << hostile;
        // This is where "../evil.txt" would land, one level above the output folder.
        EXPECT_FALSE(stdfs::exists(dir / "evil.txt")) << hostile;
    }
}

TEST_F(BigFileTest, ExtractionDoesNotFollowALinkOutOfTheFolder) {
    // A link at a member's name, and at the temporary names of the old
    // scheme, is replaced by the member's file; what it led to stays as it was.
    writeText(dir / "outside.txt", "keep me");
    stdfs::create_symlink(dir / "outside.txt", dir / "out" / "link.txt");
    stdfs::create_symlink(dir / "outside.txt", dir / "out" / "other.txt.tmp");
    const std::string path = pack("link.res", {{"link.txt", "overwritten"}, {"other.txt", "other"}});
    EXPECT_TRUE(BigFile_bExtractAll(path.c_str(), (dir / "out").c_str(), true));
    EXPECT_EQ(readAll(dir / "outside.txt"), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    // The link itself gives way to a regular file; writing through it would have changed
    // outside.txt.
    EXPECT_FALSE(stdfs::is_symlink(dir / "out" / "link.txt"));
    EXPECT_EQ(readAll(dir / "out" / "link.txt"), readAll(dir / "src" / "link.txt"));
}

TEST_F(BigFileTest, MembersDifferingOnlyInCaseAreReportedAndNothingIsWritten) {
    // The packer refuses names equal but for case, so the third member is packed under another
    // name and renamed in the image.
    const std::string path = pack("case.res", {{"first.txt", "1"}, {"World.ini", "a"}, {"placeholder", "b"}});
    Bytes image = readAll(path);
    setMemberName(image, 2, "WORLD.INI");
    writeAll(path, image);
    EXPECT_FALSE(BigFile_bExtractAll(path.c_str(), (dir / "out").c_str(), true));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    // The later member of the clashing pair is the one reported, and the message names the earlier
    // one, index 1.
    EXPECT_EQ(BigFile_LastProblem().iMember, 2);
    EXPECT_EQ(BigFile_LastProblem().name, "WORLD.INI");
    EXPECT_NE(BigFile_LastProblem().check.find("differs only in case from member 1 \"World.ini\""), std::string::npos)
        << BigFile_LastProblem().check;
    EXPECT_TRUE(filesIn(dir / "out").empty());

    // An existing file of another case is the member's file: replaced in place.
    const std::string one = pack("one.res", {{"world.ini", "new"}});
    writeText(dir / "out" / "WORLD.ini", "old");
    EXPECT_TRUE(BigFile_bExtractAll(one.c_str(), (dir / "out").c_str(), true));
    // The file keeps its old spelling and gets the new content. Writing "world.ini" beside it
    // would leave two files that look-ups ignoring case cannot tell apart.
    EXPECT_EQ(filesIn(dir / "out"), std::vector<std::string>{"WORLD.ini"});
    EXPECT_EQ(readAll(dir / "out" / "WORLD.ini"), Bytes({'n', 'e', 'w'}));
}

// The backslash and the quote are escaped too, so a name that literally contains \x07 cannot be
// mistaken for an escaped control character.
TEST_F(BigFileTest, NamesAreShownWithoutTheirControlCharacters) {
    EXPECT_EQ(BigFile_sPrintableName("plain name.txt"), "plain name.txt");
    EXPECT_EQ(BigFile_sPrintableName("bell\x07\x1b[2Jclear"), "bell\\x07\\x1B[2Jclear");
    EXPECT_EQ(BigFile_sPrintableName("a\\b\"c\xff"), "a\\x5Cb\\x22c\\xFF");
}

// Packs a full bundle from ten files sharing the base name m1 and extracts only its header
// members.
TEST_F(BigFileTest, ScenarioBundleHeaderExtraction) {
    for (const char* ext : kScenarioExtensions) writeText(dir / "src" / (std::string("m1.") + ext), std::string("content of ") + ext);
    const std::string bundle = (dir / "Duel.scn").string();
    ASSERT_TRUE(BigFile_bPackScenario((dir / "src" / "m1").c_str(), bundle.c_str()));
    const Bytes image = readAll(bundle);
    EXPECT_EQ(le32(image, 8), 10u);
    // 12 + 10 * 52 = 532.
    EXPECT_EQ(recordWord(image, 0, 8), 532u);  // data right after ten records

    ASSERT_TRUE(BigFile_bExtractHeader(bundle.c_str(), (dir / "out").c_str(), true));
    // Output files take their base name from the archive, Duel, not from the m1 stored in the
    // member names.
    EXPECT_EQ(filesIn(dir / "out"), (std::vector<std::string>{"Duel.ohd", "Duel.txt"}));
    EXPECT_EQ(readAll(dir / "out" / "Duel.ohd"), readAll(dir / "src" / "m1.ohd"));
    EXPECT_EQ(readAll(dir / "out" / "Duel.txt"), readAll(dir / "src" / "m1.txt"));

    // A scenario member that is missing fails the pack and leaves no archive.
    stdfs::remove(dir / "src" / "m1.rce");
    EXPECT_FALSE(BigFile_bPackScenario((dir / "src" / "m1").c_str(), (dir / "Other.scn").c_str()));
    EXPECT_FALSE(stdfs::exists(dir / "Other.scn"));
}

// The stored names say nothing about the extension here: member 2 comes out as .ini and member 9
// as .txt purely by position, under the archive's base name.
TEST_F(BigFileTest, ScenarioExtractionNamesMembersByPosition) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 10; ++i) files.push_back({"member" + std::to_string(i) + ".dat", "payload " + std::to_string(i)});
    const std::string bundle = pack("Game.scn", files);
    ASSERT_TRUE(BigFile_bExtractScenario(bundle.c_str(), (dir / "out").c_str(), true));
    EXPECT_EQ(filesIn(dir / "out").size(), 10u);
    EXPECT_EQ(readAll(dir / "out" / "Game.ini"), readAll(dir / "src" / "member2.dat"));
    EXPECT_EQ(readAll(dir / "out" / "Game.txt"), readAll(dir / "src" / "member9.dat"));

    // An eleventh member has no extension to go with its position, so the whole bundle is refused.
    files.push_back({"member10.dat", "one too many"});
    const std::string eleven = pack("Eleven.scn", files);
    // Emptied so that the ten files of the first extraction cannot be taken for output of the
    // second.
    stdfs::remove_all(dir / "out");
    stdfs::create_directories(dir / "out");
    EXPECT_FALSE(BigFile_bExtractScenario(eleven.c_str(), (dir / "out").c_str(), true));
    EXPECT_TRUE(filesIn(dir / "out").empty());
}

// Every refused pack aims at an archive that already exists, which must come through with
// identical bytes.
TEST_F(BigFileTest, PackingRefusesWhatTheFormatCannotHoldAndKeepsTheOldArchive) {
    const std::string path = pack("keep.res", {{"old.txt", "old contents"}});
    const Bytes before = readAll(path);

    const std::string name31(27, 'n');  // 27 + ".txt" = 31 characters: fits with its terminator
    writeText(dir / "src" / (name31 + ".txt"), "fits");
    EXPECT_TRUE(BigFile_bPackFile((dir / "src" / (name31 + ".txt")).c_str(), (dir / "fits.res").c_str()));

    // 28 + 4 = 32 characters would fill the name field and leave no room for the terminating zero.
    const std::string name32(28, 'n');
    writeText(dir / "src" / (name32 + ".txt"), "too long");
    writeText(dir / "src" / "empty.txt", "");
    // In order: a name too long, an empty file, a missing file, two names equal but for case, and
    // no files at all.
    const std::vector<std::vector<std::string>> refused = {
        {(dir / "src" / (name32 + ".txt")).string()},
        {(dir / "src" / "empty.txt").string()},
        {(dir / "src" / "missing.txt").string()},
        {(dir / "src" / "old.txt").string(), (dir / "src" / "OLD.TXT").string()},
        {},
    };
    // The list above holds only paths, so this file just has to exist before the loop runs;
    // otherwise that case would fail as a missing file instead.
    writeText(dir / "src" / "OLD.TXT", "same name but for case");
    for (const auto& files : refused) {
        EXPECT_FALSE(BigFile_bPackFiles(files, path.c_str())) << (files.empty() ? "(none)" : files.back());
        EXPECT_EQ(readAll(path), before);
    }
    // A refused pack must not leave a temporary file beside the archive either.
    EXPECT_FALSE(stdfs::exists(path + ".tmp"));
}

}  // namespace

// Every reader of data files, given a pipe, an endless device or a folder in
// place of its file, refuses at once instead of waiting or reading without end.
#include "game/foundation/IniFile.h"
#include "game/foundation/language.h"
#include "game/foundation/qelstream.h"

#include <sys/stat.h>

#include <chrono>

namespace {

// Runs five readers over three kinds of path that are not regular files, and expects a refusal
// within a second for each pair.
TEST(DataReaders, PipesDevicesAndFoldersAreRefusedAtOnce) {
    char tmpl[] = "/tmp/qel_readers_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    // The working directory belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    const std::filesystem::path oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::filesystem::create_directories("language");
    struct Reader {
        const char* what;
        // Wraps readers with different interfaces in one yes-or-no call, so the loop below can
        // treat them alike; each wrapper sets up and releases its own reader.
        std::function<bool(const std::string&)> reads;  // true when it took the file as data
    };
    const std::vector<Reader> readers = {
        {"archive", [](const std::string& p) {
             BigFileArchive* a = BigFile_Open(p.c_str());
             if (a) BigFile_Close(a);
             return a != nullptr;
         }},
        {"whole file", [](const std::string& p) {
             std::vector<unsigned char> bytes;
             return bReadWholeFile(p.c_str(), bytes);
         }},
        {"save stream", [](const std::string& p) {
             cssStream s;
             return s.bOpen(STREAM_LOAD, p.c_str(), nullptr);
         }},
        {"ini file", [](const std::string& p) {
             CIniFile ini;
             ini.vSetPath("%s", p.c_str());
             return ini.bReadFile();
         }},
        {"language file", [](const std::string& p) {
             // This reader takes a language name, not a path, so x.lang is linked anew to each
             // candidate. Removing a link that is not there yet does no harm. The target is made
             // absolute because a relative one would be resolved from the language folder.
             std::filesystem::remove("language/x.lang");
             std::filesystem::create_symlink(std::filesystem::absolute(p), "language/x.lang");
             Lang_Init();
             const bool ok = Lang_Read("x");
             Lang_Shutdown();
             return ok;
         }},
    };
    // No process ever writes to this pipe, so a plain blocking open for reading would wait for
    // ever.
    ASSERT_EQ(::mkfifo("pipe.dat", 0600), 0);
    // Reading /dev/zero never reaches an end of file, so a reader that loops until then would keep
    // growing its buffer.
    std::filesystem::create_symlink("/dev/zero", "zero.dat");
    std::filesystem::create_directories("folder.dat");
    for (const char* name : {"pipe.dat", "zero.dat", "folder.dat"}) {
        for (const Reader& r : readers) {
            // A steady clock is not moved by changes to the system time, so the measured span is
            // reliable.
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(r.reads(name)) << r.what << " took " << name;
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << r.what << " on " << name;
        }
    }
    // Leaves the temporary folder before it is deleted, so the process does not stay in a
    // directory that no longer exists.
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(dir);
}

}  // namespace
