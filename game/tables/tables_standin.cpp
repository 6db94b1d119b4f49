#include "game/tables/tables_standin.h"
void LoadGameTables() {}
void vBuildTypePairTable() {}
