#include "game/world/texturemodes.h"

#include <cstring>
#include <strings.h>

#include "game/foundation/big_file.h"
#include "game/foundation/installed.h"
#include "game/foundation/reference.h"
#include "game/foundation/qelerror.h"
#include "game/shell/config/settings.h"

namespace {

// The letter table's rows: the folders of a row, its letters at modes 0..3,
// and the per-folder setting whose value picks the column.
struct LetterRow {
    const char* folders[5];
    char letters[4];
    int VideoSettings::*setting;
};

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
constexpr LetterRow kOtherRow = {{}, {'h', 'h', 'h', 'h'}, &VideoSettings::texture_mode_units};

// Folder names compare without case over the length of the listed name;
// "lod" only as the whole name.
const LetterRow* pFindRow(const char* folder) {
    if (!folder) return nullptr;
    if (strcasecmp(folder, "lod") == 0) return &kLodRow;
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
    return cLetterAt(rRowOf(folder), 0);
}

void GetTextureFolderMode(char* archiveName) {
    if (!archiveName) return;
    char* base = archiveName;
    for (char* c = archiveName; *c; ++c)
        if (*c == '\\' || *c == '/') base = c + 1;
    if (!base[0] || base[1] != '_') return;
    const char* folder = base + 2;
    if (!pFindRow(folder)) return;
    const char letter = GetTextureLetter(folder);
    if (letter != '*') base[0] = letter;
}

void WorldTextureFolderModes::vApply(char* archiveName, size_t size) {
    if (archiveName && size > 0 && std::memchr(archiveName, '\0', size)) GetTextureFolderMode(archiveName);
}

void World_vInstallTextureFolderModes() {
    static WorldTextureFolderModes modes;
    qel::Installed<TextureFolderModes>::install(&modes);
}

std::string sTexturePath() { return g_Settings.units_art[0] ? std::string(g_Settings.units_art) + "\\" : std::string(); }

std::string sTextureArchiveName(const char* folder) {
    if (!folder || !*folder || std::strcmp(folder, ".") == 0 || std::strstr(folder, "..") ||
        std::strpbrk(folder, "\\/:"))
        return {};
    const char letter = GetTextureLetter(folder);
    std::string name = sTexturePath();
    name += letter;
    name += '_';
    name += folder;
    if (!std::strchr(folder, '.')) name += ".res";
    return name;
}

BigFileArchive* BuildTexturePath(const char* folder) {
    const std::string name = sTextureArchiveName(folder);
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

}  // namespace

void vLoadWorldTextures() {
    if (!bScenarioLoading) return;
    if (!g_WorldArchives.pModels) {
        const std::string models = std::string(g_Settings.models_directory) + "\\pod.res";
        g_WorldArchives.pModels = BigFile_Open(models.c_str());
        if (!g_WorldArchives.pModels)
            BigFile_vNameUnopened(models.c_str(), "model archive", "the saved game's models stay missing");
    }
    for (const KeptFolder& kept : kKeptFolders)
        if (!(g_WorldArchives.*kept.handle)) g_WorldArchives.*kept.handle = BuildTexturePath(kept.folder);
}

void vCloseWorldTextures() {
    if (g_WorldArchives.pModels) BigFile_Close(g_WorldArchives.pModels);
    g_WorldArchives.pModels = nullptr;
    for (const KeptFolder& kept : kKeptFolders) {
        if (g_WorldArchives.*kept.handle) BigFile_Close(g_WorldArchives.*kept.handle);
        g_WorldArchives.*kept.handle = nullptr;
    }
}
