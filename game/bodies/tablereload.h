// What the bodies do when the game tables are read again while they exist:
// every body takes the new unit type of its old type's name (none when the
// new tables have no such type), gives up its components before the old
// types are freed, and builds them again from its model and new type once
// the new tables are in place. The program installs it.
#pragma once

#include "game/tables/tables.h"

class BodyTableReload final : public TableReloadHooks {
public:
    void vRepointUnitTypes(const UnitTypeRemap& remap) override;
    void vRecreateComponents() override;
};

// The one the program installs.
TableReloadHooks& Bodies_rTableReload();
