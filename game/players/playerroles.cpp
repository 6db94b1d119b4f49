// The roles the bodies ask the players through, answered from the table of
// players and their records; and the program's installer of them.

#include "game/players/playerroles.h"
#include "game/players/race.h"
#include "game/players/personality.h"

#include <memory>

#include "game/bodies/body.h"
#include "game/bodies/bodyevents.h"
#include "game/bodies/bodymodel.h"
#include "game/bodies/bodyworld.h"
#include "game/players/gameevents.h"
#include "game/players/groupattack.h"
#include "game/players/launch.h"
#include "game/players/nearestbase.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/players/playertable.h"
#include "game/players/seams.h"
#include "game/scene/camera.h"
#include "game/scene/motion/command.h"
#include "game/tables/records.h"
#include "game/tables/research.h"

namespace {

// Serves both as the bound for the which argument and as the length of the array in
// iDefaultDoctrine. Raising it without adding an entry there would make the extra index answer 0
// instead of a doctrine.
constexpr int kDefaultDoctrines = 3;  // fighters, capital ships, the others

// The record of a player of the world; null outside 0..iNumPlayers-1 and
// for an empty slot.
cssPlayer* pRecord(int player) { return Players_prPlayer(player); }

// Guards the per-doctrine arrays of the player record; the methods taking a doctrine index from
// outside test it before they read.
bool bDoctrineSlot(int doctrine) { return doctrine >= 0 && doctrine < kPlayerDoctrineSlots; }

// The unit type's own model when the tables hold one; else a model of its
// model name without parts.
std::shared_ptr<cssBodyModel> pUnitModel(const cssUnitType* unitType) {
    // Tries three sources in order and stops at the first that gives a model, so the result is not
    // null. The world's named model is copied rather than shared, which keeps later changes to
    // this one away from the world's.
    std::shared_ptr<cssBodyModel> model;
    if (unitType->pModel) model = cssBodyModel::FromModel(*unitType->pModel, unitType->acModelName);
    // A design whose own model is not loaded takes the world's model of its
    // model name: the unit then has the same nodes (and guns) as one the
    // world reads back by that name.
    if (!model)
        if (const cssBodyModel* named = Body_ModelNames().pFindModelByName(unitType->acModelName))
            model = std::make_shared<cssBodyModel>(*named);
    // Last resort: an empty model that carries only the name, so that callers can still pass a
    // model on.
    if (!model) {
        model = std::make_shared<cssBodyModel>();
        model->name = unitType->acModelName;
    }
    return model;
}

}  // namespace

// --- Table ---------------------------------------------------------------------------------

int PlayerRoles::iPlayerCount() {
    // Clamps the global count to 0..kMaxPlayers so that the loop below stays inside the table: -1
    // becomes 0, and kMaxPlayers + 3 becomes kMaxPlayers.
    const int count = iNumPlayers < 0 ? 0 : (iNumPlayers > kMaxPlayers ? kMaxPlayers : iNumPlayers);
    // One filled slot is enough to report the whole count. With iNumPlayers 4 and only slot 2
    // filled the answer is 4, not 1, so a caller looping up to it must still expect empty slots.
    // With no slot filled the answer is 0.
    for (int i = 0; i < count; ++i)
        if (aprPlayers[i]) return count;
    return 0;
}

bool PlayerRoles::bHasPlayer(int player) { return pRecord(player) != nullptr; }

// -1 stands for no such player and has to be told apart from a real team; iRace and iGetLogo
// answer the same way.
int PlayerRoles::iTeam(int player) {
    const cssPlayer* p = pRecord(player);
    return p ? p->iTeamId : -1;
}

int PlayerRoles::iRace(int player) {
    const cssPlayer* p = pRecord(player);
    return p ? p->iRaceId : -1;
}

bool PlayerRoles::bIsComputer(int player) {
    const cssPlayer* p = pRecord(player);
    return p && p->bIsAI != 0;
}

int PlayerRoles::iGetLogo(int player) {
    const cssPlayer* p = pRecord(player);
    return p ? p->iLogo : -1;
}

cssBodyTransform* PlayerRoles::prGetKeyBody(int player) {
    const cssPlayer* p = pRecord(player);
    return p ? p->prGetKeyBody() : nullptr;
}

// --- View ----------------------------------------------------------------------------------

int PlayerRoles::iViewingPlayer() { return prViewingPlayer ? ::iViewingPlayer : -1; }

// The eye is written only on true. A missing viewer, a viewer without a camera and a null eye all
// end in false.
bool PlayerRoles::bGetViewerEye(D3DVECTOR* eye) {
    const cssBodyTransform* camera = prViewingPlayer ? prViewingPlayer->prGetCamera() : nullptr;
    if (!camera || !eye) return false;
    *eye = camera->TranslationVector;
    return true;
}

bool PlayerRoles::bCameraFliesFree() {
    // The viewing player's camera, when it is a camera transform: free or
    // free-relative, with the free command at the head of its queue.
    cssBodyTransform* held = prViewingPlayer ? prViewingPlayer->prGetCamera() : nullptr;
    // A null held stays null through both casts, so having no viewer and viewing through a body
    // that is no camera meet in the same test below.
    const auto* camera = dynamic_cast<const cssCameraTransform*>(static_cast<cssTransformAI*>(held));
    if (!camera || (camera->iGetMode() != CAMERA_MODE_FREE && camera->iGetMode() != CAMERA_MODE_FREE_REL)) return false;
    const cssCommand* head = camera->pGetCurrentCommand();
    // An empty command queue has no head and counts as not flying free, even in one of the free
    // modes.
    return head && head->iType == COMMAND_FREE;
}

cssBodyTransform* PlayerRoles::prGetCurrentBody(int player) {
    const cssPlayer* p = pRecord(player);
    return p ? p->prGetCurrentBody() : nullptr;
}

cssBodyTransform* PlayerRoles::prGetDefaultBody(int player) {
    const cssPlayer* p = pRecord(player);
    return p ? p->prGetDefaultBody() : nullptr;
}

// --- Doctrines -----------------------------------------------------------------------------

int PlayerRoles::iDefaultDoctrine(int player, int which) {
    const cssPlayer* p = pRecord(player);
    // Accepts which from 0 to 2, matching the order of the array below: 0 fighters, 1 capital
    // ships, 2 support. Anything else, or a player without a record, gives -1.
    if (!p || which < 0 || which >= kDefaultDoctrines) return -1;
    const int doctrines[kDefaultDoctrines] = {p->iFighterDoctrine, p->iCapitalDoctrine, p->iSupportDoctrine};
    return doctrines[which];
}

// Array parameters are plain pointers in C++, so a caller may pass null for a table it does not
// want, and the length written in the signature is not enforced. The tables passed must have room
// for kPlayerDoctrineSlots entries. Nothing is written when the result is false.
bool PlayerRoles::bDoctrineTables(int player, float retreat[10], int32_t refit[10], int32_t repair[10]) {
    const cssPlayer* p = pRecord(player);
    if (!p) return false;
    for (int d = 0; d < kPlayerDoctrineSlots; ++d) {
        if (retreat) retreat[d] = p->afRetreatAtDamage[d];
        if (refit) refit[d] = p->aiRefit[d];
        if (repair) repair[d] = p->aiRepairRange[d];
    }
    return true;
}

const cssUnitType* PlayerRoles::pReferenceUnitType(int player) {
    const cssPlayer* p = pRecord(player);
    return p ? p->prThreatUnitType : nullptr;
}

float PlayerRoles::fGroupAttackValue(int player, int doctrine) {
    const cssPlayer* p = pRecord(player);
    // The slot is tested before the array is read, and the stored entry goes through
    // fGroupAttackValueOf instead of being returned raw. 0 is the answer for a bad slot as well as
    // for a missing player.
    return p && bDoctrineSlot(doctrine) ? fGroupAttackValueOf(p->afGroupAttackValue[doctrine]) : 0.0f;
}

int PlayerRoles::iDefaultFormation(int player, int doctrine) {
    const cssPlayer* p = pRecord(player);
    // A stored 0 means that the player has set no formation for this doctrine, so it falls through
    // to the default along with a missing record and a slot out of range.
    if (p && bDoctrineSlot(doctrine) && p->aiDefaultFormation[doctrine] != 0) return p->aiDefaultFormation[doctrine];
    // The class name in front calls the base version; without it this method would call itself
    // without end.
    return PlayerDoctrines::iDefaultFormation(player, doctrine);
}

void PlayerRoles::vDistributeGroupAttack(int player, const std::vector<cssBodyTransform*>& attackers,
                                         const std::vector<cssBodyTransform*>& targets, int missionFlag) {
    Players_vDistributeGroupAttack(player, attackers, targets, missionFlag);
}

// --- Searches ------------------------------------------------------------------------------

cssBodyTransform* PlayerRoles::prFindNearestBase(cssBodyTransform* body, bool dockCheck) {
    return Players_prFindNearestBase(body, dockCheck);
}

cssBodyTransform* PlayerRoles::prFindNearestBody(const cssBodyTransform* reference, int kind, int unitType,
                                                 bool restrict) {
    return Players_prFindNearestBody(reference, kind, unitType, restrict);
}

// The harvester's owner decides whose record does the search, so a harvester whose owner has no
// record finds nothing.
cssBodyTransform* PlayerRoles::prFindHarvestTarget(cssBodyTransform* harvester, int claimLimit) {
    cssPlayer* p = harvester ? pRecord(harvester->iOwner) : nullptr;
    return p ? p->prFindHarvestTarget(harvester, claimLimit) : nullptr;
}

cssBodyTransform* PlayerRoles::prFindScanTarget(const cssBodyTransform* scanner, cssBodyTransform* cluster,
                                                int minimumSize) {
    cssPlayer* p = scanner ? pRecord(scanner->iOwner) : nullptr;
    return p ? p->prFindScanTarget(scanner, cluster, minimumSize) : nullptr;
}

float PlayerRoles::fPatrolRange(int player) {
    const cssPlayer* p = pRecord(player);
    // The radius lives in the AI state, so a player without one has a patrol range of 0.
    return p && p->prAIState ? p->prAIState->fPatrolRadius : 0.0f;
}

bool PlayerRoles::bInsideOwnBase(int player, const D3DVECTOR& point) {
    const cssPlayer* p = pRecord(player);
    return p && p->bInsideOwnBase(point);
}

cssBodyTransform* PlayerRoles::prFindNearestAsteroid(const cssBodyTransform* reference) {
    cssPlayer* p = reference ? pRecord(reference->iOwner) : nullptr;
    return p ? p->prFindNearestAsteroid(reference) : nullptr;
}

cssBodyTransform* PlayerRoles::prFindNearestForeignAsteroid(const cssBodyTransform* reference, bool limit,
                                                            float radius, const D3DVECTOR& centre) {
    cssPlayer* p = reference ? pRecord(reference->iOwner) : nullptr;
    // The record's method takes the centre as three numbers and has one more flag, which is false
    // for all calls made through this role.
    return p ? p->prFindNearestForeignAsteroid(reference, false, limit, radius, centre.x, centre.y, centre.z)
             : nullptr;
}

// --- Units ---------------------------------------------------------------------------------

namespace {
// A new unit of the type launched out of its builder's interior (no builder:
// made as any new unit), with the design check or without it; null when the
// builder has no interior or no plot the unit fits.
cssBodyTransform* prLaunch(cssPlayer* p, cssUnitType* unitType, cssBodyTransform* builder, int check) {
    // Tests the record here so that the callers below can pass the result of pRecord straight in,
    // null included.
    if (!p || !unitType) return nullptr;
    // The record's methods take a bare pointer, so this shared pointer has to stay in scope until
    // they return.
    const std::shared_ptr<cssBodyModel> model = pUnitModel(unitType);
    // Without a builder there is no interior to leave, and the function returns before the model
    // instance step below.
    if (!builder) return p->prCreateBody(model.get(), unitType, check);
    cssBodyTransform* unit = p->prLaunchUnit(model.get(), unitType, builder, 0, check);
    // Done only for a unit that came from a builder; the path without one relies on prCreateBody
    // alone.
    Players_bGiveModelInstance(unit, unitType);
    return unit;
}
}  // namespace

// The null builder selects the plain creation path in prLaunch, and 0 leaves the design check out.
cssBodyTransform* PlayerRoles::prCreateBody(int player, cssUnitType* unitType) {
    return prLaunch(pRecord(player), unitType, nullptr, 0);
}

cssBodyTransform* PlayerRoles::prLaunchUnit(int player, cssUnitType* unitType, cssBodyTransform* builder) {
    return prLaunch(pRecord(player), unitType, builder, 0);
}

// Does not go through prLaunch, because the unit appears at a given place and facing instead of
// leaving a builder.
cssBodyTransform* PlayerRoles::prCreateShip(int player, cssUnitType* unitType, const D3DVECTOR& at,
                                            const D3DVECTOR& facing) {
    cssPlayer* p = pRecord(player);
    if (!p || !unitType) return nullptr;
    const std::shared_ptr<cssBodyModel> model = pUnitModel(unitType);
    return model ? p->prCreateShip(model.get(), unitType, at, facing, 0) : nullptr;
}

// Differs from prLaunchUnit only in the 1 at the end, which turns the design check on.
cssBodyTransform* PlayerRoles::prLaunchBuildableUnit(int player, cssUnitType* unitType, cssBodyTransform* builder) {
    return prLaunch(pRecord(player), unitType, builder, 1);
}

int PlayerRoles::iSpawnStarterShip(int player) {
    cssPlayer* p = pRecord(player);
    return p ? p->iSpawnStarterShip() : 0;
}

void PlayerRoles::vAddBodyTransform(cssBodyTransform* body) {
    if (cssPlayer* p = body ? pRecord(body->iOwner) : nullptr) p->vAddBodyTransform(body);
}

// What happens depends on whether the player's record holds the body. If it does, the record
// removes it, by iRemoveBody when destroy is set and by vRemoveBodyTransform otherwise. If it does
// not, or the player has no record, the body is destroyed directly when destroy is set and left
// alone when it is not.
void PlayerRoles::vRemoveBody(int player, cssBodyTransform* body, int destroy) {
    if (!body) return;
    cssPlayer* p = pRecord(player);
    if (p && p->bHoldsBody(body)) {
        if (destroy)
            p->iRemoveBody(body, 0);
        else
            p->vRemoveBodyTransform(body, 0, 0);
        // Ends here so that a body the record has just removed does not reach the direct
        // destruction below, where the pointer may no longer be valid.
        return;
    }
    if (destroy) body->bDestroy(false);
}

bool PlayerRoles::bGiveModelInstance(cssBodyTransform* body, const cssUnitType* type) {
    return Players_bGiveModelInstance(body, type);
}

// The record is that of the capturing player given by index, not that of the body's owner as in
// vAddBodyTransform.
void PlayerRoles::vCaptureBody(int player, cssBodyTransform* body) {
    if (cssPlayer* p = body ? pRecord(player) : nullptr) p->vCaptureBody(body);
}

void PlayerRoles::vAddRepairAmount(int player, cssBodyTransform* target, cssBodyTransform* repairer) {
    // The player only decides whether the repair is counted at all; the amount comes from target
    // and repairer. The leading colons reach the free function, which the method of the same name
    // would otherwise hide.
    if (pRecord(player)) ::vAddRepairAmount(target, repairer);
}

// Only on the screen of the player the body belongs to. The interface
// knows only the body it follows now: the view moves to the new body
// whatever it followed before.
void PlayerRoles::vFollowReplacedBody(cssBodyTransform* from, cssBodyTransform* to) {
    // Inside the class this name calls the method, which answers -1 when nobody is viewing, and
    // not the global variable it hides.
    if (to && to->iOwner == iViewingPlayer()) Players_Services().vFollowReplacedBody2(to);
}

// --- Resources -----------------------------------------------------------------------------

float PlayerRoles::fAvailableResources(int player) {
    cssPlayer* p = pRecord(player);
    return p ? p->fGetAvailableResources() : 0.0f;
}

float PlayerRoles::fResources(int player) {
    const cssPlayer* p = pRecord(player);
    return p ? p->fGetResources() : 0.0f;
}

void PlayerRoles::vSetResources(int player, float value) {
    // Without a record the value is dropped silently; a caller that needs to know can ask
    // bHasPlayer first.
    if (cssPlayer* p = pRecord(player)) p->iSetResources(value, 1);
}

int PlayerRoles::iGetFreeSupportUnits(int player) {
    cssPlayer* p = pRecord(player);
    return p ? p->iGetFreeSupportUnits() : 0;
}

bool PlayerRoles::bBelowUnitLimit(int player) { return pRecord(player) != nullptr; }

bool PlayerRoles::bBelowUnitLimitFor(int player, const cssUnitType* unitType) {
    cssPlayer* p = pRecord(player);
    return p && p->bBelowUnitLimit(unitType, 0);
}

float PlayerRoles::fBuildSpeedFactor(int player) {
    const cssPlayer* p = pRecord(player);
    // The fallback is 1 and not 0 because this is a factor: multiplying by it leaves a build speed
    // unchanged.
    return p ? p->fBuildSpeedUp : 1.0f;
}

bool PlayerRoles::bBuildHalted(int player) {
    const cssPlayer* p = pRecord(player);
    return p && p->bBuildPaused != 0;
}

void PlayerRoles::vAddTotalSpent(int player, float amount) {
    if (cssPlayer* p = pRecord(player)) p->resourcesSpentOnArmy += amount;
}

// --- Research ------------------------------------------------------------------------------

void PlayerRoles::vApplyTechBonuses(cssBodyTransform* body) {
    // The service takes the player by reference, so the record must be known to exist before it is
    // dereferenced. The bonuses come from the body's owner.
    if (cssPlayer* p = body ? pRecord(body->iOwner) : nullptr) Players_Services().vApplyTechBonuses(*p, body);
}

cssHero* PlayerRoles::prFindDesign(int player, int designId) {
    const cssPlayer* p = pRecord(player);
    return p ? p->prFindHero(designId) : nullptr;
}

// The player who learns is named by index and need not own the body.
int PlayerRoles::iLearnTechFromBody(int player, cssBodyTransform* body) {
    cssPlayer* p = body ? pRecord(player) : nullptr;
    return p ? p->iLearnTechFromBody(body, 1) : 0;
}

void PlayerRoles::vMarkTechnologyFound(int player, int techSize, int techType) {
    cssPlayer* p = pRecord(player);
    if (!p) return;
    // Walks the whole list without stopping at the first match, so several nodes with the same
    // size and type are all marked. Both values must agree, and nodes without data are passed
    // over. The cast is unchecked: entries of this list have to be cssResearchNode objects.
    for (cssNode* n = p->prResearchTree; n; n = n->pNext) {
        auto* item = static_cast<cssResearchNode*>(n->pData);
        if (item && item->iTechSize == techSize && item->iTechType == techType) item->bTechFound = 1;
    }
}

int PlayerRoles::iListBuildableDesigns(int player, cssUnitType** out, int capacity) {
    // A null array or a capacity of 0 or less leaves the record null, so the call below is skipped
    // and the count is 0.
    cssPlayer* p = out && capacity > 0 ? pRecord(player) : nullptr;
    return p ? p->iListBuildableDesigns(out, capacity, 0, -1) : 0;
}

// --- Statistics ----------------------------------------------------------------------------

void PlayerRoles::vCountKill(int player, int what) {
    cssPlayer* p = pRecord(player);
    if (!p) return;
    if (what == KILL_SHIP)
        ++p->iShipsKilled;
    else if (what == KILL_ASTEROID || what == KILL_SATELLITE)
        ++p->basesDestroyed;
}

void PlayerRoles::vCountShipBuilt(int player, int fleetCandidate) {
    cssPlayer* p = pRecord(player);
    if (!p) return;
    ++p->iShipsBuilt;
    // Keeps a running maximum: with 12 stored, a candidate of 9 changes nothing and one of 15
    // replaces it. The ship count above rises either way.
    if (p->iLargestFleet < fleetCandidate) p->iLargestFleet = fleetCandidate;
}

int PlayerRoles::iShipCount(int player) {
    const cssPlayer* p = pRecord(player);
    if (!p) return 0;
    int n = 0;
    // The player's ship list can hold transforms of other types, so its length is not the answer
    // and each entry is tested. Entries are read without a null test, so the list must not contain
    // null.
    for (const cssBodyTransform* b : p->prShips.Snapshot())
        if (b->iTransformType == TRANSFORMTYPE_SHIP) ++n;
    return n;
}

// Lowers both counters by one, which keeps their difference: 10 built and 3 destroyed become 9 and
// 2, still 7 apart. Changing only one of the two lines would shift that balance with each pod.
void PlayerRoles::vCountPodLaunched(int player) {
    cssPlayer* p = pRecord(player);
    if (!p) return;
    --p->iShipsBuilt;
    --p->iShipsDestroyed;
}

void PlayerRoles::vChangeAsteroidBases(int player, int delta) {
    // The change is signed, so one method serves for bases gained and lost. The sum is not held at
    // 0, so gains and losses have to be reported in pairs.
    if (cssPlayer* p = pRecord(player)) p->iAsteroidBases += delta;
}

int PlayerRoles::iAsteroidBases(int player) {
    const cssPlayer* p = pRecord(player);
    return p ? p->iAsteroidBases : 0;
}

void PlayerRoles::vAddTotalResources(int player, float amount) {
    if (cssPlayer* p = pRecord(player)) p->fTotalResources += amount;
}

// --- Events --------------------------------------------------------------------------------

void PlayerRoles::vPostEvent(int event, int player, cssBodyTransform* body) {
    // The event is posted even when the player has no record, and the result of iPostEvent is not
    // passed on.
    Players_rGameEvents().iPostEvent(event, player, body);
}

// --- Computers -----------------------------------------------------------------------------

int PlayerRoles::iSubDoctrine(int player, int doctrine) {
    const cssPlayer* p = pRecord(player);
    // -1 covers both a missing player and a doctrine outside the slots; 0 would be mistaken for a
    // sub-doctrine.
    return p && bDoctrineSlot(doctrine) ? p->aiSubDoctrine[doctrine] : -1;
}

int PlayerRoles::iVictoryState(int player) {
    const cssPlayer* p = pRecord(player);
    return p ? p->iVictoryState : 0;
}

int PlayerRoles::iGetDeadUnits(int player) {
    const cssPlayer* p = pRecord(player);
    return p ? p->iGetDeadUnits() : 0;
}

void PlayerRoles::vSetDeadUnits(int player, int value) {
    if (cssPlayer* p = pRecord(player)) p->iSetDeadUnits(value);
}

// --- The program's players -----------------------------------------------------------------

PlayerRoles& Players_rRoles() {
    // One object answers for all the roles installed below. Being a local static, it exists from
    // the first call until the program ends, longer than the installed pointers are needed.
    static PlayerRoles roles;
    return roles;
}

void Players_vInstall() {
    // The same object is registered once for each interface it implements, and each install
    // converts the pointer to that base class. An interface added to PlayerRoles therefore needs
    // its own line here, or callers asking for it will not reach this object.
    PlayerRoles& roles = Players_rRoles();
    qel::Installed<PlayerTable>::install(&roles);
    qel::Installed<PlayerView>::install(&roles);
    qel::Installed<PlayerDoctrines>::install(&roles);
    qel::Installed<PlayerSearches>::install(&roles);
    qel::Installed<PlayerUnits>::install(&roles);
    qel::Installed<PlayerResources>::install(&roles);
    qel::Installed<PlayerResearch>::install(&roles);
    qel::Installed<PlayerStatistics>::install(&roles);
    qel::Installed<PlayerEvents>::install(&roles);
    qel::Installed<ComputerServices>::install(&roles);
    Players_vInstallGameEvents();
    // The computer player's role is a separate object with its own installer, so it has to be
    // started from here as well.
    Players_vInstallComputer();
}

// Null when nobody is viewing, where the role's iViewingPlayer answers -1.
cssPlayer* pGetViewingPlayer() { return prViewingPlayer; }

int Players_iShipAutonomy(int player) {
    const cssPlayer* p = pRecord(player);
    return p ? p->iShipAutonomy : 0;
}

float Players_fKamikazeFactor(int player) {
    const cssPlayer* p = pRecord(player);
    // A missing record and a record without a personality both give 0, so a caller cannot tell
    // them from a personality whose factor is 0.
    return p && p->prPersonality ? p->prPersonality->fKamikazefactor : 0.0f;
}
