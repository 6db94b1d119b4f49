#include "game/players/nearestbase.h"

#include <vector>

#include "game/behaviour/missionclasses.h"
#include "game/behaviour/resourcecommands.h"
#include "game/bodies/aireactions.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/asteroidcluster.h"
#include "game/bodies/body.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/computer.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/proximityeach.h"
#include "game/bodies/subsystem.h"
#include "game/players/player.h"
#include "game/players/seams.h"
#include "game/tables/records.h"

namespace {

constexpr float kNoneNearer = 1e30f;
// The harvest target keeps the ten nearest candidate bases.
constexpr int kHarvestCandidates = 10;
// Danger of a foreign unit near a harvest candidate, by its unit class.
constexpr int kDangerCapital = 11;
constexpr int kDangerFighter = 5;
constexpr int kDangerOther = 1;
float fSearchDistance2(const cssBodyTransform* a, const cssBodyTransform* b) {
    const D3DVECTOR d = a->TranslationVector - b->TranslationVector;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Finished: no computer, or its construction complete.
bool bSearchFinished(const cssBodyTransform* b) { return !b->pComputer || b->pComputer->fUpgradeProgress >= 1.0f; }


// A troop transport's silos: one must be free for the reference.
bool bSearchHasFreeSilo(cssBodyTransform* b, const cssBodyTransform* reference) {
    if (!b->pSubSystem || !b->pSubSystem->pDetachable) return true;
    return b->pSubSystem->pDetachable->iGetNearestFreeSilo(b, const_cast<cssBodyTransform*>(reference)) != -1;
}

// Keeps the candidate when it is strictly nearer and in the play area.
void vSearchConsider(cssBodyTransform* body, cssBodyTransform* candidate, cssBodyTransform** best, float* bestD2) {
    if (!candidate) return;
    const float d2 = fSearchDistance2(body, candidate);
    if (d2 >= *bestD2 || !AIServices().bIsInPlayArea(candidate->TranslationVector)) return;
    *best = candidate;
    *bestD2 = d2;
}

// The owner's ships into the buffer: its record's ship list, or the world's
// ships of that owner when the owner has no record (tools and tests without
// players).
void vSearchShipsOf(const cssPlayer* owner, int ownerIndex, std::vector<cssBodyTransform*>& out) {
    if (owner) {
        owner->prShips.vSnapshotInto(out);
        return;
    }
    out.clear();
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
        if (b && b->iOwner == ownerIndex && b->iTransformType == TRANSFORMTYPE_SHIP) out.push_back(b);
}

cssBodyTransform* pFindNearestBaseOf(cssPlayer* owner, cssBodyTransform* body, bool dockCheck) {
    if (!body) return nullptr;
    cssBodyTransform* best = nullptr;
    float bestD2 = kNoneNearer;
    // The player's key body.
    cssBodyTransform* key = owner ? owner->prGetKeyBody() : nullptr;
    if (key && key != body && bLivingBody(key) && Players_bHasInterior(key) &&
        (!dockCheck || cssBodyDoor::bCanDock(body, key, true)))
        vSearchConsider(body, key, &best, &bestD2);
    // A capital ship also goes to its builder ship, once that is finished.
    if (body->iGetUnitClass() == SHIP_CAPITAL) {
        cssBodyTransform* builder = Players_prFindBuilderShip(key ? key : body);
        if (builder && bSearchFinished(builder)) vSearchConsider(body, builder, &best, &bestD2);
    }
    std::vector<cssBodyTransform*> localShips;
    std::vector<cssBodyTransform*>& ships = owner ? owner->searchWalks.baseShips : localShips;
    vSearchShipsOf(owner, body->iOwner, ships);
    for (cssBodyTransform* ship : ships) {
        if (!bLivingBody(ship) || ship == body || ship->iOwner != body->iOwner ||
            ship->iTransformType != TRANSFORMTYPE_SHIP)
            continue;
        if (!Players_bHasInterior(ship) || !bSearchFinished(ship)) continue;
        if (!cssBodyDoor::bCanDock(body, ship, dockCheck)) continue;
        vSearchConsider(body, ship, &best, &bestD2);
    }
    if (!owner) return best;
    // The team's bases: a finished base asteroid, or a finished mine for a
    // builder (unit type 55).
    std::vector<cssBodyTransform*>& bases = owner->searchWalks.baseBases;
    owner->prBases.vSnapshotInto(bases);
    for (cssBodyTransform* base : bases) {
        if (!bLivingBody(base) || base == body || base->iTeamId != body->iTeamId) continue;
        if (!Players_bHasInterior(base) || !bSearchFinished(base)) continue;
        const int kind = base->iGetAsteroidState();
        if (kind != cssAsteroid::BASE && !(kind == cssAsteroid::MINE && body->iGetUnitType() == TUG_SHIP)) continue;
        if (!cssBodyDoor::bCanDock(body, base, dockCheck)) continue;
        vSearchConsider(body, base, &best, &bestD2);
    }
    return best;
}

// The number of harvesters whose harvest mission holds the asteroid.
int iSearchClaims(const cssBodyTransform* asteroid) {
    int claims = 0;
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
        if (!bLivingBody(b) || b->iTransformType != TRANSFORMTYPE_SHIP) continue;
        const cssMission* m = b->prFindMission(MISSION_HARVEST);
        const cssCommand* c = m ? m->prGetCommand(0) : nullptr;
        if (c && c->prGetTarget() == asteroid) ++claims;
    }
    return claims;
}

// A ship of the team scans the body (unit type 52 or 53 with a scan command at it).
bool bSearchScannedByTeam(const cssBodyTransform* body, int team) {
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
        if (!bLivingBody(b) || b->iTransformType != TRANSFORMTYPE_SHIP || b->iTeamId != team) continue;
        const int type = b->iGetUnitType();
        if (type != SCIENCE_VESSEL && type != ADVANCED_SCIENCE_VESSEL) continue;
        const cssCommand* c = b->prFindCommand(COMMAND_SCAN);
        if (c && c->prGetTarget() == body) return true;
    }
    return false;
}

// Known to the team: its detection state for the team is not 0.
bool bSearchDetected(const cssBodyTransform* b, int team) {
    const cssBody* body = b->pBodyOrNull();
    return body && team >= 0 && body->iGetDetection(team) != 0;
}

// Scanned by the player: bit 0 of its scanned mark for the player. The scan
// searches pass over what the player has scanned already.
bool bSearchScannedBy(const cssBodyTransform* b, int player) {
    return player >= 0 && player < 8 && (b->aiScanned[player] & 1) != 0;
}

// Whose bodies a nearest-body search takes: anyone's, the reference owner's
// (a teammate's builder ship of type 34 too), or one player's own only.
enum SearchOwners { kSearchAnyOwner, kSearchRestricted, kSearchOwner };
cssBodyTransform* pSearchNearestBody(const cssBodyTransform* reference, int kind, int unitType, SearchOwners owners,
                                     int player);

// A piece of debris a search by kind may send a unit to: it holds material
// and nobody of another team than the reference's hides at it. (The game
// keeps no claim on a piece: every piece reads as unclaimed.)
bool bSearchDebrisOpen(const cssBodyTransform* debris, const cssBodyTransform* reference) {
    float material = 0.0f;
    if (!Body_Effects().bGetDebrisMaterial(debris, &material) || !(material > 0.0f)) return false;
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
        if (!b || b->bDestroyed || b->iTeamId == reference->iTeamId) continue;
        if (Mission_pHidingPlace(b) == debris) return false;
    }
    return true;
}

// Whether the material of the debris is spoken for: the reference owner's
// salvage ships (cargo ships of types 57 to 59) picking it up already take
// their free room from it, and less than nothing left passes it over.
bool bSearchDebrisTaken(const cssBodyTransform* debris, const cssBodyTransform* reference) {
    float left = 0.0f;
    if (!Body_Effects().bGetDebrisMaterial(debris, &left)) return false;
    std::vector<cssBodyTransform*> ships;
    vSearchShipsOf(Players_prPlayer(reference->iOwner), reference->iOwner, ships);
    for (cssBodyTransform* ship : ships) {
        const int type = ship ? ship->iGetUnitType() : -1;
        if (!bLivingBody(ship) || type < CARGO1 || type > CARGO3) continue;
        const cssOrder* order = ship->prFindOrder(ORDER_PICK_UP_DEBRIS_RESOURCES);
        const cssCommand* pickUp = order ? order->prFindCommand(COMMAND_PICK_UP_RESOURCES) : nullptr;
        if (!pickUp || pickUp->prGetTarget() != debris) continue;
        left -= Resource_fCargoCapacity(ship) - Resource_fOnBoard(ship);
    }
    return left < 0.0f;
}

void vSearchWorldAsteroids(std::vector<cssBodyTransform*>& out) {
    out.clear();
    for (cssAsteroid* a : cssAsteroid::AsteroidList()) out.push_back(a);
}

}  // namespace

bool Players_bHasInterior(const cssBodyTransform* b) {
    const cssBody* body = b ? b->pBodyOrNull() : nullptr;
    return body && body->pDoor && body->pDoor->iInteriorCount() > 0;
}

cssBodyTransform* Players_prFindBuilderShip(const cssBodyTransform* reference) {
    cssBodyTransform* builder = nullptr;
    for (int type : {SHIPYARD, SHIPYARD2, SHIPYARD3})
        if (!builder) builder = Players_prFindNearestBody(reference, TRANSFORMTYPE_SHIP, type, true);
    return builder;
}

cssBodyTransform* Players_prFindOwnBuilderShip(const cssBodyTransform* reference, int player) {
    cssBodyTransform* builder = nullptr;
    for (int type : {SHIPYARD, SHIPYARD2, SHIPYARD3})
        if (!builder) builder = pSearchNearestBody(reference, TRANSFORMTYPE_SHIP, type, kSearchOwner, player);
    return builder;
}

cssBodyTransform* Players_prFindNearestBody(const cssBodyTransform* reference, int kind, int unitType, bool restrict) {
    return pSearchNearestBody(reference, kind, unitType, restrict ? kSearchRestricted : kSearchAnyOwner,
                              reference ? reference->iOwner : -1);
}

namespace {

cssBodyTransform* pSearchNearestBody(const cssBodyTransform* reference, int kind, int unitType, SearchOwners owners,
                                     int player) {
    if (!reference) return nullptr;
    cssBodyTransform* best = nullptr;
    float bestD2 = kNoneNearer;
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
        if (!b || b->bDestroyed || b->iTransformType != kind) continue;
        if (owners == kSearchOwner && b->iOwner != player) continue;
        if (owners == kSearchRestricted && b->iOwner != reference->iOwner &&
            !(unitType == SHIPYARD && b->iTeamId == reference->iTeamId))
            continue;
        if (unitType != -1) {
            if (b->iGetUnitType() != unitType) continue;
            if (bIsTroopTransport(unitType) && !bSearchHasFreeSilo(b, reference)) continue;
        }
        const float d2 = fSearchDistance2(reference, b);
        if (d2 >= bestD2) continue;
        if (kind == TRANSFORMTYPE_PARTICLE_DEBRIS &&
            (!bSearchDebrisOpen(b, reference) || bSearchDebrisTaken(b, reference)))
            continue;
        best = b;
        bestD2 = d2;
    }
    return best;
}

}  // namespace

cssBodyTransform* Players_prFindNearestBase(cssBodyTransform* body, bool dockCheck) {
    if (!body) return nullptr;
    return pFindNearestBaseOf(Players_prPlayer(body->iOwner), body, dockCheck);
}

// --- The player's searches ------------------------------------------------------------------

cssBodyTransform* cssPlayer::prFindNearestBase(cssBodyTransform* body, bool dockCheck) {
    return pFindNearestBaseOf(this, body, dockCheck);
}

cssBodyTransform* cssPlayer::prFindNearestBody(const cssBodyTransform* reference, int kind, int unitType,
                                               bool restrict) {
    return Players_prFindNearestBody(reference, kind, unitType, restrict);
}

cssBodyTransform* cssPlayer::prFindNearestUsableBody(const cssBodyTransform* reference) {
    if (!reference) return nullptr;
    cssBodyTransform* best = nullptr;
    float bestD2 = kNoneNearer;
    prShips.vSnapshotInto(searchWalks.usableShips);
    for (cssBodyTransform* ship : searchWalks.usableShips) {
        const cssBody* body = ship->pBodyOrNull();
        if (!bLivingBody(ship) || !body || !body->iDisplayFlag) continue;
        const float d2 = fSearchDistance2(reference, ship);
        if (d2 >= bestD2) continue;
        best = ship;
        bestD2 = d2;
    }
    return best;
}

cssBodyTransform* cssPlayer::prFindAsteroid(const cssBodyTransform* reference, int kind, int subKind, int unitType,
                                            bool restrict, float minimum, int claimLimit,
                                            const std::vector<cssBodyTransform*>* list) {
    if (!reference || kind != TRANSFORMTYPE_ASTEROID) return nullptr;
    if (!AIServices().bIsInPlayArea(reference->TranslationVector)) return nullptr;
    if (!list) vSearchWorldAsteroids(searchWalks.asteroids);
    const std::vector<cssBodyTransform*>& all = list ? *list : searchWalks.asteroids;
    auto candidate = [&](cssBodyTransform* a) {
        if (!bLivingBody(a) || a->iTransformType != TRANSFORMTYPE_ASTEROID || a->iGetAsteroidState() != subKind)
            return false;
        if (!bSearchDetected(a, iTeamId)) return false;
        if (subKind == cssAsteroid::ARTIFACT) {
            const auto* rock = dynamic_cast<const cssAsteroid*>(a);
            if (!rock || !rock->pGetParent() || rock->iOrbitGroupId < 0) return false;
        }
        return unitType == -1 || a->iGetUnitType() == unitType;
    };
    auto resourcesOf = [](const cssBodyTransform* a) {
        const auto* rock = dynamic_cast<const cssAsteroid*>(a);
        return rock ? rock->fResources() : 0.0f;
    };
    // Pass one: under the claim limit; the nearest above the minimum, or
    // while none is taken, the nearest holding anything.
    cssBodyTransform* best = nullptr;
    float bestD2 = kNoneNearer;
    for (cssBodyTransform* a : all) {
        if (!candidate(a)) continue;
        if (claimLimit != -1 && iSearchClaims(a) >= claimLimit) continue;
        if (restrict && a->iOwner != reference->iOwner && a->iTeamId != reference->iTeamId) continue;
        const float r = resourcesOf(a);
        if (!(r > minimum || (!best && r > 0.0f))) continue;
        const float d2 = fSearchDistance2(reference, a);
        if (d2 >= bestD2) continue;
        best = a;
        bestD2 = d2;
    }
    if (best || claimLimit < 0) return best;
    // Pass two: no claim limit, the owner's own only, strictly above the minimum.
    for (cssBodyTransform* a : all) {
        if (!candidate(a)) continue;
        if (restrict && a->iOwner != reference->iOwner) continue;
        if (!(resourcesOf(a) > minimum)) continue;
        const float d2 = fSearchDistance2(reference, a);
        if (d2 >= bestD2) continue;
        best = a;
        bestD2 = d2;
    }
    return best;
}

cssBodyTransform* cssPlayer::prFindNearestAsteroid(const cssBodyTransform* reference) {
    return prFindAsteroid(reference, TRANSFORMTYPE_ASTEROID, cssAsteroid::RESOURCES, -1, false, 0.0f, -1, nullptr);
}

cssBodyTransform* cssPlayer::prFindHarvestTarget(cssBodyTransform* harvester, int claimLimit) {
    if (!harvester || !harvester->pUnitType || !harvester->pComputer) return nullptr;
    const cssUnitType* type = harvester->pUnitType;
    const float cargo = type->pFrame ? type->pFrame->fCargoCapacity : 0.0f;
    const float capacity = (1.0f + harvester->pComputer->fGetStat(18)) * cargo;
    const float half = capacity / 2.0f;
    bool plain = claimLimit == -1;
    for (int d : {0, 1, 2, 3, 4, 5, 9}) plain = plain || harvester->pComputer->bHasDoctrine(harvester, d);
    std::vector<cssBodyTransform*>& bases = searchWalks.harvestBases;
    prBases.vSnapshotInto(bases);
    if (plain) {
        cssBodyTransform* found =
            prFindAsteroid(harvester, TRANSFORMTYPE_ASTEROID, cssAsteroid::MINE, -1, true, half, claimLimit, &bases);
        if (!found)
            found = prFindAsteroid(harvester, TRANSFORMTYPE_ASTEROID, cssAsteroid::MINE, -1, true, half, -1, &bases);
        return found;
    }
    // The ten nearest rich mines under the claim limit (the first ten in
    // list order, then a nearer one replaces the farthest kept).
    struct Kept {
        cssBodyTransform* body;
        float d2;
    };
    Kept kept[kHarvestCandidates];
    int keptCount = 0;
    for (cssBodyTransform* b : bases) {
        const auto* rock = dynamic_cast<const cssAsteroid*>(b);
        if (!bLivingBody(b) || !rock || rock->iGetAsteroidState() != cssAsteroid::MINE) continue;
        if (!(rock->fResources() > half) || iSearchClaims(b) >= claimLimit) continue;
        const float d2 = fSearchDistance2(harvester, b);
        if (keptCount < kHarvestCandidates) {
            kept[keptCount++] = {b, d2};
            continue;
        }
        int far = 0;
        for (int i = 1; i < keptCount; ++i)
            if (kept[i].d2 > kept[far].d2) far = i;
        if (d2 < kept[far].d2) kept[far] = {b, d2};
    }
    // The lowest danger wins: among the safe ones the nearest, among equal
    // dangers the first kept.
    cssBodyTransform* best = nullptr;
    int bestScore = 0;
    float bestD2 = kNoneNearer;
    for (int i = 0; i < keptCount; ++i) {
        const Kept& k = kept[i];
        const float range = Players_Computers().fFirstSensorRange(k.body);
        int score = 0;
        // The mine's neighbours of this tick's collision pass (none before
        // the pass has run: a list of an ended round reads empty). A group
        // is no unit: its members count on their own.
        Proximity_vEach(*k.body, [&](const stcProximityItem& p) {
            const cssBodyTransform* other = Proximity_pBody(p);
            if (!other || p.iKind == TRANSFORMTYPE_FORMATION || p.fDist2 > range * range) return;
            if (!bLivingBody(other) || other->iOwner < 0 || other->iOwner == k.body->iOwner) return;
            const int cls = other->iGetUnitClass();
            score += cls == SHIP_CAPITAL ? kDangerCapital : cls == SHIP_FIGHTER ? kDangerFighter : kDangerOther;
        });
        const bool better = !best || score < bestScore || (score == 0 && bestScore == 0 && k.d2 < bestD2);
        if (!better) continue;
        best = k.body;
        bestScore = score;
        bestD2 = k.d2;
    }
    return best;
}

cssBodyTransform* cssPlayer::prFindNearestDebris(const cssBodyTransform* reference) {
    if (!reference) return nullptr;
    cssBodyTransform* best = nullptr;
    float bestD2 = kNoneNearer;
    std::vector<cssBodyTransform*>& all = searchWalks.world;
    all.assign(cssBodyTransform::AllBodyTransforms().begin(), cssBodyTransform::AllBodyTransforms().end());
    for (cssBodyTransform* b : all) {
        if (!bLivingBody(b) || b->iTransformType != TRANSFORMTYPE_PARTICLE_DEBRIS || !bSearchDetected(b, iTeamId))
            continue;
        // Its material words: the technology pair of the artifact it holds
        // (neither its material amount nor its strength decides).
        int32_t size = -1, type = -1;
        if (!Body_Effects().bGetDebrisArtifact(b, &size, &type) || size == -1 || type == -1) continue;
        const float d2 = fSearchDistance2(reference, b);
        if (d2 >= bestD2) continue;
        best = b;
        bestD2 = d2;
    }
    return best;
}

cssBodyTransform* cssPlayer::prFindNearestForeignAsteroid(const cssBodyTransform* reference, bool asteroidsOnly,
                                                          bool limit, float radius, float x, float y, float z) {
    if (!reference) return nullptr;
    const D3DVECTOR centre(x, y, z);
    cssBodyTransform* best = nullptr;
    float bestD2 = kNoneNearer;
    std::vector<cssBodyTransform*>& all = searchWalks.world;
    all.assign(cssBodyTransform::AllBodyTransforms().begin(), cssBodyTransform::AllBodyTransforms().end());
    for (cssBodyTransform* b : all) {
        if (!bLivingBody(b)) continue;
        const bool rock = b->iTransformType == TRANSFORMTYPE_ASTEROID;
        if (!rock && (asteroidsOnly || b->iTransformType != TRANSFORMTYPE_PARTICLE_DEBRIS)) continue;
        if (bSearchScannedBy(b, iPlayerId) || b->iTeamId == reference->iTeamId) continue;
        if (!AIServices().bIsInPlayArea(b->TranslationVector)) continue;
        if (limit) {
            const D3DVECTOR d = b->TranslationVector - centre;
            if (d.x * d.x + d.y * d.y + d.z * d.z > radius * radius) continue;
        }
        const float d2 = fSearchDistance2(reference, b);
        if (d2 >= bestD2 || bSearchScannedByTeam(b, reference->iTeamId)) continue;
        best = b;
        bestD2 = d2;
    }
    return best;
}

cssBodyTransform* cssPlayer::prFindScanTarget(const cssBodyTransform* scanner, cssBodyTransform* cluster,
                                              int minimumSize) {
    auto* group = dynamic_cast<cssAsteroidCluster*>(cluster);
    if (!scanner || !group) return nullptr;
    cssBodyTransform* best = nullptr;
    float bestD2 = kNoneNearer;
    for (cssAsteroidCluster::Member& m : group->aMembers) {
        cssBodyTransform* b = m.prBody.get();
        if (!b || !bLivingBody(b) || bSearchScannedBy(b, iPlayerId) || b->iTeamId == scanner->iTeamId) continue;
        if (b->iGetSizeClass() < minimumSize) continue;
        const float d2 = fSearchDistance2(scanner, b);
        if (d2 >= bestD2 || bSearchScannedByTeam(b, scanner->iTeamId)) continue;
        best = b;
        bestD2 = d2;
    }
    return best;
}

cssBodyTransform* cssPlayer::prNextHabitat() {
    // The walk runs over every body of the player, each formation followed
    // by its members (member formations descended into), and starts after
    // the first place the current body stands at, wrapping round to it. It
    // is made in one go without a copy of the order: until the current body
    // is met the first habitat is only remembered, as the one the walk
    // wraps round to; after it the first habitat is the answer.
    const cssBodyTransform* current = prGetCurrentBody();
    bool passedCurrent = false;
    cssBodyTransform* wrapped = nullptr;
    auto habitat = [](cssBodyTransform* b) {
        if (!bLivingBody(b) || !Players_bHasInterior(b) || !bSearchFinished(b)) return false;
        return !(b->iTransformType == TRANSFORMTYPE_ASTEROID &&
                 (b->iGetAsteroidState() == cssAsteroid::MINE || b->iGetUnitType() == BASE1));
    };
    // True when the body ends the walk.
    auto visit = [&](cssBodyTransform* b) {
        if (passedCurrent) return habitat(b);
        if (!wrapped && habitat(b)) wrapped = b;
        if (b == current) passedCurrent = true;
        return false;
    };
    for (const BodyHandle& h : prBodyTransforms) {
        cssBodyTransform* b = h.pGet();
        if (!b) continue;
        if (visit(b)) return b;
        if (b->iTransformType != TRANSFORMTYPE_FORMATION) continue;
        // Filled up to the count the walk answers.
        cssBodyTransform* members[cssDockManager::kMaxMembers + 1];
        const auto* f = dynamic_cast<const cssFormation*>(b);
        const int n = f ? f->iGetAllMembers(members, cssDockManager::kMaxMembers + 1, 0) : 0;
        for (int i = 0; i < n; ++i)
            if (members[i] && visit(members[i])) return members[i];
    }
    return wrapped;
}
