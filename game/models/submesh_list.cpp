/*
 * Builds linked lists of submesh copies and of texture names, and decides when two submeshes count
 * as the same. vAppendSubmesh splits a name at its token and stores the parts beside a deep copy;
 * pListSubmeshes filters a mesh set through it and asks the list it is still building about
 * duplicates. bListHasKey and bListHasSubmesh share one search and differ only in when the mask
 * counts.
 */
#include "game/models/submesh_list.h"

#include "game/foundation/qelerror.h"
#include "platform/base/strings.h"

#include <cstring>

namespace {

// The name cut before the first occurrence of `token`.
void vCutAt(char (&out)[kPodNameSize], const char* name, char token) {
    qel::copyText(out, sizeof out, name);
    if (char* at = std::strchr(out, token)) *at = '\0';
}

// Each move assignment detaches the next entry before the current one is deleted, so a dying entry
// has a null pNext and its own destructor stops at once. Stack use stays flat however long the
// list is.
template <class Entry>
void vUnlink(std::unique_ptr<Entry>& next) {
    while (next) next = std::move(next->pNext);
}

bool bListFind(const SubmeshListEntry* list, const PodSubmesh* s, uint32_t flags, bool masks) {
    // The low four bits must be exactly one key: 0x12 selects the base name, while 0x3 is neither
    // 1 nor 2 and is refused.
    const uint32_t key = flags & 0x0F;
    if (key != SUBKEY_NAME && key != SUBKEY_BASE) {
        StuffOut("Can't extract mask! %x", key);
        return false;
    }
    char base[kPodNameSize];
    vCutAt(base, s->acName, cGetToken(s->acName));
    for (const SubmeshListEntry* e = list; e; e = e->pNext.get()) {
        const char* theirs = key == SUBKEY_NAME ? e->pSubmesh->acName : e->acBase;
        const char* mine = key == SUBKEY_NAME ? s->acName : base;
        if (qel::stricmp(theirs, mine) != 0 || qel::stricmp(e->pSubmesh->acTexture, s->acTexture) != 0) continue;
        if (masks && e->pSubmesh->uMask != s->uMask) continue;
        return true;
    }
    return false;
}

}  // namespace

SubmeshListEntry::SubmeshListEntry() { acBase[0] = acSuffix[0] = '\0'; }
SubmeshListEntry::~SubmeshListEntry() { vUnlink(pNext); }
TextureNameEntry::~TextureNameEntry() { vUnlink(pNext); }

void vAppendSubmesh(SubmeshList& list, const PodSubmesh* s) {
    auto e = std::make_unique<SubmeshListEntry>();
    if (iGetSubMask(s->acName) != 0) {
        const char c = cGetToken(s->acName);
        vCutAt(e->acBase, s->acName, c);
        const char* after = std::strchr(s->acName, c);
        qel::copyText(e->acSuffix, sizeof e->acSuffix, after ? after + 1 : "");
    } else {
        StuffOut("NO TOKEN FOR SUBMASK %s!", s->acName);
        qel::copyText(e->acBase, sizeof e->acBase, s->acName);
        qel::copyText(e->acSuffix, sizeof e->acSuffix, s->acName);
    }
    e->pSubmesh = std::make_unique<PodSubmesh>();
    bCopySubmesh(e->pSubmesh.get(), s);
    // Following the links rather than the entries lets an empty list take the same path; adding at
    // the tail keeps the order of the calls.
    SubmeshList* tail = &list;
    while (*tail) tail = &(*tail)->pNext;
    *tail = std::move(e);
}

SubmeshList pListSubmeshes(const cssObjMesh& mesh, uint32_t wanted, const char* prefix,
                           const SubmeshListEntry* exclusion) {
    SubmeshList list;
    for (const PodSubmesh* s : mesh.submeshes) {
        if (s->uMask & SUBMASK_POSITION_BITS) continue;
        if (wanted != SUBLIST_ALL && !(s->uMask & wanted)) continue;
        // Only a request for exactly SUBMASK_GLOW leaves out animated glow; SUBMASK_ANIM or a mix
        // of bits still lists it.
        if (wanted == SUBMASK_GLOW && (s->uMask & SUBMASK_ANIM)) continue;
        // After ENG_A is listed, an ENG_B with the same texture and mask is dropped, because both
        // have the base ENG. Requests by mask skip this test and keep both.
        if (wanted == SUBLIST_ALL && bListHasKey(list.get(), s, SUBKEY_MASK | SUBKEY_BASE)) continue;
        if (exclusion && bListHasKey(exclusion, s, SUBKEY_MASK | SUBKEY_NAME)) continue;
        if (prefix && !bPodBegins(s->acName, prefix)) continue;
        vAppendSubmesh(list, s);
    }
    return list;
}

bool bListHasKey(const SubmeshListEntry* list, const PodSubmesh* s, uint32_t flags) {
    return bListFind(list, s, flags, (flags & SUBKEY_MASK) != 0);
}

bool bListHasSubmesh(const SubmeshListEntry* list, const PodSubmesh* s, uint32_t flags) {
    return bListFind(list, s, flags, true);
}

bool bSameSubmeshKey(const PodSubmesh* a, const PodSubmesh* b, uint32_t flags) {
    const bool sameTexture = qel::stricmp(a->acTexture, b->acTexture) == 0;
    if (flags == (SUBKEY_MASK | SUBKEY_BASE)) {
        const char c = cGetToken(a->acName);
        char ka[kPodNameSize], kb[kPodNameSize];
        vCutAt(ka, a->acName, c);
        vCutAt(kb, b->acName, c);
        return qel::stricmp(ka, kb) == 0 && sameTexture && a->uMask == b->uMask;
    }
    // The argument order matters, as only the mask of b is looked at: with SUBMASK_DEFAULT the
    // texture alone decides, otherwise the names must match too.
    if (flags == SUBKEY_TEXTURE)
        return (b->uMask & SUBMASK_DEFAULT) ? sameTexture : qel::stricmp(a->acName, b->acName) == 0 && sameTexture;
    return false;
}

bool bSameNameKey(const PodSubmesh* a, const PodSubmesh* b, uint32_t flags) {
    if ((flags & 0x0F) != SUBKEY_BASE) return false;
    // Comparing lengths first keeps ENG from matching the start of ENGA. Two names of base length
    // 0 match, since no characters are compared.
    const int la = iGetBaseNameLength(a->acName), lb = iGetBaseNameLength(b->acName);
    return la == lb && qel::strnicmp(a->acName, b->acName, size_t(la)) == 0;
}

void vFreeSubmeshList(SubmeshList& list) { list.reset(); }

int iListLength(const SubmeshListEntry* list) {
    int n = 0;
    for (; list; list = list->pNext.get()) ++n;
    return n;
}

void vAddTextureName(TextureNameList& list, const char* name) {
    auto e = std::make_unique<TextureNameEntry>();
    qel::copyText(e->acName, sizeof e->acName, name);
    TextureNameList* tail = &list;
    while (*tail) tail = &(*tail)->pNext;
    *tail = std::move(e);
}

bool bHasTextureName(const TextureNameEntry* list, const char* name) {
    if (!list) return false;
    if (qel::stricmp(name, "framnum.bmp") == 0) return true;
    // Only the first 31 characters count, so longer names that differ later are taken as the same.
    for (; list; list = list->pNext.get())
        if (qel::strnicmp(list->acName, name, 31) == 0) return true;
    return false;
}
