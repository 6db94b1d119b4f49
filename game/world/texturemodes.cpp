/*
 * Chooses the detail letter of a texture folder from a table and the video settings, and uses it
 * to rewrite archive names in place or to build new ones. BuildTexturePath opens an archive under
 * such a name, and during a load the handles are kept in g_WorldArchives, where only null slots
 * are filled, until vCloseWorldTextures closes them. The last part stands apart from the archives:
 * vSetAllMeshStates walks models and bodies and replaces one texture handle by another in their
 * state sets.
 */
#include "game/world/texturemodes.h"

#include <cstring>
#include <strings.h>

#include <utility>

#include "game/bodies/body.h"
#include "game/foundation/big_file.h"
#include "game/foundation/installed.h"
#include "game/foundation/reference.h"
#include "game/foundation/qelerror.h"
#include "game/models/mesh.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/players/race.h"
#include "game/scene/states.h"
#include "game/scene/statesset.h"
#include "game/shell/config/settings.h"
#include "game/world/worlddefinition.h"
#include "game/world/worldscenery.h"

namespace {

// The letter table's rows: the folders of a row, its letters at modes 0..3,
// and the per-folder setting whose value picks the column.
struct LetterRow {
    // Slots a row does not use are null, and the search skips them.
    const char* folders[5];
    char letters[4];
    // A pointer to the member rather than a value, so the table stays constant while the setting
    // is read afresh at each lookup.
    int VideoSettings::*setting;
};

// The first row with a fitting name wins. No listed name begins with another one now; a new name
// that does must stand before the shorter one or it is never reached.
constexpr LetterRow kRows[] = {
    {{"shared", "vazod", "zavuruzis"}, {'h', 'm', 'm', 'm'}, &VideoSettings::texture_mode_units},
    {{"world"}, {'h', 'm', 'm', 'm'}, &VideoSettings::texture_mode_world},
    {{"explosions"}, {'h', 'm', 'm', 'm'}, &VideoSettings::texture_mode_explosions},
    {{"aliens"}, {'d', 'd', 'd', 'd'}, &VideoSettings::texture_mode_units},
    {{"planets", "moons"}, {'h', 'h', 'h', 'h'}, &VideoSettings::texture_mode_planets},
    {{"extra"}, {'h', 'h', 'h', 'h'}, &VideoSettings::texture_mode_extra},
    {{"nebulas"}, {'h', 'l', 'l', 'l'}, &VideoSettings::texture_mode_nebulas},
    {{"weapons"}, {'h', 'l', 'l', 'l'}, &VideoSettings::texture_mode_weapons},
    {{"effects"}, {'h', 'l', 'l', 'l'}, &VideoSettings::texture_mode_effects},
};
// "lod" holds no letter of a set; any other name has the high set.
constexpr LetterRow kLodRow = {{"lod"}, {'*', '*', '*', '*'}, &VideoSettings::texture_mode_LOD};
// The setting named here has no effect on the answer, since the four letters are the same.
constexpr LetterRow kOtherRow = {{}, {'h', 'h', 'h', 'h'}, &VideoSettings::texture_mode_units};

// Folder names compare without case over the length of the listed name;
// "lod" only as the whole name.
const LetterRow* pFindRow(const char* folder) {
    // A null folder ends up in kOtherRow through rRowOf and so gets 'h'.
    if (!folder) return nullptr;
    if (strcasecmp(folder, "lod") == 0) return &kLodRow;
    // Comparing only the listed name's length lets "World.res" find the "world" row, which
    // GetTextureFolderMode relies on because it passes names with their extension.
    for (const LetterRow& row : kRows)
        for (const char* listed : row.folders)
            if (listed && strncasecmp(folder, listed, std::strlen(listed)) == 0) return &row;
    return nullptr;
}

const LetterRow& rRowOf(const char* folder) {
    const LetterRow* row = pFindRow(folder);
    return row ? *row : kOtherRow;
}

// A column outside the table reads the high set's column.
char cLetterAt(const LetterRow& row, int column) { return column >= 0 && column <= 3 ? row.letters[column] : row.letters[0]; }

}  // namespace

// Mode 4 lies outside the four columns, so a direct call in that mode gets the letter of column 0;
// the switch to the per-folder settings happens in GetTextureLetter.
char GetTextureLetterGlobal(const char* folder) {
    return cLetterAt(rRowOf(folder), g_Settings.Video.texture_mode);
}

char GetTextureLetterPerFolder(const char* folder) {
    const LetterRow& row = rRowOf(folder);
    return cLetterAt(row, g_Settings.Video.*row.setting);
}

char GetTextureLetter(const char* folder) {
    const int mode = g_Settings.Video.texture_mode;
    if (mode >= 0 && mode <= 3) return GetTextureLetterGlobal(folder);
    if (mode == 4) return GetTextureLetterPerFolder(folder);
    FatalError("game\\World", __LINE__, ERR_MESSAGE, 0, "Invalid Texture mode!");
    // Reached only if FatalError returns; column 0 then keeps the result a letter of the folder's
    // own row, such as 'd' for "aliens".
    return cLetterAt(rRowOf(folder), 0);
}

// With texture_mode 2, "art\h_weapons.res" has its base at "h_weapons.res"; the folder part
// "weapons.res" finds the "weapons" row, whose column 2 is 'l', and the buffer becomes
// "art\l_weapons.res". One character replaces another, so the length never changes.
void GetTextureFolderMode(char* archiveName) {
    if (!archiveName) return;
    char* base = archiveName;
    for (char* c = archiveName; *c; ++c)
        if (*c == '\\' || *c == '/') base = c + 1;
    // The test of base[0] comes first so that base[1] is not read past the end when the name is
    // empty or ends in a separator.
    if (!base[0] || base[1] != '_') return;
    const char* folder = base + 2;
    // Asks pFindRow and not rRowOf: the fallback row would answer 'h' for an unlisted folder and
    // overwrite its first letter.
    if (!pFindRow(folder)) return;
    const char letter = GetTextureLetter(folder);
    if (letter != '*') base[0] = letter;
}

// GetTextureFolderMode scans up to the terminator, so a buffer with none within its size is left
// as it is.
void WorldTextureFolderModes::vApply(char* archiveName, size_t size) {
    if (archiveName && size > 0 && std::memchr(archiveName, '\0', size)) GetTextureFolderMode(archiveName);
}

void World_vInstallTextureFolderModes() {
    // Static, so the object still exists after this function returns and the installed pointer
    // stays valid.
    static WorldTextureFolderModes modes;
    qel::Installed<TextureFolderModes>::install(&modes);
}

std::string sTexturePath() { return g_Settings.units_art[0] ? std::string(g_Settings.units_art) + "\\" : std::string(); }

std::string sTextureArchiveName(const char* folder) {
    // The test for ".." looks anywhere in the name, so "a..b" is refused as well; the colon keeps
    // out drive prefixes.
    if (!folder || !*folder || std::strcmp(folder, ".") == 0 || std::strstr(folder, "..") ||
        std::strpbrk(folder, "\\/:"))
        return {};
    const char letter = GetTextureLetter(folder);
    std::string name = sTexturePath();
    name += letter;
    name += '_';
    name += folder;
    // At column 0, "world" becomes "h_world.res", while "world.dat" becomes "h_world.dat".
    if (!std::strchr(folder, '.')) name += ".res";
    return name;
}

BigFileArchive* BuildTexturePath(const char* folder) {
    const std::string name = sTextureArchiveName(folder);
    // Empty can only mean refused, because an accepted name holds at least its letter and the
    // underscore.
    if (name.empty()) {
        StuffOut("BuildTexturePath: refused the texture folder name \"%s\"",
                 BigFile_sPrintableName(folder ? folder : "").c_str());
        return nullptr;
    }
    // A texture archive that is not there goes to the trace only: the
    // texture table names each texture it then cannot find.
    BigFileArchive* archive = BigFile_Open(name.c_str());
    if (!archive) StuffOut("BuildTexturePath: cannot open %s", BigFile_sPrintableName(name.c_str()).c_str());
    return archive;
}

WorldKeptArchives g_WorldArchives;

namespace {

// Pairs a slot of g_WorldArchives with the folder that fills it, so the same tables can drive both
// opening and closing.
struct KeptFolder {
    BigFileArchive* WorldKeptArchives::*handle;
    const char* folder;
};
constexpr KeptFolder kKeptFolders[] = {
    {&WorldKeptArchives::pWorld, "world"},         {&WorldKeptArchives::pShared, "shared"},
    {&WorldKeptArchives::pVazod, "vazod"},         {&WorldKeptArchives::pZavuruzis, "zavuruzis"},
    {&WorldKeptArchives::pEffects, "effects"},     {&WorldKeptArchives::pAliens, "aliens"},
    {&WorldKeptArchives::pWeapons, "weapons"},
};

// The archives the world definition's classes come from.
constexpr KeptFolder kDefinitionFolders[] = {
    {&WorldKeptArchives::pWorld, "world"},     {&WorldKeptArchives::pShared, "shared"},
    {&WorldKeptArchives::pPlanets, "planets"}, {&WorldKeptArchives::pMoons, "moons"},
    {&WorldKeptArchives::pNebulas, "nebulas"},
};
// The definition folders that kKeptFolders lacks. vCloseWorldTextures goes through these two
// tables, so a folder added to kDefinitionFolders must also be in one of them or its archive stays
// open.
constexpr KeptFolder kExtraFolders[] = {
    {&WorldKeptArchives::pPlanets, "planets"},
    {&WorldKeptArchives::pMoons, "moons"},
    {&WorldKeptArchives::pNebulas, "nebulas"},
};

void vOpenKeptModels() {
    // A failed open leaves the slot null, so the next call tries again and reports again.
    if (g_WorldArchives.pModels) return;
    const std::string models = std::string(g_Settings.models_directory) + "\\pod.res";
    g_WorldArchives.pModels = BigFile_Open(models.c_str());
    if (!g_WorldArchives.pModels)
        BigFile_vNameUnopened(models.c_str(), "model archive", "the saved game's models stay missing");
}

template <size_t N>
void vOpenKept(const KeptFolder (&folders)[N]) {
    // Slots already filled are passed over, which lets the two opening functions share "world" and
    // "shared" in either order without opening them twice.
    for (const KeptFolder& kept : folders)
        if (!(g_WorldArchives.*kept.handle)) g_WorldArchives.*kept.handle = BuildTexturePath(kept.folder);
}

template <size_t N>
void vCloseKept(const KeptFolder (&folders)[N]) {
    for (const KeptFolder& kept : folders) {
        if (g_WorldArchives.*kept.handle) BigFile_Close(g_WorldArchives.*kept.handle);
        // Cleared so that a second close does nothing and a later load opens the archive again.
        g_WorldArchives.*kept.handle = nullptr;
    }
}

}  // namespace

void vLoadWorldTextures() {
    if (!bScenarioLoading) return;
    vOpenKeptModels();
    vOpenKept(kKeptFolders);
}

void World_vOpenDefinitionArchives() {
    if (!bScenarioLoading) return;
    vOpenKeptModels();
    vOpenKept(kDefinitionFolders);
}

void World_vInstallDefinitionHooks() {
    WorldDefinitionHooks hooks;
    hooks.clearScenery = World_vClearSceneryPlacements;
    hooks.beforeNewClass = World_vOpenDefinitionArchives;
    hooks.makeStar = World_pBuildStarObject;
    WorldDef_vSetHooks(std::move(hooks));
}

// Also runs from the destructor of WorldKeptArchivesScope, possibly with nothing open, so each
// handle is tested before it is closed.
void vCloseWorldTextures() {
    if (g_WorldArchives.pModels) BigFile_Close(g_WorldArchives.pModels);
    g_WorldArchives.pModels = nullptr;
    vCloseKept(kKeptFolders);
    vCloseKept(kExtraFolders);
}

namespace {

// The set's own texture-id entries and its owners' that hold the old handle.
int iSwitchTextureId(cssStatesSet* states, int oldTexture, int newTexture) {
    int switched = 0;
    for (cssStatesSet* set = states; set;) {
        for (TextureStageEntry** p = set->ppTextureStageStates; p && *p; ++p)
            if ((*p)->iState == D3DTSS_QELTEXTUREID &&
                static_cast<intptr_t>((*p)->uValue) == static_cast<intptr_t>(oldTexture)) {
                (*p)->uValue = static_cast<StateValue>(static_cast<intptr_t>(newTexture));
                // A set shared by several meshes or bodies no longer holds the old handle when it
                // is met again, so its entries count once, provided the two handles differ.
                ++switched;
            }
        cssStatesSet* owner = set->pOwner;
        // A set may name itself as its owner; without this test the loop would not end.
        if (owner == set) break;
        set = owner;
    }
    return switched;
}

// The prefix limits the meshes only, with case respected; the level's own set is switched whatever
// the prefix, and a null prefix takes in each mesh of the level.
int iSwitchLevel(const cssModelLevel* level, const char* prefix, int oldTexture, int newTexture) {
    if (!level) return 0;
    int switched = iSwitchTextureId(level->pStates, oldTexture, newTexture);
    for (const cssMesh* mesh : level->meshes)
        if (mesh && (!prefix || std::strncmp(mesh->acName, prefix, std::strlen(prefix)) == 0))
            switched += iSwitchTextureId(mesh->pStates, oldTexture, newTexture);
    return switched;
}

// Does not go down into pChildren; vSetAllMeshStates handles the children itself, under a narrower
// rule.
int iSwitchObject(const cssObject* object, int oldTexture, int newTexture) {
    if (!object) return 0;
    int switched = iSwitchTextureId(object->pStates, oldTexture, newTexture);
    for (int m = 0; m < object->iModels(); ++m)
        if (const cssModel* model = object->pGetModel(m)) {
            switched += iSwitchTextureId(model->pStates, oldTexture, newTexture);
            for (const cssModelLevel* level : model->levels) switched += iSwitchLevel(level, nullptr, oldTexture, newTexture);
        }
    return switched;
}

}  // namespace

int vSetAllMeshStates(int oldTexture, int newTexture) {
    int switched = 0;
    for (const cssObject* object : g_ModelTables.aprModels.apr) {
        // The first empty slot ends the walk, so the model table has to be filled from the front
        // without gaps.
        if (!object) break;
        switched += iSwitchObject(object, oldTexture, newTexture);
        if (object->pChildren)
            for (const std::unique_ptr<cssObject>& child : *object->pChildren)
                if (child && child->pGetModel(0))
                    switched += iSwitchLevel(child->pGetModel(0)->pGetLevel(0), "ASS", oldTexture, newTexture);
    }
    // A body's model instance has state sets of its own to visit, apart from those of the model
    // table; transforms without a body are skipped.
    for (const cssBodyTransform* body : cssBodyTransform::AllBodyTransforms()) {
        const cssBody* withModel = body ? body->pBodyOrNull() : nullptr;
        if (!withModel) continue;
        if (withModel->pInstance) switched += iSwitchObject(withModel->pInstance.get(), oldTexture, newTexture);
        // The meshes the body carries of its own (made in place, not read).
        for (const cssMesh* mesh : withModel->meshes)
            if (mesh) switched += iSwitchTextureId(mesh->pStates, oldTexture, newTexture);
    }
    return switched;
}
