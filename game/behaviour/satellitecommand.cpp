/*
 * Sets out one spy satellite from each heavy fighter with doors that the commanded body stands
 * for, all in a single update. That update settles the target, looks up the satellite type of the
 * body's race, gathers the deployers and hands each fitting one to vCreateOrbitingBody. A missing
 * design or a destroyed target ends the command with nothing set out. The target is held in a
 * handle that the constructor or a load fills and the destructor clears; one record description
 * serves both saving and loading.
 */
#include "game/behaviour/satellitecommand.h"

#include "game/behaviour/commandrecord.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/foundation/list.h"
#include "game/foundation/record.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"

cssCommandDeploySatellite::cssCommandDeploySatellite(int32_t type, cssWorldTransform* target) : cssCommand(type) {
    prMineGroup.vSet(target);
}

cssCommandDeploySatellite::cssCommandDeploySatellite(int32_t type, int32_t id, int32_t priority)
    : cssCommand(type, id, priority) {}

cssCommandDeploySatellite::~cssCommandDeploySatellite() { prMineGroup.vSet(nullptr); }

cssUnitType* cssCommandDeploySatellite::pSatelliteTypeOf(int race) {
    // The list order decides when a race has several such types. Entries without data or without a
    // frame are passed over.
    for (cssNode* n = pGetUnitTypeList(race); n; n = n->pNext) {
        auto* t = static_cast<cssUnitType*>(n->pData);
        if (t && t->pFrame && t->pFrame->iSpecType == SPY_SATELLITE) return t;
    }
    return nullptr;
}

bool cssCommandDeploySatellite::bRefersTo(const cssWorldTransform* object) const {
    // The test for null keeps a command without a target from matching a null object.
    return object && object == prMineGroup.pGet();
}

bool cssCommandDeploySatellite::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    cssWorldTransform* target = prMineGroup.pGet();
    // Only a destroyed target ends the command here; having none is allowed and just means no
    // orbit.
    if (target && target->bDestroyed) return true;
    auto* self = dynamic_cast<cssBodyTransform*>(body);
    if (!self) return true;
    cssUnitType* satellite = pSatelliteTypeOf(self->iRaceId);
    if (!satellite) return true;
    cssWorldTransform* orbit = target && target->iTransformType != TRANSFORMTYPE_NAVPOINT ? target : nullptr;
    // Every member of a formation, else the body itself.
    cssBodyTransform* deployers[kMostDeployers + 1] = {};
    if (const auto* formation = dynamic_cast<const cssFormation*>(self))
        formation->iGetAllMembers(deployers, kMostDeployers + 1, 0);
    else
        deployers[0] = self;
    for (cssBodyTransform* d : deployers) {
        if (!d) break;
        // The doors belong to cssBody, so a member of another kind is passed over.
        const auto* withDoors = dynamic_cast<const cssBody*>(d);
        if (bIsHeavyFighter(d->iGetUnitType()) && withDoors && withDoors->pDoor)
            vCreateOrbitingBody(d, satellite, orbit);
    }
    // Done even when no member fitted: the command does not wait or try again.
    return true;
}

const qel::RecordDescription<cssCommandDeploySatellite>& cssCommandDeploySatellite::Record() {
    using C = cssCommandDeploySatellite;
    static const qel::RecordDescription<C> d =
        BlankSeparatedRecord<C>(kVersion, {HandleReference<C, &C::prMineGroup>("  prMineGroup : ")});
    return d;
}

void cssCommandDeploySatellite::vSave(cssStream& s) const { Record().vDump(*this, s); }

void cssCommandDeploySatellite::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) s.vSetFailed();
}
