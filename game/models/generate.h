// Generated models: mesh sets built in code in place of POD files, with the
// same submesh records so that the passes, the model build and the mesh
// effects treat them alike. Types 0 to 7 are flat effect sprites (cards,
// rings, crossed streaks); type 8 is the star field around the world, drawn
// from the game random stream in a fixed order so that every peer builds the
// same stars.
#pragma once

#include <cstdint>

class cssObjMesh;

constexpr int GENERATED_TYPE_COUNT = 8;  // types 0 to 7
constexpr int GENERATED_STARFIELD = 8;
constexpr int kStarTypeCount = 13;       // 0..3 small stars, 4..12 big stars
constexpr int kFirstBigStarType = 4;
constexpr int kDefaultStarCount = 650;

// The two sheet records of type 3: frame counts with the second texture, and
// row counts.
struct GeneratedSheets {
    int iFrames[3] = {1, 1, 1};
    char acTexture2[32] = "";
    int iRows[3] = {1, 1, 1};
};

// One star type of a star field (the star field body owns them).
struct StarType {
    char acTexture[32] = "";
    float fSize = 1.0f;
    float fWeight = 0.0f;  // small types: the weight of a draw; big types: the count
    float fAzimuth = -1.0f;  // -1: not set (drawn, then kept for the next build)
    float fElevation = -1.0f;
    float fLightningElevationMin = 0.0f;
    float fLightningElevationMax = 0.0f;
    float fLightningAzimuth = 0.0f;
    int32_t iFrames = 1;
    int32_t iRows = 1;
    int32_t bLightning = 0;
    // Read by the model instance when it starts the stars' frame animations.
    int32_t bRandomStart = 0;
    float fFrameRate = 1.0f;
    float fRateRange[2][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
};

// Builds a mesh set of type 0 to 7 from a source name and a texture; `frames`
// and `rows` describe the texture sheet (type 3 takes `sheets` instead).
// False (the set left empty) for another type. Sheets of no frames or rows
// are read as one frame of one row.
bool bGenerateMeshSet(cssObjMesh& set, const char* sourceName, const char* texture, int type, uint32_t flags,
                      int frames, int rows, const GeneratedSheets* sheets = nullptr);

// Builds the star field of `stars` stars from the 13 star types; the drawn
// direction of the last star of each big type is written back into its type.
void vGenerateStarField(cssObjMesh& set, const char* name, StarType (&types)[kStarTypeCount], int stars,
                        uint32_t flags);

// The name prefix of a source name: cut before its first digit.
void vGeneratedPrefix(char (&out)[32], const char* source);

// The MD5 digest (32 hexadecimal digits) of a mesh set's geometry: every
// submesh's names, mask, texture, vertices and indices, written field by field
// in little-endian order, so that two machines compare their star fields.
void vMeshSetDigest(const cssObjMesh& set, char (&hex)[33]);
