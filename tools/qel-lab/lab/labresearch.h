// The research trees the lab's scenarios give their players: items made in
// code, linked in the order given.
#pragma once

#include <cstdint>
#include <vector>

#include "game/foundation/list.h"

class cssUnitType;

// One item of a scenario's tree.
struct LabResearchItem {
    int id;
    const char* name;
    float cost, time;
    int group = 0;
    std::vector<int32_t> prev = {}, cond = {};
    int bonus = -1;  // the bonus index it gives (-1 none)
    float value = 0.0f;
    int bonusClass = 0;
    int unlocks = -1;  // the design it unlocks: an index into the tree's designs (-1 none)
    bool done = false;  // researched from the start
};

// The linked tree of the items; an item's design is designs[unlocks] (none
// when out of range or null).
cssNode* pLabResearchTree(const std::vector<LabResearchItem>& items, const std::vector<cssUnitType*>& designs);
