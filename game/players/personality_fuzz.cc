// Fuzz target: the personality reader. The input becomes the personality
// file and also its first manpower plan file and its job file; whatever it
// holds, every clamp holds, every number is finite, and what the writers
// make of the record reads back as the same record.
#include "game/players/personality.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/foundation/datawarning.h"

namespace {

// Each run of the target reuses one scratch folder, made on the first call and removed at exit.
// The input is written there under three names and loaded into a record whose ranges are checked.
// That record is then written to the "out" subfolder and loaded again, and the two are compared. A
// broken rule ends in abort(), which the fuzzer reports as a crash.
const std::string& sScratchFolder() {
    static std::string folder = [] {
        char name[] = "/tmp/qel_personality_fuzz_XXXXXX";
        static std::string made = mkdtemp(name) ? name : "/tmp";
        // The handler captures nothing, as atexit needs a plain function pointer, so `made` has to
        // be static. Registering after `made` is built means the handler runs before its
        // destructor.
        std::atexit([] {
            for (const char* f : {"/AggressiveAI.ini", "/agr_man_50.txt", "/agr_job.txt", "/out/AggressiveAI.ini",
                                  "/out/agr_man_50.txt", "/out/agr_man_100.txt", "/out/agr_man_150.txt",
                                  "/out/agr_man_200.txt", "/out/agr_job.txt"})
                std::remove((made + f).c_str());
            // rmdir removes only empty folders, so the files go first, then "out", then its
            // parent. A new output file has to join the list above.
            rmdir((made + "/out").c_str());
            rmdir(made.c_str());
        });
        return made;
    }();
    return folder;
}

// Mode "wb" empties an existing file, so a shorter input keeps no tail of the previous one. Size 0
// leaves an empty file.
void vPut(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

bool bFinite(const float* v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = sScratchFolder();
    const std::string out = in + "/out";
    // From the second run on the folder already exists and the call fails harmlessly.
    mkdir(out.c_str(), 0700);
    vPut(in + "/AggressiveAI.ini", data, size);
    vPut(in + "/agr_man_50.txt", data, size);
    vPut(in + "/agr_job.txt", data, size);
    AIPersonality p;
    p.bLoad(0, in);
    vClearDataWarnings();
    const int groups[6][3] = {{p.iPatrolRegroup, p.iPatrolMin, p.iPatrolMax},
                              {p.iGuardRegroup, p.iGuardMin, p.iGuardMax},
                              {p.iMainForceRegroup, p.iMainForceMin, p.iMainForceMax},
                              {p.iStrikeRegroup, p.iStrikeMin, p.iStrikeMax},
                              {p.iArtilRegroup, p.iArtilMin, p.iArtilMax},
                              {p.iSaboteurRegroup, p.iSaboteurMin, p.iSaboteurMax}};
    // The order test matters apart from the ranges: a minimum of 4 with a maximum of 2 passes both
    // ranges, yet must not survive loading.
    for (const auto& g : groups)
        if (g[0] < 0 || g[0] > 4 || g[1] < 0 || g[1] > 5 || g[2] < g[1] || g[2] > 5) std::abort();
    if (p.iResearchLevel < 0 || p.iResearchLevel > 5) std::abort();
    // A file value of -1 must already have been replaced here by the slot's built-in formation.
    for (int d = 0; d < kPersonalityDoctrines; ++d)
        if (p.aiDefaultFormation[d] < 0 || p.aiDefaultFormation[d] >= 31) std::abort();
    // The comparison with 0 also catches -0.
    for (const auto& row : p.afJobWeights)
        for (float w : row)
            if (w == 0.0f || !std::isfinite(w)) std::abort();
    for (const auto& level : p.aiManPlan)
        for (int n : level)
            if (n < 0 || n > 1000000) std::abort();
    // The role plan's rows lie next to each other, so it is scanned as 7 * 4 = 28 floats.
    if (!bFinite(&p.afRolePlan[0][0], kBuildRoles * kManpowerLevels) ||
        !bFinite(p.afRetreatAtDamage, kPersonalityDoctrines) || !bFinite(p.afGroupAttackValue, kPersonalityDoctrines) ||
        !std::isfinite(p.fTauntFactor) || !std::isfinite(p.fResearchPadding) || !std::isfinite(p.fKamikazefactor))
        std::abort();

    const PersonalityPlanNames names;
    if (!p.bWriteIni(out + "/AggressiveAI.ini", names)) std::abort();
    for (int l = 0; l < kManpowerLevels; ++l)
        if (!p.bWriteManFile(out + "/" + names.asManFile[l], l)) std::abort();
    if (!p.bWriteJobFile(out + "/" + names.sJobFile)) std::abort();
    AIPersonality again;
    again.bLoad(0, out);
    vClearDataWarnings();
    // The first load may note problems, but values already clamped and written out must need no
    // further change.
    if (!again.asProblems.empty()) std::abort();
    if (again.sIniText(names) != p.sIniText(names) || again.sJobFileText() != p.sJobFileText()) std::abort();
    for (int l = 0; l < kManpowerLevels; ++l)
        if (again.sManFileText(l) != p.sManFileText(l)) std::abort();
    return 0;
}

// Each seed serves as all three files at once, so a plan text of 52 integers and 7 floats is also
// tried as an ini and a job file.
void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const char* texts[] = {
        "[AI]\r\niGuardMax=9\r\niPatrolRegroup=7\r\niStrikeMin=4\r\niStrikeMax=2\r\nfTauntFactor=nan\r\n"
        "aiDefaultFormation3=-1\r\naiDefaultFormation4=77\r\nafGroupAttackValue0=-1.0\r\n",
        "[ai]\nStartManFile=..\\escape.txt\nJobFile=agr_job.txt\niCargosFactor=99999999999\nfResearchPadding=1e300\n",
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 "
        "39 40 41 42 43 44 45 46 47 48 49 50 51 52 0.1 0.2 0.3 0.4 0.5 0.6 0.7\n",
        "0 1 0 2 0\r\n1e-45 -0 3.5 inf x\n",
        "[AI]\niPatrolMin=-3\niTauntTime=abc\nEndManFile=\"quoted.txt\"\nMidManFile=sub/plan.txt\n",
    };
    for (const char* t : texts) seeds.emplace_back(t, t + std::strlen(t));
}
