/*
 * Builds a player's research tree from plain item records: each record becomes a heap-allocated
 * node appended to one list, and a second pass then links the nodes.
 */
#include "tools/qel-lab/lab/labresearch.h"

#include <cstdio>

#include "game/tables/research.h"

cssNode* pLabResearchTree(const std::vector<LabResearchItem>& items, const std::vector<cssUnitType*>& designs) {
    cssNode* tree = nullptr;
    for (const LabResearchItem& it : items) {
        auto* n = new cssResearchNode();
        n->ID_RESEARCH = it.id;
        std::snprintf(n->acIntName, sizeof n->acIntName, "%s", it.name);
        std::snprintf(n->acName, sizeof n->acName, "%s", it.name);
        n->COST_RESEARCH = it.cost;
        n->TIME_RESEARCH = it.time;
        n->GROUP_RESEARCH = it.group;
        n->bResearched = it.done ? 1 : 0;
        n->aiPrevIds = it.prev;
        n->aiPrevCondIds = it.cond;
        // A missing condition counts as 0 and surplus ones are cut: prev {3, 7} with cond {1}
        // gives {1, 0}.
        n->aiPrevCondIds.resize(n->aiPrevIds.size(), 0);
        if (it.bonus >= 0) n->afBonus[it.bonus] = it.value;
        n->iAfterBonus = it.bonusClass;
        if (it.unlocks >= 0 && static_cast<size_t>(it.unlocks) < designs.size() && designs[static_cast<size_t>(it.unlocks)])
            n->apUnlocks.push_back(designs[static_cast<size_t>(it.unlocks)]);
        vAppendResearchNode(tree, n);
    }
    // Linking waits until the whole list stands, so an item may name a prerequisite listed after
    // it.
    vLinkResearchNodes(tree);
    return tree;
}
