// The computer player's build decisions: growing mines and bases and
// replacing a lost builder ship, the hero, economy, support, combat and
// platform builds at a builder, and the choices behind the combat build
// (the design, the destruction probe, the build role, the worth of a design
// against the enemies' mix).
#include <algorithm>
#include <vector>

#include "game/bodies/aireactions.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/body.h"
#include "game/bodies/buildqueue.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/doors.h"
#include "game/foundation/list.h"
#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/random.h"
#include "game/foundation/saturate.h"
#include "game/players/nearestbase.h"
#include "game/players/personality.h"
#include "game/players/aitick.h"
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/shell/config/game_options.h"
#include "game/shell/config/settings.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"

namespace {

constexpr int kProfileUpgradeSelection = 61;  // "Upgrade Sel." under "AI"
constexpr int kProfileCombatBuild = 64;       // "Combat Build"
constexpr int kProfileSatelliteBuild = 65;    // "Satellite Build"
constexpr int kBuildPlannedTypes = 49;        // unit type ids 49..97
constexpr int kNoRole = -1;
constexpr int kFirstJobType = 75;
constexpr int kEnemyFirstType = 75;
constexpr int kEnemyTypes = 22;               // unit type ids 75..96
constexpr int kProbeTerms = 12;               // the cap of each term of the probe decision
constexpr float kProbeReserve = 1000.0f;
constexpr int kSupportBuildMinimum = 15;      // ships counted before a builder is built
constexpr float kRichMine = 1000.0f;
// Indexed by role minus one, so the order must match the enum below. kNoRole has no entry and has
// to be ruled out before the lookup.
constexpr const char* kRoleNames[] = {"PATROL", "GUARD", "ATTACK", "SABOTEUR", "STRIKE", "ARTIL", "TAUNT"};

// Build roles.
enum { ROLE_PATROL = 1, ROLE_GUARD, ROLE_ATTACK, ROLE_SABOTEUR, ROLE_STRIKE, ROLE_ARTIL, ROLE_TAUNT };

// Gives -1 for a null design or one without a frame, so callers can compare the class without
// checking first.
int iBuildClassOf(const cssUnitType* design) { return design && design->pFrame ? design->pFrame->iType : -1; }

bool bBuilderShip(const cssBodyTransform* b) {
    const int t = b ? b->iGetUnitType() : -1;
    return t >= SHIPYARD && t <= SHIPYARD3;
}

bool bBuildHasDoor(cssBodyTransform* b) {
    const cssBody* body = b ? b->pBodyOrNull() : nullptr;
    return body && body->pDoor;
}

// A builder of these steps: a portal, or a body with a door of a unit type
// from 32 outside the cargo and mining types (37..40) and the units (44..87).
bool bQualifiesAsBuilder(cssBodyTransform* b) {
    if (!b) return false;
    // Portals pass before the type and door tests, which apply only to other builders.
    if (b->iTransformType == TRANSFORMTYPE_PORTAL) return true;
    const int t = b->iGetUnitType();
    return t >= SPACEPORT && !(t >= MINING_FACILITY && t <= MINING_PLANT) && !(t >= ESCAPE_POD && t <= HEAVY_FIGHTER3) &&
           bBuildHasDoor(b);
}

bool bBuilderCanBuild(cssBodyTransform* builder, const cssUnitType* design, int player) {
    return cssBodySystems::bCanBuild(builder, design, player);
}

// Queues the design at the builder for the player with the role.
void vQueueBuild(cssBodyTransform* builder, const cssUnitType* design, int player, int role) {
    // The builder must not be null here. The order goes into the queue of its door; without a body
    // or door nothing is queued, and the caller is not told.
    cssBody* body = builder->pBodyOrNull();
    if (body && body->pDoor) cssBuildQueue::vAddToBuildQueue(body->pDoor, design, player, role);
}

void vCountBuilt(int* typeCount, const cssUnitType* design) {
    // Counting at the moment of queueing lets later choices that use the same table see the order
    // as if the ship existed. Types outside the plan and a missing table are passed over.
    const int i = iAIDesignTypeId(design) - kManPlanFirstType;
    if (typeCount && i >= 0 && i < kBuildPlannedTypes) ++typeCount[i];
}

// The first weapon of type 4 (torpedo) or 2 (missile) of a design, as that
// type; -1 when it has neither.
int iFirstMissileWeapon(const cssUnitType* design) {
    // The slot order decides, not the stronger weapon: a missile in the first slot and a torpedo
    // in the second is reported as a missile.
    for (const cssWeaponSlot& slot : design->aWeaponSlots) {
        if (!slot.pWeapon) continue;
        if (slot.pWeapon->iType == WEAPON_TORPEDO || slot.pWeapon->iType == WEAPON_MISSILE) return slot.pWeapon->iType;
    }
    return -1;
}

bool bHasMissileCapacity(const cssUnitType* design) { return design->pFrame && design->pFrame->iMissiles > 0; }

// The designs of a race in list order (the catalogue's node list).
template <class Visit>
void vForRaceDesigns(int race, Visit visit) {
    // The visitor cannot stop the walk, which is why callers that want a single match keep a flag
    // of their own.
    for (cssNode* n = pGetUnitTypeList(race); n; n = n->pNext)
        if (auto* t = static_cast<cssUnitType*>(n->pData)) visit(t);
}

}  // namespace

// --- Choices ----------------------------------------------------------------------------------

float cssPlayer::fAIDesignValue(const cssUnitType* design) {
    const stcAIState* ai = prAIState.get();
    const int T = iAIDesignTypeId(design);
    if (!ai || T < 0) return 1.0f;
    // Sorts the counted enemy units into four groups: without missile capacity, light missile
    // carriers, torpedo carriers together with missile carriers from HEAVY_FIGHTER up, and
    // everything from LIGHT_CARRIER up. The design's worth is then a weighted sum of the groups'
    // shares, with weights picked by its type.
    float g1 = 0.0f, g2 = 0.0f, g3 = 0.0f, g4 = 0.0f;
    for (int slot = 0; slot < kMaxPlayers; ++slot) {
        const cssPlayer* enemy = slot < iNumPlayers ? aprPlayers[slot] : nullptr;
        for (int k = 0; k < kEnemyTypes; ++k) {
            const int t = kEnemyFirstType + k;
            const int c = ai->aiEnemyUnits[slot][k];
            if (c == 0) continue;
            // These units are grouped by type alone, so they count even when the slot has no
            // player. The lighter ones need the enemy's race to look up how their designs are
            // armed.
            if (t >= LIGHT_CARRIER) {
                g4 += static_cast<float>(c);
                continue;
            }
            if (!enemy) continue;
            bool done = false;
            vForRaceDesigns(enemy->iRaceId, [&](const cssUnitType* d) {
                if (done || iAIDesignTypeId(d) != t) return;
                if (!bHasMissileCapacity(d)) {
                    g1 += static_cast<float>(c);
                    done = true;
                    return;
                }
                const int w = iFirstMissileWeapon(d);
                if (w == WEAPON_TORPEDO || (w == WEAPON_MISSILE && t >= HEAVY_FIGHTER))
                    g3 += static_cast<float>(c);
                else if (w == WEAPON_MISSILE)
                    g2 += static_cast<float>(c);
            });
        }
    }
    // Empty groups are set to 1, so the sum is never zero and each group keeps a small share. The
    // last group is multiplied by five before its test, so when empty it also weighs 1 and not 5.
    if (g1 == 0.0f) g1 = 1.0f;
    if (g2 == 0.0f) g2 = 1.0f;
    if (g3 == 0.0f) g3 = 1.0f;
    g4 *= 5.0f;
    if (g4 == 0.0f) g4 = 1.0f;
    const float S = g1 + g2 + g3 + g4;
    // With 10 units without missiles and 2 carriers the groups are 10, 1, 1 and 10, so a and d are
    // 10/22 and b and c are 1/22. A design of type 75 then scores about 0.13, and one of type 85
    // with missiles about 1.36.
    const float a = g1 / S, b = g2 / S, c = g3 / S, d = g4 / S;
    const bool missiles = bHasMissileCapacity(design);
    if (T >= 75 && T <= 77) return 0.1f * d + 0.5f * c + 0.3f * b + 0.1f * a;
    if (T >= 78 && T <= 80)
        return missiles ? 1.2f * d + 1.8f * c + 1.6f * b + 1.6f * a : 0.2f * d + 1.4f * c + 0.1f * b + 0.5f * a;
    if (T >= 81 && T <= 84) {
        if (!missiles) return d + 1.6f * c + 1.4f * b + 1.4f * a;
        // For these types the worth of a missile design is added up over the race's own missile
        // designs of the same type, so it depends on the whole catalogue and not just on the
        // design passed in.
        float sum = 0.0f;
        vForRaceDesigns(iRaceId, [&](const cssUnitType* own) {
            if (iAIDesignTypeId(own) != T || !bHasMissileCapacity(own)) return;
            const int w = iFirstMissileWeapon(own);
            if (w == WEAPON_TORPEDO)
                sum += c + b + a + 1.6f * d;
            else if (w == WEAPON_MISSILE)
                sum += 2.0f * c + 1.8f * b + 1.8f * a + 1.4f * d;
        });
        return sum;
    }
    if (T >= 85 && T <= 87) return missiles ? 1.8f * d + c + b + a : 1.1f * d + 0.3f * c + b + 0.3f * a;
    if (T == 88 || (T >= 90 && T <= 97)) return 2.0f * d + 0.1f * c + 2.0f * b + 2.0f * a;
    // A neutral worth for types that no rule above covers, the same as without an AI state.
    return 1.0f;
}

// Compares the planned share of each role at the current manpower level with the share it has now,
// and takes the role that lags furthest behind, weighted by how well the design's type suits that
// job.
int cssPlayer::iAIChooseRole(const cssUnitType* design) {
    const int T = iAIDesignTypeId(design);
    // Cloaked ships below capital class go to strike whatever the plan says. The test comes before
    // the state is looked at, so it holds without an AI state too.
    if (design && design->pFrame && design->pFrame->iSpecialKind == FRAME_SPECIAL_CLOAK &&
        iBuildClassOf(design) != SHIP_CAPITAL)
        return ROLE_STRIKE;
    const stcAIState* ai = prAIState.get();
    const AIPersonality* p = prPersonality;
    const int row = T - kFirstJobType;
    // Attack is the answer whenever the plan cannot be consulted, including types without a row in
    // the job weights; the check also keeps the row index valid.
    if (!ai || !p || row < 0 || row >= kJobRows) return ROLE_ATTACK;
    const int L = iAIManpowerLevel();
    const float* J = p->afJobWeights[row];
    // The job column that weighs each role: patrol, guard, attack, saboteur,
    // strike, artillery, taunt.
    static constexpr int kRoleColumn[kBuildRoles] = {0, 1, 4, 4, 2, 3, 4};
    // A planned share of 0.3 against a present 0.1 with a job weight of 2 gives 0.4. A role
    // already over its plan gives a negative gap and is not chosen for it.
    auto gap = [&](int role) {
        const int k = role - 1;
        return (p->afRolePlan[k][L] - ai->afRoleShare[k]) * J[kRoleColumn[k]];
    };
    int best = ROLE_ATTACK;
    float bestGap = 0.0f;
    if (gap(ROLE_PATROL) > 0.0f) {
        best = ROLE_PATROL;
        bestGap = gap(ROLE_PATROL);
    }
    // Only a strictly larger gap replaces the best, so on equal gaps the role earlier in this
    // order wins. When no role lags behind, the answer stays attack.
    for (int role : {ROLE_GUARD, ROLE_ATTACK, ROLE_SABOTEUR, ROLE_STRIKE, ROLE_ARTIL, ROLE_TAUNT}) {
        const float g = gap(role);
        if (g > bestGap) {
            best = role;
            bestGap = g;
        }
    }
    return best;
}

namespace {
// Whether a unit type the plan covers is still wanted at the level: fewer
// counted than wanted. Types without a plan entry never are.
bool bStillWanted(const stcAIState& ai, int level, const int* typeCount, int type) {
    const int i = type - kManPlanFirstType;
    // Without a count table nothing is wanted, which leaves prAIChooseCombatDesign with the
    // destruction probe as its only possible pick.
    if (!typeCount || i < 0 || i >= kBuildPlannedTypes) return false;
    return typeCount[i] < ai.aiWantedUnits[level][i];
}
}  // namespace

cssUnitType* cssPlayer::prAIDestructionProbe(cssUnitType* probe, float spendable, cssUnitType* const* designs,
                                             const int* typeCount) {
    stcAIState* ai = prAIState.get();
    if (!ai || !probe || !designs) return nullptr;
    if (ai->iDestructionProbeTime > 0) return nullptr;
    // Rolls of 0 to 4 decline the probe. The draw comes after the waiting time is checked, so a
    // player who is still waiting uses up no random number.
    if (iGetRandomInt(0, 9, "prAIDestructionProbe", __LINE__) < 5) return nullptr;
    int listed = 0;
    while (designs[listed]) ++listed;
    // When the probe is the only design on the list, its bare cost is enough: neither the reserve
    // nor the score below applies.
    if (listed == 1 && designs[0] == probe && probe->fCost <= spendable) return probe;
    if (spendable < probe->fCost + kProbeReserve) return nullptr;
    const int L = iAIManpowerLevel();
    // Starts at the cap and loses one for each other design that is still wanted, down to zero:
    // the more the plan still lacks, the weaker the case for a probe.
    int k = kProbeTerms;
    for (int i = 0; i < listed && k > 0; ++i)
        if (designs[i] != probe && bStillWanted(*ai, L, typeCount, iAIDesignTypeId(designs[i]))) --k;
    // How many probes the money would buy, up to the cap. A cost of zero takes the cap directly,
    // which avoids the division.
    const float a = probe->fCost > 0.0f ? std::min(spendable / probe->fCost, static_cast<float>(kProbeTerms))
                                        : static_cast<float>(kProbeTerms);
    const int free = iGetFreeSupportUnits();
    // Support in use for each free unit, in whole numbers: a capacity of 100 with 20 free gives 80
    // / 20 = 4. With nothing free it takes the cap, which also keeps the divisor above zero.
    const int b = free <= 0 ? kProbeTerms : std::min((iGetSupportCapacity() - free) / free, kProbeTerms);
    const int factor = prPersonality ? prPersonality->iDestructionProbeFactor : 0;
    // With three other designs wanted k is 9; with b at 4 and 5000 to spend on a probe costing
    // 2000, a is 2.5. The score of 15.5 passes a factor of 15 but not one of 16.
    return static_cast<float>(k + b) + a > static_cast<float>(factor) ? probe : nullptr;
}

cssUnitType* cssPlayer::prAIChooseCombatDesign(cssUnitType* const* designs, cssBodyTransform* builder,
                                               float spendable, const int* typeCount) {
    stcAIState* ai = prAIState.get();
    if (!ai || !designs || !builder) return nullptr;
    const bool builderShip = bBuilderShip(builder);
    const bool mine = builder->iTransformType == TRANSFORMTYPE_ASTEROID &&
                      builder->iGetAsteroidState() == cssAsteroid::MINE;
    const int L = iAIManpowerLevel();
    cssUnitType* pick = nullptr;
    for (int i = 0; designs[i]; ++i) {
        cssUnitType* d = designs[i];
        if (!d->pFrame || !d->iBeBuilt || !d->bAvailable) continue;
        const int t = iAIDesignTypeId(d);
        const int cls = iBuildClassOf(d);
        // An accepted probe is returned at once, ahead of a pick already made from earlier
        // entries. Builder ships and mines do not build it.
        if (t == DESTRUCTION_PROBE) {
            if (builderShip || mine) continue;
            if (!prAIDestructionProbe(d, spendable, designs, typeCount)) continue;
            // The wait starts when the probe is chosen, before fAICombatBuild has compared cost
            // and support.
            ai->iDestructionProbeTime = prPersonality ? prPersonality->iDestructionProbeTime : 0;
            return d;
        }
        // Platforms and all types below them are left to the other build steps.
        if (t <= MISSILE_PLATFORM || !bBuilderCanBuild(builder, d, iPlayerId)) continue;
        if (builderShip && cls != SHIP_CAPITAL) continue;
        if (!bStillWanted(*ai, L, typeCount, t)) continue;
        // Capital ships come only from builder ships and portals; everything else comes from any
        // builder except a builder ship.
        const bool capitalBranch = (builderShip || builder->iTransformType == TRANSFORMTYPE_PORTAL) && cls == SHIP_CAPITAL;
        const bool otherBranch = !builderShip && cls != SHIP_CAPITAL;
        if (!capitalBranch && !otherBranch) continue;
        const int kind = d->pFrame->iSpecialKind;
        if (kind == FRAME_SPECIAL_NONE) {
            // Each later plain design overwrites the pick, even a cloaked or jumping one, so the
            // order of the list matters.
            pick = d;
        } else if ((kind == FRAME_SPECIAL_CLOAK || kind == FRAME_SPECIAL_JUMP) && d->fCost * 10.0f < spendable) {
            // A cloaked or jump design gets here only when ten times its cost is below the money:
            // at 400 it takes more than 4000. It replaces a plain pick or one of another type
            // outright; against a special pick of the same type a random draw decides.
            if (!pick || pick->pFrame->iSpecialKind == FRAME_SPECIAL_NONE || iAIDesignTypeId(pick) != t ||
                fGetRandomFloat(0.0f, 1.0f, "prAIChooseCombatDesign", __LINE__) < 0.5f)
                pick = d;
        }
    }
    return pick;
}

// --- Builds at a builder ----------------------------------------------------------------------

namespace {
// The player and its living teammates when the team shares its resources.
int iBuildTeamMembers(const cssPlayer& me) {
    // Starts at one for the player itself, so the padding in fAICombatBuild is applied at least
    // once. Teammates add to it only while resources are shared and their victory state is 0.
    int n = 1;
    if (!g_pGameOptions->flag_shared_ressources) return n;
    for (int i = 0; i < iNumPlayers && i < kMaxPlayers; ++i) {
        const cssPlayer* other = aprPlayers[i];
        if (other && other != &me && other->iTeamId == me.iTeamId && other->iVictoryState == 0) ++n;
    }
    return n;
}
}  // namespace

float cssPlayer::fAICombatBuild(cssUnitType* const* designs, cssBodyTransform* builder, float spendable,
                                int* typeCount) {
    ProfileSectionScope section(kProfileCombatBuild);
    if (!builder || !prPersonality) return 0.0f;
    // A player with no gather point yet places them around this builder, so
    // that what it builds gathers there and not at the world's middle.
    if (const stcAIState* ai = prAIState.get()) {
        const D3DVECTOR& main = ai->rMainForceLocation[3];
        if (main.x == 0.0f && main.y == 0.0f && main.z == 0.0f) vAIComputeGatherPoints(builder);
    }
    // Checked only after the gather points, so that they are placed even when there is no design
    // list.
    if (!designs) return 0.0f;
    if (builder->iTransformType != TRANSFORMTYPE_PORTAL && !bQualifiesAsBuilder(builder)) return 0.0f;
    cssUnitType* D = prAIChooseCombatDesign(designs, builder, spendable, typeCount);
    if (!D) return 0.0f;
    const int n = iBuildTeamMembers(*this);
    const int role = iAIDesignTypeId(D) == DESTRUCTION_PROBE ? kNoRole : iAIChooseRole(D);
    const int free = iGetFreeSupportUnits();
    // The padding is held back once per sharing team member: with three members, a padding of 500
    // and a cost of 800, more than 2300 must be there. Free support must exceed the need; an exact
    // fit is refused.
    if (!(spendable > static_cast<float>(n) * prPersonality->fCombatBuildPadding + D->fCost) || free <= D->iSU ||
        !D->bSecondBuild)
        return 0.0f;
    if (bBuilderShip(builder) && iBuildClassOf(D) != SHIP_CAPITAL) return 0.0f;
    if (qel::Installed<DebugSwitches>::get().print_on_ai_build) {
        const cssBody* b = builder->pBodyOrNull();
        PrintAIBuild("%s - %s in %s - %s at %d res: %d su: %d", acPlayerName, D->acName,
                     b ? b->name.c_str() : builder->acName, role >= 1 && role <= 7 ? kRoleNames[role - 1] : "",
                     Players_Services().iUpdateTick(), iSaturatedInt(spendable), free);
    }
    vQueueBuild(builder, D, iPlayerId, role);
    // Counted right after queueing, so the next builder handled with this table no longer sees the
    // ship as missing.
    vCountBuilt(typeCount, D);
    return D->fCost;
}

float cssPlayer::fAISatelliteBuild(cssUnitType* const* designs, cssBodyTransform* builder, float spendable) {
    ProfileSectionScope section(kProfileSatelliteBuild);
    // The door test also turns away a null builder, which the loop below reads from.
    if (!designs || !bBuildHasDoor(builder)) return 0.0f;
    cssUnitType* pick = nullptr;
    for (int i = 0; designs[i]; ++i) {
        cssUnitType* d = designs[i];
        const int t = iAIDesignTypeId(d);
        if (t < GUN_PLATFORM || t > MISSILE_PLATFORM) continue;
        // The highest platform type wins, and among designs of the same type the first in the
        // list.
        if (pick && t <= iAIDesignTypeId(pick)) continue;
        if (builder->pComputer) {
            // A builder with a computer needs room for the platform; the zero vector is taken as
            // no free spot.
            const D3DVECTOR spot = cssBodyTransform::rGetFreeSpot2(builder, true);
            if (spot.x == 0.0f && spot.y == 0.0f && spot.z == 0.0f) continue;
        }
        if (!g_BodyTuning.bOverrideBuildSize && !bBuilderCanBuild(builder, d, iPlayerId)) continue;
        pick = d;
    }
    // A platform may use less than a tenth of the money: one costing 300 needs more than 3000.
    if (!pick || !(pick->fCost * 10.0f < spendable) || iGetFreeSupportUnits() <= pick->iSU) return 0.0f;
    vQueueBuild(builder, pick, iPlayerId, kNoRole);
    return pick->fCost;
}

float cssPlayer::fAISupportBuild(cssUnitType* const* designs, cssBodyTransform* builder, float spendable,
                                 int* typeCount) {
    const stcAIState* ai = prAIState.get();
    if (!ai || !designs || !typeCount || !bQualifiesAsBuilder(builder)) return 0.0f;
    const int L = iAIManpowerLevel();
    // Neither helper checks its range, so they may be asked only about types the plan covers.
    auto wanted = [&](int t) { return ai->aiWantedUnits[L][t - kManPlanFirstType]; };
    auto counted = [&](int t) { return typeCount[t - kManPlanFirstType]; };
    const bool override = g_BodyTuning.bOverrideBuildSize != 0;
    cssUnitType *c1 = nullptr, *c2 = nullptr, *c3 = nullptr;
    // Both kinds of science vessel are weighed against their joint target, so a surplus of one can
    // cover a shortage of the other.
    const bool scienceWanted =
        counted(SCIENCE_VESSEL) + counted(ADVANCED_SCIENCE_VESSEL) < wanted(SCIENCE_VESSEL) + wanted(ADVANCED_SCIENCE_VESSEL);
    for (int i = 0; designs[i]; ++i) {
        cssUnitType* d = designs[i];
        const int t = iAIDesignTypeId(d);
        if ((t == SCIENCE_VESSEL || t == ADVANCED_SCIENCE_VESSEL) && scienceWanted &&
            (!c1 || t > iAIDesignTypeId(c1)))
            c1 = d;
        // The last troop transport in the list is kept, as is the last builder below, whereas the
        // science vessel is picked by highest type.
        if (bIsTroopTransport(t)) c2 = d;
        if (t == BUILDER) c3 = d;
    }
    // Chosen first, then dropped when this builder cannot build them: a lower
    // or earlier design never stands in for one it cannot build.
    if (!override)
        for (cssUnitType** c : {&c1, &c2, &c3})
            if (*c && !bBuilderCanBuild(builder, *c, iPlayerId)) *c = nullptr;
    const int free = iGetFreeSupportUnits();
    auto affordable = [&](const cssUnitType* d) { return d->fCost < spendable && free > d->iSU; };
    float spent = 0.0f;
    auto queue = [&](const cssUnitType* d) {
        vQueueBuild(builder, d, iPlayerId, kNoRole);
        vCountBuilt(typeCount, d);
        spent += d->fCost;
    };
    if (c1 && counted(SCIENCE_VESSEL) < wanted(SCIENCE_VESSEL) && affordable(c1)) queue(c1);
    if (c2 && counted(iAIDesignTypeId(c2)) < wanted(iAIDesignTypeId(c2)) && affordable(c2)) queue(c2);
    if (c3 && counted(BUILDER) < wanted(BUILDER) && typeCount[0] > kSupportBuildMinimum && affordable(c3)) queue(c3);
    return spent;
}

float cssPlayer::fAIEconomyBuild(cssUnitType* const* designs, cssBodyTransform* builder, float spendable,
                                 int* typeCount) {
    const stcAIState* ai = prAIState.get();
    if (!ai || !designs || !typeCount || !bQualifiesAsBuilder(builder)) return 0.0f;
    const int L = iAIManpowerLevel();
    int cargoCount = 0, cargoWanted = 0;
    // The three cargo types share one count and one target, so a ship of any of them fills the
    // need.
    for (int t = CARGO1; t <= CARGO3; ++t) {
        cargoCount += typeCount[t - kManPlanFirstType];
        cargoWanted += ai->aiWantedUnits[L][t - kManPlanFirstType];
    }
    cssUnitType *A = nullptr, *B = nullptr;
    for (int i = 0; designs[i]; ++i) {
        cssUnitType* d = designs[i];
        if (!d->pFrame || !d->iBeBuilt) continue;
        const int t = iAIDesignTypeId(d);
        if (t == CONTAINER) A = d;
        // Takes the highest cargo type on offer, and none at all once the joint target is met.
        if (t >= CARGO1 && t <= CARGO3 && cargoCount < cargoWanted && (!B || t > iAIDesignTypeId(B))) B = d;
    }
    std::vector<cssBodyTransform*> localBases, localWalk;
    const std::vector<cssBodyTransform*>& bases = rAIWalk(&stcAIState::TickValues::buildBases, prBases, localBases);
    if (!g_BodyTuning.bOverrideBuildSize) {
        if (A) {
            bool ownsMine = false;
            for (cssBodyTransform* b : bases)
                if (bLivingBody(b) && b->iOwner == iPlayerId && b->iGetAsteroidState() == cssAsteroid::MINE) ownsMine = true;
            // A container needs an asteroid with resources inside the play area. A player without
            // a mine accepts any such asteroid; with a mine already, the team must also have
            // detected it.
            bool field = false;
            for (cssAsteroid* rock : cssAsteroid::AsteroidList()) {
                if (!bLivingBody(rock) || rock->iGetAsteroidState() != cssAsteroid::RESOURCES) continue;
                if (!AIServices().bIsInPlayArea(rock->TranslationVector)) continue;
                if (ownsMine && !(iTeamId >= 0 && rock->iGetDetection(iTeamId) != 0)) continue;
                field = true;
                break;
            }
            if (!field || !bBuilderCanBuild(builder, A, iPlayerId)) A = nullptr;
        }
        if (B && !bBuilderCanBuild(builder, B, iPlayerId)) B = nullptr;
    }
    // The containers: ships of the type and the orders for it.
    int containers = 0;
    // Orders still waiting in a queue count like finished ships; otherwise each builder would
    // order another container until the first one is done.
    auto countOrders = [&](cssBodyTransform* b) {
        const cssBody* body = b->pBodyOrNull();
        if (!body || !body->pDoor) return;
        for (BuildOrder& order : body->pDoor->queue)
            if (iAIDesignTypeId(cssBuildQueue::pUnitTypeOf(order)) == CONTAINER) ++containers;
    };
    for (cssBodyTransform* s : rAIWalk(&stcAIState::TickValues::buildWalk, prShips, localWalk)) {
        if (!bLivingBody(s)) continue;
        if (s->iGetUnitType() == CONTAINER) ++containers;
        countOrders(s);
    }
    for (cssBodyTransform* s : rAIWalk(&stcAIState::TickValues::buildWalk, prSatellites, localWalk))
        if (bLivingBody(s)) countOrders(s);
    for (cssBodyTransform* b : bases)
        if (bLivingBody(b) && b->iOwner == iPlayerId) countOrders(b);
    std::vector<cssBodyTransform*> localPortals;
    std::vector<cssBodyTransform*>& portals = prAIState ? prAIState->tick.buildPortals : localPortals;
    Players_Services().vGetOpenPortals(*this, portals);
    for (cssBodyTransform* p : portals)
        if (bLivingBody(p)) countOrders(p);
    int richMines = 0;
    // The bases can hold other bodies than asteroids, hence the cast. Only mines with more than
    // 1000 resources left justify another cargo ship.
    for (cssBodyTransform* b : bases) {
        const auto* rock = dynamic_cast<const cssAsteroid*>(b);
        if (bLivingBody(b) && rock && b->iOwner == iPlayerId && rock->iGetAsteroidState() == cssAsteroid::MINE &&
            rock->fResources() > kRichMine)
            ++richMines;
    }
    const int free = iGetFreeSupportUnits();
    // The container goes before the cargo ship: while none exists or is on order and one can be
    // built, the function returns here and the cargo branch is not reached.
    if (containers == 0 && A) {
        // Kept back even when it cannot be afforded yet.
        if (A->fCost < spendable && free > A->iSU) vQueueBuild(builder, A, iPlayerId, kNoRole);
        return A->fCost;
    }
    if (richMines > 0 && B && B->fCost < spendable && free > B->iSU) {
        vQueueBuild(builder, B, iPlayerId, kNoRole);
        vCountBuilt(typeCount, B);
        return B->fCost;
    }
    return 0.0f;
}

float cssPlayer::fAIHeroBuild(cssBodyTransform* builder, float spendable) {
    if (!bQualifiesAsBuilder(builder)) return 0.0f;
    cssUnitType* found = nullptr;
    cssHero* offer = nullptr;
    vForRaceDesigns(iRaceId, [&](cssUnitType* d) {
        // The first design that passes all tests is kept; the flag makes the rest of the walk do
        // nothing.
        if (found || !d->pHero) return;
        cssHero* hero = prFindHero(d->pHero->iHeroId);
        if (!hero || hero->iIsAvailable <= 0 || !d->iBeBuilt || !bCanBuildDesign(d) ||
            !bBuilderCanBuild(builder, d, iPlayerId))
            return;
        found = d;
        offer = hero;
    });
    // Money and support are tested only after the search, so when the first hero found is too
    // expensive, no cheaper one is tried.
    if (!found || !(found->fCost < spendable) || !found->bSecondBuild) return 0.0f;
    if (bBuilderShip(builder) && iBuildClassOf(found) != SHIP_CAPITAL) return 0.0f;
    if (iGetFreeSupportUnits() <= found->iSU) return 0.0f;
    vQueueBuild(builder, found, iPlayerId, kNoRole);
    // Cleared as soon as the order is queued, so that no other builder orders the same hero again.
    offer->iIsAvailable = 0;
    return found->fCost;
}

float cssPlayer::fAIUpgradeSelection(float spendable, int* typeCount) {
    ProfileSectionScope section(kProfileUpgradeSelection);
    if (!bCanBuild) return 0.0f;
    int cargo = 0;
    // A missing count table leaves the sum at zero and so ends the function just as having no
    // cargo ships does.
    for (int t = CARGO1; t <= CARGO3 && typeCount; ++t) cargo += typeCount[t - kManPlanFirstType];
    // The game options hold no resource injection: without cargo ships
    // nothing grows.
    if (cargo == 0) return 0.0f;
    float spent = 0.0f;
    cssBodyTransform* key = prGetKeyBody();
    if (key) {
        if (!Players_prFindOwnBuilderShip(key, iPlayerId)) {
            cssUnitType* list[101] = {};
            const int n = iListBuildableDesigns(list, 101, 0, -1);
            for (int i = 0; i < n; ++i) {
                const int t = iAIDesignTypeId(list[i]);
                if (t < SHIPYARD || t > SHIPYARD3) continue;
                // Returns -1 and not 0 to tell growth that is wanted but not yet possible from
                // having nothing to do. A builder ship costing 3000 needs more than 6000.
                if (spendable <= 2.0f * list[i]->fCost || iGetFreeSupportUnits() <= list[i]->iSU) return -1.0f;
                // One builder ship replaces the lost one, though a
                // teammate's shipyard stands: the planning looks only for
                // the player's own.
                iSpawnStarterShip(true);
                spent += list[i]->fCost;
                break;
            }
        }
    }
    std::vector<cssBodyTransform*> local;
    for (cssBodyTransform* b : rAIWalk(&stcAIState::TickValues::upgradeBases, prBases, local)) {
        auto* rock = dynamic_cast<cssAsteroid*>(b);
        if (!bLivingBody(b) || !rock || b->iOwner != iPlayerId) continue;
        const int t = b->iGetUnitType();
        float factor = 0.0f;
        // A mining plant grows only once its resources are used up, and a first base at any time.
        // The factor is how many times the cost must be there, which leaves money over for other
        // builds.
        if (t == MINING_PLANT && rock->fResources() <= 0.0f)
            factor = 3.0f;
        else if (t == BASE1)
            factor = 4.0f;
        else
            continue;
        // The child model names the next stage, and its design supplies the cost and support. A
        // body without a next stage, or whose next design may not be built, is passed over.
        const cssBodyModel* next = rock->pGetChildModel();
        cssUnitType* design = next ? pGetUnitTypeByModelName(next->name.c_str(), -1) : nullptr;
        if (!design || !bCanBuildDesign(design)) continue;
        // One wanted upgrade that cannot be paid for ends the walk, so the later bases wait too. A
        // first base whose next stage costs 1000 needs more than 4000.
        if (factor * design->fCost >= spendable || iGetFreeSupportUnits() <= design->iSU) return -1.0f;
        rock->iUpgradeBase();
        spent += design->fCost;
    }
    return spent;
}
