/*
 * Checks the reset of a progress record and the reading and writing of its file. Records are
 * filled with a byte pattern before a call, so an entry the code failed to write, or wrote when it
 * had to refuse, shows up in the comparison. The file tests build on the reset tests' fixture and
 * add a folder of their own, where they write both valid and damaged files. The campaign switch
 * and the tutorial record are globals shared by the tests, so the fixture sets them before each
 * one.
 */
#include "game/frontend/campaign_progress.h"

#include "game/foundation/datawarning.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

std::vector<int32_t> statesOf(const CampaignProgress& r) { return std::vector<int32_t>(r.iMissionState, r.iMissionState + 32); }

// Pads the list with zeros to 32 entries, so a short list also demands that every later state is
// 0.
std::vector<int32_t> expected(std::initializer_list<int32_t> head) {
    std::vector<int32_t> v(head);
    v.resize(32, 0);
    return v;
}

class CampaignProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The switch starts at 1, which would turn each reset into a no-op; TearDown puts that
        // value back.
        bCampaignSystemOff = 0;
        std::memset(&ordinary, 0x5A, sizeof ordinary);
        std::memset(&TutorialProgress, 0x5A, sizeof TutorialProgress);
    }
    void TearDown() override { bCampaignSystemOff = 1; }
    CampaignProgress ordinary;
};

TEST_F(CampaignProgressTest, ResetOpensTheFirstMissionOrAllInTheTutorial) {
    struct Case {
        int missions;
        bool tutorial;
        std::vector<int32_t> states;
    };
    std::vector<int32_t> all32Locked(32, MISSIONSTATE_LOCKED), all32Open(32, MISSIONSTATE_OPEN);
    // The first mission is open even in an ordinary campaign, so only entries 1 to 31 stay locked.
    all32Locked[0] = MISSIONSTATE_OPEN;
    const Case cases[] = {
        {0, false, expected({})},
        {1, false, expected({7})},
        {1, true, expected({7})},
        {3, false, expected({7, 6, 6})},
        {3, true, expected({7, 7, 7})},
        {32, false, all32Locked},
        {32, true, all32Open},
        {40, false, all32Locked},  // more missions than the record holds: never past state 31
    };
    for (const Case& c : cases) {
        Campaign campaign;
        campaign.iMissionCount = c.missions;
        CampaignProgress* record = c.tutorial ? &TutorialProgress : &ordinary;
        // TutorialProgress and ordinary serve several cases, so the pattern is laid again to keep
        // one case's result from passing for the next one's.
        std::memset(record, 0x5A, sizeof *record);
        Campaign_vInitProgress(record, &campaign);
        EXPECT_EQ(statesOf(*record), c.states) << c.missions << (c.tutorial ? " tutorial" : "");
        EXPECT_EQ(record->pCampaign, &campaign);
    }
}

TEST_F(CampaignProgressTest, ResetLeavesNoTraceOfAnEarlierCampaign) {
    Campaign first, second;
    first.iMissionCount = 5;
    second.iMissionCount = 2;
    Campaign_vInitProgress(&ordinary, &first);
    ordinary.iMissionState[0] = MISSIONSTATE_WON;
    // Entry 4 lies beyond the second campaign's two missions, so it would survive a reset that
    // wrote only the entries in use.
    ordinary.iMissionState[4] = MISSIONSTATE_OPEN;
    Campaign_vInitProgress(&ordinary, &second);
    EXPECT_EQ(statesOf(ordinary), expected({7, 6}));
    EXPECT_EQ(ordinary.pCampaign, &second);
}

TEST_F(CampaignProgressTest, NothingChangesWhileOffOrWithNullArguments) {
    Campaign campaign;
    campaign.iMissionCount = 3;
    CampaignProgress before;
    // Copied as raw bytes, because the checks below compare whole structs with memcmp, padding
    // included.
    std::memcpy(&before, &ordinary, sizeof before);
    bCampaignSystemOff = 1;
    Campaign_vInitProgress(&ordinary, &campaign);
    EXPECT_EQ(std::memcmp(&before, &ordinary, sizeof before), 0);
    // Switched on again, so that the null argument alone is what stops the next two calls.
    bCampaignSystemOff = 0;
    Campaign_vInitProgress(&ordinary, nullptr);
    EXPECT_EQ(std::memcmp(&before, &ordinary, sizeof before), 0);
    Campaign_vInitProgress(nullptr, &campaign);  // no crash
}

class CampaignFiles : public CampaignProgressTest {
protected:
    void SetUp() override {
        CampaignProgressTest::SetUp();
        // The test's name and the process id keep tests that run at the same time out of each
        // other's folders.
        dir = stdfs::temp_directory_path() /
              ("qel_cmp_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        // Process ids come round again, so a folder left by an interrupted run may already be
        // there.
        stdfs::remove_all(dir);
        stdfs::create_directories(dir);
    }
    void TearDown() override {
        stdfs::remove_all(dir);
        CampaignProgressTest::TearDown();
    }
    // Lays the states out as little-endian 32-bit values in a zeroed buffer of the given size; a
    // state whose four bytes do not all fit is left out.
    void writeStates(const std::string& name, const std::vector<int32_t>& states, size_t size = 132) {
        std::vector<unsigned char> bytes(size, 0);
        for (size_t i = 0; i < states.size() && 4 * i + 3 < size; ++i)
            for (int b = 0; b < 4; ++b) bytes[4 * i + size_t(b)] = static_cast<unsigned char>(uint32_t(states[i]) >> (8 * b));
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
    }
    stdfs::path dir;
};

TEST_F(CampaignFiles, ProgressFileRoundTripsIn132Bytes) {
    Campaign campaign;
    campaign.iMissionCount = 4;
    Campaign_vInitProgress(&ordinary, &campaign);
    ordinary.iMissionState[0] = MISSIONSTATE_WON;
    ordinary.iMissionState[1] = MISSIONSTATE_OPEN;
    const std::string path = (dir / "Vazod Campaign.cmp").string();
    ASSERT_TRUE(Campaign_bWriteProgressFile(path.c_str(), &ordinary));
    EXPECT_EQ(stdfs::file_size(path), 132u);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each state's low byte comes first, so bytes 0, 4 and 8 hold the values of missions 1, 2 and
    // 3.
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 7);
    EXPECT_EQ(bytes[8], 6);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 128, bytes.end()), std::vector<unsigned char>(4, 0));

    CampaignProgress back;
    std::memset(&back, 0x11, sizeof back);
    ASSERT_TRUE(Campaign_bReadProgressFile(path.c_str(), &back, &campaign));
    EXPECT_EQ(statesOf(back), statesOf(ordinary));
    EXPECT_EQ(back.pCampaign, &campaign);
}

TEST_F(CampaignFiles, StatesReadFromAFileAreValidated) {
    Campaign campaign;
    campaign.iMissionCount = 3;
    CampaignProgress record;
    std::memset(&record, 0x22, sizeof record);
    CampaignProgress before;
    std::memcpy(&before, &record, sizeof before);

    // The huge value sits at entry 5, past the campaign's three missions: an invalid state refuses
    // the file even where trimming to the mission count would have discarded it.
    const std::vector<std::pair<const char*, std::vector<int32_t>>> bad = {
        {"state 2", {7, 2, 6}}, {"negative state", {7, -1, 6}}, {"huge state", {7, 6, 6, 0, 0, 0x7FFFFFFF}}};
    for (const auto& [what, states] : bad) {
        writeStates("bad.cmp", states);
        EXPECT_FALSE(Campaign_bReadProgressFile((dir / "bad.cmp").c_str(), &record, &campaign)) << what;
        EXPECT_EQ(std::memcmp(&before, &record, sizeof before), 0) << what;
    }
    // The 131- and 133-byte files hold the same valid states and differ from a good file only in
    // their trailing zeros, so their length is the one reason to refuse them.
    writeStates("short.cmp", {7, 6, 6}, 131);
    EXPECT_FALSE(Campaign_bReadProgressFile((dir / "short.cmp").c_str(), &record, &campaign));
    writeStates("long.cmp", {7, 6, 6}, 133);
    EXPECT_FALSE(Campaign_bReadProgressFile((dir / "long.cmp").c_str(), &record, &campaign));
    EXPECT_FALSE(Campaign_bReadProgressFile((dir / "missing.cmp").c_str(), &record, &campaign));

    // States beyond the campaign's missions are dropped; a mission without a state is locked.
    writeStates("odd.cmp", {1, 0, 7, 6, 7});
    ASSERT_TRUE(Campaign_bReadProgressFile((dir / "odd.cmp").c_str(), &record, &campaign));
    EXPECT_EQ(statesOf(record), expected({1, 6, 7}));
}

TEST_F(CampaignFiles, ARefusedFileIsNamedOnceAndAMissingOneIsNot) {
    Campaign campaign;
    campaign.iMissionCount = 3;
    writeStates("state.cmp", {7, 2, 6});
    writeStates("short.cmp", {7, 6, 6}, 131);
    std::ofstream(dir / "huge.cmp", std::ios::binary) << std::string(1 << 20, '\x07');
    stdfs::create_directories(dir / "folder.cmp");
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
    // reader that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.cmp").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* says;  // empty: nothing is said
    };
    const Case cases[] = {
        {"state.cmp", "mission 2 has state 2"},
        {"short.cmp", "131 bytes where 132 belong"},
        {"huge.cmp", "cannot be read"},
        {"folder.cmp", "cannot be read"},
        {"pipe.cmp", "cannot be read"},
        {"missing.cmp", ""},
    };
    for (const Case& c : cases) {
        // Warnings are counted across calls, so each case starts from none.
        vClearDataWarnings();
        const std::string path = (dir / c.name).string();
        ::testing::internal::CaptureStderr();
        CampaignProgress record;
        // The second read is refused like the first but must not add a warning, which the count of
        // 1 below confirms.
        for (int i = 0; i < 2; ++i) EXPECT_FALSE(Campaign_bReadProgressFile(path.c_str(), &record, &campaign)) << c.name;
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (*c.says) {
            EXPECT_EQ(iDataWarningCount(), 1) << c.name;
            EXPECT_NE(said.find(path), std::string::npos) << said;
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
            // The first and last positions of the path agree only when it occurs once in the
            // output.
            EXPECT_EQ(said.find(path), said.rfind(path)) << "named twice: " << said;
        } else {
            EXPECT_EQ(iDataWarningCount(), 0) << c.name;
            EXPECT_EQ(said, "") << c.name;
        }
    }
    vClearDataWarnings();
}

}  // namespace
