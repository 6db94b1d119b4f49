/*
 * Turns a set of submesh records into levels of meshes with bounds, totals and effects, and makes
 * copies of such a model for other instances. Both constructors build the levels first, then link
 * child meshes to their parents, then make the effects, which point at the meshes. Measuring the
 * radius comes after that, because it asks the effects how each billboard counts. Updates, copying
 * of settings, saving and loading all walk the one sorted effect list, so its order ties these
 * operations together.
 */
#include "game/models/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <utility>

#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/models/effects.h"
#include "game/models/pod.h"
#include "game/scene/statesset.h"
#include "platform/math/detm.h"

namespace {
constexpr const char* kSource = "game/models/model.cpp";
constexpr int kProfileMeshStates = 12;

// The precision of 31 leaves room for the terminator in the 32-byte field; longer names are cut
// and a null name becomes an empty one.
void vCopyName(char (&out)[32], const char* name) { std::snprintf(out, sizeof out, "%.31s", name ? name : ""); }

float fLength(float x, float y, float z) { return detm::sqrtf(x * x + y * y + z * z); }

// A set with no entries whose owner is the instance's state object.
cssStatesSet* pEmptySet(cssStatesObject* owner) { return new cssStatesSet(owner, nullptr, nullptr, nullptr, nullptr); }

// Picks the meshes for which the copy constructor of cssModel asks for copied vertices. The name
// test is case-sensitive and applies only when the flag word equals SUBMASK_DEFAULT exactly; one
// more bit switches it off.
bool bCopiesVertices(const cssMesh& m) {
    if (m.uFlags & (SUBMASK_UVANIM | SUBMASK_BILLBOARD)) return true;
    return m.uFlags == SUBMASK_DEFAULT && std::strncmp(m.acName, "LOGO", 4) == 0;
}
}  // namespace

// Raised by both constructors and lowered by the destructor, so it counts the models now alive.
int32_t cssModel::s_iLiveCount = 0;

// --- cssModelLevel -----------------------------------------------------------

cssModelLevel::~cssModelLevel() {
    for (cssMesh* m : meshes) delete m;
    delete pStates;
}

// Returns null for an index outside the level; vHierarchyPass relies on this when a parent index
// has no mesh here.
cssMesh* cssModelLevel::pGetMesh(int index) const {
    if (index < 0 || index >= iMeshCount()) return nullptr;
    return meshes[static_cast<size_t>(index)];
}

void cssModelLevel::vApplyStates(cssStates* cache) {
    ProfileSectionScope section(kProfileMeshStates);
    if (pStates) pStates->vSetStatesCached(cache);
}

// Needs two passes: the box over all meshes must be complete before the centre is known, and the
// radius is measured from that centre. With the centre at (5, 0, 0), a vertex at (8, 4, 0) gives a
// distance of 5. Billboards count in full here, unlike in cssModel::vComputeRadius.
void cssModelLevel::vComputeBoundsAndTotals() {
    vAllocSize();
    for (const cssMesh* m : meshes) {
        if (!m || !m->pVTX || !m->pVTX->bHasSize()) continue;
        const D3DVECTOR lo = m->pVTX->rMin(), hi = m->pVTX->rMax();
        vFoldPoint(lo.x, lo.y, lo.z);
        vFoldPoint(hi.x, hi.y, hi.z);
    }
    vCentreAndEllipsoid();
    const D3DVECTOR c = rCentre();
    float r = 0.0f;
    iTotalVertices = iTotalIndices = 0;
    for (const cssMesh* m : meshes) {
        if (!m) break;
        iTotalVertices += m->iVertexCount();
        iTotalIndices += m->iIndexCount();
        // The counts are added before this check, so a mesh without a buffer still has its say in
        // the totals.
        if (!m->pVTX) continue;
        for (const cssVertex& v : m->pVTX->vertices) r = std::max(r, fLength(v.x - c.x, v.y - c.y, v.z - c.z));
    }
    vSetRadius(r);
}

// --- cssModel ----------------------------------------------------------------

cssModel::cssModel(cssObjMesh* set, const D3DVECTOR& scale, cssStatesObject* owner, bool grouping)
    : pStateObject(owner) {
    TraceOut(kSource, __LINE__, 1);
    ++s_iLiveCount;
    vCopyName(acName, set ? set->acName : "");
    // Groups of submesh records.
    std::vector<std::vector<PodSubmesh*>> groups;
    // A null or empty set leaves the model without levels, but it still gets its own state set.
    if (set && !set->submeshes.empty()) {
        if (!grouping) {
            groups.push_back(set->submeshes);
        } else {
            std::vector<PodSubmesh*> sorted = set->submeshes;
            // Stable, so records with equal names keep their stored order.
            std::stable_sort(sorted.begin(), sorted.end(), [](const PodSubmesh* a, const PodSubmesh* b) {
                return std::strcmp(a->acName, b->acName) < 0;
            });
            for (PodSubmesh* s : sorted) {
                // A new level starts wherever the type name differs from that of the record before
                // it. Only neighbours in name order are joined: types X, Y, X in that order give
                // three levels, not two.
                if (groups.empty() || std::strcmp(groups.back().front()->acTypeName, s->acTypeName) != 0)
                    groups.emplace_back();
                groups.back().push_back(s);
            }
        }
    }
    pStates = pEmptySet(owner);
    for (const auto& group : groups) {
        auto* level = new cssModelLevel;
        vCopyName(level->acName, group.front()->acName);
        level->pStates = pEmptySet(owner);
        for (PodSubmesh* record : group) level->meshes.push_back(new cssMesh(record, scale, owner));
        // The level's box and totals must be ready here, as vComputeTotalsAndBounds only folds and
        // adds what the levels hold.
        level->vComputeBoundsAndTotals();
        levels.push_back(level);
    }
    // The order matters: the last call searches the effects for billboards while it measures the
    // radius, so they must exist by then.
    vHierarchyPass();
    vCreateEffects();
    vComputeTotalsAndBounds();
}

// Bounds come from the source through vShareSize instead of being measured again, while the totals
// are recounted from the copied meshes. Effects are built anew from the mesh flags; their settings
// are not taken over here, that is the work of vCopyEffects.
cssModel::cssModel(const cssModel& source, cssStatesObject* owner) : pStateObject(owner) {
    TraceOut(kSource, __LINE__, 1);
    ++s_iLiveCount;
    vShareSize(source);
    std::memcpy(acName, source.acName, sizeof acName);
    iDrawFlag = source.iDrawFlag;
    iDrawSwitch = source.iDrawSwitch;
    pStates = pEmptySet(owner);
    for (const cssModelLevel* from : source.levels) {
        if (!from) break;
        auto* level = new cssModelLevel;
        level->vShareSize(*from);
        std::memcpy(level->acName, from->acName, sizeof level->acName);
        level->iDrawFlag = from->iDrawFlag;
        level->iDrawSwitch = from->iDrawSwitch;
        level->pStates = pEmptySet(owner);
        for (const cssMesh* m : from->meshes) {
            if (!m) break;
            level->meshes.push_back(new cssMesh(*m, bCopiesVertices(*m), true, owner));
        }
        for (const cssMesh* m : level->meshes) {
            level->iTotalVertices += m->iVertexCount();
            level->iTotalIndices += m->iIndexCount();
        }
        levels.push_back(level);
    }
    vHierarchyPass();
    vCreateEffects();
    iTotalVertices = iTotalIndices = 0;
    for (const cssModelLevel* l : levels) {
        iTotalVertices += l->iTotalVertices;
        iTotalIndices += l->iTotalIndices;
    }
}

cssModel::~cssModel() {
    --s_iLiveCount;
    // Goes before the levels, since the effects hold pointers to meshes that the levels delete.
    vDeleteEffects();
    for (cssModelLevel* l : levels) delete l;
    levels.clear();
    delete pStates;
    pStates = nullptr;
}

// Links meshes to their parents in two steps. It first looks for the highest parent index among
// billboards and animated meshes, and gives up if there is none or if no mesh has parent -1. It
// then sets pParentMesh for the translucent, billboard and animated meshes.
void cssModel::vHierarchyPass() {
    int m = -1;
    for (const cssModelLevel* l : levels)
        for (const cssMesh* mesh : l->meshes)
            if ((mesh->uFlags & (SUBMASK_BILLBOARD | SUBMASK_ANIM)) && mesh->iParent > m) m = mesh->iParent;
    // Translucent meshes do not count in the search above, so a model in which only they have
    // parents is left unlinked.
    if (m < 0) return;
    StuffOut("\n\n\n++++++ Model[%s]\n: LEVEL MAX is %d", acName, m);
    const cssMesh* root = nullptr;
    for (const cssModelLevel* l : levels)
        for (const cssMesh* mesh : l->meshes)
            if (!root && mesh->iParent == -1) root = mesh;
    if (!root) return;
    StuffOut("++++++ Model[%s]: ROOT MESH is %s", acName, root->acName);
    for (cssModelLevel* l : levels) {
        for (int i = 0; i < l->iMeshCount(); ++i) {
            cssMesh* mesh = l->meshes[static_cast<size_t>(i)];
            const int p = mesh->iParent;
            if (p < 0 || !(mesh->uFlags & (SUBMASK_TRANSLUSCENT | SUBMASK_BILLBOARD | SUBMASK_ANIM))) continue;
            // The index is looked up in the mesh's own level, so parent 2 means the third mesh of
            // this level; an index past its end stores null.
            mesh->pParentMesh = l->pGetMesh(p);
            StuffOut("++++++ Model[%s]: [%d] LEVEL %d is %s attached to %s LEVEL %d", acName, i, p, mesh->acName,
                     mesh->pParentMesh ? mesh->pParentMesh->acName : "NULL",
                     mesh->pParentMesh ? mesh->pParentMesh->iParent : 99999);
        }
    }
    StuffOut("\n\n\n");
}

// One effect per effect flag of a mesh, in the order glow, translucency,
// texture frames, transform, billboard, light; a mesh with two or more gets a
// holder. The list, sorted by the parent index of the effects' meshes, is
// the order of updates and of the saved form.
void cssModel::vCreateEffects() {
    // Clears the old list first, so a repeated call replaces the effects and does not add to them.
    vDeleteEffects();
    for (int i = 0; i < iLevelCount(); ++i) {
        cssModelLevel* l = levels[static_cast<size_t>(i)];
        for (int j = 0; j < l->iMeshCount(); ++j) {
            cssMesh* m = l->meshes[static_cast<size_t>(j)];
            // The effect count has to be positive as well; flags alone make no effect.
            if (m->iEffectCount <= 0) continue;
            const uint32_t f = m->uFlags;
            // A billboard gets no transform effect even when SUBMASK_ANIM is set. Glow, billboard
            // and anim together therefore make two effects, glow and billboard, placed in one
            // holder.
            const bool billboard = (f & SUBMASK_BILLBOARD) != 0;
            const std::pair<bool, int> kinds[] = {{(f & SUBMASK_GLOW) != 0, MESHALIAS_GLOW},
                                                  {(f & SUBMASK_TRANSLUSCENT) != 0, MESHALIAS_TRANSLUSCENT},
                                                  {(f & SUBMASK_UVANIM) != 0, MESHALIAS_UV},
                                                  {(f & SUBMASK_ANIM) && !billboard, MESHALIAS_TRANSFORM},
                                                  {billboard, MESHALIAS_BILLBOARD},
                                                  {(f & SUBMASK_LIGHT) != 0, MESHALIAS_LIGHT}};
            std::vector<cssMeshAlias*> made;
            for (const auto& [on, type] : kinds)
                if (on) made.push_back(cssMeshAlias::pCreate(type, m, i, j));
            if (made.size() == 1) {
                effects.push_back(made[0]);
            } else if (made.size() > 1) {
                // Only the holder enters the list, so each mesh has at most one entry there and
                // its parts are reached through pOfType.
                auto* holder = new cssMeshAliasHolder(m, i, j);
                for (cssMeshAlias* a : made) holder->vAdd(a);
                effects.push_back(holder);
            }
        }
    }
    // Parents before their parts: an update composes each part with its
    // parent's matrix of the same update. Stable, so that parts of one parent
    // keep their build order and the saved form is the same on every machine.
    std::stable_sort(effects.begin(), effects.end(),
                     [](const cssMeshAlias* a, const cssMeshAlias* b) { return a->pMesh->iParent < b->pMesh->iParent; });
}

void cssModel::vDeleteEffects() {
    for (cssMeshAlias* a : effects) delete a;
    effects.clear();
}

// Pairs entries by position alone, so both models must have the same meshes and flags, as a copy
// and its source do. Extra entries on the longer side are left as they are.
void cssModel::vCopyEffects(const cssModel& source) {
    for (size_t i = 0; i < effects.size() && i < source.effects.size(); ++i) effects[i]->bCopy(source.effects[i]);
}

void cssModel::vComputeTotalsAndBounds() {
    iTotalVertices = iTotalIndices = 0;
    for (const cssModelLevel* l : levels) {
        iTotalVertices += l->iTotalVertices;
        iTotalIndices += l->iTotalIndices;
    }
    vAllocSize();
    for (const cssModelLevel* l : levels) {
        // An empty level has folded no point, so its box must not widen the model's.
        if (l->meshes.empty()) continue;
        const D3DVECTOR lo = l->rMin(), hi = l->rMax();
        vFoldPoint(lo.x, lo.y, lo.z);
        vFoldPoint(hi.x, hi.y, hi.z);
    }
    vCentreAndEllipsoid();
    vComputeRadius();
}

cssModelLevel* cssModel::pGetLevel(int index) const {
    if (index < 0 || index >= iLevelCount()) return nullptr;
    return levels[static_cast<size_t>(index)];
}

cssMesh* cssModel::pGetMeshAt(int level, int mesh) const {
    const cssModelLevel* l = pGetLevel(level);
    return l ? l->pGetMesh(mesh) : nullptr;
}

// The count n falls only on a match, so 1 gives the second match. A negative n finds nothing,
// unlike in pFindAliasByName.
cssMesh* cssModel::pFindMesh(const char* prefix, uint32_t mask, int n) const {
    const size_t len = prefix ? std::strlen(prefix) : 0;
    for (const cssModelLevel* l : levels)
        for (cssMesh* m : l->meshes) {
            if (m->uFlags != 0 && !(m->uFlags & mask)) continue;
            if (len && strncasecmp(m->acName, prefix, len) != 0) continue;
            if (n-- == 0) return m;
        }
    return nullptr;
}

namespace {
// The effect of the type in the entry (itself, or a holder's child).
cssMeshAlias* pOfType(cssMeshAlias* a, int type) {
    // Checked before the children, so asking for MESHALIAS_HOLDER returns the holder itself.
    if (a->iGetType() == type) return a;
    if (a->iGetType() == MESHALIAS_HOLDER)
        for (cssMeshAlias* c : static_cast<cssMeshAliasHolder*>(a)->children)
            if (c->iGetType() == type) return c;
    return nullptr;
}
}  // namespace

cssMeshAlias* cssModel::pFindAlias(int type, const cssMesh* mesh) const {
    for (cssMeshAlias* a : effects)
        if (a->pMesh == mesh)
            if (cssMeshAlias* r = pOfType(a, type)) return r;
    return nullptr;
}

// Names compare exactly over the prefix; a negative n asks for the first
// match.
cssMeshAlias* cssModel::pFindAliasByName(int type, const char* prefix, int n) const {
    const size_t len = prefix ? std::strlen(prefix) : 0;
    if (n < 0) n = 0;
    for (cssMeshAlias* a : effects) {
        cssMeshAlias* r = pOfType(a, type);
        if (!r || !r->pMesh) continue;
        if (len && std::strncmp(r->pMesh->acName, prefix, len) != 0) continue;
        // With TURR01, turr02 and TURR03 in the list, prefix "TURR" and n 1, turr02 is passed over
        // without being counted and TURR03 is returned.
        if (n-- == 0) return r;
    }
    return nullptr;
}

int cssModel::bUpdAliases(stcAliasUpdate* record, float timeStep) {
    int result = 1;
    // The call stands on the right of &=, so every effect runs even after one has returned 0;
    // results of 1, 0, 1 still update the third and give 0.
    for (cssMeshAlias* a : effects) result &= a->bUpdAlias(timeStep, record) ? 1 : 0;
    return result;
}

// A billboard's size type decides how its mesh counts: SIZENOT leaves it
// out, SIZEBORDER measures it across x and y only (a card that turns to the
// viewer about z).
void cssModel::vComputeRadius() {
    // The centre must already be set. Call this again after a billboard's size type changes, as
    // the radius is not refreshed by itself.
    const D3DVECTOR c = rCentre();
    float r = 0.0f;
    for (const cssModelLevel* l : levels)
        for (const cssMesh* m : l->meshes) {
            if (!m->pVTX) continue;
            const auto* board = static_cast<const cssMeshAliasBillboard*>(pFindAlias(MESHALIAS_BILLBOARD, m));
            // A mesh without a billboard effect gets 0 and is measured in full.
            const int sizeType = board ? board->iSizeType : 0;
            if (sizeType == 2) continue;
            for (const cssVertex& v : m->pVTX->vertices) {
                // For an offset of (3, 4, 30) from the centre, type 1 gives 4, the larger of x and
                // y, while the full distance is about 30.4.
                const float d = sizeType == 1 ? std::max(std::fabs(v.x - c.x), std::fabs(v.y - c.y))
                                              : fLength(v.x - c.x, v.y - c.y, v.z - c.z);
                r = std::max(r, d);
            }
        }
    vSetRadius(r);
}

// Measures from the coordinate origin, not from the model's centre. Only vertices that a triangle
// uses are seen, and both pointers must be valid because they are written without a check.
void cssModel::vScanTriangles(float* nearest, float* farthest) const {
    // The start value is given as a bit pattern and copied into the float; it is also what the
    // caller gets when no triangle could be measured.
    uint32_t bits = 0x72FC6F7Bu;
    float nearestDistance;
    std::memcpy(&nearestDistance, &bits, sizeof nearestDistance);
    float farthestSquared = 0.0f;
    const D3DVECTOR origin{0, 0, 0};
    for (const cssModelLevel* l : levels)
        for (const cssMesh* m : l->meshes) {
            if (!m->pVTX) continue;
            const auto& v = m->pVTX->vertices;
            const auto& idx = m->pVTX->indices;
            // Leftover indices that do not fill a triangle are ignored: 7 indices give two
            // triangles.
            for (size_t i = 0; i + 2 < idx.size(); i += 3) {
                D3DVECTOR p[3];
                bool inRange = true;
                for (int k = 0; k < 3; ++k) {
                    const size_t j = idx[i + static_cast<size_t>(k)];
                    if (j >= v.size()) {
                        inRange = false;
                        break;
                    }
                    p[k] = D3DVECTOR{v[j].x, v[j].y, v[j].z};
                }
                // One index beyond the vertices drops the whole triangle, from both the nearest
                // and the farthest distance.
                if (!inRange) continue;
                nearestDistance = std::min(nearestDistance, fGetDistanceToTriangle(origin, p[0], p[1], p[2]));
                // Squares are compared and the root is taken once at the end: (3, 4, 0) gives 25
                // here and 5 as the result.
                for (const D3DVECTOR& q : p) farthestSquared = std::max(farthestSquared, q.x * q.x + q.y * q.y + q.z * q.z);
            }
        }
    *nearest = nearestDistance;
    *farthest = detm::sqrtf(farthestSquared);
}

void cssModel::vApplyModelStates(cssStates* cache) {
    ProfileSectionScope section(kProfileMeshStates);
    if (pStates) pStates->vSetStatesCached(cache);
}

// Applies the state object that owns the set first and the set after it. Without a set nothing is
// applied, not even the owner's states.
void cssModel::vApplyStatesWithOwner(cssStates* cache) {
    ProfileSectionScope section(kProfileMeshStates);
    if (!pStates) return;
    if (pStates->pOwner) pStates->pOwner->vApply(cache);
    pStates->vSetStatesCached(cache);
}

namespace {
constexpr int kModelSaveVersion = 1;

// Takes the version off the stream, which must happen before the first effect reads its own data.
void vLoadVersion(cssStream& s) {
    int32_t version = 0;
    s >> version;
    bCheckSaveVersion(version, kModelSaveVersion);
}
}  // namespace

// Writes the version, each effect in list order, then the end mark. The model adds no count and no
// names of its own, so the order of the list is part of the format.
void cssModel::vSave(cssStream& s) {
    s << " " << static_cast<int32_t>(kModelSaveVersion) << "\n";
    for (cssMeshAlias* a : effects) a->vSave(s);
    s.vSaveEnd();
}

// Reads into effects that already exist and creates none, so the model must have been built with
// the same effect list as the one that was saved.
void cssModel::vLoad(cssStream& s) {
    vLoadVersion(s);
    for (cssMeshAlias* a : effects) a->vLoad(s);
    s.vLoadEnd();
}

// A second pass with the same frame as vSave but the effects' references as content;
// vLoadReferences reads it back in the same order.
void cssModel::vSaveReferences(cssStream& s) {
    s << " " << static_cast<int32_t>(kModelSaveVersion) << "\n";
    for (cssMeshAlias* a : effects) a->vSaveReferences(s);
    s.vSaveEnd();
}

void cssModel::vLoadReferences(cssStream& s) {
    vLoadVersion(s);
    for (cssMeshAlias* a : effects) a->vLoadReferences(s);
    s.vLoadEnd();
}
