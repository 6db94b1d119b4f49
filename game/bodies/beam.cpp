/*
 * Carries a beam weapon's shot as a body tied to its shooter's mount. pCreate checks the model and
 * hands over to bRespawn, which sizes the beam, finds its billboards and runs a first vUpdate.
 * vUpdate takes the nearest eligible contact in pContacts, cuts the drawn length there, deals the
 * damage and puts the body back at the muzzle, with a speed of one beam length per tick for the
 * next collision sweep. vUpdAliases turns the resulting fraction fBeamBBScale into billboard
 * scales and offsets. Loading needs vLoad first, then vLoadReferences, which derives the mount and
 * sizes from the restored shooter.
 */
#include "game/bodies/beam.h"
#include "game/scene/motion/radiusceiling.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <string>

#include "game/bodies/defences.h"
#include "game/bodies/formation.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/servers.h"
#include "game/bodies/turret.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/collisions.h"
#include "game/shell/config/settings.h"
#include "game/scene/motion/movejournal.h"

namespace {
// Version 2 keeps the hit point, so that a shield flash that follows the
// beam goes on identically after a load; version 1 records still load.
constexpr int kBeamVersion = 2;
constexpr int kBeamReferencesVersion = 1;
constexpr int kStatBeamDamage = 5;
// The glow's frames fall into two halves: 0 to 7 while the beam runs free, 8 to 15 while it hits
// something (see vSetGlowHalf).
constexpr int kGlowFrames = 16;
const BodiesSettings& Bodies() { return g_Settings.Bodies; }

// At least 1 whatever the setting holds, because vUpdate divides by it.
int iGrowth() { return Bodies().iBeamGrowth > 0 ? Bodies().iBeamGrowth : 1; }

// The lightning clock and seed: drawing only, never read by the simulation.
uint32_t uSystemTicks() {
    using namespace std::chrono;
    // Cut to 32 bits, so the value wraps after about 49.7 days of milliseconds.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

float fLargest(const D3DVECTOR& v) { return std::max(v.x, std::max(v.y, v.z)); }
}  // namespace

// The counter goes up on each bRespawn and so numbers shots, while iConstructed goes up in the
// constructor and counts objects. A beam set up again by bRespawn raises the first but not the
// second.
int32_t cssBeam::iBeamCounter = 0;
int64_t cssBeam::iConstructed = 0;
int32_t cssBeam::iRefusedModels = 0;

// A null body or one without a unit type is no harvester. The answer changes what a beam may hit
// (bIsEligible) and where it starts after a load (vLoadReferences).
bool bIsHarvester(const cssBodyTransform* body) {
    if (!body || !body->pUnitType) return false;
    const int id = body->iGetUnitType();
    return id == CARGO1 || id == CARGO2;
}

// The unnamed last int only tells this constructor from the public one. It takes no serial number,
// since bRespawn hands one out and pCreate would otherwise use up two per beam. The newest beam
// goes to the front of the list.
cssBeam::cssBeam(const cssBodyModel* model, cssUnitType* unitType, int owner, int)
    : cssBody(model, unitType, -1, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    iOwner = owner;
    ++iConstructed;
    iTransformType = TRANSFORMTYPE_BEAM;
    IsCollidable = 1;
    BeamList().insert(BeamList().begin(), this);
}

// Does here what pCreate leaves to bRespawn: it takes the serial number and applies the display
// switch.
cssBeam::cssBeam(const cssBodyModel* model, cssUnitType* unitType, int owner) : cssBeam(model, unitType, owner, 0) {
    iClassSerial = iBeamCounter++;
    vSetDisplayed(Bodies().flag_beam);
}

cssBeam* cssBeam::pCreate(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* shooter,
                          const BodyNode* mount, float damage, float damageValue, int weaponId,
                          cssBodyTransform* target) {
    // Refused before anything is made: a beam without its billboards draws nothing and the weapon fires nothing.
    cssBodyModel probe = model ? *model : cssBodyModel{};
    const std::vector<BodyNode*> boards = cssBodyComponentLookup::ppvGetTypedAliases(&probe, "BEAM", MESHALIAS_BILLBOARD);
    // The size is tested first and the null entries second, so boards[0] is not touched before it
    // is known to exist. bFindBillboards makes the same test on the beam's own model; keep the two
    // alike.
    const bool complete = boards.size() == 4 && std::all_of(boards.begin(), boards.end(), [](BodyNode* n) { return n; }) &&
                          boards[0]->bHasBody;
    if (!complete) {
        static std::set<std::string> reported;
        // insert(...).second is true just the first time a name is seen, so a weapon that keeps
        // firing reports its bad model once, and iRefusedModels counts model names, not refused
        // shots.
        if (reported.insert(probe.name).second) {
            ++iRefusedModels;
            FatalError("game/bodies", __LINE__, ERR_MESSAGE, 0, "cssBeam::cssBeam %d: Billboard error", iBeamCounter);
        }
        return nullptr;
    }
    auto* beam = new cssBeam(model, unitType, owner, 0);
    beam->iBeamTexture = 0;
    // The final 1 asks bFindBillboards to shift the fresh mesh; see there why this must not be
    // repeated on the same nodes.
    beam->bRespawn(model, unitType, owner, shooter, mount, damage, damageValue, weaponId, target, 1);
    return beam;
}

cssBeam::~cssBeam() {
    Players_Units().vRemoveBody(iOwner, this, 0);
    prParent.vSet(nullptr);
    prTarget.vSet(nullptr);
    auto& list = BeamList();
    auto it = std::find(list.begin(), list.end(), static_cast<cssBodyTransform*>(this));
    // The beam may no longer be in the list, and erasing end() would be undefined.
    if (it != list.end()) {
        list.erase(it);
        StuffOut("Beam removed: owner = %d, ID = %d", iOwner, iIdentity);
    }
    StuffOut("Beam destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

// Fills the four slots that the rest of the class addresses by number: 0 the strip stretched along
// the beam, 1 the muzzle, 2 the glow at the beam's end, 3 the flare. On failure all four become
// null, and a null slot 0 makes vUpdate destroy the beam.
bool cssBeam::bFindBillboards(int shiftMesh) {
    const std::vector<BodyNode*> boards = cssBodyComponentLookup::ppvGetTypedAliases(&model, "BEAM", MESHALIAS_BILLBOARD);
    if (boards.size() != 4 || !std::all_of(boards.begin(), boards.end(), [](BodyNode* n) { return n; }) ||
        !boards[0]->bHasBody) {
        FatalError("game/bodies", __LINE__, ERR_MESSAGE, 0, "cssBeam::cssBeam %d: Billboard error", iClassSerial);
        std::fill(std::begin(apBillboards), std::end(apBillboards), nullptr);
        return false;
    }
    std::copy(boards.begin(), boards.end(), apBillboards);
    for (int k = 0; k < 3; ++k) {
        // These nodes are optional: a missing one stays null, and users of the array must test for
        // it.
        apTranslucent[k] = cssBodyComponentLookup::pvGetComponent(&model, "BEAM", MESHALIAS_TRANSLUSCENT, k);
        if (apTranslucent[k]) apTranslucent[k]->fx.iDisplayMask = 15;
    }
    if (shiftMesh) {
        // The beam's vertices start at Z = 0; the mesh offset keeps where they were.
        BodyNode* b = apBillboards[0];
        // For a strip from Z -1 to 1, lowest is -1: the box becomes 0 to 2 and the offset (0, 0,
        // -1). Scaling Z then shortens the strip from its far end while the near end stays put. A
        // second run on the same nodes would find lowest 0 and overwrite the offset with 0, so
        // shiftMesh must be 0 for nodes already shifted.
        const float lowest = b->rMin.z;
        b->rMin.z -= lowest;
        b->rMax.z -= lowest;
        b->fx.rMeshOffset = D3DVECTOR(0, 0, lowest);
    }
    return true;
}

// Sets up all that one shot needs, on a new or a reused object. The model, unit type and owner
// arguments are ignored; the owner comes from the shooter. Without a shooter it returns true with
// default sizes, and a beam without a parent is destroyed at its next vUpdate. False means that
// the billboards are missing.
bool cssBeam::bRespawn(const cssBodyModel*, cssUnitType*, int, cssBodyTransform* shooter, const BodyNode* mount,
                       float damage, float damageValue, int weaponId, cssBodyTransform* target, int shiftMesh) {
    iClassSerial = iBeamCounter++;
    Damage = damage;
    fDamageValue = damageValue;
    rHitPoint = D3DVECTOR(0, 0, 0);
    fBeamBBScale = 1.0f;
    fBeamRadius = 1000.0f;
    vSetScale(D3DVECTOR(5.0f, 1.0f, 1000.0f));
    if (!shooter) return true;
    prParent.vSet(shooter);
    iOwner = shooter->iOwner;
    const bool player = iOwner >= 0 && Players_Table().bHasPlayer(iOwner);
    iTeamId = player ? Players_Table().iTeam(iOwner) : -1;
    iRaceId = player ? Players_Table().iRace(iOwner) : -1;
    prTarget.vSet(target);
    pMount = mount;
    iWeaponId = weaponId;
    const float s = fLargest(shooter->ScaleVector);
    const cssBodyWeapon* w = shooter->pWeapon.get();
    const cssWeaponStats* row = w ? w->pGetStats(weaponId) : nullptr;
    // Half the beam's length: a range of 4000 gives 2000, and the beam spans 2 * 2000. Without a
    // stats row, or with a range of 0, it is 2500, a length of 5000.
    fBeamRadius = row && row->fMaxRange != 0.0f ? row->fMaxRange * 0.5f : 2500.0f;
    float m = w ? w->fGetMuzzleSize(weaponId, shooter) : 1.00001f;
    // Written as a negated test so that NaN is replaced too, along with zero and negative sizes.
    if (!(m > 0.0f)) m = 1.00001f;
    vSetScale(D3DVECTOR(s * m, 1.0f, fBeamRadius));
    if (!bFindBillboards(shiftMesh)) return false;
    BodyNodeEffect& glow = apBillboards[2]->fx;
    glow.rBodyScale = D3DVECTOR(1.5f, s * 1.5f * m, 1.0f);
    glow.iFrameStart = 0, glow.iFrameEnd = kGlowFrames - 1;
    BodyNodeEffect& flare = apBillboards[3]->fx;
    flare.rBodyScale = D3DVECTOR(0.01f, s * m * 0.01f, 1.0f);
    flare.iFrameStart = 0, flare.iFrameEnd = kGlowFrames - 1;
    // Offsets along the beam run from -1 at the muzzle end to 1 at the far end. Dividing by
    // fBeamRadius offsets the Z scale set above: with m = 2 and a radius of 2000 the flare sits at
    // -1.0078, which is 15.6 units behind the muzzle end.
    flare.rMeshOffset = D3DVECTOR(0, 0, -1.0f - 7.8f * m / fBeamRadius);
    BodyNode* muzzle = apBillboards[1];
    // Has to be known before vPlace below, which adds the muzzle's length to the distance of the
    // beam's centre.
    fMuzzleExtentZ = muzzle->rMax.z - muzzle->rMin.z;
    muzzle->fx.rMeshOffset = D3DVECTOR(0, 0, 2.0f * m / fBeamRadius / 5.0f);
    muzzle->fx.rBodyScale = D3DVECTOR(2.0f, s * 2.0f * m, 1.0f);
    vPlace();
    vUpdWorldMatrix();
    bIsLightning = 0;
    iLightningAnimTimer = iLightningRandomSeed = uSystemTicks();
    iUpdates = 0;
    D3DVECTOR p, d;
    bGetMuzzle(&p, &d);
    vSetPosition(*this, p + d);
    // Makes the previous place the muzzle as well, so that no earlier position of the object
    // remains in it.
    rPositionOld = TranslationVector;
    vUpdTranslationMatrix();
    D3DVECTOR v = prTarget.get() ? prTarget.get()->TranslationVector - TranslationVector : d;
    if (!bIsNullVector(v)) fNormalize(v);
    // One tick of this speed covers the whole beam, so a contact's time is also its depth as a
    // fraction of the length. With a radius of 2000 the sweep is 4000 long, and a time of 0.25
    // lies 1000 from the start.
    rTranslationSpeed = v * (2.0f * fBeamRadius) + shooter->rTranslationSpeed;
    rTranslationAccel = D3DVECTOR(0, 0, 0);
    Transform_vSetRadius(*this, m);
    // The beam meets the world as its muzzle-sized sphere swept along the
    // beam: its billboard strip's box spans the whole beam, so the box tests
    // would put every hit at the muzzle (a depth of 0) instead of where the
    // beam crosses the body.
    sDetailFlags = static_cast<int16_t>(sDetailFlags & ~1);
    vSetGlowHalf(0);
    // This first update counts as growth step 1, so an unobstructed beam starts at 1 / iGrowth()
    // of its length: a tenth for a growth of 10.
    vUpdate(1.0f, nullptr);
    vUpdAliases(1.0f);
    vSetDisplayed(Bodies().flag_beam);
    // The kind test guards the static_cast: a shooter of a lower kind need not be a cssBody.
    if (shooter->iTransformType >= TRANSFORMTYPE_BODY)
        bIsVisibleInScenario = static_cast<cssBody*>(shooter)->bIsVisibleInScenario;
    return true;
}

// Without a shooter it returns false and leaves both outputs unset. The callers here ignore the
// result, so they must have checked the shooter first. They start the beam at position +
// direction, a little ahead of the mount.
bool cssBeam::bGetMuzzle(D3DVECTOR* position, D3DVECTOR* direction) const {
    const cssBodyTransform* shooter = prParent.get();
    if (!shooter) return false;
    cssBodyWeapon::vGetMountFrame(shooter, pMount, position, direction);
    return true;
}

// Puts the body at the beam's centre, turned along it. The aim is taken afresh on each call,
// towards the target while one is held and along the mount otherwise, so the beam follows both
// ends as they move.
void cssBeam::vPlace() {
    cssBodyTransform* shooter = prParent.get();
    if (!shooter) return;
    D3DVECTOR p, d;
    bGetMuzzle(&p, &d);
    const D3DVECTOR a = p + d;
    D3DVECTOR v = prTarget.get() ? prTarget.get()->TranslationVector - a : d;
    if (!bIsNullVector(v)) fNormalize(v);
    const float muzzleZ = apBillboards[1] ? apBillboards[1]->fx.rBodyScale.z : 1.0f;
    // The muzzle's length plus half the beam: with ScaleVector.z 2000, muzzle scale 1 and extent
    // 0.01 this is 20 + 2000 = 2020 from the start.
    const float L = ScaleVector.z * muzzleZ * fMuzzleExtentZ + fBeamRadius;
    vSetPosition(*this, a + v * L);
    vUpdTranslationMatrix();
    // Above 0.95 the beam is within about 18 degrees of the Y axis, and the X axis serves as the
    // reference for its roll instead.
    if (std::fabs(v.y) <= 0.95f) {
        vOrientFromDirection(v, &RotationMatrix);
    } else {
        const D3DVECTOR forward = bIsNullVector(v) ? D3DVECTOR(0, 0, 1) : v;
        if (!bOrientAcross(D3DVECTOR(1, 0, 0), forward, &RotationMatrix)) vOrientFromDirection(forward, &RotationMatrix);
    }
    // vLoadReferences repeats this copying of the limits, so keep the two in step. The translation
    // speed and acceleration copied here do not last: vUpdate and bRespawn replace them with the
    // sweep's.
    fTranslationSpeedMax = shooter->fTranslationSpeedMax;
    rTranslationSpeed = shooter->rTranslationSpeed;
    fTranslationAccelMax = shooter->fTranslationAccelMax;
    rTranslationAccel = shooter->rTranslationAccel;
    fRotationSpeedMax = shooter->fRotationSpeedMax;
    rRotationSpeed = shooter->rRotationSpeed;
    fRotationAccelMax = shooter->fRotationAccelMax;
    rRotationAccel = shooter->rRotationAccel;
}

void cssBeam::vSetGlowHalf(int half) {
    m_iGlowHalf = half;
    if (!apBillboards[2]) return;
    BodyNodeEffect& e = apBillboards[2]->fx;
    const int start = half ? kGlowFrames / 2 : 0;
    // vUpdate calls this on each tick, so the animation is restarted only when the half changes or
    // the frames have stopped. An unconditional restart would hold the glow on its first frame.
    if (e.iFrameStart != start || e.bFinished || e.iUVState != ALIASMODE_UV_EXEC) {
        e.iFrameStart = start;
        e.iFrameEnd = start + kGlowFrames / 2 - 1;
        vStartNodeFrames(apBillboards[2]);
    }
}

// Decides whether a contact can stop the beam. As a side effect it leaves the contact's depth in
// fTime, which vUpdate compares afterwards, so it must be called before fTime is read.
bool cssBeam::bIsEligible(const stcContact* c) const {
    auto* other = dynamic_cast<cssBodyTransform*>(c->prOther);
    const cssBodyTransform* shooter = prParent.get();
    if (!other || other->bDestroyed || other == shooter) return false;
    // The depth along the beam, worked out from the record on first asking.
    const float t = cssCollisions::fGetContactTime(const_cast<stcContact*>(c));
    // A contact exactly at the far end (1) is already out of reach; the comparison also refuses
    // NaN.
    if (!(t >= 0.0f && t < 1.0f)) return false;
    // A harvesting beam passes through whatever lies between the ship and its target.
    if (bIsHarvester(shooter)) return other == prTarget.get();
    const int k = other->iTransformType;
    if (k < TRANSFORMTYPE_BODYTRANSFORM || k > TRANSFORMTYPE_ZONE || (k >= TRANSFORMTYPE_FOG && k <= 17)) return false;
    // A formation stops the beam only by a live shield, and never the shooter's own formation,
    // whose shield the shot would otherwise hit on its way out.
    if (k == TRANSFORMTYPE_FORMATION)
        return bHasLiveFormationShield(other) && !(shooter && const_cast<cssBodyTransform*>(shooter)->prGetParent(0) == other);
    const bool shielded = other->pDefence && other->pDefence->fGetShieldValue() != 0.0f;
    // With any shield value left a contact of kind 4 or more is enough; with none it takes 7. A
    // contact of kind 5 therefore stops the beam at a shielded ship and is passed over once the
    // shield is at 0.
    return c->iKind >= (shielded ? 4 : 7);
}

bool cssBeam::bDestroy(bool force) { return bDestroyPooled(this, BeamServer, force); }

// Lets go of shooter and target at once, so a destroyed beam does not keep them referenced until
// it is deleted or set up again.
void cssBeam::vOnDestroy() {
    cssBodyTransform::vOnDestroy();
    prParent.vSet(nullptr);
    prTarget.vSet(nullptr);
}

int cssBeam::bIsInView() { return bInView; }

void cssBeam::vUpdate(float, D3DMATRIX*) {
    // The display switch only hides the beam: the simulation never reads it.
    if (bDestroyed) return;
    cssBodyTransform* shooter = prParent.get();
    // The beam ends with its shooter. The billboard test also covers a failed bFindBillboards, and
    // the code below relies on it when it uses slot 1 unchecked.
    if (!shooter || shooter->bDestroyed || !apBillboards[0]) {
        bDestroy(false);
        return;
    }
    // Flicker from the local stream (drawing only).
    if (BodyNodeEffect& e = apBillboards[0]->fx; e.iTransState == ALIASMODE_TRANS_NONE) {
        // Between the middle and the top of the range: a low of 0.2 and a high of 1.0 give 0.6 to
        // 1.0. The local stream keeps this drawing effect from disturbing the simulation's random
        // numbers.
        e.fValue = fGetLocalRandomFloat((e.fLow + e.fHigh) * 0.5f, e.fHigh);
        if (apTranslucent[1]) apTranslucent[1]->fx.fValue = e.fValue;
    }
    const int G = iGrowth();
    // The length is worked out anew on each update, so a cut made by a hit lasts one tick. With a
    // growth of 10 the third update gives 0.3 and the tenth 1.0; from the eleventh on the counter
    // is held at 10.
    ++iUpdates;
    rHitPoint = D3DVECTOR(0, 0, 0);
    if (iUpdates > G) {
        iUpdates = G;
        fBeamBBScale = 1.0f;
    } else {
        fBeamBBScale = static_cast<float>(iUpdates) / static_cast<float>(G);
    }
    // Of two contacts at the same depth the earlier one in the list wins.
    const stcContact* nearest = nullptr;
    for (const stcContact* c = pContacts; c; c = c->pNext)
        if (bIsEligible(c) && (!nearest || c->fTime < nearest->fTime)) nearest = c;  // eligible: depth cached
    int half = 0;
    if (nearest) {
        const float t = nearest->fTime;
        D3DVECTOR p, d;
        bGetMuzzle(&p, &d);
        const D3DVECTOR a = p + d;
        D3DVECTOR v = prTarget.get() ? prTarget.get()->TranslationVector - a : d;
        if (!bIsNullVector(v)) fNormalize(v);
        const float muzzleZ = apBillboards[1]->fx.rBodyScale.z;
        // Takes the muzzle's share off the depth, because the strip is drawn from beyond the
        // muzzle. With a muzzle length of 20 and a radius of 2000, t = 0.25 becomes 0.25 - 20 /
        // 4000 = 0.245. The lower bound keeps the drawn length above zero for a body right at the
        // muzzle.
        float s = t - (ScaleVector.z * muzzleZ * fMuzzleExtentZ) / (2.0f * fBeamRadius);
        s = s < 5e-7f ? 5e-7f : (s > 1.0f ? 1.0f : s);
        // A growing beam hits only what it already reaches: a body at 0.245 is spared at length
        // 0.2 and hit at 0.3.
        if (s < fBeamBBScale) {
            fBeamBBScale = s;
            // Ends the growth, so a beam that loses its obstacle has its full length on the next
            // tick instead of growing again.
            iUpdates = G;
            rHitPoint = a + v * (2.0f * fBeamRadius * t);
            // The cast is sound because bIsEligible has already found the object to be a
            // cssBodyTransform.
            auto* hit = static_cast<cssBodyTransform*>(nearest->prOther);
            const float stat = shooter->pComputer ? shooter->pComputer->fGetStat(kStatBeamDamage) : 0.0f;
            // Dealt on each update in which the beam touches the body, so Damage is an amount per
            // tick and not per shot.
            iTakeShotDamage(hit, Damage + Damage * stat, this);
            // A kill holds the turret that fired a while.
            if (hit->bDestroyed) Turret_vPauseAfterKill(shooter, pMount);
            half = 1;
            // The damage can end this beam as well. vOnDestroy has then dropped the shooter, and
            // the placing below would work with an unset muzzle.
            if (bDestroyed) return;
        }
    }
    vSetGlowHalf(half);
    // vPlace gives the orientation but leaves the body at the beam's centre with the shooter's
    // speed. The steps after it must follow, or the next sweep would start halfway along the beam
    // and miss what is near the muzzle.
    vPlace();
    vUpdWorldMatrix();
    D3DVECTOR p, d;
    bGetMuzzle(&p, &d);
    vSetPosition(*this, p + d);
    vUpdTranslationMatrix();
    rTranslationAccel = D3DVECTOR(0, 0, 0);
    D3DVECTOR v = prTarget.get() ? prTarget.get()->TranslationVector - TranslationVector : d;
    if (!bIsNullVector(v)) fNormalize(v);
    rTranslationSpeed = v * (2.0f * fBeamRadius) + shooter->rTranslationSpeed;
    vUpdWorldMatrix();
}

// Draws the length that vUpdate settled. The glow's offset 2 * scale - 1 keeps it at the beam's
// end: -1 at length 0, 0 at one half, 1 at full length. The texture repeats in proportion to the
// length, 20 times for scale 0.5 and radius 2000, so its pattern does not stretch.
void cssBeam::vUpdAliases(float dt) {
    if (bDestroyed || !apBillboards[0]) return;
    apBillboards[0]->fx.rBodyScale = D3DVECTOR(1.0f, 1.0f, fBeamBBScale);
    apBillboards[2]->fx.rMeshOffset.z = 2.0f * fBeamBBScale - 1.0f;
    if (apBillboards[2]->fx.bFinished) vStartNodeFrames(apBillboards[2]);
    vStepNodeFrames(model);
    cssBody::vUpdAliases(dt);
    // Set from the source coordinates every frame, never multiplied again.
    apBillboards[0]->fx.fUVScale = fBeamBBScale * fBeamRadius / 50.0f;
}

// --- Records ----------------------------------------------------------------------------------

const qel::RecordDescription<cssBeam>& cssBeam::Record() {
    // The labels and their order are the saved format, so a new field needs a higher version and
    // its first version as the last argument, as rHitPoint has with 2. Node pointers are not kept:
    // vLoad finds the billboards again and vLoadReferences the mount.
    static const qel::RecordDescription<cssBeam> record(
        kBeamVersion, heldBaseRecord<cssBeam, cssBody>(), {
                          qel::field<&cssBeam::Damage>(" Damage: "),
                          qel::field<&cssBeam::fDamageValue>(" fDamageValue: "),
                          qel::field<&cssBeam::fBeamRadius>(" fBeamRadius: "),
                          qel::field<&cssBeam::fBeamBBScale>(" fBeamBBScale: "),
                          qel::field<&cssBeam::fMuzzleExtentZ>(" fMuzzleExtentZ: "),
                          qel::field<&cssBeam::iWeaponId>(" iWeaponId: "),
                          qel::field<&cssBeam::iUpdates>(" iUpdates: "),
                          qel::field<&cssBeam::bIsLightning>(" bIsLightning: "),
                          qel::field<&cssBeam::iLightningAnimTimer>(" iLightningAnimTimer: ", qel::kRecordUnsigned),
                          qel::field<&cssBeam::iLightningRandomSeed>(" iLightningRandomSeed: ", qel::kRecordUnsigned),
                          qel::field<&cssBeam::iBeamTexture>(" iBeamTexture: ", qel::kRecordEndsLine),
                          qel::field<&cssBeam::rHitPoint>(" rHitPoint: ", qel::kRecordEndsLine, 2),
                      });
    return record;
}

void cssBeam::vDump(cssStream& s) { Record().vDump(*this, s); }

void cssBeam::vLoad(cssStream& s) {
    // The billboards are looked up after the record has loaded, and with 0, so that the mesh
    // offset is left as it is.
    if (!Record().bLoad(*this, s) || !bFindBillboards(0)) s.vSetFailed();
}

const qel::RecordDescription<cssBeam>& cssBeam::ReferencesRecord() {
    static const qel::RecordDescription<cssBeam> record(
        kBeamReferencesVersion, referencesParent<cssBeam, cssBody>(),
        {
            bodyReference<&cssBeam::prParent>(" prParent: "),
            bodyReference<&cssBeam::prTarget>(" prTarget: ", qel::kRecordEndsLine),
        });
    return record;
}

void cssBeam::vSaveReferences(cssStream& s) const { ReferencesRecord().vDump(*this, s); }

// Runs after vLoad, as it uses the loaded iWeaponId and fBeamRadius. It finds the mount, enters
// the beam in its weapon's slot and works out the sizes that the record leaves out.
void cssBeam::vLoadReferences(cssStream& s) {
    if (!ReferencesRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // The beam's shooter is a body (a formation named by the record is none).
    cssBody* shooter = dynamic_cast<cssBody*>(prParent.get());
    // A parent that is no cssBody becomes null here, and the next vUpdate then destroys the beam.
    prParent.vSet(shooter);
    pMount = nullptr;
    if (bIsHarvester(shooter)) {
        // A harvesting beam leaves the nozzle of its cargo ship.
        pMount = cssBodyComponentLookup::pvGetComponent(&shooter->model, "NOZL", MESHALIAS_TRANSFORM, 0);
    } else if (shooter && shooter->pWeapon) {
        cssBodyWeapon& w = *shooter->pWeapon;
        pMount = w.pGetWeaponMount(iWeaponId);
        // Gives the weapon back its hold on the running beam. The number comes from the record, so
        // it is checked against the slots first.
        if (iWeaponId >= 0 && static_cast<size_t>(iWeaponId) < w.ppLiveShots.size())
            w.ppLiveShots[static_cast<size_t>(iWeaponId)].vSet(this);
    }
    // The derived drawing values come back from the mount and the model; the
    // growth, the drawn length and the hit point stay as saved, so the world
    // goes on as it was (a fresh respawn would regrow the beam and run an
    // extra update).
    if (shooter && !bDestroyed) {
        const cssBodyWeapon* w = shooter->pWeapon.get();
        const float sc = fLargest(shooter->ScaleVector);
        float m = w ? w->fGetMuzzleSize(iWeaponId, shooter) : 1.00001f;
        if (!(m > 0.0f)) m = 1.00001f;
        // A load keeps the object's own limits and radius: the beam's are the
        // shooter's limits (as every placing copies them) and the muzzle size.
        fTranslationSpeedMax = shooter->fTranslationSpeedMax;
        fTranslationAccelMax = shooter->fTranslationAccelMax;
        fRotationSpeedMax = shooter->fRotationSpeedMax;
        fRotationAccelMax = shooter->fRotationAccelMax;
        Transform_vSetRadius(*this, m);
        sDetailFlags = static_cast<int16_t>(sDetailFlags & ~1);  // the swept sphere, as when set up
        // The same formulas as in bRespawn; a change there has to be made here too, or a loaded
        // beam would look different from a fresh one.
        if (apBillboards[2]) apBillboards[2]->fx.rBodyScale = D3DVECTOR(1.5f, sc * 1.5f * m, 1.0f);
        if (apBillboards[3]) {
            apBillboards[3]->fx.rBodyScale = D3DVECTOR(0.01f, sc * m * 0.01f, 1.0f);
            apBillboards[3]->fx.rMeshOffset = D3DVECTOR(0, 0, -1.0f - 7.8f * m / fBeamRadius);
        }
        if (apBillboards[1]) {
            apBillboards[1]->fx.rMeshOffset = D3DVECTOR(0, 0, 2.0f * m / fBeamRadius / 5.0f);
            apBillboards[1]->fx.rBodyScale = D3DVECTOR(2.0f, sc * 2.0f * m, 1.0f);
        }
    }
}

// Covers the growth, hit, damage and target. The lightning timer and seed stay out because they
// come from the system clock and would make two equal runs differ, and so does the flicker, which
// is for drawing.
void cssBeam::vHashState(BodyHash& h) const {
    cssBody::vHashState(h);
    h.vInt(iUpdates);
    h.vVector(rHitPoint);
    h.vFloat(Damage);
    h.vFloat(fBeamBBScale);
    h.vInt(m_iGlowHalf);
    h.vInt(iWeaponId);
    h.vBody(prTarget.get());
}
