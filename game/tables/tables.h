// Stand-in for the game data tables until they are built: start-up and the
// scene call these, and they do nothing yet.
#pragma once
void LoadGameTables();
void vBuildTypePairTable();
