// The texture detail sets. Each texture folder is stored once per detail
// set, the set marked by one letter in front of the folder's name ("h" high,
// "m" medium, "l" low, "d" the only set of some folders); the "Video"
// texture-mode settings choose the set.
#pragma once

#include "game/shell/device/d3dtextr.h"

// The folder's letter at column texture_mode (0..3) of the letter table.
char GetTextureLetterGlobal(const char* folder);
// The folder's letter at the column of its own per-folder setting.
char GetTextureLetterPerFolder(const char* folder);
// The first with texture_mode 0..3, the second with 4; any other value is
// reported as "Invalid Texture mode!" and the high set's letter answers.
// The "lod" folder answers '*' (it has no detail sets).
char GetTextureLetter(const char* folder);
// For an archive name whose base is a mode letter, an underscore and the
// name of a listed folder, replaces the mode letter in place by the letter
// the settings select; other names stay as they are.
void GetTextureFolderMode(char* archiveName);

// The texture table's rewriting of its archive names, installed at start-up.
class WorldTextureFolderModes : public TextureFolderModes {
public:
    void vApply(char* archiveName, size_t size) override;
};
void World_vInstallTextureFolderModes();
