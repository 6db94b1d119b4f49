#include "game/players/launch.h"

#include "game/behaviour/fastdock.h"
#include "game/behaviour/movecommands.h"
#include "game/bodies/body.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/foundation/qelerror.h"
#include "game/players/nearestbase.h"
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/players/race.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"

namespace {

constexpr const char* kLaunchSource = "launch.cpp";
// The reach a new platform or satellite flies to its spot is done within this.
constexpr float kSpotReachDistance = 10000.0f;
// Formation kinds of the parent chain: a carrier's parking, the player's groups.
constexpr int kParkingFormation = 1;
constexpr int kGroupFormation = 3;
// Unit types launched by the bays that leave by the door's own road.
constexpr int kFirstDoorOnlyType = 64;
constexpr int kLastDoorOnlyType = 68;
// The pods a character is launched from.
constexpr int kFirstPodType = 61;
constexpr int kSecondPodType = 63;

// A player's new unit is made at rest at the origin, at its model's size.
const D3DVECTOR kMadeAt(0.0f, 0.0f, 0.0f);
const D3DVECTOR kMadeScale(1.0f, 1.0f, 1.0f);

// The body that last left its habitat, and when.
struct LastExit {
    BodyHandle body;
    int iTick = -1;
} s_LastExit;

cssBodyDoor* pLaunchDoor(cssBodyTransform* b) {
    cssBody* body = b ? b->pBodyOrNull() : nullptr;
    return body ? body->pDoor : nullptr;
}

bool bPlatformOrSpy(int type) { return (type >= GUN_PLATFORM && type <= MISSILE_PLATFORM) || type == SPY_SATELLITE; }

// The free spot of the carrier for a platform (kind 2) or spy satellite (kind 3).
D3DVECTOR rLaunchSpot(cssBodyTransform* carrier, int type) {
    return type == SPY_SATELLITE ? cssBodyTransform::rGetFreeSpot3(carrier, true)
                                 : cssBodyTransform::rGetFreeSpot2(carrier, true);
}

// The unit flies on to the spot (the carrier's frame) once it is out.
void vReachSpot(cssBodyTransform* unit, cssBodyTransform* carrier, const D3DVECTOR& spot) {
    cssMission* m = unit->prGiveMission(MISSION_REACH, carrier, carrier, {}, 0, 1);
    auto* move = m ? dynamic_cast<cssCommandMove*>(m->prGetCommand(0)) : nullptr;
    if (!move) return;
    move->bRetarget(carrier, carrier, &spot);
    move->fMoveDistance = kSpotReachDistance;
}

// Puts the unit at the carrier's place, at rest there.
void vLaunchAtCarrier(cssBodyTransform* unit, const cssBodyTransform* carrier) {
    vSetWorldPosition(*unit, carrier->TranslationVector);
    unit->rPositionOld = carrier->TranslationVector;
    unit->vUpdWorldMatrix();
}

bool bRaceHasBuilderModel(int race) {
    for (cssNode* n = pGetUnitTypeList(race); n; n = n->pNext) {
        const auto* t = static_cast<const cssUnitType*>(n->pData);
        if (t && t->pFrame && t->pFrame->iSpecType == TUG_SHIP && t->pModel) return true;
    }
    return false;
}

}  // namespace

void Players_vPlaceLaunchedUnit(cssBodyTransform& unit, const cssBodyTransform& builder) {
    const D3DVECTOR right(builder.RotationMatrix.m[0][0], builder.RotationMatrix.m[0][1],
                          builder.RotationMatrix.m[0][2]);
    const D3DVECTOR at = builder.TranslationVector + right * (builder.fRadiusMax + unit.fRadiusMax + 10.0f);
    vSetWorldPosition(unit, at);
    unit.rPositionOld = at;
    unit.vUpdWorldMatrix();
}

cssBodyTransform* Players_prLastExitingBody(int* tick) {
    if (tick) *tick = s_LastExit.iTick;
    return s_LastExit.body.pGet();
}

// --- Docking --------------------------------------------------------------------------------

int cssPlayer::iDockAtNearestBase(cssBodyTransform* body) {
    if (!bLivingBody(body)) return 0;
    cssBodyTransform* parent = body->pGetParent();
    if (parent && parent->iGetFormationUsage() == kGroupFormation) body = parent;
    cssBodyTransform* base = prFindNearestBase(body, true);
    if (!base || !body->bCanTakeOrder(MISSION_DOCK)) return 0;
    parent = body->pGetParent();
    if (parent && parent->iGetFormationUsage() == kParkingFormation)
        if (auto* f = dynamic_cast<cssFormation*>(parent)) f->bRemoveMember(body);
    if (g_BodySettings.bFastDock && body->iTransformType != TRANSFORMTYPE_CHARACTER) {
        body->prGiveMission(MISSION_FAST_DOCK, base, base);
    } else {
        body->vInsertMission(new cssMission(MISSION_DOCK, base, base, {}, body), -1);
    }
    return 1;
}

// --- Launching ------------------------------------------------------------------------------

cssBodyTransform* cssPlayer::prLaunchUnit(const cssBodyModel* model, cssUnitType* type, cssBodyTransform* carrier,
                                          int setCurrent, int check) {
    if (!model || !type || !carrier) return nullptr;
    const int unitType = type->pFrame ? type->pFrame->iSpecType : -1;
    cssBodyDoor* door = pLaunchDoor(carrier);
    const int carrierType = carrier->iGetUnitType();
    const bool pod = carrierType == kFirstPodType || carrierType == kSecondPodType;
    // The unit, out: the player's current body when asked; a character out
    // of its pod takes the pod's place in the view, only on the screen of
    // the player it belongs to.
    const auto out = [&](cssBodyTransform* unit) {
        if (setCurrent) vSetCurrentBody(unit);
        if (unit->iTransformType == TRANSFORMTYPE_CHARACTER && pod && iPlayerId == iViewingPlayer)
            Players_Services().vFollowReplacedBody2(unit);
        return unit;
    };
    // The unit made and powered up (the door's road below docks it in
    // between).
    const auto madeAndPowered = [&]() -> cssBodyTransform* {
        cssBodyTransform* unit = prCreateBody(model, type, check);
        if (unit) unit->bSetPower(unit, 1.0f, 0);
        return unit;
    };
    // Units come out of an interior: a builder without one launches nothing.
    // A boarding pod keeps no hold, yet it is launched from to put its
    // commando out: the commando comes out beside it.
    if (!door || door->iInteriorCount() == 0) {
        if (!pod) return nullptr;
        cssBodyTransform* unit = madeAndPowered();
        if (!unit) return nullptr;
        Players_vPlaceLaunchedUnit(*unit, *carrier);
        return out(unit);
    }
    const bool bays = g_BodySettings.bFastDock && door->pDockManager &&
                      (unitType < kFirstDoorOnlyType || unitType > kLastDoorOnlyType);
    if (bays) {
        cssBodyTransform* unit = madeAndPowered();
        if (!unit) return nullptr;
        vLaunchAtCarrier(unit, carrier);
        cssDockManager* manager = door->pDockManager.get();
        if (carrier->pComputer && bPlatformOrSpy(unitType)) {
            const D3DVECTOR spot = rLaunchSpot(carrier, unitType);
            unit->prGiveMission(MISSION_FAST_UNDOCK, carrier, {}, cssTargetArg::Int(2), 1, 1);
            vReachSpot(unit, carrier, spot);
        } else if (carrier->pComputer && !carrier->pComputer->bAutoUndock && !manager->bHasParking()) {
            manager->vAddBody(unit);
        } else if (carrier->pComputer && !carrier->pComputer->bAutoUndock && !manager->dockedBodies.empty() &&
                   manager->bParksBody(unit)) {
            unit->vReplaceMissions(new cssMissionFastDock(unit, carrier, 2, nullptr));
        } else {
            manager->vAddBody(unit);
            unit->prGiveMission(MISSION_FAST_UNDOCK, carrier, {}, cssTargetArg::Int(3), 1, 1);
        }
        return out(unit);
    }
    // The plot first, for the unit as it will be made (at rest at the
    // origin, at its model's size): without one no body is made, so a
    // caller that tries again later has lost nothing.
    cssFixedFormation* place = door->vSetLaunchPosition(*model, kMadeScale, kMadeAt);
    if (!place) return nullptr;
    cssBodyTransform* unit = prCreateBody(model, type, check);
    if (!unit) return nullptr;
    if (g_BodyTuning.bOverrideBuildSize) {
        if (cssBody* held = door->pTakeDocked(0)) (void)held;
        if (cssBody* own = unit->pBodyOrNull()) door->bSetDocked(own, 0);
    }
    unit->bSetPower(unit, 1.0f, 0);
    const bool leaves = !type->pFrame || type->pEngine || bRaceHasBuilderModel(unit->iRaceId);
    if (leaves) {
        cssBodyDoor::vPlaceLaunchedBody(unit, place);
        unit->vUpdWorldMatrix();
        bBodyExit(unit);
        if (!type->pEngine && type->pFrame && carrier->pComputer && bPlatformOrSpy(unitType)) {
            const D3DVECTOR spot = rLaunchSpot(carrier, unitType);
            if (spot.x != 0.0f || spot.y != 0.0f || spot.z != 0.0f) vReachSpot(unit, carrier, spot);
        }
    } else {
        // A unit the door cannot let out (no engine, and no builder model of
        // its race to carry it) comes out beside the carrier.
        Players_vPlaceLaunchedUnit(*unit, *carrier);
    }
    return out(unit);
}

// --- Leaving a habitat ----------------------------------------------------------------------

int cssPlayer::bBodyExit(cssBodyTransform* body) {
    if (!bLivingBody(body)) return 0;
    if (g_BodySettings.bFastDock && body->iTransformType != TRANSFORMTYPE_CHARACTER) {
        const cssBody* own = body->pBodyOrNull();
        cssBody* carrier = own ? own->pDockedIn.pGet() : nullptr;
        if (carrier) {
            body->prGiveMission(MISSION_FAST_UNDOCK, carrier, {}, cssTargetArg::Int(1), 1, 1);
            return 1;
        }
    }
    s_LastExit.body.vSet(body);
    s_LastExit.iTick = Players_Services().iUpdateTick();
    // The parking above the body; a group on the way leaves in its place.
    cssBodyTransform* leaving = body;
    cssFormation* parking = nullptr;
    cssBodyTransform* at = body;
    for (int link = 0; link < cssBodyTransform::kMaxParentLinks && !parking; ++link) {
        cssBodyTransform* parent = at->pGetParent();
        if (!parent) break;
        const int kind = parent->iGetFormationUsage();
        if (kind == kParkingFormation)
            parking = dynamic_cast<cssFormation*>(parent);
        else if (kind >= kGroupFormation)
            leaving = parent;
        at = parent;
    }
    if (!parking) {
        FatalError(kLaunchSource, __LINE__, ERR_MESSAGE, 0, "cssPlayer::bBodyExit: Cannot find body parking");
        return 0;
    }
    const cssMission* first = parking->pGetMission(0);
    const cssCommand* command = first ? first->prGetCommand(0) : nullptr;
    auto* habitat = command ? dynamic_cast<cssBodyTransform*>(command->prGetTarget()) : nullptr;
    cssBodyDoor* door = pLaunchDoor(habitat);
    if (!door) return 0;
    const int interior = door->iGetInteriorOf(parking);
    if (interior < 0) {
        const cssBody* hb = habitat->pBodyOrNull();
        FatalError(kLaunchSource, __LINE__, ERR_MESSAGE, 0, "cssPlayer::bBodyExit: Parking %s not found in Habitat %s",
                   parking->acName, hb ? hb->name.c_str() : habitat->acName);
    }
    cssMission* membership = parking->pGetMemberMission(leaving);
    if (!membership) {
        FatalError(kLaunchSource, __LINE__, ERR_MESSAGE, 0, "cssPlayer::bBodyExit: Cannot exit an unparked body");
        return 0;
    }
    if (!leaving->bCanTakeOrder(MISSION_WAITON_EXIT)) return 0;
    auto* wait = new cssMission(MISSION_WAITON_EXIT, habitat, habitat, cssTargetArg::Int(interior), leaving);
    leaving->vInsertMission(wait, membership->iPriority);
    return 1;
}
