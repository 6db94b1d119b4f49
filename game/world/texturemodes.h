// The texture detail sets. Each texture folder is stored once per detail
// set, the set marked by one letter in front of the folder's name ("h" high,
// "m" medium, "l" low, "d" the only set of some folders); the "Video"
// texture-mode settings choose the set.
#pragma once

#include "game/shell/device/d3dtextr.h"

#include <string>

struct BigFileArchive;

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

// The game texture folder followed by a backslash: where every texture
// archive lies (the working folder while no folder is set).
std::string sTexturePath();
// The archive of a texture folder in the texture path: its letter, an
// underscore and the name, then ".res" unless the name has a '.' already.
// Empty for a name that is not a bare name (a folder part, "..", nothing),
// so no archive outside the texture folder is ever named.
std::string sTextureArchiveName(const char* folder);
// Opens the folder's archive (BIG1, through the one path resolver); null,
// noted in the trace, when it cannot be opened or the name is refused.
BigFileArchive* BuildTexturePath(const char* folder);

// The archives kept open while the shared objects or a saved game load: the
// model archive "pod.res" and the texture archives of these folders.
struct WorldKeptArchives {
    BigFileArchive* pModels = nullptr;
    BigFileArchive* pWorld = nullptr;
    BigFileArchive* pShared = nullptr;
    BigFileArchive* pVazod = nullptr;
    BigFileArchive* pZavuruzis = nullptr;
    BigFileArchive* pEffects = nullptr;
    BigFileArchive* pAliens = nullptr;
    BigFileArchive* pWeapons = nullptr;
    // Opened only for the world definition's new classes during a load.
    BigFileArchive* pPlanets = nullptr;
    BigFileArchive* pMoons = nullptr;
    BigFileArchive* pNebulas = nullptr;
};
extern WorldKeptArchives g_WorldArchives;
// While a saved game loads (bScenarioLoading): opens each kept archive not
// open yet, "pod.res" of the model folder first, then "world", "shared",
// "vazod", "zavuruzis", "effects", "aliens" and "weapons".
void vLoadWorldTextures();
// Before the world definition makes its first new class during a load
// (bScenarioLoading): opens each archive a class may take its model or
// textures from that is not open yet, "pod.res" of the model folder, then
// "world", "shared", "planets", "moons" and "nebulas"; the loader closes
// them with the others. Outside a load nothing is opened.
void World_vOpenDefinitionArchives();
// The world definition's hooks of the running game: its new classes open
// their archives while a load runs, and the star-field layers build the star
// object (installed at start-up).
void World_vInstallDefinitionHooks();
// Closes every kept archive that is open.
void vCloseWorldTextures();
// Closes the kept archives when it goes out of scope, on every road out of
// a load.
class WorldKeptArchivesScope {
public:
    WorldKeptArchivesScope() = default;
    ~WorldKeptArchivesScope() { vCloseWorldTextures(); }
    WorldKeptArchivesScope(const WorldKeptArchivesScope&) = delete;
    WorldKeptArchivesScope& operator=(const WorldKeptArchivesScope&) = delete;
};

// Switches the texture-id entries holding the old handle to the new one:
// in every state set of every level of every model of the world's model
// table, in the first level of each of their sub-object models for the
// meshes whose names begin with "ASS", and in every state set of every body
// of the list of all bodies (its model instance's and its own meshes'). The
// number of entries switched.
int vSetAllMeshStates(int oldTexture, int newTexture);
