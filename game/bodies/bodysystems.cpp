/*
 * Runs the working parts of a body: power, engine, hull, computer, weapons, defences and sensors,
 * from creation through per-tick updates to destruction. vCreateComponents builds the parts from a
 * unit type, vRefreshStats carries their figures over to the moving body, and vUpdateSystems
 * advances them in a fixed order around one shared generator. A hit enters at bTakeDamage, passes
 * the friendly rules, the shield and then the hull, and ends in iDestroyed when damage is left
 * over once the hull is used up. Null component pointers mean that the body lacks that part, so
 * the code tests them before use.
 */
#include "game/bodies/bodyscript.h"
#include "game/scene/motion/radiusceiling.h"
#include "game/bodies/bodysystems.h"

#include "game/bodies/asteroid.h"

#include "game/bodies/buildqueue.h"
#include "game/bodies/subsystem.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "game/bodies/body.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodyservices.h"
#include "game/bodies/defences.h"
#include "game/bodies/mine.h"
#include "game/bodies/playerresearch.h"
#include "game/bodies/playerresources.h"
#include "game/bodies/sensors.h"
#include "game/bodies/servers.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/random.h"
#include "game/tables/combat.h"
#include "game/tables/tables.h"
#include "game/foundation/list.h"
#include "game/scene/motion/movejournal.h"

namespace {
// Powering up or down, as the owner hears of it.
void vPostPowerEvent(cssBodyTransform* body, float rate) {
    // A rate of exactly zero counts as powering down.
    Players_Events().vPostEvent(rate > 0.0f ? EVENT_POWERED_UP : EVENT_POWERED_DOWN, body->iOwner, body);
}
}  // namespace

// --- Generator -------------------------------------------------------------------------------

void cssBodyGenerator::vInit(cssUnitType* unitType) {
    // A null unit type, or one without a power plant, leaves pPowerPlant null. vUpdate, fGetShare
    // and fDrain test that pointer first, so such a generator does nothing. Calling this again
    // replaces the current charge.
    pPowerPlant = unitType ? unitType->pPowerPlant : nullptr;
    charge = cssPowerPlantDynamicStats(pPowerPlant);
    bActive = pPowerPlant ? 1 : 0;
}

void cssBodyGenerator::vUpdate() {
    if (!pPowerPlant) return;
    // The plant regenerates its rate times its capacity per tick, up to the
    // capacity; a plant without capacity always shows a full charge.
    const float capacity = pPowerPlant->fGeneratorCharge;
    // With a capacity of 200 and a rate of 0.02 a tick adds 4; a charge of 198 would reach 202 and
    // is cut back to 200.
    const float g = charge.fRegenRate * capacity;
    if (g > 0.0f) {
        charge.fGeneratorCharge += g;
        if (charge.fGeneratorCharge > capacity) charge.fGeneratorCharge = capacity;
    } else if (capacity == 0.0f) {
        // The full charge is written again each tick, so whatever fDrain took from a plant without
        // capacity is back at the next update.
        charge.fGeneratorCharge = 1000000.0f;
    } else {
        // Here g is zero or negative: a zero rate leaves the charge as it was, and a negative one
        // runs it down to zero and no further.
        charge.fGeneratorCharge += g;
        if (charge.fGeneratorCharge < 0.0f) charge.fGeneratorCharge = 0.0f;
    }
}

float cssBodyGenerator::fGetShare(int consumer) const {
    // The valid consumers are 0 to 3. Asking for a share takes nothing from the charge: a share of
    // 0.25 of a charge of 400 answers 100, and the charge stays 400 until fDrain is called.
    if (!pPowerPlant || consumer < 0 || consumer > 3) return 0.0f;
    return afShare[consumer] * charge.fGeneratorCharge;
}

float cssBodyGenerator::fDrain(float amount) {
    if (!pPowerPlant) return 0.0f;
    // The result is the charge that remains, not the amount taken. With 30 left and a demand of
    // 50, the charge stops at zero and 0 is returned.
    charge.fGeneratorCharge -= amount;
    if (charge.fGeneratorCharge < 0.0f) charge.fGeneratorCharge = 0.0f;
    return charge.fGeneratorCharge;
}

// --- Boosters, exhausts, engine ----------------------------------------------------------------

void cssBodyBooster::vCollectBoosters(cssBodyModel* model) {
    // The assignment replaces the whole list, so collecting again for another model leaves no
    // nodes of the earlier one behind.
    ppBoosters = cssBodyComponentLookup::ppvGetTypedAliases(model, "BOOS", MESHALIAS_GLOW);
    // A node of another type leaves a gap: it is no booster.
    std::erase(ppBoosters, nullptr);
}

void cssBodyBooster::vSetBoosterGlow(int index, float level) {
    // An index outside the list is ignored, and the level is held between 0 and 1, so callers may
    // pass a raw computed value such as 1.3 and get 1.
    if (index < 0 || index >= iBoosterCount()) return;
    if (level < 0.0f) level = 0.0f;
    if (level > 1.0f) level = 1.0f;
    BodyNode* booster = ppBoosters[static_cast<size_t>(index)];
    // The node keeps the level even when it has no glow effect to show it.
    booster->fGlow = level;
    // The drawn model's glow shows it.
    if (cssMeshAliasGlow* glow = booster->pGlowEffect()) glow->vSetIntensity(level);
}

// Returns the number of boosters addressed, which is 0 for a body without boosters.
int cssBodyBooster::iSetAllBoosterGlow(float level) {
    for (int i = 0; i < iBoosterCount(); ++i) vSetBoosterGlow(i, level);
    return iBoosterCount();
}

int cssBodyEngine::iCountBoosters(const cssBodyModel* model) {
    // The count is taken straight from the model and leaves ppBoosters alone, so it does not
    // depend on vInitEngine having run. The const is cast away for the lookup call; nothing is
    // changed here.
    return static_cast<int>(
        cssBodyComponentLookup::pprGetComponents(const_cast<cssBodyModel*>(model), "BOOS", MESHALIAS_GLOW).size());
}

int cssBodyBooster::iSetAllBoosterStates(int value) {
    for (int i = 0; i < iBoosterCount(); ++i) vSetBoosterState(i, value);
    return iBoosterCount();
}

void cssBodyExhaust::vInitExhaust(cssBodyModel* model, float bodyRadius) {
    // The old points go before the model is looked at, so a null model or one without a "BCAP"
    // mesh ends with no exhaust points rather than stale ones.
    pExhaustPoints.clear();
    iExhaustPoints = 0;
    pBoosterCapMesh = model ? model->pFindPrefix("BCAP") : nullptr;
    if (!pBoosterCapMesh) return;
    // The cap mesh holds one group of consecutive vertices per exhaust point: six for models whose
    // name starts with "eafgt", four for the others.
    const int group = model->name.compare(0, 5, "eafgt") == 0 ? 6 : 4;
    // The division drops an incomplete last group: 18 vertices make four points in groups of four,
    // or three points in groups of six.
    iExhaustPoints = pBoosterCapMesh->iVertexCount / group;
    // Bit 0 is the same bit that the engine's update uses to switch booster nodes. It is cleared
    // here and again on each engine update, so the cap mesh stays switched off.
    pBoosterCapMesh->uDrawFlags &= ~1u;
    const D3DVECTOR& a = pBoosterCapMesh->rMin;
    const D3DVECTOR& b = pBoosterCapMesh->rMax;
    const std::vector<D3DVECTOR>& v = pBoosterCapMesh->points;
    for (int i = 0; i < iExhaustPoints; ++i) {
        // The box of the point's group of vertices; a cap known only by its
        // box (no vertex positions) gives every point that box.
        D3DVECTOR lo = a, hi = b;
        const size_t first = static_cast<size_t>(i) * static_cast<size_t>(group);
        // A group is read only when all its vertices are present. Group 2 of four vertices starts
        // at index 8 and needs at least 12 points; with fewer, the box of the whole cap stands in.
        if (first + static_cast<size_t>(group) <= v.size()) {
            lo = hi = v[first];
            for (size_t k = first + 1; k < first + static_cast<size_t>(group); ++k) {
                lo = D3DVECTOR(std::min(lo.x, v[k].x), std::min(lo.y, v[k].y), std::min(lo.z, v[k].z));
                hi = D3DVECTOR(std::max(hi.x, v[k].x), std::max(hi.y, v[k].y), std::max(hi.z, v[k].z));
            }
        }
        ExhaustPoint p;
        // The point sits in the middle of its box, moved along z by a twentieth of the body's
        // radius: a radius of 200 shifts it by 10. Its size is the shorter of the box's x and y
        // edges.
        p.rCentre = D3DVECTOR((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f + 0.05f * bodyRadius);
        const float ex = hi.x - lo.x, ey = hi.y - lo.y;
        p.fSize = ex < ey ? ex : ey;
        pExhaustPoints.push_back(p);
    }
}

void cssBodyEngine::vInitEngine(cssBodyModel* model, cssUnitType* unitType, float bodyRadius) {
    // Freeing first makes a second call start clean: a unit type without an engine record then
    // ends with no stats, not those of the type before.
    vFreeEngine();
    vCollectBoosters(model);
    vInitExhaust(model, bodyRadius);
    // This flag follows from what the model shows, not from the engine record. vUpdateSystems
    // tests it, so an engine with a record but neither boosters nor exhaust points gets no update
    // and draws no power.
    bHasEngine = (iExhaustPoints > 0 || iBoosterCount() > 0) ? 1 : 0;
    if (unitType && unitType->pEngine) {
        pEngineStats = unitType->pEngine;
        // The body gets its own working copy of the figures, while pEngineStats goes on pointing
        // at the unit type's record. Changes to the copy stay with this body.
        pEngineDynStats = std::make_unique<cssEngineDynamicStats>(static_cast<cssEngineDynamicStats*>(pEngineStats));
    }
}

void cssBodyEngine::vFreeEngine() {
    pEngineStats = nullptr;
    pEngineDynStats.reset();
    // The list holds pointers to the model's nodes and does not own them, so clearing it deletes
    // no node.
    ppBoosters.clear();
    pExhaustPoints.clear();
    iExhaustPoints = 0;
}

void cssBodyEngine::vApplyStats(cssBodyTransform* body) {
    // With the override set, or without engine stats, the body keeps the movement values it
    // already has.
    if (g_BodyTuning.bOverrideStats || !pEngineDynStats) return;
    const cssEngineDynamicStats& d = *pEngineDynStats;
    body->fSpeedValue = d.fSpeed;
    body->fThrustValue = d.fThrust;
    // Rotation figures are in degrees in the stats and in radians on the body: the factor is pi /
    // 180, so 90 becomes about 1.571.
    body->fRotSpeedValue = d.fRotSpeed * 0.017453292f;
    body->fRotThrustValue = d.fRotThrust * 0.017453292f;
    // The mass must already be set on the body, which is why vRefreshStats writes fMass before it
    // calls this.
    const float m = body->fMass;
    if (m > g_BodyTuning.fBankMaxMass) {
        // Banking falls with mass: a mass of 1000 gives x of about 0.011, and twice the mass gives
        // half of that. Bodies at or below the mass limit take the -1 values instead.
        const float x = 10.995575f / m;
        const int kind = body->iGetUnitType();
        // Destroyers are tested first, so they keep their own setting wherever their kinds stand
        // in the order. The second test relies on the order of the unit type values, with
        // BATTLE_CRUISER as the lowest of its group.
        const float setting = (kind == DESTROYER || kind == DESTROYER2) ? g_BodyTuning.fDeltaAngDest
                              : kind >= BATTLE_CRUISER                 ? g_BodyTuning.fDeltaAngSCap
                                                                       : g_BodyTuning.fDeltaAngCap;
        body->rBanking = D3DVECTOR(setting * x, -1.0f, x);
    } else {
        body->rBanking = D3DVECTOR(-1.0f, -1.0f, -1.0f);
    }
}

void cssBodyEngine::vUpdate(cssBodyTransform* body, cssBodyGenerator* generator) {
    // A disabled body leaves here before the nodes and the demand are touched, so its engine
    // drains nothing and fEnergyDemand keeps its last value.
    if (body->pComputer && body->pComputer->bIsDisabled) return;
    if (pBoosterCapMesh && iExhaustPoints > 0) pBoosterCapMesh->uDrawFlags &= ~1u;
    for (BodyNode* b : ppBoosters) {
        // Bit 1 holds the wanted state, and bit 0 and bEnabled are made to follow it: flags of 2
        // become 3, flags of 1 become 0. Writing bit 0 alone would last only until the next
        // update.
        const uint32_t on = (b->uDrawFlags & 2u) ? 1u : 0u;
        b->bEnabled = static_cast<int32_t>(on);
        b->uDrawFlags = (b->uDrawFlags & ~1u) | on;
    }
    if (!pEngineDynStats) return;
    const D3DVECTOR& v = body->rTranslationSpeed;
    // The cost grows with the square of the speed. With fEnergy 5, a speed of 20 and a thrust
    // value of 10, the demand is 5 * 400 / 100 = 20 per update.
    const float t = body->fThrustValue;
    // A zero thrust value would make the demand infinite and drain the
    // generator at once: such an engine costs nothing.
    fEnergyDemand = (t != 0.0f) ? pEngineDynStats->fEnergy * (v.x * v.x + v.y * v.y + v.z * v.z) / (t * t) : 0.0f;
    // The charge left is not looked at: an empty generator does not slow the engine here.
    if (generator && generator->pPowerPlant) generator->fDrain(fEnergyDemand);
}

// --- Frame ---------------------------------------------------------------------------------------

void cssBodyFrame::vInitFrame(cssUnitType* unitType) {
    // The list holds one entry when the unit type has a frame and none otherwise. That is why the
    // other methods test it for empty and then use index 0.
    frameStats.clear();
    pFrameRecord = unitType ? unitType->pFrame : nullptr;
    if (pFrameRecord) frameStats.emplace_back(pFrameRecord);
}

// Takes x off the hull and returns the damage left over after the hull reached zero; iApplyDamage
// destroys the target when that is not zero. A hit that brings the hull to exactly zero returns 0,
// so the body survives until another hit gets through.
float cssBodyFrame::fApplyHullDamage(float x, cssBodyTransform* target, cssBodyTransform* attacker, bool disableMode) {
    if (x == 0.0f) return 0.0f;
    // Particle debris has no use for a frame: it wears down its own strength. A strength of 10 hit
    // by 14 drops to zero and returns 4.
    if (target->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS) {
        fDebrisStrength -= x;
        if (fDebrisStrength < 0.0f) {
            const float overflow = -fDebrisStrength;
            fDebrisStrength = 0.0f;
            return overflow;
        }
        return 0.0f;
    }
    if (!pFrameRecord || frameStats.empty()) return 0.0f;
    cssFrameDynamicStats& s = frameStats[0];
    cssBodyComputer* computer = target->pComputer.get();
    // Beams ignore armour, though the computer's stat 3 below still weakens them.
    if (!(attacker && attacker->iTransformType == TRANSFORMTYPE_BEAM)) {
        const float a = s.fArmor;
        if (a != 0.0f) {
            if (computer) {
                x -= a * computer->fGetStat(2);
                if (x < 0.0f) x = 0.0f;
            }
            // Armour counts once in full and once more by the computer's stat 2. With armour 10
            // and a stat of 0.5, a hit of 40 becomes 35 and then 25. However strong the armour, at
            // least 1 point goes on.
            x -= a;
            if (x < 1.0f) x = 1.0f;
        }
    }
    if (x != 0.0f && computer) {
        // Stat 3 is a fraction of what armour let through: 0.2 turns 25 into 20. It comes after
        // the minimum of 1, so it can still bring the damage below 1.
        x -= x * computer->fGetStat(3);
        if (x < 0.0f) x = 0.0f;
    }
    s.Hull -= x;
    float overflow = 0.0f;
    if (s.Hull < 0.0f) {
        overflow = -s.Hull;
        s.Hull = 0.0f;
    }
    // A hit meant to disable may stop short of destruction. The hull has already been lowered, so
    // the thresholds below judge the state after this hit, and returning 0 discards the overflow
    // that would destroy the body.
    if (disableMode && computer && target->iGetUnitType() >= SPY_SATELLITE) {
        const bool mineExplosion = attacker && attacker->iTransformType == TRANSFORMTYPE_EXPLOSION &&
                                   attacker->bFromMine;
        const float max = pFrameRecord->Hull;
        if (mineExplosion) {
            // A mine explosion disables only when the mine is of race 1 and at most nine tenths of
            // the hull is left. In other cases the overflow is returned as for an ordinary hit.
            if (attacker->iRaceId == 1 && s.Hull <= 0.9f * max) {
                target->bSetDisabled(1, 1);
                return 0.0f;
            }
        } else if (s.Hull <= 0.05f * max) {
            // Other disabling hits need the hull at or below a twentieth: 20 points of a maximum
            // of 400. If the body does not end up disabled, the overflow still counts and can
            // destroy it.
            target->bSetDisabled(1, 1);
            if (computer->bIsDisabled) return 0.0f;
        }
    }
    return overflow;
}

void cssBodyFrame::vUpdateFrame(cssBodyTransform* body) {
    // Repair needs a frame and a paying owner, so bodies with a negative owner get none.
    if (body->iOwner < 0 || frameStats.empty() || !pFrameRecord) return;
    cssFrameDynamicStats& s = frameStats[0];
    const float max = pFrameRecord->Hull;
    // A frame without a maximum hull has nothing to repair (and no ratio).
    if (max <= 0.0f) return;
    // Repair works up to the threshold, not to a full hull. With a maximum of 1000, a threshold of
    // 0.5 and a rate of 4, a hull of 498 goes to 502 and then repair stops.
    if (s.Hull / max >= s.fAutoRepairThreshold) return;
    // The price is per hull point, so a step of 4 points at 2 each costs 8. An owner who cannot
    // pay for the full step gets no partial repair.
    const float cost = s.fAutoRepairCost * s.fAutoRepairRate;
    PlayerResources& p = Players_Resources();
    if (p.fAvailableResources(body->iOwner) < cost) return;
    s.Hull += s.fAutoRepairRate;
    p.vSetResources(body->iOwner, p.fResources(body->iOwner) - cost);
}

// --- Body systems -------------------------------------------------------------------------------

cssBodySystems::cssBodySystems() = default;
// Defined here because the headers above complete the component types, which a unique_ptr needs in
// order to delete what it holds.
cssBodySystems::~cssBodySystems() = default;

float cssBodySystems::fGetWeight() const {
    if (!pUnitType || !pUnitType->pFrame) return 1.0777f;
    return pUnitType->pFrame->fWeight;
}

// May run again on a body that already has parts. Generator, computer and engine objects are
// reused when the new type needs them and stay when it does not, while weapons, defences and
// sensors are dropped if the new type has none.
void cssBodySystems::vCreateComponents(cssBodyModel* model, cssUnitType* unitType, float bodyRadius) {
    // These after-burner values stand for bodies without an engine; an engine's own figures
    // replace them further down.
    iAfterBurner = 0;
    iAfterBurnerRecharge = 20000;
    fAfterBurnerFactor = 1000.0f;
    pUnitType = unitType;
    // The body's own copy of the unit type's state, so that values such as the hero it carries can
    // differ from the shared type.
    pUnitDyn = unitType ? std::make_unique<cssUnitState>(static_cast<cssUnitState*>(unitType)) : nullptr;
    vInitFrame(unitType);
    if (unitType && unitType->pPowerPlant) {
        if (!pGenerator) pGenerator = std::make_unique<cssBodyGenerator>();
        pGenerator->vInit(unitType);
    }
    const cssFrameStats* frame = unitType ? unitType->pFrame : nullptr;
    // The test relies on the order of the spec types: frames from DESTRUCTION_PROBE upwards get a
    // computer, lower ones do not.
    if (frame && frame->iSpecType >= DESTRUCTION_PROBE) {
        if (!pComputer) pComputer = std::make_unique<cssBodyComputer>();
        pComputer->vInit();
    }
    if (unitType && unitType->pEngine) {
        if (!pEngine) pEngine = std::make_unique<cssBodyEngine>();
        pEngine->vInitEngine(model, unitType, bodyRadius);
        // The stats can be used without a test because vInitEngine has just made them: it does so
        // whenever the unit type has an engine record.
        const cssEngineDynamicStats& e = *pEngine->pEngineDynStats;
        iAfterBurner = e.iAfterBurner;
        iAfterBurnerRecharge = e.iAfterBurnerRecharge;
        fAfterBurnerFactor = e.fAfterBurnerFactor;
    }
    vCreateWeaponComponents(model, unitType);
    // Units have a sub-system; the effect bodies (no unit type) have none.
    if (pSubSystem)
        pSubSystem->vCreate(model, unitType);
    else if (unitType)
        pSubSystem = cssBodySubSystem::pCreate(model, unitType);
    if (!unitType) bSystemsActive = 0;
    // vUpdateSystems returns at once while this flag is 0. It is decided last because it asks the
    // parts built above. A sensor or a sub-system alone does not set it, and for a body with a
    // unit type nothing here clears it again.
    if (!bSystemsActive && (pComputer || (pWeapon && pWeapon->bHasWeapons) || (pDefence && pDefence->bHasDefences) ||
                            (pEngine && pEngine->bHasEngine) || (pGenerator && pGenerator->bActive)))
        bSystemsActive = 1;
}

void cssBodySystems::vCreateWeaponComponents(cssBodyModel* model, cssUnitType* unitType) {
    bool weapons = false, defences = false, sensors = false;
    if (unitType) {
        for (const cssWeaponSlot& w : unitType->aWeaponSlots) weapons = weapons || w.pWeapon;
        // Missiles stocked in the frame count as weapons even when no weapon slot is filled.
        weapons = weapons || (unitType->pFrame && unitType->pFrame->iMissiles > 0);
        for (cssDefenseStats* d : unitType->apDefense) defences = defences || d;
        for (cssSensorStats* r : unitType->apSensor) sensors = sensors || r;
    }
    if (weapons) {
        if (!pWeapon) pWeapon = std::make_unique<cssBodyWeapon>();
        pWeapon->vInitMounts(model, unitType);
    } else {
        // Dropping the part keeps a null pointer meaning "no weapons", which iWeaponMounts and
        // vUpdateSystems rely on. Defences and sensors work the same way.
        pWeapon.reset();
    }
    if (defences) {
        if (!pDefence) pDefence = std::make_unique<cssBodyDefence>();
        pDefence->vCreateBodypprDefence(model, unitType);
    } else {
        pDefence.reset();
    }
    if (sensors) {
        if (!pSensor) pSensor = std::make_unique<cssBodySensor>();
        pSensor->vInitSensors(model, unitType);
    } else {
        pSensor.reset();
    }
}

void cssBodySystems::vRefreshStats(cssBodyTransform* body, cssUnitType* unitType) {
    const float w = fGetUnitWeight();
    // A weight of zero is replaced because the accelerations below divide by the mass.
    body->fMass = (w == 0.0f) ? 12.34567f : w;
    // The weapons are counted again (a refreshed unit type may bring or take
    // mounts' rows).
    if (pWeapon) {
        pWeapon->bHasWeapons = pWeapon->iMountCount != 0 ? 1 : 0;
        // An armed body defends itself beside whatever else it is told; the
        // commandos fight on foot and are left out.
        const int kind = iGetUnitType();
        // The mission is given only when the body has none of that type, so repeated refreshes do
        // not pile up defend missions.
        if (pWeapon->bHasWeapons && (kind < COMMANDO || kind > COMMANDO5) && !body->prFindMission(MISSION_DEFEND))
            body->prGiveMission(MISSION_DEFEND, nullptr, nullptr, nullptr, 1, 1);
    }
    // This has to come before the limits are set: it fills the speed and thrust values that the
    // next block reads.
    if (pEngine) pEngine->vApplyStats(body);
    if (pEngine && pEngine->bHasRecords()) {
        body->fTranslationSpeedMax = body->fSpeedValue;
        // Acceleration is thrust over mass: a thrust of 1000 on a mass of 50 gives 20. The call
        // below multiplies by the mass again and so passes the force, 1000.
        body->fTranslationAccelMax = body->fThrustValue / body->fMass;
        body->fRotationSpeedMax = body->fRotSpeedValue;
        body->fRotationAccelMax = body->fRotThrustValue / body->fMass;
        body->vSetMassAndForces(body->fMass, body->fTranslationAccelMax * body->fMass,
                                body->fRotationAccelMax * body->fMass, 0.2f);
    }
    if (unitType) {
        pUnitType = unitType;
        // An existing state is kept and only its jump and portal fields are renewed, so a hero
        // placed in pUnitDyn survives a refresh.
        if (!pUnitDyn) pUnitDyn = std::make_unique<cssUnitState>(static_cast<cssUnitState*>(unitType));
        pUnitDyn->bJump = unitType->bJump;
        pUnitDyn->lJumpRecharge = unitType->lJumpRecharge;
        pUnitDyn->iPortalID = unitType->iPortalID;
    }
}

// The sub-system is not released here; vCreateComponents fills an existing one again through its
// vCreate. The unit type and the frame record are shared, so their pointers are merely cleared.
void cssBodySystems::vFreeComponents() {
    pUnitDyn.reset();
    pUnitType = nullptr;
    pFrameRecord = nullptr;
    frameStats.clear();
    pGenerator.reset();
    pComputer.reset();
    if (pEngine) pEngine->vFreeEngine();
    pEngine.reset();
    pWeapon.reset();
    pDefence.reset();
    pSensor.reset();
}

// This and the two queries below answer zero or false for a missing part, so callers need not test
// for it.
int cssBodySystems::iWeaponMounts() const { return pWeapon ? pWeapon->iMountCount : 0; }

bool cssBodySystems::bHasSensor() const { return pSensor && pSensor->bHasSensors; }

float cssBodySystems::fSensorRange() const { return pSensor ? pSensor->fGetRange() : 0.0f; }

void cssBodySystems::vUpdateSystems(cssBodyTransform* body) {
    if (!bSystemsActive) return;
    // Taken before the computer's update runs, so the generator goes by the state at the start of
    // the tick.
    const bool disabled = pComputer && pComputer->bIsDisabled;
    // The generator comes first: the parts below then work with this tick's charge. A disabled
    // body does not recharge.
    if (pGenerator && pGenerator->bActive && !disabled) pGenerator->vUpdate();
    if (pComputer && pComputer->bActive) pComputer->vUpdate(body);
    // Weapons, defences, engine and sub-system are handed the same generator one after the other,
    // so what an earlier part drains is gone for the later ones. Changing the order changes who
    // goes short.
    if (pWeapon && pWeapon->bHasWeapons) pWeapon->vRecharge(body, pGenerator.get());
    if (pDefence && pDefence->bHasDefences) pDefence->vUpdate(1.0f, body, pGenerator.get());
    if (pEngine && pEngine->bHasEngine) pEngine->vUpdate(body, pGenerator.get());
    if (pSubSystem) pSubSystem->vUpdate(1.0f, body, pGenerator.get());
    cssBodySubSystem::vUpdateCloak(body);
    // The sub-system's part: a carrier's doors (docking at its doors). The
    // body part comes by its own answer, not a cast (every body, every tick).
    cssBody* const carrier = body ? body->pBodyOrNull() : nullptr;
    if (carrier && body->iTransformType > TRANSFORMTYPE_SCRIPT)
        if (cssBodyDoor* door = carrier->pDoor; door && (door->iDoorCount > 0 || door->iParkingLotCount > 0)) {
            door->vUpdate(1.0f, body);
            // The docking bays keep their parked bodies in place.
            if (door->pDockManager) door->pDockManager->vUpdateBays();
        }
    // The door's own update advances its build queue once more.
    if (carrier)
        if (cssBodyDoor* door = carrier->pDoor;
            door && (door->iParkingLotCount > 0 || door->iInteriorCount() > 0) && !(g_iWorldPause & 1))
            cssBuildQueue::vAdvanceBuildQueue(door, 1.0f, body);
    cssBodySubSystem::vAdvanceQueue(body);
    // The computer is asked again instead of using the value from the start, so a body disabled or
    // revived by the updates above is treated by its new state.
    if (!(pComputer && pComputer->bIsDisabled) && !g_BodySettings.bScenarioEditMode) vUpdateFrame(body);
    if (!(g_iWorldPause & 1) && fPowerRate != 0.0f) {
        // Moves the power level by one step per tick while the world is not paused. At a rate of
        // 0.25 it goes 0.25, 0.5, 0.75, 1.0; the next step would be 1.25, so it is held at 1 and
        // the rate is cleared, which ends the ramp.
        fPowerLevel += fPowerRate;
        if (fPowerLevel < 0.0f) {
            fPowerLevel = 0.0f;
            fPowerRate = 0.0f;
        } else if (fPowerLevel > 1.0f) {
            fPowerLevel = 1.0f;
            fPowerRate = 0.0f;
        }
    }
}

bool cssBodySystems::bSetPowerLevel(cssBodyTransform* body, float rate, int eventFlag) {
    // Event flag -1 only announces the change.
    if (eventFlag != -1) return bSetPower(body, rate, eventFlag);
    vPostPowerEvent(body, rate);
    return true;
}

bool cssBodySystems::bSetPower(cssBodyTransform* body, float rate, int eventFlag) {
    // This only starts the change: vUpdateSystems moves fPowerLevel by the rate. bIsPoweredup, in
    // contrast, flips at once, before the level has moved.
    fPowerRate = rate;
    if (pSubSystem && pSubSystem->pLite) pSubSystem->pLite->vSetPowerRate(rate);
    bIsPoweredup = rate > 0.0f ? 1 : 0;
    if (eventFlag != 0) vPostPowerEvent(body, rate);
    return true;
}

void cssBodySystems::vSetAfterBurner(int n) {
    bAfterBurnerActive = 1;
    iAfterBurner = n;
    // A value below 1 ends the burn and puts the recharge back to zero, from where
    // vSetAfterBurnerRecharge can bring it up to its maximum again.
    if (n < 1) {
        iAfterBurner = 0;
        bAfterBurnerActive = 0;
        iAfterBurnerRecharge = 0;
    }
}

void cssBodySystems::vSetAfterBurnerRecharge(int value) {
    iAfterBurnerRecharge = value;
    // Reaching the maximum refills the after-burner in one go: with a maximum of 500, a value of
    // 499 changes nothing more and 500 restores the full amount.
    if (iAfterBurnerRecharge >= iGetAfterBurnerRechargeMax()) iAfterBurner = iGetAfterBurnerMax();
}

int cssBodySystems::iGetAfterBurnerMax() const {
    // The engine's stats hold the untouched maximum, while the body's iAfterBurner is the amount
    // that gets used up. Bodies without engine stats answer with the fixed number.
    return pEngine && pEngine->pEngineDynStats ? pEngine->pEngineDynStats->iAfterBurner : 200000;
}

int cssBodySystems::iGetAfterBurnerRechargeMax() const {
    return pEngine && pEngine->pEngineDynStats ? pEngine->pEngineDynStats->iAfterBurnerRecharge : 200000;
}

// --- Damage -----------------------------------------------------------------------------------------

bool bFriendlyShotRefused(const cssBodyTransform* T, const cssBodyTransform* A) {
    // The rule goes by owner, not by team: a shot from another player of the same team is not
    // refused here.
    if (!A || A->iOwner != T->iOwner) return false;
    const int k = A->iTransformType;
    return !g_BodyTuning.bFriendlyFire && (k == TRANSFORMTYPE_BLASTER || k == TRANSFORMTYPE_MISSILE ||
                                           k == TRANSFORMTYPE_BEAM || k == TRANSFORMTYPE_ENERGYSPHERE);
}

bool bFriendlyCollisionRefused(const cssBodyTransform* T, const cssBodyTransform* A) {
    if (!A || A->iOwner != T->iOwner) return false;
    const int k = A->iTransformType;
    // The range takes in both ends and goes by the attacker's transform type, so renumbering those
    // types would change which collisions are refused.
    return !g_BodyTuning.bFriendlyCollisionDamage && k >= 18 && k <= 23;
}

namespace {
// What a hit that was let through to its target does once the scripts have
// heard of it: d to T from A (null: from nothing), with `allowed` false for
// a friendly hit the rules refuse.
__attribute__((noinline)) int iApplyDamage(float d, cssBodyTransform* T, cssBodyTransform* A, bool allowed,
                                           int shieldFlag, int hullFlag);
// A hit from an attacker: the friendly rules or the scripts' notice, then
// the damage.
__attribute__((noinline)) int iTakeAttributedDamage(float d, cssBodyTransform* T, cssBodyTransform* A,
                                                    int shieldFlag, int hullFlag);
// What a hit on T from A of another owner tells before any damage: the
// scripts' attack watches and the victim's alert, and the victim's owner
// that the unit is under attack.
void vHeardOfAttack(cssBodyTransform* T, const cssBodyTransform* A) {
    Body_Script().vNotifyUnitAttacked(T);
    // The scripts hear of each such hit, but the owner's event needs an attacker with a team and a
    // victim with a frame.
    if (A->iTeamId >= 0 && T->pUnitType && T->pUnitType->pFrame)
        Players_Events().vPostEvent(EVENT_UNDER_ATTACK, T->iOwner, T);
}
}  // namespace

// Returns what iDestroyed answered if the hit got that far, and 0 otherwise, so a non-zero result
// means that the target went down.
int cssBodySystems::bTakeDamage(float d, cssBodyTransform* T, cssBodyTransform* A, int shieldFlag, int hullFlag) {
    if (A) {
        // A hit of no damage from an attacker keeps nothing past what it
        // tells: the friendly rules only decide what damage goes through.
        if (d == 0.0f) {
            if (A->iOwner != T->iOwner) vHeardOfAttack(T, A);
            return 0;
        }
        return iTakeAttributedDamage(d, T, A, shieldFlag, hullFlag);
    }
    // A hit from nothing (the stage's damage: zones, radiation, the sun)
    // goes to the scripts and then to the damage alone, nothing about an
    // attacker asked. A hit of no damage keeps nothing past the notice.
    Body_Script().vNotifyUnitAttacked(T);
    if (d == 0.0f) return 0;
    return iApplyDamage(d, T, nullptr, true, shieldFlag, hullFlag);
}

namespace {
int iTakeAttributedDamage(float d, cssBodyTransform* T, cssBodyTransform* A, int shieldFlag, int hullFlag) {
    bool allowed = true;
    if (A->iOwner == T->iOwner) {
        const int k = A->iTransformType;
        // A refused hit is not dropped here: it goes on with `allowed` false, takes neither shield
        // nor hull, and can still show its effect.
        if (bFriendlyShotRefused(T, A)) allowed = false;
        if (bFriendlyCollisionRefused(T, A)) {
            allowed = false;
            // Without the shield flag iApplyDamage returns before its display part, so a refused
            // collision leaves no visible hit.
            shieldFlag = 0;
        }
        // Mines of one group do not set each other off: a mine ignores the explosion of another in
        // its group. A negative group matches nothing, not even another negative one.
        if (T->iTransformType == TRANSFORMTYPE_MINE && k == TRANSFORMTYPE_EXPLOSION && A->bFromMine &&
            A->iMineGroup >= 0 && A->iMineGroup == T->iMineGroup)
            return 0;
    } else {
        // Hits from another owner reach the scripts: their attack watches
        // and the victim's alert.
        vHeardOfAttack(T, A);
    }
    if (d == 0.0f) return 0;
    return iApplyDamage(d, T, A, allowed, shieldFlag, hullFlag);
}

int iApplyDamage(float d, cssBodyTransform* T, cssBodyTransform* A, bool allowed, int shieldFlag, int hullFlag) {
    bool disableMode = false;
    // A hit disables instead of destroying when the target can be disabled and is marked
    // capturable for the attacker's owner, or when it comes from a mine's explosion. The mask
    // keeps the index within eight slots.
    if (A && A->iOwner >= 0 && T->pComputer &&
        ((T->pComputer->bIsDisableable && T->pComputer->abBeCaptured[A->iOwner & 7]) ||
         (A->iTransformType == TRANSFORMTYPE_EXPLOSION && A->bFromMine))) {
        // An already disabled body ignores this kind of hit entirely, so continued fire from the
        // side that wants to capture it does not destroy it.
        if (T->pComputer->bIsDisabled) return 0;
        disableMode = true;
    }
    if (T->bDestroyed) return 0;
    cssBodyDefence* defence = T->pDefence.get();
    // This is the shield before the hit; the display below needs that value, not what is left
    // after fAbsorbDamage.
    const float s = defence ? defence->fGetShieldValue() : 0.0f;
    const bool disabled = T->pComputer && T->pComputer->bIsDisabled;
    const bool prot = BodySystems_bInvincible() || T->bIsInvincible;
    float h = d;
    float overflow = 0.0f;
    if (allowed) {
        // From here on h is the part of the damage that got past the shield. A disabled body's
        // shield absorbs nothing.
        if (!disabled && s != 0.0f && shieldFlag) h = defence->fAbsorbDamage(d, T);
        if (!hullFlag) h = 0.0f;
        // Protection is tested after the shield has done its work, so an invincible body can lose
        // shield strength but no hull.
        if (!prot && (T->pFrameRecord || T->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS)) {
            overflow = T->fApplyHullDamage(h, T, A, disableMode);
            if (overflow != 0.0f) {
                // A kill counts only between owned bodies of different teams, and before
                // iDestroyed runs.
                if (A && A->iOwner >= 0 && T->iOwner >= 0 && T->iTeamId != A->iTeamId) {
                    if (T->iTransformType == TRANSFORMTYPE_SHIP)
                        Players_Statistics().vCountKill(A->iOwner, KILL_SHIP);
                    else if (T->iTransformType == TRANSFORMTYPE_ASTEROID)
                        Players_Statistics().vCountKill(A->iOwner, KILL_ASTEROID);
                    else if (T->iTransformType == TRANSFORMTYPE_SATELLITE)
                        Players_Statistics().vCountKill(A->iOwner, KILL_SATELLITE);
                }
                return cssBodySystems::iDestroyed(T, nullptr, 0.0f, A);
            }
        }
    }
    if (!shieldFlag) return 0;
    // The shield lights up when it held something back, and also when the target is protected or
    // the hit was refused. Its strength is the share before the hit: 150 of 600 gives 0.25.
    if (!disabled && (h != d || prot || !allowed)) {
        const cssDefenseStats* S = defence ? defence->pFirstStats() : nullptr;
        if (S && s != 0.0f)
            defence->vShowHit(S->iType + 2, T, d, A, S->fEnergy != 0.0f ? s / S->fEnergy : 0.0f);
        else if (!S && h != d)
            FatalError(__FILE__, __LINE__, 9, 0, "cssBodySystems::bTakeDamage: No defence stats");
    }
    // A non-zero overflow has returned above, so it is 0 here and the test asks whether damage got
    // past the shield. A hit that was absorbed in full shows on the shield alone.
    if (h != overflow || !allowed) T->vShowHitEffect(d, A);
    return 0;
}
}  // namespace

namespace {
// The open invincibility hold-off scopes.
int s_InvincibilityHoldOffs = 0;
}  // namespace

// The setting holds only while no hold-off scope is open. A body's own bIsInvincible flag is
// separate and is not lifted by a scope.
bool BodySystems_bInvincible() { return g_BodyTuning.bInvincible && s_InvincibilityHoldOffs == 0; }

// Counting instead of switching a flag lets scopes nest: with two open, closing the inner one
// leaves the count at 1 and invincibility still suspended.
InvincibilityHoldOff::InvincibilityHoldOff() { ++s_InvincibilityHoldOffs; }
InvincibilityHoldOff::~InvincibilityHoldOff() { --s_InvincibilityHoldOffs; }

// Picks the particle script for a destroyed frame, first by class and then by spec type. The range
// tests rely on the order of the spec type values.
int cssBodySystems::iDestructionScript(const cssFrameStats* f, int race, float radius, const char* name) {
    if (!f) return 18;
    const int c = f->iType, t = f->iSpecType;
    if (c == SHIP_FIGHTER) return 13;
    if (c == SHIP_CORVETTE) return 14;
    if (c == SHIP_CAPITAL) {
        if (t == DESTROYER || t == DESTROYER2) return 15;
        if (t == LIGHT_CARRIER || t == LIGHT_CARRIER2) return 21;
        if (t == BATTLE_CRUISER || t == BATTLE_CRUISER2) return 22;
        if (t == DREADNAUGHT) return race == 4 ? 39 : race == 3 ? 37 : 35;
        // A capital ship of a kind not listed gets no script: iDestroyed starts one only for
        // results of zero or more.
        return -1;
    }
    if (c != FRAME_WEAPON && t >= CARGO1 && t <= CARGO3) return 20;
    if (c == FRAME_WEAPON) {
        if (t >= TORPEDO_BODY && t <= TORPEDO4_BODY) return 42;
        if (t >= MISSILE_BODY && t <= MISSILE4_BODY) return race == 4 ? 43 : 19;
        return 19;
    }
    if (t >= SPACEPORT && t <= SHIPYARD3) return radius < 1600.0f ? 23 : 24;
    if (t >= MINING_PLANT && t <= BASE3) return name && std::strstr(name, "der") ? 29 : 27;
    if (t == DESTRUCTION_PROBE) return 41;
    return c >= 0 ? 16 : 18;
}

int cssBodySystems::iDestroyed(cssBodyTransform* B, const D3DVECTOR*, float size, cssBodyTransform* A) {
    // Missiles are left out of the protection, so they can still go off while invincibility is on.
    // Returning 0 tells the caller that the body lives.
    if ((BodySystems_bInvincible() || B->bIsInvincible) && B->iTransformType != TRANSFORMTYPE_MISSILE) return 0;
    B->vOnDestroyedTurn();
    // With kills turned off a ship is disabled instead, opened to capture by the players in the
    // first eight slots, and left with one hull point.
    if (g_BodyTuning.bNoKills && B->iTransformType == TRANSFORMTYPE_SHIP) {
        B->bSetDisabled(1, 1);
        if (B->pComputer)
            for (int p = 0; p < Players_Table().iPlayerCount() && p < 8; ++p) B->pComputer->abBeCaptured[p] = 1;
        if (!B->frameStats.empty()) B->frameStats[0].Hull = 1.0f;
        return 0;
    }
    // This is null for a bare transform such as the one Body_vBlowCharge makes; the particle
    // script and debris steps are then skipped.
    auto* body = dynamic_cast<cssBody*>(B);
    // In this mode the body only fades: no event is posted, no explosion is made and vCountDeath
    // is not reached, yet the result is 1.
    if (g_BodyTuning.bHoloMode) {
        if (body) Body_Effects().vAddFadeBody(body);
        return 1;
    }
    const int cls = B->iGetUnitClass();
    if (cls == SHIP_CAPITAL || cls == SHIP_MINING || cls == SHIP_SATELLITE || cls == STRUCTURE)
        Players_Events().vPostEvent(EVENT_MAJOR_LOSS, B->iOwner, B);
    if (!g_BodyTuning.bOverrideExpl) {
        float explosion = size;
        // The charge still in the generator enlarges the blast: a size of 0 with a charge of 500
        // and a factor of 10 gives 50. A factor of zero leaves the charge out and avoids the
        // division.
        if (B->pGenerator && B->pGenerator->pPowerPlant && g_BodyTuning.fReduceShockwaveFactor != 0.0f)
            explosion += B->pGenerator->charge.fGeneratorCharge / g_BodyTuning.fReduceShockwaveFactor;
        auto* rock = B->iTransformType == TRANSFORMTYPE_ASTEROID ? dynamic_cast<cssAsteroid*>(B) : nullptr;
        const bool mineOrBase = rock && rock->iAsteroidClass >= cssAsteroid::MINE;
        if (mineOrBase) {
            // A mine or base goes up in its own particle script, without an
            // explosion body.
            Body_Effects().bCreateParticleScript(13, rock, true, 1.0f);
        } else {
            // The stocked pods go first, after the loss is announced; with
            // "Override Expl." they stay aboard and go down with the body.
            if (B->pSubSystem && B->pSubSystem->pDetachable) B->pSubSystem->pDetachable->vLaunchOnDestruction(B);
            if (B->iTransformType != TRANSFORMTYPE_MISSILE) {
                Body_Effects().vSpawnExplosion(39, explosion, B);
                if (ExplosionServer)
                    cssBodyServer::pSpawnExplosion(Body_Effects().pGetModel(BodyEffects::MODEL_EXPLOSION, 39), nullptr,
                                                   B->iOwner, B, 0.0f, 0.0f, 0.0f, explosion);
            }
            const int script =
                iDestructionScript(B->pFrameRecord, B->iRaceId, B->fRadiusMax, body ? body->name.c_str() : "");
            if (script >= 0 && body) Body_Effects().bCreateParticleScript(script, body, true, 1.0f);
        }
        // "Override Expl." also spares the debris and the hero's escape pod.
        if (body && B->iTransformType != TRANSFORMTYPE_MISSILE && B->iTransformType != TRANSFORMTYPE_PARTICLE_DEBRIS &&
            !g_BodyTuning.bOverrideDebris && B->iTransformType >= 9) {
            for (size_t i = 0; i < body->model.nodes.size(); ++i)
                if (body->model.nodes[i].bDebris) Body_Effects().vSpawnDebris(body, static_cast<int>(i));
        }
        // The pod takes its place, heading and speed from the hero's body, so it has to be
        // launched before vCountDeath removes that body.
        if (B->iHeroValue()) vEjectEscapePod(B);
        // A mine or base leaves its ruin behind.
        if (mineOrBase && (rock->iAsteroidClass == cssAsteroid::MINE || rock->iAsteroidClass == cssAsteroid::BASE))
            rock->vBreakUp(1);
    }
    // The lines below still read B, so this call must leave the object in memory.
    vCountDeath(B);
    if (B->iGetUnitType() == SPACEPORT) vDestroyColocatedShipyards(B);
    if (B->iTransformType >= 9) Body_Effects().vOnBodyTransfer(B, A);
    return 1;
}

const cssUnitType* cssBodySystems::pFindEscapePodType(int race) {
    // Race 0 searches the first table and all other races the second. The first escape pod found
    // wins; null means none, and vEjectEscapePod then launches nothing.
    for (cssNode* n = g_GameTables.apUnitTypes[race == 0 ? 0 : 1]; n; n = n->pNext) {
        const auto* u = static_cast<const cssUnitType*>(n->pData);
        if (u && u->pFrame && u->pFrame->iSpecType == ESCAPE_POD) return u;
    }
    return nullptr;
}

void cssBodySystems::vEjectEscapePod(cssBodyTransform* hero) {
    const cssUnitType* type = pFindEscapePodType(hero->iRaceId);
    if (!type || hero->iOwner < 0) return;
    cssBodyTransform* pod = Players_Units().prCreateBody(hero->iOwner, const_cast<cssUnitType*>(type));
    if (!pod) return;
    // The pod carries the hero on.
    cssHero* carried = hero->pUnitDyn && hero->pUnitDyn->pHero ? hero->pUnitDyn->pHero
                       : hero->pUnitType                    ? hero->pUnitType->pHero
                                                            : nullptr;
    // The hero in the body's own state goes before the one in its unit type. vDeployMines later
    // reads it from the pod to make the hero available again.
    if (pod->pUnitDyn) pod->pUnitDyn->pHero = carried;
    pod->bIsInvincible = 1;
    pod->vCopyPosition(*hero);
    // The old position is set to the same place, so the new pod does not seem to have travelled
    // there from where it was created.
    pod->rPositionOld = hero->TranslationVector;
    pod->cssRotation::vCopy(*hero);
    pod->rTranslationSpeed = hero->rTranslationSpeed;
    pod->vUpdWorldMatrix();
}

void cssBodySystems::vDestroyColocatedShipyards(cssBodyTransform* port) {
    // Per player, the nearest shipyard of each kind; it goes down with the
    // port when it is of the port's team and sits at the port (a destroyed
    // shipyard stays listed until it is deleted, so the searches may go on).
    const int players = Players_Table().iPlayerCount();
    for (int p = 0; p < players && p < kPlayerNumMax; ++p) {
        for (int type : {SHIPYARD, SHIPYARD2, SHIPYARD3}) {
            cssBodyTransform* nearest = pNearestShipOfType(port, p, type);
            if (!nearest || nearest->iTeamId != port->iTeamId) continue;
            // Being near is not enough: the shipyard's first mission must be a colocation whose
            // first command names this port.
            const cssMission* head = nearest->pGetMission(0);
            if (!head || head->iType != MISSION_COLOCATE || head->orders.empty() ||
                head->orders.front().commands.empty() ||
                !head->orders.front().commands.front().bRefersTo(port))
                continue;
            // The shipyard is destroyed without an attacker. This cannot run on in circles,
            // because only a SPACEPORT leads iDestroyed back into this method.
            iDestroyed(nearest, nullptr, 0.0f, nullptr);
        }
    }
}

cssBodyTransform* cssBodySystems::pNearestShipOfType(const cssBodyTransform* from, int player, int type) {
    cssBodyTransform* nearest = nullptr;
    float best = 0.0f;
    for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms()) {
        if (t->bDestroyed || t->iOwner != player || t->iTransformType != TRANSFORMTYPE_SHIP || t->iGetUnitType() != type)
            continue;
        const D3DVECTOR d = t->TranslationVector - from->TranslationVector;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // Squared distances are enough for comparing: an offset of (3, 4, 0) counts as 25. On a
        // tie the first one found stays. The body searched from is not left out, so it can be its
        // own nearest match.
        if (!nearest || d2 < best) {
            nearest = t;
            best = d2;
        }
    }
    return nearest;
}

bool cssBodySystems::bCanBuild(cssBodyTransform* builder, const cssUnitType* u, int player) {
    if (player < 0 || !builder || !u) return false;
    if (g_BodyTuning.bOverrideBuildSize || builder->iTransformType == TRANSFORMTYPE_PORTAL) return true;
    // The home base builds what its nearest finished shipyard may build.
    if (builder == Players_Table().prGetKeyBody(player)) {
        // The kinds in order: the first kind of which the player has a ship gives its nearest.
        cssBodyTransform* yard = nullptr;
        // The order of the kinds goes before distance: a far SHIPYARD is chosen over a near
        // SHIPYARD2. If the chosen yard is unfinished, no other yard is tried and the home base
        // falls back to the general rules below.
        for (int type : {SHIPYARD, SHIPYARD2, SHIPYARD3})
            if (!yard) yard = pNearestShipOfType(builder, player, type);
        if (yard && yard->pComputer && yard->pComputer->fUpgradeProgress >= 1.0f && yard->pUnitType)
            return bCanBuildType(yard->pUnitType->iCategory, yard->pUnitType->iIndex, u->iCategory, u->iIndex);
    }
    if (!u->pFrame) return false;
    // Capital ships need a builder of the plain SHIPYARD kind; the other two shipyard kinds are
    // turned down.
    if (u->pFrame->iType == SHIP_CAPITAL && builder->iGetUnitType() != SHIPYARD) return false;
    const cssUnitType* b = builder->pUnitType;
    if (!b) return false;
    return bCanBuildType(b->iCategory, b->iIndex, u->iCategory, u->iIndex);
}

void cssBodySystems::vDeployMines(cssBodyTransform* B) {
    if (!B) return;
    // An escape pod home at a base brings its hero back to its owner, and
    // leaves the player's lists without going up.
    if (B->iGetUnitType() == ESCAPE_POD) {
        const cssHero* carried = B->pUnitDyn ? B->pUnitDyn->pHero : nullptr;
        if (carried && B->iOwner >= 0)
            if (cssHero* design = Players_Research().prFindDesign(B->iOwner, carried->iHeroId))
                design->iIsAvailable = 1;
        // The last argument is 0 here, where vCountDeath passes 1 for a body that was destroyed.
        Players_Units().vRemoveBody(B->iOwner, B, 0);
    }
    if (!B->pComputer || B->pComputer->iCapture != 0) return;
    if (B->pSubSystem && B->pSubSystem->pDetachable) B->pSubSystem->pDetachable->vRestock(B);
    if (!B->pFrameRecord || B->frameStats.empty()) return;
    // A reference, so that counting up in the loop changes the body's own stock.
    int32_t& mines = B->frameStats[0].iNumberOfMines;
    const int32_t capacity = B->pFrameRecord->iMines;
    if (mines >= capacity) return;
    // The price of a mine is its unit type's cost; one at a time while the
    // owner can pay, up to the frame's stock.
    const cssUnitType* mineType = Mine_pUnitTypeForRace(B->iRaceId);
    if (!mineType || B->iOwner < 0) return;
    const float cost = mineType->fCost;
    PlayerResources& resources = Players_Resources();
    // With a cost of 50, 120 resources and a stock of 3 out of 10, two mines are bought: the stock
    // ends at 5 with 20 left over. Affordability is asked again for each mine, and the capacity
    // ends the loop even at a cost of zero.
    while (mines < capacity && resources.fAvailableResources(B->iOwner) >= cost) {
        resources.vSetResources(B->iOwner, resources.fResources(B->iOwner) - cost);
        ++mines;
    }
}

void cssBodySystems::vCountDeath(cssBodyTransform* b) {
    // A body with a negative owner is in no player's list, so it is destroyed directly.
    if (b->iOwner < 0)
        b->bDestroy(false);
    else
        Players_Units().vRemoveBody(b->iOwner, b, 1);
}

bool cssBodySystems::bRollHit(float hitValue, cssBodyTransform* target) {
    // The number is drawn before the target is looked at, so each call uses up one random value.
    // The target's computer raises the chance of a hit: 0.7 with a bonus of 0.1 hits when the draw
    // is below 0.8.
    const float r = fGetRandomFloat(0.0f, 1.0f);
    const float bonus = target && target->pComputer ? target->pComputer->fGetStat(17) : 0.0f;
    return r < hitValue + bonus;
}

// --- The centre point and the system parts ------------------------------------------------------

namespace {
// The system parts of a body: its model's first nodes, at most three.
int iSystemPartsOf(const cssBodyTransform* body) {
    // The cast gives null for a null pointer and for a transform that is no cssBody, and both then
    // count as having no parts. Body_bCentrePoint relies on this check before its static cast.
    const auto* shown = dynamic_cast<const cssBody*>(body);
    if (!shown) return 0;
    return static_cast<int>(std::min<size_t>(shown->model.nodes.size(), kBodySystemParts));
}
}  // namespace

bool Body_bCentrePoint(const cssBodyTransform* body, D3DVECTOR* centre, float* size) {
    // On false neither output is written. Either output pointer may be null when the caller does
    // not want that value.
    if (iSystemPartsOf(body) < 1) return false;
    const BodyNode& node = static_cast<const cssBody*>(body)->model.nodes[0];
    if (centre) *centre = (node.rMin + node.rMax) * 0.5f;
    if (size) {
        // The size is the longest edge of the first node's box: edges of 4, 10 and 6 give 10.
        const D3DVECTOR e = node.rMax - node.rMin;
        *size = std::max({e.x, e.y, e.z});
    }
    return true;
}

int Body_iMarkSystemsHit(cssBodyTransform* body, int parts) {
    // A negative count becomes 0, and a count beyond the model's parts is cut: asking for 5 on a
    // model of two nodes marks two and returns 2.
    const int n = std::min(iSystemPartsOf(body), std::max(parts, 0));
    for (int i = 0; i < n; ++i) body->abSystemHit[i] = 1;
    return n;
}

void Body_vBlowCharge(int owner, const D3DVECTOR& at, float size, bool throughInvincibility) {
    // The blast is made by destroying a temporary body. It has to be sized and placed first,
    // because iDestroyed creates the explosion from that body.
    auto* blast = new cssBodyTransform(owner, 0);
    Transform_vSetRadius(*blast, size / 3.0f);
    vSetPosition(*blast, at);
    blast->rPositionOld = at;
    blast->vUpdTranslationMatrix();
    blast->vUpdWorldMatrix();
    const D3DVECTOR zero(0, 0, 0);
    if (throughInvincibility) {
        // The scope ends right after this one call, so invincibility is suspended for the blast's
        // own destruction and for nothing that follows.
        InvincibilityHoldOff hold;
        cssBodySystems::iDestroyed(blast, &zero, 0.0f, nullptr);
    } else {
        cssBodySystems::iDestroyed(blast, &zero, 0.0f, nullptr);
    }
    // iDestroyed can return without removing the body, for instance while invincibility holds. The
    // temporary body is then destroyed here so that it does not stay in the world.
    if (!blast->bDestroyed) blast->bDestroy(false);
}
