// The computer players' personalities: group sizes, research weights, build
// reserves, timings and per-role plans, read once at start-up from
// "AggressiveAI.ini", "DefensiveAI.ini" and "ExpantionistAI.ini" in the data
// folder and from the plan files they name, and never changed afterwards.
// The writers make the same files (the data generator and the tests use
// them).
//
// Reading is forgiving and bounded: a missing file or key takes its default,
// a missing plan file leaves its level zero, and every value the reader had
// to change (a clamp, a number that is no number, a plan file name that
// would leave the data folder, a short or overlong plan file) is noted in
// asProblems with the file it came from and said once per file as a data
// warning.
#pragma once

#include <string>
#include <vector>

constexpr int kPersonalityTypes = 3;  // 0 aggressive, 1 defensive, 2 expansionist
constexpr int kManpowerLevels = 4;
constexpr int kManPlanEntries = 52;   // unit type ids 49..97, research units, spy units, spare
constexpr int kManPlanFirstType = 49;
constexpr int kBuildRoles = 7;        // PATROL .. TAUNT
constexpr int kJobRows = 23;          // unit type ids 75..97
constexpr int kJobFirstType = 75;
constexpr int kJobColumns = 5;
constexpr int kPersonalityDoctrines = 10;
constexpr int kPlanFileMaxBytes = 64 * 1024;

// The plan files a personality names (the five keys' values).
struct PersonalityPlanNames {
    std::string asManFile[kManpowerLevels] = {"agr_man_50.txt", "agr_man_100.txt", "agr_man_150.txt",
                                              "agr_man_200.txt"};
    std::string sJobFile = "agr_job.txt";
};

struct AIPersonality {
    int iCargosFactor = 0;
    int iCargosPerBase = 0;
    float afRolePlan[kBuildRoles][kManpowerLevels] = {};
    int iPatrolRegroup = 0;
    int iPatrolMin = 0, iPatrolMax = 0;
    int iGuardRegroup = 0;
    int iGuardMin = 0, iGuardMax = 0;
    int iMainForceRegroup = 0;
    int iMainForceMin = 0, iMainForceMax = 0;
    int iStrikeRegroup = 0, iStrikeMin = 0, iStrikeMax = 0;
    int iArtilRegroup = 0, iArtilMin = 0, iArtilMax = 0;
    int iSaboteurRegroup = 0, iSaboteurMin = 0, iSaboteurMax = 0;
    float fKamikazefactor = 0.0f;
    float afRetreatAtDamage[kPersonalityDoctrines] = {};
    int aiRepairRange[kPersonalityDoctrines] = {};
    int aiRefit[kPersonalityDoctrines] = {};
    int aiDefaultFormation[kPersonalityDoctrines] = {};
    float afGroupAttackValue[kPersonalityDoctrines] = {};
    int iResearchLevel = 0;
    float fResearchCombatFactor = 0.0f;
    float fResearchSupportFactor = 0.0f;
    float fResearchCostFactor = 0.0f;
    float fResearchTimeFactor = 0.0f;
    float fResearchBonusFactor = 0.0f;
    float fPatrolCombatFactor = 0.0f, fPatrolSpeedFactor = 0.0f;
    float fGuardCombatFactor = 0.0f, fGuardSpeedFactor = 0.0f;
    float fAttackCombatFactor = 0.0f, fAttackSpeedFactor = 0.0f;
    float fCombatBuildPadding = 0.0f;
    float fResearchPadding = 0.0f;
    int iTauntTime = 0;
    float fTauntFactor = 0.0f;
    int aiManPlan[kManpowerLevels][kManPlanEntries] = {};
    float afJobWeights[kJobRows][kJobColumns] = {};
    float fMainForceActivationFactor = 0.0f;
    float fStartPatrolFactor = 0.0f;
    float fBasePatrolFactor = 0.0f;
    float fPatrolTrim = 0.0f;
    float fGatherDistance = 0.0f;
    int iDestructionProbeFactor = 0;
    int iDestructionProbeTime = 0;
    int iDestructionProbeActivation = 0;
    int iResourcesAdvancedSci = 0;
    float fJumpCallRange = 0.0f;

    // What the reader had to change, each line beginning with its file.
    std::vector<std::string> asProblems;

    // The file of a personality type in the data folder; "" outside 0..2.
    static std::string sFileName(int type);
    // Reads the type's file of the data folder ("%s\AggressiveAI.ini" ...)
    // and sets fGatherDistance to 5000. A group attack value of exactly -1
    // stays -1: it stands for the shared "attack_in_group" of the
    // simulation settings, taken where the value is read (so every peer of
    // a network game reads the same). False only for a type outside 0..2.
    bool bLoad(int type, const std::string& dataFolder);
    // What the reader gives a file without a single key and without plan
    // files: every key's default (after its clamp), empty plans, every job
    // weight the least one a file can give, and the gather distance of
    // bLoad. Personalities made in code (the tools' and the tests') start
    // from these.
    void vSetDefaults();
    // Every key of section "AI", then the five plan files, taken from the
    // ini's own folder.
    void vReadIni(const std::string& path);
    // The text of a manpower plan file (52 integers, then 7 floats) into
    // level `level`, and of the job file (23 rows of 5 floats, an exact 0
    // read as 0.0001). Reading stops at the first word that is no number;
    // what was read before stays. `file` names the file in the messages.
    void vReadManFile(const std::string& text, int level, const std::string& file);
    void vReadJobFile(const std::string& text, const std::string& file);

    // The writers: the ini with every key (the plan files under the given
    // names), one manpower level's plan file, and the job file. Each file is
    // written whole or not at all.
    bool bWriteIni(const std::string& path, const PersonalityPlanNames& names) const;
    bool bWriteManFile(const std::string& path, int level) const;
    bool bWriteJobFile(const std::string& path) const;
    // The texts the writers write.
    std::string sIniText(const PersonalityPlanNames& names) const;
    std::string sManFileText(int level) const;
    std::string sJobFileText() const;
};

// The built-in formation of a doctrine slot whose file value is -1.
int iDefaultPersonalityFormation(int doctrine);

// The three records, by type; null before bCreateAIPersonalities and after
// vDestroyAIPersonalities.
extern AIPersonality* aprAIPersonalities[kPersonalityTypes];
AIPersonality* prGetAIPersonality(int type);
// As bCreateAIPersonalities, from a given data folder (tests and tools).
bool bCreateAIPersonalitiesFrom(const std::string& dataFolder);
