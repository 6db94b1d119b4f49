/*
 * Builds a sample research tree for races 0 and 1, writes both as a compact file and as text, and
 * proves the result by loading it again. Fixed items come first, then items that each exercise a
 * research rule, then one unlock item per remaining design, so every framed design can be reached.
 * The trees point into the unit tables they were built from, which must therefore outlive them. A
 * spy report file is written and read back last, and only if the research passed.
 */
#include "tools/qeldatagen/gen_research.h"

#include "game/players/spyreports.h"
#include "game/tables/research.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "tools/qeldatagen/gen_tables.h"
#include "tools/qeldatagen/roster.h"

#include <cstdio>
#include <utility>

namespace {

struct SampleItem {
    int id;
    const char* intName;
    const char* name;
    const char* description;
    std::vector<int32_t> prev;
    float time, cost;
    int unlocks;  // 0 none, 1 the fighter, 2 the space port
};

// Prerequisites refer to items by id. Item 4 needs both 1 and 2, and the read-back in GenResearch
// relies on that: it expects two linked predecessors and one unlocked design there.
const SampleItem kItems[] = {
    {1, "HULL1", "Hull Plating", "Heavier plates on every hull.", {}, 60, 200, 0},
    {2, "FIGHTER", "Fighter Craft", "Small armed craft launched from the space port.", {}, 90, 300, 1},
    {3, "HULL2", "Advanced Hulls", "Layered plating that shrugs off particle fire.", {1}, 120, 500, 0},
    {4, "SPACEPORT", "Space Port", "A station that builds ships and takes in resources.", {1, 2}, 150, 800, 2},
};

// The items that show every rule of the research: ids, prerequisites (with
// their condition: 0 required, 1 alternative), group, cost and time.
struct RuleItem {
    int id;
    const char* intName;
    const char* name;
    const char* description;
    // The two lists run in parallel: cond[i] is the condition of prev[i], so they must have the
    // same length. Item 5 has {2, 3} with {1, 1}, which makes either one enough.
    std::vector<int32_t> prev, cond;
    int group;
    float time, cost;
};
const RuleItem kRuleItems[] = {
    // Either the fighter or the advanced hulls opens the shields.
    {5, "SHIELDS", "Shield Tuning", "Faster shield recharge for every ship.", {2, 3}, {1, 1}, 1, 80, 250},
    // Needs a fighter built or captured.
    {6, "SALVAGE", "Salvage Crews", "Debris harvesting, learned from a fighter in service.", {}, {}, 2, 60, 150},
    {7, "CREWS", "Crew Training", "More manpower for every task.", {1}, {0}, 5, 70, 300},
    {8, "PROTOTYPE", "Destroyer Prototype", "The first capital hull of the race.", {3}, {0}, 6, 200, 1200},
    {9, "TECH", "Recovered Technology", "A technology found among the ruins.", {}, {}, 4, 100, 400},
    // Completes by itself when the crews are trained.
    {10, "DRILLS", "Fleet Drills", "Building rate, free once the crews are trained.", {7}, {0}, 5, 10, 0},
};

// The first item id of the unlock items made for the other designs.
constexpr int kFirstDesignItem = 100;

// The fighter and the port of a race: the first and second rows of its table
// (the list holds them in reverse).
cssUnitType* rowOf(const cssGameTables& t, int race, int row) {
    // Table row 0 is the last node of the list. With 5 designs, row 0 is node 4 and row 1 is node
    // 3.
    const int n = iCountNodes(t.apUnitTypes[race]);
    cssNode* node = pGetNthNode(t.apUnitTypes[race], n - 1 - row);
    return node ? static_cast<cssUnitType*>(node->pData) : nullptr;
}

}  // namespace

// The caller owns the two lists and frees them with vFreeResearchList. The old values of trees are
// overwritten, not freed. Unlocks and needs are stored as plain pointers to the unit types of the
// given tables.
void BuildSampleResearch(const cssGameTables& tables, cssNode* trees[2]) {
    for (int race = 0; race < 2; ++race) {
        trees[race] = nullptr;
        for (const SampleItem& s : kItems) {
            cssResearchNode* n = new cssResearchNode();
            n->ID_RESEARCH = s.id;
            n->GROUP_RESEARCH = race;
            // The level does not count the depth of the chain: items 1 and 2 get level 1, items 3
            // and 4 get level 2.
            n->LEVEL_RESEARCH = s.prev.empty() ? 1 : 2;
            qel::copyText(n->acIntName, sizeof n->acIntName, s.intName);
            qel::copyText(n->acName, sizeof n->acName, s.name);
            qel::copyText(n->acDescription, sizeof n->acDescription, s.description);
            n->TIME_RESEARCH = s.time;
            n->COST_RESEARCH = s.cost;
            // Every item may be researched once its prerequisites are done.
            n->bResearchable = 1;
            n->aiPrevIds = s.prev;
            // One 0 for each prerequisite makes all of them required.
            n->aiPrevCondIds.assign(s.prev.size(), 0);
            n->iIcon = s.id;
            // Item 1 puts 0.1 into bonus slot 2 and item 3 puts 0.3 into slot 3; the other two
            // items carry no bonus.
            if (s.id == 1 || s.id == 3) n->afBonus[s.id == 1 ? 2 : 3] = 0.1f * float(s.id);
            if (s.unlocks)
                if (cssUnitType* u = rowOf(tables, race, s.unlocks - 1)) n->apUnlocks.push_back(u);
            vAppendResearchNode(trees[race], n);
        }
        cssUnitType* fighter = rowOf(tables, race, 0);
        for (const RuleItem& r : kRuleItems) {
            cssResearchNode* n = new cssResearchNode();
            n->ID_RESEARCH = r.id;
            n->GROUP_RESEARCH = r.group;
            qel::copyText(n->acIntName, sizeof n->acIntName, r.intName);
            qel::copyText(n->acName, sizeof n->acName, r.name);
            qel::copyText(n->acDescription, sizeof n->acDescription, r.description);
            n->TIME_RESEARCH = r.time;
            n->COST_RESEARCH = r.cost;
            n->aiPrevIds = r.prev;
            n->aiPrevCondIds = r.cond;
            n->iIcon = r.id;
            // These values are tied to bCheckSampleResearch, which looks the items up by id. Item
            // 6 must need one unit type, item 7 must put at least 1 into slot 21, and item 9 must
            // have a technology size of 0 or more. A change here has to be matched there.
            switch (r.id) {
                case 5: n->afBonus[0] = 0.2f; break;                        // all ships
                case 6:
                    n->afBonus[19] = 1.0f;
                    n->iAfterBonus = 11;                                    // cargos
                    if (fighter) n->apNeeds.push_back(fighter);
                    break;
                case 7: n->afBonus[21] = 5.0f; break;                       // manpower
                case 8: n->afBonus[3] = 0.15f; n->iAfterBonus = 10; break;  // capitals
                case 9: n->iTechSize = 0; n->iTechType = 1; n->afBonus[11] = 0.1f; n->iAfterBonus = 8; break;
                case 10: n->afBonus[24] = 1.25f; break;
                default: break;
            }
            vAppendResearchNode(trees[race], n);
        }
        // An unlock item for every other design of the race (the prototype
        // unlocks the destroyer).
        int id = kFirstDesignItem;
        const int rows = iCountNodes(tables.apUnitTypes[race]);
        // Rows 0 and 1 are left out because items 2 and 4 already unlock them.
        for (int row = 2; row < rows; ++row) {
            cssUnitType* u = rowOf(tables, race, row);
            if (!u || !u->pFrame) continue;
            cssResearchNode* n = nullptr;
            // The first destroyer in table order goes to item 8, whose unlock list is still empty
            // then. A further destroyer finds that list filled and gets an item of its own.
            if (u->pFrame->iSpecType == SAMPLE_DESTROYER && !pFindResearchNodeById(8, trees[race])->apUnlocks.size()) {
                n = pFindResearchNodeById(8, trees[race]);
            } else {
                n = new cssResearchNode();
                n->ID_RESEARCH = id++;
                n->GROUP_RESEARCH = race;
                n->LEVEL_RESEARCH = 2;
                char intName[64];
                std::snprintf(intName, sizeof intName, "DESIGN%d", n->ID_RESEARCH);
                qel::copyText(n->acIntName, sizeof n->acIntName, intName);
                qel::copyText(n->acName, sizeof n->acName, u->acName);
                qel::copyText(n->acDescription, sizeof n->acDescription, "Plans for this design.");
                n->TIME_RESEARCH = 100;
                // The cost grows with the table row: row 2 costs 320, row 3 costs 330.
                n->COST_RESEARCH = 300 + 10.0f * float(row);
                // Every design item depends on item 1 alone, as a required prerequisite.
                n->aiPrevIds = {1};
                n->aiPrevCondIds = {0};
                vAppendResearchNode(trees[race], n);
            }
            n->apUnlocks.push_back(u);
        }
        // Linking waits until the list is complete, so that each prerequisite id has its item to
        // be found.
        vLinkResearchNodes(trees[race]);
    }
}

// Returns false as soon as writing or reading back fails, and the spy reports are then not
// attempted. Files already written are left in place.
bool GenResearch(const std::string& dataRoot) {
    const std::string races = qel::fs::join(dataRoot, "races");
    const std::string rst = qel::fs::join(races, "default.rst");
    const std::string text = qel::fs::join(races, "restree.txt");
    cssGameTables tables;
    BuildSampleTables(tables);
    cssNode* trees[2] = {};
    BuildSampleResearch(tables, trees);
    const cssNode* out[2] = {trees[0], trees[1]};
    bool ok = bSaveResearchTreeFile(rst.c_str(), STREAM_COMPACT, out, 2) &&
              bWriteResearchTreeText(text.c_str(), trees[0], trees[1]);
    if (!ok) std::fprintf(stderr, "research: cannot write %s or %s\n", rst.c_str(), text.c_str());

    // Read back as the game does, against the same unit types.
    if (ok) {
        // The loaders take no tables argument, so the sample set is put in the global's place
        // while they run. From here to the second swap, the local variable holds the program's own
        // tables.
        std::swap(tables, g_GameTables);
        cssResearchTrees check;
        // Reports from earlier work are dropped first, because the check below takes a single
        // report as failure.
        vClearTableReports();
        ok = bLoadDefaultResearchFile(rst.c_str(), STREAM_COMPACT, check) && check.iCount == 2;
        // No result is taken from this call; trouble in the text file counts through
        // TableReports() further down.
        vReadResearchTreeFile(text.c_str(), check);
        for (int race = 0; ok && race < 2; ++race) {
            cssResearchNode* port = pFindResearchNodeById(4, check.apDefault[race]);
            // The item count must match the tree that was written. Item 4 then stands as the
            // sample for links, unlocks and names, as it has two prerequisites and one design.
            ok = iCountNodes(check.apDefault[race]) == iCountNodes(trees[race]) && port && port->apUnlocks.size() == 1 &&
                 port->apPrev.size() == 2 && std::string(port->acName) == "Space Port";
            std::string problem;
            if (ok && !bCheckSampleResearch(g_GameTables, race, check.apDefault[race], problem)) {
                std::fprintf(stderr, "research: race %d: %s\n", race, problem.c_str());
                ok = false;
            }
        }
        ok = ok && TableReports().empty();
        if (!ok) std::fprintf(stderr, "research: %s does not read back as written\n", rst.c_str());
        vFreeResearchTrees(check);
        // The global tables must be back in place before vFreeTableSet below, or that call would
        // free the program's own set and leave the sample set in the global.
        std::swap(tables, g_GameTables);
    }
    for (cssNode*& t : trees) vFreeResearchList(t);
    vFreeTableSet(tables);
    return ok && GenSpyReports(dataRoot);
}

// Checks that a tree shows each research rule and leaves no framed design locked. It stops at the
// first failure and puts the reason in problem, which stays untouched on success. The tree must
// already be linked, because the checks follow apPrev as well as the ids.
bool bCheckSampleResearch(const cssGameTables& tables, int race, cssNode* tree, std::string& problem) {
    auto item = [&](int id) { return pFindResearchNodeById(id, tree); };
    cssResearchNode* shields = item(5);
    cssResearchNode* salvage = item(6);
    cssResearchNode* crews = item(7);
    cssResearchNode* proto = item(8);
    cssResearchNode* tech = item(9);
    cssResearchNode* drills = item(10);
    cssResearchNode* fighter = pFindResearchNodeByName("Fighter Craft", tree);
    // A condition other than 0 marks the prerequisite as an alternative; testing the first entry
    // is enough to show the rule.
    if (!shields || shields->apPrev.size() != 2 || shields->aiPrevCondIds.empty() || shields->aiPrevCondIds[0] == 0)
        return problem = "no item with an alternative prerequisite", false;
    if (!salvage || salvage->apNeeds.size() != 1 || salvage->bNeedCondition != 0)
        return problem = "no item that needs a unit type", false;
    if (!crews || crews->afBonus[21] < 1.0f) return problem = "no item that adds manpower", false;
    // The unlock list is filled only when the race has a framed destroyer beyond its first two
    // rows, so a table without one fails here.
    if (!proto || proto->GROUP_RESEARCH < 6 || proto->apUnlocks.empty())
        return problem = "no prototype that unlocks a design", false;
    if (!tech || tech->iTechSize < 0 || tech->bTechFound) return problem = "no technology to be found", false;
    // The predecessor is compared as a pointer, so it must be the very node of this tree and not
    // just one with the same id.
    if (!drills || drills->COST_RESEARCH != 0.0f || drills->apPrev.size() != 1 || drills->apPrev[0] != crews)
        return problem = "no zero-cost successor", false;
    if (!fighter || fighter->apUnlocks.size() != 1 || !fighter->apUnlocks[0]->pFrame ||
        fighter->apUnlocks[0]->pFrame->iSpecType != SAMPLE_LIGHT_FIGHTER)
        return problem = "the fighter item does not unlock the light fighter", false;
    // Every framed design of the race is unlocked by some item a player may
    // research.
    for (cssNode* n = tables.apUnitTypes[race]; n; n = n->pNext) {
        const auto* u = static_cast<const cssUnitType*>(n->pData);
        // Designs without a frame get no unlock item from the builder, so none is asked for here.
        if (!u || !u->pFrame) continue;
        bool unlocked = false;
        for (cssNode* t = tree; t && !unlocked; t = t->pNext) {
            const auto* item = static_cast<cssResearchNode*>(t->pData);
            if (!item->bResearchable) continue;
            // Names are compared instead of pointers, so the check also holds for a tree whose
            // unlocks point into another copy of the tables.
            for (const cssUnitType* v : item->apUnlocks) unlocked = unlocked || std::string(v->acName) == u->acName;
        }
        if (!unlocked) return problem = std::string("no item unlocks ") + u->acName, false;
    }
    return true;
}

void BuildSampleSpyReports(cssSpyReports& r) {
    r.vClear();
    r.iPeriod = 50;
    // The chances rise with the index, from 0.3 to 0.93. The list must not have more entries than
    // kSpyChances, or it does not compile; fewer would leave zeros at the end.
    const float chances[kSpyChances] = {0.3f, 0.45f, 0.55f, 0.65f, 0.72f, 0.79f, 0.86f, 0.93f};
    for (int k = 0; k < kSpyChances; ++k) r.afChance[k] = chances[k];
    // List 0 is for weeks without a result and holds two wordings. From 1 on the lists pair up:
    // the odd one tells what our side learned or did, the next even one the same event from the
    // receiving side. List 9 is our sabotage of a rival, list 10 is a rival's sabotage of us.
    r.aTexts[0] = {"Our agents found nothing of note.", "The spies report a quiet week."};
    r.aTexts[1] = {"<PLAYER> (<RACE>) has reached level <RESEARCHLEVEL> in <RESEARCHFIELD>: <RESEARCHNAME>."};
    r.aTexts[2] = {"Enemy agents studied our <RESEARCHFIELD> research."};
    r.aTexts[3] = {"<PLAYER> has finished the prototype <PROTOTYPENAME>."};
    r.aTexts[4] = {"Spies of <PLAYER> saw our prototype <PROTOTYPENAME>."};
    r.aTexts[5] = {"The strongest ship of <PLAYER> is the <SHIPNAME>, a <CLASSNAME>."};
    r.aTexts[6] = {"<PLAYER> has seen our <SHIPNAME>."};
    r.aTexts[7] = {"Our agents shortened the research time of the <PROTOTYPENAME> of <PLAYER>."};
    r.aTexts[8] = {"Agents of <PLAYER> shortened the research time of our <PROTOTYPENAME>."};
    r.aTexts[9] = {"We destroyed the <PROTOTYPENAME> research of <PLAYER>."};
    r.aTexts[10] = {"Saboteurs of <PLAYER> destroyed our <PROTOTYPENAME> research."};
    r.aTexts[11] = {"Our agents killed <NUMBER> support units of <PLAYER>."};
    r.aTexts[12] = {"Agents of <PLAYER> killed <NUMBER> of our support units."};
    r.aTexts[13] = {"We caught <NUMBER> spies of <PLAYER>."};
    r.aTexts[14] = {"<PLAYER> caught <NUMBER> of our spies."};
    r.aTexts[15] = {"We stole <RESEARCHNAME> from <PLAYER>."};
    r.aTexts[16] = {"<PLAYER> stole our <RESEARCHNAME>."};
}

bool GenSpyReports(const std::string& dataRoot) {
    const std::string path = qel::fs::join(qel::fs::join(dataRoot, "races"), "spy.txt");
    cssSpyReports written;
    BuildSampleSpyReports(written);
    cssSpyReports read;
    // Reading starts only after a successful write, so a stale file from an earlier run cannot
    // pass for the new one.
    bool ok = written.bWriteFile(path.c_str()) && read.bLoadFile(path.c_str());
    ok = ok && read.iPeriod == written.iPeriod;
    // Each list must match in wording, number and order of its texts; the loop ends at the first
    // difference.
    for (int k = 0; ok && k < kSpyTextLists; ++k) ok = read.aTexts[k] == written.aTexts[k];
    if (!ok) std::fprintf(stderr, "research: %s is not written or does not read back as written\n", path.c_str());
    return ok;
}
