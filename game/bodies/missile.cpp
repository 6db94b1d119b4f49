/*
 * Carries a missile from launch to impact and writes it to and reads it from saved worlds. The
 * constructor places it and, given a target, orders it to ram; vUpdate then slides it along the
 * launcher's mount until bHasClearedTube is set, and from there on calls vFreeFlight. Free flight
 * judges contacts first, then the range, and moves the missile only if neither ended it, steered
 * by its mission or straight ahead. Plain values and references to other bodies are saved as two
 * separate records.
 */
#include "game/bodies/missile.h"
#include "game/scene/motion/radiusceiling.h"

#include <algorithm>
#include <cstdio>

#include "game/bodies/defences.h"
#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/movejournal.h"

namespace {
// Shared by Record and ReferencesRecord, so raising it changes the version of both.
constexpr int kMissileVersion = 1;
constexpr int kStatMissileDamage = 9;
}  // namespace

// The constructor takes the value before raising it: at 7 a missile gets serial 7 and the name
// suffix _7, and the counter moves on to 8.
int32_t cssMissile::iMissileCounter = 0;

// The list is built on first use, so it exists whenever a missile is constructed. It holds plain
// pointers and owns nothing: the constructor enters a missile and the destructor must take it out,
// or a dangling pointer would stay behind.
std::vector<cssMissile*>& cssMissile::MissileList() {
    static std::vector<cssMissile*> list;
    return list;
}

// The base starts the body at the origin; the real place and heading are set further down. The
// launcher may be null, in which case the default range and charge stand.
cssMissile::cssMissile(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* launcher,
                       float x, float y, float z, float dx, float dy, float dz, cssBodyTransform* target, int mount)
    : cssBody(model, unitType, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    iTransformType = TRANSFORMTYPE_MISSILE;
    iClassSerial = iMissileCounter++;
    iWeaponId = mount;
    name += "_" + std::to_string(iClassSerial);
    std::snprintf(acName, sizeof acName, "%s", name.c_str());
    prParent.vSet(launcher);
    prTarget.vSet(target);
    fMaxDistance = 20000.123f;
    const cssBodyWeapon* w = launcher ? launcher->pWeapon.get() : nullptr;
    // The mount's upper range replaces the default only if it is not 0: an upper range of 600
    // gives a fMaxDistance of 600, while 0 keeps the default.
    if (w && launcher->pUnitType && mount >= 0) {
        float lo = 0.0f, hi = 0.0f;
        w->vGetMountRange(mount, &lo, &hi);
        if (hi != 0.0f) fMaxDistance = hi;
    }
    fTranslationSpeedMax = 30.0f;
    fTranslationAccelMax = 30.0f;
    rTranslationSpeed = D3DVECTOR(0, 0, 0);
    fCharge = w ? w->fGetMountEnergy(mount) : 123.4567f;
    const D3DVECTOR at(x, y, z);
    vSetPosition(*this, at);
    // The old position is set to the launch point too, so that no movement from the origin is left
    // on record.
    rPositionOld = at;
    vUpdTranslationMatrix();
    vOrientFromDirection(D3DVECTOR(dx, dy, dz), &RotationMatrix);
    vUpdWorldMatrix();
    // Without a target no mission is given, and vFreeFlight then flies the missile straight on.
    if (target) prGiveMission(MISSION_RAM, target, target, nullptr, 1, 1);
    vSetDisplayed(1);
    MissileList().insert(MissileList().begin(), this);
    // An owned missile is one of its player's bodies while it flies.
    if (owner >= 0) Players_Units().vAddBodyTransform(this);
}

cssMissile::~cssMissile() {
    Players_Units().vRemoveBody(iOwner, this, 0);
    auto& list = MissileList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        list.erase(it);
        StuffOut("Missile removed: owner = %d, ID = %d", iOwner, iIdentity);
    }
    StuffOut("Missile destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

void cssMissile::vOnDestroy() {
    cssBody::vOnDestroy();
    prParent.vSet(nullptr);
    prTarget.vSet(nullptr);
}

void cssMissile::vAddToRenderList(cssScene* scene, cssCamera* camera) {
    if (bHasOffsetRecord) return;
    cssBody::vAddToRenderList(scene, camera);
}

// The speed is cleared before the destruction effect is started. The effect may already have
// destroyed the missile, hence the test before bDestroy.
void cssMissile::vEnd(const D3DVECTOR& offset) {
    rTranslationSpeed = D3DVECTOR(0, 0, 0);
    cssBodySystems::iDestroyed(this, &offset, fCharge, nullptr);
    if (!bDestroyed) bDestroy(false);
}

// Expects a direction of length 1, since v scales the result directly. With a maximum of 30 and a
// fTrnInc of 0.5, an unaccelerated missile is set to speed 15 at once; an accelerated one keeps
// its speed and gets a new acceleration instead.
void cssMissile::vSetDrive(const D3DVECTOR& v) {
    if (!bIsAccelerated)
        rTranslationSpeed = v * (fTranslationSpeedMax * fTrnInc);
    else
        rTranslationAccel = v * (fTranslationAccelMax * fTrnInc);
}

void cssMissile::vRollAlongTube(const D3DVECTOR& muzzle) {
    // The missile turns onto the muzzle keeping its roll: the new right axis
    // comes from the up axis it had, so it does not snap upright in the tube.
    const D3DVECTOR forward = bIsNullVector(muzzle) ? D3DVECTOR(0, 0, 1) : muzzle;
    D3DVECTOR up = rMatrixRow(RotationMatrix, 1);
    // What follows is the fallback for an up axis that gives no usable right axis. Cycling the
    // components of up yields a helper that points elsewhere: with up and forward both (0,0,1) the
    // helper is (1,0,0), the new up (0,1,0) and right (1,0,0).
    if (bOrientAcross(up, forward, &RotationMatrix)) return;
    D3DVECTOR t(up.z, up.x, up.y), right;
    fNormalize(t);
    rCrossProduct(up, forward, t);
    rCrossProduct(right, up, forward);
    fNormalize(right);
    vSetRotationRows(&RotationMatrix, right, up, forward);
}

void cssMissile::vUpdate(float dt, D3DMATRIX* frame) {
    if (bDestroyed) return;
    if (cssBodyTransform* dead = prParent.get(); !bHasClearedTube && dead && dead->bDestroyed) {
        // The launcher died with the missile in its tube: the launch ends at
        // once and the missile flies on along its own axis.
        bHasClearedTube = 1;
        rTranslationSpeed += dead->rTranslationSpeed;
        vSetDrive(D3DVECTOR(RotationMatrix._31, RotationMatrix._32, RotationMatrix._33));
        vUpdTranslation(dt, frame);
        return;
    }
    cssBodyTransform* launcher = prParent.pLive();
    if (!bHasClearedTube) {
        const cssBodyWeapon* w = launcher ? launcher->pWeapon.get() : nullptr;
        const BodyNode* mount = w ? w->pGetWeaponMount(iWeaponId) : nullptr;
        // No return here: a missile without a mount goes on to vFreeFlight in this same update.
        if (!mount) {
            // The launcher is gone (or its mount with a rebuild): the launch ends here.
            bHasClearedTube = 1;
        } else {
            D3DVECTOR pivot, dir;
            cssBodyWeapon::vGetMountFrame(launcher, mount, &pivot, &dir);
            if (!bIsNullVector(dir)) fNormalize(dir);
            // The normal movement step serves only to measure how far the missile advances. The
            // distance is added to fClearanceDistance, and the position is then rebuilt from the
            // mount's current frame, so the missile stays in line with a launcher that moves or
            // turns.
            const D3DVECTOR before = TranslationVector;
            vSetDrive(dir);
            vUpdTranslation(dt, frame);
            const float speed = Magnitude(rTranslationSpeed);
            rTranslationSpeed = dir * speed;
            fClearanceDistance += Magnitude(TranslationVector - before);
            vRollAlongTube(dir);
            // The missile sits one unit ahead of the pivot plus the distance covered: after 30
            // units it is 31 from the pivot.
            vSetPosition(*this, pivot + dir + dir * fClearanceDistance);
            rPositionOld = TranslationVector;
            vUpdTranslationMatrix();
            vUpdWorldMatrix();
            // With radii of 40 and 5 the missile is clear once it has covered more than 45. The
            // launcher's velocity is added only then, because until now the missile was carried
            // along by being placed on the mount.
            if (fClearanceDistance > launcher->fRadiusMax + fRadiusMax) {
                bHasClearedTube = 1;
                rTranslationSpeed += launcher->rTranslationSpeed;
            }
            return;
        }
    }
    vFreeFlight(dt);
    (void)frame;
}

// The travelled distance counts only here, so the way through the tube does not use up range.
void cssMissile::vFreeFlight(float dt) {
    cssBodyTransform* launcher = prParent.get();
    stcContact* chosen = nullptr;
    cssBodyTransform* other = nullptr;
    float best = 0.0f;
    for (stcContact* c = pContacts; c; c = c->pNext) {
        auto* o = dynamic_cast<cssBodyTransform*>(c->prOther);
        if (!o) continue;
        const int k = o->iTransformType;
        if (k < TRANSFORMTYPE_BODYTRANSFORM || k > TRANSFORMTYPE_MISSILE || k == TRANSFORMTYPE_PARTICLE_DEBRIS) continue;
        // This is decided inside the loop, so touching scenery wins over a hit already chosen from
        // an earlier contact.
        if (k >= TRANSFORMTYPE_FOG && k <= 17) {
            // Scenery: the missile ends at once, without damage or destruction effect.
            vReturnViewFromShot(this, launcher);
            bDestroy(false);
            return;
        }
        // A formation can be hit only while its shield is live, and while it is, the members below
        // it are passed over, so the shield takes the hit in their place.
        if (k == TRANSFORMTYPE_FORMATION && !bHasLiveFormationShield(o)) continue;
        if (const cssBodyTransform* p = o->prGetParent(0);
            p && p->iTransformType == TRANSFORMTYPE_FORMATION && bHasLiveFormationShield(p))
            continue;
        if (o->bDestroyed || o == launcher) continue;
        const float depth = cssCollisions::fGetContactTime(c);
        // Only contact times from 0 up to but not including 1 count, and the earliest wins. Of
        // 0.7, 0.2 and -0.1 the contact at 0.2 is chosen; on a tie the first one found stays.
        if (depth < 0.0f || depth >= 1.0f) continue;
        if (!chosen || depth < best) {
            chosen = c;
            other = o;
            best = depth;
        }
    }
    if (chosen) {
        const cssBodyWeapon* dodge = other->pWeapon.get();
        // A hit that bRollHit turns aside removes the missile without damage and without the
        // destruction effect.
        if (dodge && dodge->bRollHit(other)) {
            vReturnViewFromShot(this, launcher);
            bDestroy(false);
            return;
        }
        const D3DVECTOR offset = cssCollisions::rGetContactPoint(chosen) - other->TranslationVector;
        vReturnViewFromShot(this, launcher);
        float damage = fCharge;
        // The launcher's stat is a fraction on top of the charge: a charge of 80 with a stat of
        // 0.25 does 100 damage.
        if (launcher && launcher->pComputer) damage *= 1.0f + launcher->pComputer->fGetStat(kStatMissileDamage);
        Transform_vSetRadius(*this, damage);
        iTakeShotDamage(other, damage, this);
        vEnd(-offset);
        return;
    }
    // Adds the speed as it stands before this update's movement, one full step per call whatever
    // dt is.
    fTravelledDistance += Magnitude(rTranslationSpeed);
    if (fTravelledDistance > fMaxDistance) {
        vReturnViewFromShot(this, launcher);
        Transform_vSetRadius(*this, fCharge);
        vEnd(D3DVECTOR(0, 0, 0));
        return;
    }
    cssBodyTransform* target = prTarget.get();
    // Steering needs both a live target and a first mission other than MISSION_FREE; failing
    // either, the missile flies along its own axis.
    if (target && !target->bDestroyed && iMissionCount() > 0 && pGetMission(0)->iType != MISSION_FREE) {
        cssBody::vUpd(dt, nullptr);
        vUpdWorldMatrix();
        return;
    }
    // Straight on (also with a live target and an empty queue): four fifths of the range.
    if (fTravelledDistance > fMaxDistance - fMaxDistance / 5.0f) {
        Transform_vSetRadius(*this, fCharge);
        cssBodySystems::iDestroyed(this, nullptr, fCharge, nullptr);
        if (!bDestroyed) bDestroy(false);
    }
    const D3DVECTOR forward(RotationMatrix._31, RotationMatrix._32, RotationMatrix._33);
    vSetDrive(forward);
    vUpdTranslation(dt, nullptr);
    vUpdWorldMatrix();
}

// --- Records ----------------------------------------------------------------------------------

const qel::RecordDescription<cssMissile>& cssMissile::Record() {
    // The order of the fields is their order in the saved record, and the last one closes the
    // line.
    static const qel::RecordDescription<cssMissile> record(
        kMissileVersion, heldBaseRecord<cssMissile, cssBody>(),
        {
            qel::field<&cssMissile::fTravelledDistance>(" fTravelledDistance: "),
            qel::field<&cssMissile::fMaxDistance>(" fMaxDistance: "),
            qel::field<&cssMissile::iWeaponId>(" iWeaponId: "),
            qel::field<&cssMissile::bHasClearedTube>(" bHasClearedTube: "),
            qel::field<&cssMissile::fClearanceDistance>(" fClearanceDistance: "),
            qel::field<&cssMissile::fCharge>(" fCharge: ", qel::kRecordEndsLine),
        });
    return record;
}

void cssMissile::vDump(cssStream& s) { Record().vDump(*this, s); }

void cssMissile::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // A range that is no number would never end the missile.
    if (!bSavedRangeValid(fMaxDistance, fTravelledDistance)) {
        s.vSetFailed();
        return;
    }
    // Filed with the player only after the record has been read and checked, so a refused missile
    // is not added here.
    if (iOwner >= 0) Players_Units().vAddBodyTransform(this);
}

const qel::RecordDescription<cssMissile>& cssMissile::ReferencesRecord() {
    static const qel::RecordDescription<cssMissile> record(
        kMissileVersion, referencesParent<cssMissile, cssBody>(),
        {
            bodyReference<&cssMissile::prParent>(" prParent: "),
            bodyReference<&cssMissile::prTarget>(" prTarget: ", qel::kRecordEndsLine),
        });
    return record;
}

void cssMissile::vSaveReferences(cssStream& s) const { ReferencesRecord().vDump(*this, s); }

void cssMissile::vLoadReferences(cssStream& s) {
    if (!ReferencesRecord().bLoad(*this, s)) s.vSetFailed();
}

// Covers the values that decide the further flight, on top of the base state; the launcher is not
// added here.
void cssMissile::vHashState(BodyHash& h) const {
    cssBody::vHashState(h);
    h.vFloat(fTravelledDistance);
    h.vFloat(fMaxDistance);
    h.vInt(bHasClearedTube);
    h.vFloat(fClearanceDistance);
    h.vFloat(fCharge);
    h.vInt(iWeaponId);
    h.vBody(prTarget.get());
}
