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
struct ItemSpec {
    int id;
    const char* name;
    float cost = 100.0f;
    float time = 10.0f;
    int group = 0;
    std::vector<int> prev = {};
    std::vector<int> cond = {};
};

inline cssResearchNode* pMakeItem(const ItemSpec& spec) {
    auto* item = new cssResearchNode();
    item->ID_RESEARCH = spec.id;
    std::snprintf(item->acIntName, sizeof item->acIntName, "%s", spec.name);
    std::snprintf(item->acName, sizeof item->acName, "The %s", spec.name);
    item->COST_RESEARCH = spec.cost;
    item->TIME_RESEARCH = spec.time;
    item->GROUP_RESEARCH = spec.group;
    item->aiPrevIds = spec.prev;
    item->aiPrevCondIds = spec.cond;
    if (item->aiPrevCondIds.size() < item->aiPrevIds.size()) item->aiPrevCondIds.resize(item->aiPrevIds.size(), 0);
    return item;
}

// A linked tree of the items, in order.
inline cssNode* pMakeTree(const std::vector<ItemSpec>& specs) {
    cssNode* tree = nullptr;
    for (const ItemSpec& spec : specs) vAppendResearchNode(tree, pMakeItem(spec));
    vLinkResearchNodes(tree);
    return tree;
}

inline void vGiveTree(cssPlayer& p, const std::vector<ItemSpec>& specs) {
    vFreeResearchList(p.prResearchTree);
    p.prCurrentResearch = nullptr;
    p.prResearchTree = pMakeTree(specs);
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
