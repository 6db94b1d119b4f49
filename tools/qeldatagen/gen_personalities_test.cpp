#include "tools/qeldatagen/gen_personalities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/tables/records.h"

namespace {

bool bHas(const std::vector<std::string>& problems, const std::string& part) {
    for (const std::string& p : problems)
        if (p.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

// The three files read back whole through the game's reader, and the check
// catches a plan that names a type the roster lacks, a refused plan name and
// personalities that no longer differ.
TEST(GenPersonalities, TheThreePersonalitiesReadBackAndDiffer) {
    char tmpl[] = "/tmp/qel_gen_personalitiesXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    ASSERT_TRUE(GenPersonalities(dir));
    std::vector<std::string> problems;
    EXPECT_TRUE(bCheckPersonalities(dir, problems, nullptr)) << (problems.empty() ? "" : problems.front());
    for (const char* name : {"AggressiveAI.ini", "DefensiveAI.ini", "ExpantionistAI.ini", "agr_man_50.txt",
                             "def_man_200.txt", "exp_job.txt"})
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + name)) << name;

    // The mixes: the expansionist wants the most cargo ships, the defensive
    // the most platforms, the aggressive the most fighters.
    const AIPersonality a = SamplePersonality(0), d = SamplePersonality(1), e = SamplePersonality(2);
    auto wanted = [](const AIPersonality& p, int type) { return p.aiManPlan[1][type - kManPlanFirstType]; };
    EXPECT_GT(wanted(e, CARGO1), wanted(a, CARGO1));
    EXPECT_GT(wanted(d, GUN_PLATFORM), wanted(e, GUN_PLATFORM));
    EXPECT_GT(wanted(a, LIGHT_FIGHTER), wanted(d, LIGHT_FIGHTER));

    struct Case {
        const char* name;
        const char* file;
        std::string text;
        const char* problem;
    };
    AIPersonality wrong = SamplePersonality(0);
    wrong.aiManPlan[0][80 - kManPlanFirstType] = 2;
    AIPersonality same = SamplePersonality(1);
    same.iGuardMax = 3;
    same.iPatrolMax = 3;
    const Case cases[] = {
        {"a type the roster lacks", "agr_man_50.txt", wrong.sManFileText(0), "wants unit type 80"},
        {"a plan name leaving the folder", "AggressiveAI.ini",
         "[AI]\nStartManFile=..\\agr_man_50.txt\n", "is no plain file name"},
        {"groups no longer apart", "DefensiveAI.ini", same.sIniText(SamplePersonalityNames(1)),
         "the aggressive groups are the smallest"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(GenPersonalities(dir));
        std::ofstream(dir + "/" + c.file, std::ios::trunc) << c.text;
        problems.clear();
        EXPECT_FALSE(bCheckPersonalities(dir, problems, nullptr)) << c.name;
        EXPECT_TRUE(bHas(problems, c.problem)) << c.name << ": " << (problems.empty() ? "" : problems.front());
    }
    std::filesystem::remove_all(dir);
}
