#include "game/shell/standins.h"
// No texture table, fonts or logos yet.
void Textr_vCreateTable() {}
int Font_iLoadFonts() { return 0; }
void Font_vFreeFonts() {}
bool Logos_bLoadAll() { return false; }
void Logos_vFreeAll() {}

// No device materials or texture surfaces yet.
int CreateMaterials() { return 1; }
void FreeMaterials() {}
void Textr_vReleaseAllSurfaces() {}
