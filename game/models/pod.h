// POD model files (version 3) and their loaded form: the mesh set of one file
// (cssObjMesh) with its submesh records (PodSubmesh).
//
// File layout (little-endian, IEEE floats, no padding):
//   0   PodHeader, 60 bytes: tag "PD3\0" (4), unused (32), total vertex count
//       (u32 @36), total index count (u32 @40), submesh count (u32 @44),
//       unused (12)
//   60  one block per submesh: PodSubmeshHeader (97 bytes, packed): name (32),
//       parent index (i32 @32, -1 none), texture file name (13 @36), vertex
//       count (i32 @49), index count (i32 @53), unused (16), attach point
//       (3 floats @73), unused (12); then the vertices (8 floats each: x y z
//       nx ny nz tu tv) and the 16-bit indices (triangle list, local to the
//       submesh).
//
// Two reading roads: a member of an open archive ("pod.res", the normal road)
// and a loose file on disk. The archive road also applies the drop rules, the
// canonical names, the damage decals and the combined submesh copy; the disk
// road applies none of them.
//
// The reader trusts nothing in the file: counts are checked against the bytes
// present, indices against the vertex count, and the totals are summed from
// the submeshes. The first bad submesh ends the reading; the complete
// submeshes before it are kept and the problem is reported (sProblem).
#pragma once

#include "game/foundation/installed.h"
#include "game/models/submask.h"
#include "platform/math/d3dtypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class cssByteReader;

constexpr int kPodHeaderSize = 60;
constexpr int kPodSubmeshHeaderSize = 97;
constexpr int kPodVertexSize = 32;
constexpr int kPodNameSize = 32;
constexpr int kPodTextureFieldSize = 13;
constexpr int kPodMaxMarkers = 128;
// Offsets inside the headers.
constexpr int kPodHeaderTotalVertices = 36;
constexpr int kPodHeaderTotalIndices = 40;
constexpr int kPodHeaderSubmeshCount = 44;
constexpr int kPodSubParent = 32;
constexpr int kPodSubTexture = 36;
constexpr int kPodSubVertexCount = 49;
constexpr int kPodSubIndexCount = 53;
constexpr int kPodSubAttach = 73;
// A loose POD larger than this is refused.
constexpr size_t kPodMaxFileSize = size_t(256) << 20;

// Mesh-set kinds.
constexpr int POD_KIND_PLAIN = 0;
constexpr int POD_KIND_LOD = 1;
constexpr int POD_KIND_BOX = 2;
constexpr int POD_KIND_DAMAGE = 3;

struct PodVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float tu = 0, tv = 0;
};
inline bool operator==(const PodVertex& a, const PodVertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.nx == b.nx && a.ny == b.ny && a.nz == b.nz && a.tu == b.tu &&
           a.tv == b.tv;
}

class cssObjMesh;

class PodSubmesh {
public:
    PodSubmesh();
    ~PodSubmesh();
    PodSubmesh(const PodSubmesh&) = delete;
    PodSubmesh& operator=(const PodSubmesh&) = delete;

    int32_t iId;
    char acName[kPodNameSize];
    char acTypeName[kPodNameSize];
    cssObjMesh* pOwner = nullptr;
    uint32_t uMask = 0;
    int32_t iParent = -2;
    int32_t iUnused = 1;
    char acTexture[kPodNameSize];
    char acTexture2[kPodNameSize];  // glow map of glowing submeshes
    char acTexture3[kPodNameSize];
    D3DVECTOR rCentre{0, 0, 0};
    int32_t bHasAttach = 0;
    D3DVECTOR rAttach{0, 0, 0};
    int32_t bHasDummyStart = 0;
    D3DVECTOR rDummyStart{0, 0, 0};
    int32_t bHasDummyEnd = 0;
    D3DVECTOR rDummyEnd{0, 0, 0};
    int32_t iMarkerCount = 0;
    D3DVECTOR arMarkers[kPodMaxMarkers] = {};
    std::vector<uint16_t> indices;
    std::vector<PodVertex> vertices;

    int iIndexCount() const { return static_cast<int>(indices.size()); }
    int iVertexCount() const { return static_cast<int>(vertices.size()); }

    // The middle of the bounding box of the vertex positions; (0,0,0) without.
    void vCalcCentre();

    // Reads one submesh from the reader at its position. The archive road
    // (archiveRoad) also drops and renames. Results below.
    enum ReadResult { READ_OK, READ_DROPPED, READ_BAD };
    ReadResult eRead(cssObjMesh* owner, cssByteReader& reader, bool archiveRoad);

    // Stages of the reader that belong to the per-model fix-ups.
    void vRenameByModel();
    void vFixTokensByModel();
    void vOverrideParent();
    void vSetTextureName(const char* field);
    void vRegisterTextures();
    void vCollectPivot();
    void vAdjustVertices();
    void vCollectDummies();

    static int32_t s_iNextId;
    static int32_t s_iLiveCount;
};

// Copies every field of source into destination, arrays included.
bool bCopySubmesh(PodSubmesh* destination, const PodSubmesh* source);
// Copies the template's fields and takes the given geometry.
bool bBuildSubmeshFromTemplate(PodSubmesh* destination, const PodSubmesh* templ, int vertexCount,
                               const PodVertex* vertices, int indexCount, const uint16_t* indices);
// Beam parts (translucent beams and boosters, position submeshes) are left out
// when a model is re-centred.
bool bIsBeamPart(const PodSubmesh* submesh);
// Moves the submesh by -c and gives it the attach point c.
void vShiftSubmesh(PodSubmesh* submesh, const D3DVECTOR& c);

// 0 unknown, 1 "POD\0", 2 "PD2\0", 3 "PD3\0"; `what` names the source in the
// report of an unknown tag.
int iGetPODVersion(const unsigned char* data, size_t size, const char* what);

class cssObjMesh {
public:
    cssObjMesh();
    ~cssObjMesh();
    cssObjMesh(const cssObjMesh&) = delete;
    cssObjMesh& operator=(const cssObjMesh&) = delete;

    int32_t iId;
    int32_t iKind = POD_KIND_PLAIN;
    char acName[kPodNameSize];
    char acOldName[kPodNameSize];
    int32_t iReduction = 0;
    int32_t iTotalIndices = 0;
    int32_t iTotalVertices = 0;
    std::vector<PodSubmesh*> submeshes;  // owned
    std::vector<PodSubmesh*> pivots;     // owned, load time only
    std::vector<PodSubmesh*> dummies;    // owned, load time only
    std::vector<PodSubmesh*> markers;    // owned, load time only
    std::vector<cssObjMesh*> children;   // owned damage pieces
    std::vector<cssObjMesh*> children2;  // owned
    // Why the file was refused or cut short; empty for a clean load.
    std::string sProblem;

    int iSubmeshCount() const { return static_cast<int>(submeshes.size()); }

    // Loads "<models folder>\<file>": the archive member named by the part of
    // the path after its first backslash, or the loose file (first when
    // "flag_seekharddrive" is set). Returns this mesh set (possibly without
    // submeshes) or null when the file is found nowhere.
    cssObjMesh* Mesh_LoadPOD(const char* path);
    // Reads a whole POD image on one road; `name` gives the set its name.
    // False when nothing usable was read (sProblem says why).
    bool bLoadFromMemory(const unsigned char* data, size_t size, const char* name, bool archiveRoad);

    void vSetNameAndHeader(const unsigned char* header, const char* path);
    void vBindPivots();
    void vBindDummies();
    void vBindMarkers();
    // The marker pass: collects the marker submeshes for vBindMarkers.
    void vExpandMarkers();
    // The damage companion "<name>X.POD" from the models folder, split into
    // damage pieces (only while "object_damage_types" is 0; false otherwise).
    bool bLoadDamageCompanion();
    // One child mesh set (kind 3) per run of neighbouring submeshes of the
    // companion that share a base name.
    bool bBuildDamagePieces(const cssObjMesh& companion);

    // Appends a copy of the submesh (taking name and mask, texture when given).
    bool bAddSubmesh(const PodSubmesh* submesh, const char* newName, const char* newTexture, uint32_t mask);
    // Moves the set so that the middle of its parts' centres is the origin.
    int iCentreParts(int option);

    void vBuildDecalSubmesh(PodSubmesh* r, const char* name, uint32_t mask, const char* texture, float size,
                            float uRepeat, float vRepeat, const D3DVECTOR& position);
    void vBuildCombinedSubmesh(PodSubmesh* r, int vertexCount, int indexCount);
    // Sums the totals from the submeshes.
    void vComputeTotals();

    static int32_t s_iNextId;
    static int32_t s_iLiveCount;

private:
    bool bReadBody(cssByteReader& reader, uint32_t headerCount, bool archiveRoad);
    void vFreeLoadRecords();
};

bool bCopyObjMesh(cssObjMesh* destination, const cssObjMesh* source);

// 3 when the model name begins with an entry of the damage decal list.
int iDamageDecalCount(const char* modelName);
// True when the archive road leaves the submesh `headerName` out of `owner`.
bool bIsDroppedSubmesh(const cssObjMesh* owner, const char* headerName);

// Textures named by submeshes go to the texture table through this interface
// (qel::Installed<PodTextureRegistry>); tests and tools install a recorder.
// The default registers with the shell's table.
class PodTextureRegistry {
public:
    virtual ~PodTextureRegistry() = default;
    virtual int iAddTexture(const char* name, int flags);
};
// The installed registry's answer.
int Pod_iAddTexture(const char* name, int flags);
// The program-wide damage texture handle (0 until the first damage texture).
extern int g_iPodDamageTexture;
// Forgets the once-only damage texture registrations (a new run, tests).
void Pod_vResetDamageTexture();
// The decal builder and the submesh reader each register the first damage
// texture of the run once: true for the caller that takes its turn.
bool Pod_bTakeDamageTexture(bool decal);

// True when `name` begins with `code`, letter case ignored.
bool bPodBegins(const char* name, const char* code);

// The models folder path ("qeldata\\models" unless the settings say otherwise).
const char* pcModelsFolder();

// Glowing parts the bodies build from: boosters (BOOS), lights (CPIT, LITE,
// NOSE, LGT) and berths (PARK). Read literally, the canonical glow name and
// the fixed-glow rule would turn every one of them into a plain glow map, so
// no ship of the game could ever have boosters or lights; they keep their
// names and their glow effect.
bool bIsBodyGlowAlias(const char* name);
