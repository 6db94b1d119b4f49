#include "game/bodies/bodymodel.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game/foundation/qelerror.h"
#include "game/models/pod.h"

namespace {
const char* const kAliasNames[] = {"MESHALIAS_NONE", "MESHALIAS_HOLDER", "MESHALIAS_GLOW",
                                   "MESHALIAS_TRANSLUSCENT", "MESHALIAS_TRANSFORM", "MESHALIAS_UV",
                                   "MESHALIAS_LIGHT", "MESHALIAS_BILLBOARD"};

bool bStartsWith(const std::string& s, const char* prefix) {
    return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

void vReport(const char* message) { FatalError(__FILE__, __LINE__, ERR_MESSAGE, 0, "%s", message); }
}  // namespace

bool BodyNode::bHasAliasType(int type) const {
    if (iAliasType == type) return true;
    if (iAliasType != MESHALIAS_HOLDER) return false;
    for (int32_t held : aiHeldTypes)
        if (held == type) return true;
    return false;
}

const char* pcMeshAliasName(int type) { return type >= 0 && type <= 7 ? kAliasNames[type] : nullptr; }

int32_t cssBodyModel::iAliasTypeForName(const char* name) {
    static const struct {
        const char* tag;
        int32_t type;
    } kTags[] = {{"BOOS", MESHALIAS_GLOW}, {"CPIT", MESHALIAS_GLOW}, {"NOSE", MESHALIAS_GLOW},
                 {"LGT", MESHALIAS_GLOW},  {"LITE", MESHALIAS_LIGHT}, {"GLAS", MESHALIAS_TRANSLUSCENT},
                 {"HOLD", MESHALIAS_HOLDER}, {"BILL", MESHALIAS_BILLBOARD}, {"UVAN", MESHALIAS_UV}};
    const std::string s = name ? name : "";
    for (const auto& t : kTags)
        if (bStartsWith(s, t.tag)) return t.type;
    // Numbered nodes (a tag and two digits) are transform aliases: mounts,
    // doors, parkings, engines.
    if (s.size() >= 3 && isdigit(static_cast<unsigned char>(s[s.size() - 1])) &&
        isdigit(static_cast<unsigned char>(s[s.size() - 2])))
        return MESHALIAS_TRANSFORM;
    return MESHALIAS_NONE;
}

std::shared_ptr<cssBodyModel> cssBodyModel::FromPod(const cssObjMesh& mesh, const char* name) {
    auto model = std::make_shared<cssBodyModel>();
    model->name = name ? name : mesh.acName;
    float radius2 = 0.0f;
    for (const PodSubmesh* sub : mesh.submeshes) {
        if (!sub) continue;
        BodyNode node;
        node.name = sub->acName;
        node.iAliasType = iAliasTypeForName(sub->acName);
        node.rMin = node.rMax = sub->rCentre;
        const float r2 = sub->rCentre.x * sub->rCentre.x + sub->rCentre.y * sub->rCentre.y +
                         sub->rCentre.z * sub->rCentre.z;
        if (r2 > radius2) radius2 = r2;
        model->nodes.push_back(node);
    }
    return model;
}

BodyNode* cssBodyModel::pFind(const std::string& nodeName) {
    for (BodyNode& n : nodes)
        if (n.name == nodeName) return &n;
    return nullptr;
}

BodyNode* cssBodyModel::pFindPrefix(const char* prefix) {
    for (BodyNode& n : nodes)
        if (bStartsWith(n.name, prefix)) return &n;
    return nullptr;
}

std::string NumberedNodeName(const char* tag, int number) {
    char buf[96];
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

// A named node answers a typed look-up only with an effect of that type
// (its own or one it holds); type 0 takes any node.
BodyNode* pTyped(BodyNode* node, int type) {
    return node && (type <= MESHALIAS_NONE || node->bHasAliasType(type)) ? node : nullptr;
}
}  // namespace

std::vector<BodyNode*> cssBodyComponentLookup::pprGetComponents(cssBodyModel* model, const char* tag, int type) {
    std::vector<BodyNode*> out;
    if (!model) return out;
    if (tag && *tag) {
        for (int number = 1;; ++number) {
            BodyNode* n = model->pFind(NumberedNodeName(tag, number));
            if (!n) break;
            out.push_back(n);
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
    if (found.empty()) return found;
    if (type == MESHALIAS_NONE) {
        vReport("cssBodyComponent::ppvGetTypedAliases: MESHALIAS_NONE FOUND");
        return {};
    }
    if (type < 1 || type > 7) return {};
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
        if (tag && *tag) return pTyped(model->pFind(NumberedNodeName(tag, n + 1)), type);
        return pNthOfType(model, type, n + 1);
    }
    const int count = static_cast<int>(model->nodes.size());
    for (int number = 1; number <= count; ++number) {
        BodyNode* node =
            tag && *tag ? pTyped(model->pFind(NumberedNodeName(tag, number)), type) : pNthOfType(model, type, number - 1);
        if (node) return node;
    }
    return nullptr;
}
