/*
 * Turns a loaded model, a model instance or a raw submesh set into a flat list of nodes, then
 * answers searches over that list by name, number, prefix and effect type. The builders copy out
 * names, boxes, flags and points, so a node stands on its own until a binding pass gives it
 * pointers to a drawn instance's mesh and effect. That pass matches nodes to meshes purely by
 * position, so it has to walk levels and meshes in the same order, with the same skips, as the
 * build. Searches hand out raw pointers into the node vector, so adding or removing nodes
 * invalidates results a caller still holds.
 */
#include "game/bodies/bodymodel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game/foundation/qelerror.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/models/pod.h"
#include "game/models/submask.h"

namespace {
// Indexed directly by the alias type, so the order must follow the MESHALIAS_* values 0 to 7. The
// range checks in pcMeshAliasName and ppvGetTypedAliases have to change with it.
const char* const kAliasNames[] = {"MESHALIAS_NONE", "MESHALIAS_HOLDER", "MESHALIAS_GLOW",
                                   "MESHALIAS_TRANSLUSCENT", "MESHALIAS_TRANSFORM", "MESHALIAS_UV",
                                   "MESHALIAS_LIGHT", "MESHALIAS_BILLBOARD"};

// Case is ignored. A string shorter than the prefix does not match, because its terminator differs
// from the prefix's next character; an empty prefix matches everything.
bool bStartsWith(const std::string& s, const char* prefix) {
    return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The part name a prefix is compared with: the whole mesh name, or the name
// of a node made by hand.
const std::string& sPart(const BodyNode& n) { return n.partName.empty() ? n.name : n.partName; }

// FromModel takes an all-zero dummy point to mean that the mesh has none, so the comparison is
// exact, without a tolerance.
bool bIsZero(const D3DVECTOR& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

void vReport(const char* message) { FatalError(__FILE__, __LINE__, ERR_MESSAGE, 0, "%s", message); }

// The index of the name's token (the first of the token table found anywhere
// in the name), -1 without one.
int iTokenOf(const char* name) {
    // The order of the token table decides, not the position in the name: if a name holds tokens 2
    // and 5, the result is 2 even where token 5 stands further left.
    for (int i = 0; i < kSubmaskTokenCount; ++i)
        if (std::strchr(name, kSubmaskTokens[i])) return i;
    return -1;
}

// The name up to its token; the whole name without one.
std::string sBaseName(const char* name) {
    const int token = iTokenOf(name);
    if (token < 0) return name;
    // strchr cannot return null here, since iTokenOf has just found this character. The cut is at
    // the first occurrence of the chosen token: "GUN01!S01" becomes "GUN01".
    return std::string(name, static_cast<size_t>(std::strchr(name, kSubmaskTokens[token]) - name));
}

// The effects a model makes for a flag word, in its order of creation (glow,
// translucency, texture frames, transform, billboard, light).
std::vector<int32_t> EffectsOfFlags(uint32_t f) {
    // Worked out first because a billboard suppresses the transform effect: glow, anim and
    // billboard bits together give {GLOW, BILLBOARD}, with no TRANSFORM entry.
    const bool billboard = (f & SUBMASK_BILLBOARD) != 0;
    std::vector<int32_t> out;
    if (f & SUBMASK_GLOW) out.push_back(MESHALIAS_GLOW);
    if (f & SUBMASK_TRANSLUSCENT) out.push_back(MESHALIAS_TRANSLUSCENT);
    if (f & SUBMASK_UVANIM) out.push_back(MESHALIAS_UV);
    if ((f & SUBMASK_ANIM) && !billboard) out.push_back(MESHALIAS_TRANSFORM);
    if (billboard) out.push_back(MESHALIAS_BILLBOARD);
    if (f & SUBMASK_LIGHT) out.push_back(MESHALIAS_LIGHT);
    return out;
}

// The entry type and the held types of a list of effect kinds.
void vSetTypes(BodyNode& node, const std::vector<int32_t>& kinds) {
    // Cleared before the count is looked at, so a node with no effect or one effect has no held
    // types. The list is filled only for a holder, the one case in which bHasAliasType reads it.
    node.aiHeldTypes.clear();
    if (kinds.empty()) {
        node.iAliasType = MESHALIAS_NONE;
    } else if (kinds.size() == 1) {
        node.iAliasType = kinds[0];
    } else {
        node.iAliasType = MESHALIAS_HOLDER;
        node.aiHeldTypes = kinds;
    }
}

// A numbered node counts for a tag's type when it is of the type or holds
// it; a node made by hand (no part name) counts by its name.
bool bCounts(const BodyNode& n, int type) { return n.partName.empty() || n.bHasAliasType(type); }

// The kinds of the model's effect entry for the mesh: the entry's own, or its
// children's for a holder.
std::vector<int32_t> EffectsOfMesh(const cssModel& model, const cssMesh* mesh) {
    // The result is a plain list, and vSetTypes judges by its length. A holder with a single live
    // child therefore gives a node of the child's type, and a holder without children gives
    // MESHALIAS_NONE.
    std::vector<int32_t> kinds;
    for (const cssMeshAlias* a : model.effects) {
        if (!a || a->pMesh != mesh) continue;
        if (a->iGetType() == MESHALIAS_HOLDER) {
            for (const cssMeshAlias* c : static_cast<const cssMeshAliasHolder*>(a)->children)
                if (c) kinds.push_back(c->iGetType());
        } else {
            kinds.push_back(a->iGetType());
        }
        // Only the first effect entry of the mesh counts. iBindModel picks its entry the same way,
        // so a node's types and its bound effect come from the same place in the list.
        break;
    }
    return kinds;
}

// The rotation limits of the mesh's transform effect (a holder's child too).
void vSetArcs(BodyNode& node, const cssModel& model, const cssMesh* mesh) {
    // The dynamic_cast gives null both when no alias was found and when the alias is of another
    // class; either way the node keeps bHasArcs at 0 and its zero angles.
    const auto* t = dynamic_cast<const cssMeshAliasTransform*>(model.pFindAlias(MESHALIAS_TRANSFORM, mesh));
    if (!t) return;
    node.bHasArcs = 1;
    node.rAngleMin = t->rAngleMin;
    node.rAngleMax = t->rAngleMax;
    node.rAngleInit = t->rAngleInit;
    node.rAngleMid = t->rAngleMid;
}

template <class Vertices>
void vSetBounds(BodyNode& node, const Vertices& vertices) {
    // The first vertex seeds both corners. Starting from the zero defaults would pull the origin
    // into the box: x values 3 and 5 must give 3 to 5, not 0 to 5. Without vertices the corners
    // keep their earlier values.
    bool first = true;
    for (const auto& v : vertices) {
        if (first) {
            node.rMin = node.rMax = D3DVECTOR{v.x, v.y, v.z};
            first = false;
        }
        node.rMin = D3DVECTOR{std::min(node.rMin.x, v.x), std::min(node.rMin.y, v.y), std::min(node.rMin.z, v.z)};
        node.rMax = D3DVECTOR{std::max(node.rMax.x, v.x), std::max(node.rMax.y, v.y), std::max(node.rMax.z, v.z)};
    }
}
}  // namespace

const char* pcMeshAliasName(int type) { return type >= 0 && type <= 7 ? kAliasNames[type] : nullptr; }

// Asking for MESHALIAS_HOLDER matches the holder itself, and asking for MESHALIAS_NONE matches a
// node without effects. Held types are compared one level deep.
bool BodyNode::bHasAliasType(int type) const {
    if (iAliasType == type) return true;
    if (iAliasType != MESHALIAS_HOLDER) return false;
    for (int32_t held : aiHeldTypes)
        if (held == type) return true;
    return false;
}

namespace {
// The effect of the type on a node's mesh: the mesh's own, or one its holder
// holds; null without one.
template <class Alias>
Alias* pNodeEffectOfType(cssMeshAlias* effect, int type) {
    if (!effect) return nullptr;
    // The static_cast relies on iGetType naming the real class, so each caller must pair the
    // template argument with its matching MESHALIAS_* value.
    if (effect->iGetType() == type) return static_cast<Alias*>(effect);
    if (effect->iGetType() != MESHALIAS_HOLDER) return nullptr;
    for (cssMeshAlias* c : static_cast<cssMeshAliasHolder*>(effect)->children)
        if (c && c->iGetType() == type) return static_cast<Alias*>(c);
    return nullptr;
}
}  // namespace

// Null as well while the node is unbound, because the search starts from pEffect, which iBindModel
// fills in.
cssMeshAliasGlow* BodyNode::pGlowEffect() const {
    return pNodeEffectOfType<cssMeshAliasGlow>(pEffect, MESHALIAS_GLOW);
}

cssMeshAliasTranslucent* BodyNode::pTranslucentEffect() const {
    return pNodeEffectOfType<cssMeshAliasTranslucent>(pEffect, MESHALIAS_TRANSLUSCENT);
}


void BodyNode::vShowColour() const {
    // Without a colour of its own the node leaves the material as the model set it, instead of
    // painting it with the default white.
    if (!bColourSet) return;
    if (cssMeshAliasTranslucent* t = pTranslucentEffect()) t->vSetColour(rColour);
}

const BodyNode* cssBodyModel::pFirstTranslucency() const {
    for (const BodyNode& n : nodes)
        if (n.bHasAliasType(MESHALIAS_TRANSLUSCENT)) return &n;
    return nullptr;
}
BodyNode* cssBodyModel::pFirstTranslucency() {
    // Dropping const is allowed because this overload runs on a non-const model; it keeps the
    // search itself in one place.
    return const_cast<BodyNode*>(static_cast<const cssBodyModel*>(this)->pFirstTranslucency());
}

int cssBodyModel::iBindModel(cssModel* source) {
    int bound = 0;
    size_t k = 0;
    // The nodes were made from the levels' meshes in this order (FromModel).
    if (source)
        for (const cssModelLevel* level : source->levels) {
            // The null checks on levels and meshes must stay the same as in FromModel. One skip
            // more or less would shift k, and the later nodes would be compared with the wrong
            // meshes.
            if (!level) continue;
            for (cssMesh* mesh : level->meshes) {
                if (!mesh) continue;
                if (k >= nodes.size()) break;
                // k moves on before the name check, so one mismatch costs only its own node and
                // the following pairs still line up.
                BodyNode& node = nodes[k++];
                // A node made by hand, or of another model, stays unbound.
                if (node.partName != mesh->acName) continue;
                // Both pointers are borrowed from the source model. They must be unbound or bound
                // again before that model goes away.
                node.pMesh = mesh;
                node.pEffect = nullptr;
                for (cssMeshAlias* a : source->effects)
                    if (a && a->pMesh == mesh) {
                        node.pEffect = a;
                        break;
                    }
                ++bound;
            }
        }
    // Clears the nodes the source had no mesh for: with 5 nodes and 3 meshes, nodes 3 and 4. A
    // null source leaves k at 0, so every node is cleared, which is how unbinding works.
    for (; k < nodes.size(); ++k) nodes[k].pMesh = nullptr, nodes[k].pEffect = nullptr;
    return bound;
}

int cssBodyModel::iBindInstance(const cssObject* instance) {
    int bound = 0;
    // A null instance is passed on as a null source for each model, so the same loop unbinds them
    // all and returns 0.
    for (int m = 0; m < iModels(); ++m) bound += pGetModel(m)->iBindModel(instance ? instance->pGetModel(m) : nullptr);
    return bound;
}

int32_t cssBodyModel::iAliasTypeForName(const char* name) {
    const char* s = name ? name : "";
    const int token = iTokenOf(s);
    if (token >= 0) {
        // The token decides, as it decides the effects of the mesh.
        const std::vector<int32_t> kinds = EffectsOfFlags(token == 0 ? 0u : 1u << (token - 1));
        return kinds.empty() ? MESHALIAS_NONE : kinds[0];
    }
    // A name made by hand: its tag (the lights of the light component glow).
    static const struct {
        const char* tag;
        int32_t type;
    } kTags[] = {{"BOOS", MESHALIAS_GLOW}, {"CPIT", MESHALIAS_GLOW}, {"NOSE", MESHALIAS_GLOW},
                 {"LGT", MESHALIAS_GLOW},  {"LITE", MESHALIAS_GLOW}, {"GLAS", MESHALIAS_TRANSLUSCENT},
                 {"HOLD", MESHALIAS_HOLDER}, {"BILL", MESHALIAS_BILLBOARD}, {"UVAN", MESHALIAS_UV}};
    const std::string n = s;
    // The tags must be tried before the two-digit rule: "LITE01" also ends in two digits and would
    // otherwise come out as a transform.
    for (const auto& t : kTags)
        if (bStartsWith(n, t.tag)) return t.type;
    // A tag and two digits: a moving part (mounts, doors, parkings, engines).
    if (n.size() >= 3 && std::isdigit(static_cast<unsigned char>(n[n.size() - 1])) &&
        std::isdigit(static_cast<unsigned char>(n[n.size() - 2])))
        return MESHALIAS_TRANSFORM;
    // Reached by names such as "HULL", with neither a known tag nor two closing digits. "GUN01"
    // has already left as a transform.
    return MESHALIAS_NONE;
}

namespace {
// The first triangle of a mesh's index list whose three indices name vertices.
template <class V, class I>
void vSetFirstTriangle(BodyNode& node, const std::vector<V>& vertices, const std::vector<I>& indices) {
    // Set to 1 only after all three corners are stored. An early return may leave some of
    // arTriangle written, so readers must check the flag first.
    node.bHasTriangle = 0;
    if (indices.size() < 3) return;
    for (int k = 0; k < 3; ++k) {
        // The cast to size_t turns a negative index into a huge number, so the single comparison
        // below rejects it along with indices past the end.
        const size_t at = static_cast<size_t>(indices[static_cast<size_t>(k)]);
        if (at >= vertices.size()) return;
        node.arTriangle[k] = D3DVECTOR{vertices[at].x, vertices[at].y, vertices[at].z};
    }
    node.bHasTriangle = 1;
}
}  // namespace

std::shared_ptr<cssBodyModel> cssBodyModel::FromModel(const cssModel& source, const char* name) {
    auto model = std::make_shared<cssBodyModel>();
    model->name = name ? name : source.acName;
    // A model without a positive radius gets 1, so the radius of the result is above zero.
    model->fRadius = source.fRadius > 0.0f ? source.fRadius : 1.0f;
    for (const cssModelLevel* level : source.levels) {
        if (!level) continue;
        // Number of nodes made before this level, used to turn parent indices within the level
        // into indices of the whole list: with 4 nodes before it, parent 2 becomes node 6.
        const int first = static_cast<int>(model->nodes.size());
        for (const cssMesh* mesh : level->meshes) {
            if (!mesh) continue;
            BodyNode node;
            node.partName = mesh->acName;
            node.name = sBaseName(mesh->acName);
            vSetTypes(node, EffectsOfMesh(source, mesh));
            vSetArcs(node, source, mesh);
            // A body is attached wherever the mesh has a transform of its
            // own: a turning part (a turret level) and a billboard alike.
            node.bHasBody = mesh->pGetBody() ? 1 : 0;
            node.iVertexCount = mesh->iVertexCount();
            // A mesh with a pVTX takes its vertices from there, otherwise from its own list. The
            // box, the cap points and the first triangle all follow this choice.
            if (mesh->pVTX)
                vSetBounds(node, mesh->pVTX->vertices);
            else
                vSetBounds(node, mesh->vertices);
            // An enabled mesh that is clipped as hidden gives 1, and a disabled one that is not
            // hidden gives 2.
            node.uDrawFlags = (mesh->bDrawEnabled ? 1u : 0u) | (mesh->bDrawVisible != MESH_CLIP_HIDDEN ? 2u : 0u);
            // Parents are indices within the level.
            node.iParent = mesh->iParent >= 0 && mesh->iParent < level->iMeshCount() ? first + mesh->iParent : -1;
            node.rPivot = mesh->rPivot;
            node.rTip = mesh->rDummyEnd;
            node.bHasTip = !bIsZero(mesh->rDummyEnd);
            // The fallback is the centre of the box, so vSetBounds must have run before this line.
            node.rBarrelPivot = bIsZero(mesh->rDummyStart) ? (node.rMin + node.rMax) * 0.5f : mesh->rDummyStart;
            if (bStartsWith(node.partName, "BCAP")) {
                if (mesh->pVTX)
                    for (const auto& v : mesh->pVTX->vertices) node.points.push_back(D3DVECTOR{v.x, v.y, v.z});
                else
                    for (const auto& v : mesh->vertices) node.points.push_back(D3DVECTOR{v.x, v.y, v.z});
            }
            node.uMeshFlags = mesh->uFlags;
            node.markers = mesh->markers;
            if (mesh->pVTX)
                vSetFirstTriangle(node, mesh->pVTX->vertices, mesh->pVTX->indices);
            else
                vSetFirstTriangle(node, mesh->vertices, mesh->indices);
            model->nodes.push_back(std::move(node));
        }
    }
    return model;
}

std::shared_ptr<cssBodyModel> cssBodyModel::FromObject(const cssObject& object) {
    const cssModel* m = object.pGetModel(0);
    if (!m) return nullptr;
    std::shared_ptr<cssBodyModel> model = FromModel(*m, object.acName);
    // A positive radius of the reference model replaces that of model 0 only; the coarser models
    // keep the radius FromModel gave them.
    if (const cssModel* ref = object.pGetRefModel(); ref && ref->fRadius > 0.0f) model->fRadius = ref->fRadius;
    // The coarser models of the instance, for the level of detail.
    for (int i = 1; i < object.iModels(); ++i)
        if (const cssModel* other = object.pGetModel(i)) model->otherModels.push_back(*FromModel(*other, object.acName));
    return model;
}

std::shared_ptr<cssBodyModel> cssBodyModel::FromPod(const cssObjMesh& mesh, const char* name) {
    auto model = std::make_shared<cssBodyModel>();
    model->name = name ? name : mesh.acName;
    float radius2 = 0.0f;
    // Position submeshes become no mesh: parents are renumbered past them.
    std::vector<int> index(mesh.submeshes.size(), -1);
    // Maps submesh numbers to node numbers. For a hull, a position and a gun it holds 0, -1 and 1,
    // so a child of the gun (parent 2) gets parent 1, and a child of the position gets -1. The
    // test must equal the skip in the loop below.
    for (size_t i = 0, kept = 0; i < mesh.submeshes.size(); ++i)
        if (mesh.submeshes[i] && !(mesh.submeshes[i]->uMask & SUBMASK_POSITION_BITS)) index[i] = static_cast<int>(kept++);
    for (const PodSubmesh* sub : mesh.submeshes) {
        if (!sub || (sub->uMask & SUBMASK_POSITION_BITS)) continue;
        BodyNode node;
        node.partName = sub->acName;
        node.name = sBaseName(sub->acName);
        vSetTypes(node, EffectsOfFlags(sub->uMask));
        node.iVertexCount = sub->iVertexCount();
        vSetBounds(node, sub->vertices);
        node.uDrawFlags = 3;
        node.iParent = sub->iParent >= 0 && static_cast<size_t>(sub->iParent) < index.size() ? index[sub->iParent] : -1;
        node.rPivot = sub->rAttach;
        node.rTip = sub->rDummyEnd;
        node.bHasTip = sub->bHasDummyEnd;
        // Here flags say whether the dummy points exist, so a point lying exactly at the origin
        // still counts, unlike in FromModel.
        node.rBarrelPivot = sub->bHasDummyStart ? sub->rDummyStart : (node.rMin + node.rMax) * 0.5f;
        if (bStartsWith(node.partName, "BCAP"))
            for (const PodVertex& v : sub->vertices) node.points.push_back(D3DVECTOR{v.x, v.y, v.z});
        node.uMeshFlags = sub->uMask;
        // Bounded by the array size as well as by the stored count, so a count above
        // kPodMaxMarkers does not read past arMarkers.
        for (int i = 0; i < sub->iMarkerCount && i < kPodMaxMarkers; ++i) node.markers.push_back(sub->arMarkers[i]);
        vSetFirstTriangle(node, sub->vertices, sub->indices);
        // Squares are compared and the root is taken once at the end: a farthest vertex at (3, 4,
        // 0) gives 25 and then a radius of 5. If no vertex lies off the origin, the default radius
        // of 1 stays.
        for (const PodVertex& v : sub->vertices) radius2 = std::max(radius2, v.x * v.x + v.y * v.y + v.z * v.z);
        model->nodes.push_back(std::move(node));
    }
    if (radius2 > 0.0f) model->fRadius = std::sqrt(radius2);
    return model;
}

cssBodyModel* cssBodyModel::pGetModel(int m) {
    if (m == 0) return this;
    // m equal to the size is still valid, because model 0 is this object and the others start at
    // 1: with two other models, 2 is the last and 3 gives null.
    if (m < 0 || m > static_cast<int>(otherModels.size())) return nullptr;
    return &otherModels[static_cast<size_t>(m - 1)];
}

void cssBodyModel::vGetBox(D3DVECTOR& min, D3DVECTOR& max) const {
    bool any = false;
    for (const BodyNode& n : nodes) {
        // Skips nodes that have neither vertices nor an extent, which would otherwise drag the box
        // to their default origin. A node made by hand with a box but no vertex count still takes
        // part, and so does a mesh of one vertex.
        if (n.iVertexCount <= 0 && n.rMin.x == n.rMax.x && n.rMin.y == n.rMax.y && n.rMin.z == n.rMax.z) continue;
        if (!any) {
            min = n.rMin;
            max = n.rMax;
            any = true;
            continue;
        }
        min = D3DVECTOR{std::min(min.x, n.rMin.x), std::min(min.y, n.rMin.y), std::min(min.z, n.rMin.z)};
        max = D3DVECTOR{std::max(max.x, n.rMax.x), std::max(max.y, n.rMax.y), std::max(max.z, n.rMax.z)};
    }
    if (!any) {
        min = D3DVECTOR{-fRadius, -fRadius, -fRadius};
        max = D3DVECTOR{fRadius, fRadius, fRadius};
    }
}

BodyNode* cssBodyModel::pFind(const std::string& nodeName) {
    // Matches exactly, case included, unlike pFindPrefix. Both "GUN01" and "GUN01!S01" find the
    // same part.
    for (BodyNode& n : nodes)
        if (n.name == nodeName || n.partName == nodeName) return &n;
    return nullptr;
}

BodyNode* cssBodyModel::pFind(const std::string& nodeName, int type) {
    for (BodyNode& n : nodes)
        if ((n.name == nodeName || n.partName == nodeName) && (type <= MESHALIAS_NONE || n.bHasAliasType(type)))
            return &n;
    return nullptr;
}

BodyNode* cssBodyModel::pFindPrefix(const char* prefix) {
    for (BodyNode& n : nodes)
        if (bStartsWith(sPart(n), prefix)) return &n;
    return nullptr;
}

int cssBodyModel::iIndexOf(const BodyNode* node) const {
    // A pointer outside this model's vector, such as one to a copy of a node, gives -1.
    if (!node || nodes.empty() || node < nodes.data() || node >= nodes.data() + nodes.size()) return -1;
    return static_cast<int>(node - nodes.data());
}

std::string NumberedNodeName(const char* tag, int number) {
    char buf[96];
    // Only 1 to 9 are padded: 9 gives "GUN09", 10 gives "GUN10" and 0 gives "GUN0". Results longer
    // than 95 characters are cut by snprintf.
    if (number >= 1 && number <= 9)
        std::snprintf(buf, sizeof buf, "%s0%d", tag, number);
    else
        std::snprintf(buf, sizeof buf, "%s%d", tag, number);
    return buf;
}

namespace {
BodyNode* pNthOfType(cssBodyModel* model, int type, int position) {
    int k = 0;
    for (BodyNode& n : model->nodes)
        if (n.bHasAliasType(type) && k++ == position) return &n;
    return nullptr;
}
}  // namespace

std::vector<BodyNode*> cssBodyComponentLookup::pprGetComponents(cssBodyModel* model, const char* tag, int type) {
    std::vector<BodyNode*> out;
    if (!model) return out;
    if (tag && *tag) {
        for (int number = 1;; ++number) {
            const std::string name = NumberedNodeName(tag, number);
            BodyNode* found = nullptr;
            for (BodyNode& n : model->nodes)
                if ((n.name == name || n.partName == name) && bCounts(n, type)) {
                    found = &n;
                    break;
                }
            // The first gap ends the list: with GUN01, GUN02 and GUN04 the result has two entries.
            // Entry i is therefore always number i + 1.
            if (!found) break;
            out.push_back(found);
        }
    } else {
        for (int position = 0;; ++position) {
            BodyNode* n = pNthOfType(model, type, position);
            if (!n) break;
            out.push_back(n);
        }
    }
    return out;
}

std::vector<BodyNode*> cssBodyComponentLookup::ppvGetTypedAliases(cssBodyModel* model, const char* tag, int type) {
    std::vector<BodyNode*> found = pprGetComponents(model, tag, type);
    // Comes before the type check, so asking for MESHALIAS_NONE is reported only when the tag did
    // find nodes.
    if (found.empty()) return found;
    if (type == MESHALIAS_NONE) {
        vReport("cssBodyComponent::ppvGetTypedAliases: MESHALIAS_NONE FOUND");
        return {};
    }
    if (type < 1 || type > 7) return {};
    // Keeps the length and order of the found list, so an index still names the same component: if
    // a handmade GUN02 lacks the type, the result is GUN01 and null.
    std::vector<BodyNode*> out(found.size(), nullptr);
    for (size_t i = 0; i < found.size(); ++i) {
        if (found[i]->bHasAliasType(type)) {
            out[i] = found[i];
        } else {
            char message[128];
            std::snprintf(message, sizeof message, "cssBodyComponent::ppvGetTypedAliases: %s NOT FOUND",
                          pcMeshAliasName(type));
            vReport(message);
        }
    }
    return out;
}

BodyNode* cssBodyComponentLookup::pvGetComponent(cssBodyModel* model, const char* tag, int type, int n) {
    if (!model) return nullptr;
    if (n >= 0) {
        if (tag && *tag) return model->pFind(NumberedNodeName(tag, n + 1), type);
        return pNthOfType(model, type, n + 1);
    }
    const int count = static_cast<int>(model->nodes.size());
    // Unlike pprGetComponents, a gap does not stop this search: in a model of ten nodes whose
    // lowest gun is GUN03, numbers 1 and 2 fail and GUN03 is returned. The node count is the
    // highest number tried.
    for (int number = 1; number <= count; ++number) {
        BodyNode* node =
            tag && *tag ? model->pFind(NumberedNodeName(tag, number), type) : pNthOfType(model, type, number - 1);
        if (node) return node;
    }
    return nullptr;
}

std::vector<BodyNode*> cssBodyComponentLookup::ppvGetMeshes(cssBodyModel* model, const char* prefix, uint32_t mask) {
    std::vector<BodyNode*> out;
    if (!model) return out;
    for (BodyNode& n : model->nodes) {
        // A flag word of 0 passes any mask, which lets nodes made by hand through. Flags 4 with
        // mask 3 share no bit and are skipped; a mask of 0 leaves only the nodes without flags.
        if (n.uMeshFlags != 0 && !(n.uMeshFlags & mask)) continue;
        if (prefix && *prefix && !bStartsWith(sPart(n), prefix)) continue;
        out.push_back(&n);
    }
    return out;
}
