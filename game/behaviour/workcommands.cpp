// The build, dismantle and incorporate commands and their saved blocks.
#include "game/behaviour/workcommands.h"

#include <vector>

#include "game/behaviour/commandrecord.h"
#include "game/behaviour/fastdock.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodysystems.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playerevents.h"
#include "game/bodies/playerresearch.h"
#include "game/bodies/playerresources.h"
#include "game/bodies/playertable.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/subsystem.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/shell/config/settings.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"

namespace {

// The members a formation is worked as at most.
constexpr int kWorkedMembers = 512;
// The designs a new mine looks through for its first cargo ship.
constexpr int kMineDesigns = 100;
// The game event of an incorporated ship.
constexpr int kEventShipIncorporated = 19;

// Gives -1 for a null type or one without a frame, so callers can compare the result without
// checking for null first.
int iTypeId(const cssUnitType* type) { return type && type->pFrame ? type->pFrame->iSpecType : -1; }

// The bodies a command works: a formation, after it left every formation
// that holds it, as its distinct members; any other body alone.
std::vector<cssBodyTransform*> WorkedBodies(cssTransformAI* body) {
    // Removing the formation from one holder can leave it with another, so the parent is asked for
    // again after each removal. The loop ends when the parent is no formation or will not let it
    // go, and after 32 rounds at the latest.
    if (auto* formation = dynamic_cast<cssFormation*>(body))
        for (int guard = 0; guard < 32; ++guard) {
            auto* holder = dynamic_cast<cssFormation*>(formation->pGetParent());
            if (!holder || !holder->bRemoveMember(formation)) break;
        }
    return Behaviour_ActingBodies(body);
}

// A body without frame stats yields a shared scratch value that is zeroed at every call: it reads
// as 0, and 50 written to it is gone by the next call. Don't keep the reference across calls.
float& rResourcesOnBoard(cssBodyTransform* b) {
    static float none = 0.0f;
    none = 0.0f;
    return b->frameStats.empty() ? none : b->frameStats[0].ResourcesOnBoard;
}

}  // namespace

// The range is checked before the table is asked about the player. With a player count of 2,
// owners -1 and 2 are refused, and 0 or 1 passes if that player is present.
bool Behaviour_bValidOwner(int owner) {
    PlayerTable& players = Players_Table();
    return owner >= 0 && owner < players.iPlayerCount() && players.bHasPlayer(owner);
}

// Null, or an object that is no body, gives an empty list. A formation is itself a body, so it has
// to be recognised before the single-body answer is given.
std::vector<cssBodyTransform*> Behaviour_ActingBodies(cssTransformAI* body) {
    std::vector<cssBodyTransform*> out;
    auto* b = dynamic_cast<cssBodyTransform*>(body);
    if (!b) return out;
    auto* formation = dynamic_cast<cssFormation*>(b);
    if (!formation) {
        out.push_back(b);
        return out;
    }
    // The vector is first sized as a buffer for the call to fill, then cut to the number of bodies
    // returned: 3 distinct members leave 3 entries. An empty formation leaves an empty list.
    out.resize(kWorkedMembers);
    out.resize(static_cast<size_t>(formation->iGetUniqueBodies(out.data(), kWorkedMembers)));
    return out;
}

// Does nothing for a null or already destroyed body. One below TRANSFORMTYPE_BODY or without a
// valid owner is destroyed directly, with no player's figures touched. Otherwise the owner and iSU
// are read before the removal and used after it: a dead-unit figure of 10 with an iSU of 3 is set
// to 7.
void Behaviour_vRetireUnit(cssBodyTransform* body) {
    if (!body || body->bDestroyed) return;
    const int owner = body->iOwner;
    if (body->iTransformType < TRANSFORMTYPE_BODY || !Behaviour_bValidOwner(owner)) {
        body->bDestroy(false);
        return;
    }
    const int su = body->pUnitType ? body->pUnitType->iSU : 0;
    Players_Units().vRemoveBody(owner, body, 1);
    ComputerServices& computers = Players_Computers();
    computers.vSetDeadUnits(owner, computers.iGetDeadUnits(owner) - su);
}

// --- Build -------------------------------------------------------------------------------------------

cssCommandBuild::cssCommandBuild(int32_t type, cssWorldTransform* target) : cssCommand(type) { m_Build.vSet(target); }

// Takes no target, so m_Build stays unset until a load or a later vSet fills it.
cssCommandBuild::cssCommandBuild(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

// The null check keeps a command without a target from matching a null object.
bool cssCommandBuild::bRefersTo(const cssWorldTransform* object) const { return object && m_Build.pGet() == object; }

// Returns true when the command is over and false when a structure was raised and must be waited
// for. The static cast relies on bUpd having just checked that the target is an asteroid.
bool cssCommandBuild::bRaiseStructure(cssBodyTransform* builder) {
    auto* rock = static_cast<cssAsteroid*>(m_Build.pGet());
    if (builder->iGetUnitType() != CONTAINER) return true;
    if (auto* shown = dynamic_cast<cssBody*>(builder)) shown->vSetDisplayed(0);
    const int* group = pFindModelGroup(&rock->model);
    // A rock without a model group never counts as exhausted; one of group 9 does once its
    // resources are down to zero.
    const bool exhausted = group && *group == 9 && rock->fResources() <= 0.0f;
    const cssBodyModel* model = pBuildableStructureModel(&rock->model, exhausted, builder->iRaceId == 0);
    cssUnitType* type = model ? pGetUnitTypeByModelName(model->name.c_str(), -1) : nullptr;
    if (!type) return true;
    cssAsteroid* structure = rock->prBuildStructure(model, type, builder);
    if (!structure) return true;
    // The command now follows the structure in place of the rock, so later updates test the
    // structure's class and progress.
    m_Build.vSet(structure);
    return false;
}

// Runs once the structure is complete. The builder is retired first and not used again; the rest
// works from the structure and its owner, and ends early for anything but a mine.
void cssCommandBuild::vFinish(cssBodyTransform* builder) {
    auto* structure = static_cast<cssAsteroid*>(m_Build.pGet());
    Behaviour_vRetireUnit(builder);
    if (structure->iAsteroidClass != cssAsteroid::MINE) return;
    // The new mine sends out its first cargo ship, loaded from its own rock.
    const int owner = structure->iOwner;
    std::vector<cssUnitType*> designs(kMineDesigns, nullptr);
    const int n = Players_Research().iListBuildableDesigns(owner, designs.data(), kMineDesigns);
    cssUnitType* cargo = nullptr;
    // Stops at the first design whose type lies between CARGO1 and CARGO3, both included. The
    // order of the list thus decides which cargo ship is launched.
    for (int i = 0; i < n && !cargo; ++i) {
        const int id = iTypeId(designs[static_cast<size_t>(i)]);
        if (id >= CARGO1 && id <= CARGO3) cargo = designs[static_cast<size_t>(i)];
    }
    if (!cargo) return;
    cssBodyTransform* ship = Players_Units().prLaunchUnit(owner, cargo, structure);
    if (!ship) return;
    ship->TranslationVector = structure->TranslationVector;
    // The old position is set along with the new one, so the ship does not seem to have travelled
    // to the mine, and the matrix is updated after both.
    ship->rPositionOld = structure->TranslationVector;
    ship->vUpdTranslationMatrix();
    const float stat = ship->pComputer ? ship->pComputer->fGetStat(18) : 0.0f;
    // With a stat of 0.5 and an fSpecial[0] of 200 the load is 1.5 * 200 = 300. A ship without a
    // computer has a stat of 0 and loads 200. The same amount is then taken from the rock.
    const float load = (stat + 1.0f) * cargo->fSpecial[0];
    rResourcesOnBoard(ship) = load;
    structure->vSetResources(structure->fResources() - load);
    // Must come before the search below, which looks for the undock command among the ship's
    // missions.
    ship->prGiveMission(MISSION_HARVEST, structure, {}, {}, 0, 1);
    // Its launch does not send it to an escort formation.
    for (cssMission& m : ship->Missions())
        for (cssOrder& o : m.orders)
            for (cssCommand& c : o.commands)
                if (auto* undock = dynamic_cast<cssCommandFastUndock*>(&c)) {
                    // Clears the lowest bit and keeps the others, so flags of 3 become 2. The
                    // first undock command found is the one changed.
                    undock->flags &= ~1;
                    return;
                }
}

// Called until it returns true. A rock of class RESOURCES is first turned into a structure, later
// updates wait for that structure's upgrade, and the last one retires the builder. A missing or
// destroyed target ends the command and clears the reference.
bool cssCommandBuild::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    cssWorldTransform* target = m_Build.pGet();
    if (!target || target->bDestroyed) {
        m_Build.vReset();
        return true;
    }
    auto* builder = dynamic_cast<cssBodyTransform*>(body);
    auto* rock = dynamic_cast<cssAsteroid*>(target);
    // Only a rock can be built on.
    if (!builder || !rock) return true;
    if (rock->iAsteroidClass == cssAsteroid::RESOURCES) return bRaiseStructure(builder);
    // Progress of 0.6 keeps the command waiting. A structure without a computer has no progress to
    // wait for and counts as complete.
    if (rock->pComputer && rock->pComputer->fUpgradeProgress < 1.0f) return false;
    vFinish(builder);
    return true;
}

const qel::RecordDescription<cssCommandBuild>& cssCommandBuild::BuildRecord() {
    using C = cssCommandBuild;
    // Built at the first call and kept, so saving and loading use one and the same layout.
    static const qel::RecordDescription<C> d = LeadingTargetRecord<C, &C::m_Build>("  BuildObject : ");
    return d;
}

void cssCommandBuild::vSave(cssStream& s) const { BuildRecord().vDump(*this, s); }

// The function returns nothing, so marking the stream is how a refused record reaches the caller.
void cssCommandBuild::vLoad(cssStream& s) {
    if (!BuildRecord().bLoad(*this, s)) s.vSetFailed();
}

// --- Dismantle and incorporate ---------------------------------------------------------------------

bool cssCommandTakeOver::bRefersTo(const cssWorldTransform*) const { return false; }

// Pays the owner back before the body is retired, since cost, load, hero and technology are all
// read from it. A factor of 0.5 and a cost of 400 return 200. The resources are read afresh for
// the cargo load, so it adds to that refund.
void cssCommandTakeOver::vDismantle(cssBodyTransform* b, bool research) {
    const int owner = b->iOwner;
    PlayerResources& resources = Players_Resources();
    if (b->pUnitType)
        resources.vSetResources(owner, resources.fResources(owner) +
                                           g_Settings.Bodies.dismantle_factor * b->pUnitType->fCost);
    if (b->iGetUnitType() == CARGO1) resources.vSetResources(owner, resources.fResources(owner) + rResourcesOnBoard(b));
    if (b->pUnitDyn && b->pUnitDyn->pHero) b->pUnitDyn->pHero->iIsAvailable = 1;
    if (research) Players_Research().iLearnTechFromBody(owner, b);
    Behaviour_vRetireUnit(b);
}

// Works for the body's present owner and does not change the owner itself. Both limits are tested
// before anything is altered, so a refused body keeps its state and no event is posted.
void cssCommandTakeOver::vIncorporate(cssBodyTransform* b) {
    const int owner = b->iOwner;
    const int su = b->pUnitType ? b->pUnitType->iSU : 0;
    PlayerResources& resources = Players_Resources();
    // One less than the full iSU is enough: a ship of 4 passes with 3 free support units and is
    // refused with 2.
    if (resources.iGetFreeSupportUnits(owner) < su - 1) return;
    if (!resources.bBelowUnitLimitFor(owner, b->pUnitType)) return;
    if (b->pComputer) {
        b->pComputer->iCapture = 3;
        for (int32_t& w : b->pComputer->abBeCaptured) w = 0;
    }
    // The sabotage undone: the system parts' hit flags and its particle script.
    for (int32_t& hit : b->abSystemHit) hit = 0;
    Body_Effects().vReleaseParticleSystems(b);
    if (b->pSubSystem && b->pSubSystem->pLogo) 
        cssBodyDetachable::vSetLogo(*b->pSubSystem->pLogo, Players_Table().iGetLogo(owner));
    // Missions whose flow has bit 0x4 set are given flow 0x1; the others are left alone.
    for (cssMission& m : b->Missions())
        if (m.iMissionFlow & 0x4) m.vSetFlow(0x1, b, 0);
    if (b->iGetUnitClass() == SHIP_CAPITAL) Players_Research().iLearnTechFromBody(owner, b);
    Players_Events().vPostEvent(kEventShipIncorporated, owner, b);
}

// Finishes in a single update, whether or not any body could be worked.
bool cssCommandTakeOver::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    if (!body || body->iTransformType <= 2) return true;
    // The list is complete before the first body is worked, so retiring one member does not
    // disturb the walk. The destroyed flag is tested at each body's turn, because work on an
    // earlier one may have changed it.
    for (cssBodyTransform* b : WorkedBodies(body)) {
        if (!b || b->bDestroyed) continue;
        // Any type other than COMMAND_INCORPORATE dismantles, and just COMMAND_DISMANTLE_RESEARCH
        // also teaches the owner the body's technology.
        if (iType == COMMAND_INCORPORATE)
            vIncorporate(b);
        else
            vDismantle(b, iType == COMMAND_DISMANTLE_RESEARCH);
    }
    return true;
}

namespace {
// The description lists no members of its own beyond the base command's part, so a field added to
// this class is not saved until it is named here.
const qel::RecordDescription<cssCommandTakeOver>& TakeOverRecord() {
    using C = cssCommandTakeOver;
    // The lambda lets the lead be set on a local description before it becomes the constant one
    // shared by save and load.
    static const qel::RecordDescription<C> d = [] {
        qel::RecordDescription<C> r(1, CommandBaseParent<C>(true), {});
        r.lead(" ");
        return r;
    }();
    return d;
}
}  // namespace

void cssCommandTakeOver::vSave(cssStream& s) const { TakeOverRecord().vDump(*this, s); }

// As with the build command, a record that cannot be read whole is reported through the stream.
void cssCommandTakeOver::vLoad(cssStream& s) {
    if (!TakeOverRecord().bLoad(*this, s)) s.vSetFailed();
}
