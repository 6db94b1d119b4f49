// Test support: a race's unit-type list made of the given types while the
// scope lives; the list it replaced comes back afterwards.
#pragma once

#include <initializer_list>

#include "game/foundation/list.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"

class UnitTypeListScope {
public:
    UnitTypeListScope(int race, std::initializer_list<cssUnitType*> types) : m_iRace(race), m_pOld(pGetUnitTypeList(race)) {
        for (cssUnitType* t : types) new cssNode(m_pList, t, true);
        vSetUnitTypeList(m_pList, race);
    }
    ~UnitTypeListScope() {
        vSetUnitTypeList(m_pOld, m_iRace);
        while (m_pList) {
            cssNode* next = m_pList->pNext;
            delete m_pList;
            m_pList = next;
        }
    }
    UnitTypeListScope(const UnitTypeListScope&) = delete;
    UnitTypeListScope& operator=(const UnitTypeListScope&) = delete;

private:
    int m_iRace;
    cssNode* m_pOld;
    cssNode* m_pList = nullptr;
};
