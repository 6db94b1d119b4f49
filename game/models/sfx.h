// The model companion files in the "modelsfx" folder: ".sfx" (ini-style: the
// model lines, the mesh-effect bits of submeshes, the effect settings of each
// model of an instance) and ".adi" (the navigation marker chains).
//
// Model names and file names inside model lines may come from another machine
// (scenarios), so every companion path is a plain name inside its folder: a
// name holding a path separator, a drive colon or ".." is refused.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/ddraw.h"

class CIniFile;
class cssMesh;
class cssObject;
class cssObjMesh;
struct cssNavigationData;

// A plain file name: not empty, no '/', '\\', ':' and no "..".
bool bIsPlainCompanionName(const char* name);
// The modelsfx folder (settings, else "qeldata\\modelsfx").
const char* pcModelsFxFolder();
// The folder, "\\", the name and the extension; empty when the name is refused.
std::string sCompanionPath(const char* name, const char* extension);

// While one instance is built, its companion files are looked for several
// times (the model lines, the mesh set's and the instance's steps, the ref and
// box models), and the case-insensitive look-up lists the folder whenever a
// file is missing. A scope keeps each path's answer for its length; nested
// scopes share the outermost one. Nothing else changes the folder meanwhile
// (a companion written in the scope keeps the spelling it was resolved to).
class CompanionLookupScope {
public:
    CompanionLookupScope();
    ~CompanionLookupScope();
    CompanionLookupScope(const CompanionLookupScope&) = delete;
    CompanionLookupScope& operator=(const CompanionLookupScope&) = delete;
    // The path as found on disk (qel::fs::resolve), kept while a scope lasts.
    static std::string sResolve(const std::string& path);
    // OpenIniFile of the path as found on disk. While a scope lasts and no
    // companion is being written, the scope keeps each file it opened open,
    // so that the later steps share it instead of reading it again; a path
    // asked again in another case is the same file (the look-up and the
    // shared list both ignore case).
    static CIniFile* pOpenIni(const std::string& path);

private:
    bool bActive = false;
    std::vector<std::pair<std::string, std::string>> looked;  // path, answer
    std::vector<std::pair<std::string, CIniFile*>> held;      // path, the file kept open
};

// --- .sfx ------------------------------------------------------------------------

constexpr const char* kSfxModelsData = "Models Data";
constexpr const char* kSfxMeshesEffects = "Meshes Effects";
constexpr const char* kSfxAnimationsParameters = "Animations Parameters";
constexpr const char* kSfxAllMeshesEffects = "All Meshes Effects";
constexpr const char* kSfxModelTemplate = "ORIGINAL SUBNAME TEXTURE";

// The model lines of [Models Data]: keys "MODEL0", "MODEL1", ... up to the
// first value of at most one character; each cut to 31 characters, a line
// holding "LOAD " read as "SUBNAME " followed by it.
std::vector<std::string> ReadModelLines(CIniFile& file);

// What one model line asks for.
struct SfxModelLine {
    bool bLoad = false;      // "LOAD" with a file name
    bool bOriginal = false;  // "ORIGINAL"
    bool bStrip = false;     // "NOSFX"
    bool bSubname = false;   // "SUBNAME"
    bool bTexture = false;   // "TEXTURE"
    std::string file;        // the LOAD file (a plain name inside the models folder)
    bool bRefused = false;   // a LOAD name outside the folder (the line yields nothing)
};
SfxModelLine ParseModelLine(const char* line);

// "RefModelIndex" / "BoxModelIndex": the value, or `missing` when the key is
// missing or empty.
int iReadIndexKey(CIniFile& file, const char* key, int missing);

// The mask bits named in a [Meshes Effects] value (bit 0 "SUBMASK_SORTLAST" to
// bit 24 "SUBMASK_SORTFIRST", by substring).
uint32_t uMeshesEffectsBits(const char* value);
// The [Meshes Effects] value written for a mask.
std::string sMeshesEffectsValue(uint32_t mask);
// Adds the [Meshes Effects] bits to every submesh of the set.
void vReadMeshesEffects(CIniFile& file, cssObjMesh& set);
// Rewrites [All Meshes Effects] (erased), [Animations Parameters] and
// [Meshes Effects] from the set.
void vWriteMeshesEffects(CIniFile& file, const cssObjMesh& set);

// The effect sections [<model name><i>]: keys <mesh name><n>. Reading offers
// every line of a mesh (until a key is missing or shorter than 2 characters)
// to its effect; regeneration erases and rewrites the sections.
int bReadAliasSections(CIniFile& file, cssObject& object);
// The same walk through the line lists of ProfileFile ("flag_read_as_ini"):
// a mesh's line n is read only while the section has more than n lines.
int bReadAliasSectionsAsIni(const char* path, cssObject& object);
int bRegenerateAliasSections(CIniFile& file, const cssObject& object);

// Section editing and the text form of an ini file.
void vEraseSection(CIniFile& file, const char* section);
std::string sIniText(const CIniFile& file);
// Writes the file (temporary name, then renamed); false on failure.
bool bWriteIniFile(const CIniFile& file, const std::string& path);

// --- .adi ------------------------------------------------------------------------

// Upper bounds of what a marker file may hold.
constexpr int kAdiMaxChains = 1024;
constexpr int kAdiMaxMarkers = 65536;

// Reads a marker text (positions multiplied by the scale). False, with the
// data left as it was, when the text is cut short or a count is out of bounds.
bool bParseADI(const char* text, size_t size, const D3DVECTOR& scale, cssNavigationData& out);
// The text of the data (positions divided by the scale).
std::string sWriteADI(const cssNavigationData& data, const D3DVECTOR& scale);
// The instance's file: read when the instance has no chains yet.
void vReadADI(cssObject& object);
bool bWriteADI(const cssObject& object);

// The companion steps at the end of every POD load ([Meshes Effects]) and of
// every instance construction (the effect sections), as the settings ask.
void vMeshSetCompanionSteps(cssObjMesh& set);
void vObjectCompanionSteps(cssObject& object);

// The shared ".sfx" file of a name (null when the name is refused); closed
// with CloseIniFile.
CIniFile* pOpenSfx(const char* name);
// The instance's model lines as the settings ask ([Models Data] reset to the
// template first when "flag_write_obj_file" is set); none without a file.
std::vector<std::string> ReadInstanceModelLines(const char* name);
// "RefModelIndex" and "BoxModelIndex": the ref model and the box model taken
// out of the instance's model list when the values are within bounds.
void vReadRefAndBoxModels(cssObject& object);
// The instance's oriented boxes (orientedbox.h): one per mesh of the box
// model (else the ref model, else model 0), level by level.
void vMakeOrientedBoxes(cssObject& object);
// The debris pieces of the first model line's set: one instance per child
// set of each child list, each with its ".adi" file read (the first list's
// pieces also get 5 added markers, and those without a chain of type 0 are
// logged). Lists the instance has already are kept.
void vMakeDebrisPieces(cssObject& object, const cssObjMesh& set);

// Places the three damage decal submeshes of a loaded set ("HOLE01@S01",
// "BURN01%S01", "SCAR01#S01") at the first marker of the instance's first
// chain of type 1.
void vPlaceDamageDecals(const cssObject& object, cssObjMesh& set);
