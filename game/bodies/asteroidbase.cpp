// Mines and bases on asteroids change level by replacing the whole rock: an
// upgrade, a downgrade when a construction is cancelled, and the ruin when
// the hull goes. The new rock takes the old one's place, spin, orbit mission,
// owner, resources, hull, scan flags and selection, and every mission, zone
// and docked body that pointed at the old rock is handed to the new one.
#include "game/bodies/asteroid.h"

#include <algorithm>
#include <vector>

#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodyplayers.h"
#include "game/bodies/buildqueue.h"
#include "game/bodies/computer.h"
#include "game/bodies/dockmanager.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/mine.h"
#include "game/bodies/zone.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"

namespace {
const cssBodyModel* pAsteroidRowModel(int row) {
    const std::vector<const cssBodyModel*>& rows = AsteroidModelRows();
    return row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[static_cast<size_t>(row)] : nullptr;
}

bool bIsOrbitMission(int32_t type) {
    return type == MISSION_ORBIT || type == MISSION_ORBIT_POSsnap_FACEno || type == MISSION_ORBIT_POSsnap_FACEsnap;
}

// The docked bodies a carrier hands over at most.
constexpr int kHandedDocked = 100;

// The satellites and tows of the owner that may be on their way to a rock:
// towing formations and bodies of the unit types in [first, last].
bool bHeadsForRocks(const cssBodyTransform* b, int first, int last) {
    if (b->iGetFormationUsage() == 4) return true;
    const int type = b->iGetUnitType();
    return type >= first && type <= last;
}

// The reach commands of a body's reach missions that lead to `rock`.
std::vector<cssCommand*> ReachesFor(cssBodyTransform* b, const cssBodyTransform* rock) {
    std::vector<cssCommand*> out;
    for (cssMission& m : b->Missions()) {
        if (m.iType != MISSION_REACH) continue;
        for (cssOrder& o : m.orders) {
            if (o.iType != ORDER_REACH) continue;
            for (cssCommand& c : o.commands)
                if (c.iType == COMMAND_REACH && c.prGetTarget() == rock) out.push_back(&c);
        }
    }
    return out;
}
}  // namespace

const cssBodyModel* cssAsteroid::pGetChildModel() const {
    const int row = iAsteroidModelRow(&model);
    int next = -1;
    if (row >= 12 && row <= 15)
        next = 20 + (row - 12);  // Vazod mine: Vazod base 1 on the same rock
    else if (row >= 16 && row <= 19)
        next = 36 + (row - 16);  // Zavuruzi mine: Zavuruzi base 1
    else if ((row >= 20 && row <= 31) || (row >= 36 && row <= 47))
        next = row + 4;  // the next level on the same rock
    return pAsteroidRowModel(next);
}

// --- The replacement -------------------------------------------------------------------------------------

cssMission* cssAsteroid::prTakeOrbitMission(bool headOnly) {
    if (headOnly) {
        const cssMission* head = pGetMission(0);
        if (!head || !bIsOrbitMission(head->iType)) return nullptr;
        vForgetOrbitCommand();
        return prTakeMissionAt(0);
    }
    // The orbit mission wherever it stands in the queue (the last kinds first).
    for (int32_t type : {MISSION_ORBIT_POSsnap_FACEsnap, MISSION_ORBIT_POSsnap_FACEno, MISSION_ORBIT}) {
        for (int i = 0; i < iMissionCount(); ++i)
            if (pGetMission(i)->iType == type) {
                vForgetOrbitCommand();
                return prTakeMissionAt(i);
            }
    }
    return nullptr;
}

cssAsteroid* cssAsteroid::prMakeReplacement(const cssBodyModel* next, bool keepOwner) {
    OrbitGroup* group = pFindOrbitGroup(iOrbitGroupId);
    cssUnitType* type = pGetUnitTypeByModelName(next->name.c_str(), -1);
    auto* fresh = new cssAsteroid(next, type, TranslationVector, RotationVector, nullptr, group);
    if (keepOwner) {
        Players_Units().vRemoveBody(fresh->iOwner, fresh, 0);
        fresh->iOwner = iOwner;
        fresh->iTeamId = iTeamId;
        if (iOwner >= 0) Players_Units().vAddBodyTransform(fresh);
    }
    return fresh;
}

void cssAsteroid::vReattachFollowers(cssAsteroid* fresh) {
    // Zones that follow the rock follow the new one, and take their place at once.
    for (cssZoneList* list : {&ZoneList, &SystemZoneList}) {
        const std::vector<cssZone*> zones = list->Zones();
        for (cssZone* z : zones) {
            if (z->bDestroyed || z->pGetAttachedObject() != this) continue;
            z->vSetAttachedObject(fresh);
            z->vUpd(1.0f, nullptr);
        }
    }
    // Mine fields laid around the rock ride on the new one, at the same
    // offset.
    const std::vector<cssMineGroup*> groups = cssMineGroup::GroupList();
    for (cssMineGroup* g : groups)
        if (!g->bDestroyed && g->prAttached.get() == this) g->prAttached.vSet(fresh);
}

void cssAsteroid::vTakeOver(cssAsteroid* fresh, cssMission* orbit, bool selected) {
    if (orbit) {
        if (fresh->iMissionCount() > 0) fresh->iRemoveMissionAt(0, true);
        fresh->iAddMission(orbit);
        fresh->vForgetOrbitCommand();
    }
    if (selected) Body_Effects().bSelectBody(fresh);
}

const cssBodyModel* pBuildableStructureModel(const cssBodyModel* rock, bool exhausted, bool race0) {
    const int row = iAsteroidModelRow(rock);
    // The ruins (65 .. 68) and the rich rocks (69 .. 72) of the four rocks.
    const int k = row >= 65 && row <= 68 ? row - 65 : row >= 69 && row <= 72 ? row - 69 : -1;
    if (k < 0) return nullptr;
    const int first = exhausted ? (race0 ? 20 : 36) : (race0 ? 12 : 16);
    return pAsteroidRowModel(first + k);
}

cssAsteroid* cssAsteroid::prBuildStructure(const cssBodyModel* structure, cssUnitType* unitType,
                                           cssBodyTransform* builder) {
    if (bDestroyed || !structure || !builder) return nullptr;
    OrbitGroup* group = pFindOrbitGroup(iOrbitGroupId);
    auto* fresh = new cssAsteroid(structure, unitType, TranslationVector, RotationVector, nullptr, group);
    const cssMission* head = pGetMission(0);
    cssMission* orbit = head && head->iType >= MISSION_ORBIT && head->iType <= MISSION_ORBIT_POSsnap_FACEsnap
                            ? prTakeOrbitMission(true)
                            : nullptr;
    vTakeOver(fresh, orbit, false);
    fresh->IsCollidable = 1;
    fresh->vResetContacts();
    vReattachFollowers(fresh);
    vPassOnReferences(this, fresh);
    const float resources = fResources();
    const D3DVECTOR spin = rRotationSpeed;
    int32_t scanned[8];
    std::copy(std::begin(aiScanned), std::end(aiScanned), scanned);
    bDestroy(false);
    fresh->rRotationSpeed = spin;
    fresh->vSetResources(resources);

    // The builder's player owns it.
    Players_Units().vRemoveBody(fresh->iOwner, fresh, 0);
    fresh->iOwner = builder->iOwner;
    fresh->iTeamId = builder->iTeamId;
    fresh->iRaceId = builder->iRaceId;
    if (fresh->iOwner >= 0) {
        Players_Units().vAddBodyTransform(fresh);
        if (fresh->iAsteroidClass > RESOURCES) Players_Statistics().vChangeAsteroidBases(fresh->iOwner, 1);
    }
    if (fresh->pComputer) {
        fresh->pComputer->iSUdiff = unitType ? -unitType->iSU : 0;
        fresh->pComputer->fUpgradeProgress = 0.0f;
    }
    for (int p = 0; p < 8; ++p) fresh->aiScanned[p] = p == fresh->iOwner ? scanned[p] : scanned[p] | 4;
    return fresh;
}

int cssAsteroid::iUpgradeBase() {
    if (bDestroyed || (iAsteroidClass != MINE && iAsteroidClass != BASE)) return 0;
    if (pDoor) cssBuildQueue::vClearBuildQueue(pDoor, this);
    const cssBodyModel* next = pGetChildModel();
    if (!next) return 0;

    const float resources = fResources();
    const float hull = fHull();
    int32_t scanned[8];
    std::copy(std::begin(aiScanned), std::end(aiScanned), scanned);
    const bool selected = Body_Effects().bSelectionHolds(this);
    cssMission* orbit = prTakeOrbitMission(true);
    const int oldClass = iAsteroidClass;

    cssAsteroid* fresh = prMakeReplacement(next, true);
    if (fresh->pComputer && pUnitType && fresh->pUnitType)
        fresh->pComputer->iSUdiff = pUnitType->iSU - fresh->pUnitType->iSU;
    vReattachFollowers(fresh);
    vSendVisitorsOn(fresh, VISITORS_FOLLOW);
    vPassOnReferences(this, fresh);
    if (iOwner >= 0) Players_Statistics().vChangeAsteroidBases(iOwner, -1);
    bDestroy(false);

    fresh->vSetResources(resources);
    if (!fresh->frameStats.empty()) fresh->frameStats[0].Hull = std::min(hull, fresh->fMaxHull());
    vTakeOver(fresh, orbit, selected);
    for (int p = 0; p < 8; ++p) {
        fresh->aiScanned[p] = scanned[p];
        if (oldClass == MINE && p != iOwner) fresh->aiScanned[p] |= 4;
    }
    return 1;
}

void cssAsteroid::vBreakUp(int hullGone) {
    if (iAsteroidClass != MINE && iAsteroidClass != BASE) return;
    const int row = iAsteroidModelRow(&model);
    if (row < 12 || row > 51) return;
    int target = -1, newClass = -1;
    if (hullGone) {
        target = 65 + row % 4;  // the ruin of the same rock
        newClass = RESOURCES;
    } else {
        if (pDoor) cssBuildQueue::vClearBuildQueue(pDoor, this);
        if (row >= 20 && row <= 23) {
            target = 12 + (row - 20), newClass = MINE;
        } else if (row >= 24 && row <= 35) {
            target = row - 4, newClass = BASE;
        } else if (row >= 36 && row <= 39) {
            target = 16 + (row - 36), newClass = MINE;
        } else if (row >= 40 && row <= 51) {
            target = row - 4, newClass = BASE;
        } else {
            return;  // a mine stays a mine
        }
    }
    const cssBodyModel* next = pAsteroidRowModel(target);
    if (!next) return;

    const D3DVECTOR spin = rRotationSpeed;
    const bool selected = Body_Effects().bSelectionHolds(this);
    const float resources = fResources();
    const float hull = fHull();
    cssMission* orbit = prTakeOrbitMission(false);

    cssAsteroid* fresh = prMakeReplacement(next, newClass > RESOURCES);
    vReattachFollowers(fresh);
    if (!hullGone && iOwner >= 0) Players_Statistics().vChangeAsteroidBases(iOwner, -1);
    vSendVisitorsOn(fresh, hullGone ? VISITORS_LOST : VISITORS_FOLLOW_OR_LOST);
    vPassOnReferences(this, fresh);

    for (int p = 0; p < 8; ++p) fresh->aiScanned[p] = aiScanned[p] > 0 ? 1 : 0;
    fresh->vSetResources(resources);
    if (!hullGone && !fresh->frameStats.empty()) fresh->frameStats[0].Hull = std::min(hull, fresh->fMaxHull());
    fresh->rRotationSpeed = spin;
    fresh->iAsteroidClass = newClass;
    vTakeOver(fresh, orbit, selected);
}

void cssAsteroid::vSendVisitorsOn(cssAsteroid* fresh, VisitorFate fate) {
    // The owner's satellites and tows under way to the old rock: first those
    // of the unit types 71 to 74 with the free spots of the second kind, then
    // those of type 45 with the third kind.
    struct Pass {
        int iFirst, iLast, iSpotKind;
    };
    const std::vector<cssBodyTransform*> all = cssBodyTransform::AllBodyTransforms();
    for (const Pass& pass : {Pass{71, 74, 2}, Pass{45, 45, 3}}) {
        for (cssBodyTransform* b : all) {
            if (b == this || b->bDestroyed || b->iOwner != iOwner || iOwner < 0) continue;
            if (!bHeadsForRocks(b, pass.iFirst, pass.iLast)) continue;
            for (cssCommand* c : ReachesFor(b, this)) {
                if (fate == VISITORS_LOST) {
                    cssBodySystems::iDestroyed(b, nullptr, 0.0f, nullptr);
                    break;
                }
                if (!fresh->pComputer) {
                    c->bRetarget(this, fresh);
                    continue;
                }
                const D3DVECTOR spot =
                    pass.iSpotKind == 2 ? rGetFreeSpot2(fresh, false) : rGetFreeSpot3(fresh, false);
                if (fate == VISITORS_FOLLOW_OR_LOST && spot.x == 0.0f && spot.y == 0.0f && spot.z == 0.0f) {
                    // No room at the new rock: the visitor is lost.
                    cssBodySystems::iDestroyed(b, nullptr, 0.0f, nullptr);
                    break;
                }
                c->bRetarget(this, fresh, &spot);
            }
        }
    }
}

// --- The hand-over ----------------------------------------------------------------------------------------

void vPassOnReferences(cssBodyTransform* from, cssBodyTransform* to) {
    if (!from || !to || from == to) return;
    auto isRockBelowMines = [](const cssBodyTransform* b) {
        return b->iTransformType == TRANSFORMTYPE_ASTEROID && b->iGetAsteroidState() < 3;
    };
    const bool carriersMove = !isRockBelowMines(from) && !isRockBelowMines(to);
    const std::vector<cssBodyTransform*> all = cssBodyTransform::AllBodyTransforms();
    for (cssBodyTransform* b : all) {
        if (b == from || b->bDestroyed) continue;
        for (cssMission& m : b->Missions()) {
            if (m.iType == MISSION_REACH || m.iType == MISSION_PATROL) {
                for (cssOrder& o : m.orders) {
                    if (o.iType != ORDER_REACH && o.iType != ORDER_PATROL) continue;
                    for (cssCommand& c : o.commands)
                        if (c.iType == COMMAND_REACH) c.bRetarget(from, to);
                }
            } else if (m.iType == MISSION_HARVEST && carriersMove) {
                // The harvester's docked bodies move to the new rock's bays.
                cssDockManager* oldBays = pBaysOf(from);
                cssDockManager* newBays = pBaysOf(to);
                if (oldBays && newBays && oldBays != newBays) {
                    cssBodyTransform* docked[kHandedDocked];
                    const int n = oldBays->iListStayingBodies(docked, kHandedDocked);
                    for (int i = 0; i < n; ++i) {
                        oldBays->vRemoveBody(docked[i]);
                        newBays->vInsertBody(docked[i]);
                    }
                }
                for (cssOrder& o : m.orders)
                    for (cssCommand& c : o.commands)
                        if (c.iType == COMMAND_REACH || c.iType == COMMAND_COLOCATE ||
                            c.iType == COMMAND_REQUEST_EXIT_INTERIOR || c.iType == COMMAND_FAST_UNDOCK)
                            c.bRetarget(from, to);
            }
        }
    }
}
