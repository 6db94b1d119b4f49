// A player's units: filing bodies in the lists of the player record by
// their kind, taking them out again with what a leaving unit takes along,
// capture, the creation of ships, satellites, characters and formations, the
// starter builder ship at the key body, the unit limits, and an audit of
// every player's lists.
//
// A list that misses a body it should hold is reported (the fatal-error
// report, which returns unless errors end the program) and the operation
// goes on with its next step.

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/buildqueue.h"
#include "game/bodies/character.h"
#include "game/bodies/computer.h"
#include "game/bodies/doorcommands.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/satellite.h"
#include "game/bodies/ship.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/players/nearestbase.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/players/race.h"
#include "game/players/research.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"

// Keeps the unit lists of the player records, and two boosted lists shared between players, in
// step with the bodies as they are made, change hands and go. The creation methods build a body
// and pass it to vAddBodyTransform, which files it by iTransformType and last of all in
// prBodyTransforms. vRemoveBodyTransform undoes that without destroying the body itself;
// iRemoveBody wraps it with loss counts, sightings and the destruction. Filing and removal read
// the body's owner, team and boosters as they stand, so capture unfiles before it changes the
// owner and files again after. Limits are counted afresh from these lists, and the audit only
// reads them.
PlayerBodyList prOrangeBoosted;
PlayerBodyList prBlueBoosted;

namespace {

constexpr const char* kUnitsSource = "units.cpp";
// Bounds both the list DockedBodiesOf returns and the local array it gives the dock manager.
constexpr int kMaxDockedBodies = 512;
constexpr float kLostShipRange = 30000.0f;
constexpr int kEventStarterShip = 13;
constexpr int kEventCaptured = 18;
constexpr int kStarterSlotKind = 5;
constexpr int kProbeType = 31;
constexpr int kBaseStates[2] = {3, 4};

// An owner of -1 or an index past the table gives null, and so does an empty slot, so callers test
// the result and need no range check of their own.
cssPlayer* pUnitsPlayer(int index) {
    return index >= 0 && index < iNumPlayers && index < kMaxPlayers ? aprPlayers[index] : nullptr;
}

// The players of the world in table order.
std::vector<cssPlayer*> UnitsWorldPlayers() {
    // The result is a copy of the pointers with the empty slots left out, so a position in it need
    // not equal the player's index.
    std::vector<cssPlayer*> out;
    for (int i = 0; i < iNumPlayers && i < kMaxPlayers; ++i)
        if (aprPlayers[i]) out.push_back(aprPlayers[i]);
    return out;
}

// Null is allowed: the audit passes it when a list entry no longer has a body.
const char* pcUnitName(const cssBodyTransform* body) { return body ? body->acName : ""; }

// Without a type or a frame record the id is -1, which lies outside the id ranges tested below.
int iUnitTypeId(const cssUnitType* type) { return type && type->pFrame ? type->pFrame->iSpecType : -1; }
int iUnitClassOf(const cssUnitType* type) { return type && type->pFrame ? type->pFrame->iType : -1; }

// Satellite kinds: never limited, and made as satellites.
bool bSatelliteTypeId(int id) { return (id >= 45 && id <= 48) || (id >= 71 && id <= 74); }
bool bCharacterTypeId(int id) { return id >= 64 && id <= 68; }
// These ids count as fighters whatever their unit class says.
bool bFighterLikeTypeId(int id) { return id >= 85 && id <= 87; }
bool bBuilderTypeId(int id) { return id >= 34 && id <= 36; }

// An owned asteroid of sub-kind 3 or 4 is a base.
bool bIsBase(const cssBodyTransform* body) {
    // Just the kind and the state are read here; the owner is compared in vAddBodyTransform.
    if (!body || body->iTransformType != TRANSFORMTYPE_ASTEROID) return false;
    const int state = body->iGetAsteroidState();
    return state == kBaseStates[0] || state == kBaseStates[1];
}

bool bHasActiveBooster(const cssBodyTransform* body) {
    return body->pEngine && body->pEngine->bHasEngine && body->pEngine->iBoosterCount() > 0;
}

// The boosted list of a body's unit type's race; null for other races.
PlayerBodyList* pBoostedListOf(const cssBodyTransform* body) {
    if (!body->pUnitType) return nullptr;
    const int race = body->pUnitType->iCategory;
    // Races 0 and 2 share one list, so a removal has to come through this same mapping to find
    // what the filing pushed.
    if (race == 0 || race == 2) return &prOrangeBoosted;
    if (race == 1) return &prBlueBoosted;
    return nullptr;
}

// Stricter than the test on removal, which looks at the hero value alone: here the unit type must
// carry a hero record too.
bool bIsHeroShip(const cssBodyTransform* body) {
    return body->iTransformType == TRANSFORMTYPE_SHIP && body->iHeroValue() != 0 && body->pUnitType &&
           body->pUnitType->pHero;
}

// The bodies docked in or carried by a carrier: parked on its plots, staying
// in its bays and docked in it by fast docking; at most 512, each once.
std::vector<cssBodyTransform*> DockedBodiesOf(cssBodyTransform* carrier) {
    std::vector<cssBodyTransform*> out;
    // Filters what the three sources below deliver, since one body may be reported by more than
    // one of them. The carrier itself is refused, and so is anything beyond the limit.
    auto take = [&](cssBodyTransform* b) {
        if (b && b != carrier && out.size() < kMaxDockedBodies && std::find(out.begin(), out.end(), b) == out.end())
            out.push_back(b);
    };
    cssBody* body = carrier->pBodyOrNull();
    if (!body) return out;
    if (body->pDoor) {
        for (cssBody* b : body->pDoor->ParkedBodies(kMaxDockedBodies)) take(b);
        if (body->pDoor->pDockManager) {
            cssBodyTransform* staying[kMaxDockedBodies + 1] = {};
            // The loop below stops at the limit as well as at n, so a larger returned count cannot
            // run past the array.
            const int n = body->pDoor->pDockManager->iListStayingBodies(staying, kMaxDockedBodies);
            for (int i = 0; i < n && i < kMaxDockedBodies; ++i) take(staying[i]);
        }
    }
    // Fast docking is read from the docked body's own pDockedIn, not from the carrier, so the
    // whole body list has to be searched.
    for (cssBody* b : cssBody::AllBodies())
        if (b && b->pDockedIn.pGet() == body) take(b);
    return out;
}

// The carriers whose docked bodies are being removed: a body reached again
// through nested carriers (or a docking loop) is not removed twice.
struct DockedWalk {
    std::set<const cssBodyTransform*> visited;
    // Number of removals with docked bodies now under way, one inside the other. The visited set
    // is emptied when it falls back to 0.
    int iDepth = 0;
};
DockedWalk g_DockedWalk;

// The reported source line is that of this helper, whichever caller it came from; the list name in
// the text tells the cases apart.
void vReportMissing(const char* list, const cssBodyTransform* body, int player) {
    FatalError(kUnitsSource, __LINE__, ERR_MESSAGE, 0, "cssPlayer::vRemoveBodyTransform: %s is not in of Player %d %s",
               pcUnitName(body), player, list);
}

// The kind list of a unit category: 0 capital, 1 fighter, 2 probe, 3 other.
int iCategoryOfShip(const cssBodyTransform* ship) {
    const int unitClass = ship->iGetUnitClass();
    const int id = ship->iGetUnitType();
    // A capital ship counts as capital once its computer's progress reaches 1.0. At 0.5 it fails
    // this test and, unless its id is one of those below, lands in category 3.
    if (unitClass == SHIP_CAPITAL && ship->pComputer && ship->pComputer->fUpgradeProgress >= 1.0f) return 0;
    if (unitClass == SHIP_FIGHTER || bFighterLikeTypeId(id)) return 1;
    if (id == kProbeType) return 2;
    return 3;
}

// Judges a type that may not be built yet, so there is no progress to look at: a queued capital
// ship takes a capital place at once.
int iCategoryOfType(const cssUnitType* type) {
    const int unitClass = iUnitClassOf(type);
    const int id = iUnitTypeId(type);
    if (unitClass == SHIP_CAPITAL) return 0;
    if (unitClass == SHIP_FIGHTER) return 1;
    if (id == kProbeType) return 2;
    if (bFighterLikeTypeId(id)) return 1;
    return 3;
}

// Adds to the counts it is given and does not clear them, so the caller can run it over many units
// in turn. Bodies without a door have no queue, and orders whose type is not known are passed
// over.
void vCountQueued(cssBodyTransform* unit, int counts[4]) {
    cssBody* body = unit ? unit->pBodyOrNull() : nullptr;
    if (!body || !body->pDoor) return;
    for (const BuildOrder& order : body->pDoor->queue)
        if (const cssUnitType* t = cssBuildQueue::pKnownUnitTypeOf(order)) ++counts[iCategoryOfType(t)];
}

// A world offset of a local one: scaled by the body's scale, turned by its
// orientation.
D3DVECTOR rToWorldOffset(const cssBodyTransform& body, const D3DVECTOR& local) {
    // Scaling comes before turning, because the scale belongs to the body's own axes. The matrix
    // is used with row vectors: row 0 is where the local x axis points. With scale 2 and no
    // rotation, (-10, 0, 0) becomes (-20, 0, 0). No translation is added; the caller adds the
    // body's position.
    const D3DVECTOR s(local.x * body.ScaleVector.x, local.y * body.ScaleVector.y, local.z * body.ScaleVector.z);
    const D3DMATRIX& m = body.RotationMatrix;
    return D3DVECTOR(s.x * m.m[0][0] + s.y * m.m[1][0] + s.z * m.m[2][0],
                     s.x * m.m[0][1] + s.y * m.m[1][1] + s.z * m.m[2][1],
                     s.x * m.m[0][2] + s.y * m.m[1][2] + s.z * m.m[2][2]);
}

// The first spot group of a kind in the body's model with a point; null for none.
const BodySpotGroup* pSpotGroup(const cssBodyTransform* body, int kind) {
    const cssBody* b = body ? body->pBodyOrNull() : nullptr;
    if (!b) return nullptr;
    // The returned pointer leads into the body's own model and must not outlive it. Groups without
    // points are skipped, so a caller may read points[0] without a further test.
    for (const BodySpotGroup& g : b->model.spots)
        if (g.iKind == kind && !g.points.empty()) return &g;
    return nullptr;
}

}  // namespace

// --- Filing ----------------------------------------------------------------------------------

bool cssPlayer::bHoldsBody(const cssBodyTransform* body) const {
    // A linear search through the handles. Null is refused first, since a handle whose body is
    // gone also yields null and would otherwise match.
    return body && std::any_of(prBodyTransforms.begin(), prBodyTransforms.end(),
                               [&](const BodyHandle& h) { return h.pGet() == body; });
}

void cssPlayer::vAddBodyTransform(cssBodyTransform* body) {
    if (!body) return;
    // A body without an owner is not looked for: it can be filed twice.
    if (body->iOwner != -1 && bHoldsBody(body)) return;

    // Formations and the kinds not named in the switch turn this off; ships, characters,
    // satellites and asteroids keep it.
    bool bonuses = true;
    switch (body->iTransformType) {
    case TRANSFORMTYPE_FORMATION:
        prFormations.vPush(body);
        StuffOut("cssPlayer::vAddBodyTransform: player %d add formation %s", iPlayerId, pcUnitName(body));
        bonuses = false;
        break;
    case TRANSFORMTYPE_ASTEROID:
        if (body->iOwner == iPlayerId && bIsBase(body)) {
            // A base is shared by the team: with players 0 and 1 on one team, a base of player 0
            // goes into the prBases of both. The bContains test keeps a list that already has it
            // from getting it twice.
            for (cssPlayer* p : UnitsWorldPlayers())
                if (p->iTeamId == iTeamId && !p->prBases.bContains(body)) p->prBases.vPush(body);
            StuffOut("cssPlayer::vAddBodyTransform: player %d add base %s", iPlayerId, pcUnitName(body));
        }
        break;
    case TRANSFORMTYPE_SATELLITE:
        prSatellites.vPush(body);
        StuffOut("cssPlayer::vAddBodyTransform: player %d add satellite %s", iPlayerId, pcUnitName(body));
        break;
    case TRANSFORMTYPE_SHIP:
        prShips.vPush(body);
        // A hero ship stands in two lists, prShips and prHeroShips, and has to leave both.
        if (bIsHeroShip(body)) prHeroShips.vPush(body);
        StuffOut("cssPlayer::vAddBodyTransform: player %d add ship %s", iPlayerId, pcUnitName(body));
        break;
    case TRANSFORMTYPE_CHARACTER:
        // Characters share prShips with the ships, so the unit limits and vRemoveAllUnits take
        // them in as well.
        prShips.vPush(body);
        StuffOut("cssPlayer::vAddBodyTransform: player %d add character %s", iPlayerId, pcUnitName(body));
        break;
    // Other kinds get no list of their own, but still reach prBodyTransforms at the end.
    default:
        bonuses = false;
        break;
    }
    if (bonuses) Players_Services().vApplyTechBonuses(*this, body);

    if (bHasActiveBooster(body)) {
        if (PlayerBodyList* boosted = pBoostedListOf(body)) {
            boosted->vPush(body);
            StuffOut("cssPlayer::vAddBodyTransform: player %d add booster %s", iPlayerId, pcUnitName(body));
        }
    }

    // A handle is stored in place of a bare pointer; readers must be ready for pGet to give null
    // once the body is gone.
    BodyHandle h;
    h.vSet(body);
    prBodyTransforms.push_back(h);
}

// Returns 1 if the body was filed with this player and 0 otherwise. With withDocked set, the
// docked bodies are dealt with before that is tested, so they are gone even when the result is 0.
int cssPlayer::vRemoveBodyTransform(cssBodyTransform* body, int leaveFormations, int withDocked) {
    if (!body) return 0;

    if (withDocked) {
        // The walk's visited set spans the whole removal, nested carriers
        // included; the docked bodies are a snapshot taken before any goes.
        DockedWalk& walk = g_DockedWalk;
        ++walk.iDepth;
        walk.visited.insert(body);
        for (cssBodyTransform* docked : DockedBodiesOf(body)) {
            // The insert marks and tests in one step. If A carries B and B's docks lead back to A,
            // A is already in the set and the walk ends there. A body that died during an earlier
            // turn of the loop is passed over too.
            if (!walk.visited.insert(docked).second || !bLivingBody(docked)) continue;
            // An owned body goes through its owner's iRemoveBody with docked bodies included,
            // which comes back into this method one level deeper. One without a player is in no
            // player's care and is destroyed directly.
            if (cssPlayer* owner = pUnitsPlayer(docked->iOwner))
                owner->iRemoveBody(docked, 1);
            else
                docked->bDestroy(0);
        }
        // What still lives in the door's slots after the walk is destroyed through the body
        // systems. The occupants are copied out first, so the loop does not run over ppDocked
        // while bodies are being destroyed.
        if (cssBody* carrier = body->pBodyOrNull(); carrier && carrier->pDoor) {
            std::vector<cssBody*> occupants;
            for (const BodyLink& slot : carrier->pDoor->ppDocked)
                if (cssBody* b = slot.pGet()) occupants.push_back(b);
            for (cssBody* b : occupants)
                if (bLivingBody(b)) cssBodySystems::iDestroyed(b, nullptr, 0.0f, nullptr);
        }
        // The outermost removal alone empties the set. Clearing earlier would let a docking loop
        // start again; not clearing would make later removals skip these bodies, or new ones made
        // at the same addresses.
        if (--walk.iDepth == 0) walk.visited.clear();
    }

    // Bodies without an owner are turned away here even if they were filed, which is why
    // vRemoveAllUnits has its own way of unlinking them.
    if (body->iOwner == -1 || !bHoldsBody(body)) return 0;

    vBookDeadUnits(body);

    const char* name = pcUnitName(body);
    switch (body->iTransformType) {
    case TRANSFORMTYPE_FORMATION:
        if (prFormations.bRemove(body))
            StuffOut("cssPlayer::vRemoveBodyTransform: Player %d removes formation %s", iPlayerId, name);
        else
            vReportMissing("prFormations", body, iPlayerId);
        break;
    case TRANSFORMTYPE_ASTEROID:
        // The asteroid must still be in a base state at this point for the team's prBases lists to
        // let it go.
        if (bIsBase(body)) {
            bool found = false;
            // The loop runs on after the first hit, because each player of the team may hold the
            // base. One hit is enough to avoid the report, so a teammate whose list lacks it is no
            // error.
            for (cssPlayer* p : UnitsWorldPlayers())
                if (p->iTeamId == iTeamId && p->prBases.bRemove(body)) found = true;
            if (found)
                StuffOut("cssPlayer::vRemoveBodyTransform: Player %d removes base %s", iPlayerId, name);
            else
                vReportMissing("prBases", body, iPlayerId);
            vClearTechBonuses(body);
        }
        break;
    case TRANSFORMTYPE_SATELLITE:
        if (prSatellites.bRemove(body))
            StuffOut("cssPlayer::vRemoveBodyTransform: Player %d removes satellite %s", iPlayerId, name);
        else
            vReportMissing("prSatellites", body, iPlayerId);
        vClearTechBonuses(body);
        break;
    case TRANSFORMTYPE_SHIP:
    case TRANSFORMTYPE_CHARACTER: {
        const bool ship = body->iTransformType == TRANSFORMTYPE_SHIP;
        if (prShips.bRemove(body))
            StuffOut("cssPlayer::vRemoveBodyTransform: Player %d removes %s %s", iPlayerId, ship ? "ship" : "character",
                     name);
        else
            vReportMissing("prShips", body, iPlayerId);
        // The result is ignored: a ship with a hero value but no hero record on its type was never
        // put in prHeroShips, so finding nothing is normal.
        if (ship && body->iHeroValue() != 0) prHeroShips.bRemove(body);
        vClearTechBonuses(body);
        break;
    }
    default:
        break;
    }

    // The booster count is asked again here, so the body's engine must not be stripped before the
    // removal if the shared list is to be cleaned.
    if (bHasActiveBooster(body)) {
        if (PlayerBodyList* boosted = pBoostedListOf(body); boosted && !boosted->bRemove(body))
            FatalError(kUnitsSource, __LINE__, ERR_MESSAGE, 0, "%s",
                       boosted == &prOrangeBoosted
                           ? "cssPlayer::vRemoveBodyTransform: Object is not part of prOrangeBoosted"
                           : "cssPlayer::vRemoveBodyTransform: Object is not part of prBlueBoosted");
    }

    // Each formation above the body lets it go for as long as one agrees.
    if (leaveFormations) body->vLeaveFormation();

    // A unit of the key body type keeps its place in prBodyTransforms, so bHoldsBody still answers
    // true for it afterwards. The audit allows for this and accepts a destroyed one there.
    if (body->iGetUnitType() != kKeyBodyUnitType) {
        if (!bRemoveFromBodyTransforms(body))
            FatalError(kUnitsSource, __LINE__, ERR_MESSAGE, 0, "%s",
                       "cssPlayer::vRemoveBodyTransform: Object is not part of prBodyTransforms");
        vCompactBodyTransforms();
    }
    // A list that missed the body does not change the result; the miss has been reported by then.
    return 1;
}

// --- Removal and capture ---------------------------------------------------------------------

int cssPlayer::iRemoveBody(cssBodyTransform* body, int withDocked) {
    if (!body) return 0;
    const bool ship = body->iTransformType == TRANSFORMTYPE_SHIP;
    // The loss is booked to the body's owner, who need not be this player, and before the
    // destruction below, while bLivingBody can still hold. Ships with id 0 or a movie flag do not
    // count.
    if (bLivingBody(body) && ship && body->iBodyTransformId != 0 && body->iMovieFlag == 0)
        if (cssPlayer* owner = pUnitsPlayer(body->iOwner)) ++owner->iShipsDestroyed;

    PlayerServices& services = Players_Services();
    // Distances are compared squared, which saves the root. An offset of (18000, 24000, 0) gives
    // 324 million plus 576 million, exactly 900 million, and the test below already treats that as
    // out of range.
    const float range2 = kLostShipRange * kLostShipRange;
    for (cssPlayer* p : UnitsWorldPlayers()) {
        if (p == this) continue;
        if (ship && body->iTeamId != p->iTeamId) {
            // Each opposing player rates the lost type by its own iThreatValue, and that amount
            // comes off the fleet value of every sighting it has within range.
            const int value = p->iThreatValue(body->pUnitType);
            for (stcSighting& s : p->prAISightings) {
                const D3DVECTOR d = body->TranslationVector - s.rLocation;
                if (d.x * d.x + d.y * d.y + d.z * d.z >= range2) continue;
                s.bLostShips = 1;
                s.iFleetValue -= value;
            }
        }
        // Done for bodies of any kind and for teammates too, while the body is still filed and not
        // yet destroyed.
        services.vSetSightings(*p, body);
    }

    // The lists let go first, because the removal reads the body's kind, owner and boosters;
    // destruction follows.
    vRemoveBodyTransform(body, 1, withDocked);
    body->bDestroy(0);
    return 1;
}

// Hands a body to this player without destroying it. A body without a computer cannot be captured
// and is left as it is.
void cssPlayer::vCaptureBody(cssBodyTransform* body) {
    if (!body || !body->pComputer) return;
    cssBodyComputer& computer = *body->pComputer;
    // The order lets go of its target before it is deleted, and the body arrives without its
    // former owner's instructions.
    if (computer.pAIOrder) {
        computer.pAIOrder->vReleaseTarget();
        computer.pAIOrder.reset();
    }
    // Kept aside because iOwner is overwritten below. It may be -1 or name no player, in which
    // case the steps for the previous owner are skipped.
    const int32_t formerOwner = body->iOwner;
    cssPlayer* previous = pUnitsPlayer(formerOwner);
    if (previous) {
        // Must run while the body still carries the old owner, whose lists hold it. Docked bodies
        // are not removed along with it.
        previous->vRemoveBodyTransform(body, 1, 0);
        if (previous->prAIState) previous->prAIState->prMainForceLeader.vReset();
    }
    // While this is 1 the ship does not count against its new owner's unit limits; bBelowUnitLimit
    // takes in just the values 0 and 3.
    computer.iCapture = 1;
    body->bSetDisabled(0, 1);
    ++shipsCaptured;
    // Counted by hand, since the body does not pass through iRemoveBody, where losses are
    // otherwise booked.
    if (previous) ++previous->iShipsDestroyed;

    PlayerServices& services = Players_Services();
    services.vRemoveBodyFromPlayer(body, 1);
    body->iFormerOwner = formerOwner;
    // Owner and team have to be set before vAddBodyTransform below: it skips the search for
    // duplicates when there is no owner, and files a base with the team only if the owner is this
    // player.
    body->iOwner = iPlayerId;
    body->iTeamId = iTeamId;
    computer.fCaptureAmount = 100.0f;

    // Of the body's missions, the protected ones of the belonging kind are switched to held; the
    // others stay as they are.
    for (int i = 0; i < body->iMissionCount(); ++i) {
        cssMission* m = body->pGetMission(i);
        if (m && m->iType == MISSION_BELONG && (m->iMissionFlow & FLOW_PROTECTED)) m->vSetFlow(FLOW_HELD, body, 1);
    }
    services.vResetDefendFrames();
    services.vPostBodyEvent(kEventCaptured, iPlayerId, body);
    vAddBodyTransform(body);
}

void cssPlayer::vRemoveAllUnits() {
    // A unit the removal could not take off its list (not filed, or filed
    // without an owner) is unlinked here, so every pass makes progress.
    for (PlayerBodyList* list : {&prShips, &prFormations}) {
        // A new snapshot is taken after each removal, because taking one unit away may change the
        // rest of the list. Each pass takes at least the first entry off, so the loop ends.
        for (std::vector<cssBodyTransform*> left = list->Snapshot(); !left.empty(); left = list->Snapshot()) {
            cssBodyTransform* first = left.front();
            iRemoveBody(first, 0);
            if (list->bContains(first)) {
                FatalError(kUnitsSource, __LINE__, ERR_MESSAGE, 0,
                           "cssPlayer::vRemoveAllUnits: %s of Player %d could not be removed", pcUnitName(first),
                           iPlayerId);
                list->bRemove(first);
                // A ship unlinked by force may also stand in prHeroShips, which would otherwise
                // keep it.
                if (list == &prShips) prHeroShips.bRemove(first);
            }
        }
    }
}

// --- Creation --------------------------------------------------------------------------------

namespace {

void vNoteBuilt(std::vector<cssUnitType*>& built, cssUnitType* type) {
    // Newest first, each type once, and a repeat does not move it: building A, B, A leaves B, A.
    if (type && std::find(built.begin(), built.end(), type) == built.end()) built.insert(built.begin(), type);
}

}  // namespace

// Makes the class that fits the type's id and files it. Null means the design was refused; a check
// of 0, scenario edit mode or the research override each skip that question.
cssBodyTransform* cssPlayer::prCreateBody(const cssBodyModel* model, cssUnitType* type, int check) {
    if (!g_PlayerSettings.bScenarioEditMode && !g_PlayerSettings.bOverrideResearchTree && check &&
        !Players_Services().bCanBuildDesign(*this, type))
        return nullptr;
    // Characters and satellites start at the world origin looking along positive z, so placing
    // them is left to the caller.
    const D3DVECTOR origin(0.0f, 0.0f, 0.0f), ahead(0.0f, 0.0f, 1.0f), unit(1.0f, 1.0f, 1.0f);
    const int id = iUnitTypeId(type);
    cssBodyTransform* body = nullptr;
    if (bCharacterTypeId(id)) {
        // A commando: the animated figure, named by its model and type.
        body = new cssCharacter(model, type, iPlayerId, origin, ahead);
    } else if (bSatelliteTypeId(id)) {
        body = new cssSatellite(model, type, iPlayerId, origin, ahead, origin, &unit);
    } else {
        body = new cssShip(model, type, iPlayerId, 0);
    }
    // Every unit a player makes draws a copy of its type's model.
    Players_bGiveModelInstance(body, type);
    vAddBodyTransform(body);
    vNoteBuilt(prBuilt, type);
    return body;
}

cssBodyTransform* cssPlayer::prCreateShip(const cssBodyModel* model, cssUnitType* type, const D3DVECTOR& position,
                                          const D3DVECTOR& facing, int check) {
    // This check holds in scenario edit mode too.
    if (!g_PlayerSettings.bOverrideResearchTree && check && !Players_Services().bCanBuildDesign(*this, type))
        return nullptr;
    auto* ship = new cssShip(model, type, iPlayerId, position, facing, 1, 1);
    Players_bGiveModelInstance(ship, type);
    vAddBodyTransform(ship);
    vNoteBuilt(prBuilt, type);
    return ship;
}

// Unlike the ship methods, this one does not ask whether the design may be built and does not
// enter the type in prBuilt.
cssBodyTransform* cssPlayer::prCreateSatellite(const cssBodyModel* model, cssUnitType* type,
                                               const D3DVECTOR& position, const D3DVECTOR& facing,
                                               const D3DVECTOR& angles, const D3DVECTOR* scale) {
    auto* satellite = new cssSatellite(model, type, iPlayerId, position, facing, angles, scale);
    if (iUnitTypeId(type) == kKeyBodyUnitType) satellite->dwBodyFlags |= kBodyFlagKeyBody;
    Players_bGiveModelInstance(satellite, type);
    vAddBodyTransform(satellite);
    return satellite;
}

cssBodyTransform* cssPlayer::prPlaceSatellite(const cssBodyModel* model, cssUnitType* type, cssBodyTransform* parent,
                                              const D3DVECTOR& position, const D3DVECTOR& facing,
                                              const D3DVECTOR& angles, const D3DVECTOR* scale) {
    // Tested before anything is made, so a refusal leaves nothing to clean up. The parent needs a
    // full body, because that is where the attachment is kept.
    cssBody* holder = parent ? parent->pBodyOrNull() : nullptr;
    if (!model || !holder) return nullptr;
    auto* satellite = new cssSatellite(model, type, iPlayerId, position, facing, angles, scale);
    if (iUnitTypeId(type) == kKeyBodyUnitType) satellite->dwBodyFlags |= kBodyFlagKeyBody;
    BodyAttachment attachment;
    attachment.pBody = satellite;
    // The parent records the satellite among its attachments, besides its place in this player's
    // lists.
    holder->attached.push_back(attachment);
    Players_bGiveModelInstance(satellite, type);
    vAddBodyTransform(satellite);
    return satellite;
}

cssBodyTransform* cssPlayer::prPlaceOrbitingSatellite(const cssBodyModel* model, cssUnitType* type,
                                                      cssBodyTransform* parent, const D3DVECTOR& orbitAngles,
                                                      float distance, const D3DVECTOR& position,
                                                      const D3DVECTOR& direction, const D3DVECTOR* scale) {
    if (!model || !parent || !parent->pBodyOrNull()) return nullptr;
    auto* satellite = new cssSatellite(model, type, iPlayerId, parent, orbitAngles, distance, D3DVECTOR(0, 0, 0),
                                       position, scale);
    // The direction is written after construction, so the rotation matrix and then the world
    // matrix have to be rebuilt to show it.
    satellite->RotationVector = direction;
    satellite->vUpdRotationMatrix();
    satellite->vUpdWorldMatrix();
    if (iUnitTypeId(type) == kKeyBodyUnitType) satellite->dwBodyFlags |= kBodyFlagKeyBody;
    Players_bGiveModelInstance(satellite, type);
    vAddBodyTransform(satellite);
    return satellite;
}

cssBodyTransform* cssPlayer::prCreateFormation(int formationKind, const D3DVECTOR& position, const D3DVECTOR& facing,
                                               const std::vector<cssUnitType*>& memberTypes, int transformType,
                                               int snapped) {
    auto* formation = new cssFormation(iPlayerId, formationKind, position, facing, memberTypes, transformType, snapped);
    // The new members are this player's units as well.
    for (cssBodyTransform* member : formation->pGetMembers())
        if (member && member->iOwner == iPlayerId) vAddBodyTransform(member);
    vAddBodyTransform(formation);
    // A computer player's formation needs an order to work with; one that the constructor already
    // gave it is kept.
    if (bIsAI && formation->pComputer && !formation->pComputer->pAIOrder) {
        formation->pComputer->pAIOrder = std::make_unique<stcAIOrder>();
        formation->pComputer->pAIOrder->iMembers = 1;
    }
    return formation;
}

// Gives the player a builder ship beside its key body. 0 means nothing was tried: no living key
// body, a builder already found (one of this player's own if ownOnly is set), no builder type with
// a model, or a design that may not be built.
int cssPlayer::iSpawnStarterShip(bool ownOnly) {
    cssBodyTransform* key = prKeyBody.pGet();
    if (!bLivingBody(key)) return 0;
    if (ownOnly ? Players_prFindOwnBuilderShip(key, iPlayerId) != nullptr : Players_prFindBuilderShip(key) != nullptr)
        return 0;

    // The race of the key body's unit type decides; the body's own race id stands in when it has
    // no type.
    const int race = key->pUnitType ? key->pUnitType->iCategory : key->iRaceId;
    cssUnitType* type = nullptr;
    // The loop stops at the first builder type, so the order of the race's type list decides which
    // one is used.
    for (cssNode* n = pGetUnitTypeList(race); n && !type; n = n->pNext) {
        auto* candidate = static_cast<cssUnitType*>(n->pData);
        if (candidate && bBuilderTypeId(iUnitTypeId(candidate))) type = candidate;
    }
    if (!type || !type->pModel) return 0;
    const bool editMode = g_PlayerSettings.bScenarioEditMode != 0;
    if (!editMode && !g_PlayerSettings.bOverrideResearchTree && !Players_Services().bCanBuildDesign(*this, type))
        return 0;

    // A model without a single part makes no ship. The caller reads 1 all
    // the same and counts the cost as spent.
    const std::shared_ptr<cssBodyModel> model = cssBodyModel::FromModel(*type->pModel, type->acModelName);
    if (!model || model->nodes.empty()) {
        WarningMessage(kUnitsSource, __LINE__, ERR_MESSAGE, 0,
                       "cssPlayer::iSpawnStarterShip: Player %d could not create its builder ship %s", iPlayerId,
                       type->acModelName);
        return 1;
    }
    auto* ship = new cssShip(model.get(), type, iPlayerId, 0);
    Players_bGiveModelInstance(ship, type);
    vAddBodyTransform(ship);
    vNoteBuilt(prBuilt, type);

    const float keyRadius = key->fRadiusMax;
    const float shipRadius = ship->fRadiusMax;
    const bool firstRace = key->iRaceId == 0;
    const BodySpotGroup* slot = pSpotGroup(key, kStarterSlotKind);
    D3DVECTOR offset(0.0f, 0.0f, 0.0f), facing(0.0f, 0.0f, 0.0f);
    if (slot) {
        offset = slot->points[0];
    } else {
        // Without a slot the ship goes on the negative x side, sunk into the key body's radius by
        // a share of its own. With key radius 400 and ship radius 100, race 0 gets 45 - 500 = -455
        // and the others 62.5 - 500 = -437.5.
        const float share = firstRace ? 0.45f : 0.625f;
        offset = D3DVECTOR(share * shipRadius - (keyRadius + shipRadius), 0.0f, 0.0f);
    }
    // The slot's second point gives the facing if there is one. Otherwise race 0 uses a point
    // twice the summed radii out, -1000 with radii 400 and 100, and other races keep the zero
    // vector.
    if (slot && slot->iCount >= 1 && slot->points.size() >= 2)
        facing = slot->points[1];
    else if (firstRace)
        facing = D3DVECTOR(2.0f * (-keyRadius - shipRadius), 0.0f, 0.0f);

    auto* mission = new cssMission(MISSION_COLOCATE, key, key, {}, ship);
    // The path gets offset and facing in the key body's own axes, unconverted; just the ship's
    // starting position below is turned into world space.
    if (cssCommand* command = mission->prGetCommand(0))
        qel::Installed<DoorCommands>::get().vSetColocatePath(*command, offset, facing, 0, D3DVECTOR(0.0f, 1.0f, 0.0f));

    const D3DVECTOR at = key->TranslationVector + rToWorldOffset(*key, offset);
    vSetWorldPosition(*ship, at);
    // The old position is set to the same point, so the ship does not seem to have travelled there
    // from where it was constructed.
    ship->rPositionOld = at;
    ship->vUpdWorldMatrix();

    // In the game the ship starts with no progress and has yet to be finished. In edit mode it
    // keeps what the constructor gave it and gets one update below, after the mission is in place.
    if (!editMode && ship->pComputer) ship->pComputer->fUpgradeProgress = 0.0f;
    ship->iAddMission(mission);
    if (editMode) ship->vUpdate(1.0f, nullptr);

    Players_Services().vPostBodyEvent(kEventStarterShip, iPlayerId, ship);
    return 1;
}

// --- Limits ----------------------------------------------------------------------------------

bool cssPlayer::bBelowUnitLimit(const cssUnitType* type, int countBuilds) {
    if (!type || !type->pFrame) return false;
    if (bSatelliteTypeId(iUnitTypeId(type))) return true;

    int counts[4] = {};
    std::vector<cssBodyTransform*> counted;
    for (cssBodyTransform* ship : prShips.Snapshot()) {
        if (!bLivingBody(ship) || !ship->pComputer) continue;
        const int capture = ship->pComputer->iCapture;
        // Ships in other capture states take no place, and because they are not put in counted,
        // their build queues are left out too.
        if (capture != 0 && capture != 3) continue;
        ++counts[iCategoryOfShip(ship)];
        counted.push_back(ship);
    }
    // Orders still in a queue take a place as well. With a fighter limit of 10, 7 flying and 2
    // queued make 9 and one more is allowed; a third order makes 10 and the next is refused.
    if (countBuilds) {
        for (cssBodyTransform* ship : counted) vCountQueued(ship, counts);
        for (cssBodyTransform* s : prSatellites.Snapshot())
            if (bLivingBody(s)) vCountQueued(s, counts);
        // prBases holds the whole team's bases; without the owner test a teammate's orders would
        // use up this player's limit.
        for (cssBodyTransform* b : prBases.Snapshot())
            if (bLivingBody(b) && b->iOwner == iPlayerId) vCountQueued(b, counts);
        std::vector<cssBodyTransform*> portals;
        Players_Services().vGetOpenPortals(*this, portals);
        for (cssBodyTransform* p : portals)
            if (bLivingBody(p)) vCountQueued(p, counts);
    }
    // The order must match the category numbers: capital, fighter, probe, other.
    const int limits[4] = {iCapitalSupport, iFighterSupport, iProbeSupport, iAuxSupport};
    const int category = iCategoryOfType(type);
    return counts[category] < limits[category];
}

// --- Repair ----------------------------------------------------------------------------------

void vAddRepairAmount(cssBodyTransform* target, cssBodyTransform* repairer) {
    if (!target || !repairer || target->frameStats.empty() || repairer->frameStats.empty() || !target->pFrameRecord)
        return;
    float& hull = target->frameStats[0].Hull;
    // Capped at the record's hull: 95 plus a rate of 10 with a record of 100 gives 100, not 105.
    hull = std::min(hull + repairer->frameStats[0].fAutoRepairRate, target->pFrameRecord->Hull);
}

// --- Audit -----------------------------------------------------------------------------------

namespace {

struct ListAudit {
    // May be null; then the audit gives its verdict without any text.
    std::vector<std::string>* out;
    bool bClean = true;

    // The format must take the player number, the list name and the body name, in that order. The
    // verdict is set before the test for null, so it holds without a place for the text.
    void vFind(const char* fmt, int player, const char* list, const cssBodyTransform* body) {
        bClean = false;
        if (!out) return;
        char line[256];
        // snprintf cuts a finding at 255 characters, so a long body name cannot overrun the line.
        std::snprintf(line, sizeof line, fmt, player, list, pcUnitName(body));
        out->emplace_back(line);
    }
};

// The names must match those in the audit's table below, since a name not known here passes any
// body.
bool bKindFits(const char* list, const cssBodyTransform* body) {
    const int kind = body->iTransformType;
    const std::string name(list);
    if (name == "prShips") return kind == TRANSFORMTYPE_SHIP || kind == TRANSFORMTYPE_CHARACTER;
    if (name == "prHeroShips") return kind == TRANSFORMTYPE_SHIP;
    if (name == "prSatellites") return kind == TRANSFORMTYPE_SATELLITE;
    if (name == "prFormations") return kind == TRANSFORMTYPE_FORMATION;
    if (name == "prBases") return bIsBase(body);
    return true;
}

}  // namespace

// Returns true if nothing was found. Findings are appended, so what the caller's vector held
// before stays in it, and the lists themselves are not changed.
bool bAuditPlayerLists(std::vector<std::string>* findings) {
    ListAudit audit{findings};
    for (cssPlayer* p : UnitsWorldPlayers()) {
        const int id = p->iPlayerId;
        // prBodyTransforms: each body once, the player's own, living (a key
        // body stays there after it was removed and may be destroyed).
        std::set<const cssBodyTransform*> seen;
        // The key body may be another player's satellite: one of its race
        // and team serves every player of both.
        const cssBodyTransform* const key = p->prGetKeyBody();
        for (const BodyHandle& h : p->prBodyTransforms) {
            const cssBodyTransform* b = h.pGet();
            if (!b) {
                audit.vFind("player %d %s: holds a deleted body%s", id, "prBodyTransforms", nullptr);
                continue;
            }
            if (!seen.insert(b).second) audit.vFind("player %d %s: %s is held twice", id, "prBodyTransforms", b);
            if (b->iOwner != id && b != key) audit.vFind("player %d %s: %s has another owner", id, "prBodyTransforms", b);
            if (b->bDestroyed && b->iGetUnitType() != kKeyBodyUnitType)
                audit.vFind("player %d %s: %s is destroyed", id, "prBodyTransforms", b);
        }
        const std::pair<const char*, const PlayerBodyList*> lists[] = {
            {"prShips", &p->prShips},
            {"prHeroShips", &p->prHeroShips},
            {"prSatellites", &p->prSatellites},
            {"prFormations", &p->prFormations},
            {"prBases", &p->prBases},
        };
        for (const auto& [name, list] : lists) {
            const std::vector<cssBodyTransform*> bodies = list->Snapshot();
            // Fewer bodies in the snapshot than the list counts is taken to mean entries whose
            // body is gone.
            if (static_cast<int>(bodies.size()) != list->iCount())
                audit.vFind("player %d %s: holds a deleted body%s", id, name, nullptr);
            std::set<const cssBodyTransform*> once;
            const bool bases = list == &p->prBases;
            for (const cssBodyTransform* b : bodies) {
                if (!once.insert(b).second) audit.vFind("player %d %s: %s is held twice", id, name, b);
                if (b->bDestroyed) audit.vFind("player %d %s: %s is destroyed", id, name, b);
                if (!bKindFits(name, b)) audit.vFind("player %d %s: %s is of another kind", id, name, b);
                // Bases follow the team's rule: the owner may be any player of the same team, and
                // it is the owner who must hold the base in prBodyTransforms. The checks for a
                // player's own units would flag a teammate's base, so they are skipped.
                if (bases) {
                    const cssPlayer* owner = pUnitsPlayer(b->iOwner);
                    if (!owner || owner->iTeamId != p->iTeamId)
                        audit.vFind("player %d %s: %s is not of the player's team", id, name, b);
                    else if (!owner->bHoldsBody(b))
                        audit.vFind("player %d %s: %s is not in its owner's prBodyTransforms", id, name, b);
                    continue;
                }
                if (b->iOwner != id && b != key) audit.vFind("player %d %s: %s has another owner", id, name, b);
                if (!p->bHoldsBody(b)) audit.vFind("player %d %s: %s is not in prBodyTransforms", id, name, b);
            }
        }
        // Asked of a living key body alone: removal takes it out of prSatellites but leaves it in
        // prBodyTransforms, so a destroyed one is rightly missing from the first.
        if (bLivingBody(key)) {
            if (!p->prSatellites.bContains(key)) audit.vFind("player %d %s: key body %s is missing", id, "prSatellites", key);
            if (!p->bHoldsBody(key)) audit.vFind("player %d %s: key body %s is missing", id, "prBodyTransforms", key);
        }
    }
    return audit.bClean;
}
