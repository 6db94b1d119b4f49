// The world definition file ("world.ini", and the ".ini" member of every
// scenario and saved game): which models the scenery of a world is made of
// and how the named materials are coloured. Fog, dust, sun, planet, moon,
// asteroid and mist classes (a model and a scale each), the star-field
// layers, the textures that planets may wear and the colours of the forty
// named materials of the preset catalogue.
//
// The file is a private-profile ini file:
//   [Material]       MaterialDefault ... MaterialBase1 = "DIFFUSE_OBJ r g b
//                    AMBIENT_OBJ r g b SPECULAR_OBJ r g b EMISSIVE_OBJ r g b"
//   [Fog] [Dust] [Planet] [Moon] [Asteroid]
//                    <Prefix>N = "NAME_OBJ model.pod SCALE_OBJ x y z"
//   [Sun] [Mist]     <Prefix>N = "NAME_OBJ GENERATED|model TEX_OBJ tex SCALE_OBJ x y z"
//   [PlanetTexture]  PlanetTexture0..31, CustomTexture0..3 = texture file or empty
//   [Starfield]      StarfieldN = "TEX_OBJ tex OBJ_FACTOR f ... OBJ_MAXPITCH f"
// Numbered keys run from 0 up to the first missing or empty one. Keywords of
// a value are found by search (their order does not matter); a missing
// keyword reads as 0. Names of sections and keys match without regard to case.
//
// Reading is done in two steps: the file is parsed into a WorldDefinition
// (checked whole: a damaged file is refused with a message naming the file
// and the line, and nothing of it is used), and only then applied to the
// class tables of the world scene, which keep every class whose model and
// scale did not change.
#pragma once

#include "platform/math/d3dtypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class cssObject;

// --- the sections ------------------------------------------------------------------

enum WorldClassSection {
    WORLD_FOG,
    WORLD_DUST,
    WORLD_SUN,
    WORLD_PLANET,
    WORLD_MOON,
    WORLD_ASTEROID,
    WORLD_MIST,
    WORLD_CLASS_SECTIONS
};

struct WorldClassSectionInfo {
    const char* pcSection;      // "[Fog]" without the brackets
    const char* pcKeyPrefix;    // what the reader looks up: "Fog0", "Fog1", ...
    const char* pcWriterPrefix; // what the writer spells ("ASTEROID" for asteroids)
    int iCapacity;              // slots of the class table (the end slot not counted)
    const char* pcStates;       // the preset whose material new classes get
    bool bTextured;             // "[Sun]" and "[Mist]": GENERATED or a model, with TEX_OBJ
};
const WorldClassSectionInfo& WorldDef_rSection(int section);

constexpr int kWorldMaterialCount = 40;
constexpr int kWorldPlanetTextures = 32;
constexpr int kWorldCustomTextures = 4;
constexpr int kWorldMaxClasses = 128;           // the list of all world object classes
constexpr int kWorldMaxSectionKeys = 1024;      // the profile reader's list of one section
constexpr int kWorldValueMax = 255;             // characters of one value
constexpr int kWorldTextureNameMax = 63;        // characters of a planet or custom texture name
constexpr int kWorldModelNameMax = 31;          // characters of a model name (without ".pod")
constexpr int kWorldClassTextureMax = 79;       // characters of a sun's or mist's texture name
constexpr int kWorldStarTextureMax = 255;       // characters of a star-field texture name

// "MaterialDefault", "MaterialAsteroid", ... "MaterialBase1", in file order.
const char* WorldDef_pcMaterialKey(int index);

// --- the file's contents -----------------------------------------------------------

struct WorldMaterialColours {
    bool bPresent = false;  // the key was there and not empty
    float afDiffuse[3] = {};
    float afAmbient[3] = {};
    float afSpecular[3] = {};
    float afEmissive[3] = {};
};

// One numbered key of a class section.
struct WorldClassEntry {
    std::string sModel;    // the text after NAME_OBJ ("GENERATED" for a generated sun or mist)
    std::string sTexture;  // the text after TEX_OBJ (suns and mists; "" elsewhere)
    D3DVECTOR rScale{0, 0, 0};
    bool bGenerated() const;
};

// One star-field layer, fields in the order the scene keeps them.
struct WorldStarfieldRecord {
    std::string sTexture;
    float fFactor = 0, fDistance = 0, fYaw = 0, fMinYaw = 0, fMaxYaw = 0, fPitch = 0, fMinPitch = 0, fMaxPitch = 0;
    int32_t iFrames = 0, iRows = 0;
    float fSpeed = 0;
    int32_t bFixedDirection = 0;  // 0 after reading
    int32_t iFlare = 0, iCameraAnimation = 0, iRandomStart = 0, iLightning = 0;
    float fMinRun = 0, fMaxRun = 0, fMinNoRun = 0, fMaxNoRun = 0;
};

struct WorldDefinition {
    WorldMaterialColours aMaterials[kWorldMaterialCount];
    std::vector<WorldClassEntry> aClasses[WORLD_CLASS_SECTIONS];
    std::string asPlanetTextures[kWorldPlanetTextures];
    std::string asCustomTextures[kWorldCustomTextures];
    std::vector<WorldStarfieldRecord> aStarfields;
    // Whether "[Mist]" gave its first key (without, the reader's user adds
    // the default mist "ARNG" with "ring1.bmp").
    bool bHasMist() const { return !aClasses[WORLD_MIST].empty(); }
};

// Parses the text of a world definition file. False, with `error` naming
// `fileName` and the line, for a damaged file: an over-long line, name or
// value, a malformed line, too many sections or keys, an entry beyond its
// table, a bad number, a model or texture name that is no plain file name.
// `out` is only written on success.
bool WorldDef_bParseText(const char* text, size_t size, const char* fileName, WorldDefinition& out,
                         std::string& error);
// The same for a file (bounded read; names through the case-insensitive
// resolver). A missing file is an error too.
bool WorldDef_bReadFile(const char* path, WorldDefinition& out, std::string& error);

// The text the writer makes: every section in order, keys spelled as the
// game writes them; parsing it gives back the same definition.
std::string WorldDef_sWriteText(const WorldDefinition& def);
// Writes the text to a temporary name and renames it into place; false (with
// `error`) when it cannot, or when a name would break the file's structure.
bool WorldDef_bWriteFile(const char* path, const WorldDefinition& def, std::string& error);

// --- the class tables of the world scene -------------------------------------------

struct WorldClassTable {
    std::vector<cssObject*> apr;  // capacity + 1 slots; the slot after the last class is null
    int iCount = 0;
    std::vector<std::string> asTextures;  // per slot: the texture a sun or mist was made with
    std::vector<std::string> asModels;    // per slot: the model file it was made from, or "GENERATED"
};

struct WorldObjectClasses {
    WorldClassTable aTables[WORLD_CLASS_SECTIONS];
    std::vector<cssObject*> aprAll;  // every class, in table order (owns them)
    int iAllCount = 0;
    std::vector<WorldStarfieldRecord> aStarfields;
    cssObject* pStar = nullptr;
    int aiPlanetTextures[kWorldPlanetTextures] = {};  // texture table handles, 0 for none
    int aiCustomTextures[kWorldCustomTextures] = {};
    // The texture names behind the handles (what the writer writes).
    std::string asPlanetTextures[kWorldPlanetTextures];
    std::string asCustomTextures[kWorldCustomTextures];
};
extern WorldObjectClasses g_WorldObjectClasses;

// What loading does that belongs to others, installed by the world: making a
// class (the default loads the model, or builds the generated "SUN"/"ARNG"),
// the scenery placement lists, and the step before the first new class of a scenario load (opening the
// model and texture archives).
// Before a load changes anything, `clearScenery` empties the scenery
// placement lists (the world's; nothing without it).
struct WorldDefinitionHooks {
    std::function<void()> clearScenery;
    std::function<cssObject*(int section, const WorldClassEntry& entry, const D3DVECTOR& scale)> makeClass;
    std::function<void()> beforeNewClass;
    // Builds the star object from the star-field layers (none without it).
    std::function<cssObject*(const std::vector<WorldStarfieldRecord>& layers)> makeStar;
};
void WorldDef_vSetHooks(WorldDefinitionHooks hooks);

// Reads the file at `path` (which includes its folder) and updates the class
// tables in place: a slot whose class has the entry's model name (with or
// without ".pod", any case) and exactly its scale keeps it; others get a new
// class. The body-transform ids start again from 0. `scale` multiplies every scale (always 1.0). A missing file
// reads as one without sections (the default mist, no other class); a damaged
// one is refused with a message (false) and the tables stay as they were.
bool bLoadWorldDefinition(const char* path, float scale);
inline void vLoadWorldDefinition(const char* path, float scale) { (void)bLoadWorldDefinition(path, scale); }
// Writes the class tables, textures, star-field layers and the forty
// materials to `path` (always as text; `streamFlags` is taken and ignored).
bool bSaveWorldDefinition(const char* path, int streamFlags);
inline void vSaveWorldDefinition(const char* path, int streamFlags) { (void)bSaveWorldDefinition(path, streamFlags); }
// The definition the tables stand for (what vSaveWorldDefinition writes).
WorldDefinition WorldDef_Capture();
// The forty named materials' colours as the material catalogue holds them
// (none present while the catalogue is not built).
void WorldDef_vCaptureMaterials(WorldDefinition& def);
// Destroys every class, the star-field records and the star object, empties
// the tables and releases the texture handles.
void vFreeWorldObjectClasses();
