#include "game/behaviour/minecommands.h"

#include <vector>

#include "game/behaviour/commandrecord.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodysystems.h"
#include "game/bodies/formation.h"
#include "game/bodies/mine.h"
#include "game/bodies/subsystem.h"
#include "game/scene/motion/missionservices.h"
#include "game/tables/records.h"

namespace {

// A formation hands the mine commands at most this many members.
constexpr int kMostMineShips = 512;

// The bodies a mine command works with: the members of a formation (member
// formations descended into), else the body itself.
std::vector<cssBodyTransform*> MineShips(cssTransformAI* body) {
    std::vector<cssBodyTransform*> ships;
    if (auto* formation = dynamic_cast<cssFormation*>(body)) {
        std::vector<cssBodyTransform*> members(kMostMineShips + 1, nullptr);
        formation->iGetAllMembers(members.data(), kMostMineShips + 1, 0);
        for (cssBodyTransform* m : members) {
            if (!m) break;
            ships.push_back(m);
        }
    } else if (auto* b = dynamic_cast<cssBodyTransform*>(body)) {
        ships.push_back(b);
    }
    return ships;
}

bool bIsMineShip(const cssBodyTransform* b) {
    if (!b || b->iTransformType != TRANSFORMTYPE_SHIP) return false;
    const int type = b->iGetUnitType();
    return type == MINE_LAYER || type == MINE_LAYER2;
}

int32_t iMinesAboard(const cssBodyTransform* b) { return b->frameStats.empty() ? 0 : b->frameStats[0].iNumberOfMines; }

// The counter a command starts with: the pace of the last ship that
// qualifies (a layer also needs mines aboard); 0 when none does.
int32_t iStartingPace(cssTransformAI* body, bool laying) {
    int32_t pace = 0;
    for (cssBodyTransform* ship : MineShips(body))
        if (bIsMineShip(ship) && (!laying || iMinesAboard(ship) != 0)) pace = Mines_iPace(ship);
    return pace;
}

// Teardown and loading end commands without touching the world.
bool bQuietMineEnd() { return g_bDestroyingBodies || Behaviour_World().bLoading(); }

// The ships of the body in list order: one that does not qualify counts as
// done; one that does counts a visit towards its pace and acts on the visit
// after the counter has reached it (an act that answers true ends the
// command at once; otherwise the counter starts again). The result is the
// last ship's (true for a body without ships).
template <class Qualifies, class Act>
bool bPacedVisits(cssTransformAI* body, int32_t& counter, Qualifies qualifies, Act act) {
    bool done = true;
    for (cssBodyTransform* ship : MineShips(body)) {
        done = !qualifies(ship);
        if (done) continue;
        if (counter < Mines_iPace(ship)) {
            ++counter;
            continue;
        }
        if (act(ship)) return true;
        counter = 0;
    }
    return done;
}

// The saved block of a mine command: " " and its version, the base block,
// then its fields.
template <class C>
qel::RecordDescription<C> MineCommandRecord(std::vector<qel::RecordField<C>> fields) {
    qel::RecordDescription<C> r(C::kVersion, CommandBaseParent<C>(true), std::move(fields));
    r.lead(" ");
    return r;
}
template <class C>
void vLoadMineCommand(C& c, cssStream& s) {
    if (!C::Record().bLoad(c, s)) s.vSetFailed();
}

}  // namespace

int32_t Mines_iPace(const cssBodyTransform* ship) {
    if (!ship || !ship->pUnitType || !ship->pUnitType->pFrame) return 0;
    return static_cast<int32_t>(ship->pUnitType->pFrame->fCargoCapacity);
}

// --- Deploy ------------------------------------------------------------------------------------------

cssCommandDeploy::cssCommandDeploy(int32_t type, int32_t which) : cssCommand(type), iWhich(which) {}

cssCommandDeploy::cssCommandDeploy(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

bool cssCommandDeploy::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    auto* b = dynamic_cast<cssBodyTransform*>(body);
    if (b && b->iTransformType > 2 && bIsTroopTransport(b->iGetUnitType()) && b->pSubSystem &&
        b->pSubSystem->pDetachable)
        b->pSubSystem->pDetachable->ppDetachAll(b, iWhich);
    return true;
}

const qel::RecordDescription<cssCommandDeploy>& cssCommandDeploy::Record() {
    using C = cssCommandDeploy;
    static const qel::RecordDescription<C> d =
        MineCommandRecord<C>({qel::field<&C::iWhich>("  iWhich  :", qel::kRecordEndsLine)});
    return d;
}

void cssCommandDeploy::vSave(cssStream& s) const { Record().vDump(*this, s); }
void cssCommandDeploy::vLoad(cssStream& s) { vLoadMineCommand(*this, s); }

// --- Mine laying -------------------------------------------------------------------------------------

cssCommandDeployMines::cssCommandDeployMines(int32_t type, float radius, cssWorldTransform* place,
                                             cssTransformAI* body)
    : cssCommand(type), fRadius(radius) {
    m_MoveRef.vSet(place);
    cssMineGroup* group = nullptr;
    int32_t mode = cssMineGroup::kPatternAtPoint;
    if (place && place->iTransformType == TRANSFORMTYPE_NAVPOINT) {
        group = cssMineGroup::pGroupAround(place->TranslationVector);
    } else if (place && place->iTransformType == TRANSFORMTYPE_MINEGROUP) {
        group = dynamic_cast<cssMineGroup*>(place);
    } else if (place) {
        mode = cssMineGroup::kPatternAroundBody;
        group = cssMineGroup::pGroupOn(place);
        fRadius = 2.0f * place->fRadiusMax;
    }
    auto* layer = dynamic_cast<cssBodyTransform*>(body);
    if (!group && place) {
        group = new cssMineGroup();
        group->iDensity = kFieldDensity;
        group->iPattern = mode;
        if (mode == cssMineGroup::kPatternAroundBody) {
            auto* anchor = dynamic_cast<cssBodyTransform*>(place);
            group->prAttached.vSet(anchor);
            // A rock grown into a mine or a base gets a wide field, centred
            // on the rock (no offset from it): it is laid around the rock.
            if (anchor && anchor->iTransformType == TRANSFORMTYPE_ASTEROID && anchor->iGetAsteroidState() >= 3)
                fRadius = kGrownRockRadius;
        }
        const D3DVECTOR& at = place->TranslationVector;
        group->fMinX = at.x - fRadius, group->fMaxX = at.x + fRadius;
        group->fMinY = at.y - fRadius, group->fMaxY = at.y + fRadius;
        group->fMinZ = at.z - fRadius, group->fMaxz = at.z + fRadius;
        group->vLayOutPlaces();
        if (layer) {
            group->vSetAnglesToPoint(group->TranslationVector, layer->TranslationVector);
            group->iOwner = layer->iOwner;
            group->iTeamId = layer->iTeamId;
        }
    }
    if (group) {
        m_Group.vSet(group);
        ++group->iDeploying;
    }
    iTickToDeploy = iStartingPace(body, true);
}

cssCommandDeployMines::cssCommandDeployMines(int32_t type, int32_t id, int32_t priority)
    : cssCommand(type, id, priority) {}

cssCommandDeployMines::~cssCommandDeployMines() {
    if (cssMineGroup* group = pGroup()) {
        --group->iDeploying;
        m_Group.vSet(nullptr);
        // A field left without a mine goes with the command that made it
        // (never while the world is torn down or loads).
        if (!bQuietMineEnd() && !group->bDestroyed && group->iMineCount() == 0) group->bDestroy(false);
    }
    m_MoveRef.vSet(nullptr);
}

cssMineGroup* cssCommandDeployMines::pGroup() const { return dynamic_cast<cssMineGroup*>(m_Group.pGet()); }

bool cssCommandDeployMines::bUpd(float dt, cssTransformAI* body, int) {
    bFirstUpd = 0;
    if (body) body->cssWorldTransform::vUpdMotion(dt, nullptr);
    cssMineGroup* group = pGroup();
    if (!group || group->bDestroyed) return true;
    return bPacedVisits(
        body, iTickToDeploy, [](const cssBodyTransform* ship) { return bIsMineShip(ship) && iMinesAboard(ship) != 0; },
        [group](cssBodyTransform* ship) {
            // A full field ends the laying.
            const D3DVECTOR& at = ship->TranslationVector;
            if (!group->bAddMine(Mine_pSharedModel(), Mine_pUnitTypeForRace(ship->iRaceId), at.x, at.y, at.z, ship))
                return true;
            --ship->frameStats[0].iNumberOfMines;
            return false;
        });
}

const qel::RecordDescription<cssCommandDeployMines>& cssCommandDeployMines::Record() {
    using C = cssCommandDeployMines;
    static const qel::RecordDescription<C> d = BlankSeparatedRecord<C>(
        C::kVersion,
        {HandleReference<C, &C::m_MoveRef>("  prMoveRef : "), HandleReference<C, &C::m_Group>("  prMineGroup : "),
         qel::field<&C::iTickToDeploy>("  iTickToDeploy : "), qel::field<&C::fRadius>("  fRadius : ")});
    return d;
}

void cssCommandDeployMines::vSave(cssStream& s) const { Record().vDump(*this, s); }
void cssCommandDeployMines::vLoad(cssStream& s) { vLoadMineCommand(*this, s); }

// --- Sweeping ----------------------------------------------------------------------------------------

cssCommandMinesweep::cssCommandMinesweep(int32_t type, cssWorldTransform* group, cssTransformAI* body)
    : cssCommand(type) {
    m_Target.vSet(group);
    iTickToSweep = iStartingPace(body, false);
}

cssCommandMinesweep::cssCommandMinesweep(int32_t type, int32_t id, int32_t priority)
    : cssCommand(type, id, priority) {}

cssMineGroup* cssCommandMinesweep::pGroup() const { return dynamic_cast<cssMineGroup*>(m_Target.pGet()); }

bool cssCommandMinesweep::bUpd(float dt, cssTransformAI* body, int) {
    bFirstUpd = 0;
    if (body) body->cssWorldTransform::vUpdMotion(dt, nullptr);
    cssMineGroup* group = pGroup();
    if (!group || group->bDestroyed) return true;
    return bPacedVisits(body, iTickToSweep, bIsMineShip, [group](cssBodyTransform* ship) {
        if (group->places.empty()) return true;
        // The nearest mine; of equally near ones the first in the list.
        cssMine* nearest = nullptr;
        float best = 0.0f;
        for (const std::unique_ptr<MinePlace>& p : group->places) {
            cssMine* mine = p->pMine();
            if (!mine) continue;
            const D3DVECTOR d = mine->TranslationVector - ship->TranslationVector;
            const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            if (!nearest || d2 < best) {
                nearest = mine;
                best = d2;
            }
        }
        if (!nearest) return true;
        const D3DVECTOR none(0.0f, 0.0f, 0.0f);
        cssBodySystems::iDestroyed(nearest, &none, 0.0f, nullptr);
        return group->places.empty();
    });
}

const qel::RecordDescription<cssCommandMinesweep>& cssCommandMinesweep::Record() {
    using C = cssCommandMinesweep;
    static const qel::RecordDescription<C> d = BlankSeparatedRecord<C>(
        C::kVersion,
        {HandleReference<C, &C::m_Target>("  prTarget : "), qel::field<&C::iTickToSweep>("  iTickToSweep : ")});
    return d;
}

void cssCommandMinesweep::vSave(cssStream& s) const { Record().vDump(*this, s); }
void cssCommandMinesweep::vLoad(cssStream& s) { vLoadMineCommand(*this, s); }
