// The texture table: every texture of the program, loaded once into one of
// 1024 slots and shared by base name with a reference count. Callers hold
// 1-based handles (0: the load failed, -1: not found). The table remembers the
// archive each texture came from, so that a display reload rebuilds every
// texture from the same files with unchanged handles.
#pragma once

#include "game/foundation/installed.h"

#include "platform/gfx/ddraw.h"

#include <cstddef>

constexpr int TEXTR_MAX_TEXTURES = 1024;
constexpr int TEXTR_MAX_ARCHIVES = 64;
constexpr int TEXTR_NAME_SIZE = 80;

// Load flags.
constexpr int TEXTR_KEY_WHITE = 0x01;     // white is transparent (with 0x20: white text)
constexpr int TEXTR_KEY_BLACK = 0x02;     // black is transparent
constexpr int TEXTR_PREFER_32 = 0x04;     // a 32-bit format rather than 16
constexpr int TEXTR_MIPMAP = 0x08;        // a mip-map chain
constexpr int TEXTR_FIXED_8888 = 0x10;    // A8R8G8B8, the image's 32-bit pixels as they are
constexpr int TEXTR_FIXED_4444 = 0x20;    // A4R4G4B4, alpha from the first byte of each pixel

struct TextureSlot {
    char acFileName[TEXTR_NAME_SIZE];  // as given, or the base name when from a listed archive
    int iArchive;                      // index into the archive list, -1 for a loose file
    LPDIRECTDRAWSURFACE4 pSurface;
    LPDIRECT3DTEXTURE2 pTexture;
    int iLoadFlags;
    int iRefCount;                     // 0: free
    int iMipLevels;                    // 0 without a chain
    int iSize;                         // bytes of all levels
};

struct TextureInfo {
    const char* pcName = nullptr;     // base name
    const char* pcArchive = nullptr;  // base name of the archive, null for a loose file
    int iWidth = 0;
    int iHeight = 0;
    int iBits = 0;
    int iMipLevels = 0;
    int iSize = 0;
};

void Textr_vCreateTable();
// True once the table is made and until it is freed.
bool Textr_bTableMade();
// Releases every surface and frees the table (end of program, tests).
void Textr_vDestroyTable();

int Textr_iAddTexture(const char* name, int flags);
int Textr_iFindTexture(const char* name);
// The slot's base name, copied into `buffer` (cut to `size`) when given; null
// for a handle outside 1..1024 or a free slot.
const char* Textr_pGetTextureName(int handle, char* buffer = nullptr, size_t size = 0);
LPDIRECT3DTEXTURE2 Textr_pGetSurfaceByName(const char* name);
// Null for a handle outside 1..1024 or a slot without surfaces.
LPDIRECT3DTEXTURE2 Textr_pGetSurface(int handle);
void Textr_vReleaseTexture(int handle);
void Textr_vReleaseAllSurfaces();
void Textr_vReloadAll();
void Textr_vApplyFolderModes();
int Textr_iGetMaxTextures();
int Textr_iGetTotalSize();
bool Textr_bGetTextureInfo(int index, TextureInfo* info);
// The slot of a handle, or null (tests and tools).
const TextureSlot* Textr_pGetSlot(int handle);
// The archive list, in order.
int Textr_iGetArchiveCount();
const char* Textr_pGetArchiveName(int index);

// Rewrites an archive name's texture-mode letter for the current "Video"
// texture_mode (the world's texture folders install it; qel::Installed).
// Nothing installed: names stay.
class TextureFolderModes {
public:
    virtual ~TextureFolderModes() = default;
    virtual void vApply(char* archiveName, size_t size) {}
};

// Builds texture surfaces from 24-bit coverage bytes or image pixels; shared
// with the fonts. The A4R4G4B4 value of a coverage byte b: with white text,
// 0 for 0, 0xFFFF for 255, else ((b / 16) << 12) | 0x0FFF; without, black
// with alpha 15 - (b >> 4).
WORD Textr_wCoverageToA4R4G4B4(BYTE coverage, bool whiteText);
// The coverage byte of an image pixel: the first (blue) byte of a 24- or
// 32-bit pixel, the blue of the colour for smaller depths.
struct DibImage;
BYTE Textr_bCoverageAt(const DibImage& image, int x, int y);
DDPIXELFORMAT Textr_FormatA4R4G4B4();
DDPIXELFORMAT Textr_FormatA8R8G8B8();
