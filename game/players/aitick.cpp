// The computer player's planning tick: it adopts new units into roles,
// measures its own fleet and the enemies' mix, works out what it may spend,
// re-plans its manpower, and runs its sightings, groups, builds and research
// in a fixed order; at the end its units run their own per-tick behaviour.
#include "game/players/aitick.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "game/bodies/aireactions.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/buildqueue.h"
#include "game/bodies/computer.h"
#include "game/bodies/doors.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/weapons.h"
#include "game/foundation/profiler.h"
#include "game/foundation/random.h"
#include "game/foundation/saturate.h"
#include "game/foundation/vecmath.h"
#include "game/players/nearestbase.h"
#include "game/players/personality.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/players/seams.h"
#include "game/shell/config/game_options.h"
#include "game/tables/combat.h"
#include "game/tables/research.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"
#include "platform/base/installed.h"

namespace {

constexpr int kProfileAI = 60;  // the profiler's "AI"
constexpr int kDesignListCapacity = 101;  // at most 100 designs and the closing null
constexpr int kPlanResearchEntry = 49;
constexpr int kPlanSpyEntry = 50;
constexpr int kPlanSpareEntry = 51;
constexpr int kBonusAddsManpower = 21;

// The world's bodies that one player's planning took at its patrol radius
// and uses again for its spending: no body is made or goes in between.
const std::vector<cssBodyTransform*>* s_pHeldWorld = nullptr;

class WorldHold {
public:
    explicit WorldHold(std::vector<cssBodyTransform*>& world) {
        Players_Services().vGetWorldBodies(world);
        s_pHeldWorld = &world;
    }
    ~WorldHold() { s_pHeldWorld = nullptr; }
    WorldHold(const WorldHold&) = delete;
    WorldHold& operator=(const WorldHold&) = delete;
};

// The world's bodies into the buffer, unless it holds them already.
void vTakeWorld(std::vector<cssBodyTransform*>& world) {
    if (s_pHeldWorld != &world) Players_Services().vGetWorldBodies(world);
}

// The snapshots a planning shares (rAIPlanWalk): enough for every player's
// ships and the planning player's own lists.
struct HeldWalk {
    const PlayerBodyList* pList = nullptr;
    uint64_t uChanges = 0;
    std::vector<cssBodyTransform*> bodies;
};
constexpr int kHeldWalks = 16;
HeldWalk s_HeldWalks[kHeldWalks];
int s_iWalkHolds = 0;

void vForgetHeldWalks() {
    for (HeldWalk& w : s_HeldWalks) w.pList = nullptr;
}

// Room in every held snapshot for the largest player's bodies, made twice
// that when short: a slot takes whichever list a planning asks for first, so
// it is sized for any of them (see stcAIState::TickValues::vMakeRoom).
void vMakeHeldWalksRoom() {
    size_t most = 0;
    for (int i = 0; i < iNumPlayers && i < kMaxPlayers; ++i)
        if (const cssPlayer* p = aprPlayers[i]) most = std::max(most, p->prBodyTransforms.size());
    for (HeldWalk& w : s_HeldWalks)
        if (w.bodies.capacity() < most) w.bodies.reserve(2 * most);
}

// The walk of a human player's bodies (players without a working record),
// kept from tick to tick so that a steady tick allocates nothing.
std::vector<cssBodyTransform*> s_HumanTickWalk;

const char* const kAIOrderKindNames[] = {
    "NONE",     "GUARD",  "PATROL GUARD", "PATROL", "EXPLORE", "MAIN FORCE", "SABOTEUR",
    "STRIKE",   "ARTIL",  "CONVERGE FOR ATTACK", "ATTACK", "SCOUT", "DIVERSION", "TAUNT",
    "ADVANCE",  "RETREAT", "HIDE", "PICKUP HERO", "RETURN HERO", "GUARD PICKUP", "MINING SUPPORT",
};

stcAIOrder* pTickOrder(cssBodyTransform* b) { return b && b->pComputer ? b->pComputer->pAIOrder.get() : nullptr; }

bool bFullyBuilt(const cssBodyTransform* b) { return !b->pComputer || b->pComputer->fUpgradeProgress >= 1.0f; }

cssBodyDoor* pTickDoor(cssBodyTransform* b) {
    cssBody* body = b ? b->pBodyOrNull() : nullptr;
    return body ? body->pDoor : nullptr;
}

// The slot of a unit type id in the tick's type counts; -1 outside 49..97.
int iTypeSlot(int typeId) {
    const int slot = typeId - kManPlanFirstType;
    return slot >= 0 && slot < kAITypeCounts ? slot : -1;
}

// The largest extent of the world box; 750000 for a box without one.
float fWorldExtent() {
    D3DVECTOR lo, hi;
    Players_Services().vGetWorldBox(lo, hi);
    const float e = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    return e == 0.0f ? kDefaultWorldExtent : e;
}

// The per-tick behaviour of a unit: its transform-AI slot.
void vRunUnitBehaviour(cssBodyTransform* b) {
    if (bLivingBody(b)) b->vUpdAI();
}

bool bAdopts(cssBodyTransform* b) {
    if (!b->pComputer) return false;
    if (!b->pComputer->pAIOrder) b->pComputer->pAIOrder = std::make_unique<stcAIOrder>();
    return true;
}

// Whether an item of the tree is still to be researched (researchable, not
// done) and passes the test.
template <class Test>
bool bAnyResearchLeft(const cssNode* tree, Test&& test) {
    for (const cssNode* n = tree; n; n = n->pNext) {
        const auto* item = static_cast<const cssResearchNode*>(n->pData);
        if (item && item->bResearchable && !item->bResearched && test(item)) return true;
    }
    return false;
}

}  // namespace

AIPlanWalksHold::AIPlanWalksHold() {
    if (s_iWalkHolds++ > 0) return;
    vForgetHeldWalks();
    vMakeHeldWalksRoom();
}

AIPlanWalksHold::~AIPlanWalksHold() {
    if (--s_iWalkHolds == 0) vForgetHeldWalks();
}

const std::vector<cssBodyTransform*>& rAIPlanWalk(const PlayerBodyList& list, std::vector<cssBodyTransform*>& buffer) {
    if (s_iWalkHolds > 0) {
        HeldWalk* slot = nullptr;
        for (HeldWalk& w : s_HeldWalks)
            if (w.pList == &list) slot = &w;
        for (HeldWalk& w : s_HeldWalks)
            if (!slot && !w.pList) slot = &w;
        if (slot) {
            const uint64_t changes = PlayerBodyList::uAllChanges();
            if (slot->pList != &list || slot->uChanges != changes) {
                list.vSnapshotInto(slot->bodies);
                slot->pList = &list;
                slot->uChanges = changes;
            }
            return slot->bodies;
        }
    }
    list.vSnapshotInto(buffer);
    return buffer;
}

int iAIDesignTypeId(const cssUnitType* design) { return design && design->pFrame ? design->pFrame->iSpecType : -1; }

bool bAIArmed(const cssBodyTransform* b) { return b && b->pWeapon && b->pWeapon->iWeaponCount() > 0; }

bool bAIPresentInPlay(cssBodyTransform* b) {
    if (!bLivingBody(b) || !b->iInWorld || !b->IsCollidable) return false;
    const cssBody* body = b->pBodyOrNull();
    return !body || body->bIsVisibleInScenario != 0;
}

const char* pAIOrderKindName(int kind) {
    return kind >= 0 && kind <= kAIMiningSupport ? kAIOrderKindNames[kind] : "";
}

void CountAIRoles(cssBodyTransform* body, int counters[8]) {
    const stcAIOrder* order = pTickOrder(body);
    if (!order) return;
    const int k = order->iTypeBuilt;
    if (k >= 1 && k <= 7) ++counters[k];
    if (k > 0) ++counters[0];
}

void CountQueuedRoles(const BuildOrder& order, int counters[8]) {
    if (order.fTime != 0.0f) return;
    const int k = order.iTypeToBuild;
    if (k >= 1 && k <= 7) ++counters[k];
    ++counters[0];
}

void vPlaceGatherPoints(D3DVECTOR points[8], const D3DVECTOR& p, float r, float g, bool outward) {
    const float length = Magnitude(p);
    const D3DVECTOR d = std::fabs(length) <= 1e-8f ? p : p * (1.0f / length);
    const float sign = outward ? 1.0f : -1.0f;
    points[3] = p + d * (sign * (2.2f * g + 4.0f * r));
    points[5] = p + d * (sign * (3.3f * g + 4.0f * r));
    points[6] = p + d * (sign * (4.0f * r));
}

// --- Measures of the tick ----------------------------------------------------------------------

int cssPlayer::iAICombatValue(cssBodyTransform* body) const {
    if (!body) return 0;
    if (body->iTransformType != TRANSFORMTYPE_FORMATION) return iThreatValue(body->pUnitType);
    // A formation is worth its members, nested formations flattened.
    int sum = 0;
    int seen = 0;
    cssBodyTransform* stack[kAIMaxFlattened];
    int depth = 0;
    stack[depth++] = body;
    while (depth > 0 && seen < kAIMaxFlattened) {
        cssBodyTransform* f = stack[--depth];
        for (int i = 0; cssBodyTransform* m = f->pGetMemberAt(i); ++i) {
            if (seen >= kAIMaxFlattened) break;
            if (m->iTransformType == TRANSFORMTYPE_FORMATION) {
                if (depth < kAIMaxFlattened) stack[depth++] = m;
                continue;
            }
            ++seen;
            if (!m->bDestroyed) sum += iThreatValue(m->pUnitType);
        }
    }
    return sum;
}

void cssPlayer::vAIComputeGatherPoints(cssBodyTransform* builder) {
    stcAIState* ai = prAIState.get();
    if (!ai || !builder || !prPersonality) return;
    const D3DVECTOR p = builder->TranslationVector;
    const float r = builder->fRadiusMax;
    const float length = Magnitude(p);
    const D3DVECTOR d = std::fabs(length) <= 1e-8f ? p : p * (1.0f / length);
    // Inward unless the point four radii towards the middle lies in a body.
    const D3DVECTOR inward = p - d * (4.0f * r);
    bool outward = false;
    std::vector<cssBodyTransform*>& world = ai->tick.world;
    Players_Services().vGetWorldBodies(world);
    for (cssBodyTransform* b : world) {
        if (!bAIPresentInPlay(b)) continue;
        const float reach = 1.5f * b->fRadiusMax;
        if (SquareMagnitude(inward - b->TranslationVector) <= reach * reach) {
            outward = true;
            break;
        }
    }
    vPlaceGatherPoints(ai->rMainForceLocation, p, r, prPersonality->fGatherDistance, outward);
}

void cssPlayer::vUpdatePatrolRadius() {
    stcAIState* ai = prAIState.get();
    if (!ai || !prPersonality) return;
    // Nothing below changes a body: the support units are summed once.
    SupportSumsHold hold(*this);
    const float e = fWorldExtent();
    ai->fPatrolRadius = e * prPersonality->fStartPatrolFactor;
    std::vector<cssBodyTransform*> local;
    for (cssBodyTransform* b : rAIWalk(&stcAIState::TickValues::patrolBases, prBases, local))
        if (bLivingBody(b) && b->iTransformType == TRANSFORMTYPE_ASTEROID)
            ai->fPatrolRadius += e * prPersonality->fBasePatrolFactor;

    const int free = iGetFreeSupportUnits();
    if (free < 6) {
        const bool manpowerLeft = bAnyResearchLeft(prResearchTree, [](const cssResearchNode* item) {
            return item->afBonus[kBonusAddsManpower] != 0.0f;
        });
        if (!manpowerLeft) {
            ai->fPatrolRadius = e;
            return;
        }
    }
    std::vector<cssBodyTransform*>& world = ai->tick.world;
    vTakeWorld(world);
    for (cssBodyTransform* b : world)
        if (bLivingBody(b) && b->iGetAsteroidState() == cssAsteroid::RESOURCES) return;
    const int cap = iGetSupportCapacity();
    if (cap != 0) ai->fPatrolRadius += static_cast<float>(cap - free) / static_cast<float>(cap) * e;
}

// --- Manpower re-planning ------------------------------------------------------------------------

void cssPlayer::vAIReplanManpower() {
    stcAIState* ai = prAIState.get();
    if (!ai || !bCanBuild || !prPersonality) return;
    if (ai->iEvaluateManpower > 0) {
        --ai->iEvaluateManpower;
        return;
    }
    ai->iEvaluateManpower = kManpowerReplanTicks;
    std::copy(&prPersonality->aiManPlan[0][0], &prPersonality->aiManPlan[0][0] + 4 * kManPlanEntries,
              &ai->aiWantedUnits[0][0]);

    // What the player can still use spies, research and cargo ships for.
    bool spyableEnemy = false;
    for (int i = 0; i < iNumPlayers; ++i) {
        const cssPlayer* other = aprPlayers[i];
        if (other && other != this && other->iTeamId != iTeamId && other->bIsSpyable) spyableEnemy = true;
    }
    const bool researchLeft = bAnyResearchLeft(
        prResearchTree, [](const cssResearchNode* item) { return item->COST_RESEARCH != 0.0f; });
    bool asteroidsToMine = false;
    std::vector<cssBodyTransform*>& world = ai->tick.world;
    Players_Services().vGetWorldBodies(world);
    for (cssBodyTransform* b : world) {
        if (!b || b->bDestroyed || b->iTransformType != TRANSFORMTYPE_ASTEROID) continue;
        const int kind = b->iGetAsteroidState();
        if (kind == cssAsteroid::RESOURCES || (kind == cssAsteroid::MINE && b->iTeamId == iTeamId))
            asteroidsToMine = true;
    }

    cssUnitType* prospective[kDesignListCapacity];
    const int nProspective =
        bCanBuild ? iListProspectiveDesigns(prospective, kDesignListCapacity, 0, -1) : 0;
    auto isProspective = [&](const cssUnitType* t) {
        if (g_PlayerSettings.bOverrideResearchTree) return true;
        return std::find(prospective, prospective + nProspective, t) != prospective + nProspective;
    };
    const int race = iRaceId;

    for (int level = 0; level < kManpowerLevels; ++level) {
        int* wanted = ai->aiWantedUnits[level];
        int freed = 0;
        if (!spyableEnemy) {
            freed += wanted[kPlanSpyEntry];
            wanted[kPlanSpyEntry] = 0;
        }
        if (!researchLeft) {
            freed += wanted[kPlanResearchEntry];
            wanted[kPlanResearchEntry] = 0;
        }
        int highestProspective = -1;
        for (cssNode* n = pGetUnitTypeList(race); n; n = n->pNext) {
            auto* design = static_cast<cssUnitType*>(n->pData);
            if (!design || !design->pFrame || !design->iBeBuilt) continue;
            const int t = design->pFrame->iSpecType;
            if (t <= 48 || t > 97) continue;
            int& entry = wanted[t - kManPlanFirstType];
            const bool economy = t == 52 || t == 53 || t == 57 || t == 58 || t == 59;
            if (!asteroidsToMine && economy) {
                freed += design->iSU * entry;
                entry = 0;
            } else if ((bCanBuild && isProspective(design) && !design->pHero) ||
                       g_PlayerSettings.bOverrideResearchTree) {
                highestProspective = std::max(highestProspective, t);
            } else if (!design->pHero && design->pFrame->iSpecialKind == 0) {
                freed += design->iSU * entry;
                entry = 0;
            }
        }
        freed += wanted[kPlanSpareEntry];
        if (level == 3) {
            const int extra = iGetSupportCapacity() - 200 - wanted[kPlanResearchEntry] - wanted[kPlanSpyEntry];
            if (extra > 0) freed += extra;
        }
        if (freed == 0) continue;

        int upper = -1;
        for (int t = 97; t >= 72 && upper < 0; --t)
            if (wanted[t - kManPlanFirstType] != 0) upper = t;
        if (upper < 0) upper = highestProspective;

        // Spend what was freed on the best-valued combat designs that fit,
        // one draw among the best three at a time. Designs that take no
        // manpower are left out: they would never use any of it up.
        while (freed > 0) {
            cssUnitType* kept[3] = {};
            float keptValue[3] = {};
            int nKept = 0;
            for (cssNode* n = pGetUnitTypeList(race); n; n = n->pNext) {
                auto* design = static_cast<cssUnitType*>(n->pData);
                if (!design || design->pHero || !design->pFrame) continue;
                const int t = design->pFrame->iSpecType;
                if (t < 75 || t > upper || !bCanBuild || !isProspective(design)) continue;
                if (design->iSU <= 0 || design->iSU > freed) continue;
                const float value = fAIDesignValue(design);
                int at = nKept;
                for (int k = 0; k < nKept; ++k)
                    if (value > keptValue[k]) {
                        at = k;
                        break;
                    }
                if (at >= 3) continue;
                for (int k = std::min(nKept, 2); k > at; --k) {
                    kept[k] = kept[k - 1];
                    keptValue[k] = keptValue[k - 1];
                }
                kept[at] = design;
                keptValue[at] = value;
                nKept = std::min(nKept + 1, 3);
            }
            if (nKept == 0) break;
            const int i = iGetRandomInt(0, std::min(nKept - 1, 2));
            ++wanted[kept[i]->pFrame->iSpecType - kManPlanFirstType];
            freed -= kept[i]->iSU;
        }
    }
}

int iAILowerSpendable(int spendable, float cost) { return iSaturatedInt(static_cast<float>(spendable) - cost); }

int cssPlayer::iAISpendable() {
    stcAIState* ai = prAIState.get();
    if (!ai) return 0;
    stcAIState::TickValues& tv = ai->tick;
    int spendable = iSaturatedInt(fGetAvailableResources());
    vTakeWorld(tv.world);
    for (cssBodyTransform* b : tv.world) {
        if (!bLivingBody(b) || !bFullyBuilt(b)) continue;
        const bool ownShip = b->iTransformType == TRANSFORMTYPE_SHIP && b->iOwner == iPlayerId;
        const bool teamBody = b->iTransformType != TRANSFORMTYPE_SHIP && b->iTeamId == iTeamId && b->iOwner >= 0;
        if (!ownShip && !teamBody) continue;
        cssBodyDoor* door = pTickDoor(b);
        if (!door) continue;
        for (BuildOrder& order : door->queue) {
            const cssUnitType* type = cssBuildQueue::pUnitTypeOf(order);
            if (!type) continue;
            const float spent = type->fTime > 0.0f ? order.fTime / type->fTime : 0.0f;
            spendable = iAILowerSpendable(spendable, type->fCost - type->fCost * spent);
        }
    }
    return spendable;
}

// --- The tick --------------------------------------------------------------------------------------

void cssPlayer::vAITick() {
    ProfileSectionScope section(kProfileAI);
    PlanningWatch& watch = qel::Installed<PlanningWatch>::get();
    watch.vBegin();
    const bool units = bAIPlan();
    watch.vEnd();
    if (units) vAIUnitsBehaviour();
}

bool cssPlayer::bAIPlan() {
    // 1. Nothing at all for a player out of the game, while this machine's
    //    fade holds the planning (never in a network game), or while the AI
    //    or the world is paused.
    if (iVictoryState != 0) return false;
    PlayerServices& services = Players_Services();
    if (g_Simulation.bPauseAiWidescreen && !services.bNetworkGame() && services.bIsFadeActive()) return false;
    if (g_BodySettings.bOverrideAi || g_Settings.bPause || g_Settings.bScenarioEditorPause) return false;

    // 2. The working record of a computer player.
    if (!prAIState && bIsAI) prAIState = std::make_unique<stcAIState>();
    // The steps share their snapshots of the players' lists (taken again
    // whenever a list changes).
    AIPlanWalksHold walks;
    stcAIState* ai = prAIState.get();
    if (ai) ai->tick.vMakeRoom(prBodyTransforms.size());

    // 3. Manpower and formations.
    vAIReplanManpower();
    vAIRegroupFormations();

    // 4. Group sizes to draw, in the order main force, strike, artillery,
    //    guard, patrol, saboteur.
    if (ai && prPersonality) {
        const AIPersonality& p = *prPersonality;
        const struct {
            int entry, low, high;
        } draws[] = {
            {kGroupMainForce, p.iMainForceMin, p.iMainForceMax}, {kGroupStrike, p.iStrikeMin, p.iStrikeMax},
            {kGroupArtil, p.iArtilMin, p.iArtilMax},             {kGroupGuard, p.iGuardMin, p.iGuardMax},
            {kGroupPatrol, p.iPatrolMin, p.iPatrolMax},          {kGroupSaboteur, p.iSaboteurMin, p.iSaboteurMax},
        };
        for (const auto& d : draws)
            if (ai->aiGroupSize[d.entry] == 0) ai->aiGroupSize[d.entry] = iGetRandomInt(d.low, d.high);
    }
    if (ai) {
        --ai->iDestructionProbeTime;
        std::fill(std::begin(ai->aiShipCounters), std::end(ai->aiShipCounters), 0);
    }

    // 5. A human player: only the bodies that carry an AI order behave
    //    (vAIUnitsBehaviour).
    if (!bIsAI || !ai) return true;
    stcAIState::TickValues& tv = ai->tick;

    // 6. The re-evaluation count and the patrol radius. The world's bodies
    //    are taken once for it and the spending (step 9).
    std::optional<WorldHold> world(std::in_place, tv.world);
    ++ai->iReevaluateStage;
    vUpdatePatrolRadius();

    // 7. A destroyed main-force leader hands over to the nearest armed
    //    attack ship near where it was.
    prShips.vSnapshotInto(tv.ships);
    if (cssBodyTransform* old = ai->prMainForceLeader.pGet(); old && old->bDestroyed) {
        cssBodyTransform* next = nullptr;
        float best = 10000000.0f;
        for (cssBodyTransform* s : tv.ships) {
            const stcAIOrder* order = pTickOrder(s);
            if (!bLivingBody(s) || !order || order->iTypeBuilt != kRoleAttack || !bAIArmed(s)) continue;
            const float d2 = SquareMagnitude(s->TranslationVector - old->TranslationVector);
            if (d2 < best) {
                best = d2;
                next = s;
            }
        }
        ai->prMainForceLeader.vSet(next);
    }

    // 8. The enemies' unit mix.
    for (int slot = 0; slot < 8; ++slot) {
        std::fill(std::begin(ai->aiEnemyUnits[slot]), std::end(ai->aiEnemyUnits[slot]), 0);
        const cssPlayer* other = slot < iNumPlayers ? aprPlayers[slot] : nullptr;
        if (!other || other->iTeamId == iTeamId) continue;
        for (cssBodyTransform* s : rAIPlanWalk(other->prShips, tv.walk)) {
            if (!bLivingBody(s)) continue;
            const int t = s->iGetUnitType() - kAIEnemyFirstType;
            if (t >= 0 && t < kAIEnemyTypes) ++ai->aiEnemyUnits[slot][t];
        }
    }

    // 9. What may be spent.
    tv.iSpendable = iAISpendable();
    world.reset();
    const auto spendable = [&tv] { return static_cast<float>(tv.iSpendable); };
    const auto spend = [&tv](float cost) { tv.iSpendable = iAILowerSpendable(tv.iSpendable, cost); };

    // 10. Adopt the ships and measure the fleet.
    std::fill(std::begin(tv.aiRoleCounters), std::end(tv.aiRoleCounters), 0);
    ai->iFleetStrength = 0;
    for (cssBodyTransform* s : tv.ships) {
        if (!bLivingBody(s) || s->iOwner != iPlayerId || !bAdopts(s)) continue;
        stcAIOrder& order = *s->pComputer->pAIOrder;
        const bool special = cssBodyTransform::bIsInSpecialFormation(s);
        if (order.iTypeBuilt == kRoleNone) {
            if (!cssBodyTransform::bIsFree(s)) {
                order.iTypeBuilt = kRoleAttack;
            } else if (s->iGetUnitType() == 89) {
                s->pComputer->iDoctrine = 1;
                order.iAction = kAIMiningSupport;
                order.iTypeBuilt = kRolePatrol;
            } else if (!special) {
                s->pComputer->iDoctrine = 1;
                order.iAction = kAIMainForce;
                order.iTypeBuilt = kRoleAttack;
                if (!ai->prMainForceLeader.pGet() && bAIArmed(s)) ai->prMainForceLeader.vSet(s);
            }
        }
        if (!special) {
            ai->iFleetStrength += iAICombatValue(s);
            CountAIRoles(s, tv.aiRoleCounters);
        }
    }
    // 11. The same for the formations.
    prFormations.vSnapshotInto(tv.formations);
    for (cssBodyTransform* f : tv.formations) {
        if (!bLivingBody(f) || f->iOwner != iPlayerId || !bAdopts(f)) continue;
        stcAIOrder& order = *f->pComputer->pAIOrder;
        const bool special = cssBodyTransform::bIsInSpecialFormation(f);
        if (order.iAction == kAINone && f->iGetFormationUsageType() == 3) {
            if (!cssBodyTransform::bIsFree(f)) {
                order.iTypeBuilt = kRoleAttack;
                const cssMission* head = f->pGetMission(0);
                if (head && head->iType == MISSION_HIDE) order.iAction = kAIHide;
            } else {
                f->pComputer->iDoctrine = 1;
                order.iAction = kAIMainForce;
                order.iTypeBuilt = kRoleAttack;
                cssBodyTransform* first = f->pGetMemberAt(0);
                if (!ai->prMainForceLeader.pGet() && first && bAIArmed(first))
                    ai->prMainForceLeader.vSet(first);
            }
        }
        if (!special) {
            ai->iFleetStrength += iAICombatValue(f);
            CountAIRoles(f, tv.aiRoleCounters);
        }
    }

    // 12. Units and build orders by unit type.
    std::fill(std::begin(tv.aiTypeCount), std::end(tv.aiTypeCount), 0);
    tv.aiTypeCount[0] = prShips.iCount();
    auto countOrders = [&](cssBodyTransform* b) {
        cssBodyDoor* door = pTickDoor(b);
        if (!door) return;
        for (BuildOrder& order : door->queue) {
            const int slot = iTypeSlot(iAIDesignTypeId(cssBuildQueue::pUnitTypeOf(order)));
            if (slot >= 0) ++tv.aiTypeCount[slot];
            CountQueuedRoles(order, tv.aiRoleCounters);
        }
    };
    for (cssBodyTransform* s : tv.ships) {
        if (!bLivingBody(s)) continue;
        const int slot = iTypeSlot(s->iGetUnitType());
        if (slot >= 0) ++tv.aiTypeCount[slot];
        countOrders(s);
    }
    prSatellites.vSnapshotInto(tv.satellites);
    for (cssBodyTransform* b : tv.satellites)
        if (bLivingBody(b)) countOrders(b);
    prBases.vSnapshotInto(tv.bases);
    for (cssBodyTransform* b : tv.bases)
        if (bLivingBody(b)) countOrders(b);
    services.vGetOpenPortals(*this, tv.walk);
    for (cssBodyTransform* b : tv.walk)
        if (bLivingBody(b)) countOrders(b);

    // 13. The role shares.
    for (int k = 0; k < 7; ++k)
        ai->afRoleShare[k] = tv.aiRoleCounters[0] == 0 ? 0.0f
                                                       : static_cast<float>(tv.aiRoleCounters[k + 1]) /
                                                             static_cast<float>(tv.aiRoleCounters[0]);

    // 14. Sightings and threats, artillery, taunts, the main force.
    vAISightingsTick(prThreatUnitType);
    vAIDeployArtillery();
    vAITaunt();
    vAIMainForceAttack();

    // 15. One research unit for this tick when the support units allow.
    {
        SupportSumsHold hold(*this);
        const int sum = iGetFreeSupportUnits() + iResearchUnits;
        iResearchUnits = std::min(sum >= 1 ? 1 : std::max(sum, 0), iGetMaxResearchUnits());
    }

    // 16. Upgrades.
    const float upgrade = fAIUpgradeSelection(spendable(), tv.aiTypeCount);

    // 17. The builder ship near the key body.
    cssUnitType* designs[kDesignListCapacity] = {};
    if (bCanBuild) {
        iListBuildableDesigns(designs, kDesignListCapacity, 0, -1);
        cssBodyTransform* key = prKeyBody.pGet();
        cssBodyTransform* builder = Players_prFindOwnBuilderShip(key, iPlayerId);
        if (bLivingBody(builder) && bFullyBuilt(builder)) {
            cssBodyDoor* door = pTickDoor(builder);
            if (!door || door->queue.empty()) spend(fAIHeroBuild(builder, spendable()));
            if (!door || door->queue.empty())
                spend(fAICombatBuild(designs, builder, spendable(), tv.aiTypeCount));
            vAIFormGroups(builder);
        }
    }

    // 18. In a game of type 1 the open portals build too.
    if (services.iScenarioGameType() == 1) {
        services.vGetOpenPortals(*this, tv.walk);
        for (cssBodyTransform* portal : tv.walk) {
            if (!bLivingBody(portal)) continue;
            cssBodyDoor* door = pTickDoor(portal);
            auto idle = [&] { return !door || door->queue.empty(); };
            if (idle()) spend(fAIHeroBuild(portal, spendable()));
            if (idle()) spend(fAIEconomyBuild(designs, portal, spendable(), tv.aiTypeCount));
            if (idle()) spend(fAISupportBuild(designs, portal, spendable(), tv.aiTypeCount));
            if (idle()) spend(fAICombatBuild(designs, portal, spendable(), tv.aiTypeCount));
            vAIFormGroups(portal);
        }
    }

    // 19. Every builder in turn, from the one after the current body, once
    //    round: the rotation stops at the first builder taken this tick, and
    //    never takes more builders than the player has bodies.
    cssBodyTransform* firstBuilder = nullptr;
    const int maxBuilders = static_cast<int>(prBodyTransforms.size());
    for (int taken = 0; taken <= maxBuilders; ++taken) {
        cssBodyTransform* h = prNextHabitat();
        if (!h || h == firstBuilder) break;
        if (!firstBuilder) firstBuilder = h;
        D3DVECTOR inside = h->TranslationVector;
        const bool inWorld = !AIServices().bClampToWorldBounds(inside);
        const D3DVECTOR& main = ai->rMainForceLocation[3];
        const bool noGatherPoint = main.x == 0.0f && main.y == 0.0f && main.z == 0.0f;
        if (inWorld && ((noGatherPoint && services.iUpdateTick() < 100) || ai->iReevaluateStage > 99)) {
            ai->iReevaluateStage = 0;
            vAIComputeGatherPoints(h);
        }
        cssBodyDoor* door = pTickDoor(h);
        auto room = [&] { return door && static_cast<int>(door->queue.size()) < cssBuildQueue::iBerths(door); };
        if (room()) spend(fAIHeroBuild(h, spendable()));
        if (room()) spend(fAIEconomyBuild(designs, h, spendable(), tv.aiTypeCount));
        if (room()) spend(fAISupportBuild(designs, h, spendable(), tv.aiTypeCount));
        if (room()) spend(fAICombatBuild(designs, h, spendable(), tv.aiTypeCount));
        if (room()) spend(fAISatelliteBuild(designs, h, spendable()));
        vAIFormGroups(h);
        vSetCurrentBody(h);
    }

    // 20. Research, unless an upgrade waits for money.
    if (upgrade >= 0.0f) vAIResearch(spendable());

    // 21. The other teams' ships forget what they kept about this player.
    for (int i = 0; i < iNumPlayers; ++i) {
        cssPlayer* other = aprPlayers[i];
        if (!other || other->iTeamId == iTeamId || iPlayerId < 0 || iPlayerId >= 8) continue;
        for (cssBodyTransform* s : rAIPlanWalk(other->prShips, tv.walk))
            if (bLivingBody(s) && s->pComputer) s->pComputer->aiIsAttacked[iPlayerId] = 0;
    }

    // 22. Research and spies; they and the counters below change no body:
    //     the support units are summed once for both.
    SupportSumsHold support(*this);
    vAISetResearchAndSpies();

    // 23. The counters the units read.
    {
        const int level = iAIManpowerLevel();
        ai->aiShipCounters[1] = tv.aiTypeCount[53 - kManPlanFirstType];
        ai->aiShipCounters[2] = tv.aiTypeCount[57 - kManPlanFirstType];
        ai->aiShipCounters[3] = tv.aiTypeCount[58 - kManPlanFirstType];
        ai->aiShipCounters[4] = ai->aiWantedUnits[level][57 - kManPlanFirstType] +
                                ai->aiWantedUnits[level][58 - kManPlanFirstType] +
                                ai->aiWantedUnits[level][59 - kManPlanFirstType];
    }

    return true;
}

void cssPlayer::vAIUnitsBehaviour() {
    stcAIState* ai = prAIState.get();
    // A human player: only the bodies that carry an AI order behave.
    if (!bIsAI || !ai) {
        std::vector<cssBodyTransform*>& bodies = s_HumanTickWalk;
        prFormations.vSnapshotInto(bodies);
        for (cssBodyTransform* b : bodies)
            if (pTickOrder(b)) vRunUnitBehaviour(b);
        prShips.vSnapshotInto(bodies);
        for (cssBodyTransform* b : bodies)
            if (pTickOrder(b)) vRunUnitBehaviour(b);
        return;
    }
    // 24. The units' own behaviour: formations, ships, satellites.
    std::vector<cssBodyTransform*>& walk = ai->tick.walk;
    prFormations.vSnapshotInto(walk);
    for (cssBodyTransform* b : walk) vRunUnitBehaviour(b);
    prShips.vSnapshotInto(walk);
    for (cssBodyTransform* b : walk) vRunUnitBehaviour(b);
    prSatellites.vSnapshotInto(walk);
    for (cssBodyTransform* b : walk) vRunUnitBehaviour(b);
}

// The world's step: every player's planning, in table order. The slot and
// the count are read again before each player.
void Players_vRunAITicks() {
    for (int i = 0; i < 8 && i < iNumPlayers; ++i)
        if (cssPlayer* p = aprPlayers[i]) p->vAITick();
}
