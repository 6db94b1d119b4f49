// Sample data: the interface archive with the bitmap font and a few interface
// textures, and the player logo archive.
#pragma once

#include <string>
#include <vector>

// Writes, under the data folder `dataRoot`: "textures\ui\Ingame_ui.res"
// (the glyph table "fontx.dat", the font bitmap "fontx.bmp" and the textures
// "uipanel.bmp" and "uiframe.bmp") and "textures\logos\logos.res" (the 20
// built-in logos "1.bmp" .. "20.bmp", 64 x 64 x 24 bits, 12342 bytes each).
// False when any file cannot be written.
bool GenUiAssets(const std::string& dataRoot);

// The parts, for tests and tools.
std::vector<unsigned char> GenFontTable();         // 4096 bytes
std::vector<unsigned char> GenFontBitmap();        // a 256 x 256 x 24 ".bmp" file
std::vector<unsigned char> GenLogoBitmap(int n);   // logo n (1..20), a 12342-byte ".bmp" file
// The cell of a glyph in the font bitmap (native height 16, advance 12).
constexpr int kGenFontCellWidth = 12;
constexpr int kGenFontCellHeight = 16;
