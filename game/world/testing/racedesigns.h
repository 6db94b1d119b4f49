// The races' unit-type lists of the game tables (races 0 and 1) hold the
// given designs while the scope lives; the lists there before come back
// after. The designs themselves stay the caller's.
#pragma once

#include <vector>

#include "game/foundation/list.h"
#include "game/tables/tables.h"

class RaceDesignsScope {
public:
    explicit RaceDesignsScope(const std::vector<cssUnitType*>& designs) {
        for (int race = 0; race < 2; ++race) {
            m_SavedRaces[race] = g_GameTables.apUnitTypes[race];
            g_GameTables.apUnitTypes[race] = nullptr;
            for (cssUnitType* t : designs) new cssNode(g_GameTables.apUnitTypes[race], t, true);
        }
    }
    ~RaceDesignsScope() {
        for (int race = 0; race < 2; ++race) {
            for (cssNode* n = g_GameTables.apUnitTypes[race]; n; n = n->pNext) n->pData = nullptr;
            iDeleteNodeList(g_GameTables.apUnitTypes[race]);
            g_GameTables.apUnitTypes[race] = m_SavedRaces[race];
        }
    }
    RaceDesignsScope(const RaceDesignsScope&) = delete;
    RaceDesignsScope& operator=(const RaceDesignsScope&) = delete;

private:
    cssNode* m_SavedRaces[2] = {};
};
