#include "tools/qeldatagen/gen_research.h"

#include "game/tables/research.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "tools/qeldatagen/gen_tables.h"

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

const SampleItem kItems[] = {
    {1, "HULL1", "Hull Plating", "Heavier plates on every hull.", {}, 60, 200, 0},
    {2, "FIGHTER", "Fighter Craft", "Small armed craft launched from the space port.", {}, 90, 300, 1},
    {3, "HULL2", "Advanced Hulls", "Layered plating that shrugs off particle fire.", {1}, 120, 500, 0},
    {4, "SPACEPORT", "Space Port", "A station that builds ships and takes in resources.", {1, 2}, 150, 800, 2},
};

// The fighter and the port of a race: the first and second rows of its table
// (the list holds them in reverse).
cssUnitType* rowOf(const cssGameTables& t, int race, int row) {
    const int n = iCountNodes(t.apUnitTypes[race]);
    cssNode* node = pGetNthNode(t.apUnitTypes[race], n - 1 - row);
    return node ? static_cast<cssUnitType*>(node->pData) : nullptr;
}

}  // namespace

void BuildSampleResearch(const cssGameTables& tables, cssNode* trees[2]) {
    for (int race = 0; race < 2; ++race) {
        trees[race] = nullptr;
        for (const SampleItem& s : kItems) {
            cssResearchNode* n = new cssResearchNode();
            n->ID_RESEARCH = s.id;
            n->GROUP_RESEARCH = race;
            n->LEVEL_RESEARCH = s.prev.empty() ? 1 : 2;
            qel::copyText(n->acIntName, sizeof n->acIntName, s.intName);
            qel::copyText(n->acName, sizeof n->acName, s.name);
            qel::copyText(n->acDescription, sizeof n->acDescription, s.description);
            n->TIME_RESEARCH = s.time;
            n->COST_RESEARCH = s.cost;
            n->bResearchable = s.prev.empty() ? 1 : 0;
            n->aiPrevIds = s.prev;
            n->aiPrevCondIds.assign(s.prev.size(), 0);
            n->iIcon = s.id;
            if (s.id == 1 || s.id == 3) n->afBonus[s.id == 1 ? 2 : 3] = 0.1f * float(s.id);
            if (s.unlocks)
                if (cssUnitType* u = rowOf(tables, race, s.unlocks - 1)) n->apUnlocks.push_back(u);
            vAppendResearchNode(trees[race], n);
        }
        vLinkResearchNodes(trees[race]);
    }
}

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
        std::swap(tables, g_GameTables);
        cssResearchTrees check;
        vClearTableReports();
        ok = bLoadDefaultResearchFile(rst.c_str(), STREAM_COMPACT, check) && check.iCount == 2;
        vReadResearchTreeFile(text.c_str(), check);
        for (int race = 0; ok && race < 2; ++race) {
            cssResearchNode* port = pFindResearchNodeById(4, check.apDefault[race]);
            ok = iCountNodes(check.apDefault[race]) == iCountNodes(trees[race]) && port && port->apUnlocks.size() == 1 &&
                 port->apPrev.size() == 2 && std::string(port->acName) == "Space Port";
        }
        ok = ok && TableReports().empty();
        if (!ok) std::fprintf(stderr, "research: %s does not read back as written\n", rst.c_str());
        vFreeResearchTrees(check);
        std::swap(tables, g_GameTables);
    }
    for (cssNode*& t : trees) vFreeResearchList(t);
    vFreeTableSet(tables);
    return ok;
}
