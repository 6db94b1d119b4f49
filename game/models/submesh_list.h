// Lists of submeshes (deep copies, split into base name and suffix at their
// token) and of texture names, with the key comparisons the passes that
// gather submeshes use.
#pragma once

#include "game/models/pod.h"

#include <memory>

struct SubmeshListEntry {
    char acBase[kPodNameSize];    // the name up to its token
    char acSuffix[kPodNameSize];  // the name after its token
    std::unique_ptr<PodSubmesh> pSubmesh;  // an owned deep copy
    std::unique_ptr<SubmeshListEntry> pNext;

    SubmeshListEntry();
    ~SubmeshListEntry();  // frees the rest of the list without deep recursion
};
using SubmeshList = std::unique_ptr<SubmeshListEntry>;

struct TextureNameEntry {
    char acName[168];
    std::unique_ptr<TextureNameEntry> pNext;
    ~TextureNameEntry();
};
using TextureNameList = std::unique_ptr<TextureNameEntry>;

// Key selectors of the look-ups: 1 the full name, 2 the base name; 0x10 adds
// the mask to the comparison. 8 is the texture key of bSameSubmeshKey.
constexpr uint32_t SUBKEY_NAME = 0x1;
constexpr uint32_t SUBKEY_BASE = 0x2;
constexpr uint32_t SUBKEY_TEXTURE = 0x8;
constexpr uint32_t SUBKEY_MASK = 0x10;
// The lister's request for every submesh.
constexpr uint32_t SUBLIST_ALL = 0x1000000;

// Appends a deep copy of the submesh at the end of the list.
void vAppendSubmesh(SubmeshList& list, const PodSubmesh* submesh);
// The submeshes of the set, in array order, chosen by mask (SUBLIST_ALL: one
// per distinct base name, texture and mask), prefix and exclusion list (each
// may be null). Position submeshes are never listed.
SubmeshList pListSubmeshes(const cssObjMesh& mesh, uint32_t wanted, const char* prefix, const SubmeshListEntry* exclusion);
bool bListHasKey(const SubmeshListEntry* list, const PodSubmesh* submesh, uint32_t flags);
bool bListHasSubmesh(const SubmeshListEntry* list, const PodSubmesh* submesh, uint32_t flags);
bool bSameSubmeshKey(const PodSubmesh* a, const PodSubmesh* b, uint32_t flags);
bool bSameNameKey(const PodSubmesh* a, const PodSubmesh* b, uint32_t flags);
void vFreeSubmeshList(SubmeshList& list);
int iListLength(const SubmeshListEntry* list);

void vAddTextureName(TextureNameList& list, const char* name);
// 0 for an empty list; 1 for "framnum.bmp" in a non-empty list; else whether
// the name is in the list.
bool bHasTextureName(const TextureNameEntry* list, const char* name);
