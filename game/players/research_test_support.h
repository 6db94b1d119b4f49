// Research trees for the players' tests: items made in code, a world of
// players whose research hooks are the players' own, and unit types.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/players/playerworld_test_support.h"
#include "game/players/research.h"

// The players' own research answers, with the tick, the events and the fade
// a test sets.
class ResearchServices : public RecordingPlayerServices {
public:
    bool bFade = false;
    bool bProfile = false;
    bool bCancelResearch(cssPlayer& p, int owner) override { return p.bCancelResearch(owner); }
    void vCompleteResearch(cssPlayer& p, cssResearchNode* node) override { p.vCompleteResearch(node); }
    bool bCanBuildDesign(cssPlayer& p, cssUnitType* type) override { return p.bCanBuildDesign(type); }
    void vSpyTick(cssPlayer& p) override { PlayerServices::vSpyTick(p); }
    void vAdvanceResearch(cssPlayer& p) override { p.bUpdateResearch(); }
    bool bIsFadeActive() override { return bFade; }
    bool bProfileCurrent() override { return bProfile; }
    int iEvents(int event, int player) const {
        int n = 0;
        for (const auto& e : postedEvents) n += e[0] == event && e[1] == player;
        return n;
    }
};

// One item of a tree made in code.
struct TreeItem {
    int id;
    const char* name;
    float cost = 100.0f;
    float time = 10.0f;
    int group = 0;
    std::vector<int> prev = {};
    std::vector<int> cond = {};
};

inline cssResearchNode* pMakeItem(const TreeItem& row) {
    auto* item = new cssResearchNode();
    item->ID_RESEARCH = row.id;
    std::snprintf(item->acIntName, sizeof item->acIntName, "%s", row.name);
    std::snprintf(item->acName, sizeof item->acName, "The %s", row.name);
    item->COST_RESEARCH = row.cost;
    item->TIME_RESEARCH = row.time;
    item->GROUP_RESEARCH = row.group;
    item->aiPrevIds = row.prev;
    item->aiPrevCondIds = row.cond;
    if (item->aiPrevCondIds.size() < item->aiPrevIds.size()) item->aiPrevCondIds.resize(item->aiPrevIds.size(), 0);
    return item;
}

// A linked tree of the items, in order.
inline cssNode* pMakeTree(const std::vector<TreeItem>& rows) {
    cssNode* tree = nullptr;
    for (const TreeItem& row : rows) vAppendResearchNode(tree, pMakeItem(row));
    vLinkResearchNodes(tree);
    return tree;
}

inline void vGiveTree(cssPlayer& p, const std::vector<TreeItem>& rows) {
    vFreeResearchList(p.prResearchTree);
    p.prCurrentResearch = nullptr;
    p.prResearchTree = pMakeTree(rows);
    p.vResearchChanged();
}

// A player world whose research hooks are the players' own.
class ResearchWorld : public PlayerWorld {
protected:
    ResearchServices research;
    qel::Installed<PlayerServices>::Scope researchScope{&research};
    SimulationSettings savedSimulation = g_Simulation;
    ResearchOptions savedOptions = g_ResearchOptions;
    int32_t savedRandom = GameRandomState;

    ~ResearchWorld() override {
        g_Simulation = savedSimulation;
        g_ResearchOptions = savedOptions;
        GameRandomState = savedRandom;
    }
    cssResearchNode* Item(cssPlayer& p, int id) { return p.prFindResearch(id); }
};
