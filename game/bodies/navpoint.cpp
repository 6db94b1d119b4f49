#include "game/bodies/navpoint.h"
#include "game/scene/motion/radiusceiling.h"

#include <algorithm>

#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodylisthook.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/bodies/bodyservices.h"
#include "game/scene/motion/movejournal.h"
#include "game/tables/tables.h"

int32_t cssNavPoint::iNavPointCounter = 0;

std::vector<cssNavPoint*>& cssNavPoint::NavPoints() {
    static std::vector<cssNavPoint*> list;
    return list;
}

const cssBodyModel* NavPoint_pSharedModel() {
    static const cssBodyModel standIn = [] {
        cssBodyModel m;
        m.name = "navpoint";
        m.fRadius = 1.0f;
        return m;
    }();
    return Body_pScannerModel(kNavPointScannerObject, standIn);
}

cssNavPoint* NavPoint_pCreate(int owner, const D3DVECTOR& at) {
    const cssBodyModel* model = NavPoint_pSharedModel();
    cssUnitType* type = pGetUnitTypeByModelName(model->name.c_str(), kWorldObjectCategory);
    const D3DVECTOR scale(1.0f, 1.0f, 1.0f);
    return new cssNavPoint(owner, model, type, 1, at, D3DVECTOR(0.0f, 0.0f, 1.0f), &scale);
}

cssNavPoint::cssNavPoint(int owner, const cssBodyModel* model, cssUnitType* unitType, int registerFlag,
                         const D3DVECTOR& position, const D3DVECTOR& facing, const D3DVECTOR* scale)
    : cssBody(model, unitType, owner, registerFlag != 0 ? 1 : 0, position, facing) {
    iTransformType = TRANSFORMTYPE_NAVPOINT;
    iClassSerial = iNavPointCounter++;
    vAppendNameNumber(iClassSerial);
    if (scale) {
        vSetScale(*scale);  // the radius follows the scale
        vUpdWorldMatrix();
    }
    IsCollidable = 0;
    vSetDisplayed(g_BodySettings.bDrawNavPoints);
    NavPoints().insert(NavPoints().begin(), this);
    // A point made without registering (the loader's, a marker's) has no
    // components and takes no serial of the world's bodies, but enters the
    // lists itself so that it is updated like any body.
    if (registerFlag == 0) {
        AllBodyTransforms().insert(AllBodyTransforms().begin(), this);
        Bodies_vNoteListChanged();
        Bodies_ListHook().vBodyAdded(this);
        vEnterAllBodies(this);
    }
    // A computer player's point never lies inside an asteroid: it moves out
    // to the asteroid's surface along the asteroid's x axis (the asteroids
    // in list order; later ones see the moved point).
    PlayerTable& players = Players_Table();
    if (owner > 0 && owner < players.iPlayerCount() && players.bIsComputer(owner)) {
        for (cssBodyTransform* rock : AllBodyTransforms()) {
            if (rock == this || rock->bDestroyed || rock->iTransformType != TRANSFORMTYPE_ASTEROID) continue;
            if (SquareMagnitude(TranslationVector - rock->TranslationVector) >= rock->fRadiusMax * rock->fRadiusMax)
                continue;
            const D3DMATRIX& r = rock->RotationMatrix;
            vSetPosition(*this, rock->TranslationVector + D3DVECTOR(r._11, r._12, r._13) * rock->fRadiusMax);
            rPositionOld = TranslationVector;
            vUpdTranslationMatrix();
        }
        vUpdWorldMatrix();
    }
}

cssNavPoint::~cssNavPoint() {
    // Out of its player first, however it ended.
    Players_Units().vRemoveBody(iOwner, this, 0);
    // A point that entered the lists itself leaves the world's list itself
    // (a body's own end takes out of it only the bodies made in the world).
    auto& all = AllBodyTransforms();
    if (!iInWorld && std::find(all.begin(), all.end(), this) != all.end()) Bodies_ListHook().vBodyRemoved(this);
    // Its lines go out however it leaves: destroyed first or not.
    vLeaveList();
    StuffOut("NavPoint destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

void cssNavPoint::vLeaveList() {
    auto& list = NavPoints();
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    StuffOut("NavPoint removed: owner = %d, ID = %d", iOwner, iIdentity);
}

void cssNavPoint::vAttachTo(cssBodyTransform* body) {
    prRelativeToBody.vSet(body);
    if (body) rRelativePos = TranslationVector - body->TranslationVector;
}

void cssNavPoint::vOnDestroy() {
    vLeaveList();
    prRelativeToBody.vSet(nullptr);
    cssBody::vOnDestroy();
}

void cssNavPoint::vAddToRenderList(cssScene* scene, cssCamera* camera) {
    if (!g_BodySettings.bDrawNavPoints || bDestroyed || !bNavPointVisible) return;
    if (!qel::Installed<WaypointDisplay>::get().bShowsWaypoints()) return;
    cssBody::vAddToRenderList(scene, camera);
}

void cssNavPoint::vUpd(float, D3DMATRIX*) {
    if (bDestroyed) return;
    if (iUseCount <= 0) {
        if (!bIsRallyPoint) {
            bDestroy(false);
            return;
        }
        // A rally point is as big as its drawn model's reference model; a
        // point drawn without an instance keeps its own model's radius.
        const cssModel* ref = pInstance ? pInstance->pGetRefModel() : nullptr;
        Transform_vSetRadius(*this, ref ? ref->fRadius : model.fRadius);
    }
    if (prRelativeToBody.get()) {
        cssBodyTransform* body = prRelativeToBody.pLive();
        if (!body) {
            bDestroy(false);
            return;
        }
        vSetPosition(*this, body->TranslationVector + rRelativePos);
        rPositionOld = TranslationVector;
        vUpdTranslationMatrix();
        rPositionInc = body->rPositionInc;
        fTranslationSpeedMax = body->fTranslationSpeedMax;
        rTranslationSpeed = body->rTranslationSpeed;
        fTranslationAccelMax = body->fTranslationAccelMax;
        rTranslationAccel = body->rTranslationAccel;
        rAppliedAccel = body->rAppliedAccel;
        bDoesStopJiggle = body->bDoesStopJiggle;
        bDoesBreakFast = body->bDoesBreakFast;
        fFwdThrustFactor = body->fFwdThrustFactor;
    }
    vUpdWorldMatrix();
}

// --- Records --------------------------------------------------------------------------------------

namespace {
constexpr int kNavPointVersion = 3;
constexpr int kNavPointReferencesVersion = 1;
}  // namespace

const qel::RecordDescription<cssNavPoint>& cssNavPoint::Record() {
    static const qel::RecordDescription<cssNavPoint> record(
        kNavPointVersion, heldBaseRecord<cssNavPoint, cssBody>(false),
        {
            qel::field<&cssNavPoint::bIsRallyPoint>(" bIsRallyPoint: "),
            qel::field<&cssNavPoint::bRetreatable>(" bRetreatable: ", 0, 3),
            qel::field<&cssNavPoint::bNavPointVisible>(" bNavPointVisible: "),
            qel::field<&cssNavPoint::rRelativePos>(" rRelativePos: "),
            qel::field<&cssNavPoint::bIsMissilePoint>(" bIsMissilePoint: ", qel::kRecordEndsLine, 2),
        });
    return record;
}

void cssNavPoint::vDump(cssStream& s) { Record().vDump(*this, s); }

void cssNavPoint::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) s.vSetFailed();
}

const qel::RecordDescription<cssNavPoint>& cssNavPoint::ReferencesRecord() {
    static const qel::RecordDescription<cssNavPoint> record(
        kNavPointReferencesVersion, referencesParent<cssNavPoint, cssBody>(false),
        {bodyReference<&cssNavPoint::prRelativeToBody>(" prRelativeToBody: ", qel::kRecordEndsLine)});
    return record;
}

void cssNavPoint::vSaveReferences(cssStream& s) const { ReferencesRecord().vDump(*this, s); }

void cssNavPoint::vLoadReferences(cssStream& s) {
    if (!ReferencesRecord().bLoad(*this, s)) s.vSetFailed();
}

void cssNavPoint::vHashState(BodyHash& h) const {
    cssBody::vHashState(h);
    h.vInt(bIsRallyPoint);
    h.vInt(bIsMissilePoint);
    h.vInt(bRetreatable);
    h.vInt(bNavPointVisible);
    h.vVector(rRelativePos);
    h.vBody(prRelativeToBody.get());
}
