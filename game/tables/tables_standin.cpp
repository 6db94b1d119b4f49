/*
 * Gives both functions empty bodies, so calling them loads and builds nothing.
 */
#include "game/tables/tables.h"
void LoadGameTables() {}
void vBuildTypePairTable() {}
