// The base of the lab's carrier scenarios: a world around one carrier of a
// model made in code, the fighters' unit type and model, and the carrier
// world saved whole (the scenario adds its own lists and observations).
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/bodymodel.h"
#include "game/bodies/simulation.h"
#include "game/world/testing/savedworld.h"
#include "game/world/testing/worldharness.h"
#include "tools/qel-lab/lab/lab.h"

// A switch of the simulation settings that is on while any scenario that
// holds one lives (a saved run builds the reloaded scenario before the
// first one goes): fast docking, or no AI for a scenario that pins its
// ships' behaviour without it.
template <int SimulationSettings::*Field>
class LabSimulationSwitch {
public:
    LabSimulationSwitch() {
        if (s_iLive++ == 0) s_iOld = g_Simulation.*Field;
        g_Simulation.*Field = 1;
    }
    ~LabSimulationSwitch() {
        if (--s_iLive == 0) g_Simulation.*Field = s_iOld;
    }
    LabSimulationSwitch(const LabSimulationSwitch&) = delete;
    LabSimulationSwitch& operator=(const LabSimulationSwitch&) = delete;

private:
    static inline int s_iLive = 0;
    static inline int s_iOld = 0;
};
using LabFastDockSwitch = LabSimulationSwitch<&SimulationSettings::bFastDocking>;
using LabNoAISwitch = LabSimulationSwitch<&SimulationSettings::bOverrideAi>;

class LabCarrierWorld : public LabScenario {
public:
    TestUnitType carrierType{SHIP_CAPITAL, CARRIER, 8000.0f, 0.0f, 2.0f, 1.0f, 80.0f};
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel carrierModel;
    cssBodyModel fighterModel;  // "fighter", radius 5
    WorldHarness world{2, 42};
    cssShip* carrier = nullptr;

    // The counters of a fresh world and the formation shapes; no sound.
    LabCarrierWorld();
    // The same with the world's random stream seeded with `seed`.
    explicit LabCarrierWorld(int32_t seed);
    ~LabCarrierWorld() override { world.vClear(); }
    LabCarrierWorld(const LabCarrierWorld&) = delete;
    LabCarrierWorld& operator=(const LabCarrierWorld&) = delete;

    WorldHarness& World() override { return world; }
    // The carrier of carrierModel and carrierType at the origin, facing +z
    // (or the point `facing`), its doors set up.
    cssShip* pAddCarrier();
    cssShip* pAddCarrier(const D3DVECTOR& facing);

    // The saved world, the carrier, then the scenario's own part.
    bool bSave(cssStream& s) const final;
    bool bLoad(cssStream& s) final;

protected:
    // The scenario's own models and unit types, after the carrier's and the fighters'.
    std::vector<const cssBodyModel*> ownModels;
    std::vector<cssUnitType*> ownUnitTypes;
    // Its bodies and observations: written after the carrier, read back once
    // the world is loaded (before the destroyed bodies nothing holds go).
    virtual void vSaveOwn(cssStream& s) const {}
    virtual bool bLoadOwn(cssStream& s) { return true; }

private:
    SavedWorldCatalogue Catalogue() const;
};
