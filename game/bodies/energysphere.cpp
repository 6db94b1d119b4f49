#include "game/bodies/energysphere.h"

#include <algorithm>
#include <cmath>

#include "game/bodies/servers.h"
#include "game/foundation/installed.h"
#include "game/foundation/qelerror.h"
#include "game/scene/motion/movejournal.h"

namespace {
// 2: the sphere's own fields and its parent are saved, so that a sphere
// saved while it grows goes on growing and damaging when loaded (a version-1
// record keeps none of them: such a sphere ends on its first tick).
constexpr int kSphereVersion = 2;
}  // namespace

int32_t cssEnergySphere::iSphereCounter = 0;

std::vector<cssEnergySphere*>& cssEnergySphere::SphereList() {
    static std::vector<cssEnergySphere*> list;
    return list;
}

cssEnergySphere::cssEnergySphere(const cssBodyModel* model, cssUnitType* unitType, int owner)
    : cssBody(model, unitType, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    vSetUp();
    SphereList().insert(SphereList().begin(), this);
}

cssEnergySphere::cssEnergySphere(const cssBodyModel* model, cssUnitType* unitType, int owner,
                                 cssBodyTransform* parent, float damage, float, float extraRadius, float growth,
                                 const D3DVECTOR& offset)
    : cssBody(model, unitType, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    vSetUp();
    if (parent) {
        prParent.vSet(parent);
        rOffset = offset;
        fDamage = damage;
        fGrowth = growth;
        fRadius = parent->fRadiusMax;
        fMaxRadius = extraRadius + parent->fRadiusMax;
        vSetPosition(*this, parent->TranslationVector + offset);
        rPositionOld = TranslationVector;
        vUpdTranslationMatrix();
    }
    // Placed, turned and grown one step at once.
    vUpdate(0.0f, nullptr);
    SphereList().insert(SphereList().begin(), this);
}

void cssEnergySphere::vSetUp() {
    iTransformType = TRANSFORMTYPE_ENERGYSPHERE;
    iClassSerial = iSphereCounter++;
    vAppendNameNumber(iSphereCounter);
    // Collides as its sphere alone: no box tests against its meshes.
    sDetailFlags = 0;
    bIsClickable = 0;
    IsCollidable = 1;
    pContacts = nullptr;
    vClearProximities();
    bIsAccelerated = 0;
    bIsBreaked = 0;
    vSetSize(1.0f, 1.0f, 1.0f);
    pFlash = pStartUVAlias(-1, "BLAS");
    if (pFlash) pFlash->fx.iUVState = 25;
    pFade = cssBodyComponentLookup::pvGetComponent(&model, "BLAS", MESHALIAS_TRANSLUSCENT, -1);
    if (pFade) pFade->fx.iTransState = 10;
    vSetDisplayed(1);
}

cssEnergySphere::~cssEnergySphere() {
    prParent.vSet(nullptr);
    auto& list = SphereList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        list.erase(it);
        StuffOut("Body removed: owner = %d, ID = %d", iOwner, iIdentity);
    }
    StuffOut("Energy sphere destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

void cssEnergySphere::vOnDestroy() {
    cssBody::vOnDestroy();
    prParent.vSet(nullptr);
}

void cssEnergySphere::vUpdate(float, D3DMATRIX*) {
    if (bDestroyed) return;
    // A sphere that cannot grow would never pass its maximum (a loaded
    // sphere keeps no radii): it ends now.
    if (fRadius > fMaxRadius || fRadius <= 0.0f || !(fGrowth > 1.0f)) {
        bDestroy(false);
        return;
    }
    cssBodyTransform* parent = prParent.get();
    // Every live unit it touches, but its parent, takes the damage each tick.
    // Walk a copy: damage may destroy bodies and change the contacts.
    std::vector<cssBodyTransform*> hit;
    for (const stcContact* c = pContacts; c; c = c->pNext) {
        auto* other = dynamic_cast<cssBodyTransform*>(c->prOther);
        if (c->iKind <= 3 || !other || other == parent || other->bDestroyed) continue;
        if (other->iTransformType < TRANSFORMTYPE_SPACEPORT || other->iTransformType > TRANSFORMTYPE_MISSILE) continue;
        hit.push_back(other);
    }
    for (cssBodyTransform* other : hit)
        if (!other->bDestroyed) other->bTakeDamage(fDamage, this, 1, 1);
    if (bDestroyed) return;
    // A destroyed parent keeps its place: the sphere stays where it last was.
    vSetPosition(*this, parent ? parent->TranslationVector + rOffset : rOffset);
    rPositionOld = TranslationVector;
    vUpdTranslationMatrix();
    // Turned to the viewer at the radius it had, then grown one step.
    vFaceViewer();
    fRadius = fRadius * fGrowth * 1.0f;
    ScaleVector = D3DVECTOR(fRadius, fRadius, fRadius);
    cssScaling::bIsIdentity = 0;
    vUpdRadius();
    if (pFade) {
        const float q = fRadius / fMaxRadius;
        pFade->fx.fValue = q > 0.6f ? 1.0f - q : 1.0f;
    }
}

void cssEnergySphere::vFaceViewer() {
    // Drawing only: the world matrix turns to the viewer's eye; the
    // simulation reads the place and the radius, never this turn.
    D3DVECTOR eye;
    const D3DVECTOR d = Players_View().bGetViewerEye(&eye) ? eye - TranslationVector : D3DVECTOR(0, 0, -1);
    const float h2 = d.x * d.x + d.z * d.z;
    D3DVECTOR r0, r1, r2;
    if (h2 >= 0.0001f) {
        const float u = 1.0f / std::sqrt(h2);
        const float v = 1.0f / std::sqrt(h2 + d.y * d.y);
        r0 = D3DVECTOR(d.z * u, 0.0f, -d.x * u);
        r1 = D3DVECTOR(d.x * v, d.y * v, d.z * v);
        r2 = D3DVECTOR(-d.x * d.y * u * v, h2 * u * v, -d.y * d.z * u * v);
    } else {
        r0 = D3DVECTOR(0.0f, 0.0f, d.y > 0.0f ? 1.0f : -1.0f);
        r1 = d;
        r2 = D3DVECTOR(1.0f, 0.0f, 0.0f);
    }
    const float s = fRadius;
    WorldMatrix = D3DMatrixIdentity();
    WorldMatrix._11 = r0.x * s, WorldMatrix._12 = r0.y * s, WorldMatrix._13 = r0.z * s;
    WorldMatrix._21 = r1.x * s, WorldMatrix._22 = r1.y * s, WorldMatrix._23 = r1.z * s;
    WorldMatrix._31 = r2.x * s, WorldMatrix._32 = r2.y * s, WorldMatrix._33 = r2.z * s;
    WorldMatrix._41 = TranslationVector.x, WorldMatrix._42 = TranslationVector.y, WorldMatrix._43 = TranslationVector.z;
    WorldMatrix._44 = 1.0f;
}

// --- Records ----------------------------------------------------------------------------------

const qel::RecordDescription<cssEnergySphere>& cssEnergySphere::Record() {
    static const qel::RecordDescription<cssEnergySphere> record(
        kSphereVersion, heldBaseRecord<cssEnergySphere, cssBody>(),
        {
            qel::field<&cssEnergySphere::rOffset>(" rOffset: ", 0, 2),
            qel::field<&cssEnergySphere::fDamage>(" fDamage: ", 0, 2),
            qel::field<&cssEnergySphere::fGrowth>(" fGrowth: ", 0, 2),
            qel::field<&cssEnergySphere::fRadius>(" fRadius: ", 0, 2),
            qel::field<&cssEnergySphere::fMaxRadius>(" fMaxRadius: ", qel::kRecordEndsLine, 2),
        });
    return record;
}

void cssEnergySphere::vDump(cssStream& s) { Record().vDump(*this, s); }

void cssEnergySphere::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) s.vSetFailed();
}

void cssEnergySphere::vSaveReferences(cssStream& s) const {
    s << static_cast<int32_t>(kSphereVersion) << "\n";
    cssBody::vSaveReferences(s);
    s << " prParent: " << BodyReference(prParent.get()) << "\n";
    s.vSaveEnd();
}

void cssEnergySphere::vLoadReferences(cssStream& s) {
    int32_t version = 0;
    s >> version;
    if (s.bFailed()) return;
    bCheckSaveVersion(version, kSphereVersion);
    // Read whole before anything is taken.
    ReferencesRead body;
    if (!cssBody::bReadReferencesRecord(s, body)) {
        s.vSetFailed();
        return;
    }
    cssObjectRef parent;
    if (version >= 2) s >> parent;
    if (s.bFailed()) return;
    cssBody::vTakeReferencesRecord(body);
    prParent.vSet(version >= 2 ? pFindBodyByReference(parent) : nullptr);
    s.vLoadEnd();
}

void cssEnergySphere::vHashState(BodyHash& h) const {
    cssBody::vHashState(h);
    h.vVector(rOffset);
    h.vFloat(fDamage);
    h.vFloat(fGrowth);
    h.vFloat(fRadius);
    h.vFloat(fMaxRadius);
    h.vBody(prParent.get());
}
