// The personalities: defaults, clamps, the built-in formations, the group
// attack setting, the plan files and what the reader refuses, and the
// writers' files reading back as the same record.
#include "game/players/personality.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/bodies/formation.h"
#include "game/foundation/datawarning.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "platform/fs/fs.h"

namespace {

class PersonalityFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qel_personalityXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        vClearDataWarnings();
    }
    void TearDown() override {
        vDestroyAIPersonalities();
        std::filesystem::remove_all(dir);
        vClearDataWarnings();
    }
    void vWrite(const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }
    std::string Path(const std::string& name) const { return qel::fs::join(dir, name); }
    bool bProblem(const AIPersonality& p, const std::string& part) const {
        for (const std::string& s : p.asProblems)
            if (s.find(part) != std::string::npos) return true;
        return false;
    }
    std::string dir;
};

std::string sManText(int base) {
    std::string t;
    for (int i = 0; i < kManPlanEntries; ++i) t += std::to_string(base + i) + (i % 10 == 9 ? "\r\n" : "\t");
    t += "0.1 0.2 0.3 0.4 0.5 0.6 0.7\n";
    return t;
}


// A file without keys reads every default; the clamped defaults read as
// their clamps; the per-doctrine -1 values take the built-in formations,
// and the group attack values stay -1 (the shared setting, read later).
TEST_F(PersonalityFiles, AnEmptyFileReadsTheDefaults) {
    vWrite("AggressiveAI.ini", "[AI]\n");
    AIPersonality p;
    ASSERT_TRUE(p.bLoad(0, dir));
    EXPECT_TRUE(p.asProblems.empty());
    EXPECT_EQ(p.iCargosFactor, 5);
    EXPECT_EQ(p.iCargosPerBase, 4);
    EXPECT_EQ(p.iPatrolMin, 3);
    EXPECT_EQ(p.iPatrolMax, 5);
    EXPECT_EQ(p.iGuardMax, 5);       // "6"
    EXPECT_EQ(p.iMainForceMin, 5);
    EXPECT_EQ(p.iMainForceMax, 5);   // "10"
    EXPECT_EQ(p.iSaboteurMax, 5);
    EXPECT_EQ(p.iResearchLevel, 5);  // "10"
    EXPECT_FLOAT_EQ(p.fGuardCombatFactor, 0.5f);
    EXPECT_FLOAT_EQ(p.fAttackSpeedFactor, 0.0f);
    EXPECT_FLOAT_EQ(p.fCombatBuildPadding, 500.0f);
    EXPECT_FLOAT_EQ(p.fResearchPadding, 400.0f);
    EXPECT_EQ(p.iTauntTime, 5000);
    EXPECT_FLOAT_EQ(p.fKamikazefactor, 0.3f);
    EXPECT_FLOAT_EQ(p.fMainForceActivationFactor, 1.25f);
    EXPECT_FLOAT_EQ(p.fGatherDistance, 5000.0f);
    EXPECT_EQ(p.iDestructionProbeFactor, 23);
    EXPECT_EQ(p.iResourcesAdvancedSci, 50000);
    EXPECT_FLOAT_EQ(p.fJumpCallRange, 15000.0f);
    const int formations[10] = {26, 26, 25, 1, 3, 1, 27, 28, 4, 25};
    for (int d = 0; d < 10; ++d) {
        EXPECT_EQ(p.aiDefaultFormation[d], formations[d]) << d;
        EXPECT_FLOAT_EQ(p.afGroupAttackValue[d], -1.0f) << d;  // the shared setting
        EXPECT_EQ(p.aiRefit[d], 0) << d;
        EXPECT_EQ(p.aiRepairRange[d], 0) << d;
    }
    EXPECT_EQ(p.aiDefaultFormation[3], FORMATION_ARROW);
    // No plan files: the plan stays zero, every job weight the least one.
    for (int l = 0; l < kManpowerLevels; ++l)
        for (int i = 0; i < kManPlanEntries; ++i) EXPECT_EQ(p.aiManPlan[l][i], 0);
    for (const auto& row : p.afJobWeights)
        for (float w : row) EXPECT_FLOAT_EQ(w, 0.0001f);
    // A record made in code starts from the same defaults, without a file
    // and without a word noted: every key, plan and job weight alike.
    AIPersonality made;
    made.iCargosFactor = 99;
    made.afJobWeights[0][0] = 7.0f;
    made.asProblems.push_back("left from before");
    made.vSetDefaults();
    EXPECT_TRUE(made.asProblems.empty());
    const PersonalityPlanNames names;
    EXPECT_EQ(made.sIniText(names), p.sIniText(names));
    for (int l = 0; l < kManpowerLevels; ++l) EXPECT_EQ(made.sManFileText(l), p.sManFileText(l)) << l;
    EXPECT_EQ(made.sJobFileText(), p.sJobFileText());
    EXPECT_FLOAT_EQ(made.fGatherDistance, 5000.0f);
    // A missing personality file is no failure either.
    AIPersonality missing;
    EXPECT_TRUE(missing.bLoad(2, dir));
    EXPECT_FLOAT_EQ(missing.afGroupAttackValue[0], -1.0f);
    EXPECT_FALSE(missing.bLoad(3, dir));
    // Something other than a file is named and read as no file.
    std::filesystem::create_directory(dir + "/DefensiveAI.ini");
    AIPersonality folder;
    EXPECT_TRUE(folder.bLoad(1, dir));
    ASSERT_EQ(folder.asProblems.size(), 1u);
    EXPECT_EQ(folder.asProblems[0], Path("DefensiveAI.ini") + ": not a file; every key takes its default");
    EXPECT_EQ(folder.iPatrolMax, 5);
}

// Out-of-range values: each is clamped or refused and named with its file.
TEST_F(PersonalityFiles, OutOfRangeValuesAreClampedAndNamedWithTheirFile) {
    vWrite("DefensiveAI.ini",
           "[AI]\niGuardMax=9\niPatrolRegroup=7\niPatrolMin=-3\niStrikeMin=4\niStrikeMax=2\n"
           "iTauntTime=abc\nfTauntFactor=nan\nfResearchPadding=1e300\niCargosFactor=99999999999\n"
           "aiDefaultFormation3=-1\naiDefaultFormation4=77\nafGroupAttackValue0=-1.0\nafGroupAttackValue1=-1.5\n"
           "aiRefit2=0.0\nStartManFile=..\\\\escape.txt\nMidManFile=sub/plan.txt\nAdvManFile=c:plan.txt\n"
           "EndManFile=absent.txt\nJobFile=job.txt\n");
    vWrite("job.txt", "0 1 0 2 0\n");
    AIPersonality p;
    ASSERT_TRUE(p.bLoad(1, dir));
    struct Case {
        const char* what;
        int value;
        int expected;
        const char* message;  // a part of its message, or null for none
    };
    const Case cases[] = {
        {"iGuardMax", p.iGuardMax, 5, "iGuardMax 9 is above 5"},
        {"iPatrolRegroup", p.iPatrolRegroup, 4, "iPatrolRegroup 7 is above 4"},
        {"iPatrolMin", p.iPatrolMin, 0, "iPatrolMin -3 is below 0"},
        {"iStrikeMax", p.iStrikeMax, 4, "iStrikeMax 2 is below iStrikeMin 4"},
        {"iResearchLevel", p.iResearchLevel, 5, nullptr},
        {"iTauntTime", p.iTauntTime, 0, "iTauntTime \"abc\" is no number"},
        {"iCargosFactor", p.iCargosFactor, 2147483647, "iCargosFactor 99999999999 is out of range"},
        {"aiDefaultFormation3", p.aiDefaultFormation[3], FORMATION_ARROW, nullptr},
        {"aiDefaultFormation4", p.aiDefaultFormation[4], FORMATION_X, "aiDefaultFormation4 77 names no formation"},
        {"aiRefit2", p.aiRefit[2], 0, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.what;
        if (c.message) {
            EXPECT_TRUE(bProblem(p, c.message)) << c.what;
        }
    }
    EXPECT_FLOAT_EQ(p.fTauntFactor, 0.1f);
    EXPECT_TRUE(bProblem(p, "fTauntFactor nan is no finite number"));
    EXPECT_FLOAT_EQ(p.fResearchPadding, 400.0f);
    EXPECT_FLOAT_EQ(p.afGroupAttackValue[0], -1.0f);
    EXPECT_FLOAT_EQ(p.afGroupAttackValue[1], -1.5f);
    // Plan names that leave the folder are refused; a missing file is not.
    EXPECT_TRUE(bProblem(p, "StartManFile \"..\\\\escape.txt\" is no plain file name"));
    EXPECT_TRUE(bProblem(p, "MidManFile \"sub/plan.txt\" is no plain file name"));
    EXPECT_TRUE(bProblem(p, "AdvManFile \"c:plan.txt\" is no plain file name"));
    EXPECT_FALSE(bProblem(p, "EndManFile"));
    // A short job file keeps its row and says where it ended.
    const float row0[5] = {0.0001f, 1.0f, 0.0001f, 2.0f, 0.0001f};
    for (int c = 0; c < 5; ++c) EXPECT_FLOAT_EQ(p.afJobWeights[0][c], row0[c]) << c;
    EXPECT_FLOAT_EQ(p.afJobWeights[1][0], 0.0001f);
    EXPECT_TRUE(bProblem(p, "job.txt: the job table ends after 5 of 115 weights"));
    // Every message begins with the file it is about.
    for (const std::string& s : p.asProblems)
        EXPECT_TRUE(s.rfind(Path("DefensiveAI.ini") + ": ", 0) == 0 || s.rfind(Path("job.txt") + ": ", 0) == 0) << s;
    EXPECT_EQ(iDataWarningCount(), 2);
}

// The plan files: numbers between blanks, tabs and line ends; a word that is
// no number stops the file with what came before kept; words after the plan
// are named.
TEST_F(PersonalityFiles, PlanFilesReadTheirNumbersAndStopAtTheFirstBadWord) {
    struct Case {
        const char* name;
        std::string text;
        int entriesRead;     // of the 52 counts
        int sharesRead;      // of the 7 role shares
        const char* message;
    };
    const Case cases[] = {
        {"whole", sManText(1), 52, 7, nullptr},
        {"short", "1 2 3", 3, 0, "the plan ends after 3 of 52 unit counts"},
        {"bad word", "1 2 x 4", 2, 0, "\"x\" is no whole number"},
        {"negative", "1 -2", 1, 0, "-2 is outside 0..1000000"},
        {"bad share", sManText(1).substr(0, sManText(1).size() - 4) + "inf\n", 52, 6, "\"inf\" is no finite number"},
        {"extra", sManText(1) + "8 9\n", 52, 7, "words after the 59 numbers"},
    };
    for (const Case& c : cases) {
        AIPersonality p;
        p.vReadManFile(c.text, 2, "plan.txt");
        for (int i = 0; i < kManPlanEntries; ++i)
            EXPECT_EQ(p.aiManPlan[2][i], i < c.entriesRead ? 1 + i : 0) << c.name << " " << i;
        for (int r = 0; r < kBuildRoles; ++r)
            EXPECT_FLOAT_EQ(p.afRolePlan[r][2], r < c.sharesRead ? 0.1f * static_cast<float>(r + 1) : 0.0f)
                << c.name << " " << r;
        for (int l : {0, 1, 3}) EXPECT_EQ(p.aiManPlan[l][0], 0) << c.name;
        if (c.message) {
            ASSERT_EQ(p.asProblems.size(), 1u) << c.name;
            EXPECT_NE(p.asProblems[0].find(c.message), std::string::npos) << c.name << ": " << p.asProblems[0];
            EXPECT_EQ(p.asProblems[0].rfind("plan.txt: ", 0), 0u) << c.name;
        } else {
            EXPECT_TRUE(p.asProblems.empty()) << c.name;
        }
    }
}

// What the writers write reads back as the same record, plan files
// included, and a writer refuses plan names that would leave the folder.
TEST_F(PersonalityFiles, WrittenFilesReadBackAsTheSameRecord) {
    AIPersonality a;
    a.bLoad(0, dir);  // defaults
    a.iGuardMin = 2;
    a.iGuardMax = 4;
    a.fCombatBuildPadding = 123.25f;
    a.afRetreatAtDamage[7] = 0.35f;
    a.aiDefaultFormation[2] = FORMATION_DIAMOND;
    a.afGroupAttackValue[5] = -1.5f;
    for (int l = 0; l < kManpowerLevels; ++l) {
        for (int i = 0; i < kManPlanEntries; ++i) a.aiManPlan[l][i] = (i * 7 + l) % 5;
        for (int r = 0; r < kBuildRoles; ++r) a.afRolePlan[r][l] = 0.01f * static_cast<float>(r + l);
    }
    for (int row = 0; row < kJobRows; ++row)
        for (int c = 0; c < kJobColumns; ++c) a.afJobWeights[row][c] = 0.5f + static_cast<float>(row * c);
    PersonalityPlanNames names;
    names.asManFile[0] = "exp_man_50.txt";
    names.sJobFile = "exp_job.txt";
    ASSERT_TRUE(a.bWriteIni(Path("ExpantionistAI.ini"), names));
    for (int l = 0; l < kManpowerLevels; ++l) ASSERT_TRUE(a.bWriteManFile(Path(names.asManFile[l]), l));
    ASSERT_TRUE(a.bWriteJobFile(Path(names.sJobFile)));
    AIPersonality b;
    ASSERT_TRUE(b.bLoad(2, dir));
    EXPECT_TRUE(b.asProblems.empty()) << b.asProblems.front();
    a.asProblems.clear();
    EXPECT_EQ(b.sIniText(names), a.sIniText(names));
    for (int l = 0; l < kManpowerLevels; ++l) EXPECT_EQ(b.sManFileText(l), a.sManFileText(l)) << l;
    EXPECT_EQ(b.sJobFileText(), a.sJobFileText());
    EXPECT_EQ(std::memcmp(b.aiManPlan, a.aiManPlan, sizeof a.aiManPlan), 0);
    EXPECT_EQ(std::memcmp(b.afJobWeights, a.afJobWeights, sizeof a.afJobWeights), 0);

    PersonalityPlanNames bad;
    bad.sJobFile = "..\\job.txt";
    EXPECT_FALSE(a.bWriteIni(Path("bad.ini"), bad));
    EXPECT_FALSE(std::filesystem::exists(Path("bad.ini")));
}

// The program's three records: read from their own files in type order; a
// new player takes the aggressive one and seeds its doctrine table from it.
TEST_F(PersonalityFiles, ANewPlayerIsAggressiveAndSeedsItsDoctrinesFromIt) {
    vWrite("AggressiveAI.ini", "[AI]\niPatrolMax=3\nafRetreatAtDamage4=0.25\naiRepairRange4=900\naiRefit4=2\n");
    vWrite("DefensiveAI.ini", "[AI]\niPatrolMax=4\n");
    ASSERT_TRUE(bCreateAIPersonalitiesFrom(dir));
    ASSERT_NE(prGetAIPersonality(0), nullptr);
    EXPECT_EQ(prGetAIPersonality(0)->iPatrolMax, 3);
    EXPECT_EQ(prGetAIPersonality(1)->iPatrolMax, 4);
    EXPECT_EQ(prGetAIPersonality(2)->iPatrolMax, 5);
    EXPECT_EQ(prGetAIPersonality(3), nullptr);
    cssPlayer player(0);
    EXPECT_EQ(player.prPersonality, prGetAIPersonality(0));
    EXPECT_EQ(player.iPlayerDoctrine, 0);
    EXPECT_FLOAT_EQ(player.afRetreatAtDamage[4], 0.25f);
    EXPECT_EQ(player.aiRepairRange[4], 900);
    EXPECT_EQ(player.aiRefit[4], 2);
    EXPECT_EQ(player.aiDefaultFormation[3], FORMATION_ARROW);
    EXPECT_FLOAT_EQ(player.afGroupAttackValue[0], -1.0f);
    vDestroyAIPersonalities();
    EXPECT_EQ(prGetAIPersonality(0), nullptr);
}

}  // namespace
