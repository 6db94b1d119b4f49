#include "game/models/reduce.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/foundation/qelerror.h"
#include "game/models/pod.h"
#include "game/models/submesh_list.h"
#include "game/models/vtx.h"

namespace {
constexpr const char* kSource = "game/models/reduce.cpp";

// A new set with the input's kind, names and totals; child lists as asked.
std::unique_ptr<cssObjMesh> pNewResult(const cssObjMesh& in, int reduction, bool firstChildren, bool secondChildren) {
    auto out = std::make_unique<cssObjMesh>();
    out->iKind = in.iKind;
    std::memcpy(out->acName, in.acName, sizeof out->acName);
    std::memcpy(out->acOldName, in.acOldName, sizeof out->acOldName);
    out->iReduction = reduction;
    out->iTotalIndices = in.iTotalIndices;
    out->iTotalVertices = in.iTotalVertices;
    auto copyList = [](std::vector<cssObjMesh*>& to, const std::vector<cssObjMesh*>& from) {
        for (const cssObjMesh* c : from) {
            auto* copy = new cssObjMesh;
            bCopyObjMesh(copy, c);
            to.push_back(copy);
        }
    };
    if (firstChildren) copyList(out->children, in.children);
    if (secondChildren) copyList(out->children2, in.children2);
    return out;
}

// Joins every source submesh that belongs to the group into submeshes built
// from the template: indices offset by the vertices already placed. A group
// with no member gives one empty submesh. `placed` receives, for each source
// submesh not yet placed, the index of the result's submesh it went into.
void vJoinGroup(cssObjMesh& out, const cssObjMesh& in, const PodSubmesh* templ,
                const std::function<bool(const PodSubmesh*)>& belongs, std::vector<int>& placed) {
    std::vector<cssVertex> vertices;
    std::vector<uint16_t> indices;
    auto emit = [&]() {
        auto* s = new PodSubmesh;
        bBuildSubmeshFromTemplate(s, templ, static_cast<int>(vertices.size()), vertices.data(),
                                  static_cast<int>(indices.size()), indices.data());
        s->pOwner = &out;
        out.submeshes.push_back(s);
        vertices.clear();
        indices.clear();
    };
    for (size_t i = 0; i < in.submeshes.size(); ++i) {
        const PodSubmesh* s = in.submeshes[i];
        if (!belongs(s)) continue;
        // Indices are 16-bit: a group that would pass 65536 vertices goes on
        // in a further submesh rather than wrap its offsets onto the first
        // vertices.
        if (!vertices.empty() && vertices.size() + s->vertices.size() > size_t(kVtxMaxVertices)) {
            StuffOut("Merge [%s]: group of [%s] passes %d vertices, continued in a further submesh", in.acName,
                     templ->acName, kVtxMaxVertices);
            emit();
        }
        if (placed[i] < 0) placed[i] = static_cast<int>(out.submeshes.size());
        const auto base = static_cast<uint16_t>(vertices.size());
        for (uint16_t k : s->indices) indices.push_back(static_cast<uint16_t>(k + base));
        vertices.insert(vertices.end(), s->vertices.begin(), s->vertices.end());
    }
    emit();
}

// The templates of the result name their parents by the source's positions:
// each becomes the result's submesh that the parent went into. A parent that
// went into none (a pivot or dummy left out) hands over its own parent; a
// parent lost altogether, or one that is the submesh itself, gives -1.
// Every pass moves submeshes (groups joined, position submeshes and dropped
// parts left out), so a parent kept as it was, or shifted by the number of
// texture groups, names whatever part came to stand at that place: a moving
// part would turn with another part's matrix, or its own. Where the parts
// follow the hull in the order they are kept, this gives the same parents as
// the shift.
void vRemapParents(cssObjMesh& out, const cssObjMesh& in, const std::vector<int>& placed) {
    const int count = static_cast<int>(in.submeshes.size());
    auto target = [&](int parent) {
        for (int steps = 0; parent >= 0 && parent < count && steps <= count; ++steps) {
            if (placed[static_cast<size_t>(parent)] >= 0) return placed[static_cast<size_t>(parent)];
            parent = in.submeshes[static_cast<size_t>(parent)]->iParent;
        }
        return -1;
    };
    for (int i = 0; i < out.iSubmeshCount(); ++i) {
        PodSubmesh* s = out.submeshes[static_cast<size_t>(i)];
        if (s->iParent < 0) continue;  // -1 (the root) and -2 (none given) stay
        const int p = target(s->iParent);
        s->iParent = p == i ? -1 : p;
    }
}
}  // namespace

std::unique_ptr<cssObjMesh> MergeBySubname(const cssObjMesh& in) {
    TraceOut(kSource, __LINE__, 1);
    SubmeshList list = pListSubmeshes(in, SUBLIST_ALL, nullptr, nullptr);
    auto out = pNewResult(in, REDUCTION_SUBNAME, true, true);
    std::vector<int> placed(in.submeshes.size(), -1);
    for (const SubmeshListEntry* e = list.get(); e; e = e->pNext.get()) {
        const PodSubmesh* t = e->pSubmesh.get();
        vJoinGroup(*out, in, t, [t](const PodSubmesh* s) { return bSameSubmeshKey(s, t, SUBKEY_BASE | SUBKEY_MASK); },
                   placed);
    }
    vRemapParents(*out, in, placed);
    return out;
}

std::unique_ptr<cssObjMesh> MergeByTexture(const cssObjMesh& in) {
    TraceOut(kSource, __LINE__, 1);
    SubmeshList plain = pListSubmeshes(in, SUBMASK_DEFAULT, nullptr, nullptr);
    // Texture representatives: the first plain submesh of each texture. The
    // placeholder texture ("framnum.bmp") is a texture like any other: taken
    // as present in every list, it would drop every plain part of it that is
    // not the first plain part of the model.
    std::vector<const PodSubmesh*> reps;
    std::vector<std::string> seen;
    for (const SubmeshListEntry* e = plain.get(); e; e = e->pNext.get()) {
        const PodSubmesh* s = e->pSubmesh.get();
        bool known = false;
        for (const std::string& t : seen) known = known || strcasecmp(t.c_str(), s->acTexture) == 0;
        if (known) continue;
        seen.emplace_back(s->acTexture);
        reps.push_back(s);
    }
    // Kept submeshes: the effect kinds in this order, each in its own order.
    std::vector<SubmeshList> keptLists;
    for (uint32_t mask : {SUBMASK_ANIM, SUBMASK_GLOW, SUBMASK_TEXTSTRING, SUBMASK_DAMAGE, SUBMASK_TRANSLUSCENT,
                          SUBMASK_SPRITE})
        keptLists.push_back(pListSubmeshes(in, mask, nullptr, nullptr));
    struct Kept {
        const PodSubmesh* s;
        bool apart;  // joined by full name, texture and mask
    };
    std::vector<Kept> kept;
    for (const SubmeshList& l : keptLists)
        for (const SubmeshListEntry* e = l.get(); e; e = e->pNext.get()) kept.push_back({e->pSubmesh.get(), false});
    // Any other submesh that is not plain (plain with further bits from the
    // ".sfx" file, one that must not be optimised, a texture-frame door, a
    // billboard, a light) would join no group and vanish from the model: it
    // stays apart, joined only with parts of its full name, texture and mask.
    constexpr uint32_t kKeptBits =
        SUBMASK_ANIM | SUBMASK_GLOW | SUBMASK_TEXTSTRING | SUBMASK_DAMAGE | SUBMASK_TRANSLUSCENT | SUBMASK_SPRITE;
    for (const PodSubmesh* s : in.submeshes) {
        if (s->uMask & SUBMASK_POSITION_BITS) continue;
        if (s->uMask == SUBMASK_DEFAULT || (s->uMask & kKeptBits)) continue;
        kept.push_back({s, true});
    }

    auto out = pNewResult(in, REDUCTION_TEXTURE, true, false);
    std::vector<int> placed(in.submeshes.size(), -1);
    for (const PodSubmesh* r : reps)
        vJoinGroup(
            *out, in, r,
            [r](const PodSubmesh* s) { return s->uMask == SUBMASK_DEFAULT && bSameSubmeshKey(s, r, SUBKEY_TEXTURE); },
            placed);
    for (const Kept& k : kept) {
        const PodSubmesh* t = k.s;
        vJoinGroup(
            *out, in, t,
            [t, apart = k.apart](const PodSubmesh* s) {
                if (apart)
                    return s->uMask == t->uMask && strcasecmp(s->acName, t->acName) == 0 &&
                           strcasecmp(s->acTexture, t->acTexture) == 0;
                return bSameSubmeshKey(s, t, SUBKEY_TEXTURE);
            },
            placed);
    }
    vRemapParents(*out, in, placed);
    return out;
}

std::unique_ptr<cssObjMesh> StripModel(cssObjMesh& m) {
    TraceOut(kSource, __LINE__, 1);
    StuffOut("StripModel [%s]", m.acName);
    for (PodSubmesh* s : m.submeshes) {
        if (char* p = std::strchr(s->acName, '*')) {
            *p = '_';
            s->uMask = iGetSubMask(s->acName);
        }
        if (char* p = std::strchr(s->acName, '!')) {
            *p = '_';
            s->uMask = iGetSubMask(s->acName);
        }
        if (char* p = std::strchr(s->acName, '_');
            p && (strncasecmp(s->acName, "BCAP", 4) == 0 || strncasecmp(s->acName, "BEAM", 4) == 0)) {
            *p = '#';
            s->uMask = SUBMASK_TRANSLUSCENT;
        }
    }
    SubmeshList list = pListSubmeshes(m, SUBMASK_DEFAULT, nullptr, nullptr);
    auto out = std::make_unique<cssObjMesh>();
    std::memcpy(out->acName, m.acName, sizeof out->acName);
    out->iReduction = REDUCTION_STRIPPED;
    int droppedVertices = 0, droppedIndices = 0;
    std::vector<int> placed(m.submeshes.size(), -1);
    for (size_t i = 0; i < m.submeshes.size(); ++i) {
        const PodSubmesh* s = m.submeshes[i];
        if (bListHasSubmesh(list.get(), s, SUBKEY_NAME | SUBKEY_MASK)) {
            auto* copy = new PodSubmesh;
            bCopySubmesh(copy, s);
            copy->pOwner = out.get();
            placed[i] = out->iSubmeshCount();
            out->submeshes.push_back(copy);
        } else {
            droppedVertices += s->iVertexCount();
            droppedIndices += s->iIndexCount();
        }
    }
    // A plain part with a moving bit from the ".sfx" file survives the strip
    // and is linked to its parent: its parent follows it past the dropped parts.
    vRemapParents(*out, m, placed);
    out->iTotalVertices = m.iTotalVertices - droppedVertices;
    out->iTotalIndices = m.iTotalIndices - droppedIndices;
    return out;
}
