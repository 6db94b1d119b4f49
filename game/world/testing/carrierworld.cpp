/*
 * Sets up a world with one carrier and can send it through a save and a load. The catalogue lists
 * this object's own models and unit types by address, and pLoadedCarrier finds the carrier by that
 * same unit type address.
 */
#include "game/world/testing/carrierworld.h"

#include "game/bodies/formation.h"

CarrierWorld::CarrierWorld(const CarrierSpec& spec, int carrierUnitType) {
    vCreateFormationDefinitions();
    carrierType.frame.iSpecType = carrierUnitType;
    carrierModel = CarrierModel(spec);
    fighterModel.name = "fighter";
    fighterModel.fRadius = 5.0f;
    carrier = world.pAddShip(&carrierModel, &carrierType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    door = carrier->pDoor;
    if (door) door->vInitBodyDoors(carrier);
}

// The world is declared first and so destroyed last; clearing it here removes the ships while
// their models and types still exist.
CarrierWorld::~CarrierWorld() { world.vClear(); }

cssShip* CarrierWorld::Ship(TestUnitType& type, const D3DVECTOR& at, const D3DVECTOR& heading, int owner) {
    return world.pAddShip(&fighterModel, &type.type, owner, at, at + heading);
}

SavedWorldCatalogue CarrierWorld::Catalogue() {
    SavedWorldCatalogue catalogue;
    catalogue.models = {&carrierModel, &fighterModel};
    catalogue.unitTypes = {&carrierType.type, &fighterType.type, &capitalType.type};
    return catalogue;
}

cssShip* CarrierWorld::pLoadedCarrier() const {
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
        if (b->pUnitType == &carrierType.type) return dynamic_cast<cssShip*>(b);
    return nullptr;
}

// The carrier and door members are not updated, so use the returned pointer afterwards.
cssShip* CarrierWorld::pSaveAndReload(bool compact, std::string* saved) {
    const SavedWorldCatalogue catalogue = Catalogue();
    const std::string data = SaveWorld(catalogue, compact);
    if (saved) *saved = data;
    world.vClear();
    if (!bLoadWorld(data, catalogue, compact)) return nullptr;
    return pLoadedCarrier();
}
