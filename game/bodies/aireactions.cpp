#include "game/bodies/proximityeach.h"
#include "game/bodies/aireactions.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/computer.h"
#include "game/bodies/dockmanager.h"
#include "game/bodies/engagement.h"
#include "game/bodies/sensors.h"
#include "game/bodies/targeting.h"
#include "game/bodies/weapons.h"
#include "game/foundation/profiler.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/bodies/bodytuning.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/orbit.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/tables/combat.h"


namespace {
// The profiler's sections of the reactions.
constexpr int kSectionFreeCheck = 75;
constexpr int kSectionProximity = 80;
constexpr int kSectionCanBeAttacked = 81;

bool bIsOrbitCommand(int type) { return type >= COMMAND_ORBIT && type <= COMMAND_ORBIT_POSsnap_FACEsnap; }

// The formation a belong mission's first command orbits (null: none).
cssBodyTransform* pBelongFormation(const cssMission* m) {
    if (!m || m->iType != MISSION_BELONG) return nullptr;
    const cssCommand* c = m->prGetCommand(0);
    if (!c || !bIsOrbitCommand(c->iType)) return nullptr;
    auto* f = dynamic_cast<cssBodyTransform*>(pCommandTarget(*c));
    return f && f->iTransformType == TRANSFORMTYPE_FORMATION ? f : nullptr;
}

// A docking, parking or portal formation (kind 1) in state 1.
bool bIsDockingAtRest(const cssBodyTransform* f) {
    return f && f->iGetFormationUsage() == 1 && f->iGetFormationUsageType() == 1;
}

// The doctrine the reactions read: a custom doctrine (6..8) stands for its owner's mapping.
int iStandardDoctrine(const cssBodyTransform* x) {
    const int d = x->pComputer ? x->pComputer->iDoctrine : -1;
    if (d >= 6 && d <= 8) return Players_Computers().iSubDoctrine(x->iOwner, d);
    return d;
}

bool bInPlay(const cssBodyTransform* b) { return b && !b->bDestroyed; }

int iDetection(const cssBodyTransform* b, int team) {
    if (team < 0 || team >= 16) return 0;
    return static_cast<int>((b->iFogowar >> (team * 2)) & 3u);
}

float fDistance2(const cssBodyTransform* a, const cssBodyTransform* b) {
    return SquareMagnitude(b->TranslationVector - a->TranslationVector);
}
float fDistance2(const cssBodyTransform* a, const D3DVECTOR& p) { return SquareMagnitude(p - a->TranslationVector); }

int iDoctrineIndex(const cssBodyComputer* c) { return c->iDoctrine >= 0 && c->iDoctrine < kDoctrineCount ? c->iDoctrine : 0; }
}  // namespace

// --- Services --------------------------------------------------------------------------------------

bool AIReactionServices::bClampToWorldBounds(D3DVECTOR& p) {
    if (!g_PlayArea.bActive) return false;
    const D3DVECTOR q(std::clamp(p.x, g_PlayArea.rMin.x, g_PlayArea.rMax.x),
                      std::clamp(p.y, g_PlayArea.rMin.y, g_PlayArea.rMax.y),
                      std::clamp(p.z, g_PlayArea.rMin.z, g_PlayArea.rMax.z));
    const bool moved = q.x != p.x || q.y != p.y || q.z != p.z;
    p = q;
    return moved;
}

bool AIReactionServices::bIsInPlayArea(const D3DVECTOR& p) {
    D3DVECTOR q = p;
    return !bClampToWorldBounds(q);
}

AIReactionServices& AIServices() { return qel::Installed<AIReactionServices>::get(); }

bool bInRangeBand(int band, float d2) {
    switch (band) {
        case 0: return false;
        case 1: return d2 <= 1e8f;
        case 2: return d2 <= 2.5e9f;
        case 3: return d2 <= 4e10f;
        default: return true;
    }
}

namespace {
// The range of sensor k: a formation's largest among its members.
float fSensorRange(const cssBodyTransform* b, size_t k) {
    if (!b) return 0.0f;
    if (b->iTransformType == TRANSFORMTYPE_FORMATION) {
        float r = 0.0f;
        auto* f = const_cast<cssBodyTransform*>(b);
        for (int i = 0; cssBodyTransform* m = f->pGetMemberAt(i); ++i) r = std::max(r, fSensorRange(m, k));
        return r;
    }
    const cssBodySensor* s = b->pSensor.get();
    return s && s->ppSensorRanges.size() > k ? s->ppSensorRanges[k].fRange : 0.0f;
}
}  // namespace

float fAISensorRange(const cssBodyTransform* b) { return fSensorRange(b, 0); }
float fAISensor2Range(const cssBodyTransform* b) { return fSensorRange(b, 1); }

// --- Idle, special formation, attackable, out of the attack -----------------------------------------

bool cssBodyTransform::bIsFree(cssBodyTransform* b) {
    ProfileSectionScope section(kSectionFreeCheck);
    if (!b || b->bDestroyed) return false;
    if (b->iMissionCount() == 0) return true;
    const cssMission* h = b->pGetMission(0);
    if (h->iType == MISSION_FREE || (h->iType == MISSION_DEFEND && b->iMissionCount() < 2)) return true;
    if (h->iType == MISSION_JOINFORMATION) return false;
    const cssMission* judged = h->iType == MISSION_DEFEND ? b->pGetMission(1) : h;
    const cssBodyTransform* f = pBelongFormation(judged);
    return bIsDockingAtRest(f);
}

bool cssBodyTransform::bIsInSpecialFormation(cssBodyTransform* b) {
    const cssBodyTransform* f = b ? b->prGetParent(0) : nullptr;
    return f && f->iGetFormationUsage() > 2;
}

CombatSums rSumCombatAround(const cssBodyTransform& self, const cssUnitType* reference, bool referenceFirst,
                            int32_t ownStart) {
    CombatSums sums;
    sums.own = ownStart;
    Proximity_vEach(self, [&](const stcProximityItem& p) {
        const cssBodyTransform* b = Proximity_pBody(p);
        if (!b || b->bDestroyed || b->iOwner < 0 || !b->pUnitType) return;
        if (self.iTeamId >= 0 && ((b->iFogowar >> (2 * self.iTeamId)) & 3u) != 3u) return;
        const cssUnitType* u = b->pUnitType;
        int32_t v = 0;
        if (reference)
            v = referenceFirst ? iGetCombatValue(reference->iCategory, reference->iIndex, u->iCategory, u->iIndex)
                               : iGetCombatValue(u->iCategory, u->iIndex, reference->iCategory, reference->iIndex);
        if (b->iTeamId != self.iTeamId)
            sums.enemy += v;
        else
            sums.own += v;
    });
    return sums;
}

bool CanBeAttacked(const cssBodyTransform* a, const cssBodyTransform* b, bool honourCapture) {
    ProfileSectionScope section(kSectionCanBeAttacked);
    if (!b || b->bDestroyed || !b->bCanBeAttacked || b->iGetUnitType() == ESCAPE_POD) return false;
    if (b->iTransformType >= TRANSFORMTYPE_BODY) {
        // A body hidden in the scenario is out of reach. An asteroid is shown
        // or hidden only by the local drawing switch, which no peer may let
        // decide a fight: its display flag is not read.
        const cssBody* body = b->pBodyOrNull();
        const bool shownBySwitch = b->iTransformType == TRANSFORMTYPE_ASTEROID;
        if (!b->iInWorld) return false;
        if (body && (body->bIsVisibleInScenario == 0 || (body->iDisplayFlag == 0 && !shownBySwitch))) return false;
    }
    if (b->fCloakDuration != -1.0f && b->bCloaked == 1) return false;
    if (b->bIsDocked()) return false;
    if (honourCapture && a && b->pComputer && a->iOwner >= 0 && a->iOwner < 8 &&
        b->pComputer->abBeCaptured[a->iOwner] && b->pComputer->bIsDisabled)
        return false;
    if (b->iMissionCount() == 0) return true;
    // A member is judged by its formation's task.
    auto* self = const_cast<cssBodyTransform*>(b);
    const cssBodyTransform* f = self->prGetParent(0);
    const cssMission* m = f && f->iMissionCount() > 0 ? f->pGetMission(0) : b->pGetMission(0);
    if (!m) return true;
    const cssOrder* o = m->orders.empty() ? nullptr : &m->orders[0];
    switch (m->iType) {
        case MISSION_ENTER_INTERIOR:
        case MISSION_DOCK_INTERIOR:
        case MISSION_DOCK_RESEARCH:
        case MISSION_DOCK_INCORPORATE:
        case MISSION_EXIT_INTERIOR:
        case MISSION_UNDOCK:
        case MISSION_UNHIDE: return false;
        case MISSION_REFIT:
        case MISSION_HARVEST: return !(o && (o->iType == ORDER_EXIT_INTERIOR || o->iType == ORDER_ENTER_INTERIOR));
        case MISSION_FAST_DOCK:
        case MISSION_FAST_UNDOCK: {
            // A body far into its fast docking (past its approach) or still
            // early in its fast undocking is out of reach.
            const cssCommand* c = m->prFindCommand(m->iType == MISSION_FAST_DOCK ? COMMAND_FAST_DOCK : COMMAND_FAST_UNDOCK);
            const auto* docking = dynamic_cast<const cssDockingState*>(c);
            if (!docking) return true;
            const int stage = docking->iGetDockingState();
            return m->iType == MISSION_FAST_DOCK ? !(stage > 2) : !(stage <= 2);
        }
        default: return true;
    }
}

bool cssBodyTransform::bIsOutOfAttack(cssBodyTransform* b) {
    if (!b || b->bDestroyed) return false;
    if (b->iMissionCount() == 0) return true;
    const cssMission* h = b->pGetMission(0);
    const cssMission* second = b->pGetMission(1);
    if (h->iType != MISSION_ATTACK && !(second && second->iType == MISSION_ATTACK)) return true;
    if (h->iType >= MISSION_ORBIT && h->iType <= MISSION_ORBIT_POSsnap_FACEsnap) {
        // An orbit that does not move (no distance or no rate) is no attack.
        const auto* c = dynamic_cast<const cssOrbit*>(h->prGetCommand(0));
        if (c && c->fGetDistance() * c->fTurnInc * 6.2831855f == 0.0f) return true;
    }
    const cssMission* judged = h->iType == MISSION_DEFEND ? second : h;
    if (!judged) return false;
    cssBodyTransform* f = pBelongFormation(judged);
    if (!f) return false;
    if (bIsDockingAtRest(f)) return true;
    if (f->iMissionCount() > 0 && f->pGetMission(0)->iType == MISSION_ATTACK) return false;
    return true;
}

bool bCanEngageCapitalTarget(const cssBodyTransform* body, const cssMission* m, bool capital, const cssMission* m2) {
    if (!body || !m) return false;
    const cssCommand* c = nullptr;
    if (capital) {
        if (m->iType == MISSION_CAPITAL_ATTACK)
            c = m->prGetCommand(0);
        else if (m2 && m2->iType == MISSION_CAPITAL_ATTACK)
            c = m2->prGetCommand(0);
        else
            return false;
    } else {
        // The command linked from the first command: the commands keep no
        // links yet, so there is none.
        return false;
    }
    const auto* t = c ? dynamic_cast<const cssBodyTransform*>(pCommandTarget(*c)) : nullptr;
    if (!t || t == body || body->iGetUnitClass() <= WORLD_OBJECT) return false;
    if (t->iTransformType != TRANSFORMTYPE_SHIP) return true;
    return t->iGetUnitType() < body->iGetUnitType();
}

// --- The proximity check -----------------------------------------------------------------------------

namespace {
// Asks for the fields of a neighbour's body that the check reads first.
void vPrefetchBody(const cssBodyTransform* f) {
    __builtin_prefetch(f);
    __builtin_prefetch(&f->iTeamId);
    __builtin_prefetch(&f->iFogowar);
    __builtin_prefetch(&f->TranslationVector);
}

// Asks for the neighbour's team and owner (side by side in the body).
void vPrefetchTeam(const stcProximityItem& p) {
    if (const cssBodyTransform* f = Proximity_pBody(p)) __builtin_prefetch(&f->iTeamId);
}
}  // namespace

cssBodyTransform* cssBodyComputer::prCheckProximityForAI(cssBodyTransform* x) {
    ProfileSectionScope section(kSectionProximity);
    if (bProximityValid) return prProximityTarget.get();
    if (!x || !x->pComputer) return nullptr;
    const float check = g_BodyTuning.fDocProxCheck;
    cssBodyTransform* cached = prProximityTarget.get();
    if (static_cast<float>(iProximityCountdown) < check && (!cached || !cached->bDestroyed)) return cached;
    // The body's last choice, worked out first below (a body that is not
    // destroyed stays in memory through the check whatever holds it).
    cssBodyTransform* former = cached && !cached->bDestroyed ? cached : nullptr;
    prProximityTarget.vSet(nullptr);
    const bool player = Players_Table().bHasPlayer(x->iOwner);
    const int doctrine = iStandardDoctrine(x);
    const bool anchored = doctrine == 1 || doctrine == 2;
    AIReactionServices& services = AIServices();
    if (fAIRange == 0.0f) {
        if (player && anchored) {
            fAIRange = fAISensor2Range(x);
            // Only a body that would widen the range is tested further, the
            // record's own distance first (every test only reads).
            constexpr int kRangeBatch = 64;
            stcProximityItem batch[kRangeBatch];
            ProximityWalk walk(*x);
            const stcProximityItem* run = nullptr;
            constexpr int kRangeAhead = 8;
            for (int n; (n = walk.iNextRun(run, batch, kRangeBatch)) > 0;) {
                for (int k = 0; k < n && k < kRangeAhead; ++k) vPrefetchTeam(run[k]);
                for (int k = 0; k < n; ++k) {
                    if (k + kRangeAhead < n) vPrefetchTeam(run[k + kRangeAhead]);
                    const stcProximityItem& p = run[k];
                    if (!(p.fDist2 > fAIRange * fAIRange)) continue;
                    cssBodyTransform* e = Proximity_pBody(p);
                    // The fields side by side in the body first (the team
                    // turns most away), its destruction after them.
                    if (!e || e->iTeamId == x->iTeamId || e->iOwner < 0 || e->fCloakDuration != -1.0f) continue;
                    if (!e->pComputer || e->bDestroyed || e->pComputer->iCapture == 1) continue;
                    if (e->pComputer->bIsDisabled && x->iOwner >= 0 && x->iOwner < 8 &&
                        e->pComputer->abBeCaptured[x->iOwner])
                        continue;
                    const float range = fAISensor2Range(e);
                    if (!(range > fAIRange)) continue;
                    if (!CanBeAttacked(x, e, true) || !services.bIsInPlayArea(e->TranslationVector)) continue;
                    fAIRange = range;
                }
            }
        } else {
            fAIRange = -1.0f;
        }
    }
    const bool fromAnchor = anchored && !bIsNullVector(prOrgDocPosition) && fAIRange > 0.0f;
    // What the walk reads of x and of the range stays as it is through it:
    // a record farther than the range (where one is set) is passed over, and
    // x's team sees a neighbour whose detection bits of that team are 3 (a
    // team outside the mask sees none, and so finds nothing).
    const float farther2 =
        fAIRange > 0.0f ? fAIRange * fAIRange : std::numeric_limits<float>::infinity();
    const int32_t team = x->iTeamId;
    const bool seen = team >= 0 && team < 16;
    const unsigned seenShift = seen ? static_cast<unsigned>(team) * 2u : 0u;
    EngagementShooter shooter;
    bool shooterReady = false;
    // With x's side prepared with its terms, every neighbour's value is its
    // terms and a class term (no larger than classTop).
    bool byTerms = false;
    float classTop = 0.0f;
    std::optional<EngagementTermsBound> bound;
    // A shooter without a mount to weigh gives every neighbour the walk
    // reaches (each of kind 3 or more) one value: -1 without weapons, the
    // fixed value of a formation with no armed member. Once one leads, no
    // later one can pass it.
    bool flat = false;
    auto prepare = [&] {
        // Nothing the pass reads of x changes within it: x's side of the
        // value is worked out once, at the first candidate.
        if (shooterReady) return;
        vPrepareEngagement(x, -1, shooter);
        shooterReady = true;
        byTerms = shooter.mode == EngagementShooter::kTarget && shooter.body;
        classTop = EngagementCandidate::fClassCeiling(shooter.W);
        if (byTerms) bound.emplace(shooter);
        flat = shooter.mode == EngagementShooter::kNone || shooter.mode == EngagementShooter::kFixed;
    };
    // The tests of a neighbour's body before its value (every one only
    // reads): the walk runs the first ones, then the test against the lead,
    // then the later ones. The body's own fields first, its destruction
    // (kept in a part shared by every kind of body) after them.
    auto bFirstTests = [&](const cssBodyTransform* f) {
        if ((f->iOwner < 0 && f->iTeamId < 0) || f->iTeamId == team) return false;
        return ((f->iFogowar >> seenShift) & 3u) == 3u && !f->bDestroyed;
    };
    auto bLaterTests = [&](const cssBodyTransform* f) {
        if (f->pComputer && f->pComputer->iCapture == 1) return false;
        if (f->iTransformType == TRANSFORMTYPE_ASTEROID &&
            !(x->iTeamId >= 0 && x->iTeamId < 8 && f->aiScanned[x->iTeamId]))
            return false;
        if (fromAnchor && fDistance2(f, prOrgDocPosition) > fAIRange * fAIRange) return false;
        return f->iGetUnitClass() > WORLD_OBJECT;
    };
    // The walk keeps the candidate of the highest value that can be
    // attacked, the earliest of equal ones: which one that is does not
    // depend on the order the values are worked out in. The body's last
    // choice, while still a candidate, is worked out first and its value
    // starts as the lead, so that the walk works out few values (most
    // neighbours cannot pass it). Until the walk reaches that body's record,
    // a candidate of the same value comes before it and takes the lead from
    // it; a walk that never reaches it (it is no longer a neighbour within
    // the range) runs again without it.
    cssBodyTransform* best = nullptr;
    float bestValue = -1000000.0f;
    cssBodyTransform* seed = nullptr;
    if (seen && former && bFirstTests(former) && bLaterTests(former)) {
        prepare();
        const float v = EngagementCandidate(shooter, former).fValue();
        if (v > bestValue && CanBeAttacked(x, former, true)) {
            seed = best = former;
            bestValue = v;
        }
    }
    bool seedAhead = seed != nullptr;
    // The neighbours are gathered a batch at a time (from the body's copy of
    // its list, which lies side by side): first the bodies of the records
    // within the range (the record's own distance: every test before it only
    // reads), then their tests in the list's order, each body's fields
    // fetched a few bodies ahead. x stands past the last one, where the
    // fetch ahead reads.
    constexpr int kBatch = 64, kAhead = 8;
    stcProximityItem batch[kBatch];
    cssBodyTransform* near[kBatch + kAhead];
    // The walk ends where nothing further can take the lead.
    bool settled = false;
    for (bool walking = seen; walking;) {
        walking = false;
        ProximityWalk walk(*x);
        const stcProximityItem* run = nullptr;
        for (int n; !settled && (n = walk.iNextRun(run, batch, kBatch)) > 0;) {
            int m = 0;
            for (int k = 0; k < n; ++k) {
                cssBodyTransform* f = Proximity_pBody(run[k]);
                near[m] = f;
                m += f && !(run[k].fDist2 > farther2);
            }
            for (int k = 0; k < kAhead; ++k) near[m + k] = x;
            for (int k = 0; k < kAhead; ++k) vPrefetchBody(near[k]);
            for (int k = 0; k < m; ++k) {
                vPrefetchBody(near[k + kAhead]);
                cssBodyTransform* f = near[k];
                if (f == seed && seedAhead) {
                    // The last choice's own record: its value is the lead
                    // already; from here on only a higher value takes it.
                    seedAhead = false;
                    if (flat) {
                        settled = true;
                        break;
                    }
                    continue;
                }
                if (!bFirstTests(f)) continue;
                // A candidate whose value cannot pass the lead's is passed over
                // before the rest of its tests: they only read, and the value
                // must be higher to take the lead (or equal, ahead of the last
                // choice's record). The lead holds a value only once the
                // shooter's side is prepared; the terms of the value worked
                // out for the test serve the value too.
                std::optional<EngagementCandidate> candidate;
                if (best && byTerms && f->iTransformType >= 3) {
                    // The test against the lead written out for the common
                    // shooter (as the candidate's own test reads it): first
                    // with the facing terms at their best, which spares most
                    // neighbours their direction.
                    const EngagementReach reach = rEngagementReachOf(shooter, f);
                    if (bestValue >= 0.0f) {
                        const float top = bound->fAbove(reach) + classTop;
                        if (seedAhead ? top < bestValue : top <= bestValue) continue;
                    }
                    const float terms = fEngagementTermsOf(shooter, reach);
                    if (bestValue >= 0.0f) {
                        const float ceiling = terms + classTop;
                        if (seedAhead ? ceiling < bestValue : ceiling <= bestValue) continue;
                    }
                    candidate.emplace(shooter, f, terms);
                } else if (best) {
                    candidate.emplace(shooter, f);
                    if (seedAhead ? candidate->bCannotReach(bestValue) : candidate->bCannotPass(bestValue)) continue;
                }
                if (!bLaterTests(f)) continue;
                prepare();
                // Every test here only reads: the costly one last, and only for a
                // candidate whose value would take the lead.
                if (!candidate) candidate.emplace(shooter, f);
                const float v = candidate->fValue();
                if ((v > bestValue || (seedAhead && v == bestValue)) && CanBeAttacked(x, f, true)) {
                    bestValue = v;
                    best = f;
                    seedAhead = false;
                    if (flat) {
                        settled = true;
                        break;
                    }
                }
            }
        }
        if (seedAhead) {
            // The last choice holds the lead without a record in the walk:
            // the walk runs again without it.
            seed = best = nullptr;
            bestValue = -1000000.0f;
            seedAhead = false;
            walking = true;
        }
    }
    if (!best) fAIRange = 0.0f;
    prProximityTarget.vSet(best);
    bProximityValid = 1;
    return best;
}

// --- Doctrine upkeep, threat reaction and fall-back --------------------------------------------------

namespace {
// The first queued mission that is neither a defend nor the free mission.
cssMission* pFirstBusyMission(cssBodyTransform* b) {
    for (int i = 0; i < b->iMissionCount(); ++i) {
        cssMission* m = b->pGetMission(i);
        if (m->iType != MISSION_DEFEND && m->iType != MISSION_FREE) return m;
    }
    return nullptr;
}

bool bHoldsUpkeep(const cssMission* h) {
    return h && (h->iMissionSource == 2 || h->iType == MISSION_DOCK_INTERIOR || h->iType == MISSION_DOCK ||
                 h->iType == MISSION_REFIT);
}

// Marks the mission the AI has just given as its own. An armed body's defend
// keeps the head of its queue, so the given mission is marked, not the head:
// a marked defend would hide a retreat under way and let a second one start.
void vMarkGiven(cssMission* m) {
    if (m) m->iMissionSource = 1;
}
}  // namespace

bool cssBodyComputer::bUpdateDoctrine(cssBodyTransform* b) {
    if (!b) return false;
    cssMission* h = b->pGetMission(0);
    if (h && h->iType == MISSION_DEFEND) h = b->pGetMission(1);
    if (bHoldsUpkeep(h)) return false;
    if (!bRefit || b->iGetUnitClass() == SHIP_CAPITAL) return true;
    cssBodyTransform* parent = b->prGetParent(0);
    if (parent && parent->iGetFormationUsage() > 2 && bHoldsUpkeep(parent->pGetMission(0))) return false;
    const int doctrine = iDoctrineIndex(this);
    AIReactionServices& services = AIServices();
    const cssBodyWeapon* w = b->pWeapon.get();
    const bool carriesMissiles = b->pFrameRecord && b->pFrameRecord->iMissiles != 0;
    const bool outOfMissiles = !b->frameStats.empty() && b->frameStats[0].iNumberOfMissiles <= 0;
    const bool missileRefit = b->pEngine && b->pEngine->bHasRecords() && carriesMissiles && outOfMissiles && w &&
                              w->bUseMissiles && aiRefit[doctrine] != 0;
    const bool torpedoRefit = w && w->iTorpedoMounts > 0 && !bHasLoadedTorpedo(w);
    // The base is looked for only once a refit is due: the search walks the
    // owner's ships and bases and only reads. A body bound to a docking group
    // refits nowhere.
    if (missileRefit || torpedoRefit) {
        cssBodyTransform* base = nullptr;
        if (!(h && h->iType == MISSION_BELONG && parent && parent->iGetFormationUsage() == 1))
            base = services.prFindNearestBase(b, true);
        if (base && bInRangeBand(aiRefit[doctrine], fDistance2(b, base))) {
            if (missileRefit) {
                b->prGiveMission(MISSION_REFIT, base, base, nullptr, 1, 1);
                if (cssMission* m = pFirstBusyMission(b)) m->iMissionSource = 1;
            } else {
                vMarkGiven(b->prGiveMission(MISSION_REFIT, base, base, nullptr, 1, 1));
            }
            return false;
        }
    }
    const float maxHull = b->fMaxHull();
    const float health = maxHull > 0.0f ? b->fHull() / maxHull : 1.0f;
    if (1.0f - afRetreatAtDamage[doctrine] > health)
        return cssBodyTransform::iReactToThreat(b, aiRepairRange[doctrine], services.prFindNearestBase(b, true),
                                                true) != 0;
    return true;
}

namespace {
// A retreat under way: a reach or nav-point reach the AI gave.
bool bRetreating(const cssBodyTransform* x) {
    for (int i = 0; i < x->iMissionCount(); ++i) {
        const cssMission* m = x->pGetMission(i);
        if ((m->iType == MISSION_REACHNAVPOINT || m->iType == MISSION_REACH) && m->iMissionSource == 1) return true;
    }
    return false;
}
}  // namespace

int cssBodyTransform::iReactToThreat(cssBodyTransform* x, int band, cssBodyTransform* base, bool refit) {
    if (!x || !x->pComputer || bRetreating(x)) return 0;
    AIReactionServices& services = AIServices();
    if (!base || band < 0) base = services.prFindNearestBase(x, false);
    if (band == -1) band = x->pComputer->aiRepairRange[iDoctrineIndex(x->pComputer.get())];
    if (base && !bInRangeBand(band, fDistance2(x, base))) base = nullptr;
    float best = base ? fDistance2(x, base) : 1e30f;
    cssBodyTransform* target = base;
    const float r = fAISensorRange(x);
    const float r2 = r * r;
    for (int i = 0, n = services.iNavPointCount(); i < n; ++i) {
        cssBodyTransform* nav = services.pNavPointAt(i);
        if (!nav || nav->bDestroyed || nav->iTeamId != x->iTeamId) continue;
        if (!services.bIsRallyPoint(nav) || !services.bIsRetreatable(nav)) continue;
        const float d2 = fDistance2(x, nav);
        if (d2 > best) continue;
        D3DVECTOR at = nav->TranslationVector;
        if (services.bClampToWorldBounds(at)) continue;
        if (d2 <= r2 || !bInRangeBand(band, d2)) continue;
        // A rally point with enemies near it is no refuge.
        bool threatened = false;
        for (cssBodyTransform* e : cssBodyTransform::AllBodyTransforms()) {
            if (!bInPlay(e) || e->iOwner < 0 || e->iOwner == x->iOwner || iDetection(e, x->iTeamId) != 3) continue;
            if (fDistance2(e, nav->TranslationVector) <= r2) {
                threatened = true;
                break;
            }
        }
        if (threatened) continue;
        target = nav;
        best = d2;
    }
    if (!target) return 1;
    if (target != base) {
        if (fDistance2(x, target) > r2) {
            vMarkGiven(x->prGiveMission(MISSION_REACHNAVPOINT, target, target, nullptr, 1, 1));
        }
        return 0;
    }
    const auto* carrier = dynamic_cast<const cssBody*>(base);
    const int type = refit && carrier && carrier->pDoor ? MISSION_REFIT : MISSION_REACH;
    vMarkGiven(x->prGiveMission(type, base, base, nullptr, 1, 1));
    return 1;
}

void cssBodyComputer::vCheckFallBack(cssBodyTransform* x, cssBodyTransform* t) {
    if (!x || !t) return;
    if (x->fSpeedValue < t->fSpeedValue) {
        cssBodyTransform::iReactToThreat(x, -1, nullptr, false);
        return;
    }
    for (int i = 0; i < x->iMissionCount(); ++i) {
        const cssMission* m = x->pGetMission(i);
        if (m->iType == MISSION_REACHNAVPOINT && m->iMissionSource == 1) return;
    }
    D3DVECTOR d = x->TranslationVector - t->TranslationVector;
    if (!bIsNullVector(d)) fNormalize(d);
    D3DVECTOR at = x->TranslationVector + d * fAISensorRange(x);
    AIReactionServices& services = AIServices();
    services.bClampToWorldBounds(at);
    // The order is asked first: a point nobody takes is never made.
    if (!x->bCanTakeOrder(MISSION_REACHNAVPOINT)) return;
    cssBodyTransform* nav = services.prCreateNavPoint(x->iOwner, at);
    if (!nav) return;
    auto* m = new cssMission(MISSION_REACHNAVPOINT, nav, nav, nullptr, x);
    m->iMissionSource = 1;
    x->vInsertMission(m, x->iGetCurrentPriority() - 1);
}

// --- Launch spots --------------------------------------------------------------------------------

namespace {
// The target and target point of a reach: the steering commands answer for
// their own class, the stand-in keeps them itself.
bool bReachTargetOf(const cssCommand& c, const cssWorldTransform** target, D3DVECTOR* point) {
    if (const auto* s = dynamic_cast<const cssCommandStandin*>(&c)) {
        *target = s->prTarget.get();
        *point = s->rPoint;
        return *target != nullptr;
    }
    return qel::Installed<TargetingCommands>::get().bReachTarget(c, target, point);
}

// Does the body head for the carrier's spot in a reach mission?
bool bHeadsForSpot(const cssBodyTransform* b, const cssBodyTransform* carrier, const D3DVECTOR& spot) {
    for (int i = 0; i < b->iMissionCount(); ++i) {
        const cssMission* m = b->pGetMission(i);
        if (m->iType != MISSION_REACH) continue;
        for (const cssOrder& o : m->orders) {
            if (o.iType != ORDER_REACH) continue;
            for (const cssCommand& c : o.commands) {
                if (c.iType != COMMAND_REACH) continue;
                const cssWorldTransform* target = nullptr;
                D3DVECTOR point(0, 0, 0);
                if (!bReachTargetOf(c, &target, &point)) continue;
                if (target == carrier && point.x == spot.x && point.y == spot.y && point.z == spot.z) return true;
            }
        }
    }
    return false;
}

D3DVECTOR rGetFreeSpot(cssBodyTransform* carrier, bool countHeld, int spotKind, int typeLo, int typeHi) {
    const D3DVECTOR none(0, 0, 0);
    const auto* body = dynamic_cast<const cssBody*>(carrier);
    if (!body || g_BodyTuning.bNoSpotSearch || body->model.spots.empty()) return none;
    auto claims = [&](const cssBodyTransform* b) {
        if (b == carrier || !b || b->bDestroyed) return false;
        const bool tow = b->iTransformType == TRANSFORMTYPE_FORMATION && b->iGetFormationUsage() == 4;
        const int type = b->iGetUnitType();
        return tow || (b->iTransformType >= TRANSFORMTYPE_BODY && type >= typeLo && type <= typeHi);
    };
    // The group's count names its last spot; only the points that exist are read.
    auto spotsOf = [](const BodySpotGroup& g) {
        return std::min(g.points.size(), static_cast<size_t>(std::max(g.iCount, 0)) + 1);
    };
    // The units the carrier holds (docked in its slots or parked on its
    // plots) each use up one spot as well, unless already heading for one.
    int held = 0;
    if (countHeld && body->pDoor) {
        std::vector<const cssBody*> holds;
        for (const BodyLink& docked : body->pDoor->ppDocked)
            if (const cssBody* q = docked.pGet()) holds.push_back(q);
        for (const cssBody* q : body->pDoor->ParkedBodies(4096)) holds.push_back(q);
        for (const cssBody* q : holds) {
            if (q->bDestroyed || q->iGetUnitType() < typeLo || q->iGetUnitType() > typeHi) continue;
            bool matched = false;
            for (const BodySpotGroup& g : body->model.spots)
                for (size_t k = 0; g.iKind == spotKind && k < spotsOf(g) && !matched; ++k)
                    matched = bHeadsForSpot(q, carrier, g.points[k]);
            if (!matched) ++held;
        }
    }
    for (const BodySpotGroup& g : body->model.spots) {
        if (g.iKind != spotKind) continue;
        const size_t n = spotsOf(g);
        for (size_t k = 0; k < n; ++k) {
            bool taken = false;
            for (const cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
                if (claims(b) && bHeadsForSpot(b, carrier, g.points[k])) {
                    taken = true;
                    break;
                }
            if (taken) continue;
            if (held > 0) {
                --held;
                continue;
            }
            return g.points[k];
        }
    }
    return none;
}
}  // namespace

D3DVECTOR cssBodyTransform::rGetFreeSpot3(cssBodyTransform* carrier, bool countHeld) {
    return rGetFreeSpot(carrier, countHeld, 3, SPY_SATELLITE, SPY_SATELLITE);
}

D3DVECTOR cssBodyTransform::rGetFreeSpot2(cssBodyTransform* carrier, bool countHeld) {
    return rGetFreeSpot(carrier, countHeld, 2, GUN_PLATFORM, MISSILE_PLATFORM);
}
