#include "game/shell/standins.h"
// No texture table, fonts or logos yet.
void Textr_vCreateTable() {}
int Font_iLoadFonts() { return 0; }
void Font_vFreeFonts() {}
bool Logos_bLoadAll() { return false; }
void Logos_vFreeAll() {}

void Textr_vReleaseAllSurfaces() {}
