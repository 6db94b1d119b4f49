/*
 * Builds, places, animates and saves the effect shown on a body while another body scans it.
 * Spawning and respawning both go through vPlace, which finds the model's parts, sizes the scanner
 * to the scanned body and posts the creation event. After that two paths run side by side: vUpdate
 * follows the scanned body, sets the visibility and ends the scanner, while vUpdAliases grows the
 * cylinder and caps and sweeps the rings, which is only seen.
 */
#include "game/bodies/scanner.h"

#include <algorithm>
#include <cmath>

#include "game/bodies/bodyevents.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelerror.h"
#include "game/scene/motion/missionservices.h"
#include "game/shell/config/settings.h"
#include "platform/math/detm.h"

namespace {
constexpr int kScannerVersion = 1;

ScannerPart Part(BodyNode* node, int32_t state) {
    ScannerPart p;
    p.pNode = node;
    p.iState = state;
    return p;
}

// What is seen of a part: the scale of the body on its mesh and its place
// along the cylinder.
void vShowPart(ScannerPart& p) {
    if (!p.pNode) return;
    p.pNode->fx.rBodyScale = p.rScale;
    p.pNode->fx.rMeshOffset = D3DVECTOR(0.0f, 0.0f, p.fZ);
}

// The common step of a moving part's body: its scaling drive and its spin
// (a part at rest stands still).
void vStepPart(ScannerPart& p, float dt) {
    if (!p.pNode || p.iState != kScannerPartMoving) return;
    if (p.bIsAccelerated) {
        float s = p.fScaleSpeedZ + p.fScaleAccelZ;
        if (s > p.fScalingSpeedMax) s = p.fScalingSpeedMax;
        p.fScaleSpeedZ = s;
        p.fSpinSpeed += p.fSpinAccel;
    }
    // The drive is a factor per call, without dt, so a drive of 1 holds the scale: the rings keep
    // their 1.2 this way. The spin is a speed and does take dt.
    p.rScale.z *= p.fScaleSpeedZ;
    p.fSpin += p.fSpinSpeed * dt;
    vShowPart(p);
}
}  // namespace

int32_t cssScanner::iScannerCounter = 0;

cssScanner::cssScanner(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* scanned,
                       cssBodyTransform* scanning)
    : cssEffectBody(TRANSFORMTYPE_SCANNER, model, unitType, owner, ScannerList(), "Scanner") {
    iClassSerial = iScannerCounter++;
    vAppendNameNumber(iClassSerial);
    vPlace(owner, scanned, scanning);
    ScannerList().insert(ScannerList().begin(), this);
}

// Finds the parts and registers the scanner, but places nothing, holds no bodies and posts no
// event: vLoad and vLoadReferences fill it in.
cssScanner::cssScanner(const cssBodyModel* model, cssUnitType* unitType, int owner)
    : cssEffectBody(TRANSFORMTYPE_SCANNER, model, unitType, owner, ScannerList(), "Scanner") {
    iClassSerial = iScannerCounter++;
    vAppendNameNumber(iClassSerial);
    vFindParts(kScannerPartAtRest);
    vSetDisplayed(g_Settings.Bodies.flag_scanner);
    ScannerList().insert(ScannerList().begin(), this);
}

cssScanner::~cssScanner() {
    prScanning.vSet(nullptr);
}

void cssScanner::vRespawn(const cssBodyModel*, cssUnitType*, int owner, cssBodyTransform* scanned,
                          cssBodyTransform* scanning) {
    // vPlace sets the references only when it is given both bodies, so those of the former life
    // are dropped first or they would stay.
    prParent.vSet(nullptr);
    prScanning.vSet(nullptr);
    vTakeOwnerOf(scanning);
    if (!scanning) iOwner = owner;
    vPlace(owner, scanned, scanning);
}

void cssScanner::vFindParts(int32_t state) {
    // The parts are built afresh, so scale, place and spin return to their defaults too. A
    // cylinder or cap may end up with a null pNode, which the steps below test for.
    rings.clear();
    for (BodyNode* n : cssBodyComponentLookup::pprGetComponents(&model, "SCAN", MESHALIAS_TRANSFORM))
        if (n) rings.push_back(Part(n, state));
    cylinder = Part(cssBodyComponentLookup::pvGetComponent(&model, "CYLN", MESHALIAS_TRANSFORM, -1), state);
    for (int i = 0; i < 2; ++i)
        caps[i] = Part(cssBodyComponentLookup::pvGetComponent(&model, "CTIP", MESHALIAS_TRANSFORM, i), state);
}

void cssScanner::vPlace(int owner, cssBodyTransform* scanned, cssBodyTransform* scanning) {
    int eventOwner = owner;
    const bool both = scanned && scanning;
    if (both) {
        prParent.vSet(scanned);
        prScanning.vSet(scanning);
        eventOwner = scanning->iOwner;
    }
    // Comes before the settings below, because it replaces the parts and would wipe them.
    vFindParts(kScannerPartMoving);
    for (ScannerPart* p : {&cylinder, &caps[0], &caps[1]}) {
        // The Z scale grows by multiplication, so it starts just above zero: from 0 it would never
        // grow.
        p->rScale = D3DVECTOR(1.0f, 1.0f, 0.0001f);
        p->fScalingSpeedMax = 1.5f;
        p->fScalingAccelMax = 0.01f;
        vShowPart(*p);
    }
    for (ScannerPart& r : rings) {
        r.rScale = D3DVECTOR(1.2f, 1.2f, 1.2f);
        vShowPart(r);
    }
    fTurnFactor = 1.0f;
    fGrowFactor = 100.0f;
    fScalingSpeedMax = 1.0f;
    if (both) vSizeTo(scanned);
    iScaTrfmDir = 1;
    D3DVECTOR lo, hi;
    model.vGetBox(lo, hi);
    // The sweep goes equally far to both sides of the origin, so the farther end counts: a box
    // with Z from -10 to 6 gives 10.
    fScaTrfmRad = std::max(std::fabs(lo.z), std::fabs(hi.z));
    vSetDisplayed(g_Settings.Bodies.flag_scanner);
    if (eventOwner >= 0) Players_Events().vPostEvent(EVENT_UNIT_CREATED, eventOwner, this);
}

void cssScanner::vSizeTo(cssBodyTransform* scanned) {
    vRideScanned(scanned);
    const cssBody* body = scanned->pBodyOrNull();
    if (!body || !cylinder.pNode) return;
    D3DVECTOR lo, hi;
    const_cast<cssBody*>(body)->model.vGetBox(lo, hi);
    const D3DVECTOR box = hi - lo;
    const D3DVECTOR cyl = cylinder.pNode->rMax - cylinder.pNode->rMin;
    // A flat cylinder mesh gives no measure: the scanner keeps its own size.
    if (cyl.x <= 0.0f || cyl.y <= 0.0f || cyl.z <= 0.0f) return;
    const D3DVECTOR s = scanned->ScaleVector;
    const float x = box.x / cyl.x * s.x, y = box.y / cyl.y * s.y, z = box.z / cyl.z * s.z;
    // x and y are the scaled box widths in units of the cylinder's, and r is their diagonal. The
    // narrower side of the box takes r, the wider one 2r less the narrower ratio. A box of 6 x 8 x
    // 20 over a cylinder of 2 x 2 x 20 at scale 1 has x = 3, y = 4, r = 5 and gets (5, 7, 1).
    const float r = detm::sqrtf(x * x + y * y);
    if (box.x <= box.y)
        vSetScale(D3DVECTOR(r, 2.0f * r - x, z));
    else
        vSetScale(D3DVECTOR(2.0f * r - y, r, z));
    // vRideScanned built the world matrix before this scale was set, so it is built again.
    vUpdScaleMatrix();
    vUpdWorldMatrix();
}

void cssScanner::vRideScanned(cssBodyTransform* scanned) {
    vCopyPosition(*scanned);
    vCopy(*scanned);
    // The scanner moves after the body it sits on: one level below it in
    // the world's body list.
    BehaviourWorld& world = Behaviour_World();
    const int level = world.iLevel(scanned);
    // This runs on every update, so the scanner is attached again only when its level is off. A
    // negative level of the scanned body leaves it where it is.
    if (level >= 0 && world.iLevel(this) != level + 1) world.vAttach(this, scanned);
    vUpdWorldMatrix();
}

void cssScanner::vOnDestroy() {
    cssEffectBody::vOnDestroy();
    prScanning.vSet(nullptr);
}

cssBodyServer* cssScanner::pServer() const { return ScannerServer; }

void cssScanner::vUpdate(float, D3DMATRIX*) {
    // The display switch only hides the scanner: its life is the world's.
    if (bDestroyed) return;
    cssBodyTransform* scanned = prParent.get();
    // The end of the scanned body is noticed here, on the next update. The return keeps the
    // scanner from riding a destroyed body.
    if (scanned && scanned->bDestroyed) {
        prParent.vSet(nullptr);
        bDestroy(false);
        return;
    }
    cssBodyTransform* scanning = prScanning.get();
    bIsVisibleInScenario = !scanning || scanning->prFindActiveCommand(COMMAND_SCAN) ? 1 : 0;
    if (scanned) vRideScanned(scanned);
}

void cssScanner::vAnimateParts(float dt) {
    // 1. The cylinder and the caps grow along Z until they reach full height.
    for (ScannerPart* p : {&cylinder, &caps[0], &caps[1]}) {
        if (!p->pNode || !(p->rScale.z < 1.0f)) continue;
        // With dt = 1 the plain drive is 1.5 * 1 * 1 * 100 = 150, so Z goes 0.0001, 0.015, 2.25
        // and step 4 cuts it to 1: two calls in all.
        if (p->bIsAccelerated)
            p->fScaleAccelZ = dt * fGrowFactor * p->fScaInc * p->fScalingAccelMax;
        else
            p->fScaleSpeedZ = p->fScalingSpeedMax * p->fScaInc * dt * fGrowFactor;
        p->iState = kScannerPartMoving;
    }
    // 2. The rings sweep between -fScaTrfmRad and +fScaTrfmRad and spin.
    for (ScannerPart& r : rings) {
        // One direction serves all rings. They start together at 0, so the first one past the
        // radius turns the set and the others follow in the same pass. The place is tested before
        // the move, so a ring can overshoot by one step.
        if (r.fZ > fScaTrfmRad) {
            r.fZSpeed = 0.0f;
            iScaTrfmDir = -1;
        } else if (r.fZ < -fScaTrfmRad) {
            r.fZSpeed = 0.0f;
            iScaTrfmDir = 1;
        }
        const float step = fScaTrfmRad / 30.0f;
        r.fZOld = r.fZ;
        r.fZ += dt * static_cast<float>(iScaTrfmDir) * step;
        r.iState = kScannerPartMoving;
        if (r.bIsAccelerated)
            r.fSpinAccel = fTurnFactor * r.fRotInc * r.fRotationAccelMax;
        else
            r.fSpinSpeed = r.fRotationSpeedMax * r.fRotInc * fTurnFactor * 10.0f;
    }
    // 3. The parts' bodies step.
    for (ScannerPart* p : {&cylinder, &caps[0], &caps[1]}) vStepPart(*p, dt);
    for (ScannerPart& r : rings) vStepPart(r, dt);
    // 4. Full height reached: held there and at rest.
    for (int i = 0; i < 3; ++i) {
        ScannerPart& p = i == 0 ? cylinder : caps[i - 1];
        // A resting part is passed over, so iFinished goes up once per growth.
        if (!p.pNode || p.iState == kScannerPartAtRest || p.rScale.z < 1.0f) continue;
        p.rScale.z = 1.0f;
        if (i > 0) {
            p.rScale = D3DVECTOR(1.0f, 1.0f, 1.0f);
            p.fScaleSpeedZ = 1.0f;
        }
        p.iState = kScannerPartAtRest;
        ++p.iFinished;
        vShowPart(p);
    }
}

void cssScanner::vUpdAliases(float dt) {
    if (bDestroyed) return;
    vAnimateParts(dt);
    cssBody::vUpdAliases(dt);
}

// --- Records ----------------------------------------------------------------------------------

const qel::RecordDescription<cssScanner>& cssScanner::Record() {
    static const qel::RecordDescription<cssScanner> record(
        kScannerVersion, heldBaseRecord<cssScanner, cssBody>(), {
                             qel::field<&cssScanner::fTurnFactor>(" fTurnFactor: "),
                             qel::field<&cssScanner::fGrowFactor>(" fGrowFactor: "),
                             qel::field<&cssScanner::iScaTrfmDir>(" iScaTrfmDir: "),
                             qel::field<&cssScanner::fScaTrfmRad>(" fScaTrfmRad: ", qel::kRecordEndsLine),
                         });
    return record;
}

void cssScanner::vDump(cssStream& s) { Record().vDump(*this, s); }

void cssScanner::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // A loaded scanner starts at rest.
    vFindParts(kScannerPartAtRest);
    // The direction multiplies the sweep step, so a stored 0 would hold the rings still; whatever
    // is not -1 becomes 1.
    if (iScaTrfmDir != -1) iScaTrfmDir = 1;
}

void cssScanner::vSaveReferences(cssStream& s) const {
    s << static_cast<int32_t>(kScannerVersion) << "\n";
    cssBody::vSaveReferences(s);
    s << " prParent: " << BodyReference(prParent.get()) << " prScanning: " << BodyReference(prScanning.get()) << "\n";
    s.vSaveEnd();
}

void cssScanner::vLoadReferences(cssStream& s) {
    if (!bReadVersion(s, kScannerVersion)) return;
    // Read whole before anything is taken.
    ReferencesRead body;
    if (!cssBody::bReadReferencesRecord(s, body)) {
        s.vSetFailed();
        return;
    }
    cssObjectRef scanned, scanning;
    s >> scanned >> scanning;
    if (s.bFailed()) return;
    // The references change only from here on: each return above leaves the old ones in place.
    cssBody::vTakeReferencesRecord(body);
    // Destroyed bodies resolve too; each found body gets a reference.
    prParent.vSet(pFindBodyByReference(scanned));
    prScanning.vSet(pFindBodyByReference(scanning));
    s.vLoadEnd();
}

void cssScanner::vHashState(BodyHash& h) const {
    // The parts and the sweep direction are only seen (a loaded scanner's
    // rings start again): they stay out.
    cssEffectBody::vHashState(h);
    h.vBody(prScanning.get());
    h.vFloat(fTurnFactor);
    h.vFloat(fGrowFactor);
    h.vFloat(fScaTrfmRad);
    h.vInt(bIsVisibleInScenario);
}
