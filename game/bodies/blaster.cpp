/*
 * Runs a bolt from launch to end. The firing constructor and vRespawn both go through vSetup, so a
 * new bolt and a reused one start in the same state. vUpdate first looks through the contacts for
 * the nearest body to hit, then tests the distance flown, and moves the bolt only if neither ended
 * it. prParent holds the shooter during the flight, for its computer's damage bonus and to keep
 * the bolt from hitting it. Loading takes two steps, vLoad and then vLoadReferences, which needs
 * the mount the first step read.
 */
#include "game/bodies/blaster.h"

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
constexpr int kBlasterVersion = 1;
constexpr int kStatBlasterDamage = 7;
}  // namespace

// Counts launches, respawns included, while iConstructed counts constructor calls alone: 3 bolts
// built and then respawned 10 times in all give 13 and 3.
int32_t cssBlaster::iBlasterCounter = 0;
int64_t cssBlaster::iConstructed = 0;

cssBlaster::cssBlaster(int owner, cssBodyTransform* shooter, float x, float y, float z, float dx, float dy, float dz,
                       float damage, float damageValue, int mount)
    : cssBodyTransform(owner, 1) {
    ++iConstructed;
    iTransformType = TRANSFORMTYPE_BLASTER;
    vSetup(owner, shooter, x, y, z, dx, dy, dz, damage, damageValue, mount);
    BlasterList().insert(BlasterList().begin(), this);
}

// Place, damage and mount stay at their defaults until vLoad reads them. The limits taken here are
// provisional: vLoadReferences takes them again once the mount is known.
cssBlaster::cssBlaster(int owner, cssBodyTransform* shooter) : cssBodyTransform(owner, 1) {
    ++iConstructed;
    iTransformType = TRANSFORMTYPE_BLASTER;
    iClassSerial = iBlasterCounter++;
    std::snprintf(acName, sizeof acName, "_%d", iClassSerial);
    bFirstFrame = 1;
    // The bolt weighs what a body without unit type weighs, as a loaded one does.
    vRefreshStats(this, nullptr);
    prParent.vSet(shooter);
    if (shooter) {
        fTranslationSpeedMax = shooter->fTranslationSpeedMax * 8.0f;
        fTranslationAccelMax = shooter->fTranslationAccelMax * 8.0f;
    }
    BlasterList().insert(BlasterList().begin(), this);
}

cssBlaster::~cssBlaster() {
    Players_Units().vRemoveBody(iOwner, this, 0);
    auto& list = BlasterList();
    auto it = std::find(list.begin(), list.end(), static_cast<cssBodyTransform*>(this));
    if (it != list.end()) {
        list.erase(it);
        StuffOut("Blaster removed: owner = %d, ID = %d", iOwner, iIdentity);
    }
    StuffOut("Blaster destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

void cssBlaster::vRespawn(int owner, cssBodyTransform* shooter, float x, float y, float z, float dx, float dy,
                          float dz, float damage, float damageValue, int mount) {
    prParent.vSet(nullptr);
    iOwner = owner;
    // A reused bolt still carries the team and race of its last flight. Without a shooter both
    // must go back to -1 here, because vSetup leaves them alone in that case.
    iTeamId = shooter ? shooter->iTeamId : -1;
    iRaceId = shooter ? shooter->iRaceId : -1;
    vSetup(owner, shooter, x, y, z, dx, dy, dz, damage, damageValue, mount);
}

void cssBlaster::vSetup(int, cssBodyTransform* shooter, float x, float y, float z, float dx, float dy, float dz,
                        float damage, float damageValue, int mount) {
    iClassSerial = iBlasterCounter++;
    std::snprintf(acName, sizeof acName, "_%d", iClassSerial);
    vRefreshStats(this, nullptr);
    prParent.vSet(shooter);
    if (shooter) iRaceId = shooter->iRaceId;
    iWeaponId = mount;
    Damage = damage;
    fDamageValue = damageValue;
    bFirstFrame = 1;
    rStartPosition = D3DVECTOR(x, y, z);
    // Compared with a squared length in vUpdate, so this is a range of 2000 units.
    fMaxDistance = 4000000.0f;
    fMaxScale = 3.5f;
    rStartSpeed = shooter ? shooter->rTranslationSpeed : D3DVECTOR(0, 0, 0);
    rTranslationSpeed = rStartSpeed;
    rTranslationAccel = D3DVECTOR(0, 0, 0);
    const cssBodyWeapon* w = shooter ? shooter->pWeapon.get() : nullptr;
    vTakeLimits(shooter, mount);
    // Needs the mass, so it comes after vRefreshStats. A mass of 0.2 gives (1 + 1) * 20 = 40; a
    // very heavy body comes close to 20.
    fScalingAccelMax = (0.2f / fMass + 1.0f) * 20.0f;
    const float m = w ? w->fGetMuzzleSize(mount, shooter) : 1.00001f;
    // The muzzle size widens the bolt across its flight only; its length keeps scale 1.
    vSetScale(D3DVECTOR(m, m, 1.0f));
    D3DVECTOR dir(dx, dy, dz);
    // A zero direction has no length to divide by, so it stays zero and the bolt starts exactly at
    // the given point.
    if (!bIsNullVector(dir)) fNormalize(dir);
    // Moves the start forward by the bolt's own radius: with radius 5 and direction (0, 0, 1) it
    // lies 5 further along z. The range is measured from this moved point.
    rStartPosition += dir * fRadiusMax;
    vSetPosition(*this, rStartPosition);
    // Without this a reused bolt would keep the old position of its last flight.
    rPositionOld = rStartPosition;
    vUpdTranslationMatrix();
    vSetAnglesToPoint(rStartPosition, rStartPosition + dir * 1000.0f);
    vUpdWorldMatrix();
}

// The mount's own row comes first, then eight times the shooter's limits, so a shooter with speed
// 50 gives 400. With neither, the limits stay as they were.
void cssBlaster::vTakeLimits(const cssBodyTransform* shooter, int mount) {
    const cssBodyWeapon* w = shooter ? shooter->pWeapon.get() : nullptr;
    // The row of a mount that a saved record names may be gone: only rows the weapon has.
    if (const cssWeaponStats* row = w ? w->pGetStats(mount) : nullptr) {
        fTranslationSpeedMax = row->fMaxSpeed;
        fTranslationAccelMax = row->fMaxAccel;
    } else if (shooter) {
        fTranslationSpeedMax = shooter->fTranslationSpeedMax * 8.0f;
        fTranslationAccelMax = shooter->fTranslationAccelMax * 8.0f;
    }
}

void cssBlaster::vOnDestroy() {
    cssBodyTransform::vOnDestroy();
    // A destroyed bolt must not go on holding its shooter.
    prParent.vSet(nullptr);
}

bool cssBlaster::bDestroy(bool force) { return bDestroyPooled(this, BlasterServer, force); }

void cssBlaster::vUpdate(float dt, D3DMATRIX* frame) {
    if (!g_BodySettings.bBlasters || bDestroyed) return;
    // A tick count rather than a flag: 1 at launch, 2 after the first update.
    ++bFirstFrame;
    cssBodyTransform* shooter = prParent.get();
    cssBodyTransform* hit = nullptr;
    float best = 1e31f;
    for (stcContact* c = pContacts; c; c = c->pNext) {
        auto* other = dynamic_cast<cssBodyTransform*>(c->prOther);
        if (!other || other->bDestroyed || other == shooter) continue;
        const int k = other->iTransformType;
        if (k < TRANSFORMTYPE_BODYTRANSFORM || k > TRANSFORMTYPE_ZONE) continue;
        // Ends the bolt as soon as such a contact is met in the list, without damage, even if an
        // earlier contact was already chosen as the hit.
        if (k >= TRANSFORMTYPE_FOG && k <= 17) {
            // Scenery (fog .. planet) swallows the bolt.
            bDestroy(false);
            return;
        }
        // A formation can be hit only through its live shield, and not by a shooter that belongs
        // to it. Members behind a live shield are passed over, so the shield takes the shot for
        // them.
        if (k == TRANSFORMTYPE_FORMATION) {
            if (!bHasLiveFormationShield(other) || (shooter && shooter->prGetParent(0) == other)) continue;
        } else if (bHasLiveFormationShield(other->prGetParent(0))) {
            continue;
        }
        const D3DVECTOR d = other->TranslationVector - TranslationVector;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // Squared distances between centres are enough to find the nearest; on a tie the earlier
        // contact stays.
        if (d2 < best) {
            best = d2;
            hit = other;
        }
    }
    if (hit) {
        // Debris stops the bolt but takes no damage.
        if (hit->iTransformType != TRANSFORMTYPE_PARTICLE_DEBRIS) {
            const float stat = shooter && shooter->pComputer ? shooter->pComputer->fGetStat(kStatBlasterDamage) : 0.0f;
            iTakeShotDamage(hit, Damage + Damage * stat, this);
        }
        vReturnViewFromShot(this, shooter);
        bDestroy(false);
        return;
    }
    const D3DVECTOR d = TranslationVector - rStartPosition;
    // Both sides are squares: 1500 along x and 1500 along z make 4500000, above 4000000, and end
    // the bolt. The test precedes the move, so the last step may carry it past the range.
    if (d.x * d.x + d.y * d.y + d.z * d.z > fMaxDistance) {
        vReturnViewFromShot(this, shooter);
        bDestroy(false);
        return;
    }
    const D3DVECTOR forward(RotationMatrix._31, RotationMatrix._32, RotationMatrix._33);
    // Setting the speed outright each tick replaces the speed inherited from the shooter; an
    // accelerated bolt instead keeps its speed and is pushed along its forward axis.
    if (!bIsAccelerated)
        rTranslationSpeed = forward * (fTranslationSpeedMax * fTrnInc);
    else
        rTranslationAccel = forward * (fTranslationAccelMax * fTrnInc);
    vUpdTranslation(dt, frame);
    vUpdWorldMatrix();
}

// --- Records ----------------------------------------------------------------------------------

const qel::RecordDescription<cssBlaster>& cssBlaster::Record() {
    // The speed and acceleration limits are not among these fields; vLoadReferences restores them.
    static const qel::RecordDescription<cssBlaster> record(
        kBlasterVersion, heldBaseRecord<cssBlaster, cssBodyTransform>(), {
                             qel::field<&cssBlaster::Damage>(" Damage: "),
                             qel::field<&cssBlaster::fDamageValue>(" fDamageValue: "),
                             qel::field<&cssBlaster::bFirstFrame>(" bFirstFrame: "),
                             qel::field<&cssBlaster::iWeaponId>(" iWeaponId: "),
                             qel::field<&cssBlaster::rStartPosition>(" rStartPosition: "),
                             qel::field<&cssBlaster::fMaxDistance>(" fMaxDistance: "),
                             qel::field<&cssBlaster::fMaxScale>(" fMaxScale: "),
                             qel::field<&cssBlaster::rStartSpeed>(" rStartSpeed: ", qel::kRecordEndsLine),
                         });
    return record;
}

void cssBlaster::vDump(cssStream& s) { Record().vDump(*this, s); }

// The range must be checked because a comparison with NaN is false, so the distance test in
// vUpdate would not fire.
void cssBlaster::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // A range that is no number would never end the bolt.
    if (!bSavedRangeValid(fMaxDistance, 0.0f)) s.vSetFailed();
}

const qel::RecordDescription<cssBlaster>& cssBlaster::ReferencesRecord() {
    static const qel::RecordDescription<cssBlaster> record(
        kBlasterVersion, referencesParent<cssBlaster, cssBodyTransform>(),
        {bodyReference<&cssBlaster::prParent>(" prParent: ", qel::kRecordEndsLine)});
    return record;
}

void cssBlaster::vSaveReferences(cssStream& s) const { ReferencesRecord().vDump(*this, s); }

// Must run after vLoad: iWeaponId picks the row, and prParent, read here, supplies the weapon.
void cssBlaster::vLoadReferences(cssStream& s) {
    if (!ReferencesRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // A load keeps the limits of the object: the bolt takes them again from
    // its mount's row (or its shooter), as when it was fired.
    vTakeLimits(prParent.get(), iWeaponId);
}

void cssBlaster::vHashState(BodyHash& h) const {
    cssBodyTransform::vHashState(h);
    h.vInt(bFirstFrame);
    h.vFloat(Damage);
    h.vFloat(fDamageValue);
    h.vFloat(fMaxDistance);
    h.vVector(rStartPosition);
    h.vInt(iWeaponId);
}
