/*
 * Builds and updates the scenery bodies: fog, dust, mist and a plain special body. Each
 * constructor turns the base body into scenery, finds the mesh parts its kind needs and, except
 * for the special body, enters it in a static list that its destructor takes it out of. In play
 * the overrides place the body, gate its mesh effects and set the distances its meshes are drawn
 * by, mostly around a call to the base version. Fog, dust and special bodies are saved through
 * record descriptions; a load builds the body with the shorter constructor first and then reads
 * the record into it.
 */
#include "game/bodies/envbodies.h"

#include "game/bodies/planets.h"

#include <algorithm>
#include <cmath>

#include "game/bodies/bodyplayers.h"
#include "game/bodies/bodyworld.h"
#include "game/bodies/doorcommands.h"
#include "game/bodies/fogfactors.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/planets.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/vecmath.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/scene/camera.h"
#include "game/scene/viewport.h"
#include "game/scene/motion/orbit.h"
#include "game/shell/config/settings.h"
#include "platform/math/detm.h"

namespace {
constexpr int kFogVersion = 2;
constexpr int kDustVersion = 1;
constexpr int kSpecialVersion = 1;
// These replace the real camera distance of meshes flagged kMeshFarDrawn. The dust's fixed
// distances start at 2000000 and rise by 1000000 per serial, so serials 0 to 2 (up to 4000000)
// fall between the mist and the fog; a change here can alter that order.
constexpr float kFogDrawDistance = 5000000.0f;
constexpr float kMistDrawDistance = 500000.0f;

const BodiesSettings& Bodies() { return g_Settings.Bodies; }

// Scenery: not clipped by parts, not clickable, no collisions.
void vMakeScenery(cssBody& b, int kind) {
    // Runs after the base constructor, so these values replace what it set. With IsClip at 0,
    // cssFog::bIsInView hands the view test to the base class.
    b.iTransformType = kind;
    b.IsClip = 0;
    b.bIsClickable = 0;
    b.IsCollidable = 0;
    b.pContacts = nullptr;
}


// The depth ratio of a model instance: the nearest over the farthest of its
// first model's triangles (1.0 without a drawn model or without a depth).
float fDepthRatioOf(const cssBody& b) {
    // With a nearest depth of 50 and a farthest of 200 the ratio is 0.25. Every path gives a value
    // that is not negative, so the result can't be mistaken for the -1 that marks a fog placed in
    // the world.
    if (!b.pInstance) return 1.0f;
    const cssModel* m = b.pInstance->pGetModel(0);
    if (!m) return 1.0f;
    float nearest = 0.0f, farthest = 0.0f;
    m->vScanTriangles(&nearest, &farthest);
    return farthest > 0.0f && nearest > 0.0f ? nearest / farthest : 1.0f;
}

// Takes the first match in list order and looks no further, even if that transform has no body;
// callers must expect null.
cssBody* pFirstLiveSun() {
    for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
        if (t->iTransformType == TRANSFORMTYPE_SUN && !t->bDestroyed) return t->pBodyOrNull();
    return nullptr;
}
}  // namespace

// --- Fog ----------------------------------------------------------------------------------------

int32_t cssFog::iFogCounter = 0;

// The list is made on first call, so it exists before the first fog enters it, whatever the order
// in which static objects are set up.
std::vector<cssFog*>& cssFog::FogList() {
    static std::vector<cssFog*> list;
    return list;
}

// The facing point one unit along z only satisfies the base constructor: the given angles then
// replace the rotation, and the old angles are set equal to them so that no turn lies between the
// two.
cssFog::cssFog(const cssBodyModel* model, cssUnitType* unitType, const D3DVECTOR& position, const D3DVECTOR& angles,
               int viewAttached)
    : cssBody(model, unitType, -1, 1, position, position + D3DVECTOR(0, 0, 1)) {
    vMakeScenery(*this, TRANSFORMTYPE_FOG);
    iClassSerial = iFogCounter++;
    vAppendNameNumber(iClassSerial);
    RotationVector = angles;
    rAnglesOld = angles;
    vUpdRotationMatrix();
    bViewAttached = viewAttached;
    // The parameter "model" hides the member, so "this->" is needed to reach the body's own
    // meshes. The flag set here is what vUpdMeshDistances looks for.
    for (BodyNode* n : cssBodyComponentLookup::ppvGetMeshes(&this->model, "FOG", 0xffffffffu))
        n->uMeshFlags |= kMeshFarDrawn;
    // From here on fDepthRatio tells the two sorts of fog apart: -1 stays where it was put, any
    // other value is moved with the camera by bIsInView and left out of most of the checksum.
    if (bViewAttached) {
        fDepthRatio = fDepthRatioOf(*this);
        FogFactors().bSetFactor(0, 1.0f);
    } else {
        vSetScale(D3DVECTOR(1, 1, 1));
        fDepthRatio = -1.0f;
    }
    vFindCorners();
    vSetDisplayed(Bodies().flag_fog);
    if (Bodies().flag_fog && !bDestroyed) vUpdAliases(1.0f);
    vUpdWorldMatrix();
    FogList().insert(FogList().begin(), this);
}

cssFog::cssFog(const cssBodyModel* model, cssUnitType* unitType, int owner, int viewAttached)
    : cssBody(model, unitType, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    vMakeScenery(*this, TRANSFORMTYPE_FOG);
    iClassSerial = iFogCounter++;
    vAppendNameNumber(iClassSerial);
    bViewAttached = viewAttached;
    if (bViewAttached) {
        fDepthRatio = fDepthRatioOf(*this);
        FogFactors().bSetFactor(0, 1.0f);
    }
    // Has to run before the record is read: vTakeFogCorners accepts saved corners only for parts
    // already found on the model.
    vFindCorners();
    vSetDisplayed(Bodies().flag_fog);
    FogList().insert(FogList().begin(), this);
}

// The list holds bare pointers, so a fog must leave it before its memory goes. The serial counter
// is not lowered here, so a later fog does not get this one's number back.
cssFog::~cssFog() {
    auto& list = FogList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        list.erase(it);
        StuffOut("Fog removed: owner = %d, ID = %d", iOwner, iIdentity);
    }
    StuffOut("Fog destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

// The four corners run around a quad from the box's low y and z edge to its high y and z edge. A
// box from (-1, -2, 0) to (1, 2, 0) gives (-1, -2, 0), (1, -2, 0), (1, 2, 0), (-1, 2, 0). For a
// missing part only bHas is written, so the flag must be checked before the corners are used.
void cssFog::vFindCorners() {
    BodyNode* parts[2] = {cssBodyComponentLookup::pvGetComponent(&model, "", MESHALIAS_TRANSLUSCENT, -1),
                          cssBodyComponentLookup::pvGetComponent(&model, "", MESHALIAS_TRANSLUSCENT, 0)};
    for (int i = 0; i < 2; ++i) {
        aCorners[i].bHas = parts[i] ? 1 : 0;
        if (!parts[i]) continue;
        const D3DVECTOR lo = parts[i]->rMin, hi = parts[i]->rMax;
        aCorners[i].ar[0] = D3DVECTOR(lo.x, lo.y, lo.z);
        aCorners[i].ar[1] = D3DVECTOR(hi.x, lo.y, lo.z);
        aCorners[i].ar[2] = D3DVECTOR(hi.x, hi.y, hi.z);
        aCorners[i].ar[3] = D3DVECTOR(lo.x, hi.y, hi.z);
    }
}

void cssFog::vUpdAliases(float dt) {
    if (!Bodies().flag_fog || bDestroyed) return;
    cssBody::vUpdAliases(dt);
}

int cssFog::bIsInView(cssCamera* camera, cssScene* view) {
    if (!Bodies().flag_fog || bDestroyed) {
        bInView = 0;
        return 0;
    }
    // The shell has to be moved and scaled before any view test below, since those tests read its
    // place. The exact comparison with -1 works because that value is only assigned as a mark,
    // never computed.
    if (fDepthRatio != -1.0f && camera) {
        // The view-attached shell sits at the fog distance, towards the world's centre.
        const FogView v = FogViewOf(camera, view);
        TranslationVector = camera->TranslationVector + FogFactors().vGetFogVector(v);
        // Old and new position are kept equal, so following the camera leaves no difference
        // between them.
        rPositionOld = TranslationVector;
        const float s = FogFactors().fGetFogDistance(0, fDepthRatio, v);
        vSetScale(D3DVECTOR(s, s, s));
        vUpdTranslationMatrix();
        vUpdScaleMatrix();
        vUpdWorldMatrix();
    }
    if (!IsClip || !camera) return cssBody::bIsInView(camera, view);
    // Each mesh of the level against the view cone: partly inside when any
    // mesh is, wholly when some mesh is and none partly, else outside.
    float sx = 1.0f, sy = 1.0f;
    vGetViewSlopes(view, &sx, &sy);
    // The level must be chosen before its meshes are walked. If the model has none for that level
    // the result stays 0, outside.
    vSelectLOD(camera);
    int result = 0;
    if (const cssBodyModel* shown = model.pGetModel(iLevelOfDetail))
        for (const BodyNode& n : shown->nodes) result = std::max(result, iBodyBoxInViewCone(*this, n.rMin, n.rMax, *camera, sx, sy));
    const D3DVECTOR at = TranslationVector * camera->mView;
    pVisibility = pAddVisibilityRecord(this, at.x, at.y, at.z);
    bInView = iPrepareLODMeshes(result, camera);
    return bInView;
}

void cssFog::vUpdMeshDistances(cssCamera* camera, cssScene* view, const D3DVECTOR& viewPosition) {
    cssBody::vUpdMeshDistances(camera, view, viewPosition);
    // Comes after the base pass so that the fixed distance is the one that remains.
    for (BodyNode& n : model.nodes)
        if (n.uMeshFlags & kMeshFarDrawn) n.fCameraDistance = kFogDrawDistance;
}

namespace {
// Saved corners are read into this holder first, so a read that fails halfway leaves the fog's own
// corners as they were.
struct FogCornersRead {
    cssFog::Corners a[2];
};

void vDumpFogCorners(const cssFog& f, cssStream& s) {
    for (const cssFog::Corners& c : f.aCorners) {
        s << " " << c.bHas << "\n";
        if (c.bHas)
            for (const D3DVECTOR& v : c.ar) s << " " << v << "\n";
    }
}

bool bReadFogCorners(const cssFog&, cssStream& s, int, FogCornersRead& out) {
    for (cssFog::Corners& c : out.a) {
        s >> c.bHas;
        // The stream is checked before the flag, as a flag from a failed read means nothing. Any
        // flag but 0 or 1 fails the load, because it alone decides whether four vectors follow.
        if (s.bFailed()) return false;
        if (c.bHas != 0 && c.bHas != 1) {
            s.vFail("a fog part's flag is %d (0 or 1)", c.bHas);
            return false;
        }
        if (c.bHas)
            for (D3DVECTOR& v : c.ar) s >> v;
        if (s.bFailed()) return false;
    }
    return true;
}

// When the model has a part but the record doesn't, the corners that vFindCorners took from the
// model stay.
void vTakeFogCorners(cssFog& f, FogCornersRead& read) {
    // A part the model lacks keeps nothing.
    for (int i = 0; i < 2; ++i)
        if (f.aCorners[i].bHas && read.a[i].bHas) f.aCorners[i] = read.a[i];
}

const qel::RecordDescription<cssFog>& FogRecord() {
    static const qel::RecordDescription<cssFog> record(
        kFogVersion, heldBaseRecord<cssFog, cssBody>(),
        {qel::held<cssFog, FogCornersRead>(&vDumpFogCorners, &bReadFogCorners, &vTakeFogCorners, 2)});
    return record;
}
}  // namespace

void cssFog::vDump(cssStream& s) { FogRecord().vDump(*this, s); }

// The method returns nothing, so a caller learns of a failed load from the stream's state.
void cssFog::vLoad(cssStream& s) {
    if (!FogRecord().bLoad(*this, s)) s.vSetFailed();
}

void cssFog::vSaveReferences(cssStream& s) const { vSaveOwnReferences(*this, s); }
void cssFog::vLoadReferences(cssStream& s) { vLoadOwnReferences(*this, s); }

void cssFog::vHashState(BodyHash& h) const {
    // A fog attached to the view is drawn around the camera: each frame puts
    // it at the fog distance from the eye and sizes it, and the world never
    // reads where it stands. The checksum leaves its place and size out, so
    // a peer that draws and one that does not (or two that look elsewhere)
    // agree. A fog placed in the world is hashed whole.
    if (fDepthRatio != -1.0f) {
        h.vInt(iTransformType);
        h.vInt(iBodyTransformId);
        h.vInt(bViewAttached);
        return;
    }
    cssBody::vHashState(h);
    h.vInt(bViewAttached);
}

// --- Dust ---------------------------------------------------------------------------------------

int32_t cssDust::iDustCounter = 0;

std::vector<cssDust*>& cssDust::DustList() {
    static std::vector<cssDust*> list;
    return list;
}

cssDust::cssDust(const cssBodyModel* model, cssUnitType* unitType, int orbiting, float angleX, float angleY,
                 float angleZ, float, const D3DVECTOR& position, const D3DVECTOR& facing)
    : cssBody(model, unitType, -1, 1, position, facing) {
    vSetUp(orbiting);
    // An iOrbiting of 3 looks up the planet of key 2; 0 takes the sun. If the centre isn't found
    // or the mission is refused, the dust simply stays at the position given.
    if (iOrbiting >= 0) {
        // Circles its body at a hair's distance, turned by the three angles.
        cssBody* centre = iOrbiting == 0 ? pFirstLiveSun() : prFindPlanet(iOrbiting - 1);
        if (centre && prGiveMission(MISSION_ORBIT_POSsnap_FACEsnap, centre, centre, nullptr, 1, 1))
            if (cssCommand* c = pGetCurrentCommand()) {
                // The mission has to be given first, since it provides the command whose orbit is
                // replaced here by one with the chosen distance and angles.
                cssOrbit tmpl(1, 0, -1.0f);
                tmpl.vSetDistance(0.01f);
                tmpl.vSetAngles(angleX, angleY, angleZ);
                qel::Installed<DoorCommands>::get().vSetOrbit(*c, tmpl, this);
            }
    }
    DustList().insert(DustList().begin(), this);
}

cssDust::cssDust(const cssBodyModel* model, cssUnitType* unitType, int owner)
    : cssBody(model, unitType, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    // No orbit is started here: iOrbiting begins at -1 and takes its saved value when the record
    // is read.
    vSetUp(-1);
    DustList().insert(DustList().begin(), this);
}

void cssDust::vSetUp(int orbiting) {
    vMakeScenery(*this, TRANSFORMTYPE_DUST);
    iClassSerial = iDustCounter++;
    vAppendNameNumber(iClassSerial);
    iOrbiting = orbiting;
    // The serial, counted in order of creation, picks the layer, so the order in which dust bodies
    // are made matters. Only serials 1 and 2 look for the ring mesh; for the others pDustNode
    // stays null and the three ring measures stay 0.
    switch (iClassSerial) {
        case 0: vSetDisplayed(Bodies().flag_dust); break;
        case 1:
            vSetDisplayed(Bodies().flag_dust1);
            pDustNode = cssBodyComponentLookup::pvGetComponent(&model, "DUST", MESHALIAS_TRANSLUSCENT, -1);
            break;
        case 2:
            vSetDisplayed(Bodies().flag_dust2);
            pDustNode = cssBodyComponentLookup::pvGetComponent(&model, "DUST", MESHALIAS_TRANSLUSCENT, -1);
            break;
        default: vSetDisplayed(1); break;
    }
    if (pDustNode) {
        const D3DVECTOR lo = pDustNode->rMin, hi = pDustNode->rMax;
        // The ring is taken to lie in the model's x-z plane. A box from (-100, -5, -80) to (90, 5,
        // 120) gives a radius of 120, the largest reach from the model's origin, and a thickness
        // of 10. Without points, the inner radius is the smaller half side: 95 of 95 and 100.
        fDustRadius = std::max({std::fabs(lo.x), std::fabs(hi.x), std::fabs(lo.z), std::fabs(hi.z)});
        fDustThickness = hi.y - lo.y;
        // The nearest of the mesh's points to its centre; the box's nearest
        // side in the ring's plane when the mesh keeps no points.
        const D3DVECTOR centre = (lo + hi) * 0.5f;
        // A start value larger than the expected distances; with no points the loop leaves it
        // untouched and the next line replaces it.
        float nearest = 10000000.0f;
        for (const D3DVECTOR& p : pDustNode->points) nearest = std::min(nearest, Magnitude(p - centre));
        if (pDustNode->points.empty()) nearest = std::min((hi.x - lo.x) * 0.5f, (hi.z - lo.z) * 0.5f);
        fDustInnerRadius = nearest;
    }
}

cssDust::~cssDust() {
    auto& list = DustList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        list.erase(it);
        StuffOut("Dust removed: owner = %d, ID = %d", iOwner, iIdentity);
    }
    StuffOut("Dust destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

int cssDust::iLayerSwitch() const {
    return iClassSerial == 0 ? Bodies().flag_dust : (iClassSerial == 2 ? Bodies().flag_dust2 : Bodies().flag_dust1);
}

void cssDust::vUpdAliases(float dt) {
    if (bDestroyed || !iLayerSwitch()) return;
    cssBody::vUpdAliases(dt);
}

// Meshes without kMeshOwnDistance share the body's distance. With it, kMeshFarDrawn decides: a
// fixed distance by serial (serial 2 gives 4000000), or else the true distance from the viewer to
// the mesh's box centre in the world. kMeshFarDrawn alone has no effect here.
void cssDust::vUpdMeshDistances(cssCamera* camera, cssScene* view, const D3DVECTOR& viewPosition) {
    cssBody::vUpdMeshDistances(camera, view, viewPosition);
    for (BodyNode& n : model.nodes) {
        if (!(n.uMeshFlags & kMeshOwnDistance))
            n.fCameraDistance = fDistanceFromCamera;
        else if (n.uMeshFlags & kMeshFarDrawn)
            n.fCameraDistance = static_cast<float>(iClassSerial) * 1000000.0f + 2000000.0f;
        else {
            const D3DVECTOR w = ((n.rMin + n.rMax) * 0.5f) * WorldMatrix;
            n.fCameraDistance = Magnitude(w - viewPosition);
        }
    }
}

namespace {
// The orbit line stands ahead of the body record, the reverse of the fog's layout. Changing that
// order changes the format of saved games.
const qel::RecordDescription<cssDust>& DustRecord() {
    static const qel::RecordDescription<cssDust> record(kDustVersion, heldBaseRecord<cssDust, cssBody>(false),
                                                        {qel::field<&cssDust::iOrbiting>(" iOrbiting: ", qel::kRecordEndsLine)});
    return record;
}
}  // namespace

void cssDust::vDump(cssStream& s) { DustRecord().vDump(*this, s); }

void cssDust::vLoad(cssStream& s) {
    if (!DustRecord().bLoad(*this, s)) s.vSetFailed();
}

void cssDust::vSaveReferences(cssStream& s) const { vSaveOwnReferences(*this, s); }
void cssDust::vLoadReferences(cssStream& s) { vLoadOwnReferences(*this, s); }

// The radius comes from the model's mesh, not from the record, so peers agree only if their dust
// models have the same extent.
void cssDust::vHashState(BodyHash& h) const {
    cssBody::vHashState(h);
    h.vInt(iOrbiting);
    h.vFloat(fDustRadius);
}

// --- Mist ---------------------------------------------------------------------------------------

std::vector<cssMist*>& cssMist::MistList() {
    static std::vector<cssMist*> list;
    return list;
}

// The five unnamed numbers are ignored; the ring's tilt is read from its field in vUpdate.
cssMist::cssMist(const cssBodyModel* model, cssUnitType* unitType, float, float, float, float, float,
                 const D3DVECTOR& position, const D3DVECTOR& facing)
    : cssBody(model, unitType, -1, 1, position, facing) {
    vSetUp();
}

cssMist::cssMist(const cssBodyModel* model, cssUnitType* unitType, int owner)
    : cssBody(model, unitType, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    vSetUp();
}

void cssMist::vSetUp() {
    vMakeScenery(*this, TRANSFORMTYPE_MIST);
    vAppendNameNumber(0);
    // May be null if the model lacks this part; vUpdAliases then skips the glow.
    pMistNode = cssBodyComponentLookup::pvGetComponent(&model, "ARNG", MESHALIAS_TRANSLUSCENT, -1);
    MistList().insert(MistList().begin(), this);
}

cssMist::~cssMist() {
    auto& list = MistList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
}

// The link is held by the field alone, so it is searched for at each call and the mist has no
// pointer of its own to go stale. The cast makes both sides pointers to the same base type for the
// comparison.
OrbitGroup* cssMist::pGroup() const {
    for (OrbitGroup* g : OrbitGroup::List())
        if (g->prMist.pGet() == static_cast<const cssReference*>(this)) return g;
    return nullptr;
}

void cssMist::vUpdate(float dt, D3DMATRIX* frame) {
    if (bDestroyed) return;
    // A ring stands where it is until a field takes it; a field without its
    // centre body has no ring.
    if (OrbitGroup* g = pGroup()) {
        auto* centre = dynamic_cast<cssWorldTransform*>(g->prCentre.pGet());
        if (!centre || centre->bDestroyed) {
            // Returns at once, as the rest of the update needs the centre body.
            bDestroy(false);
            return;
        }
        TranslationVector = centre->TranslationVector;
        rPositionOld = TranslationVector;
        // With ast_relorbit the ring tilts along with the centre body; otherwise, or without
        // parameters, its tilt is counted from zero rotation.
        const bool relative = g->Params && g->Params->ast_relorbit;
        RotationVector = relative ? centre->RotationVector : D3DVECTOR(0, 0, 0);
        rAnglesOld = RotationVector;
        // Rebuilding the matrix from the angles on every update is what keeps the three turns
        // below from piling up from one update to the next.
        vUpdRotationMatrix();
        const float planeX = g->Params ? g->Params->ast_plane_angleX : 0.0f;
        const float planeY = g->Params ? g->Params->ast_plane_angleY : 0.0f;
        // Rotations don't commute, so the order y, x, then the quarter turn (pi / 2) about x must
        // stay. It settles where the model's z axis ends up, which vUpdAliases takes as the normal
        // of the ring's plane.
        vRotate(D3DVECTOR(0.0f, planeY, 0.0f));
        vRotate(D3DVECTOR(planeX, 0.0f, 0.0f));
        vRotate(D3DVECTOR(1.5707964f, 0.0f, 0.0f));
    }
    cssBody::vUpd(dt, frame);
    vUpdWorldMatrix();
}

// With a mist distance of 1000 and limits 0.2 and 0.8, a camera 300 off the plane gives 0.3, one
// in the plane 0.2 and one 1200 off it 0.8. The normal must have length 1, or the distance is
// scaled by it. The negated test also sends a NaN mist distance to hi.
float fMistGlow(const D3DVECTOR& camera, const D3DVECTOR& planeNormal, float mistDistance, float lo, float hi) {
    if (!(mistDistance > 0.0f)) return hi;
    const float e = std::fabs(camera.x * planeNormal.x + camera.y * planeNormal.y + camera.z * planeNormal.z) / mistDistance;
    return std::min(std::max(e, lo), hi);
}

void cssMist::vUpdAliases(float dt) {
    if (bDestroyed) return;
    if (pMistNode) {
        // Drawing only: the ring glows by the viewer's distance from its plane.
        pMistNode->fx.iTransState = 9;
        D3DVECTOR eye;
        // Without a viewer's eye the glow keeps its last value.
        if (Players_View().bGetViewerEye(&eye)) {
            // Vectors are multiplied from the left here, so the matrix's third row is the body's z
            // axis in the world.
            const D3DVECTOR z(WorldMatrix._31, WorldMatrix._32, WorldMatrix._33);
            fGlow = fMistGlow(eye, z, Body_SceneryValues().fMistDistance(), pMistNode->fx.fLow, pMistNode->fx.fHigh);
            pMistNode->fx.fValue = fGlow;
        }
    }
    cssBody::vUpdAliases(dt);
}

void cssMist::vUpdMeshDistances(cssCamera* camera, cssScene* view, const D3DVECTOR& viewPosition) {
    cssBody::vUpdMeshDistances(camera, view, viewPosition);
    for (BodyNode& n : model.nodes)
        if (n.uMeshFlags & kMeshFarDrawn) n.fCameraDistance = kMistDrawDistance;
}

// --- Special-effect body ------------------------------------------------------------------------

cssSpecial::cssSpecial(const cssBodyModel* model, cssUnitType* unitType, const D3DVECTOR& position,
                       const D3DVECTOR& facing)
    : cssBody(model, unitType, -1, 1, position, facing) {
    vSetUp();
}

cssSpecial::cssSpecial(const cssBodyModel* model, cssUnitType* unitType, int owner)
    : cssBody(model, unitType, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    vSetUp();
}

// Unlike the other three kinds this one enters no list and takes no serial, so every special body
// gets the same number 0 in its name.
void cssSpecial::vSetUp() {
    vMakeScenery(*this, TRANSFORMTYPE_SPECIAL);
    vAppendNameNumber(0);
}

void cssSpecial::vUpdAliases(float dt) {
    if (bDestroyed) return;
    cssBody::vUpdAliases(dt);
}

namespace {
// Adds no fields of its own, but has its own version number apart from the body record's.
const qel::RecordDescription<cssSpecial>& SpecialRecord() {
    static const qel::RecordDescription<cssSpecial> record(kSpecialVersion, heldBaseRecord<cssSpecial, cssBody>(),
                                                           {});
    return record;
}
}  // namespace

void cssSpecial::vDump(cssStream& s) { SpecialRecord().vDump(*this, s); }

void cssSpecial::vLoad(cssStream& s) {
    if (!SpecialRecord().bLoad(*this, s)) s.vSetFailed();
}

void cssSpecial::vSaveReferences(cssStream& s) const { vSaveOwnReferences(*this, s); }
void cssSpecial::vLoadReferences(cssStream& s) { vLoadOwnReferences(*this, s); }
