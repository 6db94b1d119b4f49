/*
 * Builds three sample computer-player records from constant tables, writes them as ini, manpower
 * and job files, and checks such a folder by reading it back. SamplePersonality is the single
 * source: GenPersonalities writes what it returns, and bCheckPersonalities compares the files with
 * a fresh copy of it. The tables are all indexed by personality type 0..2, and most also by
 * manpower level 0..3. The check also ties the plans to the unit types named by PlayerNeeds, so a
 * change to that list can make a plan fail.
 */
#include "tools/qeldatagen/gen_personalities.h"

#include <cstdio>
#include <set>

#include "game/foundation/datawarning.h"
#include "game/tables/records.h"
#include "platform/fs/fs.h"
#include "tools/qeldatagen/gen_players.h"

namespace {

// Used by the report only; the order must match the personality type, 0 to 2, as in the tables
// below.
const char* const kKinds[kPersonalityTypes] = {"aggressive", "defensive", "expansionist"};
const char* const kPrefixes[kPersonalityTypes] = {"agr", "def", "exp"};

// Wanted units per manpower level 0..3 of one unit type.
struct PlanRow {
    // The plain unit type id; SamplePersonality subtracts kManPlanFirstType to find the plan
    // column.
    int iUnitType;
    int aiWanted[kManpowerLevels];
};

// The plans by personality: the roster's types only.
const std::vector<PlanRow>& PlanRows(int type) {
    static const std::vector<PlanRow> rows[kPersonalityTypes] = {
        {{SCIENCE_VESSEL, {1, 1, 1, 2}},
         {CARGO1, {2, 3, 3, 4}},
         {TROOP_TRANSPORT, {0, 0, 1, 1}},
         {GUN_PLATFORM, {0, 1, 1, 2}},
         {LIGHT_FIGHTER, {6, 10, 14, 18}},
         {HEAVY_FIGHTER, {2, 4, 6, 8}},
         {LIGHT_CARRIER2, {0, 0, 1, 1}},
         {DESTROYER, {0, 1, 2, 3}}},
        {{SCIENCE_VESSEL, {1, 1, 2, 2}},
         {CARGO1, {2, 3, 4, 4}},
         {TROOP_TRANSPORT, {0, 0, 0, 1}},
         {GUN_PLATFORM, {2, 4, 6, 8}},
         {LIGHT_FIGHTER, {4, 6, 8, 10}},
         {HEAVY_FIGHTER, {2, 3, 4, 6}},
         {LIGHT_CARRIER2, {0, 1, 1, 1}},
         {DESTROYER, {1, 1, 2, 3}}},
        {{SCIENCE_VESSEL, {1, 2, 2, 3}},
         {CARGO1, {5, 8, 11, 14}},
         {TROOP_TRANSPORT, {0, 0, 1, 1}},
         {GUN_PLATFORM, {1, 1, 2, 3}},
         {LIGHT_FIGHTER, {3, 5, 7, 9}},
         {HEAVY_FIGHTER, {1, 2, 3, 4}},
         {LIGHT_CARRIER2, {0, 1, 1, 2}},
         {DESTROYER, {0, 1, 1, 2}}},
    };
    // The index is not checked here: SamplePersonality turns away types outside 0..2 before it
    // asks.
    return rows[type];
}

// Research units, spy units per level.
const int kResearch[kPersonalityTypes][kManpowerLevels] = {{4, 6, 8, 10}, {4, 6, 8, 10}, {6, 8, 10, 12}};
const int kSpies[kPersonalityTypes][kManpowerLevels] = {{0, 1, 1, 2}, {0, 0, 1, 1}, {0, 1, 1, 1}};

// Role shares PATROL, GUARD, ATTACK, SABOTEUR, STRIKE, ARTIL, TAUNT (the same
// at every level).
const float kRoles[kPersonalityTypes][kBuildRoles] = {
    {0.15f, 0.10f, 0.50f, 0.05f, 0.10f, 0.05f, 0.05f},
    {0.25f, 0.45f, 0.15f, 0.0f, 0.05f, 0.10f, 0.0f},
    {0.30f, 0.25f, 0.30f, 0.0f, 0.05f, 0.10f, 0.0f},
};

// Job weights (patrol, guard, strike, artillery, attack/saboteur/taunt) of
// the roster's combat types.
struct JobRow {
    int iUnitType;
    float afWeight[kJobColumns];
};
const std::vector<JobRow>& JobRows(int type) {
    static const std::vector<JobRow> rows[kPersonalityTypes] = {
        {{LIGHT_FIGHTER, {1.0f, 0.5f, 1.5f, 0.0f, 2.0f}},
         {HEAVY_FIGHTER, {0.5f, 0.5f, 2.0f, 0.0f, 2.0f}},
         {LIGHT_CARRIER2, {0.5f, 1.0f, 0.0f, 0.5f, 1.0f}},
         {DESTROYER, {0.0f, 0.5f, 0.5f, 1.5f, 2.0f}}},
        {{LIGHT_FIGHTER, {1.5f, 2.0f, 0.5f, 0.0f, 0.5f}},
         {HEAVY_FIGHTER, {1.0f, 2.0f, 1.0f, 0.0f, 0.5f}},
         {LIGHT_CARRIER2, {0.5f, 2.0f, 0.0f, 0.5f, 0.5f}},
         {DESTROYER, {0.5f, 2.0f, 0.5f, 1.5f, 1.0f}}},
        {{LIGHT_FIGHTER, {2.0f, 1.0f, 0.5f, 0.0f, 1.0f}},
         {HEAVY_FIGHTER, {1.5f, 1.0f, 1.0f, 0.0f, 1.0f}},
         {LIGHT_CARRIER2, {1.0f, 1.0f, 0.0f, 0.5f, 1.0f}},
         {DESTROYER, {0.5f, 1.0f, 0.5f, 1.5f, 1.5f}}},
    };
    return rows[type];
}

// The unit types of 49..97 the roster has designs of.
std::set<int> RosterTypes() {
    // The set folds types that PlayerNeeds lists more than once, such as the mining plant. The
    // lower bound also drops the hero need, whose type is -1 for "any".
    std::set<int> types;
    for (const PlayerNeed& need : PlayerNeeds())
        if (need.unitType >= kManPlanFirstType && need.unitType < kManPlanFirstType + 49) types.insert(need.unitType);
    return types;
}

}  // namespace

// A type outside 0..2 yields a default-constructed record. Otherwise the record starts from the
// reader's own defaults, so a field not set below has the value the game would use for it.
AIPersonality SamplePersonality(int type) {
    AIPersonality p;
    if (type < 0 || type >= kPersonalityTypes) return p;
    // The defaults of an empty file, then what sets the personality apart.
    p.bLoad(type, "/nonexistent-personality-folder");
    // The folder does not exist on purpose, so what the load noted about it says nothing about the
    // sample and must not stay in the record.
    p.asProblems.clear();
    struct Groups {
        // Each pair is the minimum, then the maximum.
        int patrol[2], guard[2], main[2], strike[2];
        float combatPadding, researchPadding;
        int tauntTime;
    };
    const Groups g[kPersonalityTypes] = {
        {{2, 3}, {2, 3}, {3, 4}, {2, 3}, 200.0f, 150.0f, 3000},
        {{3, 5}, {4, 5}, {5, 5}, {3, 4}, 900.0f, 700.0f, 0},
        {{3, 4}, {3, 4}, {4, 5}, {3, 4}, 500.0f, 300.0f, 8000},
    };
    const Groups& s = g[type];
    p.iPatrolMin = s.patrol[0];
    p.iPatrolMax = s.patrol[1];
    p.iGuardMin = s.guard[0];
    p.iGuardMax = s.guard[1];
    p.iMainForceMin = s.main[0];
    p.iMainForceMax = s.main[1];
    p.iStrikeMin = s.strike[0];
    p.iStrikeMax = s.strike[1];
    p.fCombatBuildPadding = s.combatPadding;
    p.fResearchPadding = s.researchPadding;
    p.iTauntTime = s.tauntTime;
    p.fResearchCombatFactor = type == 0 ? 1.5f : 1.0f;
    p.fResearchSupportFactor = type == 2 ? 1.5f : 1.0f;
    for (int l = 0; l < kManpowerLevels; ++l) {
        for (const PlanRow& r : PlanRows(type)) p.aiManPlan[l][r.iUnitType - kManPlanFirstType] = r.aiWanted[l];
        // Columns 0 to 48 hold the unit types; the research units, the spy units and a zero follow
        // them in columns 49, 50 and 51.
        p.aiManPlan[l][49] = kResearch[type][l];
        p.aiManPlan[l][50] = kSpies[type][l];
        p.aiManPlan[l][51] = 0;
        // The role plan is indexed by role first and level second, the other way round from the
        // manpower plan. The seven shares of a personality add up to 1, for example 0.25 + 0.45 +
        // 0.15 + 0 + 0.05 + 0.10 + 0 for the defensive one.
        for (int k = 0; k < kBuildRoles; ++k) p.afRolePlan[k][l] = kRoles[type][k];
    }
    // Every weight starts at 0.0001, and a zero in JobRows is raised to the same value below.
    // bCheckPersonalities takes exactly this number as "no weight given", so the two have to
    // change together.
    for (auto& row : p.afJobWeights)
        for (float& w : row) w = 0.0001f;
    for (const JobRow& r : JobRows(type))
        for (int c = 0; c < kJobColumns; ++c)
            p.afJobWeights[r.iUnitType - kJobFirstType][c] = r.afWeight[c] == 0.0f ? 0.0001f : r.afWeight[c];
    return p;
}

// The names carry the prefix and the level's size: type 0 at level 0 gives "agr_man_50.txt", type
// 2 gives "exp_job.txt". A type outside 0..2 gives default-constructed names.
PersonalityPlanNames SamplePersonalityNames(int type) {
    PersonalityPlanNames n;
    if (type < 0 || type >= kPersonalityTypes) return n;
    const std::string prefix = kPrefixes[type];
    const char* sizes[kManpowerLevels] = {"50", "100", "150", "200"};
    for (int l = 0; l < kManpowerLevels; ++l) n.asManFile[l] = prefix + "_man_" + sizes[l] + ".txt";
    n.sJobFile = prefix + "_job.txt";
    return n;
}

// The ini is given the same names the plan files are then written under, so its references match.
// The first failed write ends the run, and the files written before it stay.
bool GenPersonalities(const std::string& dataRoot) {
    for (int type = 0; type < kPersonalityTypes; ++type) {
        const AIPersonality p = SamplePersonality(type);
        const PersonalityPlanNames n = SamplePersonalityNames(type);
        if (!p.bWriteIni(qel::fs::join(dataRoot, AIPersonality::sFileName(type)), n)) return false;
        for (int l = 0; l < kManpowerLevels; ++l)
            if (!p.bWriteManFile(qel::fs::join(dataRoot, n.asManFile[l]), l)) return false;
        if (!p.bWriteJobFile(qel::fs::join(dataRoot, n.sJobFile))) return false;
    }
    return true;
}

bool bCheckPersonalities(const std::string& dataRoot, std::vector<std::string>& problems, FILE* report) {
    // The caller's list may already hold problems, so the result depends on whether this call
    // added some.
    const size_t before = problems.size();
    const std::set<int> roster = RosterTypes();
    AIPersonality read[kPersonalityTypes];
    for (int type = 0; type < kPersonalityTypes; ++type) {
        AIPersonality& p = read[type];
        const std::string file = AIPersonality::sFileName(type);
        if (!qel::fs::exists(qel::fs::join(dataRoot, file))) {
            problems.push_back(file + ": missing");
            // The record stays default-constructed, so the comparisons after the loop still run on
            // it and may add messages of their own.
            continue;
        }
        p.bLoad(type, dataRoot);
        for (const std::string& s : p.asProblems) problems.push_back(s);
        const AIPersonality made = SamplePersonality(type);
        const PersonalityPlanNames names = SamplePersonalityNames(type);
        // Comparing the written forms covers every value the ini holds at once, including one that
        // the reader changed while loading.
        if (p.sIniText(names) != made.sIniText(names)) problems.push_back(file + ": reads back otherwise than made");
        for (int l = 0; l < kManpowerLevels; ++l) {
            if (p.sManFileText(l) != made.sManFileText(l))
                problems.push_back(names.asManFile[l] + ": reads back otherwise than made");
            // Stops at 49 because the research, spy and last columns are no unit types.
            for (int i = 0; i < 49; ++i)
                if (p.aiManPlan[l][i] != 0 && !roster.count(kManPlanFirstType + i))
                    problems.push_back(names.asManFile[l] + ": wants unit type " + std::to_string(kManPlanFirstType + i) +
                                       ", which the roster lacks");
        }
        for (int row = 0; row < kJobRows; ++row)
            for (float w : p.afJobWeights[row])
                if (w != 0.0001f && !roster.count(kJobFirstType + row)) {
                    problems.push_back(names.sJobFile + ": weighs unit type " + std::to_string(kJobFirstType + row) +
                                       ", which the roster lacks");
                    // One message per row is enough, however many of its columns carry a weight.
                    break;
                }
    }
    // The findings of the loads are already in the problem list, so the pending data warnings can
    // go.
    vClearDataWarnings();
    {
        const AIPersonality& a = read[0];
        const AIPersonality& d = read[1];
        const AIPersonality& e = read[2];
        auto need = [&problems](bool ok, const char* what) {
            if (!ok) problems.push_back(std::string("the personalities do not differ as they should: ") + what);
        };
        // With the sample values this is 3 < 5, 4 < 5 and 3 < 5.
        need(a.iPatrolMax < d.iPatrolMax && a.iMainForceMax < d.iMainForceMax && a.iGuardMax < d.iGuardMax,
             "the aggressive groups are the smallest");
        // With the sample values the combat padding runs 200 < 500 < 900, and the research padding
        // 150 < 700.
        need(a.fCombatBuildPadding < e.fCombatBuildPadding && e.fCombatBuildPadding < d.fCombatBuildPadding &&
                 a.fResearchPadding < d.fResearchPadding,
             "the aggressive reserve is the lowest, the defensive the highest");
        for (int l = 0; l < kManpowerLevels; ++l) {
            // Role 1 is GUARD and role 2 ATTACK, in the order of kRoles: 0.45 is above 0.10 and
            // 0.25, and above the defensive plan's own 0.15 for attack.
            need(d.afRolePlan[1][l] > a.afRolePlan[1][l] && d.afRolePlan[1][l] > e.afRolePlan[1][l] &&
                     d.afRolePlan[1][l] > d.afRolePlan[2][l],
                 "the defensive plan is guard-heavy");
            need(a.afRolePlan[2][l] > d.afRolePlan[2][l] && a.afRolePlan[2][l] > e.afRolePlan[2][l],
                 "the aggressive plan is attack-heavy");
            const int cargo = CARGO1 - kManPlanFirstType;
            // At level 0 this is 5 against 2 and 2, at level 3 it is 14 against 4 and 4. A failure
            // adds one message per level.
            need(e.aiManPlan[l][cargo] > a.aiManPlan[l][cargo] && e.aiManPlan[l][cargo] > d.aiManPlan[l][cargo],
                 "the expansionist plan is cargo-heavy");
        }
    }
    if (report)
        for (int type = 0; type < kPersonalityTypes; ++type)
            std::fprintf(report, "personality %s (%s): patrol %d-%d, guard %d-%d, main force %d-%d, padding %.0f/%.0f\n",
                         kKinds[type], AIPersonality::sFileName(type).c_str(), read[type].iPatrolMin,
                         read[type].iPatrolMax, read[type].iGuardMin, read[type].iGuardMax, read[type].iMainForceMin,
                         read[type].iMainForceMax, static_cast<double>(read[type].fCombatBuildPadding),
                         static_cast<double>(read[type].fResearchPadding));
    return problems.size() == before;
}
