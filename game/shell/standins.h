// Stand-ins for shell services that later work builds for real: textures,
// fonts and player logos. Each group lives in its own source file and is
// replaced whole.
#pragma once

#include "platform/base/win32types.h"

// Textures, fonts, logos.
void Textr_vCreateTable();
int Font_iLoadFonts();
void Font_vFreeFonts();
bool Logos_bLoadAll();
void Logos_vFreeAll();
