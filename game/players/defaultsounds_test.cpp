// "DefaultSounds.INI": written and read back, partial and damaged values,
// files that are not there or not files, and the exit's save that writes
// only what the sound tool changed.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "game/foundation/datawarning.h"
#include "game/players/defaultsounds.h"
#include "platform/fs/fs.h"

namespace {

// Each test gets a folder of its own and leaves no trace in the shared state: the global table is
// copied while the fixture is built and put back at the end, and the warning count starts at zero,
// so the tests may run in any order.
class DefaultSoundsFile : public ::testing::Test {
protected:
    std::string folder;
    std::string path;
    stcDefaultSounds saved = DefaultSounds();

    DefaultSoundsFile() {
        char name[] = "/tmp/qel_defaultsounds_testXXXXXX";
        folder = mkdtemp(name);
        path = folder + "/DefaultSounds.INI";
        vClearDataWarnings();
    }
    ~DefaultSoundsFile() override {
        DefaultSounds() = saved;
        std::error_code ec;
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the destructor.
        std::filesystem::remove_all(folder, ec);
        vClearDataWarnings();
    }
    // A failed assertion ends only this helper; the test that called it goes on, marked as failed.
    void vWrite(const std::string& text) { ASSERT_TRUE(qel::fs::writeFileAtomic(path, text)); }
    std::string sRead() {
        std::string text;
        EXPECT_TRUE(qel::fs::readTextFile(path, text));
        return text;
    }
};

// A failure is reported at a line of this helper, so the text in what has to tell which case it
// was.
void vExpectSound(const stcDefaultSound& s, int id, float a, float b, float c, const char* what) {
    EXPECT_EQ(s.iSound, id) << what;
    EXPECT_FLOAT_EQ(s.afParam[0], a) << what;
    EXPECT_FLOAT_EQ(s.afParam[1], b) << what;
    EXPECT_FLOAT_EQ(s.afParam[2], c) << what;
}

TEST_F(DefaultSoundsFile, WrittenAndReadBackWithEveryKeyOfEveryRace) {
    stcDefaultSounds table;
    // Each pair of race and key gets its own id, from -1 (race 0, key 0) to 188 (4 * 38 + 37 - 1),
    // so a value stored under the wrong name shows up. Race 0, key 22 gets 21, 11.0, 2.0 and 1.25,
    // the "Shield Colision" line looked for below.
    for (int r = 0; r < kDefaultSoundRaces; ++r)
        for (int k = 0; k < kDefaultSoundKeys; ++k)
            table.aSounds[r][k] = stcDefaultSound{(r * 38 + k) % 250 - 1, {0.5f * k, 2.0f + r, 1.25f}};
    ASSERT_TRUE(DefaultSounds_bWrite(path, table));
    const std::string text = sRead();
    EXPECT_NE(text.find("[VazodDefaultSounds]"), std::string::npos);
    EXPECT_NE(text.find("[Alien2DefaultSounds]"), std::string::npos);
    EXPECT_NE(text.find("Shield Colision=21 11.000000 2.000000 1.250000"), std::string::npos);
    stcDefaultSounds back;
    ASSERT_TRUE(DefaultSounds_bRead(path, back));
    for (int r = 0; r < kDefaultSoundRaces; ++r)
        for (int k = 0; k < kDefaultSoundKeys; ++k) {
            const stcDefaultSound& a = table.aSounds[r][k];
            vExpectSound(back.aSounds[r][k], a.iSound, a.afParam[0], a.afParam[1], a.afParam[2],
                         kDefaultSoundKeyNames[k]);
        }
    // Written again, the file is the same bytes.
    ASSERT_TRUE(DefaultSounds_bWrite(path, back));
    EXPECT_EQ(sRead(), text);
    EXPECT_EQ(iDataWarningCount(), 0);
}

TEST_F(DefaultSoundsFile, MissingWordsKeepTheirDefaultsAndBadWordsAreReported) {
    vWrite("; sounds by race\n"
           "[VazodDefaultSounds]\n"
           "Missing Sound=30\n"
           "Cloaking=31 2.5\n"
           "Disabled = 32 2 3 4 and more\n"
           "PodDeployment=abc 2 3 4\n"
           "PodReattach=250 1 1 1\n"
           "PortalOpens=-2 nan inf 5\n"
           "PortalLoop=\n"
           "[zavuruzidefaultsounds]\n"
           "scanning=\"33 0.5\"\n");
    stcDefaultSounds table;
    // One bad word makes the whole read return false, yet the good values are still taken over, so
    // false does not mean a table full of defaults.
    EXPECT_FALSE(DefaultSounds_bRead(path, table));
    const auto& race0 = table.aSounds[0];
    vExpectSound(race0[DS_MISSING_SOUND], 30, 1, 1, 1, "only the id");
    vExpectSound(race0[DS_CLOAKING], 31, 2.5f, 1, 1, "id and range");
    vExpectSound(race0[DS_DISABLED], 32, 2, 3, 4, "words past the fourth are left");
    vExpectSound(race0[DS_POD_DEPLOYMENT], -1, 2, 3, 4, "an id that is no number");
    vExpectSound(race0[DS_POD_REATTACH], -1, 1, 1, 1, "an id past the last sound slot");
    vExpectSound(race0[DS_PORTAL_OPENS], -1, 1, 1, 5, "parameters that are not finite");
    vExpectSound(race0[DS_PORTAL_LOOP], -1, 1, 1, 1, "an empty value");
    vExpectSound(table.aSounds[1][DS_SCANNING], 33, 0.5f, 1, 1, "names in any case, quotes removed");
    vExpectSound(table.aSounds[2][DS_SCANNING], -1, 1, 1, 1, "a race without a section");
    // The text holds five bad words (abc, 250, -2, nan and inf), but they share a single report.
    EXPECT_EQ(iDataWarningCount(), 1) << "one report naming the file";
}

TEST_F(DefaultSoundsFile, FilesThatCannotBeReadLeaveEveryKeySilent) {
    stcDefaultSounds table;
    // The key starts away from its default, so the check below proves that even a failed read
    // resets the table.
    table.aSounds[3][5] = stcDefaultSound{7, {2, 2, 2}};
    // Missing: silent, not reported.
    EXPECT_FALSE(DefaultSounds_bRead(path, table));
    vExpectSound(table.aSounds[3][5], -1, 1, 1, 1, "missing");
    EXPECT_EQ(iDataWarningCount(), 0);
    // A folder in its place, and a file far too large: reported.
    std::filesystem::create_directory(path);
    // The read before has reset this key, so it is set again to give the next check something to
    // prove.
    table.aSounds[3][5] = stcDefaultSound{7, {2, 2, 2}};
    EXPECT_FALSE(DefaultSounds_bRead(path, table));
    vExpectSound(table.aSounds[3][5], -1, 1, 1, 1, "a folder");
    EXPECT_EQ(iDataWarningCount(), 1);
    // The folder has to go before a file can be written under the same name.
    std::filesystem::remove(path);
    // The Cloaking line is valid and stands before the long one, so finding -1 shows that the file
    // is refused as a whole and not read up to a limit.
    vWrite("[VazodDefaultSounds]\nCloaking=31\n;" + std::string(300 * 1024, 'x') + "\n");
    // The folder's report is cleared, so the 1 expected below belongs to this file alone.
    vClearDataWarnings();
    EXPECT_FALSE(DefaultSounds_bRead(path, table));
    vExpectSound(table.aSounds[0][DS_CLOAKING], -1, 1, 1, 1, "too large");
    EXPECT_EQ(iDataWarningCount(), 1);
}

TEST_F(DefaultSoundsFile, WritingKeepsTheFilesOtherLines) {
    vWrite("; kept\r\n[Notes]\r\nwho=me\r\n[VazodDefaultSounds]\r\nCloaking=1 1 1 1\r\n");
    stcDefaultSounds table;
    table.aSounds[0][DS_CLOAKING] = stcDefaultSound{31, {1, 1, 1}};
    ASSERT_TRUE(DefaultSounds_bWrite(path, table));
    const std::string text = sRead();
    // A search backwards from position 0 can match only at the very start, so the foreign lines
    // must stand first and unchanged, line ends included.
    EXPECT_EQ(text.rfind("; kept\r\n[Notes]\r\nwho=me\r\n", 0), 0u);
    EXPECT_NE(text.find("Cloaking=31 1.000000 1.000000 1.000000\r\n"), std::string::npos);
}

TEST_F(DefaultSoundsFile, TheExitWritesOnlyWhatTheSoundToolChanged) {
    // The exit's save takes no table, so this test has to work on the global one; the fixture
    // restores it.
    stcDefaultSounds& table = DefaultSounds();
    table.vSetDefaults();
    table.sSoundFolder = folder;
    table.bChanged = false;
    // The path is built with a backslash while the test looks for the file with a forward slash,
    // so the checks below also need the file layer to treat both as the same place.
    EXPECT_EQ(DefaultSounds_sPath(table), folder + "\\DefaultSounds.INI");
    vSaveDefaultSoundsFromApp();
    EXPECT_FALSE(qel::fs::exists(path)) << "a plain run leaves the data folder alone";
    table.vSet(1, DS_TOWING_END, stcDefaultSound{45, {3, 1, 1}});
    table.vSet(9, 0, stcDefaultSound{1, {1, 1, 1}});  // out of range: ignored
    ASSERT_TRUE(table.bChanged);
    vSaveDefaultSoundsFromApp();
    // A save clears the mark, so a second exit save would write nothing.
    EXPECT_FALSE(table.bChanged);
    stcDefaultSounds back;
    ASSERT_TRUE(DefaultSounds_bRead(path, back));
    vExpectSound(back.aSounds[1][DS_TOWING_END], 45, 3, 1, 1, "saved");
    vExpectSound(back.rGet(9, 0), -1, 1, 1, 1, "out of range reads the built-in default");
}

}  // namespace
