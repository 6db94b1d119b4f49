/*
 * Builds and runs the weapons of a body. vInitMounts lines up the model's mount nodes with the
 * unit type's weapon rows, so one index addresses mount, stats, charge, fire flash and live beam
 * alike. vRecharge then moves the charges each tick, and vFire tests and spends them, spawns the
 * shot and posts its events. Beams differ from other shots: vFire stores them in ppLiveShots, and
 * vRecharge burns their charge until it runs out or vStopBeam ends them. The remaining methods
 * answer questions about range, aim, geometry and turret state from the same arrays.
 */
#include "game/bodies/weapons.h"

#include <algorithm>
#include <strings.h>

#include "game/bodies/beam.h"
#include "game/bodies/blaster.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/energysphere.h"
#include "game/bodies/missile.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/vecmath.h"
#include "game/tables/tables.h"

namespace {
// These numbers index the computer's stats. vRecharge reads each as a fraction on top of 1, so a
// stat of 0.25 makes that refill 1.25 times as fast.
constexpr int kStatBeamRefire = 4;     // BONUS_BEAM_REFIRE
constexpr int kStatBlasterRefire = 6;  // BONUS_BLASTER_REFIRE
constexpr int kStatMissileRefire = 8;  // BONUS_MISSILE_REFIRE

// Defaults of the weapon kinds: the odd values are exact single-precision figures.
const WeaponKindInfo kKinds[] = {
    {10.12345f, 2000.1234f, kStatBlasterRefire},   // particle
    {10.12345f, 2500.1235f, kStatBeamRefire},      // beam
    {10.12345f, 10000.123f, kStatMissileRefire},   // missile
    {10.12345f, 10000.123f, kStatMissileRefire},   // missile sphere
    {10.12345f, 10000.123f, kStatMissileRefire},   // torpedo
    {0.0f, 0.0f, -1},                              // mine
    {0.0f, 0.0f, -1},                              // energy sphere
    {10.12345f, 2500.1235f, kStatBeamRefire},      // lightning
    {10.12345f, 2500.1235f, kStatBeamRefire},      // bubble beam
    {10.12345f, 2500.1235f, kStatBeamRefire},      // tracking beam
    {0.0f, 0.0f, -1},                              // repair beam
    {0.0f, 0.0f, -1},                              // tractor beam
};

// A NaN fails both comparisons and comes back unchanged, so callers must not let one in; shareStep
// avoids the divisions that would produce it.
float clamp01(float v) { return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v); }

// The range test relies on lightning, bubble beam and tracking beam being consecutive weapon
// types, as their rows in kKinds are. Repair and tractor beams fall outside it and so get no burn
// or refill in vRecharge.
bool isBeam(int kind) { return kind == WEAPON_BEAM || (kind >= WEAPON_LIGHTNING && kind <= WEAPON_TRACKING_BEAM); }

// A refill step from the generator share: share / divisor / energy per shot,
// at most the recharge rate. A zero divisor (no guns, a shot that costs
// nothing) would give an infinite or NaN step: the rate alone refills then.
float shareStep(float share, int divisor, float energy, float rate) {
    // Must come before the divisions, since it is what keeps a zero out of both denominators.
    if (divisor <= 0 || energy == 0.0f) return rate;
    // With share 30, 3 guns and 20 energy per shot the step is 30 / 3 / 20 = 0.5 of a full charge;
    // a rate of 0.2 would then cap it at 0.2.
    const float step = share / static_cast<float>(divisor) / energy;
    return step > rate ? rate : step;
}
}  // namespace

// The kind is used directly as the row number, so the order of kKinds has to match the weapon
// types. The bound comes from the table's size and follows it when rows are added.
const WeaponKindInfo* pWeaponKindInfo(int kind) {
    return kind >= 0 && kind < static_cast<int>(sizeof kKinds / sizeof kKinds[0]) ? &kKinds[kind] : nullptr;
}

// --- Building -------------------------------------------------------------------------------

void cssBodyWeapon::vCollectMounts(cssBodyModel* model, int* guns, int* missiles, int* torpedoes, int* mines) {
    // A null model counts as zero mounts, so every output the caller asked for is still written.
    auto count = [&](const char* tag) {
        return model ? static_cast<int>(
                           cssBodyComponentLookup::ppvGetTypedAliases(model, tag, MESHALIAS_TRANSFORM).size())
                     : 0;
    };
    if (guns) *guns = count("GUN");
    if (missiles) *missiles = count("MISS");
    if (torpedoes) *torpedoes = count("TPDO");
    if (mines) *mines = count("MINE");
}

// Rebuilds everything from scratch, and the order matters: mounts first, then the counts, then
// what is derived from them (missile rotation, modes, turrets, live shots), and last the weapon
// rows. Without a unit type the mounts exist but iWeaponCount is 0, so vFire does nothing for
// them.
void cssBodyWeapon::vInitMounts(cssBodyModel* model, cssUnitType* unitType) {
    // The lists below are filled with push_back, so anything left from an earlier build would
    // shift every index.
    vFreeMounts();
    if (model) {
        // This order fixes the mount numbering. With 2 GUN, 2 MISS, 1 TPDO and 1 MINE nodes, guns
        // are 0 and 1, missiles 2 and 3, the torpedo 4 and the mine 5. iGunCount and the missile
        // and torpedo loops in vFire depend on it.
        const char* tags[] = {"GUN", "MISS", "TPDO", "MINE"};
        int counts[4] = {};
        for (int g = 0; g < 4; ++g) {
            std::vector<BodyNode*> found = cssBodyComponentLookup::ppvGetTypedAliases(model, tags[g], MESHALIAS_TRANSFORM);
            // A node of another alias type is no mount.
            std::erase(found, nullptr);
            counts[g] = static_cast<int>(found.size());
            for (BodyNode* n : found) {
                // The first draw flag: a torpedo tube's loaded mark.
                n->uDrawFlags = (n->uDrawFlags & ~1u) | (g == 2 ? 1u : 0u);
                ppMounts.push_back(n);
            }
        }
        iMissileMounts = counts[1];
        iTorpedoMounts = counts[2];
        iMineMounts = counts[3];
        iMountCount = static_cast<int32_t>(ppMounts.size());
    }
    if (iMissileMounts != 0) {
        bHasMissileMounts = 1;
        // Guns come first, so their number is also the index of the first missile mount. The
        // counts above must be set by now, because iGunCount subtracts them from iMountCount.
        iNextMissileMount = iGunCount();
    }
    // A mount on a part with a parent waits idle (17); one on the hull takes the plain mode.
    aiMountMode.assign(static_cast<size_t>(iMountCount), 22);
    if (model)
        for (int i = 0; i < iMountCount; ++i) {
            const BodyNode* m = ppMounts[static_cast<size_t>(i)];
            if (m && m->iParent >= 0) aiMountMode[static_cast<size_t>(i)] = 17;
        }
    // Needs the finished mount list, as the turret levels are looked up by mount index later.
    turrets.vBuild(model, ppMounts);
    ppLiveShots.resize(static_cast<size_t>(iMountCount) + 1);
    bHasWeapons = iMountCount != 0 ? 1 : 0;
    if (unitType) {
        // The weapon list runs to the last filled slot, in mount order.
        int n = 0;
        // Finds the last filled slot rather than counting the filled ones. With slots 0 and 2
        // filled, n is 3 and row 1 stays null, so slot 2 still belongs to mount 2.
        for (int i = 0; i < kWeaponSlots; ++i)
            if (unitType->aWeaponSlots[i].pWeapon) n = i + 1;
        for (int i = 0; i < n; ++i) {
            cssWeaponStats* w = unitType->aWeaponSlots[i].pWeapon;
            ppWeaponStats.push_back(w);
            // Weapons start fully charged, so a new body need not wait for its first shots.
            pfCharge.push_back(1.0f);
            // Each body gets its own dynamic copy, because vFire changes it (the particle toggle)
            // while the stats row stays with the unit type. An empty slot keeps a null entry to
            // hold the index.
            ppDynStats.push_back(w ? std::make_unique<cssWeaponDynamicStats>(w) : nullptr);
            aiFireFlash.push_back(0);
        }
        if (n != iMountCount && (n != 0 || iMountCount != 0)) {
            bCountMismatch = 1;
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                           "%s: %d weapons for %d mounts of model \"%s\"; only the first %d are used",
                           unitType->acName, n, iMountCount, model ? model->name.c_str() : "", iWeaponCount());
        }
    }
}

// Also serves as the reset at the start of vInitMounts. Clearing ppLiveShots only lets go of the
// beam references; a beam that should end has to be stopped through vStopBeam first. bUseMissiles
// is a setting and keeps its value.
void cssBodyWeapon::vFreeMounts() {
    turrets.vClear();
    pfCharge.clear();
    ppDynStats.clear();
    aiFireFlash.clear();
    ppLiveShots.clear();
    ppMounts.clear();
    aiMountMode.clear();
    ppWeaponStats.clear();
    iMountCount = iMissileMounts = iTorpedoMounts = iMineMounts = 0;
    iNextMissileMount = 0;
    bHasMissileMounts = 0;
    bHasWeapons = 0;
    bCountMismatch = 0;
}

// The smaller of the two numbers: 3 weapons on 2 mounts give 2. The getters below check against
// it, so a non-null result from pGetStats also proves the index valid for ppMounts, pfCharge and
// aiFireFlash.
int cssBodyWeapon::iWeaponCount() const {
    const int n = static_cast<int>(ppWeaponStats.size());
    return n < iMountCount ? n : iMountCount;
}

cssWeaponStats* cssBodyWeapon::pGetStats(int i) const {
    return i >= 0 && i < iWeaponCount() ? ppWeaponStats[static_cast<size_t>(i)] : nullptr;
}

// Can be null for a valid index, where the weapon slot was empty.
cssWeaponDynamicStats* cssBodyWeapon::pGetDynStats(int i) const {
    return i >= 0 && i < iWeaponCount() ? ppDynStats[static_cast<size_t>(i)].get() : nullptr;
}

float cssBodyWeapon::fGetCharge(int i) const {
    return i >= 0 && i < iWeaponCount() ? pfCharge[static_cast<size_t>(i)] : 0.0f;
}

// --- Recharge -------------------------------------------------------------------------------

void cssBodyWeapon::vRecharge(cssBodyTransform* body, cssBodyGenerator* generator) {
    // Without a generator the share is 0, so weapons fed by it normally gain nothing, while
    // missiles and torpedoes still reload.
    const float P = generator ? generator->fGetShare(0) : 0.0f;
    cssBodyComputer* computer = body ? body->pComputer.get() : nullptr;
    for (int i = 0; i < iMountCount; ++i) {
        cssWeaponStats* S = pGetStats(i);
        cssWeaponDynamicStats* D = pGetDynStats(i);
        if (!S || !D) {
            // A mount without a weapon row stands fully charged.
            if (static_cast<size_t>(i) < pfCharge.size()) pfCharge[static_cast<size_t>(i)] = 1.0f;
            continue;
        }
        float& charge = pfCharge[static_cast<size_t>(i)];
        int32_t& flash = aiFireFlash[static_cast<size_t>(i)];
        // The flash set to 5 by a particle shot counts down one per call, and stands still while
        // the lowest pause bit is set.
        if (!(g_iWorldPause & 1) && flash > 0) --flash;
        // A disabled computer freezes the weapon: no refill, and a live beam neither burns charge
        // nor ends here.
        if (computer && computer->bIsDisabled) {
            flash = 0;
            continue;
        }
        const int kind = S->iType;
        auto bonus = [&](int stat) { return computer ? 1.0f + computer->fGetStat(stat) : 1.0f; };
        if (kind == WEAPON_PARTICLE) {
            // The bonus multiplies the step after shareStep has capped it, so a bonus can push the
            // refill past fRechargeRate. The share is split over all mounts here, but over the
            // guns alone for beams and energy spheres.
            if (charge < 1.0f)
                charge = g_BodyTuning.bOverrideStats
                             ? 1.0f
                             : clamp01(charge + shareStep(P, iMountCount, S->fEnergy, D->fRechargeRate) *
                                                    bonus(kStatBlasterRefire));
        } else if (isBeam(kind)) {
            BodyRef<cssBodyTransform>& live = ppLiveShots[static_cast<size_t>(i)];
            if (cssBodyTransform* beam = live.get()) {
                if (!beam->bDestroyed) {
                    // A low charge holds, then shrinks, the drawn beam.
                    auto* b = static_cast<cssBeam*>(beam);
                    // The threshold is the charge needed for iUpdates more ticks. With
                    // fMinActivation 0.125 and iUpdates 4, a charge of 0.5 meets it: iUpdates
                    // drops to 3 and the charge to 0.375, which meets 3 * 0.125 on the next tick.
                    // The beam thus shrinks in step with what is left.
                    if (charge <= static_cast<float>(b->iUpdates) * D->fMinActivation) {
                        if (kind == WEAPON_BEAM) {
                            b->iUpdates -= 1;
                            for (BodyNode* n : b->apTranslucent)
                                if (n) n->fx.iTransState = ALIASMODE_TRANS_DIMDOWN;
                        } else {
                            b->iUpdates -= 2;
                        }
                    }
                    // Each tick of burning costs the same amount vFire took to start the beam.
                    charge -= D->fMinActivation;
                    // Reaching exactly zero still allows one more tick; the beam ends once the
                    // charge goes below it. The reference is dropped at once so that the next call
                    // refills.
                    if (charge < 0.0f) {
                        beam->bDestroy(false);
                        live.vSet(nullptr);
                    }
                    continue;  // no refill while a beam burns
                }
                // The beam was destroyed elsewhere. Dropping the reference lets the mount refill
                // in this same tick.
                live.vSet(nullptr);
            }
            if (charge < 1.0f)
                charge = g_BodyTuning.bOverrideStats
                             ? 1.0f
                             : clamp01(charge + shareStep(P, iGunCount(), S->fEnergy, D->fRechargeRate) *
                                                    bonus(kStatBeamRefire));
        } else if (kind == WEAPON_MISSILE || kind == WEAPON_MISSILE_SPHERE || kind == WEAPON_TORPEDO) {
            // No generator share enters here, so reloading does not depend on power or on the
            // number of mounts.
            if (charge < 1.0f)
                charge = g_BodyTuning.bOverrideStats ? 1.0f
                                                     : clamp01(charge + D->fRechargeRate * bonus(kStatMissileRefire));
        } else if (kind == WEAPON_ENERGY_SPHERE) {
            if (charge < 1.0f)
                charge = g_BodyTuning.bOverrideStats
                             ? 1.0f
                             : clamp01(charge + shareStep(P, iGunCount(), S->fEnergy, D->fRechargeRate));
        }
    }
}

// --- Queries --------------------------------------------------------------------------------

bool cssBodyWeapon::bHasWeaponKind(int kind) const {
    for (int i = 0; i < iWeaponCount(); ++i)
        if (const cssWeaponStats* s = pGetStats(i); s && s->iType == kind) return true;
    return false;
}

// Starts from the defaults of the weapon kind and lets positive values of the stats row replace
// them, each bound on its own. An index without a weapon gives 0 and 0.
void cssBodyWeapon::vGetMountRange(int i, float* minimum, float* maximum) const {
    float lo = 0.0f, hi = 0.0f;
    if (const cssWeaponStats* s = pGetStats(i)) {
        if (const WeaponKindInfo* k = pWeaponKindInfo(s->iType)) {
            lo = k->fMinRange;
            hi = k->fMaxRange;
        }
        if (s->fMinRange > 0.0f) lo = s->fMinRange;
        if (s->fMaxRange > 0.0f) hi = s->fMaxRange;
    }
    if (minimum) *minimum = lo;
    if (maximum) *maximum = hi;
}

// Finds the distances at which every weapon of the kind reaches, taking the largest minimum and
// the smallest maximum; a negative kind takes in all weapons. Ranges of 10..2000 and 50..2500 give
// 50..2000. Weapons whose ranges do not overlap leave the minimum above the maximum.
bool cssBodyWeapon::bGetRangeBand(int kind, float* minimum, float* maximum) const {
    if (minimum) *minimum = 0.0f;
    if (maximum) *maximum = 0.0f;
    if (iMountCount == 0 || ppWeaponStats.empty()) return false;
    if (kind >= 0 && !bHasWeaponKind(kind)) return false;
    float lo = 0.0f, hi = 1000000.0f;
    for (int i = 0; i < iWeaponCount(); ++i) {
        const cssWeaponStats* s = pGetStats(i);
        if (!s || (kind >= 0 && s->iType != kind)) continue;
        float a = 0.0f, b = 0.0f;
        vGetMountRange(i, &a, &b);
        if (a > lo) lo = a;
        // A maximum of 0 means the weapon has no range of its own, as with mines, and must not
        // pull the band down to nothing.
        if (b != 0.0f && b < hi) hi = b;
    }
    if (minimum) *minimum = lo;
    if (maximum) *maximum = hi;
    return true;
}

// True means the target was within reach and vFire was called, not that a shot left: vFire may
// still refuse for lack of charge or missiles.
bool cssBodyWeapon::bFireIfInRange(int i, cssBodyTransform* shooter, cssBodyTransform* target, float distance) {
    // Measures to the target's edge instead of its centre, so large targets come into range
    // sooner.
    if (target) distance -= target->fRadiusMax;
    float lo = 0.0f, hi = 0.0f;
    vGetMountRange(i, &lo, &hi);
    const int kind = iGetMountKind(i);
    if (kind == WEAPON_MISSILE || kind == WEAPON_MISSILE_SPHERE || kind == WEAPON_TORPEDO ||
        kind == WEAPON_ENERGY_SPHERE)
        hi *= 0.75f;
    if (distance > hi) return false;
    vFire(i, shooter, target, -1);
    return true;
}

// Returns the number of mounts tried, not of shots fired. The order is by mount index, which the
// missile rotation in vFire relies on to let one missile go per pass.
int cssBodyWeapon::iFireAll(cssBodyTransform* shooter, cssBodyTransform* target, int kind) {
    for (int i = 0; i < iMountCount; ++i) vFire(i, shooter, target, kind);
    return iMountCount;
}

void cssBodyWeapon::vStopBeam(int i) {
    if (i < 0 || static_cast<size_t>(i) >= ppLiveShots.size()) return;
    BodyRef<cssBodyTransform>& live = ppLiveShots[static_cast<size_t>(i)];
    cssBodyTransform* beam = live.get();
    if (!beam || beam->bDestroyed) return;  // a dead beam is cleared by the next recharge
    beam->bDestroy(false);
    live.vSet(nullptr);
}

int cssBodyWeapon::iStopAllBeams() {
    if (iMountCount == 0 || ppLiveShots.empty()) return 0;
    for (int i = 0; i < iMountCount; ++i) vStopBeam(i);
    return iMountCount;
}

void cssBodyWeapon::vSetMountMode(int i, int mode) {
    if (i < 0 || i >= iMountCount || !ppMounts[static_cast<size_t>(i)]) return;
    aiMountMode[static_cast<size_t>(i)] = mode;
}

// Switching a mount off ends its beam first, since an idle mount would otherwise go on burning
// charge in vRecharge.
void cssBodyWeapon::vSetMountActive(int i, int active) {
    if (i < 0 || i >= iMountCount) return;
    if (!active) vStopBeam(i);
    vSetMountMode(i, active ? 18 : 17);
}

int cssBodyWeapon::iSetAllMountsActive(int active) {
    for (int i = 0; i < iMountCount; ++i) vSetMountActive(i, active);
    return iMountCount;
}

namespace {
// The command a turret level runs now (first command of its first order).
const cssCommand* pTurretCurrentCommand(const cssTransformAI* level) {
    return level ? level->pGetCurrentCommand() : nullptr;
}
}  // namespace

bool cssBodyWeapon::bIsMountReady(int i) const {
    if (i < 0 || i >= iMountCount) return false;
    const cssTurretLevel* first = turrets.pMountBody(i);
    // The mount's own entry holds its weapon commands, so the walk starts at its parent, where the
    // turning levels begin.
    if (!first) return true;
    // Idle: no level above the mount runs a face command.
    for (const cssTurretLevel* l = turrets.pParentOf(first); l; l = turrets.pParentOf(l)) {
        const cssCommand* c = pTurretCurrentCommand(l);
        if (c && c->iType == COMMAND_FACE) return false;
    }
    return true;
}

bool cssBodyWeapon::bIsMountAimedAt(int i, const cssBodyTransform* target) const {
    if (i < 0 || i >= iMountCount || !target) return false;
    const cssTurretLevel* first = turrets.pMountBody(i);
    // One level facing the target is enough, so a turret counts as aimed while it is still turning
    // towards it.
    for (const cssTurretLevel* l = turrets.pParentOf(first); l; l = turrets.pParentOf(l)) {
        const cssCommand* c = pTurretCurrentCommand(l);
        if (c && c->iType == COMMAND_FACE && c->bRefersTo(target)) return true;
    }
    return false;
}

const BodyNode* pGetParentNode(const cssBodyTransform* body, const BodyNode* node) {
    const auto* b = dynamic_cast<const cssBody*>(body);
    if (!b || !node || node->iParent < 0 || static_cast<size_t>(node->iParent) >= b->model.nodes.size())
        return nullptr;
    return &b->model.nodes[static_cast<size_t>(node->iParent)];
}

bool cssBodyWeapon::bIsNonGunMount(const cssBodyTransform* body, int index) const {
    if (iMountCount == 0) return false;
    // A negative index asks about the body as a whole. The calls below pass indices from 0 up, so
    // the recursion goes one level deep.
    if (index < 0) {
        for (int i = 0; i < iMountCount; ++i)
            if (bIsNonGunMount(body, i)) return true;
        return false;
    }
    // A mount on a turret: its mesh hangs from a part that carries a body
    // and is not itself a gun.
    const BodyNode* parent = pGetParentNode(body, pGetWeaponMount(index));
    // The comparison ignores case and looks at the first three letters, so a parent named
    // "gun_base" counts as a gun.
    return parent && parent->bHasBody && strncasecmp(parent->name.c_str(), "GUN", 3) != 0;
}

int cssBodyWeapon::iGetMountOfTransform(const cssTransformAI* turret) const {
    for (int i = 0; i < iMountCount; ++i)
        if (turret && turrets.pMountBody(i) == turret) return i;
    return -1;
}

BodyNode* cssBodyWeapon::pGetMountOfTransform(const cssTransformAI* turret) const {
    return pGetWeaponMount(iGetMountOfTransform(turret));
}

// Gives -1 when the body has no weapon rows at all, and 1.00001 for a missing mount or a kind
// without its own rule, lightning included. Otherwise the size comes from the mount's box, scaled
// by the body's largest axis.
float cssBodyWeapon::fGetMuzzleSize(int i, const cssBodyTransform* body) const {
    if (ppWeaponStats.empty()) return -1.0f;
    const BodyNode* m = pGetWeaponMount(i);
    const cssWeaponStats* s = pGetStats(i);
    if (!m || !s) return 1.00001f;
    float a = 1.0f;
    if (body) {
        const D3DVECTOR& v = body->ScaleVector;
        a = v.x > v.y ? (v.x > v.z ? v.x : v.z) : (v.y > v.z ? v.y : v.z);
    }
    const float dx = m->rMax.x - m->rMin.x, dy = m->rMax.y - m->rMin.y, dz = m->rMax.z - m->rMin.z;
    switch (s->iType) {
        // With a box 2 wide and 3 high at scale 1 this gives 3 * 2.5 = 7.5. Beams take the smaller
        // of width and depth instead, without the factor.
        case WEAPON_PARTICLE: return a * (dx > dy ? dx : dy) * 2.5f;
        case WEAPON_BEAM:
        case WEAPON_BUBBLE_BEAM:
        case WEAPON_TRACKING_BEAM: return a * (dx < dz ? dx : dz);
        default: return 1.00001f;
    }
}

int cssBodyWeapon::iGetMountIndex(const BodyNode* mount) const {
    for (int i = 0; i < iMountCount; ++i)
        if (ppMounts[static_cast<size_t>(i)] == mount) return i;
    return -1;
}

int cssBodyWeapon::iGetMountKind(int i) const {
    const cssWeaponStats* s = pGetStats(i);
    return s ? s->iType : -1;
}

BodyNode* cssBodyWeapon::pGetWeaponMount(int i) const {
    return i >= 0 && i < iMountCount ? ppMounts[static_cast<size_t>(i)] : nullptr;
}

float cssBodyWeapon::fGetMountEnergy(int i) const {
    const cssWeaponDynamicStats* d = pGetDynStats(i);
    return d ? d->fEnergy : 0.0f;
}

bool cssBodyWeapon::bRollHit(cssBodyTransform* target) const {
    if (ppWeaponStats.empty() || !ppWeaponStats[0]) return false;
    // The weapon rows carry no hit value of their own: the target's stat 17 decides.
    return cssBodySystems::bRollHit(0.0f, target);
}

// Tries three sources in turn: the turret level the mount rides, the mount's own pivot and tip on
// the hull, and finally its box centre with the hull's forward axis. The barrel keeps its length
// where a tip exists, so pivot plus barrel is the muzzle.
void cssBodyWeapon::vGetMountFrame(const cssBodyTransform* body, const BodyNode* mount, D3DVECTOR* pivot,
                                   D3DVECTOR* barrel) {
    // A mount on a turret: its part's points through the level it rides.
    if (const cssTurretLevel* level = body->pWeapon ? body->pWeapon->turrets.pLevelOfNode(mount) : nullptr) {
        D3DVECTOR from = (mount->rMin + mount->rMax) * 0.5f, along(0, 0, 0);
        if (mount->bHasTip && !bIsNullVector(mount->rTip - mount->rBarrelPivot)) {
            from = mount->rBarrelPivot;
            along = level->rWorldVector(body, mount->rTip - mount->rBarrelPivot);
        } else {
            // Without a usable tip the level's third matrix row, its forward axis, stands in for
            // the barrel.
            along = rMatrixRow(level->WorldMatrix, 2);
        }
        if (pivot) *pivot = level->rWorldPoint(body, from);
        if (barrel) *barrel = along;
        return;
    }
    const D3DMATRIX& R = body->RotationMatrix;
    if (mount && mount->bHasTip) {
        // The mount's barrel pivot through the body's scale, turn and place,
        // and the line from pivot to tip turned the same way (not normalised).
        D3DVECTOR p, b;
        vTransformPoint(R, body->TranslationVector, p, mount->rBarrelPivot * body->ScaleVector);
        vRotateVector(R, b, (mount->rTip - mount->rBarrelPivot) * body->ScaleVector);
        // A tip that coincides with the pivot gives no direction, so such a mount falls through to
        // the box centre below.
        if (!bIsNullVector(b)) {
            if (pivot) *pivot = p;
            if (barrel) *barrel = b;
            return;
        }
    }
    // A mount without a tip: its box centre, firing along the hull's forward axis.
    const D3DVECTOR forward(R._31, R._32, R._33);
    D3DVECTOR centre = mount ? (mount->rMin + mount->rMax) * 0.5f : D3DVECTOR(0, 0, 0);
    centre = centre * body->ScaleVector;
    D3DVECTOR p;
    vTransformPoint(R, body->TranslationVector, p, centre);
    if (pivot) *pivot = p;
    if (barrel) *barrel = forward;
}

// --- Firing ---------------------------------------------------------------------------------

namespace {
// The unit type of a shot's model, found by the model's name in the tables
// (a beam's among the world objects, a missile's in the races first).
cssUnitType* pShotUnitType(const cssBodyModel* model, int category) {
    return model ? pGetUnitTypeByModelName(model->name.c_str(), category) : nullptr;
}
}  // namespace

// Fires one mount if all its conditions hold, and otherwise returns without a sign to the caller.
// Each kind checks its charge before spending it, so a refused shot costs nothing.
void cssBodyWeapon::vFire(int i, cssBodyTransform* shooter, cssBodyTransform* target, int kind) {
    cssWeaponStats* S = pGetStats(i);
    cssWeaponDynamicStats* D = pGetDynStats(i);
    if (iMountCount == 0 || !S || !D || !shooter || g_BodySettings.bScenarioEditMode) return;
    // A kind of -1 fires whatever the mount carries; any other value limits a volley to that kind.
    if (kind != -1 && kind != S->iType) return;
    if (shooter->iTransformType >= TRANSFORMTYPE_BODY && (shooter->bDestroyed || !shooter->iInWorld)) return;
    BodyNode* mount = ppMounts[static_cast<size_t>(i)];
    D3DVECTOR pivot, barrel;
    vGetMountFrame(shooter, mount, &pivot, &barrel);
    // The world position of the barrel's tip: a pivot at (0, 0, 5) with barrel (0, 0, 2) starts
    // the shot at (0, 0, 7).
    const D3DVECTOR start = pivot + barrel;
    const int owner = shooter->iOwner;
    float& charge = pfCharge[static_cast<size_t>(i)];
    cssBodyGenerator* generator = shooter->pGenerator.get();
    auto drain = [&](float amount) {
        // Without a power plant nothing is drained, yet the shot still goes out; the charge alone
        // decides.
        if (generator && generator->pPowerPlant) generator->fDrain(amount);
    };
    auto* shooterBody = dynamic_cast<cssBody*>(shooter);
    switch (S->iType) {
        case WEAPON_PARTICLE: {
            // The toggle picks one of two thresholds. With fMinActivation 0.5 and fEfficiency 1, a
            // toggle of 1 fires at half charge and flips to 0, so the next shot waits for a full
            // charge.
            const bool ready = D->fDamageMod != 0.0f ? charge >= D->fMinActivation : charge >= D->fEfficiency;
            if (!ready || !BlasterServer) return;
            D->fDamageMod = 1.0f - D->fDamageMod;
            charge = 0.0f;
            aiFireFlash[static_cast<size_t>(i)] = 5;
            drain(D->fEnergy);
            cssBlaster* bolt = cssBodyServer::pSpawnBlaster(owner, shooter, start.x, start.y, start.z, barrel.x,
                                                            barrel.y, barrel.z, D->fEnergy, 1.0f, i);
            // Mount 0 speaks for the whole volley, so a salvo of bolts from iFireAll raises at
            // most one event.
            if (i == 0) Players_Events().vPostEvent(EVENT_WEAPON_FIRED, owner, bolt);
            // fMaxDistance holds a squared distance: a range of 100 is stored as 10000. A range of
            // 0 leaves the bolt's own limit in place.
            if (bolt && D->fMaxRange != 0.0f) bolt->fMaxDistance = D->fMaxRange * D->fMaxRange;
            ppLiveShots[static_cast<size_t>(i)].vSet(nullptr);
            return;
        }
        case WEAPON_MISSILE:
        case WEAPON_MISSILE_SPHERE: {
            if (g_BodyTuning.bOverrideMissiles || !bUseMissiles) return;
            if (shooter->frameStats.empty() || shooter->frameStats[0].iNumberOfMissiles < 1) return;
            if (target && (target->iTransformType < TRANSFORMTYPE_BODYTRANSFORM ||
                           target->iTransformType > TRANSFORMTYPE_MISSILE))
                return;
            // Missile mounts take turns, and the mount whose turn it is also needs enough charge.
            if (i != iNextMissileMount || charge < D->fMinActivation) return;
            const int first = iGunCount();
            // Every missile mount loses its charge, not just the one that fired, so the next in
            // turn has to reload first. The second bound keeps the loop within the weapons that
            // have a charge.
            for (int m = first; m < first + iMissileMounts && m < iWeaponCount(); ++m)
                pfCharge[static_cast<size_t>(m)] = 0.0f;
            // With 2 guns and 2 missile mounts the turn goes 2, 3, then 4 reaches the end and
            // wraps back to 2.
            if (++iNextMissileMount >= first + iMissileMounts) iNextMissileMount = first;
            const cssBodyModel* model = Body_Effects().pGetModel(BodyEffects::MODEL_MISSILE, S->iBlasterType);
            auto* missile = new cssMissile(model, pShotUnitType(model, -1), owner, shooter, start.x, start.y, start.z, barrel.x,
                                           barrel.y, barrel.z, target, i);
            shooter->frameStats[0].iNumberOfMissiles -= 1;
            if (S->iType == WEAPON_MISSILE_SPHERE) missile->bHasOffsetRecord = 1;
            Body_Effects().vRegisterTrail(missile, S->iType);
            Players_Events().vPostEvent(EVENT_WEAPON_FIRED, owner, missile);
            Players_Events().vPostEvent(EVENT_POWERED_UP, missile->iOwner, missile);
            return;
        }
        case WEAPON_TORPEDO: {
            // The lowest draw flag is the loaded mark set by vInitMounts, so each tube fires once
            // per build.
            if (g_BodyTuning.bOverrideMissiles || !bUseMissiles || !mount || !(mount->uDrawFlags & 1u)) return;
            if (target) {
                if (target->iTransformType < TRANSFORMTYPE_BODYTRANSFORM ||
                    target->iTransformType > TRANSFORMTYPE_MISSILE)
                    return;
                // Torpedoes accept only structures and capital ships as targets, but may also be
                // launched with no target.
                const int cls = target->iGetUnitClass();
                if (cls != STRUCTURE && cls != SHIP_CAPITAL) return;
            }
            if (charge < D->fMinActivation) return;
            // Torpedo tubes follow the guns and missile mounts. As with missiles, one launch
            // empties the charge of all tubes, so the other loaded ones must reload.
            const int first = iGunCount() + iMissileMounts;
            for (int m = first; m < first + iTorpedoMounts && m < iWeaponCount(); ++m)
                pfCharge[static_cast<size_t>(m)] = 0.0f;
            // Out of the tube sideways: from the body's centre through the tube.
            D3DVECTOR outward = (mount->rMin + mount->rMax) * 0.5f * shooter->ScaleVector;
            vRotateVector(shooter->RotationMatrix, outward, outward);
            if (!bIsNullVector(outward)) fNormalize(outward);
            const cssBodyModel* model = Body_Effects().pGetModel(BodyEffects::MODEL_TORPEDO, S->iBlasterType);
            auto* missile = new cssMissile(model, pShotUnitType(model, -1), owner, shooter, pivot.x, pivot.y, pivot.z, barrel.x,
                                           barrel.y, barrel.z, target, i);
            const D3DVECTOR forward = rUnitDirection(barrel);
            // A tube that points along the barrel (or sits at the centre)
            // gives no side: the torpedo faces the barrel upright.
            if (!bOrientAcross(outward, forward, &missile->RotationMatrix))
                vOrientFromDirection(forward, &missile->RotationMatrix);
            missile->vUpdWorldMatrix();
            if (!shooter->frameStats.empty()) shooter->frameStats[0].iNumberOfMissiles -= 1;
            // Its systems run once at launch, so that it leaves armed and charged.
            missile->vUpdateSystems(missile);
            mount->uDrawFlags &= ~1u;  // the tube is empty until the weapons are rebuilt
            Body_Effects().vRegisterTrail(missile, S->iType);
            Players_Events().vPostEvent(EVENT_WEAPON_FIRED, owner, missile);
            Players_Events().vPostEvent(EVENT_POWERED_UP, missile->iOwner, missile);
            return;
        }
        case WEAPON_BEAM:
        case WEAPON_LIGHTNING:
        case WEAPON_BUBBLE_BEAM:
        case WEAPON_TRACKING_BEAM: {
            BodyRef<cssBodyTransform>& live = ppLiveShots[static_cast<size_t>(i)];
            if (cssBodyTransform* beam = live.get()) {
                if (!beam->bDestroyed) {
                    auto* b = static_cast<cssBeam*>(beam);
                    // A burning beam is not fired again. Calling with a new target changes its aim
                    // only if the old target has been destroyed.
                    if (cssBodyTransform* old = b->prTarget.get(); old && old->bDestroyed) b->prTarget.vSet(target);
                    return;
                }
                live.vSet(nullptr);
            }
            // Starting needs the larger of the two values but costs just fMinActivation. With 0.1
            // and a lock time of 0.5 the beam starts at 0.5 and has 0.4 left to burn, which keeps
            // a nearly empty weapon from flickering.
            if (charge < std::max(D->fMinActivation, D->fLockTime)) return;
            charge -= D->fMinActivation;
            drain(D->fMinActivation * D->fEnergy);
            // A plain beam is spawned without a target; the other three kinds get theirs passed
            // on.
            const bool tracking = S->iType != WEAPON_BEAM;
            const cssBodyModel* model = Body_Effects().pGetModel(BodyEffects::MODEL_BEAM, S->iBlasterType);
            cssBeam* beam = cssBodyServer::pSpawnProjectile(model, pShotUnitType(model, kWorldObjectCategory), owner, shooter, mount,
                                                            D->fMinActivation * D->fEnergy, D->fMinActivation, i,
                                                            tracking ? target : nullptr);
            if (!beam) return;  // a beam model without its billboards fires nothing
            if (tracking) beam->iBeamTexture = S->iBlasterType;
            // Holds three values despite its name: 1 for lightning, 2 for a bubble beam, 0 for the
            // others.
            beam->bIsLightning = S->iType == WEAPON_LIGHTNING ? 1 : (S->iType == WEAPON_BUBBLE_BEAM ? 2 : 0);
            // From here on vRecharge burns the charge for this beam, and vStopBeam can end it.
            live.vSet(beam);
            Players_Events().vPostEvent(EVENT_WEAPON_FIRED, owner, beam);
            return;
        }
        case WEAPON_ENERGY_SPHERE: {
            // The same start rule as for beams, but the sphere is not kept in ppLiveShots, so the
            // weapon refills while it is out. The target plays no part.
            if (charge < std::max(D->fMinActivation, D->fLockTime)) return;
            charge -= D->fMinActivation;
            drain(D->fMinActivation * D->fEnergy);
            const cssBodyModel* model = Body_Effects().pGetModel(BodyEffects::MODEL_SCANNER, 5);
            auto* sphere = new cssEnergySphere(model, nullptr, owner, shooter, D->fMinActivation * D->fEnergy,
                                               D->fMinRange, D->fMaxRange, D->fMaxSpeed, D3DVECTOR(0, 0, 0));
            Players_Events().vPostEvent(EVENT_WEAPON_FIRED, owner, sphere);
            return;
        }
        default:
            // Mines are laid by the mine groups; repair and tractor beams fire nothing.
            (void)shooterBody;
            return;
    }
}
