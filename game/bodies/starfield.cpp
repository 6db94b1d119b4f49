#include "game/bodies/starfield.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "game/bodies/fogfactors.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/scene/camera.h"
#include "game/scene/viewport.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/missionservices.h"
#include "game/shell/config/settings.h"
#include "platform/math/detm.h"

namespace {
constexpr int kStarFieldVersion = 2;
// The meshes whose colour the star field sets at construction.
constexpr uint32_t kMeshStarColour = 0x800000u;
// Draws of an elevation before the last one is taken as it is.
constexpr int kElevationTries = 64;

const BodiesSettings& Bodies() { return g_Settings.Bodies; }

// What the record keeps, read whole before anything is taken.
struct StarFieldSaved {
    int32_t iStarTypeNum = 0, iStarNum = 0, iRand = 0, iBodyId = 0, iBodyTransformId = 0, iIdentity = 0;
    int32_t iStarRandCheck = 0, iStarFieldNum = 0;
    static const qel::RecordDescription<StarFieldSaved>& Record() {
        using S = StarFieldSaved;
        static const qel::RecordDescription<S> record(
            kStarFieldVersion, {
                                   qel::field<&S::iStarTypeNum>("iStarTypeNum: "),
                                   qel::text<S>(" "),
                                   qel::field<&S::iStarNum>("iStarNum: "),
                                   qel::text<S>(" "),
                                   qel::field<&S::iRand>("iRand: ", qel::kRecordEndsLine),
                                   qel::field<&S::iBodyId>("iBodyId: ", qel::kRecordEndsLine),
                                   qel::field<&S::iBodyTransformId>("iBodyTransformId: ", qel::kRecordEndsLine),
                                   qel::field<&S::iIdentity>("iIdentity: ", qel::kRecordEndsLine),
                                   qel::field<&S::iStarRandCheck>("rSettings.star_rand_check: ", qel::kRecordEndsLine),
                                   qel::field<&S::iStarFieldNum>("rSettings.iStarFieldNum: ", qel::kRecordEndsLine),
                               });
        return record;
    }
};

int iClamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

int32_t cssStarField3D::iStarFieldCounter = 0;

std::vector<cssStarField3D*>& cssStarField3D::StarFieldList() {
    static std::vector<cssStarField3D*> list;
    return list;
}

StarType (&cssStarField3D::StarTypes())[kSceneStarTypes] {
    static StarType types[kSceneStarTypes];
    return types;
}

namespace {
// The first star field's record of the load under way, and the field read.
struct LoadedSky {
    bool bPending = false;
    StarFieldSaved saved;
    BodyLink prRead;
};
LoadedSky& PendingSky() {
    static LoadedSky sky;
    return sky;
}
}  // namespace

cssStarField3D::cssStarField3D(const cssBodyModel* model, cssUnitType* unitType, int starTypes, int stars)
    : cssBody(model, unitType, -1, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    vSetUp();
    iStarTypeNum = starTypes;
    iStarNum = stars;
    // Its turn in the sky: three draws of the game stream, as every peer makes it.
    const D3DVECTOR angles = rGetRandomD3DVECTOR<D3DVECTOR>(0.0f, 6.2831855f);
    RotationVector = angles;
    rAnglesOld = angles;
    vUpdRotationMatrix();
    vUpdWorldMatrix();
}

cssStarField3D::cssStarField3D(const cssBodyModel* model, cssUnitType* unitType, int owner)
    : cssBody(model, unitType, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    vSetUp();
}

void cssStarField3D::vSetUp() {
    iTransformType = TRANSFORMTYPE_STARFIELD;
    IsClip = 1;
    bIsClickable = 0;
    IsCollidable = 0;
    pContacts = nullptr;
    iClassSerial = iStarFieldCounter++;
    iRand = 0;
    aprLightning.clear();
    for (BodyNode* n : cssBodyComponentLookup::pprGetComponents(&model, "LTNG", MESHALIAS_UV))
        if (n) aprLightning.push_back(n);
    iLightningCount = static_cast<int32_t>(aprLightning.size());
    afFrame.assign(aprLightning.size(), 0.0f);
    afFrameRate.assign(aprLightning.size(), 1.0f);
    for (BodyNode& n : model.nodes)
        if (n.uMeshFlags & kMeshStarColour) n.fx.fValue = 0.57f;
    fDepthRatio = 1.0f;
    if (pInstance)
        if (const cssModel* m = pInstance->pGetModel(0)) {
            float nearest = 0.0f, farthest = 0.0f;
            m->vScanTriangles(&nearest, &farthest);
            if (nearest > 0.0f && farthest > 0.0f) fDepthRatio = nearest / farthest;
        }
    FogFactors().bSetFactor(iClassSerial + 1, static_cast<float>(iClassSerial) + 2.5f);
    StarFieldList().insert(StarFieldList().begin(), this);
}

cssStarField3D::~cssStarField3D() {
    aprLightning.clear();
    auto& list = StarFieldList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        list.erase(it);
        StuffOut("Starfield removed: owner = %d, ID = %d", iOwner, iIdentity);
    }
    StuffOut("Start field 3D destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

int cssStarField3D::iLightningType(const BodyNode& part) {
    const std::string& name = part.partName.empty() ? part.name : part.partName;
    const char c = name.size() > 4 ? name[4] : '0';
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 0;
    // Type 13 stands for every other digit, and when no big type is animated.
    if (digit != 0) return kFallbackLightningType;
    for (int t = kFirstBigStarType; t < kStarTypeCount; ++t)
        if (StarTypes()[t].bLightning) return t;
    return kFallbackLightningType;
}

void cssStarField3D::vFlash(size_t i) {
    BodyNode& part = *aprLightning[i];
    const StarType& type = StarTypes()[iLightningType(part)];
    afFrame[i] = 0.0f;
    part.fx.iFrame = 0;
    afFrameRate[i] = fGetLocalRandomFloat(type.fRateRange[0][0], type.fRateRange[0][1]);
    part.uDrawFlags ^= 1u;
    if (!(part.uDrawFlags & 1u)) return;
    // A direction spread evenly over the sphere: an elevation is kept with
    // the chance |cos a| / sqrt 2.
    float a = 0.0f;
    for (int tries = 0; tries < kElevationTries; ++tries) {
        a = fGetLocalRandomFloat(type.fLightningElevationMin, type.fLightningElevationMax);
        const float r = static_cast<float>(iLocalRandom()) / 32767.0f;
        if (r <= std::fabs(detm::cosf(a)) / 1.4142135f) break;
    }
    const float b = fGetLocalRandomFloat(0.0f, type.fLightningAzimuth);
    const D3DVECTOR dir(-detm::cosf(a) * detm::sinf(b), detm::sinf(a), detm::cosf(a) * detm::cosf(b));
    // The quad faces the point: its plane's axes across the direction.
    D3DVECTOR right, up;
    rCrossProduct(right, D3DVECTOR(0, 1, 0), dir);
    if (Magnitude(right) < 0.0001f) right = D3DVECTOR(1, 0, 0);
    right = right * (1.0f / Magnitude(right));
    rCrossProduct(up, dir, right);
    const float h = 0.70710678f * type.fSize * 0.01f;
    const int frames = std::max(type.iFrames, 1), perRow = std::max(type.iRows, 1);
    const float U = 1.0f / static_cast<float>(std::max(frames / perRow, 1)), V = 1.0f / static_cast<float>(perRow);
    float corners[4][2] = {{h, h}, {-h, h}, {h, -h}, {-h, -h}};
    const float uv[4][2] = {{U, 0.0f}, {0.0f, 0.0f}, {U, V}, {0.0f, V}};
    const int turns = iGetLocalRandomInt(0, 3);
    for (int t = 0; t < turns; ++t)
        for (auto& c : corners) {
            const float x = c[0];
            c[0] = -c[1];
            c[1] = x;
        }
    part.points.resize(4);
    part.uv.resize(8);
    for (int k = 0; k < 4; ++k) {
        part.points[static_cast<size_t>(k)] = dir + right * corners[k][0] + up * corners[k][1];
        part.uv[static_cast<size_t>(2 * k)] = uv[k][0];
        part.uv[static_cast<size_t>(2 * k + 1)] = uv[k][1];
    }
    part.rMin = part.rMax = part.points[0];
    for (const D3DVECTOR& p : part.points) {
        part.rMin = D3DVECTOR(std::min(part.rMin.x, p.x), std::min(part.rMin.y, p.y), std::min(part.rMin.z, p.z));
        part.rMax = D3DVECTOR(std::max(part.rMax.x, p.x), std::max(part.rMax.y, p.y), std::max(part.rMax.z, p.z));
    }
}

void cssStarField3D::vPlayLightning() {
    for (size_t i = 0; i < aprLightning.size(); ++i)
        if (aprLightning[i]->fx.iFrame <= 0) vFlash(i);
}

void cssStarField3D::vUpdate(float, D3DMATRIX*) {
    if (!Bodies().flag_starfield3d || bDestroyed || !bIsNewest()) return;
    vPlayLightning();
}

void cssStarField3D::vUpdAliases(float dt) {
    if (!Bodies().flag_starfield3d || bDestroyed) return;
    // The flashes' frames run; a flash whose frames ran out starts again.
    for (size_t i = 0; i < aprLightning.size(); ++i) {
        const StarType& type = StarTypes()[iLightningType(*aprLightning[i])];
        afFrame[i] += afFrameRate[i] * dt;
        if (afFrame[i] >= static_cast<float>(std::max(type.iFrames, 1))) afFrame[i] = 0.0f;
        aprLightning[i]->fx.iFrame = static_cast<int32_t>(afFrame[i]);
    }
    cssBody::vUpdAliases(dt);
}

int cssStarField3D::bIsInView(cssCamera* camera, cssScene* view) {
    if (!Bodies().flag_starfield3d || bDestroyed) {
        bInView = 0;
        iVisibilityState = 0;
        return 0;
    }
    // The big stars of the inner fields stay hidden: only the newest shows
    // them, and the newest is left as its lightning set it.
    if (!bIsNewest())
        for (BodyNode& n : model.nodes) {
            const std::string& name = n.partName.empty() ? n.name : n.partName;
            if (name.size() > 1 && name[1] == 'T')
                n.uDrawFlags &= ~1u;
            else
                n.uDrawFlags |= 1u;
        }
    // The level of detail, every mesh marked for drawing until the culling.
    bInView = iPrepareLODMeshes(2, camera);
    if (camera) {
        const FogView v = FogViewOf(camera, view);
        TranslationVector = camera->TranslationVector + FogFactors().vGetFogVector(v);
        rPositionOld = TranslationVector;
        const float s = FogFactors().fGetFogDistance(iClassSerial + 1, fDepthRatio, v);
        vSetScale(D3DVECTOR(s, s, s));
        vUpdTranslationMatrix();
        vUpdWorldMatrix();
        const D3DVECTOR at = TranslationVector * camera->mView;
        vUpdMeshDistances(camera, view, at);
        vCullMeshGroups(*camera, view);
        pVisibility = pAddVisibilityRecord(this, at.x, at.y, at.z);
    }
    return bInView;
}

std::vector<cssStarField3D::MeshGroup> cssStarField3D::MeshGroups() {
    std::vector<MeshGroup> groups;
    cssBodyModel* shown = model.pGetModel(iLevelOfDetail);
    if (!shown) return groups;
    // The groups of the drawn model's level: its meshes' nodes.
    const cssModel* drawn = pInstance ? pInstance->pGetModel(iLevelOfDetail) : nullptr;
    if (drawn) {
        for (const cssModelLevel* level : drawn->levels) {
            if (!level) continue;
            MeshGroup g;
            g.cType = level->acName[0];
            for (const cssMesh* mesh : level->meshes)
                for (BodyNode& n : shown->nodes)
                    if (mesh && n.pMesh == mesh) g.nodes.push_back(&n);
            if (!g.nodes.empty()) groups.push_back(std::move(g));
        }
        if (!groups.empty()) return groups;
    }
    // A model without a drawn instance: each mesh is a group of its own.
    for (BodyNode& n : shown->nodes) {
        const std::string& name = n.partName.empty() ? n.name : n.partName;
        groups.push_back({name.empty() ? '\0' : name[0], {&n}});
    }
    return groups;
}

void cssStarField3D::vCullMeshGroups(const cssCamera& camera, const cssScene* view) {
    float sx = 1.0f, sy = 1.0f;
    vGetViewSlopes(view, &sx, &sy);
    const auto test = [&](const D3DVECTOR& lo, const D3DVECTOR& hi) {
        return iBodyBoxInViewCone(*this, lo, hi, camera, sx, sy);
    };
    std::vector<MeshGroup> groups = MeshGroups();
    if (groups.size() > static_cast<size_t>(kCulledMeshGroups)) groups.resize(kCulledMeshGroups);
    for (MeshGroup& g : groups) {
        if (g.cType == 'L') {
            // Lightning: each flash shown is tested on its own.
            for (BodyNode* n : g.nodes) n->iRenderState = (n->uDrawFlags & 1u) ? test(n->rMin, n->rMax) : 0;
            continue;
        }
        D3DVECTOR lo = g.nodes.front()->rMin, hi = g.nodes.front()->rMax;
        for (const BodyNode* n : g.nodes) {
            lo = D3DVECTOR(std::min(lo.x, n->rMin.x), std::min(lo.y, n->rMin.y), std::min(lo.z, n->rMin.z));
            hi = D3DVECTOR(std::max(hi.x, n->rMax.x), std::max(hi.y, n->rMax.y), std::max(hi.z, n->rMax.z));
        }
        const int result = test(lo, hi);
        for (BodyNode* n : g.nodes) n->iRenderState = result;
    }
}

void cssStarField3D::vUpdMeshDistances(cssCamera* camera, cssScene* view, const D3DVECTOR& viewPosition) {
    cssBody::vUpdMeshDistances(camera, view, viewPosition);
    for (BodyNode& n : model.nodes) n.fCameraDistance = fRadiusMax;
}

// --- Records ----------------------------------------------------------------------------------

void cssStarField3D::vDump(cssStream& s) {
    if (iStarNum == 0) iStarNum = g_Settings.Bodies.iStarNum;
    StarFieldSaved v;
    v.iStarTypeNum = iStarTypeNum, v.iStarNum = iStarNum, v.iRand = iRand, v.iBodyId = BodyId;
    v.iBodyTransformId = iBodyTransformId, v.iIdentity = iIdentity;
    v.iStarRandCheck = g_Settings.Bodies.star_rand_check, v.iStarFieldNum = g_Settings.Bodies.iStarFieldNum;
    StarFieldSaved::Record().vDump(v, s);
}

void cssStarField3D::vLoad(cssStream& s) {
    StarFieldSaved v;
    if (!StarFieldSaved::Record().bLoad(v, s)) {
        s.vSetFailed();
        return;
    }
    if (iClassSerial != 0) {
        iStarTypeNum = iClamp(v.iStarTypeNum, 0, kSceneStarTypes);
        iStarNum = iClamp(v.iStarNum, 0, kMaxStars);
        iRand = v.iRand;
        vSetBodyId(v.iBodyId);
        iBodyTransformId = v.iBodyTransformId;
        iIdentity = v.iIdentity;
        return;
    }
    // The first star field carries the sky's settings: the star count and
    // the number of fields, cut to what a scene holds.
    iStarNum = iClamp(v.iStarNum, 0, kMaxStars);
    g_Settings.Bodies.iStarNum = iStarNum;
    g_Settings.Bodies.star_rand_check = v.iStarRandCheck;
    g_Settings.Bodies.iStarFieldNum = iClamp(v.iStarFieldNum, 0, kMaxStarFields);
    if (cssBodyTransform::iBodyTransformIdCounter <= v.iBodyTransformId)
        cssBodyTransform::iBodyTransformIdCounter = v.iBodyTransformId + 1;
    if (iLastAIIdentity <= iIdentity) iLastAIIdentity = iIdentity + 1;
    iStarTypeNum = iClamp(v.iStarTypeNum, 0, kSceneStarTypes);
    iRand = v.iRand;
    vSetBodyId(v.iBodyId);
    iBodyTransformId = v.iBodyTransformId;
    // The sky is built anew once the whole load is read.
    LoadedSky& sky = PendingSky();
    sky.bPending = true;
    sky.saved = v;
    sky.prRead = this;
}

void cssStarField3D::vForgetLoadedSky() {
    LoadedSky& sky = PendingSky();
    sky.bPending = false;
    sky.prRead = nullptr;
}

void cssStarField3D::vSettleLoadedSky() {
    LoadedSky& sky = PendingSky();
    const bool pending = sky.bPending;
    const StarFieldSaved saved = sky.saved;
    auto* read = dynamic_cast<cssStarField3D*>(sky.prRead.pGet());
    vForgetLoadedSky();
    if (!pending || !read) return;
    // The new field is made of the model and unit type the read one had.
    const cssBodyModel shape = read->model;
    cssUnitType* type = read->pUnitType;
    const int32_t identity = read->iIdentity;
    // The sky as saved goes: every star field of the scene, the read one too
    // (a snapshot: the list loses each as it is deleted).
    const std::vector<cssStarField3D*> fields = StarFieldList();
    for (cssStarField3D* f : fields)
        if (!f->bDestroyed) f->bDestroy(false);
    iStarFieldCounter = 0;
    // The new field starts idle, and an idle queue gives the shared idle
    // entries its own priority: those the load gave them back (the saved
    // world's) stand, as the queues' later insertions read them.
    cssCommand* const freeCommand = prSharedFreeCommand();
    cssOrder* const freeOrder = prSharedFreeOrder();
    cssMission* const freeMission = prSharedFreeMission();
    const int32_t priorities[3] = {freeCommand->iPriority, freeOrder->iPriority, freeMission->iPriority};
    auto* field = new cssStarField3D(&shape, type, iClamp(saved.iStarTypeNum, 0, kSceneStarTypes),
                                     g_Settings.Bodies.iStarNum);
    freeCommand->iPriority = priorities[0];
    freeOrder->iPriority = priorities[1];
    freeMission->iPriority = priorities[2];
    field->vSetBodyId(saved.iBodyId);
    field->iBodyTransformId = saved.iBodyTransformId;
    field->iRand = saved.iRand;
    field->iIdentity = identity;
}

void cssStarField3D::vSaveReferences(cssStream& s) const {
    s << static_cast<int32_t>(1) << "\n";
    s.vSaveEnd();
}

void cssStarField3D::vLoadReferences(cssStream& s) {
    if (!bReadVersion(s, 1)) return;
    s.vLoadEnd();
}

void cssStarField3D::vHashState(BodyHash&) const {
    // Nothing: the sky is drawn around the camera and the world never reads
    // it, and a load builds it anew (one field where the saved game had
    // several), so the world's checksum leaves it out.
}
