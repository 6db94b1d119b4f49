/*
 * Sets up a world around one carrier and turns it into a stream and back. Bodies go out as
 * indices, not pointers, and are looked up again once the world is loaded, so reading must follow
 * the order of writing exactly.
 */
#include "tools/qel-lab/lab/carrierlab.h"

#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/foundation/qelstream.h"

LabCarrierWorld::LabCarrierWorld() : LabCarrierWorld(42) {}

LabCarrierWorld::LabCarrierWorld(int32_t seed) : world{2, seed} {
    // The formation counter is static and outlives a world, so it restarts here and an earlier
    // scenario cannot shift this one's numbers.
    Lab_vNumberBodiesFromStart();
    cssFormation::iFormationCounter = 0;
    vCreateFormationDefinitions();
    world.bFeedSound = false;
    fighterModel.name = "fighter";
    fighterModel.fRadius = 5.0f;
}

cssShip* LabCarrierWorld::pAddCarrier() { return pAddCarrier(D3DVECTOR(0, 0, 1)); }

cssShip* LabCarrierWorld::pAddCarrier(const D3DVECTOR& facing) {
    carrier = world.pAddShip(&carrierModel, &carrierType.type, 0, D3DVECTOR(0, 0, 0), facing);
    if (carrier->pDoor) carrier->pDoor->vInitBodyDoors(carrier);
    return carrier;
}

// Saving and loading both use this list, so a scenario must fill ownModels and ownUnitTypes before
// either.
SavedWorldCatalogue LabCarrierWorld::Catalogue() const {
    SavedWorldCatalogue c;
    c.models = {&carrierModel, &fighterModel};
    c.models.insert(c.models.end(), ownModels.begin(), ownModels.end());
    c.unitTypes = {const_cast<cssUnitType*>(&carrierType.type), const_cast<cssUnitType*>(&fighterType.type)};
    c.unitTypes.insert(c.unitTypes.end(), ownUnitTypes.begin(), ownUnitTypes.end());
    return c;
}

bool LabCarrierWorld::bSave(cssStream& s) const {
    if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
    s << " " << Lab_iBodyIndex(carrier);
    vSaveOwn(s);
    s << "\n";
    return !s.bWriteFailed();
}

bool LabCarrierWorld::bLoad(cssStream& s) {
    world.vClear();
    // Clearing the world leaves the old pointer stale; null covers the early return below.
    carrier = nullptr;
    if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
    int32_t c = -1;
    s >> c;
    carrier = dynamic_cast<cssShip*>(Lab_pBodyAt(c));
    if (s.bFailed() || !bLoadOwn(s)) return false;
    Lab_vQueueUnheldDestroyed();
    // A carrier without doors fails the load, though pAddCarrier accepts one.
    return !s.bFailed() && carrier && carrier->pDoor;
}
