// The carrier scenario: four fighters sent to a carrier's four doors are
// taken one per door, get the interior missions of their purpose, park on
// plots, leave on their exit command and re-form with the carrier's
// formation.
#include "tools/qel-lab/lab/carrierscenario.h"

#include <algorithm>
#include <array>

#include "game/bodies/formation.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/bodies/testing/savedworld.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

constexpr int kCarrierDoors = 4;
constexpr int kCarrierExitAt = 700;

// What the scenario saw of each fighter, as bits.
enum : int32_t {
    SEEN_SLOT = 1,       // held by the docking slot of its own door
    SEEN_OTHER_SLOT = 2, // held by another door's slot
    SEEN_INTERIOR = 4,   // given the interior mission
    SEEN_PARKED = 8,     // parked on a plot of its door's interior
    SEEN_EXIT = 16,      // given its way out
    SEEN_REFORMED = 32,  // a member of the carrier's formation again
};

class CarrierScenario : public LabScenario {
public:
    TestUnitType carrierType{SHIP_CAPITAL, CARRIER, 8000.0f, 0.0f, 2.0f, 1.0f, 80.0f};
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel carrierModel;
    cssBodyModel fighterModel;
    WorldHarness world{2, 41};
    cssShip* carrier = nullptr;
    cssBodyTransform* fleet = nullptr;
    cssBodyTransform* escort = nullptr;
    std::array<cssBodyTransform*, kCarrierDoors> fighters{};
    std::array<int32_t, kCarrierDoors> seen{};

    CarrierScenario() {
        cssBody::iBodyIdCounter = 0;
        cssFormation::iFormationCounter = 0;
        vCreateFormationDefinitions();
        world.bFeedSound = false;
        CarrierSpec spec;
        spec.iDoors = kCarrierDoors;
        spec.iBerths = kCarrierDoors;
        spec.iInteriors = kCarrierDoors;
        spec.iPlotsPerInterior = 2;
        carrierModel = CarrierModel(spec);
        fighterModel.name = "fighter";
        fighterModel.fRadius = 5.0f;
        // The carrier lies across the view, its doors towards the fighters.
        carrier = world.pAddShip(&carrierModel, &carrierType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(-1, 0, 0));
        carrier->pDoor->vInitBodyDoors(carrier);
        // The carrier's formation (an escort keeps it from dissolving).
        escort = world.pAddShip(&fighterModel, &fighterType.type, 0, D3DVECTOR(0, 300, 0), D3DVECTOR(-1, 300, 0));
        fleet = new cssFormation(0, FORMATION_NONE, D3DVECTOR(0, 150, 0), D3DVECTOR(-1, 150, 0), {carrier, escort}, 0);
        for (int i = 0; i < kCarrierDoors; ++i) {
            const D3DVECTOR at(-150.0f + 100.0f * static_cast<float>(i), 40.0f, -600.0f);
            cssShip* f = world.pAddShip(&fighterModel, &fighterType.type, 0, at, at + D3DVECTOR(0, 0, 1));
            fighters[static_cast<size_t>(i)] = f;
            carrier->pDoor->bSendToDoor(f, i);
        }
    }
    ~CarrierScenario() override { world.vClear(); }

    WorldHarness& World() override { return world; }
    cssBodyDoor* Door() const { return carrier ? carrier->pDoor : nullptr; }

    void vTick() override {
        // The exit command: each parked fighter is told to leave.
        if (world.iUpdateCounter == kCarrierExitAt)
            for (cssBodyTransform* f : fighters) {
                if (!f || f->bDestroyed) continue;
                auto* wait = new cssMission(MISSION_WAITON_EXIT, carrier, carrier, {}, f);
                wait->vSetFlow(FLOW_JOIN_HEAD, true);
                f->iAddMission(wait);
            }
        world.vTick();
    }

    void vObserve(int) override {
        cssBodyDoor* door = Door();
        if (!door) return;
        for (int i = 0; i < kCarrierDoors; ++i) {
            cssBodyTransform* f = fighters[static_cast<size_t>(i)];
            int32_t& s = seen[static_cast<size_t>(i)];
            if (!f) continue;
            for (int d = 0; d < kCarrierDoors; ++d)
                if (door->pGetDocked(d) == f && !(s & (SEEN_PARKED | SEEN_EXIT))) s |= d == i ? SEEN_SLOT : SEEN_OTHER_SLOT;
            if (f->prFindMission(MISSION_DOCK_INTERIOR)) s |= SEEN_INTERIOR;
            if (door->iGetInteriorOf(cssBodyDoor::pGetDockFormation(f)) == i) s |= SEEN_PARKED;
            if (f->prFindMission(MISSION_UNDOCK)) s |= SEEN_EXIT;
            auto* group = dynamic_cast<cssFormation*>(fleet);
            if ((s & SEEN_EXIT) && group && group->iGetMemberIndex(f) >= 0) s |= SEEN_REFORMED;
        }
    }

    std::string Check(int ticks) const override {
        static const struct {
            int32_t bit;
            const char* what;
        } kSteps[] = {{SEEN_SLOT, "was never taken into its own door's slot"},
                      {SEEN_INTERIOR, "never got its interior mission"},
                      {SEEN_PARKED, "never parked on a plot of its door's interior"},
                      {SEEN_EXIT, "never got its way out"},
                      {SEEN_REFORMED, "never re-formed with the carrier"}};
        for (int i = 0; i < kCarrierDoors; ++i) {
            const int32_t s = seen[static_cast<size_t>(i)];
            if (s & SEEN_OTHER_SLOT) return LabFormat("fighter %.0f was taken by another door", i);
            for (const auto& step : kSteps) {
                if (step.bit == SEEN_EXIT && ticks <= kCarrierExitAt) break;
                if (!(s & step.bit)) return LabFormat("fighter %.0f ", i) + step.what;
            }
        }
        return {};
    }

    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = {&carrierModel, &fighterModel};
        c.unitTypes = {const_cast<cssUnitType*>(&carrierType.type), const_cast<cssUnitType*>(&fighterType.type)};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " " << Lab_iBodyIndex(carrier) << " " << Lab_iBodyIndex(fleet);
        for (cssBodyTransform* f : fighters) s << " " << Lab_iBodyIndex(f);
        for (int32_t v : seen) s << " " << v;
        s << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        world.vClear();
        carrier = nullptr;
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        int32_t c = -1, g = -1;
        s >> c >> g;
        carrier = dynamic_cast<cssShip*>(Lab_pBodyAt(c));
        fleet = Lab_pBodyAt(g);
        for (cssBodyTransform*& f : fighters) {
            int32_t i = -1;
            s >> i;
            f = Lab_pBodyAt(i);
            if (!f) return false;
        }
        for (int32_t& v : seen) s >> v;
        Lab_vQueueUnheldDestroyed();
        return !s.bFailed() && carrier && carrier->pDoor && fleet;
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeCarrier() { return std::make_unique<CarrierScenario>(); }
