// The resource transfers of the cargo ships, and their saved blocks.
#include "game/behaviour/resourcecommands.h"

#include <algorithm>
#include <vector>

#include "game/behaviour/commandrecord.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/beam.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodyevents.h"
#include "game/bodies/bodymodel.h"
#include "game/bodies/bodyplayers.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/foundation/record.h"
#include "game/scene/motion/missionservices.h"
#include "game/tables/tables.h"

namespace {
constexpr int kEscortFormation = 6;
// The stat is a fraction added to 1, so a stat of 0.25 on a frame capacity of 100 gives a hold of
// 125.
constexpr int kCargoBonusStat = 18;

// A mine asteroid: its pick-up commands are counted.
cssAsteroid* pCountedMine(cssBodyTransform* source) {
    // The cast gives null for a null source as well as for a body that is no asteroid, so callers
    // pass their target in unchecked.
    auto* rock = dynamic_cast<cssAsteroid*>(source);
    return rock && rock->iAsteroidClass == cssAsteroid::MINE ? rock : nullptr;
}

// The first beam record of the unit type (straight, lightning, bubble or tracking).
const cssWeaponStats* pHarvestBeamRecord(const cssUnitType* type) {
    if (!type) return nullptr;
    // The slot order decides: with several beam weapons fitted, the one in the lowest slot gives
    // the harvesting beam its look.
    for (const cssWeaponSlot& slot : type->aWeaponSlots) {
        const cssWeaponStats* w = slot.pWeapon;
        if (w && (w->iType == WEAPON_BEAM || w->iType == WEAPON_LIGHTNING || w->iType == WEAPON_BUBBLE_BEAM ||
                  w->iType == WEAPON_TRACKING_BEAM))
            return w;
    }
    return nullptr;
}

// While a world ends or a saved game loads over it, nothing is acted on.
bool bQuietTeardown() { return g_bDestroyingBodies || Behaviour_World().bLoading(); }
}  // namespace

// --- Shared measures -----------------------------------------------------------------------------

cssBodyTransform* Resource_pHauler(cssTransformAI* body) {
    // The type is tested twice because the body may be swapped in between. The first test lets a
    // formation through, and the last one applies to whatever is left, the body itself or the
    // escort's first member. Callers must be ready for null and end their command on it.
    auto* b = dynamic_cast<cssBodyTransform*>(body);
    if (!b || b->iTransformType < TRANSFORMTYPE_BODYTRANSFORM) return nullptr;
    if (b->iTransformType == TRANSFORMTYPE_FORMATION && b->iGetFormationUsage() == kEscortFormation) {
        auto* f = dynamic_cast<cssFormation*>(b);
        b = f ? f->pGetMember(0) : nullptr;
    }
    return b && b->iTransformType >= TRANSFORMTYPE_BODY ? b : nullptr;
}

float Resource_fCargoCapacity(const cssBodyTransform* hauler) {
    if (!hauler || !hauler->pUnitType || !hauler->pUnitType->pFrame) return 0.0f;
    // A hauler without a computer gets no bonus and keeps its plain frame capacity.
    const float bonus = hauler->pComputer ? hauler->pComputer->fGetStat(kCargoBonusStat) : 0.0f;
    return (1.0f + bonus) * hauler->pUnitType->pFrame->fCargoCapacity;
}

float Resource_fOnBoard(const cssBodyTransform* hauler) {
    return hauler && !hauler->frameStats.empty() ? hauler->frameStats[0].ResourcesOnBoard : 0.0f;
}

bool Resource_bIsDebris(const cssWorldTransform* source) {
    return source && (source->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS ||
                      source->iTransformType == TRANSFORMTYPE_DEBRIS_CLOUD);
}

float Resource_fHeld(const cssBodyTransform* source) {
    if (!source) return 0.0f;
    // Debris keeps its amount in a field of its own, so this test must come before the frame
    // record is looked at.
    if (Resource_bIsDebris(source)) return source->fDebrisStrength;
    return source->frameStats.empty() ? 0.0f : source->frameStats[0].fFrameResources;
}

float Resource_fDropOffFactor(int player) {
    // A human player leaves here before the difficulty is read, so the table below touches
    // computer players only. Difficulty 2 has no case and takes the default of 1.
    if (!Players_Table().bIsComputer(player)) return 1.0f;
    switch (Behaviour_World().iDifficulty()) {
        case 0: return 0.5f;
        case 1: return 0.75f;
        case 3: return 1.25f;
        case 4: return 1.5f;
        default: return 1.0f;
    }
}

// --- Pick-up -------------------------------------------------------------------------------------

cssCommandPickUpResources::cssCommandPickUpResources(int32_t type, cssBodyTransform* source) : cssCommand(type) {
    TargetObject.vSet(source);
    if (cssAsteroid* mine = pCountedMine(source)) {
        // Only this constructor counts. The flag remembers it, so that the command later gives
        // back no more than the one count it took.
        ++mine->iPickUpCommands;
        m_bCounted = true;
    }
}

// Gives back what the command holds: first its count at the mine, then its beam, which has no use
// once the transfer ends.
cssCommandPickUpResources::~cssCommandPickUpResources() {
    if (cssBodyTransform* source = TargetObject.get()) {
        cssAsteroid* mine = pCountedMine(source);
        // The flag keeps a loaded command, which was not counted, from lowering the count of
        // others, and the test against zero keeps the count from going negative.
        if (mine && m_bCounted && mine->iPickUpCommands > 0) --mine->iPickUpCommands;
        TargetObject.vSet(nullptr);
    }
    if (cssBodyTransform* beam = Beam.get()) {
        // A world being ended or loaded over takes its beams with it.
        if (!beam->bDestroyed && !bQuietTeardown()) beam->bDestroy(false);
        Beam.vSet(nullptr);
    }
}

bool cssCommandPickUpResources::bRefersTo(const cssWorldTransform* object) const {
    return object && TargetObject.get() == object;
}

// Lets go of a target that has been destroyed and tells the caller so. A missing or living target
// gives false, so true means that the command has just lost its source.
bool cssCommandPickUpResources::bReleaseDeadRefs() {
    cssBodyTransform* source = TargetObject.get();
    if (!source || !source->bDestroyed) return false;
    if (cssAsteroid* mine = pCountedMine(source); mine && m_bCounted && mine->iPickUpCommands > 0)
        --mine->iPickUpCommands;
    // Cleared together with the reference, so that the destructor cannot give the same count back
    // a second time.
    m_bCounted = false;
    TargetObject.vSet(nullptr);
    return true;
}

// Spawns the beam from the hauler's first nozzle to the debris. Each early return leaves Beam
// empty, which stops no transfer: bTakeDebris moves its unit anyway and tries for a beam again in
// the next update.
void cssCommandPickUpResources::vMakeBeam(cssBodyTransform* hauler, cssBodyTransform* debris) {
    const cssWeaponStats* record = pHarvestBeamRecord(hauler->pUnitType);
    auto* ship = dynamic_cast<cssBody*>(hauler);
    if (!record || !ship) return;
    const std::vector<BodyNode*> nozzles =
        cssBodyComponentLookup::ppvGetTypedAliases(&ship->model, "NOZL", MESHALIAS_TRANSFORM);
    if (nozzles.empty() || !nozzles.front()) return;
    // The record's blaster type picks the beam's model here and its texture below, so the two stay
    // matched.
    const cssBodyModel* model = Body_Effects().pGetModel(BodyEffects::MODEL_BEAM, record->iBlasterType);
    cssUnitType* type = model ? pGetUnitTypeByModelName(model->name.c_str(), kWorldObjectCategory) : nullptr;
    cssBeam* beam = cssBodyServer::pSpawnProjectile(model, type, hauler->iOwner, hauler, nozzles.front(), 0.0f, 0.0f,
                                                    -1, debris);
    if (!beam) return;  // a beam model without its billboards draws nothing: the transfer goes on
    beam->iBeamTexture = record->iBlasterType;
    // The mark has more than two values: 1 for lightning and 2 for a bubble beam. Straight and
    // tracking beams keep what the spawn gave them.
    if (record->iType == WEAPON_LIGHTNING) beam->bIsLightning = 1;
    if (record->iType == WEAPON_BUBBLE_BEAM) beam->bIsLightning = 2;
    Beam.vSet(beam);
}

bool cssCommandPickUpResources::bTakeDebris(cssBodyTransform* hauler, cssBodyTransform* debris, float capacity) {
    if (!Beam.get()) vMakeBeam(hauler, debris);
    // A reference, so the subtraction below changes the debris itself.
    float& left = debris->fDebrisStrength;
    left -= 1.0f;
    float taken = 1.0f;
    if (left <= 0.0f) {
        // The full unit is already subtracted, so adding it back gives the remainder: 0.5 left
        // becomes -0.5, and 0.5 is taken. With exactly 1 left the result is 0, and a whole unit is
        // taken.
        taken = left + 1.0f;  // what was left
        debris->bDestroy(false);
    }
    if (!hauler->frameStats.empty()) hauler->frameStats[0].ResourcesOnBoard += taken;
    // A hold exactly at capacity counts as full: 99 plus 1 of 100 ends the command. Debris used up
    // before that gives false here, and the next update ends the command through bReleaseDeadRefs.
    const bool full = !(Resource_fOnBoard(hauler) < capacity);
    if (debris->pComputer) debris->pComputer->fUpgradeProgress = full ? 1.0f : 0.0f;
    return full;
}

bool cssCommandPickUpResources::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    // The dead target is dropped first, so nothing below works with a destroyed source. True means
    // that the command is finished, here without a transfer.
    if (bReleaseDeadRefs() || bCheckLevel(body) || iType != COMMAND_PICK_UP_RESOURCES) return true;
    cssBodyTransform* hauler = Resource_pHauler(body);
    cssBodyTransform* source = TargetObject.get();
    if (!hauler || !source) return true;
    const float capacity = Resource_fCargoCapacity(hauler);
    // Debris branches off before the frame records are required, since its amount does not come
    // from one. It is also the only source that can keep the command running over several updates.
    if (Resource_bIsDebris(source)) return bTakeDebris(hauler, source, capacity);
    if (!hauler->pUnitType || hauler->frameStats.empty() || source->frameStats.empty()) return true;
    float& held = source->frameStats[0].fFrameResources;
    float& onBoard = hauler->frameStats[0].ResourcesOnBoard;
    // The smaller of the room left and the source's stock. With 40 of 100 on board the room is 60:
    // a source of 25 gives all 25, a source of 500 gives 60 and keeps 440.
    const float take = std::min(capacity - onBoard, held);
    held -= take;
    onBoard += take;
    // The second condition keeps a source that was already empty from posting the event again at
    // each visit. The event goes to the owner of the source, not of the hauler.
    if (held <= 0.0f && take > 0.0f) Players_Events().vPostEvent(EVENT_RESOURCE_EMPTIED, source->iOwner, source);
    return true;
}

// --- Drop-off ------------------------------------------------------------------------------------

bool cssCommandDropOffResources::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    if (bReleaseDeadRefs() || bCheckLevel(body) || iType != COMMAND_DROP_OFF_RESOURCES) return true;
    cssBodyTransform* hauler = Resource_pHauler(body);
    if (!hauler || hauler->frameStats.empty()) return true;
    const int player = hauler->iOwner;
    // A reference to the hold: it must be emptied last, because the payment and the statistics
    // both read it.
    float& onBoard = hauler->frameStats[0].ResourcesOnBoard;
    PlayerResources& resources = Players_Resources();
    // Only the payment is scaled; the total below counts the load as carried. A computer player at
    // difficulty 4 with 100 on board is paid 150, and its total rises by 100.
    resources.vSetResources(player, resources.fResources(player) + Resource_fDropOffFactor(player) * onBoard);
    Players_Statistics().vAddTotalResources(player, onBoard);
    onBoard = 0.0f;
    return true;
}

// --- Saved blocks --------------------------------------------------------------------------------

namespace {
using PickUp = cssCommandPickUpResources;
using DropOff = cssCommandDropOffResources;
}  // namespace

// The description is built at the first call and then shared by saving and loading, so both follow
// one layout. The order of the entries and the blanks in the labels are part of the saved form.
const qel::RecordDescription<PickUp>& cssCommandPickUpResources::PickUpRecord() {
    static const qel::RecordDescription<PickUp> d = [] {
        qel::RecordDescription<PickUp> r(PickUp::kVersion, CommandBaseParent<PickUp>(true),
                                         {bodyReference<&PickUp::TargetObject>("  TargetObject : "),
                                          qel::text<PickUp>(" "), bodyReference<&PickUp::Beam>("  Beam : "),
                                          qel::text<PickUp>(" ")});
        r.lead(" ");
        return r;
    }();
    return d;
}

void cssCommandPickUpResources::vSave(cssStream& s) const { PickUpRecord().vDump(*this, s); }

void cssCommandPickUpResources::vLoad(cssStream& s) {
    // A loaded command does not count at its mine again.
    if (!PickUpRecord().bLoad(*this, s)) s.vSetFailed();
}

// The list of fields is empty because a drop-off has no state beyond the base block; its amount is
// read from the hauler when it runs.
const qel::RecordDescription<DropOff>& cssCommandDropOffResources::DropOffRecord() {
    static const qel::RecordDescription<DropOff> d = [] {
        qel::RecordDescription<DropOff> r(DropOff::kVersion, CommandBaseParent<DropOff>(true), {});
        r.lead(" ");
        return r;
    }();
    return d;
}

void cssCommandDropOffResources::vSave(cssStream& s) const { DropOffRecord().vDump(*this, s); }

void cssCommandDropOffResources::vLoad(cssStream& s) {
    if (!DropOffRecord().bLoad(*this, s)) s.vSetFailed();
}
