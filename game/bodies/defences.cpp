/*
 * Builds a body's defence state from its model and unit type, then spends, refills and displays
 * it. Creation fills parallel arrays, and the later steps work on their first entries. A class 0
 * shield pays for hits out of its stored energy, which the update refills; a class 1 shield keeps
 * that energy, loads the generator when hit, and refills a charge fraction instead. Showing a hit
 * of kind 3 only starts a jiggle, and later updates swing the scale and end it.
 */
#include "game/bodies/defences.h"

#include <cmath>

#include "game/bodies/bodyeffects.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/servers.h"
#include "game/foundation/vecmath.h"
#include "platform/math/detm.h"

namespace {
constexpr int kStatShieldRecharge = 0;  // BONUS_SHIELD_RECHARGE
constexpr int kStatShieldBlock = 1;     // BONUS_SHIELD_BLOCK

float clamp01(float v) { return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v); }

// The hitter's point of contact with the body: its position plus its speed
// times the contact time of their contact (0 without one).
D3DVECTOR impactPoint(const cssBodyTransform* body, const cssBodyTransform* hitter) {
    float t = 0.0f;
    if (stcContact* c = hitter->pFindContactRecord(body)) t = cssCollisions::fGetContactTime(c);
    return hitter->TranslationVector + hitter->rTranslationSpeed * t;
}

// A live shield flash on the body already tied to the hitter (as its shot
// or as its attacker).
bool hasFlash(const cssBodyTransform* body, const cssBodyTransform* hitter, bool bySource) {
    for (cssBodyTransform* t : ShieldList()) {
        // The cast is unchecked, so the list must hold nothing but cssShield bodies.
        auto* s = static_cast<cssShield*>(t);
        // The parent first: most flashes belong to other bodies, and their
        // parent link is nearer at hand than their destroyed flag.
        if (s->prParent.get() != body || s->bDestroyed) continue;
        if ((bySource ? s->prSource.get() : s->prAgressor.get()) == hitter) return true;
    }
    return false;
}
}  // namespace

// Starts from empty arrays, so it can be called again on a built defence. Either argument may be
// null: no model means no nodes, no unit type means no defences. Stats, charges and dynamic stats
// are appended in step, so one index means the same defence in all three.
void cssBodyDefence::vCreateBodypprDefence(cssBodyModel* model, cssUnitType* unitType) {
    vFreeDefences();
    if (model) {
        std::vector<BodyNode*> shields = cssBodyComponentLookup::pprGetComponents(model, "SHLD", MESHALIAS_TRANSFORM);
        std::vector<BodyNode*> armour = cssBodyComponentLookup::pprGetComponents(model, "ARMO", MESHALIAS_TRANSFORM);
        iDefenceNodeCount = static_cast<int32_t>(shields.size() + armour.size());
        ppDefenceNodes = shields;
        ppDefenceNodes.insert(ppDefenceNodes.end(), armour.begin(), armour.end());
        // Armour nodes get no state: 3 shield and 2 armour nodes give a node count of 5 but 3
        // states.
        piShieldNodeState.assign(shields.size(), 0);
    }
    if (unitType) {
        for (cssDefenseStats* d : unitType->apDefense)
            if (d) ppDefenceStats.push_back(d);
        for (cssDefenseStats* d : ppDefenceStats) {
            pfShieldCharge.push_back(1.0f);
            ppDefenceDynStats.push_back(std::make_unique<cssDefenseDynamicStats>(d));
        }
    }
    bHasDefences = pfShieldCharge.empty() ? 0 : 1;
}

// Destroys the dynamic stats, which are owned here, but only drops the pointers to the unit type's
// stats.
void cssBodyDefence::vFreeDefences() {
    pfShieldCharge.clear();
    ppDefenceDynStats.clear();
    ppDefenceNodes.clear();
    piShieldNodeState.clear();
    ppDefenceStats.clear();
    iDefenceNodeCount = 0;
    bHasDefences = 0;
}

// For class 1 the charge scales the energy: 200 at charge 0.5 gives 100. Armour, other classes and
// a missing defence give 0.
float cssBodyDefence::fGetShieldValue() const {
    const cssDefenseStats* S = pFirstStats();
    const cssDefenseDynamicStats* D = pFirstDyn();
    if (!S || !D || (S->iType != DEFENSE_SHIELD && S->iType != DEFENSE_JIGGLE)) return 0.0f;
    if (S->iClass == 0) return D->fEnergy;
    if (S->iClass == 1) return D->fEnergy * pfShieldCharge[0];
    return 0.0f;
}

float cssBodyDefence::fAbsorbDamage(float x, cssBodyTransform* body) {
    const cssDefenseStats* S = pFirstStats();
    cssDefenseDynamicStats* D = pFirstDyn();
    if (g_BodyTuning.bOverrideShields || !S || !D) return x;
    if (S->iType == DEFENSE_SHIELD || S->iType == DEFENSE_JIGGLE) {
        if (S->iClass == 0) {
            const float hit = x;
            // With efficiency 0.5 and energy 100 the shield stops up to 50. A hit of 30 costs 60
            // and leaves 40; a hit of 80 lets 30 through and empties it.
            x = x - D->fEfficiency * D->fEnergy;
            if (x < 0.0f) {
                // The hit used hit / fEfficiency of the strength; what is left
                // stays (the shield never grows by being hit).
                const float left = D->fEfficiency > 0.0f ? D->fEnergy - hit / D->fEfficiency : D->fEnergy;
                D->fEnergy = left < 0.0f ? 0.0f : (left > S->fEnergy ? S->fEnergy : left);
                x = 0.0f;
            } else {
                D->fEnergy = 0.0f;
            }
        } else if (S->iClass == 1) {
            // Without a generator a class 1 shield stops nothing here. With one, the generator is
            // charged the full energy however small the hit, and the stored energy stays
            // unchanged.
            cssBodyGenerator* g = body ? body->pGenerator.get() : nullptr;
            if (g) {
                if (body->pDefence && g->pPowerPlant) g->fDrain(D->fEnergy);
                x = x - D->fEfficiency * D->fEnergy;
                if (x < 0.0f) x = 0.0f;
            }
        }
    }
    // Uses the energy left after the hit, so a class 0 shield that was just emptied adds no block.
    // A stat of 0.1 with 40 left takes off another 4.
    if (body && body->pComputer) x = x - body->pComputer->fGetStat(kStatShieldBlock) * D->fEnergy;
    return x > 0.0f ? x : 0.0f;
}

// The hull counts as exposed unless the shield branch below clears the flag, so each early return
// leaves it exposed. The time step is ignored: all rates are per call.
void cssBodyDefence::vUpdate(float, cssBodyTransform* body, cssBodyGenerator* generator) {
    body->sHullExposed = 1;
    const cssDefenseStats* S = pFirstStats();
    cssDefenseDynamicStats* D = pFirstDyn();
    if ((body->pComputer && body->pComputer->bIsDisabled) || g_BodyTuning.bOverrideStats || !S || !D) return;
    const float bonus = body->pComputer ? 1.0f + body->pComputer->fGetStat(kStatShieldRecharge) : 1.0f;
    auto refill = [&]() {
        if (S->iClass == 0) {
            // A shield without efficiency has no upkeep to pay (and no ratio).
            if (generator && generator->pPowerPlant && D->fEfficiency != 0.0f)
                generator->fDrain(D->fMaintenance / D->fEfficiency);
            // The recharge is a fraction of the full strength: 0.02 of 500 with a bonus of 1.25
            // adds 12.5 per call, with or without a generator.
            D->fEnergy += S->fRecharge * S->fEnergy * bonus;
            if (D->fEnergy > S->fEnergy) D->fEnergy = S->fEnergy;
        } else if (S->iClass == 1) {
            const float P = generator ? generator->fGetShare(1) : 0.0f;
            // Without defence nodes or stored energy there is nothing to divide by: no refill.
            if (iDefenceNodeCount == 0 || D->fEnergy == 0.0f) return;
            // A share of 60 over 3 nodes and energy 100 gives 0.2. The recharge limit cuts that
            // to, say, 0.05, and the bonus comes after the limit, so 1.25 still raises it to
            // 0.0625.
            float step = P / static_cast<float>(iDefenceNodeCount) / D->fEnergy;
            if (step > D->fRecharge) step = D->fRecharge;
            step *= bonus;
            pfShieldCharge[0] = clamp01(pfShieldCharge[0] + step);
        }
    };
    if (S->iType == DEFENSE_SHIELD) {
        refill();
        // Tested after the refill, and strictly above a tenth: of 200, 21 covers the hull and 20
        // does not. The zero check guards the division.
        if (!g_BodyTuning.bOverrideShields && S->fEnergy != 0.0f && D->fEnergy / S->fEnergy > 0.1f)
            body->sHullExposed = 0;
    } else if (S->iType == DEFENSE_JIGGLE) {
        // Leaves before the refill too, so a jiggle defence on anything but a ship never
        // recharges.
        if (body->iTransformType != TRANSFORMTYPE_SHIP) return;
        if (cssJiggleStats* j = D->prJiggleStats.get(); j && j->bJiggleActive) {
            j->rJigglePhase += j->rJiggleFreq;
            // Each axis swings around its mean: size 0.2 on a mean of 1 moves between 0.8 and 1.2.
            const D3DVECTOR scale((detm::sinf(j->rJigglePhase.x) * j->rJiggleSize.x + 1.0f) * j->rJiggleMean.x,
                                  (detm::sinf(j->rJigglePhase.y) * j->rJiggleSize.y + 1.0f) * j->rJiggleMean.y,
                                  (detm::sinf(j->rJigglePhase.z) * j->rJiggleSize.z + 1.0f) * j->rJiggleMean.z);
            body->vSetScale(scale);
            j->rJiggleSize *= j->fJiggleDecay;
            // Once the swing is negligible the exact mean is restored; otherwise the ship would
            // keep the last swung scale. Sizes adding up to 0.3 with decay 0.5 end on the fifth
            // update.
            if (j->rJiggleSize.x + j->rJiggleSize.y + j->rJiggleSize.z < 0.01f) {
                j->bJiggleActive = 0;
                body->vSetScale(j->rJiggleMean);
            }
        }
        refill();
    }
}

// Only kind 3 accepts a null hitter. The value feeds kinds 0, 1 and 3, the strength only kind 2.
void cssBodyDefence::vShowHit(int kind, cssBodyTransform* body, float value, cssBodyTransform* hitter,
                              float strength) {
    const cssDefenseStats* S = pFirstStats();
    if (!body) return;
    const int h = hitter ? hitter->iTransformType : -1;
    if (kind == 0 || kind == 1) {
        if (!hitter) return;
        const D3DVECTOR p = impactPoint(body, hitter) - body->TranslationVector;
        if (h == TRANSFORMTYPE_BLASTER || (h == TRANSFORMTYPE_SHIP && !hitter->bDestroyed)) {
            const int t = body->iTransformType;
            // Kind 0 is dropped for body types 10 to 19, while kind 1 reaches the hook for every
            // type. The hook is empty in this class, so an override has to do the showing.
            if (kind == 1 || t < 10 || t > 19) vOnHitPoint(body, value, hitter, p.x, p.y, p.z);
        } else if (h == TRANSFORMTYPE_BEAM) {
            cssImpact::pShowBeamHit(body, hitter, p);
        }
        return;
    }
    if (kind == 2) {
        if (g_BodyTuning.bOverrideShields || !S || !hitter || !ShieldServer) return;
        const cssBodyModel* model = Body_Effects().pGetModel(BodyEffects::MODEL_SHIELD, S->iShieldType);
        D3DVECTOR at;
        float intensity = strength;
        if (h == TRANSFORMTYPE_BLASTER || h == TRANSFORMTYPE_BEAM) {
            // One hitter keeps at most one live flash on a body, so repeated calls during a
            // contact do not stack them. A blaster is looked up as source, a beam as aggressor.
            if (hasFlash(body, hitter, h == TRANSFORMTYPE_BLASTER)) return;
            // On the dome: the direction of the contact from the centre, at the body's radius.
            at = impactPoint(body, hitter) - body->TranslationVector;
            // A contact at the centre has no direction to normalise, so the flash then stays
            // practically at the centre.
            if (Magnitude(at) > 1e-8f) fNormalize(at);
            at *= body->fRadiusMax;
            if (h == TRANSFORMTYPE_BLASTER) intensity = intensity < 0.25f ? 0.25f : (intensity > 0.75f ? 0.75f : intensity);
        } else if (h == TRANSFORMTYPE_SHIP || h == TRANSFORMTYPE_MISSILE) {
            if (hasFlash(body, hitter, false)) return;
            at = impactPoint(body, hitter) - body->TranslationVector;
        } else {
            return;
        }
        // The hitter is the flash's event source too (game event 3).
        cssShield* s = cssBodyServer::pSpawn(model, nullptr, body->iOwner, body, at.x, at.y, at.z, hitter, hitter);
        if (s) s->fIntensity = intensity;
        return;
    }
    if (kind == 3) {
        if (body->iTransformType != TRANSFORMTYPE_SHIP) return;
        cssDefenseDynamicStats* D = pFirstDyn();
        cssJiggleStats* j = D ? D->prJiggleStats.get() : nullptr;
        // A running jiggle must not restart: the scale taken as the mean below would be a
        // mid-swing one, and the ship would settle at the wrong size.
        if (!j || j->bJiggleActive) return;
        D3DVECTOR size;
        D3DVECTOR dir = hitter ? impactPoint(body, hitter) - body->TranslationVector : D3DVECTOR(0, 0, 0);
        if (!(dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f)) {
            fNormalize(dir);
            // The swing follows the hit direction: (0.6, 0, -0.8) with value 0.5 gives sizes (0.3,
            // 0, 0.4).
            size = D3DVECTOR(std::fabs(dir.x * value), std::fabs(dir.y * value), std::fabs(dir.z * value));
        } else {
            // Without a direction the value is spread evenly; the factor is 1/sqrt(3), so the
            // vector's length is still the value.
            const float v = value * 0.57735026f;
            size = D3DVECTOR(v, v, v);
        }
        j->rJigglePhase = D3DVECTOR(0, 0, 0);
        j->rJiggleMean = body->ScaleVector;
        j->bJiggleActive = 1;
        j->rJiggleSize = size * j->fElasticity;
    }
}

// Accepts null. An emptied shield or an armour-only defence has shield value 0 and does not count.
bool bHasLiveFormationShield(const cssBodyTransform* f) {
    return f && f->iTransformType == TRANSFORMTYPE_FORMATION && f->pDefence && f->pDefence->pFirstStats() &&
           f->pDefence->fGetShieldValue() != 0.0f;
}
